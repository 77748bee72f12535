// Commands that copy a whole file set (restore, backup, the meridian
// conversion): the copies are written beside their places first, and the
// set's files are replaced only when all are there; a failure on the way
// leaves the folder as it was and is said in one box.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "birdsset.h"
#include "files/bulkmaint.h"
#include "files/filesetkeep.h"
#include "data/stagedfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"
#include "support/demosuite.h"
#include "support/syncfaults.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace xb = kv::xbase;
using kv::operator""_cp;
using kvtest::folder_contents;
using kvtest::read_file;

const auto& kSet = kvtest::kBirdsSet;

// A disk with room for so many more bytes in a folder: a write that would
// need more is refused with "no space", as the engine's file layer refuses it.
class DiskRoom {
public:
    DiskRoom(const fs::path& folder, uint64_t bytes) : folder_(fs::weakly_canonical(folder).string() + "/"), left_(bytes) {
        xb::set_write_fault([this](const fs::path& p, uint64_t grows) {
            if (p.string().rfind(folder_, 0) != 0) return 0;
            if (grows > left_) return ENOSPC;
            left_ -= grows;
            return 0;
        });
    }
    ~DiskRoom() { xb::set_write_fault({}); }
    DiskRoom(const DiskRoom&) = delete;
    DiskRoom& operator=(const DiskRoom&) = delete;

private:
    std::string folder_;
    uint64_t left_;
};

// The three commands that copy a whole set.
enum class SetCommand { restore, backup, meridian };

// The folders of birdsset.h (the map pictures, which no command here reads,
// left out), the backup equal to the set before its find was added.
class SetCopies : public kvtest::BirdsSetSuite {
protected:
    void SetUp() override {
        BirdsSetSuite::SetUp();
        fresh();
    }
    void fresh() {
        ASSERT_NO_FATAL_FAILURE(lay_out(false));
        boxes.clear();
        io.box = [this](const std::string& caption, const std::string& text, unsigned) -> unsigned {
            boxes.push_back(caption + "\t" + text);
            return 1;
        };
        // A stand-in of the coordinate library that puts every record into the 4th strip.
        io.trans = [](double e, double n, std::uint16_t, std::uint16_t, std::uint16_t, double* eo, double* no,
                      std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {
            *eo = 4000000 + std::fmod(e, 1000000);
            *no = n;
        };
    }
    bool restore() { return kv::restore_fileset(D(""), "V", B("VBASISAV.DBF"), io); }
    // The set's files in DATEN as the backup holds them, the set's index files gone.
    void expect_restored() {
        for (const char* k : kSet) EXPECT_TRUE(read_file(D("DATEN/VBASIS") += k) == read_file(B("VBASIS") += k)) << k;
        for (const char* k : {"AV", "NK", "AD"}) EXPECT_FALSE(fs::exists(D("INDEX/VBASIS") += std::string(k) + ".CDX"));
    }
    // What the command made where it had room: the backup's set in DATEN,
    // the set in the backup folder, or the converted set beside the old one.
    void expect_made(SetCommand c) {
        switch (c) {
        case SetCommand::restore:
            expect_restored();
            break;
        case SetCommand::backup:
            for (const char* k : kSet) EXPECT_TRUE(read_file(B("VBASIS") += k) == read_file(D("DATEN/VBASIS") += k)) << k;
            break;
        case SetCommand::meridian:
            for (const char* k : kSet) EXPECT_EQ(fs::file_size(D("DATEN/VKONV_") += k), fs::file_size(D("DATEN/VBASIS") += k)) << k;
            break;
        }
    }
    static std::string path_text(const fs::path& p) { return kv::utf8_to_cp1252(p.string()); }

    kv::BulkIo io;
    std::vector<std::string> boxes;
};

// Each command on a disk one byte too small for the set it copies: the
// memo file, copied last, finds no room. The folder the set goes to stays
// byte for byte (no copy left in it), one box names the memo file, its
// place and the missing room, and says that nothing was replaced (or made);
// with room again the command does its work.
TEST_F(SetCopies, ASetThatDoesNotFitChangesNothingAndIsSaidInOneBox) {
    struct Case {
        const char* what;
        const char* folder;     // where the set goes, in the test's folder
        const char* from;       // the folder of the set copied
        std::string caption;
        const char* memo;       // the memo file's place
        const char* nothing;    // the box's last words
        std::function<bool()> run;
        SetCommand command;
    };
    const std::vector<Case> cases = {
        {"restore", "D/DATEN", "B", "Korvan Wirbeltierdateien importieren", "D/DATEN/VBASISAV.FPT",
         "Es wurde keine Datei ersetzt.", [&] { return restore(); }, SetCommand::restore},
        {"backup over an older one", "B", "D/DATEN", "Korvan Wirbeltierdateien exportieren", "B/VBASISAV.FPT",
         "Es wurde keine Datei ersetzt.",
         [&] { return kv::backup_fileset(D(""), "V", D("DATEN/VBASISAV.DBF"), B("VBASISAV.DBF"), io); },
         SetCommand::backup},
        {"meridian conversion", "D/DATEN", "D/DATEN", "Koordinatenkonvertierung", "D/DATEN/VKONV_AV.FPT",
         "Es wurde keine Datei angelegt.",
         [&] { return kv::convert_meridian(D(""), "V", 4, D("DATEN/VBASISAV.DBF"), "VKONV", io); },
         SetCommand::meridian},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        uint64_t size = 0;
        for (const char* k : kSet) size += fs::file_size(root() / c.from / (std::string("VBASIS") + k));
        const auto before = folder_contents(root());
        std::optional<DiskRoom> room(std::in_place, root() / c.folder, size - 1);
        EXPECT_FALSE(c.run());
        room.reset();
        EXPECT_TRUE(folder_contents(root()) == before);
        EXPECT_EQ(boxes, std::vector<std::string>{c.caption + "\tDie Datei VBASISAV.FPT konnte nicht kopiert werden!\r\n" +
                                                  path_text(root() / c.memo) + "\r\n" + kv::oscode_text(kv::OS_DISK_FULL) +
                                                  "\r\nDer Vorgang wurde abgebrochen. " + c.nothing});
        boxes.clear();
        EXPECT_TRUE(c.run());
        EXPECT_EQ(boxes, std::vector<std::string>{});
        expect_made(c.command);
        for (const auto& e : fs::directory_iterator(root() / c.folder))
            EXPECT_EQ(e.path().filename().string().find("~kv"), std::string::npos) << e.path();
    }
}

// A restore whose copies are all there and whose replacement fails on the
// way: the files replaced so far go back (the set's index files with them),
// the copies go, and one box names the file and the cause. Where an old file
// cannot go back, the copy keeps its place, and the box says where the old
// one lies. With the fault gone the restore gives the backup.
TEST_F(SetCopies, AFailedReplacementPutsBackWhatItReplaced) {
    const std::string io_error = kv::oscode_text(1117);
    struct Case {
        const char* what;
        const char* failing;   // the file whose move fails
        bool folder;           // its folder's entries fail from then on, else its data
        bool held;             // and the old find table, laid aside, is held open elsewhere
    };
    const Case cases[] = {
        {"the old address table cannot be laid aside", "VBASISLI.DBF", false, false},
        {"the folder cannot be written from the memo file's move on", "VBASISAV.FPT", true, false},
        {"and the old find table cannot go back", "VBASISLI.DBF", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        const auto before = folder_contents(root());
        const fs::path aside = D("DATEN/~kvaltVBASISAV.DBF");
        xb::OsFile holder;
        std::optional<kvtest::FolderFailsOnMove> folder;
        if (c.folder) {
            folder.emplace(D("DATEN"), c.failing);
        } else {
            kv::set_sync_fault([&](const fs::path& p) {
                if (p.filename() != c.failing || p.parent_path().filename() != "DATEN") return 0;
                if (c.held && holder.open(aside, true)) holder.lock(xb::lockpos::open_mode, 1, false);
                return EIO;
            });
        }
        EXPECT_FALSE(restore());
        kv::set_sync_fault({});
        folder.reset();
        // The old file's move aside failed: nothing was copied or deleted then.
        std::string said = "Korvan Wirbeltierdateien importieren\tDie Datei " + std::string(c.failing) +
                           " konnte nicht beiseitegelegt werden!\r\n" + path_text(D("DATEN") / c.failing) + "\r\n" + io_error +
                           "\r\nDer Vorgang wurde abgebrochen. ";
        auto expected = before;
        if (c.held) {
            said += "Nicht jede Datei ist wieder an ihrem Platz:\r\n" + path_text(D("DATEN/VBASISAV.DBF")) +
                    ": die alte Datei liegt unter ~kvaltVBASISAV.DBF\r\n" + path_text(D("DATEN/VBASISAV.DBF")) +
                    ": an ihrem Platz liegt die Kopie von " + path_text(B("VBASISAV.DBF"));
            expected["D/DATEN/~kvaltVBASISAV.DBF"] = before.at("D/DATEN/VBASISAV.DBF");
            expected["D/DATEN/VBASISAV.DBF"] = before.at("B/VBASISAV.DBF");
        } else {
            said += "Es wurde keine Datei ersetzt.";
        }
        EXPECT_EQ(boxes, std::vector<std::string>{said});
        auto after = folder_contents(root());
        // A file out of place keeps the journal, for the next settling.
        EXPECT_EQ(after.erase("D/DATEN/~kvVBASISAV.KVJ"), c.held ? 1u : 0u);
        EXPECT_TRUE(after == expected);
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE(expected.count(name) && expected.at(name) == bytes) << name;
        holder.close();
        boxes.clear();
        // The next restore first puts the old find table back, and says so.
        EXPECT_TRUE(restore());
        std::vector<std::string> settled;
        if (c.held)
            settled.push_back("Korvan Wirbeltierdateien importieren\tEin abgebrochener Vorgang hat die Dateien "
                              "VBASISAV.DBF, VBASISNK.DBF, VBASISAD.DBF, VBASISLI.DBF, VBASISAV.FPT in\r\n" +
                              path_text(D("DATEN")) +
                              "\r\nnicht zu Ende ersetzt.\r\nEs gelten wieder die alten Dateien, wie vor dem Vorgang.");
        EXPECT_EQ(boxes, settled);
        expect_restored();
    }
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& contents) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : contents) out.push_back(name);
    return out;
}

// The file names of a folder that begin with "~kv" (work copies, old files
// laid aside, journals).
std::vector<std::string> work_files(const fs::path& folder) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("~kv", 0) == 0) out.push_back(e.path().filename().string());
    return out;
}

// A command that copies a whole set, run by kvtool in the test's folder.
struct KilledCommand {
    const char* name;
    SetCommand command;
    const char* args;       // kvtool's arguments
    const char* folder;     // where the files are replaced
    const char* copying;    // a write while the copies are made
};

const KilledCommand kKilledCommands[] = {
    {"Restore", SetCommand::restore, "fileset restore D V B/VBASISAV.DBF", "D/DATEN", "write:1:~kvVBASISAD.DBF"},
    {"Backup", SetCommand::backup, "fileset backup D V D/DATEN/VBASISAV.DBF B/VBASISAV.DBF", "B",
     "write:1:~kvVBASISAD.DBF"},
    {"MeridianConversion", SetCommand::meridian, "fileset meridian D V 4 D/DATEN/VBASISAV.DBF VKONV", "D/DATEN",
     "write:1:~kvVKONV_AD.DBF"},
};

// A command's name for the test's name and its messages.
void PrintTo(const KilledCommand& c, std::ostream* os) { *os << c.name; }

// One test per command, so that they run side by side.
class SetCopiesKilled : public SetCopies, public ::testing::WithParamInterface<KilledCommand> {};

// Each command killed (SIGKILL, as a power cut stops it) right after each
// move of its replacement, and once while it copies: the next settling of
// the folder finds what it left and gives the files before the command, or,
// where every copy had its place, the command's files, each as a whole and
// byte for byte, in one text that says which; no work file is left, and a
// second settling finds nothing.
TEST_P(SetCopiesKilled, ACommandKilledOnTheWayIsPutRightAtTheNextSettling) {
    const KilledCommand& c = GetParam();
    const std::string kv_tool = std::string("'") + KV_KVTOOL + "' ";
    int old_ones = 0, new_ones = 0;
    for (int n = 0;; ++n) {
        SCOPED_TRACE(std::string("killed at ") + (n == 0 ? "a copy" : "move " + std::to_string(n)));
        ASSERT_LT(n, 40);
        fresh();
        const auto before = folder_contents(root());
        const std::string kill = n == 0 ? c.copying : "rename:" + std::to_string(n);
        const auto r = kvtest::run("cd " + kvtest::shell_quote(root()) + " && KORVAN_IOKILL=" + kill + " " + kv_tool +
                                   c.args + " 2>&1; echo \"exit=$?\"");
        if (r.out.find("exit=137") == std::string::npos) {
            // Past the last move: the command went through.
            EXPECT_NE(r.out.find("exit=0"), std::string::npos) << r.out;
            expect_made(c.command);
            EXPECT_EQ(work_files(root() / c.folder), std::vector<std::string>{});
            break;
        }
        EXPECT_NE(work_files(root() / c.folder), std::vector<std::string>{});
        // The hold a backup left on the set it read goes at the settling of
        // its folder (at the next start for DATEN\), without a word.
        if (c.folder != std::string("D/DATEN")) {
            EXPECT_EQ(kv::settle_replacements(D("DATEN")).size(), 0u);
        }
        const auto settled = kv::settle_replacements(root() / c.folder);
        ASSERT_EQ(settled.size(), 1u);
        EXPECT_TRUE(settled[0].put_right) << settled[0].text;
        const std::string& text = settled[0].text;
        const std::string stem = c.command == SetCommand::meridian ? "VKONV_" : "VBASIS";
        std::string files;
        for (const char* k : kSet) files += (files.empty() ? "" : ", ") + stem + k;
        EXPECT_NE(text.find("die Dateien " + files + " in\r\n" + path_text(root() / c.folder) + "\r\n"),
                  std::string::npos) << text;
        if (text.find("Es gelten die neuen Dateien.") != std::string::npos) {
            ++new_ones;
            expect_made(c.command);
        } else {
            ++old_ones;
            EXPECT_TRUE(text.find("Es gelten wieder die alten Dateien") != std::string::npos ||
                        text.find("Die angefangenen Dateien wurden wieder entfernt.") != std::string::npos)
                << text;
            const auto after = folder_contents(root());
            EXPECT_EQ(names_of(after), names_of(before));
            EXPECT_TRUE(after == before);
        }
        EXPECT_EQ(work_files(root() / c.folder), std::vector<std::string>{});
        EXPECT_EQ(work_files(D("INDEX")), std::vector<std::string>{});
        EXPECT_EQ(kv::settle_replacements(root() / c.folder).size(), 0u);
    }
    // Killed before its last move the set is the old one; after it, the new one.
    EXPECT_GE(old_ones, 2);
    EXPECT_EQ(new_ones, 1);
}

INSTANTIATE_TEST_SUITE_P(, SetCopiesKilled, ::testing::ValuesIn(kKilledCommands),
                         [](const ::testing::TestParamInfo<KilledCommand>& info) { return std::string(info.param.name); });

// A settling that cannot put the old file back (the new one in its place
// is held open elsewhere): its text names the file, the cause and where
// each file lies, nothing is removed, and the journal stays; once the file
// is free, the next settling gives the old set.
TEST_F(SetCopies, ASettlingThatCannotPutBackRemovesNothingAndTriesAgain) {
    const auto before = folder_contents(root());
    // Killed after the sixth move (the first the journal's): the three index files and the find table laid aside, the backup's find table in place.
    const auto r = kvtest::run("cd " + kvtest::shell_quote(root()) + " && KORVAN_IOKILL=rename:6 '" + KV_KVTOOL +
                               "' fileset restore D V B/VBASISAV.DBF 2>&1; echo \"exit=$?\"");
    ASSERT_NE(r.out.find("exit=137"), std::string::npos) << r.out;
    ASSERT_TRUE(read_file(D("DATEN/VBASISAV.DBF")) == read_file(B("VBASISAV.DBF")));
    xb::OsFile holder;
    ASSERT_TRUE(holder.open(D("DATEN/VBASISAV.DBF"), true));
    ASSERT_TRUE(holder.lock(xb::lockpos::open_mode, 1, false));
    const auto left = folder_contents(root());
    auto settled = kv::settle_replacements(D("DATEN"));
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_FALSE(settled[0].put_right);
    const std::string& text = settled[0].text;
    EXPECT_NE(text.find(path_text(D("DATEN/VBASISAV.DBF")) + "\r\n" +
                        "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird."),
              std::string::npos)
        << text;
    // Which version lies where, one line for each file.
    EXPECT_NE(text.find("\r\nEs liegen:\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nVBASISAV.DBF: an ihrem Platz die neue Datei, die alte unter ~kvaltVBASISAV.DBF\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nBitte legen Sie entweder alle alten oder alle neuen Dateien an ihren Platz"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Es wurde keine Datei gel\xF6scht."), std::string::npos) << text;
    // Only the index files went back (their moves come after the find table's); nothing is gone.
    auto after = folder_contents(root());
    for (const auto& [name, bytes] : left) EXPECT_TRUE(after.count(name) || name.rfind("D/INDEX/~kvalt", 0) == 0) << name;
    holder.close();
    settled = kv::settle_replacements(D("DATEN"));
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_TRUE(settled[0].put_right) << settled[0].text;
    EXPECT_TRUE(folder_contents(root()) == before);
}

// A settling while a command of another program is at work (its journal
// held open) leaves that command's files alone; the command then goes through.
TEST_F(SetCopies, ASettlingLeavesACommandAtWorkAlone) {
    std::vector<kv::StagedFiles::Copy> copies;
    for (const char* k : kSet) copies.push_back({B("VBASIS") += k, D("DATEN/VBASIS") += k});
    kv::StagedFiles staged(std::move(copies), {});
    ASSERT_TRUE(staged.stage());
    const auto during = folder_contents(root());
    const auto settled = kv::settle_replacements(D("DATEN"));
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_TRUE(settled[0].at_work);
    EXPECT_FALSE(settled[0].put_right);
    EXPECT_EQ(settled[0].text, "Die Dateien VBASIS* in\r\n" + path_text(D("DATEN")) +
                                   "\r\nwerden gerade von einem anderen Vorgang ersetzt.\r\n"
                                   "Bitte versuchen Sie es erneut, wenn er beendet ist.");
    EXPECT_TRUE(folder_contents(root()) == during);
    ASSERT_TRUE(staged.place());
    for (const char* k : kSet) EXPECT_TRUE(read_file(D("DATEN/VBASIS") += k) == read_file(B("VBASIS") += k)) << k;
    EXPECT_EQ(work_files(D("DATEN")), std::vector<std::string>{});
}

} // namespace
