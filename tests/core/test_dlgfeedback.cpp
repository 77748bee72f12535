// The feedback dialog, the progress dialog and the dialog base.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/dlgfeedback.h"
#include "core/dlgprogress.h"
#include "core/menuhelpers.h"
#include "platform/gui/menu.h"
#include "platform/runtime/dispatch.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// sendEvent delivers at once and to the given widget, whatever has the focus, so the effect can be
// checked on the next line.
void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent ev(QEvent::KeyPress, k, m);
    QApplication::sendEvent(w, &ev);
}

// Caption, cancel and count are set before SHOW, so the window opens with them. The dialog is not
// waited for: the caller goes on working with it and has to end it with ENDDIALOG.
std::shared_ptr<DLGFEEDBACK> shown_feedback(ObjectPtr owner = nullptr, unsigned long count = 0, bool cancel = false) {
    auto dlg = std::make_shared<DLGFEEDBACK>(owner);
    dlg->CAPTION("Erzeuge fehlende Indexe...");
    dlg->CANCEL(cancel);
    dlg->COUNT(count);
    dlg->SHOW(SHOWCENTERED);
    return dlg;
}

} // namespace

TEST(DlgFeedback, UpdateBarInStepsOfTen) {
    auto dlg = shown_feedback(nullptr, 500);
    // UPDATEBAR counts in tens: 5 * 10 * 100 / 500 gives 10 percent. The later call with 60 would
    // give 120 and is held at 100.
    EXPECT_TRUE(dlg->UPDATEBAR(5));
    EXPECT_EQ(dlg->bar_position(), 10);
    EXPECT_EQ(dlg->percent_text(), "10 %");
    // The same position again rewrites nothing.
    dlg->TXTPERCENT()->CAPTION("x");
    EXPECT_TRUE(dlg->UPDATEBAR(5));
    EXPECT_EQ(dlg->percent_text(), "x");
    // Beyond the count the bar stays full.
    EXPECT_TRUE(dlg->UPDATEBAR(60));
    EXPECT_EQ(dlg->bar_position(), 100);
    EXPECT_EQ(dlg->percent_text(), "100 %");
    dlg->ENDDIALOG();
}

TEST(DlgFeedback, UpdateShowsItsTextOnlyWithAMove) {
    auto dlg = shown_feedback(nullptr, 200);
    // UPDATE takes the position as it is, without the factor ten: 50 * 100 / 200 is 25. The second
    // call with 50 moves nothing and so drops its text "B".
    EXPECT_TRUE(dlg->UPDATE(50, Usual("A")));
    EXPECT_EQ(dlg->percent_text(), "25 %");
    EXPECT_EQ(dlg->feedback_text(), "A");
    EXPECT_TRUE(dlg->UPDATE(50, Usual("B")));
    EXPECT_EQ(dlg->feedback_text(), "A");
    // A move without a text keeps the text shown before.
    EXPECT_TRUE(dlg->UPDATE(60));
    EXPECT_EQ(dlg->feedback_text(), "A");
    EXPECT_EQ(dlg->percent_text(), "30 %");
    // From here the percent text stays at "30 %", although position 80 moves the bar; the text "C"
    // is shown because of that move.
    dlg->PERCENT(false);
    EXPECT_TRUE(dlg->UPDATE(80, Usual("C")));
    EXPECT_EQ(dlg->percent_text(), "30 %");
    EXPECT_EQ(dlg->feedback_text(), "C");
    // Unlike UPDATE, this sets the text without needing a move.
    EXPECT_TRUE(dlg->UPDATETEXT("D"));
    EXPECT_EQ(dlg->feedback_text(), "D");
    dlg->ENDDIALOG();
}

TEST(DlgFeedback, CountZeroLeavesTheBarAndReportsNoCancel) {
    auto dlg = shown_feedback(nullptr, 0);
    long before = dlg->bar_position();
    std::string percent = dlg->percent_text();
    // A count of 0 can't be divided by, so bar, percent and text all stay as they are. The result
    // is still true, because false would tell the caller to stop.
    EXPECT_TRUE(dlg->UPDATEBAR(5));
    EXPECT_TRUE(dlg->UPDATE(3, Usual("x")));
    EXPECT_EQ(dlg->bar_position(), before);
    EXPECT_EQ(dlg->percent_text(), percent);
    EXPECT_NE(dlg->feedback_text(), "x");
    dlg->ENDDIALOG();
}

TEST(DlgFeedback, EscapeWithCancelNotAllowed) {
    auto dlg = shown_feedback(nullptr, 10, false);
    EXPECT_FALSE(dlg->cancel_button_enabled());
    key(dlg->HANDLE(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->CANCEL());
    EXPECT_TRUE(dlg->UPDATETEXT("weiter"));
    EXPECT_TRUE(dlg->is_open()); // Esc never closes it
    // CANCEL(TRUE) does not enable a button disabled before.
    dlg->CANCEL(true);
    EXPECT_FALSE(dlg->cancel_button_enabled());
    dlg->ENDDIALOG();
}

TEST(DlgFeedback, CancelButtonAndEscapeRequestCancel) {
    auto dlg = shown_feedback(nullptr, 10, true);
    EXPECT_TRUE(dlg->cancel_button_enabled());
    // The click arrives while the operation handles its messages.
    QTimer::singleShot(0, dlg->HANDLE(), [&] { dlg->PSHCANCEL_BUTTON()->click(); });
    // The update handles waiting messages before it returns, so the click queued above already
    // counts in its own result: false asks the caller to stop.
    EXPECT_FALSE(dlg->UPDATEBAR(1));
    EXPECT_TRUE(dlg->CANCEL());
    // Cancelling is only a request. The dialog stays open until the operation notices and calls
    // ENDDIALOG.
    EXPECT_TRUE(dlg->is_open());
    EXPECT_FALSE(dlg->UPDATETEXT("x"));

    auto dlg2 = shown_feedback(nullptr, 10, true);
    key(dlg2->HANDLE(), Qt::Key_Escape);
    EXPECT_TRUE(dlg2->CANCEL());
    dlg->ENDDIALOG();
    dlg2->ENDDIALOG();
}

TEST(DlgFeedback, EndDialogTwiceClosesOnce) {
    auto dlg = shown_feedback();
    // No system menu and no close box.
    EXPECT_FALSE(dlg->HANDLE()->windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(dlg->HANDLE()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // No close box, and a close request does not end it.
    QCloseEvent ce;
    QApplication::sendEvent(dlg->HANDLE(), &ce);
    EXPECT_TRUE(dlg->is_open());
    dlg->ENDDIALOG();
    // Ending without an argument leaves the result 99, and the second call below must not change
    // it.
    EXPECT_EQ(dlg->RESULT(), 99);
    EXPECT_FALSE(dlg->is_open());
    dlg->ENDDIALOG();
    EXPECT_EQ(dlg->RESULT(), 99);
}

TEST(DlgFeedback, CentredOnTheScreenWithoutOwner) {
    // A fixed screen size makes the expected origin computable on every machine.
    set_screen_size({1024, 768});
    auto dlg = shown_feedback();
    DIMENSION s = dlg->SIZE();
    EXPECT_EQ(dlg->ORIGIN(), (POINT{(1024 - s.width) / 2, (768 - s.height) / 2}));
    dlg->ENDDIALOG();
    set_screen_size({0, 0});
}

TEST(DlgFeedback, OtherWindowsRefuseInputWhileShown) {
    struct Shell : SHELLWINDOW {
        Shell() {
            // The static initialiser registers the class once, however many shells are built.
            // class_name has to return the registered name, so that the call by name finds
            // DIALOGESUCHEN.
            static bool once = [] {
                define_class("FEEDBACKTESTSHELL", "SHELLWINDOW")
                    .method<Shell>("DIALOGESUCHEN", [](Shell& s, const Array&) { s.searches++; });
                return true;
            }();
            (void)once;
        }
        const char* class_name() const override { return "FEEDBACKTESTSHELL"; }
        int searches = 0;
    };
    auto shell = std::make_shared<Shell>();
    auto menu = std::make_shared<MENU>();
    menu->add_popup(0, 14966, make_hyperlabel("EDIT", "&Bearbeiten"));
    menu->add_item(14966, 14977, make_hyperlabel("DIALOGESUCHEN", "&Suchen"));
    // Alt+F3 leads to item 14977, whose hyperlabel names the method DIALOGESUCHEN, so each
    // accepted key press adds one to searches.
    menu->add_accelerator(Qt::Key_F3, Qt::AltModifier, 14977);
    shell->MENU(menu);
    shell->SHOW();

    auto dlg = shown_feedback(shell, 10, true);
    key(shell->HANDLE(), Qt::Key_F3, Qt::AltModifier);
    // Zero means something only together with the end of the test, where the same key counts once
    // the dialog has ended.
    EXPECT_EQ(shell->searches, 0);
    QCloseEvent ce;
    QApplication::sendEvent(shell->HANDLE(), &ce);
    EXPECT_TRUE(shell->is_open());
    // Timers run and the dialog's own input goes on.
    bool timer_ran = false;
    QTimer::singleShot(0, [&] { timer_ran = true; });
    // Updating the text lets waiting events run, which is how the timer fires and how a long
    // operation stays responsive.
    dlg->UPDATETEXT("Datei X, Index Y");
    EXPECT_TRUE(timer_ran);
    key(dlg->HANDLE(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->CANCEL());

    // A box opened during the run takes input; it is the topmost modal window.
    auto box = std::make_shared<DLGWINDOW>(nullptr, "box", true);
    bool box_answered = false;
    // The hook gets control while the modal SHOW is running and plays the user. It must end the
    // box in any case, hence ENDDIALOG(0) if Esc didn't, so that SHOW returns.
    DIALOGWINDOW::set_modal_hook([&](DIALOGWINDOW& d) {
        key(d.HANDLE(), Qt::Key_Escape); // reaches the box: it ends with 2
        box_answered = d.RESULT() == 2;
        if (!box_answered) d.ENDDIALOG(0);
    });
    box->SHOW();
    DIALOGWINDOW::set_modal_hook(nullptr);
    EXPECT_TRUE(box_answered);
    EXPECT_EQ(box->RESULT(), 2);

    dlg->ENDDIALOG();
    key(shell->HANDLE(), Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(shell->searches, 1);
    shell->DESTROY();
}

TEST(DlgFeedback, ModalDialogFromBeforeTheRunIsRefusedToo) {
    auto search = std::make_shared<DLGWINDOW>(nullptr, "search", true);
    bool refused = false;
    DIALOGWINDOW::set_modal_hook([&](DIALOGWINDOW& d) {
        // The search dialog arrives as a reference; locking its weak pointer gives the shared one
        // needed as owner. The feedback dialog is thus opened inside the modal run of an older
        // window.
        auto dlg = shown_feedback(d.weak_from_this().lock(), 10, true);
        key(d.HANDLE(), Qt::Key_Escape); // the search dialog may not end meanwhile
        refused = d.RESULT() != 2 && d.HANDLE()->isVisible();
        dlg->ENDDIALOG();
        // With the feedback dialog gone the same key is accepted again and ends the search dialog
        // with 2.
        key(d.HANDLE(), Qt::Key_Escape);
    });
    search->SHOW();
    DIALOGWINDOW::set_modal_hook(nullptr);
    EXPECT_TRUE(refused);
    EXPECT_EQ(search->RESULT(), 2);
}

TEST(DlgFeedback, FeedbackLog) {
    kvtest::TempDir dir;
    auto log = dir / "feedback.log";
    setenv("KORVAN_FEEDBACKLOG", log.c_str(), 1);
    auto dlg = shown_feedback(nullptr, 100);
    dlg->UPDATETEXT("Datei Kreise, Index Kreis");
    // 50 of 100 moves the bar, so the text is shown and logged. The percent value itself gets no
    // line in the log.
    dlg->UPDATE(50, Usual("Halbzeit"));
    dlg->ENDDIALOG();
    unsetenv("KORVAN_FEEDBACKLOG");
    EXPECT_EQ(kvtest::read_file(log), "caption\tErzeuge fehlende Indexe...\n"
                                      "text\tDatei Kreise, Index Kreis\n"
                                      "text\tHalbzeit\n");
}

TEST(DlgFeedback, CreatedByName) {
    register_dialog_classes(); // the program registers its classes at start
    ObjectPtr o = create_instance("DLGFEEDBACK", {Usual()});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->is_instance_of("DLGWINDOW"));
    EXPECT_TRUE(o->is_instance_of("DIALOGWINDOW"));
    // Setting and calling by name must reach the same members as the direct calls: 5 of 500 is
    // again 10 percent.
    ivar_put(*o, "COUNT", Usual(500));
    EXPECT_TRUE(send(*o, "UPDATEBAR", {Usual(5)}).logic());
    EXPECT_EQ(std::static_pointer_cast<DLGFEEDBACK>(o)->percent_text(), "10 %");
    EXPECT_FALSE(ivar_get(*o, "CANCEL").logic());
    send(*o, "ENDDIALOG");
}

TEST(DlgWindow, InvalidDialogDoesNotEnd) {
    auto dlg = std::make_shared<DLGWINDOW>(nullptr, "test", false);
    dlg->SIZE({200, 100});
    dlg->SHOW();
    dlg->VALID(false);
    // While VALID is false the dialog refuses to end, whatever result is passed.
    dlg->ENDDIALOG(1);
    EXPECT_TRUE(dlg->is_open());
    EVENT init(WM_INITMENU);
    // MENUINIT carries the valid state over to the system menu, so it has to run after each change
    // of VALID before the close entry is checked.
    dlg->MENUINIT(init);
    EXPECT_FALSE(dlg->system_menu_enabled(1));
    EXPECT_TRUE(dlg->system_menu_enabled(0));
    dlg->ENDWINDOW(); // the close entry is greyed: refused
    EXPECT_TRUE(dlg->is_open());
    // Esc without PSHCANCEL ends with 2 once valid.
    dlg->VALID(true);
    dlg->MENUINIT(init);
    EXPECT_TRUE(dlg->system_menu_enabled(1));
    key(dlg->HANDLE(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->is_open());
    EXPECT_EQ(dlg->RESULT(), 2);
    dlg->SETKEY(Usual(116), Usual("F5"));
    // With two arguments SETKEY adds an entry, without any it returns the list.
    EXPECT_EQ(dlg->SETKEY()->size(), 1u);
}

TEST(DlgWindow, CenterShowsASmallOwnerFirst) {
    auto owner = std::make_shared<DIALOGWINDOW>();
    // Smaller than the dialog in both directions, which is the condition for showing the owner
    // first.
    owner->HANDLE()->setGeometry(100, 100, 150, 80);
    owner->SHOW(SHOWICONIZED);
    auto dlg = std::make_shared<DLGWINDOW>(owner);
    dlg->SIZE({200, 100});
    dlg->CENTER();
    // The owner was smaller than the dialog: it is shown in its normal state first.
    EXPECT_TRUE(owner->HANDLE()->isVisible());
    EXPECT_FALSE(owner->HANDLE()->isMinimized());
    DIMENSION o = owner->SIZE();
    // The origin is relative to the owner. For an owner 150 wide it would be (150 - 200) / 2 =
    // -25: a negative position is right here and must not be raised to 0.
    EXPECT_EQ(dlg->ORIGIN(), (POINT{(o.width - 200) / 2, (o.height - 100) / 2}));
    EXPECT_LT(dlg->ORIGIN().x, 0);
}

TEST(DlgProgress, ProtocolAndAnimation) {
    auto dlg = std::make_shared<DLGPROGRESS>(nullptr);
    dlg->COUNT(200);
    dlg->CANCEL(false);
    dlg->SHOW(SHOWCENTERED);
    ASSERT_NE(dlg->animation(), nullptr);
    EXPECT_TRUE(dlg->animation()->isVisible());
    EXPECT_FALSE(dlg->TXTAVI()->HANDLE()->isVisible());
    EXPECT_TRUE(dlg->UPDATEBAR(50)); // 50 * 100 / 200, no factor ten
    EXPECT_EQ(dlg->percent_text(), "25 %");
    // 900 * 100 / 200 would be 450; the display is held at 100.
    EXPECT_TRUE(dlg->UPDATE(900, Usual("fertig")));
    EXPECT_EQ(dlg->percent_text(), "100 %");
    EXPECT_EQ(dlg->feedback_text(), "fertig");
    // Cancel was switched off above, so Esc leaves the updates returning true.
    key(dlg->HANDLE(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->UPDATETEXT("x"));
    // The count may drop to 0 while the dialog is shown; the next update must cope with it and
    // report no cancel.
    dlg->COUNT(0);
    EXPECT_TRUE(dlg->UPDATEBAR(5));
    dlg->ENDDIALOG();
    EXPECT_EQ(dlg->RESULT(), 99);
    EXPECT_FALSE(dlg->is_open());
}
