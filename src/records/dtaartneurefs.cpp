// The entry form's observer and literature fields: codes checked against
// the master address list, numbers against the set's literature list, master
// sources taken into the set list under the lowest free number, and the F4
// displays. The set's own lists and the master lists are kept in step.
#include <algorithm>

#include "core/commanderrors.h"
#include "data/mydbserver.h"
#include "data/tables/dbadressdbf.h"
#include "platform/gui/control.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "records/dtaartneu.h"
#include "records/lookupserver.h"
#include "refs/dlgrefcodes.h"
#include "refs/dlgreflit.h"
#include "refs/freelit.h"
#include "refs/recorddisplay.h"

namespace kv {

namespace {

constexpr long kCodeWidth = 6, kNumberWidth = 6;


std::string text_of(const Usual& v) { return v.is_string() ? v.str() : std::string(); }


// A literature number as the lists keep it: the text without trailing
// blanks right-aligned in six characters (a longer text cut to its first six).
std::string number_text(const std::string& text) {
    const std::string t = RTRIM(text);
    return static_cast<long>(t.size()) >= kNumberWidth ? t.substr(0, kNumberWidth) : PADL(t, kNumberWidth);
}

// The set list's VOLL key of a source: author, the first 100 characters of the title, journal.
std::string full_key(DBSERVER& s) {
    return PADR(text_of(s.FIELDGET(Usual("AUTOR"))), 65) + PADR(text_of(s.FIELDGET(Usual("TITEL"))), 100) +
           PADR(text_of(s.FIELDGET(Usual("ZEITSCHR"))), 60);
}

// Fields 2 to the last equal in both tables (the number aside).
bool same_source(DBSERVER& set, DBSERVER& master) {
    const long n = set.FCOUNT();
    if (master.FCOUNT() != n) return false;
    for (long i = 2; i <= n; ++i)
        if (!(set.FIELDGET(Usual(i)) == master.FIELDGET(Usual(i)))) return false;
    return true;
}

// Appends a record to the target with the source's fields by position (as
// many as both have, a blank number blank) and commits it at once; false
// when the target could not take it (nothing of it stays).
bool append_copy(MYDBSERVER& target, DBSERVER& source) {
    if (!target.APPEND()) return false;
    copy_fields(source, target);
    if (target.COMMIT()) return true;
    if (target.ISPENDINGAPPEND()) target.CANCEL();
    return false;
}

} // namespace

bool DTAARTNEU::ADRCHECK(bool force) {
    KV_ROUTINE("DTAARTNEU:ADRCHECK");
    auto keep = weak_from_this().lock();
    LookupServer<DBHAUPTADRDBF> master;
    CONTROL* edit = control("BEOBACHT");
    if (!edit) return true;
    const std::string text = edit->TEXTVALUE();
    if (ALLTRIM(text).empty() && !force) return true;
    if (!master->USED()) return true;
    master->SETORDER(Usual("NAMECODE"));
    // Codes are compared as stored: no case folding.
    bool found = seek_found(*master.s, PADR(text, kCodeWidth));
    if (!found) seek_found(*master.s, text, true);
    if (force) found = false;
    auto take = [&] {
        const std::string code = text_of(master->FIELDGET(Usual("NAMECODE")));
        put_edit_value("BEOBACHT", code);
        // The set keeps a copy of every address its records name.
        auto set = std::dynamic_pointer_cast<MYDBSERVER>(adrserver_);
        // A list that cannot take the copy says so in one box; the code stays in the field.
        CommandErrors errors(this, "Beobachter");
        if (set && set->USED() && !seek_found(*set, code)) append_copy(*set, *master.s);
    };
    if (found && !ALLTRIM(text).empty()) {
        take();
        return true;
    }
    auto picker = make_picker<DLGREFADR>(keep, master.as_usual());
    picker->SHOW();
    if (picker->RESULT() == 1) take();
    else if (picker->RESULT() != DLGREFERENZ::kNothingChosen) put_edit_value("BEOBACHT", std::string(kCodeWidth, ' '));
    picker->DESTROYDIALOG();
    if (CONTROL* next = control("LIT")) next->SETFOCUS();
    return true;
}

bool DTAARTNEU::BEOBCHECK(bool show, const std::string&) {
    KV_ROUTINE("DTAARTNEU:BEOBCHECK");
    auto keep = weak_from_this().lock();
    LookupServer<DBHAUPTADRDBF> master;
    CONTROL* edit = control("BEOBACHT");
    if (!show || !edit || !master->USED()) return true;
    const std::string text = edit->TEXTVALUE();
    master->SETORDER(Usual("NAMECODE"));
    if (seek_found(*master.s, PADR(text, kCodeWidth))) {
        auto d = std::make_shared<DLGADRANZEIGE>(keep, *master.s);
        d->SHOW();
    } else if (!ALLTRIM(text).empty()) {
        message_box(this, "Adress Anzeige", "Keine Adresse zum Adresscode vorhanden!", MB_OK | MB_ICONINFORMATION);
    }
    return true;
}

DTAARTNEU& DTAARTNEU::REFADRCOPY(const std::string& stem) {
    KV_ROUTINE("DTAARTNEU:REFADRCOPY");
    const std::string file = stem + "AD.DBF";
    const std::string path = set_list_path(file);
    if (!file_exists(path)) {
        // The set's address server creates the file empty when the form opens it.
        message_box(nullptr, "Adressreferenzdatei anfügen"_cp,
                    "Die Datei " + file + "  ist nicht vorhanden!\r\nDie fehlende Datei wird automatisch angelegt!",
                    MB_OK | MB_ICONINFORMATION);
        return *this;
    }
    DBSERVER set(Usual(path), Usual(true), Usual(false), Usual("DBFCDX"));
    if (!set.USED()) return *this;
    set.SETORDER(Usual(0L));
    {
        // The master list that cannot take an address: one box, the copy ends there.
        CommandErrors errors(nullptr, "Adressreferenzdatei anfügen"_cp);
        LookupServer<DBHAUPTADRDBF> master;
        if (master->USED()) {
            master->SETORDER(Usual("NAMECODE"));
            for (set.GOTOP(); !set.EOF_() && !errors.failed(); set.SKIP(1)) {
                if (set.DELETED()) continue;
                if (!seek_found(*master.s, text_of(set.FIELDGET(Usual("NAMECODE"))))) append_copy(*master.s, set);
            }
        }
    }
    set.CLOSE();
    return *this;
}

bool DTAARTNEU::LITCHECK(bool force) {
    KV_ROUTINE("DTAARTNEU:LITCHECK");
    auto keep = weak_from_this().lock();
    LookupServer<DBHAUPTLITDBF> master;
    CONTROL* edit = control("LIT");
    if (!edit) return true;
    const std::string text = edit->TEXTVALUE();
    if (ALLTRIM(text).empty() && !force) return true;
    auto set = std::dynamic_pointer_cast<MYDBSERVER>(literaserver_);
    if (!set || !set->USED()) return true;
    set->SETORDER(Usual("LIT"));
    const std::vector<std::string> numbers = literature_numbers(*set);
    const std::string free = free_literature_number(numbers);
    const std::string number = number_text(text);
    if (!force && std::find(numbers.begin(), numbers.end(), number) != numbers.end()) {
        put_edit_value("LIT", number);
        return true;
    }
    if (!master->USED()) return true;
    // The number text may also be the beginning of a source's author and title.
    bool found = seek_found(*master.s, number);
    if (!found) seek_found(*master.s, text, true);
    if (force) found = false;
    auto take = [&] {
        set->SETORDER(Usual("VOLL"));
        const std::string key = full_key(*master.s);
        for (bool at = seek_found(*set, key); at && !set->EOF_() && full_key(*set) == key; at = set->SKIP(1)) {
            if (!same_source(*set, *master.s)) continue;
            put_edit_value("LIT", text_of(set->FIELDGET(Usual("LIT"))));
            return;
        }
        // A list that cannot take the source says so in one box; the field keeps what was typed.
        CommandErrors errors(this, "Literatur");
        if (!set->APPEND()) return;
        set->FIELDPUT(Usual(1L), Usual(free));
        copy_fields(*master.s, *set, 2);
        if (set->COMMIT()) {
            put_edit_value("LIT", free);
            return;
        }
        if (set->ISPENDINGAPPEND()) set->CANCEL();
    };
    if (found && !ALLTRIM(text).empty()) {
        take();
        return true;
    }
    auto picker = std::make_shared<DLGREFLIT>(keep);
    picker->INIT(keep, master.as_usual(), Usual(1L), "Hauptliteraturreferenzliste");
    picker->SHOW();
    if (picker->RESULT() == 1) take();
    picker->DESTROYDIALOG();
    if (CONTROL* next = control("ORTSNAME")) next->SETFOCUS();
    return true;
}

bool DTAARTNEU::LITCHECK2(bool force) {
    KV_ROUTINE("DTAARTNEU:LITCHECK2");
    auto keep = weak_from_this().lock();
    CONTROL* edit = control("LIT");
    if (!edit) return true;
    const std::string text = edit->TEXTVALUE();
    if (ALLTRIM(text).empty() && !force) return true;
    auto set = std::dynamic_pointer_cast<MYDBSERVER>(literaserver_);
    if (!set || !set->USED()) return true;
    set->SETORDER(Usual("LIT"));
    bool found = seek_found(*set, number_text(text));
    if (!found) seek_found(*set, text, true);
    if (force) found = false;
    if (found && !ALLTRIM(text).empty()) return true;
    auto picker = std::make_shared<DLGREFLIT>(keep);
    picker->INIT(keep, Usual(ObjectPtr(set)), Usual(1L), "aktive Literaturreferenzliste  -  " + literadatei_);
    picker->SHOW();
    if (picker->RESULT() == 1) put_edit_value("LIT", text_of(set->FIELDGET(Usual("LIT"))));
    picker->DESTROYDIALOG();
    if (CONTROL* next = control("ORTSNAME")) next->SETFOCUS();
    return true;
}

bool DTAARTNEU::LITERATURCHECK(bool show, const std::string&) {
    KV_ROUTINE("DTAARTNEU:LITERATURCHECK");
    auto keep = weak_from_this().lock();
    auto list = std::make_shared<DBLITERATUR>();
    list->INIT(Usual(literadatei_), keep);
    list->AUTOCLOSE(false);
    struct Close {
        std::shared_ptr<DBLITERATUR>& s;
        ~Close() {
            if (s->USED()) s->CLOSE();
        }
    } close{list};
    CONTROL* edit = control("LIT");
    if (!show || !edit || !list->USED()) return true;
    const std::string text = edit->TEXTVALUE();
    list->SETORDER(Usual("LIT"));
    // Right-aligned as the field check stores it: a number just typed is found too.
    if (seek_found(*list, number_text(text))) {
        auto d = std::make_shared<DLGLITANZEIGE>(keep, *list);
        d->SHOW();
    } else if (!ALLTRIM(text).empty()) {
        message_box(this, "Literaturquellenanzeige", "Keine Literaturquelle zur Referenznummer vorhanden!",
                    MB_OK | MB_ICONINFORMATION);
    }
    return true;
}

void register_entry_lookup_methods() {
    using F = DTAARTNEU;
    // The field checks take the flag first; the context menus call some without it.
    auto flag = [](const Array& a, bool otherwise) { return a.empty() || !a[0].is_logic() ? otherwise : a[0].logic(); };
    define_class("DTAARTNEU", "DTAARTNEU_FM")
        .method<F>("ORTREF", [flag](F& f, const Array& a) { return Usual(f.ORTREF(flag(a, true))); })
        .method<F>("GEMEINREF", [flag](F& f, const Array& a) { return Usual(f.GEMEINREF(flag(a, true))); })
        .method<F>("ORTREFSPEICHERN", [](F& f, const Array&) { f.ORTREFSPEICHERN(); })
        .method<F>("PSHGEMEINDE", [](F& f, const Array&) { f.PSHGEMEINDE(); })
        .method<F>("ADRCHECK", [flag](F& f, const Array& a) { return Usual(f.ADRCHECK(flag(a, false))); })
        .method<F>("BEOBCHECK", [flag](F& f, const Array& a) { return Usual(f.BEOBCHECK(flag(a, false))); })
        .method<F>("LITCHECK", [flag](F& f, const Array& a) { return Usual(f.LITCHECK(flag(a, false))); })
        .method<F>("LITCHECK2", [flag](F& f, const Array& a) { return Usual(f.LITCHECK2(flag(a, false))); })
        .method<F>("LITERATURCHECK", [flag](F& f, const Array& a) { return Usual(f.LITERATURCHECK(flag(a, false))); })
        .access<F>("LFOCUS", [](F& f, const Array&) { return Usual(f.LFOCUS()); });
}

} // namespace kv
