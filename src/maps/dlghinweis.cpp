/*
 * Builds a small notice from a template with one centred line, sets its text, caption and centred
 * position, and paints it as soon as it is shown.
 */
#include "maps/dlghinweis.h"

#include <QWidget>

#include "core/menuhelpers.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/runtime/callstack.h"

namespace kv {

namespace {
const DIALOGTEMPLATE& hinweis_template() {
    static const DIALOGTEMPLATE t{"dlgHinweis_fm",
                                  132,
                                  28,
                                  {
                                      {100, "FIXEDTEXT", "..........", "TXTHINWEIS", SS_CENTER, 16, 7, 100, 10},
                                  }};
    return t;
}
} // namespace

DLGHINWEIS_FM::DLGHINWEIS_FM(ObjectPtr owner) : DIALOGWINDOW(owner, "dlgHinweis_fm", false) {
    KV_ROUTINE("DLGHINWEIS_FM:INIT");
    HYPERLABEL(make_hyperlabel("DLGHINWEIS_FM", "Kartenanzeige"));
    CAPTION("Kartenanzeige");
    set_close_box(true);
    all_ = build_from_template(*this, hinweis_template());
    // The text line is found by its template number 100; if that changes, text_ stays null and the
    // notice keeps its dots.
    for (const ControlPtr& c : all_)
        if (c && c->CONTROLID() == 100) text_ = std::dynamic_pointer_cast<FIXEDTEXT>(c);
}

DLGHINWEIS::DLGHINWEIS(ObjectPtr owner, const std::string& text, const std::string& caption) : DLGHINWEIS_FM(owner) {
    KV_ROUTINE("DLGHINWEIS:INIT");
    if (text_) text_->CAPTION(text);
    if (!caption.empty()) CAPTION(caption);
    WINCENTER(*this);
}

void DLGHINWEIS::SHOW(int state) {
    DLGHINWEIS_FM::SHOW(state);
    // repaint() draws immediately, whereas update() would wait for the event loop, which the busy
    // caller doesn't reach.
    if (QWidget* w = HANDLE()) w->repaint();
}

} // namespace kv
