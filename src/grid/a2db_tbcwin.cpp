/*
 * Browses an array of record numbers by replacing the base grid's navigation blocks with ones that
 * move XPTR through XDATA. ROWBLOCK then carries the choice over to the child server set by
 * SETRELATION.
 */
#include "grid/a2db_tbcwin.h"

#include <algorithm>

#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

std::shared_ptr<A2DB_TBCWIN> grid_of(const Array& a) { return a.empty() ? nullptr : a[0].as<A2DB_TBCWIN>(); }

long length_of(const Usual& data) { return data.is_array() ? static_cast<long>(data.array()->size()) : 0; }

} // namespace

A2DB_TBCWIN::A2DB_TBCWIN(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const Usual& marker)
    : TBROWSECONTROL(owner, id, origin, size, style, marker) {
    // The blocks find their grid in the first argument instead of capturing this, so they hold no
    // pointer to a grid that may be gone.
    GOTOPBLOCK = Usual(CodeBlock([](const Array& a) {
        if (auto g = grid_of(a)) g->XPTR = Usual(1);
        return Usual();
    }));
    GOBOTTOMBLOCK = Usual(CodeBlock([](const Array& a) {
        if (auto g = grid_of(a)) g->XPTR = Usual(length_of(g->XDATA));
        return Usual();
    }));
    SKIPBLOCK = Usual(CodeBlock([](const Array& a) -> Usual {
        auto g = grid_of(a);
        return Usual(g ? g->skip_elements(a.size() > 1 ? static_cast<long>(a[1].integer()) : 0) : 0L);
    }));
    ROWBLOCK = Usual(CodeBlock([](const Array& a) {
        auto g = grid_of(a);
        auto child = g ? std::dynamic_pointer_cast<DBSERVER>(g->CHILDDB) : nullptr;
        if (!child || !child->USED() || !g->XDATA.is_array()) return Usual();
        const long i = static_cast<long>(g->XPTR.integer());
        const Array& data = *g->XDATA.array();
        // XPTR counts from 1 and can be 0 for an empty array, so it is checked before indexing.
        if (i >= 1 && i <= static_cast<long>(data.size()) && data[static_cast<std::size_t>(i - 1)].is_number())
            child->GOTO(static_cast<long>(data[static_cast<std::size_t>(i - 1)].integer()));
        return Usual();
    }));
}

long A2DB_TBCWIN::skip_elements(long n) {
    if (n == 0) return 0;
    const long old = static_cast<long>(XPTR.integer());
    // The upper limit is applied last, so an empty array gives 0, not 1. From element 2 of 4, a
    // skip of 5 stops at 4 and returns 2.
    const long now = std::min(std::max(old + n, 1L), length_of(SERVER()));
    XPTR = Usual(now);
    return now - old;
}

BASETBROWSE& A2DB_TBCWIN::USE(const Usual& source, const Usual& close, const Usual& kind) {
    if (source.is_array() && !source.array()->empty()) return TBROWSECONTROL::USE(source, close, kind);
    return TBROWSECONTROL::USE(Usual(Array{Usual(0)}), close, kind);
}

A2DB_TBCWIN& A2DB_TBCWIN::SETRELATION(const Usual& child, const Usual& close) {
    CHILDDB = child.object();
    // The child is closed along with the grid unless the caller passes FALSE.
    LCLOSECHILDDB = close.is_logic() ? close.logic() : true;
    return *this;
}

} // namespace kv
