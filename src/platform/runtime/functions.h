#pragma once
// Functions by name: what text written by users or definition files (menu
// actions written as calls) may call. Only registered functions can be
// reached; names are case-insensitive.
#include <string_view>

#include "platform/runtime/usual.h"

namespace kv {

void register_function(std::string_view name, CodeBlock fn);
// The registered function of a name, null when there is none.
CodeBlockPtr find_function(std::string_view name);

} // namespace kv
