// Test main: every test program runs with a QApplication on the offscreen
// platform, so GUI tests need no display, and with its tests watched for a
// hang (support/watchdog.h).
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "support/watchdog.h"

namespace {

// A shuffled run is given its shard of the tests by the environment. By the
// time the environments are set up the shard is chosen; the programs the
// tests start (this one again, for a test run in a child) then run whole.
class ShardGiven : public ::testing::Environment {
public:
    void SetUp() override {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        unsetenv("GTEST_SHARD_STATUS_FILE");
    }
};

} // namespace

int main(int argc, char** argv) {
    kvtest::watch_tests(KV_TEST_LIMIT);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ShardGiven);
    return RUN_ALL_TESTS();
}
