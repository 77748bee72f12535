#pragma once
// The four reference record layouts of find-record files and the check
// whether a table on disk has one of them. The shell window reaches both by
// name (GETBASESTRUCT, CHECKDBSTRUCTURE); the file-set commands call them.
#include <string>
#include <string_view>

#include "platform/runtime/usual.h"

namespace kv {

// "MELVOS", "NESTKARTE", "KORVAN" or "KORVAN_KVL" (whole and case-sensitive):
// a new array of rows {name, type, width, decimals}; NIL for any other name.
Usual GETBASESTRUCT(std::string_view name);

// The number of fields when the DBF table at path has exactly the layout
// (names in any letter case, types, widths and decimals, position by
// position), else 0. A table neither driver can read also gives 0; the
// caller's error block sees nothing and is in force again afterwards.
long CHECKDBSTRUCTURE(const std::string& path, std::string_view name);

} // namespace kv
