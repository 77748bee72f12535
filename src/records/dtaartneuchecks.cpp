// The entry form's code-list field checks and its date check.
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <string_view>

#include "data/mydbserver.h"
#include "platform/gui/control.h"
#include "platform/gui/eventloop.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "records/datetexts.h"
#include "records/codelookups.h"
#include "records/dtaartneu.h"
#include "refs/dlgrefcodes.h"

namespace kv {

namespace {

// Cut or padded with blanks to a width.
std::string fitted(const std::string& text, long width) { return PADR(text, width); }

} // namespace

void DTAARTNEU::put_edit_value(const char* name, const std::string& value) { put_edit_value(name, Usual(value)); }

// Shows the value and stores it in the bound record in one go. A name the form does not have is
// ignored. An edit without a server, or with field position 0, is only changed on screen.
void DTAARTNEU::put_edit_value(const char* name, const Usual& value) {
    CONTROL* c = control(name);
    if (!c) return;
    c->VALUE(value);
    // The record being edited takes it at once: a later gather compares with this value.
    if (c->SERVER() && c->field_position() > 0) c->SERVER()->FIELDPUT(Usual(c->field_position()), value);
}

// Looks the text up as a code, then as a description, and opens the picker when neither fits. It
// answers TRUE on every path, so a code field never holds the user back through its result.
bool DTAARTNEU::code_list_check(const char* check, bool force) {
    const CodeCheck* def = code_check(check);
    if (!def) return true;
    // Holds the form while the picker is open, when events can run that let go of it; it is also
    // the picker's owner.
    auto keep = weak_from_this().lock();
    std::shared_ptr<MYDBSERVER> server = open_code_lookup(check);
    server->AUTOCLOSE(false);
    // Closes the table on every return below. It is declared after the server and so runs before
    // that reference is released.
    struct Close {
        std::shared_ptr<MYDBSERVER>& s;
        ~Close() {
            if (s->USED()) s->CLOSE();
        }
    } close{server};
    CONTROL* edit = control(def->field);
    if (!edit) return true;
    // Passed through by an arrow key or a click: what the field held stays,
    // unless the user changed it meanwhile.
    const bool unchanged = focus_field_.lock().get() == edit && edit->TEXTVALUE() == focus_text_;
    if (arrowdown_ && unchanged) {
        edit->VALUE(edit->VALUE());
        // The flag is used up by this one field, so the next check runs in full unless it is set
        // again.
        arrowdown_ = false;
        return true;
    }
    const std::string text = edit->TEXTVALUE();
    // An empty field is accepted as it is; only a forced call opens the picker for it.
    if (ALLTRIM(text).empty() && !force) return true;
    // A table that could not be opened leaves the field as typed.
    if (!server->USED()) return true;
    bool found = false;
    server->SETORDER(Usual("CODE"));
    // The text is brought to the width of the code before the search: with a width of 3, "AB" is
    // sought as "AB" and one blank.
    if (server->SEEK(Usual(fitted(text, def->code_width)), Usual(false)) && server->FOUND()) {
        // Both branches end in description order, which the picker then uses.
        server->SETORDER(Usual("BEZEICHNUNG"));
        found = true;
    } else {
        server->SETORDER(Usual("BEZEICHNUNG"));
        found = server->SEEK(Usual(UPPER(fitted(text, def->name_width))), Usual(false)) && server->FOUND();
        // The picker then starts on the first description not less than the text.
        if (!found) server->SEEK(Usual(UPPER(text)), Usual(true));
    }
    // The search above still counts when forced: it leaves the table on the matching record, and
    // only the shortcut past the picker is dropped.
    if (force) found = false;
    // A typed description is replaced by its code here.
    if (found && !ALLTRIM(text).empty()) {
        put_edit_value(def->field, server->FIELDGET(Usual(def->code_field)).str());
        return true;
    }
    // Left by a press on a button: the picker takes the button's release.
    QPointer<QWidget> pressed;
    if (QWidget* to = gui::focus_change_to(); to && (QGuiApplication::mouseButtons() & Qt::LeftButton))
        if (WINDOW* w = WINDOW::from_widget(to); w && dynamic_cast<PUSHBUTTON*>(w->as_control())) pressed = to;
    // The picker works on this same server, so after it closes the server's current record is the
    // one chosen.
    auto picker = make_code_picker(check, keep, Usual(ObjectPtr(server)));
    picker->SHOW();
    const bool chosen = picker->RESULT() == 1;
    // Result 1 stores the chosen code. kNothingChosen keeps what was typed, and any other result
    // empties the field with blanks, three for a code width of 3.
    if (chosen) put_edit_value(def->field, server->FIELDGET(Usual(def->code_field)).str());
    else if (picker->RESULT() != DLGREFERENZ::kNothingChosen)
        put_edit_value(def->field, std::string(static_cast<std::size_t>(def->code_width), ' '));
    picker->DESTROYDIALOG();
    if (CONTROL* next = control(def->focus_after)) next->SETFOCUS();
    // The code chosen, the button's click goes on as the user meant it.
    if (chosen && pressed)
        gui::defer(pressed.data(), [pressed] {
            // Runs after this check has returned. The button may be destroyed or hidden by then,
            // hence the guarded pointer and the second look.
            if (WINDOW* w = pressed ? WINDOW::from_widget(pressed.data()) : nullptr)
                if (auto* b = dynamic_cast<PUSHBUTTON*>(w->as_control()); b && pressed->isVisible()) b->click();
        });
    return true;
}

// This check and the seven after it differ only in the name passed on, which selects the field,
// the widths and the next focus.
bool DTAARTNEU::ANZSPEZCHECK(bool force) {
    KV_ROUTINE("DTAARTNEU:ANZSPEZCHECK");
    return code_list_check("ANZSPEZCHECK", force);
}
bool DTAARTNEU::VERHCHECK(bool force) {
    KV_ROUTINE("DTAARTNEU:VERHCHECK");
    return code_list_check("VERHCHECK", force);
}
bool DTAARTNEU::KREISCHECK(bool force) {
    KV_ROUTINE("DTAARTNEU:KREISCHECK");
    return code_list_check("KREISCHECK", force);
}
bool DTAARTNEU::SCHUCHECK(bool force) {
    KV_ROUTINE("DTAARTNEU:SCHUCHECK");
    return code_list_check("SCHUCHECK", force);
}
bool DTAARTNEU::BIOCHECK(bool force) {
    KV_ROUTINE("DTAARTNEU:BIOCHECK");
    return code_list_check("BIOCHECK", force);
}
bool DTAARTNEU::NACHWCHECK(bool force) {
    KV_ROUTINE("DTAARTNEU:NACHWCHECK");
    return code_list_check("NACHWCHECK", force);
}
bool DTAARTNEU::QUELLCHECK(bool force) {
    KV_ROUTINE("DTAARTNEU:QUELLCHECK");
    return code_list_check("QUELLCHECK", force);
}
bool DTAARTNEU::SPERRCHECK(bool force) {
    KV_ROUTINE("DTAARTNEU:SPERRCHECK");
    return code_list_check("SPERRCHECK", force);
}

bool DTAARTNEU::DATUMVALID() {
    KV_ROUTINE("DTAARTNEU:DATUMVALID");
    CONTROL* edit = control("DATUM");
    if (!edit) return true;
    const DateCheck r = check_date_text(edit->TEXTVALUE());
    // Set on both outcomes, so a corrected date clears an earlier refusal.
    date_refused_ = !r.valid;
    if (r.valid) {
        // A valid result without a text leaves the field untouched.
        if (!r.text.empty()) put_edit_value("DATUM", r.text);
        return true;
    }
    // The text stays as typed; the user is sent back to it.
    show_date_error(shell(), r.message);
    edit->SETFOCUS();
    return false;
}

void register_entry_check_methods() {
    using F = DTAARTNEU;
    // A missing argument, or one that is not logical, counts as FALSE: called by name without
    // arguments, a check opens its picker only when needed.
    auto flag = [](const Array& a) { return !a.empty() && a[0].is_logic() && a[0].logic(); };
    define_class("DTAARTNEU", "DTAARTNEU_FM")
        .method<F>("ANZSPEZCHECK", [flag](F& f, const Array& a) { return Usual(f.ANZSPEZCHECK(flag(a))); })
        .method<F>("VERHCHECK", [flag](F& f, const Array& a) { return Usual(f.VERHCHECK(flag(a))); })
        .method<F>("KREISCHECK", [flag](F& f, const Array& a) { return Usual(f.KREISCHECK(flag(a))); })
        .method<F>("SCHUCHECK", [flag](F& f, const Array& a) { return Usual(f.SCHUCHECK(flag(a))); })
        .method<F>("BIOCHECK", [flag](F& f, const Array& a) { return Usual(f.BIOCHECK(flag(a))); })
        .method<F>("NACHWCHECK", [flag](F& f, const Array& a) { return Usual(f.NACHWCHECK(flag(a))); })
        .method<F>("QUELLCHECK", [flag](F& f, const Array& a) { return Usual(f.QUELLCHECK(flag(a))); })
        .method<F>("SPERRCHECK", [flag](F& f, const Array& a) { return Usual(f.SPERRCHECK(flag(a))); })
        .method<F>("ARTCHECK", [flag](F& f, const Array& a) { return Usual(f.ARTCHECK(flag(a))); })
        .method<F>("TOLCHECK", [flag](F& f, const Array& a) { return Usual(f.TOLCHECK(flag(a))); })
        .method<F>("DATUMVALID", [](F& f, const Array&) { return Usual(f.DATUMVALID()); });
}

} // namespace kv
