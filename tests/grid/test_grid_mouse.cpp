// The grid's mouse: clicks and double clicks on cells and headings, the
// heading drags that move and size columns, the order switch by a right
// click on a heading, the context menu of the owner form, the end of a
// drag with the focus, and the wheel.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include "grid/gridmouse.h"
#include "grid/headbutton.h"
#include "grid_fixture.h"
#include "platform/gui/menu.h"
#include "platform/gui/popupmenu.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/text.h"
#include "platform/xbase/orderinfo.h"

using namespace kv;
using kvtest::GridTest;

namespace {

// The text-defined window menu as the grid sees it: its popup key and popup
// rows by name. It passes for the framework's class by name only, so that the
// real class keeps its members for other tests.
class WinMenuDouble : public MENU {
public:
    WinMenuDouble() : MENU(false) {}
    const char* class_name() const override { return "MOUSEWINMENU"; }
    bool is_instance_of(std::string_view cls) const override {
        const std::string wanted = UPPER(cls);
        return wanted == "DD_WINMENU" || wanted == "DD_FRAMEMENU" || MENU::is_instance_of(cls);
    }
    Usual key = Usual(116L);
    ArrayPtr rows = std::make_shared<Array>();
};

// A form that counts its INDEXSELECT calls and keeps its menu commands.
class OrderForm : public APPDATAWINDOW {
public:
    const char* class_name() const override { return "MOUSETESTFORM"; }
    void MENUCOMMAND(MENUCOMMANDEVENT& e) override { commands.push_back(e.ITEMID()); }
    long index_selects = 0;
    std::vector<unsigned> commands;
};

void register_doubles() {
    define_class("MOUSEWINMENU", "MENU")
        .access<WinMenuDouble>("SIPOPUPKEY", [](WinMenuDouble& m, const Array&) { return m.key; })
        .access<WinMenuDouble>("APOPUP", [](WinMenuDouble& m, const Array&) { return Usual(m.rows); });
    define_class("MOUSETESTFORM", "APPDATAWINDOW").method<OrderForm>("INDEXSELECT", [](OrderForm& f, const Array&) {
        ++f.index_selects;
        return Usual();
    });
}

// A popup row: parent key, -, submenu, -, id, text, state.
Usual popup_row(const char* parent, unsigned id, const char* text, long state, ObjectPtr sub = nullptr) {
    return Usual(Array{Usual(Symbol(parent)), Usual(), sub ? Usual(sub) : Usual(), Usual(), Usual(static_cast<long>(id)),
                       Usual(text), Usual(state)});
}

Array field(const char* name) { return {Usual(name), Usual("C"), Usual(4L), Usual(0L)}; }

class GridMouseTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        register_doubles();
        form->DESTROY();
        owner = std::make_shared<OrderForm>();
        form = owner;
        form->SIZE(DIMENSION{560, 400});
        if (QWidget* c = form->canvas()) c->setMinimumSize(540, 330);
    }
    void TearDown() override {
        set_popup_hook(nullptr);
        GridTest::TearDown();
    }
    // Six columns A to F over ten records, shown and painted.
    std::shared_ptr<TBROWSECONTROL> six(long freeze = 0) {
        if (server) server->CLOSE();
        std::vector<Array> recs;
        for (int i = 1; i <= 10; ++i) {
            const std::string v = std::to_string(i);
            recs.push_back({Usual("a" + v), Usual("b" + v), Usual("c" + v), Usual("d" + v), Usual("e" + v), Usual("f" + v)});
        }
        server = table("SIX" + std::to_string(++tables) + ".DBF", {field("A"), field("B"), field("C"), field("D"), field("E"), field("F")}, recs);
        auto g = make_grid<TBROWSECONTROL>(form.get(), 100, POINT{10, 10}, DIMENSION{500, 300});
        g->USE(Usual(ObjectPtr(server)), Usual(false));
        g->BUILDCOLUMNS();
        g->FREEZE_(Usual(freeze));
        show_focused(*form, *g);
        return g;
    }
    static std::string order_of(const BASETBROWSE& g) {
        std::string out;
        for (const auto& c : g.ACOLUMNS) out += c->NAMESYM().name();
        return out;
    }
    static POINT heading(const BASETBROWSE& g, long place) {
        POINT at;
        EXPECT_TRUE(grid_heading_point(g, place, at)) << place;
        return at;
    }
    static POINT cell(const BASETBROWSE& g, long row, long place) {
        POINT at;
        EXPECT_TRUE(grid_cell_point(g, row, place, at)) << row << "," << place;
        return at;
    }
    // A button press delivered straight to the grid.
    static void press(BASETBROWSE& g, POINT at, bool right = false) {
        EVENT e(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, 0, 0, &g);
        e.position = at;
        e.right_button = right;
        g.dispatch_event(e);
    }
    // A key handler that logs its flags and answers r.
    static Usual logging_handler(std::vector<long>& flags, long r = 1) {
        return Usual(CodeBlock([&flags, r](const Array& a) {
            flags.push_back(a.size() > 2 ? static_cast<long>(a[2].integer()) : -1);
            return Usual(r);
        }));
    }
    std::shared_ptr<OrderForm> owner;
    std::shared_ptr<DBSERVER> server;
    int tables = 0;
};

} // namespace

TEST_F(GridMouseTest, DroppingAHeadingMovesItsColumn) {
    struct Case {
        long freeze, from, to;
        const char* order;
    } const cases[] = {
        {0, 2, 5, "ACDEBF"},
        {0, 5, 2, "AEBCDF"},
        {0, 2, 7, "ACDEFB"},   // the filler: the column goes last
        {0, 3, 3, "ABCDEF"},   // on itself
        {1, 4, 1, "ADBCEF"},   // on a frozen heading: right of the frozen columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " on " + std::to_string(c.to));
        auto g = six(c.freeze);
        ASSERT_EQ(g->AHEADBUTTONS.size(), 7u);
        grid_drag(*g, heading(*g, c.from), heading(*g, c.to));
        settle(*g);
        EXPECT_EQ(order_of(*g), c.order);
        EXPECT_FALSE(g->LMOUSEDOWN);
        EXPECT_EQ(g->NDRAGCOLUMN, 0);
        EXPECT_EQ(g->POINTER(), g->ODEFAULTPOINTER);
        for (const Usual& u : g->AHEADBUTTONS) EXPECT_FALSE(u.as<HEADBUTTON>()->LPRESSED);
        g->DESTROY();
    }
}

TEST_F(GridMouseTest, APressOnAFrozenHeadingStartsNoMove) {
    auto g = six(1);
    press(*g, heading(*g, 1));
    EXPECT_FALSE(g->LMOUSEDOWN);
    EXPECT_EQ(g->NDRAGCOLUMN, 0);
    press(*g, heading(*g, 3));
    EXPECT_TRUE(g->LMOUSEDOWN);
    EXPECT_FALSE(g->LCOLSIZING);
    EXPECT_EQ(g->NDRAGCOLUMN, 3);
    EXPECT_TRUE(head_button(*g, 3)->LPRESSED);
    EXPECT_TRUE(std::dynamic_pointer_cast<COLMOVE>(g->POINTER()));
}

TEST_F(GridMouseTest, DraggingTheGripSizesTheColumn) {
    auto g = six();
    const long x = g->GETCOLUMN(2)->X;
    POINT grip;
    ASSERT_TRUE(grid_grip_point(*g, 2, grip));
    press(*g, grip);
    EXPECT_TRUE(g->LCOLSIZING);
    EXPECT_TRUE(std::dynamic_pointer_cast<COLSIZE>(g->POINTER()));
    EVENT up(WM_LBUTTONUP, 0, 0, g.get());
    up.position = {x + 57, grip.y};
    g->dispatch_event(up);
    settle(*g);
    EXPECT_EQ(g->GETCOLUMN(2)->WIDTH_, 57);
    EXPECT_EQ(g->GETCOLUMN(2)->WIDTH0_, 57);
    EXPECT_EQ(order_of(*g), "ABCDEF");
    // A release left of the heading changes nothing.
    const long before = g->GETCOLUMN(3)->WIDTH_;
    ASSERT_TRUE(grid_grip_point(*g, 3, grip));
    grid_drag(*g, grip, POINT{g->GETCOLUMN(1)->X + 2, grip.y});
    settle(*g);
    EXPECT_EQ(g->GETCOLUMN(3)->WIDTH_, before);
    EXPECT_EQ(order_of(*g), "ABCDEF");
    EXPECT_FALSE(g->LMOUSEDOWN);
}

TEST_F(GridMouseTest, TheLeftPartOfANarrowLastHeadingMovesIt) {
    auto g = six();
    g->GETCOLUMN(6)->WIDTH0_ = 15;
    g->CONFIGURE();
    settle(*g);
    auto last = head_button(*g, 6);
    ASSERT_LT(last->SIZE.width, 30);
    // Inside the grip and inside the left 15 pixels: a move.
    const POINT at{last->ORIGIN.x + last->SIZE.width - 14, heading(*g, 6).y};
    ASSERT_LT(at.x, last->ORIGIN.x + 15);
    press(*g, at);
    EXPECT_TRUE(g->LMOUSEDOWN);
    EXPECT_FALSE(g->LCOLSIZING);
    EXPECT_EQ(g->NDRAGCOLUMN, 6);
}

TEST_F(GridMouseTest, ClicksMoveTheCursorOrReachTheKeyHandler) {
    auto g = six();
    std::vector<long> flags;
    g->KEYEVENTBLOCK = logging_handler(flags);
    // A heading never moves the cursor, with or without the drag styles.
    grid_mouse(*g, GridMouse::Click, heading(*g, 4));
    settle(*g);
    g->SETSTYLE(Usual(3L), Usual(false));
    g->SETSTYLE(Usual(4L), Usual(false));
    grid_mouse(*g, GridMouse::Click, heading(*g, 5));
    settle(*g);
    EXPECT_EQ(g->ROWPOS, 1);
    EXPECT_EQ(g->COLPOS, 1);
    EXPECT_TRUE(flags.empty());
    // Another cell: cursor and server move there.
    grid_mouse(*g, GridMouse::Click, cell(*g, 4, 3));
    settle(*g);
    EXPECT_EQ(g->ROWPOS, 4);
    EXPECT_EQ(g->COLPOS, 3);
    EXPECT_EQ(server->RECNO(), 4);
    EXPECT_TRUE(flags.empty());
    // The current cell: the handler with flag 1, and 2 for a double click.
    grid_mouse(*g, GridMouse::Click, cell(*g, 4, 3));
    settle(*g);
    EXPECT_EQ(flags, (std::vector<long>{1}));
    flags.clear();
    grid_mouse(*g, GridMouse::DoubleClick, cell(*g, 4, 3));
    settle(*g);
    EXPECT_EQ(flags, (std::vector<long>{1, 2}));
    EXPECT_EQ(g->ROWPOS, 4);
    EXPECT_EQ(server->RECNO(), 4);
}

// The wheel scrolls the view by the desktop's wheel lines a notch (half
// notches add up), the current record staying where it is while it is in
// view and going along at the edge; Shift scrolls the columns in view.
TEST_F(GridMouseTest, TheWheelScrollsTheViewAndWithShiftTheColumns) {
    if (server) server->CLOSE();
    std::vector<Array> recs;
    for (int i = 1; i <= 40; ++i) {
        const std::string v = std::to_string(i);
        recs.push_back({Usual("a" + v), Usual("b" + v), Usual("c" + v), Usual("d" + v)});
    }
    auto wide = [](const char* name) { return Array{Usual(name), Usual("C"), Usual(30L), Usual(0L)}; };
    server = table("WHEEL.DBF", {wide("A"), wide("B"), wide("C"), wide("D")}, recs);
    auto g = make_grid<TBROWSECONTROL>(form.get(), 100, POINT{10, 10}, DIMENSION{300, 200});
    g->USE(Usual(ObjectPtr(server)), Usual(false));
    g->BUILDCOLUMNS();
    show_focused(*form, *g);
    const long rows = g->ROWCOUNT;
    const long lines = std::max(1, QApplication::wheelScrollLines());
    ASSERT_GT(rows, 2 * lines) << "the grid shows too few rows";
    ASSERT_LT(g->FULLRVISIBLE, 4) << "the grid shows every column";
    auto top = [&] { return g->AROWREC.empty() ? 0 : g->AROWREC.front(); };
    grid_mouse(*g, GridMouse::Click, cell(*g, lines + 1, 1));
    settle(*g);
    ASSERT_EQ(server->RECNO(), lines + 1);
    struct Step {
        int delta;
        long top, recno;
    };
    const Step steps[] = {
        {-120, 1 + lines, 1 + lines},          // down a notch: the record is now the top row
        {-60, 1 + lines, 1 + lines},           // half a notch: nothing yet
        {-60, 1 + 2 * lines, 1 + 2 * lines},   // the other half: the record goes along at the top
        {240, 1, 1 + 2 * lines},               // up two notches (as far as there are rows)
        {120, 1, 1 + 2 * lines},               // at the top: nothing more
        {-12000, 40 - rows + 1, 40 - rows + 1}, // to the end, no further
    };
    for (const Step& s : steps) {
        grid_wheel(*g, s.delta, false);
        settle(*g);
        EXPECT_EQ(top(), s.top) << s.delta;
        EXPECT_EQ(server->RECNO(), s.recno) << s.delta;
        EXPECT_EQ(g->AROWREC[static_cast<std::size_t>(g->ROWPOS - 1)], server->RECNO()) << s.delta;
    }
    // Shift: the columns in view, one a notch; the current column stays while in view.
    ASSERT_EQ(g->COLPOS, 1);
    grid_wheel(*g, -120, true);
    settle(*g);
    EXPECT_EQ(g->LEFTVISIBLE, 2);
    EXPECT_EQ(g->COLPOS, 2);
    grid_wheel(*g, 120, true);
    settle(*g);
    EXPECT_EQ(g->LEFTVISIBLE, 1);
    EXPECT_EQ(g->COLPOS, 2);
    grid_wheel(*g, 120, true);
    settle(*g);
    EXPECT_EQ(g->LEFTVISIBLE, 1);
    EXPECT_EQ(server->RECNO(), 40 - rows + 1);
}

TEST_F(GridMouseTest, AClickWithoutTheFocusTakesItFirst) {
    auto g = six();
    auto* other = new QLineEdit(form->canvas());
    other->show();
    gui::give_focus(other);
    settle(*g);
    ASSERT_FALSE(g->LHASFOCUS);
    press(*g, cell(*g, 3, 2));
    settle(*g);
    EXPECT_TRUE(g->LHASFOCUS);
    EXPECT_TRUE(g->HANDLE()->hasFocus());
    EXPECT_EQ(g->ROWPOS, 3);
    EXPECT_EQ(g->COLPOS, 2);
}

TEST_F(GridMouseTest, LosingTheFocusCancelsAMove) {
    auto g = six();
    auto* other = new QLineEdit(form->canvas());
    other->show();
    press(*g, heading(*g, 2));
    ASSERT_TRUE(g->LMOUSEDOWN);
    ASSERT_TRUE(head_button(*g, 2)->LPRESSED);
    gui::give_focus(other);
    EXPECT_FALSE(g->LMOUSEDOWN);
    EXPECT_FALSE(head_button(*g, 2)->LPRESSED);
    EXPECT_EQ(g->POINTER(), g->ODEFAULTPOINTER);
    // The release that follows drops nothing.
    EVENT up(WM_LBUTTONUP, 0, 0, g.get());
    up.position = heading(*g, 5);
    g->dispatch_event(up);
    settle(*g);
    EXPECT_EQ(order_of(*g), "ABCDEF");
}

TEST_F(GridMouseTest, ARightClickOnASortableHeadingSwitchesTheOrder) {
    auto g = six();
    ASSERT_TRUE(server->CREATEORDER(Usual("TAGB"), Usual(), Usual("B")));
    ASSERT_TRUE(server->CREATEORDER(Usual("TAGC"), Usual(), Usual("C")));
    ASSERT_TRUE(server->SETORDER(Usual("TAGB")));
    g->GETCOLUMN(2)->COLORDER(Usual("TAGB"));
    g->GETCOLUMN(3)->COLORDER(Usual("TAGC"));
    g->CONFIGURE();
    settle(*g);
    grid_mouse(*g, GridMouse::RightClick, heading(*g, 3));
    settle(*g);
    EXPECT_EQ(ORDERINFO(*server, 5, Usual(), Usual()).str(), "TAGC");
    EXPECT_EQ(owner->index_selects, 1);
    // The active order's heading switches nothing and still reports.
    grid_mouse(*g, GridMouse::RightClick, heading(*g, 3));
    settle(*g);
    EXPECT_EQ(ORDERINFO(*server, 5, Usual(), Usual()).str(), "TAGC");
    EXPECT_EQ(owner->index_selects, 2);
    // A heading without an order reports nothing.
    grid_mouse(*g, GridMouse::RightClick, heading(*g, 1));
    settle(*g);
    EXPECT_EQ(owner->index_selects, 2);
}

TEST_F(GridMouseTest, ARightClickOnACellShowsTheFirstPopupOfTheFormsMenu) {
    auto g = six();
    auto menu = std::make_shared<WinMenuDouble>();
    auto sub = std::make_shared<MENU>(true);
    sub->APPENDITEM(510, "Unten");
    *menu->rows = {popup_row("1", 501, "&Kopieren", 1), popup_row("1", 0, "", 2), popup_row("1", 502, "L\xF6schen", 0),
                   popup_row("1", 0, "Mehr", 1, sub), popup_row("2", 601, "Anderes", 1)};
    owner->MENU(menu);
    std::vector<std::string> shown;
    QPoint where;
    set_popup_hook([&](MENU&, QMenu* m, QPoint at) -> unsigned {
        where = at;
        for (QAction* a : m->actions())
            shown.push_back(a->isSeparator() ? std::string("-")
                                             : from_qstring(a->text()) + (a->isEnabled() ? "" : " (grau)") +
                                                   (a->menu() ? " >" : ""));
        return 501;
    });
    std::vector<long> flags;
    g->KEYEVENTBLOCK = logging_handler(flags);
    const POINT at = cell(*g, 2, 2);
    grid_mouse(*g, GridMouse::RightClick, at);
    settle(*g);
    EXPECT_EQ(flags, (std::vector<long>{3}));
    EXPECT_EQ(shown, (std::vector<std::string>{"&Kopieren", "-", "L\xF6schen (grau)", "Mehr >"}));
    EXPECT_EQ(where, g->HANDLE()->mapToGlobal(g->to_qt(at)));
    EXPECT_EQ(owner->commands, (std::vector<unsigned>{501}));
    // A handler answering 2 keeps the menu closed.
    shown.clear();
    g->KEYEVENTBLOCK = logging_handler(flags, 2);
    grid_mouse(*g, GridMouse::RightClick, at);
    settle(*g);
    EXPECT_TRUE(shown.empty());
}

TEST_F(GridMouseTest, ThePopupMenuAnswersFalseWhenItShowsNothing) {
    auto g = six();
    auto menu = std::make_shared<WinMenuDouble>();
    *menu->rows = {popup_row("1", 501, "Kopieren", 1)};
    int shows = 0;
    set_popup_hook([&](MENU&, QMenu*, QPoint) -> unsigned {
        ++shows;
        return 0;
    });
    auto event = [&](unsigned message, bool right, unsigned key = 0) {
        EVENT e(message, key, 0, g.get());
        e.right_button = right;
        e.keycode = key;
        return e;
    };
    EVENT right = event(WM_RBUTTONDOWN, true), left = event(WM_LBUTTONDOWN, false);
    EVENT popup_key = event(WM_KEYDOWN, false, 116), other_key = event(WM_KEYDOWN, false, 117);
    EXPECT_FALSE(TBSHOWPOPUPMENU(*owner, right));   // no menu
    owner->MENU(menu);
    EXPECT_FALSE(TBSHOWPOPUPMENU(*owner, left));
    EXPECT_FALSE(TBSHOWPOPUPMENU(*owner, other_key));
    EXPECT_EQ(shows, 0);
    EXPECT_TRUE(TBSHOWPOPUPMENU(*owner, popup_key));
    EXPECT_TRUE(TBSHOWPOPUPMENU(*owner, right));
    EXPECT_EQ(shows, 2);
    EVENT paint = event(WM_PAINT, false);
    EXPECT_TRUE(TBSHOWPOPUPMENU(*owner, paint));
    menu->rows->clear();
    EXPECT_FALSE(TBSHOWPOPUPMENU(*owner, right));
    EXPECT_EQ(shows, 2);
}

namespace {

// kvtool browse on a table of six columns A to F and ten records.
class BrowseToolMouse : public ::testing::Test {
protected:
    void SetUp() override {
        path = (dir / "SIX.DBF").string();
        ASSERT_TRUE(DBCREATE(path, {field("A"), field("B"), field("C"), field("D"), field("E"), field("F")}, "DBFCDX"));
        DBSERVER s(Usual(path), Usual(true), Usual(false), Usual("DBFCDX"));
        for (int i = 1; i <= 10; ++i) {
            s.APPEND();
            for (long f = 1; f <= 6; ++f) s.FIELDPUT(Usual(f), Usual(std::string(1, static_cast<char>('a' + f - 1)) + std::to_string(i)));
            s.COMMIT();
        }
        s.UNLOCK();
        s.CLOSE();
    }
    kvtest::RunResult browse(const std::string& args) {
        return kvtest::run("QT_QPA_PLATFORM=offscreen '" + std::string(KV_KVTOOL) + "' browse " + kvtest::shell_quote(path) +
                           " --rows 10 " + args + " 2>&1");
    }
    // The output with a line break before its first line, so that every
    // line, the first one too, is found as "\n" + its text.
    static std::string lines(const std::string& out) { return "\n" + out; }
    // The value of an output line ("columns: ..." gives "A B C").
    static std::string line(const std::string& out, const std::string& key) {
        const std::string all = lines(out);
        const std::size_t at = all.find("\n" + key + ": ");
        if (at == std::string::npos) return "?";
        const std::size_t from = at + key.size() + 3;
        return all.substr(from, all.find('\n', from) - from);
    }
    kvtest::TempDir dir;
    std::string path;
};

} // namespace

TEST_F(BrowseToolMouse, HeadingDragsMoveAndSizeColumns) {
    struct Case {
        const char* args;
        const char* columns;
    } const cases[] = {
        {"--drag-heading 2,5", "A C D E B F"},
        {"--drag-heading 5,2", "A E B C D F"},
        {"--drag-heading 2,7", "A C D E F B"},
        {"--set FREEZE=1 --send CONFIGURE --drag-heading 4,1", "A D B C E F"},
        {"--set FREEZE=1 --send CONFIGURE --drag-heading 1,4", "A B C D E F"},
    };
    for (const Case& c : cases) {
        auto r = browse(c.args);
        ASSERT_EQ(r.exit_code, 0) << c.args << "\n" << r.out;
        EXPECT_EQ(line(r.out, "columns"), c.columns) << c.args;
    }
    // The x of column 2 from a plain run, then its grip dragged 57 pixels right of it.
    auto plain = browse("");
    ASSERT_EQ(plain.exit_code, 0) << plain.out;
    const std::string xs = line(plain.out, "x");
    const long x2 = std::atol(xs.substr(xs.find(' ') + 1).c_str());
    ASSERT_GT(x2, 0) << plain.out;
    auto sized = browse("--size-heading 2," + std::to_string(x2 + 57));
    ASSERT_EQ(sized.exit_code, 0) << sized.out;
    const std::string widths = line(sized.out, "widths");
    EXPECT_EQ(widths.substr(widths.find(' ') + 1, 3), "57 ") << sized.out;
    auto left = browse("--size-heading 3,2");
    EXPECT_EQ(line(left.out, "widths"), line(plain.out, "widths")) << left.out;
}

TEST_F(BrowseToolMouse, ClicksMoveTheCursorAndReachTheKeyHandler) {
    auto moved = browse("--click 4,3");
    ASSERT_EQ(moved.exit_code, 0) << moved.out;
    EXPECT_NE(lines(moved.out).find("\nrowpos: 4\ncolpos: 3\nrecno: 4\n"), std::string::npos) << moved.out;
    auto logged = browse("--log-keys --click 1,1 --dblclick 1,1 --rclick 2,2");
    ASSERT_EQ(logged.exit_code, 0) << logged.out;
    EXPECT_NE(lines(logged.out).find("\nkey: 0 flag 1\nkey: 0 flag 1\nkey: 0 flag 2\nkey: 0 flag 3\nrows:"), std::string::npos)
        << logged.out;
    EXPECT_NE(lines(logged.out).find("\nrowpos: 1\ncolpos: 1\nrecno: 1\n"), std::string::npos) << logged.out;
    EXPECT_NE(browse("--click 11,1").exit_code, 0);
    EXPECT_NE(browse("--click 1").exit_code, 0);
    EXPECT_NE(browse("--class NOSUCH").exit_code, 0);
}

TEST_F(BrowseToolMouse, ARightClickOnAHeadingSwitchesToItsOrder) {
    auto r = browse("--make-order TAGC=C --make-order TAGB=B --order TAGB --column-set 3.COLORDER=TAGC --send CONFIGURE "
                    "--rclick-heading 3");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(line(r.out, "order"), "\"TAGC\"") << r.out;
}

TEST_F(BrowseToolMouse, TheMarkingGridListsItsMarks) {
    auto r = browse("--class MARK_TBCWIN --keys Space,Space --click 5,1 --click 1,2 --keys Space");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(line(r.out, "amark"), "2 5") << r.out;
    EXPECT_EQ(line(r.out, "columns"), "M A B C D E F") << r.out;
    EXPECT_NE(r.out.find("\nrowpos: 2\ncolpos: 2\nrecno: 2\n"), std::string::npos) << r.out;
}
