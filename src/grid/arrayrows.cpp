/*
 * Supplies the blocks that let a grid browse an array of rows: XPTR selects the row, and each
 * column block picks one element of it through row_element.
 */
#include "grid/arrayrows.h"

namespace kv {

BASETBROWSE* grid_arg(const Array& a) { return a.empty() ? nullptr : dynamic_cast<BASETBROWSE*>(a[0].object().get()); }

long row_count(const BASETBROWSE& grid) {
    return grid.XDATA.is_array() && grid.XDATA.array() ? static_cast<long>(grid.XDATA.array()->size()) : 0;
}

Usual row_element(const BASETBROWSE& grid, std::size_t n) {
    const long ptr = static_cast<long>(grid.XPTR.integer());
    // Covers the empty list as well, where the bottom block sets XPTR to 0.
    if (ptr < 1 || ptr > row_count(grid)) return Usual(std::string());
    const Usual& row = (*grid.XDATA.array())[static_cast<std::size_t>(ptr - 1)];
    if (!row.is_array() || row.array()->size() <= n) return Usual(std::string());
    return (*row.array())[n];
}

void use_row_ends(BASETBROWSE& grid) {
    grid.GOTOPBLOCK = Usual(CodeBlock([](const Array& a) -> Usual {
        if (BASETBROWSE* g = grid_arg(a)) g->XPTR = Usual(1L);
        return Usual();
    }));
    grid.GOBOTTOMBLOCK = Usual(CodeBlock([](const Array& a) -> Usual {
        if (BASETBROWSE* g = grid_arg(a)) g->XPTR = Usual(row_count(*g));
        return Usual();
    }));
}

Usual row_element_block(std::size_t n) {
    // The element number is captured by value because the block outlives this call; the grid
    // arrives with each evaluation.
    return Usual(CodeBlock([n](const Array& a) -> Usual {
        BASETBROWSE* g = grid_arg(a);
        return g ? row_element(*g, n) : Usual(std::string());
    }));
}

} // namespace kv
