/*
 * Keeps a linked list of the active routines per thread, running through the guard objects
 * themselves, so guards must end in the reverse order of their creation.
 */
#include "platform/runtime/callstack.h"

namespace kv {

namespace {
thread_local CallFrame* g_top = nullptr;
}

CallFrame::CallFrame(const char* routine, int line) : routine_(routine), line_(line), outer_(g_top) { g_top = this; }
CallFrame::~CallFrame() { g_top = outer_; }

const CallFrame* frame_at(int level) {
    const CallFrame* f = g_top;
    // Level 0 or below gives the innermost frame.
    for (int i = 0; f && i < level; ++i) f = f->outer_;
    return f;
}

std::string PROCNAME(int level) {
    const CallFrame* f = frame_at(level);
    return f ? f->routine() : "";
}
int PROCLINE(int level) {
    const CallFrame* f = frame_at(level);
    return f ? f->line() : 0;
}

} // namespace kv
