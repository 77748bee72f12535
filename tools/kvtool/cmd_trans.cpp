// kvtool trans: a coordinate into another meridian strip through the
// coordinate-transformation library.
#include <cmath>
#include <cstdint>

#include "core/app.h"
#include "core/inifile.h"
#include "kvtool.h"
#include "platform/geodll/trans.h"
#include "platform/runtime/paths.h"

namespace {

// Strip 0 is the home strip of KORVAN.INI in the configuration folder (KORVAN_HOME).
int cmd_trans(const kvtool::Args& a) {
    double e = 0, n = 0, strip = 0;
    if (a.size() != 3 || !kvtool::number(a[0], e) || !kvtool::number(a[1], n) || !kvtool::number(a[2], strip) || strip < 0 ||
        strip > 65535 || strip != std::floor(strip))
        return kvtool::usage_error("trans: Rechtswert, Hochwert und Zielstreifen (0 bis 6) angeben");
    kv::INIFILE ini(kv::program_path(kv::ini_folder() / "KORVAN"));
    ini.EXTENSION("INI");
    kv::apply_home_strip(ini);
    double eo = 0, no = 0;
    kv::trans(e, n, 2, 0, 0, &eo, &no, 2, 0, 0, static_cast<std::uint16_t>(strip));
    kvtool::print_pair(eo, no);
    return 0;
}

} // namespace

KVTOOL_COMMAND("trans", "EASTING NORTHING STRIP", cmd_trans);
