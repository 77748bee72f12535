// The journal of a replacement of several files (restore, backup): a
// settling acts only on a whole journal of its own, decides from the files
// themselves what was done, never takes the journal of a command at work,
// and a journal that cannot be used stops only its own set.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/filesetkeep.h"
#include "files/stagedfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/oserror.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"
#include "birdsset.h"
#include "support/asuser.h"
#include "support/demosuite.h"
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
        EXPECT_NE(text.find("liegt die Notiz ~kvVBASISAV.KVJ eines abgebrochenen Vorgangs, die nicht vollst\xE4ndig ist."),
                  std::string::npos) << text;
        EXPECT_NE(text.find("die alte Datei " + kv::utf8_to_cp1252(D("INDEX/VBASISAV.CDX").string()) + " liegt unter " +
                            kv::utf8_to_cp1252(D("INDEX/~kvaltVBASISAV.CDX").string())),
                  std::string::npos) << text;
        EXPECT_NE(text.find("Bis dahin werden die Dateien VBASIS* nicht bearbeitet."), std::string::npos) << text;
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

} // namespace
