// The field-bound single-line edit: numbers kept by the edit, the generated
// "@E" pictures, reading and the write back under a record lock, undo, the
// keys it keeps from the text, and the Insert mode in the status bar.
#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "controls/baseappsle.h"
#include "controls/boundcontrols.h"
#include "platform/gui/application.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "support/keys.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// Every test starts with an ownerless dialog, an empty temp directory and the Insert toggle off.
// Table and dialog are made anew per test, while the error handler, the box answerer and the
// toggle are set through free functions and outlive the fixture, so TearDown has to put them back.
class SleTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_bound_control_classes();
        gui::ensure_event_hub();
        runtime().exclusive = false;
        set_error_handler([](const ErrorPtr&) { return Usual(false); });
        set_insert_toggled(false);
        dlg = std::make_shared<APPDIALOGWINDOW>(nullptr, "SLE", false);
    }
    void TearDown() override {
        dlg->DESTROY();
        set_error_handler(nullptr);
        set_box_answerer({});
        set_insert_toggled(false);
    }
    std::shared_ptr<APPSLEDIT> edit_on(unsigned id = 100) {
        // Ids start at 100 and lie 30 apart: 100 gives y 10, 101 gives y 40, 102 gives y 70. The
        // edits are 24 high, so they never overlap.
        return make_app_control<APPSLEDIT>(dlg.get(), id, POINT{10, 10 + 30 * static_cast<long>(id - 100)},
                                           DIMENSION{160, 24});
    }
    // T.DBF: BETRAG N(10,2), ANZ N(6,0), OK L, DAT D, NAME C(10); one record.
    std::shared_ptr<DBSERVER> make_table() {
        table = (tmp / "T.DBF").string();
        EXPECT_TRUE(DBCREATE(table,
                             Array{Usual(Array{"BETRAG", "N", 10, 2}), Usual(Array{"ANZ", "N", 6, 0}),
                                   Usual(Array{"OK", "L", 1, 0}), Usual(Array{"DAT", "D", 8, 0}),
                                   Usual(Array{"NAME", "C", 10, 0})},
                             "DBFCDX"));
        auto s = std::make_shared<DBSERVER>(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
        s->APPEND();
        s->COMMIT();
        // The appended record is released here, so that a test can lock it through this server or
        // through a second one.
        s->UNLOCK();
        s->GOTO(1);
        return s;
    }
    std::shared_ptr<APPSLEDIT> bound(const std::shared_ptr<DBSERVER>& s, const std::string& field) {
        auto e = edit_on();
        // The hyperlabel carries the field name and is set before the server. The field spec comes
        // from the server's own field, so that type, length and decimals match the table, and the
        // scatter comes last because it needs both.
        e->HYPERLABEL(make_hyperlabel(field));
        e->FIELDSPEC(s->FIELDSPEC(Usual(s->FIELDPOS(Usual(field)))));
        e->SERVER(s);
        e->SCATTER__();
        return e;
    }
    Usual stored(const std::string& field) {
        // A separate server is opened for each read, so the value compared comes from the table
        // and not from the edit or the server it is bound to.
        DBSERVER s(Usual(table), Usual(true), Usual(true), Usual("DBFCDX"));
        s.GOTO(1);
        return s.FIELDGET(Usual(field));
    }

    kvtest::TempDir tmp;
    std::string table;
    std::shared_ptr<APPDIALOGWINDOW> dlg;
};

// The length counts the decimals and the decimal point but not the group commas. N(10,2) leaves 10
// - 2 - 1 = 7 digits before the point, hence 9,999,999.99; N(7,2) leaves 4. Without decimals there
// is no point to take off, so N(6,0) keeps all 6 digits.
TEST(EuropeanPicture, FromLengthAndDecimals) {
    struct Case {
        long n, d;
        const char* picture;
    } cases[] = {{10, 2, "@E 9,999,999.99"}, {7, 2, "@E 9,999.99"}, {6, 0, "@E 999,999"}, {4, 0, "@E 9,999"},
                 {3, 0, "@E 999"}};
    for (const Case& c : cases) EXPECT_EQ(european_picture(c.n, c.d), c.picture) << c.n << "," << c.d;
}

TEST_F(SleTest, NumbersStayWithTheEditOtherPicturesReachThePlatform) {
    auto e = edit_on();
    e->SETEDITFORMAT(Usual("N"), Usual(10L), Usual(2L), Usual("@E"));
    EXPECT_EQ(e->PICTURE(), "@E 9,999,999.99");
    // The qualified call reads the base class's own picture. It stays empty because the edit
    // formats numbers itself, and the base's field spec stays null for the same reason, while the
    // edit's own accessors answer with both.
    EXPECT_EQ(e->SINGLELINEEDIT::PICTURE(), "");
    EXPECT_EQ(e->CONTROL::FIELDSPEC(), nullptr);
    ASSERT_TRUE(e->FIELDSPEC());
    EXPECT_EQ(e->FIELDSPEC()->TYPE(), "N");

    auto t = edit_on(101);
    t->SETEDITFORMAT(Usual("C"), Usual(10L), Usual(), Usual("@!"));
    EXPECT_EQ(t->SINGLELINEEDIT::PICTURE(), "@!");
    ASSERT_TRUE(t->CONTROL::FIELDSPEC());
    auto nines = edit_on(102);
    // No type was given here, but a picture of nines alone is already treated as numeric and kept
    // from the base class.
    nines->PICTURE("999");
    EXPECT_EQ(nines->SINGLELINEEDIT::PICTURE(), "");
}

TEST(FieldSpecReshape, TypeLengthAndDecimalsChangeInPlaceKeepingRulesAndMessages) {
    FIELDSPEC fs("NAME", "C", 10);
    fs.SETREQUIRED(true, make_hyperlabel("REQ", "Pflicht", "Bitte ausfuellen"));
    fs.SETMINLENGTH(2, make_hyperlabel("MIN", "Kurz", "Zu kurz"));
    // The type is given in lower case and is read back as "N".
    fs.SETTYPE("n");
    fs.SETLENGTH(7);
    fs.DECIMALS(2);
    EXPECT_EQ(fs.TYPE(), "N");
    EXPECT_EQ(fs.LENGTH(), 7);
    EXPECT_EQ(fs.DECIMALS(), 2);
    // Back to text, so that the two rules set before the reshaping can be tried with strings. The
    // empty string breaks the required rule, which reports first; "A" passes it but has 1
    // character where 2 are needed.
    fs.SETTYPE("C");
    EXPECT_FALSE(fs.PERFORMVALIDATIONS(Usual("")));
    ASSERT_TRUE(fs.STATUS());
    EXPECT_EQ(fs.STATUS()->DESCRIPTION(), "Bitte ausfuellen");
    EXPECT_FALSE(fs.PERFORMVALIDATIONS(Usual("A")));
    EXPECT_EQ(fs.STATUS()->DESCRIPTION(), "Zu kurz");
}

TEST_F(SleTest, SetEditFormatReshapesTheEditsSpecKeepingItsRules) {
    auto e = edit_on();
    auto fs = std::make_shared<FIELDSPEC>("NAME", "C", 10);
    fs->SETREQUIRED(true);
    fs->SETMINLENGTH(2);
    e->FIELDSPEC(fs);
    // The length goes from 10 to 20 in the spec, while the required flag and the minimum length
    // set above must survive.
    e->SETEDITFORMAT(Usual("C"), Usual(20L), Usual(), Usual("@!"));
    ASSERT_TRUE(e->FIELDSPEC());
    EXPECT_EQ(e->FIELDSPEC()->LENGTH(), 20);
    EXPECT_TRUE(e->FIELDSPEC()->REQUIRED());
    EXPECT_EQ(e->FIELDSPEC()->MINLENGTH(), 2);
}

TEST_F(SleTest, GatherConvertsTheShownTextByType) {
    auto s = make_table();
    struct Case {
        const char* field;
        const char* text;
        Usual want;
    } cases[] = {
        {"BETRAG", "1.234,56", Usual(1234.56)}, {"BETRAG", "1,234.56", Usual(1234.56)}, {"ANZ", "1.234", Usual(1234L)},
        {"OK", "ja", Usual(true)},              {"OK", "nein", Usual(false)},           {"OK", ".t.", Usual(true)},
        {"DAT", "24.12.2003", Usual(CTOD("24.12.2003"))}, {"NAME", "Haus", Usual("Haus      ")},
    };
    // Both spellings of 1234.56 are understood, whichever sign groups the thousands. In ANZ, which
    // has no decimals, the dot of "1.234" is a group sign, giving 1234. "Haus" comes back padded
    // to the field's 10 characters.
    for (const Case& c : cases) {
        auto e = bound(s, c.field);
        e->APPTEXTVALUE(c.text);
        // Setting the text does not mark the edit as changed, and an unmarked edit writes nothing,
        // so the mark is set by hand.
        e->VALUECHANGED(true);
        EXPECT_TRUE(e->GATHER__()) << c.field << " " << c.text;
        EXPECT_EQ(stored(c.field), c.want) << c.field << " " << c.text;
        EXPECT_FALSE(e->LMODIFIED());
        e->DESTROY();
    }
}

TEST_F(SleTest, GatherWithoutChangeOrUnderAnotherLock) {
    auto s = make_table();
    auto e = bound(s, "ANZ");
    e->APPTEXTVALUE("77");
    EXPECT_TRUE(e->GATHER__());   // not changed: nothing written
    EXPECT_EQ(stored("ANZ").num(), 0.0);

    DBSERVER holder(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
    holder.GOTO(1);
    ASSERT_TRUE(holder.RLOCK());
    // With the record held by the other server, the gather asks through a message box. After the
    // answer 7 it gives up: it returns false, leaves the field at 0 and keeps the change mark, so
    // the input can still be saved later.
    set_box_answerer([](const BoxRequest&) { return 7u; });
    e->VALUECHANGED(true);
    EXPECT_FALSE(e->GATHER__());
    EXPECT_TRUE(e->LMODIFIED());
    EXPECT_EQ(stored("ANZ").num(), 0.0);
    holder.UNLOCK();
}

TEST_F(SleTest, ScatterWithoutServerUndoAndKeptKeys) {
    auto e = edit_on();
    e->HYPERLABEL(make_hyperlabel("ANZ"));
    e->FIELDSPEC(std::make_shared<FIELDSPEC>("ANZ", "N", 5, 0));
    // With no server there is no field to read, so the N(5,0) spec decides what is shown, a zero,
    // and no original value is recorded.
    e->SCATTER__();
    EXPECT_EQ(ALLTRIM(e->CURRENTTEXT()), "0");
    EXPECT_TRUE(e->ORGVALUE().is_nil());

    auto t = edit_on(101);
    t->VALUE(Usual("abc"));
    dlg->SHOW();
    QLineEdit* le = t->edit();
    le->setFocus();
    le->setCursorPosition(3);
    // The "d" is typed at the end of "abc". Ctrl+Z brings back the text last given through VALUE,
    // and the Tab before it must leave nothing behind either.
    kvtest::type(le, "d");
    kvtest::key(le, Qt::Key_Tab);
    kvtest::key(le, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(t->CURRENTTEXT(), "abc");

    EVENT q(WM_GETDLGCODE, 0, 0, t.get());
    EXPECT_EQ(t->DISPATCH(q), 0x87);
    t->SELECTEDSLE(true);
    EVENT q2(WM_GETDLGCODE, 0, 0, t.get());
    // Marking the edit as selected adds just the bit 0x08 to the answer: 0x87 + 0x08 = 0x8F.
    EXPECT_EQ(t->DISPATCH(q2), 0x8F);
}

TEST_F(SleTest, NumericTypingAndTheFormsGather) {
    auto s = make_table();
    auto e = bound(s, "BETRAG");
    e->PICTURE("@E 9,999,999.99");
    e->VALUE(Usual(0L));
    dlg->SHOW();
    QLineEdit* le = e->edit();
    le->setFocus();
    le->setCursorPosition(0);
    kvtest::type(le, "1234");
    // The text keeps the picture's 12 positions: 4 blanks and the 8 characters of 1.234,00. The
    // digits typed at the start fill the places before the decimal sign, and the zeros behind it
    // stay.
    EXPECT_EQ(e->CURRENTTEXT(), "    1.234,00");
    e->VALUECHANGED(true);
    EXPECT_TRUE(e->GATHER__());
    EXPECT_EQ(stored("BETRAG").num(), 1234.0);
}

TEST_F(SleTest, InsertKeyShowsInTheShellsStatusBarAndTextOverwrites) {
    auto shell = std::make_shared<SHELLWINDOW>();
    // The status bar must exist before the form and the edit are made, because the edit already
    // holds it once created. The fixture's dialog has no owner and so could not lead to a shell.
    shell->ENABLESTATUSBAR();
    auto sb = shell->STATUSBAR();
    ASSERT_TRUE(sb);
    auto form = std::make_shared<APPDIALOGWINDOW>(ObjectPtr(shell), "SLE", false);
    auto e = make_app_control<APPSLEDIT>(form.get(), 100, POINT{10, 10}, DIMENSION{160, 24});
    ASSERT_EQ(e->OSTATUSBAR, sb);
    e->VALUE(Usual("abc"));
    form->SHOW();
    QLineEdit* le = e->edit();
    le->setFocus();
    le->setCursorPosition(0);
    kvtest::type(le, "x");
    EXPECT_EQ(e->CURRENTTEXT(), "xbc");   // the toggle is off: overwrite
    kvtest::key(le, Qt::Key_Insert);
    EXPECT_TRUE(sb->INSERTMODE());
    EXPECT_TRUE(ivar_get(*sb, "INSERTMODE").logic());
    // The cursor stands at 1 after the "x". With the toggle now on, the "y" goes in before the "b"
    // and replaces nothing.
    kvtest::type(le, "y");
    EXPECT_EQ(e->CURRENTTEXT(), "xybc");
    kvtest::key(le, Qt::Key_Insert);
    EXPECT_FALSE(sb->INSERTMODE());
    ivar_put(*sb, "INSERTMODE", Usual(true));
    EXPECT_TRUE(sb->INSERTMODE());
    form->DESTROY();
    shell->DESTROY();
}

} // namespace

namespace {

TEST(AppSleTool, FormatAndGather) {
    struct Case {
        const char* args;
        const char* out;
    } formats[] = {{"N 10 2 @E", "\"@E 9,999,999.99\"\n"}, {"N 7 2 @E", "\"@E 9,999.99\"\n"}, {"N 4 0 @E", "\"@E 9,999\"\n"}};
    for (const Case& c : formats) {
        // The offscreen platform lets the tool run without a display, and the quotes keep a path
        // with blanks in one piece.
        const auto r = kvtest::run(std::string("QT_QPA_PLATFORM=offscreen '") + KV_KVTOOL + "' appsle format " + c.args);
        EXPECT_EQ(r.exit_code, 0) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    kvtest::TempDir tmp;
    const std::string table = (tmp / "T.DBF").string();
    ASSERT_TRUE(DBCREATE(table, Array{Usual(Array{"BETRAG", "N", 10, 2})}, "DBFCDX"));
    {
        // The inner block ends this server's life before the tool opens the same table from its
        // own process.
        DBSERVER s(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
        s.APPEND();
        s.COMMIT();
    }
    const auto r = kvtest::run(std::string("QT_QPA_PLATFORM=offscreen '") + KV_KVTOOL + "' appsle gather '" + table +
                               "' BETRAG '1.234,56'");
    EXPECT_EQ(r.out, ".T.\n");
    DBSERVER s(Usual(table), Usual(true), Usual(true), Usual("DBFCDX"));
    s.GOTO(1);
    EXPECT_EQ(s.FIELDGET(Usual("BETRAG")).num(), 1234.56);
}

} // namespace
