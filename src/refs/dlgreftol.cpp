/*
 * Browses an in-memory list of rows in the picker grid, showing two elements of each row as
 * columns. The position is kept in the grid's XPTR, counted from 1, and ARRSKIPPER moves it in
 * place of a table server.
 */
#include "refs/dlgreftol.h"

#include <algorithm>

#include "grid/arrayrows.h"
#include "platform/gui/control.h"
#include "platform/runtime/callstack.h"

namespace kv {

// Stops at the ends and returns the rows really moved: in 10 rows, 5 down from row 8 stops at 10
// and returns 2; 5 up from row 3 stops at 1 and returns -2.
long ARRSKIPPER(BASETBROWSE& grid, long count) {
    const long old = static_cast<long>(grid.XPTR.integer());
    const long moved = count > 0 ? std::min(old + count, row_count(grid)) : std::max(old + count, 1L);
    grid.XPTR = Usual(moved);
    return moved - old;
}

DLGREFTOL::DLGREFTOL(ObjectPtr owner) : DLGREFERENZ(std::move(owner)) {}

DLGREFTOL& DLGREFTOL::INIT(const ObjectPtr& owner, const Usual& rows, const Usual& close) {
    KV_ROUTINE("DLGREFTOL:INIT");
    // Kind 0 marks the source as a list. Anything but a logical true counts as not closing.
    DLGREFERENZ::INIT(owner, rows, close.is_logic() && close.logic(), 0);
    if (index_) index_->HIDE();
    if (!grid_) return *this;
    grid_->SKIPBLOCK = Usual(CodeBlock([](const Array& a) -> Usual {
        BASETBROWSE* g = grid_arg(a);
        return Usual(g ? ARRSKIPPER(*g, a.size() > 1 ? static_cast<long>(a[1].integer()) : 0) : 0L);
    }));
    use_row_ends(*grid_);
    grid_->USE(rows);
    // n is the element's index in the row: 0 for the code, 1 for the tolerance.
    for (std::size_t n : {0u, 1u}) {
        const char* heading = n == 0 ? "Code" : "Toleranz";
        grid_->ADDCOLUMN(NEWTBCOLUMN(Usual(heading), row_element_block(n)));
    }
    grid_->SETSTYLE(Usual(3L), Usual(false));
    CAPTION("Toleranz - Referenzliste");
    return *this;
}

} // namespace kv
