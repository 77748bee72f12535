/*
 * Shows parent records with their matching child records as display rows and keeps the child
 * server in step with the cursor. The line skipper moves through ChildLines: inside a parent it
 * skips the child, and at a new parent CHRECCOUNT seeks and counts again. CHLASTREC, the rows of
 * the current parent, links counting, skipping and POSCHILD.
 */
#include "grid/rel_tbcwin.h"

#include <algorithm>

#include "grid/lineskipper.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

class ChildLines : public LineSteps {
public:
    explicit ChildLines(REL_TBCWIN& g) : g_(g) {}
    long lines() override { return g_.CHLASTREC; }
    long recount() override { return g_.CHRECCOUNT(); }
    void child_step(long d) override {
        if (auto child = g_.related_child()) child->SKIP(d);
    }
    void refresh() override {
        if (auto* db = dynamic_cast<DBSERVER*>(g_.attached_server().get())) db->SKIP(0);
        g_.POSCHILD();
    }

private:
    REL_TBCWIN& g_;
};

} // namespace

REL_TBCWIN::REL_TBCWIN(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const Usual& marker)
    : TBROWSECONTROL(owner, id, origin, size, style, marker) {
    set_line_blocks<REL_TBCWIN, ChildLines>(*this, [](REL_TBCWIN& g) { return g.CHRECCOUNT(); });
}

REL_TBCWIN& REL_TBCWIN::SETRELATION(const Usual& child, const Usual& parent_value, const Usual& compare,
                                    const Usual& close) {
    CHILDDB = child.object();
    BPARENTVALUE = parent_value;
    BCOMPARE = compare;
    LCLOSECHILDDB = close.is_logic() ? close.logic() : true;
    return *this;
}

// Asked again at each use, so a child server that is closed in the meantime turns the relation off
// instead of being moved.
std::shared_ptr<DBSERVER> REL_TBCWIN::related_child() {
    if (!BPARENTVALUE.is_block() || !BCOMPARE.is_block()) return nullptr;
    auto child = std::dynamic_pointer_cast<DBSERVER>(CHILDDB);
    return child && child->USED() ? child : nullptr;
}

// Counts from the first record found up to the first that no longer compares, so a parent's
// children must stand together in the child's order. Without a match the result is 0 while
// CHLASTREC is 1.
long REL_TBCWIN::CHRECCOUNT() {
    CHLASTREC = 1;
    auto child = related_child();
    if (!child) return 0;
    const Usual self(weak_from_this().lock());
    long count = 0;
    if (child->SEEK(BPARENTVALUE.eval({self}))) {
        const long first = child->RECNO();
        while (!child->EOF_() && BCOMPARE.eval({self}).logic()) {
            ++count;
            child->SKIP(1);
        }
        // Back to the first child, because the count left the server behind the last one.
        child->GOTO(first);
        // A parent whose found key does not compare still takes its row.
        CHLASTREC = std::max(count, 1L);
    }
    return count;
}

REL_TBCWIN& REL_TBCWIN::POSCHILD() {
    auto child = related_child();
    if (!child) return *this;
    if (!child->SEEK(BPARENTVALUE.eval({Usual(weak_from_this().lock())}))) {
        CHLASTREC = 1;
        return *this;
    }
    for (long i = 1; i < current_line(*this); ++i) child->SKIP(1);
    // CHRECCOUNT leaves the child on its first record; the position is kept here and restored at
    // the end.
    const long at = child->RECNO();
    const auto mark = [this](long row) {
        return row >= 1 && row <= static_cast<long>(AROWMARK.size()) ? AROWMARK[static_cast<std::size_t>(row - 1)] : 1;
    };
    // A next row with a mark below 2 starts another parent, so the rows on the page do not tell
    // the count and it is taken anew. Otherwise the marks do: with ROWPOS 3, ROWCOUNT 5 and marks
    // 1, 1, 2, 3, 1 the loop reads row 4 and sets CHLASTREC to 3.
    if (ROWPOS == ROWCOUNT || mark(ROWPOS + 1) < 2) {
        CHRECCOUNT();
    } else {
        // The parent's rows go on below: its last row on the page tells its lines.
        for (long r = ROWPOS + 1; r <= ROWCOUNT - 1 && mark(r) > 1; ++r) CHLASTREC = mark(r);
    }
    child->GOTO(at);
    return *this;
}

void REL_TBCWIN::EXPOSE(EVENT& e) {
    if (LSETUPPENDING) {
        LSETUPPENDING = false;
        CHRECCOUNT();
    }
    TBROWSECONTROL::EXPOSE(e);
}

} // namespace kv
