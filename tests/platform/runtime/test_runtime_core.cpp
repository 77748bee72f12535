/*
 * Checks the runtime's basics: cp1252 text and its conversions, number formatting, dates, error
 * handling, the call stack and symbols. The error handler and the date epoch stay set after the
 * call that sets them, so a test that changes one sets it again at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/error.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "platform/runtime/usual.h"

using namespace kv;

TEST(Cp1252, LiteralAndRoundTrip) {
    std::string s = "Gelöscht €"_cp;
    // One byte for each character; in UTF-8 the same text takes 13, as ö needs two bytes and €
    // three.
    EXPECT_EQ(s.size(), 10u);
    EXPECT_EQ(static_cast<unsigned char>(s[3]), 0xF6);
    EXPECT_EQ(static_cast<unsigned char>(s[9]), 0x80);
    EXPECT_EQ(cp1252_to_utf8(s), "Gelöscht €");
    std::string all;
    // Every byte value takes part, also zero and those cp1252 leaves undefined, so no byte may be
    // lost or merged on the way through UTF-8.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(utf8_to_cp1252(cp1252_to_utf8(all)), all);
    EXPECT_EQ(cp850_to_cp1252(cp1252_to_cp850("ÄÖÜäöüß"_cp)), "ÄÖÜäöüß"_cp);
    EXPECT_EQ(static_cast<unsigned char>(cp1252_to_cp850(static_cast<unsigned char>(0xFC))), 0x81); // ü
}

TEST(Text, UpperFollowsCp1252) {
    // A fixed offset between the cases would not do: ÷ lies among the small letters but must stay,
    // œ and ÿ have their capitals elsewhere, and ß has none in cp1252.
    EXPECT_EQ(UPPER("müller straße œ ÿ ÷"_cp), "MÜLLER STRAßE Œ Ÿ ÷"_cp);
    EXPECT_EQ(SUBSTR("abcdef", 2, 3), "bcd");
    // Positions count from 1, so 7 is just past the end and gives an empty text.
    EXPECT_EQ(SUBSTR("abcdef", 7), "");
    EXPECT_EQ(PADR("ab", 4), "ab  ");
    EXPECT_EQ(STR(12, 5), "   12");
    EXPECT_EQ(STR(123456, 5), "*****");
    EXPECT_EQ(STR(-1.5, 6, 2), " -1.50");
    EXPECT_EQ(VAL("  12ab"), 12);
    EXPECT_EQ(VAL("abc"), 0);
}

// Numbers longer than a small buffer come out whole; a width the number
// cannot fill gives the overflow mark without formatting the number at all.
TEST(Text, StrKeepsLongNumbersWholeAndMarksOverflow) {
    // 1.5 with 66 decimals takes 68 characters, so width 70 leaves two blanks. Width -1 gives ten
    // places before the point, nine of them blank here. -0.001 rounds to zero and drops its sign,
    // or it would not fit in 4; 7 with two decimals needs 4 and overflows 3.
    struct Case {
        double n;
        int len, dec;
        std::string want;
    } cases[] = {
        {1.5, 70, 66, std::string(2, ' ') + "1.5" + std::string(65, '0')},
        {1.5, -1, 66, std::string(9, ' ') + "1.5" + std::string(65, '0')},
        {std::ldexp(1.0, 200), 80, 10,
         std::string(8, ' ') + "1606938044258990275541962092341162602522202993782792835301376." + std::string(10, '0')},
        {-0.001, 4, 2, "0.00"},
        {7, 3, 2, "***"},
        {7, 65535, 65535, std::string(65535, '*')},
        {7, 10, 2000000000, std::string(10, '*')},
    };
    // None of these cases may raise an error, not even the overflows, so a call of the handler
    // fails the test.
    set_error_handler([](const ErrorPtr& e) -> Usual { ADD_FAILURE() << e->DESCRIPTION; return false; });
    for (const Case& c : cases) EXPECT_EQ(STR(c.n, c.len, c.dec), c.want) << c.n << " " << c.len << " " << c.dec;
    set_error_handler({});
}

// A number wider than the longest character value is an error for the
// handler; its default answer gives an empty text.
TEST(Text, StrBeyondTheLongestValueIsAnError) {
    std::vector<ErrorPtr> seen;
    set_error_handler([&](const ErrorPtr& e) -> Usual {
        seen.push_back(e);
        return false;
    });
    // Without a given width the decimals set it, so this raises the error, whereas width 10 with
    // as many decimals just gives ten stars.
    EXPECT_EQ(STR(7, -1, 2000000000), "");
    EXPECT_EQ(STR(7, 70000, 2), "");
    // The handler refers to the local list, so it is removed before the ASSERT below can leave the
    // test early.
    set_error_handler({});
    ASSERT_EQ(seen.size(), 2u);
    for (const ErrorPtr& e : seen) {
        EXPECT_EQ(e->GENCODE, EG_STROVERFLOW);
        EXPECT_EQ(e->OPERATION, "STR");
        EXPECT_TRUE(e->CANDEFAULT);
    }
}

TEST(Date, GermanFormatAndEpoch) {
    // With epoch 2000 a two-digit year falls in 2000 to 2099: "05" is 2005 and "99" is 2099.
    // Impossible or incomplete dates become the empty date, which prints as blanks between the
    // dots.
    set_date_epoch(2000);
    struct Case { const char* text; const char* dtoc; } cases[] = {
        {"01.05.1999", "01.05.1999"}, {"1.5.1999", "01.05.1999"}, {"01.01.05", "01.01.2005"},
        {"01.05.99", "01.05.2099"}, {"31.02.2000", "  .  .    "}, {"05.1999", "  .  .    "},
        {"", "  .  .    "}, {"-", "  .  .    "}, {"29.02.2000", "29.02.2000"},
    };
    for (const auto& c : cases) EXPECT_EQ(DTOC(CTOD(c.text)), c.dtoc) << c.text;
    EXPECT_EQ(DTOS(CTOD("02.01.1999")), "19990102");
    EXPECT_EQ(STOD("19990102"), CTOD("02.01.1999"));
    EXPECT_EQ(epoch_for_today(Date::from_ymd(1999, 12, 31)), 1900);
    EXPECT_EQ(epoch_for_today(Date::from_ymd(2000, 1, 1)), 2000);
    set_date_epoch(1900);
}

TEST(Error, HandlerDecidesAndGuardTakesBreak) {
    set_error_handler([](const ErrorPtr& e) -> Usual {
        if (e->CANDEFAULT) return false;
        throw BreakException{e};
    });
    auto e = std::make_shared<Error>();
    e->CANDEFAULT = true;
    EXPECT_FALSE(raise_error(e).logic());
    auto hard = std::make_shared<Error>();
    hard->GENCODE = EG_OPEN;
    ErrorPtr got;
    // CANDEFAULT is not set on this error, so the handler throws; guarded catches the break,
    // returns false and hands out the very same error object.
    EXPECT_FALSE(guarded([&] { raise_error(hard); }, &got));
    EXPECT_EQ(got, hard);
    set_error_handler({});
}

TEST(CallStack, LevelsAndLines) {
    KV_ROUTINE("OUTER");
    {
        // The entry lasts as long as the enclosing block, so OUTER is level 0 again after the
        // brace.
        KV_ROUTINE("INNER");
        KV_LINE();
        EXPECT_EQ(PROCNAME(0), "INNER");
        EXPECT_EQ(PROCNAME(1), "OUTER");
        EXPECT_GT(PROCLINE(0), 0);
        EXPECT_EQ(PROCNAME(2), "");
    }
    EXPECT_EQ(PROCNAME(0), "OUTER");
}

TEST(Usual, SymbolsAreInternedUpperCase) {
    EXPECT_EQ(Symbol("datenpath"), Symbol("DATENPATH"));
    EXPECT_TRUE(Symbol("OpenPath") == "OPENPATH");
    Usual u(Array{Usual(1), Usual("a")});
    EXPECT_EQ(u.array()->size(), 2u);
    EXPECT_TRUE(Usual().empty());
    // A text of blanks alone counts as empty, like a value never set.
    EXPECT_TRUE(Usual("   ").empty());
}
