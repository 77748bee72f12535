#pragma once
// A test suite over the demo data directory, built once for the suite by
// scripts/make-demo.sh in a temporary folder. Header only: the tool paths
// come from the test program's definitions.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/tempdir.h"

namespace kvtest {

class DemoSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto root = std::filesystem::path(KV_FIXTURES).parent_path().parent_path();
        dir_ = new TempDir;
        made_ = new RunResult(run(std::string("KVTOOL='") + KV_KVTOOL + "' bash '" +
                                  (root / "scripts" / "make-demo.sh").string() + "' '" + data().string() + "' 2>&1"));
    }
    static void TearDownTestSuite() {
        delete made_;
        delete dir_;
        made_ = nullptr;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(made_->exit_code, 0) << made_->out; }
    // The temporary folder and the data directory inside it.
    static const std::filesystem::path& folder() { return dir_->path(); }
    static std::filesystem::path data() { return dir_->path() / "demo"; }

private:
    inline static TempDir* dir_ = nullptr;
    inline static RunResult* made_ = nullptr;
};

} // namespace kvtest
