// The dialog classes of the application core by name: the base and the
// feedback and progress dialogs built on it.
#include <mutex>

#include "core/dlgfeedback.h"
#include "core/dlgprogress.h"
#include "core/dlgwindow.h"
#include "platform/runtime/dispatch.h"

namespace kv {

// Makes the dialog classes known by name, so that they can be created and called with an Array of
// loosely typed arguments. Each define_class names a class and its parent, and the entries chained
// to it unpack the Array, convert the values and call the C++ object. Arguments may be missing:
// the lambdas test the size before they index and put null, an empty text, 0, false or an empty
// Usual in the gap. Parents are defined before the classes that name them, and this order should
// be kept.
void register_dialog_classes() {
    static std::once_flag once;
    // Later calls do nothing, and a call from another thread waits until the first has finished.
    // If the registration throws, the flag stays unset and the next call starts it again from the
    // top.
    std::call_once(once, [] {
        register_gui_classes();
        define_class("DLGWINDOW", "DIALOGWINDOW")
            .factory([](const Array& a) {
                // Owner, caption and a logical value, in this order. A call with owner and "X"
                // alone gives DLGWINDOW(owner, "X", false); the size test before a[2] keeps the
                // short Array from being read past its end.
                return std::make_shared<DLGWINDOW>(a.empty() ? nullptr : a[0].object(), a.size() > 1 ? a[1].str() : "",
                                                   a.size() > 2 && a[2].logic());
            })
            .method<DLGWINDOW>("CENTER", [](DLGWINDOW& d, const Array&) { d.CENTER(); })
            .method<DLGWINDOW>("ENDDIALOG", [](DLGWINDOW& d, const Array& a) {
                d.ENDDIALOG(a.empty() ? 0 : static_cast<long>(a[0].integer()));
            })
            .access<DLGWINDOW>("VALID", [](DLGWINDOW& d, const Array&) { return Usual(d.VALID()); })
            .assign<DLGWINDOW>("VALID", [](DLGWINDOW& d, const Array& a) { return Usual(d.VALID(!a.empty() && a[0].logic())); })
            .access<DLGWINDOW>("CURRENTCONTROL", [](DLGWINDOW& d, const Array&) { return d.CURRENTCONTROL(); })
            .assign<DLGWINDOW>("CURRENTCONTROL", [](DLGWINDOW& d, const Array& a) {
                return d.CURRENTCONTROL(a.empty() ? Usual() : a[0]);
            })
            .method<DLGWINDOW>("SETKEY", [](DLGWINDOW& d, const Array& a) {
                // The name SETKEY is registered twice: as a method that passes key and value on,
                // and below as an access that reads without arguments.
                d.SETKEY(a.empty() ? Usual() : a[0], a.size() > 1 ? a[1] : Usual());
            })
            .access<DLGWINDOW>("SETKEY", [](DLGWINDOW& d, const Array&) { return Usual(d.SETKEY()); });
        // Gets no factory or members here; it is the link in the chain of parents between
        // DLGFEEDBACK and DLGWINDOW.
        define_class("DLGFEEDBACK_FM", "DLGWINDOW");
        define_class("DLGFEEDBACK", "DLGFEEDBACK_FM")
            .factory([](const Array& a) { return std::make_shared<DLGFEEDBACK>(a.empty() ? nullptr : a[0].object()); })
            .method<DLGFEEDBACK>("PSHCANCEL", [](DLGFEEDBACK& d, const Array&) { d.PSHCANCEL(); })
            .method<DLGFEEDBACK>("ENDDIALOG", [](DLGFEEDBACK& d, const Array&) { d.ENDDIALOG(); })
            .method<DLGFEEDBACK>("UPDATETEXT", [](DLGFEEDBACK& d, const Array& a) {
                return Usual(d.UPDATETEXT(a.empty() ? std::string() : a[0].str()));
            })
            .method<DLGFEEDBACK>("UPDATEBAR", [](DLGFEEDBACK& d, const Array& a) {
                return Usual(d.UPDATEBAR(a.empty() ? 0.0 : a[0].num()));
            })
            .method<DLGFEEDBACK>("UPDATE", [](DLGFEEDBACK& d, const Array& a) {
                return Usual(d.UPDATE(a.empty() ? 0.0 : a[0].num(), a.size() > 1 ? a[1] : Usual()));
            })
            .access<DLGFEEDBACK>("CANCEL", [](DLGFEEDBACK& d, const Array&) { return Usual(d.CANCEL()); })
            .assign<DLGFEEDBACK>("CANCEL", [](DLGFEEDBACK& d, const Array& a) { d.CANCEL(!a.empty() && a[0].logic()); })
            .access<DLGFEEDBACK>("COUNT", [](DLGFEEDBACK& d, const Array&) { return Usual(static_cast<double>(d.COUNT())); })
            .assign<DLGFEEDBACK>("COUNT", [](DLGFEEDBACK& d, const Array& a) {
                return Usual(static_cast<double>(d.COUNT(a.empty() ? 0.0 : a[0].num())));
            })
            .access<DLGFEEDBACK>("PERCENT", [](DLGFEEDBACK& d, const Array&) { return Usual(d.PERCENT()); })
            .assign<DLGFEEDBACK>("PERCENT", [](DLGFEEDBACK& d, const Array& a) { return Usual(d.PERCENT(!a.empty() && a[0].logic())); });
        define_class("DLGPROGRESS_FM", "DLGWINDOW");
        define_class("DLGPROGRESS", "DLGPROGRESS_FM")
            .factory([](const Array& a) { return std::make_shared<DLGPROGRESS>(a.empty() ? nullptr : a[0].object()); })
            .method<DLGPROGRESS>("PSHCANCEL", [](DLGPROGRESS& d, const Array&) { d.PSHCANCEL(); })
            .method<DLGPROGRESS>("ENDDIALOG", [](DLGPROGRESS& d, const Array&) { d.ENDDIALOG(); });
    });
}

} // namespace kv
