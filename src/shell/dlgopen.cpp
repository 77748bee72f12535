#include "shell/dlgopen.h"

#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/directory.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"

namespace kv {

DLGOPEN_FM::DLGOPEN_FM(ObjectPtr owner, const std::string& group)
    : FileListDialog(owner, "dlgOpen_fm", group) {
    KV_ROUTINE("DLGOPEN_FM:INIT");
    // Members reached by name (the buttons\' methods) are known before the first click.
    register_shell_dialog_classes();
    build_picker("Datei öffnen"_cp);
    if (list_) {
        VERZEICHNIS();
        for (const Usual& row : *adirectory_) list_->ADDITEM((*row.array())[0].str());
    }
    KEYHANDLING(true);
}

ArrayPtr DLGOPEN_FM::VERZEICHNIS() {
    const std::vector<std::string> names = list_directory(GETDEFAULT() + "Daten\\" + cartgru_ + "?????AV.DBF");
    adirectory_ = std::make_shared<Array>();
    long pos = 0;
    for (const std::string& n : names) adirectory_->push_back(Usual(Array{Usual(n), Usual(++pos)}));
    return adirectory_;
}

DLGOPEN::DLGOPEN(ObjectPtr owner, const std::string& group) : DLGOPEN_FM(owner, group) {}

void DLGOPEN::LISTBOXSELECT(CONTROLEVENT& e) {
    DLGOPEN_FM::LISTBOXSELECT(e);
    take_selection(e);
}

// A double click on an entry chooses it, as OK after selecting it would.
void DLGOPEN::LISTBOXCLICK(CONTROLEVENT& e) {
    DLGOPEN_FM::LISTBOXCLICK(e);
    if (!list_ || e.control != list_.get() || list_->CURRENTITEMNO() < 1) return;
    SLEDATNAME(list_->CURRENTITEM());
    if (ok_ && ok_->ISENABLED()) ok_->click();
}

namespace {
// A set's name typed without ".DBF" names its table, and a name the listing
// holds in another case is taken in the listing's spelling.
std::string typed_file(const std::string& typed, const Array& listing) {
    std::string text = ALLTRIM(typed);
    if (text.empty()) return text;
    if (path_ext(text).empty()) text += ".DBF";
    for (const Usual& row : listing) {
        const std::string listed = (*row.array())[0].str();
        if (UPPER(listed) == UPPER(text)) return listed;
    }
    return text;
}
} // namespace

void DLGOPEN::PSHOK() {
    KV_ROUTINE("DLGOPEN:PSHOK");
    const std::string text = typed_file(SLEDATNAME(), *adirectory_);
    filename_ = text.empty() ? std::string() : GETDEFAULT() + "Daten\\" + text;
    ENDDIALOG();
}

void DLGOPEN::PSHABBRUCH() {
    KV_ROUTINE("DLGOPEN:PSHABBRUCH");
    filename_.clear();
    ENDDIALOG();
}

long DLGOPEN::DISPATCH(EVENT& e) {
    if (cancel_by_escape(*this, e, cancel_.get())) return EVENTRETURNVALUE;
    // The template has no default button: Return in the edit or the list is OK.
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 && e.WPARAM() == IDOK) {
        if (ok_ && ok_->ISENABLED()) ok_->click();
        return EVENTRETURNVALUE;
    }
    return DLGOPEN_FM::DISPATCH(e);
}

} // namespace kv
