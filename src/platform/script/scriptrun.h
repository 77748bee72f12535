#pragma once
// Scripted runs for end-to-end checks. KORVAN_SCRIPT=<file> names a UTF-8
// file of steps (one a line; blank lines and lines starting with '#' are
// skipped); the player runs one step each time the application becomes
// idle, also inside nested modal loops, and acts through the paths a
// user's input takes (Qt key, mouse and focus events, the menu action, the
// combo box's activation). KORVAN_SNAPLOG=<file> receives the snap blocks,
// "disabled EVENT" lines and the "error STEP" line of a broken script.
//
// Besides menu, click, focus, type, key, combo, context, snap and quit:
// "open CLASS" makes a registered window class with the shell as owner and
// shows it; "select NAME TEXT" chooses the item of that text in a list box
// (a click on the item) or a combo box (its choice from the drop-down list),
// with the control's notification (on a list of several marks the click
// toggles the item's mark); "dblclick NAME TEXT" double-clicks the item of
// that text in a list box ("-" the empty area below the last item);
// "click NAME" on a radio button or check box clicks its indicator. A snap
// with the shell's status bar ends its status lines with "hint" (the message
// area's passing text) and "keys" (the keyboard pane). In a snap, the line of a pressed radio button or
// checked check box ends with "pressed", and a list or combo box's line is
// followed by one line per item: two blanks, "item", its number, its text
// (and the word "marked" for a marked item of a list of several marks).
// "target CLASS" makes the newest shown top-level window of that class the
// target of the following steps (a modeless dialog is never the default
// target) until "target -" or until it closes; a modal dialog that runs
// still comes first, unless it lets the chosen window take input (one it
// opened). No top-level window of that class: the newest shown
// MDI child of it (in the shell, else in another window's MDI area), made
// the active child. Neither: the step fails.
// "copy FROM TO" copies a file (a work file the program removes at its end).
// "wait FILE" holds the next step until the file exists (what a test does
// outside the program meanwhile: another program taking the keyboard); a
// file that does not come within the bound fails the step.
// "shot FILE" writes a PNG picture of the target's top-level window, "shot
// FILE screen" one of the whole screen. "drop FILE ..." drops files (blank
// between them) on the target's window as from the desktop. "toolbar"
// writes what an assistive tool reads from the toolbar of the target (or of
// the shell): one line per shown control, "tool ROLE "NAME"", the label it
// is labelled by, its states checkable, checked, disabled, and a button's
// picture (picture, stand-in or none; looks-enabled for a disabled button
// drawn like an enabled one). "fit" writes whether the target's window lies
// in the room there is (its MDI area or the screen's free area) and shows
// its controls whole: "fit CLASS WxH in WxH" (with "outside" and "scrolled"), a
// line "clipped NAME" per cut control, and "icon program|own|none".
// "quit" ends the program as a user's end does: the closing question
// ("Programm wirklich beenden") answered Yes (and not logged), every other
// question by its seam; a program still running afterwards fails the step. "halt" ends it
// at once, past every question.
//
// With KORVAN_REALINPUT=1 (X11 only) the steps act through the window
// system: "click", "focus" (a click on the control), "dblclick", "select",
// "combo", "menu" (the menu bar's title, then the item), "context" (a right
// click, then the item), "type" and "key" become key presses and clicks of
// the X server (XTest), delivered to whatever window the server and the
// window manager say; "wheel NAME N [shift]" turns the wheel N notches over
// a control (positive away from the user) and "drag NAME X1 Y1 X2 Y2" drags
// with the left button between two points of it; "close" is the close box
// of an MDI child or the window system's close request (to an open box, too); "quit" is that close
// request to the shell, and the following steps answer its question. A
// message box or a file or print dialog is then a window of its own: "snap"
// writes its title, texts, edits, buttons (the default one marked) and
// focus; "click CAPTION" presses its button of that caption; "focus NAME"
// clicks its control of that object name (an edit or combo box of the
// snap); "type" and "key" go where the keyboard is. "keys +NAME -NAME ..."
// (real input only) presses (+) and releases (-) single keys in the order
// given, in one burst: NAME is a key of a "key" step or Shift, Ctrl, Alt,
// and every key pressed is released by the end ("keys +Shift +Tab -Shift
// -Tab" is Shift+Tab with Shift let go before Tab). Each step waits until
// the input it gave has arrived and the window it acts on is placed and
// active; a click also waits until the screen shows that window at its
// point (no frame of a window just closed over it), and fails, naming the
// window there, when another one still covers the point after a generous
// bound; a step that types fails, naming the window and the one holding
// the keyboard, when its window does not become active within a generous
// bound (another program keeps the keyboard, or the program never gave it
// to that window). Other steps act on a window left inactive because
// another program holds the keyboard.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/snaptext.h"

class QPointF;
class QWidget;

namespace kv {

class WINDOW;
class SHELLWINDOW;

// Starts the player on the shell when KORVAN_SCRIPT is set; does nothing otherwise.
void start_script_player(const std::shared_ptr<SHELLWINDOW>& shell);
// Exit code the script asks for: 3 after a failed step, else 0.
int script_exit_code();

// Steps that libraries above this one add (the map control's): the handler
// gets the target and the rest of the line (UTF-8) and answers false for a
// failed step.
using ScriptStep = std::function<bool(WINDOW& target, const std::string& rest)>;
void register_script_step(const std::string& word, ScriptStep step);
// Lines (UTF-8) such a step writes to the snap log; nothing without one.
void write_script_lines(const std::vector<std::string>& lines);
// Work a library still has queued (a grid's buffered paints): while any of
// these answers true, the next step waits, a bounded while, as a user's
// next key would come after the screen settled.
void register_script_busy(std::function<bool()> busy);

// The window the player's steps act on: the modal dialog that runs, else
// the window a "target" step chose, else a marked modeless window that is the active window, else the shell's
// active MDI child, else the shell.
WINDOW* script_target(SHELLWINDOW* shell);
// Marks a modeless top-level window (a map dialog) as a target of the
// steps while it is the active window.
void mark_script_target(WINDOW& w);

// One snap block of a target (UTF-8 lines, the closing "." included);
// shell may be null (no status, order, menu or children then).
std::vector<std::string> snap_block(WINDOW& target, SHELLWINDOW* shell);

// A left click as a user gives it (the focus first, as Qt gives it for a
// click), at a point of the widget or at its centre.
void click_widget(QWidget* w, const QPointF* at = nullptr);

} // namespace kv
