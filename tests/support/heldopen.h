#pragma once
// Another user's open file, as the engine sees it: a shared lock in the
// place an open handle takes, held while the object lives.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/xbase/osfile.h"

namespace kvtest {

class HeldOpen {
public:
    explicit HeldOpen(const std::filesystem::path& p) {
        EXPECT_TRUE(file_.open(p, true)) << p;
        EXPECT_TRUE(file_.lock(kv::xbase::lockpos::open_mode, 1, false)) << p;
    }

private:
    kv::xbase::OsFile file_;
};

} // namespace kvtest
