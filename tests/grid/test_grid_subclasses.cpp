// The grids that show a record on several rows (multi-field, relation), the
// array-bound grid with its child server, and the ready-made browse window.
#include <QApplication>
#include <QWidget>
#include <functional>

#include "grid/a2db_tbcwin.h"
#include "grid/fmtbrowsewin.h"
#include "grid/mfield_tbcwin.h"
#include "grid/rel_tbcwin.h"
#include "grid_fixture.h"
#include "platform/runtime/settings.h"
#include "support/demotable.h"

using namespace kv;

namespace {

// Fixture for grids whose rows do not stand for one server record each. The tests bring a grid to
// rest with settle() and then compare AROWREC (the record or array position behind each row, 0
// where the data has ended) and, for grids with several lines to a record, AROWMARK (the line
// within it).
class GridLines : public kvtest::GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        // runtime() lives longer than the test, so the old value is kept and TearDown puts it
        // back; later tests would otherwise inherit the changed setting.
        saved_hidden_ = runtime().deleted_hidden;
        runtime().deleted_hidden = true;
        // Leaves room for the tallest grid asked for: 25 rows start at 60 + 25 * 20 = 560 pixels.
        form->SIZE(DIMENSION{640, 700});
    }
    void TearDown() override {
        runtime().deleted_hidden = saved_hidden_;
        GridTest::TearDown();
    }
    // Runs the event loop until the grid is stable, has no queued callbacks and has nothing left
    // to repaint. It gives up silently after 500 rounds, so a grid that never comes to rest shows
    // up in the expectations that follow.
    static void settle(BASETBROWSE& g) {
        for (int i = 0; i < 500; ++i) {
            QApplication::processEvents();
            if (g.STABLE() && g.ACALLBUFFER.empty() && !g.has_update_region()) return;
        }
    }
    // A grid of class T on the form; before() runs ahead of the show, which
    // sizes the grid to the rows asked for.
    template <class T>
    std::shared_ptr<T> shown(long rows, const std::function<void(T&)>& before) {
        form->SHOW();
        // Only a first guess, for example 160 pixels for 5 rows; the loop below corrects it from
        // the row count the grid reports.
        long height = 60 + rows * 20;
        auto g = make_grid<T>(form.get(), 100, POINT{10, 10}, DIMENSION{400, height});
        before(*g);
        g->SHOW();
        settle(*g);
        // Each round changes the height by the missing or surplus rows times the row height: 7
        // rows where 5 are wanted, at 18 pixels each, takes off 36. The lower limit of 1 keeps the
        // height moving even if ROWHEIGHT is still 0, and 20 rounds bound the search.
        for (int i = 0; i < 20 && g->ROWCOUNT != rows; ++i) {
            height += (rows - g->ROWCOUNT) * std::max(g->ROWHEIGHT, 1L);
            g->SIZE(DIMENSION{400, height});
            g->CONFIGURE();
            settle(*g);
        }
        // An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_EQ(g->ROWCOUNT, rows);
        return g;
    }
    // The block returns a constant and reads no server, so the rows of the grid depend on its
    // skipping alone.
    static void text_column(BASETBROWSE& g) {
        g.ADDCOLUMN(std::make_shared<TBCOLUMN>(Usual("X"), Usual(CodeBlock([](const Array&) { return Usual("x"); }))));
    }
    // The length is cut to what the grid has, so a grid with too few rows gives a shorter vector
    // and a failed comparison instead of a read past the end.
    static std::vector<long> rows_of(const BASETBROWSE& g, long n) {
        return std::vector<long>(g.AROWREC.begin(), g.AROWREC.begin() + std::min<long>(n, g.AROWREC.size()));
    }
    static std::vector<long> marks_of(const BASETBROWSE& g, long n) {
        return std::vector<long>(g.AROWMARK.begin(), g.AROWMARK.begin() + std::min<long>(n, g.AROWMARK.size()));
    }
    // Parents P1, P2, P3; children of P1 (records 2, 3, 5) and P3 (1, 4) in the order of their parent key.
    void family() {
        parents = table("PARENT.DBF", Array{Usual(Array{"KEY", "C", 2, 0})}, {{Usual("P1")}, {Usual("P2")}, {Usual("P3")}});
        children = table("CHILD.DBF", Array{Array{"PKEY", "C", 2, 0}, Array{"NAME", "C", 4, 0}},
                         {{Usual("P3"), Usual("c1")}, {Usual("P1"), Usual("a1")}, {Usual("P1"), Usual("a2")},
                          {Usual("P3"), Usual("c2")}, {Usual("P1"), Usual("a3")}});
        // In record order the P1 children 2 and 3 are parted from 5 by record 4, which belongs to
        // P3. Under this order the children of one parent lie next to each other.
        ASSERT_TRUE(children->CREATEORDER(Usual("PKEY"), Usual(), Usual("PKEY")));
        ASSERT_TRUE(children->SETORDER(Usual("PKEY")));
    }
    // Hands the grid the child server, a block that gives the key of the current parent, and a
    // block that tells whether the current child belongs to that parent. The blocks hold their own
    // shared pointers and so do not depend on the fixture's members.
    void relate(REL_TBCWIN& g) {
        auto p = parents;
        auto c = children;
        g.SETRELATION(Usual(children), Usual(CodeBlock([p](const Array&) { return p->FIELDGET(Usual("KEY")); })),
                      Usual(CodeBlock([p, c](const Array&) {
                          // Both fields are two characters wide, so the texts compare equal
                          // without trimming.
                          return Usual(c->FIELDGET(Usual("PKEY")).str() == p->FIELDGET(Usual("KEY")).str());
                      })));
    }
    // Null until family() has run.
    std::shared_ptr<DBSERVER> parents, children;
    bool saved_hidden_ = false;
};

TEST_F(GridLines, ArrayBoundGridSkipsInsideTheArrayAndMovesItsChild) {
    std::vector<Array> recs;
    // Record i holds the number i, so the record number and the field agree.
    for (int i = 1; i <= 12; ++i) recs.push_back({Usual(i)});
    auto child = table("CHILD.DBF", Array{Usual(Array{"NR", "N", 3, 0})}, recs);
    Array numbers;
    for (int i = 12; i >= 1; --i) numbers.push_back(Usual(i));   // record numbers backwards
    auto g = shown<A2DB_TBCWIN>(5, [&](A2DB_TBCWIN& x) {
        // Without a second argument the grid closes the child when it is destroyed, as the end of
        // this test checks; the next test passes false and keeps it open.
        x.SETRELATION(Usual(child));
        x.USE(Usual(numbers));
        text_column(x);
    });
    // The rows carry positions in the array, not the record numbers stored there. Position 1 holds
    // 12, which is where the child must stand.
    EXPECT_EQ(rows_of(*g, 5), (std::vector<long>{1, 2, 3, 4, 5}));
    EXPECT_EQ(child->RECNO(), 12);
    send(*g, "_DOWN");
    settle(*g);
    send(*g, "_DOWN");
    settle(*g);
    EXPECT_EQ(g->ROWPOS, 3);
    EXPECT_EQ(child->RECNO(), 10);   // the third number of the array

    struct Case { long from, n, to, answer; };
    // The skipper stops at the ends of the array and answers the distance really moved. From 8,
    // ten steps down end at 12 and answer 4; from 12, twenty steps up end at 1 and answer -11.
    for (const Case& c : {Case{8, 10, 12, 4}, Case{12, -20, 1, -11}, Case{3, 0, 3, 0}, Case{3, 2, 5, 2}}) {
        g->XPTR = Usual(c.from);
        EXPECT_EQ(g->DEFSKIPPER(c.n), c.answer) << c.from << " " << c.n;
        EXPECT_EQ(g->XPTR.integer(), c.to) << c.from << " " << c.n;
    }
    // Top and bottom are the ends of the array.
    g->GOBOTTOMBLOCK.eval({Usual(g)});
    EXPECT_EQ(g->XPTR.integer(), 12);
    g->GOTOPBLOCK.eval({Usual(g)});
    EXPECT_EQ(g->XPTR.integer(), 1);

    // The child goes with the grid while the flag says so.
    g->DESTROY();
    EXPECT_FALSE(child->USED());
}

TEST_F(GridLines, ArrayBoundGridOnAnEmptyArrayShowsRecordZero) {
    auto child = table("CHILD.DBF", Array{Usual(Array{"NR", "N", 3, 0})}, {{Usual(1)}, {Usual(2)}});
    auto g = shown<A2DB_TBCWIN>(4, [&](A2DB_TBCWIN& x) {
        // The false keeps the child open after the grid's DESTROY.
        x.SETRELATION(Usual(child), Usual(false));
        x.USE(Usual(Array{}));
        text_column(x);
    });
    ASSERT_TRUE(g->XDATA.is_array());
    // An empty array is replaced by one with the single element 0. The grid therefore has one row
    // at position 1, and record number 0 puts the child at its end. USE with NIL gives the same
    // array.
    EXPECT_EQ(*g->XDATA.array(), (Array{Usual(0)}));
    EXPECT_EQ(rows_of(*g, 2), (std::vector<long>{1, 0}));
    EXPECT_TRUE(child->EOF_());
    g->USE(Usual());
    EXPECT_EQ(*g->XDATA.array(), (Array{Usual(0)}));
    g->DESTROY();
    EXPECT_TRUE(child->USED());
}

// With no SETRELATION the positions are shown as they are: two elements fill two rows and the
// third row has 0.
TEST_F(GridLines, ArrayBoundGridWithoutAChildShowsTheArray) {
    auto g = shown<A2DB_TBCWIN>(4, [&](A2DB_TBCWIN& x) {
        x.USE(Usual(Array{Usual(7), Usual(8)}));
        text_column(x);
    });
    EXPECT_EQ(rows_of(*g, 3), (std::vector<long>{1, 2, 0}));
}

TEST_F(GridLines, MultiFieldGridShowsEveryRecordOnItsLines) {
    std::vector<Array> recs;
    for (int i = 1; i <= 4; ++i) recs.push_back({Usual(i)});
    auto s = table("A.DBF", Array{Usual(Array{"NR", "N", 3, 0})}, recs);
    std::shared_ptr<MFIELD_TBCWIN> before_paint;
    auto g = shown<MFIELD_TBCWIN>(25, [&](MFIELD_TBCWIN& x) {
        // The longer list decides the lines per record: 3 and 5 entries give WMAXMFIELDS 5. Four
        // records then fill 20 of the 25 rows.
        x.AMFIELD1 = Array{Usual(1), Usual(2), Usual(3)};
        x.AMFIELD2 = Array{Usual(1), Usual(2), Usual(3), Usual(4), Usual(5)};
        x.USE(Usual(s));
        x.BUILDCOLUMNS();
        // BUILDCOLUMNS leaves the line count open and only marks the set-up as pending; it is done
        // by the time the shown grid has settled.
        EXPECT_EQ(x.WMAXMFIELDS, 0);
        EXPECT_TRUE(x.LSETUPPENDING);
    });
    EXPECT_EQ(g->WMAXMFIELDS, 5);
    EXPECT_FALSE(g->LSETUPPENDING);
    std::vector<long> recnos, lines;
    for (long r = 1; r <= 4; ++r)
        for (long l = 1; l <= 5; ++l) {
            recnos.push_back(r);
            lines.push_back(l);
        }
    for (int i = 0; i < 5; ++i) recnos.push_back(0);
    EXPECT_EQ(rows_of(*g, 25), recnos);
    // Compared for the 20 filled rows only; the five rows behind the data have no line to check.
    EXPECT_EQ(marks_of(*g, 20), lines);

    // Single steps: inside a record only the line changes.
    s->GOTO(1);
    g->ROWPOS = 2;
    EXPECT_EQ(g->DEFSKIPPER(1, Usual(1)), 1);
    EXPECT_EQ(s->RECNO(), 1);
    EXPECT_EQ(g->WBLOCKCNT, 3);
    g->ROWPOS = 5;
    EXPECT_EQ(g->DEFSKIPPER(1, Usual(1)), 1);
    EXPECT_EQ(s->RECNO(), 2);
    EXPECT_EQ(g->WBLOCKCNT, 1);
    // The server still stands on record 2 from the step before, and row 6 is its first line. One
    // step up must land on the last line of record 1, not on its first.
    g->ROWPOS = 6;
    EXPECT_EQ(g->DEFSKIPPER(-1, Usual(1)), -1);
    EXPECT_EQ(s->RECNO(), 1);
    EXPECT_EQ(g->WBLOCKCNT, 5);
    // Past the last line of the last record the data ends.
    s->GOTO(4);
    g->ROWPOS = 20;
    EXPECT_EQ(g->DEFSKIPPER(1, Usual(1)), 0);
    EXPECT_EQ(s->RECNO(), 4);
    // A page move counts lines: from line 1 of record 1, seven lines on is line 3 of record 2.
    s->GOTO(1);
    g->ROWPOS = 1;
    EXPECT_EQ(g->DEFSKIPPER(7), 7);
    EXPECT_EQ(s->RECNO(), 2);
    EXPECT_EQ(g->WBLOCKCNT, 3);
    g->ROWPOS = 1;
    g->AROWMARK[0] = 3;
    EXPECT_EQ(g->DEFSKIPPER(-7), -7);
    EXPECT_EQ(s->RECNO(), 1);
    EXPECT_EQ(g->WBLOCKCNT, 1);
}

TEST_F(GridLines, MultiFieldGridScrollsLineByLine) {
    std::vector<Array> recs;
    for (int i = 1; i <= 4; ++i) recs.push_back({Usual(i)});
    auto s = table("A.DBF", Array{Usual(Array{"NR", "N", 3, 0})}, recs);
    auto g = shown<MFIELD_TBCWIN>(7, [&](MFIELD_TBCWIN& x) {
        // AMFIELD2 stays unset, so a record takes three lines and seven rows end with the first
        // line of record 3.
        x.AMFIELD1 = Array{Usual(1), Usual(2), Usual(3)};
        x.USE(Usual(s));
        x.BUILDCOLUMNS();
    });
    EXPECT_EQ(rows_of(*g, 7), (std::vector<long>{1, 1, 1, 2, 2, 2, 3}));
    // Six steps reach the bottom row; the other two scroll the grid by one line each.
    for (int i = 0; i < 8; ++i) {
        send(*g, "_DOWN");
        settle(*g);
    }
    // Two lines scrolled in at the bottom: lines 2 and 3 of record 3.
    EXPECT_EQ(g->ROWPOS, 7);
    EXPECT_EQ(rows_of(*g, 7), (std::vector<long>{1, 2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(marks_of(*g, 7), (std::vector<long>{3, 1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(s->RECNO(), 3);
}

TEST_F(GridLines, RelationGridGivesEveryParentItsChildren) {
    family();
    auto g = shown<REL_TBCWIN>(8, [&](REL_TBCWIN& x) {
        relate(x);
        x.USE(Usual(parents));
        x.BUILDCOLUMNS();
        EXPECT_EQ(x.CHLASTREC, 0);
    });
    // P1 takes three rows for its children and P3 two. P2 has none and still gets one row, so six
    // rows are filled and two stay empty.
    EXPECT_EQ(rows_of(*g, 8), (std::vector<long>{1, 1, 1, 2, 3, 3, 0, 0}));
    EXPECT_EQ(marks_of(*g, 6), (std::vector<long>{1, 2, 3, 1, 1, 2}));

    send(*g, "_DOWN");
    settle(*g);
    EXPECT_EQ(parents->RECNO(), 1);
    EXPECT_EQ(children->RECNO(), 3);   // P1's second child
    // Rows 3, 4 and 5: the last child of P1, the single row of P2 and the first child of P3.
    for (int i = 0; i < 3; ++i) {
        send(*g, "_DOWN");
        settle(*g);
    }
    EXPECT_EQ(g->ROWPOS, 5);
    EXPECT_EQ(parents->RECNO(), 3);
    EXPECT_EQ(children->RECNO(), 1);   // P3's first child

    // One step up from the first line of P2 arrives at P1's third line.
    parents->GOTO(2);
    // Row 4 is the only row of P2. Stepping up has to find out how many rows P1 has before it can
    // land on the last one, hence CHLASTREC 3.
    g->ROWPOS = 4;
    EXPECT_EQ(g->DEFSKIPPER(-1, Usual(1)), -1);
    EXPECT_EQ(parents->RECNO(), 1);
    EXPECT_EQ(g->WBLOCKCNT, 3);
    EXPECT_EQ(g->CHLASTREC, 3);

    // A found key whose first record does not compare: no children, one row.
    g->BCOMPARE = Usual(CodeBlock([](const Array&) { return Usual(false); }));
    EXPECT_EQ(g->CHRECCOUNT(), 0);
    EXPECT_EQ(g->CHLASTREC, 1);
    // P2 with the real comparison back in place: here the key itself is not found, and the outcome
    // is the same single row.
    parents->GOTO(2);
    relate(*g);
    EXPECT_EQ(g->CHRECCOUNT(), 0);
    EXPECT_EQ(g->CHLASTREC, 1);

    g->DESTROY();
    EXPECT_FALSE(children->USED());
}

TEST_F(GridLines, RelationGridWithoutARelationShowsOneRowPerParent) {
    family();
    // Kept to show at the end that a grid without a relation leaves the child server where it was.
    const long child_at = children->RECNO();
    auto g = shown<REL_TBCWIN>(5, [&](REL_TBCWIN& x) {
        x.USE(Usual(parents));
        x.BUILDCOLUMNS();
    });
    EXPECT_EQ(rows_of(*g, 5), (std::vector<long>{1, 2, 3, 0, 0}));
    EXPECT_EQ(g->CHLASTREC, 1);
    EXPECT_EQ(g->CHRECCOUNT(), 0);
    send(*g, "_DOWN");
    settle(*g);
    EXPECT_EQ(parents->RECNO(), 2);
    send(*g, "GOBOTTOM");
    settle(*g);
    EXPECT_EQ(parents->RECNO(), 3);
    EXPECT_EQ(children->RECNO(), child_at);
}

TEST_F(GridLines, GridClassesByName) {
    for (const char* cls : {"MFIELD_TBCWIN", "REL_TBCWIN", "A2DB_TBCWIN"}) {
        // By name the position and the size are passed as arrays of two numbers, not as POINT and
        // DIMENSION.
        ObjectPtr g = create_instance(cls, {Usual(form), Usual(100), Usual(Array{Usual(0), Usual(0)}),
                                            Usual(Array{Usual(200), Usual(100)})});
        ASSERT_TRUE(g) << cls;
        EXPECT_TRUE(g->is_instance_of("TBROWSECONTROL")) << cls;
        // The multi-field grid is probed through its line count, the other two through
        // SETRELATION, which must return an object even for NIL.
        if (std::string(cls) == "MFIELD_TBCWIN") EXPECT_EQ(ivar_get(*g, "WMAXMFIELDS").integer(), 0);
        else EXPECT_TRUE(send(*g, "SETRELATION", {Usual()}).is_object()) << cls;
        send(*g, "DESTROY");
    }
}

class BrowseWindow : public ::testing::Test {
protected:
    void SetUp() override {
        register_form_classes();
        register_grid_classes();
    }
    static void settle(BASETBROWSE& g) {
        for (int i = 0; i < 500; ++i) {
            QApplication::processEvents();
            if (g.STABLE() && g.ACALLBUFFER.empty() && !g.has_update_region()) return;
        }
    }
    kvtest::TempDir dir;
};

TEST_F(BrowseWindow, ItsGridFillsTheWindowAndFollowsItsSize) {
    const std::string path = (dir / "A.DBF").string();
    ASSERT_TRUE(DBCREATE(path, Array{Usual(Array{"NAME", "C", 10, 0})}, "DBFCDX"));
    auto s = std::make_shared<DBSERVER>(Usual(path), Usual(true), Usual(false), Usual("DBFCDX"));
    // 40 records, so that there are further rows to show when the window grows.
    for (int i = 0; i < 40; ++i) {
        s->APPEND();
        s->FIELDPUT(Usual(1L), Usual("N" + std::to_string(i)));
    }
    s->COMMIT();
    s->UNLOCK();
    // Appending leaves the server on the last record; the grid is to start at the first.
    s->GOTOP();

    auto w = make_browse_window<TBROWSEWIN>(nullptr);
    EXPECT_EQ(w->CAPTION(), "AppDataWindow Caption");
    ASSERT_TRUE(w->HYPERLABEL());
    EXPECT_EQ(w->HYPERLABEL()->NAMESYM(), Symbol("FMTBROWSEWIN"));
    EXPECT_EQ(w->HYPERLABEL()->CAPTION(), "AppDataWindow Caption");
    auto g = w->OTBC;
    ASSERT_TRUE(g);
    EXPECT_EQ(g->CONTROLID(), 100u);
    EXPECT_EQ(g->NAMESYM(), Symbol("TBC"));
    // One resize row: anchored at the bottom left, stretched.
    ASSERT_EQ(w->ARESIZECTRL->size(), 1u);
    const Array& row = *(*w->ARESIZECTRL)[0].array();
    EXPECT_EQ(row[0].object(), ObjectPtr(g));
    EXPECT_EQ(row[3].integer(), 1);
    EXPECT_TRUE(row[4].logic());
    // The grid takes the template's place: its margins are a few pixels.
    const QRect inner = g->HANDLE()->geometry();
    const QRect canvas = w->canvas()->rect();
    EXPECT_GT(inner.width(), canvas.width() * 9 / 10);
    EXPECT_GT(inner.height(), canvas.height() * 8 / 10);

    g->USE(Usual(s));
    g->BUILDCOLUMNS();
    w->SHOW();
    settle(*g);
    const long rows = g->ROWCOUNT;
    EXPECT_GT(rows, 3);
    QWidget* top = w->HANDLE();
    top->resize(top->width(), top->height() + 200);
    QApplication::processEvents();
    settle(*g);
    // 200 pixels more must bring more than five further rows.
    EXPECT_GT(g->ROWCOUNT, rows + 5);
    // The index counts from 0, so this is the first row added by the growth. It must continue with
    // the next record.
    EXPECT_EQ(g->AROWREC[static_cast<std::size_t>(rows)], rows + 1);

    w->DESTROY();
    EXPECT_FALSE(s->USED());
}

TEST_F(BrowseWindow, ByNameWithItsConstructorArguments) {
    ObjectPtr w = create_instance("TBROWSEWIN", {Usual()});
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->is_instance_of("FMTBROWSEWIN"));
    EXPECT_TRUE(w->is_instance_of("APPDATAWINDOW"));
    EXPECT_TRUE(ivar_get(*w, "OTBC").is_object());
    send(*w, "DESTROY");

    // Records what the two hooks receive. A virtual call from the base constructor would not reach
    // these overrides, so they have to be called once the object is complete.
    struct Hooked : FMTBROWSEWIN {
        using FMTBROWSEWIN::FMTBROWSEWIN;
        void PREINIT(const Usual& o, const Usual& a, const Usual& b) override { pre = {o, a, b}; grid_then = OTBC != nullptr; }
        void POSTINIT(const Usual& o, const Usual& a, const Usual& b) override { post = {o, a, b}; }
        Array pre, post;
        // Starts as true, so the check below also fails if PREINIT is never called.
        bool grid_then = true;
    };
    auto h = make_browse_window<Hooked>(nullptr, Usual(7), Usual("x"));
    EXPECT_EQ(h->pre, (Array{Usual(), Usual(7), Usual("x")}));
    EXPECT_EQ(h->post, h->pre);
    EXPECT_FALSE(h->grid_then);
    h->DESTROY();
}

TEST(BrowseWindowTool, ShowsTheCaptionAndTheRows) {
    kvtest::TempDir t;
    const std::string art = kvtest::make_demo_table(t.path(), "ART_REFV.DBF");
    ASSERT_FALSE(art.empty());
    auto r = kvtest::run(std::string(KV_KVTOOL) + " browse " + art + " --window --rows 5 2>/dev/null");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // rfind with position 0 tests for a prefix; whatever the tool prints after these lines is left
    // open.
    EXPECT_EQ(r.out.rfind("caption: \"AppDataWindow Caption\"\nrows: 1 2 3 4 5\nrowpos: 1\n", 0), 0u) << r.out;
    auto plain = kvtest::run(std::string(KV_KVTOOL) + " browse " + art + " --rows 5 2>/dev/null");
    EXPECT_EQ(plain.out.rfind("rows: 1 2 3 4 5\n", 0), 0u) << plain.out;
}

} // namespace
