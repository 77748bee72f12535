#pragma once
// What the player's files share: the parts of a snap that steps write on
// their own, the steps other libraries add, and the windows steps act on.
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/script/scriptrun.h"

class QWidget;

namespace kv {

class COMBOBOX;
class CONTROL;
class MENU;

namespace script {

// A step waits for what it needs as long as it takes: its window shown
// where the server has it and active, the popup its next click goes to, the
// file a "wait" step waits for. The window system and the other processes
// bring these in their own time, which a busy machine stretches; a wait
// that never ends is bounded by whoever runs the script (a test's own
// limit). After this long the step says on stderr what it waits for.
constexpr long long kReadyNoteMs = 10000;
// A step that types while another program holds the keyboard waits this
// long for its window to be given it (a window manager may still hand it
// over), then fails rather than typing into the wrong window: only the
// user's click could end that wait.
constexpr long long kKeyboardBoundMs = 10000;
// A click waits while another window lies over the point it goes to (a
// window that has just closed, whose frame the window manager has not yet
// taken away, or one that is not mapped yet under a window just shown);
// one that still lies there after this long (a window the user would have
// to move away) fails the step, naming that window.
constexpr long long kCoveredBoundMs = 30000;
// How long a step waits for the program's queued work (busy checks)
// before it goes on regardless.
constexpr long long kSettleWaitMs = 2000;
// After input through the window system, the time a window manager gets
// to answer it (a click's activation) before the next step.
constexpr long long kInputSettleMs = 30;
// The Windows id of a box's Yes button.
constexpr unsigned kIdYes = 6;
// The property of a modeless window that the steps drive while it is active.
constexpr const char* kScriptTargetMark = "kvScriptTarget";
// Top-level windows carry the order in which they were last shown.
constexpr const char* kShownOrder = "kvShownOrder";

std::string control_name(const CONTROL& c);
// The shell's toolbar order box.
COMBOBOX* order_box(SHELLWINDOW* shell);
// The menu the steps and snaps use: the target's own, else the shell's.
std::shared_ptr<MENU> menu_of(WINDOW& target, SHELLWINDOW* shell);
// The lines of the steps "toolbar", "accessible" and "fit" (see scriptrun.h).
std::vector<std::string> toolbar_lines(WINDOW& target, SHELLWINDOW* shell);
std::vector<std::string> accessible_lines(WINDOW& target);
std::vector<std::string> fit_lines(WINDOW& target);

// The steps that libraries above this one added, by their word.
std::map<std::string, ScriptStep>& added_steps();
// Whether a library still has work queued.
bool script_busy();
// The window a "target CLASS" step chose, until "target -" or until it closes.
extern QPointer<QWidget> g_chosen_target;
// The newest shown top-level window of a class (by its class name, any case).
QWidget* newest_shown(const std::string& cls);
// For a failed step's message: a top-level window by its class and title,
// and what holds the keyboard now (a window of ours, another program's
// window by its id and title, or no window).
std::string window_text(const QWidget* top);
std::string keyboard_holder_text();

} // namespace script
} // namespace kv
