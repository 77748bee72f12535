#pragma once
// The window object of an MDI subwindow: a data window is the subwindow
// itself, other children are the window of the widget inside it.
class QWidget;

namespace kv {

class WINDOW;
WINDOW* mdi_child_of(const QWidget* sub);

} // namespace kv
