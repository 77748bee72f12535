#pragma once
// The token rule the menu parsers, the grid's headings and the data
// dictionary share, and the framework-wide switch for tooltips.
#include <cstdint>
#include <string>

#include "platform/runtime/usual.h"

namespace kv {

// The n-th piece of text between occurrences of delim (n from 1); "" for
// n = 0 or when the text has fewer than n - 1 occurrences. Each search for
// the next occurrence starts one character after the previous one began.
std::string TOKENOF(const std::string& text, const std::string& delim, uint32_t n);

// The tooltip default as it was; a logic value sets it and tells the frame
// window (ENABLETOOLTIPS) when there is one. FALSE at start.
bool ENABLEAPPBALLOONS(const Usual& on = Usual());
inline bool SETTOOLTIPSDEFAULT(const Usual& on = Usual()) { return ENABLEAPPBALLOONS(on); }

} // namespace kv
