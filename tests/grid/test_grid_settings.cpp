// The grid's styles and colours, its layout with fixed text metrics, its
// conditions and scopes, the default skipper, data containers and the
// small members (edit form, background, key range).
#include "grid_fixture.h"
#include "platform/runtime/settings.h"

using namespace kv;

namespace {

using kvtest::GridTest;

// Every character 7 pixels wide and 13 high; the 62-character sample as given.
class FixedMetrics : public TextMetrics {
public:
    // The sample width is separate from the 7 pixels per character, so a test can steer the
    // average character width without changing how headings are measured.
    explicit FixedMetrics(long sample_width = 620) : sample_(sample_width) {}
    DIMENSION measure(const std::string& text) const override {
        if (text.size() == 62) return {sample_, 13};
        return {static_cast<long>(text.size()) * 7, 13};
    }

private:
    long sample_;
};

// The block keeps the bare pointer, so the text must outlive the column; the callers pass string
// literals.
Usual text_block(const char* text) {
    return Usual(CodeBlock([text](const Array&) { return Usual(text); }));
}

// Lays grids out without showing them, with text sizes that do not depend on the fonts of the
// machine, so the tests can expect exact pixel numbers.
class GridLayoutTest : public GridTest {
protected:
    // An array grid of the given size with columns of the given headings, laid out.
    std::shared_ptr<TBROWSECONTROL> laid_out(DIMENSION size, const std::vector<Usual>& headings, long sample = 620) {
        auto g = kv::make_grid<TBROWSECONTROL>(form.get(), 100, POINT{0, 0}, size);
        g->set_metrics(std::make_shared<FixedMetrics>(sample));
        g->USE(Usual(Array{}));
        for (const Usual& h : headings) g->ADDCOLUMN(std::make_shared<TBCOLUMN>(h, text_block("x")));
        // Cleared by hand because these grids are never shown. The helper does not calculate the
        // layout; each test calls CALCBROWSE after its own changes.
        g->LFIRSTEXPOSE = false;
        return g;
    }
};

TEST_F(GridLayoutTest, RowHeightTextOffsetAndCharacterWidth) {
    struct Case {
        long row_height_set;
        bool edit_style;
        long row, cell, offset;
    };
    // The row is three pixels higher than the cell in each case: 13 and 16, 20 and 23, 18 and 21.
    // A set height therefore describes the cell, and ROWHEIGHT reads back as 23 after 20 was put.
    // The zero stands for no height set.
    for (const Case& c : {Case{0, false, 16, 13, 0}, Case{20, false, 23, 20, 3}, Case{0, true, 21, 18, 1}}) {
        auto g = laid_out({300, 300}, {Usual("A")});
        if (c.row_height_set) ivar_put(*g, "ROWHEIGHT", Usual(c.row_height_set));
        g->ASTYLE[1] = c.edit_style;
        g->CALCBROWSE();
        EXPECT_EQ(g->FONTHEIGHT, 13);
        EXPECT_EQ(g->ROWHEIGHT, c.row);
        EXPECT_EQ(g->NCELLHEIGHT, c.cell);
        EXPECT_EQ(g->NTEXTYOFFSET, c.offset);
        g->DESTROY();
    }
    // The width is the sample divided by its 62 characters, rounded up: 620 gives 10, and 621
    // already gives 11.
    for (auto [sample, width] : {std::pair{620L, 10L}, std::pair{621L, 11L}}) {
        auto g = laid_out({300, 300}, {Usual("A")}, sample);
        g->CALCBROWSE();
        EXPECT_EQ(g->AVECHARWIDTH, width);
        EXPECT_EQ(g->AFONTWIDTH[0], width);
        g->DESTROY();
    }
}

TEST_F(GridLayoutTest, HeaderLinesAndTheLowDataArea) {
    // A semicolon starts a new heading line. The heading with the most lines decides for the whole
    // header, so "B" gets two as well.
    auto g = laid_out({300, 300}, {Usual("Art;Name"), Usual("B")});
    g->CALCBROWSE();
    EXPECT_EQ(g->NHEADLINES, 2);
    EXPECT_EQ(g->NHEADHEIGHT, 33);
    EXPECT_GT(g->ROWCOUNT, 1);
    // The list of record numbers has to match the row count after each layout, since code and
    // tests index it by row.
    EXPECT_EQ(static_cast<long>(g->AROWREC.size()), g->ROWCOUNT);

    // The header stays enabled, but with no heading text it takes no room.
    auto bare = laid_out({300, 300}, {Usual(), Usual()});
    ASSERT_TRUE(bare->ENABLEHEADER);
    bare->CALCBROWSE();
    EXPECT_EQ(bare->NHEADHEIGHT, 0);

    // Thirty pixels leave no proper data area, yet one row is kept so that there is always a place
    // for the cursor.
    auto low = laid_out({300, 30}, {Usual("A")});
    low->CALCBROWSE();
    EXPECT_EQ(low->ROWCOUNT, 1);
    ASSERT_EQ(low->AROWPOINT.size(), 1u);
    EXPECT_EQ(low->AROWPOINT[0], (POINT{low->NLEFT + 2, 0}));
}

TEST_F(GridLayoutTest, ColumnRangesCutColumnsAndSeparators) {
    auto g = laid_out({400, 300}, {Usual("1"), Usual("2"), Usual("3"), Usual("4"), Usual("5")});
    for (auto& c : g->ACOLUMNS) c->WIDTH_ = 100;
    g->NLEFT = 0;
    g->NRIGHT = 330;
    // In 330 pixels three columns of 100 fit and a fourth would end at 400. Counted back from
    // column 5 the first that fits is therefore 3.
    EXPECT_EQ(g->CALCRIGHTCOL(1), 3);
    EXPECT_EQ(g->CALCLEFTCOL(5), 3);
    // The frozen column takes 100 pixels at the left, which leaves 230 for the others: columns 4
    // and 5.
    g->FREEZE = 1;
    EXPECT_EQ(g->CALCLEFTCOL(5), 4);
    g->FREEZE = 0;

    for (auto& c : g->ACOLUMNS) c->WIDTH(Usual(100));
    g->GETCOLUMN(1)->COLSEP(Usual(1));
    g->GETCOLUMN(2)->COLSEP(Usual(3));
    g->CALCBROWSE();
    // The separator lines are checked after both calls: CALCBROWSE settles the columns and
    // WRITEHEADER follows before ASEPLINE is read.
    g->WRITEHEADER();
    EXPECT_EQ(g->GETCOLUMN(1)->WIDTH_, 100);
    const TBCOLUMN& last = *g->GETCOLUMN(g->RIGHTVISIBLE);
    // The last visible column is cut at the right edge. It keeps its full WIDTH_ while XWIDTH
    // holds the visible part, and so it does not count as fully visible.
    EXPECT_LT(last.XWIDTH, last.WIDTH_);
    EXPECT_EQ(g->FULLRVISIBLE, g->RIGHTVISIBLE - 1);
    // Separator kind 1 has no line and kind 3 has two, two pixels apart. Column 3 keeps its
    // default and gets one.
    EXPECT_TRUE(g->GETCOLUMN(1)->ASEPLINE.empty());
    const Array& two = g->GETCOLUMN(2)->ASEPLINE;
    ASSERT_EQ(two.size(), 2u);
    // Each line is an array of points and each point an array of coordinates, so this takes the x
    // of the first point.
    auto x_of = [](const Usual& line) { return (*(*line.array())[0].array())[0].integer(); };
    EXPECT_EQ(x_of(two[1]) - x_of(two[0]), 2);
    EXPECT_EQ(g->GETCOLUMN(3)->ASEPLINE.size(), 1u);
    // Columns count from 1; a number on either side of the range gives an empty result instead of
    // a position.
    EXPECT_FALSE(g->TBCELLORIGINOF(0));
    EXPECT_FALSE(g->TBCELLSIZEOF(g->COLCOUNT + 1));
    EXPECT_TRUE(g->TBCELLSIZEOF(1));
}

TEST_F(GridTest, StyleFlagsAndColourSpecifications) {
    auto g = make();
    g->ENABLEEDIT(Usual(true), Usual(true));
    EXPECT_TRUE(g->ASTYLE[1] && g->ASTYLE[4]);
    // Style numbers count from 1, so 2 is ASTYLE[1] and 5 is ASTYLE[4]. The two are coupled:
    // switching either one switches both.
    g->SETSTYLE(Usual(2), Usual(false));
    EXPECT_FALSE(g->ASTYLE[1] || g->ASTYLE[4]);
    g->SETSTYLE(Usual(5), Usual(true));
    EXPECT_TRUE(g->ASTYLE[1] && g->ASTYLE[4]);
    const auto styles = g->ASTYLE;
    // The numbers run from 1 to 6; outside them the call returns false and leaves the flags alone.
    for (long bad : {0L, 7L}) EXPECT_FALSE(g->SETSTYLE(Usual(bad), Usual(false)));
    EXPECT_EQ(g->ASTYLE, styles);

    g->ENABLE3D(Usual(true));
    EXPECT_EQ(g->ADEFCOLOR, (Array{Usual(3), Usual(4)}));
    // Switching off the 3D cells touches neither the 3D look of the grid nor the default colour
    // pair chosen with it.
    g->ENABLE3DCELL(Usual(false));
    EXPECT_TRUE(g->L3D);
    EXPECT_FALSE(g->L3DCELL);
    EXPECT_EQ(g->ADEFCOLOR, (Array{Usual(3), Usual(4)}));

    auto red = std::make_shared<COLOR>(255, 0, 0);
    auto white = std::make_shared<BRUSH>(COLOR(255, 255, 255));
    g->ADDCOLORSPEC(Usual(red), Usual(white));
    EXPECT_EQ(g->COUNTCOLORSPEC(), 5);
    // Four entries existed before, so the new one is at index 4. Red sits in the lowest byte,
    // which is why it reads 0x0000FF.
    EXPECT_EQ(g->ACOLORSPECRGB[4], (std::pair<unsigned long, unsigned long>{0x0000FF, 0xFFFFFF}));
    const auto third = g->ACOLORSPEC[2].text;
    g->SETCOLORSPEC(Usual(3), Usual(red), Usual(white));
    EXPECT_EQ(g->ACOLORSPEC[2].text, third);
    // Setting entry 8 in a table of five fills the gap: 6 and 7 come into being without colours.
    g->SETCOLORSPEC(Usual(8), Usual(red), Usual());
    EXPECT_EQ(g->COUNTCOLORSPEC(), 8);
    EXPECT_FALSE(g->ACOLORSPEC[5].text || g->ACOLORSPEC[6].back);
    EXPECT_EQ(g->ACOLORSPEC[7].text, red);
    EXPECT_EQ(g->GETCOLORSPECITEM(Usual(9), Usual(1)), Usual(Array{}));

    // A default pair past the table is stored; the pen keeps its colour.
    const auto pen = g->HDEFCOLORPEN;
    g->DEFCOLOR(Usual(Array{Usual(12), Usual(2)}));
    EXPECT_EQ(g->HDEFCOLORPEN, pen);

    auto three = make(101);
    three->USE(Usual(Array{}));
    for (const char* h : {"A", "B", "C"}) three->ADDCOLUMN(std::make_shared<TBCOLUMN>(Usual(h), text_block("x")));
    // Five is more than the three columns, so it is cut to 3. LEFTVISIBLE then points one past the
    // last column, as none is left to scroll.
    three->FREEZE_(Usual(5));
    EXPECT_EQ(three->FREEZE, 3);
    EXPECT_EQ(three->LEFTVISIBLE, 4);
    EXPECT_TRUE(three->GETCOLUMN(3)->FREEZED());
}

TEST_F(GridTest, ConditionsAndScopes) {
    auto s = table("G.DBF", Array{Usual(Array{"NAME", "C", 10, 0})}, {{Usual("A")}, {Usual("B")}});
    auto g = make();
    g->USE(Usual(s), Usual(false));
    // The blocks refer to these two variables, so the test can change a condition without setting
    // it again.
    bool while_ok = true, for_ok = false;
    g->BROWSEWHILE(Usual(), Usual("M"), Usual(CodeBlock([&](const Array&) { return Usual(while_ok); })));
    g->BROWSEFOR(Usual(CodeBlock([&](const Array&) { return Usual(for_ok); })));
    EXPECT_FALSE(g->INCONDITION());
    // With the argument 1 the for-condition is left out and the while-condition alone decides.
    EXPECT_TRUE(g->INCONDITION(Usual(1)));
    for_ok = true;
    EXPECT_TRUE(g->INCONDITION());

    int calls = 0;
    // The block gives "A", then "B", and so on, which shows that the top key is evaluated at each
    // call and not remembered.
    g->DBCONDITION[0] = Usual(CodeBlock([&](const Array&) { return Usual(std::string(1, static_cast<char>('A' + calls++))); }));
    EXPECT_EQ(g->GETTOPKEY().str(), "A");
    EXPECT_EQ(g->GETTOPKEY().str(), "B");
    EXPECT_TRUE(g->ISINAREA(Usual("M")));
    EXPECT_FALSE(g->ISINAREA(Usual("N")));

    const Array before = g->DBCONDITION;
    // An array of three elements is not accepted; the four slots keep their former contents.
    ivar_put(*g, "DBCONDITION", Usual(Array{Usual(), Usual(), Usual()}));
    EXPECT_EQ(g->DBCONDITION.size(), 4u);
    EXPECT_EQ(g->DBCONDITION[1], before[1]);

    auto a = make(101);
    a->USE(Usual(Array{}));
    // On array data the keys are dropped, but the while slot still receives a block although nil
    // was passed, so later code can evaluate it.
    a->BROWSEWHILE(Usual("A"), Usual("B"), Usual());
    EXPECT_TRUE(a->DBCONDITION[0].is_nil());
    EXPECT_TRUE(a->DBCONDITION[2].is_block());
    EXPECT_EQ(a->DEFSKIPPER(1), 0);
}

TEST_F(GridTest, DefaultSkipperLeavesADeletedRecord) {
    struct Restore {
        // Read when the object is created, so it must come before the flag is changed. The
        // destructor restores it even if an assertion leaves the test early.
        bool before = runtime().deleted_hidden;
        ~Restore() { runtime().deleted_hidden = before; }
    } restore;
    runtime().deleted_hidden = true;
    std::vector<Array> rows;
    for (const char* n : {"R1", "R2", "R3", "R4", "R5"}) rows.push_back({Usual(n)});
    auto s = table("H.DBF", Array{Usual(Array{"NAME", "C", 10, 0})}, rows);
    for (long r : {3L, 5L}) {
        s->GOTO(r);
        s->DELETE_();
        s->COMMIT();
    }
    s->UNLOCK();
    auto g = make();
    g->USE(Usual(s), Usual(false));
    int row_block = 0;
    g->ROWBLOCK = Usual(CodeBlock([&](const Array&) { ++row_block; return Usual(); }));

    // GOTO can land on a deleted record. A skip of 0 then moves on to the next one that is not
    // deleted, record 4, and runs the row block.
    s->GOTO(3);
    g->DEFSKIPPER(0);
    EXPECT_EQ(s->RECNO(), 4);
    EXPECT_EQ(row_block, 1);
    // After record 5 there is nothing to move on to, so the skipper goes back instead.
    s->GOTO(5);
    g->DEFSKIPPER(0);
    EXPECT_EQ(s->RECNO(), 4);   // the previous record, not two back
    g->DEFSKIPPER(1);
    EXPECT_EQ(row_block, 2);

    // The scope now holds record 5 alone, and that is deleted. Neither direction offers a record,
    // so the server ends at the end of the file, with each suspended notification released again.
    g->DBCONDITION[2] = Usual(CodeBlock([&](const Array&) { return Usual(s->RECNO() == 5); }));
    s->GOTO(5);
    g->DEFSKIPPER(0);
    EXPECT_TRUE(s->EOF_());
    EXPECT_EQ(g->NSUSPENDCOUNT, 0);
}

TEST_F(GridTest, DataContainers) {
    auto own = table("I.DBF", Array{Usual(Array{"NAME", "C", 10, 0})}, {});
    auto other = table("J.DBF", Array{Usual(Array{"NAME", "C", 10, 0})}, {});
    auto third = table("K.DBF", Array{Usual(Array{"NAME", "C", 10, 0})}, {});
    auto g = make();
    g->USE(Usual(own), Usual(false));
    g->ADDDBCONTAINER(Usual(Symbol("OWN")), Usual(own), Usual(true));
    g->ADDDBCONTAINER(Usual(Symbol("X")), Usual(other), Usual(false));
    g->ADDDBCONTAINER(Usual(Symbol("Y")), Usual(third));
    // A value that is not a server is ignored, so three entries result from four calls.
    g->ADDDBCONTAINER(Usual(Symbol("Z")), Usual("no server"));
    EXPECT_EQ(g->ACONTAINERS.size(), 3u);
    EXPECT_EQ(g->GETDBCONTAINER(Usual(Symbol("X"))).object(), other);
    EXPECT_TRUE(g->GETDBCONTAINER(Usual(Symbol("Q"))).is_nil());

    auto copy = make(101);
    copy->COPYDBCONTAINER(Usual(g));
    ASSERT_EQ(copy->ACONTAINERS.size(), 3u);
    // The third element is false in each copied row, which is why closing the copy's containers
    // leaves the servers open for the grid they came from.
    for (const Usual& row : copy->ACONTAINERS) EXPECT_FALSE((*row.array())[2].logic());
    copy->CLOSEDBCONTAINER();
    EXPECT_TRUE(own->USED() && other->USED() && third->USED());

    // Closing by name closes the server even though it was added with false, and removes its
    // entry.
    g->CLOSEDBCONTAINER(Usual(Symbol("X")));
    EXPECT_FALSE(other->USED());
    EXPECT_EQ(g->ACONTAINERS.size(), 2u);
    // Empties the list and closes the remaining foreign server, but the one the grid itself
    // browses stays open.
    g->CLOSEDBCONTAINER();
    EXPECT_TRUE(own->USED());
    EXPECT_FALSE(third->USED());
    EXPECT_TRUE(g->ACONTAINERS.empty());
}

// Kept outside the test because the factory block captures nothing and could not reach a local
// counter.
int g_forms_made = 0;

TEST_F(GridTest, EditFormBackgroundAndCallBuffer) {
    define_class("TESTFORM").factory([](const Array&) -> ObjectPtr {
        ++g_forms_made;
        return std::make_shared<Object>();
    });
    auto g = make();
    g->EDITFORM(Usual("TESTFORM"));
    EXPECT_EQ(g->SEDITFORM, Symbol("TESTFORM"));
    // A number names no class, so the form set before stays.
    g->EDITFORM(Usual(5));
    EXPECT_EQ(g->SEDITFORM, Symbol("TESTFORM"));
    g_forms_made = 0;
    // The first call creates the form, the second uses it again; the grid's own window is hidden
    // meanwhile.
    g->VIEWFORM();
    g->VIEWFORM();
    EXPECT_EQ(g_forms_made, 1);
    EXPECT_TRUE(g->HANDLE()->isHidden());
    EXPECT_EQ(g->CURRENTVIEW, Symbol("FORMVIEW"));

    // Colour numbers count from 1, so 3 reads index 2. Zero falls back to the first entry.
    EXPECT_EQ(g->SETTBCOLOR(0), g->ACOLORSPEC[0].back);
    EXPECT_EQ(g->SETTBCOLOR(3), g->ACOLORSPEC[2].back);
    EXPECT_EQ(g->BACKGROUND(), g->ACOLORSPEC[2].back);

    // Returns the state before the change; without an argument it just reads it.
    EXPECT_TRUE(g->ENABLEVERTICALSCROLL(Usual(false)));
    EXPECT_FALSE(g->ENABLEVERTICALSCROLL());
    EXPECT_TRUE(g->LHSCROLL);

    g->ADDCALLBUFFER(Usual(Symbol("_DOWN")));
    g->ADDCALLBUFFER(Usual("_UP"));
    EXPECT_EQ(g->GETCALLBUFFER().size(), 2u);
    g->CLEARCALLBUFFER();
    EXPECT_TRUE(g->GETCALLBUFFER().empty());
}

} // namespace

namespace {

using kvtest::GridTest;

TEST_F(GridTest, RefreshesCoalesceByStrength) {
    auto g = make();
    g->USE(Usual(Array{}));
    g->ADDCOLUMN(std::make_shared<TBCOLUMN>(Usual("A"), Usual(CodeBlock([](const Array&) { return Usual("x"); }))));
    // The grid is not laid out here, so the one visible column, the three rows and an idle status
    // are set by hand.
    g->AVISCOLUMNS = {1};
    g->ROWCOUNT = 3;
    g->WSTATUS__ = 0;
    g->REFRESHCELL(Usual(0));
    g->REFRESHSPECIAL(Usual(0), Usual(1));
    EXPECT_EQ(g->NREFRESH, 0);
    EXPECT_EQ(g->WSTATUS__, 0);
    EXPECT_TRUE(g->AREFRESHROWS.empty());

    g->REFRESHCELL(Usual(2));   // not visible: the current column
    EXPECT_EQ(g->NREFRESH, 3);
    EXPECT_EQ(g->NREPAINTCOL, 1);
    // A lower number is the stronger refresh: 2 replaces 3, the requests for the current row and a
    // cell do not weaken it, and a pending 1 outlasts a cell request.
    g->REFRESHALL(Usual(false));
    EXPECT_EQ(g->NREFRESH, 2);   // the row refresh after a cell commit is not swallowed
    g->REFRESHCURRENT(Usual(false));
    g->REFRESHCELL(Usual(1), Usual(false));
    EXPECT_EQ(g->NREFRESH, 2);
    g->NREFRESH = 1;
    g->REFRESHCELL(Usual(1), Usual(false));
    EXPECT_EQ(g->NREFRESH, 1);
}

TEST_F(GridTest, StatusLineTexts) {
    auto g = make();
    g->LSEARCH = true;
    g->SAYSTATUS(Usual(""));
    EXPECT_EQ(g->ASTATUSLINE[3].str(), " gesuchte Buchstaben eingeben [...] ");
    // Nil brings up the search prompt just as an empty text does, and the text shown is also the
    // return value.
    EXPECT_EQ(g->SAYSTATUS(Usual()), " gesuchte Buchstaben eingeben [...] ");
    g->LSEARCH = false;
    g->SAYPERMANENTSTATUS(Usual("P"));
    g->SAYSTATUS(Usual("T"));
    EXPECT_EQ(g->ASTATUSLINE[3].str(), "PT");
    EXPECT_FALSE(g->ASTATUSLINE[5].logic());
}

TEST_F(GridTest, StatusLineRoomGoesToTheRowsWhenSwitchedOff) {
    auto g = make();
    g->set_metrics(std::make_shared<FixedMetrics>());
    g->USE(Usual(Array{}));
    g->ADDCOLUMN(std::make_shared<TBCOLUMN>(Usual("A"), text_block("x")));
    g->LFIRSTEXPOSE = false;
    g->CONFIGURE();
    const long floor_with_strip = g->NDATABOTTOM;
    const long rows_with_strip = g->ROWCOUNT;
    EXPECT_TRUE(g->ENABLESTATUSBAR(Usual(false)));
    g->CONFIGURE();
    // NDATABOTTOM falls as the data area grows downwards, because y is counted upwards. The gain
    // is the height of the strip and one pixel more.
    EXPECT_EQ(floor_with_strip - g->NDATABOTTOM, g->NSTATUSHEIGHT + 1);
    EXPECT_GT(g->ROWCOUNT, rows_with_strip);
}

} // namespace
