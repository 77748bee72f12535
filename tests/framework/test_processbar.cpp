// The progress windows: the run on first show, the drawing step of the bar,
// cancel in non-modal and modal runs, the turning sign across runs, the
// captions and the centring over a small owner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "forms/fwfunctions.h"
#include "framework/processbar.h"
#include "platform/gui/application.h"
#include "platform/runtime/error.h"

using namespace kv;

namespace {

// Reduces the recorded drawing steps to their report numbers, in drawing order, so that a test can
// compare them with a plain list.
std::vector<long> drawn_reports(const PROCESSBAR& p) {
    std::vector<long> r;
    for (const auto& d : p.slider_draws()) r.push_back(d.report);
    return r;
}

// SHOW runs the window's code block and passes the window itself as the first array element. The
// tests therefore put their probes inside the block and look at what it collected once SHOW has
// returned.
class ProgressWindows : public ::testing::Test {
protected:
    void SetUp() override { set_error_handler({}); }
    // The handler is shared by the whole process, and one test installs a lambda that refers to
    // its own local vector. It has to go before anything else can raise an error.
    void TearDown() override { set_error_handler({}); }
    std::shared_ptr<APPLICATION> app = std::make_shared<APPLICATION>();
};

struct StepCase {
    int step;
    std::vector<long> reports;
};

TEST_F(ProgressWindows, BarIsDrawnAtTheStartAndOnEveryStepthReport) {
    std::vector<long> every, every_second;
    for (long i = 0; i <= 25; ++i) every.push_back(i);
    for (long i = 0; i <= 25; i += 2) every_second.push_back(i);
    // With step 10 and 25 reports, 10 and 20 are drawn, while 25 is no multiple and stays undrawn.
    // Step 1 draws every second report up to 24, and step 0 draws them all.
    const StepCase cases[] = {{10, {0, 10, 20}}, {1, every_second}, {0, every}};
    for (const auto& c : cases) {
        auto bar = std::make_shared<PROCESSBAR>(app, Usual(), CodeBlock([](const Array& a) {
            auto p = a[0].as<PROCESSBAR>();
            // The loop begins at 1, so the 0 at the head of the expected lists comes from the
            // start of the run and not from the block.
            for (int i = 1; i <= 25; ++i) p->SHOWSLIDER(i);
            return Usual("fertig");
        }), Usual(25));
        bar->PROCESSSTEP(Usual(c.step));
        bar->SHOW();
        EXPECT_EQ(drawn_reports(*bar), c.reports) << "step " << c.step;
        EXPECT_EQ(bar->RESULT(), 1);
        EXPECT_EQ(bar->RESULTVALUE(), Usual("fertig"));
    }
}

TEST_F(ProgressWindows, FullWidthForTwiceTheMaximumAndForAZeroMaximum) {
    auto bar = std::make_shared<PROCESSBAR>(app, Usual(), CodeBlock([](const Array& a) {
        auto p = a[0].as<PROCESSBAR>();
        p->CLEARSLIDER();
        p->SHOWSLIDER(20);
        return Usual();
    }), Usual(10));
    // Step 0 draws on each report; with the default step of 10 the number of drawings would depend
    // on the reported value.
    bar->PROCESSSTEP(Usual(0));
    // The width is measured on the control, so the expectations hold whatever size the window
    // gets.
    const long frame = bar->SLIDER()->HANDLE()->width();
    bar->SHOW();
    ASSERT_EQ(bar->slider_draws().size(), 3u);
    EXPECT_EQ(bar->slider_draws()[0].width, frame - 9);  // the start's empty bar
    EXPECT_EQ(bar->slider_draws()[1].report, -1);         // CLEARSLIDER
    // Report 20 against a maximum of 10 is held to the full bar and does not run past the frame.
    // The empty bar has the same width, so only the colour tells the two apart.
    EXPECT_EQ(bar->slider_draws()[2].width, frame - 9);
    EXPECT_NE(bar->slider_draws()[2].color, bar->slider_draws()[1].color);

    auto zero = std::make_shared<PROCESSBAR>(app, Usual(), Usual(), Usual(0));
    zero->SHOW();
    ASSERT_EQ(zero->slider_draws().size(), 1u);
    EXPECT_EQ(zero->slider_draws()[0].width, frame - 9);
    // A maximum of 0 is raised to 1. Without a block the window still finishes with RESULT 1, and
    // its value stays nil.
    EXPECT_EQ(zero->MAXVALUE(), Usual(1));
    EXPECT_TRUE(zero->RESULTVALUE().is_nil());
    EXPECT_EQ(zero->RESULT(), 1);
}

TEST_F(ProgressWindows, CancelInANonModalRunIsLearntFromTheNextReport) {
    std::vector<bool> answers;
    bool open_while_cancelled = false;
    auto bar = std::make_shared<PROCESSBAR>(app, Usual(), CodeBlock([&](const Array& a) {
        auto p = a[0].as<PROCESSBAR>();
        for (int i = 1; i <= 5; ++i) {
            // A zero timer only queues the click. It is handled while SHOWSLIDER(3) processes
            // events, so the third answer is already false, and the later ones stay false.
            if (i == 3) QTimer::singleShot(0, [p] { p->PBCANCEL_BUTTON()->click(); });
            answers.push_back(p->SHOWSLIDER(i));
        }
        open_while_cancelled = p->is_visible();
        return Usual("halb");
    }), Usual(5));
    // Without this the button is disabled, and click() on a disabled button does nothing.
    bar->ENABLECANCEL(true);
    bar->SHOW();
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false, false, false}));
    // Cancelling neither closes the window nor stops the block. The block runs to its end and its
    // value is kept, so a block that wants to stop early has to act on the answer from SHOWSLIDER.
    EXPECT_TRUE(open_while_cancelled);
    EXPECT_EQ(bar->RESULTVALUE(), Usual("halb"));
    EXPECT_EQ(bar->RESULT(), 1);
}

TEST_F(ProgressWindows, ModalRunDisablesCancelAndHandlesNoEventsAfterTheFirstReport) {
    bool handled_during_run = false, enabled = true;
    std::vector<bool> answers;
    auto bar = std::make_shared<PROCESSBAR>(app, Usual(), CodeBlock([&](const Array& a) {
        auto p = a[0].as<PROCESSBAR>();
        enabled = p->PBCANCEL_BUTTON()->ISENABLED();
        // The callback writes to a local variable by reference, so the queue must be worked off
        // before the test returns.
        QTimer::singleShot(0, [&handled_during_run] { handled_during_run = true; });
        // PBCANCEL is called directly because a click on the disabled button would have no effect
        // and would prove nothing.
        QTimer::singleShot(0, [p] { p->PBCANCEL(); });
        for (int i = 1; i <= 4; ++i) answers.push_back(p->SHOWSLIDER(i));
        // Copies the flag as it stands at the end of the block. The expected false shows that the
        // queued callbacks had not run by then.
        return Usual(handled_during_run);
    }), Usual(4));
    bar->ENABLECANCEL(true);
    // The modal run wins over ENABLECANCEL(true): the block finds the button disabled.
    bar->PROCESSMODAL(true);
    bar->SHOW();
    // What was queued during the run is handled after it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled_during_run);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(bar->RESULTVALUE(), Usual(false));
}

TEST_F(ProgressWindows, CancelIsDisabledUnlessEnabled) {
    // Starts as true, so the false at the end can only come from the block.
    bool enabled = true;
    auto bar = std::make_shared<PROCESSBAR>(app, Usual(), CodeBlock([&](const Array& a) {
        enabled = a[0].as<PROCESSBAR>()->PBCANCEL_BUTTON()->ISENABLED();
        return Usual();
    }), Usual(1));
    bar->SHOW();
    EXPECT_FALSE(enabled);
}

TEST_F(ProgressWindows, TurningSignContinuesAcrossRuns) {
    // The counter outlives the single window and is shared by them, so without this reset the
    // first sign would depend on earlier runs.
    PROCESSMSG::set_turn_counter(0);
    std::vector<std::string> seen;
    auto run = [&] {
        auto msg = std::make_shared<PROCESSMSG>(app, Usual(), CodeBlock([&](const Array& a) {
            auto p = a[0].as<PROCESSMSG>();
            for (int i = 0; i < 2; ++i) {
                p->SHOWSLIDER();
                seen.push_back(p->BLINK()->CAPTION());
            }
            return Usual(true);
        }));
        EXPECT_EQ(msg->SLIDER(), nullptr);
        // This window has no slider, and CLEARSLIDER still has to be callable on it before the
        // run.
        msg->CLEARSLIDER();
        msg->SHOW();
        EXPECT_EQ(msg->RESULT(), 1);
        EXPECT_EQ(msg->RESULTVALUE(), Usual(true));
    };
    run();
    run();
    // The signs repeat after three. The first window shows two of them, the second goes on with
    // "-" and then wraps round to the backslash.
    EXPECT_EQ(seen, (std::vector<std::string>{"\\", "/", "-", "\\"}));
}

TEST_F(ProgressWindows, CaptionsMessagesAndMembers) {
    auto bar = std::make_shared<PROCESSBAR>(app, Usual(), CodeBlock([](const Array& a) {
        auto p = a[0].as<PROCESSBAR>();
        p->MESSAGE("Pack DBF-File A.DBF");
        return Usual(p->SLIDERTITLE()->CAPTION());
    }));
    EXPECT_EQ(bar->CAPTION(), "Verarbeitung...");
    EXPECT_EQ(bar->PBCANCEL_BUTTON()->CAPTION(), "&Abbruch");
    EXPECT_EQ(bar->PROCESSSTEP(), 10);
    EXPECT_TRUE(bar->RESULTVALUE().is_nil());
    // Called without an argument, MESSAGE returns the control that shows the text; called with a
    // text, it sets that control's caption and adds to message_log.
    EXPECT_EQ(bar->MESSAGE(), bar->SLIDERTITLE());
    // Values of the wrong kind are ignored.
    bar->PROCESSFUNC(Usual("kein Block"));
    EXPECT_TRUE(bar->PROCESSFUNC().is_block());
    bar->OWINDOW(Usual(42));
    EXPECT_EQ(bar->OWINDOW(), nullptr);
    // The animation plays in place of the animation area until the run ends.
    EXPECT_NE(bar->animation(), nullptr);
    // The window is not shown yet, so plain isVisible would be false in any case. isVisibleTo asks
    // whether the control would appear once its window does.
    EXPECT_FALSE(bar->FIXEDTEXT2()->HANDLE()->isVisibleTo(bar->HANDLE()));
    bar->SHOW();
    EXPECT_EQ(bar->RESULT(), 1);
    EXPECT_EQ(bar->message_log(), std::vector<std::string>{"Pack DBF-File A.DBF"});
    EXPECT_EQ(bar->RESULTVALUE(), Usual("Pack DBF-File A.DBF"));
    EXPECT_EQ(bar->animation(), nullptr);

    auto msg = std::make_shared<PROCESSMSG>(app);
    EXPECT_EQ(msg->CAPTION(), "Verarbeitung...");
    EXPECT_EQ(msg->PBCANCEL_BUTTON()->CAPTION(), "&Abbruch");
    EXPECT_EQ(msg->PROCESSSTEP(), 1);
}

TEST_F(ProgressWindows, StepAboveSixteenBitsIsANumericOverflow) {
    std::vector<long> codes;
    // The handler returns false and the program goes on after the error, so the test can check
    // that the refused step left the old one in place.
    set_error_handler([&](const ErrorPtr& e) {
        codes.push_back(e->GENCODE);
        return Usual(false);
    });
    auto bar = std::make_shared<PROCESSBAR>(app);
    // 65535 is the largest value that fits in 16 unsigned bits; it is accepted, and one more is
    // refused.
    bar->PROCESSSTEP(Usual(65535));
    EXPECT_EQ(bar->PROCESSSTEP(), 65535);
    bar->PROCESSSTEP(Usual(65536));
    EXPECT_EQ(bar->PROCESSSTEP(), 65535);
    EXPECT_EQ(codes, std::vector<long>{EG_NUMOVERFLOW});
}

TEST_F(ProgressWindows, OwnerShowsBusyPointerAndSmallOwnerPutsTheWindowAtZero) {
    auto owner = std::make_shared<DIALOGWINDOW>(nullptr, "owner", false);
    // Smaller than the progress window, so centring alone would give a negative position: a window
    // 100 wide would start at (60 - 100) / 2 = -20. The expected origin is 0 instead.
    owner->HANDLE()->resize(60, 40);
    owner->SHOW();
    const Qt::CursorShape before = owner->HANDLE()->cursor().shape();
    Qt::CursorShape during = before;
    // Starts at -1, so the zeros checked later must have been read inside the block.
    POINT origin{-1, -1};
    auto bar = std::make_shared<PROCESSBAR>(app, owner, CodeBlock([&](const Array& a) {
        auto p = a[0].as<PROCESSBAR>();
        during = p->OWINDOW()->HANDLE()->cursor().shape();
        origin = p->ORIGIN();
        return Usual();
    }), Usual(1));
    EXPECT_EQ(bar->OWINDOW(), owner);
    bar->SHOW();
    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(owner->HANDLE()->cursor().shape(), before);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    owner->DESTROY();
}

} // namespace
