// The literature window: its designer (template "dtaLiteratur_fm"), its
// behaviour and the list extension.
#include "refs/dtaliteratur.h"

#include <mutex>

#include "core/commanderrors.h"
#include "data/mydbserver.h"
#include "data/tables/dbadressdbf.h"
#include "grid/basetbrowse.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/directory.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "refs/dlgreflitausw.h"
#include "refs/freelit.h"
#include "refs/menadresse.h"

namespace kv {

namespace {

constexpr const char* kSection = "LiteraturTab";
constexpr const char* kBoxCaption = "Literaturquellen";

const std::vector<RefEdit>& literature_edits() {
    static const std::vector<RefEdit> e = {
        {"AUTOR", "Autor:", "!" + std::string(64, 'X')},
        {"TITEL", "Titel:", ""},
        {"ZEITSCHR", "Zeitschrift:", ""},
        {"NUMMER", "Nr:", ""},
        {"JAHR", "Jahr:", ""},
        {"AUFLAGE", "Auflage:", ""},
        {"SEITEN", "Seiten:", ""},
        {"VERLAG", "Verlag:", "!" + std::string(39, 'X')},
        {"ERSCHORT", "Erscheinungsort:", ""},
    };
    return e;
}

DIALOGTEMPLATE literature_template() {
    static const std::vector<RefPlace> places = {
        {"AUTOR", "SC_AUTOR", 6, 6, 58, 66, 338},       {"TITEL", "SC_TITEL", 6, 22, 58, 66, 338},
        {"ZEITSCHR", "SC_ZEITSCHR", 6, 38, 58, 66, 230}, {"NUMMER", "SC_NUMMER", 302, 38, 20, 324, 80},
        {"JAHR", "SC_JAHR", 6, 54, 58, 66, 50},         {"AUFLAGE", "SC_AUFLAGE", 126, 54, 36, 164, 20},
        {"SEITEN", "SC_SEITEN", 196, 54, 30, 228, 60},   {"VERLAG", "SC_VERLAG", 6, 70, 58, 66, 160},
        {"ERSCHORT", "SC_ERSCHORT", 232, 70, 64, 298, 106},
    };
    return list_window_template("dtaLiteratur_fm", literature_edits(), places, "Literaturquellen", "TBCLIT");
}

Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

// A source as the list shows it: "Mustermann, E. (2019)"; the title when
// author and year are blank, the number when the title is too.
std::string source_name(MYDBSERVER& s) {
    auto field = [&](const char* name) {
        const Usual v = s.FIELDGET(Usual(name));
        return v.is_string() ? ALLTRIM(v.str()) : std::string();
    };
    const std::string author = field("AUTOR"), year = field("JAHR");
    // Either part may stand alone: a source with only the year 2019 is named "2019", one with only
    // an author gets no empty brackets.
    std::string name = year.empty() ? author : author.empty() ? year : author + " (" + year + ")";
    if (name.empty()) name = field("TITEL");
    return name.empty() ? field("LIT") : name;
}

// Null when there is no entry form, when the form has no LITERASERVER or when that table is not
// open; the callers then leave the set list alone.
std::shared_ptr<MYDBSERVER> set_literature_server(const ObjectPtr& form) {
    if (!form || !has_access(*form, "LITERASERVER")) return nullptr;
    auto s = ivar_get(*form, "LITERASERVER").as<MYDBSERVER>();
    return s && s->USED() ? s : nullptr;
}

} // namespace

// The scan runs on a server of its own, so it does not move the record position of the window or
// import that asks. It ends at the first match.
bool DATENSATZABGLEICH(Array& values) {
    KV_ROUTINE("DATENSATZABGLEICH");
    auto master = std::make_shared<DBHAUPTLITDBF>();
    // A master list that does not open counts as holding no duplicate, and the array stays as it
    // was.
    if (!master->INIT() || !master->USED()) return true;
    const long n = master->FCOUNT();
    // Field numbers start at 1 and array places at 0, so field 2 is values[1]. Field 1 is neither
    // changed nor compared: in a set list PSHSPEICHERN puts the set's own number there.
    for (long i = 2; i <= n && i <= static_cast<long>(values.size()); ++i) {
        Usual& v = values[static_cast<std::size_t>(i - 1)];
        if (v.is_string() && ALLTRIM(v.str()).empty()) v = Usual(std::string());
    }
    bool unique = true;
    for (master->GOTOP(); unique && !master->EOF_(); master->SKIP(1)) {
        bool all = true;
        for (long i = 2; all && i <= n; ++i) {
            const Usual stored = master->FIELDGET(Usual(i));
            const std::string a = stored.is_string() ? RTRIM(stored.str()) : std::string();
            // A value past the end of the array compares as blank. One branch is a temporary, so
            // the conditional yields a copy, which the reference keeps alive through the loop
            // body.
            const Usual& given = i <= static_cast<long>(values.size()) ? values[static_cast<std::size_t>(i - 1)] : Usual();
            // Stored values are padded, typed ones may not be: trailing blanks never count.
            const std::string b = given.is_string() ? RTRIM(given.str()) : std::string();
            all = a == b;
        }
        if (all) unique = false;
    }
    master->CLOSE();
    return unique;
}

DTALITERATUR_FM::DTALITERATUR_FM(ObjectPtr owner, unsigned)
    : RefListDialog(std::move(owner), literature_template(), literature_edits(), "Literaturdatei", "",
                    std::make_shared<MENLITERATUR>()) {
    KV_ROUTINE("DTALITERATUR_FM:INIT");
}

DTALITERATUR::DTALITERATUR(ObjectPtr owner, unsigned control_id, bool set_list)
    : DTALITERATUR_FM(std::move(owner), control_id), set_list_(set_list) {
    use_list_menus();
}

bool DTALITERATUR::open() {
    KV_ROUTINE("DTALITERATUR:INIT");
    auto server = std::make_shared<DBHAUPTLITDBF>();
    if (!server->INIT() || !server->USED()) {
        box(kBoxCaption, "Die Literaturdatei db_liter.DBF kann nicht geöffnet werden."_cp, MB_ICONEXCLAMATION);
        return false;
    }
    show_list(server);
    // The item with the id DRUCKEN gets its new text here and its work in PREMENUCOMMAND__, so the
    // two must change together.
    SETMENUITEM(menadresse_id::DRUCKEN, "", "&Literaturdatei erweitern", "Literaturdatei erweitern");
    SETREADONLY();
    SETBUTTON(true);
    if (auto m = MENU()) m->DISABLEITEM(menadresse_id::SPEICHERN);
    server->SETORDER(Usual("VOLL"));
    server->GOTOP();
    browse_ = true;
    if (CONTROL* first = control("AUTOR")) first->SETFOCUS();
    finish_open(server->INDEXARRAY2DIM(), "GELOES", "VOLL");
    return true;
}

void DTALITERATUR::SHOW(int state) {
    if (CONTROL* first = control("AUTOR")) first->SETFOCUS();
    DTALITERATUR_FM::SHOW(state);
}

void DTALITERATUR::TBROWSEREAD() {
    layout_ = read_grid_layout(kSection, "AUTOR,TITEL,JAHR,ZEITSCHR,NUMMER,SEITEN,AUFLAGE,ERSCHORT,VERLAG",
                               "AUTOR,TITEL,JAHR,ZEITSCHR,NUMMER,SEITEN,AUFLAGE,ERSCHORT,VERLAG",
                               "14, 9, 7,16,30,20,20,60,10");
}

void DTALITERATUR::TBROWSEINI() { write_grid_layout(kSection); }

void DTALITERATUR::SETREADONLY() {
    READONLY(true);
    for (CONTROL* c : data_list()) {
        // The grid is enabled only for browsing; SETREADWRITE disables it so that no other row can
        // be picked there during an edit.
        if (dynamic_cast<TBROWSECONTROL*>(c)) c->ENABLE();
        else edit_look(*c, true, false);
    }
}

void DTALITERATUR::SETREADWRITE() {
    READONLY(false);
    for (CONTROL* c : data_list()) {
        if (dynamic_cast<TBROWSECONTROL*>(c)) c->DISABLE();
        else edit_look(*c, false, true);
    }
    if (CONTROL* t = control("TITEL")) t->SETFOCUS();
}

// Clears remembered_ and from_new_, so whatever depends on them must run before this call, as the
// set copy in PSHSPEICHERN and the GOTO in drop_edit do.
void DTALITERATUR::to_browse() {
    SETREADONLY();
    enter_browse_state();
    remembered_ = 0;
    from_new_ = false;
    if (TBROWSECONTROL* g = grid()) g->REFRESHALL();
}

// Needs a server, which both callers have checked. A new source is cancelled; a change is undone
// and its lock given back.
void DTALITERATUR::drop_edit() {
    MYDBSERVER* s = server();
    if (s->ISPENDINGAPPEND()) {
        s->CANCEL();
        // A number whose source was never saved is not handed back.
        number_.clear();
        return;
    }
    s->UNDOALL();
    // The lock belongs to the record that PSHBEARBEITEN noted, so the server returns to it before
    // unlocking.
    if (remembered_ > 0) s->GOTO(remembered_);
    s->RECORDUNLOCK();
}

void DTALITERATUR::PSHNEU() {
    KV_ROUTINE("DTALITERATUR:PSHNEU");
    MYDBSERVER* s = server();
    if (!s || !browse_) return;
    if (set_list_) {
        if (auto set = set_literature_server(entry_form())) {
            // The number is drawn from the set's list, not the master's, and that walk leaves the
            // set list at its end. It only waits in number_ until the source is saved.
            number_ = free_literature_number(literature_numbers(*set));
            set->SETORDER(Usual("LIT"));
        }
        // The window's own move: the grid and the edits follow the server.
        GOTOP();
    }
    s->APPEND();
    SETREADWRITE();
    enter_edit_state();
    if (CONTROL* first = control("AUTOR")) first->SETFOCUS();
    from_new_ = true;
}

// One command with two meanings: in the browse state it starts a change, in the edit state it
// drops the edit, be it a change or a new source.
void DTALITERATUR::PSHBEARBEITEN() {
    KV_ROUTINE("DTALITERATUR:PSHBEARBEITEN");
    MYDBSERVER* s = server();
    if (!s) return;
    auto keep = weak_from_this().lock();
    if (browse_) {
        // The lock is tried last, so only a real record is locked, and a refused lock returns
        // before any state has changed.
        if (s->EOF_() || s->RECNO() < 1 || !s->RECORDLOCK()) return;
        s->EDITREC();
        remembered_ = s->RECNO();
        SETREADWRITE();
        enter_edit_state();
        from_new_ = false;
        return;
    }
    drop_edit();
    to_browse();
}

void DTALITERATUR::PSHSPEICHERN() {
    KV_ROUTINE("DTALITERATUR:PSHSPEICHERN");
    MYDBSERVER* s = server();
    if (!s || browse_) return;
    auto keep = weak_from_this().lock();
    // A record the table cannot take (a full disk) is said in one box; the
    // window stays in the edit state with what was typed.
    CommandErrors errors(this, "Speichern");
    write_current();
    Array values = GETALLFIELDS(*s);
    if (!DATENSATZABGLEICH(values)) {
        box(kBoxCaption, "Diese Quelle ist bereits gespeichert!", MB_ICONINFORMATION);
        drop_edit();
        to_browse();
        return;
    }
    // Noted before the commit, which ends the pending state; the callback still has to know which
    // kind of save it follows.
    const bool pending = s->ISPENDINGAPPEND();
    const Usual order = Usual(s->INDEXORD());
    // A new source takes the place of a deleted one, which the order GELOES
    // finds. A change keeps its order: the grid would read the record again
    // after the order's change, over a change that could not be written.
    if (pending) s->SETORDER(Usual("GELOES"));
    else s->RECORDLOCK();
    // The lock is released only after a successful write. A new source gets the earlier order back
    // either way, so that a failed save does not leave GELOES selected.
    const bool saved = s->commit_keeping([&](bool written) {
        // A source that did not reach the table stays in the edit state with
        // what was typed, its record locked for the next save.
        if (written) s->RECORDUNLOCK();
        if (pending) s->SETORDER(order);
    });
    if (!saved) return;
    if (set_list_ && from_new_) {
        if (auto set = set_literature_server(entry_form()); set && set->APPEND()) {
            copy_fields(*s, *set);
            // Must follow copy_fields, which would otherwise put the master's value over the
            // number. handed_ changes only after a successful commit, so a failed copy hands back
            // no new number.
            set->FIELDPUT(Usual(1L), Usual(number_));
            if (set->COMMIT()) handed_ = number_;
        }
    }
    to_browse();
}

void DTALITERATUR::PSHLOESCHEN() {
    KV_ROUTINE("DTALITERATUR:PSHLOESCHEN");
    MYDBSERVER* s = server();
    delete_current("Literaturquelle", s ? source_name(*s) : std::string());
}

void DTALITERATUR::PSHOK() {
    KV_ROUTINE("DTALITERATUR:PSHOK");
    auto keep = weak_from_this().lock();
    // Written even when this window copied nothing, then as an empty text. After several new
    // sources the number of the last copy counts.
    if (ObjectPtr shell = OWNER(); shell && has_access(*shell, "CLITQUELL"))
        ivar_put(*shell, "CLITQUELL", Usual(handed_));
    close_from_ok(kSection);
}

void DTALITERATUR::PREMENUCOMMAND__(MENUCOMMANDEVENT& e) {
    auto keep = weak_from_this().lock();
    // The base handles the event first and the extension follows for this one id; keep holds the
    // window should the base's handling let go of it.
    const unsigned id = e.ITEMID();
    DTALITERATUR_FM::PREMENUCOMMAND__(e);
    if (id == menadresse_id::DRUCKEN) LISTEERWEITERN();
}

void DTALITERATUR::LISTEERWEITERN() {
    KV_ROUTINE("DTALITERATUR:LISTEERWEITERN");
    auto keep = weak_from_this().lock();
    ObjectPtr shell = OWNER();
    const Usual group = shell && has_access(*shell, "CARTGRU") ? ivar_get(*shell, "CARTGRU") : Usual();
    auto picker = std::make_shared<DLGREFLITAUSW>(keep, group.is_string() ? group.str() : std::string());
    if (picker->ADIRECTORY().empty()) {
        box("Datei neu anlegen", "Keine Referenzliste gefunden!", MB_OK | MB_ICONQUESTION);
        picker->DESTROY();
        return;
    }
    picker->SHOW();
    const std::string chosen = picker->FILENAME();
    if (chosen.empty()) return;
    // Only a file that is there, in the folder the picker lists: a typed
    // path elsewhere or an unknown name reads nothing and creates nothing.
    const std::size_t cut = chosen.find_last_of('\\');
    // Without a backslash cut is npos and cut + 1 wraps to 0, so the folder is empty and the name
    // is the whole text. "C:\DB\a.dbf" is cut at 5 into "C:\DB\" and "a.dbf".
    const std::string folder = chosen.substr(0, cut + 1);
    const std::string name = chosen.substr(cut + 1);
    // A trailing backslash leaves no name. A wildcard could match a file that was not chosen, and
    // a slash or colon makes the text more than a plain file name.
    if (name.empty() || name.find_first_of("/:?*") != std::string::npos) return;
    const std::vector<std::string> found = list_directory(chosen);
    if (found.size() != 1) return;
    auto source = std::make_shared<DBSERVER>();
    if (!source->INIT(Usual(folder + found.front()), Usual(true), Usual(true), Usual("DBFCDX")) || !source->USED())
        return;
    auto master = std::make_shared<DBHAUPTLITDBF>();
    if (!master->INIT() || !master->USED()) {
        source->CLOSE();
        return;
    }
    master->SETORDER(Usual("VOLL"));
    {
        // A master list that cannot take a source says so in one box; the sources taken stay.
        CommandErrors errors(this, "Hauptliteraturliste erweitern");
        for (source->GOTOP(); !source->EOF_() && !errors.failed(); source->SKIP(1)) {
            Array values = GETALLFIELDS(*source);
            // The check opens the master anew for each source, so it also finds those committed
            // earlier in this run: a source listed twice is taken once. The price is a pass over
            // the master per source; 50 sources against 2000 records are up to 100000 comparisons.
            if (!DATENSATZABGLEICH(values)) continue;
            if (!master->APPEND()) continue;
            // Starts at field 2, since the number in field 1 belongs to the set the source comes
            // from.
            copy_fields(*source, *master, 2);
            // A row that was not written is withdrawn, else it would still be pending at the next
            // APPEND.
            if (!master->COMMIT() && master->ISPENDINGAPPEND()) master->CANCEL();
        }
    }
    master->CLOSE();
    source->CLOSE();
}

void register_literature_window_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_address_menu_classes();
        register_list_window_base();
        register_literature_picker_classes();
        define_class("DTALITERATUR_FM", "REFLISTDIALOG");
        auto& def = define_class("DTALITERATUR", "DTALITERATUR_FM");
        def.factory([](const Array& a) -> ObjectPtr {
                return opened_list_window(std::make_shared<DTALITERATUR>(
                    arg(a, 0).object(), static_cast<unsigned>(arg(a, 1).integer()), arg(a, 3).logic()));
            })
            .method<DTALITERATUR>("LISTEERWEITERN", [](DTALITERATUR& w, const Array&) { w.LISTEERWEITERN(); })
            .method<DTALITERATUR>("DATENSATZABGLEICH", [](DTALITERATUR&, const Array& a) {
                // The check works on a copy, which is written back below so that the caller's
                // array shows blanks as empty texts. Anything but an array is checked as an
                // all-blank source.
                Array values = arg(a, 0).is_array() && arg(a, 0).array() ? *arg(a, 0).array() : Array{};
                const bool unique = DATENSATZABGLEICH(values);
                if (arg(a, 0).is_array() && arg(a, 0).array()) *arg(a, 0).array() = values;
                return Usual(unique);
            });
        define_list_window_members<DTALITERATUR>(def);
    });
}

} // namespace kv
