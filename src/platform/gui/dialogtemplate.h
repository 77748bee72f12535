#pragma once
// Dialog templates: rows of (id, class, text, name, style, placement in
// dialog units) from which a window's controls are built in the template
// font ("MS Sans Serif" 8 or its stand-in). Rows without a placement are laid
// out by Qt in row order, which is also the tab order. The rows stay readable
// by id, so a control can be made from an item and take its place.
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/control.h"

namespace kv {

struct TEMPLATEITEM {
    unsigned id = 0;
    std::string cls;        // "SINGLELINEEDIT", "PUSHBUTTON", "FIXEDTEXT", ...
    std::string text;       // caption or initial text
    std::string name;       // the control's NAMESYM (hyperlabel name)
    unsigned long style = 0;
    int x = 0, y = 0, width = 0, height = 0; // dialog units, top-left origin; 0 x 0: no placement
    bool placed() const { return width > 0 || height > 0; }
};

struct DIALOGTEMPLATE {
    std::string name;
    int width = 0, height = 0; // client size in dialog units (0: as the layout needs)
    std::vector<TEMPLATEITEM> items;
    const TEMPLATEITEM* item(unsigned id) const;
};

// A row's ORIGIN and SIZE in a window, converted with the template font. A
// caption wider than the placement widens the control (no text is cut).
std::pair<POINT, DIMENSION> item_placement(const WINDOW& w, const TEMPLATEITEM& row);

// Builds the controls of every row in the window, in row order (the tab
// order); the window's size follows the template. The caller keeps the controls.
std::vector<ControlPtr> build_from_template(WINDOW& w, const DIALOGTEMPLATE& t);
// The form of a data window takes its template's size, in the template font's
// metrics, as its size and its least size (a smaller window scrolls it); a
// form whose controls follow the window's size takes it as its first size only.
void take_template_size(WINDOW& w, const DIALOGTEMPLATE& t, bool follows_size = false);

// The control of an id among those built, as class T (null when none is).
template <class T>
std::shared_ptr<T> built_as(const std::vector<ControlPtr>& built, unsigned id) {
    for (const ControlPtr& c : built)
        if (c && c->CONTROLID() == id) return std::dynamic_pointer_cast<T>(c);
    return nullptr;
}

// Creates one control of a row by its class name (null for an unknown class).
ControlPtr control_from_row(WINDOW& w, const TEMPLATEITEM& row);

// Makes a control of class T from the item of an id, in the item's place:
// T(owner, id, origin, size, extra...). A control of that id that the window
// already has (a placeholder built from the template) is destroyed first.
template <class T, class... A>
std::shared_ptr<T> make_from_item(WINDOW& w, const DIALOGTEMPLATE& t, unsigned id, A&&... extra) {
    const TEMPLATEITEM* row = t.item(id);
    if (!row) return nullptr;
    if (CONTROL* old = w.control_by_id(id)) {
        old->DESTROY();
        w.release_control(*old);
    }
    auto [origin, size] = item_placement(w, *row);
    return std::make_shared<T>(&w, id, origin, size, std::forward<A>(extra)...);
}

} // namespace kv
