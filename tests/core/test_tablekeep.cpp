// A table's files kept aside before a change and put back when it failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/tablekeep.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/osfile.h"
#include "support/syncfaults.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace xb = kv::xbase;

// The copy goes back over the changed table, and stays there when its folder
// cannot be written after the move; a table another user holds keeps the
// copy beside it, named in the box's last line, never removed.
TEST(TableKeep, ACopyGoesBackOrStaysAndIsNamed) {
    struct Case {
        const char* what;
        bool folder_fails, held;
        bool back;
    } const cases[] = {
        {"put back", false, false, true},
        {"the folder fails after the move", true, false, true},
        {"the table held elsewhere", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        const fs::path table = dir / "T.DBF", copy = dir / "~kvT.DBF";
        ASSERT_TRUE(xb::DbfTable::create(table, {{"NAME", 'C', 8, 0}}));
        const std::string before = kvtest::read_file(table);
        std::optional<kv::TableKeep> keep;
        {
            kv::DBSERVER server;
            ASSERT_TRUE(server.INIT(kv::Usual(kv::program_path(table)), kv::Usual(false), kv::Usual(false),
                                    kv::Usual(std::string("DBFCDX"))));
            keep.emplace(server);
            ASSERT_FALSE(keep->failure());
            ASSERT_TRUE(server.APPEND() && server.COMMIT());
            server.CLOSE();
        }
        ASSERT_NE(kvtest::read_file(table), before);
        xb::OsFile other;
        if (c.held) {
            ASSERT_TRUE(other.open(table, true) && other.lock(xb::lockpos::open_mode, 1, false));
        }
        bool back = false;
        {
            kvtest::SyncFaults faults(c.folder_fails ? std::vector<fs::path>{dir.path()} : std::vector<fs::path>{});
            back = keep->put_back();
        }
        EXPECT_EQ(back, c.back);
        if (!back) {
            EXPECT_EQ(keep->left_text(), "Der Vorgang wurde abgebrochen. Der alte Stand konnte nicht zur\xFC" "ckgelegt "
                                         "werden; er liegt unter " + copy.string() + ".");
        }
        keep.reset();
        EXPECT_EQ(kvtest::read_file(c.back ? table : copy), before);
        EXPECT_EQ(fs::exists(copy), !c.back);
    }
}

} // namespace
