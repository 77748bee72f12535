// Window objects, geometry, events and members by name.
#include <QApplication>
#include <QImage>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/gui/application.h"
#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/drawing.h"
#include "platform/gui/menu.h"
#include "platform/gui/qtext.h"
#include "platform/gui/shellwindow.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"

using namespace kv;

namespace {

// A dialog with two buttons whose clicks are methods by name.
class TestDialog : public DIALOGWINDOW {
public:
    // The static local makes the registration run once per process, whichever caller comes first.
    // It is callable without an instance, so a test that creates the dialog by name can register
    // the class beforehand.
    static void register_class() {
        static bool once = [] {
            define_class("TESTDIALOG", "DIALOGWINDOW")
                .method<TestDialog>("PSHOK", [](TestDialog& d, const Array&) { d.ok_calls++; d.ENDDIALOG(1); })
                .factory([](const Array& a) { return std::make_shared<TestDialog>(a.empty() ? nullptr : a[0].object()); });
            return true;
        }();
        (void)once;
    }
    // "testdlg" becomes the widget's object name, by which a test can find the window later. The
    // size is set before the buttons are placed, as their origins count from the bottom edge.
    explicit TestDialog(ObjectPtr owner = nullptr, bool modal = false) : DIALOGWINDOW(owner, "testdlg", modal) {
        register_class();
        SIZE({300, 200});
        // The label's name, PSHOK, is the method a click calls, and id 1 makes this the button
        // Enter presses. The second button names PSHANDERE, for which no method is registered.
        ok = std::make_shared<PUSHBUTTON>(this, 1, POINT{10, 10}, DIMENSION{60, 20}, "OK", make_hyperlabel("PSHOK", "OK"));
        other = std::make_shared<PUSHBUTTON>(this, 7, POINT{80, 10}, DIMENSION{60, 20}, "Andere",
                                             make_hyperlabel("PSHANDERE", "Andere"));
    }
    const char* class_name() const override { return "TESTDIALOG"; }
    // Records the message and passes it on unchanged, so watching does not alter what the dialog
    // does.
    long DISPATCH(EVENT& e) override {
        seen.push_back({e.MESSAGE(), e.WPARAM()});
        return DIALOGWINDOW::DISPATCH(e);
    }
    // The answer to a close request: false keeps the window open, and CLOSE is then not called.
    // close_calls therefore counts the closes that were granted.
    bool QUERYCLOSE(EVENT&) override { return allow_close; }
    void CLOSE(EVENT&) override { close_calls++; }

    std::shared_ptr<PUSHBUTTON> ok, other;
    std::vector<std::pair<unsigned, unsigned long>> seen;
    int ok_calls = 0;
    int close_calls = 0;
    bool allow_close = true;
};

void send_key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
}

} // namespace

TEST(GuiGeometry, ControlOriginIsBottomLeftWithYUp) {
    auto dlg = std::make_shared<DIALOGWINDOW>();
    dlg->HANDLE()->resize(400, 300);
    // The numbers below hold for a canvas exactly 300 high, so this is checked before anything is
    // placed.
    ASSERT_EQ(dlg->CANVASAREA().height(), 300);
    FIXEDTEXT txt(dlg.get(), 100, {10, 20}, {100, 14}, "Text");
    EXPECT_EQ(txt.ORIGIN(), (POINT{10, 20}));
    EXPECT_EQ(txt.SIZE(), (DIMENSION{100, 14}));
    // In Qt's terms the control hangs from the top: 300 - 20 - 14.
    EXPECT_EQ(txt.HANDLE()->geometry(), QRect(10, 266, 100, 14));
    // A new size keeps the bottom-left corner where it was.
    txt.SIZE({120, 30});
    // The origin stays although Qt's top edge moves: from 266 to 300 - 20 - 30 = 250.
    EXPECT_EQ(txt.ORIGIN(), (POINT{10, 20}));
    txt.ORIGIN({0, 0});
    // QRect counts its bottom as the last row inside. At origin 0 and 30 high the control starts
    // at row 270 and ends at 270 + 30 - 1 = 299.
    EXPECT_EQ(txt.HANDLE()->geometry().bottom(), 299);
}

TEST(GuiGeometry, DialogUnitsFollowTheFont) {
    QFont small = dialog_font();
    QFont big = small;
    big.setPointSize(small.pointSize() * 2);
    QRect a = dialog_units_to_pixels(small, 0, 0, 100, 80);
    QRect b = dialog_units_to_pixels(big, 0, 0, 100, 80);
    EXPECT_GT(a.width(), 0);
    EXPECT_GT(b.width(), a.width());
    EXPECT_GT(b.height(), a.height());
}

TEST(GuiObjects, ClosedWindowStaysAValidObject) {
    auto dlg = std::make_shared<TestDialog>();
    dlg->SHOW();
    ASSERT_TRUE(dlg->is_open());
    dlg->DESTROY();
    EXPECT_FALSE(dlg->is_open());
    // The widget is gone from the object at once, but the shared pointer keeps the object itself.
    // Callers have to expect a null HANDLE after DESTROY.
    EXPECT_EQ(dlg->HANDLE(), nullptr);
    // Every call on the closed window returns at once.
    dlg->SHOW();
    dlg->DESTROY();
    dlg->CAPTION("x");
    EXPECT_EQ(dlg->CAPTION(), "");
    EXPECT_EQ(dlg->SIZE(), (DIMENSION{0, 0}));
    EXPECT_FALSE(dlg->ok->is_open());
    // Qt holds deferred deletions back until an event loop handles them. This call carries out
    // those pending now, so the object is checked once more after them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dlg->is_open());
}

TEST(GuiObjects, CloseRequestAsksQueryCloseThenCloses) {
    auto dlg = std::make_shared<TestDialog>();
    dlg->SHOW();
    dlg->allow_close = false;
    // ENDWINDOW asks QUERYCLOSE first, and a refusal leaves the window open with CLOSE uncalled.
    dlg->ENDWINDOW();
    EXPECT_TRUE(dlg->is_open());
    EXPECT_EQ(dlg->close_calls, 0);
    // The close box takes the same way.
    QCloseEvent ce;
    QApplication::sendEvent(dlg->HANDLE(), &ce);
    EXPECT_TRUE(dlg->is_open());
    dlg->allow_close = true;
    dlg->ENDWINDOW();
    EXPECT_FALSE(dlg->is_open());
    // The two refused attempts left no trace in the count; just the granted close is in it.
    EXPECT_EQ(dlg->close_calls, 1);
}

TEST(GuiEvents, KeysBecomeLibraryEvents) {
    auto dlg = std::make_shared<TestDialog>();
    dlg->SHOW();
    send_key(dlg->HANDLE(), Qt::Key_Escape);
    send_key(dlg->HANDLE(), Qt::Key_F1);
    ASSERT_GE(dlg->seen.size(), 2u);
    bool cancel = false, help = false;
    for (auto [msg, wp] : dlg->seen) {
        // WPARAM is compared as a whole, so the notification code in its upper half must be 0, as
        // for a command that comes from a key.
        if (msg == WM_COMMAND && wp == IDCANCEL) cancel = true;
        if (msg == WM_HELP) help = true;
    }
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(help);
    // Enter is the OK command: the button with id 1 is clicked, which calls PSHOK.
    send_key(dlg->HANDLE(), Qt::Key_Return);
    EXPECT_EQ(dlg->ok_calls, 1);
    // The 1 comes from the ENDDIALOG(1) inside PSHOK.
    EXPECT_EQ(dlg->RESULT(), 1);
}

TEST(GuiEvents, ButtonClickCallsTheMethodOfItsName) {
    auto dlg = std::make_shared<TestDialog>();
    dlg->SHOW();
    dlg->ok->click();
    EXPECT_EQ(dlg->ok_calls, 1);
    EXPECT_FALSE(dlg->is_open()); // PSHOK ended the dialog
    // A button without a method of its name does nothing.
    auto dlg2 = std::make_shared<TestDialog>();
    dlg2->SHOW();
    dlg2->other->click();
    EXPECT_TRUE(dlg2->is_open());
    EXPECT_EQ(dlg2->ok_calls, 0);
}

TEST(GuiEvents, SyntheticEventsGoThroughDispatch) {
    auto dlg = std::make_shared<TestDialog>();
    // WPARAM packs the control's id into the low word and the notification into the high one.
    // BN_CLICKED is 0, so the value is simply 1. The dialog was not shown: dispatch works without
    // a visible window.
    EVENT e(WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0);
    e.control = dlg->ok.get();
    dlg->dispatch_event(e);
    EXPECT_EQ(dlg->ok_calls, 1);
    EVENT close(WM_CLOSE);
    dlg->allow_close = false;
    dlg->dispatch_event(close);
    EXPECT_EQ(dlg->close_calls, 0);
}

TEST(GuiDialog, ModalShowReturnsAfterEndDialog) {
    // The hook gets the dialog while its modal SHOW is running and ends it in the user's place;
    // without that SHOW would wait for input. It is shared by the whole class and so has to be
    // taken off again afterwards.
    DIALOGWINDOW::set_modal_hook([](DIALOGWINDOW& d) { d.ENDDIALOG(42); });
    auto dlg = std::make_shared<TestDialog>(nullptr, true);
    dlg->SHOW();
    DIALOGWINDOW::set_modal_hook(nullptr);
    EXPECT_EQ(dlg->RESULT(), 42);
    EXPECT_FALSE(dlg->is_open());
}

TEST(GuiDialog, QuitEndsNestedModalLoops) {
    APPLICATION app;
    std::vector<std::shared_ptr<TestDialog>> dialogs;
    int depth = 0;
    // Each modal SHOW calls the hook again from inside the last one. The outer dialog makes depth
    // 1, the first inner one 2, the second 3, and there QUIT is called with three SHOW calls still
    // on the stack.
    DIALOGWINDOW::set_modal_hook([&](DIALOGWINDOW&) {
        if (++depth < 3) {
            auto inner = std::make_shared<TestDialog>(nullptr, true);
            // Stored before SHOW, which does not return until the dialog has ended. The list also
            // keeps the dialogs alive for the check at the end.
            dialogs.push_back(inner);
            inner->SHOW();
        } else {
            app.QUIT();
        }
    });
    auto shell = std::make_shared<SHELLWINDOW>(nullptr);
    // The timer fires once EXEC runs the event loop, so the outer dialog opens inside that loop
    // and not before it.
    QTimer::singleShot(0, [&] {
        auto outer = std::make_shared<TestDialog>(nullptr, true);
        dialogs.push_back(outer);
        outer->SHOW();
    });
    app.EXEC(); // returns: every loop ended
    DIALOGWINDOW::set_modal_hook(nullptr);
    EXPECT_EQ(depth, 3);
    // None of the dialogs called ENDDIALOG, so it was QUIT that closed them.
    for (auto& d : dialogs) EXPECT_FALSE(d->is_open());
    EXPECT_FALSE(app.running());
}

namespace {

// The address space this process has mapped.
unsigned long long mapped_bytes() {
    std::ifstream status("/proc/self/status");
    // The kernel gives the figure in kB, hence the factor 1024. The label is seven characters long
    // and stoull skips the blanks after it: 20000 kB becomes 20,480,000. Without such a line the
    // result is 0, and a limit built on it would be just the margin.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// Starts an application with no room in the address space for a thread's
// stack, then converts an image of four parts for Qt's pool with room again;
// 0 when both ended and the image is right. A wait that never ends is ended
// by the alarm.
int start_short_of_memory() {
    ::alarm(30);
    rlimit before{};
    // Exit code 2 stands for a limit that could not be read or set, apart from 1 for a wrong
    // image.
    if (getrlimit(RLIMIT_AS, &before) != 0) return 2;
    // Leaves 2 MB above what is mapped now. The hard limit stays as it was, because an ordinary
    // process may raise its soft limit again just as far as the hard one.
    const rlimit tight{static_cast<rlim_t>(mapped_bytes() + (2u << 20)), before.rlim_max};
    if (setrlimit(RLIMIT_AS, &tight) != 0) return 2;
    // The application has to be built between the two setrlimit calls: its start is what must cope
    // with the shortage.
    APPLICATION app;
    setrlimit(RLIMIT_AS, &before);
    QImage image(1024, 256, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QImage converted = image.convertToFormat(QImage::Format_RGB888);
    // Row 250 of 256 lies in the last quarter of the image, so a part that was not converted at
    // the end would show here.
    return converted.pixelColor(1000, 250) == QColor(Qt::red) ? 0 : 1;
}

} // namespace

// A program started with no room for another thread's stack does not wait
// for ever for the pool's worker, which cannot start, and image work later,
// with room again, ends too. In a process of its own: in this one an
// earlier application has started the worker.
TEST(GuiApplicationDeathTest, StartsAndConvertsImagesWhenThePoolsWorkerCannotStart) {
    // In this style the child runs the test program anew up to this test instead of going on from
    // a fork, so it has none of the threads this process has started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit hands over the code without running static destructors or exit handlers. A child ended
    // by the alarm dies by a signal and has no exit code, which fails the test too.
    EXPECT_EXIT(std::_Exit(start_short_of_memory()), ::testing::ExitedWithCode(0), "");
}

// Qt hands the parts of a big image to its thread pool and waits for them.
// With no room left in the address space for another thread's stack, the
// work still ends: the application keeps a worker from its start.
TEST(GuiApplication, ImageWorkEndsWhenNoFurtherThreadCanStart) {
    APPLICATION app;
    QImage image(1024, 256, QImage::Format_ARGB32);   // four parts for the pool
    image.fill(Qt::red);
    // A wait that never ends cannot fail the test: the guard ends the program.
    std::atomic<bool> done{false};
    // Started before the limit is lowered, while there is still room for its own stack. It looks
    // at the flag 600 times, 50 ms apart, and so waits about 30 seconds.
    std::thread guard([&done] {
        for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done) return;
        std::fputs("the image work waits for a thread that never started\n", stderr);
        // The main thread would be stuck in its wait, so the whole process is ended from here,
        // without destructors that might wait as well.
        std::_Exit(1);
    });
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    // Room for the converted image, none for a thread's stack of 8 MB.
    const rlimit tight{static_cast<rlim_t>(mapped_bytes() + (4u << 20)), before.rlim_max};
    // The converted image takes 1024 * 256 * 3 = 786,432 bytes and fits into the 4 MB left.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const QImage converted = image.convertToFormat(QImage::Format_RGB888);
    // Raised again before the checks, so that they and the tests after them have memory.
    setrlimit(RLIMIT_AS, &before);
    done = true;
    // A thread still joinable at its destruction would end the program, and the guard also reads
    // done, which lives in this function. The wait is at most about one 50 ms step.
    guard.join();
    ASSERT_FALSE(converted.isNull());
    EXPECT_EQ(converted.pixelColor(1000, 250), QColor(Qt::red));
}

TEST(GuiShell, ClosingTheShellEndsExec) {
    APPLICATION app;
    auto shell = std::make_shared<SHELLWINDOW>(nullptr);
    shell->SHOW();
    // Posted for the running loop. No one calls QUIT here: the end of the shell is what lets EXEC
    // return.
    QTimer::singleShot(0, [&] { shell->ENDWINDOW(); });
    app.EXEC();
    EXPECT_FALSE(shell->is_open());
}

TEST(GuiDispatch, UnknownMemberReportsNoMemberWithoutCrash) {
    ErrorPtr seen;
    // The handler's return value becomes the result of the failed send, here nil. It is global, so
    // it is removed right after the call.
    set_error_handler([&](const ErrorPtr& e) {
        seen = e;
        return Usual();
    });
    auto dlg = std::make_shared<TestDialog>();
    Usual r = send(*dlg, "GIBTESNICHT");
    set_error_handler(nullptr);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->GENCODE, EG_NOMETHOD);
    EXPECT_NE(seen->DESCRIPTION.find("no member"), std::string::npos);
    EXPECT_TRUE(r.is_nil());
    // Without a handler the error takes its default result.
    EXPECT_FALSE(send(*dlg, "GIBTESNICHT").logic());
    // try_send tells of the missing member by its return value, so a caller can probe for one
    // without raising the error.
    EXPECT_FALSE(try_send(*dlg, "GIBTESNICHT", {}));
}

TEST(GuiDispatch, RegisteredClassesByName) {
    auto dlg = std::make_shared<TestDialog>();
    // Members are inherited along the class chain.
    EXPECT_TRUE(has_method(*dlg, "PSHOK"));
    EXPECT_TRUE(has_method(*dlg, "ENDDIALOG"));
    EXPECT_TRUE(has_access(*dlg, "CAPTION"));
    // Names are matched without regard to case, for members here and for classes further down.
    EXPECT_TRUE(has_assign(*dlg, "caption"));
    // A button carries this name, but that does not make it a method: just what define_class
    // registered counts.
    EXPECT_FALSE(has_method(*dlg, "PSHANDERE"));
    ivar_put(*dlg, "CAPTION", Usual("Titel"));
    EXPECT_EQ(ivar_get(*dlg, "CAPTION").str(), "Titel");

    // With no arguments the factory passes a null owner; otherwise the first argument would be the
    // owner.
    ObjectPtr made = create_instance("TESTDIALOG", {});
    ASSERT_TRUE(made);
    EXPECT_EQ(class_name_of(*made), "TESTDIALOG");
    EXPECT_TRUE(made->is_instance_of("TESTDIALOG"));
    EXPECT_TRUE(made->is_instance_of("DIALOGWINDOW"));
    EXPECT_TRUE(made->is_instance_of("window"));
    EXPECT_FALSE(made->is_instance_of("SHELLWINDOW"));

    ObjectPtr font = create_instance("FONT", {Usual(9), Usual(10)});
    ASSERT_TRUE(font);
    EXPECT_EQ(class_name_of(*font), "FONT");
    font->DESTROY();
    EXPECT_TRUE(std::static_pointer_cast<FONT>(font)->destroyed());

    // An unknown class raises an error besides giving null. The handler takes it, so the null
    // result can be checked.
    set_error_handler([](const ErrorPtr&) { return Usual(); });
    EXPECT_FALSE(create_instance("KEINEKLASSE", {}));
    set_error_handler(nullptr);
}

TEST(GuiDispatch, MenuCommandOpensAWindowClassOrCallsAMethod) {
    // Needed when this test runs alone: no TestDialog has been constructed yet, and the menu finds
    // the class by its registered name.
    TestDialog::register_class();
    auto shell = std::make_shared<SHELLWINDOW>(nullptr);
    auto menu = std::make_shared<MENU>();
    menu->add_popup(0, 10, make_hyperlabel("_DATEI", "&Datei"));
    menu->add_item(10, 11, make_hyperlabel("TESTDIALOG", "&Test"));
    shell->MENU(menu);
    EXPECT_TRUE(menu->fire(11));
    // The class of the event name was created with the shell as owner and shown.
    WINDOW* win = nullptr;
    // The command does not hand the new window back, so it is looked up among the top-level
    // widgets. The owner is compared too, since another test may have left a window of the same
    // name; from_widget can give null for widgets that belong to no WINDOW.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        WINDOW* o = WINDOW::from_widget(w);
        if (w->objectName() == "testdlg" && w->isVisible() && o && o->OWNER() == shell) win = o;
    }
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(win->is_instance_of("TESTDIALOG"));
    win->DESTROY();
}

TEST(GuiDrawing, ColoursBrushesFonts) {
    EXPECT_EQ(COLOR(COLORWHITE).qcolor(), QColor(255, 255, 255));
    EXPECT_EQ(COLOR(COLORBLACK).qcolor(), QColor(0, 0, 0));
    EXPECT_EQ(COLOR(COLORYELLOW).qcolor(), QColor(255, 255, 0));
    BRUSH grey(COLOR(127, 127, 127));
    EXPECT_EQ(grey.color(), QColor(127, 127, 127));
    FONT edit(9);
    edit.BOLD(true);
    EXPECT_TRUE(edit.BOLD());
    // The 9 passed in is not the size in points, which reads 10.
    EXPECT_EQ(edit.POINTSIZE(), 10);
    EXPECT_TRUE(edit.is_instance_of("FONT"));
}

TEST(GuiControls, ListBoxSortsWithoutRegardToCase) {
    auto dlg = std::make_shared<DIALOGWINDOW>();
    dlg->HANDLE()->resize(300, 300);
    LISTBOX lb(dlg.get(), 100, {0, 0}, {100, 100}, LBS_NOTIFY | LBS_SORT);
    lb.ADDITEM("beta");
    lb.ADDITEM("Alpha");
    lb.ADDITEM("gamma");
    // Items count from 1. "beta" was added first but the sorting moves it to place 2.
    EXPECT_EQ(lb.GETITEM(1), "Alpha");
    EXPECT_EQ(lb.GETITEM(2), "beta");
    lb.CURRENTITEMNO(3);
    EXPECT_EQ(lb.CURRENTITEM(), "gamma");
    MULTILINEEDIT mle(dlg.get(), 101, {0, 0}, {100, 100});
    mle.TEXTVALUE("Zeile 1\r\nZeile 2");
    EXPECT_EQ(mle.TEXTVALUE(), "Zeile 1\r\nZeile 2");
    PROGRESSBAR bar(dlg.get(), 102, {0, 0}, {100, 10});
    bar.RANGE(1, 100);
    bar.POSITION(250);
    // Positions outside the range are pulled to its nearer end: 250 becomes 100, and 0 becomes 1.
    EXPECT_EQ(bar.POSITION(), 100);
    bar.POSITION(0);
    EXPECT_EQ(bar.POSITION(), 1);
}

TEST(GuiText, EveryCp1252ByteSurvivesTheQtBoundary) {
    std::string all;
    // Starts at 1, leaving out the zero byte, so 255 bytes have to become 255 characters and come
    // back the same.
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    QString q = to_qstring(all);
    EXPECT_EQ(q.size(), 255);
    EXPECT_EQ(from_qstring(q), all);
    EXPECT_EQ(to_qstring("\x80"), QString(QChar(0x20AC)));
    // The last character is Chinese and has no place in cp1252, so it turns into a question mark;
    // the euro sign becomes byte 80.
    EXPECT_EQ(from_qstring(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xE4\xB8\xAD")), "Gr\xFC\xDF \x80 ?");
}

TEST(GuiEvents, FocusLossAndMouseReachTheOwner) {
    auto dlg = std::make_shared<TestDialog>();
    dlg->HANDLE()->resize(300, 200);
    // Sent straight to the button, so the test does not depend on which window really has the
    // focus. The dialog learns of it as a WM_COMMAND with the button's id and EN_KILLFOCUS.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(dlg->ok->HANDLE(), &out);
    bool kill_focus = false;
    for (auto [msg, wp] : dlg->seen)
        if (msg == WM_COMMAND && wp == MAKEWPARAM(1, EN_KILLFOCUS)) kill_focus = true;
    EXPECT_TRUE(kill_focus);

    struct Mouse : TestDialog {
        void MOUSEBUTTONDOWN(MOUSEEVENT& e) override {
            right = e.ISRIGHTBUTTON();
            pos = e.POSITION();
        }
        bool right = false;
        POINT pos;
    };
    auto m = std::make_shared<Mouse>();
    m->HANDLE()->resize(300, 200);
    // Qt counts y from the top: 50 on a canvas 200 high is 200 - 50 = 150 from the bottom.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 50), QPointF(30, 50), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(m->HANDLE(), &press);
    EXPECT_TRUE(m->right);
    EXPECT_EQ(m->pos, (POINT{30, 150})); // y counted from the bottom of the canvas
}

TEST(GuiShell, IconCaptionSizeTextAndActiveChild) {
    struct Child : WINDOW {
        explicit Child(ObjectPtr owner) : WINDOW(owner) { set_widget(new QWidget); }
        const char* class_name() const override { return "CHILDTEST"; }
    };
    auto shell = std::make_shared<SHELLWINDOW>(nullptr);
    shell->ICON(std::make_shared<ICON>("APPICO"));
    EXPECT_FALSE(shell->HANDLE()->windowIcon().isNull());
    shell->CAPTION("KORVAN - Wirbeltiere    Version 2.1  ");
    EXPECT_EQ(shell->CAPTION(), "KORVAN - Wirbeltiere    Version 2.1  ");
    DIMENSION d = shell->SIZETEXT("Index:");
    EXPECT_GT(d.width, 10);
    EXPECT_GT(d.height, 5);
    shell->SHOW();
    EXPECT_EQ(shell->GETACTIVECHILD(), nullptr);
    auto child = std::make_shared<Child>(shell);
    QMdiSubWindow* sub = shell->add_child(child->HANDLE());
    ASSERT_NE(sub, nullptr);
    sub->show();
    // Activated explicitly, since GETACTIVECHILD follows the active subwindow of the MDI area.
    shell->mdi_area()->setActiveSubWindow(sub);
    EXPECT_EQ(shell->GETACTIVECHILD(), child);
    shell->SHOW(SHOWICONIZED);
    EXPECT_TRUE(shell->HANDLE()->isMinimized());
    shell->DESTROY();
    // The child may be closed or merely hidden. is_open is asked first because HANDLE is null once
    // a window has been closed.
    EXPECT_FALSE(child->is_open() && child->HANDLE()->isVisible());
}

TEST(GuiControls, OnlyTheUsersChoiceReachesListBoxSelect) {
    struct Owner : DIALOGWINDOW {
        void LISTBOXSELECT(CONTROLEVENT& e) override {
            selections++;
            last = e.CONTROLID();
        }
        int selections = 0;
        unsigned last = 0;
    };
    auto dlg = std::make_shared<Owner>();
    dlg->HANDLE()->resize(300, 300);
    LISTBOX lb(dlg.get(), 100, {0, 0}, {100, 100}, LBS_NOTIFY);
    lb.ADDITEM("eins");
    lb.ADDITEM("zwei");
    lb.CURRENTITEMNO(1);
    // Setting the item from code changes the selection without an event; the arrow key below moves
    // from item 1 to 2 and raises exactly one.
    EXPECT_EQ(dlg->selections, 0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(lb.HANDLE(), &down);
    EXPECT_EQ(lb.CURRENTITEMNO(), 2);
    EXPECT_EQ(dlg->selections, 1);
    EXPECT_EQ(dlg->last, 100u);
}
