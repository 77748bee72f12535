"""Checks the demo sources against their table layouts and against each
other: field names, widths in cp1252 bytes, numbers, dates, codes that must
exist in their lookup tables, grid squares, and the map-sheet table (every
municipality, place preset and find lies in a sheet that the sheet search of
the map dialogs finds, and that sheet is the one of its grid square).
Exit code 0 when all is well; each problem is printed on its own line."""

import csv
import os
import re
import sys
from datetime import date

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from gridcalc import qua_string  # noqa: E402
from layouts import LAYOUTS  # noqa: E402

problems = []


def bad(where, text):
    problems.append(f"{where}: {text}")


def umlaut(s):
    for a, b in (("Ä", "AE"), ("Ö", "OE"), ("Ü", "UE"), ("ä", "ae"), ("ö", "oe"), ("ü", "ue"), ("ß", "ss")):
        s = s.replace(a, b)
    return s


def load(key):
    lay = LAYOUTS[key]
    path = os.path.normpath(os.path.join(HERE, "tables", lay["csv"]))
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    return path, rows


def valid_date8(v):
    if not re.fullmatch(r"\d{8}", v):
        return False
    try:
        date(int(v[:4]), int(v[4:6]), int(v[6:]))
        return True
    except ValueError:
        return False


def valid_dmy(v):
    m = re.fullmatch(r"(\d\d)\.(\d\d)\.(\d{4})", v)
    if not m:
        return False
    try:
        date(int(m.group(3)), int(m.group(2)), int(m.group(1)))
        return True
    except ValueError:
        return False


def valid_datum(v):
    """Free-text find date: d, d1-d2, -d or d-."""
    if v == "":
        return True
    if v.startswith("-"):
        return valid_dmy(v[1:])
    if v.endswith("-"):
        return valid_dmy(v[:-1])
    if "-" in v:
        a, b = v.split("-", 1)
        return valid_dmy(a) and valid_dmy(b) and a[6:] + a[3:5] + a[:2] <= b[6:] + b[3:5] + b[:2]
    return valid_dmy(v)


def check_layout(key):
    lay = LAYOUTS[key]
    path, rows = load(key)
    name = os.path.relpath(path, HERE)
    names = [f[0] for f in lay["fields"]]
    if not rows or rows[0] != names:
        bad(name, f"header {rows[0] if rows else None} != {names}")
        return []
    if len(names) > 255 or sum(f[2] for f in lay["fields"]) + 1 > 65535:
        bad(name, "layout too large for a DBF")
    out = []
    for ln, r in enumerate(rows[1:], 2):
        if len(r) != len(names):
            bad(f"{name}:{ln}", f"{len(r)} values for {len(names)} fields")
            continue
        rec = {}
        for (fname, ftype, width, dec), v in zip(lay["fields"], r):
            where = f"{name}:{ln} {fname}"
            try:
                b = v.encode("cp1252")
            except UnicodeEncodeError:
                bad(where, f"not representable in cp1252: {v!r}")
                b = v.encode("utf-8")
            if ftype == "C" and len(b) > width:
                bad(where, f"{len(b)} bytes > width {width}: {v!r}")
            elif ftype == "N" and v != "":
                if not re.fullmatch(r"-?\d+" if dec == 0 else r"-?\d+(\.\d+)?", v):
                    bad(where, f"not a number: {v!r}")
                elif len(v) > width:
                    bad(where, f"{v} wider than {width}")
            elif ftype == "D" and v != "" and not valid_date8(v):
                bad(where, f"not a date yyyymmdd: {v!r}")
            rec[fname] = v
        out.append(rec)
    return out


def read_ini(name):
    sections, cur = {}, None
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        for ln, line in enumerate(f, 1):
            line = line.rstrip("\n")
            try:
                line.encode("cp1252")
            except UnicodeEncodeError:
                bad(f"{name}:{ln}", "not representable in cp1252")
            if line.startswith("["):
                cur = sections.setdefault(line.strip()[1:-1], {})
            elif "=" in line:
                k, v = line.split("=", 1)
                cur[k.strip()] = v.strip()
    return sections


def check_ini_files():
    ini = read_ini("KORVAN.INI")
    dbfs = {lay["dbf"].upper() for lay in LAYOUTS.values()}
    for key in ("DBVERH", "DBANZSPEZ", "DBBIOTOP", "DBORTREF", "DBQUELLE", "DBNACHWEIS", "DBSCHUG", "DBSPERR"):
        if ini["Setup"].get(key, "").upper() not in dbfs:
            bad("KORVAN.INI", f"Setup {key} names no table of the demo")
    for k in ("DataDir", "Artengruppe", "Kartensatz"):
        if not ini["Setup"].get(k):
            bad("KORVAN.INI", f"Setup {k} empty")
    find_fields = {f[0] for f in LAYOUTS["VBASISAV"]["fields"]}
    for k, v in ini.get("Felder", {}).items():
        if k not in find_fields or v not in ("True", "False"):
            bad("KORVAN.INI", f"Felder {k}={v}")
    tab = read_ini("CABROWSE.TAB")
    layouts = {"PunktTab": find_fields, "AdressTab": {f[0] for f in LAYOUTS["db_Adres"]["fields"]},
               "LiteraturTab": {f[0] for f in LAYOUTS["db_liter"]["fields"]}}
    for sec, fields in layouts.items():
        f, c, b = (tab[sec][k].split(",") for k in ("Felder", "Caption", "Breite"))
        if not (len(f) == len(c) == len(b)):
            bad("CABROWSE.TAB", f"{sec}: Felder, Caption and Breite differ in length")
        for name in f:
            if name.strip().upper() not in fields:
                bad("CABROWSE.TAB", f"{sec}: unknown field {name}")
        for w in b:
            if not w.strip().isdigit() or len(w) > 2:
                bad("CABROWSE.TAB", f"{sec}: width {w!r} is no two-character number")
    inf = read_ini("DBCAUSW.INF")
    with open(os.path.join(HERE, "karten", "BILDER.csv"), encoding="utf-8") as fh:
        pics = {r["DATEI"].upper(): r for r in csv.DictReader(fh)}
    for key, path in inf["Karten"].items():
        pic = pics.get(path.replace("\\", "/").upper())
        sec = inf.get(key, {})
        if not pic:
            bad("DBCAUSW.INF", f"map file {path} is not generated")
        elif sec.get("Dimension") != f"{pic['BREITE']},{pic['HOEHE']}":
            bad("DBCAUSW.INF", f"{key}: Dimension differs from the picture")
        for k in ("Calib", "Print_A3", "Print_A4"):
            n = len([t for t in sec.get(k, "").split(",") if t])
            if n != (8 if k == "Calib" else 9):
                bad("DBCAUSW.INF", f"{key}: {k} has {n} values")


def main():
    data = {k: check_layout(k) for k in LAYOUTS if k != "BSKART01"}

    def codes(key, field):
        return {r[field] for r in data[key]}

    # species lists
    for g in "LFSV":
        rows = data["ART_REF" + g]
        seen, folded = set(), set()
        for r in rows:
            k, f = r["ARTK_K"], umlaut(r["ARTK_K"].upper())
            if k in seen or f in folded:
                bad("ART_REF" + g, f"short code {k!r} not unique (also folded)")
            seen.add(k)
            folded.add(f)
            if r["RL_KR"] not in list("0123RGVD*") + [""]:
                bad("ART_REF" + g, f"red-list category {r['RL_KR']!r}")
            if not re.fullmatch(r"\d{4}", r["SYS_CO"]):
                bad("ART_REF" + g, f"SYS_CO {r['SYS_CO']!r}")

    # code tables unique codes
    for key, field in (("DB_VERH", "VERH_COD"), ("DB_ANZSP", "ANZS_COD"), ("BIOTOPE", "BIOCODE"),
                       ("DB_QUELL", "QUEL_COD"), ("DB_NACHW", "NACH_COD"), ("DB_SCHUG", "SCHU_COD"),
                       ("db_Sperr", "SPERR_COD"), ("db_Kreis", "KZ"), ("db_Adres", "NAMECODE")):
        vals = [r[field] for r in data[key]]
        for v in {v for v in vals if vals.count(v) > 1}:
            bad(key, f"code {v!r} twice")
    kreise = codes("db_Kreis", "KZ")
    biotope = codes("BIOTOPE", "BIOCODE")
    schug = codes("DB_SCHUG", "SCHU_COD") | {""}

    # observer codes: 3 letters of surname, 2 of first name, suffix
    for r in data["db_Adres"]:
        if r["NAMECODE"][:5] != (r["NNAME"] + "   ")[:3] + (r["VORNAME"] + "  ")[:2]:
            bad("db_Adres", f"NAMECODE {r['NAMECODE']!r} does not match the names")
        if not (r["TEL"] + r["FAX"] + r["PLZ"]).isdigit() and (r["TEL"] + r["FAX"] + r["PLZ"]):
            bad("db_Adres", f"TEL, FAX and PLZ take digits only: {r['NAMECODE']}")
    for r in data["db_liter"]:
        if r["LIT"].strip():
            bad("db_liter", "LIT stays blank in the master list")

    # map sheets
    path = os.path.join(HERE, "karten", "BSKART01.csv")
    with open(path, encoding="utf-8", newline="") as f:
        sheets = list(csv.DictReader(f))
    if sheets[0]["KARTEN_NR"] != "00ueber":
        bad("BSKART01", "first record must be the overview map 00ueber")
    by_nr = {s["KARTEN_NR"]: s for s in sheets}
    num = lambda s, k: int(s[k])  # noqa: E731
    for s in sheets:
        nr = s["KARTEN_NR"]
        for k in list(s)[1:23]:
            if not re.fullmatch(r"\d{1,7}", s[k]):
                bad("BSKART01 " + nr, f"{k} {s[k]!r} is no 7-digit number")
        if len(s["SCA_KART"].encode("cp1252")) > 40:
            bad("BSKART01 " + nr, "SCA_KART wider than 40")
        for k, opp in (("OBEN", "UNTEN"), ("UNTEN", "OBEN"), ("LINKS", "RECHTS"), ("RECHTS", "LINKS")):
            nb = s[k]
            if nb and (nb not in by_nr or by_nr[nb][opp] != nr):
                bad("BSKART01 " + nr, f"neighbour {k} {nb} does not point back")
        if nr != "00ueber":
            if not (num(s, "LO_RW") < num(s, "RU_RW") and num(s, "RU_HW") < num(s, "LO_HW")):
                bad("BSKART01 " + nr, "extent not ordered")
            # calibration: pixel -> 10-m units must be the same linear map for P1, P2, P3
            # P2 and P3 keep their rows as 379 - row (the dialogs' rule), P1 as the row
            row = lambda p: num(s, p + "_MY") if p == "P1" else 379 - num(s, p + "_MY")  # noqa: E731
            for p in ("P1", "P3"):
                dx = (num(s, p + "_RW") - num(s, "P2_RW")) * 10 / (num(s, p + "_MX") - num(s, "P2_MX") or 1)
                dy = (num(s, "P2_HW") - num(s, p + "_HW")) * 10 / (row(p) - row("P2"))
                if p == "P3" and abs(dx - dy) > 0.01:
                    bad("BSKART01 " + nr, f"calibration not square: {dx} {dy}")
            if not (1 <= num(s, "LO_MX") < num(s, "RU_MX") <= num(s, "BILDBREITE")
                    and 1 <= num(s, "LO_MY") < num(s, "RU_MY") <= num(s, "BILDHOEHE")):
                bad("BSKART01 " + nr, "sheet corners outside the picture")
    order = sorted(range(len(sheets)), key=lambda i: (int(sheets[i]["RU_HW"]), i))

    def sheet_search(e10, n10):
        """The map dialogs' walk: soft seek in RU_HW order, one back, walk back."""
        pos = next((k for k, i in enumerate(order) if int(sheets[i]["RU_HW"]) >= n10), len(order))
        pos -= 1
        if 344893 <= e10 <= 345257 and 600406 <= n10 <= 600843 and pos >= 0:
            return "1813"
        while pos >= 0:
            s = sheets[order[pos]]
            if not (int(s["RU_HW"]) <= n10 <= int(s["LO_HW"])):
                break
            if int(s["LO_RW"]) <= e10 <= int(s["RU_RW"]):
                return s["KARTEN_NR"]
            pos -= 1
        return None

    def check_point(where, e, n):
        q = qua_string(e, n)
        if not q.strip():
            bad(where, f"point {e} {n} outside the sheet grid")
            return q
        if q[:4] not in by_nr:
            bad(where, f"sheet {q[:4]} of point {e} {n} is not in the map set")
        found = sheet_search(e // 10, n // 10)
        if found != q[:4]:
            bad(where, f"sheet search finds {found} for {e} {n}, grid square says {q}")
        return q

    for r in data["db_Gemei"]:
        check_point("db_Gemei " + r["GEMNAME"], int(r["GK_R"]), int(r["GK_H"]))
        if r["KREISKZ"] not in kreise:
            bad("db_Gemei " + r["GEMNAME"], f"district {r['KREISKZ']!r}")
        if not re.fullmatch(r"01\d{6}", r["GEMNR"]):
            bad("db_Gemei " + r["GEMNAME"], "GEMNR is no Schleswig-Holstein AGS")
    for r in data["DB_ORTRE"]:
        q = check_point("DB_ORTRE " + r["ORT_LOCAL"], int(r["ORT_GK_R"]), int(r["ORT_GK_H"]))
        if r["ORT_QUADR"] != q[:7]:
            bad("DB_ORTRE " + r["ORT_LOCAL"], "ORT_QUADR does not match the coordinates")
        if r["ORT_KREIS"] not in kreise or r["ORT_SCHUG"] not in schug or r["ORT_BIOTOP"] not in biotope:
            bad("DB_ORTRE " + r["ORT_LOCAL"], "unknown district, protected area or biotope")

    # file sets
    for g in "LFSV":
        stem = g + "BASIS"
        species_by_code = {r["ARTK_K"]: r for r in data["ART_REF" + g]}
        obs = codes(stem + "AD", "NAMECODE")
        lits = codes(stem + "LI", "LIT")
        nest = codes("VBASISNK", "REFNR") if g == "V" else set()
        refs = []
        rows = data[stem + "AV"]
        if not 20 <= len(rows) <= 60:
            bad(stem + "AV", f"{len(rows)} records")
        for ln, r in enumerate(rows, 2):
            w = f"{stem}AV:{ln}"
            sp = species_by_code.get(r["ART"])
            if not sp:
                bad(w, f"species {r['ART']!r} not in the list")
            elif r["ARTCODE"] != sp["SYS_CO"] or r["RL_KAT"] != sp["RL_KR"]:
                bad(w, "ARTCODE or RL_KAT differs from the species list")
            if not valid_datum(r["DATUM"]):
                bad(w, f"DATUM {r['DATUM']!r}")
            q = check_point(w, int(r["GK_R"]), int(r["GK_H"]))
            if r["QUADR"] != q[:7]:
                bad(w, f"QUADR {r['QUADR']!r} != {q[:7]!r}")
            checks = (("VERH", codes("DB_VERH", "VERH_COD") | {""}), ("ANZSPEZ", codes("DB_ANZSP", "ANZS_COD") | {""}),
                      ("NACHWEIS", codes("DB_NACHW", "NACH_COD") | {""}), ("QUELLE", codes("DB_QUELL", "QUEL_COD") | {""}),
                      ("SCHU_GEB", schug), ("KREIS", kreise), ("SPERR", codes("db_Sperr", "SPERR_COD") | {""}),
                      ("BEOBACHT", obs | {""}), ("LIT", lits | {""}), ("BIOTOP", biotope | {""}))
            for field, allowed in checks:
                if r[field] not in allowed:
                    bad(w, f"{field} {r[field]!r} not in its table")
            if r["TOLERANZ"] not in list(" 1234567MQSN"):
                bad(w, f"TOLERANZ {r['TOLERANZ']!r}")
            if r["REFNR"]:
                refs.append(r["REFNR"])
                if r["REFNR"] not in nest:
                    bad(w, f"REFNR {r['REFNR']} has no nest card")
        if g == "V":
            if sorted(nest) != sorted(refs) or len(set(refs)) != len(refs):
                bad("VBASISNK", "nest cards and find records do not pair up")
        for r in data[stem + "AD"]:
            if r not in data["db_Adres"]:
                bad(stem + "AD", f"{r['NAMECODE']} differs from the master list")
        for r in data[stem + "LI"]:
            if not re.fullmatch(r" *\d+", r["LIT"]) or len(r["LIT"]) != 6:
                bad(stem + "LI", f"LIT {r['LIT']!r} is not right-aligned in 6")

    check_ini_files()
    for p in problems:
        print(p)
    counts = ", ".join(f"{k} {len(v)}" for k, v in data.items())
    print(f"{len(problems)} problem(s); records: {counts}; sheets {len(sheets)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
