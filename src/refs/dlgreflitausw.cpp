/*
 * Lets the user pick a data file from a list and keeps its full path. Each derived constructor
 * calls VERZEICHNIS, which passes its own file pattern to fill; that reads the folder into
 * adirectory_ and copies the names to the list box. Ok turns the selected name into filename_,
 * cancel leaves filename_ as it was, and both empty the name list before ending the dialog.
 * Callers therefore read FILENAME afterwards, where empty means no file. The classes are also
 * registered by name, so they can be created and driven through the runtime.
 */
#include "refs/dlgreflitausw.h"

#include <algorithm>
#include <mutex>

#include "core/globals.h"
#include "platform/gui/control.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/directory.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// The data directory's "Daten" folder, with the separator after it.
std::string daten_folder() {
    // A separator is added only when the path lacks one: "C:\App" and "C:\App\" both give
    // "C:\App\Daten\". An empty or non-string DATENPATH gives the relative "Daten\".
    std::string d = GETGLOBAL("DATENPATH").is_string() ? GETGLOBAL("DATENPATH").str() : std::string();
    if (!d.empty() && d.back() != '\\' && d.back() != '/') d += '\\';
    return d + "Daten\\";
}

// Missing trailing arguments read as NIL instead of running past the end of the array.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

} // namespace

DLGREFAUSW_FM::DLGREFAUSW_FM(ObjectPtr owner, const std::string& group)
    : FileListDialog(owner, "dlgRefAusw_fm", group) {
    KV_ROUTINE("DLGREFAUSW_FM:INIT");
    register_literature_picker_classes();
    // Must be done before a derived constructor calls VERZEICHNIS, because fill writes to the list
    // box.
    build_picker("Referenzdatei auswählen"_cp);
    KEYHANDLING(true);
}

void DLGREFAUSW_FM::fill(const std::string& pattern, const std::string& leave_out) {
    const std::vector<std::string> names = list_directory(daten_folder() + cartgru_ + pattern);
    if (!names.empty()) {
        adirectory_.clear();
        for (const std::string& n : names)
            if (leave_out.empty() || n != leave_out) adirectory_.push_back(Usual(n));
    }
    // Without a list box the names are still there in adirectory_.
    if (!list_) return;
    list_->CLEAR();
    for (const Usual& n : adirectory_) list_->ADDITEM(n.str());
}

void DLGREFAUSW_FM::LISTBOXSELECT(CONTROLEVENT& e) {
    FileListDialog::LISTBOXSELECT(e);
    take_selection(e);
}

void DLGREFAUSW_FM::PSHOK() {
    KV_ROUTINE("DLGREFLITAUSW:PSHOK");
    const std::string text = SLEDATNAME();
    // With nothing selected the path stays empty; the folder alone would look like a chosen file.
    filename_ = text.empty() ? std::string() : daten_folder() + text;
    adirectory_.clear();
    ENDDIALOG();
}

void DLGREFAUSW_FM::PSHABBRUCH() {
    KV_ROUTINE("DLGREFLITAUSW:PSHABBRUCH");
    adirectory_.clear();
    ENDDIALOG();
}

long DLGREFAUSW_FM::DISPATCH(EVENT& e) {
    // Escape is the cancel button.
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 && e.WPARAM() == IDCANCEL && cancel_) {
        // Goes through the button so that Escape and a click take the same path. While the button
        // is disabled, Escape is swallowed and the dialog stays open.
        if (cancel_->ISENABLED()) cancel_->click();
        return EVENTRETURNVALUE;
    }
    return DIALOGWINDOW::DISPATCH(e);
}

DLGREFLITAUSW::DLGREFLITAUSW(ObjectPtr owner, const std::string& group) : DLGREFAUSW_FM(std::move(owner), group) {
    // Called here and not in the base constructor, because the pattern belongs to this class.
    VERZEICHNIS();
    CAPTION("Literaturquellen");
}

const Array& DLGREFLITAUSW::VERZEICHNIS() {
    fill("?????LI.DBF");
    return adirectory_;
}

DLGREFAUSW::DLGREFAUSW(ObjectPtr owner, const std::string& group, const std::string& leave_out)
    : DLGREFAUSW_FM(std::move(owner), group), leave_out_(leave_out) {
    VERZEICHNIS();
}

const Array& DLGREFAUSW::VERZEICHNIS() {
    fill("?????RL.DBF", leave_out_);
    return adirectory_;
}

void register_literature_picker_classes() {
    static std::once_flag once;
    // Each dialog constructor comes through here, so the definitions are guarded to run once.
    std::call_once(once, [] {
        // The shared members are defined on the base name and no factory is given; the two derived
        // classes below add their own factory and VERZEICHNIS.
        define_class("DLGREFAUSW_FM", "DIALOGWINDOW")
            .access<DLGREFAUSW_FM>("ADIRECTORY", [](DLGREFAUSW_FM& d, const Array&) { return Usual(d.ADIRECTORY()); })
            .access<DLGREFAUSW_FM>("FILENAME", [](DLGREFAUSW_FM& d, const Array&) { return Usual(d.FILENAME()); })
            .access<DLGREFAUSW_FM>("CARTGRU", [](DLGREFAUSW_FM& d, const Array&) { return Usual(d.CARTGRU()); })
            .access<DLGREFAUSW_FM>("SLEDATNAME", [](DLGREFAUSW_FM& d, const Array&) { return Usual(d.SLEDATNAME()); })
            .assign<DLGREFAUSW_FM>("SLEDATNAME",
                                   [](DLGREFAUSW_FM& d, const Array& a) { d.SLEDATNAME(arg(a, 0).str()); })
            .method<DLGREFAUSW_FM>("PSHOK", [](DLGREFAUSW_FM& d, const Array&) { d.PSHOK(); })
            .method<DLGREFAUSW_FM>("PSHABBRUCH", [](DLGREFAUSW_FM& d, const Array&) { d.PSHABBRUCH(); });
        define_class("DLGREFLITAUSW", "DLGREFAUSW_FM")
            .factory([](const Array& a) -> ObjectPtr {
                // A group that is missing or not a string becomes empty, and the pattern then
                // starts without a group code.
                return std::make_shared<DLGREFLITAUSW>(arg(a, 0).object(), arg(a, 1).is_string() ? arg(a, 1).str() : "");
            })
            .method<DLGREFLITAUSW>("VERZEICHNIS", [](DLGREFLITAUSW& d, const Array&) { return Usual(d.VERZEICHNIS()); });
        define_class("DLGREFAUSW", "DLGREFAUSW_FM")
            .factory([](const Array& a) -> ObjectPtr {
                return std::make_shared<DLGREFAUSW>(arg(a, 0).object(), arg(a, 1).is_string() ? arg(a, 1).str() : "",
                                                    arg(a, 2).is_string() ? arg(a, 2).str() : "");
            })
            .method<DLGREFAUSW>("VERZEICHNIS", [](DLGREFAUSW& d, const Array&) { return Usual(d.VERZEICHNIS()); });
    });
}

} // namespace kv
