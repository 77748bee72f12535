#pragma once
// Scripted runs of the address and literature windows: a fresh copy of the
// demo data per run and a look into its tables through kvtool.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/scriptrun.h"

class RefScript : public ScriptRun {
protected:
    std::filesystem::path fresh_demo(const char* group = nullptr) {
        const std::filesystem::path copy = work_.path() / ("demo" + std::to_string(++copies_));
        kvtest::copy_demo_files(data(), copy);
        const std::string ini = kvtest::shell_quote(copy / "KORVAN.INI");
        kvtool("ini set " + ini + " Setup DataDir " + kvtest::shell_quote(copy));
        if (group) kvtool("ini set " + ini + " Setup Artengruppe " + group);
        return copy;
    }
    static std::string kvtool(const std::string& args) {
        return kvtest::run(std::string("'") + KV_KVTOOL + "' " + args).out;
    }
    // How many values of the table's records (deleted ones left out) are the
    // text, with the field's trailing blanks.
    static long rows_with(const std::filesystem::path& table, const std::string& value) {
        const std::string dump = kvtool("dbf dump " + kvtest::shell_quote(table));
        const std::string start = "\"" + value;
        long n = 0;
        for (std::size_t at = dump.find(start); at != std::string::npos; at = dump.find(start, at + 1)) {
            std::size_t end = at + start.size();
            while (end < dump.size() && dump[end] == ' ') ++end;
            if (end < dump.size() && dump[end] == '"') ++n;
        }
        return n;
    }
    // The record count of the table's header ("" when it does not open).
    static std::string records(const std::filesystem::path& table) {
        const std::string s = kvtool("dbf struct " + kvtest::shell_quote(table));
        const auto at = s.find("records ");
        return at == std::string::npos ? std::string() : s.substr(at + 8, s.find('\n', at) - at - 8);
    }
    // A change made in the window the menu item opens, then its close box:
    // the save question answered Nein leaves the table's bytes as they were, Ja saves
    // the change (the value then stands in one record).
    void close_during_a_change(const std::string& menu, const std::string& steps, const std::string& table,
                               const std::string& value) {
        struct Case {
            const char* answer;
            long saved;
        };
        for (const Case& c : {Case{"7", 0}, Case{"6", 1}}) {
            SCOPED_TRACE(c.answer);
            const std::filesystem::path home = fresh_demo();
            const std::string before = kvtest::read_file(home / table);
            auto o = play("menu " + menu + "\nclick PSHBEARBEITEN\n" + steps + "close\nsnap\nquit\n",
                          {{"KORVAN_BOXANSWER", c.answer}}, home);
            ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
            EXPECT_EQ(o.boxes, "Speichern\t\xC3\x84nderungen speichern?\t35\n");
            auto b = blocks(o.snaps);
            ASSERT_EQ(b.size(), 1u) << o.snaps;
            EXPECT_EQ(b[0][0].rfind("window " + menu, 0), std::string::npos) << o.snaps;
            EXPECT_EQ(rows_with(home / table, value), c.saved);
            if (!c.saved) { EXPECT_TRUE(kvtest::read_file(home / table) == before); }
        }
    }
    kvtest::TempDir work_;
    int copies_ = 0;
};
