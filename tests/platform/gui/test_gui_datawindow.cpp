// Data windows: structure, field binding and its moments, moves, the window
// menu, activation, the form surface's keys and menus, and the data dialog.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/gui/control.h"
#include "platform/gui/datadialog.h"
#include "platform/gui/datawindow.h"
#include "platform/gui/menu.h"
#include "platform/gui/qtext.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/singlelineedit.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/fieldspec.h"
#include "support/keys.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

using kvtest::key;
using kvtest::type;

// A control that counts the writes it makes.
template <class Base>
class Counting : public Base {
public:
    using Base::Base;
    // Asks VALUECHANGED before the base class gathers, as the base call may settle the value. A
    // gather with nothing changed leaves the count alone, while a changed one counts whatever the
    // base returns.
    bool GATHER__() override {
        if (this->VALUECHANGED()) ++writes;
        return Base::GATHER__();
    }
    // Never reset, so a test compares running totals: one typed field gives 1, however many moves
    // follow.
    int writes = 0;
};
using CountingEdit = Counting<SINGLELINEEDIT>;
using CountingCheck = Counting<CHECKBOX>;

// The test form: edits NAME and ORT and a check box AKTIV, and a default button.
class TestForm : public DATAWINDOW {
public:
    // The order of creation matters: the tests read NAME, ORT and AKTIV at positions 0, 1 and 2 of
    // CONTROLS(), and WM_NEXTDLGCTL goes from NAME to ORT. The first three hyperlabels carry the
    // field names of the fixture's table.
    explicit TestForm(ObjectPtr owner) : DATAWINDOW(owner, "TESTFORM") {
        name = std::make_shared<CountingEdit>(this, 100, POINT{10, 200}, DIMENSION{150, 22}, 0, make_hyperlabel("NAME"));
        ort = std::make_shared<CountingEdit>(this, 101, POINT{10, 170}, DIMENSION{150, 22}, 0, make_hyperlabel("ORT"));
        aktiv = std::make_shared<CountingCheck>(this, 102, POINT{10, 140}, DIMENSION{150, 22}, "Aktiv", 0,
                                                make_hyperlabel("AKTIV"));
        ok = std::make_shared<PUSHBUTTON>(this, 103, POINT{10, 100}, DIMENSION{80, 24}, "OK", make_hyperlabel("PSHOK"));
        // Makes Return in an edit end in BUTTONCLICK, which the surface tests count through
        // clicks.
        ok->set_default(true);
        OVERRIDE();
    }
    const char* class_name() const override { return "TESTFORM"; }
    void BUTTONCLICK(CONTROLEVENT& e) override { ++clicks; }
    void MENUCOMMAND(MENUCOMMANDEVENT& e) override { ++menu_commands; }
    // Writes through the pointer, so two forms can note their events in one vector and the order
    // between them shows.
    void ACTIVATE(EVENT&) override { log->push_back("A+" + CAPTION()); }
    void DEACTIVATE(EVENT&) override { log->push_back("A-" + CAPTION()); }
    // Runs when the window menu pops up, so a change of grey_close has no effect until the next
    // popup. Position 6 is the Close entry, and it keeps that place only as long as nothing before
    // it is deleted.
    void MENUINIT(EVENT&) override {
        ++menu_inits;
        window_menu().enable_by_position(6, grey_close ? MF_BYPOSITION | MF_GRAYED : MF_BYPOSITION);
    }
    std::shared_ptr<CountingEdit> name, ort;
    std::shared_ptr<CountingCheck> aktiv;
    std::shared_ptr<PUSHBUTTON> ok;
    int clicks = 0, menu_commands = 0, menu_inits = 0;
    bool grey_close = false;
    // Points at the form's own vector until a test redirects it. A shared vector must outlive its
    // use here, since closing a form may still log.
    std::vector<std::string>* log = &own_log;
    std::vector<std::string> own_log;
};

// Gives each test a fresh three-record table, a shown shell and an open server on record 1. The
// directory is declared first and so destroyed last, after the server and shell members that may
// still use its files.
struct Fixture : ::testing::Test {
    void SetUp() override {
        path = (dir / "PERSONEN.DBF").string();
        ASSERT_TRUE(DBCREATE(path, Array{Array{"NAME", "C", 20, 0}, Array{"ORT", "C", 20, 0}, Array{"AKTIV", "L", 1, 0}},
                             "DBFCDX"));
        {
            // This server only fills the table. It is closed and leaves its block before the
            // server under test opens the same file.
            DBSERVER s(path, false, false, "DBFCDX");
            const char* rows[][2] = {{"Meier", "Bonn"}, {"Schulz", "Kiel"}, {"Wagner", "Jena"}};
            for (auto& r : rows) {
                s.APPEND();
                s.FIELDPUT("NAME", Usual(r[0]));
                s.FIELDPUT("ORT", Usual(r[1]));
                s.FIELDPUT("AKTIV", Usual(true));
            }
            s.CLOSE();
        }
        shell = std::make_shared<SHELLWINDOW>();
        // The status bar is needed by the tests of failed checks, which read the message from its
        // ERRORTEXT.
        shell->ENABLESTATUSBAR();
        shell->SHOW();
        server = std::make_shared<DBSERVER>(path, true, false, "DBFCDX");
        ASSERT_TRUE(server->USED());
        server->GOTOP();
    }
    // The server may be null here, as a test that closes it itself also resets the pointer.
    // Unregistering the surface class keeps a surface registered by one test out of the forms of
    // the next.
    void TearDown() override {
        if (server) server->CLOSE();
        FORMDIALOGWINDOW__::register_class(nullptr);
        shell->DESTROY();
    }
    QLineEdit* line(const std::shared_ptr<CountingEdit>& e) { return qobject_cast<QLineEdit*>(e->HANDLE()); }
    // The form shown on the server, its NAME required, and NAME emptied by the keyboard.
    std::shared_ptr<TestForm> form_with_name_emptied() {
        auto form = std::make_shared<TestForm>(shell);
        auto spec = std::make_shared<FIELDSPEC>("NAME", "C", 20);
        // The third argument of the label is the text that the tests expect in the status bar when
        // NAME is empty.
        spec->SETREQUIRED(true, make_hyperlabel("NAMEPFLICHT", "", "Bitte einen Namen eingeben"));
        form->name->FIELDSPEC(spec);
        form->SHOW();
        form->USE(server);
        // The focus stays in NAME, so the empty text is still pending on return: the record holds
        // "Meier" while the edit shows nothing.
        empty_name(*form);
        return form;
    }
    // Goes through real key events, so the edit counts as modified by the user. With all the text
    // selected, a single Backspace empties it whatever its length.
    void empty_name(TestForm& form) {
        form.name->SETFOCUS();
        line(form.name)->selectAll();
        key(form.name->HANDLE(), Qt::Key_Backspace);
    }
    kvtest::TempDir dir;
    std::string path;
    std::shared_ptr<SHELLWINDOW> shell;
    std::shared_ptr<DBSERVER> server;
};

using DataWindowTest = Fixture;

TEST_F(DataWindowTest, UseShowsTheRecordAndFocusLossWritesTheTypedValueOnly) {
    auto form = std::make_shared<TestForm>(shell);
    form->SHOW();
    ASSERT_TRUE(form->USE(server));
    EXPECT_EQ(form->name->TEXTVALUE(), "Meier");
    Array names;
    // The cast is made only after the class check. Anything that is not a CONTROL adds an empty
    // name, so the positions in names still match those in CONTROLS().
    for (const Usual& c : form->CONTROLS()) names.push_back(Usual(c.object()->is_instance_of("CONTROL")
                                                                   ? static_cast<CONTROL&>(*c.object()).NAMESYM().name()
                                                                   : std::string()));
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0].str(), "NAME");
    EXPECT_EQ(names[1].str(), "ORT");
    EXPECT_EQ(names[2].str(), "AKTIV");
    EXPECT_EQ(form->SURFACE()->OWNER(), ObjectPtr(form->FORMFRAME()));
    EXPECT_EQ(form->FORMFRAME()->OWNER(), ObjectPtr(form));
    EXPECT_EQ(form->CURRENTVIEW(), Symbol("FORMVIEW"));

    ASSERT_TRUE(server->RLOCK(Usual(1L)));
    form->name->SETFOCUS();
    line(form->name)->selectAll();
    // Typed as Unicode, stored in code page 1252: the two UTF-8 bytes C3 BC become the single byte
    // FC. The field is 20 wide, so the six characters are followed by 14 blanks.
    type(form->name->HANDLE(), QString::fromUtf8("M\xC3\xBCller"));
    form->ort->SETFOCUS();
    // Written before SETFOCUS returned.
    EXPECT_EQ(server->FIELDGET("NAME"), Usual(PADR("M\xFC" "ller", 20)));
    EXPECT_EQ(form->name->writes, 1);

    EXPECT_TRUE(form->SKIPNEXT());
    EXPECT_EQ(server->RECNO(), 2);
    EXPECT_EQ(form->name->TEXTVALUE(), "Schulz");
    EXPECT_EQ(form->ort->TEXTVALUE(), "Kiel");
    // Showing another record fills the controls but must not count as a change, or each move would
    // write the fields back.
    EXPECT_EQ(form->ort->writes, 0);
    EXPECT_EQ(form->aktiv->writes, 0);

    EXPECT_TRUE(form->SKIPNEXT());
    EXPECT_EQ(server->RECNO(), 3);
    // A move beyond the last record stays on 3 and does not leave the server at end of file, so
    // the form keeps showing "Wagner".
    form->SKIPNEXT();
    EXPECT_EQ(server->RECNO(), 3);
    EXPECT_FALSE(server->EOF_());
    EXPECT_EQ(form->name->TEXTVALUE(), "Wagner");
    // Goes from 3 to 2, then to 1 by GOTOP, and the last step back finds no earlier record and
    // stays on 1.
    form->SKIPPREVIOUS();
    form->GOTOP();
    form->SKIPPREVIOUS();
    EXPECT_EQ(server->RECNO(), 1);
    // Still the single write of the typed name, after moves in both directions and attempts past
    // both ends.
    EXPECT_EQ(form->name->writes + form->ort->writes + form->aktiv->writes, 1);
    EXPECT_EQ(server->FIELDGET("ORT"), Usual(PADR("Bonn", 20)));

    // A field change re-reads that field's controls; the server's close unlinks them.
    server->FIELDPUT("ORT", Usual("Ulm"));
    EXPECT_EQ(form->ort->TEXTVALUE(), "Ulm");
    server->CLOSE();
    EXPECT_EQ(form->SERVER(), nullptr);
    EXPECT_EQ(form->name->SERVER(), nullptr);
    // Tells TearDown that there is nothing left to close.
    server.reset();
}

TEST_F(DataWindowTest, FailedCheckRefusesTheMoveAndShowsTheMessage) {
    auto form = form_with_name_emptied();
    EXPECT_TRUE(form->name->MODIFIED());
    EXPECT_EQ(form->CURRENTCONTROL(), form->name.get());
    // Moves the server itself, not the form. The refusal shows that the linked form is asked
    // before the record changes; the form's own SKIPNEXT is tried below and must fail the same
    // way.
    EXPECT_FALSE(server->SKIP(1));
    EXPECT_EQ(server->RECNO(), 1);
    // Said as the error text, which stays until the next key or click.
    EXPECT_EQ(shell->STATUSBAR()->ERRORTEXT(), "Bitte einen Namen eingeben");
    EXPECT_EQ(server->FIELDGET("NAME"), Usual(PADR("Meier", 20)));
    EXPECT_FALSE(form->SKIPNEXT());
    EXPECT_EQ(server->RECNO(), 1);
    // Undone, the move goes through.
    form->UNDOALL();
    EXPECT_EQ(form->name->TEXTVALUE(), "Meier");
}

// A field whose check fails, left for another field, lets the focus go
// there: it keeps its text as typed, marked and unwritten, and the message
// stays. Put right, it loses the mark and is written; undone, it loses it too.
TEST_F(DataWindowTest, ARefusedFieldLetsTheFocusGoAndStaysMarked) {
    auto form = form_with_name_emptied();
    // The mark is a dynamic property of the Qt widget. A property never set reads as false, so an
    // untouched field counts as unmarked.
    const auto refused = [&] { return form->name->HANDLE()->property("refused").toBool(); };
    const auto leave_name = [&] {
        form->ort->SETFOCUS();
        // Lets work queued by the focus change run before the mark, the message and the record are
        // checked.
        QApplication::processEvents();
    };
    leave_name();
    EXPECT_TRUE(form->ort->HANDLE()->hasFocus());
    EXPECT_TRUE(refused());
    EXPECT_EQ(shell->STATUSBAR()->ERRORTEXT(), "Bitte einen Namen eingeben");
    EXPECT_EQ(server->FIELDGET("NAME"), Usual(PADR("Meier", 20)));
    // Typing in ORT must work normally while NAME is refused, and must not bring the old name back
    // into NAME.
    line(form->ort)->selectAll();
    type(form->ort->HANDLE(), "Ulm");
    EXPECT_EQ(form->ort->TEXTVALUE(), "Ulm");
    EXPECT_EQ(form->name->TEXTVALUE(), "");

    form->name->SETFOCUS();
    // No selection is needed: the refused edit is still empty, so "Kurz" becomes its whole text.
    type(form->name->HANDLE(), "Kurz");
    leave_name();
    EXPECT_FALSE(refused());
    EXPECT_EQ(server->FIELDGET("NAME"), Usual(PADR("Kurz", 20)));

    empty_name(*form);
    leave_name();
    EXPECT_TRUE(refused());
    form->UNDOALL();
    EXPECT_FALSE(refused());
}

TEST_F(DataWindowTest, WindowMenuByPositionAndGreyedClose) {
    auto form = std::make_shared<TestForm>(shell);
    form->SHOW();
    auto& menu = form->window_menu();
    // Positions count from 0 and close up after a deletion, so the last entry goes first. Deleting
    // 7 first would move entry 8 to 7, and the second call would find nothing at 8.
    EXPECT_TRUE(menu.delete_by_position(8));
    EXPECT_TRUE(menu.delete_by_position(7));
    EXPECT_FALSE(menu.delete_by_position(8)); // gone: nothing
    EXPECT_FALSE(menu.enable_by_position(7, MF_BYPOSITION | MF_GRAYED));
    ASSERT_NE(menu.at(6), nullptr);
    EXPECT_EQ(menu.at(6)->role, ChildWindowMenu::Close);

    // Must be set before the popup, because MENUINIT reads it while the menu opens.
    form->grey_close = true;
    QMenu* native = form->subwindow()->systemMenu();
    ASSERT_NE(native, nullptr);
    // popup() returns at once, so the menu can be hidden straight away; opening it is enough to
    // run MENUINIT. The greying must then reach three places: the menu entry, the native action
    // and the close button in the title bar.
    native->popup(QPoint(0, 0));
    native->hide();
    EXPECT_EQ(form->menu_inits, 1);
    EXPECT_FALSE(menu.at(6)->enabled);
    EXPECT_FALSE(native->actions().at(6)->isEnabled());
    EXPECT_FALSE(form->subwindow()->windowFlags() & Qt::WindowCloseButtonHint);
    form->name->SETFOCUS();
    // A greyed Close also blocks the keyboard shortcut, so the child stays open.
    key(form->name->HANDLE(), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_TRUE(form->is_open());

    // Enabled again, Ctrl+F4 closes the child.
    form->grey_close = false;
    native->popup(QPoint(0, 0));
    native->hide();
    EXPECT_TRUE(form->subwindow()->windowFlags() & Qt::WindowCloseButtonHint);
    key(form->name->HANDLE(), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_FALSE(form->is_open());
    form->DESTROY(); // twice is harmless
}

TEST_F(DataWindowTest, OldChildDeactivatesBeforeTheNewOneActivates) {
    std::vector<std::string> log;
    auto a = std::make_shared<TestForm>(shell);
    auto b = std::make_shared<TestForm>(shell);
    a->log = b->log = &log;
    a->CAPTION("A");
    b->CAPTION("B");
    a->SHOW();
    b->SHOW();
    a->SETFOCUS();
    // Drops what showing the forms and focusing A logged, leaving just the switch from A to B to
    // be checked.
    log.clear();
    b->SETFOCUS();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "A-A");
    EXPECT_EQ(log[1], "A+B");
    // The list has the active child in front: B, though A was created and shown first.
    auto level = b->level_windows();
    ASSERT_EQ(level.size(), 2u);
    EXPECT_EQ(level[0], b.get());
    // A property set by name reads back as set; removing it returns the old value, and reading it
    // afterwards gives NIL.
    b->set_property("KV_TEST", Usual(7L));
    EXPECT_EQ(b->get_property("KV_TEST"), Usual(7L));
    EXPECT_EQ(b->remove_property("KV_TEST"), Usual(7L));
    EXPECT_TRUE(b->get_property("KV_TEST").is_nil());
    // Gives each form its own log again, so that nothing noted during DESTROY goes into the shared
    // vector.
    a->log = &a->own_log;
    b->log = &b->own_log;
    a->DESTROY();
    b->DESTROY();
}

// The program's surface: takes Return itself, records the commands, passes menu commands on.
class ProgramSurface : public FORMDIALOGWINDOW__ {
public:
    using FORMDIALOGWINDOW__::FORMDIALOGWINDOW__;
    // Commands from controls go straight to the base class. Others are recorded first; then IDOK
    // stops here, so the default button is not clicked, a menu command is handed to the data
    // window, and the rest, such as IDCANCEL, goes on to the base class.
    long DISPATCH(EVENT& e) override {
        if (e.MESSAGE() == WM_COMMAND && !e.control) {
            commands.push_back(LOWORD(e.WPARAM()));
            if (e.WPARAM() == IDOK) return 0;
            if (e.menu && data_window()) {
                MENUCOMMANDEVENT me(e);
                me.SETMENU_(e.menu);
                data_window()->PREMENUCOMMAND__(me);
                return 0;
            }
        }
        return FORMDIALOGWINDOW__::DISPATCH(e);
    }
    // Static because the form creates its surface through the registered factory. The list
    // outlives each surface, so a test must clear it before use.
    static inline std::vector<unsigned> commands;
};

// Right-clicks the surface and chooses the popup's first item.
void choose_context_item(DATAWINDOW& w) {
    // Queued before the right-click, because the popup may hold up sendEvent until it closes. The
    // timer then fires while the popup is open, and does nothing if no menu appeared.
    QTimer::singleShot(0, [] {
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            m->actions().first()->trigger();
            // Closes the popup, so that the code waiting on it can go on.
            m->close();
        }
    });
    QWidget* s = w.SURFACE()->HANDLE();
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), s->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(s, &ev);
}

std::shared_ptr<MENU> context_menu() {
    auto m = std::make_shared<MENU>(true);
    m->add_item(0, 15010, make_hyperlabel("KONTEXTPUNKT", "&Punkt"));
    return m;
}

TEST_F(DataWindowTest, SurfaceKeysAndContextMenuDefaultAndReplaced) {
    {
        auto form = std::make_shared<TestForm>(shell);
        form->SHOW();
        form->CONTEXTMENU(context_menu());
        form->name->SETFOCUS();
        key(form->name->HANDLE(), Qt::Key_Return);
        // The default surface turns Return into a click on the default button; Escape leaves the
        // window open.
        EXPECT_EQ(form->clicks, 1);
        key(form->name->HANDLE(), Qt::Key_Escape);
        EXPECT_TRUE(form->is_open());
        choose_context_item(*form);
        // The default surface does not pass the chosen item on to MENUCOMMAND. The replaced
        // surface below does, and there the count becomes 1.
        EXPECT_EQ(form->menu_commands, 0);
        // WM_NEXTDLGCTL moves on to the next control.
        EVENT next(WM_NEXTDLGCTL, 0, 0, form->SURFACE().get());
        form->SURFACE()->dispatch_event(next);
        EXPECT_EQ(form->CURRENTCONTROL(), form->ort.get());
        form->DESTROY();
    }
    // Must come before the form is built: the surface already exists when the constructor returns,
    // as the check ahead of SHOW proves.
    FORMDIALOGWINDOW__::register_class([](FORMFRAME& f) { return std::make_shared<ProgramSurface>(f); });
    ProgramSurface::commands.clear();
    auto form = std::make_shared<TestForm>(shell);
    ASSERT_TRUE(std::dynamic_pointer_cast<ProgramSurface>(form->SURFACE()));
    form->SHOW();
    form->CONTEXTMENU(context_menu());
    form->name->SETFOCUS();
    key(form->name->HANDLE(), Qt::Key_Return);
    EXPECT_EQ(form->clicks, 0);
    key(form->name->HANDLE(), Qt::Key_Escape);
    ASSERT_GE(ProgramSurface::commands.size(), 2u);
    EXPECT_EQ(ProgramSurface::commands[0], IDOK);
    EXPECT_EQ(ProgramSurface::commands[1], IDCANCEL);
    choose_context_item(*form);
    // Exactly one entry, so the choice is neither lost nor dispatched twice on its way through the
    // surface.
    EXPECT_EQ(std::count(ProgramSurface::commands.begin(), ProgramSurface::commands.end(), 15010u), 1);
    EXPECT_EQ(form->menu_commands, 1);
    form->DESTROY();
}

// A plain data window with no controls of its own gets one for each of the three fields, in field
// order, when the server is attached.
TEST_F(DataWindowTest, AutoLayoutMakesAnEditPerField) {
    auto form = std::make_shared<DATAWINDOW>(shell, "LEER");
    form->SHOW();
    form->USE(server);
    ASSERT_EQ(form->data_controls().size(), 3u);
    EXPECT_EQ(form->data_controls()[0]->TEXTVALUE(), "Meier");
    EXPECT_EQ(form->data_controls()[1]->TEXTVALUE(), "Bonn");
}

TEST_F(DataWindowTest, ModalDataDialogReturnsOnlyOnceClosed) {
    auto dlg = std::make_shared<DATADIALOG>(shell, "ADRESSE", true);
    EXPECT_TRUE(is_instance_of(*dlg, "DATAWINDOW"));
    auto bar = std::make_shared<MENU>();
    bar->add_popup(0, 15100, make_hyperlabel("DATEI", "&Datei"));
    dlg->MENU(bar);
    bool ran_while_open = false;
    // SHOW blocks until the dialog is closed, so the closing must be queued beforehand. The lambda
    // runs inside the dialog's event loop and may refer to the locals, which are still alive while
    // SHOW waits.
    QTimer::singleShot(0, [&] {
        ran_while_open = dlg->is_open() && dlg->is_visible();
        dlg->ENDWINDOW();
    });
    dlg->SHOW();
    EXPECT_TRUE(ran_while_open);
    EXPECT_FALSE(dlg->is_open());
    dlg->DESTROY();
}

} // namespace
