// The entry form's record life: new, change, abandon, save (with or without
// carry-over), delete and close, and the two modes with their buttons and menus.
#include <QApplication>
#include <QWidget>

#include "core/commanderrors.h"
#include "core/menuhelpers.h"
#include "data/dbnest.h"
#include "data/mydbserver.h"
#include "forms/fwfunctions.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "records/dtaartneu.h"
#include "records/recorddelete.h"

namespace kv {

namespace {

bool card_flag(const ObjectPtr& card, const char* name) {
    return card && has_access(*card, name) && ivar_get(*card, name).logic();
}

void set_card_flag(const ObjectPtr& card, const char* name, bool on) {
    if (card && has_assign(*card, name)) ivar_put(*card, name, Usual(on));
}

// The items of a menu named in a list, enabled or disabled.
void switch_items(const std::shared_ptr<kv::MENU>& menu, bool on, const ArrayPtr& list) {
    if (menu) MENUENABLEALL(menu, Usual(on), Usual(list));
}

} // namespace

// ---------------------------------------------------------------- modes

DTAARTNEU& DTAARTNEU::SETBUTTON(bool read_buttons) {
    for (const Usual& p : abuttons_) {
        if (!p.is_array() || p.array()->size() < 2) continue;
        const bool flag = (*p.array())[1].logic();
        enable_button((*p.array())[0].str().c_str(), read_buttons ? flag : !flag);
    }
    return *this;
}

namespace {
// The base switches every non-edit control; the form's buttons follow their
// own rules (SETBUTTON, "&Brutvogel", "...."), the texts and frames stay enabled.
struct KeepButtons {
    explicit KeepButtons(DTAARTNEU_FM& f) : form(f) {
        for (CONTROL* c : form.controls())
            if (c->is_instance_of("PUSHBUTTON")) states.emplace_back(c, c->ISENABLED());
    }
    ~KeepButtons() {
        for (auto& [c, on] : states) {
            if (on) c->ENABLE();
            else c->DISABLE();
        }
        for (CONTROL* c : form.controls())
            if (c->is_instance_of("FIXEDTEXT") || c->is_instance_of("GROUPBOX")) c->ENABLE();
    }
    DTAARTNEU_FM& form;
    std::vector<std::pair<CONTROL*, bool>> states;
};
} // namespace

DTAARTNEU& DTAARTNEU::SETREADWRITE() {
    KV_ROUTINE("DTAARTNEU:SETREADWRITE");
    date_refused_ = false;
    {
        KeepButtons keep(*this);
        DTAABSTRACT::SETREADWRITE();
    }
    // The species code and texts are filled by the form, never typed.
    for (std::size_t i = 26; i < 29 && i < edits_.size(); ++i)
        if (auto* e = dynamic_cast<SINGLELINEEDIT*>(edits_[i])) e->READONLY(true);
    switch_items(CONTEXTMENU(), true, akontextitems_);
    if (CONTROL* c = control("ORTSNAME")) switch_items(c->CONTEXTMENU(), true, aortitems_);
    if (CONTROL* c = control("BEOBACHT")) switch_items(c->CONTEXTMENU(), true, aadritems_);
    if (CONTROL* c = control("LIT")) switch_items(c->CONTEXTMENU(), true, alititems_);
    return *this;
}

DTAARTNEU& DTAARTNEU::SETREADONLY() {
    KV_ROUTINE("DTAARTNEU:SETREADONLY");
    {
        KeepButtons keep(*this);
        DTAABSTRACT::SETREADONLY();
    }
    switch_items(CONTEXTMENU(), false, akontextitems_);
    if (CONTROL* c = control("ORTSNAME")) switch_items(c->CONTEXTMENU(), false, aortitems_);
    if (CONTROL* c = control("BEOBACHT")) switch_items(c->CONTEXTMENU(), false, aadritems_);
    if (CONTROL* c = control("LIT")) switch_items(c->CONTEXTMENU(), false, alititems_);
    return *this;
}

void DTAARTNEU::label_change_item(bool editing) {
    if (ObjectPtr s = shell())
        try_send(*s, "SETMENUITEM",
                 {Usual(14968), Usual(),
                  Usual(editing ? std::string("&Abbrechen") : "&Ändern"_cp),
                  Usual(editing ? std::string("Bearbeitung abbrechen") : std::string("Datensatz ändern"_cp))});
}

// ---------------------------------------------------------------- new and change

DTAARTNEU& DTAARTNEU::PSHNEU() {
    KV_ROUTINE("DTAARTNEU:PSHNEU");
    auto server = melvos();
    if (!server || !lreadmode_) return *this;
    SETREADWRITE();
    server->APPEND();
    if (CONTROL* c = control("SLEARTBEZ")) c->SETFOCUS();
    if (CONTROL* b = control("PSHAENDERN")) b->CAPTION("&Abbrechen");
    if (cartgruppe_ == "V") enable_button("PSHBRUTVOGEL", true);
    restrict_shell_menu(aeditmenu_);
    label_change_item(true);
    SETBUTTON(false);
    lreadmode_ = false;
    leditmode_ = true;
    nest_changing_ = false;
    return *this;
}

DTAARTNEU& DTAARTNEU::PSHAENDERN() {
    KV_ROUTINE("DTAARTNEU:PSHAENDERN");
    auto server = melvos();
    if (!server) return *this;
    if (lreadmode_) {
        if (!server->RECORDLOCK()) return *this;
        SETREADWRITE();
        if (CONTROL* c = control("SLEARTBEZ")) c->SETFOCUS();
        server->EDITREC();
        restrict_shell_menu(aeditmenu_);
        label_change_item(true);
        if (CONTROL* b = control("PSHAENDERN")) b->CAPTION("&Abbrechen");
        if (cartgruppe_ == "V") enable_button("PSHBRUTVOGEL", true);
        SETBUTTON(false);
        lreadmode_ = false;
        leditmode_ = true;
        nest_changing_ = false;
        return *this;
    }
    // Abandoning: the typed values are not written (the focus change of the
    // edit left must not write them either).
    if (CONTROL* c = CURRENTCONTROL()) c->MODIFIED(false);
    if (server->ISPENDINGAPPEND()) server->CANCEL();
    else server->UNDOALL();
    if (cartgruppe_ == "V") {
        ObjectPtr card = nest_card();
        if (card_flag(card, "LAPPEND")) set_card_flag(card, "LAPPEND", false);
        if (auto nest = nest_server()) {
            if (nest->ISPENDINGAPPEND()) {
                nest->CANCEL();
            } else if (nest_changing_) {
                nest->UNDOALL();
                // The card's lock goes with its undo, not only the find record's.
                nest->RECORDUNLOCK();
            }
        }
    }
    nest_changing_ = false;
    server->RECORDUNLOCK();
    if (cartgruppe_ == "V") enable_button("PSHBRUTVOGEL", true);
    if (CONTROL* b = control("PSHAENDERN")) b->CAPTION("&Ändern"_cp);
    SETBUTTON(true);
    restrict_shell_menu(adtamenu_);
    label_change_item(false);
    lreadmode_ = true;
    leditmode_ = false;
    enable_button("PSHGEMEINDE", false);
    SETREADONLY();
    card_follows_find();
    REFWINDOW();
    show_record_number();
    focus_first_field();
    return *this;
}

// ---------------------------------------------------------------- saving

bool DTAARTNEU::commit_with_reuse(MYDBSERVER& s) {
    const long order = s.INDEXORD();
    const bool pending = s.ISPENDINGAPPEND();
    // A new record takes the place of a deleted one, which the order GELOES
    // finds; the commit locks the one it takes. A change keeps its order: a
    // view of the table would read the record again after the order's
    // change, over a change that could not be written.
    if (pending) s.SETORDER(Usual("GELOES"));
    else if (!s.EOF_()) s.RLOCK();
    const bool changed = s.unsaved_change().recno != 0;
    return s.commit_keeping([&](bool saved) {
        // A change that could not be written stays with the user, locked, for the next save.
        if (saved || !changed) s.UNLOCK();
        if (pending) s.SETORDER(Usual(order));
    });
}

bool DTAARTNEU::commit_card_and_find(MYDBSERVER& nest, MYDBSERVER& find) {
    nest.hold_save();
    // "abgebrochen" holds for both: the card goes back when its find is not written.
    if (!commit_with_reuse(nest) || !commit_with_reuse(find)) {
        nest.take_back_save();
        return false;
    }
    nest.release_save();
    return true;
}

bool DTAARTNEU::species_given() {
    auto server = melvos();
    if (!server || !ALLTRIM(server->FIELDGET(Usual("ART")).str()).empty()) return true;
    message_box(this, "Speichern", "Sie haben keine Art ausgewählt!"_cp, MB_OK | MB_ICONSTOP);
    if (CONTROL* c = control("SLEARTBEZ")) c->SETFOCUS();
    return false;
}

bool DTAARTNEU::save_record() {
    auto server = melvos();
    if (!server) return false;
    // A record the table cannot take (a full disk) is said in one box; the
    // form stays in edit mode with what was typed.
    CommandErrors errors(this, "Speichern");
    // A find without a species is no find: nothing is written.
    if (!species_given()) return false;
    // A date its check refused is never saved: the form stays with it as typed.
    if (date_refused_ && !DATUMVALID()) return false;
    // A value its check refused is never left out silently: the user is sent to it.
    if (CONTROL* failed = failed_control(true)) {
        failed->SETFOCUS();
        return false;
    }
    if (cartgruppe_ == "V") {
        ObjectPtr card = nest_card();
        // A date of the card that reads as none is not dropped: the card shows it, open for changes.
        if (auto* w = dynamic_cast<DATAWINDOW*>(card.get()))
            if (CONTROL* failed = w->failed_control()) {
                PSHBRUTVOGEL();
                failed->SETFOCUS();
                return false;
            }
        auto nest = std::dynamic_pointer_cast<DBNEST>(nest_server());
        if (nest && card_flag(card, "LAPPEND")) {
            // The number is drawn under the table's append lock and both
            // records are written inside it, so no other save takes it.
            return nest->draw_refnr([&](long refnr) {
                server->FIELDPUT(Usual("REFNR"), Usual(refnr));
                nest->FIELDPUT(Usual("REFNR"), Usual(refnr));
                if (!commit_card_and_find(*nest, *server)) return false;
                set_card_flag(card, "LAPPEND", false);
                show_card_number(card, refnr);
                return true;
            });
        }
        if (nest) return commit_card_and_find(*nest, *server);
    }
    return commit_with_reuse(*server);
}

void DTAARTNEU::leave_edit_for_save() {
    // The edit being typed in loses the focus to the record number, so
    // that its check and its write run before anything is saved.
    CONTROL* current = CURRENTCONTROL();
    if (CONTROL* number = control("SATZNUM"); number && number->HANDLE()) {
        QWidget* w = number->HANDLE();
        w->setFocusPolicy(Qt::ClickFocus);
        w->setFocus(Qt::OtherFocusReason);
    }
    // An inactive window gets no focus events: the edit that was current is
    // written here then (the record number is current by now).
    DOVALIDATE__(current);
}

void DTAARTNEU::focus_first_field() {
    // Never a read-only field: in read mode every field is, and "&Neu" takes the focus.
    auto usable = [](CONTROL* c, bool tab_stop) {
        QWidget* w = c ? c->HANDLE() : nullptr;
        return w && w->isEnabled() && !w->isHidden() && (!tab_stop || (w->focusPolicy() & Qt::TabFocus)) &&
               !w->property("readOnly").toBool();
    };
    const std::vector<CONTROL*>& fields = lreadmode_ ? controls() : edits_;
    if (CONTROL* b = control("PSHNEU"); lreadmode_ && usable(b, false)) return b->SETFOCUS();
    for (CONTROL* c : fields)
        if (usable(c, true)) return c->SETFOCUS();
}

DTAARTNEU& DTAARTNEU::PSHSPEICHERN() {
    KV_ROUTINE("DTAARTNEU:PSHSPEICHERN");
    if (lreadmode_) return *this;
    leave_edit_for_save();
    // A record the server could not write stays in edit mode with what was typed.
    if (!save_record()) return *this;
    nest_changing_ = false;
    if (auto server = melvos()) {
        const Usual view = shell_access("OARTBROW");
        if (view.is_object() && view.object() && has_access(*view.object(), "OTBROWSE")) {
            const Usual grid = ivar_get(*view.object(), "OTBROWSE");
            if (grid.is_object() && grid.object())
                try_send(*grid.object(), "SETVSCROLLRANGE", {Usual(1), Usual(server->LASTREC())});
        }
    }
    SETREADONLY();
    card_follows_find();
    lreadmode_ = true;
    leditmode_ = false;
    restrict_shell_menu(adtamenu_);
    label_change_item(false);
    if (CONTROL* b = control("PSHAENDERN")) b->CAPTION("&Ändern"_cp);
    enable_button("PSHGEMEINDE", false);
    SETBUTTON(true);
    REFWINDOW();
    show_record_number();
    SETFOCUS();
    focus_first_field();
    return *this;
}

DTAARTNEU& DTAARTNEU::SPEICHOHNEUEBER() {
    KV_ROUTINE("DTAARTNEU:SPEICHOHNEUEBER");
    auto server = melvos();
    if (READONLY() || !server) return *this;
    leave_edit_for_save();
    if (!save_record()) return *this;
    nest_changing_ = false;
    server->APPEND();
    card_follows_find();
    if (CONTROL* c = control("SLEARTBEZ")) c->SETFOCUS();
    if (cartgruppe_ == "V") enable_button("PSHBRUTVOGEL", true);
    return *this;
}

DTAARTNEU& DTAARTNEU::SPEICHUEBERNAHME() {
    KV_ROUTINE("DTAARTNEU:SPEICHUEBERNAHME");
    auto server = melvos();
    if (READONLY() || !server) return *this;
    leave_edit_for_save();
    // {key, value, taken} per flag; an edit fills the first carried entry of its name.
    struct Entry {
        Symbol key;
        bool carried;
        bool taken = false;
        Usual value;
    };
    std::vector<Entry> list;
    for (const Usual& p : afelder_) {
        if (!p.is_array() || p.array()->size() < 2) continue;
        list.push_back({Symbol((*p.array())[0].str()), (*p.array())[1].str() == "True", false, Usual()});
    }
    auto entry_of = [&](const CONTROL& c) -> Entry* {
        for (Entry& e : list)
            if (e.carried && e.key == c.NAMESYM()) return &e;
        return nullptr;
    };
    for (CONTROL* c : edits_)
        if (Entry* e = entry_of(*c)) {
            e->value = c->VALUE();
            e->taken = true;
        }
    if (!save_record()) return *this;
    nest_changing_ = false;
    server->APPEND();
    card_follows_find();
    if (CONTROL* c = control("SLEARTBEZ")) c->SETFOCUS();
    for (CONTROL* c : edits_) {
        Entry* e = entry_of(*c);
        if (!e || !e->taken) continue;
        // Given back as if typed: the value goes into the new record's buffer.
        if (c->SERVER()) server->FIELDPUT(Usual(field_name_of(*c).name()), e->value);
        else c->VALUE(e->value);
    }
    REFWINDOW();
    if (cartgruppe_ == "V") enable_button("PSHBRUTVOGEL", true);
    return *this;
}

// ---------------------------------------------------------------- delete and close

DTAARTNEU& DTAARTNEU::PSHLOESCHEN() {
    KV_ROUTINE("DTAARTNEU:PSHLOESCHEN");
    auto server = melvos();
    if (!server) return *this;
    if (!delete_find_record_asked(this, *server)) return *this;
    CommandErrors errors(this, "Löschen"_cp);
    delete_find_record(*server, cartgruppe_ == "V", [this] { return nest_server(); });
    return *this;
}

bool DTAARTNEU::settle_pending_change() {
    auto keep = weak_from_this().lock();
    // An edit in a cell of the table view is the set's too: stored, or the set stays open with it.
    const Usual view = shell_access("OARTBROW");
    if (auto* w = view.is_object() ? dynamic_cast<WINDOW*>(view.object().get()) : nullptr;
        w && w != this && w->is_open() && !w->settle_pending_change())
        return false;
    if (!leditmode_) return true;
    return settle_change(
        this,
        [this] {
            // The field being left is checked first: a failed check keeps the entry with the user.
            check_failed_ = false;
            leave_edit_for_save();
            if (check_failed_) return false;
            PSHSPEICHERN();
            return !leditmode_;
        },
        [this] { PSHAENDERN(); });
}

void DTAARTNEU::discard_pending_change() {
    auto keep = weak_from_this().lock();
    if (leditmode_) PSHAENDERN();
}

DTAARTNEU& DTAARTNEU::PSHENDE() {
    KV_ROUTINE("DTAARTNEU:PSHENDE");
    end_window(true);
    return *this;
}

} // namespace kv
