#pragma once
// A window's status message goes to the status bar of the shell it belongs to.
#include "platform/gui/window.h"

namespace kv {

// The message's description (its caption when it has none) in the status bar
// of the first shell window among the window's owners, as its error text
// when error is set; nothing without one.
void shell_status_message(const WINDOW& from, const HyperLabelPtr& message, bool error = false);

} // namespace kv
