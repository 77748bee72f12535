/*
 * Builds the controls of the map-evaluation window from one table and offers them to callers by
 * control number. The constructor has build_from_template work through the table, picks out the
 * edits and check boxes by number, and then makes the spinners and the map control with settings
 * of their own. A number in the table must agree with the one used in the constructor and in the
 * header's accessors; a mismatch is not caught when compiling but shows at run time as a control
 * that is not found.
 */
#include "maps/dlgdbcaus_fm.h"

#include <QWidget>

#include "maps/legenddialog.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"

namespace kv {

const DIALOGTEMPLATE& dlgdbcaus_template() {
    // Made at the first call and shared by reference afterwards, so both ways of building controls
    // read the same places. A row holds number, class, text, name and style, then left, top, width
    // and height: the map starts at 4 and is 434 wide, so it ends at 438, just before the frames
    // at 442.
    static const DIALOGTEMPLATE t{
        "dlgDbCAus_fm",
        525,
        316,
        {
            {122, "DBCAD", "", "DBCAD", 0, 4, 3, 434, 310},
            {106, "GROUPBOX", "Kartenauswahl", "FRM1", 0, 442, 0, 77, 46},
            {100, "PUSHBUTTON", "Meßtischblatt"_cp, "PSHMTB", WS_TABSTOP, 448, 12, 66, 12},
            {101, "PUSHBUTTON", "Kartenauswahl", "PSHLDKARTE", WS_TABSTOP, 448, 29, 66, 12},
            {107, "GROUPBOX", "Artauswahl", "FRM2", 0, 442, 54, 76, 27},
            {117, "SINGLELINEEDIT", "", "SLEART", WS_TABSTOP, 450, 64, 60, 12},
            {123, "PUSHBUTTON", "Legende", "PSHLEGENDE", WS_TABSTOP, 448, 88, 66, 12},
            {115, "FIXEDTEXT", "Sym.-Größe"_cp, "FIXEDTEXT1", 0, 448, 107, 38, 12},
            {114, "SINGLELINEEDIT", "", "SLESYMGR", WS_TABSTOP, 488, 105, 17, 12},
            {116, "VERTICALSPINNER", "", "VSPSYMGR", 0, 506, 106, 10, 11},
            {102, "PUSHBUTTON", "Fundpunkte ", "PSHFUNDPKT", WS_TABSTOP, 448, 125, 66, 12},
            {124, "PUSHBUTTON", "Quadr.-Auswertung", "PSHQUADRAUSW", WS_TABSTOP, 448, 142, 66, 12},
            {125, "PUSHBUTTON", "Tabelle", "PSHTAB", WS_TABSTOP, 448, 160, 66, 12},
            {108, "GROUPBOX", "Druckausgabe", "FRM3", 0, 442, 177, 77, 118},
            {105, "PUSHBUTTON", "Gesamte Karte", "PSHGESKART", WS_TABSTOP, 448, 187, 66, 12},
            {120, "FIXEDTEXT", "Skalierung", "FIXEDTEXT2", 0, 450, 205, 34, 12},
            {118, "SINGLELINEEDIT", "", "SLEVFAKTOR", WS_TABSTOP, 486, 204, 17, 12},
            {119, "VERTICALSPINNER", "", "VSPVFAKTOR", 0, 504, 204, 10, 12},
            {104, "PUSHBUTTON", "Kartenausschnitt", "PSHAUSSCHNITT", WS_TABSTOP, 448, 221, 66, 12},
            {109, "PUSHBUTTON", "MTB-Quadrant", "PSHDRUCKMTBQ", WS_TABSTOP, 448, 238, 66, 12},
            {110, "CHECKBOX", "1", "CKBQ1", WS_TABSTOP, 461, 253, 20, 10},
            {111, "CHECKBOX", "2", "CKBQ2", WS_TABSTOP, 486, 253, 20, 10},
            {112, "CHECKBOX", "3", "CKBQ3", WS_TABSTOP, 461, 264, 20, 10},
            {113, "CHECKBOX", "4", "CKBQ4", WS_TABSTOP, 486, 264, 20, 10},
            {121, "PUSHBUTTON", "Artenkarten", "PSHKARTGESDATEI", WS_TABSTOP, 448, 278, 66, 12},
            {103, "PUSHBUTTON", "Schliessen", "PSHSCHLIESSEN", WS_TABSTOP, 448, 300, 66, 12},
        }};
    return t;
}


DLGDBCAUS_FM::DLGDBCAUS_FM(ObjectPtr owner) : DIALOGWINDOW(owner, "dlgDbCAus_fm", false) {
    KV_ROUTINE("DLGDBCAUS_FM:INIT");
    HYPERLABEL(make_hyperlabel("DLGDBCAUS_FM", "Fundpunktauswertung", {}, "Fundpunktauswertung"));
    CAPTION("Fundpunktauswertung");
    set_close_box(false);
    const DIALOGTEMPLATE& t = dlgdbcaus_template();
    all_ = build_from_template(*this, t);
    sleart_ = built_as<SINGLELINEEDIT>(all_, 117);
    slesymgr_ = built_as<SINGLELINEEDIT>(all_, 114);
    slevfaktor_ = built_as<SINGLELINEEDIT>(all_, 118);
    // Numbers 110 to 113 fill places 0 to 3, so box 113 lies in ckbq_[3] and is reached as
    // CKBQ(4).
    for (int n = 0; n < 4; ++n) ckbq_[static_cast<std::size_t>(n)] = built_as<CHECKBOX>(all_, 110 + static_cast<unsigned>(n));
    // Four characters with the first in upper case, as wide as the species code that the print
    // commands compare.
    if (sleart_) sleart_->PICTURE("!XXX");
    // One digit on each side of the point: 1.5 fits, 12.5 does not.
    for (SINGLELINEEDIT* e : {slesymgr_.get(), slevfaktor_.get()})
        if (e) e->PICTURE("9.9");
    if (PUSHBUTTON* b = button(121))
        b->HYPERLABEL(make_hyperlabel("PSHKARTGESDATEI", "Artenkarten", "Druck von Artenkarten (jeweils eine Art pro Karte) "));
    // Group frames lie behind what they hold, so clicks reach the controls.
    for (unsigned id : {106u, 107u, 108u})
        if (CONTROL* g = control_by_id(id); g && g->HANDLE()) g->HANDLE()->lower();
    // The spinners and the map control are made in their template places.
    vspsymgr_ = make_from_item<VERTICALSPINNER>(*this, t, 116, UDS_ARROWKEYS, make_hyperlabel("VSPSYMGR", "Symbolgröße"_cp));
    vspvfaktor_ = make_from_item<VERTICALSPINNER>(*this, t, 119, UDS_ARROWKEYS, make_hyperlabel("VSPVFAKTOR", "Skalierung"));
    // A missing spinner skips its pair; a missing edit leaves the spinner with its range but
    // without a client.
    for (const auto& [spin, edit] : {std::pair{vspsymgr_, slesymgr_}, std::pair{vspvfaktor_, slevfaktor_}}) {
        if (!spin) continue;
        spin->RANGE(1, 51);
        if (edit) spin->CLIENT(edit);
    }
    cad_ = make_from_item<DBCAD>(*this, t, 122, make_hyperlabel("DBCAD", "Karte"));
    if (cad_ && cad_->HANDLE()) cad_->HANDLE()->setAccessibleName(QStringLiteral("Karte"));
}

// The cast gives null for a control of another class as well as for a null from the lookup.
// Accessors such as PSHMTB_CONTROL pass that null on, so callers must test it.
PUSHBUTTON* DLGDBCAUS_FM::button(unsigned id) const { return dynamic_cast<PUSHBUTTON*>(control_by_id(id)); }

} // namespace kv
