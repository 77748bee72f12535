#pragma once
// Questions about a registered class without an object of it.
#include <string_view>

namespace kv {

// True when the class, or a class above it, has a method of that name.
bool class_has_method(std::string_view cls, std::string_view name);

} // namespace kv
