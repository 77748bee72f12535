#pragma once
// A test suite over its own copy of the demo data directory (see demodir.h).
// ctest runs each test in a process of its own, so each test gets a fresh copy.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>

#include "support/demodir.h"
#include "support/tempdir.h"

namespace kvtest {

class DemoSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        try {
            copy_demo_data(data());
            failure_ = new std::string;
        } catch (const std::exception& e) {
            failure_ = new std::string(e.what());
        }
    }
    static void TearDownTestSuite() {
        delete failure_;
        delete dir_;
        failure_ = nullptr;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(failure_->empty()) << *failure_; }
    // The temporary folder and the data directory inside it.
    static const std::filesystem::path& folder() { return dir_->path(); }
    static std::filesystem::path data() { return dir_->path() / "demo"; }

private:
    inline static TempDir* dir_ = nullptr;
    inline static std::string* failure_ = nullptr;
};

} // namespace kvtest
