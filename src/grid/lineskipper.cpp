/*
 * Moves through a grid whose records take several display rows, counting in display lines instead
 * of records. skip_lines steps inside a record through the LineSteps it is given and calls the
 * grid's SKIP once that record's lines are used up, recounting after the move. It reads its
 * starting line from AROWMARK and leaves the line arrived at in WBLOCKCNT, without writing
 * AROWMARK itself.
 */
#include "grid/lineskipper.h"

#include "platform/xbase/dbserver.h"

namespace kv {

long current_line(const BASETBROWSE& g) {
    if (g.ROWPOS < 1 || g.ROWPOS > static_cast<long>(g.AROWMARK.size())) return 1;
    return g.AROWMARK[static_cast<std::size_t>(g.ROWPOS - 1)];
}

void current_line(BASETBROWSE& g, long line) {
    if (g.ROWPOS < 1) return;
    if (static_cast<long>(g.AROWMARK.size()) < g.ROWPOS) g.AROWMARK.resize(static_cast<std::size_t>(g.ROWPOS), 1);
    g.AROWMARK[static_cast<std::size_t>(g.ROWPOS - 1)] = line;
}

void end_line(BASETBROWSE& g, long line, bool bottom) {
    current_line(g, line);
    if (bottom && g.ROWCOUNT >= 1 && g.ROWCOUNT <= static_cast<long>(g.AROWMARK.size()))
        g.AROWMARK[static_cast<std::size_t>(g.ROWCOUNT - 1)] = line;
}

long skip_lines(BASETBROWSE& g, LineSteps& steps, long n, bool single) {
    if (n == 0) {
        steps.refresh();
        return 0;
    }
    auto* db = dynamic_cast<DBSERVER*>(g.attached_server().get());
    long moved = 0, reported = 1;
    long line;
    if (n > 0) {
        line = single ? 1 : current_line(g);
        while (moved < n) {
            if (!db || db->EOF_()) break;
            const long remembered = db->RECNO();
            if (single && current_line(g) < steps.lines()) {
                steps.child_step(1);
                reported = current_line(g) + 1;
            } else if (!single && line < steps.lines()) {
                steps.child_step(1);
                ++line;
                ++moved;
                continue;
            } else {
                const long r = g.SKIP(1);
                steps.recount();
                line = 1;
                if (r == 0) {
                    // The end of the data: back on the record the skip started from.
                    db->GOTO(remembered);
                    break;
                }
                if (single) reported = 1;
            }
            ++moved;
        }
    } else {
        line = single ? 0 : current_line(g);
        while (moved > n) {
            if (single && current_line(g) > 1) {
                steps.child_step(-1);
                reported = current_line(g) - 1;
                --moved;
                continue;
            }
            if (single || line < 2) {
                const long r = g.SKIP(-1);
                line = steps.recount();
                if (single) reported = r != 0 ? steps.lines() : 1;
                if (r == 0) break;
                --moved;
                continue;
            }
            steps.child_step(-1);
            --line;
            --moved;
        }
    }
    g.WBLOCKCNT = single ? reported : line;
    return moved;
}

} // namespace kv
