#pragma once
// A test over its own copy of the demo data directory (see demodir.h). Each
// test gets a fresh copy: the tests of a suite share a process when a test
// program runs whole, in any order.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>

#include "support/demodir.h"
#include "support/tempdir.h"

namespace kvtest {

class DemoSuite : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The copy of the test before goes here, so that its TearDown could still read it.
    void SetUp() override {
        delete dir_;
        dir_ = new TempDir;
        std::string failure;
        try {
            copy_demo_data(data());
        } catch (const std::exception& e) {
            failure = e.what();
        }
        ASSERT_TRUE(failure.empty()) << failure;
    }
    // The temporary folder and the data directory inside it.
    static const std::filesystem::path& folder() { return dir_->path(); }
    static std::filesystem::path data() { return dir_->path() / "demo"; }

private:
    inline static TempDir* dir_ = nullptr;
};

} // namespace kvtest
