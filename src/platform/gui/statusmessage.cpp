/*
 * Climbs the owner chain from a window and hands the text to the nearest shell's status bar.
 */
#include "platform/gui/statusmessage.h"

#include "platform/gui/shellwindow.h"
#include "platform/gui/statusbar.h"

namespace kv {

void shell_status_message(const WINDOW& from, const HyperLabelPtr& message, bool error) {
    std::string text;
    // A null message leaves the text empty, and the bar still receives it, replacing what it
    // showed.
    if (message) text = !message->DESCRIPTION().empty() ? message->DESCRIPTION() : message->CAPTION();
    for (ObjectPtr o = from.OWNER(); o;) {
        if (auto shell = std::dynamic_pointer_cast<SHELLWINDOW>(o)) {
            if (auto bar = shell->STATUSBAR()) {
                if (error) bar->ERRORTEXT(text);
                else bar->SETMESSAGE(text);
            }
            // The nearest shell ends the search even when it has no status bar.
            return;
        }
        auto w = std::dynamic_pointer_cast<WINDOW>(o);
        // An owner that is no WINDOW ends the walk silently.
        o = w ? w->OWNER() : nullptr;
    }
}

} // namespace kv
