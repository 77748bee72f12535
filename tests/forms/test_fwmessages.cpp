// The framework's message table, its language and overrides, the boxes and
// the small helpers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "forms/fwfunctions.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/window.h"
#include "platform/runtime/cp1252.h"
#include "platform/xbase/dbserver.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// Checks the framework's message table, its error boxes and its text helpers, by direct calls and
// through the kvtool program. The message tests share one process-wide language and table, so
// their fixture selects German before and after each test. The box tests read what was shown from
// a log file and count beeps through a hook, both set up and removed by their fixture. The kvtool
// tests start new processes, so no language or override set here reaches them.
Usual sym(const char* name) { return Usual(Symbol(name)); }

class FwMessages : public ::testing::Test {
protected:
    void SetUp() override { SETFRAMEWORKLANGUAGE(sym("TB_GERMAN")); }
    void TearDown() override { SETFRAMEWORKLANGUAGE(sym("TB_GERMAN")); }
};

TEST_F(FwMessages, EntriesInBothLanguages) {
    struct Case {
        long n;
        std::string german, english;
    };
    // The table runs from 1 to 39; 0 and 40 lie just outside it and give an empty text in either
    // language.
    const Case cases[] = {
        {1, " gesuchte Buchstaben eingeben [...] ", " type in wanted letter [...] "},
        {4, "]  Ausdruck nicht gefunden!", "]  expression not found!"},
        {10, "Ungueltige Eingabe", "A validation error occured"},
        {25, "Kann Datei nicht exclusive oeffnen! Datei: ", "Can not open file exclusive DBF: "},
        {30, "Keine Hilfe verfügbar!"_cp, "No help available!"},
        {31, "*** Dieser Satz ist gelöscht!"_cp, "*** This record is deleted !"},
        {39, "Hilfe zu ", "Help for "},
        {0, "", ""},
        {40, "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FRAMEWORKMESSAGE(c.n), c.german) << c.n;
    // The call answers the language in force before it, so the statement that switches to English
    // also proves what the test started with.
    EXPECT_EQ(SETFRAMEWORKLANGUAGE(sym("ENGLISH")).symbol(), Symbol("TB_GERMAN"));
    for (const Case& c : cases) EXPECT_EQ(FRAMEWORKMESSAGE(c.n), c.english) << c.n;
    // GERMAN selects German as TB_GERMAN does; any other symbol English.
    SETFRAMEWORKLANGUAGE(sym("GERMAN"));
    EXPECT_EQ(FRAMEWORKMESSAGE(13), "Sperrfehler");
    SETFRAMEWORKLANGUAGE(sym("FRENCH"));
    EXPECT_EQ(FRAMEWORKMESSAGE(13), "Lock Error");
}

TEST_F(FwMessages, OverridesByPositionAndPairUntilTheNextRebuild) {
    const std::vector<std::string> german = BUILDFRAMEWORKMESSAGES();
    ASSERT_EQ(german.size(), 39u);
    // The call returns the table as it stood before the overrides, hence the comparison with the
    // German list. A plain text replaces the entry at its own position, a pair the entry it names:
    // "X" sets 1, the second element sets 5 and leaves 2 alone, and 40 is out of range.
    const std::vector<std::string> before =
        BUILDFRAMEWORKMESSAGES(Usual(Array{Usual("X"), Usual(Array{5, "Y"}), Usual(Array{40, "Z"})}));
    EXPECT_EQ(before, german);
    for (long n = 1; n <= 39; ++n) {
        // Messages count from 1, the vector from 0.
        const std::string expected = n == 1 ? "X" : n == 5 ? "Y" : german[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(FRAMEWORKMESSAGE(n), expected) << n;
    }
    // An empty list is a list: it changes nothing and keeps the overrides.
    BUILDFRAMEWORKMESSAGES(Usual(Array{}));
    EXPECT_EQ(FRAMEWORKMESSAGE(1), "X");

    // A change of language fills the table anew, which drops both overrides.
    EXPECT_EQ(SETFRAMEWORKLANGUAGE(sym("ENGLISH")).symbol(), Symbol("TB_GERMAN"));
    EXPECT_EQ(FRAMEWORKMESSAGE(1), " type in wanted letter [...] ");
    EXPECT_EQ(FRAMEWORKMESSAGE(5), "]  expression found!");
    // A non-symbol changes nothing.
    EXPECT_EQ(SETFRAMEWORKLANGUAGE(Usual(1)).symbol(), Symbol("ENGLISH"));
    EXPECT_EQ(FRAMEWORKMESSAGE(1), " type in wanted letter [...] ");
}

TEST_F(FwMessages, OverrideListsBeyondTheTableOrWithStrangeElements) {
    Array many;
    // Of 45 texts the first 39 land; the table does not grow to take the rest.
    for (int i = 0; i < 45; ++i) many.emplace_back("T" + std::to_string(i + 1));
    BUILDFRAMEWORKMESSAGES(Usual(many));
    EXPECT_EQ(FRAMEWORKMESSAGE(39), "T39");
    EXPECT_EQ(FRAMEWORKMESSAGE(40), "");

    // Without an argument the table is rebuilt in the current language. T2 and T7 would otherwise
    // still stand when entries 2 and 7 are read below.
    BUILDFRAMEWORKMESSAGES();
    // A pair past the 39th element is not read; pairs out of range, a pair
    // without a text and other values are skipped.
    Array odd{Usual(Array{0, "null"}), Usual(Array{-3, "neg"}), Usual(Array{7, 12}), Usual(12), Usual(Array{8})};
    // Five odd elements and 34 empty ones make 39, which puts the pair for entry 2 at place 40.
    for (int i = 0; i < 34; ++i) odd.emplace_back(Usual());
    odd.emplace_back(Array{2, "zu spaet"});
    ASSERT_EQ(odd.size(), 40u);
    BUILDFRAMEWORKMESSAGES(Usual(odd));
    // One call returns the table the odd list left, the other the rebuilt one; equality shows that
    // the list changed none of the entries.
    EXPECT_EQ(BUILDFRAMEWORKMESSAGES(), BUILDFRAMEWORKMESSAGES());
    EXPECT_EQ(FRAMEWORKMESSAGE(2), "Suche: [");
    EXPECT_EQ(FRAMEWORKMESSAGE(7), "Datenende...");
}

class FwBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KORVAN_BOXLOG", (tmp / "boxes.log").c_str(), 1);
        unsetenv("KORVAN_BOXANSWER");
        set_beep_hook([this](unsigned type) {
            ++beeps;
            last_beep = type;
        });
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, so it must go before the fixture does.
        set_beep_hook(nullptr);
        unsetenv("KORVAN_BOXLOG");
    }
    std::string log() const { return kvtest::read_file(tmp / "boxes.log"); }

    kvtest::TempDir tmp;
    int beeps = 0;
    unsigned last_beep = 0;
};

TEST_F(FwBoxes, ErrorBoxesBeepFirstUnlessTold) {
    EXPECT_FALSE(FRAMEWORKERRORBOX(nullptr, "Kaputt"));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(last_beep, 0xFFFFFFFFu);
    EXPECT_FALSE(ERRORMSG(nullptr, "Auch kaputt", Usual(false)));
    EXPECT_EQ(beeps, 1);
    // Only a logic FALSE silences the beep.
    EXPECT_FALSE(FRAMEWORKMESSAGEBOX(nullptr, "Titel", "Text", Usual(0)));
    EXPECT_EQ(beeps, 2);
    // Each line is caption, text and style. The first two calls take no title, so their lines
    // begin with the tab after an empty caption.
    EXPECT_EQ(log(), "\tKaputt\t16\n\tAuch kaputt\t16\nTitel\tText\t16\n");
}

TEST(FwText, ReplaceAll) {
    struct Case {
        std::string text, search, replacement, expected;
    };
    // Replaced text is not searched again: "<<x>>" becomes "<x>>", and each "a" of "aaa" is
    // doubled once, giving six letters.
    const Case cases[] = {
        {"a,b,,c", ",", "", "abc"},
        {"abc", "x", "y", "abc"},
        {"aaa", "a", "bb", "bbbbbb"},
        {"<<x>>", "<<", "<", "<x>>"},
        {"abc", "", "y", "abc"},   // an empty search text finds nothing
        {"", ",", "y", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(REPLACEALL(c.text, c.search, c.replacement), c.expected) << c.text;
}

TEST(FwText, ClassNameString) {
    EXPECT_EQ(CLASSNAMESTRING(Usual(std::make_shared<DBSERVER>())), "DBSERVER");
    EXPECT_EQ(CLASSNAMESTRING(Usual()), "");
    EXPECT_EQ(CLASSNAMESTRING(ObjectPtr()), "");
}

TEST(FwKvtool, MessagesAndReplaceAll) {
    const std::string tool = KV_KVTOOL;
    // A fresh process: the first message read is German.
    EXPECT_EQ(kvtest::run(tool + " fwmsg 1").out, "\" gesuchte Buchstaben eingeben [...] \"\n");
    // No _cp here, unlike in the table test: the tool's output is compared in the encoding of this
    // source.
    EXPECT_EQ(kvtest::run(tool + " fwmsg 31").out, "\"*** Dieser Satz ist gelöscht!\"\n");
    EXPECT_EQ(kvtest::run(tool + " fwmsg 10 --english").out, "\"A validation error occured\"\n");
    EXPECT_EQ(kvtest::run(tool + " replaceall \"a,b,,c\" \",\"").out, "\"abc\"\n");
    EXPECT_EQ(kvtest::run(tool + " replaceall abc x y").out, "\"abc\"\n");
    EXPECT_EQ(kvtest::run(tool + " fwmsg x 2>/dev/null").exit_code, 2);
}

} // namespace
