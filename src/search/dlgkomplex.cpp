/*
 * Runs the criteria dialog of a search, from prefilled edits to a stored result set. PSHSUCHE
 * picks a method by the shell's group; both lead to search_run, which checks the dates, asks for a
 * file name and hands the dialog itself to the search as the source of the criteria. A written
 * result enables PSHERGEBNIS, which browses the table at result_path_. searching_ blocks closing
 * during a run, and coordinate_window_ tells the run whether a map rectangle applies. The open
 * form, the group and the map dialogs are reached by name through the owning shell.
 */
#include "search/dlgkomplex.h"
#include "search/speciespicker.h"
#include "search/datensuche.h"
#include "search/searchrun.h"
#include "search/dlgsergebnis.h"

#include <cmath>
#include <mutex>

#include "controls/sledate.h"
#include "core/commanderrors.h"
#include "core/dlgfeedback.h"
#include "core/globals.h"
#include "controls/slemaske.h"
#include "controls/slestandard.h"
#include "data/dbartref.h"
#include "platform/gui/letthrough.h"
#include "platform/gui/boxseam.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/xbase/dbserver.h"
#include "platform/runtime/text.h"
#include "records/datetexts.h"

namespace kv {

namespace {

// A missing argument gives an empty Usual instead of a read past the end.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
ObjectPtr object_of(const Usual& v) { return v.is_object() ? v.object() : nullptr; }

// These names serve three times: RESETCRITERIA prefills the fields, criterion treats them as
// numbers, and the registration makes them readable by name. A new numeric field must be added
// here to get all three.
constexpr const char* kNumbers[] = {"HOEHE", "ANZAHL", "MAENNL", "WEIBL", "ADULT", "IMMAT"};
// Kept in the same order as kNumbers, so that HOEHE and SLEHOEHEVORZ, for example, both stand
// first.
constexpr const char* kOperators[] = {"SLEHOEHEVORZ",  "SLEANZAHLVORZ", "SLEMAENNLVORZ",
                                      "SLEWEIBLVORZ", "SLEADULTVORZ",  "SLEIMMATVORZ"};
// The order decides which date dates_readable complains about first.
constexpr const char* kDates[] = {"SLEDATUMVON", "SLEDATUMBIS"};
// Used for the registration only. RESETCRITERIA does not touch the boxes, so their ticks outlast a
// search while the edits go back to their prefills.
constexpr const char* kBoxes[] = {"CHKART",     "CHKARTCODE",  "CHKRL",      "CHKORTSNAME", "CHKORTLOKAL",
                                  "CHKKREIS",   "CHKSCHUGEB",  "CHKBIOTOP",  "CHKANZSPEZ",  "CHKVERH",
                                  "CHKNACHWEIS", "CHKQUELLE",  "CHKQUADR",   "CHKTOLERANZ", "CHKIMPORT",
                                  "CHKJAHRESBER", "CHKBEOBACHT", "CHKUHRZEIT", "CHKLIT",      "CHKSPERR",
                                  "CHKHOEHE",   "CHKANZAHL",   "CHKMAENNL",  "CHKWEIBL",    "CHKADULT",
                                  "CHKIMMAT",   "CHKDATUM"};

// Looks at the start of the text only: "****" and "*****" count as the prefill, "***" does not.
bool is_prefill_art(const std::string& text) { return text.rfind("****", 0) == 0; }

} // namespace

DLGKOMPLEX::DLGKOMPLEX(ObjectPtr owner) : DLGKOMPLEX_FM(std::move(owner)) {
    KV_ROUTINE("DLGKOMPLEX:INIT");
    register_complex_search_classes();
    edit_ = true;
    readonly_ = true;
    coordinate_window_ = false;
    RESETCRITERIA();
    // There is no result set yet; search_run enables the button once one is written.
    if (CONTROL* c = control("PSHERGEBNIS")) c->DISABLE();
}

// Cuts off the fraction towards zero, so 3456789.9 becomes 3456789. The step through long long
// keeps a negative value defined: -1 wraps to 4294967295, whereas converting a negative double
// straight to unsigned would be undefined.
uint32_t DLGKOMPLEX::corner(const Usual& v) {
    return static_cast<uint32_t>(static_cast<long long>(std::trunc(v.num())));
}

void DLGKOMPLEX::RESETCRITERIA() {
    KV_ROUTINE("DLGKOMPLEX:RESETCRITERIA");
    // Each prefill gives way to the first character typed, however the
    // field was entered (by Tab, by a click or at the dialog's opening).
    for (const TextCriterion& p : text_criteria())
        if (auto* e = dynamic_cast<SINGLELINEEDIT*>(control(p.field))) {
            // The number of stars comes from the criterion's own entry. For ART it must be at
            // least four, or is_prefill_art would not know the prefill and leaving the untouched
            // field would start a species check.
            e->TEXTVALUE(std::string(p.stars, '*'));
            e->mark_placeholder();
        }
    for (const char* n : kNumbers)
        if (auto* e = dynamic_cast<SINGLELINEEDIT*>(control(n))) {
            e->VALUE(Usual(0));
            e->mark_placeholder();
        }
    for (const char* n : kOperators)
        if (auto* e = dynamic_cast<SLEMASKE*>(control(n))) {
            // The mask has to contain the star, as that is the prefill set two lines further down.
            e->MASKE("*><=");
            e->UNIQUE(true);
            e->TEXTVALUE("*");
            e->mark_placeholder();
        }
    // The dates get SLEDATE's own template as text and, unlike the other edits, are not marked as
    // placeholders.
    for (const char* n : kDates)
        if (auto* e = dynamic_cast<SLEDATE*>(control(n))) e->TEXTVALUE(SLEDATE::TEMPLATE);
}

// The kind of control decides the kind of value, so the order of the tests matters: a box gives a
// logical, operators and dates give their raw text, and only then are the numeric names compared.
// An unknown name gives an empty Usual.
Usual DLGKOMPLEX::criterion(const std::string& name) const {
    CONTROL* c = control(name);
    if (!c) return Usual();
    if (auto* b = dynamic_cast<CHECKBOX*>(c)) return Usual(b->CHECKED());
    if (dynamic_cast<SLEMASKE*>(c) || dynamic_cast<SLEDATE*>(c)) return Usual(c->TEXTVALUE());
    for (const char* n : kNumbers)
        if (name == n) {
            const Usual v = c->VALUE();
            // Where the control gives no number, its text is converted instead; text without a
            // leading number counts as 0.
            return v.is_number() ? v : Usual(VAL(c->TEXTVALUE()));
        }
    // The plain-text criteria give their text as typed.
    const Usual v = c->VALUE();
    return v.is_string() ? v : Usual(c->TEXTVALUE());
}

// The shell is this dialog's direct owner, one level up, while the copy dialog has to go up two.
ObjectPtr DLGKOMPLEX::entry_form() const {
    ObjectPtr shell = OWNER();
    if (!shell || !has_access(*shell, "OARTNEU")) return nullptr;
    return object_of(ivar_get(*shell, "OARTNEU"));
}

// Replaces the typed short code with the one from the species table, or lets the user pick a
// species when there is no exact match. The result is true on every path, so it says nothing about
// whether a species was found.
bool DLGKOMPLEX::ARTCHECK() {
    KV_ROUTINE("DLGKOMPLEX:ARTCHECK");
    // The picker runs its own dialog; this reference keeps the object alive if the search window
    // is closed meanwhile.
    auto keep = weak_from_this().lock();
    auto* edit = dynamic_cast<SINGLELINEEDIT*>(control("ART"));
    ObjectPtr form = entry_form();
    // Without an open set there is no species list to check against.
    if (!edit || !form) return true;
    auto server = std::make_shared<DBARTREF>();
    if (!server->INIT(Usual(), Usual(form))) {
        server->CLOSE();
        return true;
    }
    // The server is closed by hand at the end, after the picker has worked on it.
    server->AUTOCLOSE(false);
    // The template "!XXX": four characters, the first upper-cased.
    std::string code = PADR(LEFT(edit->TEXTVALUE(), 4), 4);
    // "amsel" is cut to "amse" and becomes "Amse"; "ab" is padded to four characters and becomes
    // "Ab  ". The padding also ensures that there is a first character to split off, even for an
    // empty field.
    code = UPPER(code.substr(0, 1)) + code.substr(1);
    const bool found = server->SEEK(Usual(code));
    // The second seek is a soft one: it leaves the table near the code, so the picker opens close
    // to what was typed.
    if (!found) server->SEEK(Usual(code), Usual(true));
    // A blank code goes to the picker even if the seek reports a match.
    if (found && !ALLTRIM(code).empty()) {
        edit->TEXTVALUE(RTRIM(server->ARTK_K().str()));
    } else {
        // The picker lists in the upper-case short-code order, where the seek stopped.
        server->SETORDER(Usual("UPPERKURZ"));
        // The field is written only if a species was picked and the dialog is still open.
        if (pick_species(keep, server) && is_open()) edit->TEXTVALUE(RTRIM(server->ARTK_K().str()));
    }
    server->CLOSE();
    return true;
}

// Reacts only when an edit loses the keyboard. The base class gets the event in every case, and
// last, so keep has to hold the dialog alive through a species check that may open another window.
void DLGKOMPLEX::EDITFOCUSCHANGE(CONTROLEVENT& e) {
    auto keep = weak_from_this().lock();
    if (e.NOTIFICATION() == EN_KILLFOCUS && e.CONTROL()) {
        const std::string name = e.CONTROL()->NAMESYM().name();
        // Left for "Abbrechen": the dialog closes unchecked.
        if (name == "ART" && !is_prefill_art(e.CONTROL()->TEXTVALUE()) && !focus_goes_to("PSHABBRECHEN")) {
            // ARTCHECK can open the picker, which moves the focus again. The checking_ flag stops
            // a second check from starting inside the first.
            run_once(checking_, [this] { ARTCHECK(); });
        } else if (name == "SLEDATUMVON") {
            // Leaving the first date overwrites the second, whatever stood there. One entry thus
            // gives a range of a single day, and a longer range needs the second date typed
            // afterwards.
            if (CONTROL* bis = control("SLEDATUMBIS")) bis->TEXTVALUE(e.CONTROL()->TEXTVALUE());
        }
    }
    DLGKOMPLEX_FM::EDITFOCUSCHANGE(e);
}

// The class test comes before any change, so a slot that holds some other object is left alone.
// The dialog is first taken off the shell's list, then ended, and the slot is emptied last so that
// the shell does not keep a finished dialog.
void DLGKOMPLEX::end_held(const char* slot, const char* cls) {
    ObjectPtr shell = OWNER();
    if (!shell || !has_access(*shell, slot)) return;
    ObjectPtr held = object_of(ivar_get(*shell, slot));
    if (!held || !kv::is_instance_of(*held, cls)) return;
    if (has_method(*shell, "UNREGISTERCHILD")) send(*shell, "UNREGISTERCHILD", {Usual(held)});
    try_send(*held, "ENDDIALOG", {});
    if (has_assign(*shell, slot)) ivar_put(*shell, slot, Usual());
}

void DLGKOMPLEX::PSHFLAECHE() {
    KV_ROUTINE("DLGKOMPLEX:PSHFLAECHE");
    auto keep = weak_from_this().lock();
    message_box(this, "Koordinatenfenster bestimmen ",
                "Über die Definition eines Koordinatenfensters erfolgt eine Flächensuche.\r\n"_cp
                "Dazu muß die linke obere Ecke und die rechte untere Ecke auf den\r\n"_cp
                "nachfolgenden Karten angeklickt werden, um den Suchausschnitt\r\n"_cp
                "(Koordinatenfenster) zu bestimmen!"_cp,
                MB_ICONINFORMATION);
    // The map dialogs held in these three slots are ended before a new one is made, so
    // OKARTENRECHTECK is free for the rectangle dialog below.
    end_held("OKARTENANZ", "DLGDBCANZ");
    end_held("OKARTEN", "DLGDBCAD");
    end_held("OKARTENRECHTECK", "DLGDBCKOM");
    ObjectPtr shell = OWNER();
    // The class is created by name, so without a registration for it no map opens.
    if (shell && class_creatable("DLGDBCKOM")) {
        // The rectangle dialog holds this one weakly: it may outlive it.
        if (ObjectPtr map = create_instance("DLGDBCKOM", Array{Usual(shell), Usual(), Usual(keep)})) {
            if (has_assign(*shell, "OKARTENRECHTECK")) ivar_put(*shell, "OKARTENRECHTECK", Usual(map));
            try_send(*map, "SHOW", {});
            // Owned by the shell, it still takes the clicks while this dialog runs.
            if (auto w = std::dynamic_pointer_cast<WINDOW>(map)) let_through(*this, *w);
        }
    }
    // search_run passes this flag to run_search, and its Reset guard clears it again.
    coordinate_window_ = true;
}

// Does nothing without an open entry form, since the search takes its table from there. Group "V"
// goes to SUCHEVOGEL and any other value, an empty one included, to SUCHEWIRBEL; both are called
// through their registered names.
void DLGKOMPLEX::PSHSUCHE() {
    KV_ROUTINE("DLGKOMPLEX:PSHSUCHE");
    auto keep = weak_from_this().lock();
    if (!entry_form()) return;
    ObjectPtr shell = OWNER();
    const std::string group = shell && has_access(*shell, "CARTGRU") ? ivar_get(*shell, "CARTGRU").str() : std::string();
    try_send(*this, group == "V" ? "SUCHEVOGEL" : "SUCHEWIRBEL", {});
}

void DLGKOMPLEX::SUCHEWIRBEL() {
    KV_ROUTINE("DLGKOMPLEX:SUCHEWIRBEL");
    ObjectPtr shell = OWNER();
    // Takes the group from the shell and falls back to "L" when the shell does not offer one.
    search_run(shell && has_access(*shell, "CARTGRU") ? ivar_get(*shell, "CARTGRU").str() : std::string("L"));
}

void DLGKOMPLEX::SUCHEVOGEL() {
    KV_ROUTINE("DLGKOMPLEX:SUCHEVOGEL");
    search_run("V");
}

bool DLGKOMPLEX::QUERYCLOSE(EVENT& e) {
    // Only the feedback dialog's cancel ends a run.
    if (searching_) return false;
    return DLGKOMPLEX_FM::QUERYCLOSE(e);
}

// Called in pairs around a run. Buttons switched off here are remembered in disabled_, and only
// those come on again. If PSHERGEBNIS was already off because there is no result, it is not in the
// list and stays off afterwards.
void DLGKOMPLEX::searching(bool on) {
    searching_ = on;
    for (const char* name : {"PSHSUCHE", "PSHERGEBNIS", "PSHKOPIE", "PSHABBRECHEN", "PSHFLAECHE"}) {
        CONTROL* c = control(name);
        if (!c) continue;
        if (on) {
            if (c->ISENABLED()) {
                c->DISABLE();
                disabled_.push_back(c);
            }
        }
    }
    if (!on) {
        for (CONTROL* c : disabled_) c->ENABLE();
        disabled_.clear();
    }
    ObjectPtr shell = OWNER();
    // The rectangle dialog belongs to the shell and can stay open beside this one, so it has to be
    // switched separately.
    if (shell && has_access(*shell, "OKARTENRECHTECK"))
        if (ObjectPtr map = object_of(ivar_get(*shell, "OKARTENRECHTECK")))
            try_send(*map, on ? "DISABLE" : "ENABLE", {});
}

// Stops at the first unreadable date, so the user sees one box at a time. A missing control is
// passed over.
bool DLGKOMPLEX::dates_readable() {
    for (const char* n : kDates) {
        CONTROL* c = control(n);
        if (!c || date_criterion_readable(c->TEXTVALUE())) continue;
        // Searched, it would be the empty date and find nothing without a
        // word: said as the entry form says it, and the date stays as typed.
        message_box(this, "Komplexe Suche", kDateWrong, MB_ICONEXCLAMATION);
        // The dialog may have been closed while the box was up.
        if (is_open()) c->SETFOCUS();
        return false;
    }
    return true;
}

// The order of the early returns decides what the user keeps. An unreadable date returns before
// the Reset guard exists and leaves the criteria alone; from the guard on, every way out clears
// them unless reset.keep was set.
void DLGKOMPLEX::search_run(const std::string& group) {
    // Declared before the guard and therefore destroyed after it, so the dialog still exists when
    // the guard resets the fields.
    auto keep = weak_from_this().lock();
    if (!dates_readable()) return;
    const ResultGroup g = result_group(group);
    // However a search ends: the window off and every criterion at its
    // prefill. Without a search (no name chosen, or the name refused) the
    // criteria and the window stay for the next try.
    struct Reset {
        DLGKOMPLEX& d;
        bool keep = false;
        ~Reset() {
            if (keep) return;
            d.coordinate_window_ = false;
            d.RESETCRITERIA();
        }
    } reset{*this};
    // Without a form or an open table the function returns with the guard armed, so the criteria
    // go back to their prefills.
    ObjectPtr form = entry_form();
    if (!form) return;
    auto server = has_access(*form, "SERVER") ? std::dynamic_pointer_cast<DBSERVER>(object_of(ivar_get(*form, "SERVER")))
                                              : nullptr;
    if (!server || !server->USED() || !server->FILESPEC()) return;
    SearchRunSource source;
    source.find_path = server->FILESPEC()->FULLPATH();
    // The first six characters of the table's file name: ABCDEFGH.DBF gives ABCDEF. If the form
    // does not name a nest file, ABCDEFNK.DBF is used.
    source.stem = path_stem(source.find_path).substr(0, 6);
    source.nest_name = has_access(*form, "NESTDATEI") ? ivar_get(*form, "NESTDATEI").str() : source.stem + "NK.DBF";
    const Usual data = GETGLOBAL("DATENPATH");
    const std::string data_dir = data.is_string() ? data.str() : std::string();

    const std::string chosen = file_dialog(this, "Komplexe Suche - Suchergebnis speichern",
                                           GETDEFAULT() + "DATEN\\" + g.pattern,
                                           {{g.pattern, g.description}}, 1, true);
    // A cancelled file dialog also empties the path, and DLGSERGEBNIS then opens nothing.
    result_path_ = chosen;
    reset.keep = chosen.empty();
    if (chosen.empty()) return;

    auto feedback = std::make_shared<DLGFEEDBACK>(keep);
    feedback->CAPTION("Komplexe Suche");
    SearchRunIo io;
    // A plain pointer, which is enough because the local shared pointer outlives the run.
    io.feedback = feedback.get();
    io.box = [this](const std::string& caption, const std::string& text, unsigned style) -> unsigned {
        return windows_id_of_reply(message_box(this, caption, text, style));
    };
    searching(true);
    SearchRunResult r;
    {
        // A failed file is said once the feedback window is gone.
        CommandErrors errors(this, "Komplexe Suche");
        r = run_search(group, data_dir, source, chosen, *this, coordinate_window_, io);
        // The lock on closing and the disabled buttons are lifted before the feedback window ends,
        // so the dialog is usable again when the focus returns to it.
        searching(false);
        feedback->ENDDIALOG();
    }
    // The path the run reports replaces the chosen one, so the browse opens what the run names as
    // its result.
    result_path_ = r.result_path;
    reset.keep = r.refused;
    // Has to come after searching(false), which brings back only buttons that were on before; the
    // first written result is what turns this one on.
    if (r.written && is_open())
        if (CONTROL* c = control("PSHERGEBNIS")) c->ENABLE();
}

void DLGKOMPLEX::PSHERGEBNIS() {
    KV_ROUTINE("DLGKOMPLEX:PSHERGEBNIS");
    try_send(*this, "DLGSERGEBNIS", {});
}

void DLGKOMPLEX::DLGSERGEBNIS() {
    KV_ROUTINE("DLGKOMPLEX:DLGSERGEBNIS");
    auto keep = weak_from_this().lock();
    if (result_path_.empty()) return;
    // Opened afresh from the path on each call, with the DBFCDX driver. A table that cannot be
    // opened ends the call without a browse.
    auto server = std::make_shared<DBSERVER>(Usual(result_path_), Usual(), Usual(), Usual("DBFCDX"));
    if (!server->USED()) return;
    server->GOTOP();
    // The kv:: is needed: inside this class the plain name DLGSERGEBNIS means the method and not
    // the dialog class.
    auto browse = std::make_shared<kv::DLGSERGEBNIS>(keep, result_path_);
    browse->CAPTION("Suchergebnis - " + shown_path(result_path_));
    browse->use_server(server, false);
    browse->SHOW();
    // When the browse reports LGELOESCHT, the result button goes off until another search has
    // written a set.
    if (browse->LGELOESCHT() && is_open())
        if (CONTROL* c = control("PSHERGEBNIS")) c->DISABLE();
    // The browse is taken down before its table is closed, so it does not work on a closed server.
    browse->DESTROYDIALOG();
    server->CLOSE();
}

// An entry form is required because the copy dialog takes its file from it. This dialog is passed
// as the owner, which lets DLGDSKOPIE::shell reach the shell through it.
void DLGKOMPLEX::PSHKOPIE() {
    KV_ROUTINE("DLGKOMPLEX:PSHKOPIE");
    auto keep = weak_from_this().lock();
    if (!entry_form() || !class_creatable("DLGDSKOPIE")) return;
    if (ObjectPtr dlg = create_instance("DLGDSKOPIE", Array{Usual(keep)})) try_send(*dlg, "SHOW", {});
}

void DLGKOMPLEX::PSHABBRECHEN() {
    KV_ROUTINE("DLGKOMPLEX:PSHABBRECHEN");
    ENDDIALOG(0);
}

long DLGKOMPLEX::DISPATCH(EVENT& e) {
    // A cancel command without a control comes from the keyboard. One sent by a button carries its
    // control and goes to the base class.
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 && e.WPARAM() == IDCANCEL) {
        // The close request asks QUERYCLOSE, which refuses while a search runs.
        ENDWINDOW(true);
        return EVENTRETURNVALUE;
    }
    return DLGKOMPLEX_FM::DISPATCH(e);
}

// The event's own help context wins; the window's label supplies one only when the event has none.
// Without a help display nothing happens.
void DLGKOMPLEX::HELPREQUEST(HELPREQUESTEVENT& e) {
    std::string topic = e.HELPCONTEXT();
    if (topic.empty() && HYPERLABEL()) topic = HYPERLABEL()->HELPCONTEXT();
    if (ObjectPtr help = HELPDISPLAY()) try_send(*help, "SHOW", {Usual(topic)});
}

// Makes the criteria readable by name and gives PSHSUCHE and PSHERGEBNIS the method names they
// send to. A handler missing from this list cannot be reached by try_send.
void register_complex_search_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        define_class("DLGKOMPLEX_FM", "APPDIALOGWINDOW");
        ClassDef& c = define_class("DLGKOMPLEX", "DLGKOMPLEX_FM");
        using D = DLGKOMPLEX;
        c.factory([](const Array& a) { return std::make_shared<DLGKOMPLEX>(arg(a, 0).object()); });
        // The criteria by the names of their controls.
        std::vector<std::string> names;
        for (const TextCriterion& p : text_criteria()) names.push_back(p.field);
        for (const char* n : kNumbers) names.push_back(n);
        for (const char* n : kOperators) names.push_back(n);
        for (const char* n : kDates) names.push_back(n);
        for (const char* n : kBoxes) names.push_back(n);
        // Each lambda takes its own copy of the name, because the names list is gone when the
        // registration ends. The criteria get no assign, so by name they can be read but not set.
        for (const std::string& n : names)
            c.access<D>(n, [n](D& d, const Array&) { return d.criterion(n); });
        // The corners are unsigned 32-bit values and go out as doubles, which hold them exactly; a
        // 32-bit long would overflow above 2147483647.
        c.access<D>("NLOGK_R", [](D& d, const Array&) { return Usual(static_cast<double>(d.NLOGK_R())); })
            .assign<D>("NLOGK_R", [](D& d, const Array& a) { d.NLOGK_R(arg(a, 0)); })
            .access<D>("NLOGK_H", [](D& d, const Array&) { return Usual(static_cast<double>(d.NLOGK_H())); })
            .assign<D>("NLOGK_H", [](D& d, const Array& a) { d.NLOGK_H(arg(a, 0)); })
            .access<D>("NRUGK_R", [](D& d, const Array&) { return Usual(static_cast<double>(d.NRUGK_R())); })
            .assign<D>("NRUGK_R", [](D& d, const Array& a) { d.NRUGK_R(arg(a, 0)); })
            .access<D>("NRUGK_H", [](D& d, const Array&) { return Usual(static_cast<double>(d.NRUGK_H())); })
            .assign<D>("NRUGK_H", [](D& d, const Array& a) { d.NRUGK_H(arg(a, 0)); })
            .access<D>("NZAEHLER", [](D& d, const Array&) { return Usual(static_cast<long>(d.NZAEHLER())); })
            .assign<D>("NZAEHLER", [](D& d, const Array& a) { d.NZAEHLER(arg(a, 0)); })
            .access<D>("READONLY", [](D& d, const Array&) { return Usual(d.READONLY()); })
            .assign<D>("READONLY", [](D& d, const Array& a) { d.READONLY(arg(a, 0).logic()); })
            .access<D>("EDIT", [](D& d, const Array&) { return Usual(d.EDIT()); })
            .assign<D>("EDIT", [](D& d, const Array& a) { d.EDIT(arg(a, 0).logic()); })
            .method<D>("ARTCHECK", [](D& d, const Array&) { return Usual(d.ARTCHECK()); })
            .method<D>("RESETCRITERIA", [](D& d, const Array&) { d.RESETCRITERIA(); })
            .method<D>("PSHFLAECHE", [](D& d, const Array&) { d.PSHFLAECHE(); })
            .method<D>("PSHSUCHE", [](D& d, const Array&) { d.PSHSUCHE(); })
            .method<D>("SUCHEWIRBEL", [](D& d, const Array&) { d.SUCHEWIRBEL(); })
            .method<D>("SUCHEVOGEL", [](D& d, const Array&) { d.SUCHEVOGEL(); })
            .method<D>("PSHERGEBNIS", [](D& d, const Array&) { d.PSHERGEBNIS(); })
            .method<D>("PSHKOPIE", [](D& d, const Array&) { d.PSHKOPIE(); })
            .method<D>("DLGSERGEBNIS", [](D& d, const Array&) { d.DLGSERGEBNIS(); })
            .method<D>("PSHABBRECHEN", [](D& d, const Array&) { d.PSHABBRECHEN(); });
    });
}

} // namespace kv
