#pragma once
// A data directory and program INI for one test, the named globals the
// shell reads, and a box recorder that answers boxes in turn.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/inifile.h"
#include "platform/gui/menu.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/cp1252.h"
#include "shell/shlwindow.h"
#include "support/tempdir.h"

using kv::operator""_cp;

namespace shelltest {

namespace fs = std::filesystem;

struct Box {
    std::string caption, text;
    unsigned style;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data());
        kv::set_box_answerer([this](const kv::BoxRequest& r) {
            boxes.push_back({r.caption, r.text, r.style});
            if (answers.empty()) return kv::default_reply(r.style);
            unsigned a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    void TearDown() override {
        if (shell) shell->DESTROY();
        shell.reset();
        kv::set_box_answerer(nullptr);
        kv::AXITGLOBAL();
    }
    fs::path data() const { return tmp.path() / "daten"; }
    // Writes KORVAN.INI (cp1252 text) and sets OINI and DATENPATH.
    void write_ini(const std::string& text) {
        kvtest::write_file(tmp.path() / "KORVAN.INI", text);
        kv::SETGLOBAL("OINI", kv::Usual(std::make_shared<kv::INIFILE>((tmp.path() / "KORVAN.INI").string())));
        kv::SETGLOBAL("DATENPATH", kv::Usual(data().string()));
    }
    // A map folder holding the overview picture (or not).
    fs::path map_folder(const std::string& name, bool with_picture = true) {
        fs::path p = data() / "KARTEN" / name;
        fs::create_directories(p);
        if (with_picture) kvtest::write_file(p / "00ueber.BMP", "BM");
        return p;
    }
    std::shared_ptr<kv::SHLWINDOW> make_shell() {
        shell = std::make_shared<kv::SHLWINDOW>(nullptr);
        return shell;
    }
    // The start sequence after construction: show, group, map set, map-set menu.
    std::shared_ptr<kv::SHLWINDOW> start_shell() {
        make_shell();
        shell->SHOW(kv::SHOWNORMAL);
        shell->ARTGRUPPE();
        shell->KARTENSATZ();
        shell->KARTENMENU();
        return shell;
    }
    kv::TOOLBAR& toolbar() { return *shell->MENU()->TOOLBAR(); }

    kvtest::TempDir tmp;
    std::shared_ptr<kv::SHLWINDOW> shell;
    std::vector<Box> boxes;
    std::deque<unsigned> answers;
};

// An INI with a group and a map set; sections 1 to 5 as given (label, folder, format).
struct MapSet {
    std::string label, folder, format = "BMP";
};
std::string ini_with(const std::string& group, const std::string& set, const std::vector<MapSet>& sets);

} // namespace shelltest
