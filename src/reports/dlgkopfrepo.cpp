/*
 * Builds the heading dialog and carries the typed line out of it. The constructor of the _FM class
 * lays out a label, an edit and two buttons in template units. OK copies the edit's text into
 * cueber_ and ends the dialog, while Abbrechen ends it without touching that field. The caller
 * reads CUEBER after SHOW and before it destroys the dialog.
 */
#include "reports/dlgkopfrepo.h"

#include "platform/runtime/callstack.h"
#include "reports/dlgstandrepo.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/hyperlabel.h"

namespace kv {

DLGKOPFREPO_FM::DLGKOPFREPO_FM(ObjectPtr owner) : DIALOGWINDOW(std::move(owner), "dlgKopfRepo_fm", true) {
    KV_ROUTINE("DLGKOPFREPO_FM:INIT");
    // "MS Sans Serif" 8 bold: the layer's stand-in, made bold.
    if (QWidget* w = HANDLE()) {
        // The bold flag is set on a local copy of the font, so other windows that use dialog_font
        // keep the normal weight.
        QFont f = dialog_font();
        f.setBold(true);
        w->setFont(f);
    }
    CAPTION("Report - Überschrift"_cp);
    set_template_size(240, 52);
    {
        auto [o, s] = template_rect(8, 10, 50, 10);
        txtueber_ = std::make_shared<FIXEDTEXT>(this, 101, o, s, "Überschrift:"_cp, SS_LEFT,
                                                make_hyperlabel("TXTUEBER", "Überschrift:"_cp));
    }
    {
        auto [o, s] = template_rect(62, 8, 170, 12);
        sleueber_ = std::make_shared<SINGLELINEEDIT>(this, 100, o, s, WS_BORDER | ES_AUTOHSCROLL,
                                                     make_hyperlabel("SLEUEBER", "Überschrift"_cp));
    }
    {
        auto [o, s] = template_rect(122, 30, 50, 14);
        pshok_ = std::make_shared<PUSHBUTTON>(this, 102, o, s, "OK", make_hyperlabel("PSHOK", "OK"));
        pshok_->set_default(true);
    }
    {
        auto [o, s] = template_rect(182, 30, 50, 14);
        pshabbrechen_ = std::make_shared<PUSHBUTTON>(this, 103, o, s, "Abbrechen", make_hyperlabel("PSHABBRECHEN", "Abbrechen"));
    }
}

void DLGKOPFREPO::PSHOK() {
    KV_ROUTINE("DLGKOPFREPO:PSHOK");
    // OK on an empty line stores an empty string, which is not the same as the missing value left
    // by Abbrechen. The text must be taken before ENDDIALOG.
    cueber_ = Usual(SLEUEBER() ? SLEUEBER()->CURRENTTEXT() : std::string());
    ENDDIALOG(0);
}

long DLGKOPFREPO::DISPATCH(EVENT& e) {
    // Escape has to be caught before the base class sees the event. Once the cancel button has
    // been clicked, the event counts as handled and goes no further.
    if (escape_presses(e, PSHABBRECHEN_BUTTON())) return EVENTRETURNVALUE;
    return DLGKOPFREPO_FM::DISPATCH(e);
}

} // namespace kv
