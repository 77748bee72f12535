#pragma once
// Type errors of the shell's typed members, reported through the error handler.
#include <string>
#include <string_view>

#include "platform/runtime/usual.h"

namespace kv {

// Raises "wrong class" for a value stored into a member typed for a class.
void raise_type_error(std::string_view operation, std::string_view expected_class);

} // namespace kv
