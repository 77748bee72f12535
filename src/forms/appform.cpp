// What the two form bases share.
#include "forms/appform.h"

#include <algorithm>
#include <optional>

#include "forms/fwfunctions.h"
#include "forms/menuactions.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/xbase/fieldspec.h"

namespace kv {

namespace {
// Both flags are copied into a form by init_common, so a later change affects only forms
// initialised after it.
bool g_default_window_flag = false;
bool g_default_sle_colour = false;

// A value that is not a logic leaves the slot alone, so calling with NIL is a pure read;
// init_common reads both defaults that way.
bool swap_default(bool& slot, const Usual& value) {
    const bool before = slot;
    if (value.is_logic()) slot = value.logic();
    return before;
}

// NIL and other non-numbers become 0, which lies outside the valid anchors 1 to 4, so callers need
// only one range test.
long anchor_of(const Usual& v) { return v.is_number() ? static_cast<long>(v.integer()) : 0; }

// Ordering of two key values of one kind; nullopt when they cannot be compared.
std::optional<int> compare_keys(const Usual& a, const Usual& b) {
    if (a.is_number() && b.is_number()) return a.num() < b.num() ? -1 : a.num() > b.num() ? 1 : 0;
    if (a.is_string() && b.is_string()) {
        // compare() may return a value of any size; it is reduced to -1, 0 or 1 like the other
        // kinds.
        const int c = a.str().compare(b.str());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a.is_date() && b.is_date()) return a.date() < b.date() ? -1 : b.date() < a.date() ? 1 : 0;
    // FALSE sorts before TRUE: 0 - 1 gives -1.
    if (a.is_logic() && b.is_logic()) return static_cast<int>(a.logic()) - static_cast<int>(b.logic());
    return std::nullopt;
}

// Halves towards minus infinity, where plain division would round towards zero: -3 gives -((3 + 1)
// / 2) = -2, not -1. center_over needs this when the form is larger than the area it is centred
// in.
long floor_half(long v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Reads back what form::point_value wrote: x first, then y. Anything that is not an array of at
// least two elements gives the default point.
POINT point_of(const Usual& v) {
    if (!v.is_array() || !v.array() || v.array()->size() < 2) return {};
    return {static_cast<long>((*v.array())[0].integer()), static_cast<long>((*v.array())[1].integer())};
}
} // namespace

namespace {
// A function-local static is built on first use, so installing a hook during static initialisation
// of another unit still finds it constructed.
TbShowPopupMenuHook& popup_hook() {
    static TbShowPopupMenuHook hook;
    return hook;
}
} // namespace

void set_tbshowpopupmenu_hook(TbShowPopupMenuHook hook) { popup_hook() = std::move(hook); }

// An empty std::function tests false, so the call is skipped until a hook is set.
bool TBSHOWPOPUPMENU(Object& form, MOUSEEVENT& e) { return popup_hook() && popup_hook()(form, e); }

bool DEFAULTWINDOWFLAG(const Usual& value) { return swap_default(g_default_window_flag, value); }
bool DEFAULTSLECOLOUR(const Usual& value) { return swap_default(g_default_sle_colour, value); }

const std::vector<GridRule>& grid_rules(bool dialog) {
    using R = GridReach;
    // The number is both how many arguments are handed on and the index of the all-flag.
    // TBREFRESHALL (1) passes args[0] and reads its flag from args[1]; TBFORCESTABLE (0) passes
    // nothing and reads args[0].
    static const std::vector<GridRule> common = {
        {"TBADDCOLUMN", "ADDCOLUMN", 2, R::First},     {"TBBROWSEFOR", "BROWSEFOR", 1, R::First},
        {"TBBROWSEWHILE", "BROWSEWHILE", 3, R::First}, {"TBDELCOLUMN", "DELCOLUMN", 1, R::First},
        {"TBDOWN", "_DOWN", 0, R::First},              {"TBEDITFORM", "EDITFORM", 1, R::First},
        {"TBEND", "_END", 0, R::First},                {"TBFORCESTABLE", "FORCESTABLE", 0, R::AllIfTrue},
        {"TBGETCOLUMN", "GETCOLUMN", 1, R::First},     {"TBGOBOTTOM", "GOBOTTOM", 0, R::First},
        {"TBGOTO", "GOTO", 1, R::First},               {"TBGOTOP", "GOTOP", 0, R::First},
        {"TBHOME", "HOME", 0, R::First},               {"TBINCONDITION", "INCONDITION", 1, R::First},
        {"TBINSCOLUMN", "INSCOLUMN", 2, R::First},     {"TBLEFT", "LEFT", 0, R::First},
        {"TBLEFTSKIP", "LEFTSKIP", 1, R::First},       {"TBPAGEDOWN", "PAGEDOWN", 0, R::First},
        {"TBPAGEUP", "PAGEUP", 0, R::First},           {"TBPANEND", "PANEND", 0, R::First},
        {"TBPANLEFT", "PANLEFT", 0, R::First},         {"TBPANRIGHT", "PANRIGHT", 0, R::First},
        {"TBREFRESHALL", "REFRESHALL", 1, R::AllIfTrue}, {"TBREFRESHCURRENT", "REFRESHCURRENT", 1, R::AllIfTrue},
        {"TBRIGHT", "RIGHT", 0, R::First},             {"TBRIGHTSKIP", "RIGHTSKIP", 1, R::First},
        {"TBSETCOLUMN", "SETCOLUMN", 2, R::First},     {"TBSKIP", "SKIP", 1, R::First},
        {"TBSKIPNEXT", "SKIPNEXT", 0, R::First},       {"TBSKIPPREVIOUS", "SKIPPREVIOUS", 0, R::First},
        {"TBUP", "_UP", 0, R::First},                  {"TBVIEWFORM", "VIEWFORM", 0, R::First, true},
    };
    // Built once from a copy of the common rules and never changed afterwards, so references and
    // pointers into the table stay valid for the life of the program.
    static const std::vector<GridRule> data = [] {
        auto v = common;
        v.push_back({"TBCONFIGURE", "CONFIGURE", 0, R::AllUnlessFalse});
        v.push_back({"TBINVALIDATE", "INVALIDATE", 0, R::AllUnlessFalse});
        v.push_back({"TBPANHOME", "PANHOME", 0, R::First});
        return v;
    }();
    static const std::vector<GridRule> dlg = [] {
        auto v = common;
        // In a dialog the flag is not consulted for TBCONFIGURE, while in a data window a FALSE
        // limits the call to the first grid. TBINVALIDATE without a flag reaches only the first
        // grid here, but every grid in a data window.
        v.push_back({"TBCONFIGURE", "CONFIGURE", 0, R::All});
        v.push_back({"TBINVALIDATE", "INVALIDATE", 0, R::AllIfTrue});
        // The form member is entered without the TB prefix here, so tb_forward finds this rule
        // only under "PANHOME" in a dialog.
        v.push_back({"PANHOME", "PANHOME", 0, R::First});
        return v;
    }();
    return dialog ? dlg : data;
}

namespace form {

// A null array counts as empty, which lets loops use this as their bound without a separate null
// test.
std::size_t count(const ArrayPtr& a) { return a ? a->size() : 0; }

// The cast of a null object gives null, so null and non-window objects both answer FALSE.
bool window_exists(const ObjectPtr& o) {
    auto* w = dynamic_cast<WINDOW*>(o.get());
    return w && w->is_open();
}

// A window is asked directly; another object is asked by name, and only after has_access has
// confirmed that it can answer. Callers must expect the null symbol.
Symbol namesym_of(const ObjectPtr& o) {
    if (!o) return Symbol();
    if (auto* w = dynamic_cast<WINDOW*>(o.get())) return w->NAMESYM();
    if (has_access(*o, "NAMESYM")) return symbol_of(ivar_get(*o, "NAMESYM"));
    return Symbol();
}

Symbol symbol_of(const Usual& v) {
    if (v.is_symbol()) return v.symbol();
    if (v.is_string()) return Symbol(v.str());
    return Symbol();
}

// Only the first name is tested for null and empty, since equality then carries the result over to
// the second. A group entered without a usable name can therefore not be found by name.
bool same_name(const Usual& a, const Usual& b) {
    const Symbol x = symbol_of(a);
    return !x.null() && !x.name().empty() && x == symbol_of(b);
}

Usual point_value(POINT p) { return Usual(Array{Usual(p.x), Usual(p.y)}); }
Usual size_value(DIMENSION d) { return Usual(Array{Usual(d.width), Usual(d.height)}); }

} // namespace form

template <class Lib>
void APPFORM<Lib>::init_common() {
    // Writes the field directly instead of going through ENABLERETURNKEY(bool), so no control is
    // visited during construction.
    LENABLERETURNKEY = DEFAULTWINDOWFLAG();
    NRESIZEORIGIN = 2;
    ENABLESLECOLOR(DEFAULTSLECOLOUR());
    // The Return press that opened the form must not act in it as well.
    if (key_down(VK_RETURN)) LNORETURNEVAL__(true);
}

template <class Lib>
void APPFORM<Lib>::HYPERLABEL(HyperLabelPtr hl) {
    // A label without help context is replaced by a new one with the same name, caption and
    // description, so the object the caller passed is not altered. A null label goes through
    // unchanged.
    if (hl && hl->HELPCONTEXT().empty()) {
        hl = std::make_shared<kv::HYPERLABEL>(hl->NAMESYM(), hl->CAPTION(), hl->DESCRIPTION(), class_name_of(*this));
    }
    Lib::HYPERLABEL(std::move(hl));
}

template <class Lib>
ObjectPtr APPFORM<Lib>::SYMCONTROL(const Usual& name) const {
    // The null symbol is refused up front; otherwise it could match a control that has no name.
    const Symbol s = form::symbol_of(name);
    if (s.null()) return nullptr;
    for (const ObjectPtr& c : form_controls())
        if (c && form::namesym_of(c) == s) return c;
    return nullptr;
}

template <class Lib>
APPFORM<Lib>& APPFORM<Lib>::REGISTERTBROWSE(const ObjectPtr& grid) {
    // Registration order matters: the first entry is what OTBROWSE returns and what single-grid
    // forwarding reaches. A grid registered twice stands in the list twice.
    if (!ATBROWSERS) ATBROWSERS = std::make_shared<Array>();
    ATBROWSERS->push_back(Usual(grid));
    return *this;
}

template <class Lib>
ObjectPtr APPFORM<Lib>::SYMTBROWSE(const Usual& name) const {
    const Symbol s = form::symbol_of(name);
    if (!ATBROWSERS || s.null()) return nullptr;
    // Elements emptied by destroy_grids are skipped by the object test.
    for (const Usual& g : *ATBROWSERS)
        if (g.is_object() && g.object() && form::namesym_of(g.object()) == s) return g.object();
    return nullptr;
}

template <class Lib>
Array APPFORM<Lib>::GETWINDOWCONTROLS() const {
    Array out;
    if (!ARESIZECTRL) return out;
    // A row without a usable first element adds NIL instead of being dropped, so an index in the
    // result is also the index of the resize row.
    for (const Usual& row : *ARESIZECTRL)
        out.push_back(row.is_array() && row.array() && !row.array()->empty() ? (*row.array())[0] : Usual());
    return out;
}

template <class Lib>
APPFORM<Lib>& APPFORM<Lib>::REGISTERRESIZECTRL(const ObjectPtr& control, const Usual& anchor, const Usual& stretch) {
    auto* c = dynamic_cast<WINDOW*>(control.get());
    if (!c) return *this;
    // For other controls the flag becomes FALSE whatever was passed. For grids and multi-line
    // edits a non-logic value stays as it is, which on an update means "keep the row's flag".
    Usual stretch_flag = stretch;
    // Only grids and multi-line edits follow the form's size.
    if (!control->is_instance_of("BASETBROWSE") && !control->is_instance_of("MULTILINEEDIT")) stretch_flag = Usual(false);
    const long a = anchor_of(anchor);
    const bool valid_anchor = a >= 1 && a <= 4;
    if (!ARESIZECTRL) ARESIZECTRL = std::make_shared<Array>();
    // Rows are matched by native window handle and not by object pointer, so the control should
    // have its window before it is registered.
    const long handle = c->hwnd();
    for (Usual& row : *ARESIZECTRL) {
        Array& r = *row.array();
        auto* rc = dynamic_cast<WINDOW*>(r[0].object().get());
        if (!rc || rc->hwnd() != handle) continue;
        // Update of an existing row: an anchor outside 1 to 4 keeps the old one, and the recorded
        // distances, origin and size stay untouched.
        if (valid_anchor) r[3] = Usual(a);
        if (stretch_flag.is_logic()) r[4] = stretch_flag;
        return *this;
    }
    // The two distances stay NIL until record_row measures them; layout_rows uses that NIL to
    // recognise a row not yet measured. An invalid anchor, say 7, is stored as NIL and can take
    // the form's default later.
    ARESIZECTRL->push_back(Usual(Array{Usual(control), Usual(), Usual(), valid_anchor ? Usual(a) : Usual(),
                                       Usual(stretch_flag.is_logic() && stretch_flag.logic()),
                                       form::point_value(c->ORIGIN()), form::size_value(c->SIZE())}));
    return *this;
}

template <class Lib>
ObjectPtr APPFORM<Lib>::SETFOCUSTO(const Usual& control) {
    // Anything but a non-null object leaves the current choice, so SETFOCUSTO(NIL) just reads it.
    if (control.is_object() && control.object()) OFOCUSCTRL = control.object();
    return OFOCUSCTRL;
}

template <class Lib>
ObjectPtr APPFORM<Lib>::OTBROWSE() const {
    // The result can be null even with a filled list, because destroy_grids leaves null objects in
    // place; callers have to test it.
    if (!ATBROWSERS || ATBROWSERS->empty()) return nullptr;
    return (*ATBROWSERS)[0].object();
}

template <class Lib>
void APPFORM<Lib>::SELECTEDSLE(bool on) {
    // The flag is stored first and then handed to those edits in the control list that accept the
    // assign.
    LSELECTEDSLE = on;
    for (const ObjectPtr& c : form_controls())
        if (c && c->is_instance_of("BASEAPPSLE") && has_assign(*c, "SELECTEDSLE")) ivar_put(*c, "SELECTEDSLE", Usual(on));
}

template <class Lib>
APPFORM<Lib>& APPFORM<Lib>::tb_forward(std::string_view form_member, const Array& args) {
    const bool dialog = std::is_base_of_v<DIALOGWINDOW, Lib>;
    const GridRule* rule = nullptr;
    for (const GridRule& r : grid_rules(dialog))
        if (form_member == r.form_member) rule = &r;
    // A name without a rule is ignored silently, so a misspelt form member shows up only as a call
    // that does nothing.
    if (!rule) return *this;
    Array pass;
    if (rule->pass_form) pass.push_back(self_value());
    // Bounded by both the rule and the arguments given, so a short argument list is no error.
    // TBREFRESHALL() arrives as {NIL, NIL}: one NIL is copied and then trimmed, the flag is NIL,
    // and the first grid gets the call without arguments.
    for (int i = 0; i < rule->args && static_cast<std::size_t>(i) < args.size(); ++i) pass.push_back(args[static_cast<std::size_t>(i)]);
    // Drop trailing NILs the caller did not give, so that the grid sees what was passed.
    while (!rule->pass_form && !pass.empty() && pass.back().is_nil()) pass.pop_back();
    const Usual flag = static_cast<std::size_t>(rule->args) < args.size() ? args[static_cast<std::size_t>(rule->args)] : Usual();
    bool all = false;
    switch (rule->reach) {
    case GridReach::First: break;
    case GridReach::AllIfTrue: all = flag.is_logic() && flag.logic(); break;
    // NIL and non-logic values count as "every grid" here, the opposite of AllIfTrue.
    case GridReach::AllUnlessFalse: all = !(flag.is_logic() && !flag.logic()); break;
    case GridReach::All: all = true; break;
    }
    if (!all) {
        // Goes through the virtual OTBROWSE, so a subclass that redirects the form's grid also
        // redirects the forwarding.
        if (ObjectPtr g = OTBROWSE()) send(*g, rule->grid_member, pass);
        return *this;
    }
    const ArrayPtr grids = ATBROWSE();
    if (!grids) return *this;
    // Works on a copy, because a grid's method may register or remove grids while the loop runs.
    const Array list = *grids;
    for (const Usual& g : list)
        if (g.is_object() && g.object()) send(*g.object(), rule->grid_member, pass);
    return *this;
}

template <class Lib>
void APPFORM<Lib>::place_grids(const std::vector<ObjectPtr>& list, bool show_grids) {
    const std::size_t n = form::count(ATBROWSERS);
    // The bound is the smaller of the count at the start and the current one: grids added by a
    // SHOW are not visited, and a list that shrinks is not overrun.
    for (std::size_t i = 0; i < n && i < form::count(ATBROWSERS); ++i) {
        ObjectPtr grid = (*ATBROWSERS)[i].object();
        if (!grid) continue;
        if (show_grids) send(*grid, "SHOW", {Usual(), Usual(true)});
        // The order is the 1-based place of the control the grid follows: 3 puts it after list[2].
        // Below 1 it is placed with no predecessor, and beyond the end of the list it stays where
        // it is.
        const long order = static_cast<long>(ivar_get(*grid, "__CTRLORDER").integer());
        auto* g = dynamic_cast<CONTROL*>(grid.get());
        if (order < 1) {
            if (g && g->owner()) g->owner()->place_control(*g, nullptr);
            // Only fills an empty choice, so SETFOCUSTO wins. Once this is set, focus_and_colour
            // takes its early exit.
            if (!OFOCUSCTRL) OFOCUSCTRL = grid;
        } else if (static_cast<std::size_t>(order) <= list.size()) {
            auto* after = dynamic_cast<CONTROL*>(list[static_cast<std::size_t>(order - 1)].get());
            if (g && after && g->owner()) g->owner()->place_control(*g, after);
        }
    }
}

template <class Lib>
void APPFORM<Lib>::focus_and_colour(const std::vector<ObjectPtr>& list) {
    // With a focus control set, the method ends here and colours no edits.
    if (OFOCUSCTRL) {
        if (auto* w = dynamic_cast<WINDOW*>(OFOCUSCTRL.get())) w->SETFOCUS();
        else send(*OFOCUSCTRL, "SETFOCUS");
        return;
    }
    const auto& table = FOCUSCOLOURTABLE();
    CONTROL* first = nullptr;
    for (const ObjectPtr& o : list) {
        auto* c = dynamic_cast<CONTROL*>(o.get());
        if (!c) continue;
        if (LENABLESLECOLOR && (c->is_instance_of("SINGLELINEEDIT") || c->is_instance_of("APPBASESPIN"))) {
            const auto spec = c->FIELDSPEC();
            // A required field takes entry 2 even when it is disabled; entry 3 is for disabled
            // edits with no text. The table must therefore hold at least four colours.
            if (spec && spec->REQUIRED()) c->BACKGROUND(table[2]);
            else if (!ISCONTROLENABLED(*c) && Usual(c->TEXTVALUE()).empty()) c->BACKGROUND(table[3]);
        }
        // The search does not stop at the first match, because the controls after it still have to
        // be coloured.
        if (!first && c->is_open() && ISCONTROLENABLED(*c)) first = c;
    }
    if (first) first->SETFOCUS();
}

template <class Lib>
void APPFORM<Lib>::record_rows(long height, long width) {
    // These sizes are the base from which layout_rows computes its changes, so they must be
    // recorded before a layout that is to stretch controls.
    NLASTHEIGHT = height;
    NLASTWIDTH = width;
    if (!ARESIZECTRL) return;
    for (Usual& row : *ARESIZECTRL)
        if (row.is_array() && row.array()) record_row(*row.array(), height, width);
}

template <class Lib>
void APPFORM<Lib>::record_row(Array& r, long height, long width) {
    auto* c = dynamic_cast<WINDOW*>(r[0].object().get());
    if (!c) return;
    // The default is written into the row for good: a later RESIZEORIGIN no longer changes this
    // row.
    if (r[3].is_nil()) r[3] = Usual(static_cast<long>(NRESIZEORIGIN));
    const long anchor = anchor_of(r[3]);
    const bool stretch = r[4].logic();
    if (anchor >= 1 && anchor <= 4) {
        const POINT o = c->ORIGIN();
        const DIMENSION s = c->SIZE();
        // Anchors 1 and 2 keep x itself; 3 and 4 keep the distance to the far edge, less the
        // control's width when it stretches. At canvas width 400, x 300 and control width 80, that
        // is 100 without stretch and 20 with it.
        r[1] = Usual(anchor <= 2 ? o.x : width - o.x - (stretch ? s.width : 0));
        const bool bottom = anchor == 1 || anchor == 3;
        if (!c->is_instance_of("COMBOBOX")) {
            r[2] = Usual(bottom ? o.y : height - o.y - (stretch ? s.height : 0));
        } else {
            // The origin a combo box reports and the one it is placed by may
            // differ by its drop-down part: measure the difference.
            const long x = o.x, y = o.y, h = s.height;
            // Putting the control where it says it is and reading back shows the shift: h - e
            // equals y2 - y. With y 100, h 20 and y2 60, e is 60 and the shift is -40; the next
            // call places it at 100 - 20 + 60 = 140, which undoes the move. Without a shift, e
            // equals h and the origin stays at y.
            c->ORIGIN({x, y});
            const long y2 = c->ORIGIN().y;
            const long e = y - (y2 - h);
            c->ORIGIN({x, y - c->SIZE().height + e});
            // Keeps the shift in the distance so that layout_rows lands on the placing origin. For
            // y 100, shift -40 and canvas height 300, anchors 2 and 4 store 300 - 100 - 40 = 160,
            // and 300 - 160 gives 140 again.
            r[2] = Usual(bottom ? h - e : height - c->ORIGIN().y + h - e);
        }
    }
    // Read again after the measuring above, because layout_rows takes this origin as the fixed
    // point for the coordinates that do not move.
    r[5] = form::point_value(c->ORIGIN());
    r[6] = form::size_value(c->SIZE());
}

template <class Lib>
void APPFORM<Lib>::layout_rows(long height, long width, bool data_window) {
    // Both changes must be taken before the last sizes are overwritten below.
    const long dh = height - NLASTHEIGHT;
    const long dw = width - NLASTWIDTH;
    NLASTWIDTH = width;
    NLASTHEIGHT = height;
    // The local pointer keeps the array alive through the loop even if the field is given another
    // one meanwhile.
    const ArrayPtr rows = ARESIZECTRL;
    if (rows) {
        for (Usual& row : *rows) {
            if (!row.is_array() || !row.array()) continue;
            Array& r = *row.array();
            const ObjectPtr control = r[0].object();
            auto* c = dynamic_cast<WINDOW*>(control.get());
            if (!c || !c->is_open()) continue;
            if (r[3].is_nil() && data_window) r[3] = Usual(static_cast<long>(NRESIZEORIGIN));
            const long anchor = anchor_of(r[3]);
            if (!r[3].is_nil() && anchor >= 1 && anchor <= 4) {
                if (r[1].is_nil() || r[2].is_nil()) {
                    // Registered after the distances were taken: it keeps the
                    // place where it stands now and moves from the next change on.
                    record_row(r, height, width);
                } else {
                    const long r2 = static_cast<long>(r[1].integer());
                    const long r3 = static_cast<long>(r[2].integer());
                    const POINT o6 = point_of(r[5]);
                    const DIMENSION s = c->SIZE();
                    const bool stretch = r[4].logic();
                    const bool combo = c->is_instance_of("COMBOBOX");
                    // A data window keeps the x the control has now, while a dialog returns to the
                    // recorded one.
                    const long x2 = data_window ? c->ORIGIN().x : o6.x;
                    POINT to;
                    // Without stretch the far-edge distance moves the control: width 400 to 500
                    // with distance 100 gives x 400. With stretch it stays and grows: distance 20,
                    // control width 80 and change 100 give 500 - 20 - 80 - 100 = 300, and the
                    // width becomes 180, so the gap of 20 is kept.
                    switch (anchor) {
                    // For a combo box the recorded y distance is the measured shift, so
                    // subtracting it turns the reported origin into the placing one.
                    case 1: to = stretch || !combo ? o6 : POINT{o6.x, o6.y - r3}; break;
                    case 2: to = stretch ? POINT{x2, height - r3 - s.height - dh} : POINT{x2, height - r3}; break;
                    case 3:
                        to = stretch ? POINT{width - r2 - s.width - dw, r3}
                                     : POINT{width - r2, combo ? o6.y - r3 : o6.y};
                        break;
                    default:
                        to = stretch ? POINT{width - r2 - s.width - dw, height - r3 - s.height - dh}
                                     : POINT{width - r2, height - r3};
                        break;
                    }
                    c->ORIGIN(to);
                    // Uses the size read before the move, the same one that entered the origin
                    // above; both dimensions grow by the canvas change, whatever the anchor.
                    if (stretch) c->SIZE({s.width + dw, s.height + dh});
                }
            }
            // Runs for open controls without an anchor too: a grid is told to CONFIGURE even if it
            // did not move, other controls are shown again only if already visible.
            if (control->is_instance_of("BASETBROWSE")) send(*control, "CONFIGURE");
            else if (c->is_visible()) c->SHOW();
        }
    }
    if (LFIRSTEXPOSE) {
        // Cleared before centring, so that a layout triggered by the move does not centre the form
        // a second time.
        LFIRSTEXPOSE = false;
        if (LCENTER) CENTER(Usual());
    }
}

template <class Lib>
void APPFORM<Lib>::ENABLERETURNKEY(bool on) {
    LENABLERETURNKEY = on;
    // The array is a fresh one, so an assign that registers controls does not disturb the loop. It
    // can contain NIL for unusable rows, which are skipped.
    for (const Usual& c : GETWINDOWCONTROLS()) {
        const ObjectPtr& o = c.object();
        if (!c.is_object() || !o || !has_assign(*o, "ENABLERETURNKEY")) continue;
        // Grids, framework push buttons and multi-line edits keep Return for themselves.
        const bool own_return = o->is_instance_of("TBROWSECONTROL") || o->is_instance_of("APPPUSHBUTTON") ||
                                o->is_instance_of("APPMLEDIT");
        if (own_return && on) continue;
        ivar_put(*o, "ENABLERETURNKEY", Usual(on));
    }
}

template <class Lib>
bool APPFORM<Lib>::KEYHANDLING() const {
    // Over a dialog the library keeps the flag and key_handling_ plays no part; over a data window
    // the member is the only store. The branch not taken is never instantiated, so the data window
    // base needs no KEYHANDLING of its own.
    if constexpr (std::is_base_of_v<DIALOGWINDOW, Lib>) return Lib::KEYHANDLING();
    else return key_handling_;
}

template <class Lib>
void APPFORM<Lib>::KEYHANDLING(bool on) {
    // One-way: switching key handling off again does not bring the Return key back.
    if (on) ENABLERETURNKEY(false);
    if constexpr (std::is_base_of_v<DIALOGWINDOW, Lib>) Lib::KEYHANDLING(on);
    else key_handling_ = on;
}

template <class Lib>
void APPFORM<Lib>::HELPREQUEST(HELPREQUESTEVENT& e) {
    // The help display gets the request when there is no context, or when detail help is off. The
    // topic sent is the class name, the same text HYPERLABEL fills in as help context. Without a
    // display the library always handles it.
    const ObjectPtr help = this->HELPDISPLAY();
    if (help && (e.HELPCONTEXT().empty() || !LDETAILHELP)) {
        send(*help, "SHOW", {Usual(class_name_of(*this))});
        return;
    }
    Lib::HELPREQUEST(e);
}

template <class Lib>
bool APPFORM<Lib>::ISINAREA(const Usual& key) {
    // Both limits are inclusive, and each must be of the same kind as the key: with limits 10 and
    // 20, the number 20 is inside, while the text "15" cannot be compared and gives FALSE.
    if (!has_method(*this, "GETTOPKEY") || !has_method(*this, "GETBOTTOMKEY")) return false;
    const Usual top = send(*this, "GETTOPKEY");
    const Usual bottom = send(*this, "GETBOTTOMKEY");
    const auto lo = compare_keys(top, key);
    const auto hi = compare_keys(key, bottom);
    return lo && hi && *lo <= 0 && *hi <= 0;
}

template <class Lib>
void APPFORM<Lib>::RESIZEORIGIN(const Usual& anchor) {
    // Rows that already hold an anchor keep it, including those that took the previous default in
    // record_row, so call this before the distances are recorded.
    const long a = anchor_of(anchor);
    if (a < 1 || a > 4) return;
    NRESIZEORIGIN = static_cast<unsigned long>(a);
    if (!ARESIZECTRL) return;
    for (Usual& row : *ARESIZECTRL)
        if (row.is_array() && row.array() && (*row.array())[3].is_nil()) (*row.array())[3] = Usual(a);
}

template <class Lib>
void APPFORM<Lib>::CENTERWIN(const Usual& value) {
    // Only stores the wish; layout_rows acts on it at the first exposure. FALSE clears LCENTER but
    // leaves the frame flag as it was.
    if (value.is_logic()) LCENTER = value.logic();
    else if (value.is_number()) {
        LCENTER = true;
        if (value.num() == 1.0) LCENTERFRAME = true;
    }
}

template <class Lib>
void APPFORM<Lib>::center_over(const Usual& reference, const ObjectPtr& parent, bool dialog) {
    ObjectPtr ref;
    // The frame flag is a field and outlasts the call: once set, it also applies to later centring
    // with NIL, until a logic FALSE is passed.
    if (reference.is_logic()) LCENTERFRAME = reference.logic();
    else if (reference.is_object() && reference.object()) {
        ref = reference.object();
        if (ref->is_instance_of("FRAMEWINDOW")) LCENTERFRAME = true;
    } else if (reference.is_number() && reference.num() == 1.0) LCENTERFRAME = true;
    // The frame window takes precedence over a reference object given by the caller, unless the
    // parent is itself a frame window. With no reference left, or the form itself as reference,
    // the parent is used; without a window there the form does not move.
    if (LCENTERFRAME && !(parent && parent->is_instance_of("FRAMEWINDOW"))) ref = FRAMEWINDOWOBJECT();
    if (!ref || ref.get() == this) ref = parent;
    auto* r = dynamic_cast<WINDOW*>(ref.get());
    if (!r) return;
    const bool frame = ref->is_instance_of("FRAMEWINDOW");
    const BOUNDINGBOX area = frame ? r->CANVASAREA() : r->WINDOWAREA();
    const BOUNDINGBOX own = this->WINDOWAREA();
    const long own_height = own.height() + (dialog && !frame ? GETSYSTEMMETRICS(4) : 0);
    // A form larger than the area gets a negative offset and overhangs on both sides: 800 - 1001 =
    // -201 gives -101.
    long x = floor_half(area.width() - own.width());
    long y = floor_half(area.height() - own_height);
    // The offsets so far are relative to the reference. They are shifted only when the reference
    // is not the parent, and by different rules for the two form kinds.
    if (!dialog && ref != parent && !frame) {
        x += r->ORIGIN().x;
        y += r->ORIGIN().y;
    } else if (dialog && ref != parent && frame) {
        x += r->ORIGIN().x;
        if (auto* o = dynamic_cast<WINDOW*>(parent.get())) y -= o->ORIGIN().y;
    }
    this->ORIGIN({x, y});
}

template <class Lib>
bool APPFORM<Lib>::sub_dispatch(EVENT& e, long& result) {
    // The method is looked up by name because the form base does not declare it; a form without it
    // carries on with the normal dispatch.
    if (!has_method(*this, "__SUBWINDISPATCH")) return false;
    const Usual r = send(*this, "__SUBWINDISPATCH",
                         {Usual(e.MESSAGE()), Usual(static_cast<double>(e.WPARAM())), Usual(e.LPARAM())});
    const long v = static_cast<long>(r.integer());
    // A negative answer means "not handled": neither the result nor EVENTRETURNVALUE is touched. 0
    // counts as handled.
    if (v < 0) return false;
    this->EVENTRETURNVALUE = v;
    result = v;
    return true;
}

template <class Lib>
void APPFORM<Lib>::destroy_grids(std::size_t n) {
    for (std::size_t i = 0; i < n && i < form::count(ATBROWSERS); ++i) {
        Usual& g = (*ATBROWSERS)[i];
        if (g.is_object() && g.object() && form::window_exists(g.object())) {
            // The extra reference keeps the grid alive until its slot has been overwritten. The
            // slot is emptied, not erased, so the other grids keep their index.
            ObjectPtr keep = g.object();
            keep->DESTROY();
            g = Usual(ObjectPtr());
        }
    }
}

template <class Lib>
void APPFORM<Lib>::destroy_row_controls() {
    if (!ARESIZECTRL) return;
    for (Usual& row : *ARESIZECTRL) {
        if (!row.is_array() || !row.array() || row.array()->empty()) continue;
        // The row itself stays in the list with a null control; layout_rows and record_row skip it
        // because the window cast fails.
        Usual& c = (*row.array())[0];
        if (c.is_object() && c.object() && form::window_exists(c.object())) {
            ObjectPtr keep = c.object();
            keep->DESTROY();
            c = Usual(ObjectPtr());
        }
    }
}


template <class Lib>
APPFORM<Lib>& APPFORM<Lib>::ADDCTRLGROUP(const Usual& controls, const Usual& name, const Usual& leave_out) {
    if (!ACTRLGROUP) ACTRLGROUP = std::make_shared<Array>();
    if (controls.is_array() && controls.array() && leave_out.is_array() && leave_out.array()) {
        Array& list = *controls.array();
        // Copied because both arguments may be the same array, and erasing from it would otherwise
        // upset the loop.
        const Array out = *leave_out.array();
        // Only a control that is there is taken out: the last one stays when another is not found.
        for (const Usual& o : out) {
            // Objects match by identity, other values by equality. Each leave-out entry removes at
            // most one element, so a control listed twice needs two entries.
            auto it = std::find_if(list.begin(), list.end(), [&](const Usual& c) {
                return c.is_object() && o.is_object() ? c.object() == o.object() : c == o;
            });
            if (it != list.end()) list.erase(it);
        }
    }
    ACTRLGROUP->push_back(Usual(Array{name, controls}));
    return *this;
}

template <class Lib>
APPFORM<Lib>& APPFORM<Lib>::DELETECTRLGROUP(const Usual& name) {
    if (name.is_nil() || !ACTRLGROUP) {
        // A new array is set instead of clearing the old one, so code that still holds the old
        // list keeps its contents.
        ACTRLGROUP = std::make_shared<Array>();
        return *this;
    }
    for (auto it = ACTRLGROUP->begin(); it != ACTRLGROUP->end(); ++it)
        if (it->is_array() && !it->array()->empty() && form::same_name((*it->array())[0], name)) {
            // erase() invalidates the iterator, so the loop must end here. Only the first group of
            // the name goes; a second one with the same name is found by lookups from then on.
            ACTRLGROUP->erase(it);
            break;
        }
    return *this;
}

template <class Lib>
APPFORM<Lib>& APPFORM<Lib>::SENDCTRLGROUP(const Usual& name, const Usual& method) {
    // The method must be a symbol; a text is ignored without an error.
    if (!ACTRLGROUP || !method.is_symbol()) return *this;
    for (const Usual& row : *ACTRLGROUP) {
        if (!row.is_array() || row.array()->size() < 2 || !form::same_name((*row.array())[0], name)) continue;
        const Usual controls = (*row.array())[1];
        if (controls.is_array() && controls.array()) {
            // The copy lets a called method change the group while the loop runs.
            const Array list = *controls.array();
            for (const Usual& c : list)
                if (c.is_object() && c.object() && has_method(*c.object(), method.symbol().name()))
                    send(*c.object(), method.symbol().name());
        }
        // Ends at the first row of that name, even when its controls are not an array.
        break;
    }
    return *this;
}

template <class Lib>
void APPFORM<Lib>::MENUCOMMAND(MENUCOMMANDEVENT& e) {
    MENUCOMMANDACTION(*this, e);
}

// The template bodies are in this source file and the header declares these instantiations extern,
// so a form over another library base needs its own line in both places.
template class APPFORM<DATAWINDOW>;
template class APPFORM<DIALOGWINDOW>;

} // namespace kv
