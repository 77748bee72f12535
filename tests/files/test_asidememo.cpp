// What an earlier version left when it was cut off while it moved a new
// table into place (its old memo file laid aside under "~kvold", the new
// table under "~kv"): put right before the table opens or a command works on
// it, and only where it is plain what the files are.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/asidememo.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"
#include "support/heldopen.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::folder_contents;
using kvtest::write_file;

using kvtest::HeldOpen;

} // namespace

namespace {

// A lock of a move going on in another process, on the laid-aside file.
class MoveGoingOn {
public:
    explicit MoveGoingOn(const fs::path& p) {
        EXPECT_TRUE(file_.open(p, true)) << p;
        EXPECT_TRUE(file_.lock(kv::xbase::lockpos::staging, 1, true)) << p;
    }

private:
    kv::xbase::OsFile file_;
};

} // namespace

// A crash in the middle of the moves left the old memo file laid aside:
// before the table opens, or a command works on it, it goes back or goes
// away; while a journal of a replacement lies in the folder, nothing moves.
TEST(AsideMemo, AMemoFileLeftAsideByACrashIsPutBackOrRemoved) {
    using What = kv::AsideMemo::What;
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;   // the folder as the crash left it
        const char* held;                           // another user's open file, or nullptr
        bool moving;                                // the laid-aside file held by a move going on
        What settled;
        std::map<std::string, std::string> after;
    } const cases[] = {
        {"cut after the memo file was laid aside",
         {{"T.DBF", "old table"}, {"~kvoldT.FPT", "old memo"}, {"~kvT.DBF", "new table"}, {"~kvT.FPT", "new memo"}},
         nullptr, false, What::PutBack, {{"T.DBF", "old table"}, {"T.FPT", "old memo"}}},
        {"cut after the new memo file took its name",
         {{"T.DBF", "old table"}, {"T.FPT", "new memo"}, {"~kvoldT.FPT", "old memo"}, {"~kvT.DBF", "new table"}},
         nullptr, false, What::PutBack, {{"T.DBF", "old table"}, {"T.FPT", "old memo"}}},
        {"cut after the table took its place",
         {{"T.DBF", "new table"}, {"T.FPT", "new memo"}, {"~kvoldT.FPT", "old memo"}},
         nullptr, false, What::Removed, {{"T.DBF", "new table"}, {"T.FPT", "new memo"}}},
        {"the table's own memo file gone: the laid-aside one goes back rather than away",
         {{"T.DBF", "new table"}, {"~kvoldT.FPT", "old memo"}},
         nullptr, false, What::PutBack, {{"T.DBF", "new table"}, {"T.FPT", "old memo"}}},
        {"a set restored since, the new table's own memo file still under its work name: nothing moves",
         {{"T.DBF", "restored table"}, {"T.FPT", "restored memo"}, {"~kvoldT.FPT", "old memo"}, {"~kvT.DBF", "new table"},
          {"~kvT.FPT", "new memo"}},
         nullptr, false, What::None, {}},
        {"a journal in the folder: its command's files are left to its settling",
         {{"T.DBF", "old table"}, {"~kvoldT.FPT", "old memo"}, {"~kvT.DBF", "new table"}, {"~kvT.KVJ", "journal"}},
         nullptr, false, What::None, {}},
        {"the memo file held by another user",
         {{"T.DBF", "old table"}, {"T.FPT", "new memo"}, {"~kvoldT.FPT", "old memo"}, {"~kvT.DBF", "new table"}},
         "T.FPT", false, What::Stuck, {}},
        {"a move going on", {{"T.DBF", "old table"}, {"~kvoldT.FPT", "old memo"}, {"~kvT.DBF", "new table"}},
         nullptr, true, What::None, {}},
        {"nothing left aside", {{"T.DBF", "old table"}, {"T.FPT", "old memo"}}, nullptr, false, What::None, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        for (const auto& [name, bytes] : c.files) write_file(dir / name, bytes);
        std::optional<HeldOpen> held;
        if (c.held) held.emplace(dir / c.held);
        std::optional<MoveGoingOn> moving;
        if (c.moving) moving.emplace(dir / "~kvoldT.FPT");
        kv::AsideMemo settled;
        settled = kv::settle_aside_memo(dir / "T.DBF", kv::xbase::MemoKind::Fpt);
        EXPECT_EQ(settled.what, c.settled);
        EXPECT_EQ(folder_contents(dir.path()), c.after.empty() ? c.files : c.after);
        if (c.settled == What::Stuck) {
            EXPECT_EQ(settled.os_code, 32);
            EXPECT_EQ(settled.kept.filename(), "~kvoldT.FPT");
            EXPECT_EQ(settled.memo.filename(), "T.FPT");
        }
    }
}

// A set deletion of the earlier version cut off: the files it laid aside
// under "~kvdel" go back where their names are free, so that the set is as
// before; one whose name holds a file again stays, and the text names it.
TEST(AsideMemo, FilesAnEarlierDeletionLeftAsideGoBackWhereTheirNamesAreFree) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;   // DATEN and INDEX as the cut-off deletion left them
        std::map<std::string, std::string> after;
        std::vector<std::string> said;              // parts of the text; none: no text
    } const cases[] = {
        {"cut half way",
         {{"DATEN/~kvdelLBASISAV.DBF", "table"}, {"DATEN/~kvdelLBASISAV.FPT", "memo"}, {"DATEN/LBASISAD.DBF", "addresses"},
          {"INDEX/~kvdelLBASISAV.CDX", "index"}},
         {{"DATEN/LBASISAV.DBF", "table"}, {"DATEN/LBASISAV.FPT", "memo"}, {"DATEN/LBASISAD.DBF", "addresses"},
          {"INDEX/LBASISAV.CDX", "index"}},
         {"Wieder an ihrem Platz, wie vor dem L\xF6schen:\r\n@/DATEN/LBASISAV.DBF\r\n@/DATEN/LBASISAV.FPT\r\n"
          "@/INDEX/LBASISAV.CDX"}},
        {"a set of the name made since",
         {{"DATEN/~kvdelLBASISAV.DBF", "old table"}, {"DATEN/LBASISAV.DBF", "new table"}},
         {},
         {"Nicht zur\xFC" "ckgelegt", "@/DATEN/~kvdelLBASISAV.DBF (LBASISAV.DBF)"}},
        {"nothing left", {{"DATEN/LBASISAV.DBF", "table"}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        fs::create_directories(dir / "DATEN");
        fs::create_directories(dir / "INDEX");
        for (const auto& [name, bytes] : c.files) write_file(dir / name, bytes);
        const std::string text = kv::old_deletions_settled(dir / "DATEN");
        EXPECT_EQ(folder_contents(dir.path()), c.after.empty() ? c.files : c.after);
        EXPECT_EQ(text.empty(), c.said.empty()) << text;
        for (std::string part : c.said) {
            for (std::size_t at = part.find('@'); at != std::string::npos; at = part.find('@'))
                part.replace(at, 1, dir.path().string());
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        }
    }
}
