#pragma once
// Free functions of the framework's controls.
#include <string>

namespace kv {

// How often search occurs in text, counted left to right without overlap; 0 for an empty search.
long COUNTOCCURRENCES(const std::string& search, const std::string& text);

} // namespace kv
