/*
 * Shows the saved species group and map set as two boxes of radio buttons and writes the choice
 * back to the "Setup" section of the INI file. The designer class builds the buttons and assigns
 * them to their boxes; the derived constructor reads the settings and presses the matching ones.
 * Until OK the button states are the only record of the choice, so Cancel and Escape have nothing
 * to undo.
 */
#include "shell/dlgeinstell.h"

#include "core/commanderrors.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
// Ties button index to saved letter in both directions, on reading and on writing, so the order
// must match ids 101 to 104 of the template.
const char* const kGroups[] = {"L", "F", "S", "V"};
} // namespace

namespace {
const DIALOGTEMPLATE& einstell_template() {
    static const std::string blank = "  __________________________";
    static const DIALOGTEMPLATE t{
        "dlgEinstell_fm",
        220,
        235,
        {
            {100, "RADIOBUTTONGROUP", "Artengruppe", "RBGARTENGRUPPE", 0, 8, 6, 204, 72},
            {101, "RADIOBUTTON", "&Lurche", "RDBLURCHEN", WS_TABSTOP | WS_GROUP, 18, 18, 120, 12},
            {102, "RADIOBUTTON", "&Fische", "RDBFISCHE", 0, 18, 32, 120, 12},
            {103, "RADIOBUTTON", "&Säugetiere"_cp, "RDBSAEUGETIERE", 0, 18, 46, 120, 12},
            {104, "RADIOBUTTON", "&Vögel"_cp, "RDBVOEGEL", 0, 18, 60, 120, 12},
            {105, "RADIOBUTTONGROUP", "Kartensatz", "RBGKARTENSATZ", 0, 8, 84, 204, 118},
            {106, "RADIOBUTTON", "1." + blank, "RDBSATZ1", WS_TABSTOP | WS_GROUP, 18, 98, 186, 12},
            {107, "RADIOBUTTON", "2." + blank, "RDBSATZ2", 0, 18, 118, 186, 12},
            {108, "RADIOBUTTON", "3." + blank, "RDBSATZ3", 0, 18, 138, 186, 12},
            {109, "RADIOBUTTON", "4." + blank, "RDBSATZ4", 0, 18, 158, 186, 12},
            {110, "RADIOBUTTON", "5." + blank, "RDBSATZ5", 0, 18, 178, 186, 12},
            {111, "PUSHBUTTON", "OK", "PSHOK", WS_TABSTOP, 40, 212, 56, 14},
            {112, "PUSHBUTTON", "Abbrechen", "PSHABBRECHEN", WS_TABSTOP, 124, 212, 56, 14},
        }};
    return t;
}

// Looks the INI file up anew at each call. The result can be null, and both callers go on without
// a file then.
std::shared_ptr<INIFILE> program_ini() { return GETGLOBAL("OINI").as<INIFILE>(); }
} // namespace

DLGEINSTELL_FM::DLGEINSTELL_FM(ObjectPtr owner) : APPDIALOGWINDOW(owner, "dlgEinstell_fm", true) {
    KV_ROUTINE("DLGEINSTELL_FM:INIT");
    // Members reached by name (the buttons\' methods) are known before the first click.
    register_shell_dialog_classes();
    CAPTION("Einstellungen");
    all_ = build_from_template(*this, einstell_template());
    // The ids of each box are consecutive, so the offset from the first is the array index: 108 is
    // sets_[2], which set_button(3) answers.
    for (int i = 0; i < 4; ++i) group_[i] = built_control<RADIOBUTTON>(all_, 101 + static_cast<unsigned>(i));
    for (int n = 0; n < 5; ++n) sets_[n] = built_control<RADIOBUTTON>(all_, 106 + static_cast<unsigned>(n));
    ok_ = built_control<PUSHBUTTON>(all_, 111);
    cancel_ = built_control<PUSHBUTTON>(all_, 112);
    // Each box holds its buttons, so that a press releases only the others of its box.
    if (auto box = built_control<RADIOBUTTONGROUP>(all_, 100))
        for (int i = 0; i < 4; ++i) box->add_button(group_[i], Usual(kGroups[i]));
    if (auto box = built_control<RADIOBUTTONGROUP>(all_, 105))
        for (int n = 0; n < 5; ++n) box->add_button(sets_[n], Usual(std::to_string(n + 1)));
}

DLGEINSTELL::DLGEINSTELL(ObjectPtr owner) : DLGEINSTELL_FM(owner) {
    KV_ROUTINE("DLGEINSTELL:INIT");
    auto ini = program_ini();
    // Without an INI file every setting reads as empty: no button is pressed, all map sets are
    // disabled, and the dialog still opens.
    auto read = [&](const std::string& section, const char* key) {
        return ini ? ini->GETSTRING(section, key) : std::string();
    };
    const std::string group = read("Setup", "Artengruppe");
    for (int i = 0; i < 4; ++i)
        if (group_[i]) group_[i]->PRESSED(false);
    for (int i = 0; i < 4; ++i)
        if (group_[i] && group == kGroups[i]) group_[i]->PRESSED(true);
    // Map set 3 takes its name from section "Kartensatz3"; the name "Nord" gives the caption "3.
    // Nord". A set without a name keeps the template's blank line and cannot be chosen.
    for (int n = 1; n <= 5; ++n) {
        RADIOBUTTON* b = set_button(n);
        if (!b) continue;
        b->PRESSED(false);
        const std::string name = read("Kartensatz" + std::to_string(n), "Bezeichnung");
        if (!name.empty()) b->CAPTION(std::to_string(n) + ".  " + name);
        else b->DISABLE();
    }
    const std::string set = read("Setup", "Kartensatz");
    for (int n = 1; n <= 5; ++n)
        if (set_button(n) && set == std::to_string(n)) set_button(n)->PRESSED(true);
}

void DLGEINSTELL::PSHOK() {
    KV_ROUTINE("DLGEINSTELL:PSHOK");
    // Each loop ends at the first pressed button, because the filled string stops it. With none
    // pressed the string stays empty and is written like that.
    std::string group, set;
    for (int i = 0; i < 4 && group.empty(); ++i)
        if (group_[i] && group_[i]->PRESSED()) group = kGroups[i];
    for (int n = 1; n <= 5 && set.empty(); ++n)
        if (set_button(n) && set_button(n)->PRESSED()) set = std::to_string(n);
    if (auto ini = program_ini()) {
        // Both or neither: a settings file that cannot be written is said, the old settings stay.
        CommandErrors errors(this, "Einstellungen");
        // Takes away a failure left by an earlier write, which would otherwise be reported as one
        // of this save.
        ini->take_write_failure();
        ini->write_strings("Setup", {{"Artengruppe", group}, {"Kartensatz", set}});
        errors.note(ini->take_write_failure());
    }
    ENDDIALOG();
}

void DLGEINSTELL::PSHABBRECHEN() {
    KV_ROUTINE("DLGEINSTELL:PSHABBRECHEN");
    ENDDIALOG();
}

void DLGEINSTELL::HELPREQUEST(HELPREQUESTEVENT&) {
    // The help object is reached by name only; without one the request is dropped.
    if (ObjectPtr help = HELPDISPLAY()) try_send(*help, "SHOW", {Usual("Einstellung")});
}

long DLGEINSTELL::DISPATCH(EVENT& e) {
    if (cancel_by_escape(*this, e, cancel_.get())) return EVENTRETURNVALUE;
    return DLGEINSTELL_FM::DISPATCH(e);
}

} // namespace kv
