// The pickers by name: creatable with (owner, server), the buttons' methods
// and the key handler reachable by name.
#include <mutex>

#include "platform/runtime/dispatch.h"
#include "refs/dlgrefart.h"
#include "refs/dlgrefcodes.h"
#include "refs/dlgreflit.h"
#include "refs/dlgrefort.h"
#include "refs/dlgreftol.h"

namespace kv {

namespace {

// Reading past the end gives an empty value, so a caller may leave out trailing arguments.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
// Anything but an object in first place means no owner.
ObjectPtr owner_arg(const Array& a) { return arg(a, 0).is_object() ? arg(a, 0).object() : nullptr; }

// Only the factory differs from picker to picker. The button methods and the key handler are
// defined once, on the parent DLGREFERENZ. The type T is fixed at compile time, so name and class
// must be paired correctly at each call.
template <class T> void define_code_picker(const char* name) {
    define_class(name, "DLGREFERENZ").factory([](const Array& a) -> ObjectPtr {
        return make_picker<T>(owner_arg(a), arg(a, 1));
    });
}

// TBKEYHANDLER by name: (grid, key code or {key code} by reference, event kind).
template <class P> Usual key_handler_call(P& picker, const Array& a) {
    // A template because DLGREFERENZ and DeletingPicker both use it. The raw pointer is good for
    // this call, as the argument list holds the grid.
    auto* grid = dynamic_cast<BASETBROWSE*>(arg(a, 0).object().get());
    const Usual code = arg(a, 1);
    // Both 13 and {13} give 13. An empty array takes the second branch, so its missing first
    // element is never read.
    const long c = code.is_array() && !code.array()->empty() ? static_cast<long>((*code.array())[0].integer())
                                                              : static_cast<long>(code.integer());
    // Without a grid the picker is not called and the answer is 1.
    if (!grid) return Usual(1L);
    return Usual(picker.TBKEYHANDLER(*grid, c, static_cast<long>(arg(a, 2).integer())));
}

} // namespace

// Defines the parents before the pickers that name them. Repeated calls do nothing.
void register_reference_picker_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        define_class("DLGREFERENZ_FM", "APPDIALOGWINDOW");
        using R = DLGREFERENZ;
        // The methods are bound to the C++ type DLGREFERENZ, so classes registered under this
        // parent have to derive from it.
        define_class("DLGREFERENZ", "DLGREFERENZ_FM")
            .access<R>("OWNER", [](R& d, const Array&) { return Usual(d.OWNER()); })
            .method<R>("PSHOK", [](R& d, const Array&) { d.PSHOK(); })
            .method<R>("PSHABBRECHEN", [](R& d, const Array&) { d.PSHABBRECHEN(); })
            .method<R>("PSHINDEX", [](R& d, const Array&) { d.PSHINDEX(); })
            .method<R>("TBKEYHANDLER", [](R& d, const Array& a) { return key_handler_call(d, a); });
        define_code_picker<DLGREFANZSP>("DLGREFANZSP");
        define_code_picker<DLGREFVERH>("DLGREFVERH");
        define_code_picker<DLGREFSCHU>("DLGREFSCHU");
        define_code_picker<DLGREFBIO>("DLGREFBIO");
        define_code_picker<DLGREFNACHW>("DLGREFNACHW");
        define_code_picker<DLGREFQUELL>("DLGREFQUELL");
        define_code_picker<DLGREFKREIS>("DLGREFKREIS");
        define_code_picker<DLGREFSPERR>("DLGREFSPERR");
        define_code_picker<DLGREFADR>("DLGREFADR");
        define_code_picker<DLGREFGEMEIN>("DLGREFGEMEIN");
        // The species picker, also opened by name from the searches and the map evaluation.
        define_code_picker<DLGREFART>("DLGREFART");
        // Has its own factory because its INIT takes a third argument. INIT runs after
        // make_shared, so a shared_ptr already owns the picker by then; a third argument left out
        // arrives as an empty value.
        define_class("DLGREFTOL", "DLGREFERENZ").factory([](const Array& a) -> ObjectPtr {
            auto p = std::make_shared<DLGREFTOL>(owner_arg(a));
            p->INIT(owner_arg(a), arg(a, 1), arg(a, 2));
            return p;
        });
    });
}

// The same scheme for the pickers that can also delete. They are bound to DeletingPicker instead
// of DLGREFERENZ and add PSHLOESCHEN. Place and literature pickers have separate parents with an
// identical set of methods, which is why one loop defines both.
void register_deleting_picker_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        using D = DeletingPicker;
        // These two come first because the loop below names them as parents.
        for (const char* fm : {"DLGORTREFERENZ_FM", "DLGLITREFERENZ_FM"}) define_class(fm, "APPDIALOGWINDOW");
        for (const auto& [base, fm] : {std::pair{"DLGORTREFERENZ", "DLGORTREFERENZ_FM"},
                                       std::pair{"DLGLITREFERENZ", "DLGLITREFERENZ_FM"}})
            define_class(base, fm)
                .access<D>("OWNER", [](D& d, const Array&) { return Usual(d.OWNER()); })
                .method<D>("PSHOK", [](D& d, const Array&) { d.PSHOK(); })
                .method<D>("PSHABBRECHEN", [](D& d, const Array&) { d.PSHABBRECHEN(); })
                .method<D>("PSHINDEX", [](D& d, const Array&) { d.PSHINDEX(); })
                .method<D>("PSHLOESCHEN", [](D& d, const Array&) { d.PSHLOESCHEN(); })
                .method<D>("TBKEYHANDLER", [](D& d, const Array& a) { return key_handler_call(d, a); });
        define_class("DLGREFORT", "DLGORTREFERENZ").factory([](const Array& a) -> ObjectPtr {
            auto p = std::make_shared<DLGREFORT>(owner_arg(a));
            p->INIT(owner_arg(a), arg(a, 1));
            return p;
        });
        define_class("DLGREFLIT", "DLGLITREFERENZ").factory([](const Array& a) -> ObjectPtr {
            auto p = std::make_shared<DLGREFLIT>(owner_arg(a));
            // The fourth argument is optional: missing or no string, it becomes an empty string.
            p->INIT(owner_arg(a), arg(a, 1), arg(a, 2), arg(a, 3).is_string() ? arg(a, 3).str() : std::string());
            return p;
        });
    });
}

} // namespace kv
