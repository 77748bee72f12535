#include "refs/dlgreftol.h"

#include <algorithm>

#include "platform/gui/control.h"
#include "platform/runtime/callstack.h"

namespace kv {

namespace {

long row_count(const BASETBROWSE& grid) {
    return grid.XDATA.is_array() && grid.XDATA.array() ? static_cast<long>(grid.XDATA.array()->size()) : 0;
}

BASETBROWSE* grid_arg(const Array& a) { return a.empty() ? nullptr : dynamic_cast<BASETBROWSE*>(a[0].object().get()); }

// Element n of the row under the row pointer ("" outside the list).
Usual row_element(const BASETBROWSE& grid, std::size_t n) {
    const long ptr = static_cast<long>(grid.XPTR.integer());
    if (ptr < 1 || ptr > row_count(grid)) return Usual(std::string());
    const Usual& row = (*grid.XDATA.array())[static_cast<std::size_t>(ptr - 1)];
    if (!row.is_array() || row.array()->size() <= n) return Usual(std::string());
    return (*row.array())[n];
}

} // namespace

long ARRSKIPPER(BASETBROWSE& grid, long count) {
    const long old = static_cast<long>(grid.XPTR.integer());
    const long moved = count > 0 ? std::min(old + count, row_count(grid)) : std::max(old + count, 1L);
    grid.XPTR = Usual(moved);
    return moved - old;
}

DLGREFTOL::DLGREFTOL(ObjectPtr owner) : DLGREFERENZ(std::move(owner)) {}

DLGREFTOL& DLGREFTOL::INIT(const ObjectPtr& owner, const Usual& rows, const Usual& close) {
    KV_ROUTINE("DLGREFTOL:INIT");
    DLGREFERENZ::INIT(owner, rows, close.is_logic() && close.logic(), 0);
    if (index_) index_->HIDE();
    if (!grid_) return *this;
    grid_->SKIPBLOCK = Usual(CodeBlock([](const Array& a) -> Usual {
        BASETBROWSE* g = grid_arg(a);
        return Usual(g ? ARRSKIPPER(*g, a.size() > 1 ? static_cast<long>(a[1].integer()) : 0) : 0L);
    }));
    grid_->GOTOPBLOCK = Usual(CodeBlock([](const Array& a) -> Usual {
        if (BASETBROWSE* g = grid_arg(a)) g->XPTR = Usual(1L);
        return Usual();
    }));
    grid_->GOBOTTOMBLOCK = Usual(CodeBlock([](const Array& a) -> Usual {
        if (BASETBROWSE* g = grid_arg(a)) g->XPTR = Usual(row_count(*g));
        return Usual();
    }));
    grid_->USE(rows);
    for (std::size_t n : {0u, 1u}) {
        const char* heading = n == 0 ? "Code" : "Toleranz";
        grid_->ADDCOLUMN(NEWTBCOLUMN(Usual(heading), Usual(CodeBlock([n](const Array& a) -> Usual {
                                         BASETBROWSE* g = grid_arg(a);
                                         return g ? row_element(*g, n) : Usual(std::string());
                                     }))));
    }
    grid_->SETSTYLE(Usual(3L), Usual(false));
    CAPTION("Toleranz - Referenzliste");
    return *this;
}

} // namespace kv
