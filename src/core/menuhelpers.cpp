/*
 * Wraps common menu, window and message-box work so that callers can pass loosely typed or absent
 * arguments. Event names are turned into symbols and looked up as command ids, where 0 means no
 * command, before items are switched. Window helpers follow the owner link, either one step for
 * centring or up the chain for the shell. The box functions fill in default texts and flags and
 * turn the reply into a logic value.
 */
#include "core/menuhelpers.h"

#include <cstdint>

#include "platform/gui/messagebox.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

// Any type other than symbol or string gives the null symbol, which MENUGETID answers with 0.
Symbol as_symbol(const Usual& v) {
    if (v.is_symbol()) return v.symbol();
    if (v.is_string()) return Symbol(v.str());
    return Symbol();
}

bool enable_flag(const Usual& v) {
    if (v.is_logic()) return v.logic();
    // Absent, "" or 0 stand for the default.
    return true;
}

void switch_item(MENU& menu, unsigned id, bool on) {
    if (on) menu.ENABLEITEM(id);
    else menu.DISABLEITEM(id);
}

} // namespace

unsigned long MENUGETID(const std::shared_ptr<MENU>& menu, const Usual& name) {
    if (!menu) return 0;
    Symbol s = as_symbol(name);
    if (s.null()) return 0;
    return menu->id_of(s);
}

ArrayPtr ITEMS(const std::shared_ptr<MENU>& menu) { return menu ? menu->ITEMS() : nullptr; }

void MENUENABLEALL(const std::shared_ptr<MENU>& menu, const Usual& enable, const Usual& names,
                   const Usual& exceptions) {
    if (!menu) return;
    const bool on = enable_flag(enable);
    // A given list wins: the exceptions are then ignored, and an empty list switches nothing.
    if (names.is_array() && names.array()) {
        for (const Usual& n : *names.array()) {
            unsigned long id = MENUGETID(menu, n);
            if (id != 0) switch_item(*menu, static_cast<unsigned>(id), on);
        }
        return;
    }
    const ArrayPtr items = menu->ITEMS();
    const std::size_t count = items->size();
    const ArrayPtr except = exceptions.is_array() ? exceptions.array() : nullptr;
    // Testing both sizes leaves out entries added during the loop and stops in time if the
    // registry shrinks.
    for (std::size_t pos = 0; pos < count && pos < items->size(); ++pos) {
        const Usual row = (*items)[pos];
        if (!row.is_array() || !row.array() || row.array()->size() < 2) continue;
        auto hl = (*row.array())[1].as<HYPERLABEL>();
        // An entry without a hyperlabel has a null name; it matches no exception and is still
        // switched.
        Symbol name = hl ? hl->NAMESYM() : Symbol();
        if (except) {
            bool skip = false;
            for (const Usual& e : *except)
                if (!name.null() && as_symbol(e) == name) skip = true;
            if (skip) continue;
        }
        auto id = static_cast<unsigned>((*row.array())[0].integer());
        if (id != 0) switch_item(*menu, id, on);
    }
}

long GETSCREENX() { return screen_size().width; }
long GETSCREENY() { return screen_size().height; }

WINDOW& WINCENTER(WINDOW& window) {
    DIMENSION self = window.SIZE();
    auto half_w = static_cast<int16_t>(self.width / 2);
    auto half_h = static_cast<int16_t>(self.height / 2);
    long ref_x, ref_y;
    ObjectPtr owner = window.OWNER();
    auto owner_window = std::dynamic_pointer_cast<WINDOW>(owner);
    // An owner that is not a window has no size to centre on, so the screen serves as reference.
    if (!owner || owner->is_instance_of("APPLICATION") || !owner_window) {
        ref_x = GETSCREENX() / 2;
        ref_y = GETSCREENY() / 2;
    } else {
        DIMENSION o = owner_window->SIZE();
        ref_x = static_cast<int16_t>(o.width / 2);
        ref_y = static_cast<int16_t>(o.height / 2);
    }
    // An 800 x 600 window on a 1920 x 1080 screen gets 960 - 400 = 560 and 540 - 300 = 240. A
    // window larger than its reference gets negative coordinates.
    window.ORIGIN({ref_x - half_w, ref_y - half_h});
    return window;
}

std::shared_ptr<WINDOW> WINCENTER(const std::shared_ptr<WINDOW>& window) {
    if (window) WINCENTER(*window);
    return window;
}

std::shared_ptr<SHELLWINDOW> GETSHELL(const WINDOW& window) {
    ObjectPtr o = window.OWNER();
    // The limit of 64 steps ends the walk even if the owners form a ring.
    for (int depth = 0; o && depth < 64; ++depth) {
        if (o->is_instance_of("SHELLWINDOW"))
            if (auto s = std::dynamic_pointer_cast<SHELLWINDOW>(o)) return s;
        auto w = std::dynamic_pointer_cast<WINDOW>(o);
        if (!w) break;
        o = w->OWNER();
    }
    return nullptr;
}

bool BOXQUESTION(const ObjectPtr& owner, const std::string& caption, const std::string& text, unsigned icon,
                 unsigned buttons) {
    std::string c = caption.empty() ? "Abfrage" : caption;
    std::string t = text.empty() ? "?" : text;
    if (icon == 0) icon = MB_ICONQUESTION;
    // The second button, No, is the default, so a hasty Enter does not confirm.
    if (buttons == 0) buttons = MB_YESNO | MB_DEFBUTTON2;
    // Adding works like combining only while the icon and button flags share no bits.
    auto style = static_cast<uint16_t>(icon + buttons);
    auto w = std::dynamic_pointer_cast<WINDOW>(owner);
    // Any other reply counts as no, so a button set without Yes can never give true.
    return message_box(w.get(), c, t, style) == BOXREPLY_YES;
}

bool BOXACTION(const ObjectPtr& owner, const std::string& caption, const std::string& text, unsigned style) {
    std::string c = caption.empty() ? "Information" : caption;
    std::string t = text.empty() ? "!" : text;
    if (style == 0) style = MB_ICONINFORMATION;
    // An absent owner, or one that is not a window, ends up as a null window pointer.
    auto w = std::dynamic_pointer_cast<WINDOW>(owner);
    message_box(w.get(), c, t, static_cast<uint16_t>(style));
    return true;
}

bool ALERT(const std::string& text) { return BOXACTION(nullptr, "Alert", "<" + text + ">", 0); }

bool DEBUGTEXTOUT(const std::string&) { return true; }

} // namespace kv
