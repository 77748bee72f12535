#pragma once
// STR: a number as right-aligned text, the runtime's fixed-point format.
#include <string>

namespace kv {

// STR(n, len, dec): right-aligned in len characters; "*" * len when it does not fit.
// len < 0 means the default width of 10 (+ dec + 1 with decimals). A width
// beyond kMaxStringLength, or a number the C library cannot format, is an
// error for the handler (a default answer gives the overflow mark).
std::string STR(double n, int len = -1, int dec = 0);

} // namespace kv
