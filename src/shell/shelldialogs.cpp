/*
 * Recognises an IDCANCEL command that no control sent and answers it through the dialog's cancel
 * button.
 */
#include "shell/shelldialogs.h"

#include "platform/gui/commands.h"

namespace kv {

bool cancel_by_escape(DIALOGWINDOW& dlg, EVENT& e, PUSHBUTTON* cancel) {
    if (e.MESSAGE() != WM_COMMAND || e.control || e.LPARAM() != 0 || e.WPARAM() != IDCANCEL || !cancel) return false;
    // With the button disabled nothing is clicked, yet the event still counts as taken.
    if (cancel->ISENABLED()) cancel->click();
    (void)dlg;
    return true;
}

} // namespace kv
