// The keyboard between the program and another program on the display: the
// program's windows take it by themselves only when no window holds it; the
// user gives it to them by a click or a key.
#include <atomic>
#include <cstdio>
#include <chrono>
#include <functional>
#include <thread>

#include "desktoprun.h"
#include "platform/runtime/usual.h"
#include "platform/xbase/dbftable.h"
#include "support/cdxdamage.h"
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

    // Plays the script on the display while the user's doings in the other
    // program run alongside; they are told when the run has ended.
    kvtest::Played play_beside(const kvtest::XSession& x, const std::string& script,
                               const std::function<void(const std::atomic<bool>& ended)>& outside,
                               const std::map<std::string, std::string>& env = {}) {
        std::atomic<bool> ended{false};
        std::thread user([&] { outside(ended); });
        auto o = play_on(x, script, env);
        ended = true;
        user.join();
        return o;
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
    const auto outside = [&](const std::atomic<bool>& ended) {
        if (!wait_for_blocks(1, ended)) return;
        start_losses = other.losses();
        start_requests = other.requests();
        kvtest::write_file(started, "");
        if (!wait_for_blocks(2, ended)) return;
        // A window manager may give the new dialog the keyboard, in its own
        // time and by way of the program: the user clicks elsewhere once it
        // has taken the dialog on, and the program has heard of it.
        const std::string dialog = "Datei \xC3\xB6" "ffnen";
        EXPECT_TRUE(other.wait_for_window(dialog));
        EXPECT_TRUE(other.wait_for_window_manager());
        EXPECT_TRUE(other.wait_for_keyboard({dialog, "Fremdprogramm"}));
        EXPECT_TRUE(other.wait_for_program(dialog));
        other.take_keyboard();
        // The user's mouse then crosses the program's windows (they learn the
        // server's time from it, and a request of theirs for the keyboard
        // would now win).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int at : {200, 400, 600}) other.move_pointer(at, at);
        kvtest::write_file(taken, "");
    };
    const fs::path feedback = work() / "feedback.log";
    auto o = play_beside(x, script, outside, {{"KORVAN_FEEDBACKLOG", feedback.string()}});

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

// A picker closes while another program holds the keyboard: the species
// picker that "Neu" and an unknown species open over the entry form. The
// user clicks into the other program and at once on the picker's
// "Abbrechen". Without a window manager that click reaches the picker
// without giving it the keyboard: the picker closes, the form beneath it
// takes the activation only from a keyboard no window holds, so the other
// program keeps it. A window manager gives the clicked picker the keyboard
// and the form after it; the program asks it for nothing meanwhile.
TEST_P(DesktopFocus, APickerClosingLeavesTheKeyboardWithAnotherProgram) {
    set_group("L");
    kvtest::XSession x(wm());
    ASSERT_TRUE(x.ok()) << x.error();
    kvtest::XClient other(x.display(), "Fremdprogramm");
    ASSERT_TRUE(other.ok()) << other.error();
    const fs::path taken = work() / "taken", gone = work() / "gone", seen = work() / "seen";
    const std::string script = opening("LBASISAV.DBF") + "click PSHNEU\ntype Xy\nkey Tab\nsnap\n"
                               "wait " + taken.string() + "\n"
                               "click PSHABBRECHEN\n"
                               "snap\n"
                               "wait " + gone.string() + "\n"
                               "snap\n"
                               "wait " + seen.string() + "\n"
                               "halt\n";
    const std::string picker = "Art - Referenzliste";
    std::vector<std::string> losses, requests;
    bool holds = false, picker_gone = false;
    const auto outside = [&](const std::atomic<bool>& ended) {
        if (!wait_for_blocks(1, ended)) return;
        EXPECT_TRUE(other.wait_for_keyboard({picker}));
        // A window manager may have given it by way of the program, which acts on that in its own time.
        EXPECT_TRUE(other.wait_for_program(picker));
        other.take_keyboard();
        kvtest::write_file(taken, "");
        // The picker has closed: its window leaves the screen, and the
        // program goes on past the events that brought (its next step runs
        // after them); what it did about the keyboard is then on the server.
        if (!wait_for_blocks(2, ended)) return;
        picker_gone = other.wait_for_window(picker, false);
        kvtest::write_file(gone, "");
        if (!wait_for_blocks(3, ended)) return;
        losses = other.losses();
        requests = other.requests();
        holds = other.holds_keyboard();
        kvtest::write_file(seen, "");
    };
    auto o = play_beside(x, script, outside);

    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGREFART \"" + picker + "\"") << o.snaps;
    EXPECT_EQ(b[1][0], "window DTAARTNEU \"\"") << o.snaps;
    EXPECT_EQ(b[2][0], b[1][0]) << o.snaps;
    EXPECT_TRUE(picker_gone);
    EXPECT_EQ(requests, std::vector<std::string>{});
    if (wm()) {
        const std::string to_picker = " \"" + picker + "\" (dialog)";
        ASSERT_EQ(losses.size(), 1u) << testing::PrintToString(losses);
        EXPECT_EQ(losses[0].substr(losses[0].find(' ')), to_picker);
        EXPECT_FALSE(holds);
        for (const auto& block : {b[1], b[2]}) EXPECT_EQ(line_starting(block, "focus "), "focus ANZAHL") << o.snaps;
    } else {
        EXPECT_EQ(losses, std::vector<std::string>{});
        EXPECT_TRUE(holds);
        for (const auto& block : {b[1], b[2]}) EXPECT_EQ(line_starting(block, "focus "), "focus -") << o.snaps;
    }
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

// A box and a dialog the program opens by itself while another program
// holds the keyboard appear without taking it; the user clicks them. The
// box: a damaged address index found at the start, before anything else is
// shown ("Indexdatei beschädigt"). The dialog: one shown with no input
// given (the group choice, opened by the script as the program would).
TEST_P(DesktopFocus, BoxesAndDialogsTheProgramOpensLeaveTheKeyboard) {
    // An address index of several leaves, made by a first start; its first leaf then damaged.
    {
        kv::xbase::DbfTable addresses;
        ASSERT_TRUE(addresses.open(home() / "db_Adres.DBF"));
        for (int n = 0; n < 200; ++n) {
            char code[8];
            std::snprintf(code, sizeof code, "Aa%04d", n);
            ASSERT_TRUE(addresses.append() &&
                        addresses.put(addresses.field_index("NAMECODE"), kv::Usual(std::string(code))) &&
                        addresses.commit());
        }
        addresses.close();
    }
    ASSERT_EQ(kvtest::run_korvan(home(), "quit\n").exit_code, 0);
    const fs::path index = home() / "INDEX" / "db_adres.CDX";
    std::string b = kvtest::read_file(index);
    const auto leaves = kvtest::cdx_leaves(b, kvtest::cdx_tag_place(index, "NAMECODE"));
    ASSERT_GE(leaves.size(), 2u);
    kvtest::break_leaf_count(b, leaves.front());
    kvtest::write_file(index, b);

    kvtest::XSession x(wm());
    ASSERT_TRUE(x.ok()) << x.error();
    kvtest::XClient other(x.display(), "Fremdprogramm");
    ASSERT_TRUE(other.ok()) << other.error();
    ASSERT_TRUE(other.take_keyboard());
    const fs::path taken = work() / "taken", seen = work() / "seen";
    const std::string script = "snap\n"
                               "wait " + taken.string() + "\n"
                               "open DLGARTGRUPPE\n"
                               "snap\n"
                               "wait " + seen.string() + "\n"
                               "click CANCELBUTTON\n"
                               "snap\n"
                               "halt\n";
    const std::string box = "Indexdatei besch\xC3\xA4" "digt";
    std::vector<std::string> box_losses, box_requests, dialog_losses, dialog_requests;
    bool box_shown = false, box_answered = false;
    const auto outside = [&](const std::atomic<bool>& ended) {
        box_shown = other.wait_for_window(box);
        box_losses = other.losses();
        box_requests = other.requests();
        if (!box_shown) return;
        // The user clicks the box, waits for the keyboard there, and answers it.
        if (!other.click_window(box)) return;
        other.wait_for_keyboard_gone();
        other.press_key("Return");
        box_answered = true;
        if (!wait_for_blocks(1, ended)) return;
        // A window manager gives the keyboard on after the box in its own time.
        EXPECT_TRUE(other.wait_for_window_manager());
        other.take_keyboard();
        kvtest::write_file(taken, "");
        if (!wait_for_blocks(2, ended)) return;
        dialog_losses = other.losses();
        dialog_requests = other.requests();
        kvtest::write_file(seen, "");
    };
    auto o = play_beside(x, script, outside);

    ASSERT_TRUE(box_shown) << o.out << o.boxes;
    EXPECT_EQ(box_losses, std::vector<std::string>{});
    EXPECT_EQ(box_requests, std::vector<std::string>{});
    EXPECT_TRUE(box_answered);
    EXPECT_EQ(o.boxes.rfind(box + "\tIndexdatei db_adres.CDX ist besch\xC3\xA4" "digt", 0), 0u) << o.boxes;
    EXPECT_EQ(dialog_losses, std::vector<std::string>{});
    EXPECT_EQ(dialog_requests, std::vector<std::string>{});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto blocks = DesktopRun::blocks(o.snaps);
    ASSERT_EQ(blocks.size(), 3u) << o.snaps;
    EXPECT_EQ(blocks[1][0].rfind("window DLGARTGRUPPE ", 0), 0u) << o.snaps;
    // The click on it gave it the keyboard; it ended.
    EXPECT_EQ(blocks[2][0].rfind("window SHLWINDOW ", 0), 0u) << o.snaps;
}

// The user has put another program's window over the form's "Neu": a
// click there would go to that program. The step's click waits for the
// window to go away; when it stays, the step fails, naming it, rather than
// give the click to that program.
TEST_P(DesktopFocus, AClickOnAControlAnotherWindowCoversFailsNamingThatWindow) {
    set_group("V");
    kvtest::XSession x(wm());
    ASSERT_TRUE(x.ok()) << x.error();
    kvtest::XClient other(x.display(), "Fremdprogramm");
    ASSERT_TRUE(other.ok()) << other.error();
    bool covered = false;
    auto o = play_on_pausing(x, opening("VBASISAV.DBF") + "hover PSHNEU\npause\nclick PSHNEU\nsnap\nhalt\n",
                             [&](std::size_t) {
                                 int px = 0, py = 0;
                                 other.pointer(px, py);
                                 covered = other.cover(px, py);
                             });
    ASSERT_TRUE(covered);
    EXPECT_EQ(o.exit_code, 3) << o.out << o.snaps;
    EXPECT_NE(o.out.find("script step click PSHNEU: the point"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\"Fremdprogramm\""), std::string::npos) << o.out;
    EXPECT_NE(o.snaps.find("error click PSHNEU"), std::string::npos) << o.snaps;
}

INSTANTIATE_TEST_SUITE_P(, DesktopFocus, ::testing::Bool(), wm_name);

} // namespace
