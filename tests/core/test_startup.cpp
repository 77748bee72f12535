/*
 * Checks the separate steps that a program start is built from: finding a running instance by
 * window caption or lock file, locating the INI folder and data directory, and choosing the
 * century for two-digit years. Each step is called directly, without running the application.
 * Environment variables point the lock and the home folder at temporary directories, and the
 * global date epoch is put back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/app.h"
#include "core/singleinstance.h"
#include "platform/runtime/date.h"
#include "support/envvar.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

using kvtest::EnvVar;

TEST(Startup, PreviousInstanceMatchesTheCaptionPrefixOnly) {
    const std::string title = kv::INSTANCE_TITLE;
    ASSERT_EQ(title.size(), 35u);
    // The result is the caption's position counted from 1, with 0 for no match. In the last case
    // "2.1a" at position 1 wins over the exact title, because only the first 35 characters are
    // compared.
    struct Case { std::vector<std::string> captions; std::size_t found; } cases[] = {
        {{"Editor", "KORVAN - Wirbeltiere    Version 2.1"}, 2},
        {{"KORVAN - Wirbeltiere    Version 2.1  V\xF6gel - Kartensatz 1"}, 1},
        {{"KORVAN - Wirbeltiere   Version 2.1"}, 0},                 // three blanks
        {{"korvan - wirbeltiere    version 2.1"}, 0},                // other case
        {{"KORVAN - Wirbeltiere    Version 2."}, 0},                 // shorter than the title
        {{"x KORVAN - Wirbeltiere    Version 2.1"}, 0},
        {{}, 0},
        {{"KORVAN - Wirbeltiere    Version 2.1a", "KORVAN - Wirbeltiere    Version 2.1"}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::GETPREVIOUSINSTANCE(title, c.captions), c.found);
}

TEST(Startup, InstanceLockIsHeldUntilReleased) {
    kvtest::TempDir tmp;
    fs::create_directories(tmp / "run");
    fs::permissions(tmp / "run", fs::perms::owner_all);
    EnvVar env("XDG_RUNTIME_DIR", (tmp / "run").string());
    EXPECT_EQ(fs::path(kv::SingleInstanceLock::lock_path()).parent_path(), tmp / "run");
    {
        kv::SingleInstanceLock first;
        ASSERT_TRUE(first.acquire());
        EXPECT_TRUE(fs::exists(kv::SingleInstanceLock::lock_path()));
        kv::SingleInstanceLock second;
        // The lock also excludes a second holder within the same process. Leaving the block
        // destroys both objects, which removes the file and lets the next acquire succeed.
        EXPECT_FALSE(second.acquire());
    }
    EXPECT_FALSE(fs::exists(kv::SingleInstanceLock::lock_path()));
    kv::SingleInstanceLock again;
    EXPECT_TRUE(again.acquire());
}

TEST(Startup, IniFolderAndDataDirectory) {
    const fs::path exe = kv::GETEXENAME();
    EXPECT_TRUE(exe.is_absolute());
    EXPECT_TRUE(fs::equivalent(exe, fs::read_symlink("/proc/self/exe")));
    kvtest::TempDir tmp;
    {
        EnvVar env("KORVAN_HOME", tmp.str());
        EXPECT_EQ(kv::ini_folder(), tmp.path());
        EXPECT_EQ(kv::data_dir_native("daten"), tmp / "daten");
        EXPECT_EQ(kv::data_dir_native("/srv/korvan/daten"), fs::path("/srv/korvan/daten"));
        // A DOS path loses its drive letter, gets forward slashes and then counts as absolute, so
        // it is not joined to the home folder.
        EXPECT_EQ(kv::data_dir_native("C:\\KORVAN\\DATEN"), fs::path("/KORVAN/DATEN"));
    }
    {
        // An empty variable counts as unset: the folder of the executable is used.
        EnvVar env("KORVAN_HOME", "");
        EXPECT_EQ(kv::ini_folder(), exe.parent_path());
    }
}

TEST(Startup, EpochFollowsTodayStrictlyAfter1999) {
    EXPECT_EQ(kv::epoch_for_today(kv::Date::from_ymd(1999, 12, 31)), 1900);
    EXPECT_EQ(kv::epoch_for_today(kv::Date::from_ymd(2000, 1, 1)), 2000);
    const int saved = kv::date_epoch();
    // The epoch is the first year of the hundred-year window for two-digit years: with 2000, "05"
    // becomes 2005; with 1900, 1905.
    kv::set_date_epoch(kv::epoch_for_today(kv::Date::from_ymd(2000, 1, 1)));
    EXPECT_EQ(kv::CTOD("01.01.05"), kv::Date::from_ymd(2005, 1, 1));
    kv::set_date_epoch(kv::epoch_for_today(kv::Date::from_ymd(1999, 12, 31)));
    EXPECT_EQ(kv::CTOD("01.01.05"), kv::Date::from_ymd(1905, 1, 1));
    kv::set_date_epoch(saved);
}
