// The journal of a replacement of several files (restore, backup): a
// settling acts only on a whole journal of its own, decides from the files
// themselves what was done, never takes the journal of a command at work,
// and a journal that cannot be used stops only its own set.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/waits.h"

#include "files/filesetkeep.h"
#include "data/stagedfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/oserror.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"
#include "birdsset.h"
#include "support/asuser.h"
#include "support/demosuite.h"
#include "support/heldcommand.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace xb = kv::xbase;
using kvtest::folder_contents;
using kvtest::read_file;
using kvtest::shell_quote;
using Contents = std::map<std::string, std::string>;

const auto& kSet = kvtest::kBirdsSet;

// CRC-32 as zip files have it, to write journals that pass their checksum.
std::string crc_hex(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    char out[9];
    std::snprintf(out, sizeof out, "%08x", static_cast<unsigned>(~c));
    return out;
}

// The folders of birdsset.h, every file of the backup differing from the set's.
class ReplaceJournal : public kvtest::BirdsSetSuite {
protected:
    void SetUp() override {
        BirdsSetSuite::SetUp();
        fresh();
    }
    void fresh() {
        ASSERT_NO_FATAL_FAILURE(lay_out(true));
        boxes.clear();
        io.box = [this](const std::string&, const std::string& text, unsigned) -> unsigned {
            boxes.push_back(text);
            return 6;
        };
    }
    fs::path journal() const { return D("DATEN/~kvVBASISAV.KVJ"); }
    // kvtool's restore of B into D, killed right after its n-th move.
    void restore_killed_at(int n) {
        const auto r = kvtest::run("cd " + shell_quote(root()) + " && KORVAN_IOKILL=rename:" + std::to_string(n) + " '" +
                                   KV_KVTOOL + "' fileset restore D V B/VBASISAV.DBF 2>&1; echo \"exit=$?\"");
        ASSERT_NE(r.out.find("exit=137"), std::string::npos) << r.out;
        ASSERT_TRUE(fs::exists(journal()));
    }
    // The names and lengths of the files in the folders of the set and the backup.
    std::vector<std::string> names_of_set() const {
        std::vector<std::string> out;
        for (const fs::path& dir : {D("DATEN"), D("INDEX"), root() / "B"})
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().filename() != "~kvVBASISAV.KVJ")
                    out.push_back(e.path().string() + " " + std::to_string(e.is_regular_file() ? e.file_size() : 0));
        std::sort(out.begin(), out.end());
        return out;
    }
    bool set_is_old(const Contents& before) {
        return folder_contents(root()) == before;
    }
    bool set_is_backup() {
        for (const char* k : kSet)
            if (read_file(D("DATEN/VBASIS") += k) != read_file(B("VBASIS") += k)) return false;
        return true;
    }

    // A second backup C of the set, every file differing from B's and the set's.
    void make_second_backup() {
        fs::create_directories(root() / "C");
        for (const char* k : kSet) kvtest::write_file(root() / "C" / (std::string("VBASIS") + k), read_file(B("VBASIS") += k) + "\x1a");
    }
    bool set_is(const fs::path& backup) {
        for (const char* k : kSet)
            if (read_file(D("DATEN/VBASIS") += k) != read_file(backup / (std::string("VBASIS") + k))) return false;
        return true;
    }
    // The names beginning with "~kv" in the set's folders (none after a command or a settling).
    std::vector<std::string> work_names() const {
        std::vector<std::string> out;
        for (const fs::path& dir : {D("DATEN"), D("INDEX"), B(""), root() / "C"})
            if (fs::exists(dir))
                for (const auto& e : fs::directory_iterator(dir))
                    if (e.path().filename().string().rfind("~kv", 0) == 0) out.push_back(e.path().string());
        return out;
    }
    // Two kvtool commands started together in the test's folder: "a" and "b",
    // each with its exit code and what it printed.
    std::map<std::string, std::pair<int, std::string>> together(const std::string& a, const std::string& b) {
        const std::string tool = std::string("'") + KV_KVTOOL + "'";
        kvtest::run("cd " + shell_quote(root()) + " || exit 1; (" + tool + " " + a + " >a.out 2>&1; echo $? >a.rc) & (" + tool +
                    " " + b + " >b.out 2>&1; echo $? >b.rc) & wait");
        std::map<std::string, std::pair<int, std::string>> ended;
        for (const std::string who : {"a", "b"}) {
            ended[who] = {std::stoi(read_file(root() / (who + ".rc"))), read_file(root() / (who + ".out"))};
            fs::remove(root() / (who + ".out"));
            fs::remove(root() / (who + ".rc"));
        }
        return ended;
    }
    // The set's files in a folder under a name, as they are.
    std::vector<std::string> set_in(const fs::path& dir, const std::string& stem) const {
        std::vector<std::string> out;
        for (const char* k : kSet) out.push_back(fs::exists(dir / (stem + k)) ? read_file(dir / (stem + k)) : "-");
        return out;
    }
    std::string kvtool_in_root(const std::string& args, const std::string& env = {}) const {
        return "cd " + shell_quote(root()) + " && " + env + " '" + KV_KVTOOL + "' " + args;
    }

    // A shell command run as the user in the test's folder, with its words.
    kvtest::RunResult as_user_run(uid_t uid, gid_t group, const std::string& command) {
        return kvtest::run_as_user(uid, {static_cast<gid_t>(uid), group}, root(), command);
    }

    kv::FilekeepIo io;
    std::vector<std::string> boxes;
};

// The journal of a restore killed after its n-th move, damaged every way
// one can be (each bit flipped, cut at each length, emptied), and with each
// name column given a name it may not hold under a right checksum: the
// settling refuses it, and no file of the folders moves or goes. The whole
// journal then gives the old set back, byte for byte.
TEST_F(ReplaceJournal, ADamagedOrForeignJournalMovesNothing) {
    // 2: the journal in its place and the first index file laid aside;
    // 6: also the backup's find table in its place.
    for (const int kill : {2, 6}) {
        SCOPED_TRACE("killed after move " + std::to_string(kill));
        fresh();
        const Contents before = folder_contents(root());
        restore_killed_at(kill);
        const std::string whole = read_file(journal());
        Contents left = folder_contents(root());
        left.erase("D/DATEN/~kvVBASISAV.KVJ");
        const std::vector<std::string> names = names_of_set();
        std::vector<std::pair<std::string, std::string>> damaged;
        // One bit of each byte, the bit going round.
        for (std::size_t i = 0; i < whole.size(); ++i) {
            std::string d = whole;
            d[i] = static_cast<char>(d[i] ^ (1 << (i % 8)));
            damaged.emplace_back("bit " + std::to_string(i % 8) + " of byte " + std::to_string(i), d);
        }
        for (std::size_t n = 0; n < whole.size(); ++n) {
            // Cut within the last line: a step being noted, the one before it holds.
            damaged.emplace_back("cut at " + std::to_string(n), whole.substr(0, n));
        }
        // The first part rewritten with a right checksum: each name column given another name.
        const std::size_t end = whole.find("\n.\t") + 1;
        const std::string head = whole.substr(0, end), steps = whole.substr(whole.find('\n', end) + 1);
        const std::array<std::pair<const char*, const char*>, 8> foreign = {{
            {"~kvVBASISAV.DBF", "VBASISAV.DBF"},          // a live table as the work copy
            {"~kvVBASISAV.DBF", "~kvVBASISAD.DBF"},       // another file's work copy
            {"~kvaltVBASISAV.DBF", "../DATEN/VBASISAV.DBF"},
            {"~kvaltVBASISAV.DBF", "~kvaltVBASISAD.DBF"},
            {"VBASISLI.DBF\t", "/etc/hostname\t"},          // an absolute path as a place
            {"VBASISLI.DBF\t", "../../VBASISLI.DBF\t"},
            {"../INDEX/VBASISAV.CDX\t", "../KARTEN/VBASISAV.CDX\t"},
            {"~kvVBASISAD.DBF", "~kv2VBASISAD.DBF"},      // a number the journal does not have
        }};
        for (const auto& [from, to] : foreign) {
            std::string h = head;
            const std::size_t at = h.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            h.replace(at, std::string(from).size(), to);
            const std::size_t dot = h.rfind(".\t");
            h = h.substr(0, dot);
            h += ".\t" + crc_hex(h) + "\n";
            damaged.emplace_back(std::string("named ") + to, h + steps);
        }
        for (const auto& [what, bytes] : damaged) {
            SCOPED_TRACE(what);
            kvtest::write_file(journal(), bytes);
            const auto settled = kv::settle_replacements(D("DATEN"));
            ASSERT_EQ(settled.size(), 1u);
            ASSERT_FALSE(settled[0].put_right) << settled[0].text;
            EXPECT_NE(std::find(settled[0].sets.begin(), settled[0].sets.end(), "VBASIS"), settled[0].sets.end());
            // A settling moves or removes files: their names show it.
            ASSERT_EQ(names_of_set(), names);
        }
        Contents now = folder_contents(root());
        now.erase("D/DATEN/~kvVBASISAV.KVJ");
        EXPECT_TRUE(now == left);
        // The box of one: the journal, and where each file lies, in the user's words.
        kvtest::write_file(journal(), whole.substr(0, whole.size() / 2));
        const auto settled = kv::settle_replacements(D("DATEN"));
        ASSERT_EQ(settled.size(), 1u);
        const std::string& text = settled[0].text;
        EXPECT_EQ(text.rfind("Die Notiz ~kvVBASISAV.KVJ eines abgebrochenen Vorgangs in\r\n" +
                             kv::utf8_to_cp1252(D("DATEN").string()) +
                             "\r\nkann nicht verwendet werden. Sie ist nicht vollst\xE4ndig.\r\n"
                             "Die Dateien VBASIS* bleiben, wie sie sind. Beiseite liegen:\r\n",
                             0),
                  0u) << text;
        // One line for each file; the old and the new ones are put back each as a whole.
        EXPECT_NE(text.find("\r\n" + kv::utf8_to_cp1252(D("INDEX/VBASISAV.CDX").string()) +
                            ": die alte Datei liegt unter ~kvaltVBASISAV.CDX\r\n"),
                  std::string::npos) << text;
        if (kill == 6) {
            EXPECT_NE(text.find("\r\nVBASISAD.DBF: die neue Datei liegt unter ~kvVBASISAD.DBF\r\n"), std::string::npos) << text;
        }
        EXPECT_NE(text.find("\r\nBitte legen Sie entweder alle alten oder alle neuen Dateien an ihren Platz und l\xF6schen Sie "
                            "dann die Notiz ~kvVBASISAV.KVJ. Bis dahin werden die Dateien VBASIS* nicht bearbeitet."),
                  std::string::npos) << text;
        // Whole again, it is acted on: the old set, byte for byte.
        kvtest::write_file(journal(), whole);
        const auto right = kv::settle_replacements(D("DATEN"));
        ASSERT_EQ(right.size(), 1u);
        EXPECT_TRUE(right[0].put_right) << right[0].text;
        EXPECT_TRUE(set_is_old(before));
    }
}

// What was done is read from the files: a restore killed once the backup's
// find table had its place, its other copies then removed by hand, gives the
// old set back; killed after its last move, the backup.
TEST_F(ReplaceJournal, WhatIsDoneIsReadFromTheFilesThemselves) {
    const Contents before = folder_contents(root());
    restore_killed_at(6);
    for (const char* k : {"NK.DBF", "AD.DBF", "LI.DBF", "AV.FPT"}) ASSERT_TRUE(fs::remove(D("DATEN/~kvVBASIS") += k)) << k;
    auto settled = kv::settle_replacements(D("DATEN"));
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_TRUE(settled[0].put_right) << settled[0].text;
    EXPECT_NE(settled[0].text.find("Es gelten wieder die alten Dateien"), std::string::npos) << settled[0].text;
    EXPECT_TRUE(set_is_old(before));

    // The last move is the memo file's (three index files and five tables laid aside, five copies placed).
    fresh();
    restore_killed_at(1 + 3 + 5 + 5);
    settled = kv::settle_replacements(D("DATEN"));
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_NE(settled[0].text.find("Es gelten die neuen Dateien."), std::string::npos) << settled[0].text;
    EXPECT_TRUE(set_is_backup());
    for (const auto& [name, bytes] : folder_contents(root())) EXPECT_EQ(name.find("~kv"), std::string::npos) << name;
}

// A journal of the birds' set that cannot be used stops no work on another
// set of the folder: the amphibians' set is backed up without a word; a
// command on the birds' set is refused with the box.
TEST_F(ReplaceJournal, AJournalThatCannotBeUsedStopsOnlyItsOwnSet) {
    restore_killed_at(6);
    const std::string whole = read_file(journal());
    kvtest::write_file(journal(), whole.substr(0, 40));
    fs::create_directories(root() / "L");
    EXPECT_TRUE(kv::backup_fileset(D(""), "L", D("DATEN/LBASISAV.DBF"), root() / "L" / "LBASISAV.DBF", io));
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_TRUE(read_file(root() / "L" / "LBASISAV.DBF") == read_file(D("DATEN/LBASISAV.DBF")));
    EXPECT_TRUE(kv::replacements_settled({D("DATEN")}, nullptr, {"LBASIS"}));
    EXPECT_FALSE(kv::backup_fileset(D(""), "V", D("DATEN/VBASISAV.DBF"), root() / "L" / "VBASISAV.DBF", io));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("~kvVBASISAV.KVJ"), std::string::npos) << boxes[0];
    EXPECT_FALSE(fs::exists(root() / "L" / "VBASISAV.DBF"));
}

// A backup into a folder outside DATEN\ killed at each of its moves: the
// folder is noted beside the settings, and the next start finds it there
// and puts it right: the older backup or the new one, each whole.
TEST_F(ReplaceJournal, ABackupCutOffOutsideIsFoundAtTheNextStart) {
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed after move " + std::to_string(n));
        ASSERT_LT(n, 20);
        fresh();
        const fs::path list = root() / "H" / "KVERSETZ.LST";
        fs::create_directories(root() / "H");
        const Contents older = folder_contents(root() / "B");
        const auto r = kvtest::run("cd " + shell_quote(root()) + " && KORVAN_HOME=H KORVAN_IOKILL=rename:" + std::to_string(n) +
                                   " '" + KV_KVTOOL + "' fileset backup D V D/DATEN/VBASISAV.DBF B/VBASISAV.DBF 2>&1; echo \"exit=$?\"");
        if (r.out.find("exit=137") == std::string::npos) {
            EXPECT_NE(r.out.find("exit=0"), std::string::npos) << r.out;
            break;
        }
        kv::set_replacement_list(list);
        const std::vector<fs::path> folders = kv::listed_replacement_folders();
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_TRUE(fs::equivalent(folders[0], root() / "B"));
        std::vector<std::string> said;
        EXPECT_TRUE(kv::replacements_settled(folders, [&](const std::string& t, bool) { said.push_back(t); }));
        EXPECT_EQ(said.size(), 1u);
        const Contents now = folder_contents(root() / "B");
        bool newer = true;
        for (const char* k : kSet) newer = newer && read_file(B("VBASIS") += k) == read_file(D("DATEN/VBASIS") += k);
        EXPECT_TRUE(now == older || newer);
        for (const auto& [name, bytes] : now) EXPECT_EQ(name.find("~kv"), std::string::npos) << name;
        kv::prune_replacement_list();
        EXPECT_EQ(kv::listed_replacement_folders(), std::vector<fs::path>{});
        kv::set_replacement_list({});
    }
}

// The list beside the settings held by another program (one that hangs):
// a backup outside DATEN\ waits for it a while, says so in a line, and
// does its work; its journal gone, the folder not noted matters no more:
// kvtool ends with 0 and says nothing of it.
TEST_F(ReplaceJournal, AListHeldElsewhereIsSaidAndKeepsNoCommandWaiting) {
    fresh();
    const fs::path list = root() / "H" / "KVERSETZ.LST";
    fs::create_directories(root() / "H");
    kvtest::write_file(list, "");
    kv::xbase::OsFile held;
    ASSERT_TRUE(held.open(list, true));
    ASSERT_TRUE(held.lock(kv::xbase::lockpos::staging, 1, true));
    const auto r = kvtest::run("cd " + shell_quote(root()) + " && KORVAN_HOME=H '" + KV_KVTOOL +
                               "' fileset backup D V D/DATEN/VBASISAV.DBF B/VBASISAV.DBF 2>&1; echo \"exit=$?\"");
    EXPECT_NE(r.out.find("exit=0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Es wird auf die Liste " + (fs::path("H") / "KVERSETZ.LST").string() + " gewartet"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("konnte nicht in der Liste"), std::string::npos) << r.out;
    for (const char* k : kSet) EXPECT_TRUE(read_file(B("VBASIS") += k) == read_file(D("DATEN/VBASIS") += k)) << k;
    EXPECT_EQ(read_file(list), "");
}

// Settlings beside a restore of another program that begins its journal,
// many rounds: the restore's journal is never taken, the restore gives the backup.
TEST_F(ReplaceJournal, ASettlingNeverTakesTheJournalOfARestoreAtWork) {
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fresh();
        std::atomic<bool> done{false};
        kvtest::RunResult r;
        std::thread restore([&] {
            r = kvtest::run("cd " + shell_quote(root()) + " && '" + KV_KVTOOL + "' fileset restore D V B/VBASISAV.DBF 2>&1");
            done = true;
        });
        int texts = 0;
        std::string said;
        while (!done)
            for (const auto& s : kv::settle_replacements(D("DATEN"))) {
                // A journal held by its command: left alone, with a text of its own.
                if (s.at_work) {
                    EXPECT_FALSE(s.put_right);
                    EXPECT_EQ(s.sets, std::vector<std::string>{"VBASIS"});
                    continue;
                }
                ++texts;
                said += s.text + "\n";
            }
        restore.join();
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(texts, 0) << said;
        EXPECT_TRUE(set_is_backup());
    }
}

// A journal is made for every user of the folder's group, and one that
// cannot be begun (its move into place fails) is said as such: no file moved.
TEST_F(ReplaceJournal, TheJournalIsTheGroupsAndOneNotBegunIsSaid) {
    fs::permissions(D("DATEN"), fs::perms::group_write, fs::perm_options::add);
    std::vector<kv::StagedFiles::Copy> copies;
    for (const char* k : kSet) copies.push_back({B("VBASIS") += k, D("DATEN/VBASIS") += k});
    {
        kv::StagedFiles staged(copies, {});
        ASSERT_TRUE(staged.stage());
        struct stat st {};
        ASSERT_EQ(::stat(journal().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 060, 060u);
    }
    const Contents before = folder_contents(root());
    int moves = 0;
    xb::set_io_fault([&](xb::IoCall c, const fs::path&, const fs::path&) {
        return c == xb::IoCall::rename && ++moves == 1 ? EIO : 0;
    });
    kv::StagedFiles staged(copies, {});
    EXPECT_FALSE(staged.stage());
    xb::set_io_fault({});
    EXPECT_EQ(staged.failure_text(), "Das Ersetzen der Dateien in " + kv::utf8_to_cp1252(D("DATEN").string()) +
                                         " konnte nicht begonnen werden!\r\n" + kv::utf8_to_cp1252(journal().string()) +
                                         "\r\n" + kv::oscode_text(1117) +
                                         "\r\nDer Vorgang wurde abgebrochen. Es wurde keine Datei ersetzt.");
    EXPECT_TRUE(folder_contents(root()) == before);
}

// Two users of one group: a restore of one of them cut off leaves its
// journal; the other settles it, with the journal as the program made it
// and with one the other may only read, and gets the old set back.
TEST_F(ReplaceJournal, AnotherUserOfTheGroupSettlesAJournal) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    const gid_t team = 47110;
    const uid_t anna = 47111, bernd = 47112;
    // The restore runs the build's kvtool as one of them; the other works in the test's folder alone.
    for (const uid_t user : {anna, bernd}) {
        std::vector<std::pair<fs::path, int>> needs;
        if (user == anna) needs.emplace_back(KV_KVTOOL, X_OK);
        const std::string why = kvtest::unreachable_for(user, {static_cast<gid_t>(user), team}, root(), needs);
        if (!why.empty()) GTEST_SKIP() << why;
    }
    for (const bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "a journal only its owner may write" : "the journal as made");
        fresh();
        // A group folder as such folders are set up: new files take the folder's group.
        for (const auto& e : fs::recursive_directory_iterator(root())) {
            ASSERT_EQ(::chown(e.path().c_str(), anna, team), 0);
            fs::permissions(e.path(),
                            fs::perms::group_read | fs::perms::group_write |
                                (e.is_directory() ? fs::perms::set_gid | fs::perms::group_exec : fs::perms::none),
                            fs::perm_options::add);
        }
        ASSERT_EQ(::chown(root().c_str(), anna, team), 0);
        const Contents before = folder_contents(root());
        const std::string restore = "umask 002; KORVAN_IOKILL=rename:6 '" + std::string(KV_KVTOOL) +
                                    "' fileset restore D V B/VBASISAV.DBF";
        const auto r = as_user_run(anna, team, restore);
        ASSERT_TRUE(fs::exists(journal())) << "the restore as user " << anna << " ended with " << r.exit_code
                                           << " and said:\n" << r.out;
        struct stat st {};
        ASSERT_EQ(::stat(journal().c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, team);
        EXPECT_EQ(st.st_mode & 060, 060u);
        if (read_only) fs::permissions(journal(), fs::perms::group_write, fs::perm_options::remove);
        const int rc = kvtest::as_user(bernd, {static_cast<gid_t>(bernd), team}, root(), [] {
            const auto settled = kv::settle_replacements("D/DATEN");
            if (settled.size() == 1) kvtest::write_file("D/said.txt", settled[0].text);
            return settled.size() == 1 && settled[0].put_right ? 0 : 1;
        });
        EXPECT_EQ(rc, 0) << (fs::exists(root() / "D/said.txt") ? read_file(root() / "D/said.txt") : "");
        fs::remove(root() / "D/said.txt");
        EXPECT_TRUE(set_is_old(before));
    }
}

// The box of a command refused because another one is at work on the set
// (what the other does, reads or replaces, stands between).
const std::string kAtWork = "werden gerade von einem anderen Vorgang ";

// Two restores of the set from two backups, started together, many rounds:
// the set is one backup whole every time; a command that was refused says
// so in its box and ends with 1; no work file is left.
TEST_F(ReplaceJournal, TwoRestoresStartedTogetherLeaveOneBackupWhole) {
    int refused = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fresh();
        make_second_backup();
        auto ended = together("fileset restore D V B/VBASISAV.DBF", "fileset restore D V C/VBASISAV.DBF");
        for (const auto& [who, how] : ended) {
            if (how.first == 0) {
                EXPECT_EQ(how.second, "") << who;
                continue;
            }
            ++refused;
            EXPECT_EQ(how.first, 1) << who << ": " << how.second;
            // Another command at work; or, begun at the same moment, its find
            // table found open by the other one's look at it.
            EXPECT_TRUE(how.second.find(kv::cp1252_to_utf8(kAtWork)) != std::string::npos ||
                        how.second.find("Datei VBASISAV.DBF kann nicht ge\xC3\xB6" "ffnet werden!") != std::string::npos)
                << who << ": " << how.second;
        }
        ASSERT_TRUE(ended["a"].first == 0 || ended["b"].first == 0) << ended["a"].second << ended["b"].second;
        // The one refused left the other's backup; both through: the one that came second.
        if (ended["a"].first != 0) EXPECT_TRUE(set_is(root() / "C"));
        else if (ended["b"].first != 0) EXPECT_TRUE(set_is(root() / "B"));
        else EXPECT_TRUE(set_is(root() / "B") || set_is(root() / "C"));
        EXPECT_EQ(work_names(), std::vector<std::string>{});
    }
    std::printf("refused in %d of 30 rounds\n", refused);
}

// Commands of other kinds on one set started together, many rounds: one is
// refused with its box (or both go through, one after the other); every
// set they leave is one state of it, whole.
TEST_F(ReplaceJournal, CommandsOfOtherKindsStartedTogetherLeaveWholeSets) {
    struct Case {
        const char* what;
        const char* a;
        const char* b;
    };
    const Case cases[] = {
        {"two backups into one folder", "fileset backup D V D/DATEN/VBASISAV.DBF E/VBASISAV.DBF",
         "fileset backup D V D/DATEN/VBASISAV.DBF E/VBASISAV.DBF"},
        {"a restore and a backup of the set", "fileset restore D V B/VBASISAV.DBF",
         "fileset backup D V D/DATEN/VBASISAV.DBF E/VBASISAV.DBF"},
        {"a restore and a meridian conversion of the set", "fileset restore D V B/VBASISAV.DBF",
         "fileset meridian D V 4 D/DATEN/VBASISAV.DBF VKONV"},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 15; ++round) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            fresh();
            fs::create_directories(root() / "E");
            const std::vector<std::string> old_set = set_in(D("DATEN"), "VBASIS"), backup = set_in(B(""), "VBASIS");
            auto ended = together(c.a, c.b);
            for (const auto& [who, how] : ended) {
                if (how.first == 0) continue;
                EXPECT_EQ(how.first, 1) << who << ": " << how.second;
                EXPECT_TRUE(how.second.find(kv::cp1252_to_utf8(kAtWork)) != std::string::npos ||
                            how.second.find("Datei VBASISAV.DBF kann nicht ge\xC3\xB6" "ffnet werden!") != std::string::npos)
                    << who << ": " << how.second;
            }
            ASSERT_TRUE(ended["a"].first == 0 || ended["b"].first == 0) << ended["a"].second << ended["b"].second;
            const std::vector<std::string> set = set_in(D("DATEN"), "VBASIS"), copy = set_in(root() / "E", "VBASIS");
            EXPECT_TRUE(set == old_set || set == backup);
            EXPECT_TRUE(copy == std::vector<std::string>(5, "-") || copy == old_set || copy == backup);
            // The converted set: the lengths of one state of the set (its coordinates changed).
            if (fs::exists(D("DATEN/VKONV_AV.DBF"))) {
                bool as_old = true, as_backup = true;
                for (std::size_t k = 0; k < 5; ++k) {
                    const auto size = fs::file_size(D("DATEN/VKONV_") += kSet[k]);
                    as_old = as_old && size == old_set[k].size();
                    as_backup = as_backup && size == backup[k].size();
                }
                EXPECT_TRUE(as_old || as_backup);
            }
            EXPECT_EQ(work_names(), std::vector<std::string>{});
            for (const auto& e : fs::directory_iterator(root() / "E"))
                EXPECT_NE(e.path().filename().string().rfind("~kv", 0), 0u) << e.path();
        }
    }
}

// A command stopped right after each of its moves (until the test lets it
// go on), and meanwhile the others on its set: each is refused with the
// box, ends with 1 and touches no file; the set is not opened (one box); the
// stopped command then goes through, and the set is its result, whole.
// Each command, move and other command is a case of its own, so that they
// run side by side.
struct SecondCommand {
    const char* name;
    const char* args;
    const char* what;
};
struct FirstCommand {
    const char* name;
    const char* args;
    const char* result;   // the backup folder the set equals afterwards
    bool holds_set;       // the set's own files are replaced or read: it is not opened meanwhile
    std::vector<SecondCommand> others;
};
const FirstCommand kFirstCommands[] = {
    {"Restore", "fileset restore D V B/VBASISAV.DBF", "B", true,
     {{"Restore", "fileset restore D V C/VBASISAV.DBF", "a restore from another backup"},
      {"Backup", "fileset backup D V D/DATEN/VBASISAV.DBF E/VBASISAV.DBF", "a backup of the set"},
      {"Meridian", "fileset meridian D V 4 D/DATEN/VBASISAV.DBF VKONV", "the meridian conversion of the set"}}},
    {"Backup", "fileset backup D V D/DATEN/VBASISAV.DBF B/VBASISAV.DBF", "B", true,
     {{"Backup", "fileset backup D V D/DATEN/VBASISAV.DBF B/VBASISAV.DBF", "the same backup"},
      {"Restore", "fileset restore D V B/VBASISAV.DBF", "a restore from that backup"}}},
};
// More moves than any of them makes: the last case stops none.
constexpr int kMostMoves = 20;

struct StoppedAt {
    int first;   // in kFirstCommands
    int move;
    int other;   // in its others
};

class CommandAtWork : public ReplaceJournal, public ::testing::WithParamInterface<StoppedAt> {};

TEST_P(CommandAtWork, RefusesEveryOtherOnItsFiles) {
    const FirstCommand& first = kFirstCommands[GetParam().first];
    const int n = GetParam().move;
    const fs::path flag = fs::path(tmp->path()).parent_path() / ("held-" + std::to_string(::getpid()));
    make_second_backup();
    fs::create_directories(root() / "E");
    kvtest::HeldCommand held(root(), std::string("'") + KV_KVTOOL + "' " + first.args + " 2>&1",
                             "rename:" + std::to_string(n), flag);
    if (!held.held()) {
        EXPECT_EQ(held.finish().exit_code, 0) << held.finish().out;
        EXPECT_TRUE(set_is(root() / first.result));
        ASSERT_GT(n, 10) << "fewer moves than files";
        return;
    }
    ASSERT_LT(n, kMostMoves);
    const Contents during = folder_contents(root());
    {
        const SecondCommand& other = first.others[static_cast<std::size_t>(GetParam().other)];
        SCOPED_TRACE(other.what);
        const auto r = kvtest::run(kvtool_in_root(std::string(other.args) + " 2>&1"));
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.out.find("Die Dateien VBASIS* in"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(kv::cp1252_to_utf8(kAtWork)), std::string::npos) << r.out;
    }
    // Opening the set: one box, and nothing of it touched (a backup holds the set it reads).
    std::vector<std::string> said;
    EXPECT_EQ(kv::replacements_settled({D("DATEN")}, [&](const std::string& t, bool) { said.push_back(t); }, {"VBASIS"}),
              !first.holds_set);
    EXPECT_EQ(said.size(), first.holds_set ? 1u : 0u);
    for (const std::string& t : said) EXPECT_NE(t.find(kAtWork), std::string::npos) << t;
    // Another set of the folder opens.
    EXPECT_TRUE(kv::replacements_settled({D("DATEN")}, nullptr, {"LBASIS"}));
    EXPECT_TRUE(folder_contents(root()) == during);
    const kvtest::RunResult& through = held.finish();
    EXPECT_EQ(through.exit_code, 0) << through.out;
    EXPECT_TRUE(set_is(root() / first.result));
    EXPECT_EQ(work_names(), std::vector<std::string>{});
}

std::vector<StoppedAt> stopped_at_each_move() {
    std::vector<StoppedAt> out;
    for (int f = 0; f < static_cast<int>(std::size(kFirstCommands)); ++f)
        for (int n = 1; n <= kMostMoves; ++n)
            for (int o = 0; o < static_cast<int>(kFirstCommands[f].others.size()); ++o) out.push_back({f, n, o});
    return out;
}

INSTANTIATE_TEST_SUITE_P(, CommandAtWork, ::testing::ValuesIn(stopped_at_each_move()),
                         [](const ::testing::TestParamInfo<StoppedAt>& info) {
                             const FirstCommand& first = kFirstCommands[info.param.first];
                             return first.name + std::string("StoppedAfterMove") + std::to_string(info.param.move) +
                                    first.others[static_cast<std::size_t>(info.param.other)].name;
                         });

// A restore killed after each of its moves, then files removed by hand: the
// old files laid aside (so that the old set cannot come back), or those and
// a copy not yet in its place (so that neither can). The settling gives the
// old set or the backup, each whole; where neither is there, nothing moves,
// and its box says which version lies where.
TEST_F(ReplaceJournal, LaidAsideFilesRemovedByHandGiveTheBackupOrNothingMoves) {
    struct Case {
        const char* what;
        bool copy_too;   // also the find table's copy before it has its place
    };
    const Case cases[] = {{"the old files laid aside removed", false}, {"and the find table's copy", true}};
    for (const Case& c : cases) {
        int backups = 0, refusals = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(c.what) + ", killed after move " + std::to_string(n));
            ASSERT_LT(n, 20);
            fresh();
            const Contents before = folder_contents(root());
            const auto r = kvtest::run(kvtool_in_root("fileset restore D V B/VBASISAV.DBF 2>&1; echo \"exit=$?\"",
                                                      "KORVAN_IOKILL=rename:" + std::to_string(n)));
            if (r.out.find("exit=137") == std::string::npos) break;
            bool removed = false;
            for (const fs::path& dir : {D("DATEN"), D("INDEX")})
                for (const auto& e : fs::directory_iterator(dir))
                    if (e.path().filename().string().rfind("~kvalt", 0) == 0) removed = fs::remove(e.path()) || removed;
            if (c.copy_too && fs::exists(D("DATEN/~kvVBASISAV.DBF"))) removed = fs::remove(D("DATEN/~kvVBASISAV.DBF")) || removed;
            const std::vector<std::string> names = names_of_set();
            const Contents left = folder_contents(root());
            const auto settled = kv::settle_replacements(D("DATEN"));
            ASSERT_EQ(settled.size(), 1u);
            const std::string& text = settled[0].text;
            if (!removed) {
                // Killed before anything was laid aside.
                EXPECT_TRUE(settled[0].put_right) << text;
                EXPECT_TRUE(set_is_old(before));
                continue;
            }
            if (settled[0].put_right) {
                ++backups;
                EXPECT_NE(text.find("Es gelten die neuen Dateien."), std::string::npos) << text;
                EXPECT_TRUE(set_is_backup());
                for (const char* k : {"AV", "NK", "AD"}) EXPECT_FALSE(fs::exists(D("INDEX/VBASIS") += std::string(k) + ".CDX")) << k;
                EXPECT_EQ(work_names(), std::vector<std::string>{});
                EXPECT_FALSE(fs::exists(journal()));
                continue;
            }
            ++refusals;
            EXPECT_TRUE(c.copy_too);
            EXPECT_EQ(names_of_set(), names);
            EXPECT_TRUE(folder_contents(root()) == left);
            EXPECT_NE(text.find("Weder die alten noch die neuen Dateien sind alle vollst\xE4ndig da.\r\nEs liegen:\r\n"),
                      std::string::npos) << text;
            // One line for each file of the journal: the find table's has no new version.
            const std::string lines = text.substr(text.find("Es liegen:"));
            EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 9 + 2) << text;
            const std::size_t av = text.find("\r\nVBASISAV.DBF: an ihrem Platz ");
            ASSERT_NE(av, std::string::npos) << text;
            EXPECT_NE(text.substr(av + 2, text.find('\r', av + 2) - av - 2).find(", die neue fehlt"), std::string::npos) << text;
            EXPECT_NE(text.find("Bitte legen Sie entweder alle alten oder alle neuen Dateien an ihren Platz"), std::string::npos)
                << text;
            // Left alone, it is refused again, and still nothing moves.
            EXPECT_FALSE(kv::replacements_settled({D("DATEN")}, nullptr, {"VBASIS"}));
            EXPECT_TRUE(folder_contents(root()) == left);
        }
        EXPECT_GE(backups, 1);
        EXPECT_GE(refusals, c.copy_too ? 1 : 0);
    }
}

// A journal acts only on the files its name gives: the whole journal of
// another set copied under this set's journal name is refused, and nothing
// moves; a file under an aside name that is not the old file laid aside
// (its checksum another) is never put in the place.
TEST_F(ReplaceJournal, AJournalActsOnlyOnItsOwnFiles) {
    // The amphibians' set restored from a backup of its own, killed after its first file was laid aside.
    fs::create_directories(root() / "L");
    for (const char* k : {"AV.DBF", "AD.DBF", "LI.DBF", "AV.FPT"})
        if (fs::exists(D("DATEN/LBASIS") += k))
            kvtest::write_file(root() / "L" / (std::string("LBASIS") + k), read_file(D("DATEN/LBASIS") += k) + "\x1a");
    const Contents before = folder_contents(root());
    const auto r = kvtest::run(kvtool_in_root("fileset restore D L L/LBASISAV.DBF 2>&1; echo \"exit=$?\"", "KORVAN_IOKILL=rename:3"));
    ASSERT_NE(r.out.find("exit=137"), std::string::npos) << r.out;
    const fs::path foreign = D("DATEN/~kvLBASISAV.KVJ");
    ASSERT_TRUE(fs::exists(foreign));
    const std::string theirs = read_file(foreign);
    fs::remove(foreign);
    kvtest::write_file(journal(), theirs);
    // A stray file under the find table's aside name, which the journal does not note.
    kvtest::write_file(D("DATEN/~kvaltVBASISAV.DBF"), "a stray file");
    const Contents left = folder_contents(root());
    auto settled = kv::settle_replacements(D("DATEN"));
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_FALSE(settled[0].put_right);
    EXPECT_NE(settled[0].text.find("kann nicht verwendet werden. Sie geh\xF6rt zu anderen Dateien, als ihr Name sagt."),
              std::string::npos) << settled[0].text;
    // The box says which file under an aside name is the one the journal notes, and which is not.
    EXPECT_NE(settled[0].text.find(": die alte Datei liegt unter ~kvaltLBASIS"), std::string::npos) << settled[0].text;
    EXPECT_NE(settled[0].text.find("\r\nVBASISAV.DBF: unter ~kvaltVBASISAV.DBF liegt eine Datei, die nicht die notierte "
                                   "alte ist\r\nEine Datei, die nicht die notierte ist, geh\xF6rt an keinen dieser Pl\xE4tze."),
              std::string::npos) << settled[0].text;
    EXPECT_EQ(settled[0].text.find("VBASISAV.DBF: die alte Datei"), std::string::npos) << settled[0].text;
    EXPECT_TRUE(folder_contents(root()) == left);
    fs::remove(D("DATEN/~kvaltVBASISAV.DBF"));
    // Under its own name it gives the amphibians' set back.
    fs::rename(journal(), foreign);
    settled = kv::settle_replacements(D("DATEN"));
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_TRUE(settled[0].put_right) << settled[0].text;
    EXPECT_TRUE(folder_contents(root()) == before);

    // The birds' set killed after its first index file was laid aside; a
    // stray file under the address table's aside name stays where it is.
    fresh();
    const Contents birds = folder_contents(root());
    restore_killed_at(2);
    kvtest::write_file(D("DATEN/~kvaltVBASISAD.DBF"), "not the old address table");
    settled = kv::settle_replacements(D("DATEN"));
    ASSERT_EQ(settled.size(), 2u);
    EXPECT_TRUE(settled[0].put_right) << settled[0].text;
    // No journal notes it any more: it is named where it lies.
    EXPECT_TRUE(settled[1].put_right);
    EXPECT_NE(settled[1].text.find("~kvaltVBASISAD.DBF (eine alte Datei VBASISAD.DBF)"), std::string::npos)
        << settled[1].text;
    Contents now = folder_contents(root());
    EXPECT_EQ(now["D/DATEN/~kvaltVBASISAD.DBF"], "not the old address table");
    now.erase("D/DATEN/~kvaltVBASISAD.DBF");
    EXPECT_TRUE(now == birds);
}

// Every sentence of a box begins in upper case.
void expect_sentences_begin_upper(const std::string& text) {
    for (std::size_t at = text.find(". "); at != std::string::npos; at = text.find(". ", at + 1)) {
        const unsigned char c = static_cast<unsigned char>(text[at + 2]);
        EXPECT_FALSE(std::islower(c)) << text.substr(at) << "\n" << text;
    }
}

std::string path_text(const fs::path& p) { return kv::utf8_to_cp1252(p.string()); }

// A restore whose journal cannot take its step's line is said as such, and
// nothing is replaced; one whose old file cannot be removed once the set
// is replaced says which file is left and where, and ends with 1.
TEST_F(ReplaceJournal, WhatIsLeftAndWhatFailedIsSaid) {
    const std::string io_error = kv::oscode_text(1117);
    const Contents before = folder_contents(root());
    xb::set_io_fault([&](xb::IoCall c, const fs::path& p, const fs::path&) {
        return c == xb::IoCall::write && p.filename() == "~kvVBASISAV.KVJ" ? EIO : 0;
    });
    EXPECT_FALSE(kv::restore_fileset(D(""), "V", B("VBASISAV.DBF"), io));
    xb::set_io_fault({});
    EXPECT_EQ(boxes, std::vector<std::string>{"Die Notiz ~kvVBASISAV.KVJ konnte nicht geschrieben werden!\r\n" +
                                              path_text(journal()) + "\r\n" + io_error +
                                              "\r\nDer Vorgang wurde abgebrochen. Es wurde keine Datei ersetzt."});
    EXPECT_TRUE(folder_contents(root()) == before);

    boxes.clear();
    const auto r = kvtest::run(kvtool_in_root("fileset restore D V B/VBASISAV.DBF 2>&1; echo \"exit=$?\"",
                                              "KORVAN_IOFAULT=remove:1:~kvaltVBASISAV.DBF"));
    EXPECT_NE(r.out.find("exit=1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\tDie Dateien sind ersetzt, aber nicht jede alte Datei konnte entfernt werden:\r\n"
                         "D/DATEN/~kvaltVBASISAV.DBF (die alte Datei VBASISAV.DBF)\r\n" +
                         kv::cp1252_to_utf8(io_error) + "\r\nSie wird nicht mehr gebraucht und kann gel\xC3\xB6scht werden.\n"),
              std::string::npos) << r.out;
    EXPECT_TRUE(set_is_backup());
    EXPECT_TRUE(read_file(D("DATEN/~kvaltVBASISAV.DBF")) == before.at("D/DATEN/VBASISAV.DBF"));
    EXPECT_FALSE(fs::exists(journal()));
}

// A journal of the version before (no old file's checksum noted) is still
// settled: the old set back; with the old files laid aside gone, the
// backup, where every copy is whole.
TEST_F(ReplaceJournal, AJournalOfTheVersionBeforeIsStillSettled) {
    // The version before: its own head, and only the copies' sums in the step's line.
    const auto older = [](const std::string& whole) {
        std::string head = whole.substr(0, whole.find("\n.\t") + 1);
        head.replace(0, std::string("KORVAN Ersetzen 3").size(), "KORVAN Ersetzen 2");
        head += ".\t" + crc_hex(head) + "\n";
        const std::string sum = head.substr(head.size() - 9, 8);
        const std::size_t e = whole.find("\nE\t") + 3;
        std::string data;
        for (const std::string& token : [&] {
                 std::vector<std::string> t;
                 std::string line = whole.substr(e, whole.find('\t', e) - e) + " ";
                 for (std::size_t a = 0, b; (b = line.find(' ', a)) != std::string::npos; a = b + 1) t.push_back(line.substr(a, b - a));
                 return t;
             }())
            data += (data.empty() ? "" : " ") + token.substr(0, token.find('/'));
        return head + "E\t" + data + "\t" + crc_hex(sum + "E\t" + data) + "\n";
    };
    for (const bool aside_gone : {false, true}) {
        SCOPED_TRACE(aside_gone ? "the old files laid aside gone" : "as the command left it");
        fresh();
        const Contents before = folder_contents(root());
        restore_killed_at(6);
        kvtest::write_file(journal(), older(read_file(journal())));
        if (aside_gone)
            for (const fs::path& dir : {D("DATEN"), D("INDEX")})
                for (const auto& e : fs::directory_iterator(dir))
                    if (e.path().filename().string().rfind("~kvalt", 0) == 0) fs::remove(e.path());
        const auto settled = kv::settle_replacements(D("DATEN"));
        ASSERT_EQ(settled.size(), 1u);
        EXPECT_TRUE(settled[0].put_right) << settled[0].text;
        if (aside_gone) EXPECT_TRUE(set_is_backup()) << settled[0].text;
        else EXPECT_TRUE(set_is_old(before)) << settled[0].text;
        EXPECT_EQ(work_names(), std::vector<std::string>{});
    }
}

// The box of a journal that cannot be used, of a set and of none: the set
// named, no empty name, each sentence in upper case.
TEST_F(ReplaceJournal, TheBoxOfAJournalThatCannotBeUsedNamesItsSetOrNone) {
    kvtest::write_file(D("DATEN/~kvX.KVJ"), "KORVAN");
    const auto settled = kv::settle_replacements(D("DATEN"));
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].text, "Die Notiz ~kvX.KVJ eines abgebrochenen Vorgangs in\r\n" + path_text(D("DATEN")) +
                                   "\r\nkann nicht verwendet werden. Sie ist nicht vollst\xE4ndig.\r\nDie Dateien bleiben, wie sie "
                                   "sind. Es liegt keine Datei beiseite.\r\nBitte pr\xFC" "fen Sie die Dateien an ihrem Platz und "
                                   "l\xF6schen Sie dann die Notiz.");
    EXPECT_EQ(settled[0].sets, std::vector<std::string>{});
    fs::remove(D("DATEN/~kvX.KVJ"));
    // A restore killed after its find table's copy was placed, its journal damaged.
    restore_killed_at(6);
    kvtest::write_file(journal(), read_file(journal()).substr(0, 60));
    const auto damaged = kv::settle_replacements(D("DATEN"));
    ASSERT_EQ(damaged.size(), 1u);
    expect_sentences_begin_upper(damaged[0].text);
    EXPECT_EQ(damaged[0].text.find("jede Datei"), std::string::npos) << damaged[0].text;
    EXPECT_NE(damaged[0].text.find("Die Dateien VBASIS* bleiben, wie sie sind."), std::string::npos) << damaged[0].text;
}

// A replacement that fails on the way takes back only its own copies: a file
// another program put in a place meanwhile stays there, the old file stays
// aside, and the box says which file lies where; the settling then moves
// nothing either, and says so.
TEST_F(ReplaceJournal, TheTakingBackMovesOnlyItsOwnCopies) {
    const Contents before = folder_contents(root());
    std::vector<kv::StagedFiles::Copy> copies;
    for (const char* k : kSet) copies.push_back({B("VBASIS") += k, D("DATEN/VBASIS") += k});
    const std::string theirs = "a table another program put there";
    xb::set_io_fault([&](xb::IoCall c, const fs::path& from, const fs::path& to) {
        if (c != xb::IoCall::rename || from.filename() != "VBASISAD.DBF" || to.filename() != "~kvaltVBASISAD.DBF") return 0;
        kvtest::write_file(D("DATEN/VBASISAV.DBF"), theirs);
        return EIO;
    });
    {
        kv::StagedFiles staged(copies, {});
        ASSERT_TRUE(staged.stage());
        EXPECT_FALSE(staged.place());
        xb::set_io_fault({});
        EXPECT_EQ(read_file(D("DATEN/VBASISAV.DBF")), theirs);
        EXPECT_TRUE(read_file(D("DATEN/~kvaltVBASISAV.DBF")) == before.at("D/DATEN/VBASISAV.DBF"));
        // The nest table's copy, its own, went back off the place.
        EXPECT_TRUE(read_file(D("DATEN/VBASISNK.DBF")) == before.at("D/DATEN/VBASISNK.DBF"));
        const std::string text = staged.failure_text();
        EXPECT_NE(text.find("Nicht jede Datei ist wieder an ihrem Platz:\r\n" + path_text(D("DATEN/VBASISAV.DBF")) +
                            ": die alte Datei liegt unter ~kvaltVBASISAV.DBF"),
                  std::string::npos) << text;
    }
    ASSERT_TRUE(fs::exists(journal()));
    const Contents left = folder_contents(root());
    const auto settled = kv::settle_replacements(D("DATEN"));
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_FALSE(settled[0].put_right);
    EXPECT_NE(settled[0].text.find("\r\nVBASISAV.DBF: an ihrem Platz eine andere Datei, die alte unter ~kvaltVBASISAV.DBF, "
                                   "die neue fehlt"),
              std::string::npos) << settled[0].text;
    EXPECT_TRUE(folder_contents(root()) == left);
}

} // namespace
