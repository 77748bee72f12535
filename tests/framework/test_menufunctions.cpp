// Argument texts of menu actions, the toolbar tip, and their kvtool commands.
#include <gtest/gtest.h>

#include "framework/menufunctions.h"
#include "platform/gui/menu.h"
#include "platform/runtime/cp1252.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

TEST(MenuFunctions, ArgumentValueOf) {
    struct Case {
        std::string text;
        Usual expected;
    };
    // The form of the text decides the type. Quotes give text, with the blanks outside them
    // dropped and doubled inner quotes removed; a day.month.year form gives a date; other text is
    // read as a number from the front, so "12abc" gives 12 and "abc" gives 0.
    const Case cases[] = {
        {" \"x y\" ", Usual("x y")},
        {"'it''s'", Usual("its")},
        {".t.", Usual(true)},
        {".F.", Usual(false)},
        {"  .T.", Usual(true)},
        {"1.5", Usual(1.5)},
        {"01.02.2003", Usual(Date::from_ymd(2003, 2, 1))},
        {"abc", Usual(0)},
        {"12abc", Usual(12)},
        {"", Usual(0)},
    };
    for (const Case& c : cases) EXPECT_EQ(ARGUMENTVALUEOF(c.text), c.expected) << c.text;
}

TEST(MenuFunctions, ToolbarTipByItem) {
    TOOLBAR tb;
    tb.append_button(9001, 1, "alt");
    // The second element names the button and the fourth supplies the tip. The longer text at the
    // end of the row is not used, and the button's own "alt" is replaced.
    const Array row{0, 9001, 1, Usual("Öffnen"_cp), false, true, Usual("Datei öffnen"_cp)};
    EXPECT_TRUE(ADDTOOLBARTIP(tb, 133, row));
    EXPECT_EQ(tb.tooltip(9001), "Öffnen"_cp);
    // A tip given before its button is there reaches the button when it comes.
    EXPECT_TRUE(ADDTOOLBARTIP(tb, 134, Array{1, 9002, 2, Usual("Drucken"), false, true, Usual("")}));
    tb.append_button(9002, 2, "");
    EXPECT_EQ(tb.tooltip(9002), "Drucken");
}

TEST(MenuFunctions, KvtoolTokenAndArgValue) {
    const std::string tool = KV_KVTOOL;
    // The index is the token number, counted from 1; 0 and 5 lie outside the four tokens and give
    // an empty text. Token 3 is empty because two commas in a row are not merged.
    const char* tokens[] = {"\"\"", "\"a\"", "\"b\"", "\"\"", "\"d\"", "\"\""};
    for (int n = 0; n <= 5; ++n)
        EXPECT_EQ(kvtest::run(tool + " token \"a,b,,d\" \",\" " + std::to_string(n)).out, std::string(tokens[n]) + "\n") << n;
    // A separator of several characters counts as a whole: XY splits, and not X or Y alone.
    EXPECT_EQ(kvtest::run(tool + " token aXYbXYc XY 2").out, "\"b\"\n");
    EXPECT_EQ(kvtest::run(tool + " token abc \"\" 1").out, "\"abc\"\n");
    EXPECT_EQ(kvtest::run(tool + " token abc \"\" 2").out, "\"\"\n");
    struct Case {
        const char* arg;
        const char* out;
    };
    // The outer quotes in the first two arguments are for the shell and do not reach the tool. The
    // letter in front of the output tells the type of the value, such as C for text or N for a
    // number.
    const Case cases[] = {
        {"' \"x y\" '", "C \"x y\""}, {"\"'it''s'\"", "C \"its\""}, {".t.", "L .T."}, {".F.", "L .F."},
        {"1.5", "N 1.5"}, {"01.02.2003", "D 01.02.2003"}, {"abc", "N 0"}, {"12abc", "N 12"},
    };
    for (const Case& c : cases) EXPECT_EQ(kvtest::run(tool + " argvalue " + c.arg).out, std::string(c.out) + "\n") << c.arg;
}

} // namespace
