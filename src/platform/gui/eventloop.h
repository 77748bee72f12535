#pragma once
// The event loops and the application-wide event filter, below the window
// and menu layers: nested loops that end cleanly when the program quits,
// refusal of input while an operation runs, the key state, the focus last
// lost, and the guard that keeps errors out of Qt's event loop. The filter
// fires menu accelerators through a handler the window layer hands in.
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <new>

#include "platform/runtime/error.h"

class QKeyEvent;

namespace kv {

// Whether a key (virtual key code) is held down, from the keys seen by the application.
bool key_down(unsigned vk);
// Whether the last press of a key came with Shift held: a key-up that acts
// (Tab moving back) goes by the press, whenever Shift was let go.
bool pressed_with_shift(unsigned vk);
// Forgets Shift, Ctrl and Alt when the window system says they are up: Qt
// drops a key's release that comes while a modal box blocks the window
// that had the keyboard.
void forget_released_modifiers();
// The Insert key's toggle bit: one flag for the process, turned over by every
// Insert press the application sees, clear at start (the system's default).
bool insert_toggled();
void set_insert_toggled(bool on);
// The platform edit's reading of the toggle for its overwrite mode 1: typing
// inserts while the toggle is clear (the start state).
bool insert_mode();
void set_insert_mode(bool on);

namespace gui {

// Runs a nested loop until done() turns true (checked after every event
// batch, and when wake() is called) or the program quits. Returns false when
// the quit ended it.
bool run_loop(const std::function<bool()>& done);
// Wakes the loops so that they re-check their condition.
void wake_loops();
// True while a quit is ending the loops.
bool quitting();

// While a blocker is registered, input to every other window is refused
// (paint and timers go on; modal boxes and popups opened later accept input).
void push_input_blocker(QWidget* w);
void pop_input_blocker(QWidget* w);
bool input_refused(QObject* receiver);
// The blocker registered last that is still shown, or null.
QWidget* top_input_blocker();

// Runs the work of a Qt callback (event filter, signal, timer). A runtime
// error has reached the error handler before it gets here; what is left
// (the handler's break, or an error nobody took) ends the event's handling,
// never the program: exceptions must not cross Qt's event loop.
// Such an error is written to stderr and said in one box once the event
// is done (none while an earlier one is still to be seen).
void report_escaped_error(const char* what, bool out_of_memory = false);
// Who shows that box (the message boxes, which sit above this layer).
using EscapedErrorBox = void (*)(const char* what, bool out_of_memory);
void set_escaped_error_box(EscapedErrorBox box);
template <class F>
bool event_guard(F&& f) noexcept {
    try {
        f();
        return true;
    } catch (const BreakException&) {
        return false;
    } catch (const std::bad_alloc& e) {
        report_escaped_error(e.what(), true);
        return false;
    } catch (const std::exception& e) {
        report_escaped_error(e.what());
        return false;
    } catch (...) {
        report_escaped_error("unknown");
        return false;
    }
}

// Work a window leaves until the event at hand is done. The window system
// hands keys and clicks over in batches, and Qt delivers a batch before it
// runs posted work; the event filter therefore does the work still pending
// before it lets the next key or click through, so that keys typed ahead
// meet the windows as keys typed one by one would. Posted messages are
// such work too (of the type kPostedMessageEvent).
inline constexpr int kPostedMessageEvent = 1000 + 0x4B56;
class WorkBeforeInput : public QEvent {
public:
    explicit WorkBeforeInput(int type);
    ~WorkBeforeInput() override;
};
// Runs work on the context's thread after the current event, and before the
// next key or click (nothing when the context is gone by then).
void defer(QObject* context, std::function<void()> work);

// Makes sure the application-wide event filter (accelerators, key state,
// input refusal) is installed.
void ensure_event_hub();

// The menu accelerators of the receiver's window: true when one fired.
using AcceleratorHandler = std::function<bool(QWidget* receiver, QKeyEvent* key)>;
void set_accelerator_handler(AcceleratorHandler handler);

// Records a widget losing the focus (the event filter does it).
void note_focus_out(QWidget* w);
// The widget that lost the focus last, or null.
QWidget* last_focus_out();
// The virtual-key code of a Qt key (0 for keys without one).
unsigned virtual_key(int qt_key);

// The application object's start and end of its loop: the quit flag, and
// leaving every nested loop.
void set_quitting(bool on);
void exit_all_loops();

} // namespace gui
} // namespace kv
