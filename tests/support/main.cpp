// Test main: every test program runs with a QApplication on the offscreen
// platform, so GUI tests need no display, and with its tests watched for a
// hang (support/watchdog.h).
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "support/watchdog.h"

int main(int argc, char** argv) {
    kvtest::watch_tests(KV_TEST_LIMIT);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
