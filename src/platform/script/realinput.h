#pragma once
// Input through the window system for scripted runs: key presses and mouse
// actions that the X server delivers as it delivers a user's (the XTest
// extension), so that focus, modality and a window manager take part. Only
// where the platform has it (X11 with XTest); elsewhere available() is false
// and every action does nothing.
#include <QPoint>
#include <QString>
#include <Qt>
#include <string>

namespace kv::realinput {

// Whether real input can be given (opens the connection on first use).
bool available();

// A key (Qt key code) with its modifiers pressed before and released after.
bool key(int qt_key, Qt::KeyboardModifiers mods);
// One press (down) or release of a key alone, a modifier key's too: for
// strokes in an order of the caller's (Shift let go before Tab).
bool key_stroke(int qt_key, bool down);
// One character as the keyboard types it: Shift where the keymap needs it; a
// character the keymap lacks is put on a spare key first, as input methods do.
bool type(QChar ch);

// The pointer moved to a point of the screen (global coordinates).
void move(QPoint global);
// Clicks (count 2: a double click) at a point.
void click(QPoint global, Qt::MouseButton button, int count = 1);
// A press at from, a move in steps to to, a release there.
void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton);
// Wheel notches at a point: positive away from the user (up), negative
// towards; horizontal with Shift held, as a mouse without a tilt wheel gives it.
void wheel(QPoint global, int notches, bool with_shift);

// The window system's close request (what a window manager's close box
// sends) to a top-level window.
bool close_request(unsigned long window);

// A point of a native window on the screen, as the X server places the
// window now (a window manager may have moved it since the program last heard).
QPoint to_screen(unsigned long window, QPoint at);

// The window the X server shows at a point of the screen, the innermost
// mapped one there (0 without a connection): a click there goes to it.
unsigned long window_at(QPoint global);
// Whether the window (or a window inside it) is what the server shows at
// the point: no other window lies over it there, a window manager's frame
// of a window just closed included.
bool shows(unsigned long window, QPoint global);
// An X window's title (UTF-8), "" when it has none.
std::string title_of(unsigned long window);

// A mark sent through the X server to a window of ours, counted with the
// releases: it reaches the application after every event the server sent
// it before, so once it has come the application has heard all of them.
bool mark(unsigned long window);

// Releases (and close requests) given whose events the application has not
// received yet: steps wait for them, so the next one starts after the last
// has been handled. A click beside the application's windows, whose
// release never comes to it, is not counted.
long releases_pending();

} // namespace kv::realinput
