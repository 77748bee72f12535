#include "core/menuhelpers.h"

#include <cstdint>

#include "platform/gui/messagebox.h"
#include "platform/runtime/dispatch.h"

namespace {

kv::Symbol as_symbol(const kv::Usual& v) {
    if (v.is_symbol()) return v.symbol();
    if (v.is_string()) return kv::Symbol(v.str());
    return kv::Symbol();
}

bool enable_flag(const kv::Usual& v) {
    if (v.is_logic()) return v.logic();
    // Absent, "" or 0 stand for the default.
    return true;
}

void switch_item(kv::MENU& menu, unsigned id, bool on) {
    if (on) menu.ENABLEITEM(id);
    else menu.DISABLEITEM(id);
}

} // namespace

unsigned long MENUGETID(const std::shared_ptr<kv::MENU>& menu, const kv::Usual& name) {
    if (!menu) return 0;
    kv::Symbol s = as_symbol(name);
    if (s.null()) return 0;
    return menu->id_of(s);
}

kv::ArrayPtr ITEMS(const std::shared_ptr<kv::MENU>& menu) { return menu ? menu->ITEMS() : nullptr; }

void MENUENABLEALL(const std::shared_ptr<kv::MENU>& menu, const kv::Usual& enable, const kv::Usual& names,
                   const kv::Usual& exceptions) {
    if (!menu) return;
    const bool on = enable_flag(enable);
    if (names.is_array() && names.array()) {
        for (const kv::Usual& n : *names.array()) {
            unsigned long id = MENUGETID(menu, n);
            if (id != 0) switch_item(*menu, static_cast<unsigned>(id), on);
        }
        return;
    }
    const kv::ArrayPtr items = menu->ITEMS();
    const std::size_t count = items->size();
    const kv::ArrayPtr except = exceptions.is_array() ? exceptions.array() : nullptr;
    for (std::size_t pos = 0; pos < count && pos < items->size(); ++pos) {
        const kv::Usual row = (*items)[pos];
        if (!row.is_array() || !row.array() || row.array()->size() < 2) continue;
        auto hl = (*row.array())[1].as<kv::HYPERLABEL>();
        kv::Symbol name = hl ? hl->NAMESYM() : kv::Symbol();
        if (except) {
            bool skip = false;
            for (const kv::Usual& e : *except)
                if (!name.null() && as_symbol(e) == name) skip = true;
            if (skip) continue;
        }
        auto id = static_cast<unsigned>((*row.array())[0].integer());
        if (id != 0) switch_item(*menu, id, on);
    }
}

long GETSCREENX() { return kv::screen_size().width; }
long GETSCREENY() { return kv::screen_size().height; }

kv::WINDOW& WINCENTER(kv::WINDOW& window) {
    kv::DIMENSION self = window.SIZE();
    auto half_w = static_cast<int16_t>(self.width / 2);
    auto half_h = static_cast<int16_t>(self.height / 2);
    long ref_x, ref_y;
    kv::ObjectPtr owner = window.OWNER();
    auto owner_window = std::dynamic_pointer_cast<kv::WINDOW>(owner);
    if (!owner || owner->is_instance_of("APPLICATION") || !owner_window) {
        ref_x = GETSCREENX() / 2;
        ref_y = GETSCREENY() / 2;
    } else {
        kv::DIMENSION o = owner_window->SIZE();
        ref_x = static_cast<int16_t>(o.width / 2);
        ref_y = static_cast<int16_t>(o.height / 2);
    }
    window.ORIGIN({ref_x - half_w, ref_y - half_h});
    return window;
}

std::shared_ptr<kv::WINDOW> WINCENTER(const std::shared_ptr<kv::WINDOW>& window) {
    if (window) WINCENTER(*window);
    return window;
}

std::shared_ptr<kv::SHELLWINDOW> GETSHELL(const kv::WINDOW& window) {
    kv::ObjectPtr o = window.OWNER();
    for (int depth = 0; o && depth < 64; ++depth) {
        if (o->is_instance_of("SHELLWINDOW"))
            if (auto s = std::dynamic_pointer_cast<kv::SHELLWINDOW>(o)) return s;
        auto w = std::dynamic_pointer_cast<kv::WINDOW>(o);
        if (!w) break;
        o = w->OWNER();
    }
    return nullptr;
}

bool BOXQUESTION(const kv::ObjectPtr& owner, const std::string& caption, const std::string& text, unsigned icon,
                 unsigned buttons) {
    std::string c = caption.empty() ? "Abfrage" : caption;
    std::string t = text.empty() ? "?" : text;
    if (icon == 0) icon = kv::MB_ICONQUESTION;
    if (buttons == 0) buttons = kv::MB_YESNO | kv::MB_DEFBUTTON2;
    auto style = static_cast<uint16_t>(icon + buttons);
    auto w = std::dynamic_pointer_cast<kv::WINDOW>(owner);
    return kv::message_box(w.get(), c, t, style) == kv::BOXREPLY_YES;
}

bool BOXACTION(const kv::ObjectPtr& owner, const std::string& caption, const std::string& text, unsigned style) {
    std::string c = caption.empty() ? "Information" : caption;
    std::string t = text.empty() ? "!" : text;
    if (style == 0) style = kv::MB_ICONINFORMATION;
    auto w = std::dynamic_pointer_cast<kv::WINDOW>(owner);
    kv::message_box(w.get(), c, t, static_cast<uint16_t>(style));
    return true;
}

bool ALERT(const std::string& text) { return BOXACTION(nullptr, "Alert", "<" + text + ">", 0); }

bool DEBUGTEXTOUT(const std::string&) { return true; }
