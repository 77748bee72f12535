// The four shell dialogs by name, creatable with the owner.
#include <mutex>

#include "platform/runtime/dispatch.h"
#include "shell/dlgartgruppe.h"
#include "shell/dlgeinstell.h"
#include "shell/dlgneudatei.h"
#include "shell/dlgopen.h"
#include "shell/shelldialogs.h"

namespace kv {

namespace {
// A missing argument reads as an empty value, so a dialog can be created with fewer arguments than
// its factory looks at.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
// Looks at the type before taking the object: a missing argument or a text gives a null owner.
ObjectPtr owner_arg(const Array& a) { return arg(a, 0).is_object() ? arg(a, 0).object() : nullptr; }

// Each dialog is a pair: the _FM class comes first, then the class built on it, which alone gets
// the factory.
void register_all() {
    define_class("DLGARTGRUPPE_FM", "DIALOGWINDOW");
    define_class("DLGARTGRUPPE", "DLGARTGRUPPE_FM")
        .factory([](const Array& a) { return std::make_shared<DLGARTGRUPPE>(owner_arg(a)); })
        .access<DLGARTGRUPPE>("CARTGRU", [](DLGARTGRUPPE& d, const Array&) { return Usual(d.CARTGRU()); })
        .assign<DLGARTGRUPPE>("CARTGRU", [](DLGARTGRUPPE& d, const Array& a) { return Usual(d.CARTGRU(arg(a, 0).str())); })
        .method<DLGARTGRUPPE>("OKBUTTON", [](DLGARTGRUPPE& d, const Array&) { d.OKBUTTON(); })
        .method<DLGARTGRUPPE>("CANCELBUTTON", [](DLGARTGRUPPE& d, const Array&) { d.CANCELBUTTON(); });

    // These entries take a DLGOPEN_FM, so they serve the derived DLGOPEN too. The shell's
    // DTAARTNEU reads ADIRECTORY before it shows the dialog; when the array is empty, it destroys
    // the dialog unshown and offers to create a new file.
    define_class("DLGOPEN_FM", "DIALOGWINDOW")
        .access<DLGOPEN_FM>("CARTGRU", [](DLGOPEN_FM& d, const Array&) { return Usual(d.CARTGRU()); })
        .access<DLGOPEN_FM>("ADIRECTORY", [](DLGOPEN_FM& d, const Array&) { return Usual(d.ADIRECTORY()); })
        .method<DLGOPEN_FM>("VERZEICHNIS", [](DLGOPEN_FM& d, const Array&) { return Usual(d.VERZEICHNIS()); })
        .access<DLGOPEN_FM>("SLEDATNAME", [](DLGOPEN_FM& d, const Array&) { return Usual(d.SLEDATNAME()); })
        .assign<DLGOPEN_FM>("SLEDATNAME", [](DLGOPEN_FM& d, const Array& a) {
            // The setter's own result is not used; the caller gets back the value as it was sent,
            // not turned into text.
            d.SLEDATNAME(arg(a, 0).str());
            return arg(a, 0);
        });
    // Takes a second argument besides the owner, the species group as text: the shell sends its
    // CARTGRU, for instance "V". After SHOW it reads FILENAME, and an empty name ends the opening.
    define_class("DLGOPEN", "DLGOPEN_FM")
        .factory([](const Array& a) { return std::make_shared<DLGOPEN>(owner_arg(a), arg(a, 1).str()); })
        .access<DLGOPEN>("FILENAME", [](DLGOPEN& d, const Array&) { return Usual(d.FILENAME()); })
        .method<DLGOPEN>("PSHOK", [](DLGOPEN& d, const Array&) { d.PSHOK(); })
        .method<DLGOPEN>("PSHABBRUCH", [](DLGOPEN& d, const Array&) { d.PSHABBRUCH(); });

    define_class("DLGNEUDATEI_FM", "DIALOGWINDOW")
        .access<DLGNEUDATEI_FM>("SLENAMENEU", [](DLGNEUDATEI_FM& d, const Array&) { return Usual(d.SLENAMENEU()); })
        .assign<DLGNEUDATEI_FM>("SLENAMENEU", [](DLGNEUDATEI_FM& d, const Array& a) {
            d.SLENAMENEU(arg(a, 0).str());
            return arg(a, 0);
        });
    // FILENAME has no assign, so by name it can be read but not set.
    define_class("DLGNEUDATEI", "DLGNEUDATEI_FM")
        .factory([](const Array& a) { return std::make_shared<DLGNEUDATEI>(owner_arg(a)); })
        .access<DLGNEUDATEI>("FILENAME", [](DLGNEUDATEI& d, const Array&) { return Usual(d.FILENAME()); })
        .method<DLGNEUDATEI>("PSHOK", [](DLGNEUDATEI& d, const Array&) { d.PSHOK(); })
        .method<DLGNEUDATEI>("PSHABBRECHEN", [](DLGNEUDATEI& d, const Array&) { d.PSHABBRECHEN(); });

    // This pair stands on APPDIALOGWINDOW, unlike the other three, which stand on DIALOGWINDOW.
    define_class("DLGEINSTELL_FM", "APPDIALOGWINDOW");
    define_class("DLGEINSTELL", "DLGEINSTELL_FM")
        .factory([](const Array& a) { return std::make_shared<DLGEINSTELL>(owner_arg(a)); })
        .method<DLGEINSTELL>("PSHOK", [](DLGEINSTELL& d, const Array&) { d.PSHOK(); })
        .method<DLGEINSTELL>("PSHABBRECHEN", [](DLGEINSTELL& d, const Array&) { d.PSHABBRECHEN(); });
}
} // namespace

// register_shell_classes() calls this as its last step; the flag makes a further direct call
// harmless.
void register_shell_dialog_classes() {
    static std::once_flag once;
    std::call_once(once, register_all);
}

} // namespace kv
