#pragma once
// The tolerance picker: an in-memory list of {code, text} rows browsed by
// the grid's row pointer (XPTR). The caller reads the row under the cursor
// through OTBROWSE after the modal show and before DESTROYDIALOG.
#include "refs/dlgreferenz.h"

namespace kv {

// The skip callback of a list browse: moves XPTR by count, clipped to 1 and
// the row count; the rows actually moved.
long ARRSKIPPER(BASETBROWSE& grid, long count);

class DLGREFTOL : public DLGREFERENZ {
public:
    explicit DLGREFTOL(ObjectPtr owner);
    const char* class_name() const override { return "DLGREFTOL"; }
    // Owner, the list of rows, and the base's close flag (no effect on a list).
    DLGREFTOL& INIT(const ObjectPtr& owner, const Usual& rows, const Usual& close = Usual());
};

} // namespace kv
