"""Writes the table sources of the demo data directory (tables/*.csv) from
the data in src/.  Computed columns: Gauss-Krueger strip-3 coordinates of
municipalities and finds, grid squares (QUADR), systematic codes, literature
numbers of the set lists and the nest-card links.  Run gen_sheets.py after
this script (it names the sheets after the municipalities they hold)."""

import csv
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "src"))

from gridcalc import geo_gk, qua_string, sheet_edges  # noqa: E402
import species  # noqa: E402
import places  # noqa: E402
import codes  # noqa: E402
import finds  # noqa: E402
from layouts import LAYOUTS  # noqa: E402

TABLES = os.path.join(HERE, "tables")
GROUPS = [("L", species.AMPHIBIEN, finds.LURCHE), ("F", species.FISCHE, finds.FISCHE),
          ("S", species.SAEUGER, finds.SAEUGER), ("V", species.VOEGEL, finds.VOEGEL)]
SET = "BASIS"


def write(name, rows):
    fields = [f[0] for f in LAYOUTS[name]["fields"]]
    with open(os.path.join(TABLES, LAYOUTS[name]["csv"]), "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(fields)
        for r in rows:
            if isinstance(r, dict):
                r = [r.get(k, "") for k in fields]
            assert len(r) == len(fields), (name, r)
            w.writerow(["" if v is None else v for v in r])


def gk3(lat_deg, lon_deg):
    return geo_gk(lat_deg * 3600, lon_deg * 3600, 3)


def rect_of(sheet):
    """The sheet's extent as the map-sheet table keeps it (metres)."""
    n, s, w, e = sheet_edges(sheet)
    latm, lonm = (n + s) / 2, (w + e) / 2
    r10 = lambda v: int(round(v / 10.0)) * 10  # noqa: E731
    return (r10(geo_gk(latm, w, 3)[0]), r10(geo_gk(n, lonm, 3)[1]),
            r10(geo_gk(latm, e, 3)[0]), r10(geo_gk(s, lonm, 3)[1]))


def safe_point(east, north, margin=250):
    """Moves a point that lies within `margin` metres of its sheet's stored
    extent towards the sheet's middle, so that the sheet search of the map
    dialogs finds the sheet of its grid square."""
    sheet = qua_string(east, north)[:4]
    lo_rw, lo_hw, ru_rw, ru_hw = rect_of(sheet)
    east = min(max(east, lo_rw + margin), ru_rw - margin)
    north = min(max(north, ru_hw + margin), lo_hw - margin)
    return int(east), int(north)


def species_rows(lst):
    out = []
    for i, (code, name, genus, epithet, rl, kz) in enumerate(lst, 1):
        out.append([name, rl, code, f"{i:4d}", (genus[:3] + epithet.split()[-1][:3]).upper(),
                    genus, epithet, kz, f"{i * 10:04d}"])
    return out


def main():
    os.makedirs(TABLES, exist_ok=True)
    for letter, lst, _ in GROUPS:
        write("ART_REF" + letter, species_rows(lst))
    write("DB_VERH", codes.VERH)
    write("DB_ANZSP", codes.ANZSPEZ)
    write("BIOTOPE", codes.BIOTOPE)
    write("DB_QUELL", codes.QUELLE)
    write("DB_NACHW", codes.NACHWEIS)
    write("DB_SCHUG", codes.SCHUG)
    write("db_Sperr", codes.SPERR)
    write("db_Kreis", places.KREISE)
    write("LEGENDE", codes.LEGENDE)
    write("LEGDATUM", codes.LEGDATUM)
    write("db_Adres", codes.ADRESSEN)
    write("db_liter", [("",) + lit for lit in codes.LITERATUR])

    gem = []
    for name, ags, kz, rp, lat, lon in places.GEMEINDEN:
        e, n = safe_point(*gk3(lat, lon))
        gem.append([name, ags, kz, rp, e, n])
    write("db_Gemei", gem)

    sites = {s[0]: s for s in places.SITES}
    presets = []
    for key, ort, lokal, lat, lon, kreis, bio, schug, hoehe in places.SITES:
        e, n = safe_point(*gk3(lat, lon))
        presets.append([ort, lokal, qua_string(e, n)[:7], e, n, schug, bio, hoehe, " ", kreis])
    write("DB_ORTRE", presets)

    for letter, lst, rows in GROUPS:
        stem = letter + SET
        species_by_code = {s[0]: (i, s) for i, s in enumerate(lst, 1)}
        lit_numbers = {}
        observers = []
        av, nk = [], []
        refnr = 0
        for row in rows:
            (art, datum, uhr, site, dx, dy, anz, m, w, ad, im, anzspez, verh, nachw, quelle,
             beob, lit, sperr, tol, komm) = row[:20]
            nest = row[20] if len(row) > 20 else None
            idx, sp = species_by_code[art]
            key, ort, lokal, lat, lon, kreis, bio, schug, hoehe = sites[site]
            e0, n0 = gk3(lat, lon)
            e, n = safe_point(e0 + dx, n0 + dy)
            litno = ""
            if lit is not None:
                if lit not in lit_numbers:
                    lit_numbers[lit] = len(lit_numbers) + 1
                litno = f"{lit_numbers[lit]:6d}"
            if beob not in observers:
                observers.append(beob)
            ref = None
            if nest is not None:
                refnr += 1
                ref = refnr
                card = dict(nest)
                card["REFNR"] = ref
                nk.append(card)
            av.append({
                "ART": art, "ARTCODE": f"{idx * 10:04d}", "DATUM": datum, "UHRZEIT": uhr,
                "SCHU_GEB": schug, "ORTSNAME": ort, "ORTLOKAL": lokal, "RL_KAT": sp[4],
                "GK_R": e, "GK_H": n, "QUADR": qua_string(e, n)[:7], "TOLERANZ": tol,
                "ANZAHL": anz, "MAENNL": m, "WEIBL": w, "ADULT": ad, "IMMAT": im,
                "ANZSPEZ": anzspez, "VERH": verh, "BIOTOP": bio, "KOMMENT": komm,
                "BEOBACHT": beob, "HOEHE": hoehe, "NACHWEIS": nachw, "QUELLE": quelle,
                "MARKE": "", "KREIS": kreis, "LIT": litno, "SPERR": sperr,
                "WEITERGABE": "N" if sperr in ("S", "B", "G", "P") else "J",
                "SENS": "J" if sperr in ("S", "B") else "N",
                "KONTROLLE": "J", "IMPORT": "", "JAHRESBER": "J" if datum.endswith("2022") else "",
                "REFNR": ref,
            })
        write(stem + "AV", av)
        adr = {a[1]: a for a in codes.ADRESSEN}
        write(stem + "AD", [adr[o] for o in observers])
        write(stem + "LI", [(f"{no:6d}",) + codes.LITERATUR[li]
                            for li, no in sorted(lit_numbers.items(), key=lambda x: x[1])])
        if letter == "V":
            write(stem + "NK", nk)


def write_layouts():
    with open(os.path.join(TABLES, "layouts.csv"), "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["DBF", "CSV", "NR", "NAME", "TYP", "BREITE", "DEZ"])
        for lay in LAYOUTS.values():
            for i, (name, typ, width, dec) in enumerate(lay["fields"], 1):
                w.writerow([lay["dbf"], lay["csv"], i, name, typ, width, dec])


if __name__ == "__main__":
    write_layouts()
    main()
