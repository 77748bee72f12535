// Values through pictures: numbers, texts, dates and logic values.
#include <gtest/gtest.h>

#include "platform/runtime/transform.h"

using namespace kv;

namespace {

TEST(Transform, NumericPictures) {
    struct Case {
        double value;
        const char* picture;
        const char* expected;
    };
    const Case cases[] = {
        {1234.56, "@E 9,999.99", "1.234,56"},
        {0, "@E 9,999.99", "    0,00"},
        {1234, "@E 999,999", "  1.234"},
        {-5, "9,999.99", "   -5.00"},
        {-234, "9,999.99", " -234.00"},  // the minus takes the place of the unused group mark
        {1234567, "9,999,999", "1,234,567"},
        {12.345, "99.99", "12.35"},       // decimal rounding, not the binary 12.34
        {-12.345, "99.99", "*****"},      // no place for the sign
        {-2.675, "999.99", " -2.68"},     // half away from zero
        {9.999, "9.99", "****"},          // rounding carries into a place too many
        {0.5, "9.99", "0.50"},
        {-0.001, "9.99", "0.00"},         // no negative zero
        {10000, "@E 9,999.99", "********"},
        {3401895, "99999999.9", " 3401895.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(TRANSFORM(c.value, c.picture), c.expected) << c.value << " " << c.picture;
}

TEST(Transform, PictureParts) {
    EXPECT_EQ(picture_template("@E 9,999.99"), "9,999.99");
    EXPECT_EQ(picture_template("  999"), "999");
    EXPECT_TRUE(picture_european("@E 999"));
    EXPECT_FALSE(picture_european("9,999.99"));
    EXPECT_EQ(picture_decimals("@E 9,999.99"), 2);
    EXPECT_EQ(picture_decimals("999,999"), 0);
}

TEST(Transform, TextDateAndLogicValues) {
    struct Case {
        Usual value;
        const char* picture;
        const char* expected;
    };
    const Case cases[] = {
        {Usual("abc"), "@!", "ABC"},
        {Usual("amsel"), "!XXXX", "Amsel"},
        {Usual("amselfink"), "!XXXX", "Amsel"},      // the template's width
        {Usual("12345678"), "99.99.9999", "12.34.5678"},
        {Usual("ab"), "", "ab"},
        {Usual(Date::from_ymd(2024, 3, 9)), "@D", "09.03.2024"},
        {Usual(true), "", "T"},
        {Usual(false), "@Y", "N"},
        {Usual(12.5), "999.99", " 12.50"},
        {Usual(), "@!", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TRANSFORM(c.value, c.picture), c.expected) << c.picture;
}

} // namespace
