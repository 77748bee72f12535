#pragma once
// Directory listings with DOS wildcards: "?" stands for exactly one
// character, "*" for any run of characters; letter case does not matter,
// as on the file systems the names come from.
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// True when a file name (cp1252) matches a wildcard pattern.
bool dos_name_match(std::string_view pattern, std::string_view name);

// The plain files matching a path in program notation whose file-name part
// may hold wildcards (the folder is looked up case-insensitively, relative
// to the default directory). Names without folder, as on disk, in cp1252,
// ordered by their upper-case form; empty when the folder is missing.
std::vector<std::string> list_directory(std::string_view pattern);

} // namespace kv
