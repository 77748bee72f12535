#pragma once
// A modeless window that a modal dialog opens for another owner (the
// shell) takes input while the dialog runs, as an owned window does on the
// desktop: it stands over the dialog meanwhile and over its own owner
// again once the dialog has gone.
namespace kv {

class WINDOW;

void let_through(WINDOW& modal, WINDOW& modeless);

} // namespace kv
