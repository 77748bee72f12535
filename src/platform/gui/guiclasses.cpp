// The library's classes and their members by name.
#include <mutex>

#include "platform/gui/control.h"
#include "platform/gui/controlwindow.h"
#include "platform/gui/customcontrol.h"
#include "platform/gui/datadialog.h"
#include "platform/gui/databrowser.h"
#include "platform/gui/spinner.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/gui/singlelineedit.h"
#include "platform/gui/datawindow.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/drawing.h"
#include "platform/gui/menu.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/printer.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dataserver.h"

namespace kv {

namespace {

// A missing argument and one that isn't a number both give def: with four arguments arg_num(a, 4,
// 100) is 100, and so it is when a[4] holds text. An explicit 0 stays 0.
long arg_num(const Array& a, std::size_t i, long def = 0) { return i < a.size() && a[i].is_number() ? static_cast<long>(a[i].integer()) : def; }
std::string arg_str(const Array& a, std::size_t i) { return i < a.size() ? a[i].str() : std::string(); }
// Null for a missing argument. Callers that cast the result also get null for an object of another
// class, so one test after the cast covers both cases.
ObjectPtr arg_obj(const Array& a, std::size_t i) { return i < a.size() ? a[i].object() : nullptr; }
// A missing flag counts as false. Where a missing flag must mean true, as for DATADIALOG, the
// caller tests the size itself.
bool arg_logic(const Array& a, std::size_t i) { return i < a.size() && a[i].logic(); }
// Points and sizes by name are arrays {x, y} and {width, height}.
std::pair<long, long> arg_pair(const Array& a, std::size_t i) {
    // Takes both numbers or neither: an array with a single element gives {0, 0}, not {x, 0}, and
    // elements after the second are ignored. The tests run from left to right, so the array
    // pointer is checked before it is followed.
    if (i >= a.size() || !a[i].is_array() || !a[i].array() || a[i].array()->size() < 2) return {0, 0};
    const Array& v = *a[i].array();
    return {static_cast<long>(v[0].integer()), static_cast<long>(v[1].integer())};
}
POINT arg_point(const Array& a, std::size_t i) { auto [x, y] = arg_pair(a, i); return {x, y}; }
DIMENSION arg_dim(const Array& a, std::size_t i) { auto [w, h] = arg_pair(a, i); return {w, h}; }
// The reverse of arg_pair, with the same order of elements, so a value read from ORIGIN or SIZE
// can be assigned back as it is.
Usual pair_of(long x, long y) { return Usual(Array{Usual(x), Usual(y)}); }
// The owner of a control created by name (the window object of the first argument).
WINDOW* arg_owner(const Array& a) { return dynamic_cast<WINDOW*>(arg_obj(a, 0).get()); }
// The control factories take the id from the second argument. The cast wraps, so -1 turns into the
// largest unsigned value.
unsigned arg_id(const Array& a) { return static_cast<unsigned>(arg_num(a, 1)); }
HyperLabelPtr arg_hl(const Array& a, std::size_t i) { return std::dynamic_pointer_cast<kv::HYPERLABEL>(arg_obj(a, i)); }

// The five creation arguments of a control: owner, id, point, dimension, then
// (text and) style. The owner's object keeps the control alive through its list.
template <class T>
ObjectPtr make_control(const Array& a) {
    // An owner that is missing or no WINDOW reaches the constructor as null. A missing style is 0,
    // so a class that needs another default has its own factory, as LISTBOX and COMBOBOX do.
    return std::make_shared<T>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_num(a, 4));
}
template <class T>
ObjectPtr make_text_control(const Array& a) {
    // The text takes position 4 and moves the style to 5. With make_control instead, the text
    // would be read as the style and, being no number, give 0.
    return std::make_shared<T>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_str(a, 4), arg_num(a, 5));
}

// Owner-drawn controls, scroll bars, spinners and the data browser.
void register_custom_control_classes() {
    // RANGE has no assigns: a range is changed by handing a new RANGE to the control. The upper
    // end defaults to 100, so a RANGE made with the one argument 5 runs from 5 to 100.
    define_class("RANGE")
        .factory([](const Array& a) { return std::make_shared<RANGE>(arg_num(a, 0), arg_num(a, 1, 100)); })
        .access<RANGE>("MIN", [](RANGE& r, const Array&) { return Usual(r.MIN()); })
        .access<RANGE>("MAX", [](RANGE& r, const Array&) { return Usual(r.MAX()); });
    define_class("POINTER").factory([](const Array& a) { return std::make_shared<POINTER>(static_cast<int>(arg_num(a, 0, 6))); });
    define_class("EXPOSEEVENT", "EVENT");
    define_class("SCROLLEVENT", "EVENT")
        .access<SCROLLEVENT>("TYPE", [](SCROLLEVENT& e, const Array&) { return Usual(e.TYPE()); })
        .access<SCROLLEVENT>("POSITION", [](SCROLLEVENT& e, const Array&) { return Usual(e.POSITION()); });
    define_class("SPINNEREVENT", "EVENT")
        .access<SPINNEREVENT>("POSITION", [](SPINNEREVENT& e, const Array&) { return Usual(e.POSITION()); })
        .access<SPINNEREVENT>("OLDPOSITION", [](SPINNEREVENT& e, const Array&) { return Usual(e.OLDPOSITION()); });
    // Assigning something that is no POINTER hands null to the control, unlike RANGE of the scroll
    // bar below, where a wrong argument changes nothing.
    define_class("CUSTOMCONTROL", "CONTROL")
        .factory(make_control<CUSTOMCONTROL>)
        .access<CUSTOMCONTROL>("POINTER", [](CUSTOMCONTROL& c, const Array&) { return Usual(ObjectPtr(c.POINTER())); })
        .assign<CUSTOMCONTROL>("POINTER", [](CUSTOMCONTROL& c, const Array& a) { c.POINTER(std::dynamic_pointer_cast<POINTER>(arg_obj(a, 0))); })
        .method<CUSTOMCONTROL>("REPAINT", [](CUSTOMCONTROL& c, const Array&) { c.REPAINT(); });
    // SCROLLBAR itself gets no factory here; its vertical and horizontal classes do. Reading RANGE
    // makes a new RANGE object each time, a copy of the bar's values, so an object read earlier
    // doesn't follow later changes of the bar.
    define_class("SCROLLBAR", "CONTROL")
        .access<SCROLLBAR>("RANGE", [](SCROLLBAR& s, const Array&) { return Usual(ObjectPtr(std::make_shared<RANGE>(s.RANGE()))); })
        .assign<SCROLLBAR>("RANGE", [](SCROLLBAR& s, const Array& a) {
            // The test must come first because r is dereferenced; a missing argument or another
            // class leaves the bar's range as it was.
            if (auto r = std::dynamic_pointer_cast<RANGE>(arg_obj(a, 0))) s.RANGE(*r);
        })
        .access<SCROLLBAR>("THUMBPOSITION", [](SCROLLBAR& s, const Array&) { return Usual(s.THUMBPOSITION()); })
        .assign<SCROLLBAR>("THUMBPOSITION", [](SCROLLBAR& s, const Array& a) { s.THUMBPOSITION(arg_num(a, 0)); })
        .access<SCROLLBAR>("PAGESIZE", [](SCROLLBAR& s, const Array&) { return Usual(s.PAGESIZE()); })
        .assign<SCROLLBAR>("PAGESIZE", [](SCROLLBAR& s, const Array& a) { s.PAGESIZE(arg_num(a, 0)); })
        .access<SCROLLBAR>("UNITSIZE", [](SCROLLBAR& s, const Array&) { return Usual(s.UNITSIZE()); })
        .assign<SCROLLBAR>("UNITSIZE", [](SCROLLBAR& s, const Array& a) { s.UNITSIZE(arg_num(a, 0)); });
    define_class("VERTICALSCROLLBAR", "SCROLLBAR").factory(make_control<VERTICALSCROLLBAR>);
    define_class("HORIZONTALSCROLLBAR", "SCROLLBAR").factory(make_control<HORIZONTALSCROLLBAR>);
    // As with SCROLLBAR, the base class has no factory here and RANGE is read as a copy. CLIENT is
    // passed as a pointer to the control, and assigning anything but a CONTROL passes null to the
    // spinner.
    define_class("SPINNER", "CONTROL")
        .access<SPINNER>("POSITION", [](SPINNER& s, const Array&) { return Usual(s.POSITION()); })
        .assign<SPINNER>("POSITION", [](SPINNER& s, const Array& a) { s.POSITION(arg_num(a, 0)); })
        .access<SPINNER>("RANGE", [](SPINNER& s, const Array&) { return Usual(ObjectPtr(std::make_shared<RANGE>(s.RANGE()))); })
        .assign<SPINNER>("RANGE", [](SPINNER& s, const Array& a) {
            if (auto r = std::dynamic_pointer_cast<RANGE>(arg_obj(a, 0))) s.RANGE(*r);
        })
        .access<SPINNER>("CLIENT", [](SPINNER& s, const Array&) { return Usual(ObjectPtr(s.CLIENT())); })
        .assign<SPINNER>("CLIENT", [](SPINNER& s, const Array& a) { s.CLIENT(std::dynamic_pointer_cast<CONTROL>(arg_obj(a, 0))); });
    define_class("VERTICALSPINNER", "SPINNER").factory(make_control<VERTICALSPINNER>);
    define_class("HORIZONTALSPINNER", "SPINNER").factory(make_control<HORIZONTALSPINNER>);
    define_class("DATABROWSER", "CUSTOMCONTROL")
        .factory([](const Array& a) -> ObjectPtr {
            // make_control doesn't fit, because this call passes no style: it ends with the size,
            // and a fifth argument is ignored.
            return std::make_shared<DATABROWSER>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3));
        })
        .method<DATABROWSER>("USE", [](DATABROWSER& b, const Array& a) {
            return Usual(b.USE(std::dynamic_pointer_cast<DATASERVER>(arg_obj(a, 0))));
        })
        .access<DATABROWSER>("SERVER", [](DATABROWSER& b, const Array&) { return Usual(ObjectPtr(b.SERVER())); })
        .method<DATABROWSER>("REFRESH", [](DATABROWSER& b, const Array&) { b.REFRESH(); })
        .method<DATABROWSER>("CELLDOUBLECLICK", [](DATABROWSER& b, const Array&) { b.CELLDOUBLECLICK(); })
        .method<DATABROWSER>("SKIPNEXT", [](DATABROWSER& b, const Array&) { return Usual(b.SKIPNEXT()); })
        .method<DATABROWSER>("SKIPPREVIOUS", [](DATABROWSER& b, const Array&) { return Usual(b.SKIPPREVIOUS()); })
        .method<DATABROWSER>("GOTOP", [](DATABROWSER& b, const Array&) { return Usual(b.GOTOP()); })
        .method<DATABROWSER>("GOBOTTOM", [](DATABROWSER& b, const Array&) { return Usual(b.GOBOTTOM()); });
}

// Adds to the entry that register_all has already made for CONTROL; c is a reference, so the chain
// writes straight into the registered class. For object values the assign casts to the wanted
// class and passes null on when the cast fails. VALUE hands its Usual through without a cast.
void control_members(ClassDef& c) {
    // As a double, a style with the top bit set, such as 0x80000000 = 2147483648, keeps its
    // positive value, which a signed 32-bit number could not hold.
    c.access<CONTROL>("STYLE", [](CONTROL& w, const Array&) { return Usual(static_cast<double>(w.STYLE())); })
        .assign<CONTROL>("STYLE", [](CONTROL& w, const Array& a) { w.STYLE(static_cast<unsigned long>(arg_num(a, 0))); })
        .access<CONTROL>("ISENABLED", [](CONTROL& w, const Array&) { return Usual(w.ISENABLED()); })
        .access<CONTROL>("BACKGROUND", [](CONTROL& w, const Array&) { return Usual(ObjectPtr(w.BACKGROUND())); })
        .assign<CONTROL>("BACKGROUND", [](CONTROL& w, const Array& a) { w.BACKGROUND(std::dynamic_pointer_cast<BRUSH>(arg_obj(a, 0))); })
        .access<CONTROL>("TEXTCOLOR", [](CONTROL& w, const Array&) { return Usual(ObjectPtr(w.TEXTCOLOR())); })
        .assign<CONTROL>("TEXTCOLOR", [](CONTROL& w, const Array& a) { w.TEXTCOLOR(std::dynamic_pointer_cast<COLOR>(arg_obj(a, 0))); })
        .method<CONTROL>("FONT", [](CONTROL& w, const Array& a) {
            // Called with arguments the method sets the font first, with the second argument as a
            // flag that is false when missing; called with none it changes nothing. Either way it
            // returns the font read afterwards, not the one from before the change.
            if (!a.empty()) w.FONT(std::dynamic_pointer_cast<kv::FONT>(arg_obj(a, 0)), arg_logic(a, 1));
            return Usual(ObjectPtr(w.FONT()));
        })
        .access<CONTROL>("FONT", [](CONTROL& w, const Array&) { return Usual(ObjectPtr(w.FONT())); })
        .assign<CONTROL>("FONT", [](CONTROL& w, const Array& a) { w.FONT(std::dynamic_pointer_cast<kv::FONT>(arg_obj(a, 0))); })
        .access<CONTROL>("TOOLTIPTEXT", [](CONTROL& w, const Array&) { return Usual(w.TOOLTIPTEXT()); })
        .assign<CONTROL>("TOOLTIPTEXT", [](CONTROL& w, const Array& a) { w.TOOLTIPTEXT(arg_str(a, 0)); })
        .access<CONTROL>("USEHLFORTOOLTIP", [](CONTROL& w, const Array&) { return Usual(w.USEHLFORTOOLTIP()); })
        .assign<CONTROL>("USEHLFORTOOLTIP", [](CONTROL& w, const Array& a) { w.USEHLFORTOOLTIP(arg_logic(a, 0)); })
        .method<CONTROL>("OVERRIDE", [](CONTROL& w, const Array&) { w.OVERRIDE(); })
        .access<CONTROL>("VALUE", [](CONTROL& w, const Array&) { return w.VALUE(); })
        .assign<CONTROL>("VALUE", [](CONTROL& w, const Array& a) { w.VALUE(a.empty() ? Usual() : a[0]); })
        .access<CONTROL>("FIELDSPEC", [](CONTROL& w, const Array&) { return Usual(ObjectPtr(w.FIELDSPEC())); })
        .assign<CONTROL>("FIELDSPEC", [](CONTROL& w, const Array& a) { w.FIELDSPEC(std::dynamic_pointer_cast<kv::FIELDSPEC>(arg_obj(a, 0))); })
        .access<CONTROL>("MODIFIED", [](CONTROL& w, const Array&) { return Usual(w.MODIFIED()); })
        .assign<CONTROL>("MODIFIED", [](CONTROL& w, const Array& a) { w.MODIFIED(arg_logic(a, 0)); })
        .access<CONTROL>("VALUECHANGED", [](CONTROL& w, const Array&) { return Usual(w.VALUECHANGED()); })
        .assign<CONTROL>("VALUECHANGED", [](CONTROL& w, const Array& a) { w.VALUECHANGED(arg_logic(a, 0)); })
        .access<CONTROL>("STATUS", [](CONTROL& w, const Array&) { return Usual(ObjectPtr(w.STATUS())); })
        .assign<CONTROL>("STATUS", [](CONTROL& w, const Array& a) { w.STATUS(arg_hl(a, 0)); })
        .method<CONTROL>("PERFORMVALIDATIONS", [](CONTROL& w, const Array&) { return Usual(w.PERFORMVALIDATIONS()); })
        .access<CONTROL>("SERVER", [](CONTROL& w, const Array&) { return Usual(ObjectPtr(w.SERVER())); })
        .assign<CONTROL>("SERVER", [](CONTROL& w, const Array& a) { w.SERVER(std::dynamic_pointer_cast<DATASERVER>(arg_obj(a, 0))); })
        .method<CONTROL>("LINKDF", [](CONTROL& w, const Array& a) {
            // Server first, then a number that is 0 when missing. In the entries that follow, the
            // leading underscores of a registered name stand at the end of the C++ name: __SCATTER
            // calls SCATTER__.
            w.LINKDF(std::dynamic_pointer_cast<DATASERVER>(arg_obj(a, 0)), arg_num(a, 1));
        })
        .method<CONTROL>("__SCATTER", [](CONTROL& w, const Array&) { w.SCATTER__(); })
        .method<CONTROL>("__UPDATE", [](CONTROL& w, const Array&) { w.UPDATE__(); })
        .method<CONTROL>("__GATHER", [](CONTROL& w, const Array&) { return Usual(w.GATHER__()); })
        .method<CONTROL>("UNDO", [](CONTROL& w, const Array&) { w.UNDO(); })
        .method<CONTROL>("__UNLINK", [](CONTROL& w, const Array& a) { w.UNLINK__(std::dynamic_pointer_cast<DATASERVER>(arg_obj(a, 0))); });
}

// Registers the members that WINDOW and CONTROL share by name, once for each of the two. T is the
// type the lambdas get their object as, so a member added here must exist in both classes or the
// build fails.
template <class T>
void window_members(ClassDef& c) {
    // The word template before the member names is needed because the chained calls depend on T;
    // without it the compiler reads the < as less-than. The CAPTION assign returns the text it was
    // given, not the caption read back from the window. Assigning ORIGIN or SIZE something that is
    // no pair sets {0, 0}.
    c.template method<T>("SHOW", [](T& w, const Array& a) { w.SHOW(static_cast<int>(arg_num(a, 0, SHOWNORMAL))); })
        .template method<T>("HIDE", [](T& w, const Array&) { w.HIDE(); })
        .template method<T>("DESTROY", [](T& w, const Array&) { w.DESTROY(); })
        .template method<T>("ENABLE", [](T& w, const Array&) { w.ENABLE(); })
        .template method<T>("DISABLE", [](T& w, const Array&) { w.DISABLE(); })
        .template method<T>("SETFOCUS", [](T& w, const Array&) { w.SETFOCUS(); })
        .template access<T>("CAPTION", [](T& w, const Array&) { return Usual(w.CAPTION()); })
        .template assign<T>("CAPTION", [](T& w, const Array& a) { w.CAPTION(arg_str(a, 0)); return Usual(arg_str(a, 0)); })
        .template access<T>("HYPERLABEL", [](T& w, const Array&) { return Usual(ObjectPtr(w.HYPERLABEL())); })
        .template assign<T>("HYPERLABEL", [](T& w, const Array& a) {
            w.HYPERLABEL(std::dynamic_pointer_cast<kv::HYPERLABEL>(arg_obj(a, 0)));
            // Returns the argument as it came, before the cast, so the value of the assignment is
            // the object passed even when the cast gave null.
            return a.empty() ? Usual() : a[0];
        })
        .template access<T>("NAMESYM", [](T& w, const Array&) { return Usual(w.NAMESYM()); })
        .template access<T>("OWNER", [](T& w, const Array&) { return Usual(w.OWNER()); })
        .template access<T>("HANDLE", [](T& w, const Array&) { return Usual(w.hwnd()); })
        .template access<T>("ORIGIN", [](T& w, const Array&) { return pair_of(w.ORIGIN().x, w.ORIGIN().y); })
        .template assign<T>("ORIGIN", [](T& w, const Array& a) { w.ORIGIN(arg_point(a, 0)); })
        .template access<T>("SIZE", [](T& w, const Array&) { return pair_of(w.SIZE().width, w.SIZE().height); })
        .template assign<T>("SIZE", [](T& w, const Array& a) { w.SIZE(arg_dim(a, 0)); });
}

// Classes are entered with the parents defined here before the classes that name them; keep that
// order when adding one. Calling define_class again with the same name, as for WINDOW, CONTROL,
// EVENT and KEYEVENT, has to give back the same entry, since the members of the separate chains
// belong to one class.
void register_all() {
    window_members<WINDOW>(define_class("WINDOW"));
    // GETFOCUSEDOBJECT and GETSYSTEMMETRICS leave the window unnamed and call free functions, so
    // the window asked isn't passed on. HELPDISPLAY takes its object with no cast to a class.
    define_class("WINDOW")
        .method<WINDOW>("CENTER", [](WINDOW& w, const Array&) { w.CENTER(); })
        .method<WINDOW>("GETFOCUSEDOBJECT", [](WINDOW&, const Array&) { return Usual(GETFOCUSEDOBJECT()); })
        .method<WINDOW>("GETSYSTEMMETRICS", [](WINDOW&, const Array& a) { return Usual(GETSYSTEMMETRICS(static_cast<int>(arg_num(a, 0)))); })
        .method<WINDOW>("ENDWINDOW", [](WINDOW& w, const Array&) { w.ENDWINDOW(); })
        .access<WINDOW>("MENU", [](WINDOW& w, const Array&) { return Usual(ObjectPtr(w.MENU())); })
        .access<WINDOW>("BACKGROUND", [](WINDOW& w, const Array&) { return Usual(ObjectPtr(w.BACKGROUND())); })
        .assign<WINDOW>("BACKGROUND", [](WINDOW& w, const Array& a) { w.BACKGROUND(std::dynamic_pointer_cast<BRUSH>(arg_obj(a, 0))); })
        .access<WINDOW>("HELPDISPLAY", [](WINDOW& w, const Array&) { return Usual(w.HELPDISPLAY()); })
        .assign<WINDOW>("HELPDISPLAY", [](WINDOW& w, const Array& a) { w.HELPDISPLAY(arg_obj(a, 0)); });
    define_class("SHELLWINDOW", "WINDOW")
        .factory([](const Array& a) { return std::make_shared<SHELLWINDOW>(arg_obj(a, 0)); })
        .access<SHELLWINDOW>("STATUSBAR", [](SHELLWINDOW& w, const Array&) { return Usual(ObjectPtr(w.STATUSBAR())); })
        .method<SHELLWINDOW>("ENABLETOOLTIPS", [](SHELLWINDOW& w, const Array& a) { w.ENABLETOOLTIPS(arg_logic(a, 0)); });
    define_class("DIALOGWINDOW", "WINDOW")
        .factory([](const Array& a) {
            // Owner, text and a flag that is false when missing. DATADIALOG, at the end of this
            // function, takes the same three but defaults the flag to true.
            return std::make_shared<DIALOGWINDOW>(arg_obj(a, 0), arg_str(a, 1), a.size() > 2 && a[2].logic());
        })
        .method<DIALOGWINDOW>("ENDDIALOG", [](DIALOGWINDOW& d, const Array& a) { d.ENDDIALOG(arg_num(a, 0)); })
        .method<DIALOGWINDOW>("OVERRIDE", [](DIALOGWINDOW& d, const Array&) { d.OVERRIDE(); })
        .access<DIALOGWINDOW>("KEYHANDLING", [](DIALOGWINDOW& d, const Array&) { return Usual(d.KEYHANDLING()); })
        .assign<DIALOGWINDOW>("KEYHANDLING", [](DIALOGWINDOW& d, const Array& a) { d.KEYHANDLING(arg_logic(a, 0)); })
        .access<DIALOGWINDOW>("RESULT", [](DIALOGWINDOW& d, const Array&) { return Usual(d.RESULT()); });
    define_class("STATUSBAR")
        .method<STATUSBAR>("SETMESSAGE", [](STATUSBAR& s, const Array& a) { s.SETMESSAGE(arg_str(a, 0)); })
        .access<STATUSBAR>("INSERTMODE", [](STATUSBAR& s, const Array&) { return Usual(s.INSERTMODE()); })
        .assign<STATUSBAR>("INSERTMODE", [](STATUSBAR& s, const Array& a) { s.INSERTMODE(arg_logic(a, 0)); });
    // The factory ignores its arguments, so a bar is set up afterwards through the members. The
    // numeric settings are read as double and written through int, with 0 for a missing or
    // non-numeric value.
    define_class("TOOLBAR")
        .factory([](const Array&) { return std::make_shared<TOOLBAR>(); })
        .method<TOOLBAR>("PRESSITEM", [](TOOLBAR& t, const Array& a) { t.PRESSITEM(static_cast<unsigned>(arg_num(a, 0))); })
        .method<TOOLBAR>("UNPRESSITEM", [](TOOLBAR& t, const Array& a) { t.UNPRESSITEM(static_cast<unsigned>(arg_num(a, 0))); })
        // (button, item id) or (button, item id, bitmap strip, picture, caption).
        .method<TOOLBAR>("APPENDITEM", [](TOOLBAR& t, const Array& a) {
            const int button = static_cast<int>(arg_num(a, 0));
            const auto id = static_cast<unsigned>(arg_num(a, 1));
            // The class of the third argument picks the form. With a BITMAP there, (7, 100, strip,
            // 2, "Save") passes picture 2 and the caption; with anything else the short form below
            // runs and the later arguments are ignored.
            if (auto strip = std::dynamic_pointer_cast<BITMAP>(arg_obj(a, 2)))
                return Usual(t.APPENDITEM(button, id, *strip, static_cast<int>(arg_num(a, 3)), arg_str(a, 4)));
            return Usual(t.APPENDITEM(button, id));
        })
        .method<TOOLBAR>("ENABLEITEM", [](TOOLBAR& t, const Array& a) { t.ENABLEITEM(static_cast<unsigned>(arg_num(a, 0))); })
        .method<TOOLBAR>("DISABLEITEM", [](TOOLBAR& t, const Array& a) { t.DISABLEITEM(static_cast<unsigned>(arg_num(a, 0))); })
        .method<TOOLBAR>("ADDTIPTEXT", [](TOOLBAR& t, const Array& a) {
            return Usual(t.ADDTIPTEXT(static_cast<unsigned>(arg_num(a, 0)), static_cast<unsigned>(arg_num(a, 1)), arg_str(a, 2)));
        })
        .access<TOOLBAR>("BUTTONSIZE", [](TOOLBAR& t, const Array&) { return pair_of(t.BUTTONSIZE().width, t.BUTTONSIZE().height); })
        .assign<TOOLBAR>("BUTTONSIZE", [](TOOLBAR& t, const Array& a) { t.BUTTONSIZE(arg_dim(a, 0)); })
        .access<TOOLBAR>("LOCATION", [](TOOLBAR& t, const Array&) { return Usual(static_cast<double>(t.LOCATION())); })
        .assign<TOOLBAR>("LOCATION", [](TOOLBAR& t, const Array& a) { t.LOCATION(static_cast<int>(arg_num(a, 0))); })
        .access<TOOLBAR>("BORDERSTYLE", [](TOOLBAR& t, const Array&) { return Usual(static_cast<double>(t.BORDERSTYLE())); })
        .assign<TOOLBAR>("BORDERSTYLE", [](TOOLBAR& t, const Array& a) { t.BORDERSTYLE(static_cast<int>(arg_num(a, 0))); })
        .access<TOOLBAR>("BUTTONSTYLE", [](TOOLBAR& t, const Array&) { return Usual(static_cast<double>(t.BUTTONSTYLE())); })
        .assign<TOOLBAR>("BUTTONSTYLE", [](TOOLBAR& t, const Array& a) { t.BUTTONSTYLE(static_cast<int>(arg_num(a, 0))); })
        .access<TOOLBAR>("ENABLEDRAG", [](TOOLBAR& t, const Array&) { return Usual(t.ENABLEDRAG()); })
        .assign<TOOLBAR>("ENABLEDRAG", [](TOOLBAR& t, const Array& a) { t.ENABLEDRAG(arg_logic(a, 0)); })
        .access<TOOLBAR>("GAPSIZE", [](TOOLBAR& t, const Array&) { return Usual(static_cast<double>(t.GAPSIZE())); })
        .assign<TOOLBAR>("GAPSIZE", [](TOOLBAR& t, const Array& a) { t.GAPSIZE(static_cast<int>(arg_num(a, 0))); })
        .access<TOOLBAR>("SEPARATORSIZE", [](TOOLBAR& t, const Array&) { return Usual(static_cast<double>(t.SEPARATORSIZE())); })
        .assign<TOOLBAR>("SEPARATORSIZE", [](TOOLBAR& t, const Array& a) { t.SEPARATORSIZE(static_cast<int>(arg_num(a, 0))); });

    // CONTROL names no parent, so it doesn't get these members by way of the WINDOW entry; the
    // shared set is registered again with CONTROL as the type.
    window_members<CONTROL>(define_class("CONTROL"));
    define_class("CONTROL")
        .access<CONTROL>("CONTROLID", [](CONTROL& c, const Array&) { return Usual(static_cast<double>(c.CONTROLID())); })
        .access<CONTROL>("TEXTVALUE", [](CONTROL& c, const Array&) { return Usual(c.TEXTVALUE()); })
        .assign<CONTROL>("TEXTVALUE", [](CONTROL& c, const Array& a) { c.TEXTVALUE(arg_str(a, 0)); });
    control_members(define_class("CONTROL"));
    define_class("FIXEDTEXT", "CONTROL")
        .factory(make_text_control<FIXEDTEXT>)
        .method<FIXEDTEXT>("SETSTANDARDSTYLE", [](FIXEDTEXT& t, const Array& a) { t.SETSTANDARDSTYLE(arg_num(a, 0)); });
    define_class("PUSHBUTTON", "CONTROL").factory([](const Array& a) -> ObjectPtr {
        // This call passes no style, so make_text_control doesn't fit: an argument after the text
        // is ignored.
        return std::make_shared<PUSHBUTTON>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_str(a, 4));
    });
    // Made with make_control, so position 4 is the style and no text is taken at creation; it can
    // be given later through CURRENTTEXT or TEXTVALUE. A string at position 4 counts as style 0.
    define_class("SINGLELINEEDIT", "CONTROL")
        .factory(make_control<SINGLELINEEDIT>)
        .access<SINGLELINEEDIT>("CURRENTTEXT", [](SINGLELINEEDIT& e, const Array&) { return Usual(e.CURRENTTEXT()); })
        .assign<SINGLELINEEDIT>("CURRENTTEXT", [](SINGLELINEEDIT& e, const Array& a) { e.CURRENTTEXT(arg_str(a, 0)); })
        .access<SINGLELINEEDIT>("PICTURE", [](SINGLELINEEDIT& e, const Array&) { return Usual(e.PICTURE()); })
        .assign<SINGLELINEEDIT>("PICTURE", [](SINGLELINEEDIT& e, const Array& a) { e.PICTURE(arg_str(a, 0)); })
        .access<SINGLELINEEDIT>("OVERWRITE", [](SINGLELINEEDIT& e, const Array&) { return Usual(e.OVERWRITE()); })
        .assign<SINGLELINEEDIT>("OVERWRITE", [](SINGLELINEEDIT& e, const Array& a) { e.OVERWRITE(arg_num(a, 0)); })
        .access<SINGLELINEEDIT>("SELECTION", [](SINGLELINEEDIT& e, const Array&) { return Usual(ObjectPtr(e.SELECTION())); })
        .assign<SINGLELINEEDIT>("SELECTION", [](SINGLELINEEDIT& e, const Array& a) {
            // The object is dereferenced, so a missing argument or another class is skipped and
            // the selection stays.
            if (auto s = std::dynamic_pointer_cast<SELECTION>(arg_obj(a, 0))) e.SELECTION(*s);
        })
        .access<SINGLELINEEDIT>("READONLY", [](SINGLELINEEDIT& e, const Array&) { return Usual(e.READONLY()); })
        .assign<SINGLELINEEDIT>("READONLY", [](SINGLELINEEDIT& e, const Array& a) { e.READONLY(arg_logic(a, 0)); })
        .access<SINGLELINEEDIT>("TEXTLIMIT", [](SINGLELINEEDIT& e, const Array&) { return Usual(e.TEXTLIMIT()); })
        .assign<SINGLELINEEDIT>("TEXTLIMIT", [](SINGLELINEEDIT& e, const Array& a) { e.TEXTLIMIT(arg_num(a, 0)); })
        .method<SINGLELINEEDIT>("CUT", [](SINGLELINEEDIT& e, const Array&) { e.CUT(); })
        .method<SINGLELINEEDIT>("COPY", [](SINGLELINEEDIT& e, const Array&) { e.COPY(); })
        .method<SINGLELINEEDIT>("PASTE", [](SINGLELINEEDIT& e, const Array&) { e.PASTE(); });
    // START and FINISH have no assigns: to move a selection, build a new SELECTION, for example
    // with 2 and 5, and assign it to the edit. A missing end is 0.
    define_class("SELECTION").factory([](const Array& a) { return std::make_shared<SELECTION>(arg_num(a, 0), arg_num(a, 1)); })
        .access<SELECTION>("START", [](SELECTION& s, const Array&) { return Usual(s.START()); })
        .access<SELECTION>("FINISH", [](SELECTION& s, const Array&) { return Usual(s.FINISH()); });
    define_class("CHECKBOX", "CONTROL")
        .factory(make_text_control<CHECKBOX>)
        .access<CHECKBOX>("CHECKED", [](CHECKBOX& c, const Array&) { return Usual(c.CHECKED()); })
        .assign<CHECKBOX>("CHECKED", [](CHECKBOX& c, const Array& a) { c.CHECKED(arg_logic(a, 0)); });
    define_class("RADIOBUTTON", "CONTROL")
        .factory(make_text_control<RADIOBUTTON>)
        .access<RADIOBUTTON>("PRESSED", [](RADIOBUTTON& c, const Array&) { return Usual(c.PRESSED()); })
        .assign<RADIOBUTTON>("PRESSED", [](RADIOBUTTON& c, const Array& a) { c.PRESSED(arg_logic(a, 0)); });
    define_class("GROUPBOX", "CONTROL").factory(make_text_control<GROUPBOX>);
    define_class("RADIOBUTTONGROUP", "GROUPBOX")
        .factory(make_text_control<RADIOBUTTONGROUP>)
        .method<RADIOBUTTONGROUP>("FILLUSING", [](RADIOBUTTONGROUP& g, const Array& a) {
            // Without an array the call does nothing and the group stays as it was. An array with
            // no elements still goes through to FILLUSING.
            if (!a.empty() && a[0].array()) g.FILLUSING(*a[0].array());
        })
        .method<RADIOBUTTONGROUP>("PRESS", [](RADIOBUTTONGROUP& g, const Array& a) { g.PRESS(dynamic_cast<RADIOBUTTON*>(arg_obj(a, 0).get())); })
        .method<RADIOBUTTONGROUP>("UNPRESS", [](RADIOBUTTONGROUP& g, const Array& a) { g.UNPRESS(dynamic_cast<RADIOBUTTON*>(arg_obj(a, 0).get())); })
        .method<RADIOBUTTONGROUP>("__ISELEMENT", [](RADIOBUTTONGROUP& g, const Array& a) {
            // The group gets a bare pointer, null when the cast fails, and no share in ownership
            // through the argument. __ISELEMENT accepts any CONTROL, whereas PRESS and UNPRESS
            // cast to RADIOBUTTON.
            return Usual(g.ISELEMENT__(dynamic_cast<CONTROL*>(arg_obj(a, 0).get())));
        });
    define_class("FIXEDICON", "CONTROL").factory([](const Array& a) -> ObjectPtr {
        // Only a string is taken as the icon name; a number there is replaced by APPICO, where
        // arg_str would have passed it through str().
        std::string icon = a.size() > 4 && a[4].is_string() ? a[4].str() : std::string("APPICO");
        return std::make_shared<FIXEDICON>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), icon);
    });
    // The window is built around an existing control. FONT differs from the CONTROL member of that
    // name: it returns nothing, and a call without arguments still runs the setter, with a null
    // font and a false flag.
    define_class("CONTROLWINDOW", "WINDOW")
        .factory([](const Array& a) { return std::make_shared<CONTROLWINDOW>(std::dynamic_pointer_cast<CONTROL>(arg_obj(a, 0))); })
        .access<CONTROLWINDOW>("CONTROL", [](CONTROLWINDOW& w, const Array&) { return Usual(ObjectPtr(w.CONTROL())); })
        .access<CONTROLWINDOW>("TEXTVALUE", [](CONTROLWINDOW& w, const Array&) { return Usual(w.TEXTVALUE()); })
        .assign<CONTROLWINDOW>("TEXTVALUE", [](CONTROLWINDOW& w, const Array& a) { w.TEXTVALUE(arg_str(a, 0)); })
        .assign<CONTROLWINDOW>("BACKGROUND", [](CONTROLWINDOW& w, const Array& a) { w.BACKGROUND(std::dynamic_pointer_cast<BRUSH>(arg_obj(a, 0))); })
        .assign<CONTROLWINDOW>("TEXTCOLOR", [](CONTROLWINDOW& w, const Array& a) { w.TEXTCOLOR(std::dynamic_pointer_cast<COLOR>(arg_obj(a, 0))); })
        .method<CONTROLWINDOW>("FONT", [](CONTROLWINDOW& w, const Array& a) { w.FONT(std::dynamic_pointer_cast<kv::FONT>(arg_obj(a, 0)), arg_logic(a, 1)); });
    define_class("PROGRESSBAR", "CONTROL")
        .access<PROGRESSBAR>("POSITION", [](PROGRESSBAR& p, const Array&) { return Usual(p.POSITION()); })
        .assign<PROGRESSBAR>("POSITION", [](PROGRESSBAR& p, const Array& a) { p.POSITION(arg_num(a, 0)); });
    define_class("LISTBOX", "CONTROL")
        .factory([](const Array& a) -> ObjectPtr {
            // LBS_NOTIFY stands in when the style is missing or not a number; make_control would
            // pass 0. A style that is given replaces it whole, so the caller must include
            // LBS_NOTIFY to keep it.
            return std::make_shared<LISTBOX>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_num(a, 4, LBS_NOTIFY));
        })
        .method<LISTBOX>("ADDITEM", [](LISTBOX& l, const Array& a) { return Usual(l.ADDITEM(arg_str(a, 0), a.size() > 1 ? a[1] : Usual())); })
        .method<LISTBOX>("FILLUSING", [](LISTBOX& l, const Array& a) {
            if (!a.empty() && a[0].array()) l.FILLUSING(*a[0].array());
        })
        .method<LISTBOX>("CLEAR", [](LISTBOX& l, const Array&) { l.CLEAR(); })
        .access<LISTBOX>("CURRENTITEM", [](LISTBOX& l, const Array&) { return Usual(l.CURRENTITEM()); })
        .access<LISTBOX>("CURRENTITEMNO", [](LISTBOX& l, const Array&) { return Usual(l.CURRENTITEMNO()); })
        .assign<LISTBOX>("CURRENTITEMNO", [](LISTBOX& l, const Array& a) { l.CURRENTITEMNO(arg_num(a, 0)); });
    define_class("COMBOBOX", "CONTROL")
        .factory([](const Array& a) -> ObjectPtr {
            // Same pattern as LISTBOX with another default: CBS_DROPDOWNLIST, in Windows terms a
            // list to choose from without free typing. An explicit 0 is kept as 0.
            return std::make_shared<COMBOBOX>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_num(a, 4, CBS_DROPDOWNLIST));
        })
        .method<COMBOBOX>("FILLUSING", [](COMBOBOX& c, const Array& a) {
            if (!a.empty() && a[0].array()) c.FILLUSING(*a[0].array());
        })
        .method<COMBOBOX>("ADDITEM", [](COMBOBOX& c, const Array& a) { return Usual(c.ADDITEM(arg_str(a, 0), a.size() > 1 ? a[1] : Usual())); })
        .method<COMBOBOX>("CLEAR", [](COMBOBOX& c, const Array&) { c.CLEAR(); })
        .access<COMBOBOX>("CURRENTITEM", [](COMBOBOX& c, const Array&) { return Usual(c.CURRENTITEM()); })
        .access<COMBOBOX>("CURRENTITEMNO", [](COMBOBOX& c, const Array&) { return Usual(c.CURRENTITEMNO()); })
        .assign<COMBOBOX>("CURRENTITEMNO", [](COMBOBOX& c, const Array& a) { c.CURRENTITEMNO(arg_num(a, 0)); });
    // No text argument at creation, as with SINGLELINEEDIT. CURRENTTEXT has no assign in this
    // chain; TEXTVALUE of CONTROL does.
    define_class("MULTILINEEDIT", "CONTROL")
        .factory(make_control<MULTILINEEDIT>)
        .access<MULTILINEEDIT>("CURRENTTEXT", [](MULTILINEEDIT& e, const Array&) { return Usual(e.CURRENTTEXT()); })
        .access<MULTILINEEDIT>("READONLY", [](MULTILINEEDIT& e, const Array&) { return Usual(e.READONLY()); })
        .assign<MULTILINEEDIT>("READONLY", [](MULTILINEEDIT& e, const Array& a) { e.READONLY(arg_logic(a, 0)); });

    // Item ids are cast to unsigned, and APPENDITEM gives negative numbers a meaning of their own.
    // Assigning ACCELERATOR or TOOLBAR an object of another class passes null to the menu.
    define_class("MENU")
        .factory([](const Array&) { return std::make_shared<MENU>(); })
        .access<MENU>("ITEMS", [](MENU& m, const Array&) { return Usual(m.ITEMS()); })
        .method<MENU>("ENABLEITEM", [](MENU& m, const Array& a) { m.ENABLEITEM(static_cast<unsigned>(arg_num(a, 0))); })
        .method<MENU>("DISABLEITEM", [](MENU& m, const Array& a) { m.DISABLEITEM(static_cast<unsigned>(arg_num(a, 0))); })
        .method<MENU>("UNREGISTERITEM", [](MENU& m, const Array& a) { m.UNREGISTERITEM(static_cast<unsigned>(arg_num(a, 0))); })
        .method<MENU>("REGISTERITEM", [](MENU& m, const Array& a) {
            m.REGISTERITEM(static_cast<unsigned>(arg_num(a, 0)), std::dynamic_pointer_cast<kv::HYPERLABEL>(arg_obj(a, 1)));
        })
        .method<MENU>("NAMEOF", [](MENU& m, const Array& a) { return Usual(m.NAMEOF(static_cast<unsigned>(arg_num(a, 0)))); })
        // (id, caption), (sub-menu, caption) or (-1): a separator.
        .method<MENU>("APPENDITEM", [](MENU& m, const Array& a) {
            // The sub-menu must be tried first. An object isn't a number, so arg_num would give 0
            // for it, and the call would end as an item with id 0. The pointer APPENDITEM returns
            // is turned into true or false for the caller.
            if (auto sub = std::dynamic_pointer_cast<MENU>(arg_obj(a, 0))) return Usual(m.APPENDITEM(sub, arg_str(a, 1)) != nullptr);
            // A negative number of any size means a separator, and it must be caught before the
            // cast below, which would make a very large id of -1.
            if (arg_num(a, 0) < 0) {
                m.APPENDSEPARATOR();
                return Usual(true);
            }
            // A call without arguments also ends here, with id 0 and an empty caption.
            return Usual(m.APPENDITEM(static_cast<unsigned>(arg_num(a, 0)), arg_str(a, 1)) != nullptr);
        })
        .method<MENU>("SETAUTOUPDATE", [](MENU& m, const Array& a) { m.SETAUTOUPDATE(static_cast<unsigned>(arg_num(a, 0))); })
        .access<MENU>("AUTOUPDATE", [](MENU& m, const Array&) { return Usual(static_cast<double>(m.AUTOUPDATE())); })
        .access<MENU>("ACCELERATOR", [](MENU& m, const Array&) { return Usual(ObjectPtr(m.ACCELERATOR())); })
        .assign<MENU>("ACCELERATOR", [](MENU& m, const Array& a) { m.ACCELERATOR(std::dynamic_pointer_cast<ACCELERATOR>(arg_obj(a, 0))); })
        .access<MENU>("TOOLBAR", [](MENU& m, const Array&) { return Usual(ObjectPtr(m.TOOLBAR())); })
        .assign<MENU>("TOOLBAR", [](MENU& m, const Array& a) { m.TOOLBAR(std::dynamic_pointer_cast<TOOLBAR>(arg_obj(a, 0))); });
    define_class("BITMAP").factory([](const Array& a) { return std::make_shared<BITMAP>(arg_num(a, 0)); });
    define_class("ACCELERATOR").factory([](const Array& a) { return std::make_shared<ACCELERATOR>(arg_num(a, 0)); });

    define_class("EVENT");
    // KEYEVENT gets its parent here and its members right after; the other four get just a name
    // and a parent. EVENT is defined first, on the line above.
    for (const char* e : {"MENUCOMMANDEVENT", "CONTROLEVENT", "MOUSEEVENT", "KEYEVENT", "HELPREQUESTEVENT"}) define_class(e, "EVENT");
    define_class("KEYEVENT")
        .access<KEYEVENT>("KEYCODE", [](KEYEVENT& e, const Array&) { return Usual(e.KEYCODE()); })
        .access<KEYEVENT>("ASCIICHAR", [](KEYEVENT& e, const Array&) { return Usual(e.ASCIICHAR()); });
    // Back to the base entry, so that the raw message values sit on EVENT, which the other events
    // name as parent.
    define_class("EVENT")
        .access<EVENT>("MESSAGE", [](EVENT& e, const Array&) { return Usual(static_cast<double>(e.MESSAGE())); })
        .access<EVENT>("WPARAM", [](EVENT& e, const Array&) { return Usual(static_cast<double>(e.WPARAM())); })
        .access<EVENT>("LPARAM", [](EVENT& e, const Array&) { return Usual(static_cast<double>(e.LPARAM())); });

    define_class("HYPERLABEL").factory([](const Array& a) {
        // No argument gives a default Symbol, a symbol is used as it is, and other values become a
        // symbol from their text. The empty case must be tested first because the others read
        // a[0]. With just ("SAVE", "Save") the last two texts are empty.
        return std::make_shared<kv::HYPERLABEL>(a.empty() ? Symbol() : a[0].is_symbol() ? a[0].symbol() : Symbol(a[0].str()),
                                                arg_str(a, 1), arg_str(a, 2), arg_str(a, 3));
    });
    define_class("COLOR").factory([](const Array& a) -> ObjectPtr {
        // The count decides: three or more arguments are the three parts of the colour, as in
        // (255, 128, 0). Fewer fall to the next line, where the first number is used and a second
        // argument is ignored.
        if (a.size() >= 3) return std::make_shared<COLOR>(arg_num(a, 0), arg_num(a, 1), arg_num(a, 2));
        return std::make_shared<COLOR>(static_cast<int>(arg_num(a, 0)));
    });
    define_class("BRUSH").factory([](const Array& a) -> ObjectPtr {
        // A COLOR object is tried first, as arg_num would turn it into 0. A missing argument or an
        // object of another class ends on the next line with 0.
        if (auto c = std::dynamic_pointer_cast<COLOR>(arg_obj(a, 0))) return std::make_shared<BRUSH>(*c);
        return std::make_shared<BRUSH>(static_cast<int>(arg_num(a, 0)));
    });
    define_class("PEN").factory([](const Array& a) -> ObjectPtr {
        auto c = std::dynamic_pointer_cast<COLOR>(arg_obj(a, 0));
        // The colour may be a COLOR object or a number. When the cast fails the number is used,
        // and 0 if there is none.
        const COLOR color = c ? *c : COLOR(static_cast<int>(arg_num(a, 0)));
        // {colour, line style, width}; the older two-argument form is {colour, width}.
        if (a.size() >= 3) return std::make_shared<PEN>(color, static_cast<int>(arg_num(a, 1)), static_cast<int>(arg_num(a, 2, 1)));
        // With two arguments the second is the width, so (c, 3) is 3 wide, while (c, 1, 3) above
        // is line style 1 and width 3. In both forms a missing or non-numeric width is 1.
        return std::make_shared<PEN>(color, static_cast<int>(arg_num(a, 1, 1)));
    });
    // BOLD, LIGHT and NORMAL can be assigned but have no access here. The factory takes two
    // numbers and a text; missing numbers are 0 and a missing text is empty.
    define_class("FONT")
        .factory([](const Array& a) {
            return std::make_shared<FONT>(static_cast<int>(arg_num(a, 0)), static_cast<int>(arg_num(a, 1)), arg_str(a, 2));
        })
        .assign<FONT>("BOLD", [](FONT& f, const Array& a) { f.BOLD(arg_logic(a, 0)); })
        .assign<FONT>("LIGHT", [](FONT& f, const Array& a) { f.LIGHT(arg_logic(a, 0)); })
        .assign<FONT>("NORMAL", [](FONT& f, const Array& a) { f.NORMAL(arg_logic(a, 0)); });
    // Comes after CONTROL and EVENT are defined, because the classes it adds name them as parents.
    register_custom_control_classes();
    define_class("ICON").factory([](const Array& a) { return std::make_shared<ICON>(arg_str(a, 0)); });
    define_class("PRINTER").factory([](const Array& a) { return std::make_shared<PRINTER>(arg_str(a, 0), arg_obj(a, 1)); });
    // TEXTBOX names no parent, so its SHOW is its own: it ignores arguments and returns the box's
    // result as a double, whereas the SHOW of window_members returns nothing.
    define_class("TEXTBOX")
        .factory([](const Array& a) {
            return std::make_shared<TEXTBOX>(arg_obj(a, 0), arg_str(a, 1), arg_str(a, 2), static_cast<unsigned>(arg_num(a, 3)));
        })
        .method<TEXTBOX>("SHOW", [](TEXTBOX& b, const Array&) { return Usual(static_cast<double>(b.SHOW())); });
    // These three get neither factory nor members here; the entries make the names known, and
    // SAVEASDIALOG a kind of OPENDIALOG.
    define_class("OPENDIALOG");
    define_class("SAVEASDIALOG", "OPENDIALOG");
    define_class("APPLICATION");
    register_data_window_classes();
    // A missing third argument gives true, the reverse of DIALOGWINDOW: two arguments pass true,
    // and a third one that is false passes false. The size test also keeps a[2] from being read
    // when it isn't there.
    define_class("DATADIALOG", "DATAWINDOW").factory([](const Array& a) -> ObjectPtr {
        return std::make_shared<DATADIALOG>(arg_obj(a, 0), arg_str(a, 1), a.size() < 3 || a[2].logic());
    });
}

} // namespace

void register_gui_classes() {
    static std::once_flag once;
    // Calls after the first return without registering again, and a thread that arrives during the
    // first call waits until it ends. If register_all throws, the flag stays unset and the next
    // call runs it again from the start.
    std::call_once(once, register_all);
}

} // namespace kv
