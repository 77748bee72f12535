// Ends from outside the program: a signal and the session's quit request
// reach the end function in the GUI thread, after every window abandoned
// its begun change.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/dialogwindow.h"
#include "platform/gui/programend.h"

namespace {

// Stands in for a window with a begun change: abandoning it only adds a line to the test's log.
// The log is held by reference, so it must outlive the window.
struct Editing : kv::DIALOGWINDOW, kv::DiscardsPendingChange {
    explicit Editing(std::vector<std::string>& log) : DIALOGWINDOW(nullptr, "editing", false), log_(log) {}
    void discard_pending_change() override { log_.push_back("change abandoned"); }
    std::vector<std::string>& log_;
};

TEST(ProgramEnd, SignalsAndTheSessionsQuitAbandonTheChangeThenEnd) {
    struct Case {
        const char* name;
        int signal;  // 0: the session manager's quit request
        // A signal's code is 128 plus its number, so SIGTERM (15) gives 143; the session's quit
        // gives 0.
        int code;
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM, 128 + SIGTERM}, Case{"SIGHUP", SIGHUP, 128 + SIGHUP},
                          Case{"SIGINT", SIGINT, 128 + SIGINT}, Case{"session's end", 0, 0}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        auto w = std::make_shared<Editing>(log);
        w->SHOW();
        kv::watch_outside_ends([&](int code) { log.push_back("end " + std::to_string(code)); });
        if (c.signal) {
            std::raise(c.signal);
            // The end may arrive only through the event loop, so events are pumped until both
            // entries are logged; the 5 s limit turns a missing end into a failed comparison
            // instead of a hang.
            QElapsedTimer waited;
            waited.start();
            while (log.size() < 2 && waited.elapsed() < 5000) QCoreApplication::processEvents();
        } else {
            // sendEvent delivers at once, so this case needs no waiting.
            QEvent quit(QEvent::Quit);
            EXPECT_TRUE(QCoreApplication::sendEvent(QCoreApplication::instance(), &quit));
        }
        EXPECT_EQ(log, (std::vector<std::string>{"change abandoned", "end " + std::to_string(c.code)}));
        // The end function captures this pass's log by reference and must be gone before the log
        // is.
        kv::watch_outside_ends(nullptr);
        w->DESTROY();
    }
}

TEST(ProgramEnd, WithoutAskingEveryChangeIsAbandoned) {
    std::vector<std::string> log;
    auto a = std::make_shared<Editing>(log);
    auto b = std::make_shared<Editing>(log);
    a->SHOW();
    b->SHOW();
    EXPECT_TRUE(kv::settle_for_session_end(false));
    // Both windows write the same text, so this checks that each was reached, not in which order.
    EXPECT_EQ(log, (std::vector<std::string>{"change abandoned", "change abandoned"}));
    a->DESTROY();
    b->DESTROY();
}

} // namespace
