// Record-form bases: read-only and edit mode, the validity flag, the surface's
// keys and menus, popup menus, centring, refresh and the modal mode.
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "core/globals.h"
#include "forms/dtawindow.h"
#include "platform/gui/control.h"
#include "platform/gui/drawing.h"
#include "platform/gui/popupmenu.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbserver.h"
#include "shell/programclasses.h"
#include "shell/winshell.h"
#include "support/keys.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// The owner: a shell with a method of its own for popup items.
class TestShell : public WINSHELL {
public:
    TestShell() : WINSHELL(nullptr) {}
    // Dispatch by name looks a class up by this string, so it must match the define_class entry
    // below, or the shell's PSHB method would not be found.
    const char* class_name() const override { return "TESTRECORDSHELL"; }
    int pshb = 0, pshc = 0;
};

// A form with an edit, a multi-line edit, a check box and two push buttons (ids 100 and 1).
class TestForm : public DTAWINDOW {
public:
    // The controls take this form as owner, and their hyperlabel names matter: a click on the
    // button named PSHZAEHLEN ends in the method registered under that name.
    explicit TestForm(ObjectPtr owner, bool disabled_button = false) : DTAWINDOW(std::move(owner), "TESTRECORDFORM") {
        edit = std::make_shared<SINGLELINEEDIT>(this, 101, POINT{10, 200}, DIMENSION{150, 22}, 0, make_hyperlabel("NAME"));
        memo = std::make_shared<MULTILINEEDIT>(this, 102, POINT{10, 120}, DIMENSION{150, 60}, 0, make_hyperlabel("BEMERKUNG"));
        check = std::make_shared<CHECKBOX>(this, 103, POINT{10, 90}, DIMENSION{150, 22}, "Aktiv", 0, make_hyperlabel("AKTIV"));
        count_button = std::make_shared<PUSHBUTTON>(this, 100, POINT{10, 50}, DIMENSION{80, 24}, "Z\xE4hlen",
                                                    make_hyperlabel("PSHZAEHLEN"));
        ok = std::make_shared<PUSHBUTTON>(this, 1, POINT{100, 50}, DIMENSION{80, 24}, "OK", make_hyperlabel("PSHOK"));
        if (disabled_button) count_button->DISABLE();
    }
    const char* class_name() const override { return "TESTRECORDFORM"; }
    // Counts the question and then leaves the answer to the base, so the tests see both that a
    // close was asked for and how VALID decided it.
    bool QUERYCLOSE(EVENT& e) override {
        ++queries;
        return DTAWINDOW::QUERYCLOSE(e);
    }
    // Counts the menu commands that get this far. A command whose name is a method of the form
    // itself is run earlier and does not show up here.
    void MENUCOMMAND(MENUCOMMANDEVENT& e) override {
        ++menu_commands;
        DTAWINDOW::MENUCOMMAND(e);
    }
    std::shared_ptr<SINGLELINEEDIT> edit;
    std::shared_ptr<MULTILINEEDIT> memo;
    std::shared_ptr<CHECKBOX> check;
    std::shared_ptr<PUSHBUTTON> count_button, ok;
    // The first two are raised by the C++ overrides above, the other four by the methods that
    // register_test_classes adds by name.
    int queries = 0, menu_commands = 0, speichuebernahme = 0, zaehlen = 0, pshok = 0, psha = 0;
};

// The same form with a cancel method.
class CancelForm : public TestForm {
public:
    using TestForm::TestForm;
    // A name of its own is what gives this form PSHCANCEL; the other test methods come through the
    // parent named in define_class.
    const char* class_name() const override { return "TESTCANCELFORM"; }
    int cancels = 0;
};

// Runs before every test, so defining the same class names again has to be harmless. The program's
// classes go first because the test classes name WINSHELL and DTAWINDOW as their parents.
void register_test_classes() {
    register_program_classes();
    define_class("TESTRECORDSHELL", "WINSHELL").method<TestShell>("PSHB", [](TestShell& s, const Array&) { ++s.pshb; });
    define_class("TESTRECORDFORM", "DTAWINDOW")
        .method<TestForm>("SPEICHUEBERNAHME", [](TestForm& f, const Array&) { ++f.speichuebernahme; })
        .method<TestForm>("PSHZAEHLEN", [](TestForm& f, const Array&) { ++f.zaehlen; })
        .method<TestForm>("PSHOK", [](TestForm& f, const Array&) { ++f.pshok; })
        .method<TestForm>("PSHA", [](TestForm& f, const Array&) { ++f.psha; });
    define_class("TESTCANCELFORM", "TESTRECORDFORM").method<CancelForm>("PSHCANCEL", [](CancelForm& f, const Array&) {
        ++f.cancels;
    });
}

struct RecordFormTest : ::testing::Test {
    void SetUp() override {
        register_test_classes();
        // The read-only test expects the edits to carry these very brush objects, so both globals
        // must be set before a form changes its mode.
        SETGLOBAL("BRUSHNOTFOCUS", Usual(std::make_shared<BRUSH>(COLORWHITE)));
        SETGLOBAL("BRUSHGOTFOCUS", Usual(std::make_shared<BRUSH>(COLOR(127, 127, 127))));
        shell = std::make_shared<TestShell>();
        shell->SHOW();
        // The centring test calculates with this size; changing it changes the expected origins
        // there.
        shell->SIZE({800, 600});
    }
    void TearDown() override {
        // The hooks are global and may hold lambdas that capture a test's locals by reference.
        // Those locals are gone by now, so the hooks are cleared before DESTROY can cause another
        // call.
        set_popup_hook(nullptr);
        set_cursor_position(std::nullopt);
        set_screen_size({0, 0});
        set_error_handler(nullptr);
        shell->DESTROY();
        AXITGLOBAL();
    }
    // Builds the form with the shell as its owner and shows it. Commands the form does not know,
    // help and modal mode all work through that owner.
    template <class T = TestForm> std::shared_ptr<T> form(bool disabled_button = false) {
        auto f = make_form<T>(shell, disabled_button);
        f->SHOW();
        return f;
    }
    std::shared_ptr<TestShell> shell;
};

// Compares by colour value, because the control may hold a different COLOR object; a missing
// colour counts as different.
bool same_colour(const std::shared_ptr<COLOR>& c, int constant) { return c && c->qcolor() == COLOR(constant).qcolor(); }

TEST_F(RecordFormTest, ReadOnlyRestylesTheEditsAndDisablesEveryOtherControl) {
    // The count button starts out disabled, to show that SETREADWRITE enables the controls without
    // remembering their earlier state.
    auto f = form(true);
    EXPECT_TRUE(f->EDIT());
    f->SETREADONLY();
    const ObjectPtr not_focus = GETGLOBAL("BRUSHNOTFOCUS").object();
    const ObjectPtr got_focus = GETGLOBAL("BRUSHGOTFOCUS").object();
    EXPECT_TRUE(f->edit->READONLY());
    EXPECT_TRUE(f->memo->READONLY());
    // Compares object identity, not colour: the edit must use the global brush itself.
    EXPECT_EQ(ObjectPtr(f->edit->BACKGROUND()), not_focus);
    EXPECT_EQ(ObjectPtr(f->memo->BACKGROUND()), not_focus);
    EXPECT_TRUE(same_colour(f->edit->TEXTCOLOR(), COLORBLACK));
    EXPECT_TRUE(same_colour(f->memo->TEXTCOLOR(), COLORBLACK));
    EXPECT_FALSE(f->check->ISENABLED());
    EXPECT_FALSE(f->ok->ISENABLED());
    EXPECT_TRUE(ivar_get(*f, "READONLY").logic());
    EXPECT_FALSE(ivar_get(*f, "EDIT").logic());

    f->SETREADWRITE();
    EXPECT_FALSE(f->edit->READONLY());
    EXPECT_FALSE(f->memo->READONLY());
    EXPECT_EQ(ObjectPtr(f->edit->BACKGROUND()), got_focus);
    EXPECT_EQ(ObjectPtr(f->memo->BACKGROUND()), got_focus);
    EXPECT_TRUE(same_colour(f->memo->TEXTCOLOR(), COLORWHITE));
    EXPECT_TRUE(f->check->ISENABLED());
    EXPECT_TRUE(f->count_button->ISENABLED()); // disabled before SETREADONLY too

    // The flag alone changes no control.
    EXPECT_TRUE(ivar_put(*f, "READONLY", Usual(true)).logic());
    EXPECT_FALSE(f->edit->READONLY());
    EXPECT_TRUE(f->check->ISENABLED());
    // The assignment yields false although true was put in: the result is in step with the
    // READONLY flag it leaves behind, not with the value assigned.
    EXPECT_FALSE(ivar_put(*f, "EDIT", Usual(true)).logic());
    EXPECT_FALSE(f->READONLY());

    // A popup menu must be a menu.
    long type_errors = 0;
    // Returning a value lets the run continue after the error, so the test can go on to check that
    // the refused text left no popup menu.
    set_error_handler([&](const ErrorPtr& e) {
        if (e->GENCODE == EG_DATATYPE) ++type_errors;
        return Usual(false);
    });
    ivar_put(*f, "POPUPMENU", Usual("kein Men\xFC"));
    EXPECT_EQ(type_errors, 1);
    EXPECT_FALSE(f->POPUPMENU());
    f->SETKEY(Usual(13L), Usual("x"));
    EXPECT_EQ(ivar_get(*f, "SETKEY").array()->size(), 1u);
}

TEST_F(RecordFormTest, AnInvalidFormStaysOpen) {
    auto f = form();
    // No "next window" entry and no separator before it.
    EXPECT_EQ(f->window_menu().count(), 7);
    for (int i = 0; i < f->window_menu().count(); ++i) EXPECT_NE(f->window_menu().at(i)->role, ChildWindowMenu::Next);

    ivar_put(*f, "VALID", Usual(false));
    EXPECT_FALSE(send(*f, "QUERYCLOSE").logic());
    EXPECT_FALSE(send(*f, "ENDWINDOW").logic());
    EXPECT_TRUE(f->is_open());
    QMenu* native = f->subwindow()->systemMenu();
    // popup() returns at once, where exec() would block the test. The menu is opened after each
    // change of VALID and before the entry is read, so that its enabled state is up to date.
    native->popup(QPoint(0, 0));
    native->hide();
    // Index 6 is the last of the seven entries, the one that follows VALID.
    EXPECT_FALSE(f->window_menu().at(6)->enabled);
    // Closing by system command has to obey VALID just as QUERYCLOSE and ENDWINDOW do.
    EVENT close(WM_SYSCOMMAND, SC_CLOSE, 0, f.get());
    f->dispatch_event(close);
    EXPECT_TRUE(f->is_open());

    f->VALID(true);
    native->popup(QPoint(0, 0));
    native->hide();
    EXPECT_TRUE(f->window_menu().at(6)->enabled);
    EVENT close2(WM_SYSCOMMAND, SC_CLOSE, 0, f.get());
    f->dispatch_event(close2);
    EXPECT_FALSE(f->is_open());
}

TEST_F(RecordFormTest, ReturnRunsNothingAndEscapeCancelsOrCloses) {
    {
        auto f = form();
        f->edit->SETFOCUS();
        kvtest::key(f->edit->HANDLE(), Qt::Key_Return);
        f->ok->click(); // a control with id 1 is the same command
        // Stays 0 although the class has a PSHOK method and the button carries that name: id 1 is
        // swallowed for the key and the click alike.
        EXPECT_EQ(f->pshok, 0);
        EXPECT_TRUE(f->is_open());
        f->VALID(false);
        kvtest::key(f->edit->HANDLE(), Qt::Key_Escape);
        // Escape asks QUERYCLOSE once for each key press. The first is refused by VALID, the
        // second closes the form.
        EXPECT_EQ(f->queries, 1);
        EXPECT_TRUE(f->is_open());
        f->VALID(true);
        kvtest::key(f->edit->HANDLE(), Qt::Key_Escape);
        EXPECT_EQ(f->queries, 2);
        EXPECT_FALSE(f->is_open());
    }
    auto c = form<CancelForm>();
    c->edit->SETFOCUS();
    kvtest::key(c->edit->HANDLE(), Qt::Key_Escape);
    // With a PSHCANCEL method Escape runs that instead of closing: no close query is made and the
    // form stays open, so the test destroys it itself.
    EXPECT_EQ(c->cancels, 1);
    EXPECT_EQ(c->queries, 0);
    EXPECT_TRUE(c->is_open());
    c->DESTROY();
}

TEST_F(RecordFormTest, ContextMenuCommandsReachTheFormAndClicksAreNoCommands) {
    auto f = form();
    auto menu = std::make_shared<MENU>(true);
    // The literal is split after \xFC because a hex escape takes in every hex digit that follows,
    // and the b of "bernahme" is one.
    menu->add_item(0, 18910, make_hyperlabel("SPEICHUEBERNAHME", "&Speicher\xFC" "bernahme"));
    f->CONTEXTMENU(menu);
    // The command goes to the surface, not the form; the id 18910 leads to the menu item, whose
    // name is then run as a method of the form.
    EVENT e(WM_COMMAND, 18910, 0, f->SURFACE().get());
    f->SURFACE()->dispatch_event(e);
    EXPECT_EQ(f->speichuebernahme, 1);
    f->count_button->click();
    EXPECT_EQ(f->zaehlen, 1);
    EXPECT_EQ(f->speichuebernahme, 1);
    EXPECT_EQ(f->menu_commands, 0);
    f->DESTROY();
}

TEST_F(RecordFormTest, PopupItemsGoToTheFormThenTheOwnerAndARightClickShowsTheSubMenu) {
    auto f = form();
    QPoint shown_at;
    QMenu* shown = nullptr;
    int popups = 0;
    // Differs on purpose from the click at (5, 5): the popup must open at the cursor position, not
    // at the point in the mouse event.
    set_cursor_position(QPoint(40, 50));
    // Takes the place of showing the menu, which would wait for a user. The return value is the id
    // of the chosen item, and 0 means nothing was chosen.
    set_popup_hook([&](MENU&, QMenu* sub, QPoint at) -> unsigned {
        ++popups;
        shown = sub;
        shown_at = at;
        return 0;
    });
    // Without a popup menu a right click shows nothing.
    QWidget* surface = f->SURFACE()->HANDLE();
    auto right_click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), surface->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        // sendEvent delivers the press before it returns, so the counters can be checked right
        // after the call.
        QApplication::sendEvent(surface, &press);
    };
    right_click();
    EXPECT_EQ(popups, 0);

    auto menu = std::make_shared<MENU>(true);
    menu->add_popup(0, 500, make_hyperlabel("ERSTES", "Erstes"));
    menu->add_popup(0, 600, make_hyperlabel("ZWEITES", "Zweites"));
    menu->add_item(600, 601, make_hyperlabel("PSHA", "A"));
    menu->add_item(600, 602, make_hyperlabel("PSHB", "B"));
    menu->add_item(600, 603, make_hyperlabel("PSHC", "C"));
    ivar_put(*f, "POPUPMENU", Usual(ObjectPtr(menu)));
    // Selects the submenu by the same number that GETSUBMENU takes.
    ivar_put(*f, "POPUPMENUNO", Usual(1L));
    right_click();
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(shown, menu->GETSUBMENU(1));
    EXPECT_EQ(shown_at, QPoint(40, 50));

    // 601 runs PSHA on the form. 602 is unknown to the form, passes MENUCOMMAND and reaches the
    // shell's PSHB. 603 passes MENUCOMMAND too, but neither class has a PSHC method. That makes
    // two menu commands.
    for (unsigned id : {601u, 602u, 603u}) menu->fire(id, *f);
    EXPECT_EQ(f->psha, 1);
    EXPECT_EQ(shell->pshb, 1);
    EXPECT_EQ(f->menu_commands, 2); // PSHA is the form's own before MENUCOMMAND

    // The item chosen in the popup is a menu command of the form.
    set_popup_hook([](MENU&, QMenu*, QPoint) -> unsigned { return 601; });
    f->SHOWPOPUP();
    EXPECT_EQ(f->psha, 2);
    f->DESTROY();
}

TEST_F(RecordFormTest, CenterOnTheOwnerOrTheScreenNeverOffScreen) {
    struct Case {
        bool window_owner;
        DIMENSION form;
        POINT origin;
    };
    // The origin is half the space left over. On the 800x600 shell, 300x200 gives (800-300)/2 =
    // 250 and (600-200)/2 = 200. A 900x700 form would give -50 and -50, which is held at 0. On the
    // 1024x768 screen, 300x200 gives 362 and 284.
    const Case cases[] = {
        {true, {300, 200}, {250, 200}},
        {true, {900, 700}, {0, 0}},
        {false, {300, 200}, {362, 284}},
    };
    set_screen_size({1024, 768});
    for (const Case& c : cases) {
        // A plain Object is not a window, so the form has to fall back to the screen.
        ObjectPtr owner = c.window_owner ? ObjectPtr(shell) : std::make_shared<Object>();
        auto f = make_form<DTAWINDOW>(owner, "ZENTRIERT");
        f->SHOW();
        f->SIZE(c.form);
        // The expected origin holds only for exactly this size, so a form that did not take it
        // ends the test here.
        ASSERT_EQ(f->SIZE(), c.form);
        f->CENTER();
        EXPECT_EQ(f->ORIGIN(), c.origin) << c.form.width;
        f->DESTROY();
    }
}

// A help display that records the topics it shows.
class FakeHelp : public Object {
public:
    const char* class_name() const override { return "TESTHELPDISPLAY"; }
    std::vector<std::string> topics;
};

TEST_F(RecordFormTest, HelpWithoutAContextOfItsOwnShowsTheFormsTopic) {
    // A call without an argument is recorded as an empty topic, so it would still show up in the
    // count.
    define_class("TESTHELPDISPLAY").method<FakeHelp>("SHOW", [](FakeHelp& h, const Array& a) {
        h.topics.push_back(a.empty() ? std::string() : a[0].str());
    });
    auto help = std::make_shared<FakeHelp>();
    shell->HELPDISPLAY(help);
    auto f = form();
    // Gives the memo a help context of its own, while the edit keeps none and depends on the
    // form's.
    f->memo->HYPERLABEL(make_hyperlabel("BEMERKUNG", "", "", "FELDHILFE"));
    f->edit->SETFOCUS();
    kvtest::key(f->edit->HANDLE(), Qt::Key_F1);
    EXPECT_TRUE(help->topics.empty()); // the form has no topic yet
    f->HYPERLABEL(make_hyperlabel("TESTRECORDFORM", "Test", "", "ERFASSUNG"));
    kvtest::key(f->edit->HANDLE(), Qt::Key_F1);
    kvtest::key(f->memo->HANDLE(), Qt::Key_F1);
    // Three F1 presses leave one topic: the first found none on the form, the second showed the
    // form's, and the memo, having its own context, did not fall back to the form's.
    ASSERT_EQ(help->topics.size(), 1u);
    EXPECT_EQ(help->topics[0], "ERFASSUNG");
    shell->HELPDISPLAY(nullptr);
    f->DESTROY();
}

// Counts the refreshes of a server (each tells its clients of a completion).
class Counter : public Object, public DataClient {
public:
    // Keeps a reference to the caller's counter, which must outlive this object.
    explicit Counter(int& n) : n(n) {}
    Usual NOTIFY(long code, const Usual&) override {
        if (code == NOTIFYCOMPLETION) ++n;
        return Usual();
    }
    int& n;
};

TEST_F(RecordFormTest, RefreshFollowsTheFileAndModalModeCoversTheSiblings) {
    // Declared first and so destroyed last, after the forms and servers that use files in it.
    kvtest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Daten");
    const std::string a_path = (dir.path() / "Daten" / "VTEST_AV.DBF").string();
    const std::string c_path = (dir.path() / "Daten" / "ANDERE.DBF").string();
    for (const std::string& p : {a_path, c_path}) ASSERT_TRUE(DBCREATE(p, Array{Usual(Array{"NAME", "C", 10, 0})}, "DBFCDX"));
    auto a = form(), b = form(), c = form();
    auto sa = std::make_shared<DBSERVER>(a_path, true, false, "DBFCDX");
    // The same table as sa, spelled in lower case: the open must find the file, and REFRESH must
    // treat both paths as one.
    auto sb = std::make_shared<DBSERVER>((dir.path() / "daten" / "vtest_av.dbf").string(), true, false, "DBFCDX");
    auto sc = std::make_shared<DBSERVER>(c_path, true, false, "DBFCDX");
    ASSERT_TRUE(sa->USED() && sb->USED() && sc->USED());
    a->USE(sa);
    b->USE(sb);
    c->USE(sc);
    int b_refreshes = 0, c_refreshes = 0;
    auto cb = std::make_shared<Counter>(b_refreshes);
    auto cc = std::make_shared<Counter>(c_refreshes);
    // Registered only after USE, so completions from linking the form are not counted.
    sb->REGISTERCLIENT(cb);
    sc->REGISTERCLIENT(cc);
    // The argument is the form whose data changed. b shows the same file and refreshes once; c
    // shows another file and stays as it is.
    b->REFRESH(a);
    EXPECT_EQ(b_refreshes, 1);
    c->REFRESH(a);
    EXPECT_EQ(c_refreshes, 0);

    a->SETMODAL(true);
    EXPECT_TRUE(a->LMODALSET());
    EXPECT_FALSE(b->HANDLE()->isEnabled());
    EXPECT_FALSE(c->HANDLE()->isEnabled());
    EXPECT_TRUE(a->HANDLE()->isEnabled());
    // Ending the modal form must also enable its siblings again, or they would stay locked with
    // nothing left to release them.
    a->ENDWINDOW();
    EXPECT_FALSE(a->is_open());
    EXPECT_TRUE(b->HANDLE()->isEnabled());
    EXPECT_TRUE(c->HANDLE()->isEnabled());
    b->DESTROY();
    c->DESTROY();
    for (auto& s : {sa, sb, sc}) s->CLOSE();
}

} // namespace
