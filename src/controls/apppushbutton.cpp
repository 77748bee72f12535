/*
 * Sorts a push button's messages ahead of the library: it answers the dialog code query, and turns
 * released Return or Tab keys into a command or a focus move.
 */
#include "controls/apppushbutton.h"

namespace kv {

long APPPUSHBUTTON::DISPATCH(EVENT& e) {
    const unsigned msg = e.MESSAGE();
    const unsigned long key = e.WPARAM();
    if (msg == WM_GETDLGCODE) {
        EVENTRETURNVALUE = dialog_code();
        return EVENTRETURNVALUE;
    }
    WINDOW* form = form_message_window(owner());
    if (!ENABLERETURNKEY() && msg == WM_KEYUP && key == VK_RETURN) {
        // The same command a click sends.
        if (form) gui::send_message(form, WM_COMMAND, CONTROLID(), hwnd());
    } else if (ENABLERETURNKEY() || key == VK_TAB) {
        if (msg == WM_KEYUP && (key == VK_RETURN || key == VK_TAB)) {
            // Shift reverses the direction: WM_NEXTDLGCTL with 1 goes to the previous control,
            // with 0 to the next.
            const bool back = e.shift;
            if (form) gui::post_message(form, WM_NEXTDLGCTL, back ? 1 : 0, 0);
            EVENTRETURNVALUE = 1;
            return 1;
        }
    } else if (help_request(e)) {
        return 1;
    }
    return PUSHBUTTON::DISPATCH(e);
}

} // namespace kv
