// The frame window: opening files by kind through the launch seam, the
// table-name check, drop, the child registry and CLOSEALL, the frame-menu
// item methods and the current values cleared by CLOSE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "forms/fwfunctions.h"
#include "forms/menustrings.h"
#include "framework/dd_winmenu.h"
#include "framework/framewindow.h"
#include "grid/basetbrowse.h"
#include "grid/fmtbrowsewin.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/resources.h"
#include "platform/gui/singlelineedit.h"
#include "platform/gui/statusbar.h"
#include "platform/gui/event.h"
#include "platform/gui/databrowser.h"
#include "platform/gui/datawindow.h"
#include "platform/help/helpdisplay.h"
#include "platform/xbase/dbserver.h"
#include "platform/runtime/dispatch.h"
#include <QMainWindow>
#include "support/tempdir.h"

using namespace kv;

namespace {

// Tests that drive FRAMEWINDOW in the test process and read back what it did. Side effects are
// seen through log files: EnvFile points an environment variable such as KORVAN_BOXLOG at a file
// in a temporary folder, the test acts on the frame, then compares the file's text. Tables are
// either recorded by a subclass that overrides NEWDATAWINDOW or really opened as a browse child,
// which is there once the event loop has run. FRAMEWINDOWOBJECT() and FRAMEMENUOBJECT() are shared
// by the whole process, and class definitions outlast the test that makes them, so the tests guard
// both.
struct EnvFile {
    // Declared before file because members are initialised in this order and the constructor
    // builds file from dir.
    kvtest::TempDir dir;
    std::string var, file;
    EnvFile(const char* name, const char* leaf) : var(name), file((dir / leaf).string()) { setenv(name, file.c_str(), 1); }
    ~EnvFile() { unsetenv(var.c_str()); }
    // A log that was never written reads as an empty string, so a test can expect "" when nothing
    // should have been reported.
    std::string text() const { return std::filesystem::exists(file) ? kvtest::read_file(file) : std::string(); }
};

// Records the tables it is asked to open instead of opening them.
class RecordingFrame : public FRAMEWINDOW {
public:
    using FRAMEWINDOW::FRAMEWINDOW;
    // Name and read-only argument of each call, in call order. The argument is kept as a Usual so
    // that a test can tell NIL from a logical false.
    std::vector<std::pair<std::string, Usual>> opened;
    // Returns the frame itself to satisfy the signature. As the file is not read here, tests with
    // this frame can use a table that holds just "x".
    FRAMEWINDOW& NEWDATAWINDOW(const std::string& name, const Usual& ro) override {
        opened.emplace_back(name, ro);
        return *this;
    }
};

// A child that never tells the frame it goes.
class Child : public WINDOW {
public:
    // Counts calls, so a test also notices a child that is destroyed twice.
    int destroyed = 0;
    void DESTROY() override {
        ++destroyed;
        WINDOW::DESTROY();
    }
};

// INIT runs as a second step, once the shared pointer exists; tests compare FRAMEWINDOWOBJECT()
// with that same pointer.
std::shared_ptr<RecordingFrame> make_frame(const Usual& menu = Usual()) {
    auto f = std::make_shared<RecordingFrame>();
    f->INIT(Usual("Rahmen"), menu);
    return f;
}

// One top entry and three items, 101 to 103. Tests that disable everything expect exactly 3 listed
// ids, so the top entry must not count as an item.
Usual menu_lines() {
    Array a;
    for (const char* s : {"//", "[FRAMEMENU]", "#1;;1;Datei;DATEI;#", "#101;;DATEI;Eins;%EINS();#",
                          "#102;;DATEI;Zwei;%ZWEI();#", "#103;;DATEI;Drei;%DREI();#"})
        a.push_back(Usual(s));
    return Usual(std::move(a));
}

} // namespace

TEST(FrameWindow, FileOpenStartsTheViewerWithTheNameAsOneArgument) {
    EnvFile launch("KORVAN_LAUNCHLOG", "launch.log");
    auto f = make_frame();
    // Each FILEOPEN takes the next answer up to a comma; the empty one between two commas acts as
    // a cancelled dialog. The space and semicolon in the first name show that neither splits it.
    setenv("KORVAN_FILEANSWER", "D/a b;x.WRI,D/notiz.txt,,D/KUNDEN.DBF", 1);
    EXPECT_EQ(f->FILEOPEN(""), "D/a b;x.WRI");
    EXPECT_EQ(f->FILEOPEN(""), "D/notiz.txt");
    EXPECT_EQ(f->FILEOPEN(""), "");
    EXPECT_EQ(f->FILEOPEN("", Usual(false)), "D/KUNDEN.DBF");
    unsetenv("KORVAN_FILEANSWER");
    // One line per start, program and file divided by a tab. The extension picks the program, and
    // the cancelled dialog leaves no line.
    EXPECT_EQ(launch.text(), "write\tD/a b;x.WRI\nnotepad\tD/notiz.txt\n");
    EXPECT_TRUE(f->opened.empty());  // the last one was only chosen, not opened
}

// The dot is part of the check: "dbf" is refused, while ".dbf" passes although nothing stands
// before the dot. A refusal shows a box and never reaches NEWDATAWINDOW.
TEST(FrameWindow, OnlyNamesEndingInDotDbfAreOpened) {
    EnvFile boxes("KORVAN_BOXLOG", "boxes.log");
    auto f = make_frame();
    f->DOOPENFILE("x.txt");
    f->DOOPENFILE("dbf");
    f->DOOPENFILE(".dbf", Usual(true));
    EXPECT_EQ(boxes.text(), "File Open Error\tCannot open x.txt - Not a DBF file\t0\n"
                            "File Open Error\tCannot open dbf - Not a DBF file\t0\n");
    ASSERT_EQ(f->opened.size(), 1u);
    EXPECT_EQ(f->opened[0].first, ".dbf");
}

TEST(FrameWindow, DropOpensOnlyTheFilesThatExist) {
    EnvFile boxes("KORVAN_BOXLOG", "boxes.log");
    const std::string table = (boxes.dir / "KUNDEN.DBF").string();
    // The temporary stream is closed at the end of the statement, so the file exists before DROP
    // looks for it.
    std::ofstream(table) << "x";
    auto f = make_frame();
    f->DROP({table, (boxes.dir / "fehlt.DBF").string()});
    ASSERT_EQ(f->opened.size(), 1u);
    EXPECT_EQ(f->opened[0].first, table);
    // DROP has no read-only choice to pass on, so the argument arrives as NIL and not as false.
    EXPECT_TRUE(f->opened[0].second.is_nil());
    // The missing file is passed over silently, without an error box.
    EXPECT_EQ(boxes.text(), "");
}

TEST(FrameWindow, RegistryListsEachChildOnceAndCloseAllEndsWithAnEmptyList) {
    auto f = make_frame();
    auto a = std::make_shared<Child>();
    auto b = std::make_shared<Child>();
    // The second registration of a must change nothing; otherwise CLOSEALL could destroy it twice.
    f->REGISTERCHILD(a).REGISTERCHILD(a).REGISTERCHILD(b);
    EXPECT_EQ(f->children().size(), 2u);
    f->UNREGISTERCHILD(std::make_shared<Child>());
    EXPECT_EQ(f->children().size(), 2u);
    // A null child must not stop CLOSEALL from reaching the others or from leaving the list empty.
    f->REGISTERCHILD(nullptr);
    // Child does not unregister itself when destroyed, so the list ends empty only if CLOSEALL
    // clears it itself.
    f->CLOSEALL();
    EXPECT_TRUE(f->children().empty());
    EXPECT_EQ(a->destroyed, 1);
    EXPECT_EQ(b->destroyed, 1);
}

TEST(FrameWindow, FrameMenuItemsAreEnabledAndDisabledWithTheirList) {
    auto f = make_frame(menu_lines());
    auto m = std::dynamic_pointer_cast<DD_FRAMEMENU>(FRAMEMENUOBJECT());
    ASSERT_TRUE(m);
    EXPECT_EQ(FRAMEWINDOWOBJECT(), f);
    f->DISABLEFRAMEMENUITEM(Usual(101));
    // Disabling the same id again must not list it twice, or one enable would leave an entry
    // behind.
    f->DISABLEFRAMEMENUITEM(Usual(101));
    EXPECT_EQ(m->AITEMDISABLE->size(), 1u);
    EXPECT_FALSE(m->ISENABLED(101));
    f->ENABLEFRAMEMENUITEM(Usual(101));
    EXPECT_TRUE(m->ISENABLED(101));
    EXPECT_TRUE(m->AITEMDISABLE->empty());

    // NIL in place of an id stands for all items, hence 3 entries for 101, 102 and 103.
    f->DISABLEFRAMEMENUITEM(Usual());
    EXPECT_EQ(m->AITEMDISABLE->size(), 3u);
    // Enabling everything returns the disable list, now empty. Without a frame menu the same call
    // returns the window instead.
    Usual r = f->ENABLEFRAMEMENUITEM(Usual(true));
    ASSERT_TRUE(r.is_array());
    EXPECT_TRUE(r.array()->empty());
    for (unsigned id : {101u, 102u, 103u}) EXPECT_TRUE(m->ISENABLED(id));

    // Reset and refresh enable all but what stays listed.
    f->DISABLEFRAMEMENUITEM(Usual(102));
    // The loop takes pointers to both methods, which works only while they share one signature.
    for (auto step : {&FRAMEWINDOW::RESETFRAMEMENU, &FRAMEWINDOW::REFRESHFRAMEMENU}) {
        // DISABLEITEM acts on the menu directly and adds nothing to AITEMDISABLE. So 103 is
        // disabled but not listed and comes back, while the listed 102 stays disabled.
        m->DISABLEITEM(103);
        ((*f).*step)();
        EXPECT_TRUE(m->ISENABLED(103));
        EXPECT_FALSE(m->ISENABLED(102));
        EXPECT_EQ(m->AITEMDISABLE->size(), 1u);
    }
}

TEST(FrameWindow, WithoutAFrameMenuTheItemMethodsReturnTheWindow) {
    auto f = make_frame();
    // Holds only while no class EMPTYSHELLMENU supplies a menu, since a NIL menu argument falls
    // back to that class.
    EXPECT_FALSE(FRAMEMENUOBJECT());
    EXPECT_TRUE(f->DISABLEFRAMEMENUITEM(Usual(101)).is_object());
    EXPECT_TRUE(f->ENABLEFRAMEMENUITEM(Usual(true)).is_object());
}

TEST(FrameWindow, CloseClearsBothCurrentValues) {
    auto f = make_frame(menu_lines());
    auto child = std::make_shared<Child>();
    // Registered so that the test also sees CLOSE empty the child list, not just the two current
    // values.
    f->REGISTERCHILD(child);
    ASSERT_TRUE(FRAMEMENUOBJECT());
    EVENT e;
    f->CLOSE(e);
    EXPECT_FALSE(FRAMEWINDOWOBJECT());
    EXPECT_FALSE(FRAMEMENUOBJECT());
    EXPECT_TRUE(f->children().empty());
}

namespace {

// A subclass as a program would write it: its own class name and an APPSETUP answer.
class MeinFrame : public RecordingFrame {
public:
    using RecordingFrame::RecordingFrame;
    // Must be the name that define_meinframe registers. The help test expects the same text in its
    // log.
    const char* class_name() const override { return "MEINFRAME"; }
    // Read when APPSETUP runs, so a test may still set it after INIT as long as no paint has come.
    Usual setup_answer;
    int setups = 0;
};

// The definition lasts for the whole process, so the static flag keeps a further call from making
// it again. FRAMEWINDOW is named as the base class, and the test registers that one first.
void define_meinframe() {
    static bool done = false;
    if (done) return;
    done = true;
    define_class("MEINFRAME", "FRAMEWINDOW").method<MeinFrame>("APPSETUP", [](MeinFrame& f, const Array&) {
        ++f.setups;
        return f.setup_answer;
    });
}

} // namespace

TEST(FrameWindow, AppSetupRunsOnceAtTheFirstPaintAndOnlyFalseEndsTheWindow) {
    register_framewindow_class();
    define_meinframe();
    // A logical false refuses the start; NIL, the answer of a method that returns nothing, lets
    // the window live.
    for (const Usual& answer : {Usual(false), Usual()}) {
        auto f = std::make_shared<MeinFrame>();
        f->INIT(Usual("Rahmen"));
        f->setup_answer = answer;
        f->SHOW();
        EVENT paint(WM_PAINT, 0, 0, f.get());
        f->DISPATCH(paint);
        // The second paint shows that the setup is not repeated, whatever the first answer was.
        f->DISPATCH(paint);
        EXPECT_EQ(f->setups, 1);
        // is_logic() is true just for the false answer, so it doubles as the expected result: for
        // false the main window must be gone or hidden, for NIL it must still be visible.
        EXPECT_EQ(f->mainwindow() == nullptr || !f->mainwindow()->isVisible(), answer.is_logic());
    }
}

TEST(FrameWindow, HelpWithoutAContextShowsTheClassName) {
    EnvFile help("KORVAN_HELPLOG", "help.log");
    auto f = std::make_shared<MeinFrame>();
    f->INIT();
    // A display is attached but no help context is set anywhere, so the request falls back to
    // class_name().
    f->HELPDISPLAY(std::make_shared<HELPDISPLAY>());
    HELPREQUESTEVENT e(EVENT(WM_HELP, 0, 0, f.get()));
    f->HELPREQUEST(e);
    EXPECT_EQ(help.text(), "MEINFRAME\n");
}

TEST(FrameWindow, SetMenuWithoutANewMenuLeavesNone) {
    auto f = make_frame(menu_lines());
    auto child = std::make_shared<Child>();
    f->REGISTERCHILD(child);
    ASSERT_TRUE(f->MENU());
    // Changing the menu destroys the registered children first, even when no new menu follows.
    f->SETMENU(Usual());
    EXPECT_EQ(child->destroyed, 1);
    EXPECT_FALSE(f->MENU());
    EXPECT_FALSE(FRAMEMENUOBJECT());
    // A frame that has lost its menu can take a new one, which also becomes the current frame menu
    // again.
    f->SETMENU(menu_lines());
    EXPECT_TRUE(f->MENU());
    EXPECT_EQ(FRAMEMENUOBJECT(), f->MENU());
}

// The ready-made browse window over the table, registered as the frame's
// child once the events have run.
std::shared_ptr<TBROWSEWIN> browse_child(FRAMEWINDOW& f) {
    register_framewindow_class();
    QCoreApplication::processEvents();
    // Any count but one gives null, so the caller's assertion fails before an index could go out
    // of range.
    if (f.children().size() != 1) return nullptr;
    return std::dynamic_pointer_cast<TBROWSEWIN>(f.children()[0]);
}

// Gives null both without a grid and when the grid's server is no DBSERVER; callers assert on it
// before they ask for READONLY.
std::shared_ptr<DBSERVER> grid_server(const TBROWSEWIN& w) {
    return w.OTBC ? std::dynamic_pointer_cast<DBSERVER>(w.OTBC->SERVER().object()) : nullptr;
}

TEST(FrameWindow, ATableOpensInOneReadOnlyBrowseChild) {
    kvtest::TempDir dir;
    const std::string table = (dir / "KUNDEN.DBF").string();
    ASSERT_TRUE(DBCREATE(table, Array{Usual(Array{"NAME", "C", 10, 0})}, "DBFCDX"));
    // A plain FRAMEWINDOW, because RecordingFrame would only note the name and no child would
    // appear.
    auto f = std::make_shared<FRAMEWINDOW>();
    f->INIT();
    f->DOOPENFILE(table);
    auto w = browse_child(*f);
    ASSERT_TRUE(w) << f->children().size();
    EXPECT_EQ(w->CAPTION(), "Browse " + table);
    ASSERT_TRUE(w->OTBC);
    ASSERT_TRUE(w->OTBC->FONT());
    EXPECT_EQ(w->OTBC->FONT()->qfont().styleHint(), QFont::Serif);
    EXPECT_FALSE(w->OTBC->LINECURSOR);
    // isVisibleTo asks whether the grid would show once its window does, so the result does not
    // depend on the windows above being on screen.
    EXPECT_TRUE(w->OTBC->HANDLE() && w->OTBC->HANDLE()->isVisibleTo(w->HANDLE()));
    auto server = grid_server(*w);
    ASSERT_TRUE(server);
    // DOOPENFILE got no read-only argument here, and the table is still opened read-only.
    EXPECT_TRUE(server->READONLY());
    f->CLOSEALL();
    EXPECT_TRUE(f->children().empty());
}

namespace {

// Differs from MENU only in its class name, which is how the test knows that the factory made it.
class EmptyShellMenu : public MENU {
public:
    const char* class_name() const override { return "EMPTYSHELLMENU"; }
};

// The program's empty shell menu exists only while the test that defines it
// runs: a class cannot be taken back, so after it its factory makes nothing,
// and a NIL menu again leaves the frames of other tests without one.
bool g_empty_shell_menu = false;

} // namespace

TEST(FrameWindow, ConstructionTakesTheMenuByClassNameAndSetsStatusBarAndIcon) {
    register_framewindow_class();
    // No class EMPTYSHELLMENU yet: NIL leaves the window without a menu.
    auto bare = make_frame();
    EXPECT_FALSE(bare->MENU());
    ASSERT_TRUE(bare->STATUSBAR());
    // The keyboard pane is there: it shows the typing mode of an edit being typed in.
    SINGLELINEEDIT edit(bare.get(), 100, {10, 10}, {80, 20});
    bare->SHOW();
    edit.SHOW();
    // The keyboard pane follows the focused edit, so the window is activated, the focus given and
    // the events run before its text is read.
    edit.HANDLE()->window()->activateWindow();
    gui::give_focus(edit.HANDLE());
    QCoreApplication::processEvents();
    EXPECT_FALSE(bare->STATUSBAR()->keyboard_text().empty());
    EXPECT_FALSE(bare->STATUSBAR()->time_text().empty());
    EXPECT_TRUE(bare->mainwindow()->acceptDrops());
    define_class("EMPTYSHELLMENU", "MENU").factory([](const Array&) -> ObjectPtr {
        return g_empty_shell_menu ? std::make_shared<EmptyShellMenu>() : nullptr;
    });
    g_empty_shell_menu = true;
    // A local guard: a failed ASSERT returns from the test at once, and the destructor still
    // switches the class off for later tests.
    struct Off {
        ~Off() { g_empty_shell_menu = false; }
    } off;
    // NIL and the explicit symbol must lead to the same menu, as NIL looks up the class of that
    // name.
    for (const Usual& menu : {Usual(), Usual(Symbol("EMPTYSHELLMENU"))}) {
        auto f = std::make_shared<FRAMEWINDOW>();
        f->INIT(Usual("Rahmen"), menu, Usual(7));
        ASSERT_TRUE(f->MENU());
        EXPECT_STREQ(f->MENU()->class_name(), "EMPTYSHELLMENU");
        EXPECT_EQ(FRAMEMENUOBJECT(), f->MENU());
        ASSERT_TRUE(f->ICON());
        EXPECT_EQ(f->ICON()->resource(), "7");
        EXPECT_EQ(f->CAPTION(), "Rahmen");
    }
    // Creation by class name must make the frame current just as a direct INIT does.
    ObjectPtr made = create_instance("FRAMEWINDOW", {Usual(), Usual("Neu"), Usual(Symbol("EMPTYSHELLMENU"))});
    ASSERT_TRUE(made);
    EXPECT_EQ(FRAMEWINDOWOBJECT(), made);
    ObjectPtr icon = create_instance("APPCLASS");
    ASSERT_TRUE(icon);
    EXPECT_EQ(std::dynamic_pointer_cast<kv::ICON>(icon)->resource(), "APPCLASS");
}

TEST(FrameWindow, TheDialogsReadOnlyBoxReachesTheBrowseWindow) {
    EnvFile boxes("KORVAN_BOXLOG", "boxes.log");
    kvtest::TempDir dir;
    const std::string table = (dir / "KUNDEN.DBF").string();
    ASSERT_TRUE(DBCREATE(table, Array{Usual(Array{"NAME", "C", 10, 0})}, "DBFCDX"));
    std::vector<std::string> patterns;
    // The answerer stands in for the dialog. It holds references to patterns and table, so it has
    // to be removed before this test returns.
    set_file_answerer([&](const FileRequest& r) {
        for (const FileFilter& f : r.filters) patterns.push_back(f.pattern);
        // The pointer may be null when the request offers no read-only box.
        if (r.read_only) *r.read_only = true;
        return table;
    });
    auto f = std::make_shared<FRAMEWINDOW>();
    f->INIT();
    EXPECT_EQ(f->FILEOPEN(""), table);
    set_file_answerer(nullptr);
    EXPECT_EQ(patterns, std::vector<std::string>{"*.DBF"});
    auto w = browse_child(*f);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->CAPTION(), "Browse " + table);
    auto server = grid_server(*w);
    ASSERT_TRUE(server);
    // An open without the argument gives a read-only server too; the recorded arguments further
    // down tell a ticked box from a clear one.
    EXPECT_TRUE(server->READONLY());
    f->CLOSEALL();

    // Through the answer seam: "readonly:" ticks the box, a plain answer leaves it clear.
    auto r = make_frame();
    setenv("KORVAN_FILEANSWER", ("readonly:" + table + "," + table).c_str(), 1);
    r->FILEOPEN("");
    r->FILEOPEN("");
    unsetenv("KORVAN_FILEANSWER");
    ASSERT_EQ(r->opened.size(), 2u);
    EXPECT_EQ(r->opened[0].first, table);
    EXPECT_TRUE(r->opened[0].second.is_logic() && r->opened[0].second.logic());
    // A clear box is passed on as a logical false, unlike DROP, which passes NIL.
    EXPECT_TRUE(r->opened[1].second.is_logic() && !r->opened[1].second.logic());
    EXPECT_EQ(boxes.text(), "");
}

TEST(FrameWindow, FilesDroppedOnTheWindowReachDrop) {
    kvtest::TempDir dir;
    const std::string table = (dir / "KUNDEN.DBF").string();
    std::ofstream(table) << "x";
    auto f = make_frame();
    // The events keep only a pointer to this object, so it must outlive both of them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(table)),
                  QUrl::fromLocalFile(QString::fromStdString((dir / "fehlt.DBF").string()))});
    f->SHOW();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the result can be checked on the next line without running
    // the event loop.
    QCoreApplication::sendEvent(f->mainwindow(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f->mainwindow(), &drop);
    // Two files were dropped, but only one exists, so one is opened.
    ASSERT_EQ(f->opened.size(), 1u);
    EXPECT_EQ(f->opened[0].first, table);
}

TEST(FrameWindow, AChildWithOwnToolbarBitmapsGivesThemBackWhenItLeaves) {
    add_resource_folder(KV_FIXTURES "/resources");
    register_framewindow_class();
    Array def;
    for (const char* s : {"//", "[FRAMEMENU]", "#0;;1;Datei;DATEI;#", "#101;;DATEI;Eins;%EINS();#",
                          "#102;;DATEI;Zwei;%ZWEI();#", "[WINMENU]", "TOOLBARBMP=7001", "#0;;1;Fenster;FENSTER;#",
                          "#201;;FENSTER;Eins;%EINS();;1#", "#202;;FENSTER;Zwei;%ZWEI();;2#",
                          "#203;;FENSTER;Drei;%DREI();;+3#"})
        def.push_back(Usual(s));
    auto f = std::make_shared<FRAMEWINDOW>();
    f->INIT(Usual("Rahmen"), Usual(def));
    auto frame = std::dynamic_pointer_cast<DD_FRAMEMENU>(f->MENU());
    ASSERT_TRUE(frame);
    // The count before the child's bitmaps come in; leaving must bring the frame menu back to
    // exactly this value.
    const long customer = frame->CUSTOMERBMPCOUNT();
    auto child = std::make_shared<WINDOW>();
    auto menu = std::make_shared<DD_WINMENU>();
    menu->INIT(child, Usual(std::make_shared<Array>(def)), "", frame);
    child->MENU(menu);
    // Items 201 to 203 each name a bitmap in their last field, which makes three. The frame counts
    // them as soon as the menu is attached, before the child is registered.
    ASSERT_EQ(menu->OWNBMPCOUNT(), 3);
    EXPECT_EQ(f->SIWMNUBMPCNT, 3);
    // Set by hand so that UNREGISTERCHILD has the three bitmaps to take off again.
    frame->CUSTOMERBMPCOUNT(customer + 3);
    f->REGISTERCHILD(child);
    f->DISABLEFRAMEMENUITEM(Usual(102));
    // 102 is on the disable list and 101 is not. Unregistering the child resets the frame menu, so
    // 101 comes back and 102 stays disabled.
    frame->DISABLEITEM(101);
    f->UNREGISTERCHILD(child);
    EXPECT_TRUE(f->children().empty());
    EXPECT_EQ(frame->CUSTOMERBMPCOUNT(), customer);
    EXPECT_EQ(f->SIWMNUBMPCNT, 0);
    EXPECT_EQ(menu->OWNBMPCOUNT(), 0);
    EXPECT_TRUE(frame->ISENABLED(101));
    EXPECT_FALSE(frame->ISENABLED(102));
}

TEST(FrameWindow, TooltipSwitchAndDestroyReachTheFrame) {
    register_framewindow_class();
    auto f = make_frame();
    // The switch is global and gets no frame, so it has to find the current one by itself.
    ENABLEAPPBALLOONS(Usual(false));
    EXPECT_FALSE(f->tooltips_enabled());
    ENABLEAPPBALLOONS(Usual(true));
    EXPECT_TRUE(f->tooltips_enabled());
    f->DESTROY();
    // The focus colours are shared brushes reached without the frame, yet its DESTROY must release
    // them.
    for (const BrushPtr& b : FOCUSCOLOURTABLE()) EXPECT_TRUE(b->destroyed());
}
