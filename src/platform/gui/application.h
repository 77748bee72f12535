#pragma once
// The application object and the message loop. EXEC runs until QUIT (the
// shell window quits when it closes); modal windows run nested loops that
// end cleanly when the program quits.
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>

#include "platform/runtime/error.h"
#include "platform/runtime/usual.h"

namespace kv {

class APPLICATION : public Object {
public:
    APPLICATION();
    ~APPLICATION() override;
    const char* class_name() const override { return "APPLICATION"; }

    // The application object that exists, or null.
    static APPLICATION* current();

    // The program's start method (the runtime calls it once).
    virtual void START() {}
    // Runs the message loop until QUIT.
    void EXEC();
    // Ends the message loop and every modal loop inside it.
    void QUIT();
    bool running() const { return running_; }

private:
    bool running_ = false;
};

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
void report_escaped_error(const char* what);
template <class F>
bool event_guard(F&& f) noexcept {
    try {
        f();
        return true;
    } catch (const BreakException&) {
        return false;
    } catch (const std::exception& e) {
        report_escaped_error(e.what());
        return false;
    } catch (...) {
        report_escaped_error("unknown");
        return false;
    }
}

// Makes sure the application-wide event filter (accelerators, key state,
// input refusal) is installed.
void ensure_event_hub();

} // namespace gui
} // namespace kv
