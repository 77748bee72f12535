/*
 * Builds the standard-report chooser from one table and turns the pressed radio button into a
 * report file name. A button's position in kRows is its index everywhere: in buttons_, in the
 * click handler and in standard_report_file. OK scans the buttons, stores the file name of the
 * pressed one and closes; Abbrechen closes with no value. The Escape helper here also serves the
 * heading dialog.
 */
#include "reports/dlgstandrepo.h"

#include <QAbstractButton>

#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/hyperlabel.h"

namespace kv {

namespace {

// The report number is stored apart from the name because the two differ at the end of the table:
// RDBSTAND20 stands for report 21 and RDBSTAND21 for report 22. Number 11 does not occur, and the
// ids restart at 100 after 119, so neither can be computed from the row index.
struct ButtonRow {
    unsigned id;
    const char* name;
    const char* caption;
    int report;
};

// In report-number order, which is also their order from top to bottom.
const ButtonRow kRows[DLGSTANDREPO_FM::kButtons] = {
    {107, "RDBSTAND1", "Ort - Beobachtungsort (Art nach Sytematik)", 1},
    {108, "RDBSTAND2", "Ort - Beobachtungsort (RL-Kat. Art alphabetisch)", 2},
    {109, "RDBSTAND3", "Ort - Beobachtungsort (gesamte Artenliste nach Datum)", 3},
    {110, "RDBSTAND4", "Quadrant ( Art nach Systematik)", 4},
    {111, "RDBSTAND5", "Quadrant (RL-Kat. Art alphabetisch)", 5},
    {112, "RDBSTAND6", "Quadrant (gesamte Artenliste nach Datum)", 6},
    {113, "RDBSTAND7", "Art (gesamte Artenliste nach Datum - Felderauswahl)", 7},
    {114, "RDBSTAND8", "Art (gesamte Artenliste nach Datum - Feldauswahl mit Memo-Feld)", 8},
    {115, "RDBSTAND9", "Art (gesamte Artenliste nach Datum - alle Felder)", 9},
    {116, "RDBSTAND10", "Art (gesamte Artenliste nach Datum - alle Felder - formatiert)", 10},
    {117, "RDBSTAND12", "TEB - Erfassungsbogen Fundort (Gesamtartenliste)", 12},
    {118, "RDBSTAND13", "TEB - Erfassungsbogen Fundort (vorkommende Arten)", 13},
    {119, "RDBSTAND14", "TEB - Erfassungsbogen MTB-Quadrant (Gesamtartenliste)", 14},
    {100, "RDBSTAND15", "TEB - Erfassungsbogen MTB-Quadrant (vorkommende Arten)", 15},
    {101, "RDBSTAND16", "Artenliste nach Datum geordnet (kleine Schrift)", 16},
    {102, "RDBSTAND17", "Artenliste nach Quadrant und Fundort geordnet (kleine Schrift)", 17},
    {103, "RDBSTAND18", "Fundortliste  nach Arten geordnet (kleine Schrift)", 18},
    {104, "RDBSTAND19", "Quadrantenliste  nach Arten geordnet (kleine Schrift)", 19},
    {105, "RDBSTAND20", "Adressreferenzliste", 21},
    {106, "RDBSTAND21", "Literaturreferenzliste", 22},
};

// Template units, not pixels; template_rect takes them in this form.
constexpr int kRowHeight = 12, kTop = 8, kLeft = 8, kWidth = 270;

} // namespace

std::string standard_report_file(int button) {
    const int n = kRows[button].report;
    return std::string("STDREP") + (n < 10 ? "0" : "") + std::to_string(n) + ".RP1";
}

DLGSTANDREPO_FM::DLGSTANDREPO_FM(ObjectPtr owner) : DIALOGWINDOW(std::move(owner), "dlgStandRepo_fm", true) {
    KV_ROUTINE("DLGSTANDREPO_FM:INIT");
    // "MS Shell Dlg" 8: the layer's stand-in of the template font.
    if (QWidget* w = HANDLE()) w->setFont(dialog_font());
    CAPTION("Auswahl Standardreport");
    const int lines = kButtons - 1;  // the last two share the bottom line
    // With 20 buttons there are 19 lines, so the template is 286 wide and 8 + 19 * 12 + 30 = 266
    // high. The last 30 units hold the OK and Abbrechen row.
    set_template_size(kLeft * 2 + kWidth, kTop + lines * kRowHeight + 30);
    for (int i = 0; i < kButtons; ++i) {
        const ButtonRow& r = kRows[i];
        int x = kLeft, y = kTop + i * kRowHeight, w = kWidth;
        // Buttons 18 and 19 are both put at y = 8 + 18 * 12 = 224, each 131 wide. The left one
        // starts at 8 and the right one at 147, so the right one ends at 278, flush with the
        // full-width rows, and a gap of 8 stays between them.
        if (i >= kButtons - 2) {
            y = kTop + (kButtons - 2) * kRowHeight;
            w = kWidth / 2 - 4;
            if (i == kButtons - 1) x = kLeft + kWidth / 2 + 4;
        }
        auto [o, s] = template_rect(x, y, w, 10);
        auto b = std::make_shared<RADIOBUTTON>(this, r.id, o, s, r.caption, 0, make_hyperlabel(r.name, r.caption));
        // Auto radio buttons of one group: a press releases the others.
        if (QAbstractButton* q = b->button())
            QObject::connect(q, &QAbstractButton::clicked, b->signal_receiver(), [this, i] {
                // The handler captures the index and not the button, and looks the others up when
                // the click comes. The null test covers slots that the constructor has not filled
                // yet.
                for (int k = 0; k < kButtons; ++k)
                    if (k != i && buttons_[static_cast<std::size_t>(k)]) buttons_[static_cast<std::size_t>(k)]->PRESSED(false);
            });
        buttons_[static_cast<std::size_t>(i)] = b;
    }
    // The button row starts at 8 + 19 * 12 + 10 = 246. Both buttons are placed from the right edge
    // of the rows: OK spans 168 to 218 and Abbrechen 228 to 278.
    const int by = kTop + lines * kRowHeight + 10;
    {
        auto [o, s] = template_rect(kLeft + kWidth - 110, by, 50, 14);
        pshok_ = std::make_shared<PUSHBUTTON>(this, 120, o, s, "OK", make_hyperlabel("PSHOK", "OK"));
        pshok_->set_default(true);
    }
    {
        auto [o, s] = template_rect(kLeft + kWidth - 50, by, 50, 14);
        pshabbrechen_ = std::make_shared<PUSHBUTTON>(this, 121, o, s, "Abbrechen", make_hyperlabel("PSHABBRECHEN", "Abbrechen"));
    }
}

void DLGSTANDREPO::PSHOK() {
    KV_ROUTINE("DLGSTANDREPO:PSHOK");
    // With no button pressed the loop leaves creport_ without a value and the dialog still closes,
    // so the caller sees the same result as after Abbrechen.
    for (int i = 0; i < kButtons; ++i)
        if (button(i) && button(i)->PRESSED()) {
            creport_ = Usual(standard_report_file(i));
            break;
        }
    ENDDIALOG(0);
}

bool escape_presses(EVENT& e, PUSHBUTTON* cancel) {
    // Only a bare IDCANCEL command counts: one with no control attached and a zero LPARAM, as the
    // keyboard sends it. A command from a real control, or a missing cancel button, gives false
    // and leaves the event to the normal dispatch.
    if (e.MESSAGE() != WM_COMMAND || e.control || e.LPARAM() != 0 || e.WPARAM() != IDCANCEL || !cancel) return false;
    // Clicking the button takes the same path as a mouse click, so Escape needs no closing code of
    // its own.
    cancel->click();
    return true;
}

long DLGSTANDREPO::DISPATCH(EVENT& e) {
    if (escape_presses(e, PSHABBRECHEN_BUTTON())) return EVENTRETURNVALUE;
    return DLGSTANDREPO_FM::DISPATCH(e);
}

} // namespace kv
