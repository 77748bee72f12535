#pragma once
// The status bar's insert mode (INSERTMODE access and assign): the keyboard
// pane shows "INS" only while it is TRUE; FALSE at start. Kept with the
// bar's widget.
namespace kv {

class STATUSBAR;

bool INSERTMODE(const STATUSBAR& bar);
void INSERTMODE(STATUSBAR& bar, bool on);

} // namespace kv
