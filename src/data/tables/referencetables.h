#pragma once
// The reference-table servers as a whole: their layouts by list entry and
// their registration by class name. It sits above the servers so the
// support they share need not know them.
#include "platform/runtime/usual.h"

namespace kv {

// The layout of the table that entry n (1 to 8) of the configured reference tables names.
Array reference_table_layout(int n);

// Makes every reference-table server creatable by class name (once).
void register_reference_table_classes();

} // namespace kv
