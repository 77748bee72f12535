#pragma once
// The call-stack registry: routines that matter make their name and current
// line known while they run, for the error dialog and the error log.
#include <string>

namespace kv {

class CallFrame {
public:
    CallFrame(const char* routine, int line);
    ~CallFrame();
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;
    void set_line(int line) { line_ = line; }
    const char* routine() const { return routine_; }
    int line() const { return line_; }
private:
    const char* routine_;
    int line_;
    CallFrame* outer_;
    friend const CallFrame* frame_at(int level);
};

// Level 0 is the innermost active routine; nullptr beyond the outermost.
const CallFrame* frame_at(int level);
std::string PROCNAME(int level);  // "" beyond the outermost
int PROCLINE(int level);          // 0 beyond the outermost

} // namespace kv

// Registers the enclosing routine: KV_ROUTINE("DBSHELLSERVER:INIT");
// The habit of this program: every menu-command handler and method of a
// window, every start-up step and the table servers' open, index and commit
// paths begin with a guard, so that an error shows the command and the server
// below it. New windows and servers take the same guard.
#define KV_ROUTINE(name) ::kv::CallFrame kv_call_frame_(name, __LINE__)
// Updates the current line of the enclosing routine.
#define KV_LINE() kv_call_frame_.set_line(__LINE__)
