// The data window as a parent form with child views, its one-time
// preparation (modal mode over the other windows), the frame menu's items
// and the menu groups.
#include <algorithm>

#include "forms/appdatawindow.h"
#include "forms/menuactions.h"
#include "platform/gui/menu.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

// NIL stands for a member the object lacks.
Usual get(Object& o, std::string_view name) { return has_access(o, name) ? ivar_get(o, name) : Usual(); }

// The view registry's rows {name, view, has grid}.
const Array* row_of(const Usual& r) { return r.is_array() && r.array() && r.array()->size() >= 3 ? r.array().get() : nullptr; }


// The grid's window-scrolling setting.
void set_scroll_window(const ObjectPtr& grid, const Usual& on) {
    // A null grid is accepted, so callers can pass OTBROWSE() unchecked.
    if (grid && has_assign(*grid, "LSCROLLWINDOW")) ivar_put(*grid, "LSCROLLWINDOW", on);
}

// An identifier, or the first element of an item row.
Usual item_id(const Usual& v) { return v.is_array() && v.array() && !v.array()->empty() ? (*v.array())[0] : v; }

} // namespace

// ---- views

APPDATAWINDOW& APPDATAWINDOW::ASPARENTFORM() {
    // VIEWCHILDFORM opens children for a window in this state alone, so this call has to come
    // first.
    SCURRENTVIEW = Symbol("PARENTVIEW");
    return *this;
}

// Opens a child view, or brings up the one already open for that class. The window itself comes
// back when it has no handle or the class name is empty, a null object when it is no parent form
// or the child cannot be made, and otherwise the child.
Usual APPDATAWINDOW::VIEWCHILDFORM(const Usual& cls, const Usual& hide, const Usual& arg1, const Usual& arg2) {
    const Usual self = self_value();
    if (!HANDLE()) return self;
    if (SCURRENTVIEW != Symbol("PARENTVIEW")) return Usual(ObjectPtr());
    const Symbol name = form::symbol_of(cls);
    if (name.null() || name.name().empty()) return self;
    const ObjectPtr grid = OTBROWSE();
    // Positions count from 1, so position 2 is element 1 of the registry; element 1 of that row is
    // the view. A class thus has one open view at a time.
    if (const long pos = ISVIEWACTIVE(Usual(name)); pos > 0) {
        const ObjectPtr child = (*(*AREGISTERVIEW)[static_cast<std::size_t>(pos - 1)].array())[1].object();
        if (child) {
            send(*child, "SHOW");
            const Usual controls = get(*child, "ACONTROLS");
            if (controls.is_array() && controls.array() && !controls.array()->empty() && controls.array()->front().is_object())
                if (const ObjectPtr first = controls.array()->front().object(); first && has_method(*first, "SETFOCUS"))
                    send(*first, "SETFOCUS");
        }
        set_scroll_window(grid, Usual(false));
        return Usual(child);
    }
    // Only a registered class can be opened; nothing changes for another.
    if (!class_creatable(name.name())) return Usual(ObjectPtr());
    if (!AREGISTERVIEW) AREGISTERVIEW = std::make_shared<Array>();
    bool hide_parent = LHIDDEN;
    // An empty registry marks the start of a series. If the first child hid the parent, a false
    // for hide with the second has no effect, as LHIDDEN is used instead.
    if (AREGISTERVIEW->empty()) {
        // The first child of a series decides for the whole series.
        hide_parent = hide.is_logic() ? hide.logic() : true;
        LHIDDEN = hide_parent;
        // The grid's setting is saved before the first child can turn it off. Saved with a later
        // child, it could already be the changed value, and restore_parent_scrolling would put
        // back the wrong one.
        if (grid && has_access(*grid, "LSCROLLWINDOW")) LPARENTSCROLLTB = ivar_get(*grid, "LSCROLLWINDOW").logic();
    }
    const ObjectPtr child = create_instance(name.name(), {self, arg1, arg2});
    if (!child) return Usual(ObjectPtr());
    // The parent is hidden after the child exists, so a failed creation leaves it on screen.
    if (hide_parent) HIDE();
    // VIEWPARENTFORM unregisters the child by its NAMESYM, so the child must carry the name it is
    // registered under.
    if (has_assign(*child, "NAMESYM")) ivar_put(*child, "NAMESYM", Usual(name));
    if (has_assign(*child, "__OPARENTWIN")) ivar_put(*child, "__OPARENTWIN", self);
    // Another class of child is created and returned, but neither registered nor shown here.
    if (auto* form = dynamic_cast<APPDATAWINDOW*>(child.get())) {
        const bool child_grid = form->OTBROWSE() != nullptr;
        REGISTERVIEW(Usual(name), Usual(child), Usual(child_grid));
        if (child_grid) set_scroll_window(grid, Usual(false));
        form->SCURRENTVIEW = Symbol("CHILDVIEW");
        form->SHOW();
    }
    return Usual(child);
}

// Gives the position counted from 1, with 0 for "not open", so callers must subtract 1 before they
// index the registry.
long APPDATAWINDOW::ISVIEWACTIVE(const Usual& name) const {
    if (!AREGISTERVIEW) return 0;
    const Symbol wanted = form::symbol_of(name);
    for (std::size_t i = 0; i < AREGISTERVIEW->size(); ++i)
        if (const Array* r = row_of((*AREGISTERVIEW)[i]); r && (*r)[0] == Usual(wanted)) return static_cast<long>(i + 1);
    return 0;
}

// A child view asks its parent's registry, so views opened side by side can find each other.
// Without a parent window the answer is null.
ObjectPtr APPDATAWINDOW::GETVIEWOBJECT(const Usual& name) const {
    const APPDATAWINDOW* parent = this;
    if (SCURRENTVIEW != Symbol("PARENTVIEW")) parent = dynamic_cast<const APPDATAWINDOW*>(OPARENTWIN__.get());
    if (!parent) return nullptr;
    const long pos = parent->ISVIEWACTIVE(name);
    return pos > 0 ? (*(*parent->AREGISTERVIEW)[static_cast<std::size_t>(pos - 1)].array())[1].object() : nullptr;
}

// Does not look for an existing row; VIEWCHILDFORM asks ISVIEWACTIVE first and so keeps the names
// unique.
APPDATAWINDOW& APPDATAWINDOW::REGISTERVIEW(const Usual& name, const Usual& view, const Usual& has_grid) {
    if (!AREGISTERVIEW) AREGISTERVIEW = std::make_shared<Array>();
    AREGISTERVIEW->push_back(Usual(Array{name, view, has_grid}));
    return *this;
}

// The parent's grid gets its saved setting back once no registered view has a grid. The registry
// must exist, which UNREGISTERVIEW has checked.
void APPDATAWINDOW::restore_parent_scrolling() {
    for (const Usual& r : *AREGISTERVIEW)
        if (const Array* row = row_of(r); row && (*row)[2].logic()) return;
    set_scroll_window(OTBROWSE(), Usual(LPARENTSCROLLTB));
}

// With all set to true the views are destroyed, except the one named, and the registry is emptied,
// the spared view's row included. Otherwise just the named row goes, and the view itself is left
// to the caller.
void APPDATAWINDOW::UNREGISTERVIEW(const Usual& name, const Usual& all) {
    if (!AREGISTERVIEW) return;
    const Symbol spared = form::symbol_of(name);
    if (all.is_logic() && all.logic()) {
        // A view can change the registry while it is destroyed, so the loop runs over a copy,
        // which also keeps the views referenced meanwhile.
        const Array rows = *AREGISTERVIEW;
        for (const Usual& r : rows) {
            const Array* row = row_of(r);
            if (!row || (!spared.null() && (*row)[0] == Usual(spared))) continue;
            const ObjectPtr view = (*row)[1].object();
            if (auto* form = dynamic_cast<APPDATAWINDOW*>(view.get())) form->DESTROY(Usual(false), Usual(false));
            else if (view) send(*view, "DESTROY", {Usual(false), Usual(false)});
        }
        AREGISTERVIEW->clear();
        return;
    }
    const long pos = ISVIEWACTIVE(name);
    if (pos <= 0) return;
    // The row goes first, so that the leaving view's own grid does not count in the check that
    // follows.
    AREGISTERVIEW->erase(AREGISTERVIEW->begin() + (pos - 1));
    restore_parent_scrolling();
}

// Goes back from a child view to its parent: the parent is shown and refreshed before the child is
// unregistered and destroyed, so a window stays on screen throughout.
APPDATAWINDOW& APPDATAWINDOW::VIEWPARENTFORM() {
    auto* parent = dynamic_cast<APPDATAWINDOW*>(OPARENTWIN__.get());
    if (!HANDLE() || SCURRENTVIEW != Symbol("CHILDVIEW") || !parent) return *this;
    // Unregistering drops the registry's reference, which may be the last one; this one keeps the
    // child alive until the method returns.
    auto keep = weak_from_this().lock();
    if (parent->LHIDDEN) {
        // Both top edges align (the library's y grows upwards).
        const long y = ORIGIN().y + SIZE().height - parent->SIZE().height;
        if (y > 0) parent->ORIGIN({ORIGIN().x, y});
    }
    parent->SHOW();
    parent->TBREFRESHALL(Usual(true), Usual(true));
    parent->UNREGISTERVIEW(Usual(NAMESYM()));
    DESTROY(Usual(false), Usual());
    return *this;
}

// The two parent states with a view of their own are reported as the plain view; other states come
// back unchanged.
Symbol APPDATAWINDOW::APPCURRENTVIEW() const {
    if (SCURRENTVIEW == Symbol("PARENTBROWSEVIEW")) return Symbol("BROWSEVIEW");
    if (SCURRENTVIEW == Symbol("PARENTFORMVIEW")) return Symbol("FORMVIEW");
    return SCURRENTVIEW;
}

void APPDATAWINDOW::APPCURRENTVIEW__(const Usual& view) { SCURRENTVIEW = view.is_symbol() ? view.symbol() : Symbol(); }

// ---- preparation

void APPDATAWINDOW::PREPARE() {
    if (!LPREPARE) return;
    // Cleared before the work starts, so a call that comes back here through the grids' refresh
    // ends at once.
    LPREPARE = false;
    CALCNULLPOS();
    if (LMODAL) {
        // The property is named after this window's handle, so the marks of two modal windows on
        // the same window stay apart.
        CMODALPROP = std::to_string(hwnd());
        std::vector<const Object*> views;
        if (AREGISTERVIEW)
            for (const Usual& r : *AREGISTERVIEW)
                if (const Array* row = row_of(r)) views.push_back((*row)[1].object().get());
        const std::vector<WINDOW*> level = level_windows();
        for (std::size_t i = 1; i < level.size(); ++i) {
            auto* w = dynamic_cast<DATAWINDOW*>(level[i]);
            // A window that is already disabled gets no mark, which keeps it distinct from those
            // disabled here.
            if (!w || w == this || !w->HANDLE() || !w->HANDLE()->isEnabled()) continue;
            // The window's own child views must stay usable while it is modal.
            if (std::find(views.begin(), views.end(), static_cast<const Object*>(w)) != views.end()) continue;
            bool own_child = false;
            // Follows the owners upwards, so a window owned by a window of this one is spared as
            // well. The walk ends at an owner that is no window.
            for (ObjectPtr o = w->OWNER(); o && !own_child;) {
                own_child = o.get() == this;
                auto* ow = dynamic_cast<WINDOW*>(o.get());
                o = ow ? ow->OWNER() : nullptr;
            }
            if (own_child) continue;
            w->DISABLE();
            w->set_property(CMODALPROP, Usual(1));
        }
    }
    if (!ATBROWSERS) return;
    const Array grids = *ATBROWSERS;
    for (const Usual& g : grids) {
        if (!g.is_object() || !g.object()) continue;
        if (has_assign(*g.object(), "__LHEADDRAW")) ivar_put(*g.object(), "__LHEADDRAW", Usual(true));
        send(*g.object(), "REFRESHALL", {Usual(true)});
    }
}

// ---- frame-menu items

APPDATAWINDOW::FrameMenu APPDATAWINDOW::frame_menu() const {
    FrameMenu m;
    // With a menu of its own the window switches items there, but the item lists and the toolbar
    // still come from the frame menu. Without one the frame menu serves as both.
    if (const auto own = MENU()) {
        m.frame = get(*own, "OFRAMEMENU").object();
        m.menu = own;
    } else {
        m.frame = FRAMEMENUOBJECT();
        m.menu = m.frame;
    }
    if (m.frame) m.toolbar = get(*m.frame, "TOOLBAR").object();
    return m;
}

// Keeps menu and toolbar in step; a target that is missing or lacks the method is passed over.
void APPDATAWINDOW::switch_item(const FrameMenu& m, const Usual& id, bool on) {
    const char* member = on ? "ENABLEITEM" : "DISABLEITEM";
    for (const ObjectPtr& target : {m.menu, m.toolbar})
        if (target && has_method(*target, member)) send(*target, member, {id});
}

namespace {
// The empty array given for a missing list is not stored in the frame menu, so this is for
// reading. To add entries use disabled_list, which stores the one it makes.
ArrayPtr list_of(Object& frame, std::string_view name) {
    const Usual v = get(frame, name);
    return v.is_array() && v.array() ? v.array() : std::make_shared<Array>();
}
// The frame menu's disabled list, made when it has none.
ArrayPtr disabled_list(Object& frame) {
    ArrayPtr disabled = get(frame, "AITEMDISABLE").array();
    if (!disabled) {
        disabled = std::make_shared<Array>();
        ivar_put(frame, "AITEMDISABLE", Usual(disabled));
    }
    return disabled;
}

// The items an argument names: all of the item table (NIL), an array, or one identifier.
Array items_named(Object& frame, const Usual& items) {
    // The items come back as a copy. ENABLEFRAMEMENUITEM can thus be given the disabled list
    // itself and erase from it while looping.
    if (items.is_nil()) return *list_of(frame, "AMENUID");
    if (items.is_array() && items.array()) return *items.array();
    if (items.is_number()) return {items};
    return {};
}
} // namespace

// An identifier is added again even when it is listed already, so two calls for one item need two
// enables.
Usual APPDATAWINDOW::DISABLEFRAMEMENUITEM(const Usual& items) {
    const FrameMenu m = frame_menu();
    if (!m.frame) return self_value();
    const ArrayPtr disabled = disabled_list(*m.frame);
    for (const Usual& e : items_named(*m.frame, items)) {
        const Usual id = item_id(e);
        switch_item(m, id, false);
        disabled->push_back(id);
    }
    return Usual(disabled);
}

Usual APPDATAWINDOW::ENABLEFRAMEMENUITEM(const Usual& items) {
    const FrameMenu m = frame_menu();
    if (!m.frame) return self_value();
    if (items.is_logic() && items.logic()) {
        for (const Usual& e : *list_of(*m.frame, "AMENUID")) switch_item(m, item_id(e), true);
        // The frame menu gets a new list and the old one is not emptied, so a caller that holds
        // the old one keeps its entries.
        ivar_put(*m.frame, "AITEMDISABLE", Usual(std::make_shared<Array>()));
        return Usual(std::make_shared<Array>());
    }
    const ArrayPtr disabled = disabled_list(*m.frame);
    for (const Usual& e : items_named(*m.frame, items)) {
        const Usual id = item_id(e);
        switch_item(m, id, true);
        // Takes out one entry per call: with {5, 5, 7}, enabling 5 leaves {5, 7}, and the loop
        // below switches 5 off again.
        if (auto it = std::find(disabled->begin(), disabled->end(), id); it != disabled->end()) disabled->erase(it);
    }
    // An identifier listed twice stays disabled after one enable.
    for (const Usual& id : *disabled) switch_item(m, id, false);
    return Usual(disabled);
}

// Switches the whole item table on and then the listed items off. The order matters, as the
// reverse would enable the disabled items again.
Usual APPDATAWINDOW::REFRESHFRAMEMENU() {
    const FrameMenu m = frame_menu();
    if (!m.frame) return self_value();
    for (const Usual& e : *list_of(*m.frame, "AMENUID")) switch_item(m, item_id(e), true);
    const ArrayPtr disabled = list_of(*m.frame, "AITEMDISABLE");
    for (const Usual& id : *disabled) switch_item(m, id, false);
    return Usual(disabled);
}

// Unlike REFRESHFRAMEMENU this enables nothing, and it reaches the window's own menu and the
// toolbar but not the frame menu itself.
APPDATAWINDOW& APPDATAWINDOW::REFRESHFRAMEMENUITEMS() {
    const FrameMenu m = frame_menu();
    if (!m.frame) return *this;
    const auto own = MENU();
    for (const Usual& id : *list_of(*m.frame, "AITEMDISABLE")) {
        if (own && has_method(*own, "DISABLEITEM")) send(*own, "DISABLEITEM", {id});
        if (m.toolbar && has_method(*m.toolbar, "DISABLEITEM")) send(*m.toolbar, "DISABLEITEM", {id});
    }
    return *this;
}

// ---- menu groups: rows {name, menu, identifiers}


APPDATAWINDOW& APPDATAWINDOW::ADDMENUGROUP(const Usual& name, const Usual& menu, const Usual& ids) {
    // A group whose name exists is overwritten in place, so a name has one row. Without an
    // identifier array the call changes nothing.
    if (!ids.is_array()) return *this;
    if (!AMENUGROUPS) AMENUGROUPS = std::make_shared<Array>();
    for (Usual& r : *AMENUGROUPS)
        if (r.is_array() && r.array()->size() >= 3 && form::same_name((*r.array())[0], name)) {
            (*r.array())[1] = menu;
            (*r.array())[2] = ids;
            return *this;
        }
    AMENUGROUPS->push_back(Usual(Array{name, menu, ids}));
    return *this;
}

// Sends the named method to the group's menu once for each identifier, so one call can, for
// example, disable the whole group with #DISABLEITEM.
APPDATAWINDOW& APPDATAWINDOW::SENDMENUGROUP(const Usual& name, const Usual& method) {
    if (!AMENUGROUPS || !method.is_symbol()) return *this;
    for (const Usual& r : *AMENUGROUPS) {
        if (!r.is_array() || r.array()->size() < 3 || !form::same_name((*r.array())[0], name)) continue;
        const Array& row = *r.array();
        const ObjectPtr menu = row[1].is_object() ? row[1].object() : nullptr;
        if (menu && has_method(*menu, method.symbol().name()) && row[2].is_array())
            for (const Usual& id : *row[2].array()) send(*menu, method.symbol().name(), {id});
        // ADDMENUGROUP keeps the names unique, so the search ends at the first match even when its
        // menu lacks the method.
        break;
    }
    return *this;
}

} // namespace kv
