/*
 * Checks the key functions UMLAUT and DATUMINDEX in three settings: called directly, inside parsed
 * key expressions, and through the command-line tool. The direct calls run through tables of edge
 * cases, and the other two repeat a few of them to show that registration and argument handling
 * change nothing. Expressions are evaluated against a small stub record, and the functions have to
 * be registered before an expression using them is parsed.
 */
#include <gtest/gtest.h>

#include "data/indexkeys.h"
#include "platform/runtime/cp1252.h"
#include "platform/xbase/keyexpr.h"

using kv::operator""_cp;

TEST(Umlaut, FoldsAndKeepsTheLength) {
    // The result is as long as the input, so growth is paid for at the end. "Müller" has 6
    // characters and "Mueller" 7, which is cut to "Muelle"; with four blanks behind it, one blank
    // is lost instead.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"Müller    "_cp, "Mueller   "},
        {"Müller"_cp, "Muelle"},
        {"Groß"_cp, "Gros"},
        {"Ödeln     "_cp, "OEdeln    "},
        {"plain text 123", "plain text 123"},
        {std::string("\x84") + "b  ", "aeb "},                  // cp850 ä in any code page
        {"é"_cp, "i"},                                          // 233 - 128
        {std::string("\x80") + "x", std::string("\0x", 2)},     // code 128 becomes NUL
        {"ÄÖÜäöüß"_cp, "AEOEUEa"},
        {std::string("\x9a\xe1") + "....", "UEss.."},           // cp850 Ü and ß codes
        {"Abcdefghij Müllerstraße"_cp, "Abcdefghij Muellerstras"}, // plain runs of eight and more
        {"12345678ä"_cp, "12345678a"},
        {"12345678abcdefgh"_cp, "12345678abcdefgh"},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::UMLAUT(c.in), c.out) << c.in;
}

TEST(DatumIndex, HyphenRules) {
    auto d = [](int y, int m, int dd) { return kv::Date::from_ymd(y, m, dd); };
    // 21 is the width of two dates and a hyphen (10 + 1 + 10). Padding changes the result:
    // "01.05.1999-" gives 1 May, but with blanks after the hyphen the blank right side counts and
    // the date is empty.
    auto pad = [](std::string s) { s.resize(21, ' '); return s; };
    struct Case {
        std::string in;
        kv::Date out;
    } cases[] = {
        {"01.05.1999", d(1999, 5, 1)},
        {"01.05.1999-31.05.1999", d(1999, 5, 31)},
        {pad("-31.05.1999"), d(1999, 5, 31)},
        {"01.05.1999-", d(1999, 5, 1)},
        {pad("01.05.1999-"), kv::Date()},
        {"05.1999", kv::Date()},
        {"1999", kv::Date()},
        {pad(""), kv::Date()},
        {"", kv::Date()},
        {"-", kv::Date()},
        {"01.05.1999-02.05.1999-03.05.1999", d(1999, 5, 1)},
        {pad("31.02.2000"), kv::Date()},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::DATUMINDEX(c.in), c.out) << '"' << c.in << '"';
}

namespace {
struct OneField : kv::xbase::KeyRecord {
    std::string value;
    // Both names lead to the same value, so one stub serves the text and the date expressions;
    // other names answer -1.
    int field_index(std::string_view n) const override { return n == "ORTSNAME" || n == "DATUM" ? 0 : -1; }
    kv::Usual field_value(int) const override { return kv::Usual(value); }
    long recno() const override { return 1; }
    bool deleted() const override { return false; }
};
} // namespace

TEST(IndexKeyFunctions, RegisteredUnderMixedCaseNames) {
    kv::register_index_key_functions();
    OneField r;
    r.value = "Groß"_cp;
    EXPECT_EQ(kv::xbase::KeyExpr::parse("UPPER(Umlaut(ORTSNAME))")->eval(r).str(), "GROS");
    // UPPER leaves ß as it is, so the fold comes last and adds a small s: "GROß" becomes "GROss",
    // cut to 4 characters. In the line before, UPPER runs last and gives "GROS".
    EXPECT_EQ(kv::xbase::KeyExpr::parse("Umlaut(UPPER(ORTSNAME))")->eval(r).str(), "GROs");
    r.value = "01.05.1999-31.05.1999";
    EXPECT_EQ(kv::xbase::KeyExpr::parse("DTOC(DatumIndex(DATUM))")->eval(r).str(), "31.05.1999");
}

#include "support/tempdir.h"

TEST(IndexKeyTool, UmlautAndDatumIndexCommands) {
    struct Case {
        std::string args, out;
    } cases[] = {
        {"umlaut 'Müller    '", "\"Mueller   \"\n"},
        {"umlaut 'Groß'", "\"Gros\"\n"},
        {"datumindex '01.05.1999-31.05.1999'", "31.05.1999\n"},
        {"datumindex '01.05.1999-'", "01.05.1999\n"},
        {"datumindex '01.05.1999-          '", "  .  .    \n"},
        {"datumindex '05.1999'", "  .  .    \n"},
    };
    for (const auto& c : cases) {
        // The single quotes in the arguments keep trailing blanks together through the shell; the
        // padded cases depend on them.
        auto r = kvtest::run(std::string(KV_KVTOOL) + " " + c.args);
        EXPECT_EQ(r.exit_code, 0) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}
