// A staged table moved into place: the memo file first, then the table; a
// refused move leaves the older table and memo file as they were and no
// temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "files/stagedtable.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"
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

} // namespace
