// Files written whole: the new bytes reach the disk before they take the
// old file's name, and the folder's entry after; a failure before the
// rename leaves the old file and nothing beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/runtime/safewrite.h"
#include "support/asuser.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

using kvtest::as_user;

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

struct stat stat_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// The file holds the bytes with that owner, group and mode, alone in its folder.
void expect_written(const fs::path& file, const std::string& bytes, uid_t owner, gid_t group, unsigned mode) {
    EXPECT_EQ(kvtest::read_file(file), bytes);
    const struct stat st = stat_of(file);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{file.filename().string()});
}

// Two users of one group save the browse layouts in a folder of that group
// (without the set-group-id bit) in turn: each write succeeds, and the file
// stays its owner's, in the group, with its mode, so the other can write it next.
TEST(SafeWrite, TwoUsersOfOneGroupWriteTheSameFileInTurn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    const gid_t team = 47100;
    const uid_t anna = 47101, bernd = 47102;
    kvtest::TempDir dir;
    const fs::path folder = dir / "gruppe";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 0, team), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
    const fs::path file = folder / "CABROWSE.TAB";
    kvtest::write_file(file, "[Fund]\r\nSpalten=ART\r\n");
    ASSERT_EQ(::chown(file.c_str(), anna, team), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    for (const uid_t user : {anna, bernd}) {
        const std::string why =
            kvtest::unreachable_for(user, {static_cast<gid_t>(user), team}, folder, {{"CABROWSE.TAB", W_OK}});
        if (!why.empty()) GTEST_SKIP() << why;
    }
    for (int round = 1; round <= 3; ++round) {
        for (const uid_t user : {bernd, anna}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", user " + std::to_string(user));
            const std::string bytes = "[Fund]\r\nSpalten=ART,DATUM\r\n; " + std::to_string(user) + "/" +
                                      std::to_string(round) + "\r\n";
            // Each user's own group comes first: a file made new would be in it.
            const int rc = as_user(user, {static_cast<gid_t>(user), team}, folder,
                                   [&] { return kv::write_file_safely("CABROWSE.TAB", bytes); });
            EXPECT_EQ(rc, 0);
            expect_written(file, bytes, anna, team, 0664);
        }
    }
}

// A file the user may write in a folder the user may not write: no new file
// can be made beside it, so it is written in place, keeping everything it had.
TEST(SafeWrite, AWritableFileInAFolderTheUserMayNotWriteIsWrittenInPlace) {
    kvtest::TempDir dir;
    const fs::path folder = dir / "nurlesen";
    const fs::path file = folder / "KORVAN.INI";
    kvtest::write_file(file, "[Setup]\r\nDataDir=C:\\ALT\\DATEN\\MIT\\LANGEM\\NAMEN\r\n");
    const std::string bytes = "[Setup]\r\nDataDir=C:\\NEU\r\n";  // shorter: the rest is cut off
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? 47103 : ::geteuid();
    const gid_t group = root ? 47103 : ::getegid();
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), user, group), 0);
        const std::string why = kvtest::unreachable_for(user, {group}, folder, {{"KORVAN.INI", W_OK}});
        if (!why.empty()) GTEST_SKIP() << why;
    }
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const ino_t inode = stat_of(file).st_ino;
    const auto write = [&] { return kv::write_file_safely("KORVAN.INI", bytes); };
    const int rc = root ? as_user(user, {group}, folder, write) : [&] {
        const fs::path back = fs::current_path();
        fs::current_path(folder);
        const int r = write();
        fs::current_path(back);
        return r;
    }();
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(rc, 0);
    expect_written(file, bytes, user, group, 0640);
    EXPECT_EQ(stat_of(file).st_ino, inode);
}

// Something at the temporary file's name is never written through: a link
// there leaves the file it names alone; the settings file is still written.
TEST(SafeWrite, ALinkAtTheTemporaryNameIsNotFollowed) {
    kvtest::TempDir dir;
    const fs::path file = dir / "CABROWSE.TAB", other = dir / "fremd.txt";
    kvtest::write_file(file, "alt");
    kvtest::write_file(other, "fremd");
    const fs::path link = dir / ("CABROWSE.TAB.~" + std::to_string(::getpid()));
    fs::create_symlink(other, link);
    EXPECT_EQ(kv::write_file_safely(file, "neu"), 0);
    EXPECT_EQ(kvtest::read_file(file), "neu");
    EXPECT_EQ(kvtest::read_file(other), "fremd");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::is_symlink(file));
}

// The temporary files a killed write left ("NAME.~<process number>") go with
// the next write of that file; one another process is writing stays, and so
// does every other name.
TEST(SafeWrite, LeftoversOfKilledWritesGoWithTheNextWriteOfTheFile) {
    // The number of a process that has ended.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), running = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool old;     // last written an hour ago
        bool held;    // held by its writer (a lock on it)
        bool stays;
    } const cases[] = {
        {"CABROWSE.TAB.~" + dead, false, false, false},
        {"CABROWSE.TAB.~" + running, true, false, false},   // its number is another process's by now
        {"CABROWSE.TAB.~" + running, false, false, true},   // its writer runs
        {"CABROWSE.TAB.~" + dead, false, true, true},       // a writer on another computer
        {"CABROWSE.TAB.~" + dead + "x", false, false, true},
        {"CABROWSE.TAB.~", false, false, true},
        {"DBCAUSW.INF.~" + dead, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.old ? " old" : "") + (c.held ? " held" : ""));
        kvtest::TempDir dir;
        kvtest::write_file(dir / "CABROWSE.TAB", "alt");
        kvtest::write_file(dir / c.name, "halb");
        if (c.old) fs::last_write_time(dir / c.name, fs::file_time_type::clock::now() - std::chrono::hours(1));
        int fd = -1;
        if (c.held) {
            fd = ::open((dir / c.name).c_str(), O_RDWR);
            struct flock l {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &l), 0);
        }
        EXPECT_EQ(kv::write_file_safely(dir / "CABROWSE.TAB", "neu"), 0);
        if (fd >= 0) ::close(fd);
        EXPECT_EQ(kvtest::read_file(dir / "CABROWSE.TAB"), "neu");
        EXPECT_EQ(fs::exists(dir / c.name), c.stays);
        if (c.stays) {
            EXPECT_EQ(kvtest::read_file(dir / c.name), "halb");
        }
    }
}

} // namespace
