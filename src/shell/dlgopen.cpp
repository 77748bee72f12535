#include "shell/dlgopen.h"

#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/directory.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {
const DIALOGTEMPLATE& open_template() {
    static const DIALOGTEMPLATE t{
        "dlgOpen_fm",
        216,
        141,
        {
            {100, "SINGLELINEEDIT", "", "SLEDATNAME", WS_TABSTOP | WS_BORDER, 8, 8, 144, 12},
            {101, "PUSHBUTTON", "OK", "PSHOK", WS_TABSTOP, 160, 8, 48, 14},
            {102, "LISTBOX", "", "LSTDBFNAME", static_cast<unsigned long>(LBS_NOTIFY | LBS_SORT), 8, 26, 144, 108},
            {103, "PUSHBUTTON", "Abbrechen", "PSHABBRUCH", WS_TABSTOP, 160, 26, 48, 14},
        }};
    return t;
}

// The default directory with the separator the program's paths expect after it.
std::string default_folder() {
    std::string d = runtime().default_dir;
    if (!d.empty() && d.back() != '\\' && d.back() != '/' && d.back() != ':') d += '\\';
    return d;
}
} // namespace

DLGOPEN_FM::DLGOPEN_FM(ObjectPtr owner, const std::string& group)
    : DIALOGWINDOW(owner, "dlgOpen_fm", true), cartgru_(group) {
    KV_ROUTINE("DLGOPEN_FM:INIT");
    // Members reached by name (the buttons\' methods) are known before the first click.
    register_shell_dialog_classes();
    CAPTION("Datei öffnen"_cp);
    all_ = build_from_template(*this, open_template());
    edit_ = built_control<SINGLELINEEDIT>(all_, 100);
    ok_ = built_control<PUSHBUTTON>(all_, 101);
    list_ = built_control<LISTBOX>(all_, 102);
    cancel_ = built_control<PUSHBUTTON>(all_, 103);
    if (list_) {
        VERZEICHNIS();
        for (const Usual& row : *adirectory_) list_->ADDITEM((*row.array())[0].str());
    }
    KEYHANDLING(true);
}

ArrayPtr DLGOPEN_FM::VERZEICHNIS() {
    const std::vector<std::string> names = list_directory(default_folder() + "Daten\\" + cartgru_ + "?????AV.DBF");
    adirectory_ = std::make_shared<Array>();
    long pos = 0;
    for (const std::string& n : names) adirectory_->push_back(Usual(Array{Usual(n), Usual(++pos)}));
    return adirectory_;
}

std::string DLGOPEN_FM::SLEDATNAME() const { return edit_ ? edit_->TEXTVALUE() : std::string(); }
void DLGOPEN_FM::SLEDATNAME(const std::string& text) {
    if (edit_) edit_->TEXTVALUE(text);
}

DLGOPEN::DLGOPEN(ObjectPtr owner, const std::string& group) : DLGOPEN_FM(owner, group) {}

void DLGOPEN::LISTBOXSELECT(CONTROLEVENT& e) {
    DLGOPEN_FM::LISTBOXSELECT(e);
    if (list_ && e.control == list_.get()) SLEDATNAME(list_->CURRENTITEM());
}

// A double click on an entry chooses it, as OK after selecting it would.
void DLGOPEN::LISTBOXCLICK(CONTROLEVENT& e) {
    DLGOPEN_FM::LISTBOXCLICK(e);
    if (!list_ || e.control != list_.get() || list_->CURRENTITEMNO() < 1) return;
    SLEDATNAME(list_->CURRENTITEM());
    if (ok_ && ok_->ISENABLED()) ok_->click();
}

void DLGOPEN::PSHOK() {
    KV_ROUTINE("DLGOPEN:PSHOK");
    const std::string text = SLEDATNAME();
    filename_ = text.empty() ? std::string() : default_folder() + "Daten\\" + text;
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
