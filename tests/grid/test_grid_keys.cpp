// Key codes, the key handler, the incremental search on tables and SQL
// cursors, and the order switch by heading.
#include <QKeyEvent>
#include <fstream>

#include "grid/gridkeys.h"
#include "grid/headbutton.h"
#include "grid_fixture.h"
#include "platform/xbase/orderinfo.h"
#include "platform/gui/window.h"
#include "platform/runtime/date.h"
#include "platform/runtime/text.h"
#include "platform/xbase/sqlselect.h"

using namespace kv;
using kvtest::GridTest;

namespace {

// A grid whose row moves and edit start only count their calls.
class KeyGrid : public TBROWSECONTROL {
public:
    using TBROWSECONTROL::TBROWSECONTROL;
    // Has to match the name registered in register_key_grid, or the counting methods would not
    // belong to this class.
    const char* class_name() const override { return "KEYTESTGRID"; }
    // Raised by the registered methods, so a test can see whether a key led to a row move or an
    // edit.
    long downs = 0, edits = 0;
};

// Replaces both methods by name with counters that report success. No row is moved, so a record
// change seen in a test comes from the search.
void register_key_grid() {
    define_class("KEYTESTGRID", "TBROWSECONTROL")
        .method<KeyGrid>("_DOWN", [](KeyGrid& g, const Array&) { ++g.downs; return Usual(true); })
        .method<KeyGrid>("PREPCELLEDIT", [](KeyGrid& g, const Array&) { ++g.edits; return Usual(true); });
}

// Rows of names in a fixed order; stays on its last row when a skip runs
// past the end (EOF) and on its first when one runs before the start (BOF).
class Rows : public SQLSELECT {
public:
    explicit Rows(std::vector<std::string> r) : rows(std::move(r)) {}
    // Without a record number a caller cannot jump back to a row and has to return to it by
    // moving.
    Usual RECNO() const override { return Usual(); }
    // Positions count from 1. With 3 rows and position 2, SKIP(5) aims at 7, sets eof and stays on
    // 3; SKIP(-4) aims at -2, sets bof and stays on 1. Either way the result is false, although
    // the position may have changed.
    bool SKIP(long n) override {
        eof = bof = false;
        long to = pos + n;
        if (to > static_cast<long>(rows.size())) {
            eof = true;
            to = static_cast<long>(rows.size());
        } else if (to < 1) {
            bof = true;
            to = 1;
        }
        pos = to;
        ++skips;
        return !eof && !bof;
    }
    bool GOTOP() override { pos = 1; eof = bof = false; return true; }
    bool GOBOTTOM() override { pos = static_cast<long>(rows.size()); eof = bof = false; return true; }
    long RECCOUNT() override { return static_cast<long>(rows.size()); }
    bool EOF_() const override { return eof; }
    bool BOF() const override { return bof; }
    // Needs at least one row, since pos - 1 is used as an index unchecked.
    std::string name() const { return rows[static_cast<std::size_t>(pos - 1)]; }
    std::vector<std::string> rows;
    long pos = 1, skips = 0;
    bool eof = false, bof = false;
};

// The key's virtual code and the character it yields, 0 when it yields none. The modifiers default
// to off, so {65, 97} is a plain small a.
struct Key {
    unsigned vk;
    unsigned ch;
    bool shift = false, sys = false, ctrl = false;
};

// One line of a table structure; the order name, type, length, decimals is fixed.
Array field(const char* name, const char* type, long len, long dec = 0) {
    return {Usual(name), Usual(type), Usual(len), Usual(dec)};
}

class GridKeysTest : public GridTest {
protected:
    // The base goes first because the log path is built from its directory.
    void SetUp() override {
        GridTest::SetUp();
        register_key_grid();
        boxlog = (dir / "boxes.log").string();
        // The order test reads the text of an error box back from this file.
        setenv("KORVAN_BOXLOG", boxlog.c_str(), 1);
        // An empty hook keeps failed searches silent; TearDown takes it out again so that it does
        // not reach other tests.
        set_beep_hook([](unsigned) {});
    }
    void TearDown() override {
        set_beep_hook(nullptr);
        unsetenv("KORVAN_BOXLOG");
        GridTest::TearDown();
    }
    std::shared_ptr<KeyGrid> grid() {
        auto g = make_grid<KeyGrid>(form.get(), 100, POINT{0, 0}, DIMENSION{300, 200});
        g->WSTATUS__ = 0;
        return g;
    }
    // A key-down as the window layer delivers it, the grid stable before it.
    static void press(BASETBROWSE& g, Key k) {
        // A key may leave the grid busy, and a busy grid drops the next one, as the case with
        // status 105 below shows.
        g.WSTATUS__ = 0;
        EVENT e(k.sys ? WM_SYSKEYDOWN : WM_KEYDOWN, k.vk, static_cast<long>(k.ch), &g);
        e.keycode = k.vk;
        e.shift = k.shift;
        e.ctrl = k.ctrl;
        KEYEVENT ke(e);
        // A grid of another class would make this cast throw.
        dynamic_cast<TBROWSECONTROL&>(g).KEYDOWN(ke);
    }
    static void type(BASETBROWSE& g, const std::string& text) {
        // For letters and digits the virtual code equals the upper-case character: e is sent as 69
        // with character 101. The full stop needs its own code 190, because 46 is the Delete key.
        // The unsigned loop variable keeps toupper within its valid range.
        for (unsigned char c : text) press(g, {c == '.' ? 190u : static_cast<unsigned>(std::toupper(c)), c});
    }
    static std::string status(const BASETBROWSE& g) { return g.ASTATUSLINE[3].str(); }
    // A table of names (and a number and a date) with one order.
    std::shared_ptr<DBSERVER> names(const char* key, const std::vector<Array>& rows) {
        auto s = table("NAMES.DBF", Array{Usual(field("NAME", "C", 12)), Usual(field("NR", "N", 5)), Usual(field("DATUM", "D", 8))},
                       rows);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(s->CREATEORDER(Usual("SUCH"), Usual(), Usual(key)));
        // Moves to the first row in the new order's sequence, the starting point the searches
        // count on.
        s->GOTOP();
        return s;
    }
    // The field is padded with blanks to 12 characters, so it is trimmed before comparing.
    std::string name_of(DBSERVER& s) { return RTRIM(s.FIELDGET(Usual("NAME")).str()); }
    std::shared_ptr<KeyGrid> searching(const std::shared_ptr<DBSERVER>& s) {
        auto g = grid();
        g->USE(Usual(ObjectPtr(s)), Usual(false));
        g->BUILDCOLUMNS();
        g->LSEARCH = true;
        return g;
    }
    // All three names share M and two share ME, so each letter narrows the hit. The numbers 100
    // and 123 both begin with 1, yet neither equals 1.
    std::vector<Array> meier() {
        return {Array{Usual("MEIER"), Usual(100), Usual(CTOD("01.05.1999"))},
                Array{Usual("MEYER"), Usual(123), Usual(CTOD("02.05.1999"))},
                Array{Usual("MUELLER"), Usual(200), Usual(CTOD("03.06.2000"))}};
    }
    std::string boxlog;
};

} // namespace

TEST(GridKeyCode, CharactersVirtualKeysAndModifiers) {
    struct Case {
        unsigned vk, ch;
        bool shift, sys, ctrl;
        long code;
    };
    // Ctrl adds 4000, so 65 becomes 4065, and all three modifiers add 7000. Shift adds nothing to
    // a letter whose character already shows it, but turns Up from 5 into 1005. Umlauts move to
    // their DOS code page values, 228 to 132. With Ctrl and no usable character only 4000 is left.
    for (const Case& c : {Case{65, 97, false, false, false, 97}, Case{65, 65, true, false, false, 65},
                          Case{65, 65, true, false, true, 4065}, Case{65, 65, true, true, true, 7065},
                          Case{65, 97, true, true, false, 2097}, Case{222, 228, false, false, false, 132},
                          Case{222, 196, true, false, false, 142}, Case{186, 220, true, false, false, 154},
                          Case{219, 223, false, false, false, 225}, Case{51, 167, true, false, false, 1167},
                          Case{38, 0, false, false, false, 5}, Case{38, 0, true, false, false, 1005},
                          Case{33, 0, false, false, true, 4018}, Case{34, 0, true, false, false, 1003},
                          Case{121, 0, false, true, false, 1991}, Case{123, 0, false, false, false, -41},
                          Case{65, 1, false, false, true, 4000}, Case{200, 0, false, false, true, 4000}}) {
        EXPECT_EQ(grid_key_code(c.vk, c.ch, c.shift, c.sys, c.ctrl), c.code) << c.vk << " " << c.ch;
    }
    // The way back for the umlauts; a code without such a mapping passes unchanged.
    EXPECT_EQ(key_character(132), 228);
    EXPECT_EQ(key_character(233), 233);
}

TEST_F(GridKeysTest, RealKeyEventsReachTheHandlerAsCodes) {
    auto g = grid();
    std::vector<long> seen;
    g->KEYEVENTBLOCK = Usual(CodeBlock([&seen](const Array& a) {
        seen.push_back(key_code_of(a[1]));
        return Usual(1);
    }));
    QWidget* w = g->HANDLE();
    // Goes through Qt's event delivery, unlike press(), so the translation from Qt keys is tested
    // as well. sendEvent returns after the event is handled, so the codes are there at once.
    auto send = [&](int key, Qt::KeyboardModifiers mods, const QString& text) {
        g->WSTATUS__ = 0;
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(w, &release);
    };
    send(Qt::Key_F10, Qt::NoModifier, QString());
    send(Qt::Key_End, Qt::ControlModifier, QString());
    send(Qt::Key_Adiaeresis, Qt::NoModifier, QString(QChar(0xE4)));
    send(Qt::Key_Up, Qt::ShiftModifier, QString());
    // Four keys give four codes, so the releases add none. F10 counts as a system key even without
    // Alt, hence 1991; Ctrl with End is 4000 plus 6.
    EXPECT_EQ(seen, (std::vector<long>{1991, 4006, 132, 1005}));
}

TEST_F(GridKeysTest, TheKeyHandlerConsumesStopsOrReplacesTheKey) {
    auto g = grid();
    long answer = 1;
    // The answer is captured by reference, so the later assignments change what the installed
    // block returns. It also turns each key into 24, which moves a row down if the grid acts on
    // it.
    g->KEYEVENTBLOCK = Usual(CodeBlock([&answer](const Array& a) {
        set_key_code(a[1], 24);
        return Usual(answer);
    }));
    press(*g, {65, 97});
    // Answer 1 lets the grid go on, and it does so with the replaced code: the typed a moves down.
    EXPECT_EQ(g->downs, 1);
    answer = 2;
    press(*g, {65, 97});
    // Answer 2 ends the key there, so the count stays.
    EXPECT_EQ(g->downs, 1);
    answer = 0;
    g->SAYSTATUS(Usual("alt"));
    g->NREFRESH = 1;
    press(*g, {65, 97});
    EXPECT_EQ(g->downs, 1);
    // Answer 0 moves nothing either, but it clears the status text and sets the repaint mode.
    EXPECT_EQ(status(*g), "");
    EXPECT_EQ(g->NREPAINTMODE, 50);
    // Busy: dropped, the handler not asked.
    answer = 1;
    g->WSTATUS__ = 105;
    // Built by hand because press() would first reset the busy status.
    EVENT e(WM_KEYDOWN, 40, 0, g.get());
    e.keycode = 40;
    KEYEVENT ke(e);
    g->KEYDOWN(ke);
    EXPECT_EQ(g->downs, 1);
}

TEST_F(GridKeysTest, EnterOpensAnEditorOnlyWithoutAnOwnerHandler) {
    auto g = grid();
    g->USE(Usual(Array{}));
    g->ADDCOLUMN(std::make_shared<TBCOLUMN>(Usual("A"), Usual(CodeBlock([](const Array&) { return Usual("x"); }))));
    // Set for both presses, so the handler is the only difference between them.
    g->ASTYLE[1] = true;
    g->KEYEVENTBLOCK = Usual(CodeBlock([](const Array&) { return Usual(1); }));
    press(*g, {13, 13});
    // The handler lets the key pass, yet its mere presence keeps the editor closed.
    EXPECT_EQ(g->edits, 0);
    g->KEYEVENTBLOCK = Usual();
    press(*g, {13, 13});
    EXPECT_EQ(g->edits, 1);
}

TEST_F(GridKeysTest, SearchOnAnUpperCasedOrder) {
    auto s = names("UPPER(NAME)", meier());
    auto g = searching(s);
    type(*g, "mey");
    EXPECT_EQ(name_of(*s), "MEYER");
    EXPECT_EQ(status(*g), "Suche: [MEY]  Ausdruck gefunden!");
    type(*g, "x");
    // A letter without a match is dropped from the text, and the record stays on the last hit.
    EXPECT_EQ(name_of(*s), "MEYER");
    EXPECT_EQ(status(*g), "Suche: [MEY]  Ausdruck nicht gefunden!");
    press(*g, {8, 8});
    // Backspace shortens MEY to ME and searches again, which lands on the first match in the order
    // and not on the current row.
    EXPECT_EQ(name_of(*s), "MEIER");
    EXPECT_EQ(status(*g), "Suche: [ME]  Ausdruck gefunden!");
    press(*g, {40, 0});
    // Any running search ends with the arrow key: the text is emptied, the prompt returns, and the
    // key still does its own work.
    EXPECT_EQ(status(*g), " gesuchte Buchstaben eingeben [...] ");
    EXPECT_EQ(g->CSEEKEXP, "");
    EXPECT_EQ(g->downs, 1);

    // M becomes a fixed part in front of the typed letters. The search looks for MEY while the
    // status shows only EY.
    g->RESETSEARCH(Usual("M"));
    type(*g, "ey");
    EXPECT_EQ(name_of(*s), "MEYER");
    EXPECT_EQ(status(*g), "Suche: [EY]  Ausdruck gefunden!");
}

// A modifier or lock key pressed alone (on its way to a capital, say) leaves
// the search text as it is.
TEST_F(GridKeysTest, AModifierAloneKeepsTheSearchText) {
    auto s = names("UPPER(NAME)", meier());
    auto g = searching(s);
    type(*g, "me");
    // The events go through the widget, because press() would skip the step that has to recognise
    // a lone modifier.
    QWidget* w = g->HANDLE();
    struct Mod {
        int key;
        Qt::KeyboardModifiers mods;
    };
    for (const Mod& m : {Mod{Qt::Key_Shift, Qt::ShiftModifier}, Mod{Qt::Key_Control, Qt::ControlModifier},
                         Mod{Qt::Key_Alt, Qt::AltModifier}, Mod{Qt::Key_AltGr, Qt::GroupSwitchModifier},
                         Mod{Qt::Key_Meta, Qt::MetaModifier}, Mod{Qt::Key_Super_L, Qt::MetaModifier},
                         Mod{Qt::Key_CapsLock, Qt::NoModifier}, Mod{Qt::Key_NumLock, Qt::NoModifier}}) {
        g->WSTATUS__ = 0;
        QKeyEvent press(QEvent::KeyPress, m.key, m.mods);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, m.key, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
        // Checked after each key, so a failure names the one that disturbed the text.
        EXPECT_EQ(g->CSEEKEXP, "ME") << m.key;
        EXPECT_EQ(status(*g), "Suche: [ME]  Ausdruck gefunden!") << m.key;
    }
    // The next letter must still extend ME to MEY.
    type(*g, "y");
    EXPECT_EQ(name_of(*s), "MEYER");
    EXPECT_EQ(g->downs, 0);
}

TEST_F(GridKeysTest, SearchOnALowerCasedOrderAndAnAccentedLetter) {
    auto s = names("LOWER(NAME)", meier());
    auto g = searching(s);
    // A capital M is typed, but the order's keys are in lower case, so the search text is lowered
    // to match.
    press(*g, {77, 77, true});
    EXPECT_EQ(g->CSEEKEXP, "m");
    EXPECT_EQ(status(*g), "Suche: [m]  Ausdruck gefunden!");

    auto t = table("ACCENT.DBF", Array{Usual(field("NAME", "C", 12))},
                   {Array{Usual("ADAM")}, Array{Usual("\xC9TIENNE")}, Array{Usual("ZORN")}});
    ASSERT_TRUE(t->CREATEORDER(Usual("SUCH"), Usual(), Usual("UPPER(NAME)")));
    t->GOTOP();
    auto h = searching(t);
    // The small accented letter must become its capital, 0xE9 to 0xC9, to match the upper-cased
    // key; a conversion limited to A to Z would miss it.
    press(*h, {50, 0xE9});
    EXPECT_EQ(h->CSEEKEXP, "\xC9");
    EXPECT_EQ(RTRIM(t->FIELDGET(Usual("NAME")).str()), "\xC9TIENNE");
}

TEST_F(GridKeysTest, NumberAndDateOrdersCollectDigits) {
    auto s = names("NR", meier());
    auto g = searching(s);
    type(*g, "1");
    // A number has to match as a whole, so 1 finds neither 100 nor 123. Unlike a letter in a name
    // search, the digit is kept, since more may follow.
    EXPECT_EQ(status(*g), "Suche: [1]  Ausdruck nicht gefunden!");
    EXPECT_EQ(name_of(*s), "MEIER");
    type(*g, "23");
    EXPECT_EQ(status(*g), "Suche: [123]  Ausdruck gefunden!");
    EXPECT_EQ(name_of(*s), "MEYER");
    // A letter cannot be part of a number and is ignored; text, hit and status stay.
    type(*g, "a");
    EXPECT_EQ(g->CSEEKEXP, "123");
    EXPECT_EQ(status(*g), "Suche: [123]  Ausdruck gefunden!");
    g->DESTROY();

    auto d = table("DATES.DBF", Array{Usual(field("NAME", "C", 12)), Usual(field("DATUM", "D", 8))},
                   {Array{Usual("A"), Usual(CTOD("03.06.2000"))}, Array{Usual("B"), Usual(CTOD("01.05.1999"))}});
    ASSERT_TRUE(d->CREATEORDER(Usual("SUCH"), Usual(), Usual("DATUM")));
    d->GOTOP();
    auto h = searching(d);
    type(*h, "01.05");
    // An unfinished date finds nothing, but its text is kept until the year completes it.
    EXPECT_EQ(status(*h), "Suche: [01.05]  Ausdruck nicht gefunden!");
    EXPECT_EQ(RTRIM(d->FIELDGET(Usual("NAME")).str()), "B");
    // Moves to A, the later date, so that ending on B proves a search took place.
    d->GOBOTTOM();
    type(*h, ".1999");
    EXPECT_EQ(status(*h), "Suche: [01.05.1999]  Ausdruck gefunden!");
    EXPECT_EQ(RTRIM(d->FIELDGET(Usual("NAME")).str()), "B");
}

TEST_F(GridKeysTest, TheSqlWalkFindsBackwardsAndReturnsWhenItFails) {
    auto rows = std::make_shared<Rows>(std::vector<std::string>{"MEIER", "MEYER", "MUELLER"});
    // Starting on the last row, a hit on MEIER can only come from walking backwards. MUELLER also
    // begins with M, but the walk goes on to the first match.
    rows->pos = 3;
    auto g = grid();
    g->USE(Usual(ObjectPtr(rows)));
    ASSERT_EQ(g->SERVERTYPE(), 3);
    g->LSEARCH = true;
    // The search compares this value. The block shares the row object, so it follows each skip.
    g->BROWVALUE = Usual(CodeBlock([rows](const Array&) { return Usual(rows->name()); }));
    EXPECT_TRUE(g->INCSEEK('M'));
    EXPECT_EQ(rows->name(), "MEIER");
    EXPECT_FALSE(g->INCSEEK('X'));
    // The walk for MX finds nothing and must bring the cursor back to where it began.
    EXPECT_EQ(rows->name(), "MEIER");
    EXPECT_EQ(status(*g), "Suche: [M]  Ausdruck nicht gefunden!");
    // The current row itself when it equals the text.
    rows->pos = 2;
    g->RESETSEARCH();
    for (char c : std::string("MEYER")) EXPECT_TRUE(g->INCSEEK(c));
    EXPECT_EQ(rows->name(), "MEYER");
}

TEST_F(GridKeysTest, TheOrderSwitchesByColumnOrShowsAnErrorBox) {
    auto s = names("NAME", meier());
    ASSERT_TRUE(s->CREATEORDER(Usual("NR"), Usual(), Usual("NR")));
    ASSERT_TRUE(s->SETORDER(Usual("SUCH")));
    // Neither the first nor the last record, so it shows later whether the switch keeps the place.
    s->GOTO(2);
    auto g = searching(s);
    g->GETCOLUMN(1)->COLORDER(Usual("SUCH"));
    g->GETCOLUMN(2)->COLORDER(Usual("NR"));
    g->GETCOLUMN(3)->COLORDER(Usual("NOSUCH"));
    g->LFIRSTEXPOSE = false;
    g->CALCBROWSE();
    g->WRITEHEADER();
    // Put in by hand to see which of the two calls below clears it.
    g->CSEEKEXP = "ME";
    auto before = g->GETCOLUMN(1)->HEADCOLOR.as<COLOR>();
    ASSERT_EQ(before, g->AORDERHEADCOLOR[2]);

    g->CHANGEBROWSEORDER(Usual(3));
    std::ifstream in(boxlog);
    std::string line, all;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        all = line;
    }
    // With exactly one line in the log, the last line read is also the whole of it.
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(all, "\tDiese Indexorder ist nicht verfuegbar\t16");
    // A failed switch changes nothing: order, search text and heading colour are as before.
    EXPECT_EQ(ORDERINFO(*s, 5, Usual(), Usual()).str(), "SUCH");
    EXPECT_EQ(g->CSEEKEXP, "ME");
    EXPECT_EQ(g->GETCOLUMN(1)->HEADCOLOR.as<COLOR>(), before);

    // Index 1 is the button of column 2. That column has no header function of its own, and the
    // call switches to its order.
    g->CALLHEADERUDF(g->AHEADBUTTONS[1].object(), g->GETCOLUMN(2), 2);
    EXPECT_EQ(ORDERINFO(*s, 5, Usual(), Usual()).str(), "NR");
    EXPECT_EQ(g->GETCOLUMN(2)->HEADCOLOR.as<COLOR>(), g->AORDERHEADCOLOR[2]);
    // The old column falls back from the active colour to the one for an order that is not active.
    EXPECT_EQ(g->GETCOLUMN(1)->HEADCOLOR.as<COLOR>(), g->AORDERHEADCOLOR[1]);
    EXPECT_TRUE(g->GETCOLUMN(2)->LACTIVORDER);
    EXPECT_FALSE(g->GETCOLUMN(1)->LACTIVORDER);
    // The search text belonged to the old order's key and would make no sense for the new one,
    // while the record stays the same.
    EXPECT_EQ(g->CSEEKEXP, "");
    EXPECT_EQ(s->RECNO(), 2);
    EXPECT_EQ(g->NREFRESH, 2);
}
