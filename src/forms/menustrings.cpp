#include "forms/menustrings.h"

#include "forms/fwfunctions.h"
#include "platform/runtime/dispatch.h"

namespace kv {

std::string TOKENOF(const std::string& text, const std::string& delim, uint32_t n) {
    if (n == 0) return {};
    // Nothing can be found with an empty delimiter: the text is one token.
    if (delim.empty()) return n == 1 ? text : std::string();
    std::size_t start = 0;   // where token k begins
    std::size_t from = 0;    // where the next search begins
    for (uint32_t k = 1;; ++k) {
        const std::size_t at = text.find(delim, from);
        if (k == n) {
            const std::size_t end = at == std::string::npos ? text.size() : at;
            // Overlapping occurrences leave no room between them.
            return end > start ? text.substr(start, end - start) : std::string();
        }
        if (at == std::string::npos) return {};
        start = at + delim.size();
        from = at + 1;
    }
}

namespace {
bool g_balloons = false;
} // namespace

bool ENABLEAPPBALLOONS(const Usual& on) {
    const bool before = g_balloons;
    if (on.is_logic()) {
        g_balloons = on.logic();
        if (ObjectPtr frame = FRAMEWINDOWOBJECT()) try_send(*frame, "ENABLETOOLTIPS", {Usual(g_balloons)});
    }
    return before;
}

} // namespace kv
