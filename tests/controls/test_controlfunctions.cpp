// Free functions of the framework's controls.
#include <gtest/gtest.h>

#include "controls/controlfunctions.h"

using namespace kv;

namespace {

TEST(ControlFunctions, CountOccurrences) {
    struct Case {
        std::string search, text;
        long expected;
    };
    const Case cases[] = {
        {";", "Art;Datum;Ort", 2}, {";", "Art", 0}, {"9", "999.99", 5},
        {"aa", "aaaa", 2},   // left to right, without overlap
        {"", "abc", 0}, {"x", "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(COUNTOCCURRENCES(c.search, c.text), c.expected) << c.search << " in " << c.text;
}

} // namespace
