/*
 * Pins down the string helpers by tables of inputs and expected results, with most weight on the
 * edge cases where similar functions differ: empty tokens, trailing delimiters, and indexes of 0
 * or beyond the end. The wildcard matcher is also compared with a slow, simple matcher over every
 * small pattern. Texts with umlauts are converted to cp1252 first, since the helpers work on
 * single bytes. At the end some of the functions are run again through the command-line tool,
 * which checks its argument handling and output format.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strfuncs.h"
#include "platform/runtime/cp1252.h"
#include "support/tempdir.h"

using kv::operator""_cp;
using Strings = std::vector<std::string>;

namespace {

// A failed run is reported with EXPECT, because the fatal ASSERT macros only work in functions
// returning void. The output is returned in either case.
std::string kvtool(const std::string& args) {
    auto r = kvtest::run(std::string(KV_KVTOOL) + " " + args);
    EXPECT_EQ(r.exit_code, 0) << args;
    return r.out;
}

struct WildCase {
    const char* pattern;
    const char* text;
    bool expected;
};

TEST(Wildcard, Cases) {
    // "?" needs exactly one character, except in a run after "*", where it needs none: "*?b"
    // matches "b". In "?*?b" the leading "?" already consumes the "b", so that text fails while
    // "xb" matches. Case counts, and the pattern must cover the whole text.
    const WildCase cases[] = {
        {"", "", true},       {"", "a", false},      {"*", "", true},        {"*", "abc", true},
        {"a?", "a", false},   {"a?", "ab", true},    {"??", "ab", true},     {"??", "abc", false},
        {"a*c", "abbc", true}, {"a*c", "abbd", false}, {"*?", "", true},     {"*?b", "b", true},
        {"*??b", "b", true},  {"?*?b", "b", false},  {"?*?b", "xb", true},   {"A*", "abc", false},
        {"*a", "aab", false}, {"*a*", "xay", true},  {"a*", "a", true},      {"*ab*ab", "abxab", true},
        {"*ab*ab", "abab", true}, {"*ab*ab", "abxa", false}, {"Rana*", "Rana temporaria", true},
        {"**a**", "bab", true}, {"abc", "abcd", false}, {"abcd", "abc", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::WILDCARD(c.pattern, c.text), c.expected) << c.pattern << " / " << c.text;
}

// The matching rule told step by step (two cursors, recursion at each "*"),
// as an oracle for the fast matcher on many small patterns.
bool wildcard_by_steps(const char* p, const char* t) {
    for (;;) {
        // The pattern cursor moves on in every round, the text cursor only in the branches that
        // consume a character.
        char pc = *p++, tc = *t;
        if (pc == '?') {
            if (!tc) return false;
            ++t;
        } else if (pc == '*') {
            while (*p == '*' || *p == '?') ++p;
            // A star at the end of the pattern accepts whatever is left, including nothing.
            if (!*p) return true;
            // Here *p is an ordinary character, so only positions holding it are worth a recursive
            // try. For "*ab*ab" on "abxab" the first "ab" matches at once, and the second star
            // then finds the "ab" after the "x".
            for (; *t; ++t)
                if (*t == *p && wildcard_by_steps(p, t)) return true;
            return false;
        } else {
            if (pc != tc) return false;
            // Both strings ended together, which is the only way to succeed without a closing
            // star.
            if (!pc) return true;
            ++t;
        }
    }
}

TEST(Wildcard, AgreesWithTheStepwiseRule) {
    // Every pattern of up to 5 characters over "ab*?" against every text of up to 4 over "ab".
    const std::string pc = "ab*?", tc = "ab";
    std::vector<std::string> patterns{""}, texts{""};
    // The vector grows while it is walked, so the loop uses an index and rereads size(); iterators
    // would be invalidated by push_back. This gives 1 + 4 + 16 + 64 + 256 + 1024 = 1365 patterns,
    // and the texts come to 31.
    for (std::size_t i = 0; i < patterns.size(); ++i)
        if (patterns[i].size() < 5)
            for (char c : pc) patterns.push_back(patterns[i] + c);
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i].size() < 4)
            for (char c : tc) texts.push_back(texts[i] + c);
    for (const auto& p : patterns)
        for (const auto& t : texts)
            ASSERT_EQ(kv::WILDCARD(p, t), wildcard_by_steps(p.c_str(), t.c_str())) << p << " / " << t;
}

TEST(Wildcard, LongStarRunsAndManyStarsStayFast) {
    // A criterion prefilled with a long run of "*", and a pattern that would
    // take exponential time when every "*" were tried at every position.
    EXPECT_TRUE(kv::WILDCARD(std::string(200, '*'), std::string(5000, 'x')));
    // The text has no "b", so a backtracking matcher would try all placements of the twelve "a"
    // before giving up. No time is measured; a slow matcher shows as a test that hardly ends.
    EXPECT_FALSE(kv::WILDCARD("*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(3000, 'a')));
}

TEST(Chrswap, Cases) {
    // Each character found in the list is replaced by the one at the same position in the
    // replacement; an empty replacement deletes it.
    EXPECT_EQ(kv::CHRSWAP("a_b_c", "_", " "), "a b c");
    EXPECT_EQ(kv::CHRSWAP("a_b_c", "_", ""), "abc");
    EXPECT_EQ(kv::CHRSWAP("abc", "abc", "XY"), "XYX");  // beyond the list: its first character
    EXPECT_EQ(kv::CHRSWAP("aab", "aa", "XY"), "XXb");    // the first occurrence in the list counts
    EXPECT_EQ(kv::CHRSWAP("", "a", "b"), "");
}

struct TokenCase {
    const char* text;
    const char* delims;
    unsigned n;
    const char* expected;
};

TEST(Token2, Cases) {
    // Tokens count from 1 and 0 asks for the last one; beyond the end the result is empty. Runs of
    // delimiters count as one, and each character of the delimiter string separates by itself, so
    // ":\" with 0 yields the file name of a path.
    const TokenCase cases[] = {
        {",,a,,b,,", ",", 1, "a"}, {",,a,,b,,", ",", 2, "b"}, {",,a,,b,,", ",", 0, "b"}, {",,a,,b,,", ",", 3, ""},
        {"a,b", ",", 2, "b"},      {"a,b", ",", 3, ""},       {"", ",", 0, ""},         {"", ",", 1, ""},
        {",,,", ",", 0, ""},       {"abc", "", 1, "abc"},     {"abc", "", 2, ""},
        {"C:\\KORVAN\\DATEN\\*.cdx", ":\\", 0, "*.cdx"},      {"C:LTEST1AV.DBF", ":\\", 0, "LTEST1AV.DBF"},
        {"1,2,3", ",", 3, "3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::TOKEN2(c.text, c.delims, c.n), c.expected) << c.text << " #" << c.n;
}

TEST(TokenFamily, CountPositionMatch) {
    EXPECT_EQ(kv::NUMTOKEN(",,a,,b,,", ","), 2u);
    EXPECT_EQ(kv::NUMTOKEN("", ","), 0u);
    EXPECT_EQ(kv::NUMTOKEN("a b", ""), 1u);
    // The result is the token's start in the text, counted from 1: in ",,ab" the first token
    // begins at 3. A missing token gives 0.
    EXPECT_EQ(kv::ATTOKEN(",,ab", ",", 1), 3u);
    EXPECT_EQ(kv::ATTOKEN(",,ab", ",", 0), 3u);
    EXPECT_EQ(kv::ATTOKEN("a,,bc,", ",", 2), 4u);
    EXPECT_EQ(kv::ATTOKEN("a,,bc,", ",", 3), 0u);
    for (unsigned n : {0u, 1u, 2u}) EXPECT_EQ(kv::ATTOKEN(",,,", ",", n), 0u);
    EXPECT_EQ(kv::MATCHTOKEN("ab,abc,b", ",", "abc"), 2u);
    EXPECT_EQ(kv::MATCHTOKEN("ab,abc", ",", "a"), 0u);  // the whole token must be equal
    EXPECT_EQ(kv::MATCHTOKEN("ab,abc", ",", ""), 0u);
}

TEST(String2Array, Cases) {
    EXPECT_EQ(kv::STRING2ARRAY(""), Strings{""});
    // Unlike TOKEN2, empty fields are kept, also after a trailing comma, while blanks around a
    // value are removed.
    EXPECT_EQ(kv::STRING2ARRAY("a,,b"), (Strings{"a", "", "b"}));
    EXPECT_EQ(kv::STRING2ARRAY("a,"), (Strings{"a", ""}));
    EXPECT_EQ(kv::STRING2ARRAY(" 8,14, 9"), (Strings{"8", "14", "9"}));
    // The explicit length is needed because a plain literal would end at the zero byte, which
    // serves as the delimiter here.
    EXPECT_EQ(kv::STRING2ARRAY(std::string("K1\0K2", 5), std::string(1, '\0')), (Strings{"K1", "K2"}));
    auto widths = kv::STRING2ARRAY("4, 10, 7, 10, 15, 15, 4, 7, 7, 8, 4, 3, 5, 4, 4, 4, 4, 5, 5, 8, 10, 15, 4, 6, 6");
    ASSERT_EQ(widths.size(), 25u);
    EXPECT_EQ(widths[0], "4");
    EXPECT_EQ(widths[1], "10");
    EXPECT_EQ(widths[2], "7");
    EXPECT_EQ(kv::STRING2ARRAY("a;b", ";"), (Strings{"a", "b"}));
}

TEST(StrExtract, Cases) {
    EXPECT_EQ(kv::STREXTRACT("a;;b", ";", 1), "a");
    EXPECT_EQ(kv::STREXTRACT("a;;b", ";", 2), "");
    EXPECT_EQ(kv::STREXTRACT("a;;b", ";", 3), "b");
    // An index past the end gives the last field, as 0 does, where TOKEN2 gives an empty string.
    EXPECT_EQ(kv::STREXTRACT("a;;b", ";", 7), "b");
    EXPECT_EQ(kv::STREXTRACT("a;;b", ";", 0), "b");
    EXPECT_EQ(kv::STREXTRACT("a;b", ";x", 2), "b");  // only the delimiter's first character
    EXPECT_EQ(kv::STREXTRACT("a;b;", ";", 0), "");
}

TEST(CharFunctions, Cases) {
    EXPECT_EQ(kv::CHRCOUNT("a", "banana"), 3u);
    // Still 3, the number of "a": neither the "n" characters nor the two occurrences of "an" are
    // counted.
    EXPECT_EQ(kv::CHRCOUNT("an", "banana"), 3u);
    EXPECT_EQ(kv::CHRCOUNT("", "banana"), 0u);
    EXPECT_EQ(kv::CHRKEEP("0123456789", "a1b2c"), "12");
    EXPECT_EQ(kv::CHRONE("aabccc"), "abc");
    // CHRUNIQUE drops every later repeat, whereas CHRONE only shortens runs of equal neighbours.
    EXPECT_EQ(kv::CHRUNIQUE("banana"), "ban");
    EXPECT_EQ(kv::REVERSE("abc"), "cba");
    EXPECT_EQ(kv::EXPUMLAUT("Größe Übel Straße äöüÄÖ"_cp), "GroeSSe UEbel StraSSe aeoeueAEOE");
    EXPECT_EQ(kv::POSALPHA("12ab", 0), 3u);
    // The second argument is the number of characters to skip, but the position returned counts
    // from the start of the text: after skipping 3 the "b" is found at 4.
    EXPECT_EQ(kv::POSALPHA("12ab", 3), 4u);
    EXPECT_EQ(kv::POSALPHA("12ab", 4), 0u);
    EXPECT_EQ(kv::POSALPHA("12ab", 9), 0u);
    EXPECT_EQ(kv::POSALPHA("1ä"_cp, 0), 2u);  // umlauts are letters
    EXPECT_EQ(kv::POSNUMERIC("ab1", 0), 3u);
    EXPECT_EQ(kv::POSNUMERIC("1a1", 1), 3u);
    EXPECT_EQ(kv::POSNUMERIC("abc", 0), 0u);
}

TEST(Wordswap, WholePairsOnly) {
    // The lists are read in pairs: "bc" becomes "12", and "xy" has no counterpart.
    EXPECT_EQ(kv::WORDSWAP("abcd", "bcxy", "12"), "a12d");
    EXPECT_EQ(kv::WORDSWAP("xyz", "bcxy", "12"), "z");    // replacement list too short: dropped
    EXPECT_EQ(kv::WORDSWAP("abx", "abx", "12Z"), "12x");  // odd last characters are ignored
    EXPECT_EQ(kv::WORDSWAP("aaa", "aa", "b"), "a");       // no whole replacement pair: the pair is dropped
}

TEST(CompareStringBin, Cases) {
    EXPECT_EQ(kv::COMPARESTRINGBIN("abc", "abc"), 0);
    EXPECT_EQ(kv::COMPARESTRINGBIN("abc", "abd"), -1);
    EXPECT_EQ(kv::COMPARESTRINGBIN("abd", "abc"), 1);
    EXPECT_EQ(kv::COMPARESTRINGBIN("ab", "abc"), -1);
    EXPECT_EQ(kv::COMPARESTRINGBIN("abc", "ab"), 1);
    // Bytes must be compared as unsigned: 0xE4 is 228 and sorts after "z" (122), while as a signed
    // char it would be negative and sort before it.
    EXPECT_EQ(kv::COMPARESTRINGBIN("\xE4", "z"), 1);  // byte order
}

TEST(Phonem, Codes) {
    struct Case {
        std::string text;
        std::string code;
    };
    // Spellings that sound alike share one code. It is always ten characters, padded with blanks
    // or cut off, so the empty text gives ten blanks.
    const Case cases[] = {
        {"", "          "},       {"Meier", "MAYR      "},  {"Maier", "MAYR      "}, {"Mayer", "MAYR      "},
        {"Schmidt", "CMYD      "}, {"Schmitt", "CMYD      "}, {"Müller"_cp, "MYLR      "}, {"Hans", "ANS       "},
        {"Quelle", "CVL       "},
        {"Ameisenbärchenfreundschaftsbund"_cp, "AMAYSNBRCN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kv::PHONEM(c.text), c.code) << c.text;
        EXPECT_EQ(kv::PHONEM(c.text).size(), 10u);
    }
}

TEST(TokenComp, Cases) {
    EXPECT_TRUE(kv::TOKENCOMP("Meier Hans", "Hans Meier", true, false));
    EXPECT_FALSE(kv::TOKENCOMP("Meier Hans", "Hans", true, false));   // counts differ
    EXPECT_TRUE(kv::TOKENCOMP("Meier Hans", "Hans", false, false));   // fewer words go first
    EXPECT_FALSE(kv::TOKENCOMP("Meier", "Hans Maier", false, false));
    // Both names have the code MAYR, so they match here although the plain comparison above fails.
    EXPECT_TRUE(kv::TOKENCOMP("Meier", "Hans Maier", false, true));   // phonetic
    EXPECT_FALSE(kv::TOKENCOMP("Meier Otto", "Maier, Hans", true, true));
    EXPECT_TRUE(kv::TOKENCOMP("Meier Hans", "Maier, Hans", true, true));
    EXPECT_TRUE(kv::TOKENCOMP("", "", true, false));
    EXPECT_TRUE(kv::TOKENCOMP("", "abc", false, false));
    // Comma and semicolon both separate words. The two texts share only "b", and without the
    // strict flag that is enough.
    EXPECT_TRUE(kv::TOKENCOMP("a,b", "b;c", false, false));
    EXPECT_FALSE(kv::TOKENCOMP("a", "A", false, false));              // case-sensitive
}

TEST(Tokenizer, Cases) {
    EXPECT_EQ(kv::TOKENIZER("a,b").ASARRAY(), (Strings{"a", "b"}));
    EXPECT_EQ(kv::TOKENIZER("a").ASARRAY(), Strings{"a"});
    EXPECT_EQ(kv::TOKENIZER("").ASARRAY(), Strings{});
    // Inner empty tokens are kept, but a trailing delimiter does not open another one;
    // STRING2ARRAY does add it.
    EXPECT_EQ(kv::TOKENIZER("a,,b,").ASARRAY(), (Strings{"a", "", "b"}));
    // The delimiter is matched as a whole; taken as single characters it would leave an empty
    // token between the colons.
    EXPECT_EQ(kv::TOKENIZER("x::y", "::").ASARRAY(), (Strings{"x", "y"}));
    EXPECT_EQ(kv::TOKENIZER("ab", "").ASARRAY(), Strings{"ab"});  // an empty delimiter ends nothing

    kv::TOKENIZER t("a,b,c");
    EXPECT_EQ(t.TOKENNEXT(), "a");
    EXPECT_FALSE(t.TOKENEND());
    EXPECT_EQ(t.TOKENNEXT(), "b");
    EXPECT_EQ(t.TOKENNEXT(), "c");
    // The end is reported only once the last token has been taken; further calls then return an
    // empty string until RESET.
    EXPECT_TRUE(t.TOKENEND());
    EXPECT_EQ(t.TOKENNEXT(), "");
    EXPECT_EQ(t.RESET().TOKENNEXT(), "a");
    EXPECT_EQ(t.TOKEN(2), "b");
    EXPECT_EQ(t.TOKEN(9), "c");  // beyond the count: the last token
    EXPECT_EQ(t.TOKEN(0), "");
}

TEST(StringTools, KvtoolCommands) {
    EXPECT_EQ(kvtool("wildcard '*?b' b"), "TRUE\n");
    EXPECT_EQ(kvtool("wildcard 'A*' abc"), "FALSE\n");
    EXPECT_EQ(kvtool("token2 ',,a,,b,,' ',' 0"), "\"b\"\n");
    EXPECT_EQ(kvtool("str2array ' 8,14, 9'"), "\"8\" \"14\" \"9\"\n");
    EXPECT_EQ(kvtool("chrswap a_b_c _ ' '"), "\"a b c\"\n");
    EXPECT_EQ(kvtool("phonem Müller"), "\"MYLR      \"\n");
    EXPECT_EQ(kvtool("expumlaut Straße"), "\"StraSSe\"\n");
    EXPECT_EQ(kvtool("tokencomp Meier 'Hans Maier' FALSE TRUE"), "TRUE\n");
    EXPECT_EQ(kvtool("strextract 'a;;b' ';' 0"), "\"b\"\n");
    EXPECT_EQ(kvtool("tokenizer 'a,,b'"), "\"a\" \"\" \"b\"\n");
    // The kvtool helper expects exit code 0, so this call goes through run directly. The token
    // number "x" is not numeric and ends the tool with code 2.
    EXPECT_EQ(kvtest::run(std::string(KV_KVTOOL) + " token2 a , x 2>/dev/null").exit_code, 2);
}

}  // namespace
