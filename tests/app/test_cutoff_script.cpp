// A restore cut off while it replaces the set's files (killed, as a power
// cut stops it) is put right at the next start of the program: the set is
// the one before the restore or the backup, each as a whole, and one box
// says which; the set then opens, and no work file is left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/runtime/usual.h"
#include "platform/xbase/dbftable.h"
#include "scriptrun.h"
#include "support/heldcommand.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::shell_quote;

const char* const kSet[] = {"AV.DBF", "NK.DBF", "AD.DBF", "LI.DBF", "AV.FPT"};

class CutOffScript : public ScriptRun {
protected:
    // Every record of a table with its memo texts, as Python's dbfread reads it.
    static std::string dbfread_dump(const fs::path& table) {
        const std::string script = std::string(KV_FIXTURES) + "/../platform/xbase/dbfread_dump.py";
        return kvtest::run("/usr/bin/python3 " + shell_quote(script) + " " + shell_quote(table) + " 2>&1").out;
    }
    static bool have_dbfread() { return kvtest::run("/usr/bin/python3 -c 'import dbfread' 2>/dev/null").exit_code == 0; }
    static std::vector<std::string> work_files(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().rfind("~kv", 0) == 0) out.push_back(e.path().filename().string());
        return out;
    }
};

// The birds' set opened once (its index files made), a backup of it in
// SICHER\ with one find more; the program's restore killed right after each
// move of its replacement, then the program started and the set opened.
TEST_F(CutOffScript, ARestoreKilledAtEachMoveIsTheOldSetOrTheBackupAtTheNextStart) {
    if (!have_dbfread()) GTEST_SKIP() << "python3-dbfread is not installed";
    const std::string open_set = "menu DTAARTNEU\nfocus SLEDATNAME\ntype VBASISAV.DBF\nclick PSHOK\n";
    const fs::path base = folder() / "base";
    kvtest::copy_demo_data(base);
    {
        const auto o = play(open_set + "quit\n", {}, base);
        ASSERT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
    }
    ASSERT_TRUE(fs::exists(base / "INDEX/VBASISAV.CDX"));
    fs::create_directories(base / "SICHER");
    for (const char* k : kSet) fs::copy_file(base / "DATEN" / (std::string("VBASIS") + k), base / "SICHER" / (std::string("VBASIS") + k));
    {
        kv::xbase::DbfTable t;
        ASSERT_TRUE(t.open(base / "SICHER/VBASISAV.DBF"));
        ASSERT_TRUE(t.append() && t.put(t.field_index("ORTSNAME"), kv::Usual(std::string("Ratzeburg"))) && t.commit());
    }
    const std::string old_finds = dbfread_dump(base / "DATEN/VBASISAV.DBF");
    const std::string backup_finds = dbfread_dump(base / "SICHER/VBASISAV.DBF");
    ASSERT_NE(old_finds, backup_finds);
    ASSERT_NE(backup_finds.find("Ratzeburg"), std::string::npos) << backup_finds;

    int old_ones = 0, new_ones = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed after move " + std::to_string(n));
        ASSERT_LT(n, 80);
        const fs::path home = folder() / ("run" + std::to_string(n)) / "demo";
        kvtest::copy_demo_files(base, home);
        {
            // The copy's settings point at the copy.
            std::string ini = read_file(home / "KORVAN.INI");
            for (std::size_t at = ini.find(base.string()); at != std::string::npos; at = ini.find(base.string(), at))
                ini.replace(at, base.string().size(), home.string());
            kvtest::write_file(home / "KORVAN.INI", ini);
        }
        // The program's own restore ("Zurücksichern" of the file manager), the backup chosen.
        const auto killed = play("menu DATEIIMPORT\nquit\n", {{"KORVAN_FILEANSWER", (home / "SICHER/VBASISAV.DBF").string()},
                                                              {"KORVAN_IOKILL", "rename:" + std::to_string(n)}},
                                 home);
        bool journal = false;
        for (const auto& e : fs::directory_iterator(home / "DATEN"))
            journal = journal || e.path().extension() == ".KVJ";
        if (killed.exit_code == 0) {
            // Past the last move: the restore went through.
            EXPECT_FALSE(journal);
            for (const char* k : kSet) {
                const std::string name = std::string("VBASIS") + k;
                EXPECT_TRUE(read_file(home / "DATEN" / name) == read_file(base / "SICHER" / name)) << name;
            }
            break;
        }
        // Killed before the restore's replacement began (the start moves files too).
        if (!journal) {
            fs::remove_all(home.parent_path());
            continue;
        }
        const auto o = play(open_set + "snap\nquit\n", {}, home);
        EXPECT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
        // The set opened: its entry form is the active window.
        const auto b = blocks(o.snaps);
        ASSERT_FALSE(b.empty()) << o.boxes;
        EXPECT_EQ(b.back()[0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
        const auto said = told(o.boxes);
        ASSERT_EQ(said.size(), 1u) << o.boxes;
        EXPECT_EQ(said[0].rfind("KORVAN\tEin abgebrochener Vorgang hat die Dateien VBASISAV.DBF, VBASISNK.DBF, "
                                "VBASISAD.DBF, VBASISLI.DBF, VBASISAV.FPT in\\r\\n" + (home / "DATEN").string() +
                                    "\\r\\nnicht zu Ende ersetzt.\\r\\n",
                                0),
                  0u)
            << said[0];
        const bool as_new = said[0].find("Es gelten die neuen Dateien.") != std::string::npos;
        if (!as_new) {
            EXPECT_NE(said[0].find("Es gelten wieder die alten Dateien, wie vor dem Vorgang."), std::string::npos);
        }
        (as_new ? new_ones : old_ones)++;
        const fs::path expected = base / (as_new ? "SICHER" : "DATEN");
        for (const char* k : kSet) {
            const std::string name = std::string("VBASIS") + k;
            EXPECT_TRUE(read_file(home / "DATEN" / name) == read_file(expected / name)) << name;
        }
        EXPECT_EQ(dbfread_dump(home / "DATEN/VBASISAV.DBF"), as_new ? backup_finds : old_finds);
        EXPECT_EQ(work_files(home / "DATEN"), std::vector<std::string>{});
        EXPECT_EQ(work_files(home / "INDEX"), std::vector<std::string>{});
        fs::remove_all(home.parent_path());
    }
    // Killed before the last move, the set was the old one; after it, the backup.
    EXPECT_GE(old_ones, 10);
    EXPECT_EQ(new_ones, 1);
}

// The set deletion (kvtool's, the program's own) killed right after each
// move, then the program started: the deletion the user asked for is
// finished, and one box says so; the set is whole (killed before its
// journal was there) or gone, and no work file is left.
TEST_F(CutOffScript, ASetDeletionKilledAtEachMoveIsFinishedAtTheNextStart) {
    const fs::path base = folder() / "base";
    kvtest::copy_demo_data(base);
    int finished = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed after move " + std::to_string(n));
        ASSERT_LT(n, 40);
        const fs::path home = folder() / ("del" + std::to_string(n)) / "demo";
        kvtest::copy_demo_files(base, home);
        {
            std::string ini = read_file(home / "KORVAN.INI");
            for (std::size_t at = ini.find(base.string()); at != std::string::npos; at = ini.find(base.string(), at))
                ini.replace(at, base.string().size(), home.string());
            kvtest::write_file(home / "KORVAN.INI", ini);
        }
        // kvtool notes the folder in the settings folder's list, as the program does.
        const auto killed = kvtest::run("cd " + shell_quote(home) + " && KORVAN_HOME=" + shell_quote(home) +
                                        " KORVAN_IOKILL=rename:" + std::to_string(n) + " '" +
                                        KV_KVTOOL + "' fileset delete . V DATEN/VBASISAV.DBF 2>&1; echo \"exit=$?\"");
        if (killed.out.find("exit=137") == std::string::npos) {
            EXPECT_NE(killed.out.find("exit=0"), std::string::npos) << killed.out;
            break;
        }
        bool journal = false;
        for (const auto& e : fs::directory_iterator(home / "DATEN")) journal = journal || e.path().extension() == ".KVJ";
        const auto o = play("quit\n", {}, home);
        EXPECT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
        const auto said = told(o.boxes);
        ASSERT_EQ(said.size(), journal ? 1u : 0u) << o.boxes;
        bool whole = true, gone = true;
        for (const char* k : kSet) {
            const std::string name = std::string("VBASIS") + k;
            const bool there = fs::exists(home / "DATEN" / name);
            whole = whole && there && read_file(home / "DATEN" / name) == read_file(base / "DATEN" / name);
            gone = gone && !there;
        }
        EXPECT_TRUE(whole || gone);
        if (journal) {
            EXPECT_TRUE(gone);
            EXPECT_NE(said[0].find("nicht zu Ende gel\xC3\xB6scht.\\r\\nDas L\xC3\xB6schen wurde zu Ende gef\xC3\xBChrt"), std::string::npos)
                << said[0];
            ++finished;
        }
        EXPECT_EQ(work_files(home / "DATEN"), std::vector<std::string>{});
        if (fs::exists(home / "INDEX")) {
            EXPECT_EQ(work_files(home / "INDEX"), std::vector<std::string>{});
        }
        fs::remove_all(home.parent_path());
    }
    EXPECT_GE(finished, 5);
}

// A restore by another program stands after its find table was laid aside
// or took its place (the test lets it go on later): the program starts and
// opens the set; one box says that another command replaces its files, the
// set is not opened, no question for a new set is asked, and none of its
// files is touched. The restore then goes through.
TEST_F(CutOffScript, ASetAnotherProgramReplacesIsNotOpened) {
    struct Case {
        const char* what;
        const char* held_at;
        const char* script;
    } const cases[] = {
        {"the find table aside", "rename:1:VBASISAV.DBF", "menu DTAARTNEU\nsnap\nquit\n"},
        {"the find table in its place", "rename:2:VBASISAV.DBF",
         "menu DTAARTNEU\nfocus SLEDATNAME\ntype VBASISAV.DBF\nclick PSHOK\nsnap\nquit\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path home = folder() / "replaced" / "demo";
        fs::remove_all(home.parent_path());
        kvtest::copy_demo_data(home);
        fs::create_directories(home / "SICHER");
        for (const char* k : kSet) kvtest::write_file(home / "SICHER" / (std::string("VBASIS") + k), read_file(home / "DATEN" / (std::string("VBASIS") + k)) + "\x1a");
        const fs::path flag = folder() / "held";
        fs::remove(flag);
        kvtest::HeldCommand restore(home, "'" + std::string(KV_KVTOOL) + "' fileset restore " + shell_quote(home) + " V " +
                                              shell_quote(home / "SICHER/VBASISAV.DBF") + " 2>&1",
                                    c.held_at, flag);
        ASSERT_TRUE(restore.held()) << restore.finish().out;
        std::map<std::string, std::string> during;
        for (const auto& e : fs::directory_iterator(home / "DATEN")) during[e.path().filename().string()] = read_file(e.path());
        const auto o = play(c.script, {}, home);
        EXPECT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
        const auto said = told(o.boxes);
        ASSERT_EQ(said.size(), 1u) << o.boxes;
        EXPECT_EQ(said[0], "Datei \xC3\xB6" "ffnen\tDie Dateien VBASIS* in\\r\\n" + (home / "DATEN").string() +
                               "\\r\\nwerden gerade von einem anderen Vorgang ersetzt.\\r\\nBitte versuchen Sie es erneut, wenn er "
                               "beendet ist.\t16");
        const auto b = blocks(o.snaps);
        ASSERT_FALSE(b.empty()) << o.boxes;
        EXPECT_NE(b.back()[0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
        std::map<std::string, std::string> after;
        for (const auto& e : fs::directory_iterator(home / "DATEN")) after[e.path().filename().string()] = read_file(e.path());
        EXPECT_TRUE(after == during);
        const kvtest::RunResult& through = restore.finish();
        EXPECT_EQ(through.exit_code, 0) << through.out;
        for (const char* k : kSet) {
            const std::string name = std::string("VBASIS") + k;
            EXPECT_TRUE(read_file(home / "DATEN" / name) == read_file(home / "SICHER" / name)) << name;
        }
    }
}

} // namespace
