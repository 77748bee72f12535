// The framework's field-bound controls on the two form bases: key
// navigation, binding and value mapping, gathers under record locks, focus
// colours and validation, the combo and list box marking, and the push
// button's Return and Tab.
#include <QApplication>
#include <QComboBox>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "controls/appcheck.h"
#include "controls/appcombo.h"
#include "controls/apppushbutton.h"
#include "controls/boundcontrols.h"
#include "controls/controlfunctions.h"
#include "forms/fwfunctions.h"
#include "forms/menustrings.h"
#include "platform/gui/application.h"
#include "platform/gui/messagebox.h"
#include "platform/script/scriptrun.h"
#include "platform/runtime/date.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "support/keys.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// A dialog that counts the members the controls send it by name.
class CountingDialog : public APPDIALOGWINDOW {
public:
    using APPDIALOGWINDOW::APPDIALOGWINDOW;
    // The name must equal the one given to define_class below, or the methods registered there
    // would not be found when a control sends them by name.
    const char* class_name() const override { return "COUNTINGDIALOG"; }
    int edits = 0;
    int presses = 0;
};

void define_classes() {
    // SetUp calls this before each test, but a local static is initialised only on the first call,
    // so the classes are registered once per process.
    static const bool once = [] {
        register_bound_control_classes();
        define_class("COUNTINGDIALOG", "APPDIALOGWINDOW")
            .method<CountingDialog>("EDITMODIFIED", [](CountingDialog& d, const Array&) { ++d.edits; })
            .method<CountingDialog>("PSHOK", [](CountingDialog& d, const Array&) { ++d.presses; });
        return true;
    }();
    (void)once;
}

KEYEVENT key_up(unsigned vk, bool shift = false) {
    // The key code is set in the event's own field as well as in the message parameter. The event
    // goes straight to the navigation function, without a widget or a real key press.
    EVENT e(WM_KEYUP, vk, 0);
    e.keycode = vk;
    e.shift = shift;
    return KEYEVENT(e);
}

// A click on the box itself (a wide check box takes clicks only on its box and text).
void left_click(QWidget* w) {
    const QPointF at(6, w->height() / 2.0);
    kv::click_widget(w, &at);
}

template <class T, class... A>
std::shared_ptr<T> at_row(WINDOW* owner, unsigned id, A&&... a) {
    // y falls by 30 per id: 100 gives 200, 101 gives 170, 102 gives 140. The subtraction is
    // unsigned, so ids counted up from 100 have to stop at 106, where y is 20; 107 would go below
    // zero and wrap.
    return make_app_control<T>(owner, id, POINT{10, static_cast<long>(200 - 30 * (id - 100))}, DIMENSION{140, 24},
                               std::forward<A>(a)...);
}

// The settings, hooks and environment variables used here belong to the whole process, so SetUp
// sets them to known values before each test and TearDown removes the hooks and variables again.
// Message boxes are steered through the environment because the tool runs as a child process and
// inherits it.
class FieldBoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        define_classes();
        gui::ensure_event_hub();
        runtime().exclusive = false;
        runtime().deleted_hidden = true;
        boxlog = tmp / "boxes.log";
        setenv("KORVAN_BOXLOG", boxlog.c_str(), 1);
        // An answer left over from the shell that started the tests would otherwise decide the
        // message boxes.
        unsetenv("KORVAN_BOXANSWER");
        set_beep_hook([](unsigned) {});
        set_error_handler([](const ErrorPtr&) { return Usual(false); });
    }
    void TearDown() override {
        // The child holding the record lock is ended and then waited for, so that no zombie
        // remains and the table is no longer in use when the temp directory is removed after
        // TearDown.
        if (holder > 0) {
            kill(holder, SIGTERM);
            waitpid(holder, nullptr, 0);
        }
        set_beep_hook(nullptr);
        set_error_handler(nullptr);
        unsetenv("KORVAN_BOXLOG");
        unsetenv("KORVAN_BOXANSWER");
    }
    // T.DBF: C(1) "T", C(3) ".f.", N(1) 5, L .T. in record 1, and a C(2) "JA".
    std::string make_table() {
        const std::string table = (tmp / "T.DBF").string();
        EXPECT_TRUE(DBCREATE(table,
                             Array{Usual(Array{"EINS", "C", 1, 0}), Usual(Array{"DREI", "C", 3, 0}),
                                   Usual(Array{"ZAHL", "N", 1, 0}), Usual(Array{"LOGI", "L", 1, 0}),
                                   Usual(Array{"JANEIN", "C", 2, 0})},
                             "DBFCDX"));
        DBSERVER s(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
        s.APPEND();
        s.FIELDPUT(Usual("EINS"), Usual("T"));
        s.FIELDPUT(Usual("DREI"), Usual(".f."));
        s.FIELDPUT(Usual("ZAHL"), Usual(5));
        s.FIELDPUT(Usual("LOGI"), Usual(true));
        s.FIELDPUT(Usual("JANEIN"), Usual("JA"));
        s.COMMIT();
        // The lock is released before closing, so that each test starts with a record anyone can
        // lock.
        s.UNLOCK();
        s.CLOSE();
        return table;
    }
    std::shared_ptr<DBSERVER> open(const std::string& table) {
        auto s = std::make_shared<DBSERVER>(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
        s->GOTO(1);
        return s;
    }
    Usual field_of(const std::string& table, const char* field) {
        // A new server per read shows what other users of the table would see, not what the
        // control or its server still holds in memory.
        auto s = open(table);
        return s->FIELDGET(Usual(field));
    }
    // Holds record 1 from another process until the test ends.
    void lock_elsewhere(const std::string& table) {
        // The child's standard output is tied to the pipe, and the tool reports on it once it has
        // the lock. The parent blocks in read until then, so the test cannot run ahead of the
        // lock. The function returns void because the ASSERT macros need that.
        int fd[2];
        ASSERT_EQ(pipe(fd), 0);
        holder = fork();
        if (holder == 0) {
            dup2(fd[1], 1);
            close(fd[0]);
            execl(KV_KVTOOL, KV_KVTOOL, "dbf", "lock", table.c_str(), "1", "60", static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit leaves at once, without running the test
            // program's exit handlers a second time in the child.
            _exit(127);
        }
        // The parent gives up its copy of the write end. If the child dies without a word, read
        // then returns 0 and the assertion fails instead of waiting forever.
        close(fd[1]);
        char line[32] = {};
        // One byte less than the buffer is read, so the zeroed array always ends in a null
        // character and can be turned into a string.
        ASSERT_GT(read(fd[0], line, sizeof line - 1), 0);
        close(fd[0]);
        ASSERT_EQ(std::string(line), "locked 1\n");
    }
    std::shared_ptr<APPCHECK> bound_check(APPDIALOGWINDOW& dlg, const std::shared_ptr<DBSERVER>& server, const char* field) {
        auto c = at_row<APPCHECK>(&dlg, 100, field);
        // The hyperlabel names the field to bind to, so it comes before the server. If the server
        // has no such field, the control stays without a server.
        c->HYPERLABEL(make_hyperlabel(field));
        c->SERVER(server);
        return c;
    }

    kvtest::TempDir tmp;
    std::filesystem::path boxlog;
    pid_t holder = 0;
};

// ---- key navigation

TEST_F(FieldBoundTest, TabAndShiftTabMoveAtOnceAndAPendingReturnIsUsedUp) {
    auto dlg = std::make_shared<APPDIALOGWINDOW>(nullptr, "NAV", false);
    auto c1 = at_row<APPCHECK>(dlg.get(), 100, "Eins");
    auto c2 = at_row<APPCHECK>(dlg.get(), 101, "Zwei");
    auto c3 = at_row<APPCHECK>(dlg.get(), 102, "Drei");
    EXPECT_EQ(dlg->ACONTROLS->size(), 3u);
    dlg->SHOW();
    c1->SETFOCUS();
    ASSERT_EQ(dlg->focused_control(), c1.get());

    kvtest::key(c1->HANDLE(), Qt::Key_Tab);
    EXPECT_EQ(dlg->focused_control(), c2.get());
    c1->SETFOCUS();
    // Qt delivers Shift+Tab as its own key, Key_Backtab. From the first control the focus wraps
    // round to the last.
    kvtest::key(c1->HANDLE(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(dlg->focused_control(), c3.get());

    c1->SETFOCUS();
    // With this flag set, the next Tab is swallowed and only clears the flag. The focus stays on
    // the first control, and the Tab after it moves as usual.
    dlg->LNORETURNEVAL__(true);
    kvtest::key(c1->HANDLE(), Qt::Key_Tab);
    EXPECT_EQ(dlg->focused_control(), c1.get());
    EXPECT_FALSE(dlg->LNORETURNEVAL__());
    kvtest::key(c1->HANDLE(), Qt::Key_Tab);
    EXPECT_EQ(dlg->focused_control(), c2.get());

    // Return moves only with the control's Return-key flag.
    auto ret = key_up(VK_RETURN);
    EXPECT_FALSE(c2->ENABLERETURNKEY());
    // The result tells whether the key was used up. Without the flag Return is left to others and
    // the focus stays on the second control; with it the call below answers true and moves on.
    EXPECT_FALSE(CONTROLKEYNAVIGATION(*c2, ret));
    c2->ENABLERETURNKEY(true);
    EXPECT_TRUE(CONTROLKEYNAVIGATION(*c2, ret));
    EXPECT_EQ(dlg->focused_control(), c3.get());
    dlg->DESTROY();
}

TEST_F(FieldBoundTest, OnAPlainDialogNavigationTakesNoKey) {
    auto dlg = std::make_shared<DIALOGWINDOW>(nullptr, "PLAIN", false);
    auto c = make_app_control<APPCHECK>(dlg.get(), 100, POINT{10, 10}, DIMENSION{100, 20}, "Eins");
    c->ENABLERETURNKEY(true);
    // The Return flag is on, yet each key is refused: navigation depends on the framework's own
    // form bases, and a plain dialog is not one of them.
    for (unsigned vk : {VK_TAB, VK_RETURN, 32u, VK_DOWN}) {
        auto e = key_up(vk);
        EXPECT_FALSE(CONTROLKEYNAVIGATION(*c, e)) << vk;
    }
    auto e = key_up(VK_TAB, true);
    EXPECT_FALSE(CONTROLKEYNAVIGATION(*c, e));
}

TEST_F(FieldBoundTest, ControlsTakeTheFormsReturnKeyAndRegisterByClass) {
    auto dlg = std::make_shared<APPDIALOGWINDOW>(nullptr, "REG", false);
    // Set before any control is made, because the controls take the form's setting over as they
    // are created. The push button does not follow it and keeps its own setting off.
    dlg->ENABLERETURNKEY(true);
    auto check = at_row<APPCHECK>(dlg.get(), 100, "Eins");
    auto push = at_row<APPPUSHBUTTON>(dlg.get(), 101, "OK");
    auto text = at_row<APPFIXEDTEXT>(dlg.get(), 102, "Text");
    EXPECT_TRUE(check->ENABLERETURNKEY());
    EXPECT_FALSE(push->ENABLERETURNKEY());
    // The dialog's list has the check box and the button; every one has a resize row.
    EXPECT_EQ(dlg->ACONTROLS->size(), 2u);
    EXPECT_EQ(dlg->GETWINDOWCONTROLS().size(), 3u);

    auto form = std::make_shared<APPDATAWINDOW>();
    auto radio = make_app_control<APPRADIO>(form.get(), 100, POINT{10, 10}, DIMENSION{100, 20}, "Radio", 0L);
    auto group = make_app_control<APPGROUPBOX>(form.get(), 101, POINT{5, 5}, DIMENSION{200, 100}, "Gruppe");
    EXPECT_EQ(form->GETWINDOWCONTROLS().size(), 2u);
    group->RESIZEORIGIN(Usual(3));
    const Array rows = *form->ARESIZECTRL;
    ASSERT_EQ(rows.size(), 2u);
    // Rows stand in the order of creation, so the group box is rows[1] after the radio button, and
    // its resize origin is the fourth element.
    EXPECT_EQ((*rows[1].array())[3], Usual(3));

    // By name, with the form registration.
    const ObjectPtr byname = create_instance("APPCOMBO", Array{Usual(ObjectPtr(dlg)), Usual(103), Usual(Array{10, 10}),
                                                                Usual(Array{100, 80})});
    ASSERT_TRUE(byname);
    // The combo box created by name joins the two controls already listed and has taken over the
    // form's Return flag, just as those made directly do.
    EXPECT_EQ(dlg->ACONTROLS->size(), 3u);
    EXPECT_TRUE(ivar_get(*byname, "ENABLERETURNKEY").logic());
    dlg->DESTROY();
    form->DESTROY();
}

// ---- binding and the written forms of a two-state field

TEST_F(FieldBoundTest, CheckBoxShowsAndWritesBackEachFieldForm) {
    const std::string table = make_table();
    struct Case {
        const char* field;
        bool shown;
        Usual written;
    };
    // Each box is clicked once, so the written value is the opposite of the shown state, in the
    // form the field uses. "T" turns into "F", ".f." into ".T.", the number 5 into 0 and TRUE into
    // FALSE. JANEIN is 2 wide, so its "F" comes back with a blank.
    const Case cases[] = {
        {"EINS", true, Usual("F")},
        {"DREI", false, Usual(".T.")},
        {"ZAHL", true, Usual(0.0)},
        {"LOGI", true, Usual(false)},
        {"JANEIN", true, Usual("F ")},   // neither 1 nor 3 long: the short letter form
    };
    for (const Case& c : cases) {
        auto dlg = std::make_shared<APPDIALOGWINDOW>(nullptr, "CHECK", false);
        auto server = open(table);
        auto check = bound_check(*dlg, server, c.field);
        EXPECT_EQ(check->CHECKED(), c.shown) << c.field;
        // The window has to be shown before the click, which is aimed at a point derived from the
        // widget's actual height.
        dlg->SHOW();
        left_click(check->HANDLE());
        EXPECT_EQ(check->CHECKED(), !c.shown) << c.field;
        EXPECT_TRUE(check->LMODIFIED()) << c.field;
        EXPECT_TRUE(check->GATHER__()) << c.field;
        // A gather clears MODIFIED but leaves LMODIFIED set, so a further gather would write
        // again. It takes the record lock by itself and has released it by the time it returns.
        EXPECT_TRUE(check->LMODIFIED()) << c.field;
        EXPECT_FALSE(check->MODIFIED()) << c.field;
        EXPECT_FALSE(ISRECORDLOCKED(*server)) << c.field;
        EXPECT_EQ(field_of(table, c.field), c.written) << c.field;
        dlg->DESTROY();
    }
}

TEST_F(FieldBoundTest, ValueMappingAndUndo) {
    auto dlg = std::make_shared<APPDIALOGWINDOW>(nullptr, "MAP", false);
    auto check = at_row<APPCHECK>(dlg.get(), 100, "Eins");
    struct Case {
        Usual value;
        bool checked;
    };
    // Among these texts only blanks and the two F spellings uncheck the box; "N" and "0" are
    // ordinary text and check it. Numbers check it unless they are 0, so -2 does, and an empty
    // date does not.
    const Case cases[] = {{Usual("N"), true}, {Usual("0"), true}, {Usual(" "), false}, {Usual("   "), false},
                          {Usual("f"), false}, {Usual(".F."), false}, {Usual(0), false}, {Usual(-2), true},
                          {Usual(Date{}), false}};
    for (const Case& c : cases) {
        check->VALUE(c.value);
        EXPECT_EQ(check->CHECKED(), c.checked) << c.value.str();
        EXPECT_EQ(check->UORGVALUE, c.value);
    }
    // Even a blank value fixes the form in which the state is given back. One blank stands for the
    // single letter, so checking gives "T"; three blanks stand for the dotted form, so the
    // unchecked box gives ".F.".
    check->VALUE(Usual(" "));
    check->CHECKED(true);
    EXPECT_EQ(check->APPVALUE(), Usual("T"));
    check->VALUE(Usual("   "));
    EXPECT_EQ(check->APPVALUE(), Usual(".F."));

    // NIL: unchecked, kept as FALSE, written as a logic, UNDO gives FALSE.
    check->VALUE(Usual());
    EXPECT_FALSE(check->CHECKED());
    EXPECT_EQ(check->UORGVALUE, Usual(false));
    check->CHECKED(true);
    EXPECT_EQ(check->APPVALUE(), Usual(true));
    check->UNDO();
    EXPECT_EQ(check->VALUE(), Usual(false));
    dlg->DESTROY();
}

TEST_F(FieldBoundTest, KvtoolAppcheckPrintsAndToggles) {
    const std::string table = make_table();
    const std::string tool = std::string(KV_KVTOOL) + " appcheck " + kvtest::shell_quote(table) + " ";
    const std::pair<const char*, const char*> shown[] = {
        {"EINS", "checked"}, {"DREI", "unchecked"}, {"ZAHL", "checked"}, {"LOGI", "checked"}};
    // These runs only read and must come before the toggles, which write to the same table.
    for (const auto& [field, state] : shown) EXPECT_EQ(kvtest::run(tool + field).out, std::string(state) + "\n");
    EXPECT_EQ(kvtest::run(tool + "EINS --radio").out, "checked\n");
    for (const auto& [field, state] : shown) {
        const std::string toggled = std::string(state) == "checked" ? "unchecked" : "checked";
        EXPECT_EQ(kvtest::run(tool + field + " --toggle").out, toggled + " .T.\n") << field;
    }
    const auto dump = kvtest::run(std::string(KV_KVTOOL) + " dbf dump " + kvtest::shell_quote(table));
    // Each of the four toggled fields shows its new state in its own form, for instance 5 as "0",
    // while JANEIN was not toggled and still holds "JA".
    EXPECT_EQ(dump.out, "1   \"F\" \".T.\" \"0\" \"F\" \"JA\"\n");
}

// ---- gathers under record locks

TEST_F(FieldBoundTest, GatherKeepsALockTheFormHeldAndWritesEachTime) {
    const std::string table = make_table();
    auto dlg = std::make_shared<APPDIALOGWINDOW>(nullptr, "LOCK", false);
    auto server = open(table);
    auto check = bound_check(*dlg, server, "EINS");
    // The lock is taken before the gather, as a form would do it. The gather must write under it
    // and leave it in place, since only the one who took a lock may release it.
    ASSERT_TRUE(server->RLOCK());
    check->MARK();
    check->CHECKED(false);
    EXPECT_TRUE(check->GATHER__());
    EXPECT_TRUE(ISRECORDLOCKED(*server));
    // The gather left the record locked, so the write is committed here before a second server
    // reads the field.
    server->COMMIT();
    EXPECT_EQ(field_of(table, "EINS"), Usual("F"));
    server->UNLOCK();

    // Someone else writes; a second gather without a scatter writes again.
    {
        auto other = open(table);
        other->FIELDPUT(Usual("EINS"), Usual("X"));
        other->COMMIT();
        other->UNLOCK();
    }
    // LMODIFIED is still set from the first round, so the gather writes "F" over the other user's
    // "X". Only the scatter below clears the mark, after which a gather succeeds without writing.
    EXPECT_TRUE(check->GATHER__());
    EXPECT_EQ(field_of(table, "EINS"), Usual("F"));
    check->SCATTER__();
    EXPECT_FALSE(check->LMODIFIED());
    EXPECT_TRUE(check->GATHER__());   // clean: nothing written
    dlg->DESTROY();
}

TEST_F(FieldBoundTest, DeclinedLockWritesNothingAndKeepsTheFlags) {
    const std::string table = make_table();
    lock_elsewhere(table);
    // This answer makes the control stop asking for the lock. It must be in the environment before
    // the gather opens the box.
    setenv("KORVAN_BOXANSWER", "7", 1);
    auto dlg = std::make_shared<APPDIALOGWINDOW>(nullptr, "LOCK", false);
    auto server = open(table);
    auto check = bound_check(*dlg, server, "EINS");
    check->MARK();
    check->CHECKED(false);
    check->MODIFIED(true);
    EXPECT_FALSE(check->GATHER__());
    EXPECT_TRUE(check->LMODIFIED());
    EXPECT_TRUE(check->MODIFIED());
    // The log has a single line of title, text and style, parted by tabs, so the question was
    // asked once and not repeated after the refusal.
    EXPECT_EQ(kvtest::read_file(boxlog), "Sperrfehler\tSperren nochmal versuchen?\t36\n");
    EXPECT_EQ(field_of(table, "EINS"), Usual("T"));
    dlg->DESTROY();
}

TEST_F(FieldBoundTest, AWriteTheFieldRefusesAnswersFailureAndKeepsTheChange) {
    const std::string table = (tmp / "D.DBF").string();
    ASSERT_TRUE(DBCREATE(table, Array{Usual(Array{"DATUM", "D", 8, 0})}, "DBFCDX"));
    {
        DBSERVER s(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
        s.APPEND();
        s.FIELDPUT(Usual("DATUM"), Usual(CTOD("01.05.1999")));
        s.COMMIT();
        s.UNLOCK();
        s.CLOSE();
    }
    std::vector<std::string> errors;
    // The handler records each message and answers FALSE, so the refused write comes back to the
    // gather as a failure. It refers to the local vector, and TearDown removes it at the end of
    // the test.
    set_error_handler([&errors](const ErrorPtr& e) {
        errors.push_back(e->DESCRIPTION);
        return Usual(false);
    });
    auto dlg = std::make_shared<APPDIALOGWINDOW>(nullptr, "DATE", false);
    auto server = open(table);
    auto check = bound_check(*dlg, server, "DATUM");
    // A date that is filled in still shows as unchecked. The click then checks the box, and the
    // gather tries to store a two-state value that a date field does not accept.
    EXPECT_FALSE(check->CHECKED());
    dlg->SHOW();
    left_click(check->HANDLE());
    EXPECT_FALSE(check->GATHER__());
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(check->LMODIFIED());
    // The lock the gather took is released although the write failed, and the old date is still in
    // the table.
    EXPECT_FALSE(ISRECORDLOCKED(*server));
    EXPECT_EQ(DTOS(field_of(table, "DATUM").date()), "19990501");
    dlg->DESTROY();
    // The table is closed here before the tool opens it and tries the same write in its own
    // process.
    server->CLOSE();
    // kvtool prints the gather's answer after the click, and the engine's message in UTF-8.
    kvtest::TempDir out;
    EXPECT_EQ(kvtest::run(std::string(KV_KVTOOL) + " appcheck " + kvtest::shell_quote(table) + " DATUM --toggle 2>" +
                          kvtest::shell_quote(out / "stderr"))
                  .out,
              "checked .F.\n");
    const std::string said = kvtest::read_file(out / "stderr");
    // The two escaped bytes are the UTF-8 form of the letter ü. The message is searched for, so
    // other output on the error stream does not matter.
    EXPECT_NE(said.find("kvtool: Falscher Datentyp f\xC3\xBCr das Feld DATUM\n"), std::string::npos) << said;
}

TEST_F(FieldBoundTest, UnknownFieldLeavesTheControlUnbound) {
    const std::string table = make_table();
    auto dlg = std::make_shared<APPDIALOGWINDOW>(nullptr, "UNB", false);
    auto check = bound_check(*dlg, open(table), "FEHLT");
    EXPECT_FALSE(check->SERVER());
    // Marked but without a server, the gather has nothing to write and answers success. The
    // scatter clears the mark even so.
    check->MARK();
    EXPECT_TRUE(check->GATHER__());
    check->SCATTER__();
    EXPECT_FALSE(check->LMODIFIED());
    dlg->DESTROY();
}

// ---- focus colours and validation

TEST_F(FieldBoundTest, FocusColoursFollowTheFormsSwitch) {
    auto dlg = std::make_shared<APPDIALOGWINDOW>(nullptr, "COL", false);
    auto check = at_row<APPCHECK>(dlg.get(), 100, "Eins");
    auto combo = at_row<APPCOMBO>(dlg.get(), 101, CBS_DROPDOWNLIST);
    auto required = at_row<APPCOMBO>(dlg.get(), 102, CBS_DROPDOWNLIST);
    auto spec = std::make_shared<FIELDSPEC>("ART", "C", 5);
    spec->SETREQUIRED(true);
    required->FIELDSPEC(spec);
    // As used below, entry 1 is the colour with focus, entry 0 the one after focus is lost, and
    // entry 2 the same for a required field.
    const auto& table = FOCUSCOLOURTABLE();
    EVENT got(WM_SETFOCUS), lost(WM_KILLFOCUS);

    check->FOCUSCHANGE(got);
    // The form's colour switch is still off, so gaining the focus sets no background.
    EXPECT_EQ(check->BACKGROUND(), nullptr);
    dlg->ENABLESLECOLOR(true);
    // The casts bring the check box and the two combo boxes to one pointer type, which the braced
    // list needs.
    for (CONTROL* c : {static_cast<CONTROL*>(check.get()), static_cast<CONTROL*>(combo.get()),
                       static_cast<CONTROL*>(required.get())}) {
        c->FOCUSCHANGE(got);
        EXPECT_EQ(c->BACKGROUND(), table[1]);
    }
    check->FOCUSCHANGE(lost);
    combo->FOCUSCHANGE(lost);
    required->FOCUSCHANGE(lost);
    // A check box goes back to the dialog's background when it loses the focus, while the combo
    // boxes take a colour from the table.
    EXPECT_EQ(check->BACKGROUND(), dlg->BACKGROUND());
    EXPECT_EQ(combo->BACKGROUND(), table[0]);
    EXPECT_EQ(required->BACKGROUND(), table[2]);
    // The form remembers the control that lost the focus last, which here is the required combo
    // box.
    EXPECT_EQ(dlg->OLASTCTRL, required);

    // An owner with an empty control list: neither colours nor OLASTCTRL.
    auto empty = std::make_shared<APPDIALOGWINDOW>(nullptr, "EMPTY", false);
    empty->ENABLESLECOLOR(true);
    // Built directly and not through make_app_control, so the control never enters the dialog's
    // list. That is how the list stays empty.
    auto loose = std::make_shared<APPCHECK>(empty.get(), 100, POINT{10, 10}, DIMENSION{100, 20}, "Los");
    loose->FOCUSCHANGE(got);
    loose->FOCUSCHANGE(lost);
    EXPECT_EQ(loose->BACKGROUND(), nullptr);
    EXPECT_EQ(empty->OLASTCTRL, nullptr);
    dlg->DESTROY();
    empty->DESTROY();
}

TEST_F(FieldBoundTest, EnteringAMiddleControlValidatesIt) {
    auto dlg = std::make_shared<APPDIALOGWINDOW>(nullptr, "VAL", false);
    int count[3] = {0, 0, 0};
    std::vector<std::shared_ptr<APPCHECK>> checks;
    for (int i = 0; i < 3; ++i) {
        auto c = at_row<APPCHECK>(dlg.get(), 100 + i, "C");
        auto spec = std::make_shared<FIELDSPEC>("F" + std::to_string(i), "L", 1);
        // The block keeps a copy of this pointer, so each spec counts into its own slot after the
        // loop variable has moved on.
        int* n = &count[i];
        spec->SETVALIDATION(Usual(CodeBlock([n](const Array&) {
            ++*n;
            return Usual(true);
        })));
        c->FIELDSPEC(spec);
        checks.push_back(c);
    }
    EVENT got(WM_SETFOCUS), lost(WM_KILLFOCUS);
    checks[1]->FOCUSCHANGE(got);   // nobody left yet
    EXPECT_EQ(count[1], 0);
    // Losing the focus makes the first control the last one left. Only then does entering the
    // middle control run its validation, so count[1] goes from 0 to 1.
    checks[0]->FOCUSCHANGE(lost);
    checks[1]->FOCUSCHANGE(got);
    EXPECT_EQ(count[1], 1);
    checks[1]->FOCUSCHANGE(lost);
    checks[2]->FOCUSCHANGE(got);   // the last one
    checks[0]->FOCUSCHANGE(got);   // the first one
    // The first and the last control in the list are not validated on entry, and leaving the first
    // one did not validate it either.
    EXPECT_EQ(count[0] + count[2], 0);
    dlg->DESTROY();
}

// ---- combo box and list box

TEST_F(FieldBoundTest, ComboMarksOnlyTheUsersSelection) {
    auto dlg = std::make_shared<CountingDialog>(nullptr, "COMBO", false);
    auto combo = at_row<APPCOMBO>(dlg.get(), 100, CBS_DROPDOWNLIST);
    // Each pair holds the text shown and the value behind it, so choosing "Buchfink" gives "B".
    const Array items{Usual(Array{"Amsel", "A"}), Usual(Array{"Buchfink", "B"})};
    combo->FILLUSING(items);
    // Trailing blanks do not count in the search, so a padded field value such as "B  " finds the
    // item "B", and the original value is kept without them.
    combo->SETCURRENTITEM(items, Usual("B  "));
    EXPECT_EQ(combo->VALUE(), Usual("B"));
    EXPECT_EQ(combo->UORGVALUE, Usual("B"));
    // A value not in the list falls back to the first item, "A". With an empty item array nothing
    // is selected anew, and "A" stays.
    combo->SETCURRENTITEM(items, Usual("X"));
    EXPECT_EQ(combo->VALUE(), Usual("A"));
    combo->SETCURRENTITEM(Array{}, Usual("B"));
    EXPECT_EQ(combo->VALUE(), Usual("A"));
    combo->VALUE(Usual("B"));
    // Everything so far was set by the program, so the combo box is not marked and the dialog was
    // not told of an edit.
    EXPECT_FALSE(combo->LMODIFIED());
    EXPECT_EQ(dlg->edits, 0);

    // Qt emits activated for choices made by the user and not for changes from code, so emitting
    // it stands in for a click on the first item.
    emit combo->combo()->activated(0);
    EXPECT_TRUE(combo->LMODIFIED());
    EXPECT_EQ(dlg->edits, 1);
    // UNDO returns to the last value set by the program, "B", not to the item the user picked.
    combo->UNDO();
    EXPECT_EQ(combo->VALUE(), Usual("B"));
    dlg->DESTROY();
}

TEST_F(FieldBoundTest, ListBoxMarksOnArrowKeyDownEvenWithoutAMove) {
    auto dlg = std::make_shared<CountingDialog>(nullptr, "LIST", false);
    auto list = at_row<APPLISTBOX>(dlg.get(), 100, LBS_NOTIFY);
    list->FILLUSING(Array{Usual(Array{"Amsel", "A"}), Usual(Array{"Buchfink", "B"})});
    list->VALUE(Usual("A"));
    dlg->SHOW();
    list->SETFOCUS();
    // Only the press is sent, without a release, because the mark belongs to the key going down.
    // The first item is already selected, so Up cannot move, yet the list is marked and the dialog
    // is told once.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(list->HANDLE(), &up);
    EXPECT_TRUE(list->LMODIFIED());
    EXPECT_EQ(list->VALUE(), Usual("A"));
    EXPECT_EQ(dlg->edits, 1);
    dlg->DESTROY();
}

// ---- push button

TEST_F(FieldBoundTest, PushButtonReturnPressesOnceAndTabMovesAfterTheEvent) {
    auto dlg = std::make_shared<CountingDialog>(nullptr, "PUSH", false);
    auto ok = at_row<APPPUSHBUTTON>(dlg.get(), IDOK, "OK");
    // The hyperlabel's name is the method the button sends to its dialog when pressed, which
    // CountingDialog counts as PSHOK.
    ok->HYPERLABEL(make_hyperlabel("PSHOK"));
    ok->set_default(true);
    auto next = at_row<APPCHECK>(dlg.get(), 100, "Weiter");
    dlg->SHOW();
    ok->SETFOCUS();
    EVENT code(WM_GETDLGCODE);
    EXPECT_EQ(ok->dispatch_event(code), 2);
    kvtest::key(ok->HANDLE(), Qt::Key_Return);
    // The button has the focus and is the default button as well, so Return could reach it by two
    // ways. It must count as one press.
    EXPECT_EQ(dlg->presses, 1);
    EXPECT_EQ(dlg->focused_control(), ok.get());

    kvtest::key(ok->HANDLE(), Qt::Key_Tab);
    // The Tab only posts the move. The focus changes once the event loop has run, so it is checked
    // before and after processEvents.
    EXPECT_EQ(dlg->focused_control(), ok.get());
    QApplication::processEvents();
    EXPECT_EQ(dlg->focused_control(), next.get());

    ok->ENABLERETURNKEY(true);
    // With the Return flag on the answer grows by 8, from 2 to 10. Return now moves the focus like
    // Tab and no longer presses, so the press count stays at 1.
    EXPECT_EQ(ok->dispatch_event(code), 10);
    ok->SETFOCUS();
    kvtest::key(ok->HANDLE(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(dlg->presses, 1);
    EXPECT_EQ(dlg->focused_control(), next.get());
    dlg->DESTROY();
}

// ---- utilities and tooltips

TEST_F(FieldBoundTest, FieldSpecFromAnotherCopiesAllButThePicture) {
    auto source = std::make_shared<FIELDSPEC>("ANZAHL", "N", 3);
    const Usual block(CodeBlock([](const Array&) { return Usual(true); }));
    source->SETVALIDATION(block);
    source->SETREQUIRED(true);
    source->SETMINLENGTH(2);
    source->SETRANGE(Usual(1), Usual(9));
    source->PICTURE("999");
    // The copy takes over name, type, length and each rule, but not the picture, which was set on
    // the source to prove that it is left out.
    const FieldSpecPtr copy = FIELDSPECFROMCONTROL(*source);
    EXPECT_EQ(copy->HYPERLABEL(), source->HYPERLABEL());
    EXPECT_EQ(copy->VALTYPE(), "N");
    EXPECT_EQ(copy->LENGTH(), 3);
    EXPECT_EQ(copy->DECIMALS(), 0);
    EXPECT_FALSE(copy->VALIDATION().is_nil());
    EXPECT_TRUE(copy->REQUIRED());
    EXPECT_EQ(copy->MINLENGTH(), 2);
    EXPECT_EQ(copy->MIN(), Usual(1));
    EXPECT_EQ(copy->MAX(), Usual(9));
    EXPECT_EQ(copy->PICTURE(), "");

    const FieldSpecPtr plain = FIELDSPECFROMCONTROL(*std::make_shared<FIELDSPEC>("NAME", "C", 10));
    // Rules the source never had stay NIL in the copy and are not filled with defaults.
    EXPECT_TRUE(plain->VALIDATION().is_nil());
    EXPECT_TRUE(plain->MIN().is_nil());
    EXPECT_TRUE(plain->MAX().is_nil());
}

TEST_F(FieldBoundTest, DescriptionBecomesTheTooltipWhileTheSwitchIsOn) {
    auto dlg = std::make_shared<APPDIALOGWINDOW>(nullptr, "TIP", false);
    auto check = at_row<APPCHECK>(dlg.get(), 100, "Eins");
    // The call returns the previous setting, which is put back at the end because the switch is
    // shared by all controls in the process.
    const bool before = ENABLEAPPBALLOONS(Usual(false));
    check->HYPERLABEL(make_hyperlabel("EINS", "Eins", "Erste Angabe"));
    EXPECT_EQ(check->TOOLTIPTEXT(), "");
    ENABLEAPPBALLOONS(Usual(true));
    // The tooltip is set at the moment a hyperlabel is assigned, so turning the switch on changes
    // nothing for the old one, and it has to be assigned again.
    check->HYPERLABEL(make_hyperlabel("EINS", "Eins", "Erste Angabe"));
    EXPECT_EQ(check->TOOLTIPTEXT(), "Erste Angabe");
    CONTROLTOOLTIP(*check, "");
    // An empty text makes the control fall back on its hyperlabel for the tooltip.
    EXPECT_TRUE(check->USEHLFORTOOLTIP());
    ENABLEAPPBALLOONS(Usual(before));
    dlg->DESTROY();
}

} // namespace
