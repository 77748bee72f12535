#pragma once
// The grid's mouse: the drag pointers, the context menu of a form, and the
// points a test or a script clicks at.
#include <functional>
#include <string>

#include "grid/basetbrowse.h"
#include "grid/dragpointers.h"
#include "platform/runtime/dispatch.h"

namespace kv {

// The context menu of a window whose MENU is a text-defined window menu:
// for its popup key (a key event) or a right click (a mouse event) the
// items of the menu's first popup; the chosen item reaches the window as
// its menu command. FALSE when nothing was shown for that reason; TRUE for
// any other kind of event.
bool TBSHOWPOPUPMENU(Object& window, EVENT& e);
// The popup key of the grid's owner data window: TRUE when the key opened its menu.
bool grid_popup_key(BASETBROWSE& g, KEYEVENT& e);

// Where the mouse of a test or a script hits a grid, in canvas coordinates:
// the centre of a cell (screen row, place among the visible columns), of a
// header button (its place, the filler included), and a header button's
// grip. False when there is no such cell or button.
bool grid_cell_point(const BASETBROWSE& g, long row, long place, POINT& at);
bool grid_heading_point(const BASETBROWSE& g, long place, POINT& at);
bool grid_grip_point(const BASETBROWSE& g, long place, POINT& at);

// Real Qt mouse events on the grid's widget, as a user gives them: a click,
// a double click (press, release, double-click press, release), a right
// click, and a left drag from one point to another (press, moves, release).
enum class GridMouse { Click, DoubleClick, RightClick };
void grid_mouse(BASETBROWSE& g, GridMouse kind, POINT at);
void grid_drag(BASETBROWSE& g, POINT from, POINT to);
// The wheel turned over the grid by delta (120 a notch, positive away from
// the user), with Shift held when shift is true.
void grid_wheel(BASETBROWSE& g, int delta, bool shift);
// One of those by words, as kvtool and the script steps take them: "click",
// "dblclick" or "rclick" with "R,C" (screen row, visible column),
// "rclick-heading" with "C", "drag-heading" with "C1,C2" (header button
// places), "size-heading" with "C,X" (the grip of heading C to x = X),
// "wheel" and "shift-wheel" with the delta.
// False for an unknown kind, bad numbers or a place that does not exist.
bool grid_mouse_step(BASETBROWSE& g, const std::string& kind, const std::string& numbers);

void register_mouse_members(ClassDef& grid);

} // namespace kv
