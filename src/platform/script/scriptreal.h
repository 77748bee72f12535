#pragma once
// What the script player needs to act through the window system
// (KORVAN_REALINPUT=1): where a control lies on the screen, the chain of
// clicks that reaches a menu item, and the windows that are no window
// objects of ours (message boxes, file and print dialogs) that such a run
// answers itself.
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QWidget;

namespace kv {

// The screen point of a point of a widget (its centre by default).
QPoint screen_point(QWidget* w);
QPoint screen_point(QWidget* w, QPoint local);

// The clicks that choose a menu item as a user does: the menu bar's title,
// each sub-menu's entry, then the item; when the popup that holds the item
// is already open (a context menu), only the clicks inside it.
std::vector<std::function<bool()>> menu_clicks(QAction* item, bool from_open_popup);

// The top-level window that takes the keyboard and the steps when no
// window object of ours is the target: the modal one, else the active one.
QWidget* foreign_window();
// A shown, enabled button of a window by its caption (without the '&'),
// or nullptr.
QWidget* button_by_caption(QWidget* top, const QString& caption);
// A shown, enabled control of such a window by its object name (as a snap
// names its edits and combo boxes), or nullptr.
QWidget* control_by_object_name(QWidget* top, const QString& name);
// A snap block of a window that is no window object of ours: its title, its
// texts, edits and buttons (the default one marked) and the focus.
std::vector<std::string> foreign_snap(QWidget* top);
// Sends a window the close request of the window system (its close box).
bool request_close(QWidget* top);
// The strokes of a "keys" step ("+Shift +Tab -Shift -Tab": a press or a
// release each) given in one burst through the window system. False for a
// malformed line (a key released that is not down, or left down at the
// end) or a key the keyboard lacks; nothing is given then.
bool real_key_strokes(const std::string& strokes);

} // namespace kv
