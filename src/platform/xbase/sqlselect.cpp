/*
 * Registers the abstract row cursor in the runtime's class table as a child of DATASERVER, so
 * calls by name reach the virtual members of the row source that derives from it. The registration
 * runs as a side effect of initialising a constant. No factory is given, because the class has
 * pure virtual members.
 */
#include "platform/xbase/sqlselect.h"

#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
// An argument the caller left out reads as an empty Usual.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

const bool registered = [] {
    using S = SQLSELECT;
    // SKIP without a numeric argument moves one row forward.
    define_class("SQLSELECT", "DATASERVER")
        .access<S>("RECNO", [](S& s, const Array&) { return s.RECNO(); })
        .method<S>("SKIP", [](S& s, const Array& a) { return s.SKIP(arg(a, 0).is_number() ? static_cast<long>(arg(a, 0).integer()) : 1); })
        .method<S>("GOTOP", [](S& s, const Array&) { return s.GOTOP(); })
        .method<S>("GOBOTTOM", [](S& s, const Array&) { return s.GOBOTTOM(); })
        .method<S>("REFRESH", [](S& s, const Array&) { return s.REFRESH(); })
        .access<S>("RECCOUNT", [](S& s, const Array&) { return s.RECCOUNT(); })
        .method<S>("ORDERBY", [](S& s, const Array& a) { return s.ORDERBY(arg(a, 0)); })
        .access<S>("EOF", [](S& s, const Array&) { return s.EOF_(); })
        .access<S>("BOF", [](S& s, const Array&) { return s.BOF(); });
    return true;
}();
} // namespace

// Out of line: the class's registration comes with every program that makes a select.
SQLSELECT::~SQLSELECT() = default;

} // namespace kv
