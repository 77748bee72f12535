#pragma once
// The skipper of the grids that show a record on several display rows
// (MFIELD_TBCWIN, REL_TBCWIN). Each row shows one line of its record; the
// grid keeps the line of every row in AROWMARK and the line of the row
// arrived at in WBLOCKCNT. The current line is element ROWPOS of AROWMARK.
#include "grid/basetbrowse.h"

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

} // namespace kv
