// The map control's script steps: "pick E N [right]" answers the pick that
// the target's map control waits for (with real input: a click at the
// point's place on the map); "mapgrab FILE.png" writes the map in
// picture space; "mapftor X Y" writes the line "mapftor X Y E N" (the
// picture point in world units, as devftor gives it) to the snap log.
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/cad/dbcad.h"
#include "platform/cad/wmf.h"
#include "platform/script/realinput.h"
#include "platform/script/scriptreal.h"
#include "platform/script/scriptrun.h"
#include "platform/gui/window.h"

namespace kv {

namespace {

DBCAD* map_control(WINDOW& target, bool picking) {
    DBCAD* first = nullptr;
    for (CONTROL* c : target.controls()) {
        auto* cad = dynamic_cast<DBCAD*>(c);
        if (!cad) continue;
        if (!first) first = cad;
        if (picking && cad->picking()) return cad;
    }
    return picking ? nullptr : first;
}

bool pick_step(WINDOW& target, const std::string& rest) {
    std::istringstream in(rest);
    double e = 0, n = 0;
    std::string button;
    if (!(in >> e >> n)) return false;
    in >> button;
    if (!button.empty() && button != "right") return false;
    DBCAD* cad = map_control(target, true);
    if (!cad) return false;
    // Through the window system the pick is a click at the point's place.
    if (const char* real = std::getenv("KORVAN_REALINPUT"); real && std::string(real) == "1" && cad->canvas()) {
        const QPoint at = cad->canvas_point(e, n).toPoint();
        if (!cad->canvas()->rect().contains(at)) return false;
        realinput::click(screen_point(cad->canvas(), at), button == "right" ? Qt::RightButton : Qt::LeftButton);
        return true;
    }
    return cad->answer_pick(e, n, button == "right");
}

bool mapgrab_step(WINDOW& target, const std::string& rest) {
    DBCAD* cad = map_control(target, false);
    return cad && !rest.empty() && cad->grab_picture().save(QString::fromUtf8(rest.data(), static_cast<int>(rest.size())), "PNG");
}

bool ftor_step(WINDOW& target, const std::string& rest) {
    std::istringstream in(rest);
    double x = 0, y = 0;
    DBCAD* cad = map_control(target, false);
    if (!cad || !(in >> x >> y)) return false;
    double e = x, n = y;
    cad->devftor(e, n);
    const char* log = std::getenv("KORVAN_SNAPLOG");
    if (!log || !*log) return true;
    std::FILE* f = std::fopen(log, "ab");
    if (!f) return false;
    std::fprintf(f, "mapftor %g %g %.1f %.1f\n", x, y, e, n);
    std::fclose(f);
    return true;
}

} // namespace

void register_cad_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_script_step("pick", pick_step);
        register_script_step("mapgrab", mapgrab_step);
        register_script_step("mapftor", ftor_step);
        register_cad_drawing_loader("WMF", draw_wmf);
    });
}

} // namespace kv
