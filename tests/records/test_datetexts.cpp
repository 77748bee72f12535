// Date texts: expansion by length, the last day of a month, and the check
// both date fields run, with today fixed by the clock.
#include <gtest/gtest.h>

#include "platform/runtime/date.h"
#include "records/datetexts.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// Fixture that pins the two process-wide settings the date code depends on: the epoch for
// two-digit years at 2000 and today at 14.12.2026. With them "05" means 2005, and a range left
// open at its end closes on a known day. Both must be put back, because other tests in the same
// program read them too.
class DateTexts : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before the next line overwrites it; TearDown has no other source for the old epoch.
        saved_epoch_ = date_epoch();
        set_date_epoch(2000);
        set_date_clock([] { return Date::from_ymd(2026, 12, 14); });
    }
    void TearDown() override {
        set_date_clock(nullptr);
        set_date_epoch(saved_epoch_);
    }
    int saved_epoch_ = 1900;
};

} // namespace

// The start flag decides what a bare year or month turns into: with true the whole span, "05"
// giving 01.01.2005-31.12.2005, with false just its last day, 31.12.2005. A text that names a full
// day ignores the flag.
TEST_F(DateTexts, ExpansionByLength) {
    struct Case {
        const char* part;
        bool start;
        const char* want;   // nullptr: not accepted
    };
    // The month is not checked at this stage: "13.1999" passes with a blank end date, and the
    // range check further on has to refuse it. "1.5" is refused, while "2.05" reads as month and
    // two-digit year.
    const Case cases[] = {
        {"05", true, "01.01.2005-31.12.2005"},   {"05", false, "31.12.2005"},
        {"1.5", true, nullptr},                  {"2.05", true, "01.02.2005-28.02.2005"},
        {"1999", true, "01.01.1999-31.12.1999"}, {"1999", false, "31.12.1999"},
        {"ab12", true, nullptr},                 {"11.05", true, "01.11.2005-30.11.2005"},
        {"1105.", true, nullptr},                {"1.5.05", true, "01.05.2005"},
        {"2.2000", true, "01.02.2000-29.02.2000"}, {"2.2000", false, "29.02.2000"},
        {"1.12.05", true, "01.12.2005"},         {"15.5.05", true, "15.05.2005"},
        {"12.1999", true, "01.12.1999-31.12.1999"}, {"1.5.2005", true, "01.05.2005"},
        {"15.05.05", true, "15.05.2005"},        {"1.05.2005", false, "01.05.2005"},
        {"15.5.2005", true, "15.05.2005"},       {"15.05.2005", true, "15.05.2005"},
        {"1505.2005", true, nullptr},            {"13.1999", true, "01.13.1999-  .  .    "},
    };
    for (const Case& c : cases) {
        const auto r = DATUMTEST(c.part, static_cast<long>(std::string(c.part).size()), c.start);
        // The refused cases leave the loop here, since the optional is empty and must not be
        // dereferenced below.
        if (!c.want) {
            EXPECT_FALSE(r.has_value()) << c.part;
            continue;
        }
        ASSERT_TRUE(r.has_value()) << c.part;
        EXPECT_EQ(*r, c.want) << c.part;
    }
    // Lengths of 1 and 11 give an empty string, not an empty optional, so a caller has to tell two
    // kinds of failure apart.
    EXPECT_EQ(DATUMTEST("5", 1), std::string());
    EXPECT_EQ(DATUMTEST("01.05.2005x", 11), std::string());
}

// The day passed in may be too high for its month; the result is cut to the month's real end. 1900
// is no leap year and 2000 is one, hence 28 and 29. Month 13 gives the blank date text.
TEST_F(DateTexts, LastDayOfTheMonth) {
    EXPECT_EQ(LASTDATE("31.02.1900"), "28.02.1900");
    EXPECT_EQ(LASTDATE("31.02.2000"), "29.02.2000");
    EXPECT_EQ(LASTDATE("31.04.2005"), "30.04.2005");
    EXPECT_EQ(LASTDATE("31.01.2005"), "31.01.2005");
    EXPECT_EQ(LASTDATE("31.13.2005"), "  .  .    ");
}

TEST_F(DateTexts, CheckOfTheTypedText) {
    struct Case {
        const char* typed;
        const char* text;      // the normalised text, or the message
        bool valid;
    };
    // Both bounds are inclusive: 31.12.1399 and today pass, 30.12.1399 and 15.12.2026 do not. "27"
    // becomes 2027 and so lies in the future. "5.1999-" gets today as its end, while "-1999" keeps
    // its start open.
    const Case cases[] = {
        {"1/5/2005", "01.05.2005", true},
        {"15.5.05", "15.05.2005", true},
        {"05", "01.01.2005-31.12.2005", true},
        {"2.2000", "01.02.2000-29.02.2000", true},
        {"11.05", "01.11.2005-30.11.2005", true},
        {"1999-2001", "01.01.1999-31.12.2001", true},
        {"5.1999-", "01.05.1999-14.12.2026", true},
        {"-1999", "-31.12.1999", true},
        {"-5.2001", "-31.05.2001", true},
        {"2026", "01.01.2026-31.12.2026", true},
        {"14.12.2026", "14.12.2026", true},
        {"31.12.1399", "31.12.1399", true},
        {"1.5.1999-1.5.1999", "01.05.1999-01.05.1999", true},
        {"   ", "", true},
        {"1.5", kDateWrong, false},
        {"1999-05-01", kDateWrong, false},
        {"31.2.1999", kDateOutOfBounds, false},
        {"30.12.1399", kDateOutOfBounds, false},
        {"15.12.2026", kDateOutOfBounds, false},
        {"27", kDateOutOfBounds, false},
        {"-", kDateOutOfBounds, false},
        {"5", kDateOutOfBounds, false},
        {"13.1999", kDateOutOfBounds, false},
        {"1.1999-13.1999", kDateOutOfBounds, false},
        {"1.5.1999-3.1999", kDateRangeWrong, false},
    };
    for (const Case& c : cases) {
        const DateCheck r = check_date_text(c.typed);
        EXPECT_EQ(r.valid, c.valid) << c.typed;
        EXPECT_EQ(c.valid ? r.text : r.message, c.text) << c.typed;
    }
}

// Validity comes back through the pointer, the text as the result. An accepted date loses its
// trailing blank; a refused or blank text returns exactly as typed.
TEST_F(DateTexts, TableViewTwinKeepsAWrongTextAsTyped) {
    bool valid = true;
    EXPECT_EQ(DTAARTBROWSE_DATUMVALID("1/5/2005 ", nullptr, &valid), "01.05.2005");
    EXPECT_TRUE(valid);
    EXPECT_EQ(DTAARTBROWSE_DATUMVALID("31/2/1999 ", nullptr, &valid), "31/2/1999 ");
    EXPECT_FALSE(valid);
    EXPECT_EQ(DTAARTBROWSE_DATUMVALID("  ", nullptr, &valid), "  ");
    // The flag was false after the call before, so this also shows that the function writes true
    // and does not merely leave the flag alone.
    EXPECT_TRUE(valid);
}

// A plain TEST without the fixture: the tool runs as its own process, where the clock and epoch
// set above have no effect.
TEST(DateTool, NormalisedTextsAndMessagesOfTheCommandLine) {
    struct Case {
        const char* args;
        const char* out;
        int exit_code;
    };
    const Case cases[] = {
        {"datum 1/5/2005", "\"01.05.2005\"", 0},
        {"datum 15.5.05", "\"15.05.2005\"", 0},
        {"datum 05", "\"01.01.2005-31.12.2005\"", 0},
        {"datum 2.2000", "\"01.02.2000-29.02.2000\"", 0},
        {"datum 11.05", "\"01.11.2005-30.11.2005\"", 0},
        {"datum 1999-2001", "\"01.01.1999-31.12.2001\"", 0},
        {"datum 5.1999-", "\"01.05.1999-14.12.2026\"", 0},
        {"datum -5.2001", "\"-31.05.2001\"", 0},
        {"datum 31.12.1399", "\"31.12.1399\"", 0},
        {"datum 1.5", "Datum falsch!", 1},
        {"datum 31.2.1999", "Datum liegt nicht im erlaubten Bereich!", 1},
        {"datum 30.12.1399", "Datum liegt nicht im erlaubten Bereich!", 1},
        {"datum 15.12.2026", "Datum liegt nicht im erlaubten Bereich!", 1},
        {"datum 1.5.1999-3.1999", "Datumsbereich ist fehlerhaft!", 1},
        {"lastdate 31.02.1900", "\"28.02.1900\"", 0},
        {"lastdate 31.13.2005", "\"  .  .    \"", 0},
    };
    for (const Case& c : cases) {
        // The quotes keep a tool path with blanks in one piece for the shell.
        std::string line = std::string("'") + KV_KVTOOL + "' " + c.args;
        // A prefix test: only the datum command gets a fixed today, as lastdate does not depend on
        // it.
        if (std::string(c.args).rfind("datum", 0) == 0) line += " --today 14.12.2026";
        const kvtest::RunResult r = kvtest::run(line);
        EXPECT_EQ(r.out, std::string(c.out) + "\n") << c.args;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
    }
}
