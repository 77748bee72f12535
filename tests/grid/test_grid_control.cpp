// The grid control on a form: its source, its columns, showing and
// destroying, and the messages it answers itself.
#include <QApplication>
#include <QWidget>

#include "grid_fixture.h"
#include "platform/gui/singlelineedit.h"
#include "platform/xbase/sqlselect.h"
#include "support/keys.h"

using namespace kv;

namespace {

using kvtest::GridTest;

// Each entry is a field's name, type, length and decimals: a character, a numeric and a memo
// field.
Array name_nr_txt() { return Array{Array{"NAME", "C", 10, 0}, Array{"NR", "N", 5, 0}, Array{"TXT", "M", 10, 0}}; }

// An SQL select over rows held in memory; with_recno decides whether it has record numbers.
class RowSelect : public SQLSELECT {
public:
    // At least one row is needed, since FIELDGET past the end takes its length from the first.
    RowSelect(std::vector<std::string> rows, bool with_recno) : rows_(std::move(rows)), recno_(with_recno) {}
    // Without record numbers the answer is an empty value, and from that the grid tells kind 3
    // from kind 2.
    Usual RECNO() const override { return recno_ ? Usual(static_cast<long>(pos_)) : Usual(); }
    // Moves relative to the current row and stops at the ends. With two rows, a skip of 2 from row
    // 1 would give 3, so the position becomes 3, one past the last row, EOF_ holds and the result
    // is false. Before the first row it stays on 1 and also returns false.
    bool SKIP(long n) override {
        pos_ += n;
        if (pos_ < 1) { pos_ = 1; return false; }
        if (pos_ > static_cast<long>(rows_.size())) { pos_ = static_cast<long>(rows_.size()) + 1; return false; }
        return true;
    }
    bool GOTOP() override { pos_ = 1; return true; }
    bool GOBOTTOM() override { pos_ = static_cast<long>(rows_.size()); return true; }
    long RECCOUNT() override { return static_cast<long>(rows_.size()); }
    bool EOF_() const override { return pos_ > static_cast<long>(rows_.size()); }
    bool BOF() const override { return pos_ < 1; }
    // Positions count from 1, the vector from 0. Past the end it answers with x characters, so
    // blanks read there can only have been made by the grid.
    Usual FIELDGET(const Usual&) override { return EOF_() ? Usual(std::string(rows_[0].size(), 'x')) : Usual(rows_[static_cast<std::size_t>(pos_ - 1)]); }

private:
    std::vector<std::string> rows_;
    bool recno_;
    long pos_ = 1;
};

// Compares addresses: it asks for this very object, not for an equal one.
bool among_clients(const DATASERVER& s, const Object& o) {
    for (const Usual& c : s.CLIENTS())
        if (c.object().get() == &o) return true;
    return false;
}

TEST_F(GridTest, SourceKinds) {
    auto s = table("A.DBF", name_nr_txt(), {{Usual("Amsel"), Usual(1)}});
    auto g = make();
    g->USE(Usual(s));
    EXPECT_EQ(g->SERVERTYPE(), 1);
    EXPECT_TRUE(among_clients(*s, *g));
    EXPECT_EQ(g->SERVER().object(), s);
    // The third argument asks for a kind. 3 is taken, while 4 falls back to 1, the kind the table
    // gets without it.
    g->USE(Usual(s), Usual(), Usual(3));
    EXPECT_EQ(g->SERVERTYPE(), 3);
    g->USE(Usual(s), Usual(), Usual(4));
    EXPECT_EQ(g->SERVERTYPE(), 1);

    auto a = make(101);
    Usual rows(Array{Usual("x"), Usual("y")});
    a->USE(rows);
    EXPECT_EQ(a->SERVERTYPE(), 0);
    EXPECT_EQ(a->SERVER().array(), rows.array());

    // Kinds 2 and 3 by the select's record numbers; their blocks get the column too.
    for (bool with_recno : {true, false}) {
        auto q = std::make_shared<RowSelect>(std::vector<std::string>{"abc", "def"}, with_recno);
        auto sg = make(102 + (with_recno ? 0 : 1));
        sg->USE(Usual(q));
        EXPECT_EQ(sg->SERVERTYPE(), with_recno ? 2 : 3);
        Array seen;
        auto col = std::make_shared<TBCOLUMN>(Usual("Q"), Usual(CodeBlock([&](const Array& args) {
                                                  seen = args;
                                                  return Usual("block");
                                              })));
        sg->ADDCOLUMN(col);
        EXPECT_EQ(col->WSRVTYPE, with_recno ? 2 : 3);
        // The block has already run when ADDCOLUMN returns, and the arguments it got are in seen.
        EXPECT_EQ(seen.size(), 3u);
        auto plain = std::make_shared<TBCOLUMN>(Usual("P"), Usual(), Usual(q), Usual(1));
        // The second argument is an offset from the current row, and the select returns to that
        // row afterwards. From row 1, offset 1 reads the second row, offset 0 the first again, and
        // offset 2 runs past the end and gives blanks of the field's three characters.
        EXPECT_EQ(sg->READSERVER(*plain, 1, Usual(false)).str(), "def");
        EXPECT_EQ(sg->READSERVER(*plain, 0, Usual(false)).str(), "abc");   // skipped back
        EXPECT_EQ(sg->READSERVER(*plain, 2, Usual(false)).str(), "   ");   // past the end: blanks
    }
}

TEST_F(GridTest, ReadingCells) {
    auto s = table("B.DBF",
                   Array{Array{"NAME", "C", 5, 0}, Array{"NR", "N", 5, 0}, Array{"TAG", "D", 8, 0}, Array{"TXT", "M", 10, 0}},
                   {{Usual("amsel"), Usual(7), Usual(Date::from_ymd(2024, 5, 1)), Usual("long memo text")}});
    auto g = make();
    g->USE(Usual(s));
    g->BUILDCOLUMNS();
    ASSERT_EQ(g->COLCOUNT, 4);
    EXPECT_TRUE(g->GETCOLUMN(4)->ISMEMO);
    EXPECT_EQ(g->READSERVER(*g->GETCOLUMN(4), 0, Usual(true)).str(), " <Memo> ");

    // Leaves the table without a current record. Each column must then give the empty value of its
    // own type: five blanks for the name, 0 for the number, an empty date.
    s->GOTO(0);
    EXPECT_EQ(g->READSERVER(*g->GETCOLUMN(1), 0, Usual(true)).str(), "     ");
    EXPECT_EQ(g->READSERVER(*g->GETCOLUMN(2), 0, Usual(true)), Usual(0));
    EXPECT_TRUE(g->READSERVER(*g->GETCOLUMN(3), 0, Usual(true)).date().empty());
    // Back to a real record, as the columns below read its values.
    s->GOTOP();

    auto value = [](const char* text) { return Usual(CodeBlock([text](const Array&) { return Usual(text); })); };
    auto lower = std::make_shared<TBCOLUMN>(Usual("L"), value("ABC"), Usual(), Usual(), Usual(), Usual(), Usual(), Usual("@?"));
    auto upper = std::make_shared<TBCOLUMN>(Usual("U"), value("abc"), Usual(), Usual(), Usual(), Usual(), Usual(), Usual("@!"));
    // The column type comes from the picture, and READSERVER changes the case of the block's value
    // by it.
    EXPECT_EQ(lower->COLTYPE(), 2);
    EXPECT_EQ(upper->COLTYPE(), 3);
    g->ADDCOLUMN(lower);
    g->ADDCOLUMN(upper);
    EXPECT_EQ(g->READSERVER(*lower, 0, Usual(true)).str(), "abc");
    EXPECT_EQ(g->READSERVER(*upper, 0, Usual(true)).str(), "ABC");

    // The exclamation mark raises the first letter and each X lets a character through, so amsel
    // reads as Amsel.
    s->FIELDSPEC(Usual(1))->PICTURE("!XXXX");
    auto formatted = std::make_shared<TBCOLUMN>(Usual("F"), Usual(), Usual(s), Usual(1), Usual(), Usual(), Usual(true));
    g->ADDCOLUMN(formatted);
    EXPECT_EQ(g->READSERVER(*formatted, 0, Usual(true)).str(), "Amsel");
    EXPECT_EQ(g->CURRENTCELLVALUE(Usual(g->COLCOUNT)).str(), "amsel");   // raw, without the picture
}

TEST_F(GridTest, SubformPlacesTheGridRectangleInsideTheCanvas) {
    auto g = kv::make_grid<TBROWSECONTROL>(form.get(), 100, POINT{0, 0}, DIMENSION{200, 300});
    // The rectangle is given from the top left but kept with the origin at the bottom. With a
    // canvas of 200 by 300, the top is 300 - 20 = 280, the bottom 280 - 50 = 230 and the right
    // edge 10 + 100 = 110. The inner area lies 3 pixels further in on each side. The margins are
    // the distances to the canvas edges, on the right 200 - 110 = 90.
    g->SUBFORM(10, 20, 100, 50, Usual(false));
    EXPECT_EQ(g->AGRIDAREA, (std::array<long, 4>{10, 280, 110, 230}));
    EXPECT_EQ((std::array<long, 4>{g->NLEFT, g->NTOP, g->NRIGHT, g->NBOTTOM}), (std::array<long, 4>{13, 277, 107, 233}));
    EXPECT_EQ(g->ASUBFORMMARGIN, (std::array<long, 4>{10, 20, 90, 230}));
    EXPECT_TRUE(g->L3D);
}

TEST_F(GridTest, ColumnsFromTheTableStructure) {
    auto s = table("C.DBF", name_nr_txt(), {{Usual("Amsel"), Usual(1)}});
    auto listed = make();
    // With false the grid does not close the table when it goes, so the three grids here can share
    // one.
    listed->USE(Usual(s), Usual(false));
    // Blanks after the comma and the case of the names do not matter.
    listed->SETFIELDS(Usual("name, nr"));
    listed->BUILDCOLUMNS();
    ASSERT_EQ(listed->COLCOUNT, 2);
    EXPECT_EQ(listed->GETCOLUMN(1)->FIELDNAME, "NAME");
    EXPECT_EQ(listed->GETCOLUMN(2)->FIELDNAME, "NR");
    // A field list without headers gives empty headings, just the blank on either side.
    // GETCOLUMNPOS searches the headings, so it does not find NAME and returns 0.
    EXPECT_EQ(listed->GETCOLUMN(1)->HEADING().str(), "  ");
    EXPECT_EQ(listed->GETCOLUMNPOS(Usual("NAME")), 0);

    auto all = make(101);
    all->USE(Usual(s), Usual(false));
    all->BUILDCOLUMNS();
    ASSERT_EQ(all->COLCOUNT, 3);
    EXPECT_EQ(all->GETCOLUMN(1)->HEADING().str(), " NAME ");
    EXPECT_EQ(all->GETCOLUMN(2)->HEADING().str(), " NR ");
    EXPECT_EQ(all->GETCOLUMN(3)->HEADING().str(), " TXT ");
    EXPECT_EQ(all->GETCOLUMNPOS(Usual("name")), 1);
    EXPECT_TRUE(all->GETCOLUMN(3)->ISMEMO);
    EXPECT_EQ(all->BUILDCOLUMNS().size(), 3u);   // built once

    auto titled = make(102);
    titled->USE(Usual(s), Usual(false));
    titled->SETFIELDS(Usual("name, nr"));
    // Headers belong to the fields by position, and the second column is then found as Nummer
    // although its field is NR.
    titled->SETHEADERS(Usual("Name , Nummer"));
    titled->BUILDCOLUMNS();
    ASSERT_EQ(titled->COLCOUNT, 2);
    EXPECT_EQ(titled->GETCOLUMN(1)->HEADING().str(), " Name ");
    EXPECT_EQ(titled->GETCOLUMN(2)->HEADING().str(), " Nummer ");
    EXPECT_EQ(titled->GETCOLUMNPOS(Usual("nummer")), 2);

    // Without a source nothing is built.
    auto none = make(103);
    none->SETFIELDS(Usual("name"));
    EXPECT_TRUE(none->BUILDCOLUMNS().empty());
}

TEST_F(GridTest, ColumnWidthsPositionsAndStyles) {
    auto g = make();
    g->USE(Usual(Array{}));
    auto value = [](const char* text) { return Usual(CodeBlock([text](const Array&) { return Usual(text); })); };
    auto short_heading = std::make_shared<TBCOLUMN>(Usual("Ab"), value("12345"));
    g->ADDCOLUMN(short_heading);
    // ADDCOLUMN takes the longer of the value and the heading with its two blanks: 5 against 2 + 2
    // here, 2 against 9 + 2 = 11 for the next column.
    EXPECT_EQ(short_heading->CHARCOUNT, 5);
    auto long_heading = std::make_shared<TBCOLUMN>(Usual("Bezeichng"), value("ab"));
    g->ADDCOLUMN(long_heading);
    EXPECT_EQ(long_heading->CHARCOUNT, 11);
    auto inserted = std::make_shared<TBCOLUMN>(Usual("Bezeichng"), value("ab"));
    g->INSCOLUMN(1, inserted);
    // INSCOLUMN counts the same heading without the two blanks.
    EXPECT_EQ(inserted->CHARCOUNT, 9);
    EXPECT_EQ(g->GETCOLUMN(1), inserted);
    auto preset = std::make_shared<TBCOLUMN>(Usual("X"), value("abcdef"));
    preset->CHARCOUNT = 2;
    g->ADDCOLUMN(preset);
    // A count set beforehand is kept, even though the value has six characters.
    EXPECT_EQ(preset->CHARCOUNT, 2);

    for (const char* n : {"C5", "C6"}) g->ADDCOLUMN(std::make_shared<TBCOLUMN>(Usual(n), value("x")));
    ASSERT_EQ(g->COLCOUNT, 6);
    g->FREEZE = 1;
    g->LEFTVISIBLE = 4;
    // The place on screen, not in the list: the frozen column 1 takes place 1, columns 4, 5 and 6
    // follow as 2, 3 and 4. Of the two columns with the same heading the first is found.
    EXPECT_EQ(g->GETRELCOLUMNPOS(Usual("C6")), 4);
    EXPECT_EQ(g->GETRELCOLUMNPOS(Usual("Bezeichng")), 1);

    TBCOLUMN& c = *short_heading;
    // Styles count from 1 and ASTYLE from 0. Setting style 4 also sets the first entry, and
    // switching style 1 off clears both.
    c.SETSTYLE(Usual(4), Usual(true));
    EXPECT_TRUE(c.ASTYLE[3]);
    EXPECT_TRUE(c.ASTYLE[0]);
    c.SETSTYLE(Usual(1), Usual(false));
    EXPECT_FALSE(c.ASTYLE[0]);
    EXPECT_FALSE(c.ASTYLE[3]);
    const auto before = c.ASTYLE;
    for (long bad : {0L, 5L, -1L}) c.SETSTYLE(Usual(bad), Usual(true));
    EXPECT_EQ(c.ASTYLE, before);

    // Places outside the list change nothing.
    const auto columns = g->ACOLUMNS;
    g->SETCOLUMN(0, preset);
    g->SETCOLUMN(7, preset);
    g->DELCOLUMN(0);
    g->DELCOLUMN(7);
    g->INSCOLUMN(9, preset);
    EXPECT_EQ(g->ACOLUMNS, columns);
    EXPECT_EQ(g->COLCOUNT, 6);
    EXPECT_EQ(g->GETCOLUMN(-1), nullptr);
    EXPECT_EQ(g->GETCOLUMN(0), nullptr);
    EXPECT_EQ(g->GETCOLUMN(7), nullptr);
    // The later columns move up, so the former second column is now the first.
    g->DELCOLUMN(1);
    EXPECT_EQ(g->COLCOUNT, 5);
    EXPECT_EQ(g->GETCOLUMN(1), short_heading);
}

TEST_F(GridTest, ShowWaitsForTheSource) {
    form->SHOW();
    auto g = make();
    ASSERT_TRUE(g->HANDLE());
    g->SHOW();
    // Without a source SHOW is only noted down, and USE makes up for it. An empty table is enough.
    EXPECT_TRUE(g->LSHOWDEFERRED);
    EXPECT_TRUE(g->HANDLE()->isHidden());
    auto s = table("D.DBF", name_nr_txt(), {});
    g->USE(Usual(s));
    EXPECT_FALSE(g->HANDLE()->isHidden());
    EXPECT_EQ(g->WSTATUS__, 2);
    EXPECT_EQ(form->TBSERVER.object(), s);
}

TEST_F(GridTest, DestroyingClosesTheServerBoundWithoutFlag) {
    auto closed = table("E.DBF", name_nr_txt(), {});
    auto kept = table("F.DBF", name_nr_txt(), {});
    auto g1 = make(100);
    g1->USE(Usual(closed));
    auto g2 = make(101);
    g2->USE(Usual(kept), Usual(false));
    auto g3 = make(102);
    g3->USE(Usual(Array{}));
    g1->DESTROY();
    g2->DESTROY();
    g3->DESTROY();
    EXPECT_FALSE(closed->USED());
    EXPECT_FALSE(closed->CLOSE());   // a second close is harmless
    EXPECT_TRUE(kept->USED());
    // A table that stays open must drop the grid from its clients, or it would go on notifying a
    // destroyed control.
    EXPECT_FALSE(among_clients(*kept, *g2));
    EXPECT_FALSE(g1->HANDLE());
}

TEST_F(GridTest, MessagesTheGridAnswersItself) {
    auto g = make();
    // The reply claims keys, Tab among them, that the dialog handling would otherwise keep for
    // itself.
    EVENT code(WM_GETDLGCODE, VK_TAB, 0, g.get());
    EXPECT_EQ(g->dispatch_event(code), 0x87);
    EVENT erase(WM_ERASEBKGND, 0, 0, g.get());
    // A nonzero reply tells the system that the background needs no erasing.
    EXPECT_EQ(g->dispatch_event(erase), 1);
    // Set to 0 first, so that the 2 can only come from the size message.
    g->NREFRESH = 0;
    EVENT moved(WM_SIZE, 0, 0, g.get());
    g->dispatch_event(moved);
    EXPECT_EQ(g->NREFRESH, 2);
}

TEST_F(GridTest, TabAndReturnMoveTheFocusOnRelease) {
    // The grid is created between two edits, so forward and backward have different targets.
    auto first = std::make_shared<SINGLELINEEDIT>(form.get(), 10, POINT{10, 350}, DIMENSION{100, 20});
    auto g = make(11, POINT{10, 100});
    auto third = std::make_shared<SINGLELINEEDIT>(form.get(), 12, POINT{10, 20}, DIMENSION{100, 20});
    g->USE(Usual(Array{}));
    form->SHOW();
    // The window has to be on screen before a control in it can take the focus.
    QApplication::processEvents();
    QWidget* w = g->HANDLE();
    ASSERT_TRUE(w);

    g->SETFOCUS();
    kvtest::key(w, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), third->HANDLE());
    g->SETFOCUS();
    kvtest::key(w, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), first->HANDLE());

    // Return is ignored until ENABLERETURNKEY allows it; then it moves on like Tab and also sets
    // the form's LNORETURNEVAL__, which is cleared here first.
    g->SETFOCUS();
    form->LNORETURNEVAL__(false);
    kvtest::key(w, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w);
    EXPECT_FALSE(form->LNORETURNEVAL__());
    g->ENABLERETURNKEY(Usual(true));
    kvtest::key(w, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), third->HANDLE());
    EXPECT_TRUE(form->LNORETURNEVAL__());
}

TEST_F(GridTest, EachPostedCallRunsOneBufferedName) {
    // Static, so that the lambdas below can use it without a capture.
    static std::vector<std::string> ran;
    define_class("TESTBUFFERGRID", "TBROWSECONTROL")
        .method<TBROWSECONTROL>("FIRSTCALL", [](TBROWSECONTROL& g, const Array&) { ran.push_back("FIRST " + std::to_string(g.WSTATUS__)); })
        .method<TBROWSECONTROL>("SECONDCALL", [](TBROWSECONTROL&, const Array&) { ran.push_back("SECOND"); });
    struct BufferGrid : TBROWSECONTROL {
        using TBROWSECONTROL::TBROWSECONTROL;
        // Ties the object to the class registered above, where the buffered names are looked up.
        const char* class_name() const override { return "TESTBUFFERGRID"; }
    };
    // The list outlives a single run of the test, so a repeated run has to start by emptying it.
    ran.clear();
    auto g = kv::make_grid<BufferGrid>(form.get(), 100, POINT{10, 10}, DIMENSION{300, 200});
    g->ACALLBUFFER = {Symbol("FIRSTCALL"), Symbol("SECONDCALL")};
    // FIRSTCALL records 0, not 5: the status is reset before the buffered call runs, so that the
    // call is not itself put back into the buffer.
    g->WSTATUS__ = 5;
    gui::post_message(g.get(), WM_TBCALLBUFFER);
    QApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"FIRST 0"}));
    // The first message left SECONDCALL waiting; it takes another one to run it.
    gui::post_message(g.get(), WM_TBCALLBUFFER);
    QApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"FIRST 0", "SECOND"}));
    EXPECT_TRUE(g->ACALLBUFFER.empty());
}

TEST_F(GridTest, ConstructionDefaultsAndRegistration) {
    // Created first to take the place before the grid, which then gets control order 1.
    auto edit = std::make_shared<SINGLELINEEDIT>(form.get(), 10, POINT{10, 350}, DIMENSION{100, 20});
    auto g = make();
    EXPECT_EQ(g->WSTATUS__, 7);
    EXPECT_EQ(form->OTBROWSE(), g);
    EXPECT_EQ(g->CTRLORDER__, 1);
    EXPECT_EQ(g->SURFACE, ObjectPtr(form->SURFACE()));
    EXPECT_EQ(g->ACOLORSPEC.size(), 4u);
    // The fourth colour pair starts with the values of the second but has its own text object, so
    // a change to one leaves the other alone.
    EXPECT_EQ(g->ACOLORSPECRGB[3], g->ACOLORSPECRGB[1]);
    EXPECT_NE(g->ACOLORSPEC[3].text, g->ACOLORSPEC[1].text);   // equal, not shared
    EXPECT_EQ(g->ASTYLE, (std::array<bool, 6>{false, false, true, true, false, false}));
    EXPECT_TRUE(g->DBCONDITION[2].eval().logic());
    EXPECT_EQ(g->FONT()->FACENAME(), "ARIAL");
    // By name, as the owners and the call buffer reach it.
    EXPECT_EQ(ivar_get(*g, "__WSTATUS"), Usual(7));
    ivar_put(*g, "ROWPOS", Usual("x"));
    // A text does not fit the numeric ROWPOS, which still holds 1.
    EXPECT_EQ(g->ROWPOS, 1);
    EXPECT_TRUE(g->is_instance_of("BASETBROWSE"));
}

} // namespace
