// The library's classes and their members by name.
#include <mutex>

#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/drawing.h"
#include "platform/gui/menu.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/printer.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

long arg_num(const Array& a, std::size_t i, long def = 0) { return i < a.size() && a[i].is_number() ? static_cast<long>(a[i].integer()) : def; }
std::string arg_str(const Array& a, std::size_t i) { return i < a.size() ? a[i].str() : std::string(); }
ObjectPtr arg_obj(const Array& a, std::size_t i) { return i < a.size() ? a[i].object() : nullptr; }

template <class T>
void window_members(ClassDef& c) {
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
            return a.empty() ? Usual() : a[0];
        })
        .template access<T>("NAMESYM", [](T& w, const Array&) { return Usual(w.NAMESYM()); })
        .template access<T>("OWNER", [](T& w, const Array&) { return Usual(w.OWNER()); });
}

void register_all() {
    window_members<WINDOW>(define_class("WINDOW"));
    define_class("WINDOW")
        .method<WINDOW>("CENTER", [](WINDOW& w, const Array&) { w.CENTER(); })
        .method<WINDOW>("ENDWINDOW", [](WINDOW& w, const Array&) { w.ENDWINDOW(); })
        .access<WINDOW>("MENU", [](WINDOW& w, const Array&) { return Usual(ObjectPtr(w.MENU())); })
        .access<WINDOW>("HELPDISPLAY", [](WINDOW& w, const Array&) { return Usual(w.HELPDISPLAY()); })
        .assign<WINDOW>("HELPDISPLAY", [](WINDOW& w, const Array& a) { w.HELPDISPLAY(arg_obj(a, 0)); });
    define_class("SHELLWINDOW", "WINDOW")
        .factory([](const Array& a) { return std::make_shared<SHELLWINDOW>(arg_obj(a, 0)); })
        .access<SHELLWINDOW>("STATUSBAR", [](SHELLWINDOW& w, const Array&) { return Usual(ObjectPtr(w.STATUSBAR())); });
    define_class("DIALOGWINDOW", "WINDOW")
        .factory([](const Array& a) {
            return std::make_shared<DIALOGWINDOW>(arg_obj(a, 0), arg_str(a, 1), a.size() > 2 && a[2].logic());
        })
        .method<DIALOGWINDOW>("ENDDIALOG", [](DIALOGWINDOW& d, const Array& a) { d.ENDDIALOG(arg_num(a, 0)); })
        .access<DIALOGWINDOW>("RESULT", [](DIALOGWINDOW& d, const Array&) { return Usual(d.RESULT()); });
    define_class("STATUSBAR")
        .method<STATUSBAR>("SETMESSAGE", [](STATUSBAR& s, const Array& a) { s.SETMESSAGE(arg_str(a, 0)); });
    define_class("TOOLBAR")
        .method<TOOLBAR>("PRESSITEM", [](TOOLBAR& t, const Array& a) { t.PRESSITEM(static_cast<unsigned>(arg_num(a, 0))); })
        .method<TOOLBAR>("UNPRESSITEM", [](TOOLBAR& t, const Array& a) { t.UNPRESSITEM(static_cast<unsigned>(arg_num(a, 0))); });

    window_members<CONTROL>(define_class("CONTROL"));
    define_class("CONTROL")
        .access<CONTROL>("CONTROLID", [](CONTROL& c, const Array&) { return Usual(static_cast<double>(c.CONTROLID())); })
        .access<CONTROL>("TEXTVALUE", [](CONTROL& c, const Array&) { return Usual(c.TEXTVALUE()); })
        .assign<CONTROL>("TEXTVALUE", [](CONTROL& c, const Array& a) { c.TEXTVALUE(arg_str(a, 0)); });
    define_class("FIXEDTEXT", "CONTROL");
    define_class("PUSHBUTTON", "CONTROL");
    define_class("PROGRESSBAR", "CONTROL")
        .access<PROGRESSBAR>("POSITION", [](PROGRESSBAR& p, const Array&) { return Usual(p.POSITION()); })
        .assign<PROGRESSBAR>("POSITION", [](PROGRESSBAR& p, const Array& a) { p.POSITION(arg_num(a, 0)); });
    define_class("LISTBOX", "CONTROL")
        .method<LISTBOX>("ADDITEM", [](LISTBOX& l, const Array& a) { return Usual(l.ADDITEM(arg_str(a, 0))); })
        .access<LISTBOX>("CURRENTITEM", [](LISTBOX& l, const Array&) { return Usual(l.CURRENTITEM()); });
    define_class("COMBOBOX", "CONTROL")
        .method<COMBOBOX>("FILLUSING", [](COMBOBOX& c, const Array& a) {
            if (!a.empty() && a[0].array()) c.FILLUSING(*a[0].array());
        })
        .access<COMBOBOX>("VALUE", [](COMBOBOX& c, const Array&) { return c.VALUE(); })
        .assign<COMBOBOX>("CURRENTITEMNO", [](COMBOBOX& c, const Array& a) { c.CURRENTITEMNO(arg_num(a, 0)); });
    define_class("MULTILINEEDIT", "CONTROL");

    define_class("MENU")
        .factory([](const Array&) { return std::make_shared<MENU>(); })
        .access<MENU>("ITEMS", [](MENU& m, const Array&) { return Usual(m.ITEMS()); })
        .method<MENU>("ENABLEITEM", [](MENU& m, const Array& a) { m.ENABLEITEM(static_cast<unsigned>(arg_num(a, 0))); })
        .method<MENU>("DISABLEITEM", [](MENU& m, const Array& a) { m.DISABLEITEM(static_cast<unsigned>(arg_num(a, 0))); })
        .method<MENU>("UNREGISTERITEM", [](MENU& m, const Array& a) { m.UNREGISTERITEM(static_cast<unsigned>(arg_num(a, 0))); })
        .method<MENU>("REGISTERITEM", [](MENU& m, const Array& a) {
            m.REGISTERITEM(static_cast<unsigned>(arg_num(a, 0)), std::dynamic_pointer_cast<kv::HYPERLABEL>(arg_obj(a, 1)));
        })
        .method<MENU>("NAMEOF", [](MENU& m, const Array& a) { return Usual(m.NAMEOF(static_cast<unsigned>(arg_num(a, 0)))); });

    define_class("EVENT");
    for (const char* e : {"MENUCOMMANDEVENT", "CONTROLEVENT", "MOUSEEVENT", "KEYEVENT", "HELPREQUESTEVENT"}) define_class(e, "EVENT");
    define_class("EVENT")
        .access<EVENT>("MESSAGE", [](EVENT& e, const Array&) { return Usual(static_cast<double>(e.MESSAGE())); })
        .access<EVENT>("WPARAM", [](EVENT& e, const Array&) { return Usual(static_cast<double>(e.WPARAM())); })
        .access<EVENT>("LPARAM", [](EVENT& e, const Array&) { return Usual(static_cast<double>(e.LPARAM())); });

    define_class("HYPERLABEL").factory([](const Array& a) {
        return std::make_shared<kv::HYPERLABEL>(a.empty() ? Symbol() : a[0].is_symbol() ? a[0].symbol() : Symbol(a[0].str()),
                                                arg_str(a, 1), arg_str(a, 2), arg_str(a, 3));
    });
    define_class("COLOR").factory([](const Array& a) -> ObjectPtr {
        if (a.size() >= 3) return std::make_shared<COLOR>(arg_num(a, 0), arg_num(a, 1), arg_num(a, 2));
        return std::make_shared<COLOR>(static_cast<int>(arg_num(a, 0)));
    });
    define_class("BRUSH").factory([](const Array& a) -> ObjectPtr {
        if (auto c = std::dynamic_pointer_cast<COLOR>(arg_obj(a, 0))) return std::make_shared<BRUSH>(*c);
        return std::make_shared<BRUSH>(static_cast<int>(arg_num(a, 0)));
    });
    define_class("PEN").factory([](const Array& a) -> ObjectPtr {
        auto c = std::dynamic_pointer_cast<COLOR>(arg_obj(a, 0));
        return std::make_shared<PEN>(c ? *c : COLOR(static_cast<int>(arg_num(a, 0))), static_cast<int>(arg_num(a, 1, 1)));
    });
    define_class("FONT").factory([](const Array& a) {
        return std::make_shared<FONT>(static_cast<int>(arg_num(a, 0)), static_cast<int>(arg_num(a, 1)), arg_str(a, 2));
    });
    define_class("ICON").factory([](const Array& a) { return std::make_shared<ICON>(arg_str(a, 0)); });
    define_class("PRINTER").factory([](const Array& a) { return std::make_shared<PRINTER>(arg_str(a, 0), arg_obj(a, 1)); });
    define_class("TEXTBOX")
        .factory([](const Array& a) {
            return std::make_shared<TEXTBOX>(arg_obj(a, 0), arg_str(a, 1), arg_str(a, 2), static_cast<unsigned>(arg_num(a, 3)));
        })
        .method<TEXTBOX>("SHOW", [](TEXTBOX& b, const Array&) { return Usual(static_cast<double>(b.SHOW())); });
    define_class("OPENDIALOG");
    define_class("SAVEASDIALOG", "OPENDIALOG");
    define_class("APPLICATION");
}

} // namespace

void register_gui_classes() {
    static std::once_flag once;
    std::call_once(once, register_all);
}

} // namespace kv
