// The field-bound multi-line edit: the server identity taken at the first
// scatter or editing key, re-reading after a move, the write under a lock,
// undo, and Return and Tab on the form.
#include <QApplication>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "controls/appmledit.h"
#include "controls/boundcontrols.h"
#include "platform/gui/application.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "support/keys.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// A form that counts the EDITMODIFIED calls it receives, so a test can tell which keys the control
// reports as edits.
class EditDialog : public APPDIALOGWINDOW {
public:
    using APPDIALOGWINDOW::APPDIALOGWINDOW;
    // Matches the name given to define_class in SetUp, where EDITMODIFIED is registered for this
    // class.
    const char* class_name() const override { return "MLEDIALOG"; }
    int edits = 0;
};

class AppMleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static initialiser registers the classes once per process, although SetUp runs
        // before each test.
        static const bool once = [] {
            register_bound_control_classes();
            define_class("MLEDIALOG", "APPDIALOGWINDOW").method<EditDialog>("EDITMODIFIED", [](EditDialog& d, const Array&) {
                ++d.edits;
            });
            return true;
        }();
        (void)once;
        gui::ensure_event_hub();
        runtime().exclusive = false;
        set_error_handler([](const ErrorPtr&) { return Usual(false); });
    }
    // The handler outlives the fixture unless it is taken out here, and later tests would inherit
    // it.
    void TearDown() override { set_error_handler(nullptr); }
    // M.DBF: a memo field TEXT, record 1 empty, record 2 "zwei".
    std::shared_ptr<DBSERVER> make_table() {
        table = (tmp / "M.DBF").string();
        EXPECT_TRUE(DBCREATE(table, Array{Usual(Array{"TEXT", "M", 10, 0})}, "DBFCDX"));
        auto s = std::make_shared<DBSERVER>(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
        s->APPEND();
        s->APPEND();
        s->FIELDPUT(Usual("TEXT"), Usual("zwei"));
        s->COMMIT();
        // The server is handed over with the appended record unlocked and positioned on the empty
        // record 1, so a lock seen later comes from the control.
        s->UNLOCK();
        s->GOTO(1);
        return s;
    }
    // Reads through a second server of its own, so the result is what the table holds, and the
    // caller's server keeps its record position.
    std::string memo_of(long recno) {
        DBSERVER s(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
        s.GOTO(recno);
        return s.FIELDGET(Usual("TEXT")).str();
    }
    std::shared_ptr<APPMLEDIT> mle_on(WINDOW* owner, unsigned id, long style = 0) {
        // Ids count up from 100 and give y = 200, 140, 80; with a height of 50 the controls stay
        // 10 apart.
        auto m = make_app_control<APPMLEDIT>(owner, id, POINT{10, static_cast<long>(200 - 60 * (id - 100))},
                                             DIMENSION{200, 50}, style);
        // The label carries the name of the memo field, which links the control to that column
        // once a server is set.
        m->HYPERLABEL(make_hyperlabel("TEXT"));
        return m;
    }

    kvtest::TempDir tmp;
    std::string table;
};

TEST_F(AppMleTest, TypedTextStaysAndAMovedServerIsReadAtTheFirstKey) {
    auto server = make_table();
    auto dlg = std::make_shared<EditDialog>(nullptr, "MLE", false);
    auto mle = mle_on(dlg.get(), 100);
    mle->SERVER(server);
    dlg->SHOW();
    mle->SETFOCUS();
    kvtest::type(mle->HANDLE(), "abc");
    EXPECT_EQ(mle->TEXTVALUE(), "abc");
    EXPECT_TRUE(mle->LMODIFIED());
    // One report for each of the three typed characters; the Escape below adds none.
    EXPECT_EQ(dlg->edits, 3);
    kvtest::key(mle->HANDLE(), Qt::Key_Escape);
    EXPECT_EQ(dlg->edits, 3);
    EXPECT_TRUE(mle->GATHER__());
    // Writing to the table does not clear the modified flag.
    EXPECT_TRUE(mle->LMODIFIED());
    EXPECT_EQ(memo_of(1), "abc");

    // Another record without a scatter: the first key reads it first.
    server->GOTO(2);
    kvtest::type(mle->HANDLE(), "x");
    EXPECT_EQ(mle->ORIGINALVALUE(), "zwei");
    EXPECT_NE(mle->TEXTVALUE().find('x'), std::string::npos);
    // Four characters of "zwei" plus the typed one. The test leaves the caret position open, so it
    // checks length and content, not the exact text.
    EXPECT_EQ(mle->TEXTVALUE().size(), 5u);
    EXPECT_TRUE(mle->GATHER__());
    EXPECT_FALSE(ISRECORDLOCKED(*server));
    EXPECT_EQ(memo_of(2), mle->TEXTVALUE());
    // Undo goes back to the value read from the record, even though the edited text has already
    // been written.
    mle->UNDO();
    EXPECT_EQ(mle->TEXTVALUE(), "zwei");
    EXPECT_FALSE(mle->LMODIFIED());
    dlg->DESTROY();
}

TEST_F(AppMleTest, ReturnAndTabNeverTypeAndReturnMovesOnlyWithoutWantReturn) {
    auto dlg = std::make_shared<EditDialog>(nullptr, "MLE", false);
    dlg->ENABLERETURNKEY(true);
    auto keeps = mle_on(dlg.get(), 100, ES_WANTRETURN);
    auto moves = mle_on(dlg.get(), 101);
    auto last = mle_on(dlg.get(), 102);
    EXPECT_FALSE(keeps->ENABLERETURNKEY());
    EXPECT_TRUE(moves->ENABLERETURNKEY());
    dlg->SHOW();
    keeps->SETFOCUS();
    kvtest::key(keeps->HANDLE(), Qt::Key_Return);
    EXPECT_EQ(dlg->focused_control(), keeps.get());
    EXPECT_EQ(keeps->TEXTVALUE(), "");
    // With ES_WANTRETURN plain Return neither types nor moves the focus; Ctrl+Return inserts the
    // line break, stored as CR LF.
    kvtest::key(keeps->HANDLE(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(keeps->TEXTVALUE(), "\r\n");

    moves->SETFOCUS();
    kvtest::key(moves->HANDLE(), Qt::Key_Return);
    EXPECT_EQ(dlg->focused_control(), last.get());
    EXPECT_EQ(moves->TEXTVALUE(), "");
    // Tab on the last control wraps round to the first.
    kvtest::key(last->HANDLE(), Qt::Key_Tab);
    EXPECT_EQ(dlg->focused_control(), keeps.get());
    EXPECT_EQ(last->TEXTVALUE(), "");
    // Not even the line break from Ctrl+Return is reported to the form as an edit.
    EXPECT_EQ(dlg->edits, 0);
    dlg->DESTROY();
}

} // namespace
