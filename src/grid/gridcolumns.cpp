// Moving between columns: the cell cursor one column, to the ends of the
// view or n columns on; panning the view; a click on a cell; the
// horizontal scroll bar. A one-column move leaves the drawing to the
// painter (reasons 86, 87); a scroll by one column moves the pixels of the
// columns that stay (reasons 4, 5) or repaints (8, 9).
#include <QWidget>
#include <algorithm>

#include "grid/headbutton.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

// AVISCOLUMNS holds column numbers, not screen positions, and with frozen columns it can have
// gaps, so membership has to be searched rather than worked out from the first and last entry.
bool on_screen(const BASETBROWSE& g, long n) {
    return std::find(g.AVISCOLUMNS.begin(), g.AVISCOLUMNS.end(), n) != g.AVISCOLUMNS.end();
}

// The first visible column that is not frozen, 0 without one.
long first_scrolling(const BASETBROWSE& g) {
    // With FREEZE 2 and visible columns 1, 2, 5, 6 this gives 5.
    for (long n : g.AVISCOLUMNS)
        if (n > g.FREEZE) return n;
    return 0;
}

long row_y(const BASETBROWSE& g) {
    // ROWPOS counts from 1. A position without an entry in AROWPOINT gives 0 instead of indexing
    // past the array.
    if (g.ROWPOS < 1 || g.ROWPOS > static_cast<long>(g.AROWPOINT.size())) return 0;
    return g.AROWPOINT[static_cast<std::size_t>(g.ROWPOS - 1)].y;
}

// Requests that come while a paint is pending wait in the call buffer.
bool queued_while_busy(BASETBROWSE& g, const char* name) {
    // In states 0, 54 and 6 the move runs at once. In any other state only its name is stored,
    // without arguments, and the caller must return before changing anything.
    if (g.WSTATUS__ == 0 || g.WSTATUS__ == 54 || g.WSTATUS__ == 6) return false;
    g.ADDCALLBUFFER(Usual(Symbol(name)));
    return true;
}

} // namespace

// Does nothing without a scroll bar, so the moves can call it unchecked.
void BASETBROWSE::set_hthumb(long pos) {
    if (auto bar = std::dynamic_pointer_cast<SCROLLBAR>(OHSCROLL)) bar->THUMBPOSITION(pos);
}

namespace {
// The thumb after a move to the left: in line-cursor mode 1 at the left end.
long left_thumb(const BASETBROWSE& g) {
    // With FREEZE 2, COLPOS 3 is the left end and gives 1, while COLPOS 4 stays 4.
    if (g.LINECURSOR) return g.COLPOS > g.FREEZE + 1 ? g.COLPOS : 1;
    return g.COLPOS;
}

// Moves the pixels of a strip of the window (Qt coordinates) sideways; the
// uncovered part is painted by the next paint.
void scroll_columns(QWidget* w, long left, long right, long top, long bottom, long dx) {
    if (!w || right <= left || bottom <= top) return;
    const QRect r(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                  static_cast<int>(bottom - top));
    if (dx == 0) return;
    // A shift as wide as the strip leaves no pixels worth keeping, so the whole strip is
    // repainted. A smaller one lets Qt move the pixels and request a paint for the uncovered part.
    if (std::abs(dx) >= r.width()) w->update(r);
    else w->scroll(static_cast<int>(dx), 0, r);
}
} // namespace

BASETBROWSE& BASETBROWSE::RIGHT() {
    if (queued_while_busy(*this, "RIGHT")) return *this;
    // In line-cursor mode the end is reached once the last column is fully visible, wherever
    // COLPOS stands.
    if (COLPOS == COLCOUNT || (LINECURSOR && FULLRVISIBLE == COLCOUNT) || COLCOUNT < 1) return *this;
    // The next column is already fully visible, so only the cursor moves and the view stays.
    if (!LINECURSOR && COLPOS < FULLRVISIBLE) {
        // The old cell is requested while COLPOS still names it, and before has_update_region() is
        // asked below.
        if (TbColumnPtr c = GETCOLUMN(COLPOS)) REPAINTBOUNDINGBOX({{c->X, row_y(*this) + 1}, {c->XWIDTH, NCELLHEIGHT}});
        AMOVECOL = {Usual(COLPOS), Usual(COLPOS + 1)};
        ++COLPOS;
        // Without an update region the state must return to 0. A reason left standing would send
        // the following moves to the call buffer.
        WSTATUS__ = has_update_region() ? 87 : 0;
        set_hthumb(COLPOS);
        return *this;
    }
    if (LINECURSOR) COLPOS = FULLRVISIBLE;
    // The first column reaching past the owner's canvas.
    long clip = 0;
    // Column edges are mapped to the parent, because the window may extend beyond what its parent
    // can show. clip stays 0 when every visible column fits.
    if (QWidget* w = HANDLE(); w && w->parentWidget()) {
        for (long n : AVISCOLUMNS) {
            TbColumnPtr c = GETCOLUMN(n);
            if (c && w->mapTo(w->parentWidget(), QPoint(static_cast<int>(c->X + c->XWIDTH), 0)).x() >
                         w->parentWidget()->width()) {
                clip = n;
                break;
            }
        }
    }
    const long old = std::max(COLPOS, 1L);
    // The position before the view changes. It is compared with X after WRITEHEADER to find how
    // far the column moved.
    const long old_x = GETCOLUMN(old) ? GETCOLUMN(old)->X : 0;
    const long old_left = LEFTVISIBLE;
    // A partly visible last column is the target itself, otherwise the one after it: fully visible
    // up to 5 and visible up to 6 gives 6, both at 6 gives 7. The next line caps it at COLCOUNT.
    long t = FULLRVISIBLE != RIGHTVISIBLE ? RIGHTVISIBLE : RIGHTVISIBLE + 1;
    t = std::min(t, COLCOUNT);
    COLPOS = t;
    LEFTVISIBLE = CALCLEFTCOL(t);
    // If showing the target did not move the left edge, the view would not scroll, so the target
    // goes one column further. The test against COLCOUNT keeps that step in range.
    if (LEFTVISIBLE == old_left && t < COLCOUNT) {
        ++t;
        LEFTVISIBLE = CALCLEFTCOL(t);
        COLPOS = t;
    }
    WRITEHEADER();
    // Without frozen columns the shift is measured on the old cursor column. If that has left the
    // view there is nothing to measure, and everything is repainted.
    if ((FREEZE == 0 && !on_screen(*this, old)) || !LSCROLLWINDOW) {
        WSTATUS__ = 9;
        REPAINT();
    } else {
        WSTATUS__ = 5;
        const long H = CANVASAREA().height();
        long left, dx, first;
        if (FREEZE == 0) {
            left = AROWPOINT.empty() ? NLEFT + 2 : AROWPOINT.front().x;
            // A column going from X 300 to 180 gives 120, and the strip is scrolled by -120.
            dx = old_x - GETCOLUMN(old)->X;
            first = clip != 0 && clip < old ? clip : old;
        } else {
            left = GETCOLUMN(first_scrolling(*this)) ? GETCOLUMN(first_scrolling(*this))->X : NLEFT;
            // With frozen columns the shift spans the whole scrolling area, so its columns are
            // drawn anew while the frozen ones to the left keep their pixels.
            dx = NRIGHT - left;
            first = first_scrolling(*this);
        }
        // Grid y values count from the bottom and Qt's from the top, hence the subtraction from H.
        // With H 400, ODATAORIGIN.y 360 and NBOTTOM 20 the strip runs from 41 to 383.
        scroll_columns(HANDLE(), left, NRIGHT + 2, H - (ODATAORIGIN.y - 1), H - NBOTTOM + 3, -dx);
        invalid_region_ = true;
        // Here AMOVECOL has three entries: the first and last column to draw, and the column the
        // cursor left. The plain cursor steps store only from and to.
        AMOVECOL = {Usual(std::max(first, LEFTVISIBLE)), Usual(AVISCOLUMNS.empty() ? COLPOS : AVISCOLUMNS.back()),
                    Usual(old)};
    }
    set_hthumb(LINECURSOR ? FULLRVISIBLE : COLPOS);
    return *this;
}

BASETBROWSE& BASETBROWSE::LEFT() {
    if (queued_while_busy(*this, "LEFT")) return *this;
    // With DISABLEFREEZE the cursor may not enter the frozen columns: with FREEZE 2 it stops at
    // column 3 once that is also the leftmost scrolling one.
    if (COLPOS == MINLEFTCOL || (LINECURSOR && LEFTVISIBLE <= FREEZE + 1) ||
        (DISABLEFREEZE && LEFTVISIBLE == COLPOS && LEFTVISIBLE <= FREEZE + 1))
        return *this;
    const bool left_end = LEFTVISIBLE == FREEZE + 1;
    // At the left end the cursor may step on into the frozen columns, from 3 to 2 with FREEZE 2.
    // In a scrolled view it stops at LEFTVISIBLE, and the view scrolls instead.
    if (!LINECURSOR && (COLPOS > LEFTVISIBLE || (left_end && COLPOS > MINLEFTCOL))) {
        if (TbColumnPtr c = GETCOLUMN(COLPOS)) REPAINTBOUNDINGBOX({{c->X, row_y(*this) + 1}, {c->XWIDTH, NCELLHEIGHT}});
        AMOVECOL = {Usual(COLPOS), Usual(COLPOS - 1)};
        --COLPOS;
        WSTATUS__ = has_update_region() ? 86 : 0;
        set_hthumb(COLPOS);
        return *this;
    }
    if (COLPOS <= MINLEFTCOL) return *this;
    if (LINECURSOR) COLPOS = LEFTVISIBLE;
    const long old = COLPOS;
    TbColumnPtr oc = GETCOLUMN(old);
    const long old_x = oc ? oc->X : 0;
    if (oc) REPAINTBOUNDINGBOX({{oc->X, row_y(*this) - 1}, {oc->WIDTH_, NCELLHEIGHT}});
    // Taken before WRITEHEADER, so it reflects the request for the old cell. Without a region the
    // code below repaints everything instead of scrolling.
    const bool invalid = has_update_region();
    if (LEFTVISIBLE > FREEZE + 1) --LEFTVISIBLE;
    COLPOS = LEFTVISIBLE;
    WRITEHEADER();
    if (!invalid || !LSCROLLWINDOW) {
        WSTATUS__ = 8;
        REPAINT();
    } else {
        WSTATUS__ = 4;
        const long H = CANVASAREA().height();
        const long left = FREEZE > 0 && GETCOLUMN(first_scrolling(*this)) ? GETCOLUMN(first_scrolling(*this))->X
                                                                           : (AROWPOINT.empty() ? NLEFT + 2 : AROWPOINT.front().x);
        // oc is the same column object as before, so its X now shows the new place. If it did not
        // move, the distance becomes the strip's full width, which makes scroll_columns repaint
        // the strip.
        long dist = (oc ? oc->X : old_x) - old_x;
        if (dist == 0) dist = NRIGHT - left;
        scroll_columns(HANDLE(), left, NRIGHT, H - (ODATAORIGIN.y - 1), H - NBOTTOM + 1, dist);
        invalid_region_ = true;
        // If the old column has been pushed out of view, only the new column is named.
        AMOVECOL = on_screen(*this, old) ? Array{Usual(COLPOS), Usual(old)} : Array{Usual(COLPOS), Usual(COLPOS)};
    }
    set_hthumb(left_thumb(*this));
    return *this;
}

BASETBROWSE& BASETBROWSE::HOME() {
    if (queued_while_busy(*this, "HOME")) return *this;
    if ((COLPOS > MINLEFTCOL || COLPOS > LEFTVISIBLE) && !LINECURSOR) {
        const long target = LEFTVISIBLE == FREEZE + 1 && MINLEFTCOL == 1 ? 1 : LEFTVISIBLE;
        // COLPOS is left unchanged here. The target travels in AMOVECOL for the painter, and only
        // the fallback without an update region sets the cursor directly.
        AMOVECOL = {Usual(COLPOS), Usual(target)};
        REPAINTCURRENT();
        WSTATUS__ = 86;
        if (!has_update_region()) {
            WSTATUS__ = 0;
            COLPOS = LEFTVISIBLE;
            REPAINT();
        }
        set_hthumb(LEFTVISIBLE);
    }
    return *this;
}

BASETBROWSE& BASETBROWSE::END_() {
    // The queued name must be the registered one, which differs from the C++ name END_.
    if (queued_while_busy(*this, "_END")) return *this;
    if (COLPOS < RIGHTVISIBLE && !LINECURSOR) {
        AMOVECOL = {Usual(COLPOS), Usual(RIGHTVISIBLE)};
        REPAINTCURRENT();
        WSTATUS__ = 87;
        if (!has_update_region()) {
            WSTATUS__ = 0;
            COLPOS = RIGHTVISIBLE;
            REPAINT();
        }
    }
    if (WSTATUS__ != 0) set_hthumb(RIGHTVISIBLE);
    return *this;
}

BASETBROWSE& BASETBROWSE::PANRIGHT() {
    // While the mouse button is down, panning runs at once instead of being queued.
    if (!LMOUSEDOWN && queued_while_busy(*this, "PANRIGHT")) return *this;
    if (FULLRVISIBLE == COLCOUNT || COLCOUNT < 1) return *this;
    const long t = FULLRVISIBLE == RIGHTVISIBLE ? RIGHTVISIBLE + 1 : RIGHTVISIBLE;
    COLPOS = std::min(t, COLCOUNT);
    LEFTVISIBLE = CALCLEFTCOL(COLPOS);
    // Worked out again from the new left edge, so that AMOVECOL below names the new range.
    RIGHTVISIBLE = CALCRIGHTCOL(LEFTVISIBLE);
    WSTATUS__ = 9;
    WRITEHEADER();
    AMOVECOL = {Usual(LEFTVISIBLE), Usual(RIGHTVISIBLE)};
    REPAINT();
    set_hthumb(COLPOS);
    return *this;
}

BASETBROWSE& BASETBROWSE::PANLEFT() {
    if (!LMOUSEDOWN && queued_while_busy(*this, "PANLEFT")) return *this;
    const bool left_end = LEFTVISIBLE <= FREEZE + 1;
    if ((left_end && COLPOS == MINLEFTCOL) || (LMOUSEDOWN && COLPOS == FREEZE + 1)) return *this;
    if (left_end) {
        // At the left end only the cursor can still move. PANHOME makes its own queue test, so
        // this step can be stored even when the mouse button let PANLEFT through.
        if (COLPOS > MINLEFTCOL) PANHOME();
        return *this;
    }
    --LEFTVISIBLE;
    COLPOS = std::min(LEFTVISIBLE, CALCRIGHTCOL(LEFTVISIBLE));
    WSTATUS__ = 8;
    WRITEHEADER();
    REPAINT();
    set_hthumb(left_thumb(*this));
    return *this;
}

BASETBROWSE& BASETBROWSE::PANHOME() {
    if (queued_while_busy(*this, "PANHOME")) return *this;
    if (COLPOS <= MINLEFTCOL) return *this;
    // A scrolled view goes back together with the cursor. Otherwise only the cursor moves, and
    // only outside line-cursor mode.
    if (LEFTVISIBLE > FREEZE + 1) {
        COLPOS = MINLEFTCOL;
        LEFTVISIBLE = FREEZE + 1;
        REPAINT();
        WRITEHEADER();
        WSTATUS__ = 8;
        AMOVECOL = {Usual(1), Usual(RIGHTVISIBLE)};
    } else if (!LINECURSOR) {
        AMOVECOL = {Usual(COLPOS), Usual(std::max(MINLEFTCOL, 1L))};
        REPAINTCURRENT();
        WSTATUS__ = 86;
        if (!has_update_region()) {
            WSTATUS__ = 0;
            COLPOS = MINLEFTCOL;
            REPAINT();
        }
    }
    set_hthumb(left_thumb(*this));
    return *this;
}

BASETBROWSE& BASETBROWSE::PANEND() {
    if (queued_while_busy(*this, "PANEND")) return *this;
    if (COLPOS >= COLCOUNT) return *this;
    if (FULLRVISIBLE < COLCOUNT) {
        COLPOS = COLCOUNT;
        LEFTVISIBLE = CALCLEFTCOL(COLCOUNT);
        WSTATUS__ = 5;
        REFRESHALL(Usual(true));
        WRITEHEADER();
        // With frozen columns the range starts at 1 so that it includes them.
        AMOVECOL = FREEZE > 0 ? Array{Usual(1), Usual(COLCOUNT)} : Array{Usual(LEFTVISIBLE), Usual(COLCOUNT)};
    } else if (!LINECURSOR) {
        AMOVECOL = {Usual(COLPOS), Usual(COLCOUNT)};
        REPAINTCURRENT();
        WSTATUS__ = 87;
        if (!has_update_region()) {
            WSTATUS__ = 0;
            COLPOS = COLCOUNT;
            REPAINT();
        }
    }
    // The bar may have been given its own range, so its maximum is used rather than COLCOUNT.
    if (auto bar = std::dynamic_pointer_cast<SCROLLBAR>(OHSCROLL)) bar->THUMBPOSITION(bar->RANGE().MAX());
    return *this;
}

BASETBROWSE& BASETBROWSE::RIGHTSKIP(long n) {
    const long before = COLPOS;
    // In line-cursor mode the skip counts from the edge of the view. With 10 columns, a skip of 3
    // from column 8 ends at 10.
    if (LINECURSOR) COLPOS = RIGHTVISIBLE;
    COLPOS = std::min(COLPOS + n, COLCOUNT);
    if (COLPOS != before && COLPOS > 0 && !AVISCOLUMNS.empty()) {
        // A target not beyond the last visible column needs only the current row redrawn. One
        // further on needs a new left edge and a full redraw.
        if (COLPOS <= AVISCOLUMNS.back()) {
            REFRESHCURRENT();
        } else {
            LEFTVISIBLE = CALCLEFTCOL(COLPOS);
            INVALIDATE();
        }
        set_hthumb(COLPOS);
    }
    return *this;
}

BASETBROWSE& BASETBROWSE::LEFTSKIP(long n) {
    const long before = COLPOS;
    if (LINECURSOR) COLPOS = LEFTVISIBLE;
    COLPOS = std::max(COLPOS - n, 1L);
    // With FREEZE 2, a skip of 4 from column 5 gives 1, which is raised to 3 here.
    if (DISABLEFREEZE) COLPOS = std::max(COLPOS, FREEZE + 1);
    if (COLPOS == before) return *this;
    if (!AVISCOLUMNS.empty() && on_screen(*this, COLPOS)) {
        REFRESHCURRENT();
    } else {
        LEFTVISIBLE = COLPOS;
        INVALIDATE();
    }
    set_hthumb(left_thumb(*this));
    return *this;
}

BASETBROWSE& BASETBROWSE::MOVEINSIDE(long row, long column, bool force) {
    // Holds a reference to the browser while the key event block and MARKREC run, since they can
    // execute outside code.
    auto keep = shared_from_this();
    // A click during a pending paint is dropped, not queued like the key moves, unless force is
    // set.
    if (!force && WSTATUS__ != 0 && WSTATUS__ != 54 && WSTATUS__ != 6) return *this;
    const bool marking = is_instance_of("MARK_TBCWIN");
    bool mark_hit = false;
    // In a marking browser column 1 is the mark, so the click keeps the cursor column and is only
    // remembered as a hit.
    if (marking && column == 1) {
        column = COLPOS;
        mark_hit = true;
    } else if (column < MINLEFTCOL) {
        column = COLPOS;
    }
    // A frozen column hit while the view is scrolled: back to the left end.
    const auto visible = static_cast<long>(AVISCOLUMNS.size());
    if (column >= 1 && column < visible && column < COLPOS) {
        const auto at = std::find(AVISCOLUMNS.begin(), AVISCOLUMNS.end(), COLPOS);
        if (at != AVISCOLUMNS.end()) {
            const long pos = static_cast<long>(at - AVISCOLUMNS.begin()) + 1;
            // Detects the gap between frozen and scrolled columns. With visible columns 1, 5, 6, 7
            // and the cursor on 6, position 3, a click on 1 gives 6 - (3 - 1) = 4. That is not
            // visible, so the click hit a frozen column.
            if (!on_screen(*this, COLPOS - (pos - column))) {
                LEFTVISIBLE = FREEZE + 1;
                COLPOS = AVISCOLUMNS[static_cast<std::size_t>(column - 1)];
                REPAINT();
                WRITEHEADER();
                WSTATUS__ = 8;
                AMOVECOL = {Usual(COLPOS), Usual(RIGHTVISIBLE)};
                set_hthumb(COLPOS);
                return *this;
            }
        }
    }
    AMOVEROW = {Usual(ROWPOS), Usual(COLPOS)};
    // A row whose AROWREC entry is 0 has no record to go to, so the cursor does not move there.
    const bool data_row = row >= 1 && row <= static_cast<long>(AROWREC.size()) && AROWREC[static_cast<std::size_t>(row - 1)] != 0;
    if (row == ROWPOS && ((marking && mark_hit) || LINECURSOR)) {
        if (marking) try_send(*this, "MARKREC", {Usual(false)});
        return *this;
    }
    if (row == ROWPOS && column == COLPOS) {
        if (marking) try_send(*this, "MARKREC", {Usual(false)});
        // Without a block, or when it returns no number, the answer stays 1 and only the current
        // row is redrawn. An answer of 2 redraws all the data.
        long answer = 1;
        if (KEYEVENTBLOCK.is_block()) {
            Usual r = KEYEVENTBLOCK.eval({Usual(keep), Usual(std::make_shared<Array>(Array{Usual(0)})), Usual(1), Usual()});
            if (r.is_number()) answer = static_cast<long>(r.integer());
        }
        if (answer == 2) REPAINTDATA();
        else REPAINTCURRENT(Usual(true));
    } else if (data_row) {
        const BOUNDINGBOX old_box = LINECURSOR ? BOUNDINGBOX{{AROWPOINT.empty() ? NLEFT : AROWPOINT[static_cast<std::size_t>(ROWPOS - 1)].x,
                                                              row_y(*this)},
                                                             {NRIGHT - NLEFT, NCELLHEIGHT}}
                                               : row_box(ROWPOS, false, COLPOS, true);
        // Both boxes are requested before ROWPOS and COLPOS change, because the old one is built
        // from them.
        REPAINTBOUNDINGBOX(old_box);
        REPAINTBOUNDINGBOX(row_box(row, false, column, true));
        // For reason 88 the pair is row and column, not two columns as in the horizontal moves.
        AMOVECOL = {Usual(row), Usual(column)};
        WSTATUS__ = 88;
        SAYSTATUS(Usual(std::string()));
        CSEEKEXP.clear();
        const long old_row = ROWPOS, old_col = COLPOS;
        // Must stay paired with TBRESETNOTIFY below, so no return may be added between them.
        TBSUSPENDNOTIFY();
        ROWPOS = row;
        COLPOS = column;
        const long rec = AROWREC[static_cast<std::size_t>(row - 1)];
        // A database server goes to the record number. Types from 2 up skip by the distance, 4
        // from row 3 to row 7. Otherwise the record is stored in XPTR.
        if (auto* d = dynamic_cast<DBSERVER*>(server_.get()); SERVERTYPE_ == 1 && d) d->GOTO(rec);
        else if (SERVERTYPE_ >= 2) DEFSKIPPER(row - old_row);
        else XPTR = Usual(rec);
        DEFSKIPPER(0);
        TBRESETNOTIFY();
        NOTIFYSERVER(true);
        // Sent after the record move, so the mark is applied with the clicked row as the current
        // one.
        if (mark_hit) try_send(*this, "MARKREC", {Usual(false)});
        SETVTHUMBPOS(Usual(row - old_row));
        if (auto bar = std::dynamic_pointer_cast<SCROLLBAR>(OHSCROLL))
            bar->THUMBPOSITION(bar->THUMBPOSITION() + column - old_col);
    }
    if (HITTOP || HITBOTTOM) {
        SAYSTATUS(Usual(std::string()));
        HITTOP = HITBOTTOM = false;
    }
    return *this;
}

BASETBROWSE& BASETBROWSE::DIMHSCROLLBAR() {
    WSTATUS__ = 7;
    if (OHSCROLL) OHSCROLL->DESTROY();
    OHSCROLL.reset();
    const long h = NHSCROLLHEIGHT;
    const long width = L3D ? NRIGHT - NLEFT + 1 : NRIGHT - NLEFT;
    auto bar = std::make_shared<HORIZONTALSCROLLBAR>(this, 2, POINT{NLEFT, NBOTTOM - h}, DIMENSION{width, h});
    if (bar->HANDLE()) bar->HANDLE()->setAccessibleName(QStringLiteral("Bildlauf waagerecht"));
    // A range set on the browser takes precedence. Otherwise the bar runs from 1 to COLCOUNT, with
    // at least 1 as its end so that an empty browser still gets a valid range.
    if (auto range = std::dynamic_pointer_cast<RANGE>(OHSCROLLRANGE)) {
        bar->RANGE(*range);
        bar->THUMBPOSITION(range->MIN());
    } else {
        bar->RANGE(1, std::max(COLCOUNT, 1L));
        bar->THUMBPOSITION(COLPOS);
    }
    bar->SHOW();
    OHSCROLL = bar;
    return *this;
}

void BASETBROWSE::HORIZONTALSCROLL(SCROLLEVENT& e) {
    auto keep = shared_from_this();
    // In state 6 the scroll event only resets the state and moves nothing.
    if (WSTATUS__ == 6) {
        WSTATUS__ = 0;
        return;
    }
    // Another column: the open cell's edit is stored first, or its editor stays on it.
    if (e.TYPE() != SCROLLTHUMBMOVING && EDITMODE && !settle_cell_edit()) {
        LSCROLLBUSY = false;
        set_hthumb(COLPOS);
        return;
    }
    switch (e.TYPE()) {
    case SCROLLPAGEUP: PANLEFT(); break;
    case SCROLLPAGEDOWN: PANRIGHT(); break;
    case SCROLLLINEUP: LEFT(); break;
    case SCROLLLINEDOWN: RIGHT(); break;
    case SCROLLTHUMBMOVING:
        // Only the first event of a drag records the start position.
        if (!LSCROLLBUSY) {
            LSCROLLBUSY = true;
            NTHUMBSTART = e.POSITION();
        }
        break;
    case SCROLLTHUMBRELEASED: {
        // A release without a drag before it is ignored, which also covers a drag ended by a
        // failed edit.
        if (!LSCROLLBUSY) break;
        LSCROLLBUSY = false;
        const long t = e.POSITION();
        long thumb = -1;
        // A target inside the view moves only the cursor. With columns 3 to 7 in view and the
        // cursor on 5, releasing at 4 or 6 comes here, and releasing at 5 changes nothing.
        if (!LINECURSOR && ((COLPOS < t && t <= FULLRVISIBLE) || (LEFTVISIBLE <= t && t < COLPOS))) {
            AMOVECOL = {Usual(COLPOS), Usual(t)};
            WSTATUS__ = 87;
            REPAINTCURRENT();
            // The painter puts the cursor there; the thumb stays with it.
            thumb = t;
        } else if (t > FULLRVISIBLE) {
            RIGHTVISIBLE = t;
            COLPOS = std::min(t, COLCOUNT);
            LEFTVISIBLE = CALCLEFTCOL(COLPOS);
            WSTATUS__ = 9;
            WRITEHEADER();
            REPAINT();
        } else if (t < LEFTVISIBLE && COLPOS > MINLEFTCOL) {
            // The view cannot start inside the frozen columns, but the cursor can go there: t 1
            // with FREEZE 2 and MINLEFTCOL 1 gives a left edge of 3 and the cursor on 1.
            LEFTVISIBLE = std::max(t, FREEZE + 1);
            COLPOS = std::max(t, MINLEFTCOL);
            WSTATUS__ = 8;
            WRITEHEADER();
            REPAINT();
        }
        // -1 means no cursor step was handed to the painter. In that case COLPOS is current;
        // otherwise it still names the old column and cannot place the thumb.
        set_hthumb(thumb >= 0 ? thumb : left_thumb(*this));
        break;
    }
    default: break;
    }
}

namespace {
// A missing or non-numeric argument gives the default, so RIGHTSKIP and LEFTSKIP without one move
// by a single column.
long arg_n(const Array& a, std::size_t i, long def = 0) {
    return i < a.size() && a[i].is_number() ? static_cast<long>(a[i].integer()) : def;
}
Usual self(BASETBROWSE& g) { return Usual(g.shared_from_this()); }
} // namespace

void register_column_moves(ClassDef& c) {
    using G = BASETBROWSE;
    // Every method returns the browser itself, so calls can be chained. The names of the queued
    // moves must match those passed to queued_while_busy.
    c.method<G>("RIGHT", [](G& g, const Array&) { return self(g.RIGHT()); })
        .method<G>("LEFT", [](G& g, const Array&) { return self(g.LEFT()); })
        .method<G>("HOME", [](G& g, const Array&) { return self(g.HOME()); })
        .method<G>("_END", [](G& g, const Array&) { return self(g.END_()); })
        .method<G>("PANRIGHT", [](G& g, const Array&) { return self(g.PANRIGHT()); })
        .method<G>("PANLEFT", [](G& g, const Array&) { return self(g.PANLEFT()); })
        .method<G>("PANHOME", [](G& g, const Array&) { return self(g.PANHOME()); })
        .method<G>("PANEND", [](G& g, const Array&) { return self(g.PANEND()); })
        .method<G>("RIGHTSKIP", [](G& g, const Array& a) { return self(g.RIGHTSKIP(arg_n(a, 0, 1))); })
        .method<G>("LEFTSKIP", [](G& g, const Array& a) { return self(g.LEFTSKIP(arg_n(a, 0, 1))); })
        .method<G>("MOVEINSIDE", [](G& g, const Array& a) {
            // Only a real logical value counts as force; a number in its place is ignored.
            const bool force = a.size() > 2 && a[2].is_logic() && a[2].logic();
            return self(g.MOVEINSIDE(arg_n(a, 0), arg_n(a, 1), force));
        })
        .method<G>("DIMHSCROLLBAR", [](G& g, const Array&) { return self(g.DIMHSCROLLBAR()); })
        .method<G>("HORIZONTALSCROLL", [](G& g, const Array& a) {
            // An argument that is missing or not a scroll event is skipped without an error.
            if (auto* e = a.empty() ? nullptr : dynamic_cast<SCROLLEVENT*>(a[0].object().get())) g.HORIZONTALSCROLL(*e);
            return self(g);
        });
}

} // namespace kv
