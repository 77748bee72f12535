// A staged table moved into place: the memo file first, then the table; a
// refused move leaves the older table and memo file as they were and no
// temporary file behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/stagedtable.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"
#include "support/iofaults.h"
#include "support/raisederrors.h"
#include "support/syncfaults.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::folder_contents;
using kvtest::write_file;

// Another user's open file: a shared lock in the engine's open-mode place.
class HeldOpen {
public:
    explicit HeldOpen(const fs::path& p) {
        EXPECT_TRUE(file_.open(p, true)) << p;
        EXPECT_TRUE(file_.lock(kv::xbase::lockpos::open_mode, 1, false)) << p;
    }

private:
    kv::xbase::OsFile file_;
};

TEST(StagedTable, PlacesTheMemoAndTheTableOrLeavesTheOldOnesAsTheyWere) {
    struct Case {
        const char* what;
        bool old_memo, new_memo;
        const char* held;   // the file another user has open, or nullptr
        bool placed;
    } const cases[] = {
        {"both replaced", true, true, nullptr, true},
        {"a first memo file", false, true, nullptr, true},
        {"an old memo without a new one goes", true, false, nullptr, true},
        {"the table held: the memo file put back", true, true, "T.DBF", false},
        {"the table held, no old memo: the new one taken back", false, true, "T.DBF", false},
        {"the memo file held: nothing moved", true, true, "T.FPT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        write_file(dir / "T.DBF", "old table");
        if (c.old_memo) write_file(dir / "T.FPT", "old memo");
        const std::map<std::string, std::string> before = folder_contents(dir.path());
        std::optional<HeldOpen> held;
        bool placed = false;
        {
            kv::StagedTable staged(dir / "T.DBF", kv::xbase::MemoKind::Fpt);
            write_file(staged.path(), "new table");
            if (c.new_memo) write_file(kv::xbase::memo_path_for(staged.path(), kv::xbase::MemoKind::Fpt), "new memo");
            if (c.held) held.emplace(dir / c.held);
            placed = staged.place();
        }
        EXPECT_EQ(placed, c.placed);
        std::map<std::string, std::string> want = before;
        if (c.placed) {
            want["T.DBF"] = "new table";
            if (c.new_memo) want["T.FPT"] = "new memo";
            else want.erase("T.FPT");
        }
        EXPECT_EQ(folder_contents(dir.path()), want);
    }
}


// The table's folder cannot be written once the table moves (every folder
// sync from there on fails), and the move cannot always be taken back: the
// swap back works, fails, or the file system moves plainly over the old
// table; or the old memo file, laid aside, is opened by another user
// meanwhile. Each file is where the error says, nothing is removed, and a
// later settling of a laid-aside memo file leaves the tables whole.
// An I/O error at each move of the replacement in turn: the error names the
// file whose move failed (the memo file for its moves, the table for its
// own), never a temporary name, with the cause; the old files stay.
TEST(StagedTable, AFailedMoveNamesTheFileThatCouldNotBeMoved) {
    using Files = std::map<std::string, std::string>;
    const Files old_set{{"T.DBF", "old table"}, {"T.FPT", "old memo"}};
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE("move " + std::to_string(n));
        ASSERT_LT(n, 10);
        kvtest::TempDir dir;
        for (const auto& [name, bytes] : old_set) write_file(dir / name, bytes);
        std::optional<kvtest::RaisedErrors> raised(std::in_place);
        fs::path moved;
        kv::xbase::set_io_fault([&, seen = 0](kv::xbase::IoCall c, const fs::path& p, const fs::path&) mutable {
            if (c != kv::xbase::IoCall::rename || ++seen != n) return 0;
            moved = p;
            return EIO;
        });
        bool placed = true;
        {
            kv::StagedTable staged(dir / "T.DBF", kv::xbase::MemoKind::Fpt);
            write_file(staged.path(), "new table");
            write_file(kv::xbase::memo_path_for(staged.path(), kv::xbase::MemoKind::Fpt), "new memo");
            placed = staged.place();
        }
        kv::xbase::set_io_fault({});
        const std::vector<kv::ErrorPtr> errors = raised->errors;
        raised.reset();
        if (moved.empty()) {
            EXPECT_TRUE(placed);
            break;
        }
        EXPECT_FALSE(placed);
        EXPECT_EQ(folder_contents(dir.path()), old_set);
        ASSERT_EQ(errors.size(), 1u);
        const bool memo = moved.extension() == ".FPT";
        EXPECT_EQ(errors[0]->FILENAME, (dir / (memo ? "T.FPT" : "T.DBF")).string()) << moved;
        EXPECT_EQ(errors[0]->OSCODE, 1117);
    }
    EXPECT_GE(n, 4);
}

TEST(StagedTable, AFolderThatCannotBeWrittenRemovesNothingAndSaysWhereEachFileIs) {
    using Files = std::map<std::string, std::string>;
    const Files old_set{{"T.DBF", "old table"}, {"T.FPT", "old memo"}};
    const Files new_set{{"T.DBF", "new table"}, {"T.FPT", "new memo"}};
    struct Case {
        const char* what;
        const char* swaps;   // "work", "back fails", "none"
        bool memo_held;
        bool in_place;
        Files after;
        const char* said;    // the error's words after the folder's path, "" the plain write failure
        Files settled;       // the folder after a later settling, empty: as after
    } const cases[] = {
        {"the swap back works", "work", false, false, old_set, "", {}},
        {"the swap back fails", "back fails", false, true,
         {{"T.DBF", "new table"}, {"T.FPT", "new memo"}, {"~kvT.DBF", "old table"}, {"~kvT.FPT", "old memo"}},
         "/T.DBF, aber ihr Ordner konnte nicht auf die Platte geschrieben werden. Die alte Tabelle liegt unter @/~kvT.DBF, "
         "ihre Memodatei unter @/~kvT.FPT.", {}},
        {"no swaps, a plain move", "none", false, true, new_set,
         "/T.DBF, aber ihr Ordner konnte nicht auf die Platte geschrieben werden.", {}},
        {"the old memo file held", "work", true, false,
         {{"T.DBF", "old table"}, {"~kvoldT.FPT", "old memo"}, {"~kvT.DBF", "new table"}, {"~kvT.FPT", "new memo"}},
         "Die Tabelle ist nicht ersetzt worden, aber nicht jede Memodatei konnte an ihren Platz zur\xFC" "ck: ihre "
         "Memodatei liegt unter @/~kvoldT.FPT.", old_set},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        for (const auto& [name, bytes] : old_set) write_file(dir / name, bytes);
        std::optional<kvtest::RaisedErrors> raised(std::in_place);
        std::optional<kvtest::FolderFailsOnMove> failing(std::in_place, dir.path(), "~kvT.DBF");
        const std::string swaps = c.swaps;
        int swapped = 0;
        std::optional<HeldOpen> held;
        kv::xbase::set_exchange_fault([&](const fs::path&, const fs::path&) {
            if (c.memo_held && !held) held.emplace(dir / "~kvoldT.FPT");
            return swaps == "none" || (swaps == "back fails" && ++swapped > 1) ? EINVAL : 0;
        });
        bool placed = true, in_place = false;
        {
            kv::StagedTable staged(dir / "T.DBF", kv::xbase::MemoKind::Fpt);
            write_file(staged.path(), "new table");
            write_file(kv::xbase::memo_path_for(staged.path(), kv::xbase::MemoKind::Fpt), "new memo");
            placed = staged.place();
            in_place = staged.in_place();
        }
        kv::xbase::set_exchange_fault({});
        failing.reset();
        const std::vector<kv::ErrorPtr> errors = raised->errors;
        raised.reset();
        EXPECT_FALSE(placed);
        EXPECT_EQ(in_place, c.in_place);
        EXPECT_EQ(folder_contents(dir.path()), c.after);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]->GENCODE, kv::EG_WRITE);
        EXPECT_EQ(errors[0]->OSCODE, 1117);
        EXPECT_EQ(errors[0]->FILENAME, (dir / "T.DBF").string());
        std::string said = c.said;
        for (std::size_t at = said.find('@'); at != std::string::npos; at = said.find('@'))
            said.replace(at, 1, dir.path().string());
        if (said.empty()) said = kv::gencode_text(kv::EG_WRITE);
        else if (c.in_place) said = "Die neue Tabelle ist " + dir.path().string() + said;
        EXPECT_EQ(errors[0]->DESCRIPTION, said);
        held.reset();
        kv::settle_aside_memo(dir / "T.DBF", kv::xbase::MemoKind::Fpt);
        EXPECT_EQ(folder_contents(dir.path()), c.settled.empty() ? c.after : c.settled);
    }
}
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
// before the table opens, or is staged again, it goes back or goes away.
TEST(StagedTable, AMemoFileLeftAsideByACrashIsPutBackOrRemoved) {
    using What = kv::AsideMemo::What;
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;   // the folder as the crash left it
        const char* held;                           // another user's open file, or nullptr
        bool moving;                                // the laid-aside file held by a move going on
        bool by_staging;                            // settled by a new staging of the table
        What settled;
        std::map<std::string, std::string> after;
    } const cases[] = {
        {"cut after the memo file was laid aside",
         {{"T.DBF", "old table"}, {"~kvoldT.FPT", "old memo"}, {"~kvT.DBF", "new table"}, {"~kvT.FPT", "new memo"}},
         nullptr, false, false, What::PutBack, {{"T.DBF", "old table"}, {"T.FPT", "old memo"}}},
        {"cut after the new memo file took its name",
         {{"T.DBF", "old table"}, {"T.FPT", "new memo"}, {"~kvoldT.FPT", "old memo"}, {"~kvT.DBF", "new table"}},
         nullptr, false, false, What::PutBack, {{"T.DBF", "old table"}, {"T.FPT", "old memo"}}},
        {"cut after the table took its place",
         {{"T.DBF", "new table"}, {"T.FPT", "new memo"}, {"~kvoldT.FPT", "old memo"}},
         nullptr, false, false, What::Removed, {{"T.DBF", "new table"}, {"T.FPT", "new memo"}}},
        {"a new staging settles it first",
         {{"T.DBF", "old table"}, {"T.FPT", "new memo"}, {"~kvoldT.FPT", "old memo"}, {"~kvT.DBF", "new table"}},
         nullptr, false, true, What::None, {{"T.DBF", "old table"}, {"T.FPT", "old memo"}}},
        {"the memo file held by another user",
         {{"T.DBF", "old table"}, {"T.FPT", "new memo"}, {"~kvoldT.FPT", "old memo"}, {"~kvT.DBF", "new table"}},
         "T.FPT", false, false, What::Stuck, {}},
        {"a move going on", {{"T.DBF", "old table"}, {"~kvoldT.FPT", "old memo"}, {"~kvT.DBF", "new table"}},
         nullptr, true, false, What::None, {}},
        {"nothing left aside", {{"T.DBF", "old table"}, {"T.FPT", "old memo"}}, nullptr, false, false, What::None, {}},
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
        if (c.by_staging) kv::StagedTable staged(dir / "T.DBF", kv::xbase::MemoKind::Fpt);
        else settled = kv::settle_aside_memo(dir / "T.DBF", kv::xbase::MemoKind::Fpt);
        EXPECT_EQ(settled.what, c.settled);
        EXPECT_EQ(folder_contents(dir.path()), c.after.empty() ? c.files : c.after);
        if (c.settled == What::Stuck) {
            EXPECT_EQ(settled.os_code, 32);
            EXPECT_EQ(settled.kept.filename(), "~kvoldT.FPT");
            EXPECT_EQ(settled.memo.filename(), "T.FPT");
        }
    }
}
