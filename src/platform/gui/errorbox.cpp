/*
 * Reduces a hyperlabel to one text for message_box.
 */
#include "platform/gui/errorbox.h"

#include "platform/gui/messagebox.h"

namespace kv {

unsigned ERRORBOX(WINDOW* owner, const HyperLabelPtr& label) {
    std::string text;
    // A null label still brings up the box, with empty text.
    if (label) text = !label->DESCRIPTION().empty() ? label->DESCRIPTION() : label->CAPTION();
    return message_box(owner, "Fehler", text, MB_ICONSTOP | MB_OK);
}

} // namespace kv
