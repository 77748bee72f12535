// The entry form's code-list field checks and its date check.
#include <string_view>

#include "data/tables/codelookup.h"
#include "platform/gui/control.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "records/datetexts.h"
#include "records/dtaartneu.h"
#include "refs/dlgrefcodes.h"

namespace kv {

namespace {

struct CodeCheck {
    const char* check;        // "ANZSPEZCHECK"
    const char* edit;         // the field's edit
    long code_width;
    long name_width;
    const char* code_field;   // written into the edit
    const char* focus_after;  // the edit that takes the focus after the picker
};

constexpr CodeCheck kCodeChecks[] = {
    {"ANZSPEZCHECK", "ANZSPEZ", 3, 25, "ANZS_COD", "VERH"},
    {"VERHCHECK", "VERH", 3, 60, "VERH_COD", "DATUM"},
    {"KREISCHECK", "KREIS", 3, 33, "KZ", "HOEHE"},
    {"SCHUCHECK", "SCHU_GEB", 10, 25, "SCHU_COD", "BIOTOP"},
    {"BIOCHECK", "BIOTOP", 8, 130, "BIOCODE", "GK_R"},
    {"NACHWCHECK", "NACHWEIS", 5, 25, "NACH_COD", "QUELLE"},
    {"QUELLCHECK", "QUELLE", 2, 25, "QUEL_COD", "JAHRESBER"},
    {"SPERRCHECK", "SPERR", 3, 50, "SPERR_COD", "DATUM"},
};

// The member's lookup server (opened) and picker.
std::shared_ptr<MYDBSERVER> open_lookup(std::string_view check) {
    auto open = [](auto server) -> std::shared_ptr<MYDBSERVER> {
        server->INIT();
        return server;
    };
    if (check == "ANZSPEZCHECK") return open(std::make_shared<DBANZSP>());
    if (check == "VERHCHECK") return open(std::make_shared<DBVERH>());
    if (check == "KREISCHECK") return open(std::make_shared<DBKREIS>());
    if (check == "SCHUCHECK") return open(std::make_shared<DBSCHUG>());
    if (check == "BIOCHECK") return open(std::make_shared<DBBIOTOPE>());
    if (check == "NACHWCHECK") return open(std::make_shared<DBNACHW>());
    if (check == "QUELLCHECK") return open(std::make_shared<DBQUELL>());
    auto sperr = std::make_shared<DBSPERR>();
    sperr->INIT_FIXED();
    return sperr;
}

std::shared_ptr<DLGREFERENZ> make_code_picker(std::string_view check, const ObjectPtr& owner, const Usual& server) {
    if (check == "ANZSPEZCHECK") return make_picker<DLGREFANZSP>(owner, server);
    if (check == "VERHCHECK") return make_picker<DLGREFVERH>(owner, server);
    if (check == "KREISCHECK") return make_picker<DLGREFKREIS>(owner, server);
    if (check == "SCHUCHECK") return make_picker<DLGREFSCHU>(owner, server);
    if (check == "BIOCHECK") return make_picker<DLGREFBIO>(owner, server);
    if (check == "NACHWCHECK") return make_picker<DLGREFNACHW>(owner, server);
    if (check == "QUELLCHECK") return make_picker<DLGREFQUELL>(owner, server);
    return make_picker<DLGREFSPERR>(owner, server);
}

// Cut or padded with blanks to a width.
std::string fitted(const std::string& text, long width) { return PADR(text, width); }

} // namespace

void DTAARTNEU::put_edit_value(const char* name, const std::string& value) { put_edit_value(name, Usual(value)); }

void DTAARTNEU::put_edit_value(const char* name, const Usual& value) {
    CONTROL* c = control(name);
    if (!c) return;
    c->VALUE(value);
    // The record being edited takes it at once: a later gather compares with this value.
    if (c->SERVER() && c->field_position() > 0) c->SERVER()->FIELDPUT(Usual(c->field_position()), value);
}

bool DTAARTNEU::code_list_check(const char* check, bool force) {
    const CodeCheck* def = nullptr;
    for (const CodeCheck& c : kCodeChecks)
        if (std::string_view(c.check) == check) def = &c;
    if (!def) return true;
    auto keep = weak_from_this().lock();
    std::shared_ptr<MYDBSERVER> server = open_lookup(check);
    server->AUTOCLOSE(false);
    struct Close {
        std::shared_ptr<MYDBSERVER>& s;
        ~Close() {
            if (s->USED()) s->CLOSE();
        }
    } close{server};
    CONTROL* edit = control(def->edit);
    if (!edit) return true;
    if (arrowdown_) {
        edit->VALUE(edit->VALUE());
        arrowdown_ = false;
        return true;
    }
    const std::string text = edit->TEXTVALUE();
    if (ALLTRIM(text).empty() && !force) return true;
    // A table that could not be opened leaves the field as typed.
    if (!server->USED()) return true;
    bool found = false;
    server->SETORDER(Usual("CODE"));
    if (server->SEEK(Usual(fitted(text, def->code_width)), Usual(false)) && server->FOUND()) {
        server->SETORDER(Usual("BEZEICHNUNG"));
        found = true;
    } else {
        server->SETORDER(Usual("BEZEICHNUNG"));
        found = server->SEEK(Usual(UPPER(fitted(text, def->name_width))), Usual(false)) && server->FOUND();
        // The picker then starts on the first description not less than the text.
        if (!found) server->SEEK(Usual(UPPER(text)), Usual(true));
    }
    if (force) found = false;
    if (found && !ALLTRIM(text).empty()) {
        put_edit_value(def->edit, server->FIELDGET(Usual(def->code_field)).str());
        return true;
    }
    auto picker = make_code_picker(check, keep, Usual(ObjectPtr(server)));
    picker->SHOW();
    if (picker->RESULT() == 1) put_edit_value(def->edit, server->FIELDGET(Usual(def->code_field)).str());
    else put_edit_value(def->edit, std::string(static_cast<std::size_t>(def->code_width), ' '));
    picker->DESTROYDIALOG();
    if (CONTROL* next = control(def->focus_after)) next->SETFOCUS();
    return true;
}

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
    if (r.valid) {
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
