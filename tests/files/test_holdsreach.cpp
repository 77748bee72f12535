// A command's hold on a set reaches every user and every folder it reads:
// a member who may only read the set's folder holds it all the same, a
// restore holds the backup it reads, a dead hold another user cannot
// remove stops nothing; the sweep of leftovers takes only the program's
// files; a refusal says what the other command does. The commands run as
// kvtool in other processes, some as other users of one group; one stands
// at a file step (the engine's KORVAN_IOHOLD) while the other is started.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "birdsset.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/oserror.h"
#include "support/asuser.h"
#include "support/heldcommand.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::folder_contents;
using kvtest::read_file;
using kvtest::shell_quote;
using Files = std::map<std::string, std::string>;

const gid_t kTeam = 47140;
const uid_t kAnna = 47141, kBernd = 47142;

const std::string kReading = "werden gerade von einem anderen Vorgang gelesen.";
const std::string kReplacing = "werden gerade von einem anderen Vorgang ersetzt.";
const std::string kDeleting = "werden gerade von einem anderen Vorgang gel\xC3\xB6scht.";

// Waits for a state another process brings about; false when it did not
// come (bounded, so that a hang fails in the test's own check).
template <class State>
bool reached(State there) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!there()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class HoldsReach : public kvtest::BirdsSetSuite {
protected:
    void SetUp() override {
        BirdsSetSuite::SetUp();
        ASSERT_NO_FATAL_FAILURE(fresh());
    }
    void fresh() {
        ASSERT_NO_FATAL_FAILURE(lay_out_with({"E", "X", "W"}));
        // The flags of held commands, whoever runs them.
        fs::permissions(root() / "W", fs::perms::all);
    }
    // Tests that act as other users.
    bool users_reach() {
        if (::geteuid() != 0) return false;
        for (const uid_t user : {kAnna, kBernd})
            if (!kvtest::unreachable_for(user, {static_cast<gid_t>(user), kTeam}, root(),
                                         {{KV_KVTOOL, X_OK}, {fs::absolute(root()), R_OK | X_OK}})
                     .empty())
                return false;
        return true;
    }
    // kvtool's command line, run as the user given (0: as the test).
    static std::string line(const std::string& args, uid_t user = 0) {
        const std::string as = user == 0 ? std::string()
                                         : "setpriv --reuid=" + std::to_string(user) + " --regid=" + std::to_string(user) +
                                               " --groups=" + std::to_string(user) + "," + std::to_string(kTeam) + " ";
        return as + "'" + std::string(KV_KVTOOL) + "' " + args + " 2>&1";
    }
    kvtest::RunResult kvtool(const std::string& args, uid_t user = 0, const std::string& env = {}) {
        return kvtest::run("cd " + shell_quote(root()) + " && umask 002 && " + env + " " + line(args, user));
    }
    fs::path flag() const { return root() / "W" / "held"; }
    bool empty_set(const Files& f) const {
        for (const auto& [k, bytes] : f)
            if (!bytes.empty()) return false;
        return true;
    }
    static void own(const fs::path& p, uid_t user, gid_t group) { ASSERT_EQ(::chown(p.c_str(), user, group), 0) << p; }
};

// A member who may only read DATEN (the owner's, mode 755) backs the set up
// into a folder of its own while the owner restores it, one of the two
// standing at a step while the other starts: the one started is refused
// with the box that says what the other does, and the backup holds one
// version of the set, whole.
TEST_F(HoldsReach, AReaderWhoMayOnlyReadTheFolderHoldsTheSet) {
    if (!users_reach()) GTEST_SKIP() << "needs root and users who reach the test's folder";
    const std::string backup = "fileset backup D V D/DATEN/VBASISAV.DBF E/VBASISAV.DBF";
    const std::string restore = "fileset restore D V B/VBASISAV.DBF";
    struct Case {
        const char* what;
        bool backup_first;
    } const cases[] = {{"the backup stands, the restore starts", true}, {"the restore stands, the backup starts", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(fresh());
        own(root() / "E", kBernd, kBernd);
        ASSERT_EQ(fs::status(D("DATEN")).permissions() & fs::perms::others_write, fs::perms::none);
        const Files set_before = set_in(D("DATEN")), backup_set = set_in(B(""));
        {
            kvtest::HeldCommand held(root(), c.backup_first ? line(backup, kBernd) : line(restore),
                                     c.backup_first ? "write:1:~kvVBASISAD.DBF" : "rename:2:VBASISAV.DBF", flag());
            ASSERT_TRUE(held.held()) << held.finish().out;
            const auto second = c.backup_first ? kvtool(restore) : kvtool(backup, kBernd);
            EXPECT_EQ(second.exit_code, 1) << second.out;
            EXPECT_NE(second.out.find(c.backup_first ? kReading : kReplacing), std::string::npos) << second.out;
            const kvtest::RunResult& first = held.finish();
            EXPECT_EQ(first.exit_code, 0) << first.out;
        }
        const Files backed_up = set_in(root() / "E");
        EXPECT_TRUE(c.backup_first ? backed_up == set_before : empty_set(backed_up));
        EXPECT_TRUE(set_in(D("DATEN")) == (c.backup_first ? set_before : backup_set));
    }
}

// Two data folders share one backup folder: a restore of D's set from it
// and a backup of D2's set of the same name into it, one standing while
// the other starts: the one started is refused, and the restored set is
// one version, whole.
TEST_F(HoldsReach, ARestoreHoldsTheBackupItReads) {
    const std::string backup = "fileset backup D2 V D2/DATEN/VBASISAV.DBF B/VBASISAV.DBF";
    const std::string restore = "fileset restore D V B/VBASISAV.DBF";
    for (const bool restore_first : {true, false}) {
        SCOPED_TRACE(restore_first ? "the restore stands" : "the backup stands");
        ASSERT_NO_FATAL_FAILURE(fresh());
        fs::copy(D(""), root() / "D2", fs::copy_options::recursive);
        // D2's set differs from both D's and the backup in every file.
        for (const char* k : kvtest::kBirdsSet) {
            const fs::path p = root() / "D2" / "DATEN" / (std::string("VBASIS") + k);
            kvtest::write_file(p, read_file(p) + "\x1a\x1a");
        }
        const Files set_before = set_in(D("DATEN")), old_backup = set_in(B("")),
                    other = set_in(root() / "D2" / "DATEN");
        {
            kvtest::HeldCommand held(root(), restore_first ? line(restore) : line(backup), "write:1:~kvVBASISAD.DBF",
                                     flag());
            ASSERT_TRUE(held.held()) << held.finish().out;
            const auto second = kvtool(restore_first ? backup : restore);
            EXPECT_EQ(second.exit_code, 1) << second.out;
            EXPECT_NE(second.out.find(restore_first ? kReading : kReplacing), std::string::npos) << second.out;
            const kvtest::RunResult& first = held.finish();
            EXPECT_EQ(first.exit_code, 0) << first.out;
        }
        const Files restored = set_in(D("DATEN"));
        EXPECT_TRUE(restored == (restore_first ? old_backup : set_before));
        EXPECT_TRUE(set_in(B("")) == (restore_first ? old_backup : other));
        EXPECT_EQ(named(B(""), "~kv"), std::vector<std::string>{});
    }
}

// Another user's backup killed in DATEN with the sticky bit (each user may
// remove only their own files) leaves its hold, which nobody else may
// remove: each reading command of another member then goes through, and
// says where the hold lies.
TEST_F(HoldsReach, ADeadHoldOfAnotherUserInAStickyFolderStopsNothing) {
    if (!users_reach()) GTEST_SKIP() << "needs root and users who reach the test's folder";
    struct Case {
        const char* what;
        const char* args;
    } const cases[] = {
        {"backup", "fileset backup D V D/DATEN/VBASISAV.DBF E/VBASISAV.DBF"},
        {"export", "fileset export D V D/DATEN/VBASISAV.DBF X/VEXPORAV.DBF"},
        {"meridian conversion", "fileset meridian D V 4 D/DATEN/VBASISAV.DBF VKONV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(fresh());
        fs::create_directories(root() / "EA");
        // The data folder a team's, as such folders are set up: every file anna's, the group may write.
        for (const auto& e : fs::recursive_directory_iterator(D(""))) {
            ASSERT_NO_FATAL_FAILURE(own(e.path(), kAnna, kTeam));
            fs::permissions(e.path(), fs::perms::group_read | fs::perms::group_write, fs::perm_options::add);
        }
        for (const char* f : {"D", "D/DATEN", "D/INDEX", "EA"}) {
            ASSERT_NO_FATAL_FAILURE(own(root() / f, kAnna, kTeam));
            fs::permissions(root() / f, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                            fs::perms::others_exec | fs::perms::set_gid);
        }
        for (const char* f : {"E", "X"}) ASSERT_NO_FATAL_FAILURE(own(root() / f, kBernd, kBernd));
        fs::permissions(D("DATEN"), fs::perms::sticky_bit, fs::perm_options::add);
        const auto killed = kvtool("fileset backup D V D/DATEN/VBASISAV.DBF EA/VBASISAV.DBF", kAnna,
                                   "KORVAN_IOKILL=write:1:~kvVBASISAD.DBF");
        ASSERT_EQ(killed.exit_code, 137) << killed.out;
        ASSERT_EQ(named(D("DATEN"), "~kv"), std::vector<std::string>{"~kv0VBASISAV.KVJ"});
        const auto r = kvtool(c.args, kBernd);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find("~kv0VBASISAV.KVJ"), std::string::npos) << r.out;
        // Only the dead hold is left.
        EXPECT_EQ(named(D("DATEN"), "~kv"), std::vector<std::string>{"~kv0VBASISAV.KVJ"});
    }
}

// Files of the user named like leftovers (an hour old, in every folder a
// restore touches) stay; the program's own leftovers there go.
TEST_F(HoldsReach, TheSweepTakesOnlyTheProgramsLeftovers) {
    struct Case {
        const char* file;
        bool programs;
    } const cases[] = {
        {"D/DATEN/Notizen.txt.~2024", false}, {"B/Brief.doc.~1", false},
        {"D/INDEX/Liste.xls.~77", false},     {"D/DATEN/VBASISAV.txt.~3", false},
        {"D/DATEN/VBASISAV.DBF.~999999", true}, {"D/INDEX/Abgleich.cdx.~999998", true},
        {"B/VBASISAD.DBF.~999997", true},     {"D/DATEN/VBASISAV.FPT.~999996", true},
        // A search's temporary order and the build of it.
        {"D/INDEX/zieladr.CDX.~999995", true}, {"D/INDEX/zielli.CDX.~999994.~999994", true},
        {"D/INDEX/Liste.xls.~5.~5", false},
    };
    for (const Case& c : cases) {
        kvtest::write_file(root() / c.file, "x");
        fs::last_write_time(root() / c.file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    const auto r = kvtool("fileset restore D V B/VBASISAV.DBF");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    for (const Case& c : cases) EXPECT_EQ(fs::exists(root() / c.file), !c.programs) << c.file;
}

// The refusal says what the command at work does: a backup reads the
// set, a restore replaces it, a deletion deletes it.
TEST_F(HoldsReach, TheRefusalSaysWhatTheOtherCommandDoes) {
    struct Case {
        const char* what;
        const char* args;
        const char* step;
        const std::string& said;
    } const cases[] = {
        {"backup", "fileset backup D V D/DATEN/VBASISAV.DBF E/VBASISAV.DBF", "write:1:~kvVBASISAD.DBF", kReading},
        {"restore", "fileset restore D V B/VBASISAV.DBF", "rename:2:VBASISAV.DBF", kReplacing},
        {"deletion", "fileset delete D V D/DATEN/VBASISAV.DBF", "rename:1:VBASISAV.DBF", kDeleting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(fresh());
        kvtest::HeldCommand held(root(), line(c.args), c.step, flag());
        ASSERT_TRUE(held.held()) << held.finish().out;
        const auto r = kvtool("fileset backup D V D/DATEN/VBASISAV.DBF X/VBASISAV.DBF");
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.out.find("Die Dateien VBASIS* in\r\nD/DATEN\r\n" + c.said +
                             "\r\nBitte versuchen Sie es erneut, wenn er beendet ist."),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(held.finish().exit_code, 0);
    }
}

// A restore whose source file vanishes on the way names that file, where
// it was, as the one not found; the set stays as it was.
TEST_F(HoldsReach, ARestoreWhoseSourceVanishedNamesTheSource) {
    const Files before = set_in(D("DATEN"));
    kvtest::HeldCommand held(root(), line("fileset restore D V B/VBASISAV.DBF"), "write:1:~kvVBASISAD.DBF", flag());
    ASSERT_TRUE(held.held()) << held.finish().out;
    fs::remove(B("VBASISLI.DBF"));
    const kvtest::RunResult& r = held.finish();
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("Die Datei VBASISLI.DBF konnte nicht kopiert werden!\r\nB/VBASISLI.DBF\r\n" +
                         kv::cp1252_to_utf8(kv::oscode_text(kv::OS_FILE_NOT_FOUND))),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(set_in(D("DATEN")) == before);
}

// A file under an aside name of a set that no journal notes (left where
// it could not be removed) is named, where it lies, by the next command
// there, which goes on; the file stays.
TEST_F(HoldsReach, AStrayAsideFileIsNamed) {
    kvtest::write_file(D("DATEN/~kvaltVBASISAV.DBF"), "alt");
    const auto r = kvtool("fileset backup D V D/DATEN/VBASISAV.DBF E/VBASISAV.DBF");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("~kvaltVBASISAV.DBF"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(D("DATEN/~kvaltVBASISAV.DBF")));
}

// A restore stands while it looks for others (its journal just named): a
// backup started meanwhile waits for it and says so in a line, then is
// refused once the restore goes on.
TEST_F(HoldsReach, AWaitForACommandStillLookingIsSaid) {
    kvtest::HeldCommand restore(root(), line("fileset restore D V B/VBASISAV.DBF"), "rename:1:~kvVBASISAV.KVJ", flag());
    ASSERT_TRUE(restore.held()) << restore.finish().out;
    const fs::path out = root() / "W" / "out", rc = root() / "W" / "rc";
    kvtest::run("cd " + shell_quote(root()) + " && ( (" + line("fileset backup D V D/DATEN/VBASISAV.DBF E/VBASISAV.DBF") +
                ") > W/out; echo $? > W/rc.part; mv W/rc.part W/rc) >/dev/null 2>&1 &");
    const std::string waiting = "Es wird auf einen anderen Vorgang an den Dateien VBASIS* in D/DATEN gewartet";
    EXPECT_TRUE(reached([&] { return fs::exists(out) && read_file(out).find(waiting) != std::string::npos; }));
    EXPECT_NE(read_file(out).find(waiting), std::string::npos) << read_file(out);
    EXPECT_EQ(restore.finish().exit_code, 0);
    ASSERT_TRUE(reached([&] { return fs::exists(rc); }));
    EXPECT_EQ(read_file(rc), "1\n");
    EXPECT_NE(read_file(out).find(kReplacing), std::string::npos) << read_file(out);
}

} // namespace
