// Files written whole: the new bytes reach the disk before they take the
// old file's name, and the folder's entry after; a failure before the
// rename leaves the old file and nothing beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/runtime/safewrite.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The names in a folder.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SafeWrite, TheNewBytesReachTheDiskBeforeTheRenameOrTheOldFileStays) {
    struct Case {
        const char* what;
        bool old_file;
        const char* failing;  // whose sync fails: "data" (the temporary file), "folder", or ""
        int cause;            // the errno returned, 0 when done
        bool new_in_place;
    } const cases[] = {
        {"over an old file", true, "", 0, true},
        {"a new file", false, "", 0, true},
        {"the data fail to reach the disk", true, "data", EIO, false},
        {"the data of a new file fail", false, "data", EIO, false},
        // The rename is done: the new file stands, but the failure is said.
        {"the folder's entries fail", true, "folder", EIO, true},
    };
    const std::string old_bytes = "[Setup]\r\nDataDir=C:\\ALT\r\n", new_bytes = "[Setup]\r\nDataDir=C:\\Gr\xFCn\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        const fs::path file = dir / "KORVAN.INI";
        if (c.old_file) {
            kvtest::write_file(file, old_bytes);
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        }
        const std::string failing = c.failing;
        std::vector<fs::path> asked;
        kv::set_sync_fault([&](const fs::path& p) {
            asked.push_back(p);
            const bool folder = fs::is_directory(p);
            return (failing == "folder" && folder) || (failing == "data" && !folder) ? EIO : 0;
        });
        const int cause = kv::write_file_safely(file, new_bytes);
        kv::set_sync_fault({});
        EXPECT_EQ(cause, c.cause);
        // The temporary file's data before the rename, the folder's entries after it.
        ASSERT_GE(asked.size(), 1u);
        EXPECT_EQ(asked[0].parent_path(), dir.path());
        EXPECT_EQ(asked[0].filename().string().rfind("KORVAN.INI.~", 0), 0u) << asked[0];
        if (failing != "data") {
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(fs::weakly_canonical(asked[1]), fs::weakly_canonical(dir.path()));
        }
        if (c.old_file || c.new_in_place) {
            EXPECT_EQ(kvtest::read_file(file), c.new_in_place ? new_bytes : old_bytes);
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"KORVAN.INI"});
            // An old file's permissions go over to the new one.
            if (c.old_file) {
                EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
            }
        } else {
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
        }
    }
}

// What the platform refuses: a missing folder, a folder of that name, a
// file we may not write (Windows refuses to replace it; so do we).
TEST(SafeWrite, ARefusedWriteLeavesWhatWasThere) {
    kvtest::TempDir dir;
    EXPECT_EQ(kv::write_file_safely(dir / "fehlt" / "A.INI", "x"), ENOENT);
    EXPECT_FALSE(fs::exists(dir / "fehlt"));
    fs::create_directory(dir / "B.INI");
    EXPECT_NE(kv::write_file_safely(dir / "B.INI", "x"), 0);
    EXPECT_TRUE(fs::is_directory(dir / "B.INI"));
    if (::geteuid() != 0) {
        kvtest::write_file(dir / "C.INI", "alt");
        fs::permissions(dir / "C.INI", fs::perms::owner_read);
        EXPECT_EQ(kv::write_file_safely(dir / "C.INI", "neu"), EACCES);
        EXPECT_EQ(kvtest::read_file(dir / "C.INI"), "alt");
    }
    EXPECT_EQ(names_in(dir.path()), (::geteuid() != 0 ? std::vector<std::string>{"B.INI", "C.INI"}
                                                      : std::vector<std::string>{"B.INI"}));
}

} // namespace
