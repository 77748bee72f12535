// The grid's paint: the state step that the pending paint reason asks for
// (moving through the source and reading the rows into the columns' AVALUE)
// and the draw step that paints the whole paint region from those buffers,
// so that a region Qt asks for beyond the reason never keeps stale pixels.
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "grid/basetbrowse.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/text.h"
#include "platform/runtime/transform.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/sqlselect.h"

namespace kv {

namespace {

// A missing or non-numeric element reads as 0. The paint code relies on this, as it takes a 0 row
// or column to mean "not given".
long long_at(const Array& a, std::size_t i) {
    return i < a.size() && a[i].is_number() ? static_cast<long>(a[i].integer()) : 0;
}

bool is_pair(const Usual& v) { return v.is_array() && v.array()->size() == 2; }

// A buffered cell: {text, colour pair, right-aligned}.
bool is_cell(const Usual& v) {
    // Slots blanked by ASHIFT fail this test, because their first element is not a string. They
    // are read again and not drawn as empty cells.
    return v.is_array() && v.array()->size() == 3 && (*v.array())[0].is_string();
}

// What Qt asked to be painted: the paint event's rect is only the bounding box of
// a region that is often a few strips (a scrolled row and the separators' ends).
// Where the region cannot be told for sure, the rect.
QRegion asked_region(QPainter& p, const QRect& rect) {
    const QPaintEngine* engine = p.paintEngine();
    if (!engine || rect.isEmpty()) return QRegion(rect);
    const QRegion clip = engine->systemClip();
    bool invertible = false;
    const QTransform back = p.deviceTransform().inverted(&invertible);
    if (clip.isEmpty() || !invertible) return QRegion(rect);
    // The engine's clip is in device coordinates, while the rest of the paint works in the
    // painter's. It is mapped back and used only if its bounding box is exactly the rect;
    // otherwise the whole rect is painted, which costs time but misses nothing.
    const QRegion mine = back.map(clip);
    return mine.boundingRect() == rect ? mine : QRegion(rect);
}

// Engine errors raised while the state step walks wait until the paint is over.
class DeferredErrors {
public:
    DeferredErrors() : saved_(error_handler()) {
        // Replaces the error handler for the object's lifetime, so it must live only around the
        // walk. The first error is kept and later ones are dropped. Each is answered with FALSE,
        // so no error is raised in the middle of a paint.
        set_error_handler([this](const ErrorPtr& e) -> Usual {
            if (!first_) first_ = e;
            return Usual(false);
        });
    }
    ~DeferredErrors() {
        // The old handler goes back before the error is raised again, so that it receives the
        // error. The zero timer runs from the event loop, after the paint event has returned.
        set_error_handler(saved_);
        if (first_) {
            ErrorPtr e = first_;
            QTimer::singleShot(0, [e] { raise_error(e); });
        }
    }

private:
    ErrorHandler saved_;
    ErrorPtr first_;
};

} // namespace

// ---- the row buffers

BASETBROWSE& BASETBROWSE::ASHIFT(long n) {
    // Only the sign of n counts: the buffers move by one row whatever its size. An empty buffer is
    // passed over, since erasing from it would be undefined.
    if (n == 0) return *this;
    for (long p : AVISCOLUMNS) {
        TbColumnPtr c = GETCOLUMN(p);
        if (!c || c->AVALUE.empty()) continue;
        if (n > 0) {
            c->AVALUE.erase(c->AVALUE.begin());
            c->AVALUE.emplace_back();
        } else {
            c->AVALUE.insert(c->AVALUE.begin(), Usual(Array{Usual(), Usual(), Usual()}));
            c->AVALUE.pop_back();
        }
    }
    return *this;
}

// Reads the cells of row ROWPOS into the columns' AVALUE. A range applies only if both from and to
// are given; otherwise the visible columns are read. With relative the source stays on another
// row, named by row, and the values are fetched at an offset from it.
BASETBROWSE& BASETBROWSE::WRITEROW(long y, bool current, long from, long to, bool relative, long row) {
    auto keep = weak_from_this().lock();
    if (row == 0) row = ROWPOS;
    if (ROWPOS < 1) return *this;
    ISACTROWPRINT = current;
    std::vector<long> positions;
    if (from != 0 && to != 0)
        for (long p = from; p <= to; ++p) positions.push_back(p);
    else
        positions = AVISCOLUMNS;
    for (long p : positions) {
        TbColumnPtr col = GETCOLUMN(p);
        if (!col) continue;
        // Colours are chosen in steps: the grid's default pair, over it the column's own pair, and
        // over both the answer of COLORBLOCK if that is a pair. Any other answer leaves the
        // earlier choice.
        Usual pair = is_pair(Usual(col->DEFCOLOR)) ? Usual(col->DEFCOLOR) : Usual(ADEFCOLOR);
        // Position, size and the current marks are set before the value is read, because a column
        // without LSYSWRITE draws during that read and depends on them.
        CELLWINORIGIN = {col->X + 1, y + NTEXTYOFFSET};
        CELLWINSIZE = {col->XWIDTH, FONTHEIGHT};
        ISACTCELLPRINT = current && p == COLPOS;
        CURRENTCOLPRINT = p;
        if (static_cast<long>(col->AVALUE.size()) < ROWCOUNT) col->AVALUE.resize(static_cast<std::size_t>(ROWCOUNT));
        const auto slot = static_cast<std::size_t>(ROWPOS - 1);
        if (slot >= col->AVALUE.size()) continue;
        // A relative read keeps a cell that is already buffered, so a plain repaint needs no trip
        // to the server. It applies only if both the column and the grid allow buffering.
        if (relative && col->LBUFFER && LEDITBUFFER && is_cell(col->AVALUE[slot])) continue;
        // The offset counts from the row the source stands on. Filling row 2 while the source is
        // on row 5 asks for -3.
        const Usual value = READSERVER(*col, relative ? ROWPOS - row : 0, Usual(false));
        // Such a column draws its cell itself while its value is read.
        if (!col->LSYSWRITE) continue;
        if (col->COLORBLOCK.is_block()) {
            const Usual r = col->COLORBLOCK.eval({value, Usual(keep), Usual(ObjectPtr(col))});
            if (is_pair(r)) pair = r;
        }
        std::string text = value.is_string() ? value.str() : TRANSFORM(value, "");
        // A logic RIGHTALIGN decides; without one numbers go to the right. Leading blanks are then
        // cut, and an empty text becomes one blank.
        const bool right = col->RIGHTALIGN.is_logic() ? col->RIGHTALIGN.logic() : value.is_number();
        if (right) text = LTRIM(text);
        if (text.empty()) text.push_back(' ');
        col->AVALUE[slot] = Usual(Array{Usual(text), pair, Usual(right)});
    }
    return *this;
}

BASETBROWSE& BASETBROWSE::SETACTROW(bool active, bool whole, bool relative) {
    if (ROWPOS < 1 || ROWPOS > static_cast<long>(AROWPOINT.size())) return *this;
    // The source is settled on the row before it is read as the active one. For an inactive row
    // the caller has to position it.
    if (active) DEFSKIPPER(0);
    const long y = AROWPOINT[static_cast<std::size_t>(ROWPOS - 1)].y;
    // Without a line cursor only the cell in COLPOS changes its look, so one cell is enough.
    // Callers that need another column set COLPOS first.
    if (LINECURSOR || whole) WRITEROW(y, active, 0, 0, relative, 0);
    else WRITEROW(y, active, COLPOS, COLPOS, relative, 0);
    return *this;
}

BASETBROWSE& BASETBROWSE::SETACTCELL(long col, bool active, bool relative) {
    if (ROWPOS < 1 || ROWPOS > static_cast<long>(AROWPOINT.size())) return *this;
    WRITEROW(AROWPOINT[static_cast<std::size_t>(ROWPOS - 1)].y, active, col, col, relative, 0);
    return *this;
}

// ---- the state step

void BASETBROWSE::reread_current_row() {
    // Types 0 and 1 go back to the record kept for the row. A query has no such way back, so the
    // row it stands on is refreshed.
    switch (SERVERTYPE_) {
    case 0: XPTR = Usual(AROWREC.size() >= static_cast<std::size_t>(ROWPOS) ? AROWREC[static_cast<std::size_t>(ROWPOS - 1)] : 0); break;
    case 1:
        if (auto* db = dynamic_cast<DBSERVER*>(server_.get()); db && ROWPOS <= static_cast<long>(AROWREC.size()))
            db->GOTO(AROWREC[static_cast<std::size_t>(ROWPOS - 1)]);
        break;
    default:
        if (auto* sql = dynamic_cast<SQLSELECT*>(server_.get())) sql->REFRESH();
        break;
    }
    DEFSKIPPER(0);
}

void BASETBROWSE::eval_row_block() {
    if (ROWBLOCK.is_block()) ROWBLOCK.eval({Usual(weak_from_this().lock())});
}

BASETBROWSE& BASETBROWSE::WRITEDATA() {
    auto keep = weak_from_this().lock();
    if (LFIRSTEXPOSE) {
        LFIRSTEXPOSE = false;
        WSTATUS__ = 1;
    }
    LMENUCALL = false;
    // No rows, or status 54, leaves nothing to read unless a refresh was asked for through
    // NREFRESH.
    if ((ROWCOUNT == 0 || WSTATUS__ == 54) && NREFRESH == 0) return *this;
    bool full = false;
    if (NREFRESH == 2) {
        if (WSTATUS__ == 54) WSTATUS__ = 93;
        // Cleared at once, so that paint_refreshes does not see a request for the current row as
        // well. The full flag carries the request from here.
        NREFRESH = 0;
        SETVTHUMBPOS();
        full = true;
    } else if (NREFRESH == 1) {
        if (WSTATUS__ == 54) WSTATUS__ = 92;
        SETVTHUMBPOS();
    }
    // Grid coordinates grow upwards, so a top below the bottom means that the data area has no
    // height. The status is cleared here too, or the grid would stay busy.
    if (NDATATOP < NDATABOTTOM) {
        WSTATUS__ = 0;
        NREPAINTMODE = 0;
        return *this;
    }
    const bool suspended = SERVERTYPE_ > 0;
    if (suspended) TBSUSPENDNOTIFY();
    // The reason is copied because the walk runs blocks that may change WSTATUS__. Every later
    // step of this paint decides by the copy.
    const long reason = WSTATUS__;
    bool end_of_data = false;
    bool thumb_after = false;

    const bool ended = paint_refreshes(reason, full);
    NREPAINTMODE = 0;
    NREFRESH = 0;
    PaintRange range;
    // If paint_refreshes has not finished the work, paint_by_reason runs first and full is tested
    // after it. That order matters, because reason 116 clears full there and so prevents the walk
    // over all rows.
    const bool full_repaint = !ended && !(paint_by_reason(reason, full, range) && !full);
    if (full_repaint) end_of_data = paint_all_rows(reason, full, range, thumb_after);

    // Closing: the thumb, the moves and the notifications.
    if (end_of_data) SETVTHUMBPOS(Usual(), Usual(true));
    else if (reason == 102 || reason == 103 || LVSCROLLED || thumb_after) {
        if (SERVERTYPE_ >= 2 && reason == 102) SETVTHUMBPOS(Usual(ROWPOS - 1));
        else SETVTHUMBPOS();
    }
    CURRENTCOLPRINT = 0;
    CURRENTROWPRINT = 0;
    NPOSCOUNT = 0;
    // The move arrays serve one paint only. If they were kept, a later reason would read old rows
    // and columns from them.
    AMOVECOL = {Usual(0), Usual(0)};
    AMOVEROW = {Usual(0), Usual(0)};
    if (suspended) TBRESETNOTIFY();
    LNOTIFYPENDING = false;
    LVSCROLLED = false;
    return *this;
}

bool BASETBROWSE::paint_refreshes(long reason, bool full) {
    // The current row.
    if (reason == 92 || NREFRESH == 1) {
        reread_current_row();
        SETACTROW(true, true, false);
        // TRUE ends the state step, which happens only for reason 92 without a pending refresh.
        // With NREFRESH at 1 the other requests and the rows are still worked through.
        if (NREFRESH == 0 && !full) return true;
    }
    // One cell.
    if (NREPAINTMODE == 51 && reason != 113) {
        if (!EDITMODE) reread_current_row();
        const long c = NREPAINTCOL != 0 ? NREPAINTCOL : COLPOS;
        SETACTCELL(c, LINECURSOR || c == COLPOS, false);
        NREPAINTCOL = 0;
    }
    // Rows asked for one by one.
    if (!AREFRESHROWS.empty()) {
        // Each entry is a row and a column, and a column of 0 stands for the row as a whole. The
        // walk moves the source and ROWPOS, so both go back to the noted row afterwards. Rows
        // without a record are skipped.
        const long noted = ROWPOS;
        for (const Usual& pr : AREFRESHROWS) {
            if (!pr.is_array()) continue;
            const long r = long_at(*pr.array(), 0), c = long_at(*pr.array(), 1);
            if (r < 1 || r > static_cast<long>(AROWREC.size()) || AROWREC[static_cast<std::size_t>(r - 1)] == 0) continue;
            const bool current = c == COLPOS || LINECURSOR;
            goto_row(r);
            DEFSKIPPER(0);
            if (c > 0) SETACTCELL(c, current, false);
            else SETACTROW(current, false, false);
        }
        goto_row(noted);
        DEFSKIPPER(0);
        AREFRESHROWS.clear();
    }
    return false;
}

// Answers TRUE if the reason was met by rewriting single rows or cells, and FALSE if
// paint_all_rows has to follow. For reasons 4 and 5 it also hands over the range of columns to
// read.
bool BASETBROWSE::paint_by_reason(long reason, bool& full, PaintRange& range) {
    const long cur = ROWPOS;
    switch (reason) {
    case 88: {
        // AMOVEROW holds the old row and column, AMOVECOL the new ones, and 0 means unchanged.
        // COLPOS goes to the old column first, because without a line cursor SETACTROW rewrites
        // just the cell in COLPOS.
        const long old_row = long_at(AMOVEROW, 0) != 0 ? long_at(AMOVEROW, 0) : cur;
        const long new_row = long_at(AMOVECOL, 0) != 0 ? long_at(AMOVECOL, 0) : cur;
        if (long_at(AMOVEROW, 1) != 0) COLPOS = long_at(AMOVEROW, 1);
        goto_row(old_row);
        eval_row_block();
        SETACTROW(false, false, false);
        if (long_at(AMOVECOL, 1) != 0) COLPOS = long_at(AMOVECOL, 1);
        goto_row(new_row);
        DEFSKIPPER(0);
        SETACTROW(true, false, false);
        return true;
    }
    case 113: {
        if (!EDITMODE) reread_current_row();
        const long c = NREPAINTCOL != 0 ? NREPAINTCOL : COLPOS;
        SETACTCELL(c, LINECURSOR || c == COLPOS, false);
        NREPAINTCOL = 0;
        return true;
    }
    case 116: {
        // The old row is read from its own record, not relative to the new one.
        const long to_row = long_at(AMOVECOL, 1) != 0 ? long_at(AMOVECOL, 1) : cur;
        goto_row(cur);
        SETACTROW(false, false, false);
        goto_row(to_row);
        DEFSKIPPER(0);
        SETACTROW(true, false, false);
        full = false;
        return true;
    }
    case 105: case 104: case 106: case 107: {
        const bool down = reason == 105 || reason == 106;
        const bool whole = reason == 106 || reason == 107;
        // ROWPOS is already the new row when the paint runs. For 105 on row 5 the row left is 4,
        // for 104 it is 6. After a scroll by 107 the rows are 2 and 1. Scrolled rows are read
        // whole, since ASHIFT has blanked the new one.
        const long left_row = reason == 107 ? 2 : down ? cur - 1 : cur + 1;
        const long now_row = reason == 107 ? 1 : cur;
        if (left_row >= 1 && left_row <= ROWCOUNT) {
            goto_row(left_row);
            if (whole) DEFSKIPPER(0);
            else eval_row_block();
            SETACTROW(false, whole, false);
        }
        goto_row(now_row);
        DEFSKIPPER(0);
        SETACTROW(true, whole, false);
        return true;
    }
    case 108: case 110: {
        const bool down = reason == 108;
        // Two rows around NPREVROW are written as inactive before the current one. With NPREVROW 4
        // these are rows 3 and 4 going down, and 5 and 4 going up. At the edge there is no such
        // neighbour and both are left out.
        if (down ? NPREVROW >= 2 : (NPREVROW >= 1 && NPREVROW < ROWCOUNT)) {
            goto_row(down ? NPREVROW - 1 : NPREVROW + 1);
            DEFSKIPPER(0);
            SETACTROW(false, true, false);
            goto_row(NPREVROW);
            DEFSKIPPER(0);
            SETACTROW(false, true, false);
        }
        NPREVROW = 0;
        goto_row(cur);
        DEFSKIPPER(0);
        SETACTROW(true, true, false);
        return true;
    }
    case 86: case 87:
        // The cursor changes its column within the row, so the source does not move. The old
        // column is written as inactive, and COLPOS ends on the new one.
        COLPOS = long_at(AMOVECOL, 0);
        SETACTROW(false, false, false);
        COLPOS = long_at(AMOVECOL, 1);
        SETACTROW(true, false, false);
        return true;
    case 4: case 5:
        if (!LINECURSOR) {
            const long keep_col = COLPOS;
            // The cell that held the cursor is rewritten as inactive under a borrowed COLPOS,
            // which is put back straight after. The range alone would not be sure to cover that
            // column.
            COLPOS = reason == 5 ? (AMOVECOL.size() == 3 ? long_at(AMOVECOL, 2) : long_at(AMOVECOL, 0)) : long_at(AMOVECOL, 1);
            SETACTROW(false, false, false);
            COLPOS = keep_col;
        }
        range.from = long_at(AMOVECOL, 0);
        range.to = long_at(AMOVECOL, 1);
        return false;
    default:
        return false;
    }
}

bool BASETBROWSE::paint_all_rows(long reason, bool full, const PaintRange& range, bool& thumb_after) {
    bool end_of_data = false;
    // There are three ways to fill the rows. Quick leaves the source on the current row and reads
    // by offset, stored goes to the records kept in AROWREC, and walking steps through the source
    // and builds AROWREC anew.
    const bool quick = reason == 0 && !full && !LRESIZED;
    LRESIZED = false;
    const bool stored = !quick && (reason == 4 || reason == 5 || reason == 8 || reason == 9 || reason == 117);
    const bool walking = !quick && !stored;
    rows_walked_ = !quick;
    if ((walking && reason != 112) || reason == 117) {
        const long n = DEFSKIPPER(1 - ROWPOS);
        // The answer tells how many rows really lay above. On row 5 with only two rows before it,
        // a request for -4 gives -2; 4 - 2 is not 0, so ROWPOS becomes 3 and the thumb is set
        // later.
        if (ROWPOS - 1 + n != 0) {
            ROWPOS = 1 - n;
            thumb_after = true;
        }
    }
    if (walking && reason == 112) {
        // The source stands on the last record, which belongs on the last screen row. With 20 rows
        // and 7 records a request for -19 gives -6, so ROWPOS becomes 7 and the short page starts
        // at the top.
        ROWPOS = ROWCOUNT;
        const long n = DEFSKIPPER(1 - ROWCOUNT, Usual(3));
        ROWPOS = 1 - n;
    }
    if (walking) {
        // Rows that the walk does not reach keep 0, and draw_rows leaves out rows with 0. Without
        // this, old records would still be shown below a shortened page.
        std::fill(AROWREC.begin(), AROWREC.end(), 0);
        std::fill(AROWMARK.begin(), AROWMARK.end(), 1);
        WBLOCKCNT = 1;
    } else if (stored && SERVERTYPE_ >= 2) {
        DEFSKIPPER(1 - ROWPOS);
    }
    const long noted = ROWPOS;
    LNOTIFYPENDING = true;
    long last = 0;
    auto* db = dynamic_cast<DBSERVER*>(server_.get());
    for (long j = 1; j <= ROWCOUNT; ++j) {
        const POINT at = AROWPOINT[static_cast<std::size_t>(j - 1)];
        const long rec = j <= static_cast<long>(AROWREC.size()) ? AROWREC[static_cast<std::size_t>(j - 1)] : 0;
        if (walking) AROWMARK[static_cast<std::size_t>(j - 1)] = WBLOCKCNT != 0 ? WBLOCKCNT : 1;
        ROWPOS = j;
        CURRENTROWPRINT = j;
        if (stored) {
            if (rec == 0) break;
            if (SERVERTYPE_ == 1 && db) db->GOTO(rec);
            else if (SERVERTYPE_ == 0) XPTR = Usual(rec);
            DEFSKIPPER(0);
        } else if (quick) {
            if (rec == 0) break;
        } else if (SERVERTYPE_ == 1 && db && db->EOF_()) {
            // An empty scope leaves the server past the end: no rows.
            end_of_data = true;
            break;
        }
        eval_row_block();
        WRITEROW(at.y, j == noted, range.from, range.to, quick, noted);
        last = j;
        if (walking) {
            WRITEROWREC(j);
            // There is no step after the last screen row, so the source ends on the last row
            // shown. return_to_current_row counts back from there.
            if (j < ROWCOUNT && DEFSKIPPER(1, Usual(1)) == 0) {
                end_of_data = true;
                break;
            }
        } else if (stored && SERVERTYPE_ >= 2 && j < ROWCOUNT) {
            if (DEFSKIPPER(1) == 0) {
                end_of_data = true;
                break;
            }
        }
    }
    ISACTROWPRINT = false;
    ROWPOS = noted;
    if (!quick) return_to_current_row(reason, last, noted, end_of_data);
    return end_of_data;
}

// Brings the source from the last row read to the current one, and moves the current row up if the
// page has become shorter.
void BASETBROWSE::return_to_current_row(long reason, long last, long noted, bool& end_of_data) {
    auto* db = dynamic_cast<DBSERVER*>(server_.get());
    if (last == 0) {
        ROWPOS = 1;
    } else if (reason == 112 || last < noted) {
        // With 4 rows read and the cursor noted on row 9, the cursor goes to row 4. The loop wrote
        // that row as inactive, so it is written once more as the current one.
        ROWPOS = std::min(last, ROWCOUNT);
        if (SERVERTYPE_ == 1 && db) db->GOTO(AROWREC[static_cast<std::size_t>(ROWPOS - 1)]);
        else if (SERVERTYPE_ == 0) XPTR = Usual(AROWREC[static_cast<std::size_t>(ROWPOS - 1)]);
        DEFSKIPPER(0);
        SETACTROW(true, false, false);
    } else {
        // The current row is still on the page, so the end seen by the walk must not push the
        // thumb to the bottom.
        end_of_data = false;
        if (SERVERTYPE_ == 1 && db) {
            db->GOTO(AROWREC[static_cast<std::size_t>(ROWPOS - 1)]);
            DEFSKIPPER(0);
        } else if (SERVERTYPE_ == 0) {
            XPTR = Usual(AROWREC[static_cast<std::size_t>(ROWPOS - 1)]);
            DEFSKIPPER(0);
        } else {
            // A query can only step back: from last row 20 to noted row 3 it is asked for -17.
            DEFSKIPPER(noted - last);
        }
    }
}

// ---- the paint

void BASETBROWSE::EXPOSE(EVENT& e) {
    auto keep = weak_from_this().lock();
    paint_started();
    // WRITEDATA and the code after it change the status, so the one found on entry is kept for the
    // test on the cell editor.
    const long entry = WSTATUS__;
    if (LFIRSTEXPOSE) {
        WSTATUS__ = 2;
        // On the first paint a scoped grid whose server stands outside the scope goes to the top
        // before any row is read. LFIRSTEXPOSE is cleared afterwards, so WRITEDATA does not take
        // the paint for a first one again.
        if ((!DBCONDITION[0].empty() || !DBCONDITION[3].empty()) && !INCONDITION()) GOTOPBLOCK.eval({Usual(keep)});
        LFIRSTEXPOSE = false;
        CALCBROWSE();
        WRITEHEADER();
        WSTATUS__ = 1;
    }
    const long H = CANVASAREA().height();
    QRect region;
    if (auto* x = dynamic_cast<EXPOSEEVENT*>(&e)) {
        const BOUNDINGBOX a = x->EXPOSEDAREA();
        // The exposed area counts from the bottom upwards and Qt from the top down, so the top
        // edge is subtracted from the canvas height.
        region = QRect(static_cast<int>(a.left()), static_cast<int>(H - a.top()), static_cast<int>(a.extent.width),
                       static_cast<int>(a.extent.height));
    }
    if (region.isEmpty() && HANDLE()) region = HANDLE()->rect();
    if (ACOLUMNS.empty()) {
        WSTATUS__ = 2;
        draw_step(region);
        return;
    }
    rows_walked_ = false;
    // While the mouse button is down without a drag, the source is left alone and the draw step
    // shows the buffers as they are.
    if (!(LMOUSEDOWN && !LDRAGMOVED)) {
        DeferredErrors deferred;
        WRITEDATA();
    }
    LREFRESHWIN = false;
    LHEADREDRAW = false;
    LDRAGMOVED = false;
    if (EDITMODE && entry != 0 && entry != 54 && entry != 125) try_send(*this, "DESTROYCELLEDIT", {Usual(true)});
    // The status goes back to idle before drawing and before EXPOSEEVENTBLOCK runs, so a move made
    // from that block is not taken as busy.
    WSTATUS__ = 0;
    draw_step(region);
    // A walk may have changed rows outside the region it was asked for.
    if (rows_walked_ && HANDLE() && !AROWPOINT.empty()) {
        const QRect rows(QPoint(static_cast<int>(NLEFT), static_cast<int>(H - NDATATOP - ROWHEIGHT)),
                         QPoint(static_cast<int>(NRIGHT), static_cast<int>(H - AROWPOINT.back().y)));
        // This cannot repeat itself: the status is now 0, so the paint it asks for is normally a
        // quick one and leaves rows_walked_ FALSE.
        if (!region.contains(rows)) HANDLE()->update(rows.intersected(HANDLE()->rect()));
    }
    if (EXPOSEEVENTBLOCK.is_block()) EXPOSEEVENTBLOCK.eval({Usual(keep), Usual()});
    // The queued moves are posted and not run here, because they would move the source and ask for
    // paints inside this paint.
    if (!ACALLBUFFER.empty()) gui::post_message(this, WM_TBCALLBUFFER);
}

// ---- the draw step

bool BASETBROWSE::spec_filled(long n) const {
    return n >= 1 && n <= COUNTCOLORSPEC() && ACOLORSPEC[static_cast<std::size_t>(n - 1)].text &&
           ACOLORSPEC[static_cast<std::size_t>(n - 1)].back;
}

// Falls back to the entry's own place: colour 1 for normal cells and 2 for selected ones.
long BASETBROWSE::default_spec(std::size_t i) const {
    const long n = long_at(ADEFCOLOR, i);
    return spec_filled(n) ? n : static_cast<long>(i + 1);
}

// Tries the wanted colour and then the default for that state. Null means that neither is
// complete, and callers must then leave out the fill.
const BASETBROWSE::ColorSpec* BASETBROWSE::paint_spec(long n, bool selected) const {
    for (long k : {n, default_spec(selected ? 1 : 0)})
        if (spec_filled(k)) return &ACOLORSPEC[static_cast<std::size_t>(k - 1)];
    return nullptr;
}

void BASETBROWSE::draw_step(const QRect& region) {
    QPainter* p = painter();
    if (!p) return;
    auto keep = weak_from_this().lock();
    const QRegion dirty = asked_region(*p, region);
    p->save();
    // Fills the whole bounding box although draw_rows skips rows outside the dirty region. The
    // engine's clip keeps the pixels of those skipped rows.
    if (const ColorSpec* bg = paint_spec(default_spec(0), false)) p->fillRect(region, bg->back->qbrush());
    if (!ASTATUSLINE.empty() && ASTATUSLINE[0].logic()) SAYSTATUS_(true);
    draw_header_in(p, dirty);
    if (!ACOLUMNS.empty() && ROWCOUNT >= 1 && NDATATOP >= NDATABOTTOM) {
        p->setFont(FONT() ? FONT()->qfont() : QFont());
        draw_separators(*p);
        draw_rows(*p, dirty);
    }
    if (LHASFOOTINGS) WRITEFOOT(p, 0, 0);
    p->restore();
}

// Separator lines, the end point left out.
void BASETBROWSE::draw_separators(QPainter& p) {
    for (std::size_t i = 0; i < AVISCOLUMNS.size(); ++i) {
        TbColumnPtr c = GETCOLUMN(AVISCOLUMNS[i]);
        if (!c) continue;
        // The last visible column gets no separator if it reaches the right edge of the grid.
        if (i + 1 == AVISCOLUMNS.size() && c->X + c->WIDTH_ >= NRIGHT) continue;
        for (const Usual& line : c->ASEPLINE) {
            if (!line.is_array() || line.array()->size() < 2) continue;
            const Usual& a = (*line.array())[0];
            const Usual& b = (*line.array())[1];
            if (!a.is_array() || !b.is_array()) continue;
            const int x = static_cast<int>(long_at(*a.array(), 0));
            const int top = static_cast<int>(long_at(*a.array(), 1));
            const int floor = static_cast<int>(long_at(*b.array(), 1));
            if (L3DCELL) {
                p.setPen(PENWHITE->qpen());
                if (floor + 1 > top) p.drawLine(x + 1, top, x + 1, floor);
                p.setPen(PENDKGRAY->qpen());
                if (floor > top - 1) p.drawLine(x, floor, x, top);
            } else {
                p.setPen(HDEFCOLORPEN->qpen());
                if (floor > top) p.drawLine(x, floor, x, top + 1);
            }
        }
    }
}

// The rows from their buffers.
void BASETBROWSE::draw_rows(QPainter& p, const QRegion& dirty) {
    const long H = CANVASAREA().height();
    const long n = default_spec(0);
    const unsigned long line_rgb =
        n >= 1 && n <= static_cast<long>(ACOLORSPECRGB.size()) ? ACOLORSPECRGB[static_cast<std::size_t>(n - 1)].first : 0ul;
    for (long j = 1; j <= ROWCOUNT && j <= static_cast<long>(AROWPOINT.size()); ++j) {
        // A row without a record shows only the background that draw_step has filled.
        if (j > static_cast<long>(AROWREC.size()) || AROWREC[static_cast<std::size_t>(j - 1)] == 0) continue;
        const long y = AROWPOINT[static_cast<std::size_t>(j - 1)].y;
        // The row's cells and its grid line, with a pixel to spare.
        const int row_top = static_cast<int>(H - (y + NCELLHEIGHT + 2)) - 1;
        if (!dirty.intersects(QRect(QPoint(static_cast<int>(NLEFT) - 2, row_top),
                                    QPoint(static_cast<int>(NRIGHT) + 2, static_cast<int>(H - y) + 1))))
            continue;
        for (long pos : AVISCOLUMNS) {
            TbColumnPtr c = GETCOLUMN(pos);
            if (c && !c->LSYSWRITE) draw_cell_picture(p, *c, j);
            if (c && c->LSYSWRITE && static_cast<long>(c->AVALUE.size()) >= j) draw_cell(p, dirty, *c, pos, j, H - y);
        }
        // The line comes after the cells, since their filling could otherwise cover it.
        if (ENABLEGRID && y >= NDATABOTTOM) draw_row_line(p, static_cast<int>(H - y), line_rgb);
    }
}

// One written cell of screen row j; bottom_y is the device row below the row.
void BASETBROWSE::draw_cell(QPainter& p, const QRegion& dirty, const TBCOLUMN& c, long pos, long j, long bottom_y) {
    const Usual& cell = c.AVALUE[static_cast<std::size_t>(j - 1)];
    if (!is_cell(cell)) return;
    const Array& v = *cell.array();
    // A cell without a colour pair of its own uses the grid's. Element 0 is the normal colour and
    // element 1 the selected one.
    const Array& pair = v[1].is_array() ? *v[1].array() : ADEFCOLOR;
    const bool right = v[2].logic();
    const bool current_row = j == ROWPOS;
    const bool current_cell = current_row && pos == COLPOS;
    // Fixed frozen columns never take the selected colours.
    const bool selected = !(DISABLEFREEZE && pos <= FREEZE) && current_row && (pos == COLPOS || LINECURSOR);
    const ColorSpec* spec = paint_spec(long_at(pair, selected ? 1 : 0), selected);
    if (!spec) return;
    // With bottom_y 100 and a cell height of 16, top is 82 and bottom is 99. QRect takes inclusive
    // corners, so the box covers pixel rows 82 to 98.
    const int top = static_cast<int>(bottom_y - (NCELLHEIGHT + 2));
    const int bottom = top + static_cast<int>(NCELLHEIGHT) + 1;
    // The current cell starts one pixel further right than the others.
    const int left = static_cast<int>(current_cell ? c.X : c.X - 1);
    const int rgt = static_cast<int>(c.X + c.XWIDTH + 2);
    const QRect box(QPoint(left, top), QPoint(rgt - 1, bottom - 1));
    if (!dirty.intersects(box)) return;
    p.fillRect(box, spec->back->qbrush());
    QRect text_rect(QPoint(static_cast<int>(c.X + 1), top), QPoint(rgt - 1 - (right ? 1 : 0), bottom - 1));
    p.save();
    // Long texts are cut at the cell's edge. The clip is intersected, so the region being painted
    // still applies, and restore() lifts it before the next cell.
    p.setClipRect(box, Qt::IntersectClip);
    p.setPen(spec->text->qcolor());
    p.drawText(text_rect, Qt::AlignVCenter | Qt::TextSingleLine | (right ? Qt::AlignRight : Qt::AlignLeft),
               to_qstring(v[0].str()));
    p.restore();
}

// The grid line under a row at device row dy.
void BASETBROWSE::draw_row_line(QPainter& p, int dy, unsigned long line_rgb) {
    const int from = static_cast<int>(NLEFT + 1), to = static_cast<int>(NRIGHT - 1);
    if (L3DCELL) {
        p.setPen(PENWHITE->qpen());
        p.drawLine(from, dy, to, dy);
        p.setPen(PENDKGRAY->qpen());
        p.drawLine(from, dy - 1, to, dy - 1);
    } else {
        p.setPen(QPen(rgb_color(line_rgb), 1));
        p.drawLine(from, dy - 1, to, dy - 1);
    }
}

// Moves the pixels of the rows by dy so that only the new strip and what the move has spoilt are
// painted. The caller must already have shifted the buffers, because repainted parts are drawn
// from them.
void BASETBROWSE::scroll_strip(long dy) {
    QWidget* w = HANDLE();
    if (!w || !w->isVisible() || AROWPOINT.empty()) return;
    const long H = CANVASAREA().height();
    // The rows' pixels: from the top of the first cell to the lowest pixel of the
    // last row (its grid line, without one its cells' lower edge): below that the
    // rows above would bring pixels of the row under them.
    const long last = AROWPOINT.back().y;
    // These offsets mirror the drawing code. The 3D line reaches H - y, the flat line H - y - 1,
    // and the cell box without a line ends at H - y - 2.
    const long low = ENABLEGRID && last >= NDATABOTTOM ? (L3DCELL ? 0 : 1) : 2;
    QRect strip(QPoint(static_cast<int>(NLEFT), static_cast<int>(H - (AROWPOINT.front().y + NCELLHEIGHT + 2))),
                QPoint(static_cast<int>(NRIGHT - 1), static_cast<int>(H - last - low)));
    // Keeps the full area, because strip may shrink below. The difference between the two is what
    // the scroll leaves out.
    const QRect rows = strip;
    // A child over an edge of the rows (the horizontal bar over the last one's lower
    // pixels) keeps its pixels: the strip stops short of it. Other children are
    // painted again over the moved rows.
    QRegion children, again;
    for (QObject* o : w->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c->isWindow() || !c->isVisible()) continue;
        const QRect r = c->geometry() & strip;
        if (r.isEmpty()) continue;
        children += c->geometry();
        const int middle = strip.top() + strip.height() / 2;
        // Only a child that spans the full width can shorten the strip, as the strip has to stay a
        // rectangle.
        if (r.top() > middle && r.left() <= strip.left() && r.right() >= strip.right()) strip.setBottom(r.top() - 1);
        else if (r.bottom() < middle && r.left() <= strip.left() && r.right() >= strip.right()) strip.setTop(r.bottom() + 1);
        else again += r;
    }
    // A strip no higher than the distance has no pixels left to reuse, so the whole area is
    // painted. With one row's height to move, this takes more than one row of strip to avoid.
    if (strip.height() <= std::abs(dy)) {
        w->update(rows);
        invalid_region_ = true;
        return;
    }
    // Scrolling with a rectangle leaves child widgets where they are, and Qt itself asks for the
    // strip laid bare. What else became wrong is gathered in again.
    w->scroll(0, static_cast<int>(dy), strip);
    again += (QRegion(rows) - QRegion(strip)) - children;
    // The separators run from below the header to the bottom of the data area, and
    // rows moved in from beyond their ends bring pixels of them along: only their
    // columns near the ends are drawn again.
    for (long pos : AVISCOLUMNS) {
        TbColumnPtr c = GETCOLUMN(pos);
        if (!c) continue;
        for (const Usual& line : c->ASEPLINE) {
            if (!line.is_array() || line.array()->size() < 2) continue;
            const Usual& a = (*line.array())[0];
            const Usual& b = (*line.array())[1];
            if (!a.is_array() || !b.is_array()) continue;
            const int x = static_cast<int>(long_at(*a.array(), 0));
            const int top = static_cast<int>(std::min(long_at(*a.array(), 1), long_at(*b.array(), 1)));
            const int floor = static_cast<int>(std::max(long_at(*a.array(), 1), long_at(*b.array(), 1)));
            // The lines of a 3D cell lie at x and x + 1, their ends a pixel apart.
            again += QRect(QPoint(x, strip.top()), QPoint(x + 1, top + 2)) & strip;
            // Two pixels inside each end are included, which covers the shifted ends of the 3D
            // lines. With floor at 300 the repaint starts at 298 and runs to the strip's lower
            // edge.
            again += QRect(QPoint(x, floor - 2), QPoint(x + 1, strip.bottom())) & strip;
        }
    }
    if (!again.isEmpty()) w->update(again);
    invalid_region_ = true;
}

} // namespace kv
