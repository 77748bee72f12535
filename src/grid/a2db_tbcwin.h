#pragma once
// The array-bound grid: browses an array of record numbers (XDATA, the
// current element XPTR) and keeps a child server on the record whose number
// stands in the current element.
#include "grid/basetbrowse.h"

namespace kv {

class A2DB_TBCWIN : public TBROWSECONTROL {
public:
    // The arguments of TBROWSECONTROL; installs the navigation blocks.
    A2DB_TBCWIN(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0, const Usual& marker = Usual());
    const char* class_name() const override { return "A2DB_TBCWIN"; }

    // An array of record numbers; an empty array or anything else browses {0}.
    BASETBROWSE& USE(const Usual& source, const Usual& close = Usual(), const Usual& kind = Usual()) override;
    // Child server, close flag (TRUE unless a logic).
    A2DB_TBCWIN& SETRELATION(const Usual& child, const Usual& close = Usual());
    // Moves XPTR by n elements, never past either end; the elements moved.
    long skip_elements(long n);
};

} // namespace kv
