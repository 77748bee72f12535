#pragma once
// Popup menus tracked at a screen position (TrackPopupMenu) and the mouse
// cursor position, both with a seam so that tests can choose an item and
// place the cursor without a person.
#include <QPoint>
#include <functional>
#include <optional>

class QMenu;

namespace kv {

class MENU;
class WINDOW;

// Popup flags.
inline constexpr unsigned TPM_LEFTBUTTON = 0, TPM_RIGHTBUTTON = 2;

// Shows sub (a sub-menu of menu) at a screen position; the chosen item's
// command goes to owner as a menu-command event of menu.
void track_popup_menu(MENU& menu, QMenu* sub, QPoint pos, unsigned flags, WINDOW& owner);

// The seam: gets the menu, the sub-menu and the position and answers the
// chosen item's id (0: none). Empty: the real popup.
using PopupHook = std::function<unsigned(MENU& menu, QMenu* sub, QPoint pos)>;
void set_popup_hook(PopupHook hook);

// The cursor position in screen coordinates (GetCursorPos); tests can fix it.
QPoint cursor_position();
void set_cursor_position(std::optional<QPoint> pos); // nullopt: the real cursor

} // namespace kv
