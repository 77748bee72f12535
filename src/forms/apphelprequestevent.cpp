/*
 * Builds the help-request event from its window message and lets an assigned hyperlabel stand
 * before the base event's.
 */
#include "forms/apphelprequestevent.h"

#include "platform/gui/window.h"

namespace kv {

APPHELPREQUESTEVENT::APPHELPREQUESTEVENT(long window_handle, unsigned message, unsigned long help_kind, long item_handle,
                                         WINDOW* window)
    : HELPREQUESTEVENT(EVENT(message, help_kind, item_handle, window)), window_handle_(window_handle) {}

HyperLabelPtr APPHELPREQUESTEVENT::HYPERLABEL() const {
    return hyperlabel_ ? hyperlabel_ : HELPREQUESTEVENT::HYPERLABEL();
}

// Null or another kind of object leaves the earlier hyperlabel in place.
void APPHELPREQUESTEVENT::HYPERLABEL(const ObjectPtr& hl) {
    if (auto h = std::dynamic_pointer_cast<kv::HYPERLABEL>(hl)) hyperlabel_ = std::move(h);
}

} // namespace kv
