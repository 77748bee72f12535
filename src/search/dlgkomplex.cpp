#include "search/dlgkomplex.h"
#include "search/speciespicker.h"

#include <cmath>
#include <mutex>

#include "controls/sledate.h"
#include "controls/slemaske.h"
#include "controls/slestandard.h"
#include "data/dbartref.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
ObjectPtr object_of(const Usual& v) { return v.is_object() ? v.object() : nullptr; }

struct Prefill {
    const char* name;
    int stars;   // a text criterion's prefill: so many "*"
};
constexpr Prefill kTextPrefills[] = {
    {"ART", 4},      {"ARTCODE", 7}, {"RL_KAT", 1},  {"ORTSNAME", 35}, {"ORTLOKAL", 50}, {"KREIS", 3},
    {"SCHU_GEB", 10}, {"BIOTOP", 8},  {"ANZSPEZ", 3}, {"VERH", 3},      {"NACHWEIS", 5},  {"QUELLE", 2},
    {"QUADR", 7},    {"TOLERANZ", 1}, {"IMPORT", 1},  {"JAHRESBER", 1}, {"BEOBACHT", 6},  {"UHRZEIT", 9},
    {"LIT", 6},      {"SPERR", 3},
};
constexpr const char* kNumbers[] = {"HOEHE", "ANZAHL", "MAENNL", "WEIBL", "ADULT", "IMMAT"};
constexpr const char* kOperators[] = {"SLEHOEHEVORZ",  "SLEANZAHLVORZ", "SLEMAENNLVORZ",
                                      "SLEWEIBLVORZ", "SLEADULTVORZ",  "SLEIMMATVORZ"};
constexpr const char* kDates[] = {"SLEDATUMVON", "SLEDATUMBIS"};
constexpr const char* kBoxes[] = {"CHKART",     "CHKARTCODE",  "CHKRL",      "CHKORTSNAME", "CHKORTLOKAL",
                                  "CHKKREIS",   "CHKSCHUGEB",  "CHKBIOTOP",  "CHKANZSPEZ",  "CHKVERH",
                                  "CHKNACHWEIS", "CHKQUELLE",  "CHKQUADR",   "CHKTOLERANZ", "CHKIMPORT",
                                  "CHKJAHRESBER", "CHKBEOBACHT", "CHKUHRZEIT", "CHKLIT",      "CHKSPERR",
                                  "CHKHOEHE",   "CHKANZAHL",   "CHKMAENNL",  "CHKWEIBL",    "CHKADULT",
                                  "CHKIMMAT",   "CHKDATUM"};

bool is_prefill_art(const std::string& text) { return text.rfind("****", 0) == 0; }

} // namespace

DLGKOMPLEX::DLGKOMPLEX(ObjectPtr owner) : DLGKOMPLEX_FM(std::move(owner)) {
    KV_ROUTINE("DLGKOMPLEX:INIT");
    register_complex_search_classes();
    edit_ = true;
    readonly_ = true;
    coordinate_window_ = false;
    RESETCRITERIA();
    if (CONTROL* c = control("PSHERGEBNIS")) c->DISABLE();
}

uint32_t DLGKOMPLEX::corner(const Usual& v) {
    return static_cast<uint32_t>(static_cast<long long>(std::trunc(v.num())));
}

void DLGKOMPLEX::RESETCRITERIA() {
    KV_ROUTINE("DLGKOMPLEX:RESETCRITERIA");
    for (const Prefill& p : kTextPrefills)
        if (auto* e = dynamic_cast<SINGLELINEEDIT*>(control(p.name))) e->TEXTVALUE(std::string(p.stars, '*'));
    for (const char* n : kNumbers)
        if (CONTROL* c = control(n)) c->VALUE(Usual(0));
    for (const char* n : kOperators)
        if (auto* e = dynamic_cast<SLEMASKE*>(control(n))) {
            e->MASKE("*><=");
            e->UNIQUE(true);
            e->TEXTVALUE("*");
        }
    for (const char* n : kDates)
        if (auto* e = dynamic_cast<SLEDATE*>(control(n))) e->TEXTVALUE(SLEDATE::TEMPLATE);
}

Usual DLGKOMPLEX::criterion(const std::string& name) const {
    CONTROL* c = control(name);
    if (!c) return Usual();
    if (auto* b = dynamic_cast<CHECKBOX*>(c)) return Usual(b->CHECKED());
    if (dynamic_cast<SLEMASKE*>(c) || dynamic_cast<SLEDATE*>(c)) return Usual(c->TEXTVALUE());
    for (const char* n : kNumbers)
        if (name == n) {
            const Usual v = c->VALUE();
            return v.is_number() ? v : Usual(VAL(c->TEXTVALUE()));
        }
    // The plain-text criteria give their text as typed.
    const Usual v = c->VALUE();
    return v.is_string() ? v : Usual(c->TEXTVALUE());
}

ObjectPtr DLGKOMPLEX::entry_form() const {
    ObjectPtr shell = OWNER();
    if (!shell || !has_access(*shell, "OARTNEU")) return nullptr;
    return object_of(ivar_get(*shell, "OARTNEU"));
}

bool DLGKOMPLEX::ARTCHECK() {
    KV_ROUTINE("DLGKOMPLEX:ARTCHECK");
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
    server->AUTOCLOSE(false);
    // The template "!XXX": four characters, the first upper-cased.
    std::string code = PADR(LEFT(edit->TEXTVALUE(), 4), 4);
    code = UPPER(code.substr(0, 1)) + code.substr(1);
    const bool found = server->SEEK(Usual(code));
    if (!found) server->SEEK(Usual(code), Usual(true));
    if (found && !ALLTRIM(code).empty()) {
        edit->TEXTVALUE(RTRIM(server->ARTK_K().str()));
    } else {
        // The picker lists in the upper-case short-code order, where the seek stopped.
        server->SETORDER(Usual("UPPERKURZ"));
        if (pick_species(keep, server) && is_open()) edit->TEXTVALUE(RTRIM(server->ARTK_K().str()));
    }
    server->CLOSE();
    return true;
}

void DLGKOMPLEX::EDITFOCUSCHANGE(CONTROLEVENT& e) {
    auto keep = weak_from_this().lock();
    if (e.NOTIFICATION() == EN_KILLFOCUS && e.CONTROL()) {
        const std::string name = e.CONTROL()->NAMESYM().name();
        if (name == "ART" && !is_prefill_art(e.CONTROL()->TEXTVALUE())) {
            run_once(checking_, [this] { ARTCHECK(); });
        } else if (name == "SLEDATUMVON") {
            if (CONTROL* bis = control("SLEDATUMBIS")) bis->TEXTVALUE(e.CONTROL()->TEXTVALUE());
        }
    }
    DLGKOMPLEX_FM::EDITFOCUSCHANGE(e);
}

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
    end_held("OKARTENANZ", "DLGDBCANZ");
    end_held("OKARTEN", "DLGDBCAD");
    end_held("OKARTENRECHTECK", "DLGDBCKOM");
    ObjectPtr shell = OWNER();
    if (shell && class_creatable("DLGDBCKOM")) {
        // The rectangle dialog holds this one weakly: it may outlive it.
        if (ObjectPtr map = create_instance("DLGDBCKOM", Array{Usual(shell), Usual(), Usual(keep)})) {
            if (has_assign(*shell, "OKARTENRECHTECK")) ivar_put(*shell, "OKARTENRECHTECK", Usual(map));
            try_send(*map, "SHOW", {});
        }
    }
    coordinate_window_ = true;
}

void DLGKOMPLEX::PSHSUCHE() {
    KV_ROUTINE("DLGKOMPLEX:PSHSUCHE");
    auto keep = weak_from_this().lock();
    if (!entry_form()) return;
    ObjectPtr shell = OWNER();
    const std::string group = shell && has_access(*shell, "CARTGRU") ? ivar_get(*shell, "CARTGRU").str() : std::string();
    try_send(*this, group == "V" ? "SUCHEVOGEL" : "SUCHEWIRBEL", {});
}

void DLGKOMPLEX::PSHERGEBNIS() {
    KV_ROUTINE("DLGKOMPLEX:PSHERGEBNIS");
    try_send(*this, "DLGSERGEBNIS", {});
}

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

void DLGKOMPLEX::HELPREQUEST(HELPREQUESTEVENT& e) {
    std::string topic = e.HELPCONTEXT();
    if (topic.empty() && HYPERLABEL()) topic = HYPERLABEL()->HELPCONTEXT();
    if (ObjectPtr help = HELPDISPLAY()) try_send(*help, "SHOW", {Usual(topic)});
}

void register_complex_search_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        define_class("DLGKOMPLEX_FM", "APPDIALOGWINDOW");
        ClassDef& c = define_class("DLGKOMPLEX", "DLGKOMPLEX_FM");
        using D = DLGKOMPLEX;
        c.factory([](const Array& a) { return std::make_shared<DLGKOMPLEX>(arg(a, 0).object()); });
        // The criteria by the names of their controls.
        std::vector<std::string> names;
        for (const Prefill& p : kTextPrefills) names.push_back(p.name);
        for (const char* n : kNumbers) names.push_back(n);
        for (const char* n : kOperators) names.push_back(n);
        for (const char* n : kDates) names.push_back(n);
        for (const char* n : kBoxes) names.push_back(n);
        for (const std::string& n : names)
            c.access<D>(n, [n](D& d, const Array&) { return d.criterion(n); });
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
            .method<D>("PSHERGEBNIS", [](D& d, const Array&) { d.PSHERGEBNIS(); })
            .method<D>("PSHKOPIE", [](D& d, const Array&) { d.PSHKOPIE(); })
            .method<D>("PSHABBRECHEN", [](D& d, const Array&) { d.PSHABBRECHEN(); });
    });
}

} // namespace kv
