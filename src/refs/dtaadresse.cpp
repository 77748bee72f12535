// The address window: its designer (template "dtaAdresse_fm") and its behaviour.
#include "refs/dtaadresse.h"

#include <QWidget>
#include <mutex>

#include "core/commanderrors.h"
#include "data/mydbserver.h"
#include "data/tables/dbadressdbf.h"
#include "grid/basetbrowse.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "refs/menadresse.h"
#include "refs/namecode.h"

namespace kv {

namespace {

constexpr const char* kHelp = "Anmelden";
constexpr const char* kSection = "AdressTab";

const std::vector<RefEdit>& address_edits() {
    static const std::vector<RefEdit> e = {
        {"NAMECODE", "Code:", "!XX!X9"},
        {"ANREDE", "Anrede/Titel:", "!XXXXXXXXX"},
        {"NNAME", "Name:", "!" + std::string(39, 'X')},
        {"VORNAME", "Vorname:", "!" + std::string(19, 'X')},
        {"PLZ", "Plz:", "99999"},
        {"ORT", "Ort:", "!" + std::string(29, 'X')},
        {"STRASSE", "Strasse:", "!" + std::string(29, 'X')},
        {"FIRMA", "Firma:", "!" + std::string(59, 'X')},
        {"TEL", "Tel:", std::string(20, '9')},
        {"FAX", "Fax:", std::string(20, '9')},
    };
    return e;
}

DIALOGTEMPLATE address_template() {
    // Label name, label and edit places, in the order of the control table.
    static const std::vector<RefPlace> places = {
        {"NAMECODE", "SC_NAMECODE", 6, 6, 48, 56, 40},   {"ANREDE", "SC_ANREDE", 210, 6, 48, 262, 60},
        {"NNAME", "SC_NAME", 6, 22, 48, 56, 150},        {"VORNAME", "SC_VORNAME", 210, 22, 48, 262, 100},
        {"PLZ", "SC_PLZ", 6, 38, 48, 56, 34},            {"ORT", "SC_ORT", 210, 38, 48, 262, 140},
        {"STRASSE", "SC_STRASSE", 6, 54, 48, 56, 140},   {"FIRMA", "SC_FIRMA", 210, 54, 48, 262, 140},
        {"TEL", "SC_TEL", 6, 70, 48, 56, 90},            {"FAX", "SC_FAX", 210, 70, 48, 262, 90},
    };
    return list_window_template("dtaAdresse_fm", address_edits(), places, "Adressen", "TBCADR");
}

const std::string& caption_text() {
    static const std::string c = "Adressendatei für die Beobachter"_cp;
    return c;
}

Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

std::string text_of(CONTROL* c) { return c ? c->TEXTVALUE() : std::string(); }

} // namespace

DTAADRESSE_FM::DTAADRESSE_FM(ObjectPtr owner, unsigned, const Usual&)
    : RefListDialog(std::move(owner), address_template(), address_edits(), caption_text(), kHelp,
                    std::make_shared<MENADRESSE_FM>()) {
    KV_ROUTINE("DTAADRESSE_FM:INIT");
}

DTAADRESSE::DTAADRESSE(ObjectPtr owner, unsigned control_id, const Usual& server, bool hand_back, bool set_copy)
    : DTAADRESSE_FM(std::move(owner), control_id, server), hand_back_(hand_back), set_copy_(set_copy) {
    use_list_menus();
}

bool DTAADRESSE::open() {
    KV_ROUTINE("DTAADRESSE:INIT");
    auto server = std::make_shared<DBHAUPTADRDBF>();
    if (!server->INIT() || !server->USED()) {
        box("Adressdatei", "Die Adressdatei db_Adres.DBF kann nicht geöffnet werden."_cp, MB_ICONEXCLAMATION);
        return false;
    }
    server->SETORDER(Usual("NAMECODE"));
    server->GOTOP();
    show_list(server);
    SETREADONLY();
    SETBUTTON(true);
    browse_ = true;
    if (auto m = MENU()) m->DISABLEITEM(menadresse_id::SPEICHERN);
    if (CONTROL* code = control("NAMECODE")) code->DISABLE();
    if (CONTROL* first = control("ANREDE")) first->SETFOCUS();
    finish_open(server->INDEXARRAY2DIM(), "", "NAMECODE");
    return true;
}

void DTAADRESSE::SHOW(int state) {
    // The focus goes to the salutation once the window is up.
    if (CONTROL* first = control("ANREDE")) first->SETFOCUS();
    DTAADRESSE_FM::SHOW(state);
}

void DTAADRESSE::TBROWSEREAD() {
    layout_ = read_grid_layout(kSection, "NAMECODE,NNAME,VORNAME,PLZ,ORT,STRASSE,TEL,FAX,FIRMA,ANREDE",
                               "CODE,NAME,VORNAME,PLZ,ORT,STRASSE,TEL,FAX,FIRMA,ANREDE",
                               " 8,14, 9, 7,16,30,20,20,60,10");
}

void DTAADRESSE::TBROWSEINI() { write_grid_layout(kSection); }

void DTAADRESSE::SETREADONLY() {
    READONLY(true);
    const auto list = data_list();
    for (CONTROL* c : list) {
        if (dynamic_cast<TBROWSECONTROL*>(c)) c->DISABLE();
        else edit_look(*c, true, false);
    }
    if (!list.empty()) list.back()->ENABLE();
}

void DTAADRESSE::SETREADWRITE() {
    READONLY(false);
    const auto list = data_list();
    for (std::size_t i = 0; i < list.size(); ++i) {
        CONTROL* c = list[i];
        if (dynamic_cast<TBROWSECONTROL*>(c)) c->DISABLE();
        // The code is computed, never typed.
        else edit_look(*c, false, i != 0);
    }
    if (list.size() > 1) list[1]->SETFOCUS();
}

void DTAADRESSE::to_browse() {
    enter_browse_state();
    SETREADONLY();
}

void DTAADRESSE::PSHNEU() {
    KV_ROUTINE("DTAADRESSE:PSHNEU");
    MYDBSERVER* s = server();
    if (!s || !browse_) return;
    SETREADWRITE();
    // The window's own move: the grid and the edits follow the server.
    GOTOP();
    s->APPEND();
    enter_edit_state();
    if (CONTROL* first = control("ANREDE")) first->SETFOCUS();
}

void DTAADRESSE::PSHBEARBEITEN() {
    KV_ROUTINE("DTAADRESSE:PSHBEARBEITEN");
    MYDBSERVER* s = server();
    if (!s) return;
    auto keep = weak_from_this().lock();
    if (browse_) {
        // Nothing to change on an empty list; nothing is written without the lock.
        if (s->EOF_() || s->RECNO() < 1 || !s->RECORDLOCK()) return;
        SETREADWRITE();
        s->EDITREC();
        remembered_ = s->RECNO();
        enter_edit_state();
        return;
    }
    if (s->ISPENDINGAPPEND()) {
        s->CANCEL();
    } else {
        s->UNDOALL();
        // The record stays free for others once the change is dropped.
        s->RECORDUNLOCK();
    }
    remembered_ = 0;
    to_browse();
    if (TBROWSECONTROL* g = grid()) g->REFRESHALL();
}

void DTAADRESSE::PSHSPEICHERN() {
    KV_ROUTINE("DTAADRESSE:PSHSPEICHERN");
    MYDBSERVER* s = server();
    if (!s || browse_) return;
    auto keep = weak_from_this().lock();
    // A record the table cannot take (a full disk) is said in one box; the
    // window stays in the edit state with what was typed.
    CommandErrors errors(this, "Speichern");
    write_current();
    const auto prefix = namecode_prefix(text_of(control("NNAME")), text_of(control("VORNAME")));
    if (!prefix) {
        box(kNameCodeWarningCaption, namecode_warning_text(), MB_ICONEXCLAMATION);
        return;
    }
    auto search = std::make_shared<DBHAUPTADRDBF>();
    if (!search->INIT() || !search->USED()) {
        box("Adressdatei", "Die Adressdatei db_Adres.DBF kann nicht geöffnet werden."_cp, MB_ICONEXCLAMATION);
        return;
    }
    // Two workstations must not draw the same code: the append lock covers
    // the search and the commit.
    if (!s->table().hold_append_lock()) {
        search->CLOSE();
        box("Adressdatei", "Die Adressdatei wird gerade von einem anderen Benutzer bearbeitet.\r\n"
                           "Bitte speichern Sie erneut.",
            MB_ICONEXCLAMATION);
        return;
    }
    struct Release {
        MYDBSERVER* s;
        ~Release() { s->table().release_append_lock(); }
    } release{s};
    const std::string old_code = remembered_ != 0 ? s->FIELDGET(Usual("NAMECODE")).str() : std::string();
    // The old code of the address under change takes no part in the search:
    // its record is passed over, not blanked first, so that a save that fails
    // (a full disk, no code left) leaves the address with its code.
    search->SETORDER(Usual("NAMECODE"));
    std::vector<std::string> codes;
    for (search->GOTOP(); !search->EOF_(); search->SKIP(1)) {
        if (remembered_ != 0 && search->RECNO() == remembered_) continue;
        const Usual v = search->FIELDGET(Usual("NAMECODE"));
        if (v.is_string()) codes.push_back(v.str());
    }
    search->CLOSE();
    const auto code = next_namecode(*prefix, codes);
    if (!code) {
        box("Adressdatei", "Für diesen Namen ist kein Adresscode mehr frei."_cp, MB_ICONEXCLAMATION);
        return;
    }
    if (CONTROL* c = control("NAMECODE")) c->TEXTVALUE(*code);
    s->FIELDPUT(Usual("NAMECODE"), Usual(*code));
    // A failed commit keeps the typed address in the edit state, its record
    // locked for the next save.
    if (!s->commit_keeping()) return;
    remembered_ = 0;
    if (set_copy_) copy_to_set(old_code, *code);
    to_browse();
    if (TBROWSECONTROL* g = grid()) g->REFRESHALL();
}

void DTAADRESSE::copy_to_set(const std::string& old_code, const std::string& code) {
    ObjectPtr form = entry_form();
    if (!form || !has_access(*form, "ADRSERVER")) return;
    auto set = ivar_get(*form, "ADRSERVER").as<MYDBSERVER>();
    MYDBSERVER* s = server();
    if (!set || !set->USED() || !s) return;
    // The row of the address's old or new code is overwritten: a changed
    // address must not be listed twice.
    bool found = false;
    const long keep_recno = set->RECNO();
    for (set->GOTOP(); !set->EOF_(); set->SKIP(1)) {
        const std::string c = set->FIELDGET(Usual("NAMECODE")).str();
        if (c == PADR(code, 6) || (!old_code.empty() && !ALLTRIM(old_code).empty() && c == PADR(old_code, 6))) {
            found = true;
            break;
        }
    }
    if (found) {
        if (!set->RECORDLOCK()) {
            set->GOTO(keep_recno);
            return;
        }
    } else if (!set->APPEND()) {
        return;
    }
    copy_fields(*s, *set);
    set->COMMIT();
    if (found) set->RECORDUNLOCK();
}

void DTAADRESSE::PSHLOESCHEN() {
    KV_ROUTINE("DTAADRESSE:PSHLOESCHEN");
    MYDBSERVER* s = server();
    delete_current("Adresse", s ? ALLTRIM(s->FIELDGET(Usual("NAMECODE")).str()) : std::string());
}

void DTAADRESSE::PSHOK() {
    KV_ROUTINE("DTAADRESSE:PSHOK");
    auto keep = weak_from_this().lock();
    if (hand_back_) {
        if (ObjectPtr shell = OWNER(); shell && has_access(*shell, "CBEOBACHT"))
            ivar_put(*shell, "CBEOBACHT", Usual(text_of(control("NAMECODE"))));
    }
    close_from_ok(kSection);
}

void register_address_window_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_address_menu_classes();
        register_list_window_base();
        define_class("DTAADRESSE_FM", "REFLISTDIALOG");
        auto& def = define_class("DTAADRESSE", "DTAADRESSE_FM");
        def.factory([](const Array& a) -> ObjectPtr {
            return opened_list_window(std::make_shared<DTAADRESSE>(arg(a, 0).object(),
                                                                   static_cast<unsigned>(arg(a, 1).integer()), arg(a, 2),
                                                                   arg(a, 4).logic(), arg(a, 5).logic()));
        });
        define_list_window_members<DTAADRESSE>(def);
    });
}

} // namespace kv
