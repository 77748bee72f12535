// kvtool: grid squares and the Gauss-Krueger formulas.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "geo/funquadr.h"
#include "kvtool.h"

namespace {

using kvtool::print_pair;

// Needs exactly two arguments. If the first is not a number the second is not read, so the callers
// use x and y only after a true result.
bool two_numbers(const kvtool::Args& a, double& x, double& y) {
    return a.size() == 2 && kvtool::number(a[0], x) && kvtool::number(a[1], y);
}

int cmd_qua(const kvtool::Args& a) {
    double e = 0, n = 0;
    if (!two_numbers(a, e, n)) return kvtool::usage_error("qua: Rechtswert und Hochwert als Zahlen angeben");
    std::cout << kvtool::quoted(kv::QUA_STRING(e, n)) << "\n";
    return 0;
}

int cmd_mtb(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("mtb: Quadrant und Stufe (M, Q, V, S) angeben");
    kv::GridCentre centre;
    // Neither the square nor the level is checked here; whatever MTBMITGK leaves in centre is
    // printed and the exit code is 0.
    kv::MTBMITGK(kvtool::arg_cp(a[0]), kvtool::arg_cp(a[1]), centre);
    std::cout << centre.NRW() << " " << centre.NHW() << "\n";
    return 0;
}

int cmd_gk2geo(const kvtool::Args& a) {
    double e = 0, n = 0;
    if (!two_numbers(a, e, n)) return kvtool::usage_error("gk2geo: Rechtswert und Hochwert als Zahlen angeben");
    double lat = 0, lon = 0;
    // On false, lat and lon must not be used: nothing goes to stdout, the reason goes to stderr
    // and the exit code is 1.
    if (!kv::GK_GEO(e, n, lat, lon)) {
        std::cerr << "kvtool: gk2geo: Rechtswert liegt in keinem Meridianstreifen von 1 bis 6\n";
        return 1;
    }
    print_pair(lat, lon);
    return 0;
}

int cmd_geo2gk(const kvtool::Args& a) {
    double lat = 0, lon = 0;
    if (!two_numbers(a, lat, lon)) return kvtool::usage_error("geo2gk: Breite und Laenge in Bogensekunden angeben");
    double e = 0, n = 0;
    // Latitude comes first, and both angles are in arc seconds: 51 degrees is entered as 51 * 3600
    // = 183600. The result is printed the other way round from a map reader's latitude and
    // longitude, with the easting first.
    kv::GEO_GK(lat, lon, e, n);
    print_pair(e, n);
    return 0;
}

KVTOOL_COMMAND("qua", "EASTING NORTHING", cmd_qua);
KVTOOL_COMMAND("mtb", "SQUARE LEVEL", cmd_mtb);
KVTOOL_COMMAND("gk2geo", "EASTING NORTHING", cmd_gk2geo);
KVTOOL_COMMAND("geo2gk", "LAT LON (arc seconds)", cmd_geo2gk);

} // namespace
