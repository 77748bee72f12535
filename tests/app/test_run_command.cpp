// The run command on a machine without a display: a clear message and an
// end before anything is set up or built.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

TEST(RunCommand, WithoutADisplayItSaysSoAndBuildsNothing) {
    const fs::path root = fs::path(KV_FIXTURES).parent_path().parent_path();
    kvtest::TempDir work;
    // A copy of the script alone: were it to set up or build, it would fail at once
    // on the missing scripts beside it rather than install or compile anything.
    fs::create_directories(work / "scripts");
    fs::copy_file(root / "scripts" / "run.sh", work / "scripts" / "run.sh");
    const kvtest::RunResult r = kvtest::run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash " +
                                            kvtest::shell_quote(work / "scripts" / "run.sh") + " 2>&1");
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("kein Bildschirm da (DISPLAY und WAYLAND_DISPLAY sind leer)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("setup.sh"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(work / "build"));
    EXPECT_FALSE(fs::exists(work / "demo-data"));
}

} // namespace
