#pragma once
// A grid over an array of rows: XDATA holds the rows (each an array of
// values), XPTR the number of the row under the cursor (from 1).
#include <cstddef>

#include "grid/basetbrowse.h"

namespace kv {

// The grid of a block's first argument, or null.
BASETBROWSE* grid_arg(const Array& a);
// The rows in XDATA (0 when it holds none).
long row_count(const BASETBROWSE& grid);
// Element n (from 0) of the row under the row pointer ("" outside the list).
Usual row_element(const BASETBROWSE& grid, std::size_t n);
// The top and bottom blocks: the row pointer to the first or the last row.
void use_row_ends(BASETBROWSE& grid);
// A column's data block: element n of the row under the row pointer.
Usual row_element_block(std::size_t n);

} // namespace kv
