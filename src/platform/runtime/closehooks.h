#pragma once
// Things that must be closed before the process ends on a fatal error (open
// tables with buffered writes and locks). The table engine registers each
// open table here and unregisters it when the table closes; the error handler
// runs them all before it ends the program.
#include <functional>

namespace kv {

using CloseHook = std::function<void()>;

// Registers a hook; returns its id (never 0).
int add_close_hook(CloseHook hook);
// Removes a hook; an unknown id is ignored.
void remove_close_hook(int id);
// Runs every registered hook once, newest first, and empties the list.
// A hook that throws does not stop the others.
void run_close_hooks();
// Number of registered hooks.
int close_hook_count();

} // namespace kv
