// The grid showing its rows and moving through them: the page after the
// first paint, single rows, the call buffer, scopes and the for-condition,
// the picture in both scroll modes, refreshes, notifications per move, the
// status texts, and kvtool browse on a demo table.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <functional>

#include "forms/fwfunctions.h"
#include "grid_fixture.h"
#include "platform/runtime/settings.h"
#include "support/demotable.h"

using namespace kv;

namespace {

// Holds the shared set-up for the row tests: a form large enough for the grids and deleted records
// hidden in the runtime. The helpers build a table, show a grid over it and wait until it is idle,
// so a test can send messages and compare record numbers row by row.
class GridRows : public kvtest::GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        // The flag belongs to the runtime, not to the grid, so its old value is kept and put back
        // in TearDown; otherwise later tests would run with deleted records hidden.
        saved_hidden_ = runtime().deleted_hidden;
        runtime().deleted_hidden = true;
        form->SIZE(DIMENSION{640, 480});
    }
    void TearDown() override {
        runtime().deleted_hidden = saved_hidden_;
        GridTest::TearDown();
    }
    // A table of n records NAME "N01".. and NR 1..n.
    std::shared_ptr<DBSERVER> numbered(const std::string& file, long n) {
        std::vector<Array> rows;
        for (long i = 1; i <= n; ++i) {
            // One-digit numbers get a leading zero, so 3 gives "N03" and 25 gives "N25". Up to 99
            // the names then sort as text in the same order as the records.
            std::string name = std::to_string(i);
            rows.push_back({Usual("N" + std::string(name.size() < 2 ? "0" : "") + name), Usual(i)});
        }
        return table(file, Array{Array{"NAME", "C", 10, 0}, Array{"NR", "N", 5, 0}}, rows);
    }
    // A shown grid over the server whose layout has the rows asked for.
    std::shared_ptr<TBROWSECONTROL> shown(const std::shared_ptr<DBSERVER>& s, long rows, bool scroll_window = true,
                                          const std::function<void(TBROWSECONTROL&)>& before = {}) {
        form->SHOW();
        // A first guess, 260 pixels for ten rows; the loop below corrects it from the row count
        // the grid really has.
        long height = 60 + rows * 20;
        auto g = make_grid<TBROWSECONTROL>(form.get(), 100, POINT{10, 10}, DIMENSION{400, height});
        g->LSCROLLWINDOW = scroll_window;
        g->USE(Usual(s));
        g->BUILDCOLUMNS();
        // The hook runs once the columns exist but before the grid is first shown, so styles or
        // replaced columns count from the first paint on.
        if (before) before(*g);
        g->SHOW();
        settle(*g);
        // Adds or removes the missing rows in pixels and lays the grid out again. With 8 rows of
        // height 21 where 10 are wanted, 42 pixels are added. The lower bound of 1 keeps the
        // height changing even when ROWHEIGHT is still 0, and 20 tries bound the loop.
        for (int i = 0; i < 20 && g->ROWCOUNT != rows; ++i) {
            height += (rows - g->ROWCOUNT) * std::max(g->ROWHEIGHT, 1L);
            g->SIZE(DIMENSION{400, height});
            g->CONFIGURE();
            settle(*g);
        }
        EXPECT_EQ(g->ROWCOUNT, rows);
        return g;
    }
    // Runs the event loop until the grid is stable, has no waiting calls and has nothing left to
    // paint. After 500 rounds it returns without reporting anything, so a grid that does not come
    // to rest shows up in the caller's expectations.
    static void settle(BASETBROWSE& g) {
        for (int i = 0; i < 500; ++i) {
            QApplication::processEvents();
            if (g.STABLE() && g.ACALLBUFFER.empty() && !g.has_update_region()) return;
        }
    }
    // Settles after each message so that the next one meets an idle grid. Sent back to back, the
    // messages would be buffered or lost, as CallsWhileBusyWaitInTheBuffer shows.
    static void repeat(BASETBROWSE& g, const char* name, int times) {
        for (int i = 0; i < times; ++i) {
            send(g, name);
            settle(g);
        }
    }
    // Both ends are included: seq(4, 13) holds ten numbers. It is empty when from is greater than
    // to.
    static std::vector<long> seq(long from, long to) {
        std::vector<long> v;
        for (long i = from; i <= to; ++i) v.push_back(i);
        return v;
    }
    static std::string status(BASETBROWSE& g) { return g.ASTATUSLINE[3].str(); }
    // The grid's pixels as the screen shows them (the offscreen screen keeps the window's backing store).
    static QImage picture(BASETBROWSE& g) {
        QWidget* w = g.HANDLE();
        // The grab takes the window's pixels, so the grid's corner is first converted to window
        // coordinates.
        const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
        QPixmap shot = w->screen()->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height());
        // If the screen gives nothing, the widget is rendered anew instead, which shows what it
        // would paint rather than what was left on screen.
        if (shot.isNull()) shot = w->grab();
        // One fixed format lets two pictures be compared with ==, which would also fail on
        // differing formats.
        return shot.toImage().convertToFormat(QImage::Format_RGB32);
    }
    bool saved_hidden_ = false;
};

// A client of the server that counts the record-pointer notifications.
class MoveCounter : public Object, public DataClient {
public:
    Usual NOTIFY(long code, const Usual&) override {
        // Other codes are answered with true as well but not counted, so moves stands for changes
        // of the record pointer alone.
        if (code == NOTIFYRECORDCHANGE) ++moves;
        return Usual(true);
    }
    int moves = 0;
};

// Walks over both ends of 25 records on a page of ten and checks the row list, the cursor row, the
// cached cell texts and the status line together.
TEST_F(GridRows, PageRowsAndTheEndsOfTheData) {
    auto s = numbered("A.DBF", 25);
    auto g = shown(s, 10);
    EXPECT_EQ(g->AROWREC, seq(1, 10));
    EXPECT_EQ(g->ROWPOS, 1);
    EXPECT_EQ(g->WSTATUS__, 0);
    // AVALUE counts rows from 0, so index 2 is the third row. The text comes back padded to the
    // field width of 10.
    EXPECT_EQ(g->GETCOLUMN(1)->AVALUE[2].array()->at(0).str(), "N03       ");

    // From record 1, nine steps bring the cursor to row 10 and the other three scroll the page,
    // which gives record 13 and the rows 4 to 13.
    repeat(*g, "_DOWN", 12);
    EXPECT_EQ(s->RECNO(), 13);
    EXPECT_EQ(g->ROWPOS, 10);
    EXPECT_EQ(g->AROWREC, seq(4, 13));
    EXPECT_EQ(g->GETCOLUMN(1)->AVALUE[9].array()->at(0).str(), "N13       ");
    EXPECT_EQ(g->GETCOLUMN(1)->AVALUE[0].array()->at(0).str(), "N04       ");

    // Twelve of these steps reach record 25; the thirteenth finds no further record, sets
    // HITBOTTOM and brings up the end message. No record is added, because appending is not
    // enabled yet.
    repeat(*g, "_DOWN", 13);
    EXPECT_EQ(s->RECNO(), 25);
    EXPECT_EQ(status(*g), FRAMEWORKMESSAGE(7));
    EXPECT_EQ(status(*g), "Datenende...");
    EXPECT_TRUE(g->HITBOTTOM);
    EXPECT_EQ(s->LASTREC(), 25);

    // One row back leaves the end: the status line is cleared.
    repeat(*g, "_UP", 1);
    EXPECT_FALSE(g->HITBOTTOM);
    EXPECT_EQ(status(*g), "");
    repeat(*g, "_DOWN", 1);

    // With appending enabled, the same step down from the last record adds record 26 instead of
    // stopping.
    g->ENABLEAPPEND(Usual(true));
    repeat(*g, "_DOWN", 1);
    EXPECT_EQ(s->LASTREC(), 26);

    EXPECT_TRUE(g->GOTOP());
    settle(*g);
    EXPECT_EQ(s->RECNO(), 1);
    EXPECT_EQ(g->AROWREC, seq(1, 10));
    // Stepping above the first record reports the start of the data and appends nothing, although
    // appending is still enabled.
    repeat(*g, "_UP", 1);
    EXPECT_EQ(status(*g), "Datenanfang...");
    EXPECT_TRUE(g->HITTOP);
    EXPECT_EQ(s->LASTREC(), 26);
    EXPECT_EQ(s->RECNO(), 1);
}

TEST_F(GridRows, PagesAndTheBottom) {
    auto s = numbered("P.DBF", 25);
    auto g = shown(s, 10);
    // The page and the cursor both move by ten records, so the cursor stays in row 1 and record 11
    // becomes the first row.
    repeat(*g, "PAGEDOWN", 1);
    EXPECT_EQ(s->RECNO(), 11);
    EXPECT_EQ(g->AROWREC, seq(11, 20));
    // A whole page still: the page ends early.
    repeat(*g, "PAGEDOWN", 1);
    EXPECT_EQ(s->RECNO(), 21);
    EXPECT_EQ(g->AROWREC, (std::vector<long>{21, 22, 23, 24, 25, 0, 0, 0, 0, 0}));
    // Less than a page left: the last page, the cursor on the last record.
    repeat(*g, "PAGEDOWN", 1);
    EXPECT_EQ(s->RECNO(), 25);
    EXPECT_EQ(g->AROWREC, seq(16, 25));
    EXPECT_EQ(g->ROWPOS, 10);
    // The cursor keeps row 10 while ten records are taken off: 25 becomes 15 and the page 6 to 15.
    repeat(*g, "PAGEUP", 1);
    EXPECT_EQ(s->RECNO(), 15);
    EXPECT_EQ(g->AROWREC, seq(6, 15));
    // A whole page back, then less than a page left above: the top.
    repeat(*g, "PAGEUP", 1);
    // Ten records back from 15 is 5, but a page with record 5 in row 10 would start before the
    // data. The page is therefore held at 1 to 10 and the cursor goes to row 5.
    EXPECT_EQ(s->RECNO(), 5);
    EXPECT_EQ(g->ROWPOS, 5);
    EXPECT_EQ(g->AROWREC, seq(1, 10));
    repeat(*g, "PAGEUP", 1);
    EXPECT_EQ(s->RECNO(), 1);
    EXPECT_EQ(g->ROWPOS, 1);
    EXPECT_TRUE(g->GOBOTTOM());
    settle(*g);
    EXPECT_EQ(s->RECNO(), 25);
    EXPECT_EQ(g->ROWPOS, 10);
    EXPECT_EQ(g->AROWREC, seq(16, 25));
    EXPECT_EQ(g->GOTO(7), true);
    settle(*g);
    EXPECT_EQ(s->RECNO(), 7);
    // Which row the record lands in is left open; the row under the cursor has to hold it. ROWPOS
    // counts from 1 and AROWREC from 0, hence the subtraction.
    EXPECT_EQ(g->AROWREC[static_cast<std::size_t>(g->ROWPOS - 1)], 7);
}

TEST_F(GridRows, CallsWhileBusyWaitInTheBuffer) {
    auto s = numbered("B.DBF", 25);
    auto g = shown(s, 10);
    const long before = s->RECNO();
    // The first call is carried out at once and leaves the grid unpainted, so the next two wait.
    // Three calls therefore give two buffer entries and, once settled, three records of movement.
    g->DOWN_();
    g->DOWN_();
    g->DOWN_();
    EXPECT_EQ(g->GETCALLBUFFER(), (std::vector<Symbol>{Symbol("_DOWN"), Symbol("_DOWN")}));
    settle(*g);
    EXPECT_EQ(s->RECNO(), before + 3);
    EXPECT_TRUE(g->GETCALLBUFFER().empty());

    g->DOWN_();
    g->UP_();   // busy: lost
    EXPECT_EQ(g->GETCALLBUFFER().size(), 0u);
    settle(*g);
    // One record further, not back at the start: the UP_ was dropped rather than queued.
    EXPECT_EQ(s->RECNO(), before + 4);
}

TEST_F(GridRows, ScopeAndForCondition) {
    std::vector<Array> rows;
    for (long i = 1; i <= 30; ++i) {
        // Records 5, 17 and 26 are named plain "B", the others "A" or "C" with their number. In
        // NAME order the three form one unbroken run, which a scope from "B" to "B" can cut out.
        const bool b = i == 5 || i == 17 || i == 26;
        rows.push_back({Usual(b ? std::string("B") : std::string(i % 2 ? "A" : "C") + std::to_string(i)), Usual(i)});
    }
    auto s = table("S.DBF", Array{Array{"NAME", "C", 10, 0}, Array{"NR", "N", 5, 0}}, rows);
    ASSERT_TRUE(s->CREATEORDER(Usual("NAME"), Usual(), Usual("NAME")));
    ASSERT_TRUE(s->SETORDER(Usual("NAME")));
    s->GOTOP();
    auto g = shown(s, 10);
    auto starts_b = Usual(CodeBlock([s](const Array&) { return Usual(s->FIELDGET(Usual("NAME")).str().substr(0, 1) == "B"); }));
    // The two keys bound the run at its top and bottom, and the block tells whether the record the
    // server stands on still belongs to it.
    g->BROWSEWHILE(Usual("B"), Usual("B"), starts_b);
    EXPECT_TRUE(g->GOTOP());
    settle(*g);
    EXPECT_EQ(s->RECNO(), 5);
    // Rows without a record hold 0, so a scope of three records on a page of ten leaves seven
    // zeros.
    EXPECT_EQ(g->AROWREC, (std::vector<long>{5, 17, 26, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(g->GOBOTTOM());
    settle(*g);
    EXPECT_EQ(s->RECNO(), 26);
    EXPECT_EQ(g->ROWPOS, 3);

    // No name starts with "X". GOTOP reports false and leaves the server at the end of the file,
    // and the paint that follows must not move it from there.
    g->BROWSEWHILE(Usual("X"), Usual("X"), Usual(CodeBlock([s](const Array&) {
                       return Usual(s->FIELDGET(Usual("NAME")).str().substr(0, 1) == "X");
                   })));
    EXPECT_FALSE(g->GOTOP());
    EXPECT_TRUE(s->EOF_());
    settle(*g);
    EXPECT_TRUE(s->EOF_());
    EXPECT_EQ(g->AROWREC, std::vector<long>(10, 0));

    // Every second record in record order.
    s->SETORDER(Usual(0));
    settle(*g);
    // The four slots are top key, bottom key, while-block and for-block. The keys stay nil because
    // the table is now in record order, and the for-block lets the odd record numbers through.
    g->DBCONDITION_(Usual(Array{Usual(), Usual(), Usual(CodeBlock([](const Array&) { return Usual(true); })),
                                Usual(CodeBlock([s](const Array&) { return Usual(s->RECNO() % 2 == 1); }))}));
    EXPECT_TRUE(g->GOTOP());
    settle(*g);
    EXPECT_EQ(s->RECNO(), 1);
    // SKIP counts matching records and returns how many it moved, with sign: from 1 over 3 and 5
    // to 7, then back to 3. Of the five asked for last, one is left, so the result is -1.
    EXPECT_EQ(g->SKIP(3), 3);
    EXPECT_EQ(s->RECNO(), 7);
    EXPECT_EQ(g->SKIP(-2), -2);
    EXPECT_EQ(s->RECNO(), 3);
    EXPECT_EQ(g->SKIP(-5), -1);
    EXPECT_EQ(s->RECNO(), 1);
}

TEST_F(GridRows, PictureIsTheSameInBothScrollModesAndAfterInvalidate) {
    // The walk goes to records 13, 10, 20 and 8. The last twelve steps up are more than the page
    // has rows, so scrolling upwards is covered as well as downwards.
    auto moves = [this](bool scroll_window, const std::string& file) {
        auto s = numbered(file, 40);
        auto g = shown(s, 10, scroll_window);
        repeat(*g, "_DOWN", 12);
        repeat(*g, "_UP", 3);
        repeat(*g, "PAGEDOWN", 1);
        for (int i = 0; i < 12; ++i) repeat(*g, "_UP", 1);
        settle(*g);
        QImage shot = picture(*g);
        // The grid is handed back with its picture because the caller still has to destroy or
        // repaint it.
        return std::make_pair(g, shot);
    };
    auto [with, with_shot] = moves(true, "W1.DBF");
    // Both grids take the same place on the form, so the first one goes before the second is shown
    // and photographed.
    with->DESTROY();
    auto [without, without_shot] = moves(false, "W2.DBF");
    EXPECT_FALSE(with_shot.isNull());
    EXPECT_TRUE(with_shot == without_shot);
    // Equal pictures alone could mean that both modes leave the same wrong pixels; a full repaint
    // of the second grid settles that.
    without->INVALIDATE();
    settle(*without);
    EXPECT_TRUE(picture(*without) == without_shot);
}

// Moving and panning between columns leaves on screen what a full repaint draws.
TEST_F(GridRows, PictureAfterColumnMovesIsTheFullRepaint) {
    Array layout;
    // Twelve columns of twelve characters do not fit into a grid 400 pixels wide, so moving right
    // has to pan. The assertion on COLCOUNT below makes sure of this.
    for (int i = 1; i <= 12; ++i) layout.push_back(Usual(Array{Usual("F" + std::to_string(i)), Usual("C"), Usual(12), Usual(0)}));
    std::vector<Array> rows;
    for (int r = 1; r <= 8; ++r) {
        Array row;
        for (int i = 1; i <= 12; ++i) row.push_back(Usual("R" + std::to_string(r) + "F" + std::to_string(i)));
        rows.push_back(row);
    }
    for (bool scroll_window : {true, false}) {
        auto s = table(scroll_window ? "WIDE1.DBF" : "WIDE2.DBF", layout, rows);
        auto g = shown(s, 6, scroll_window);
        ASSERT_GT(g->COLCOUNT, g->FULLRVISIBLE);
        const QImage start = picture(*g);
        repeat(*g, "RIGHT", 8);
        repeat(*g, "LEFT", 3);
        repeat(*g, "PANLEFT", 1);
        repeat(*g, "PANRIGHT", 1);
        EXPECT_GT(g->LEFTVISIBLE, 1) << scroll_window;
        const QImage moved = picture(*g);
        ASSERT_FALSE(moved.isNull());
        // Without this check a grid that ignored the column messages would pass, since its picture
        // would also equal its repaint.
        EXPECT_FALSE(moved == start) << scroll_window;
        g->INVALIDATE();
        settle(*g);
        EXPECT_TRUE(picture(*g) == moved) << scroll_window;
        g->DESTROY();
    }
}

// A row scroll moves the pixels and paints only what it brings: the screen then
// holds what a full repaint draws, for each kind of separator and grid line.
TEST_F(GridRows, RowScrollsLeaveTheFullRepaintOnScreen) {
    struct Case {
        long colsep;
        bool cell3d;
        bool lines;
        bool line_cursor;
    };
    // Each line gives the separator kind, 3D cells, grid lines and the line cursor, in the order
    // of the struct. The cases vary these together instead of running through every combination.
    const Case cases[] = {{2, false, true, false}, {3, false, true, true}, {2, true, true, false},
                          {3, true, false, false}, {2, false, false, true}};
    int n = 0;
    for (const Case& k : cases) {
        // The case number gives each table its own file name and also identifies the case in the
        // messages.
        auto s = numbered("S" + std::to_string(++n) + ".DBF", 40);
        auto g = shown(s, 8, true, [&](TBROWSECONTROL& b) {
            b.COLSEP = k.colsep;
            b.L3DCELL = k.cell3d;
            b.ENABLEGRID = k.lines;
            b.LINECURSOR = k.line_cursor;
        });
        // The picture is taken before INVALIDATE, as it has to show what the scrolling left
        // behind. A failed ASSERT leaves this lambda but not the test.
        const auto same_as_full_repaint = [&](const char* after) {
            const QImage shown_now = picture(*g);
            ASSERT_FALSE(shown_now.isNull());
            g->INVALIDATE();
            settle(*g);
            EXPECT_TRUE(picture(*g) == shown_now) << "case " << n << " after " << after;
        };
        // From record 1, seven steps reach the eighth row and seven more scroll, which gives 8 to
        // 15.
        repeat(*g, "_DOWN", 14);
        EXPECT_EQ(g->AROWREC, seq(8, 15)) << n;
        same_as_full_repaint("_DOWN");
        // Seven steps up bring the cursor from record 15 to the top row, record 8; the remaining
        // five scroll the page to 3 to 10.
        repeat(*g, "_UP", 12);
        EXPECT_EQ(g->AROWREC, seq(3, 10)) << n;
        same_as_full_repaint("_UP");
        g->DESTROY();
    }
}

TEST_F(GridRows, ARefreshOfAllRowsAfterACellRefreshReadsEveryRow) {
    auto s = numbered("R.DBF", 25);
    auto g = shown(s, 10);
    // The change is made through a second server on the same file, so s neither moves nor writes
    // and the grid has to read the row again to see it.
    auto other = std::make_shared<DBSERVER>(Usual((dir / "R.DBF").string()), Usual(true), Usual(false), Usual("DBFCDX"));
    ASSERT_TRUE(other->USED());
    other->GOTO(5);
    ASSERT_TRUE(other->RLOCK());
    other->FIELDPUT(Usual(1), Usual("NEU"));
    other->COMMIT();
    other->UNLOCK();
    // The refresh of one column is requested first and is still pending when REFRESHALL comes. If
    // it swallowed the wider request, row five would keep its old text "N05" in the first column.
    g->REFRESHCELL(Usual(2));
    g->REFRESHALL();
    settle(*g);
    EXPECT_EQ(g->GETCOLUMN(1)->AVALUE[4].array()->at(0).str(), "NEU       ");
    EXPECT_EQ(s->RECNO(), 1);

    // Zero arguments ask for nothing, so no refresh may be left pending and no row marked.
    g->REFRESHCELL(Usual(0));
    g->REFRESHSPECIAL(Usual(0), Usual(1));
    EXPECT_EQ(g->NREFRESH, 0);
    EXPECT_EQ(g->WSTATUS__, 0);
    EXPECT_TRUE(g->AREFRESHROWS.empty());
    other->CLOSE();
}

TEST_F(GridRows, OneNotificationPerMoveAndNoneFromThePaints) {
    auto s = numbered("N.DBF", 40);
    auto g = shown(s, 10);
    auto counter = std::make_shared<MoveCounter>();
    // The counter joins after the grid is shown and idle, so the moves made during set-up are not
    // in its count.
    s->REGISTERCLIENT(counter);
    // The last three of the twelve steps scroll the page. Even then the clients hear of one move
    // per step and not of the rows being read.
    for (int i = 1; i <= 12; ++i) {
        repeat(*g, "_DOWN", 1);
        EXPECT_EQ(counter->moves, i);
    }
    // A page counts as a single move: from record 13 to 23 the counter rises by one, not by ten.
    repeat(*g, "PAGEDOWN", 1);
    EXPECT_EQ(counter->moves, 13);
    g->INVALIDATE();
    settle(*g);
    EXPECT_EQ(counter->moves, 13);
    EXPECT_EQ(s->RECNO(), 23);
}

TEST_F(GridRows, StatusTexts) {
    auto s = numbered("T.DBF", 5);
    auto g = shown(s, 10);
    g->ENABLESEARCH(Usual(true));
    // An empty text with searching enabled is replaced by the search prompt.
    g->SAYSTATUS(Usual(std::string()));
    EXPECT_EQ(status(*g), " gesuchte Buchstaben eingeben [...] ");
    g->ENABLESEARCH(Usual(false));
    g->SAYPERMANENTSTATUS(Usual("P"));
    g->SAYSTATUS(Usual("T"));
    EXPECT_EQ(status(*g), "PT");
    const long rows = g->ROWCOUNT;
    g->ENABLESTATUSBAR(Usual(false));
    // The room of the status bar goes to the rows at the next layout. ROWCOUNT counts the rows
    // that fit, not the five records of the table, so it can still grow here.
    g->CONFIGURE();
    settle(*g);
    EXPECT_GT(g->ROWCOUNT, rows);
}

// ---- following the table, appending and deleting, the vertical bar

std::shared_ptr<SCROLLBAR> vbar(BASETBROWSE& g) { return std::dynamic_pointer_cast<SCROLLBAR>(g.OVSCROLL); }
// Reads the grid's own range object, not the one kept by the scroll bar; the two have to agree,
// which the open-ended range test checks for both.
long range_max(BASETBROWSE& g) { return std::dynamic_pointer_cast<RANGE>(g.OVSCROLLRANGE)->MAX(); }

TEST_F(GridRows, FollowsAMoveMadeElsewhere) {
    auto s = numbered("F.DBF", 40);
    long reads = 0;
    auto g = shown(s, 10, true, [&](TBROWSECONTROL& grid) {
        // Replaces the built columns by one whose block counts its calls. Both lists and COLCOUNT
        // are cleared together, so that the new column becomes the first and only one.
        grid.ACOLUMNS.clear();
        grid.AVISCOLUMNS.clear();
        grid.COLCOUNT = 0;
        grid.ADDCOLUMN(NEWTBCOLUMN(Usual("Name"), Usual(CodeBlock([&reads, s](const Array&) {
                                       ++reads;
                                       return s->FIELDGET(Usual("NAME"));
                                   })),
                                   Usual(ObjectPtr(s))));
    });
    reads = 0;
    s->GOTO(6);   // on the page
    EXPECT_EQ(g->WSTATUS__, 116);
    settle(*g);
    EXPECT_EQ(g->ROWPOS, 6);
    // A move within the page costs two reads rather than the ten of a whole page.
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(g->AROWREC, seq(1, 10));
    reads = 0;
    s->GOTO(30);  // off the page
    EXPECT_EQ(g->WSTATUS__, 93);
    settle(*g);
    // Off the page each of the ten rows is read once, since there is one column; a second pass
    // would show here as 20.
    EXPECT_EQ(reads, 10);
    EXPECT_EQ(g->AROWREC[static_cast<std::size_t>(g->ROWPOS - 1)], 30);
    EXPECT_EQ(s->RECNO(), 30);
}

TEST_F(GridRows, NotificationsWhileAMoveIsUnpainted) {
    auto s = numbered("U.DBF", 25);
    auto g = shown(s, 10);
    const long max = range_max(*g);
    EXPECT_EQ(max, 25);
    // Deliberately not settled: the move stays unpainted, and the append notification below has to
    // arrive in exactly this state.
    g->DOWN_();
    ASSERT_TRUE(g->LNOTIFYPENDING);
    // NOTIFY returns false while the move is pending, yet the range grows from 25 to 26 at once
    // and no refresh is requested.
    EXPECT_FALSE(g->NOTIFY(NOTIFYAPPEND).logic());
    EXPECT_EQ(range_max(*g), max + 1);
    EXPECT_EQ(g->WSTATUS__, 105);
    EXPECT_EQ(g->NREFRESH, 0);
    settle(*g);

    // Two record moves before one paint: the page is read anew.
    s->SUSPENDNOTIFICATION();
    s->GOTO(4);
    s->RESETNOTIFICATION();
    g->UPDATEPOSITION(NOTIFYRECORDCHANGE);
    EXPECT_EQ(g->WSTATUS__, 116);
    s->SUSPENDNOTIFICATION();
    s->GOTO(18);
    // Record 4 was on the page and asked for a light update, but 18 is off it. The stronger status
    // 93 replaces 116 before anything is painted.
    s->RESETNOTIFICATION();
    g->UPDATEPOSITION(NOTIFYRECORDCHANGE);
    EXPECT_EQ(g->WSTATUS__, 93);
    EXPECT_EQ(g->NREFRESH, 2);
    settle(*g);
    EXPECT_EQ(g->AROWREC[static_cast<std::size_t>(g->ROWPOS - 1)], 18);

    // A deletion while deleted records are shown changes nothing.
    runtime().deleted_hidden = false;
    const long before = range_max(*g);
    EXPECT_TRUE(g->NOTIFY(NOTIFYDELETE).logic());
    EXPECT_EQ(range_max(*g), before);
    EXPECT_EQ(g->WSTATUS__, 0);
    EXPECT_EQ(g->NREFRESH, 0);
}

TEST_F(GridRows, AppendAndDeleteThroughTheGrid) {
    auto s = numbered("D.DBF", 25);
    auto g = shown(s, 10);
    EXPECT_FALSE(g->APPEND());
    EXPECT_FALSE(g->DELETE_());
    g->ENABLEAPPEND(Usual(true));
    // The column under the cursor loses its server for a moment, and APPEND must refuse although
    // appending is enabled. The pointer is kept so that the rest of the test can go on.
    ObjectPtr bound = g->GETCOLUMN(g->COLPOS)->SERVER;
    g->GETCOLUMN(g->COLPOS)->SERVER = nullptr;
    EXPECT_FALSE(g->APPEND());
    g->GETCOLUMN(g->COLPOS)->SERVER = bound;
    settle(*g);
    // Range and thumb are read again before each action, so the checks measure the single step and
    // do not depend on where earlier paints left the bar.
    const long max = range_max(*g), thumb = vbar(*g)->THUMBPOSITION();
    EXPECT_TRUE(g->APPEND());
    EXPECT_EQ(s->LASTREC(), 26);
    EXPECT_EQ(range_max(*g), max + 1);
    EXPECT_EQ(vbar(*g)->THUMBPOSITION(), thumb + 1);
    settle(*g);
    const long max2 = range_max(*g), thumb2 = vbar(*g)->THUMBPOSITION();
    // The fixture hides deleted records, so the range and the thumb each drop by one. With them
    // shown, the range stays as it is, as the previous test checks.
    EXPECT_TRUE(g->DELETE_());
    EXPECT_EQ(range_max(*g), max2 - 1);
    EXPECT_EQ(vbar(*g)->THUMBPOSITION(), thumb2 - 1);
    settle(*g);
}

TEST_F(GridRows, TheThumbShowsThePositionInTheOrder) {
    std::vector<Array> rows;
    // The names run backwards, from "N99" for record 1 to "N75" for record 25, so the position in
    // the order differs from the record number.
    for (long i = 1; i <= 25; ++i) rows.push_back({Usual("N" + std::to_string(100 - i)), Usual(i)});
    auto s = table("O.DBF", Array{Array{"NAME", "C", 10, 0}, Array{"NR", "N", 5, 0}}, rows);
    ASSERT_TRUE(s->CREATEORDER(Usual("NAME"), Usual(), Usual("NAME")));
    ASSERT_TRUE(s->SETORDER(Usual("NAME")));
    s->GOTOP();
    auto g = shown(s, 10);
    ASSERT_TRUE(vbar(*g));
    EXPECT_EQ(vbar(*g)->RANGE().MIN(), 1);
    EXPECT_EQ(vbar(*g)->RANGE().MAX(), 25);
    // Record 9 is "N91"; counted from "N75" it stands at 91 - 75 + 1 = 17.
    g->GOTO(9);   // the 17th in the order
    settle(*g);
    EXPECT_EQ(vbar(*g)->THUMBPOSITION(), 17);
    s->SETORDER(Usual(0));
    settle(*g);
    g->GOTO(9);
    settle(*g);
    EXPECT_EQ(vbar(*g)->THUMBPOSITION(), 9);
}

TEST_F(GridRows, AnOpenEndedRangeGrowsAndTheThumbDrags) {
    auto s = numbered("G.DBF", 25);
    ASSERT_TRUE(s->CREATEORDER(Usual("NAME"), Usual(), Usual("NAME")));
    ASSERT_TRUE(s->SETORDER(Usual("NAME")));
    s->GOTOP();
    // The block accepts each record, so the scope covers the whole table, yet the bar starts with
    // a maximum of 20 and not 25.
    auto scoped = shown(s, 10, true, [](TBROWSECONTROL& grid) {
        grid.BROWSEWHILE(Usual("N"), Usual("N"), Usual(CodeBlock([](const Array&) { return Usual(true); })));
    });
    ASSERT_TRUE(vbar(*scoped));
    EXPECT_EQ(vbar(*scoped)->RANGE().MAX(), 20);
    // Builds the scroll event by hand and calls the handler directly, so thumb positions can be
    // given exactly. A drag needs two calls, first moving and then released.
    auto scroll = [](BASETBROWSE& g, long type, long pos) {
        SCROLLEVENT e(EVENT(WM_VSCROLL, 0, 0, &g), type, pos, vbar(g).get());
        g.VERTICALSCROLL(e);
        settle(g);
    };
    scroll(*scoped, SCROLLTHUMBMOVING, 1);
    // Letting go at the end of the range makes it grow from 20 to 40, in the bar and in the grid's
    // range object alike.
    scroll(*scoped, SCROLLTHUMBRELEASED, 20);
    EXPECT_EQ(vbar(*scoped)->RANGE().MAX(), 40);
    EXPECT_EQ(range_max(*scoped), 40);
    scroll(*scoped, SCROLLTHUMBMOVING, 10);
    scroll(*scoped, SCROLLTHUMBRELEASED, 1);
    EXPECT_EQ(s->RECNO(), 1);
    EXPECT_EQ(scoped->ROWPOS, 1);
    scoped->DESTROY();

    auto s2 = numbered("H.DBF", 25);
    auto g = shown(s2, 10);
    scroll(*g, SCROLLTHUMBMOVING, 1);
    scroll(*g, SCROLLTHUMBRELEASED, 11);
    EXPECT_EQ(s2->RECNO(), 11);
    EXPECT_EQ(g->AROWREC[static_cast<std::size_t>(g->ROWPOS - 1)], 11);
    EXPECT_EQ(vbar(*g)->THUMBPOSITION(), 11);
    repeat(*g, "PAGEDOWN", 1);
    scroll(*g, SCROLLTHUMBMOVING, 1);
    // After the page down the grid stands on record 21. The drag from 1 to 24 leads beyond the
    // data, so it stops on record 25 in the last row.
    scroll(*g, SCROLLTHUMBRELEASED, 24);   // past the last record
    EXPECT_EQ(s2->RECNO(), 25);
    EXPECT_EQ(g->ROWPOS, 10);
}

TEST(GridBrowseTool, LastPageOfTheSpeciesListInItsOrder) {
    kvtest::TempDir t;
    const std::string art = kvtest::make_demo_table(t.path(), "ART_REFV.DBF");
    ASSERT_FALSE(art.empty());
    // Runs the tool as a separate process. The order is created and selected by its options,
    // GOBOTTOM is sent, and error output is joined to the normal output so that a failure message
    // can show it.
    auto r = kvtest::run(std::string(KV_KVTOOL) + " browse " + art +
                         " --make-order 'ART=UPPER(ART)' --order ART --fields ART --rows 10 --send GOBOTTOM 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // The numbers are record numbers in the sequence of the species order, so they do not rise.
    // The cursor is in the tenth row, on record 20.
    EXPECT_NE(r.out.find("rows: 11 27 48 49 55 26 17 18 75 20\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rowpos: 10\ncolpos: 1\nrecno: 20\nstatus: \"\"\n"), std::string::npos) << r.out;
    // A table that does not exist must end the tool with exit code 1.
    auto bad = kvtest::run(std::string(KV_KVTOOL) + " browse " + (t / "FEHLT.DBF").string() + " 2>&1");
    EXPECT_EQ(bad.exit_code, 1);
}

} // namespace
