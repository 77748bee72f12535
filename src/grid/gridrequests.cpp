// The grid's repaint and refresh requests: each records what the next paint
// must show (paint reason, refresh level, scope, box) and invalidates a box.
#include <algorithm>

#include "grid/basetbrowse.h"

namespace kv {

namespace {
// Unlike the now flag, a missing or non-logic value counts as FALSE here, so leaving out whole
// asks for the narrower box.
bool whole_flag(const Usual& v) { return v.is_logic() && v.logic(); }
// A missing or non-logic now flag counts as TRUE.
bool now_flag(const Usual& v) { return !v.is_logic() || v.logic(); }
// The strength of a refresh level: one cell (3) < the current row (1) < all rows (2).
int strength(long level) { return level == 2 ? 3 : level == 1 ? 2 : level == 3 ? 1 : 0; }
} // namespace

// The flag alone is not enough: a region marked on a hidden window, or before the window exists,
// is not reported.
bool BASETBROWSE::has_update_region() const {
    const QWidget* w = HANDLE();
    return invalid_region_ && w && w->isVisible();
}

// Marks the region invalid without the area_visible test that REPAINTBOUNDINGBOX makes, and
// records the same scope, 53, as REPAINTWIN.
void BASETBROWSE::REPAINT() {
    NREPAINTMODE = 53;
    invalid_region_ = true;
    CUSTOMCONTROL::REPAINT();
}

BASETBROWSE& BASETBROWSE::REPAINTBOUNDINGBOX(const BOUNDINGBOX& box) {
    // Cells are drawn up to two pixels beyond the boxes the requests compute,
    // and the paint clips to its region: the region is taken that much larger.
    const BOUNDINGBOX area{{box.origin.x - 2, box.origin.y - 2}, {box.extent.width + 4, box.extent.height + 4}};
    // A box the owner's edge hides is never painted: it leaves no paint pending,
    // which would hold back every key queued behind it.
    if (area_visible(area)) invalid_region_ = true;
    // The base class is told in either case; only the pending flag depends on visibility.
    CUSTOMCONTROL::INVALIDATE(area);
    return *this;
}

// Scope and box are recorded even when now is FALSE. Nothing is invalidated then, and the values
// wait for a later paint. OREPAINTBOX keeps the box as asked for, without the two-pixel margin.
void BASETBROWSE::scoped_repaint(const BOUNDINGBOX& box, long scope, const Usual& now) {
    NREPAINTMODE = scope;
    OREPAINTBOX = box;
    if (now_flag(now)) REPAINTBOUNDINGBOX(box);
}

// Rows count from 1, and a row outside AROWPOINT gives an empty box. A line cursor, the whole flag
// or an unknown column widens the box to the full row; otherwise it covers one column, measured by
// XWIDTH or WIDTH_ as drawn_width selects.
BOUNDINGBOX BASETBROWSE::row_box(long row, bool whole, long col, bool drawn_width) const {
    if (row < 1 || row > static_cast<long>(AROWPOINT.size())) return {};
    const POINT p = AROWPOINT[static_cast<std::size_t>(row - 1)];
    TbColumnPtr c = GETCOLUMN(col);
    if (LINECURSOR || whole || !c) return {{p.x, p.y + 1}, {NRIGHT - NLEFT, NCELLHEIGHT}};
    return {{c->X, p.y + 1}, {drawn_width ? c->XWIDTH : c->WIDTH_, NCELLHEIGHT}};
}

BASETBROWSE& BASETBROWSE::REPAINTWIN(const Usual& now) {
    scoped_repaint({{NLEFT, NBOTTOM}, {NWIDTH(), NHEIGHT()}}, 53, now);
    return *this;
}

BASETBROWSE& BASETBROWSE::REPAINTDATA(const Usual& now) {
    // The height runs one ROWHEIGHT past NDATATOP: with NDATABOTTOM 20, NDATATOP 200 and ROWHEIGHT
    // 18 it is 198, not 180.
    scoped_repaint({{NLEFT, NDATABOTTOM}, {NWIDTH(), NDATATOP + ROWHEIGHT - NDATABOTTOM}}, 52, now);
    return *this;
}

BASETBROWSE& BASETBROWSE::REPAINTCURRENT(const Usual& whole, const Usual& col, const Usual& now) {
    const long c = col.is_number() ? static_cast<long>(col.integer()) : COLPOS;
    scoped_repaint(row_box(ROWPOS, whole_flag(whole), c, false), 50, now);
    return *this;
}

// Goes straight to REPAINTBOUNDINGBOX, so NREPAINTMODE and OREPAINTBOX keep what an earlier
// request recorded.
BASETBROWSE& BASETBROWSE::REPAINTROW(long row, const Usual& whole, const Usual& col) {
    const long c = col.is_number() ? static_cast<long>(col.integer()) : COLPOS;
    REPAINTBOUNDINGBOX(row_box(row, whole_flag(whole), c, false));
    return *this;
}

BASETBROWSE& BASETBROWSE::REPAINTPREVIOUS(const Usual& whole, const Usual& col) { return REPAINTROW(ROWPOS - 1, whole, col); }

BASETBROWSE& BASETBROWSE::REPAINTNEXT(const Usual& whole, const Usual& col) { return REPAINTROW(ROWPOS + 1, whole, col); }

BASETBROWSE& BASETBROWSE::REPAINTMOVE(const Usual&) {
    REPAINTBOUNDINGBOX(row_box(ROWPOS, false, COLPOS, true));
    return *this;
}

BASETBROWSE& BASETBROWSE::REPAINTCELL(const Usual& col, const Usual& now) {
    const long n = col.is_number() ? static_cast<long>(col.integer()) : COLPOS;
    TbColumnPtr c = GETCOLUMN(n);
    const long y = ROWPOS >= 1 && ROWPOS <= static_cast<long>(AROWPOINT.size())
                       ? AROWPOINT[static_cast<std::size_t>(ROWPOS - 1)].y : 0;
    // Recorded beside scope 51, and before the box is invalidated. It is set even if no such
    // column exists, in which case the box has zero width.
    NREPAINTCOL = n;
    scoped_repaint({{c ? c->X - 1 : 0, y}, {c ? c->WIDTH_ : 0, ROWHEIGHT}}, 51, now);
    return *this;
}

BASETBROWSE& BASETBROWSE::REFRESHALL(const Usual& now) {
    // In this state the whole request is dropped: neither the refresh level nor a repaint is
    // recorded.
    if (LNOTIFYPENDING && WSTATUS__ > 100) return *this;
    NREFRESH = 2;
    // A status above 100 is left alone; lower ones, including a pending 92 from REFRESHCURRENT,
    // become 93.
    if (WSTATUS__ <= 100) WSTATUS__ = 93;
    if (!now_flag(now)) {
        REPAINTDATA(Usual(false));
        return *this;
    }
    REPAINTDATA(Usual(true));
    // Scrolls sideways if the current column is not on view. With FREEZE 1 and visible columns 1,
    // 4, 5, 6, column 8 lies beyond the last and CALCLEFTCOL picks the left column, while column 3
    // lies before the first scrolling one, 4, and becomes the left column itself.
    if (COLPOS > 0 && !AVISCOLUMNS.empty() && std::find(AVISCOLUMNS.begin(), AVISCOLUMNS.end(), COLPOS) == AVISCOLUMNS.end()) {
        const auto first_scrolling = static_cast<std::size_t>(FREEZE);
        if (COLPOS > AVISCOLUMNS.back()) LEFTVISIBLE = CALCLEFTCOL(COLPOS);
        else if (first_scrolling < AVISCOLUMNS.size() && FREEZE + 1 < COLPOS && COLPOS < AVISCOLUMNS[first_scrolling])
            LEFTVISIBLE = COLPOS;
        else if (COLPOS <= FREEZE) LEFTVISIBLE = FREEZE + 1;
        INVALIDATE();
    }
    return *this;
}

BASETBROWSE& BASETBROWSE::REFRESHCURRENT(const Usual& now) {
    // A stronger refresh pending already covers the current row.
    if (strength(NREFRESH) > strength(1)) return *this;
    // A pending cell refresh (3) is raised to the row here, since its strength is 1 against 2.
    NREFRESH = 1;
    // Only an idle status of 0 is changed, so a status already set by a stronger step survives.
    if (WSTATUS__ == 0) WSTATUS__ = 92;
    REPAINTCURRENT(Usual(), Usual(), now);
    return *this;
}

BASETBROWSE& BASETBROWSE::REFRESHCELL(const Usual& col, const Usual& now) {
    if (strength(NREFRESH) > strength(3)) return *this;
    long n = col.is_number() ? static_cast<long>(col.integer()) : COLPOS;
    if (n == 0) return *this;
    // A column that is not on view is replaced by the current one; column 0 has already been
    // turned away.
    if (std::find(AVISCOLUMNS.begin(), AVISCOLUMNS.end(), n) == AVISCOLUMNS.end()) n = COLPOS;
    NREFRESH = 3;
    if (WSTATUS__ == 0) WSTATUS__ = 113;
    REPAINTCELL(Usual(n), now);
    return *this;
}

BASETBROWSE& BASETBROWSE::REFRESHSPECIAL(const Usual& row, const Usual& col, const Usual& now) {
    const long r = row.is_number() ? static_cast<long>(row.integer()) : 0;
    if (r < 1 || r > ROWCOUNT) return *this;
    long c = col.is_number() ? static_cast<long>(col.integer()) : 0;
    if (std::find(AVISCOLUMNS.begin(), AVISCOLUMNS.end(), c) == AVISCOLUMNS.end()) c = 0;
    if (c > 0) REPAINTCELL(Usual(c), now);
    else REPAINTCURRENT(Usual(), Usual(), now);
    // The pair is added to a list, so several requests can wait together, and a repeated one is
    // stored twice. Column 0 stands for a missing column or one not on view. NREFRESH and
    // WSTATUS__ stay untouched.
    AREFRESHROWS.emplace_back(Array{Usual(r), Usual(c)});
    return *this;
}

BASETBROWSE& BASETBROWSE::REFRESHWIN(const Usual& now) {
    REFRESHALL(now);
    // Set even when REFRESHALL has dropped its own request.
    LREFRESHWIN = true;
    return *this;
}

BASETBROWSE& BASETBROWSE::INVALIDATE() {
    // Overwrites any status, including the 93 that REFRESHALL sets just before it calls this.
    WSTATUS__ = 1;
    REPAINT();
    CALCBROWSE();
    WRITEHEADER();
    return *this;
}

} // namespace kv
