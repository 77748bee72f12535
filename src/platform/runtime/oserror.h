#pragma once
// The operating system's message for an error's OS code (OSCODE, in the
// Windows numbering), as Windows words it.
#include <string>

namespace kv {

std::string oscode_text(long oscode);

} // namespace kv
