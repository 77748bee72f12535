// The grid's layout: the outer rectangle, the strips of status line, scroll
// bars, header and footer, the rows that fit, the columns side by side and
// the geometry of single cells. Canvas coordinates, y up.
#include <QFontMetrics>
#include <cmath>

#include "controls/controlfunctions.h"
#include "grid/basetbrowse.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
// The height is the font's line height whatever the text, so an empty string measures 0 wide but
// still one line high.
class QtMetrics : public TextMetrics {
public:
    explicit QtMetrics(const QFont& f) : m_(f) {}
    DIMENSION measure(const std::string& text) const override {
        return {m_.horizontalAdvance(to_qstring(text)), m_.height()};
    }

private:
    QFontMetrics m_;
};

// Rounds up, so that a column sized from an average never falls short: 61 pixels over 10 digits
// give 7. A divisor of 0 or less gives 0.
long ceil_div(long a, long b) { return b > 0 ? (a + b - 1) / b : 0; }
} // namespace

std::shared_ptr<TextMetrics> font_metrics(const QFont& font) { return std::make_shared<QtMetrics>(font); }

// A set metrics_ takes precedence; otherwise the metrics are built anew on each call, so a changed
// font counts at once.
std::shared_ptr<TextMetrics> BASETBROWSE::metrics() const {
    if (metrics_) return metrics_;
    return font_metrics(FONT() ? FONT()->qfont() : QFont());
}

DIMENSION BASETBROWSE::SIZETEXT(const Usual& text) const {
    if (!text.is_string()) return {0, 0};
    const DIMENSION d = metrics()->measure(text.str());
    return {d.width & 0xFFFF, d.height & 0xFFFF};
}

// The area is kept after the first call; CONFIGURE drops it so that the next call asks WINDOW
// again.
BOUNDINGBOX BASETBROWSE::CANVASAREA() {
    if (!ACANVASAREA) ACANVASAREA = WINDOW::CANVASAREA();
    return *ACANVASAREA;
}

// Works from fonts to strips to rows, each stage using the one before. Columns are not placed
// here: WRITEHEADER does that and needs the rows and edges found here, so it has to run
// afterwards.
BASETBROWSE& BASETBROWSE::CALCBROWSE() {
    if (LFIRSTEXPOSE) return *this;
    if (XDATA.is_nil() && !server_) {
        if (ObjectPtr form = OWNER();
            form && (form->is_instance_of("DATAWINDOW") || form->is_instance_of("APPDIALOGWINDOW")) &&
            has_access(*form, "SERVER")) {
            Usual s = ivar_get(*form, "SERVER");
            if (!s.empty()) USE(s);
        }
    }
    // State 1 makes the next WRITEHEADER recompute the column widths and the left column.
    WSTATUS__ = 1;
    MINLEFTCOL = DISABLEFREEZE ? FREEZE + 1 : 1;
    if (COLPOS < MINLEFTCOL) COLPOS = LINECURSOR ? 1 : MINLEFTCOL;
    if (SERVERTYPE_ > 0 && server_) {
        for (const Usual& c : server_->CLIENTS())
            if (c.object().get() == this) LCHECKINTENT = true;
    }
    if (ACOLUMNS.empty()) CHECKCOLUMN();
    if (ACOLUMNS.empty()) return *this;

    FREEZE = std::min(FREEZE, COLCOUNT);
    for (long i = 1; i <= FREEZE; ++i) ACOLUMNS[static_cast<std::size_t>(i - 1)]->LFREEZED__ = true;
    // An entry that is no number leaves its column's type alone; a number outside 1 to 4 becomes
    // 1, as the type less one indexes AFONTWIDTH below.
    for (std::size_t p = 0; p < ACOLUMNS.size() && p < ACOLTYPE.size(); ++p) {
        if (!ACOLTYPE[p].is_number()) continue;
        const long t = static_cast<long>(ACOLTYPE[p].integer());
        ACOLUMNS[p]->COLTYPE(Usual(t >= 1 && t <= 4 ? t : 1));
    }
    SETTBKOOR();

    AFONTWIDTH[3] = ceil_div(SIZETEXT(Usual("1234567890")).width, 10);
    AFONTWIDTH[2] = ceil_div(SIZETEXT(Usual("ABCDEFGHIJKLMNOPQRSTUVWXYZ")).width, 26);
    AFONTWIDTH[1] = ceil_div(SIZETEXT(Usual("abcdefghijklmnopqrstuvwxyz")).width, 26);
    const DIMENSION sample = SIZETEXT(Usual("1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    FONTHEIGHT = sample.height;
    AVECHARWIDTH = ceil_div(sample.width, 62);
    // Widths are divided by these: never 0.
    for (long& w : AFONTWIDTH) w = std::max(w, 1L);
    AVECHARWIDTH = std::max(AVECHARWIDTH, 1L);
    AFONTWIDTH[0] = AVECHARWIDTH;
    for (auto& c : ACOLUMNS) c->AVECHARWIDTH = AFONTWIDTH[static_cast<std::size_t>(c->COLTYPE() - 1)];

    // From here NBOTTOM and NRIGHT are moved inwards in place, each strip starting from what the
    // one before left. The row loop must come after all of them.
    if (!ASTATUSLINE.empty() && ASTATUSLINE[0].logic()) {
        NSTATUSHEIGHT = FONTHEIGHT + 8;
        NBOTTOM += NSTATUSHEIGHT + 1;
    }
    // An array grid without a range has no vertical bar.
    if (LVSCROLL && !OVSCROLLRANGE && SERVERTYPE_ == 0) LVSCROLL = false;
    bool iconic = false;
    if (auto w = owner_window(); w && w->HANDLE()) iconic = w->HANDLE()->window()->isMinimized();
    if (!iconic) {
        if (LVSCROLL) NRIGHT -= NVSCROLLWIDTH + 1;
        if (LHSCROLL) NBOTTOM += NHSCROLLHEIGHT + 1;
    }
    if (LHSCROLL) DIMHSCROLLBAR();

    LHASHEADINGS = false;
    NHEADLINES = 1;
    if (ENABLEHEADER) {
        for (auto& c : ACOLUMNS) {
            if (!c->HEADING().is_string()) continue;
            LHASHEADINGS = true;
            // Each semicolon in a heading starts another line: "Net;Price" needs 2. The tallest
            // heading sets the height for all.
            NHEADLINES = std::max(NHEADLINES, 1 + COUNTOCCURRENCES(";", c->HEADING().str()));
        }
    }
    // With a font height of 16 and a set height of 20, the row is 20 and the text offset 2.
    // ASTYLE[1] makes that 25 and 3, and grid lines then raise ROWHEIGHT to 28 while NCELLHEIGHT
    // stays 25.
    ROWHEIGHT = std::max(FONTHEIGHT, NROWHEIGHTSET);
    NHEADHEIGHT = LHASHEADINGS ? NHEADLINES * FONTHEIGHT + 7 : 0;
    NTEXTYOFFSET = ROWHEIGHT > FONTHEIGHT ? (ROWHEIGHT - FONTHEIGHT) / 2 : 0;
    if (ASTYLE[1]) {
        ROWHEIGHT += 5;
        NTEXTYOFFSET += 1;
    }
    if (ASTYLE[5]) {
        ROWHEIGHT += 5;
        NTEXTYOFFSET += 1;
    }
    NCELLHEIGHT = ROWHEIGHT;
    if (ENABLEGRID) ROWHEIGHT += 3;
    AROWPOINT.clear();

    ODATAORIGIN = {NLEFT, NTOP - NHEADHEIGHT};
    OHEADSIZE = {NRIGHT - NLEFT, NHEADHEIGHT};
    // The base of the first row, one row below the header. With NTOP 300, a header of 23 and a
    // ROWHEIGHT of 28 with grid lines, it is 249.
    NDATATOP = ENABLEGRID ? NTOP - NHEADHEIGHT - ROWHEIGHT : NTOP - NHEADHEIGHT - (ROWHEIGHT + 3);
    NDATABOTTOM = LHASFOOTINGS ? NBOTTOM + ROWHEIGHT + 4 : NBOTTOM;
    // A last row may hang over the bottom by up to half its height: from 249 down in steps of 28
    // with the bottom at 0, the base at -3 still counts, which makes 10 rows. The test on
    // ROWHEIGHT keeps the loop from running forever.
    for (long y = NDATATOP; ROWHEIGHT > 0 && y >= NDATABOTTOM - ROWHEIGHT / 2; y -= ROWHEIGHT)
        AROWPOINT.push_back({NLEFT + 2, y});
    if (!AROWPOINT.empty()) {
        if (AROWPOINT.back().y < NDATABOTTOM) NBOTTOM -= 3;
    } else {
        // At least one row point exists after this, so ROWCOUNT is never 0.
        AROWPOINT.push_back({NLEFT + 2, 0});
    }
    ROWCOUNT = static_cast<long>(AROWPOINT.size());
    // Record 0 means that the row holds none yet; the mouse code ignores clicks on such a row.
    AROWREC.assign(static_cast<std::size_t>(ROWCOUNT), 0);
    AROWMARK.assign(static_cast<std::size_t>(ROWCOUNT), 1);
    ROWPOS = std::min(ROWPOS, ROWCOUNT);
    vertical_range_step();
    WSTATUS__ = 1;
    return *this;
}

// Outside state 1 the widths and LEFTVISIBLE stay as they are, so a caller can shift LEFTVISIBLE
// first and have the columns placed from there, as the wheel's sideways step does.
BASETBROWSE& BASETBROWSE::WRITEHEADER() {
    if (LFIRSTEXPOSE || ACOLUMNS.empty()) return *this;
    const long H = CANVASAREA().height();
    if (WSTATUS__ == 1) {
        for (auto& c : ACOLUMNS) {
            c->WIDTH_ = c->ISMEMO ? SIZETEXT(Usual(" <Memo> ")).width : c->CHARCOUNT * c->AVECHARWIDTH;
            // A fixed width, such as one left by a sizing drag, overrides the computed one, and
            // the character count follows it: 100 pixels at 7 each give 14.
            if (c->WIDTH0_ != 0) {
                c->WIDTH_ = c->WIDTH0_;
                c->CHARCOUNT = c->WIDTH0_ / std::max(c->AVECHARWIDTH, 1L);
            }
            c->HEIGHT = ROWHEIGHT;
            c->AVALUE.assign(static_cast<std::size_t>(ROWCOUNT), Usual());
        }
        // Has to follow the loop, since it adds up the widths just set.
        LEFTVISIBLE = CALCLEFTCOL(COLPOS);
    }
    AHEADBUTTONS.clear();
    if (ODATAORIGIN.y < 0) return *this;

    long x = AROWPOINT.empty() ? NLEFT + 2 : AROWPOINT.front().x;
    AVISCOLUMNS.clear();
    // The separator ends are counted downwards from the canvas top: a height of 300 and a header
    // base at 277 give 24.
    const long g = H - ODATAORIGIN.y + 1;
    const long l = H - NDATABOTTOM;
    const long m = NCOLSPACING / 2;
    long j = FREEZE > 0 ? 1 : LEFTVISIBLE;
    while (j >= 1 && j <= COLCOUNT) {
        TBCOLUMN& c = *ACOLUMNS[static_cast<std::size_t>(j - 1)];
        c.XCHARCOUNT = c.CHARCOUNT;
        choose_head_color(c, j);
        // RIGHTVISIBLE counts a column cut by the right edge, FULLRVISIBLE does not; the exits
        // below correct them.
        RIGHTVISIBLE = FULLRVISIBLE = j;
        c.XWIDTH = c.WIDTH_;
        if (x >= NRIGHT) {
            RIGHTVISIBLE = FULLRVISIBLE = j - 1;
            break;
        }
        if (x + c.WIDTH_ > NRIGHT) {
            // Only the drawn width shrinks, WIDTH_ stays: at x 280 with NRIGHT 300, a column of 50
            // gets an XWIDTH of 20.
            c.XWIDTH = NRIGHT - x;
            c.XCHARCOUNT = c.XWIDTH / std::max(c.AVECHARWIDTH, 1L);
        }
        AVISCOLUMNS.push_back(j);
        c.X = x;
        x += c.WIDTH_ + NCOLSPACING;
        if (ROWCOUNT >= 1) {
            c.ASEPLINE.clear();
            // The column's own separator kind wins unless it is 0. Kind 2 draws one line in the
            // middle of the spacing, kind 3 a pair around it, other kinds none.
            const long kind = c.COLSEP() != 0 ? c.COLSEP() : COLSEP;
            auto line = [&](long at) {
                c.ASEPLINE.push_back(Usual(Array{Usual(Array{Usual(at), Usual(g)}), Usual(Array{Usual(at), Usual(l)})}));
            };
            if (kind == 2) line(x - m);
            else if (kind == 3) {
                line(x - m - 1);
                line(x - m + 1);
            }
        }
        c.SEPAREA = nullptr;
        make_head_button(c, j, AVISCOLUMNS.size() == 1);
        if (c.XWIDTH < c.WIDTH_) {
            --FULLRVISIBLE;
            break;
        }
        // Jumps from the last frozen column over those scrolled out: FREEZE 2 and LEFTVISIBLE 5
        // place 1, 2, 5, 6.
        if (j == FREEZE && LEFTVISIBLE > j + 1) j = LEFTVISIBLE;
        else ++j;
    }
    make_filler_button(j, x);
    return *this;
}

namespace {
// The width the scrolling columns have beside the frozen ones. It is measured
// from the first column's left edge, as the layout places the columns: from
// the grid's left edge, a column cut by up to 2 pixels would count as whole.
long scrolling_room(const BASETBROWSE& g) {
    long avail = g.NRIGHT - (g.AROWPOINT.empty() ? g.NLEFT + 2 : g.AROWPOINT.front().x);
    for (long i = 1; i <= g.FREEZE && i <= g.COLCOUNT; ++i)
        avail -= g.ACOLUMNS[static_cast<std::size_t>(i - 1)]->WIDTH_ + g.NCOLSPACING;
    // Can be negative when the frozen columns fill the grid; both callers then return the column
    // they were given.
    return avail;
}
} // namespace

// Finds the leftmost column from which the given one still shows whole, walking left and using up
// the room. With room 200 and columns of 60 plus 4 spacing, column 5 gives 3.
long BASETBROWSE::CALCLEFTCOL(long right) const {
    auto width = [this](long n) { return ACOLUMNS[static_cast<std::size_t>(n - 1)]->WIDTH_ + NCOLSPACING; };
    right = std::min(right, COLCOUNT);
    if (right < 1) return FREEZE + 1;
    long avail = scrolling_room(*this);
    if (width(right) >= avail) return right;
    while (right > 0) {
        avail -= width(right);
        if (avail <= 0) {
            // The outermost column needs no spacing after it, so it is given up only if it fails
            // to fit without that: four such columns fit exactly into 252.
            if (avail + NCOLSPACING < 0) ++right;
            break;
        }
        --right;
    }
    // The walk may run into the frozen columns, which cannot be the first scrolling one.
    return right <= FREEZE ? FREEZE + 1 : right;
}

// The mirror of CALCLEFTCOL: the last column that shows whole when the view starts at the given
// one. With room 200 and columns of 60 plus 4, column 2 gives 4.
long BASETBROWSE::CALCRIGHTCOL(long left) const {
    auto width = [this](long n) { return ACOLUMNS[static_cast<std::size_t>(n - 1)]->WIDTH_ + NCOLSPACING; };
    left = std::min(left, COLCOUNT);
    if (left < 1) return COLCOUNT;
    const long avail = scrolling_room(*this);
    if (width(left) >= avail) return left;
    long used = 0;
    while (left <= COLCOUNT) {
        used += width(left);
        if (used >= avail) {
            if (used - NCOLSPACING > avail) --left;
            break;
        }
        ++left;
    }
    // The walk ends one past the last column when all of them fit.
    return std::min(left, COLCOUNT);
}

void BASETBROWSE::RESIZE(EVENT& e) {
    if (WSTATUS__ == 7) return;
    CUSTOMCONTROL::RESIZE(e);
    if (const ColorSpec* s = color_spec(0); s && s->back) BACKGROUND(s->back);
    REPAINT();
    LRESIZED = true;
    CALCBROWSE();
    WRITEHEADER();
}

// The full rebuild after the columns or their widths changed, as after a heading drop. CALCBROWSE
// must precede WRITEHEADER, which reads its rows and edges.
BASETBROWSE& BASETBROWSE::CONFIGURE() {
    WSTATUS__ = 1;
    ACANVASAREA.reset();
    REPAINT();
    CALCBROWSE();
    WRITEHEADER();
    return *this;
}

// Falls back from the asked entry to the one ADEFCOLOR names, then to the first. Callers must
// expect null when none is filled.
const BASETBROWSE::ColorSpec* BASETBROWSE::color_spec(long n) const {
    if (spec_filled(n)) return &ACOLORSPEC[static_cast<std::size_t>(n - 1)];
    const long def = !ADEFCOLOR.empty() && ADEFCOLOR[0].is_number() ? static_cast<long>(ADEFCOLOR[0].integer()) : 1;
    if (spec_filled(def)) return &ACOLORSPEC[static_cast<std::size_t>(def - 1)];
    return spec_filled(1) ? &ACOLORSPEC[0] : nullptr;
}

namespace {
POINT row_base(const BASETBROWSE& g) {
    if (g.ROWPOS < 1 || g.ROWPOS > static_cast<long>(g.AROWPOINT.size())) return {};
    return g.AROWPOINT[static_cast<std::size_t>(g.ROWPOS - 1)];
}
} // namespace

POINT BASETBROWSE::WINCOLORIGIN() const {
    TbColumnPtr c = GETCOLUMN(COLPOS);
    return {c ? c->X : 0, row_base(*this).y + NTEXTYOFFSET};
}

DIMENSION BASETBROWSE::WINCOLSIZE() const {
    TbColumnPtr c = GETCOLUMN(COLPOS);
    return {(c ? c->XWIDTH : 0) + 3, ROWHEIGHT};
}

// The editor covers the painted cell exactly (the system's own offsets put
// it up to 4 pixels above the cell, over the row before): its bottom row lies
// one above the row's base line; without grid lines the next row's cell
// takes that row.
namespace {
// With grid lines ROWHEIGHT exceeds NCELLHEIGHT, so the rows do not share a pixel row.
long next_row_overlap(const BASETBROWSE& g) { return g.ROWHEIGHT > g.NCELLHEIGHT ? 0 : 1; }
} // namespace

POINT BASETBROWSE::TBCELLORIGIN() const {
    TbColumnPtr c = GETCOLUMN(COLPOS);
    return {(c ? c->X : 0) - 1, row_base(*this).y + 1 + next_row_overlap(*this)};
}

// What the origin is raised by is taken off the height, so the top edge stays put: from base 100
// with a cell height of 25, both 101 plus 26 and 102 plus 25 end at 127.
DIMENSION BASETBROWSE::TBCELLSIZE() const {
    TbColumnPtr c = GETCOLUMN(COLPOS);
    return {(c ? c->XWIDTH : 0) + 4, NCELLHEIGHT + 1 - next_row_overlap(*this)};
}

// The row is the current one, whatever the column. X is set only when WRITEHEADER places a column,
// so the result holds for columns in AVISCOLUMNS.
std::optional<POINT> BASETBROWSE::TBCELLORIGINOF(long n) const {
    TbColumnPtr c = GETCOLUMN(n);
    if (!c) return std::nullopt;
    return POINT{c->X - 1, row_base(*this).y};
}

std::optional<DIMENSION> BASETBROWSE::TBCELLSIZEOF(long n) const {
    TbColumnPtr c = GETCOLUMN(n);
    if (!c) return std::nullopt;
    return DIMENSION{c->XWIDTH + 3, ROWHEIGHT - 1};
}

} // namespace kv
