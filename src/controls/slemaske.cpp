#include "controls/slemaske.h"

#include <QLineEdit>

#include "controls/editowner.h"

namespace kv {

SLEMASKE::SLEMASKE(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const HyperLabelPtr& hl)
    : SINGLELINEEDIT(owner, id, origin, size, style, hl) {
    HFORMWINDOW = editowner::take_over(*this);
}

bool SLEMASKE::accepts(unsigned char c) const {
    if (c == VK_BACK || CMASKE.empty()) return true;
    if (CMASKE.find(static_cast<char>(c)) == std::string::npos) return false;
    // The whole text counts, a selected part too.
    return !LUNIQUE || CURRENTTEXT().find(static_cast<char>(c)) == std::string::npos;
}

long SLEMASKE::DISPATCH(EVENT& e) {
    // The Delete key's character is no typing.
    if (e.MESSAGE() == WM_CHAR && e.keycode != VK_DELETE && !accepts(static_cast<unsigned char>(e.WPARAM())))
        return EVENTRETURNVALUE = 1;
    // Ctrl with a letter types a control character (Ctrl+V pastes): filtered alike.
    if (const unsigned cc = editowner::control_char(e); cc && !accepts(static_cast<unsigned char>(cc)))
        return EVENTRETURNVALUE = 1;
    editowner::send_focus_move(e, HFORMWINDOW);
    return SINGLELINEEDIT::DISPATCH(e);
}

} // namespace kv
