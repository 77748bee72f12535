#pragma once
// The skipper of the grids that show a record on several display rows
// (MFIELD_TBCWIN, REL_TBCWIN). Each row shows one line of its record; the
// grid keeps the line of every row in AROWMARK and the line of the row
// arrived at in WBLOCKCNT. The current line is element ROWPOS of AROWMARK.
#include <string_view>

#include "grid/basetbrowse.h"
#include "platform/runtime/dispatch.h"

namespace kv {

// What differs between the two grids.
class LineSteps {
public:
    virtual ~LineSteps() = default;
    // The lines of the record the server stands on.
    virtual long lines() = 0;
    // After the server moved to another record: the line number to start from
    // when arriving at its last line (the relation grid recounts its children).
    virtual long recount() = 0;
    // One child record forward or back (the relation grid only).
    virtual void child_step(long) {}
    // A skip by 0: the current record read again.
    virtual void refresh() = 0;
};

// The current line, and setting it (the row buffer grows to ROWPOS when needed).
long current_line(const BASETBROWSE& g);
void current_line(BASETBROWSE& g, long line);
// The current line after a go-top or go-bottom block; at the bottom the
// painter puts the cursor on the last row and counts back from its line.
void end_line(BASETBROWSE& g, long line, bool bottom);

// Moves n display lines; single: the grid moves its cursor by one row.
// The result is the number of lines moved (negative backwards).
long skip_lines(BASETBROWSE& g, LineSteps& steps, long n, bool single);

// The go-top, go-bottom and skip blocks of such a grid: Steps walks its
// lines, end_lines(grid) counts the lines of the record at either end.
template <class Grid, class Steps>
void set_line_blocks(Grid& grid, long (*end_lines)(Grid&)) {
    auto move_to_end = [end_lines](const Array& a, const char* move) -> Usual {
        auto g = a.empty() ? nullptr : a[0].as<Grid>();
        if (!g) return Usual();
        const Usual r = send(*g, move);
        end_line(*g, end_lines(*g), std::string_view(move) == "GOBOTTOM");
        return r;
    };
    grid.GOTOPBLOCK = Usual(CodeBlock([move_to_end](const Array& a) { return move_to_end(a, "GOTOP"); }));
    grid.GOBOTTOMBLOCK = Usual(CodeBlock([move_to_end](const Array& a) { return move_to_end(a, "GOBOTTOM"); }));
    grid.SKIPBLOCK = Usual(CodeBlock([](const Array& a) -> Usual {
        auto g = a.empty() ? nullptr : a[0].as<Grid>();
        if (!g) return Usual(0);
        Steps steps(*g);
        const long n = a.size() > 1 ? static_cast<long>(a[1].integer()) : 0;
        return Usual(skip_lines(*g, steps, n, a.size() > 2 && a[2].logic()));
    }));
}

} // namespace kv
