// Moving between columns, panning, clicks on cells and the horizontal
// scroll bar, on twelve columns of which four fit.
#include "grid/gridkeys.h"
#include "grid/headbutton.h"
#include "grid_fixture.h"
#include "seven_wide.h"

using namespace kv;
using kvtest::GridTest;
using kvtest::SevenWide;

namespace {

// These grids are never shown, so no painter runs to finish a move. settle stands in for it, and
// step pairs each call with it; without that the next move could still meet a pending status and
// end up in ACALLBUFFER instead of acting.
class GridColumnsTest : public GridTest {
protected:
    // Twelve columns 100 pixels wide on an array grid of the given width
    // (450: four fit and the fifth is cut).
    std::shared_ptr<TBROWSECONTROL> grid(long width = 450, long freeze = 0, bool disable_freeze = false) {
        auto g = make_grid<TBROWSECONTROL>(form.get(), 100, POINT{0, 0}, DIMENSION{width, 200});
        // The fixed metrics go in before the columns and the layout, so that no measured width
        // depends on the fonts of the machine.
        g->set_metrics(std::make_shared<SevenWide>());
        g->USE(Usual(Array{}));
        for (int i = 1; i <= 12; ++i) {
            auto c = std::make_shared<TBCOLUMN>(Usual("C" + std::to_string(i)),
                                                Usual(CodeBlock([](const Array&) { return Usual("x"); })));
            // At the default width four whole columns take 400 of the 450 pixels and the fifth
            // gets what is left.
            c->WIDTH(Usual(100));
            g->ADDCOLUMN(c);
        }
        g->FREEZE_(Usual(freeze));
        g->DISABLEFREEZE = disable_freeze;
        g->LFIRSTEXPOSE = false;
        // CALCBROWSE and WRITEHEADER give the first layout, from which the tests read LEFTVISIBLE,
        // FULLRVISIBLE and RIGHTVISIBLE.
        g->CALCBROWSE();
        g->WRITEHEADER();
        settle(*g);
        return g;
    }
    // What the painter does with a column move before the grid is stable again.
    static void settle(BASETBROWSE& g) {
        // Under these two statuses the target column waits in the second entry of AMOVECOL; with a
        // shorter list the cursor stays where it is.
        if ((g.WSTATUS__ == 86 || g.WSTATUS__ == 87) && g.AMOVECOL.size() >= 2)
            g.COLPOS = static_cast<long>(g.AMOVECOL[1].integer());
        g.WSTATUS__ = 0;
    }
    // Settles after each single call and not once at the end, so that three steps are three
    // complete moves.
    template <class F> static void step(BASETBROWSE& g, F f, int times = 1) {
        for (int i = 0; i < times; ++i) {
            f();
            settle(g);
        }
    }
    // Gives -1 when the grid has no scroll bar, which matches no column, so a missing bar fails
    // the comparison instead of crashing the test.
    static long thumb(const BASETBROWSE& g) {
        auto bar = std::dynamic_pointer_cast<SCROLLBAR>(g.OHSCROLL);
        return bar ? bar->THUMBPOSITION() : -1;
    }
    // Sends what a drag sends, first the moving and then the released event at the same position,
    // and settles once after the pair. The position is a column number.
    static void release_thumb(BASETBROWSE& g, long at) {
        for (long type : {SCROLLTHUMBMOVING, SCROLLTHUMBRELEASED}) {
            SCROLLEVENT e(EVENT(WM_HSCROLL, 0, 0, &g), type, at);
            g.HORIZONTALSCROLL(e);
        }
        settle(g);
    }
};

} // namespace

TEST_F(GridColumnsTest, RightOntoTheCutColumnScrollsItIntoFullView) {
    auto g = grid();
    EXPECT_EQ(g->FULLRVISIBLE, 4);
    EXPECT_EQ(g->RIGHTVISIBLE, 5);
    // Columns 2 to 4 are already whole, so these steps move the cursor and leave the view alone.
    step(*g, [&] { g->RIGHT(); }, 3);
    EXPECT_EQ(g->COLPOS, 4);
    EXPECT_EQ(g->LEFTVISIBLE, 1);
    // Column 5 is cut. The view moves on by one, from 1 to 2, and columns 2 to 5 now fill the four
    // whole places.
    step(*g, [&] { g->RIGHT(); });
    EXPECT_EQ(g->COLPOS, 5);
    EXPECT_EQ(g->FULLRVISIBLE, 5);
    EXPECT_EQ(g->LEFTVISIBLE, 2);
    EXPECT_EQ(thumb(*g), 5);
    // The header follows the view.
    EXPECT_EQ(head_button(*g, 1)->OCOLUMN, g->GETCOLUMN(2));

    // Cut by no more than the margin left of the first column: Right still
    // lands on the cut column and shows it whole, it skips none.
    auto wide = grid(525);
    EXPECT_EQ(wide->RIGHTVISIBLE, 5);
    EXPECT_EQ(wide->FULLRVISIBLE, 4);
    step(*wide, [&] { wide->RIGHT(); }, 4);
    EXPECT_EQ(wide->COLPOS, 5);
    EXPECT_EQ(wide->FULLRVISIBLE, 5);
    EXPECT_EQ(wide->LEFTVISIBLE, 2);
}

// The column range the moves calculate is the one the layout shows: with
// the left column CALCLEFTCOL gives, the column is whole and one more to
// the left would cut it; CALCRIGHTCOL names the last whole column.
TEST_F(GridColumnsTest, CalculatedColumnRangeIsTheLaidOutOne) {
    // The widths from 522 to 526 go pixel by pixel around 525, where the fifth column is only just
    // cut, so a margin counted differently in the calculation and in the layout shows up here.
    for (long width : {450L, 522L, 523L, 524L, 525L, 526L, 530L}) {
        for (long freeze : {0L, 1L}) {
            SCOPED_TRACE("width " + std::to_string(width) + " freeze " + std::to_string(freeze));
            auto g = grid(width, freeze);
            for (long n = freeze + 5; n <= g->COLCOUNT; ++n) {
                // For width 450, no freeze and n = 5 this gives 2: columns 2 to 5 are whole, while
                // a view starting at 1 ends with 4 as its last whole column.
                const long left = g->CALCLEFTCOL(n);
                g->LEFTVISIBLE = left;
                // FULLRVISIBLE follows a LEFTVISIBLE set by hand only after the header is laid out
                // again.
                g->WRITEHEADER();
                EXPECT_EQ(g->FULLRVISIBLE, n) << "left " << left;
                EXPECT_EQ(g->CALCRIGHTCOL(left), n) << "left " << left;
                // The view already starts at the first column that can scroll, so there is no
                // place further left to try.
                if (left == freeze + 1) continue;
                g->LEFTVISIBLE = left - 1;
                g->WRITEHEADER();
                EXPECT_LT(g->FULLRVISIBLE, n) << "left " << left - 1;
            }
        }
    }
}

TEST_F(GridColumnsTest, TheEndsStopTheCursor) {
    auto g = grid();
    step(*g, [&] { g->LEFT(); });
    EXPECT_EQ(g->COLPOS, 1);
    step(*g, [&] { g->PANEND(); });
    EXPECT_EQ(g->COLPOS, g->COLCOUNT);
    EXPECT_EQ(g->FULLRVISIBLE, g->COLCOUNT);
    EXPECT_EQ(thumb(*g), 12);
    step(*g, [&] { g->RIGHT(); });
    EXPECT_EQ(g->COLPOS, 12);
    step(*g, [&] { g->PANHOME(); });
    EXPECT_EQ(g->COLPOS, 1);
    EXPECT_EQ(g->LEFTVISIBLE, 1);
    // Skips are cut off at the ends: 99 to the right of column 1 stops at 12, and 99 back from
    // there stops at 1.
    step(*g, [&] { g->RIGHTSKIP(99); });
    EXPECT_EQ(g->COLPOS, 12);
    step(*g, [&] { g->LEFTSKIP(99); });
    EXPECT_EQ(g->COLPOS, 1);
    // END_ goes to the last column in view, unlike PANEND above, which goes to the last column of
    // the grid.
    step(*g, [&] { g->END_(); });
    EXPECT_EQ(g->COLPOS, g->RIGHTVISIBLE);
    step(*g, [&] { g->HOME(); });
    EXPECT_EQ(g->COLPOS, 1);
}

TEST_F(GridColumnsTest, FrozenColumnsKeepTheCursorOutWhenDisabled) {
    auto g = grid(450, 1, true);
    EXPECT_EQ(g->MINLEFTCOL, 2);
    EXPECT_EQ(g->COLPOS, 2);
    // AROWREC counts from 0, so this gives row 3 the record 3 and the MOVEINSIDE below has a row
    // to go to.
    g->AROWREC[2] = 3;
    // The plus turns each lambda into a plain function pointer; a braced list needs elements of
    // one type, and every lambda has its own.
    for (auto move : {+[](BASETBROWSE& x) { x.LEFT(); }, +[](BASETBROWSE& x) { x.LEFTSKIP(99); },
                      +[](BASETBROWSE& x) { x.MOVEINSIDE(3, 1, true); }, +[](BASETBROWSE& x) { x.PANLEFT(); }}) {
        step(*g, [&] { move(*g); });
        EXPECT_EQ(g->COLPOS, 2);
    }
    // Of the click on row 3, column 1 the row part still took effect: row and record moved, only
    // the column was refused.
    EXPECT_EQ(g->ROWPOS, 3);
    EXPECT_EQ(g->XPTR.integer(), 3);
    // The frozen column stays at the left while the others scroll.
    step(*g, [&] { g->PANEND(); });
    ASSERT_FALSE(g->AVISCOLUMNS.empty());
    EXPECT_EQ(g->AVISCOLUMNS.front(), 1);
    EXPECT_GT(g->LEFTVISIBLE, 2);
}

TEST_F(GridColumnsTest, AClickOnTheFrozenColumnOfAScrolledViewReturnsToTheLeftEnd) {
    auto g = grid(450, 1, false);
    step(*g, [&] { g->PANEND(); });
    ASSERT_GT(g->LEFTVISIBLE, 2);
    // The cursor may enter column 1 here, as DISABLEFREEZE is off. The view returns to 2, the
    // first column behind the frozen one.
    step(*g, [&] { g->MOVEINSIDE(1, 1, true); });
    EXPECT_EQ(g->LEFTVISIBLE, 2);
    EXPECT_EQ(g->COLPOS, 1);
}

TEST_F(GridColumnsTest, LineCursorPansAndIgnoresHomeAndEnd) {
    auto g = grid();
    g->LINECURSOR = true;
    step(*g, [&] { g->END_(); });
    step(*g, [&] { g->HOME(); });
    EXPECT_EQ(g->COLPOS, 1);
    // A line cursor pans at once, although columns 2 to 4 are whole and a cell cursor would just
    // step onto the next one.
    step(*g, [&] { g->RIGHT(); });
    EXPECT_GT(g->LEFTVISIBLE, 1);
    step(*g, [&] { g->LEFT(); });
    EXPECT_EQ(g->LEFTVISIBLE, 1);
}

TEST_F(GridColumnsTest, PanLeftAtTheLeftEndActsAsPanHome) {
    auto g = grid();
    step(*g, [&] { g->RIGHT(); }, 2);
    ASSERT_EQ(g->COLPOS, 3);
    step(*g, [&] { g->PANLEFT(); });
    EXPECT_EQ(g->COLPOS, 1);
    // From column 1 the cursor goes to 5, the first column that is not whole, and the view moves
    // just far enough to show it, 2 to 5.
    step(*g, [&] { g->PANRIGHT(); });
    EXPECT_EQ(g->COLPOS, 5);
    EXPECT_EQ(g->LEFTVISIBLE, 2);
    EXPECT_EQ(g->FULLRVISIBLE, 5);
    step(*g, [&] { g->PANLEFT(); });
    EXPECT_EQ(g->LEFTVISIBLE, 1);
    EXPECT_EQ(g->COLPOS, 1);
}

TEST_F(GridColumnsTest, MovesAndPansEndOnTheLayoutAFullRebuildGives) {
    auto g = grid();
    step(*g, [&] { g->RIGHT(); }, 8);
    step(*g, [&] { g->LEFT(); }, 3);
    step(*g, [&] { g->PANLEFT(); });
    step(*g, [&] { g->PANRIGHT(); });
    const long colpos = g->COLPOS, left = g->LEFTVISIBLE;
    // A copy, because the rebuild below works on the member itself.
    const auto visible = g->AVISCOLUMNS;
    std::vector<long> xs;
    for (long n : visible) xs.push_back(g->GETCOLUMN(n)->X);
    std::vector<long> edges;
    // The cells take their place from the column and the headings from their button, so both are
    // compared; one could drift away from the other.
    for (const Usual& u : g->AHEADBUTTONS) edges.push_back(u.as<HEADBUTTON>()->BUTTONAREA.left());
    g->INVALIDATE();
    settle(*g);
    EXPECT_EQ(g->COLPOS, colpos);
    EXPECT_EQ(g->LEFTVISIBLE, left);
    EXPECT_EQ(g->AVISCOLUMNS, visible);
    std::vector<long> xs2, edges2;
    for (long n : g->AVISCOLUMNS) xs2.push_back(g->GETCOLUMN(n)->X);
    for (const Usual& u : g->AHEADBUTTONS) edges2.push_back(u.as<HEADBUTTON>()->BUTTONAREA.left());
    EXPECT_EQ(xs2, xs);
    EXPECT_EQ(edges2, edges);
}

TEST_F(GridColumnsTest, TheThumbReleasedInsideTheViewOnlyMovesTheCursor) {
    auto g = grid();
    ASSERT_TRUE(std::dynamic_pointer_cast<HORIZONTALSCROLLBAR>(g->OHSCROLL));
    release_thumb(*g, 3);
    EXPECT_EQ(g->COLPOS, 3);
    EXPECT_EQ(g->LEFTVISIBLE, 1);
    EXPECT_EQ(thumb(*g), 3);
    // Column 9 lies right of the view and becomes its last whole column, which puts columns 6 to 9
    // on show.
    release_thumb(*g, 9);
    EXPECT_EQ(g->COLPOS, 9);
    EXPECT_EQ(g->LEFTVISIBLE, g->CALCLEFTCOL(9));
    EXPECT_EQ(g->FULLRVISIBLE, 9);
    // Column 2 lies left of that view and becomes its first column.
    release_thumb(*g, 2);
    EXPECT_EQ(g->COLPOS, 2);
    EXPECT_EQ(g->LEFTVISIBLE, 2);
    // Arrows and page clicks move and pan.
    SCROLLEVENT right(EVENT(WM_HSCROLL, 0, 0, g.get()), SCROLLLINEDOWN, 0);
    g->HORIZONTALSCROLL(right);
    settle(*g);
    EXPECT_EQ(g->COLPOS, 3);
}

TEST_F(GridColumnsTest, MovesWaitInTheCallBufferWhileAPaintIsPending) {
    auto g = grid();
    g->WSTATUS__ = 93;
    // Called without step, since settle would clear the status that makes the calls wait.
    g->RIGHT();
    g->PANEND();
    g->RIGHTSKIP(1);
    // RIGHTSKIP is not buffered. It acts at once, which is why the cursor stands on 2 while RIGHT
    // and PANEND still wait.
    ASSERT_EQ(g->ACALLBUFFER.size(), 2u);
    EXPECT_EQ(g->ACALLBUFFER[0], Symbol("RIGHT"));
    EXPECT_EQ(g->ACALLBUFFER[1], Symbol("PANEND"));
    EXPECT_EQ(g->COLPOS, 2);
}

TEST_F(GridColumnsTest, AClickOnTheCurrentCellAsksTheKeyHandlerAndLeavesTheSource) {
    auto g = grid();
    g->AROWREC[0] = 1;
    g->AROWREC[1] = 2;
    g->XPTR = Usual(1);
    std::vector<std::pair<long, long>> calls;
    // The block keeps its second argument as a key code and its third as a number. A click comes
    // with key code 0.
    g->KEYEVENTBLOCK = Usual(CodeBlock([&calls](const Array& a) {
        calls.emplace_back(key_code_of(a[1]), static_cast<long>(a[2].integer()));
        return Usual(1);
    }));
    // The cursor already stands on row 1, column 1, so the click asks the handler and does not
    // move the source.
    step(*g, [&] { g->MOVEINSIDE(1, 1, true); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::pair<long, long>{0, 1}));
    EXPECT_EQ(g->XPTR.integer(), 1);
    EXPECT_EQ(g->ROWPOS, 1);
    // Another cell moves row and column; the search text goes.
    g->CSEEKEXP = "AB";
    step(*g, [&] { g->MOVEINSIDE(2, 3, true); });
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(g->ROWPOS, 2);
    EXPECT_EQ(g->COLPOS, 3);
    EXPECT_EQ(g->XPTR.integer(), 2);
    EXPECT_EQ(g->CSEEKEXP, "");
    // Without force nothing happens while a paint is pending.
    g->WSTATUS__ = 93;
    g->MOVEINSIDE(1, 1, false);
    EXPECT_EQ(g->ROWPOS, 2);
}
