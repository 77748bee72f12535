/*
 * Builds one menu and its toolbar from two tables and makes the three menu classes creatable by
 * name. The base constructor does all the building: the items first, then the accelerators and the
 * toolbar, and it attaches the result to the owner last. The two derived constructors run after it
 * and only pin the toolbar that is by then in place. Items, buttons and accelerators are tied
 * together by the ids in menadresse_id, so a command has one id however it is reached.
 */
#include "refs/menadresse.h"

#include <mutex>

#include "platform/gui/menutemplate.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

// The rows form a nested list: a 'P' row opens a popup that the next 'E' row ends, so each 'P'
// needs its 'E'. The third column is the command's name; RefListDialog's menu lists use the same
// names, such as PSHNEU, so a rename here has to be made there too.
std::vector<MenuTemplateEntry> menu_template() {
    using namespace menadresse_id;
    return {
        {'P', DATEI, "_DATEI", "&Datei", "", ""},
        {'I', SCHLIESSEN, "PSHOK", "&Schliessen", "Schliessen der Datei", ""},
        {'E', 0, "", "", "", ""},
        {'P', BEARBEITEN, "EDIT", "&Bearbeiten", "Edit information", "Edit"},
        {'I', NEU, "PSHNEU", "&Neu", "", ""},
        {'I', AENDERN, "PSHBEARBEITEN", "&Ändern"_cp, "", ""},
        {'I', SPEICHERN, "PSHSPEICHERN", "S&peichern", "", ""},
        {'I', LOESCHEN, "PSHLOESCHEN", "&Löschen"_cp, "", ""},
        {'-', 0, "", "", "", ""},
        {'I', VORHERGEHENDER, "SKIPPREVIOUS", "&Vorhergehender", "Vorhergehender Datensatz", "SkipPrevious"},
        {'I', NAECHSTER, "SKIPNEXT", "&Nächster"_cp, "Nächster Datensatz"_cp, "SkipNext"},
        {'I', ERSTER, "GOTOP", "&Erster Datensatz\tSTRG+Home", "Erster Datensatz", "GoTop"},
        {'I', LETZTER, "GOBOTTOM", "L&etzter Datensatz\tSTRG+End", "Letzter Datensatz", "GoBottom"},
        {'-', 0, "", "", "", ""},
        {'I', SUCHEN, "DIALOGESUCHEN", "S&uchen", "", ""},
        {'-', 0, "", "", "", ""},
        {'I', DRUCKEN, "BEARBEITEN_DATENSATZ_DRUCKEN", "&Datensatz drucken", "", ""},
        {'E', 0, "", "", "", ""},
        {'P', HILFE, "_HILFE", "&Hilfe", "", ""},
        {'I', INDEX, "HILFE_INDEX", "&Index", "", ""},
        {'E', 0, "", "", "", ""},
    };
}

struct Button {
    int image;          // 0: a separator
    unsigned id;
    std::string tooltip;
};

// The tips name the buttons in German, as the shell's toolbar does.
const std::vector<Button>& toolbar_template() {
    using namespace menadresse_id;
    // Built on the first call and kept, so the returned reference stays valid for the whole run.
    static const std::vector<Button> b = {
        {3, SCHLIESSEN, "Schliessen der Datei"}, {0, 0, ""},
        {129, ERSTER, "Erster Datensatz"},       {127, VORHERGEHENDER, "Vorhergehender Datensatz"},
        {128, NAECHSTER, "Nächster Datensatz"_cp}, {130, LETZTER, "Letzter Datensatz"},
        {0, 0, ""},                              {121, LOESCHEN, "Löschen"_cp},
        {0, 0, ""},                              {126, SUCHEN, "Suchen"},
        {0, 0, ""},                              {5, DRUCKEN, "Datensatz drucken"},
    };
    return b;
}

// An empty argument list gives null, and so does an object that is no WINDOW. The constructors
// take null and then leave the menu unattached.
WINDOW* window_arg(const Array& a) {
    return a.empty() ? nullptr : dynamic_cast<WINDOW*>(a[0].object().get());
}

} // namespace

MENADRESSE_FM::MENADRESSE_FM(WINDOW* owner) : MENU(false) {
    KV_ROUTINE("MENADRESSE_FM:INIT");
    build_menu(*this, menu_template());
    // Both keys are bound to the ids of the items whose captions name them after the tab.
    add_accelerator(Qt::Key_Home, Qt::ControlModifier, menadresse_id::ERSTER);
    add_accelerator(Qt::Key_End, Qt::ControlModifier, menadresse_id::LETZTER);
    auto tb = std::make_shared<kv::TOOLBAR>();
    tb->BUTTONSTYLE(1);
    TOOLBAR(tb);
    // Standard buttons: their pictures are the library's, their names the items' captions.
    for (const Button& b : toolbar_template()) {
        tb->APPENDITEM(b.image, b.id);
        // A separator gets no tip: {0, 0, ""} is only appended, while {3, SCHLIESSEN, ...} is
        // appended and given its text.
        if (b.image != 0) tb->ADDTIPTEXT(static_cast<unsigned>(b.image), b.id, b.tooltip);
    }
    // Comes last so that the owner receives a menu with its items and toolbar complete.
    if (owner) attach(owner);
}

// Needs the toolbar set by the base constructor, as TOOLBAR() is used without a null check.
void MENADRESSE_FM::fix_toolbar() {
    TOOLBAR()->LOCATION(0);
    TOOLBAR()->ENABLEDRAG(false);
}

MENADRESSE::MENADRESSE(WINDOW* owner) : MENADRESSE_FM(owner) {
    KV_ROUTINE("MENADRESSE:INIT");
    fix_toolbar();
}

MENLITERATUR::MENLITERATUR(WINDOW* owner) : MENADRESSE_FM(owner) {
    KV_ROUTINE("MENLITERATUR:INIT");
    fix_toolbar();
}

void register_address_menu_classes() {
    static std::once_flag once;
    // Later calls do nothing. The base class is defined first because the other two name it as
    // their parent.
    std::call_once(once, [] {
        define_class("MENADRESSE_FM", "MENU").factory([](const Array& a) -> ObjectPtr {
            return std::make_shared<MENADRESSE_FM>(window_arg(a));
        });
        define_class("MENADRESSE", "MENADRESSE_FM").factory([](const Array& a) -> ObjectPtr {
            return std::make_shared<MENADRESSE>(window_arg(a));
        });
        define_class("MENLITERATUR", "MENADRESSE_FM").factory([](const Array& a) -> ObjectPtr {
            return std::make_shared<MENLITERATUR>(window_arg(a));
        });
    });
}

} // namespace kv
