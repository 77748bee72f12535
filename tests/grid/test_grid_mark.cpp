// The marking grid: the mark column, the mark list in its three modes,
// marking by Space, by a click into the mark column and by Return on a
// dialog, and the text and picture marks.
#include <QApplication>
#include <QKeyEvent>

#include "grid/gridmouse.h"
#include "grid/mark_tbcwin.h"
#include "grid_fixture.h"
#include "platform/gui/dialogwindow.h"

using namespace kv;
using kvtest::GridTest;

namespace {

// One row of a table structure: a character field six wide with no decimals. The longest test
// value, "n10", needs three.
Array field(const char* name) { return {Usual(name), Usual("C"), Usual(6L), Usual(0L)}; }

// Copies AMARK in list order, so one comparison checks both which records are marked and the order
// of marking.
std::vector<long> marks(const MARK_TBCWIN& g) {
    std::vector<long> out;
    for (const Usual& v : g.AMARK) out.push_back(static_cast<long>(v.integer()));
    return out;
}

class GridMarkTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        form->SIZE(DIMENSION{500, 400});
        if (QWidget* c = form->canvas()) c->setMinimumSize(480, 330);
        std::vector<Array> recs;
        for (int i = 1; i <= 10; ++i) recs.push_back({Usual("n" + std::to_string(i)), Usual("v" + std::to_string(i))});
        server = table("MARK.DBF", {field("NAME"), field("WERT")}, recs);
    }
    // A marking grid over the table on a window, set up by the callback before its first paint.
    std::shared_ptr<MARK_TBCWIN> grid(WINDOW* owner, const std::function<void(MARK_TBCWIN&)>& before = {}) {
        auto g = make_grid<MARK_TBCWIN>(owner, 100, POINT{10, 10}, DIMENSION{400, 300});
        g->USE(Usual(ObjectPtr(server)), Usual(false));
        if (before) before(*g);
        show_focused(*owner, *g);
        return g;
    }
    static void key(BASETBROWSE& g, int k, const char* text) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(g.HANDLE(), &press);
        // HANDLE is asked again because the press may have ended the dialog, as in mode one, and
        // the release is sent only while there is still a widget to take it.
        if (g.HANDLE()) {
            QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString::fromLatin1(text));
            QApplication::sendEvent(g.HANDLE(), &release);
        }
        settle(g);
    }
    static void click(BASETBROWSE& g, long row, long place) {
        POINT at;
        // A failed ASSERT returns from this helper only. The test is marked as failed but runs on
        // without the click.
        ASSERT_TRUE(grid_cell_point(g, row, place, at));
        grid_mouse(g, GridMouse::Click, at);
        settle(g);
    }
    // Rows count from 1 and AVALUE from 0. A cell whose first element is not a string, such as a
    // picture mark, gives "?", so the comparison fails readably.
    static std::string cell_text(const BASETBROWSE& g, long column, long row) {
        const Usual& v = g.GETCOLUMN(column)->AVALUE[static_cast<std::size_t>(row - 1)];
        return v.is_array() && (*v.array())[0].is_string() ? (*v.array())[0].str() : std::string("?");
    }
    std::shared_ptr<DBSERVER> server;
};

} // namespace

TEST_F(GridMarkTest, TheMarkColumnIsAFrozenFirstColumnTheCursorNeverEnters) {
    auto g = grid(form.get());
    EXPECT_FALSE(g->LMARKCOLPENDING);
    // The mark column plus the two fields NAME and WERT.
    ASSERT_EQ(g->COLCOUNT, 3);
    EXPECT_EQ(g->GETCOLUMN(1)->NAMESYM().name(), "M");
    EXPECT_FALSE(g->GETCOLUMN(1)->LSYSWRITE);
    EXPECT_EQ(g->FREEZE, 1);
    EXPECT_TRUE(g->DISABLEFREEZE);
    EXPECT_EQ(g->COLPOS, 2);
    // A list without marks holds a single 0 and is not empty.
    EXPECT_EQ(marks(*g), (std::vector<long>{0}));
    key(*g, Qt::Key_Home, "");
    key(*g, Qt::Key_Left, "");
    EXPECT_EQ(g->COLPOS, 2);
    // Each row's picture kept for the draw step: unmarked everywhere.
    const Usual& kept = g->GETCOLUMN(1)->AVALUE[0];
    ASSERT_TRUE(kept.is_array());
    // Compares object identity: the cell must hold the grid's own picture, not an equal copy.
    EXPECT_EQ((*kept.array())[0].object(), g->BMPUNCHECKED());
}

TEST_F(GridMarkTest, SpaceMarksInOrderAndMovesDown) {
    auto g = grid(form.get());
    key(*g, Qt::Key_Space, " ");
    key(*g, Qt::Key_Space, " ");
    // Each Space marks the current record and steps down: record 1, then record 2, which leaves
    // the cursor on row 3.
    EXPECT_EQ(marks(*g), (std::vector<long>{1, 2}));
    EXPECT_EQ(g->ROWPOS, 3);
    EXPECT_TRUE((*g->GETCOLUMN(1)->AVALUE[0].array())[0].object() == g->BMPCHECKED());
    // Back on record 1: Space takes its mark away.
    click(*g, 1, 2);
    EXPECT_EQ(server->RECNO(), 1);
    key(*g, Qt::Key_Space, " ");
    EXPECT_EQ(marks(*g), (std::vector<long>{2}));
    EXPECT_EQ(g->ROWPOS, 2);
    // Space also steps down when it takes a mark away, so the cursor now stands on record 2, which
    // is still marked.
    EXPECT_TRUE(g->ISRECMARKED());
    // The last mark taken away leaves the placeholder; the answer is still 1.
    EXPECT_EQ(g->MARKREC(Usual(false)), 1);
    EXPECT_EQ(marks(*g), (std::vector<long>{0}));
    // Called with false, MARKREC leaves the cursor where it is, whereas Space would have gone on
    // to row 3.
    EXPECT_EQ(g->ROWPOS, 2);
    EXPECT_FALSE(g->ISRECMARKED());
}

TEST_F(GridMarkTest, AClickIntoTheMarkColumnMovesThereAndToggles) {
    auto g = grid(form.get());
    // Leaves the starting column 2 first. Otherwise the COLPOS check below could not tell a kept
    // column from a reset one.
    key(*g, Qt::Key_Right, "");
    const long col = g->COLPOS;
    ASSERT_EQ(col, 3);
    click(*g, 5, 1);
    EXPECT_EQ(g->ROWPOS, 5);
    EXPECT_EQ(g->COLPOS, col);
    EXPECT_EQ(server->RECNO(), 5);
    EXPECT_EQ(marks(*g), (std::vector<long>{5}));
    // Again on the current row: the mark goes, the cursor stays.
    click(*g, 5, 1);
    EXPECT_EQ(marks(*g), (std::vector<long>{0}));
    EXPECT_EQ(g->ROWPOS, 5);
    // An owner key handler replaces the marking handler; the mark column still toggles.
    g->KEYEVENTBLOCK = Usual(CodeBlock([](const Array&) { return Usual(1L); }));
    key(*g, Qt::Key_Space, " ");
    EXPECT_EQ(marks(*g), (std::vector<long>{0}));
    click(*g, 2, 1);
    EXPECT_EQ(marks(*g), (std::vector<long>{2}));
}

TEST_F(GridMarkTest, TextMarksAndTheFirstMarkWhereTheGridStarts) {
    auto g = grid(form.get(), [](MARK_TBCWIN& m) {
        m.CECKASBMP(Usual(false));
        m.AMARK = {Usual(4L), Usual(6L)};
    });
    EXPECT_TRUE(g->GETCOLUMN(1)->LSYSWRITE);
    // The first mark in the list, record 4, decides where the grid starts and becomes its top row.
    EXPECT_EQ(server->RECNO(), 4);
    ASSERT_EQ(g->AROWREC[0], 4);
    // Rows 1 to 3 show records 4 to 6, so with marks on 4 and 6 only the middle row is blank.
    EXPECT_EQ(cell_text(*g, 1, 1), " >> ");
    EXPECT_EQ(cell_text(*g, 1, 2), "   ");
    EXPECT_EQ(cell_text(*g, 1, 3), " >> ");
}

TEST_F(GridMarkTest, ModeOneOnADialogChoosesTheMarkedRow) {
    struct Case {
        const char* name;
        int key;
        const char* text;
    } const cases[] = {{"Space on the marked row", Qt::Key_Space, " "}, {"Return", Qt::Key_Return, "\r"}};
    // Both passes share the fixture's one server, and the second still expects its mark on record
    // 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dlg = std::make_shared<DIALOGWINDOW>(nullptr, "", false);
        dlg->SIZE(DIMENSION{460, 360});
        auto g = grid(dlg.get(), [](MARK_TBCWIN& m) { m.MARKMODE(Usual(1L)); });
        EXPECT_EQ(marks(*g), (std::vector<long>{1}));
        // In mode one a marked row cannot be unmarked: MARKREC answers 2 and the mark stays.
        EXPECT_EQ(g->MARKREC(), 2);
        EXPECT_EQ(marks(*g), (std::vector<long>{1}));
        // Place 2 is a data column, so this click only moves the cursor. The MARKREC after it
        // brings the mark along, replacing 1 by 3.
        click(*g, 3, 2);
        EXPECT_EQ(g->MARKREC(), 1);
        settle(*g);
        EXPECT_EQ(marks(*g), (std::vector<long>{3}));
        EXPECT_EQ(g->ROWPOS, 3);
        // Marking alone does not end the dialog; only the key below sets the result and closes it.
        EXPECT_EQ(dlg->RESULT(), 0);
        key(*g, c.key, c.text);
        EXPECT_EQ(dlg->RESULT(), 1);
        EXPECT_FALSE(dlg->is_open());
        dlg->DESTROY();
    }
}

TEST_F(GridMarkTest, ModeTwoTakesTheSingleMarkAway) {
    auto g = grid(form.get(), [](MARK_TBCWIN& m) { m.MARKMODE(Usual(2L)); });
    // Unlike mode one, this mode starts with no record marked.
    EXPECT_EQ(marks(*g), (std::vector<long>{0}));
    EXPECT_EQ(g->MARKREC(), 1);
    // The second call on the same record takes the mark away and answers 0, which puts the
    // placeholder back.
    EXPECT_EQ(g->MARKREC(), 0);
    EXPECT_EQ(marks(*g), (std::vector<long>{0}));
    // 7 is not accepted as a mode: the call answers the mode in force, and the next line shows
    // that it stayed 2.
    EXPECT_EQ(g->MARKMODE(Usual(7L)), 2);
    EXPECT_EQ(g->MARKMODE(), 2);
}
