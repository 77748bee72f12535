// The program's edits and the tab control by class name.
#include "controls/controlclasses.h"

#include <mutex>

#include "controls/appbasespin.h"
#include "controls/apptabcontrol.h"
#include "controls/mlestandard.h"
#include "controls/sledate.h"
#include "controls/slemaske.h"
#include "controls/slepicture.h"
#include "controls/slestandard.h"
#include "forms/appform.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

// A missing argument reads as an empty value, so the members registered below can be called by
// name with fewer arguments than they take.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
// A missing argument and one that is not a number both give 0, so a member that must tell "not
// given" from 0 has to test the argument itself, as SKIP does.
long arg_num(const Array& a, std::size_t i) { return i < a.size() && a[i].is_number() ? static_cast<long>(a[i].integer()) : 0; }
ObjectPtr arg_obj(const Array& a, std::size_t i) { return i < a.size() ? a[i].object() : nullptr; }
// Reads a two-element array argument as a pair of numbers. A missing argument, one that is not an
// array and an array with fewer than two elements all give {0, 0}; elements after the second are
// ignored, so {10, 20, 5} gives 10 and 20.
std::pair<long, long> arg_pair(const Array& a, std::size_t i) {
    if (i >= a.size() || !a[i].is_array() || !a[i].array() || a[i].array()->size() < 2) return {0, 0};
    const Array& v = *a[i].array();
    return {static_cast<long>(v[0].integer()), static_cast<long>(v[1].integer())};
}

// The five creation arguments of an edit: owner, identifier, position, size, style.
template <class T, class... Extra>
ObjectPtr make_edit(const Array& a, Extra&&... extra) {
    // Position and size go through the same pair reader, so an edit created without them gets 0, 0
    // for both instead of an error.
    auto [x, y] = arg_pair(a, 2);
    auto [w, h] = arg_pair(a, 3);
    // An owner that is not a WINDOW becomes a null pointer here and is passed on as such. The edit
    // receives a plain pointer, so this call gives it no share in the owner's lifetime. Extra
    // arguments follow the five common ones, which is how SLEPICTURE gets its button.
    return std::make_shared<T>(dynamic_cast<WINDOW*>(arg_obj(a, 0).get()), static_cast<unsigned>(arg_num(a, 1)),
                               POINT{x, y}, DIMENSION{w, h}, arg_num(a, 4), std::forward<Extra>(extra)...);
}

// Gives each edit class a factory that unpacks the argument array, plus the members that can be
// reached by name. Methods that set something up return the edit itself so that calls can be
// chained, while assigns return nothing. Each lambda converts its arguments before it calls the
// typed C++ member.
void register_edits() {
    define_class("SLESTANDARD", "SINGLELINEEDIT")
        .factory([](const Array& a) { return make_edit<SLESTANDARD>(a); })
        .method<SLESTANDARD>("SETKEY", [](SLESTANDARD& e, const Array& a) {
            // Only the key is converted to a number. The second argument is handed over as it
            // came, so SETKEY itself receives an empty value when it was left out.
            e.SETKEY(static_cast<unsigned>(arg_num(a, 0)), arg(a, 1));
            // The shared pointer is taken from the object's existing ownership. Building a new one
            // from the reference would create a second owner and delete the edit twice.
            return Usual(e.weak_from_this().lock());
        })
        .method<SLESTANDARD>("SETRIGHTMOUSEKEY", [](SLESTANDARD& e, const Array& a) {
            e.SETRIGHTMOUSEKEY(arg(a, 0));
            return Usual(e.weak_from_this().lock());
        })
        .assign<SLESTANDARD>("VALIDBLOCK", [](SLESTANDARD& e, const Array& a) { e.VALIDBLOCK(arg(a, 0)); })
        .assign<SLESTANDARD>("WHENBLOCK", [](SLESTANDARD& e, const Array& a) { e.WHENBLOCK(arg(a, 0)); });
    // The two multi-line edits get a factory and no members of their own here; both name
    // MULTILINEEDIT as their parent class.
    define_class("MLESTANDARD", "MULTILINEEDIT").factory([](const Array& a) { return make_edit<MLESTANDARD>(a); });
    define_class("MLEBACKGROUND", "MULTILINEEDIT").factory([](const Array& a) { return make_edit<MLEBACKGROUND>(a); });
    // MASKE and UNIQUE are registered as assigns without a matching access, so this registration
    // lets them be set by name but not read back.
    define_class("SLEMASKE", "SINGLELINEEDIT")
        .factory([](const Array& a) { return make_edit<SLEMASKE>(a); })
        .assign<SLEMASKE>("MASKE", [](SLEMASKE& e, const Array& a) { e.MASKE(arg(a, 0).str()); })
        .assign<SLEMASKE>("UNIQUE", [](SLEMASKE& e, const Array& a) { e.UNIQUE(arg(a, 0).logic()); });
    define_class("SLEDATE", "SINGLELINEEDIT").factory([](const Array& a) { return make_edit<SLEDATE>(a); });
    define_class("SLEPICTURE", "SINGLELINEEDIT")
        .factory([](const Array& a) {
            // The sixth creation argument (index 5) is the button. If it is missing or is another
            // kind of object the cast gives null, and the edit is still created without one.
            return make_edit<SLEPICTURE>(a, std::dynamic_pointer_cast<PUSHBUTTON>(arg_obj(a, 5)));
        })
        .access<SLEPICTURE>("PICTURE", [](SLEPICTURE& e, const Array&) { return Usual(e.PICTURE()); })
        .assign<SLEPICTURE>("PICTURE", [](SLEPICTURE& e, const Array& a) { e.PICTURE(arg(a, 0).str()); })
        .method<SLEPICTURE>("ALIGNRIGHT", [](SLEPICTURE& e, const Array& a) {
            // ALIGNRIGHT gets its argument unconverted, whereas FILLRIGHT below gets both of its
            // arguments as strings.
            e.ALIGNRIGHT(arg(a, 0));
            return Usual(e.weak_from_this().lock());
        })
        .method<SLEPICTURE>("FILLRIGHT", [](SLEPICTURE& e, const Array& a) {
            e.FILLRIGHT(arg(a, 0).str(), arg(a, 1).str());
            return Usual(e.weak_from_this().lock());
        })
        .assign<SLEPICTURE>("CANCELBUTTON", [](SLEPICTURE& e, const Array& a) {
            // Only a push button is taken.
            if (auto b = std::dynamic_pointer_cast<PUSHBUTTON>(arg_obj(a, 0))) e.CANCELBUTTON(b);
        })
        .access<SLEPICTURE>("CANCELLED", [](SLEPICTURE& e, const Array&) { return Usual(e.CANCELLED()); });
}

// Turns a pair argument into the POINT that PUSHTABPAGE and INTABPAGEAREA take; a malformed
// argument becomes the point 0, 0.
POINT arg_point(const Array& a, std::size_t i) {
    auto [x, y] = arg_pair(a, i);
    return {x, y};
}
Usual self(Object& o) { return Usual(o.weak_from_this().lock()); }
// A null pointer is returned as an empty value, so callers by name see "nothing" and not a value
// that wraps a null object. The next helper does the same for a null symbol.
Usual obj(const ObjectPtr& o) { return o ? Usual(o) : Usual(); }
Usual sym(Symbol s) { return s.null() ? Usual() : Usual(s); }

// Registers the tab control without naming a parent class, so the general members it answers to,
// such as SHOW, HIDE, ORIGIN and SIZE, are listed here one by one. Results that may be null go
// through obj or sym, and positions and sizes are converted to values by the form helpers.
void register_tab_control() {
    using T = APPTABCONTROL;
    ClassDef& c = define_class("APPTABCONTROL");
    c.factory([](const Array& a) -> ObjectPtr {
        // Unlike the edits, the tab control takes its owner as a shared object pointer, and no
        // cast checks here that it is a window.
        return std::make_shared<APPTABCONTROL>(arg_obj(a, 0), static_cast<unsigned>(arg_num(a, 1)));
    });
    // SKIP without a number moves by 1, while an explicit 0 stays 0. The three colour assigns
    // share TABPAGECOLOR and differ only in its index: 0 for STDTABPAGECOLOR, 1 for
    // ENHTABPAGECOLOR and 2 for DISTABPAGECOLOR. These indexes must stay in step with that member.
    c.method<T>("REGISTERTABPAGE", [](T& t, const Array& a) {
         // All four arguments are passed on unconverted, so telling a missing one from a given one
         // is left to REGISTERTABPAGE.
         t.REGISTERTABPAGE(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
         return self(t);
     })
        .method<T>("REFRESH", [](T& t, const Array&) { t.REFRESH(); })
        .method<T>("SKIP", [](T& t, const Array& a) { t.SKIP(arg(a, 0).is_number() ? arg_num(a, 0) : 1); })
        .method<T>("PUSHTABPAGE", [](T& t, const Array& a) { t.PUSHTABPAGE(arg_point(a, 0)); })
        .method<T>("INTABPAGEAREA", [](T& t, const Array& a) { return Usual(t.INTABPAGEAREA(arg_point(a, 0))); })
        .method<T>("TABPAGECAPTION", [](T& t, const Array& a) { return Usual(t.TABPAGECAPTION(arg(a, 0), arg(a, 1))); })
        .method<T>("TABPAGEENABLE", [](T& t, const Array& a) { return Usual(t.TABPAGEENABLE(arg(a, 0), arg(a, 1))); })
        .method<T>("SYMTABPAGECONTROL", [](T& t, const Array& a) { return obj(t.SYMTABPAGECONTROL(arg(a, 0))); })
        .access<T>("ACTIVETABPAGECONTROL", [](T& t, const Array&) { return obj(t.ACTIVETABPAGECONTROL()); })
        .access<T>("ACTIVETABPAGENO", [](T& t, const Array&) { return Usual(t.ACTIVETABPAGENO()); })
        .assign<T>("ACTIVETABPAGENO", [](T& t, const Array& a) { t.ACTIVETABPAGENO(arg(a, 0)); })
        .access<T>("SYMACTIVETABPAGE", [](T& t, const Array&) { return sym(t.SYMACTIVETABPAGE()); })
        .assign<T>("SYMACTIVETABPAGE", [](T& t, const Array& a) { t.SYMACTIVETABPAGE(arg(a, 0)); })
        .method<T>("SHOW", [](T& t, const Array&) { t.SHOW(); })
        .method<T>("HIDE", [](T& t, const Array&) { t.HIDE(); })
        .method<T>("ISVISIBLE", [](T& t, const Array&) { return Usual(t.ISVISIBLE()); })
        .method<T>("CALCTABPAGES", [](T& t, const Array&) { t.CALCTABPAGES(); })
        .method<T>("DRAW3DBOX", [](T& t, const Array&) { t.DRAW3DBOX(); })
        .method<T>("DRAWTABPAGE", [](T& t, const Array& a) {
            // The page number falls back to 0 when it is missing or not numeric; the two following
            // arguments are read as logic values.
            t.DRAWTABPAGE(arg_num(a, 0), arg(a, 1).logic(), arg(a, 2).logic());
        })
        .method<T>("DESTROY", [](T& t, const Array&) { t.DESTROY(); })
        .method<T>("HANDLE", [](T& t, const Array&) { return Usual(t.placeholder_handle()); })
        .access<T>("ORIGIN", [](T& t, const Array&) { return form::point_value(t.ORIGIN()); })
        .access<T>("SIZE", [](T& t, const Array&) { return form::size_value(t.SIZE()); })
        .method<T>("ENABLEBOLD", [](T& t, const Array& a) { return Usual(t.ENABLEBOLD(arg(a, 0))); })
        .access<T>("STDTABPAGECOLOR", [](T& t, const Array&) { return obj(t.STDTABPAGECOLOR()); })
        .assign<T>("STDTABPAGECOLOR", [](T& t, const Array& a) { t.TABPAGECOLOR(0, arg(a, 0)); })
        .access<T>("ENHTABPAGECOLOR", [](T& t, const Array&) { return obj(t.ENHTABPAGECOLOR()); })
        .assign<T>("ENHTABPAGECOLOR", [](T& t, const Array& a) { t.TABPAGECOLOR(1, arg(a, 0)); })
        .access<T>("DISTABPAGECOLOR", [](T& t, const Array&) { return obj(t.DISTABPAGECOLOR()); })
        .assign<T>("DISTABPAGECOLOR", [](T& t, const Array& a) { t.TABPAGECOLOR(2, arg(a, 0)); })
        .access<T>("RIGHTALIGN", [](T& t, const Array&) { return Usual(t.RIGHTALIGN()); })
        .assign<T>("RIGHTALIGN", [](T& t, const Array& a) { t.RIGHTALIGN(arg(a, 0)); })
        .access<T>("LEFTROUNDSIZE", [](T& t, const Array&) { return Usual(t.LEFTROUNDSIZE()); })
        .assign<T>("LEFTROUNDSIZE", [](T& t, const Array& a) { t.LEFTROUNDSIZE(arg(a, 0)); })
        .access<T>("RIGHTROUNDSIZE", [](T& t, const Array&) { return Usual(t.RIGHTROUNDSIZE()); })
        .assign<T>("RIGHTROUNDSIZE", [](T& t, const Array& a) { t.RIGHTROUNDSIZE(arg(a, 0)); })
        .access<T>("TABPAGEWIDTH", [](T& t, const Array&) { return Usual(t.TABPAGEWIDTH()); })
        .assign<T>("TABPAGEWIDTH", [](T& t, const Array& a) { t.TABPAGEWIDTH(arg(a, 0)); })
        .access<T>("FONT", [](T& t, const Array&) { return obj(t.FONT()); })
        .assign<T>("FONT", [](T& t, const Array& a) { t.FONT(arg(a, 0)); })
        .access<T>("HYPERLABEL", [](T& t, const Array&) { return obj(t.HYPERLABEL()); })
        .assign<T>("HYPERLABEL", [](T& t, const Array& a) {
            // Anything but a HYPERLABEL is ignored and the current label stays, so assigning an
            // empty value does not clear it.
            if (auto hl = arg(a, 0).as<HYPERLABEL>()) t.HYPERLABEL(hl);
        })
        .access<T>("BTABCHANGED", [](T& t, const Array&) { return t.BTABCHANGED; })
        .assign<T>("BTABCHANGED", [](T& t, const Array& a) { t.BTABCHANGED = arg(a, 0); })
        .access<T>("NTABPAGES", [](T& t, const Array&) { return Usual(t.NTABPAGES); })
        .access<T>("OWNER", [](T& t, const Array&) { return obj(t.OWNER()); });
}

} // namespace

// May be called repeatedly and from several threads: callers that arrive during the first run wait
// until it has finished. The spin classes are registered here as well. If a registration throws,
// the flag stays unset and the next call starts again from the first step.
void register_control_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_edits();
        register_tab_control();
        register_spin_classes();
    });
}

} // namespace kv
