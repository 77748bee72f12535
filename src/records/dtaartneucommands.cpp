// The entry form's focus dispatch, context-menu commands, order box, help,
// views, the map button and the nest-card button.
#include "core/menuhelpers.h"
#include "data/mydbserver.h"
#include "platform/gui/event.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/window.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "records/dtaartneu.h"

namespace kv {

namespace {

bool g_dispatching = false;

struct Check {
    const char* edit;
    const char* method;
    bool with_flag;
};
// The check run when an edit is left (the date check takes no argument).
constexpr Check kChecks[] = {
    {"SLEARTBEZ", "ARTCHECK", true},  {"ANZSPEZ", "ANZSPEZCHECK", true}, {"VERH", "VERHCHECK", true},
    {"DATUM", "DATUMVALID", false},   {"KREIS", "KREISCHECK", true},     {"SCHU_GEB", "SCHUCHECK", true},
    {"BIOTOP", "BIOCHECK", true},     {"NACHWEIS", "NACHWCHECK", true},  {"QUELLE", "QUELLCHECK", true},
    {"TOLERANZ", "TOLCHECK", true},   {"BEOBACHT", "ADRCHECK", true},    {"LIT", "LITCHECK", true},
    {"SPERR", "SPERRCHECK", true},
};

ObjectPtr object_of(const Usual& v) { return v.is_object() ? v.object() : nullptr; }

} // namespace

bool DTAARTNEU::dispatch_guard() { return g_dispatching; }

void DTAARTNEU::EDITFOCUSCHANGE(CONTROLEVENT& e) {
    auto keep = weak_from_this().lock();
    if (e.NOTIFICATION() == EN_SETFOCUS && e.CONTROL()) {
        focus_field_ = e.CONTROL()->weak_from_this();
        focus_text_ = e.CONTROL()->TEXTVALUE();
    }
    if (abbruch_) {
        abbruch_ = false;
    } else {
        if (CONTROL* c = CURRENTCONTROL()) oldcontrol_ = c->weak_from_this();
        const bool lost = e.NOTIFICATION() == EN_KILLFOCUS;
        // A field left for "Abbrechen" (a click on it or its letter) is
        // abandoned: the focus moves before the click arrives.
        const bool to_cancel = lost && leditmode_ && focus_goes_to("PSHAENDERN");
        if (lost && !READONLY() && !g_dispatching) {
            g_dispatching = true;
            struct Clear {
                ~Clear() { g_dispatching = false; }
            } clear;
            if (lfocus_ && !to_cancel) {
                const Symbol name = e.CONTROL() ? e.CONTROL()->NAMESYM() : Symbol();
                for (const Check& c : kChecks) {
                    if (!(name == std::string_view(c.edit))) continue;
                    Array args;
                    if (c.with_flag) args.push_back(Usual(false));
                    Usual verdict;
                    try_send(*this, c.method, args, &verdict);
                    // A check that sent the user back to the field: a pending save must wait.
                    if (verdict.is_logic() && !verdict.logic()) check_failed_ = true;
                    break;
                }
            }
            arrowdown_ = false;
            g_dispatching = false;
            lfocus_ = true;
        }
    }
    DTAARTNEU_FM::EDITFOCUSCHANGE(e);
}

void DTAARTNEU::MENUCOMMAND(MENUCOMMANDEVENT& e) {
    KV_ROUTINE("DTAARTNEU:MENUCOMMAND");
    auto keep = weak_from_this().lock();
    DTAARTNEU_FM::MENUCOMMAND(e);
    if (READONLY()) return;
    ObjectPtr s = shell();
    switch (e.ITEMID()) {
    case 30820: {
        if (!s) return;
        // Only a code the address window handed back reaches the field.
        if (has_assign(*s, "CBEOBACHT")) ivar_put(*s, "CBEOBACHT", Usual(""));
        try_send(*s, "ADRANLEGEN", {});
        const std::string code = shell_access("CBEOBACHT").str();
        if (!ALLTRIM(code).empty()) set_edit_text("BEOBACHT", code);
        if (CONTROL* c = control("BEOBACHT"); c && !ALLTRIM(code).empty() && c->SERVER())
            c->SERVER()->FIELDPUT(Usual("BEOBACHT"), Usual(code));
        break;
    }
    case 2417: {
        if (!s) return;
        if (has_assign(*s, "CLITQUELL")) ivar_put(*s, "CLITQUELL", Usual(""));
        try_send(*s, "LITANLEGEN", {});
        const std::string number = shell_access("CLITQUELL").str();
        if (!ALLTRIM(number).empty()) set_edit_text("LIT", number);
        if (CONTROL* c = control("LIT"); c && !ALLTRIM(number).empty() && c->SERVER())
            c->SERVER()->FIELDPUT(Usual("LIT"), Usual(number));
        break;
    }
    case 2418:
        lfocus_ = false;
        try_send(*this, "LITCHECK2", {Usual(true)});
        break;
    case 2419:
        lfocus_ = false;
        try_send(*this, "LITCHECK", {Usual(true)});
        break;
    default: break;
    }
}

void DTAARTNEU::LISTBOXSELECT(CONTROLEVENT& e) {
    DTAARTNEU_FM::LISTBOXSELECT(e);
    CONTROL* c = e.CONTROL();
    auto* box = dynamic_cast<COMBOBOX*>(c);
    if (!box) return;
    if (e.CONTROLID() == 202) {
        indexno_ = box->CURRENTITEMNO();
        if (auto server = melvos()) server->SETORDER(box->VALUE());
    }
    if (ObjectPtr search = object_of(shell_access("ODLGSUCHE")); search && has_assign(*search, "INDEXNO"))
        ivar_put(*search, "INDEXNO", Usual(box->CURRENTITEMNO()));
}

void DTAARTNEU::HELPREQUEST(HELPREQUESTEVENT& e) {
    std::string topic = e.HELPCONTEXT();
    if (topic.empty() && HYPERLABEL()) topic = HYPERLABEL()->HELPCONTEXT();
    auto* sh = dynamic_cast<WINDOW*>(shell().get());
    if (ObjectPtr help = sh ? sh->HELPDISPLAY() : nullptr) try_send(*help, "SHOW", {Usual(topic)});
}

void DTAARTNEU::VIEWTABLE() {
    KV_ROUTINE("DTAARTNEU:VIEWTABLE");
    ObjectPtr view = object_of(shell_access("OARTBROW"));
    if (!view) return;
    // A change is not left pending behind the table: saved, abandoned, or the form stays.
    auto keep = weak_from_this().lock();
    if (!settle_pending_change()) return;
    HIDE();
    auto* sh = dynamic_cast<WINDOW*>(shell().get());
    if (auto menu = sh ? sh->MENU() : nullptr) {
        menu->ENABLEITEM(14985);
        menu->DISABLEITEM(14986);
    }
    try_send(*view, "SHOW", {Usual(1)});
}

void DTAARTNEU::VIEWFORM() {
    KV_ROUTINE("DTAARTNEU:VIEWFORM");
    DTAARTNEU_FM::VIEWFORM();
    if (auto server = melvos()) server->REFRESH();
}

void DTAARTNEU::end_shell_map(const char* access, const char* cls) {
    ObjectPtr s = shell();
    ObjectPtr m = object_of(shell_access(access));
    if (!s || !m || !kv::is_instance_of(*m, cls)) return;
    try_send(*s, "UNREGISTERCHILD", {Usual(m)});
    try_send(*m, "ENDDIALOG", {});
    if (has_assign(*s, access)) ivar_put(*s, access, Usual());
}

DTAARTNEU& DTAARTNEU::PSHKARTEN() {
    KV_ROUTINE("DTAARTNEU:PSHKARTEN");
    ObjectPtr s = shell();
    if (!s) return *this;
    end_shell_map("OKARTENRECHTECK", "DLGDBCKOM");
    if (leditmode_) {
        ObjectPtr map = object_of(shell_access("OKARTEN"));
        if (!map || !kv::is_instance_of(*map, "DLGDBCAD")) {
            if (!class_creatable("DLGDBCAD")) return *this;
            map = create_instance("DLGDBCAD", {Usual(s)});
            if (!map) return *this;
            ivar_put(*s, "OKARTEN", Usual(map));
        }
        try_send(*map, "SHOW", {});
        return *this;
    }
    end_shell_map("OKARTEN", "DLGDBCAD");
    if (!class_creatable("DLGDBCANZ")) return *this;
    // The display map takes the shell's slot itself and ends one shown before.
    ObjectPtr map = create_instance("DLGDBCANZ", {Usual(s)});
    if (!map) return *this;
    ivar_put(*s, "OKARTENANZ", Usual(map));
    try_send(*map, "SHOW", {});
    return *this;
}

void DTAARTNEU::show_card_number(const ObjectPtr& card, long refnr) {
    if (!card || !has_access(*card, "ODCTXTREFNR")) return;
    if (auto* t = dynamic_cast<CONTROL*>(object_of(ivar_get(*card, "ODCTXTREFNR")).get()))
        t->TEXTVALUE(refnr != 0 ? STR(refnr, 10) : std::string());
}

namespace {
// The card of a reference number, in the order REFNR (0 is no card).
bool seek_card(MYDBSERVER* nest, long refnr) {
    if (!nest) return false;
    nest->SETORDER(Usual("REFNR"));
    return refnr != 0 && nest->SEEK(Usual(refnr), Usual(false)) && nest->FOUND();
}
} // namespace

DTAARTNEU& DTAARTNEU::PSHBRUTVOGEL() {
    KV_ROUTINE("DTAARTNEU:PSHBRUTVOGEL");
    ObjectPtr card = nest_card();
    auto server = melvos();
    auto nest = nest_server();
    if (!card || !server) return *this;
    const long refnr = static_cast<long>(server->FIELDGET(Usual("REFNR")).integer());
    if (leditmode_) {
        try_send(*card, "SETREADWRITE", {});
        // A new card has no number yet: it is drawn when the card is saved,
        // past the cards that other users have saved meanwhile.
        const bool started = nest && ivar_get(*card, "LAPPEND").logic() && nest->ISPENDINGAPPEND();
        show_card_number(card, started ? 0 : refnr);
        try_send(*card, "SHOW", {});
        if (!nest) return *this;
        // A card started for this entry keeps what was typed into it.
        if (started) return *this;
        if (nest_changing_) return *this;
        if (!seek_card(nest.get(), refnr)) {
            show_card_number(card, 0);
            nest->APPEND();
            ivar_put(*card, "LAPPEND", Usual(true));
            return *this;
        }
        ivar_put(*card, "LAPPEND", Usual(false));
        if (!nest->RECORDLOCK()) {
            // Without the lock the card must not take changes.
            try_send(*card, "SETREADONLY", {});
            return *this;
        }
        nest->EDITREC();
        nest_changing_ = true;
        return *this;
    }
    show_find_card(card, true);
    return *this;
}

void DTAARTNEU::show_find_card(const ObjectPtr& card, bool show) {
    auto server = melvos();
    auto nest = nest_server();
    if (!card || !server) return;
    const long refnr = static_cast<long>(server->FIELDGET(Usual("REFNR")).integer());
    try_send(*card, "SETREADONLY", {});
    show_card_number(card, refnr);
    if (nest && !seek_card(nest.get(), refnr)) {
        // The empty position after the last card.
        nest->GOBOTTOM();
        nest->SKIP(1);
    }
    if (show) try_send(*card, "SHOW", {});
}

void DTAARTNEU::card_follows_find() {
    if (cartgruppe_ != "V") return;
    ObjectPtr card = nest_card();
    // A hidden card went back read-only; "&Brutvogel" positions it when it comes up again.
    if (auto* w = dynamic_cast<WINDOW*>(card.get()); w && w->is_visible()) show_find_card(card, false);
}

} // namespace kv
