#pragma once
// The library's error box for a hyperlabel (a failed server, a failed check).
#include "platform/gui/window.h"

namespace kv {

// The hyperlabel's description (its caption when it has none) under the
// caption "Fehler", stop icon and OK; returns the reply.
unsigned ERRORBOX(WINDOW* owner, const HyperLabelPtr& label);

} // namespace kv
