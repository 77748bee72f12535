// The grid's paint, row moves, notifications and vertical bar by name, for
// the owner forms, the call buffer, the server's notifications and kvtool.
#include "grid/basetbrowse.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
// Arguments are counted from 0. An index past the end gives a default Usual instead of reading
// outside the array, so a caller may leave off trailing arguments and the grid method still
// receives a value for each of its parameters. The element comes back as a copy, so the caller's
// array stays untouched.
Usual nth(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
// A missing argument and one that is not a number both end as def, which the registrations below
// leave at 0. GOTO without arguments therefore calls g.GOTO(0), exactly as GOTO with an explicit 0
// does.
long nth_long(const Array& a, std::size_t i, long def = 0) {
    // The bounds test has to come first: a[i] is evaluated only once i is known to be inside the
    // array, and integer() only on a number.
    return i < a.size() && a[i].is_number() ? static_cast<long>(a[i].integer()) : def;
}
// An absent flag counts as false, so a flag that should be on must be passed.
bool nth_logic(const Array& a, std::size_t i) { return i < a.size() && a[i].logic(); }
// Wraps an owning pointer to the grid, so the result shares ownership while a caller holds it. If
// no shared pointer owns the grid, lock() gives a null pointer here, where shared_from_this()
// would throw.
Usual self(BASETBROWSE& g) { return Usual(g.weak_from_this().lock()); }
} // namespace

// The grid's script steps (gridsteps.cpp).
void register_grid_steps();

// Each entry ties a name to a lambda that unpacks the positional array, calls the typed method and
// wraps the result. The lambdas capture nothing; grid and arguments arrive with each call. Many
// return the grid itself so that calls can be chained, others the method's own result. GOTO mixes
// the two: the grid on success, false on failure, so test its result before chaining.
void register_grid_moves(ClassDef& c) {
    using G = BASETBROWSE;
    // Takes no ClassDef, so the script steps are not added through c; calling it here makes them
    // available along with the grid's methods.
    register_grid_steps();
    // One chained expression runs from here to OVSCROLLRANGE, so a new entry goes before the final
    // semicolon. Index offsets matter: SETACTROW and SETACTCELL skip argument 0, and WRITEROW
    // skips 0 and 1. SETACTCELL called with (x, 3, true) becomes g.SETACTCELL(3, true, false).
    // Some names differ from their C++ methods: "_UP" calls UP_, "__HITTOP" calls HITTOP__ and
    // "DELETE" calls DELETE_.
    c.method<G>("WRITEDATA", [](G& g, const Array&) { g.WRITEDATA(); return self(g); })
        .method<G>("WRITEROW", [](G& g, const Array& a) {
            // (hDC, nX, nY, lCurrent, nFrom, nTo, lRelative, nRow)
            g.WRITEROW(nth_long(a, 2), nth_logic(a, 3), nth_long(a, 4), nth_long(a, 5), nth_logic(a, 6), nth_long(a, 7));
            // Six arguments (hDC, nX, 40, true, 1, 5) have reached the grid as WRITEROW(40, true,
            // 1, 5, false, 0): the omitted lRelative and nRow became false and 0.
            return self(g);
        })
        .method<G>("SETACTROW", [](G& g, const Array& a) { g.SETACTROW(nth_logic(a, 1), nth_logic(a, 2), nth_logic(a, 3)); return self(g); })
        .method<G>("SETACTCELL", [](G& g, const Array& a) { g.SETACTCELL(nth_long(a, 1), nth_logic(a, 2), nth_logic(a, 3)); return self(g); })
        .method<G>("ASHIFT", [](G& g, const Array& a) { g.ASHIFT(nth_long(a, 0)); return self(g); })
        .method<G>("READCELL", [](G& g, const Array& a) {
            // The column is passed as an object, not as a number or a name.
            auto col = nth(a, 0).as<TBCOLUMN>();
            // The test guards the dereference: without a column the answer is an empty Usual and
            // the grid is not asked. Otherwise the cell's value goes back as READCELL gives it,
            // not the grid.
            return col ? g.READCELL(*col) : Usual();
        })
        .method<G>("_UP", [](G& g, const Array&) { g.UP_(); return self(g); })
        .method<G>("_DOWN", [](G& g, const Array&) { g.DOWN_(); return self(g); })
        .method<G>("SKIPPREVIOUS", [](G& g, const Array&) { g.SKIPPREVIOUS(); return self(g); })
        .method<G>("SKIPNEXT", [](G& g, const Array&) { g.SKIPNEXT(); return self(g); })
        .method<G>("PAGEUP", [](G& g, const Array&) { g.PAGEUP(); return self(g); })
        .method<G>("PAGEDOWN", [](G& g, const Array&) { g.PAGEDOWN(); return self(g); })
        .method<G>("GOTOP", [](G& g, const Array&) { return Usual(g.GOTOP()); })
        .method<G>("GOBOTTOM", [](G& g, const Array&) { return Usual(g.GOBOTTOM()); })
        .method<G>("SETGOTOP", [](G& g, const Array&) { return Usual(g.SETGOTOP()); })
        .method<G>("SETGOBOTTOM", [](G& g, const Array&) { return Usual(g.SETGOBOTTOM()); })
        .method<G>("PREPGOTOP", [](G& g, const Array&) { g.PREPGOTOP(); return self(g); })
        .method<G>("PREPGOBOTTOM", [](G& g, const Array&) { g.PREPGOBOTTOM(); return self(g); })
        .method<G>("GOTO", [](G& g, const Array& a) { return g.GOTO(nth_long(a, 0)) ? self(g) : Usual(false); })
        .method<G>("__HITTOP", [](G& g, const Array&) { g.HITTOP__(); return self(g); })
        .method<G>("__HITBOTTOM", [](G& g, const Array&) { g.HITBOTTOM__(); return self(g); })
        .method<G>("FORCENOTIFY", [](G& g, const Array&) { return Usual(g.FORCENOTIFY()); })
        .method<G>("RESETNOTIFY", [](G& g, const Array& a) { g.RESETNOTIFY(nth_long(a, 0)); return self(g); })
        .method<G>("REFRESHSKIP", [](G& g, const Array& a) { g.REFRESHSKIP(nth_logic(a, 0)); return self(g); })
        .method<G>("ENABLESEARCH", [](G& g, const Array& a) { return Usual(g.ENABLESEARCH(nth(a, 0), nth(a, 1))); })
        .method<G>("NOTIFY", [](G& g, const Array& a) { return g.NOTIFY(nth_long(a, 0), nth(a, 1)); })
        .method<G>("UPDATEPOSITION", [](G& g, const Array& a) { g.UPDATEPOSITION(nth_long(a, 0)); return self(g); })
        .method<G>("APPEND", [](G& g, const Array&) { return Usual(g.APPEND()); })
        .method<G>("DELETE", [](G& g, const Array&) { return Usual(g.DELETE_()); })
        .method<G>("ENABLEVSCROLL", [](G& g, const Array& a) { g.ENABLEVSCROLL(nth(a, 0), nth(a, 1), nth(a, 2)); return self(g); })
        .method<G>("ENABLEHSCROLL", [](G& g, const Array& a) { g.ENABLEHSCROLL(nth(a, 0), nth(a, 1), nth(a, 2)); return self(g); })
        .method<G>("SETVSCROLLRANGE", [](G& g, const Array& a) { g.SETVSCROLLRANGE(nth_long(a, 0), nth_long(a, 1)); return self(g); })
        .method<G>("DIMVSCROLLBAR", [](G& g, const Array&) { g.DIMVSCROLLBAR(); return self(g); })
        .method<G>("SETVTHUMBPOS", [](G& g, const Array& a) { g.SETVTHUMBPOS(nth(a, 0), nth(a, 1), nth(a, 2)); return self(g); })
        .method<G>("REPAINT", [](G& g, const Array&) { g.REPAINT(); return Usual(); })
        .method<G>("REPAINTWIN", [](G& g, const Array& a) { g.REPAINTWIN(nth(a, 0)); return self(g); })
        .method<G>("REPAINTDATA", [](G& g, const Array& a) { g.REPAINTDATA(nth(a, 0)); return self(g); })
        .method<G>("REPAINTCURRENT", [](G& g, const Array& a) { g.REPAINTCURRENT(nth(a, 0), nth(a, 1), nth(a, 2)); return self(g); })
        .method<G>("REPAINTROW", [](G& g, const Array& a) { g.REPAINTROW(nth_long(a, 0), nth(a, 1), nth(a, 2)); return self(g); })
        .method<G>("REPAINTPREVIOUS", [](G& g, const Array& a) { g.REPAINTPREVIOUS(nth(a, 0), nth(a, 1)); return self(g); })
        .method<G>("REPAINTNEXT", [](G& g, const Array& a) { g.REPAINTNEXT(nth(a, 0), nth(a, 1)); return self(g); })
        .method<G>("REPAINTMOVE", [](G& g, const Array& a) { g.REPAINTMOVE(nth(a, 0)); return self(g); })
        .method<G>("REPAINTCELL", [](G& g, const Array& a) { g.REPAINTCELL(nth(a, 0), nth(a, 1)); return self(g); })
        .method<G>("REFRESHALL", [](G& g, const Array& a) { g.REFRESHALL(nth(a, 0)); return self(g); })
        .method<G>("REFRESHCURRENT", [](G& g, const Array& a) { g.REFRESHCURRENT(nth(a, 0)); return self(g); })
        .method<G>("REFRESHCELL", [](G& g, const Array& a) { g.REFRESHCELL(nth(a, 0), nth(a, 1)); return self(g); })
        .method<G>("REFRESHSPECIAL", [](G& g, const Array& a) { g.REFRESHSPECIAL(nth(a, 0), nth(a, 1), nth(a, 2)); return self(g); })
        .method<G>("REFRESHWIN", [](G& g, const Array& a) { g.REFRESHWIN(nth(a, 0)); return self(g); })
        .method<G>("INVALIDATE", [](G& g, const Array&) { g.INVALIDATE(); return self(g); })
        .method<G>("SAYSTATUS", [](G& g, const Array& a) { return Usual(g.SAYSTATUS(nth(a, 0), nth(a, 1), nth(a, 2), nth(a, 3))); })
        .method<G>("SAYPERMANENTSTATUS", [](G& g, const Array& a) { return Usual(g.SAYPERMANENTSTATUS(nth(a, 0), nth(a, 1))); })
        .method<G>("SHOWSTATUS", [](G& g, const Array&) { g.SHOWSTATUS(); return self(g); })
        .access<G>("OVSCROLLRANGE", [](G& g, const Array&) { return g.OVSCROLLRANGE ? Usual(g.OVSCROLLRANGE) : Usual(); });
}

} // namespace kv
