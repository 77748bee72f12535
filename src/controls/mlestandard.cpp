/*
 * Two multi-line edits that add focus colouring or a form window handle to the library control at
 * construction.
 */
#include "controls/mlestandard.h"

#include "controls/editowner.h"

namespace kv {

// Both style bits are ORed in, so a caller's style cannot leave them out.
MLESTANDARD::MLESTANDARD(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const HyperLabelPtr& hl)
    : MULTILINEEDIT(owner, id, origin, size, style | static_cast<long>(ES_MULTILINE | ES_WANTRETURN), hl) {
    editowner::edit_font(*this);
}

void MLESTANDARD::FOCUSCHANGE(EVENT& e) {
    MULTILINEEDIT::FOCUSCHANGE(e);
    // Any message other than WM_SETFOCUS counts as losing the focus.
    editowner::colour_on_focus(*this, e.MESSAGE() == WM_SETFOCUS);
}

MLEBACKGROUND::MLEBACKGROUND(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style,
                             const HyperLabelPtr& hl)
    : MULTILINEEDIT(owner, id, origin, size, style, hl) {
    OVERRIDE();
    HFORMWINDOW = editowner::form_window(*this);
}

} // namespace kv
