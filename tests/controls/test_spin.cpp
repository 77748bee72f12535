// Spin edits: keys through kvtool, value lists, binding to a table field,
// and where the spinner goes.
#include <QApplication>
#include <gtest/gtest.h>

#include "controls/appbasespin.h"
#include "controls/controlclasses.h"
#include "forms/appdialogwindow.h"
#include "platform/gui/application.h"
#include "platform/runtime/date.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "support/keys.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// Runs the tool at KV_KVTOOL as a process of its own and hands back what it printed. A non-zero
// exit code is reported with the arguments but does not stop the test, so the caller still
// compares the output.
std::string kvtool(const std::string& args) {
    auto r = kvtest::run(std::string(KV_KVTOOL) + " " + args);
    EXPECT_EQ(r.exit_code, 0) << args;
    return r.out;
}

// Sends the paint message straight to the control, so the dialog need not be shown. Tests call
// this before sending keys because the first paint creates the spinner: OSPIN() is empty before it
// and set after it.
void paint(APPBASESPIN& s) {
    EVENT e(WM_PAINT, 0, 0, &s);
    s.dispatch_event(e);
}

class SpinTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_control_classes();
        gui::ensure_event_hub();
        runtime().exclusive = false;
        // Errors raised in a test are answered with false instead of going to the default
        // handling. The handler outlives the test object, so TearDown has to take it away again.
        set_error_handler([](const ErrorPtr&) { return Usual(false); });
        dlg = std::make_shared<APPDIALOGWINDOW>(nullptr, "SPINTEST", false);
    }
    void TearDown() override {
        // The dialog goes first, while the handler is still set, so an error raised during closing
        // is answered too.
        dlg->DESTROY();
        set_error_handler(nullptr);
    }
    // The id is fixed at 100. A test that puts a second spin edit on the same dialog creates it
    // directly with another id, as the spinner test does with 101.
    std::shared_ptr<APPSPINVBUTTON> make(long width = 100) {
        return make_app_control<APPSPINVBUTTON>(dlg.get(), 100, POINT{10, 10}, DIMENSION{width, 24});
    }
    // Declared before dlg, so it is destroyed after it: the directory with the tables is still
    // there when the fixture lets go of the dialog.
    kvtest::TempDir tmp;
    std::shared_ptr<APPDIALOGWINDOW> dlg;
};

} // namespace

// Each key gives one output line: the entry number, its text in quotes, and a star once the edit
// is marked as changed. Typing 2 at entry 5 of 1 to 31 lands on 20, not back on 2, and a second 2
// stays there. Back goes to entry 1, from where 3 finds 3.
TEST(SpinKeys, KeysMoveMarkAndSearchAsTyped) {
    struct Case {
        const char* args;
        const char* out;
    } cases[] = {
        {"--range 1 31 -- End Home", "31 \"31\" *\n1 \"1\" *\n"},
        {"--range 1 31 --start 5 -- 2 2", "20 \"20\" *\n20 \"20\" *\n"},
        {"--range 1 31 --start 5 -- Back 3", "1 \"1\" *\n3 \"3\" *\n"},
        // Keys that type nothing neither search nor mark.
        {"--range 1 31 --start 5 -- Del Left", "5 \"5\"\n5 \"5\"\n"},
        {"--range 1 3 --wrap -- End Up", "3 \"3\" *\n1 \"1\" *\n"},
        {"--range 1 3 -- End Up", "3 \"3\" *\n3 \"3\" *\n"},
        {"--range 1 3 --start 3 -- Down", "2 \"2\" *\n"},
        // Two digits: 1 then 2 reach 12, 5 replaces the last digit, Backspace goes back to 1.
        {"--range 1 31 --spindigits 2 -- Shift 1 2 5 Back", "1 \"1\"\n1 \"1\" *\n12 \"12\" *\n15 \"15\" *\n1 \"1\" *\n"},
        {"--range 1 31 --start 5 --nosearch -- 2", "5 \"5\"\n"},
        // Entries compare in upper case; after Shift one letter finds the first entry it begins.
        // Entries compare in upper case: "b" after "Amsel" finds nothing; after Shift it finds the first B.
        {"--list Amsel Buchfink Bergfink -- b Shift b", "1 \"Amsel\" *\n1 \"Amsel\" *\n2 \"Buchfink\" *\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(kvtool("spin " + std::string(c.args)), c.out) << c.args;
}

TEST_F(SpinTest, HomeAndEndGiveNumbers) {
    auto s = make();
    s->RANGE(1, 31);
    paint(*s);
    kvtest::key(s->HANDLE(), Qt::Key_End);
    EXPECT_TRUE(s->VALUE().is_number());
    EXPECT_EQ(s->VALUE().integer(), 31);
    kvtest::key(s->HANDLE(), Qt::Key_Home);
    EXPECT_EQ(s->VALUE().integer(), 1);
    // Both ends of the range count: 31 - 1 + 1 = 31 entries.
    EXPECT_EQ(s->COUNTVALUES(), 31u);
}

TEST_F(SpinTest, FillUsingShowsTextsAndReturnsValues) {
    auto s = make();
    // A row of two holds the shown text and then the value returned for it. Filling makes the
    // first row current without marking the edit as changed, so "Amsel" is shown while VALUE()
    // gives "A".
    s->FILLUSING(Usual(Array{Usual(Array{"Amsel", "A"}), Usual(Array{"Buchfink", "B"})}));
    paint(*s);
    EXPECT_EQ(s->CURRENTTEXT(), "Amsel");
    EXPECT_EQ(s->VALUE(), Usual("A"));
    EXPECT_FALSE(s->LMODIFIED());

    const Date d1 = CTOD("01.02.2024"), d2 = CTOD("15.03.2024");
    s->FILLUSING(Usual(Array{Usual(d1), Usual(d2)}));
    // Entries that are not rows serve as text and value at once. The expected texts come from
    // DTOC, so the check holds for whatever date format is in force, while VALUE() must still give
    // a real date.
    EXPECT_EQ(s->DISPLAYVALUES(), (std::vector<std::string>{DTOC(d1), DTOC(d2)}));
    s->CURRENTITEMNO(2);
    EXPECT_TRUE(s->VALUE().is_date());
    EXPECT_EQ(s->VALUE().date(), d2);
    EXPECT_EQ(s->CURRENTTEXT(), DTOC(d2));
    EXPECT_FALSE(s->LMODIFIED());

    // An empty list changes nothing; a value not in the list moves nothing.
    s->FILLUSING(Usual(Array{}));
    EXPECT_EQ(s->COUNTVALUES(), 0u);
    // A row of one and a bare value are treated alike: the text is made from the value, 3.5 giving
    // "3.5" and true giving ".T.".
    s->FILLUSING(Usual(Array{Usual(Array{Usual(3.5)}), Usual(true)}));
    EXPECT_EQ(s->DISPLAYVALUES(), (std::vector<std::string>{"3.5", ".T."}));
    s->VALUE(Usual("nicht da"));
    EXPECT_EQ(s->CURRENTITEMNO(), 1);
}

TEST_F(SpinTest, ServerListIsItsLookupTable) {
    const std::string table = (tmp.path() / "V.DBF").string();
    ASSERT_TRUE(DBCREATE(table, Array{Usual(Array{"NAME", "C", 10, 0}), Usual(Array{"CODE", "N", 3, 0})}, "DBFCDX"));
    auto db = std::make_shared<DBSERVER>(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
    const char* names[] = {"Kranich", "Storch", "Reiher"};
    for (int i = 0; i < 3; ++i) {
        db->APPEND();
        db->FIELDPUT(Usual("NAME"), Usual(names[i]));
        db->FIELDPUT(Usual("CODE"), Usual(10 * (i + 1)));
    }
    db->COMMIT();
    // The pointer is put in the middle on purpose. A count of 0 must return all three rows from
    // the top although record 2 is current, and record 2 must be current again afterwards. A count
    // of 2 cuts the table to two rows.
    db->GOTO(2);
    const Array rows = db->GETLOOKUPTABLE(0, Usual("NAME"), Usual("CODE"));
    EXPECT_EQ(db->RECNO(), 2);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(db->GETLOOKUPTABLE(2, Usual("NAME"), Usual("CODE")).size(), 2u);

    auto s = make();
    s->FILLUSING(Usual(db), Usual("NAME"), Usual("CODE"));
    ASSERT_EQ(s->COUNTVALUES(), 3u);
    // The list is compared with the lookup's own rows, not with the literals above, so the width
    // of the NAME field plays no part.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Array& row = *rows[i].array();
        EXPECT_EQ(s->DISPLAYVALUES()[i], row[0].str());
        EXPECT_EQ(s->RETURNVALUES()[i], row[1]);
    }
    db->CLOSE();
}

TEST_F(SpinTest, ScatterGatherUndoAndBuffer) {
    const std::string table = (tmp.path() / "T.DBF").string();
    ASSERT_TRUE(DBCREATE(table, Array{Usual(Array{"TAG", "N", 2, 0})}, "DBFCDX"));
    auto db = std::make_shared<DBSERVER>(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
    for (int v : {7, 2}) {
        db->APPEND();
        db->FIELDPUT(Usual("TAG"), Usual(v));
    }
    db->COMMIT();
    db->UNLOCK();
    db->GOTO(1);

    auto s = make();
    // The name in the hyperlabel ties the edit to the field TAG, so it is set before the server is
    // attached.
    s->HYPERLABEL(make_hyperlabel("TAG", "TAG"));
    s->RANGE(1, 31);
    s->SERVER(db);
    paint(*s);
    s->SCATTER__();
    // The range starts at 1, so entry number and value are the same: the 7 in record 1 selects
    // entry 7. Loading from the field is no change by the user.
    EXPECT_EQ(s->CURRENTITEMNO(), 7);
    EXPECT_EQ(s->CURRENTTEXT(), "7");
    EXPECT_FALSE(s->LMODIFIED());

    // On record 2 the user moves from the start 3 to 7.
    db->GOTO(2);
    s->CURRENTITEMNO(3);
    // Takes the current entry as the starting point, which value_changed() and UNDO() then refer
    // to.
    s->SET2BUFFER__();
    EXPECT_EQ(s->STARTPOS(), 3u);
    kvtest::type(s->HANDLE(), "7");
    EXPECT_EQ(s->CURRENTITEMNO(), 7);
    EXPECT_TRUE(s->value_changed());
    EXPECT_TRUE(s->LMODIFIED());
    EXPECT_TRUE(s->GATHER__());
    EXPECT_EQ(db->FIELDGET(Usual("TAG")).integer(), 7);
    EXPECT_FALSE(s->LMODIFIED());

    // Undo returns to the buffered entry 3, although GATHER__ has meanwhile written 7 to the
    // field.
    s->UNDO();
    EXPECT_EQ(s->CURRENTITEMNO(), 3);
    EXPECT_FALSE(s->LMODIFIED());
    s->CURRENTITEMNO(9);
    // Buffering again moves the starting point to 9, so the same entry no longer counts as
    // changed.
    s->SET2BUFFER__();
    EXPECT_EQ(s->STARTPOS(), 9u);
    EXPECT_FALSE(s->value_changed());
    db->CLOSE();
}

TEST_F(SpinTest, SpinnerTakesTheFreedStripOrStandsInside) {
    const long w = GETSYSTEMMETRICS(21);
    auto beside = make(100);
    beside->RANGE(1, 5);
    EXPECT_FALSE(beside->OSPIN());
    paint(*beside);
    ASSERT_TRUE(beside->OSPIN());
    // Beside the edit, the spinner takes its width w out of the edit's own 100: the edit shrinks
    // to 100 - w and the spinner begins where it now ends, so both together fill the old space.
    EXPECT_EQ(beside->SIZE().width, 100 - w);
    EXPECT_EQ(beside->OSPIN()->ORIGIN().x, beside->ORIGIN().x + 100 - w);
    EXPECT_EQ(beside->OSPIN()->SIZE().width, w);
    EXPECT_EQ(beside->OSPIN()->CONTROLID(), 9999u);

    auto inside = make_app_control<APPSPINVBUTTON>(dlg.get(), 101, POINT{10, 60}, DIMENSION{100, 24});
    inside->RANGE(1, 5);
    // Set before the first paint, since that is when the spinner is built. The edit then keeps its
    // full 100 and the spinner covers its last w.
    inside->SPINALIGN(2);
    paint(*inside);
    ASSERT_TRUE(inside->OSPIN());
    EXPECT_EQ(inside->SIZE().width, 100);
    EXPECT_EQ(inside->OSPIN()->ORIGIN().x, inside->ORIGIN().x + 100 - w);
    EXPECT_TRUE(inside->OSPIN()->spinner_style() & UDS_ALIGNRIGHT);
}

TEST_F(SpinTest, WrapModeCountsOnlyBeforeTheSpinnerExists) {
    auto s = make();
    s->RANGE(1, 3);
    paint(*s);
    // Comes after the paint, so it has no effect: Up on the last entry stays at 3, where the
    // --wrap case above goes on to 1.
    s->WRAPMODE(Usual(true));
    s->CURRENTITEMNO(3);
    kvtest::key(s->HANDLE(), Qt::Key_Up);
    EXPECT_EQ(s->CURRENTITEMNO(), 3);
}

TEST_F(SpinTest, RangeBelowItsStartGivesNoEntries) {
    auto s = make();
    // An end below the start gives an empty list, not a descending one. End and a typed digit must
    // then cope with having no entry to go to, and the text stays empty.
    s->RANGE(5, 2);
    EXPECT_EQ(s->COUNTVALUES(), 0u);
    paint(*s);
    kvtest::key(s->HANDLE(), Qt::Key_End);
    kvtest::type(s->HANDLE(), "1");
    EXPECT_EQ(s->CURRENTTEXT(), "");
}
