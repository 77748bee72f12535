// A set in a folder that a group shares: what a command writes there stays
// the group's, whoever of the group ran it, so that every member can go on
// working with the set and put right what another member's command left cut
// off; the list of folders beside the settings keeps every member's lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "birdsset.h"
#include "data/stagedfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/usual.h"
#include "platform/xbase/dbftable.h"
#include "support/asuser.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using kv::operator""_cp;
using kvtest::folder_contents;
using kvtest::read_file;
using kvtest::shell_quote;
using Contents = std::map<std::string, std::string>;

const auto& kSet = kvtest::kBirdsSet;
const gid_t kTeam = 47120;
const uid_t kAnna = 47121, kBernd = 47122;

struct stat stat_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

// The birds' set and its backup in a folder of the group kTeam, as such
// folders are set up (new files take the folder's group), every file anna's.
class GroupFolder : public kvtest::BirdsSetSuite {
protected:
    void SetUp() override {
        BirdsSetSuite::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users of one group";
        ASSERT_NO_FATAL_FAILURE(lay_out(true));
        for (const uid_t user : {kAnna, kBernd}) {
            // The commands name the folder by its whole path too: every folder above it must let them through.
            const std::string why =
                kvtest::unreachable_for(user, groups(user), root(), {{KV_KVTOOL, X_OK}, {fs::absolute(root()), R_OK | X_OK}});
            if (!why.empty()) GTEST_SKIP() << why;
        }
        share();
        // The settings' folder of the group, outside the folders compared:
        // kvtool notes there the folders it replaces files in, as the program does.
        ASSERT_EQ(::chown(home.path().c_str(), kAnna, kTeam), 0);
        fs::permissions(home.path(), fs::perms::group_all | fs::perms::set_gid, fs::perm_options::add);
    }
    void fresh() {
        ASSERT_NO_FATAL_FAILURE(lay_out(true));
        share();
    }
    void share() {
        const auto make_shared = [](const fs::path& p, bool folder) {
            ASSERT_EQ(::chown(p.c_str(), kAnna, kTeam), 0);
            fs::permissions(p,
                            fs::perms::group_read | fs::perms::group_write |
                                (folder ? fs::perms::set_gid | fs::perms::group_exec : fs::perms::none),
                            fs::perm_options::add);
        };
        for (const auto& e : fs::recursive_directory_iterator(root())) make_shared(e.path(), e.is_directory());
        make_shared(root(), true);
    }
    static std::vector<gid_t> groups(uid_t user) { return {static_cast<gid_t>(user), kTeam}; }
    // Work done as a member of the group, in the test's folder.
    int as(uid_t user, const std::function<int()>& work) { return kvtest::as_user(user, groups(user), root(), work); }
    // kvtool run by anna with the user's mask most systems give (group and others may only read).
    // What it said is shown where it ends other than well.
    int anna_runs(const std::string& env, const std::string& args) {
        const kvtest::RunResult r = kvtest::run_as_user(
            kAnna, groups(kAnna), root(),
            "umask 022; KORVAN_HOME=" + shell_quote(home.path()) + " " + env + " '" + KV_KVTOOL + "' " + args);
        if (r.exit_code != 0 && r.exit_code != 128 + SIGKILL) std::cout << "kvtool " << args << " ended with " << r.exit_code << ":\n" << r.out << '\n';
        return r.exit_code;
    }
    bool set_is_backup() {
        for (const char* k : kSet)
            if (read_file(D("DATEN/VBASIS") += k) != read_file(B("VBASIS") += k)) return false;
        return true;
    }
    // Bernd adds a find to the set's find table.
    int bernd_saves_a_find() {
        return as(kBernd, [] {
            kv::xbase::DbfTable t;
            const bool ok = t.open("D/DATEN/VBASISAV.DBF") && t.append() &&
                            t.put(t.field_index("ORTSNAME"), kv::Usual("Mölln"_cp)) && t.commit();
            t.close();
            return ok ? 0 : 1;
        });
    }
    bool last_find_is_bernds() {
        kv::xbase::DbfTable t;
        if (!t.open(D("DATEN/VBASISAV.DBF")) || !t.go_bottom()) return false;
        const kv::Usual v = t.get(t.field_index("ORTSNAME"));
        return v.is_string() && v.str().rfind("Mölln"_cp, 0) == 0;
    }
    std::vector<std::string> work_files() {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root()))
            if (e.path().filename().string().rfind("~kv", 0) == 0) out.push_back(e.path().string());
        return out;
    }
    kvtest::TempDir home;
};

// Anna, whose files are made readable only for the group, restores the set,
// backs it up into an empty folder of the group and builds the indexes anew:
// the restored files keep the access of the files they replace, the new ones
// get the folder's group access; bernd then saves a find in the restored set.
TEST_F(GroupFolder, FilesACommandWritesStayWritableForTheGroup) {
    fs::create_directory(root() / "S");
    share();
    ASSERT_EQ(anna_runs("", "fileset restore D V B/VBASISAV.DBF"), 0);
    ASSERT_EQ(anna_runs("", "fileset backup D V D/DATEN/VBASISAV.DBF S/VBASISAV.DBF"), 0);
    ASSERT_EQ(anna_runs("", "fileset reorg D"), 0);
    EXPECT_TRUE(set_is_backup());
    std::vector<fs::path> files;
    for (const fs::path& dir : {D("DATEN"), root() / "S"})
        for (const char* k : kSet) files.push_back(dir / (std::string("VBASIS") + k));
    for (const auto& e : fs::directory_iterator(D("INDEX"))) files.push_back(e.path());
    ASSERT_GT(files.size(), 10u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const struct stat st = stat_of(file);
        EXPECT_EQ(st.st_gid, kTeam);
        EXPECT_EQ(st.st_mode & 060, 060u);
    }
    EXPECT_EQ(bernd_saves_a_find(), 0);
    EXPECT_TRUE(last_find_is_bernds());
}

// A restore of anna's killed after each of its moves, with her files as the
// program makes them and with every file of the set one the group may only
// read (as made by an older program): bernd settles it, taking away anna's
// copies, and the set is the old one or the backup, whole; with the files
// as made he then saves a find in it.
TEST_F(GroupFolder, AnotherMemberSettlesARestoreCutOffAtEachMove) {
    for (const bool group_writes : {true, false}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(group_writes ? "files as made" : "files the group may only read") +
                         ", killed after move " + std::to_string(n));
            ASSERT_LT(n, 30);
            fresh();
            const Contents before = folder_contents(root());
            const int rc = anna_runs("KORVAN_IOKILL=rename:" + std::to_string(n), "fileset restore D V B/VBASISAV.DBF");
            if (rc != 137) {
                EXPECT_EQ(rc, 0);
                break;
            }
            if (!group_writes)
                for (const auto& e : fs::recursive_directory_iterator(root()))
                    if (e.is_regular_file() && e.path().extension() != ".KVJ")
                        fs::permissions(e.path(), fs::perms::group_write, fs::perm_options::remove);
            const int settled = as(kBernd, [] {
                const auto said = kv::settle_replacements("D/DATEN");
                if (said.size() == 1) kvtest::write_file("said.txt", said[0].text);
                return said.size() == 1 && said[0].put_right ? 0 : 1;
            });
            EXPECT_EQ(settled, 0) << (fs::exists(root() / "said.txt") ? read_file(root() / "said.txt") : "");
            fs::remove(root() / "said.txt");
            EXPECT_EQ(work_files(), std::vector<std::string>{});
            EXPECT_TRUE(folder_contents(root()) == before || set_is_backup());
            if (group_writes) {
                EXPECT_EQ(bernd_saves_a_find(), 0);
                EXPECT_TRUE(last_find_is_bernds());
            }
        }
    }
}

// A file bernd may not lay aside (the folder lets only a file's owner move
// it): the box names whose the file is, and nothing is replaced.
TEST_F(GroupFolder, ABoxAboutAFileTheUserMayNotMoveNamesItsOwner) {
    ASSERT_EQ(::chown(D("DATEN/VBASISAV.DBF").c_str(), 0, kTeam), 0);
    fs::permissions(D("DATEN"), fs::perms::sticky_bit, fs::perm_options::add);
    const Contents before = folder_contents(root());
    const int rc = as(kBernd, [] {
        std::vector<kv::StagedFiles::Copy> copies;
        for (const char* k : kSet) copies.push_back({fs::path("B") / (std::string("VBASIS") + k), fs::path("D/DATEN") / (std::string("VBASIS") + k)});
        kv::StagedFiles staged(copies, {});
        if (!staged.stage()) return 2;
        if (staged.place()) return 3;
        kvtest::write_file("said.txt", staged.failure_text());
        return 0;
    });
    ASSERT_EQ(rc, 0);
    const std::string said = read_file(root() / "said.txt");
    fs::remove(root() / "said.txt");
    EXPECT_NE(said.find("Zugriff verweigert (die Datei gehört dem Benutzer root)"_cp), std::string::npos) << said;
    EXPECT_TRUE(folder_contents(root()) == before);
}

// The list of folders where replacements were begun, beside the settings.
class ReplacementList : public kvtest::BirdsSetSuite {
protected:
    void SetUp() override {
        BirdsSetSuite::SetUp();
        ASSERT_NO_FATAL_FAILURE(lay_out(true));
        fs::create_directory(home());
        // A folder the group may write: the list is the group's.
        fs::permissions(home(), fs::perms::group_write, fs::perm_options::add);
    }
    void TearDown() override { kv::set_replacement_list({}); }
    fs::path home() const { return root() / "H"; }
    fs::path list() const { return home() / "KVERSETZ.LST"; }
    // A backup into folder K<n> by kvtool, with the environment given, of a
    // copy of the set in S<n> (two backups of one set exclude each other).
    std::string backup(int n, const std::string& env) const {
        const std::string k = std::to_string(n);
        fs::create_directories(root() / ("K" + k));
        if (!fs::exists(root() / ("S" + k))) {
            fs::create_directories(root() / ("S" + k));
            for (const auto& e : fs::directory_iterator(root() / "D" / "DATEN"))
                if (e.path().filename().string().rfind("VBASIS", 0) == 0)
                    fs::copy_file(e.path(), root() / ("S" + k) / e.path().filename());
        }
        return "KORVAN_HOME=H " + env + " '" + KV_KVTOOL + "' fileset backup D V S" + k + "/VBASISAV.DBF K" + k +
               "/VBASISAV.DBF >/dev/null 2>&1";
    }
    std::vector<fs::path> listed() const {
        kv::set_replacement_list(list());
        std::vector<fs::path> out = kv::listed_replacement_folders();
        for (fs::path& p : out) p = fs::canonical(p);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> part_files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(home()))
            if (e.path().filename().string().rfind("KVERSETZ.LST.~", 0) == 0) out.push_back(e.path().filename().string());
        return out;
    }
};

// Eight backups into eight folders started together, each killed once its
// journal is in place, many rounds: the list holds all eight folders, and
// is the group's.
TEST_F(ReplacementList, CommandsNotingFoldersAtOnceKeepEveryLine) {
    constexpr int kAtOnce = 8;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(list());
        std::string command = "cd " + shell_quote(root()) + " || exit 1; umask 022;";
        for (int n = 1; n <= kAtOnce; ++n) {
            fs::remove_all(root() / ("K" + std::to_string(n)));
            command += " (" + backup(n, "KORVAN_IOKILL=rename:1") + ") &";
        }
        ASSERT_EQ(kvtest::run(command + " wait").exit_code, 0);
        std::vector<fs::path> want;
        for (int n = 1; n <= kAtOnce; ++n) want.push_back(fs::canonical(root() / ("K" + std::to_string(n))));
        std::sort(want.begin(), want.end());
        EXPECT_EQ(listed(), want);
        EXPECT_EQ(stat_of(list()).st_mode & 060, 060u);
        EXPECT_EQ(part_files(), std::vector<std::string>{});
    }
}

// A command killed at each step of writing the list: a part file it left is
// gone after the next write, a command's noting its folder (which the list
// then holds) or the next start's pruning (which removes the list: no folder
// of it holds a journal).
TEST_F(ReplacementList, AKillWhileWritingLeavesNoPartFileAfterTheNextWrite) {
    struct Case {
        const char* step;
        bool part_left;
    };
    const Case cases[] = {{"open", true}, {"half", true}, {"written", true}, {"synced", true}, {"renamed", false}};
    for (const bool pruned : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.step) + (pruned ? ", then pruned" : ", then noted"));
            fs::remove(list());
            const auto killed = kvtest::run("cd " + shell_quote(root()) + " && " +
                                            backup(1, std::string("KORVAN_WRITEKILL=") + c.step + ":KVERSETZ.LST") +
                                            "; echo \"exit=$?\"");
            ASSERT_NE(killed.out.find("exit=137"), std::string::npos) << killed.out;
            EXPECT_EQ(part_files().size(), c.part_left ? 1u : 0u);
            if (pruned) {
                kv::set_replacement_list(list());
                kv::prune_replacement_list();
                EXPECT_FALSE(fs::exists(list()));
            } else {
                const auto next = kvtest::run("cd " + shell_quote(root()) + " && " + backup(2, "KORVAN_IOKILL=rename:1") +
                                              "; echo \"exit=$?\"");
                ASSERT_NE(next.out.find("exit=137"), std::string::npos) << next.out;
                const std::vector<fs::path> folders = listed();
                EXPECT_NE(std::find(folders.begin(), folders.end(), fs::canonical(root() / "K2")), folders.end());
            }
            EXPECT_EQ(part_files(), std::vector<std::string>{});
        }
}

} // namespace
