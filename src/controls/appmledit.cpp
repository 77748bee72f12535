/*
 * Keeps a multi-line text in step with one field of a server record. SETSRVID__ takes the field
 * position, record number and original text, and CHECKSRVID__ reads the text again once the record
 * number differs. An editing key runs one of the two before it reaches the text and then sets the
 * modified flag, without which GATHER__ writes nothing; UNDO goes back to the original text.
 */
#include "controls/appmledit.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

#include "core/commanderrors.h"
#include "platform/gui/datawindow.h"

namespace kv {

void APPMLEDIT::SERVER(std::shared_ptr<DATASERVER> server) {
    if (!server) {
        MULTILINEEDIT::SERVER(nullptr);
        return;
    }
    const Symbol name = bound_name();
    // A null name counts as position 0, and without a positive position the present link stays as
    // it is.
    const long pos = name.null() ? 0 : server->FIELDPOS(Usual(name));
    if (pos <= 0) return;
    LINKDF(server, pos);
    VALUE(server->FIELDGET(Usual(pos)));
}

void APPMLEDIT::SETSRVID__() {
    const auto server = SERVER();
    // Without a server the control's own value becomes the original text, so UNDO still has
    // something to restore.
    if (!server) {
        const Usual v = VALUE();
        if (v.is_string()) original_ = v.str();
        return;
    }
    NSRVFIELDPOS = server->FIELDPOS(Usual(bound_name()));
    auto* db = dynamic_cast<DBSERVER*>(server.get());
    NSRVRECNO = db ? static_cast<uint32_t>(db->RECNO()) : 0;
    const Usual text = NSRVFIELDPOS > 0 ? server->FIELDGET(Usual(NSRVFIELDPOS)) : Usual();
    original_ = text.is_string() ? text.str() : std::string();
    VALUE(Usual(original_));
}

void APPMLEDIT::CHECKSRVID__() {
    const auto server = SERVER();
    auto* db = dynamic_cast<DBSERVER*>(server.get());
    // Only a database server has a record number to compare; on the same record the text on screen
    // is left alone.
    if (!db || NSRVFIELDPOS == 0 || static_cast<uint32_t>(db->RECNO()) == NSRVRECNO) return;
    NSRVRECNO = static_cast<uint32_t>(db->RECNO());
    const Usual text = db->FIELDGET(Usual(NSRVFIELDPOS));
    original_ = text.is_string() ? text.str() : std::string();
    VALUE(Usual(original_));
}

void APPMLEDIT::SCATTER__() {
    if (!SERVER()) return;
    if (NSRVFIELDPOS == 0) SETSRVID__();
    else CHECKSRVID__();
}

bool APPMLEDIT::GATHER__() {
    const auto server = SERVER();
    if (!modified_ || !server || NSRVFIELDPOS == 0) return true;
    auto* db = dynamic_cast<DBSERVER*>(server.get());
    long locked = 0;
    // A lock already held stays the caller's: locked remains 0, and the commit and unlock below
    // are left out.
    if (db && !ISRECORDLOCKED(*db)) {
        if (!LOCKRECORDWITHRETRY(*db, true, false)) return false;
        locked = db->RECNO();
    }
    server->FIELDPUT(Usual(NSRVFIELDPOS), Usual(TEXTVALUE()));
    MODIFIED(false);
    VALUECHANGED(false);
    if (locked) {
        // The record this call locked is released, whatever record the text came from.
        // A text the table cannot take is said in one box; it stays for the next write.
        CommandErrors errors(owner(), "Speichern");
        const bool written = db->COMMIT();
        db->UNLOCK(Usual(locked));
        if (!written) {
            modified_ = true;
            return false;
        }
    }
    return true;
}

void APPMLEDIT::UNDO() {
    modified_ = false;
    if (dynamic_cast<DATAWINDOW*>(owner())) VALUE(Usual(original_));
    else TEXTVALUE(original_);
}

void APPMLEDIT::editing_key() {
    // This runs before the key takes effect, so a text read again from a moved record is what the
    // key then edits.
    if (original_.empty() && NSRVFIELDPOS == 0) SETSRVID__();
    else CHECKSRVID__();
    modified_ = true;
    WINDOW* o = owner();
    if (o && has_method(*o, "EDITMODIFIED")) send(*o, "EDITMODIFIED", {Usual(weak_from_this().lock())});
}

void APPMLEDIT::KEYDOWN(KEYEVENT& e) {
    // Backspace and Delete edit on key-down; typed characters come as WM_CHAR (see DISPATCH).
    if (!e.ctrl && !e.alt && (e.KEYCODE() == VK_BACK || e.KEYCODE() == VK_DELETE)) editing_key();
    MULTILINEEDIT::KEYDOWN(e);
}

long APPMLEDIT::DISPATCH(EVENT& e) {
    if (help_request(e)) return 1;
    const unsigned msg = e.MESSAGE();
    const unsigned long key = e.WPARAM();
    // Return and Tab characters end here, so they do not enter the text by this path.
    if (msg == WM_CHAR && (key == VK_RETURN || key == VK_TAB)) {
        EVENTRETURNVALUE = 1;
        return 1;
    }
    // A typed character is an editing key before it reaches the text.
    if (msg == WM_CHAR && key >= 32 && key <= 255) editing_key();
    if (msg == WM_KEYUP && (key == VK_RETURN || key == VK_TAB) && CONTROLKEYNAVIGATION(*this, e)) {
        EVENTRETURNVALUE = 1;
        return 1;
    }
    return MULTILINEEDIT::DISPATCH(e);
}

void APPMLEDIT::SETFOCUS() {
    // Focus that arrives while Return is still held down is reported to an owner that has this
    // assign.
    WINDOW* o = owner();
    if (o && ENABLERETURNKEY() && key_down(VK_RETURN) && has_assign(*o, "__LNORETURNEVAL"))
        ivar_put(*o, "__LNORETURNEVAL", Usual(true));
    MULTILINEEDIT::SETFOCUS();
}

void APPMLEDIT::RESIZEENABLE(bool on) {
    const ObjectPtr self = weak_from_this().lock();
    visit_form(owner(), [&](auto& form) { form.REGISTERRESIZECTRL(self, Usual(), Usual(on)); });
}

bool APPMLEDIT::key_input(QKeyEvent* ke) {
    // Ctrl with Alt also held does not count as Ctrl+Return.
    const bool ctrl_only = (ke->modifiers() & Qt::ControlModifier) && !(ke->modifiers() & Qt::AltModifier);
    if (ctrl_only && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
        // A read-only text stays unchanged, but the key is still consumed.
        if (auto* e = edit(); e && !e->isReadOnly()) e->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    // Plain Return and Tab act on their key-up only (a key without its character comes here).
    const bool plain = !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const int k = ke->key();
    if (plain && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab || k == Qt::Key_Backtab)) return true;
    return MULTILINEEDIT::key_input(ke);
}

} // namespace kv
