// The test support for work as another user (tests/support/asuser.h): what
// stands in the way of that user is found by trying as that user, and what
// a command run so says comes back with its exit code.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "support/asuser.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

// A program in a folder only its owner may enter, as a checkout below such
// a folder is for the other users: the reason names the folder; a command
// run as that user says why it cannot start the program.
TEST(AsUser, WhatTheUserCannotReachIsNamedAndItsCommandsWordsComeBack) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const uid_t user = 47105;
    kvtest::TempDir dir;
    const fs::path folder = dir / "arbeit";
    kvtest::write_file(folder / "privat" / "prog", "#!/bin/sh\necho da\n");
    ASSERT_EQ(::chmod((folder / "privat" / "prog").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((folder / "privat").c_str(), 0700), 0);
    const auto why = kvtest::unreachable_for(user, {user}, folder, {{"privat/prog", X_OK}});
    EXPECT_EQ(why, "user 47105 may not enter " + (folder / "privat").string() +
                       " (Permission denied), on the way to " + (folder / "privat/prog").string());
    EXPECT_EQ(kvtest::unreachable_for(user, {user}, folder, {}), "");
    struct Case {
        const char* command;
        int exit_code;
        const char* said;   // within what came back
    } const cases[] = {
        {"echo gesagt; echo dazu >&2; exit 3", 3, "gesagt\ndazu\n"},
        {"./privat/prog", 126, "./privat/prog: Permission denied\n"},
        {"kill -KILL $$", 128 + SIGKILL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto r = kvtest::run_as_user(user, {user}, folder, c.command);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    }
    ASSERT_EQ(::chmod((folder / "privat").c_str(), 0755), 0);
    EXPECT_EQ(kvtest::unreachable_for(user, {user}, folder, {{"privat/prog", X_OK}}), "");
    EXPECT_EQ(kvtest::run_as_user(user, {user}, folder, "./privat/prog").out, "da\n");
}
