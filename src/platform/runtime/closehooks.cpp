/*
 * Keeps the close hooks in registration order under ids that rise from 1, so that one can be
 * removed by id or all be run at once, newest first.
 */
#include "platform/runtime/closehooks.h"

#include <utility>
#include <vector>

namespace kv {

namespace {
struct Entry {
    int id;
    CloseHook hook;
};
std::vector<Entry>& hooks() { static std::vector<Entry> h; return h; }
int g_next_id = 1;
} // namespace

int add_close_hook(CloseHook hook) {
    int id = g_next_id++;
    hooks().push_back({id, std::move(hook)});
    return id;
}

void remove_close_hook(int id) {
    auto& h = hooks();
    for (auto it = h.begin(); it != h.end(); ++it)
        if (it->id == id) { h.erase(it); return; }
}

void run_close_hooks() {
    // Take the list first: a hook may unregister itself while it runs.
    std::vector<Entry> all;
    all.swap(hooks());
    // A hook added during this loop lands in the emptied list and waits for the next run.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        try {
            if (it->hook) it->hook();
        } catch (...) {
        }
    }
}

int close_hook_count() { return static_cast<int>(hooks().size()); }

} // namespace kv
