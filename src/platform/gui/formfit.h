#pragma once
// Windows at the size their controls need, within the room there is: the
// measures the data windows, the dialogs and the shell share at their first
// show, and the scroll area a form sits in when the room is smaller.
#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

namespace kv::gui {

// What a form needs: its least size (a template's size) and the place of
// every control it shows, with a margin like the one on the left and top.
QSize form_need(const QWidget& form);
// The room a window may take: its MDI area, else the screen's free area less
// the window system's frame.
QRect room_of(const QWidget& window);
// A shown window moved (and, a top-level one, shrunk) back into its room.
void keep_in_room(QWidget& window);
// A frameless scroll area for a form, resizing it with the window; keys
// pass it by to the form and the window.
QScrollArea* make_form_scroll(QWidget* parent);

} // namespace kv::gui
