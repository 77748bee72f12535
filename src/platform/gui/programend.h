#pragma once
// Ends of the program that none of its windows asked for: the session's end
// (logging out) and the signals SIGTERM, SIGHUP and SIGINT (Ctrl+C in the
// terminal that started it). A change begun in a window is never written
// half: the session's end lets each window ask its save question where the
// session manager allows questions, and abandons the change otherwise; a
// signal abandons it. Then the program ends.
#include <functional>

namespace kv {

// Runs in the GUI thread once the program is to end, with its exit code:
// 128 + the signal's number after a signal, 0 after the session's end.
using ProgramEnd = std::function<void(int exit_code)>;

// Starts watching the session manager and, on POSIX systems, SIGTERM,
// SIGHUP and SIGINT (the handler only writes the signal's number into a
// pipe the GUI thread reads). A later call replaces the end function; an
// empty one gives the signals their default action back.
void watch_outside_ends(ProgramEnd end);

// A window whose change can be abandoned whole without a question (the
// program ends by a signal, the session's end or a fatal error): nothing
// of the change is written. Such windows derive from this beside WINDOW.
class DiscardsPendingChange {
public:
    virtual void discard_pending_change() = 0;

protected:
    ~DiscardsPendingChange() = default;
};

// Each open window settles its pending change with its save question;
// false as soon as one keeps its change.
bool settle_pending_changes();
// Each open window abandons its pending change without a question.
void discard_pending_changes();

// The session manager's request to save before the session ends: with
// may_ask the windows ask their save questions (false: the user kept a
// change, so the session's end is to be cancelled); without, every change
// is abandoned.
bool settle_for_session_end(bool may_ask);

} // namespace kv
