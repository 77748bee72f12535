"""Writes karten/BSKART01.csv: the 1:25 000 sheets of Schleswig-Holstein
(Gauss-Krueger strip 3) with their extents, picture geometry, calibration
points and neighbours, plus the overview map "00ueber" as first row.

Sheet extents (10-m units): the Gauss-Krueger position of the midpoint of
each sheet edge, so that neighbouring sheets share their edges and a point
is found in the sheet whose grid square QUA_STRING gives (except within
about 150 m of a sheet corner, where the geographic sheet edge and the
rectangle differ)."""

import csv
import sys
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gridcalc import geo_gk, sheet_edges, sheet_number  # noqa: E402

STRIP = 3
# coarse outline of Schleswig-Holstein (latitude, longitude in degrees),
# North Sea islands and Fehmarn inside; Helgoland is added as sheet 1813
SH = [(55.06, 8.40), (55.05, 8.47), (54.91, 8.62), (54.91, 8.90), (54.87, 9.10), (54.82, 9.35),
      (54.84, 9.45), (54.87, 9.60), (54.80, 9.80), (54.69, 9.98), (54.67, 10.05), (54.52, 9.95),
      (54.47, 9.86), (54.47, 10.05), (54.45, 10.20), (54.42, 10.24), (54.42, 10.42), (54.33, 10.65),
      (54.34, 10.85), (54.40, 10.98), (54.48, 11.03), (54.54, 11.10), (54.48, 11.32), (54.38, 11.25),
      (54.34, 11.08), (54.20, 11.10), (54.05, 10.85), (53.96, 10.90), (53.80, 10.95), (53.65, 10.92),
      (53.55, 10.98), (53.45, 10.78), (53.36, 10.60), (53.40, 10.35), (53.47, 10.30), (53.52, 10.20),
      (53.60, 10.15), (53.72, 10.08), (53.70, 9.95), (53.62, 9.80), (53.57, 9.72), (53.70, 9.50),
      (53.80, 9.38), (53.88, 9.16), (53.95, 9.00), (54.05, 8.84), (54.13, 8.83), (54.24, 8.60),
      (54.35, 8.60), (54.42, 8.75), (54.50, 8.60), (54.62, 8.30), (54.75, 8.27), (54.95, 8.28)]

# sheet pictures: 400 x 380 pixels, 32 m per pixel, centred on the sheet
PIC_W, PIC_H, PIX = 400, 380, 32
# calibration point 3 lies where its coordinates are whole 10-m units
P3_PIX = (396, 376)
# the constant the dialogs take the stored rows of P2 and P3 from
MY_ROWS = 379
# overview picture: 440 x 380 pixels, 550 m per pixel
OV_W, OV_H, OV_PIX = 440, 380, 550
OV_E0, OV_N0 = 3420000, 6112000

# list maps of DBCAUSW.INF (section Karten), drawn like the overview
LIST_MAPS = [["KARTEN/SH_TK25.BMP", 880, 760, 3420000, 6112000, 275, "listmap", ""],
             ["KARTEN/KIELPLOE.BMP", 600, 500, 3555000, 6045000, 100, "listmap", ""]]

HEADER = ["KARTEN_NR", "LO_RW", "LO_HW", "RU_RW", "RU_HW", "LO_MX", "LO_MY", "RU_MX", "RU_MY",
          "P1_RW", "P1_HW", "P2_RW", "P2_HW", "P3_RW", "P3_HW",
          "P1_MX", "P1_MY", "P2_MX", "P2_MY", "P3_MX", "P3_MY",
          "BILDBREITE", "BILDHOEHE", "OBEN", "UNTEN", "LINKS", "RECHTS", "SCA_KART"]


def inside(lat, lon, poly=SH):
    ins = False
    j = len(poly) - 1
    for i in range(len(poly)):
        yi, xi = poly[i]
        yj, xj = poly[j]
        if (yi > lat) != (yj > lat) and lon < (xj - xi) * (lat - yi) / (yj - yi) + xi:
            ins = not ins
        j = i
    return ins


def sheets_of_region():
    out = set()
    for r in range(8, 28):
        for c in range(10, 36):
            n, s, w, e = sheet_edges(sheet_number(r, c))
            if any(inside((s + (n - s) * a / 6) / 3600, (w + (e - w) * b / 6) / 3600)
                   for a in range(7) for b in range(7)):
                out.add(sheet_number(r, c))
    out.add("1813")  # Helgoland
    return sorted(out)


def gk(lat, lon):
    return geo_gk(lat, lon, STRIP)


def stored_row(p):
    """P2 and P3 keep their row as MY_ROWS - row: the dialogs hand the
    control the row MY_ROWS - P_MY, counted from the top."""
    return (p[0], MY_ROWS - p[1])


def r10(v):
    return int(round(v / 10.0))


def sheet_row(nr, towns, present):
    n, s, w, e = sheet_edges(nr)
    latm, lonm = (n + s) / 2, (w + e) / 2
    lo_rw = r10(gk(latm, w)[0])
    ru_rw = r10(gk(latm, e)[0])
    lo_hw = r10(gk(n, lonm)[1])
    ru_hw = r10(gk(s, lonm)[1])
    ec, nc = gk(latm, lonm)
    e0 = r10(ec) * 10 - 200 * PIX
    n0 = r10(nc) * 10 + 190 * PIX

    def px(east10, north10):
        return (1 + round((east10 * 10 - e0) / PIX), 1 + round((n0 - north10 * 10) / PIX))

    lo_mx, lo_my = px(lo_rw, lo_hw)
    ru_mx, ru_my = px(ru_rw, ru_hw)
    p1 = (1, P3_PIX[1])
    p2 = (1, 1)
    p3 = P3_PIX

    def world(p):
        return (e0 + (p[0] - 1) * PIX) // 10, (n0 - (p[1] - 1) * PIX) // 10

    r, c = int(nr[:2]), int(nr[2:])

    def nb(rr, cc):
        k = sheet_number(rr, cc)
        return k if k in present else ""

    comment = "TK 25 Blatt " + nr
    if towns.get(nr):
        comment += " (" + ", ".join(towns[nr][:2]) + ")"
    if nr == "1813":
        comment = "TK 25 Blatt 1813 (Helgoland)"
    return [nr, lo_rw, lo_hw, ru_rw, ru_hw, lo_mx, lo_my, ru_mx, ru_my,
            *world(p1), *world(p2), *world(p3),
            *p1, *stored_row(p2), *stored_row(p3), PIC_W, PIC_H,
            nb(r - 1, c), nb(r + 1, c), nb(r, c - 1), nb(r, c + 1), comment]


def overview_row():
    e1 = OV_E0 + (OV_W - 1) * OV_PIX
    n1 = OV_N0 - (OV_H - 1) * OV_PIX
    # P3 on row MY_ROWS, so that its stored row is not negative
    n3 = OV_N0 - (MY_ROWS - 1) * OV_PIX
    return ["00ueber", OV_E0 // 10, OV_N0 // 10, e1 // 10, n1 // 10, 1, 1, OV_W, OV_H,
            OV_E0 // 10, n1 // 10, OV_E0 // 10, OV_N0 // 10, e1 // 10, n3 // 10,
            1, OV_H, *stored_row((1, 1)), *stored_row((OV_W, MY_ROWS)), OV_W, OV_H, "", "", "", "",
            "Übersichtskarte Schleswig-Holstein"]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    towns = {}
    gem = os.path.join(here, "tables", "db_Gemei.csv")
    if os.path.exists(gem):
        from gridcalc import qua_string
        with open(gem, encoding="utf-8") as f:
            for row in csv.DictReader(f):
                q = qua_string(int(row["GK_R"]), int(row["GK_H"]))
                towns.setdefault(q[:4], []).append(row["GEMNAME"])
    present = sheets_of_region()
    rows = [overview_row()] + [sheet_row(nr, towns, set(present)) for nr in present]
    with open(os.path.join(here, "karten", "BSKART01.csv"), "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(HEADER)
        w.writerows(rows)
    pics = [["KARTEN/TK25/00ueber.BMP", OV_W, OV_H, OV_E0, OV_N0, OV_PIX, "overview", ""]]
    for r in rows[1:]:
        pics.append(["KARTEN/TK25/%s.BMP" % r[0], PIC_W, PIC_H, r[11] * 10, r[12] * 10, PIX, "sheet", r[0]])
    pics += LIST_MAPS
    with open(os.path.join(here, "karten", "BILDER.csv"), "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["DATEI", "BREITE", "HOEHE", "RW_OBEN_LINKS", "HW_OBEN_LINKS", "METER_PRO_PIXEL", "ART", "BLATT"])
        w.writerows(pics)
    print(len(rows), "rows,", len(pics), "pictures")


if __name__ == "__main__":
    main()
