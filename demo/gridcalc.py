"""Gauss-Krueger coordinates (Bessel, 3-degree strips) and the 1:25 000
map-sheet grid, as the program computes them; used by the demo generator
and by check.py so that the demo data agree with the program's own rules."""

import math

RHO_SEC = 206264.806247096
RHO_DEG = 57.295779513082
A = 6377397.155
E2 = 0.006674372231
EP2 = 0.006719218798
M0 = 1.0


def _arc_coeffs():
    e4 = E2 * E2
    e6 = e4 * E2
    e8 = e6 * E2
    alpha = A * (1 - E2) / RHO_DEG * (1 + 3 / 4 * E2 + 45 / 64 * e4 + 350 / 512 * e6 + 11025 / 16384 * e8)
    beta = A / 2 * (1 - E2) * (3 / 4 * E2 + 60 / 64 * e4 + 525 / 512 * e6 + 17640 / 16384 * e8)
    gamma = A / 4 * (1 - E2) * (15 / 64 * e4 + 210 / 512 * e6 + 8820 / 16384 * e8)
    delta = A / 6 * (1 - E2) * (35 / 512 * e6 + 2520 / 16384 * e8)
    eps = A / 8 * (1 - E2) * (315 / 16384 * e8)
    return alpha, beta, gamma, delta, eps


def meridian_arc(phi_deg):
    al, be, ga, de, ep = _arc_coeffs()
    r = phi_deg / RHO_DEG
    return M0 * (al * phi_deg - be * math.sin(2 * r) + ga * math.sin(4 * r)
                 - de * math.sin(6 * r) + ep * math.sin(8 * r))


def gk_geo(easting, northing):
    """Easting/northing (m) -> (latitude, longitude) in arc seconds."""
    g0 = meridian_arc(52.0)
    dh = northing - g0
    s52 = math.sin(52 / RHO_DEG)
    c52 = math.cos(52 / RHO_DEG)
    n0 = A / math.sqrt(1 - E2 * s52 * s52)
    u = dh / M0 / n0
    t0 = s52 / c52
    et0 = EP2 * c52 * c52
    phif = (187200 + RHO_SEC * (1 + et0) * u
            - 1.5 * RHO_SEC * t0 * (et0 + et0 * et0) * u * u
            + RHO_SEC / 2 * (-et0 + t0 * t0 * et0 - 2 * et0 * et0 + 6 * t0 * t0 * et0 * et0) * u ** 3
            + RHO_SEC / 2 * t0 * et0 * u ** 4)
    k = int(easting * 0.000001)
    fe = k * 1000000 + 500000
    lam0 = 10800 * k
    y = (easting - fe) / 100000
    pr = phif / RHO_SEC
    n = A / math.sqrt(1 - E2 * math.sin(pr) ** 2)
    w = (100000 / M0) / n
    t = math.tan(pr)
    et = EP2 * math.cos(pr) ** 2
    b2 = (w ** 2 / 2) * RHO_SEC * t * (-1 - et)
    b4 = (w ** 4 / 24) * RHO_SEC * t * (5 + 3 * t * t + 6 * et - 6 * t * t * et - 3 * et * et - 9 * t * t * et * et)
    b6 = (w ** 6 / 720) * RHO_SEC * t * (-61 - 90 * t * t - 45 * t ** 4 - 107 * et + 162 * t * t * et + 45 * t ** 4 * et)
    cp = math.cos(pr)
    l1 = w * RHO_SEC / cp
    l3 = (w ** 3 / 6) * RHO_SEC / cp * (-1 - 2 * t * t - et)
    l5 = (w ** 5 / 120) * RHO_SEC / cp * (5 + 28 * t * t + 24 * t ** 4 + 6 * et + 8 * t * t * et)
    lat = phif + b2 * y ** 2 + b4 * y ** 4 + b6 * y ** 6
    lon = lam0 + l1 * y + l3 * y ** 3 + l5 * y ** 5
    return lat, lon


def geo_gk(lat, lon, strip=None):
    """(latitude, longitude) in arc seconds -> (easting, northing) in metres.
    strip=None picks the nearest central meridian as the program does;
    the demo data force strip 3, the strip the records are kept in."""
    phi = lat / RHO_SEC
    al, be, ga, de, ep = _arc_coeffs()
    g = M0 * (al * lat / 3600 - be * math.sin(2 * phi) + ga * math.sin(4 * phi)
              - de * math.sin(6 * phi) + ep * math.sin(8 * phi))
    k = int(lon / 3600 / 3 + 0.5) if strip is None else strip
    fe = k * 1000000 + 500000
    l = (lon - 3 * k * 3600) / 10000
    n = A / math.sqrt(1 - E2 * math.sin(phi) ** 2) * M0
    et = EP2 * math.cos(phi) ** 2
    kap = 10000 / RHO_SEC
    t = math.tan(phi)
    c = math.cos(phi)
    h2 = (kap ** 2 / 2) * n * t * c ** 2
    h4 = (kap ** 4 / 24) * n * t * c ** 4 * (5 - t * t + 9 * et + 4 * et * et)
    h6 = (kap ** 6 / 720) * n * t * c ** 6 * (61 - 58 * t * t + t ** 4 + 270 * et - 330 * t * t * et)
    r1 = kap * n * c
    r3 = (kap ** 3 / 6) * n * c ** 3 * (1 - t * t + et)
    r5 = (kap ** 5 / 120) * n * c ** 5 * (5 - 18 * t * t + t ** 4 + 14 * et - 58 * t * t * et)
    north = g + h2 * l ** 2 + h4 * l ** 4 + h6 * l ** 6
    east = fe + r1 * l + r3 * l ** 3 + r5 * l ** 5
    return east, north


QUAD = [[None] * 8 for _ in range(8)]
for _i in range(8):
    for _j in range(8):
        d1 = 1 + (_j >= 4) + 2 * (_i >= 4)
        d2 = 1 + (_j % 4 >= 2) + 2 * (_i % 4 >= 2)
        d3 = 1 + (_j % 2) + 2 * (_i % 2)
        QUAD[_i][_j] = f"{d1}{d2}{d3}"


def qua_string(easting, northing):
    """Eight-character grid square, or 7/8 blanks."""
    if easting == 0 or northing == 0:
        return " " * 7
    k = int(easting * 0.000001)
    if not 1 <= k <= 6:
        return " " * 8
    phi, lam = gk_geo(easting, northing)
    if lam > 79800 or lam < 0:
        return " " * 8
    r = 9 if 198000 - phi <= 0 else int((198000 - phi) / 360) + 10
    c = int((lam - 20400) / 600)
    if r < 1 or r > 99 or c < 0 or c > 99:
        return " " * 8
    j = int((lam - ((c - 1) * 600 + 21000)) / 75)
    i = int(((198000 - (r - 10) * 360) - phi) / 45)
    if j < 0 or i < 0 or i > 7 or j > 7:
        return " " * 8
    return f"{r:02d}{c:02d}-{QUAD[i][j]}"


def sheet_edges(sheet):
    """Sheet number 'RRCC' -> (north, south, west, east) in arc seconds."""
    r, c = int(sheet[:2]), int(sheet[2:4])
    north = 198000 - (r - 10) * 360
    west = (c - 1) * 600 + 21000
    return north, north - 360, west, west + 600


def sheet_number(r, c):
    return f"{r:02d}{c:02d}"
