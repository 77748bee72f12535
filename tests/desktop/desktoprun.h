#pragma once
// Runs of the real program on an X display of the test's own, with keys and
// clicks given through the X server and no seam answering a box or a file
// or print dialog: what a user at a desktop meets. Each test gets a fresh
// copy of the demo data and a display with or without a window manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/xbase/dbftable.h"
#include "support/dbfrecords.h"
#include "support/demodir.h"
#include "support/korvanplay.h"
#include "support/korvanrun.h"
#include "support/tempdir.h"
#include "support/xclient.h"
#include "support/xsession.h"

class DesktopRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kvtest::xsession_possible()) GTEST_SKIP() << "Xvfb or openbox missing";
        home_ = work_.path() / "demo";
        kvtest::copy_demo_data(home_);
    }
    // The data directory of the run (a fresh copy of the demo data).
    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& work() const { return work_.path(); }

    // Plays the script on a display of its own, with or without a window manager
    // (file_limit: see play_korvan).
    kvtest::Played play(const std::string& script, bool with_wm, const std::map<std::string, std::string>& env = {},
                        unsigned long long file_limit = 0) {
        kvtest::XSession x(with_wm);
        EXPECT_TRUE(x.ok()) << x.error();
        if (!x.ok()) return {};
        return play_on(x, script, env, file_limit);
    }
    // Plays the script on a display the test started (other programs may be on it).
    kvtest::Played play_on(const kvtest::XSession& x, const std::string& script,
                           const std::map<std::string, std::string>& env = {}, unsigned long long file_limit = 0) {
        // The input goes through the X server, and no seam answers a box or a
        // file or print dialog (the boxes are still logged).
        std::map<std::string, std::string> all = {{"DISPLAY", x.display()},
                                                  {"QT_QPA_PLATFORM", "xcb"},
                                                  {"QT_QPA_PLATFORMTHEME", ""},
                                                  {"KORVAN_REALINPUT", "1"}};
        for (const auto& [k, v] : env) all[k] = v;
        return kvtest::play_korvan(home_, work_.path() / "run", script, all, file_limit);
    }
    // Plays the script while the user drags text from another program: each
    // line "outsidedrop TEXT" of the script is a pause in which the text is
    // dropped where the pointer stands (a "hover NAME" before it puts the
    // pointer there); with other_active the user has clicked into the other
    // program first, which then holds the keyboard. Whether the window there
    // took each drop, in order.
    kvtest::Played play_dropping(const kvtest::XSession& x, kvtest::XClient& other, const std::string& script,
                                 std::vector<bool>& taken, const std::map<std::string, std::string>& env = {},
                                 bool other_active = false) {
        std::vector<std::string> texts;
        std::string steps, line;
        std::istringstream in(script);
        while (std::getline(in, line)) {
            if (line.rfind("outsidedrop ", 0) != 0) {
                steps += line + "\n";
                continue;
            }
            texts.push_back(line.substr(12));
            steps += "pause\n";
        }
        taken.clear();
        return play_on_pausing(x, steps, [&](std::size_t k) {
            int px = 0, py = 0;
            if (other_active) other.take_keyboard();
            other.pointer(px, py);
            taken.push_back(other.drop_text(texts[k], px, py));
            // Qt hears of the keyboard's loss only a while later; the
            // user's next click comes after that.
            if (other_active) std::this_thread::sleep_for(std::chrono::milliseconds(800));
        }, env);
    }
    // Plays the script; at each line "pause" the program waits while the
    // test looks (at_pause(k) for the k-th pause, on a thread of its own).
    kvtest::Played play_pausing(const std::string& script, bool with_wm, const std::function<void(std::size_t)>& at_pause,
                                const std::map<std::string, std::string>& env = {}) {
        kvtest::XSession x(with_wm);
        EXPECT_TRUE(x.ok()) << x.error();
        if (!x.ok()) return {};
        return play_on_pausing(x, script, at_pause, env);
    }
    kvtest::Played play_on_pausing(const kvtest::XSession& x, const std::string& script,
                                   const std::function<void(std::size_t)>& at_pause,
                                   const std::map<std::string, std::string>& env = {}) {
        const std::filesystem::path marker = work_.path() / "pause-marker";
        kvtest::write_file(marker, "");
        std::size_t pauses = 0;
        std::string steps, line;
        std::istringstream in(script);
        while (std::getline(in, line)) {
            if (line != "pause") {
                steps += line + "\n";
                continue;
            }
            const std::string k = std::to_string(pauses++);
            steps += "copy " + marker.string() + " " + (work_.path() / ("pause-ready" + k)).string() + "\n" +
                     "wait " + (work_.path() / ("pause-done" + k)).string() + "\n";
        }
        std::atomic<bool> ended{false};
        std::thread user([&] {
            for (std::size_t k = 0; k < pauses; ++k) {
                const auto ready = work_.path() / ("pause-ready" + std::to_string(k));
                while (!ended && !std::filesystem::exists(ready)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (ended) return;
                at_pause(k);
                kvtest::write_file(work_.path() / ("pause-done" + std::to_string(k)), "");
            }
        });
        auto o = play_on(x, steps, env);
        ended = true;
        user.join();
        return o;
    }
    void set_group(const std::string& letter) { ini_set("Setup", "Artengruppe", letter); }
    void ini_set(const std::string& section, const std::string& key, const std::string& value) {
        kvtest::run(std::string("'") + KV_KVTOOL + "' ini set " + kvtest::shell_quote(home_ / "KORVAN.INI") + " " +
                    section + " " + key + " " + kvtest::shell_quote(value));
    }
    static std::string kvtool(const std::string& args) {
        return kvtest::run(std::string("'") + KV_KVTOOL + "' " + args).out;
    }
    // The lines of a table's records as kvtool dumps them.
    std::vector<std::string> dump(const std::filesystem::path& table) const {
        return kvtest::text_lines(kvtool("dbf dump " + kvtest::shell_quote(table)));
    }
    // How many records' stored bytes differ between two readings of a table
    // (kvtest::stored_records); a record added or lost counts as well.
    static std::size_t records_changed(const std::vector<std::string>& before, const std::vector<std::string>& after) {
        std::size_t n = before.size() > after.size() ? before.size() - after.size() : after.size() - before.size();
        for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) n += before[i] != after[i];
        return n;
    }
    // Whether another user could lock the table's record now (nobody holds it).
    static bool record_free(const std::filesystem::path& table, uint32_t recno) {
        // Opened for writing, as the lock is a write lock; nothing is written.
        kv::xbase::DbfTable t;
        if (!t.open(table)) return false;
        const bool free = t.lock_record(recno);
        if (free) t.unlock_record(recno);
        t.close();
        return free;
    }
    // The bytes of every file of the data directory whose name begins with
    // the prefix in any case (a table's memo and index files), by path.
    std::map<std::filesystem::path, std::string> files_of(const std::string& prefix) const {
        const auto lower = [](std::string t) {
            std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            return t;
        };
        std::map<std::filesystem::path, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(home_))
            if (e.is_regular_file() && lower(e.path().filename().string()).rfind(lower(prefix), 0) == 0)
                out[e.path()] = kvtest::read_file(e.path());
        return out;
    }
    static std::vector<std::vector<std::string>> blocks(const std::string& log) { return kvtest::snap_blocks(log); }
    static std::string line_starting(const std::vector<std::string>& block, const std::string& start) {
        for (const auto& l : block)
            if (l.rfind(start, 0) == 0) return l;
        return {};
    }
    // The steps that open a file set of the group by its name in the open dialog.
    static std::string opening(const std::string& file) {
        return "menu DTAARTNEU\nfocus SLEDATNAME\ntype " + file + "\nclick PSHOK\n";
    }

private:
    kvtest::TempDir work_;
    std::filesystem::path home_;
};

// The same run with and without a window manager.
class DesktopRunBoth : public DesktopRun, public ::testing::WithParamInterface<bool> {
protected:
    bool wm() const { return GetParam(); }
};

inline std::string wm_name(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "WithWindowManager" : "WithoutWindowManager";
}
