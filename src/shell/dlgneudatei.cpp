#include "shell/dlgneudatei.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QWidget>

#include "platform/gui/drawing.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"

namespace kv {

bool fileset_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

NameEdit::NameEdit(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const HyperLabelPtr& hl)
    : SINGLELINEEDIT(owner, id, origin, size, style, hl) {
    PICTURE("!!!!!");
    // Text that reaches the field past the keys (the edit's own paste) is held to the same characters.
    if (QLineEdit* e = edit())
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9_]{0,5}")), e));
}

bool NameEdit::key_input(QKeyEvent* ke) {
    const QString text = ke->text();
    if (!(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !text.isEmpty() && text.at(0).unicode() >= 0x20 &&
        text.at(0).unicode() != 0x7F) {
        for (QChar ch : text)
            if (ch.unicode() > 0x7F || !fileset_name_char(static_cast<char>(ch.unicode()))) return true;
    }
    return SINGLELINEEDIT::key_input(ke);
}

namespace {
const DIALOGTEMPLATE& neudatei_template() {
    static const DIALOGTEMPLATE t{
        "dlgNeuDatei_fm",
        200,
        87,
        {
            {101, "PUSHBUTTON", "OK", "PSHOK", WS_TABSTOP, 30, 62, 50, 14},
            {102, "FIXEDTEXT", "Eingabe des Datei Namens max. 5 Zeichen ", "THEFIXEDTEXT1",
             static_cast<unsigned long>(SS_CENTER), 10, 38, 180, 10},
            {103, "PUSHBUTTON", "Abbrechen", "PSHABBRECHEN", WS_TABSTOP, 120, 62, 50, 14},
            {100, "SINGLELINEEDIT", "", "SLENAMENEU", WS_TABSTOP | WS_BORDER, 62, 12, 76, 16},
        }};
    return t;
}
} // namespace

DLGNEUDATEI_FM::DLGNEUDATEI_FM(ObjectPtr owner) : DIALOGWINDOW(owner, "dlgNeuDatei_fm", true) {
    KV_ROUTINE("DLGNEUDATEI_FM:INIT");
    // Members reached by name (the buttons\' methods) are known before the first click.
    register_shell_dialog_classes();
    HYPERLABEL(make_hyperlabel("DLGNEUDATEI", "Datei neu anlegen", {}, "DateiNeu"));
    CAPTION("Datei neu anlegen");
    const DIALOGTEMPLATE& t = neudatei_template();
    DIALOGTEMPLATE rest = t;
    rest.items.pop_back();
    all_ = build_from_template(*this, rest);
    ok_ = built_control<PUSHBUTTON>(all_, 101);
    // Return in the name field is "OK", as in the program's other dialogs.
    if (ok_) ok_->set_default(true);
    text_ = built_control<FIXEDTEXT>(all_, 102);
    cancel_ = built_control<PUSHBUTTON>(all_, 103);
    const TEMPLATEITEM* row = t.item(100);
    edit_ = make_from_item<NameEdit>(*this, t, 100, static_cast<long>(row->style),
                                     make_hyperlabel(row->name, row->text));
    if (edit_) {
        all_.push_back(edit_);
        auto font = std::make_shared<FONT>(0, 10, "Courier New");
        font->BOLD(true);
        edit_->FONT(font);
        // The name field comes first in the tab order (and takes the first focus), as in the template.
        place_control(*edit_, nullptr);
        // Only noted: the dialog gives it the focus when it becomes active.
        edit_->HANDLE()->setFocus(Qt::OtherFocusReason);
    }
}

std::string DLGNEUDATEI_FM::SLENAMENEU() const { return edit_ ? edit_->TEXTVALUE() : std::string(); }
void DLGNEUDATEI_FM::SLENAMENEU(const std::string& text) {
    if (edit_) edit_->TEXTVALUE(text);
}

DLGNEUDATEI::DLGNEUDATEI(ObjectPtr owner) : DLGNEUDATEI_FM(owner) {}

void DLGNEUDATEI::PSHOK() {
    KV_ROUTINE("DLGNEUDATEI:PSHOK");
    filename_ = SLENAMENEU();
    ENDDIALOG();
}

void DLGNEUDATEI::PSHABBRECHEN() {
    KV_ROUTINE("DLGNEUDATEI:PSHABBRECHEN");
    filename_.clear();
    ENDDIALOG();
}

void DLGNEUDATEI::HELPREQUEST(HELPREQUESTEVENT&) {
    if (ObjectPtr help = HELPDISPLAY()) try_send(*help, "SHOW", {Usual("DateiNeu")});
}

long DLGNEUDATEI::DISPATCH(EVENT& e) {
    if (cancel_by_escape(*this, e, cancel_.get())) return EVENTRETURNVALUE;
    return DLGNEUDATEI_FM::DISPATCH(e);
}

} // namespace kv
