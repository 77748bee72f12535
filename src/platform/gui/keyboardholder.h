#pragma once
// Who the window system gives the keyboard to. On X11 the server is asked:
// another program's window may hold it, which the program's own view of
// its windows cannot tell. The one rule of the program: a window of ours
// takes the keyboard by itself only when no window holds it; a user's
// click or key gives it as the user wishes.
#include <string>

class QDialog;
class QWidget;

namespace kv::gui {

enum class KeyboardHolder {
    Unknown,  // no window system to ask (offscreen runs, other platforms)
    Nobody,   // no window: a closed window left it to the root, or a window manager keeps it for none
    Ours,     // a window of this program
    Other,    // a window of another program
};

struct KeyboardFocus {
    KeyboardHolder holder = KeyboardHolder::Unknown;
    // The X window that holds it, and our top-level window it lies in.
    unsigned long window = 0;
    QWidget* ours = nullptr;
    // The title another program's window has (UTF-8).
    std::string title;
};

KeyboardFocus keyboard_focus();

// An X window's title (UTF-8) on a connection (a Display*) of the caller's:
// the one of current desktops, else the old Latin-1 one; "" without X11.
std::string x_window_title(void* display, unsigned long window);

// No window holds the keyboard: a window of ours may take it (the start,
// a hand-over when a window closes).
bool keyboard_free();
// Another program holds the keyboard.
bool keyboard_elsewhere();

// How a window that is to be modal shows. While another program holds the
// keyboard it appears without taking it: Qt activates a modal window as it
// maps it (the X11 plugin asks the window manager for that, or sets the X
// focus itself without one, whatever the window's attributes say), so the
// window is shown as an ordinary one that asks for nothing (user time 0)
// and an input blocker keeps the program's other windows still, as
// modality would. A click gives it the keyboard. Call before showing;
// true when it shows so: then begin_quiet_modal(w) once it is shown and
// end_quiet_modal(w) once it is closed.
bool prepare_modal(QWidget* w);
void begin_quiet_modal(QWidget* w);
void end_quiet_modal(QWidget* w);
// The window shown so in front, or null.
QWidget* quiet_modal();
// Qt's modal window that runs, else the newest one shown so.
QWidget* running_modal();
// Runs a Qt dialog modally by that rule; its result.
int run_modal(QDialog& d);

} // namespace kv::gui
