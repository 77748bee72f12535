// The commands that replace, make or delete a set's files besides the
// whole-set copies (grid squares, duplicate removal, the red-list update,
// the export to the predecessor format, deletion) do it under the one journal: killed
// anywhere, the next settling leaves the files as before the command or as
// after it, whole, in one text; a deletion cut off is finished.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "birdsset.h"
#include "files/filesetkeep.h"
#include "data/stagedfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/oserror.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"
#include "support/heldcommand.h"
#include "support/heldopen.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace xb = kv::xbase;
using kvtest::folder_contents;
using kvtest::read_file;
using kvtest::shell_quote;
using kvtest::write_file;
using Files = std::map<std::string, std::string>;

using kvtest::HeldOpen;

// A table made new under its work name takes its place with its memo file;
// a refused move leaves the older table and memo file as they were, and no
// work file behind.
TEST(MadeFiles, PlaceTheMemoAndTheTableOrLeaveTheOldOnesAsTheyWere) {
    struct Case {
        const char* what;
        bool old_memo, new_memo;
        const char* held;   // the file another user has open, or nullptr
        bool placed;
    } const cases[] = {
        {"both replaced", true, true, nullptr, true},
        {"a first memo file", false, true, nullptr, true},
        {"an old memo without a new one goes", true, false, nullptr, true},
        {"the table held", true, true, "T.DBF", false},
        {"the table held, no old memo", false, true, "T.DBF", false},
        {"the memo file held", true, true, "T.FPT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        write_file(dir / "T.DBF", "old table");
        if (c.old_memo) write_file(dir / "T.FPT", "old memo");
        const Files before = folder_contents(dir.path());
        std::optional<HeldOpen> held;
        bool placed = false;
        std::string said;
        {
            std::vector<kv::StagedFiles::Copy> made = {{{}, dir / "T.DBF", true}};
            std::vector<fs::path> dropped;
            if (c.new_memo) made.push_back({{}, dir / "T.FPT", true});
            else dropped.push_back(dir / "T.FPT");
            kv::StagedFiles staged(std::move(made), std::move(dropped));
            ASSERT_TRUE(staged.stage());
            write_file(staged.work_name(dir / "T.DBF"), "new table");
            if (c.new_memo) write_file(staged.work_name(dir / "T.FPT"), "new memo");
            if (c.held) held.emplace(dir / c.held);
            placed = staged.place();
            said = staged.failure_text();
        }
        EXPECT_EQ(placed, c.placed);
        Files want = before;
        if (c.placed) {
            want["T.DBF"] = "new table";
            if (c.new_memo) want["T.FPT"] = "new memo";
            else want.erase("T.FPT");
        } else {
            EXPECT_NE(said.find(std::string("Die Datei ") + c.held + " konnte nicht"), std::string::npos) << said;
        }
        EXPECT_EQ(folder_contents(dir.path()), want);
    }
}

// An I/O error at each move of the placing in turn: the text names the file
// whose move failed, never a work name, with the cause; the old files stay.
TEST(MadeFiles, AFailedMoveNamesTheFileThatCouldNotBeMoved) {
    const Files old_set{{"T.DBF", "old table"}, {"T.FPT", "old memo"}};
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE("move " + std::to_string(n));
        ASSERT_LT(n, 20);
        kvtest::TempDir dir;
        for (const auto& [name, bytes] : old_set) write_file(dir / name, bytes);
        fs::path moved;
        bool placed = true;
        std::string said;
        {
            kv::StagedFiles staged({{{}, dir / "T.DBF", true}, {{}, dir / "T.FPT", true}}, {});
            ASSERT_TRUE(staged.stage());
            write_file(staged.work_name(dir / "T.DBF"), "new table");
            write_file(staged.work_name(dir / "T.FPT"), "new memo");
            xb::set_io_fault([&, seen = 0](xb::IoCall c, const fs::path& p, const fs::path&) mutable {
                if (c != xb::IoCall::rename || ++seen != n) return 0;
                moved = p;
                return EIO;
            });
            placed = staged.place();
            xb::set_io_fault({});
            said = staged.failure_text();
        }
        if (moved.empty()) {
            EXPECT_TRUE(placed);
            break;
        }
        EXPECT_FALSE(placed);
        EXPECT_EQ(folder_contents(dir.path()), old_set);
        const std::string file = moved.filename().string().find("FPT") != std::string::npos ? "T.FPT" : "T.DBF";
        EXPECT_EQ(said.rfind("Die Datei " + file + " konnte nicht", 0), 0u) << said;
        EXPECT_NE(said.find(kv::oscode_text(1117)), std::string::npos) << said;
        EXPECT_EQ(said.find("~kv"), std::string::npos) << said;
    }
    EXPECT_GE(n, 4);
}

// The names whose bytes differ between two states of the folders, for a failure's message.
std::string differing(const Files& a, const Files& b) {
    std::string out;
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes) out += " " + name;
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) out += " +" + name;
    return out;
}

// A command of kvtool on the birds' set of the demo data, killed anywhere.
struct SetCommand {
    const char* name;
    const char* args;   // kvtool's arguments, run in the test's folder
};

void PrintTo(const SetCommand& c, std::ostream* os) { *os << c.name; }

const SetCommand kCommands[] = {
    {"GridSquares", "fileset quadr D V D/DATEN/VBASISAV.DBF"},
    {"Duplicates", "fileset dedup D V D/DATEN/VBASISAV.DBF"},
    {"Export", "fileset export D V D/DATEN/VBASISAV.DBF B/VEXPORAV.DBF"},
    {"Deletion", "fileset delete D V D/DATEN/VBASISAV.DBF"},
    {"RedList", "fileset rlupdate D V D/DATEN/VBASISAV.DBF"},
};

class SetCommandKilled : public kvtest::BirdsSetSuite, public ::testing::WithParamInterface<SetCommand> {
protected:
    void fresh() {
        ASSERT_NO_FATAL_FAILURE(lay_out(false));
        // One find twice (the one the backup lacks): the duplicate removal has one to move.
        xb::DbfTable t;
        ASSERT_TRUE(t.open(D("DATEN/VBASISAV.DBF")));
        ASSERT_TRUE(t.append() && t.put(t.field_index("ORTSNAME"), kv::Usual(std::string("Ratzeburg"))) && t.commit());
        // A category the species list does not give: the red-list update has one to change.
        if (std::string(GetParam().name) == "RedList") {
            ASSERT_TRUE(t.go_to(1) && t.lock_record(1) && t.put(t.field_index("RL_KAT"), kv::Usual(std::string("X"))) &&
                        t.commit());
        }
    }
    // Run with settings of their own, as the program's: a command notes there the folders it replaces files in.
    kvtest::RunResult run(const std::string& kill) {
        const std::string env = "KORVAN_HOME=" + shell_quote(home.path()) + " " + (kill.empty() ? "" : "KORVAN_IOKILL=" + kill + " ");
        return kvtest::run("cd " + shell_quote(root()) + " && " + env + "'" + KV_KVTOOL + "' " + GetParam().args +
                           " 2>&1; echo \"exit=$?\"");
    }
    // The folders without the index files that are no set's (the duplicate
    // removal's own key index, the master address table's), which the
    // engine builds where they are missing, each written whole beside its name.
    Files contents() const {
        Files f = folder_contents(root());
        for (auto it = f.begin(); it != f.end();) {
            const bool other = it->first.rfind("D/INDEX/Abgleich.cdx", 0) == 0 || it->first.rfind("D/INDEX/db_adres.CDX", 0) == 0;
            it = other ? f.erase(it) : std::next(it);
        }
        return f;
    }
    // The work, aside and part files: "~kv..." and "NAME.~<number>".
    std::vector<std::string> work_files() const {
        std::vector<std::string> out;
        for (const auto& [name, bytes] : folder_contents(root())) {
            const std::string n = fs::path(name).filename().string();
            if (n.rfind("~kv", 0) == 0 || n.find(".~") != std::string::npos || n == "ARTREF.DBF" || n == "ARTREF.cdx" ||
                n == "Bestand.cdx")
                out.push_back(name);
        }
        return out;
    }
    // What the program's start settles: DATEN\ and the folders noted in the settings' folder.
    std::vector<std::pair<std::string, bool>> settled_at_start() {
        std::vector<std::pair<std::string, bool>> said;
        kv::set_replacement_list(home / "KVERSETZ.LST");
        kv::replacements_settled_at_start(D("DATEN"), [&](const std::string& text, bool put_right) {
            said.emplace_back(text, put_right);
        });
        kv::set_replacement_list({});
        return said;
    }
    kvtest::TempDir home;
};

// Killed (SIGKILL, as a power cut stops it) right after each move, each
// removal and each write of the command in turn, then settled as the next
// start settles: every file as before the command or as after it, byte for
// byte, no work file left, at most one text (one where the command had
// begun its journal and not done its every step), which says what is true;
// a deletion is finished. Then
// a backup of the set holds its five files, or the set is gone.
TEST_P(SetCommandKilled, EndsAsBeforeOrAsAfterAtTheNextSettling) {
    const SetCommand& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(fresh());
    const Files before = contents();
    {
        const auto done = run("");
        ASSERT_NE(done.out.find("exit=0"), std::string::npos) << done.out;
    }
    const Files after = contents();
    ASSERT_TRUE(after != before);
    const bool deletes = std::string(c.name) == "Deletion";
    int old_ones = 0, new_ones = 0;
    for (const char* call : {"rename", "remove", "write"}) {
        for (int n = 1;; ++n) {
            const std::string kill = std::string(call) + ":" + std::to_string(n);
            SCOPED_TRACE("killed after " + kill);
            ASSERT_LT(n, 2000);
            ASSERT_NO_FATAL_FAILURE(fresh());
            const auto r = run(kill);
            if (r.out.find("exit=137") == std::string::npos) {
                EXPECT_NE(r.out.find("exit=0"), std::string::npos) << r.out;
                EXPECT_TRUE(contents() == after);
                break;
            }
            // A journal with its name: the command had begun (one only begun is no journal yet).
            // Outside DATEN\ its folder is noted for the next start.
            bool begun = false;
            // (An empty one is the hold of the set the command reads: it only goes.)
            kv::set_replacement_list(home / "KVERSETZ.LST");
            const std::vector<fs::path> listed = kv::listed_replacement_folders();
            kv::set_replacement_list({});
            for (const std::string& w : work_files()) {
                if (fs::path(w).extension() != ".KVJ" || fs::file_size(root() / w) == 0) continue;
                begun = true;
                const fs::path dir = (root() / w).parent_path();
                EXPECT_TRUE(fs::equivalent(dir, D("DATEN")) ||
                            std::any_of(listed.begin(), listed.end(), [&](const fs::path& p) { return fs::equivalent(p, dir); }))
                    << w;
            }
            std::vector<kv::SettledReplacement> settled;
            for (auto& [text, put_right] : settled_at_start()) settled.push_back({text, put_right, {}});
            ASSERT_LE(settled.size(), 1u);
            // Killed once its every step was done (the last old file gone):
            // the journal goes without a word, the files as after the command.
            if (begun && settled.empty()) {
                EXPECT_TRUE(contents() == after);
            }
            const Files now = contents();
            EXPECT_TRUE(now == before || now == after)
                << "from before:" << differing(before, now) << "\nfrom after:" << differing(after, now) << "\n"
                << (settled.empty() ? "" : settled[0].text);
            if (!settled.empty()) {
                const std::string& text = settled[0].text;
                EXPECT_TRUE(settled[0].put_right) << text;
                if (now == after) {
                    ++new_ones;
                    EXPECT_NE(text.find(deletes ? "Das L\xF6schen wurde zu Ende gef\xFChrt" : "Es gelten die neuen Dateien."),
                              std::string::npos)
                        << text;
                    // The index files are named with their own folder, not with DATEN\.
                    if (text.find(".CDX") != std::string::npos) {
                        EXPECT_NE(text.find("\r\nund "), std::string::npos) << text;
                        EXPECT_GT(text.find(".CDX"), text.find("\r\nund ")) << text;
                        EXPECT_NE(text.find(" in\r\n" + kv::utf8_to_cp1252(D("INDEX").lexically_normal().string())), std::string::npos)
                            << text;
                    }
                } else {
                    ++old_ones;
                    EXPECT_FALSE(deletes) << text;
                    EXPECT_TRUE(text.find("Es gelten wieder die alten Dateien") != std::string::npos ||
                                text.find("Die angefangenen Dateien wurden wieder entfernt.") != std::string::npos)
                        << text;
                }
            }
            EXPECT_EQ(work_files(), std::vector<std::string>{});
            if (fs::exists(D("DATEN/VBASISAV.DBF"))) {
                fs::create_directories(root() / "C");
                kv::FilekeepIo io;
                std::vector<std::string> boxes;
                io.box = [&](const std::string&, const std::string& text, unsigned) -> unsigned {
                    boxes.push_back(text);
                    return 6;
                };
                EXPECT_TRUE(kv::backup_fileset(D(""), "V", D("DATEN/VBASISAV.DBF"), root() / "C/VBASISAV.DBF", io));
                EXPECT_EQ(boxes, std::vector<std::string>{});
                for (const char* k : kvtest::kBirdsSet)
                    EXPECT_TRUE(read_file(root() / "C" / (std::string("VBASIS") + k)) ==
                                read_file(D("DATEN/VBASIS") += k))
                        << k;
            } else {
                EXPECT_TRUE(deletes);
            }
        }
    }
    EXPECT_GE(new_ones, 1);
    if (!deletes) {
        EXPECT_GE(old_ones, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(, SetCommandKilled, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<SetCommand>& info) { return std::string(info.param.name); });

} // namespace

namespace {

class SetCommands : public kvtest::BirdsSetSuite {
protected:
    static std::vector<std::string> work_files_in(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().rfind("~kv", 0) == 0) out.push_back(e.path().filename().string());
        return out;
    }
    void SetUp() override {
        BirdsSetSuite::SetUp();
        ASSERT_NO_FATAL_FAILURE(lay_out(false));
    }
    kvtest::RunResult kvtool(const std::string& args, const std::string& env = {}) {
        return kvtest::run("cd " + shell_quote(root()) + " && " + env + " '" + KV_KVTOOL + "' " + args +
                           " 2>&1; echo \"exit=$?\"");
    }
};

// Grid squares killed right after the set's memo file was laid aside, then
// a backup of the set: the backup settles the cut-off run first (one box
// that says so) and holds all five files of the set as it is then, whole.
TEST_F(SetCommands, GridSquaresKilledAfterTheMemoFileWentAsideThenABackupHoldsTheWholeSet) {
    const Files before = folder_contents(D("DATEN"));
    const auto killed = kvtool("fileset quadr D V D/DATEN/VBASISAV.DBF", "KORVAN_IOKILL=rename:1:VBASISAV.FPT");
    ASSERT_NE(killed.out.find("exit=137"), std::string::npos) << killed.out;
    ASSERT_FALSE(fs::exists(D("DATEN/VBASISAV.FPT")));
    fs::create_directories(root() / "C");
    const auto backup = kvtool("fileset backup D V D/DATEN/VBASISAV.DBF C/VBASISAV.DBF");
    EXPECT_NE(backup.out.find("exit=0"), std::string::npos) << backup.out;
    EXPECT_EQ(kvtest::text_lines(backup.out).size(), 5u) << backup.out;   // one box of four lines, and the exit
    EXPECT_EQ(backup.out.rfind("Korvan Wirbeltierdateien exportieren\tEin abgebrochener Vorgang hat die Dateien "
                               "VBASISAV.DBF, VBASISAV.FPT in\r\n",
                               0),
              0u)
        << backup.out;
    EXPECT_NE(backup.out.find("Es gelten wieder die alten Dateien, wie vor dem Vorgang."), std::string::npos) << backup.out;
    EXPECT_TRUE(folder_contents(D("DATEN")) == before);
    for (const char* k : kvtest::kBirdsSet)
        EXPECT_TRUE(read_file(root() / "C" / (std::string("VBASIS") + k)) == read_file(D("DATEN/VBASIS") += k)) << k;
}

// The old files laid aside that the command cannot remove once the new ones
// have their places: one box names each where it lies and what it is, says
// what was done, and kvtool ends with 1; the work is done.
TEST_F(SetCommands, AFileLeftAsideIsSaidWithWhereItLies) {
    struct Case {
        const char* what;
        const char* args;
        const char* left;       // the file that cannot be removed, in D/DATEN
        const char* said;       // the box's beginning
    } const cases[] = {
        {"duplicate removal", "fileset dedup D V D/DATEN/VBASISAV.DBF", "~kvaltVBASISAV.DBF",
         "Doublettenpr\xC3\xBC" "fung\t         1  Datens\xC3\xA4tze gel\xC3\xB6scht!\r\nNicht jede alte Datei konnte "
         "entfernt werden:\r\nD/DATEN/~kvaltVBASISAV.DBF (die alte Datei VBASISAV.DBF)\r\n"},
        {"grid squares", "fileset quadr D V D/DATEN/VBASISAV.DBF", "~kvaltVBASISAV.FPT",
         "Quadranten Neuberechnung\tDie Quadranten sind neu berechnet, aber nicht jede alte Datei konnte entfernt "
         "werden:\r\nD/DATEN/~kvaltVBASISAV.FPT (die alte Datei VBASISAV.FPT)\r\n"},
        {"deletion", "fileset delete D V D/DATEN/VBASISAV.DBF", "~kvaltVBASISNK.DBF",
         "Korvan Wirbeltierdateien l\xC3\xB6schen\tDie Wirbeltierdatei ist gel\xC3\xB6scht, aber nicht jede ihrer "
         "Dateien konnte entfernt werden:\r\nD/DATEN/~kvaltVBASISNK.DBF (die alte Datei VBASISNK.DBF)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(lay_out(false));
        {
            // One find twice: the duplicate removal has one to move.
            xb::DbfTable t;
            ASSERT_TRUE(t.open(D("DATEN/VBASISAV.DBF")));
            ASSERT_TRUE(t.append() && t.put(t.field_index("ORTSNAME"), kv::Usual(std::string("Ratzeburg"))) && t.commit());
        }
        const auto r = kvtool(c.args, std::string("KORVAN_IOFAULT=remove:1:") + c.left);
        EXPECT_NE(r.out.find("exit=1"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.said + kv::cp1252_to_utf8(kv::oscode_text(1117)) +
                             "\r\nSie wird nicht mehr gebraucht und kann gel\xC3\xB6scht werden.\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("abgebrochen"), std::string::npos) << r.out;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(D("DATEN")))
            if (e.path().filename().string().rfind("~kv", 0) == 0) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{c.left});
    }
}

// "Rote Liste abgleichen" killed at its tenth write (as a power cut stops
// it), then another command on the set: the cut-off run is put right first,
// the categories are all the old ones or all the new ones, the set's index
// file is as it was, and no work file of the update is left.
TEST_F(SetCommands, ARedListUpdateKilledAtItsTenthWriteIsPutRightByTheNextCommand) {
    const auto categories = [&] {
        xb::DbfTable t;
        std::vector<std::string> out;
        if (!t.open(D("DATEN/VBASISAV.DBF"))) return out;
        for (uint32_t n = 1; n <= t.record_count(); ++n)
            out.push_back(t.go_to(n) ? t.get(t.field_index("RL_KAT")).str() : "?");
        return out;
    };
    // Every category one the list gives no species: each record is written.
    const auto fresh = [&] {
        ASSERT_NO_FATAL_FAILURE(lay_out(false));
        fs::create_directories(root() / "C");
        xb::DbfTable t;
        ASSERT_TRUE(t.open(D("DATEN/VBASISAV.DBF")));
        for (uint32_t n = 1; n <= t.record_count(); ++n)
            ASSERT_TRUE(t.go_to(n) && t.lock_record(n) &&
                        t.put(t.field_index("RL_KAT"), kv::Usual(std::string("X"))) && t.commit());
    };
    ASSERT_NO_FATAL_FAILURE(fresh());
    const std::vector<std::string> old_ones = categories();
    ASSERT_NE(kvtool("fileset rlupdate D V D/DATEN/VBASISAV.DBF").out.find("exit=0"), std::string::npos);
    const std::vector<std::string> new_ones = categories();
    ASSERT_TRUE(new_ones != old_ones);
    for (const char* next : {"fileset quadr D V D/DATEN/VBASISAV.DBF", "fileset backup D V D/DATEN/VBASISAV.DBF C/VBASISAV.DBF",
                             "fileset rlupdate D V D/DATEN/VBASISAV.DBF"}) {
        SCOPED_TRACE(next);
        ASSERT_NO_FATAL_FAILURE(fresh());
        const std::string index = read_file(D("INDEX/VBASISAV.CDX"));
        const auto killed = kvtool("fileset rlupdate D V D/DATEN/VBASISAV.DBF", "KORVAN_IOKILL=write:10");
        ASSERT_NE(killed.out.find("exit=137"), std::string::npos) << killed.out;
        const auto r = kvtool(next);
        EXPECT_NE(r.out.find("exit=0"), std::string::npos) << r.out;
        const std::vector<std::string> now = categories();
        EXPECT_TRUE(now == old_ones || now == new_ones);
        // Grid squares drops the set's orders (those on QUADR change); the others leave them.
        if (std::string(next).find("quadr") == std::string::npos) {
            EXPECT_EQ(read_file(D("INDEX/VBASISAV.CDX")), index);
        }
        for (const auto& [name, bytes] : folder_contents(D(""))) {
            const std::string n = fs::path(name).filename().string();
            EXPECT_TRUE(n.rfind("~kv", 0) != 0 && n != "ARTREF.DBF" && n != "ARTREF.cdx" && n != "Bestand.cdx") << name;
        }
    }
}

// A backup by kvtool without settings of its own (no KORVAN_HOME), killed
// after each of its moves into a folder outside DATEN\: kvtool notes the
// folder in the list beside itself, which the program beside it reads at
// its start; that start puts the backup right (the older backup or the set,
// whole) and takes the folder off the list again.
TEST_F(SetCommands, ABackupKilledWithoutSettingsOfItsOwnIsPutRightAtTheProgramsStart) {
    // The tool copied into a folder of the test's own: the list beside the
    // built tool is shared by every test running it, and a start settling
    // that list would put right the cut-off commands other tests examine.
    const kvtest::TempDir program_folder;
    const fs::path tool_dir = program_folder.path();
    const fs::path tool = tool_dir / fs::path(KV_KVTOOL).filename();
    for (const fs::path& built : {fs::path(KV_KVTOOL), fs::path(KV_KVTOOL).parent_path() / "kvtool-full"}) {
        fs::copy_file(built, tool_dir / built.filename());
        fs::permissions(tool_dir / built.filename(), fs::perms::owner_all);
    }
    const fs::path list = tool_dir / "KVERSETZ.LST";
    const auto set_in = [](const fs::path& dir) {
        Files f;
        for (const char* k : kvtest::kBirdsSet) f[k] = read_file(dir / (std::string("VBASIS") + k));
        return f;
    };
    const auto listed = [&] {
        kv::set_replacement_list(list);
        std::vector<fs::path> folders = kv::listed_replacement_folders();
        kv::set_replacement_list({});
        return std::any_of(folders.begin(), folders.end(),
                           [&](const fs::path& p) { return fs::equivalent(p, root() / "B"); });
    };
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed after move " + std::to_string(n));
        ASSERT_LT(n, 30);
        ASSERT_NO_FATAL_FAILURE(lay_out(true));
        const Files older = set_in(B("")), set = set_in(D("DATEN"));
        const auto r = kvtest::run("cd " + shell_quote(root()) + " && env -u KORVAN_HOME KORVAN_IOKILL=rename:" +
                                   std::to_string(n) + " " + shell_quote(tool) +
                                   " fileset backup D V D/DATEN/VBASISAV.DBF B/VBASISAV.DBF 2>&1; echo \"exit=$?\"");
        if (r.out.find("exit=137") == std::string::npos) {
            EXPECT_NE(r.out.find("exit=0"), std::string::npos) << r.out;
            EXPECT_TRUE(set_in(B("")) == set);
            break;
        }
        // A journal left there: the folder is on the list.
        if (!work_files_in(B("")).empty()) {
            EXPECT_TRUE(listed());
        }
        // The program's start: DATEN\ and the folders on the list.
        kv::set_replacement_list(list);
        kv::replacements_settled_at_start(D("DATEN"), [](const std::string&, bool) {});
        kv::set_replacement_list({});
        const Files now = set_in(B(""));
        EXPECT_TRUE(now == older || now == set);
        EXPECT_EQ(work_files_in(B("")), std::vector<std::string>{});
        EXPECT_FALSE(listed());
    }
}

// A command whose journal cannot be removed at its end (its work done):
// its box says so with where the journal lies, and kvtool ends with 1; the
// next command there removes the journal without a word of a cut-off one.
TEST_F(SetCommands, AJournalLeftAtTheEndIsSaidAndGoesSilentlyAtTheNextCommand) {
    struct Case {
        const char* what;
        const char* args;
        const char* folder;    // where the journal lies
        const char* journal;
        const char* next;      // a command that settles that folder
    } const cases[] = {
        {"grid squares", "fileset quadr D V D/DATEN/VBASISAV.DBF", "D/DATEN", "~kvVBASISAV.KVJ",
         "fileset quadr D V D/DATEN/VBASISAV.DBF"},
        {"restore", "fileset restore D V B/VBASISAV.DBF", "D/DATEN", "~kvVBASISAV.KVJ", "fileset quadr D V D/DATEN/VBASISAV.DBF"},
        {"backup", "fileset backup D V D/DATEN/VBASISAV.DBF C/VBASISAV.DBF", "C", "~kvVBASISAV.KVJ",
         "fileset backup D V D/DATEN/VBASISAV.DBF C/VBASISAV.DBF"},
        {"deletion", "fileset delete D V D/DATEN/VBASISAV.DBF", "D/DATEN", "~kvVBASISAV.KVJ", "fileset restore D V B/VBASISAV.DBF"},
        {"duplicate removal", "fileset dedup D V D/DATEN/VBASISAV.DBF", "D/DATEN", "~kvVBASISAV.KVJ",
         "fileset quadr D V D/DATEN/VBASISAV.DBF"},
        {"red-list update", "fileset rlupdate D V D/DATEN/VBASISAV.DBF", "D/DATEN", "~kvVBASISAV.KVJ",
         "fileset quadr D V D/DATEN/VBASISAV.DBF"},
        {"meridian conversion", "fileset meridian D V 4 D/DATEN/VBASISAV.DBF VKONV", "D/DATEN", "~kvVKONV_AV.KVJ",
         "fileset quadr D V D/DATEN/VBASISAV.DBF"},
        {"export", "fileset export D V D/DATEN/VBASISAV.DBF X/VEXPORAV.DBF", "X", "~kvVEXPORAV.KVJ",
         "fileset export D V D/DATEN/VBASISAV.DBF X/VEXPOBAV.DBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(lay_out(false));
        fs::create_directories(root() / "C");
        fs::create_directories(root() / "X");
        const fs::path journal = root() / c.folder / c.journal;
        auto r = kvtool(c.args, std::string("KORVAN_IOFAULT=remove:1:") + c.journal);
        // The export's line writes the box's line breaks as "\r\n".
        for (std::size_t at = r.out.find("\\r\\n"); at != std::string::npos; at = r.out.find("\\r\\n", at))
            r.out.replace(at, 4, "\r\n");
        EXPECT_NE(r.out.find("exit=1"), std::string::npos) << r.out;
        // Named as the command names its folder (a backup's target whole).
        const std::size_t at = r.out.find("Die Notiz des Vorgangs konnte nicht entfernt werden; sie liegt unter\r\n");
        EXPECT_NE(at, std::string::npos) << r.out;
        EXPECT_NE(r.out.find((fs::path(c.folder) / c.journal).string() + "\r\n", at), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(kv::cp1252_to_utf8(kv::oscode_text(1117))), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("abgebrochen"), std::string::npos) << r.out;
        EXPECT_TRUE(fs::exists(journal));
        const auto next = kvtool(c.next);
        EXPECT_NE(next.out.find("exit=0"), std::string::npos) << next.out;
        EXPECT_EQ(next.out.find("abgebrochen"), std::string::npos) << next.out;
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_EQ(work_files_in(root() / c.folder), std::vector<std::string>{});
    }
}

// A deletion cut off, then a file put under the name of one laid aside, or
// in the place of one not yet laid aside, that is not the one the deletion
// noted: the settling moves and removes nothing, says where and why, and
// keeps its journal; with the noted file back, the next settling finishes
// the deletion.
TEST_F(SetCommands, ADeletionIsFinishedOnlyOverItsOwnFiles) {
    struct Case {
        const char* file;   // in D/DATEN, changed after the kill
        const char* said;
    } const cases[] = {
        {"~kvaltVBASISNK.DBF", "Dort liegt eine andere Datei als die beiseitegelegte."},
        {"VBASISAD.DBF", "Dort liegt eine andere Datei als die, die gel\xF6scht werden sollte."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_NO_FATAL_FAILURE(lay_out(false));
        // Killed after the journal's move and those of the find table and the nest table.
        const auto killed = kvtool("fileset delete D V D/DATEN/VBASISAV.DBF", "KORVAN_IOKILL=rename:3");
        ASSERT_NE(killed.out.find("exit=137"), std::string::npos) << killed.out;
        const fs::path changed = D("DATEN") / c.file;
        ASSERT_TRUE(fs::exists(changed));
        const std::string noted = read_file(changed);
        write_file(changed, "another file");
        const Files before = folder_contents(root());
        auto settled = kv::settle_replacements(D("DATEN"));
        ASSERT_EQ(settled.size(), 1u);
        EXPECT_FALSE(settled[0].put_right);
        EXPECT_NE(settled[0].text.find("nicht zu Ende gel\xF6scht, und das konnte nicht nachgeholt werden:\r\n" +
                                       kv::utf8_to_cp1252(changed.string()) + "\r\n" + c.said),
                  std::string::npos)
            << settled[0].text;
        EXPECT_TRUE(folder_contents(root()) == before);
        write_file(changed, noted);
        settled = kv::settle_replacements(D("DATEN"));
        ASSERT_EQ(settled.size(), 1u);
        EXPECT_TRUE(settled[0].put_right) << settled[0].text;
        for (const auto& [name, bytes] : folder_contents(D("DATEN")))
            EXPECT_EQ(name.rfind("VBASIS", 0), std::string::npos) << name;
        EXPECT_EQ(work_files_in(D("DATEN")), std::vector<std::string>{});
    }
}

// A restore of the set from the backup stands after one of its moves (in
// another process) while each command of these is started on the set: the
// command is refused with a box that says another command replaces the
// files, ends with 1, and touches no file; the restore then goes through
// and gives the backup whole.
TEST_F(SetCommands, ACommandOnASetAnotherCommandReplacesIsRefused) {
    const char* const commands[] = {
        "fileset quadr D V D/DATEN/VBASISAV.DBF",
        "fileset dedup D V D/DATEN/VBASISAV.DBF",
        "fileset delete D V D/DATEN/VBASISAV.DBF",
        "fileset export D V D/DATEN/VBASISAV.DBF B/VEXPORAV.DBF",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        ASSERT_NO_FATAL_FAILURE(lay_out(true));
        kvtest::HeldCommand restore(root(), "'" + std::string(KV_KVTOOL) + "' fileset restore D V B/VBASISAV.DBF 2>&1",
                                    "rename:2:VBASISAV.DBF", root() / "held");
        ASSERT_TRUE(restore.held()) << restore.finish().out;
        Files during = folder_contents(root());
        during.erase("held");
        const auto r = kvtool(command);
        EXPECT_NE(r.out.find("exit=1"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("werden gerade von einem anderen Vorgang ersetzt."), std::string::npos) << r.out;
        Files after = folder_contents(root());
        after.erase("held");
        EXPECT_TRUE(after == during) << differing(during, after);
        const kvtest::RunResult& through = restore.finish();
        EXPECT_EQ(through.exit_code, 0) << through.out;
        for (const char* k : kvtest::kBirdsSet)
            EXPECT_TRUE(read_file(D("DATEN/VBASIS") += k) == read_file(B("VBASIS") += k)) << k;
    }
}

// What commands cut off on the way leave beside their places ("NAME.~<process
// number>": a file written aside, an index being built, a read-only file
// being removed) goes at the next settling of the folder and of the index
// folder beside it; one a handle still holds, or whose process still runs, stays.
TEST_F(SetCommands, PartFilesOfCutOffCommandsGoAtTheNextSettling) {
    const std::string gone_process = ".~999999999";   // above any process number the system gives
    const std::string live_process = ".~" + std::to_string(::getppid());
    struct Case {
        const char* what;
        std::string file;
        bool read_only, held, stays;
    } const cases[] = {
        {"a read-only table being removed", "DATEN/VBASISAV.DBF" + gone_process, true, false, false},
        {"an old file aside being removed", "DATEN/~kvaltVBASISAV.DBF" + gone_process, false, false, false},
        {"the duplicate removal's work index", "INDEX/Abgleich.cdx" + gone_process, false, false, false},
        {"an index being built", "INDEX/VBASISAV.CDX" + gone_process, false, false, false},
        {"held by a handle", "INDEX/VBASISNK.CDX" + gone_process, false, true, true},
        {"of a process that runs", "DATEN/VBASISAD.DBF" + live_process, false, false, true},
    };
    std::vector<std::optional<HeldOpen>> held(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        write_file(D(c.file), "left by a command cut off");
        if (c.read_only) fs::permissions(D(c.file), fs::perms::owner_read | fs::perms::group_read);
        if (c.held) held[i].emplace(D(c.file));
    }
    EXPECT_EQ(kv::settle_replacements(D("DATEN")).size(), 0u);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(D(c.file)), c.stays) << c.what;
    for (auto& h : held) h.reset();
    fs::remove(D(cases[std::size(cases) - 2].file));
    fs::remove(D(cases[std::size(cases) - 1].file));
    // The set itself is untouched.
    for (const char* k : kvtest::kBirdsSet) EXPECT_TRUE(fs::exists(D("DATEN/VBASIS") += k)) << k;
}

} // namespace
