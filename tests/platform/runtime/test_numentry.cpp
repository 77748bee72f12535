// Typing into numbers shown through a numeric picture, over the in-memory host.
#include <gtest/gtest.h>

#include <vector>

#include "platform/runtime/numentry.h"
#include "platform/runtime/transform.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

struct Entry {
    MemoryNumEntryHost host;
    Entry(const std::string& picture, double value, bool insert = false)
        : host(picture, picture_decimals(picture), Symbol(picture_decimals(picture) > 0 ? "FLOAT" : "NUMERIC")) {
        host.APPTEXTVALUE(TRANSFORM(value, picture));
        host.insert_toggle(insert);
    }
    // Runs one key: a character, "Del", "Back" or a Ctrl letter as "^X".
    Entry& key(const std::string& k) {
        host.ctrl_down(false);
        if (k == "Del") host.TRANSVALUEDEL(VK_DELETE_KEY);
        else if (k == "Back") host.TRANSVALUEDEL(VK_BACK_KEY);
        else if (k.size() == 2 && k[0] == '^') {
            host.ctrl_down(true);
            host.TRANSVALUEADD(static_cast<unsigned char>(k[1] - 'A' + 1));
        } else host.TRANSVALUEADD(static_cast<unsigned char>(k[0]));
        return *this;
    }
};

TEST(NumEntry, KeysFromACaret) {
    struct Case {
        const char* picture;
        double value;
        bool insert;
        long caret;
        std::vector<std::string> keys;
        const char* text;
        long caret_after;
    };
    const Case cases[] = {
        // overwrite: digits push the integer part left, the caret stays before the comma
        {"@E 9,999.99", 0, false, 0, {"1", "2", "3", "4"}, "1.234,00", 5},
        {"@E 9,999.99", 0, true, 0, {"1"}, "    1,00", 5},            // the lone zero is replaced
        {"@E 9,999.99", 0, true, 4, {"1"}, "   10,00", 4},            // before the zero
        {"@E 9,999.99", 1234.56, true, 4, {"9"}, "1.239,56", 5},      // full: last integer digit pushed out
        {"@E 9,999.99", 1234.56, false, 6, {"Del"}, "1.234,06", 7},
        {"@E 9,999.99", 1234.56, false, 8, {"Back"}, "1.234,50", 7},
        {"@E 9,999.99", 1234.56, false, 0, {"Del"}, "  234,56", 2},
        {"@E 9,999.99", 1234.56, false, 6, {"Back"}, "  123,56", 5},
        {"@E 9,999.99", 1234.56, false, 2, {","}, "1.234,56", 6},     // behind the comma
        {"@E 9,999.99", 1234.56, false, 2, {"."}, "1.234,56", 6},
        {"@E 9,999.99", 12.5, false, 5, {"-"}, "-   12,50", 5},       // the sign is a prefix
        {"@E 9,999.99", 12.5, false, 5, {"-", "+"}, "+   12,50", 5},  // a typed sign replaces the old one
        {"@E 9,999.99", 12.5, false, 0, {"-", "Del"}, "   12,50", 1},
        {"@E 9,999.99", 1234.56, false, 6, {"7", "8", "9"}, "1.234,79", 8},  // the last place is overwritten
        {"@E 999,999", 0, false, 0, {"1", "2", "3", "4", "5", "6", "7"}, "123.457", 7},
        {"9,999.99", 5, false, 5, {"3"}, "   53.00", 5},             // plain picture: "." decimals
        {"999", 12, false, 3, {"Back"}, "  1", 3},
    };
    for (const Case& c : cases) {
        Entry e(c.picture, c.value, c.insert);
        e.host.set_selection(c.caret, c.caret);
        for (const auto& k : c.keys) e.key(k);
        EXPECT_EQ(e.host.CURRENTTEXT(), c.text) << c.picture << " " << c.value << " caret " << c.caret;
        EXPECT_EQ(e.host.selection_end(), c.caret_after) << c.picture << " " << c.value << " caret " << c.caret;
        EXPECT_EQ(e.host.beeps(), 0);
    }
}

TEST(NumEntry, SeparatorsFoundOnFirstKeyAndKept) {
    Entry e("@E 9,999.99", 0);
    EXPECT_EQ(e.host.CDECIMALSEP(), "");
    EXPECT_EQ(e.host.CTHOUSANDSEP(), "");
    e.host.set_selection(0, 0);
    e.key("1");
    EXPECT_EQ(e.host.CDECIMALSEP(), ",");
    EXPECT_EQ(e.host.CTHOUSANDSEP(), ".");
    EXPECT_EQ(e.host.UNFORMATNUMVALUE("1.234,56"), "1234.56");
}

TEST(NumEntry, RefusedAndSwallowedKeys) {
    // A letter beeps once and changes nothing; Backspace at the start, and
    // Ctrl+X or Ctrl+Z without a selection, are swallowed silently.
    for (const char* k : {"a", "Back", "^X", "^Z", "^C"}) {
        Entry e("@E 9,999.99", 1234.56);
        e.host.set_selection(0, 0);
        e.key(k);
        EXPECT_EQ(e.host.CURRENTTEXT(), "1.234,56") << k;
        EXPECT_EQ(e.host.selection_end(), 0) << k;
        EXPECT_EQ(e.host.beeps(), std::string(k) == "a" ? 1 : 0) << k;
    }
    // Backspace in the leading blanks.
    Entry e("@E 9,999.99", 5);
    e.host.set_selection(2, 2);
    e.key("Back");
    EXPECT_EQ(e.host.CURRENTTEXT(), "    5,00");
    EXPECT_EQ(e.host.beeps(), 0);
}

TEST(NumEntry, PasteCutAndSurplusDecimals) {
    Entry e("@E 9,999.99", 1234.56);
    e.host.set_selection(0, 8);
    e.host.clipboard = "12,346";  // a decimal more than the picture: rounded, not shifted
    e.key("^V");
    EXPECT_EQ(e.host.CURRENTTEXT(), "   12,35");

    Entry cut("@E 9,999.99", 1234.56);
    cut.host.set_selection(0, 2);  // "1."
    cut.key("^X");
    EXPECT_EQ(cut.host.CURRENTTEXT(), "  234,56");
    EXPECT_EQ(cut.host.clipboard, "1.");

    Entry del("@E 9,999.99", 1234.56);
    del.host.set_selection(6, 8);  // the decimals
    del.key("Del");
    EXPECT_EQ(del.host.CURRENTTEXT(), "1.234,00");
}

TEST(NumEntry, OtherKindsLeaveKeysToTheEdit) {
    MemoryNumEntryHost host("", 0, Symbol("STRING"));
    host.APPTEXTVALUE("abc");
    host.set_selection(1, 1);
    EXPECT_EQ(host.TRANSVALUEADD('5'), 0);
    EXPECT_EQ(host.TRANSVALUEDEL(VK_DELETE_KEY), 0);
    host.set_selection(0, 2);
    EXPECT_EQ(host.TRANSVALUEDEL(VK_DELETE_KEY), 1);
    EXPECT_EQ(host.CURRENTTEXT(), "c");
    EXPECT_EQ(host.CDECIMALSEP(), "");
}

TEST(NumEntry, KvtoolPrintsEveryKey) {
    const std::string tool = std::string(KV_KVTOOL);
    EXPECT_EQ(kvtest::run(tool + " transform 1234.56 '@E 9,999.99'").out, "\"1.234,56\"\n");
    EXPECT_EQ(kvtest::run(tool + " numentry '@E 999,999' 0 --caret 0 -- 1 2 3 4 5 6 7").out,
              "\"      1\" 7\n\"     12\" 7\n\"    123\" 7\n\"  1.234\" 7\n\" 12.345\" 7\n\"123.456\" 7\n\"123.457\" 7\n");
    EXPECT_EQ(kvtest::run(tool + " numentry '@E 9,999.99' 1234.56 --caret 0 -- a Ctrl+X").out,
              "beep\n\"1.234,56\" 0\n\"1.234,56\" 0\n");
    EXPECT_EQ(kvtest::run(tool + " numentry '@E 9,999.99' 1234.56 --sel 0 8 --clip 12,346 -- Ctrl+V").out,
              "\"   12,35\" 8\n");
    EXPECT_NE(kvtest::run(tool + " numentry '@E 9,999.99' 1 -- Unbekannt 2>/dev/null").exit_code, 0);
}

} // namespace
