// The keyboard between the program and another program on the display: the
// program's windows take it by themselves only when no window holds it; the
// user gives it to them by a click or a key.
#include <atomic>
#include <chrono>
#include <thread>

#include "desktoprun.h"
#include "support/xclient.h"

namespace {

namespace fs = std::filesystem;

class DesktopFocus : public DesktopRunBoth {
protected:
    fs::path snap_log() const { return work() / "run" / "snap.log"; }

    // Waits until the snap log holds n whole blocks; false when the run ended first.
    bool wait_for_blocks(std::size_t n, const std::atomic<bool>& ended) const {
        while (!ended) {
            const std::string log = fs::exists(snap_log()) ? kvtest::read_file(snap_log()) : std::string();
            std::size_t ends = 0;
            for (const auto& l : kvtest::text_lines(log)) ends += l == ".";
            if (ends >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

// Another program holds the keyboard while the program starts (a progress
// window builds the missing indexes, the main window opens) and again, after
// the user clicked into the program, while its open dialog is closed from
// outside (as by a task bar) and the mouse crosses the program's windows.
// Its keyboard stays; a window manager decides itself whom it gives a new
// main window, but the program never asks it to activate a window
// meanwhile. Typing then cannot reach the program: the step that types
// fails naming its window and the one holding the keyboard (the last step
// ends a run in which it did reach it).
TEST_P(DesktopFocus, AnotherProgramKeepsTheKeyboard) {
    kvtest::XSession x(wm());
    ASSERT_TRUE(x.ok()) << x.error();
    kvtest::XClient other(x.display(), "Fremdprogramm");
    ASSERT_TRUE(other.ok()) << other.error();
    ASSERT_TRUE(other.take_keyboard());
    const fs::path started = work() / "started", taken = work() / "taken";
    const std::string script = "snap\n"
                               "wait " + started.string() + "\n"
                               "menu DTAARTNEU\n"
                               "snap\n"
                               "wait " + taken.string() + "\n"
                               "close\n"
                               "snap\n"
                               "type x\n"
                               "halt\n";
    std::vector<std::string> start_losses, start_requests;
    std::atomic<bool> ended{false};
    std::thread outside([&] {
        if (!wait_for_blocks(1, ended)) return;
        start_losses = other.losses();
        start_requests = other.requests();
        kvtest::write_file(started, "");
        if (!wait_for_blocks(2, ended)) return;
        other.take_keyboard();
        // The user's mouse then crosses the program's windows (they learn the
        // server's time from it, and a request of theirs for the keyboard
        // would now win).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int at : {200, 400, 600}) other.move_pointer(at, at);
        kvtest::write_file(taken, "");
    });
    const fs::path feedback = work() / "feedback.log";
    auto o = play_on(x, script, {{"KORVAN_FEEDBACKLOG", feedback.string()}});
    ended = true;
    outside.join();

    // The start built indexes behind a progress window.
    ASSERT_TRUE(fs::exists(feedback));
    EXPECT_NE(kvtest::read_file(feedback).find("caption\tErzeuge fehlende Indexe..."), std::string::npos);
    // A window manager may give the new main window the keyboard; nothing else takes it.
    EXPECT_LE(start_losses.size(), wm() ? 1u : 0u) << testing::PrintToString(start_losses);
    for (const auto& l : start_losses) EXPECT_EQ(l.find("(dialog)"), std::string::npos) << l;
    EXPECT_EQ(start_requests, std::vector<std::string>{});
    // From the take to the end: the dialog closed, the keyboard stayed.
    EXPECT_EQ(other.losses(), std::vector<std::string>{});
    EXPECT_EQ(other.requests(), std::vector<std::string>{});
    EXPECT_TRUE(other.holds_keyboard());

    EXPECT_EQ(o.exit_code, 3) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    EXPECT_EQ(b[1][0].rfind("window DLGOPEN ", 0), 0u) << o.snaps;
    EXPECT_EQ(b[2][0].rfind("window SHLWINDOW ", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[2], "focus "), "focus -") << o.snaps;
    EXPECT_EQ(b[3], std::vector<std::string>{"error type x"}) << o.snaps;
    EXPECT_NE(o.out.find("type x: SHLWINDOW \"KORVAN"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("did not take the keyboard"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\"Fremdprogramm\" of another program"), std::string::npos) << o.out;
}

// With no other window holding the keyboard the main window has it from the
// start: keys typed at once open the file dialog through the menu.
TEST_P(DesktopFocus, KeysTypedRightAfterTheStartArrive) {
    auto o = play("key Alt+D\nkey Down\nkey Return\nsnap\nhalt\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window DLGOPEN ", 0), 0u) << o.snaps;
}

INSTANTIATE_TEST_SUITE_P(, DesktopFocus, ::testing::Bool(), wm_name);

} // namespace
