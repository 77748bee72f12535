// kvtool: coordinates and grid squares.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core/app.h"
#include "core/inifile.h"
#include "geo/funquadr.h"
#include "kvtool.h"
#include "platform/geodll/trans.h"
#include "platform/runtime/paths.h"

namespace {

// A whole argument as a number; false for anything else.
bool number(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

bool two_numbers(const kvtool::Args& a, double& x, double& y) {
    return a.size() == 2 && number(a[0], x) && number(a[1], y);
}

void print_pair(double x, double y) { std::printf("%.3f %.3f\n", x, y); }

int cmd_qua(const kvtool::Args& a) {
    double e = 0, n = 0;
    if (!two_numbers(a, e, n)) return kvtool::usage_error("qua: Rechtswert und Hochwert als Zahlen angeben");
    std::cout << kvtool::quoted(kv::QUA_STRING(e, n)) << "\n";
    return 0;
}

int cmd_mtb(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("mtb: Quadrant und Stufe (M, Q, V, S) angeben");
    kv::GridCentre centre;
    kv::MTBMITGK(kvtool::arg_cp(a[0]), kvtool::arg_cp(a[1]), centre);
    std::cout << centre.NRW() << " " << centre.NHW() << "\n";
    return 0;
}

int cmd_gk2geo(const kvtool::Args& a) {
    double e = 0, n = 0;
    if (!two_numbers(a, e, n)) return kvtool::usage_error("gk2geo: Rechtswert und Hochwert als Zahlen angeben");
    double lat = 0, lon = 0;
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
    kv::GEO_GK(lat, lon, e, n);
    print_pair(e, n);
    return 0;
}

// Strip 0 is the home strip of KORVAN.INI in the configuration folder (KORVAN_HOME).
int cmd_trans(const kvtool::Args& a) {
    double e = 0, n = 0, strip = 0;
    if (a.size() != 3 || !number(a[0], e) || !number(a[1], n) || !number(a[2], strip) || strip < 0 ||
        strip > 65535 || strip != std::floor(strip))
        return kvtool::usage_error("trans: Rechtswert, Hochwert und Zielstreifen (0 bis 6) angeben");
    kv::INIFILE ini(kv::program_path(ini_folder() / "KORVAN"));
    ini.EXTENSION("INI");
    apply_home_strip(ini);
    double eo = 0, no = 0;
    kv::trans(e, n, 2, 0, 0, &eo, &no, 2, 0, 0, static_cast<std::uint16_t>(strip));
    print_pair(eo, no);
    return 0;
}

KVTOOL_COMMAND("trans", "EASTING NORTHING STRIP", cmd_trans);
KVTOOL_COMMAND("qua", "EASTING NORTHING", cmd_qua);
KVTOOL_COMMAND("mtb", "SQUARE LEVEL", cmd_mtb);
KVTOOL_COMMAND("gk2geo", "EASTING NORTHING", cmd_gk2geo);
KVTOOL_COMMAND("geo2gk", "LAT LON (arc seconds)", cmd_geo2gk);

} // namespace
