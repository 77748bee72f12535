// Observer codes: the prefix rule, the lowest free suffix, and kvtool
// namecode over small master lists.
#include <gtest/gtest.h>

#include "platform/runtime/cp1252.h"
#include "platform/xbase/dbftable.h"
#include "refs/namecode.h"
#include "refs/reflistdialog.h"
#include "support/tempdir.h"

namespace {

using kv::next_namecode;
using kv::operator""_cp;

TEST(NameCode, PrefixKeepsBlanksAndUmlautsAndRefusesShortNames) {
    EXPECT_EQ(*kv::namecode_prefix("Müller"_cp, "Jürgen"_cp), "MülJü"_cp);
    EXPECT_EQ(*kv::namecode_prefix("Li Wang", "Anna"), "Li An");
    EXPECT_FALSE(kv::namecode_prefix("Li", "Anna"));
    EXPECT_FALSE(kv::namecode_prefix("Li        ", "Anna"));
    EXPECT_FALSE(kv::namecode_prefix("Lindner", "A"));
    EXPECT_TRUE(kv::namecode_prefix("Lin", "An"));
}

TEST(NameCode, LowestSuffixNotInUse) {
    const std::string p = "MülHa"_cp;
    struct Case {
        std::vector<std::string> suffixes;
        char want;
    };
    const std::vector<Case> cases = {
        {{}, '1'},
        {{"1", "2"}, '3'},
        {{"1", "3"}, '2'},
        {{"2"}, '1'},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, ':'},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", ":"}, ';'},
        {{"0", "1"}, '2'},      // the walk by position took 1 again
        {{"1", "1", "2"}, '3'}, // and 2 here
    };
    for (const Case& c : cases) {
        std::vector<std::string> codes;
        for (const auto& s : c.suffixes) codes.push_back(p + s);
        // Other prefixes and blank codes take no part.
        codes.push_back("MülHb1"_cp);
        codes.push_back("      ");
        EXPECT_EQ(next_namecode(p, codes), p + c.want) << c.suffixes.size();
    }
}

TEST(NameCode, WidthListText) {
    EXPECT_EQ(kv::width_list_text({8, 14, 9, 7, 16, 30, 20, 20, 60, 10}), "8,14, 9, 7,16,30,20,20,60,10");
    EXPECT_EQ(kv::width_list_text({14, 9, 7}), "14, 9, 7");
    // Too wide for two places: written in full, never cut.
    EXPECT_EQ(kv::width_list_text({5, 120, 100}), "5,120,100");
}

class NameCodeTool : public ::testing::Test {
protected:
    // A master list with the given codes.
    std::string master(const std::vector<std::string>& codes) {
        const auto path = dir_ / ("m" + std::to_string(++n_) + ".DBF");
        kv::xbase::Layout layout = {{"NR", 'N', 7, 0},      {"NAMECODE", 'C', 6, 0}, {"ANREDE", 'C', 10, 0},
                                    {"NNAME", 'C', 40, 0},  {"VORNAME", 'C', 20, 0}, {"PLZ", 'C', 5, 0},
                                    {"ORT", 'C', 30, 0},    {"STRASSE", 'C', 30, 0}, {"TEL", 'C', 20, 0},
                                    {"FAX", 'C', 20, 0},    {"FIRMA", 'C', 60, 0}};
        EXPECT_TRUE(kv::xbase::DbfTable::create(path, layout));
        kv::xbase::DbfTable t;
        kv::xbase::OpenOptions opt;
        opt.shared = false;
        EXPECT_TRUE(t.open(path, opt));
        for (const auto& c : codes) {
            t.append();
            t.put(1, kv::Usual(c));
            t.commit();
        }
        t.close();
        return path.string();
    }
    static kvtest::RunResult tool(const std::string& table, const std::string& surname, const std::string& first) {
        return kvtest::run(std::string("'") + KV_KVTOOL + "' namecode '" + table + "' '" + surname + "' '" + first + "'");
    }
    kvtest::TempDir dir_;
    int n_ = 0;
};

TEST_F(NameCodeTool, CodesOnMasterLists) {
    struct Case {
        std::vector<std::string> codes;   // cp1252
        std::string want;                 // as printed (UTF-8)
    };
    std::vector<std::string> nine;
    for (char c = '1'; c <= '9'; ++c) nine.push_back("MülHa"_cp + c);
    auto ten = nine;
    ten.push_back("MülHa:"_cp);
    const std::vector<Case> cases = {
        {{}, "\"MülHa1\"\n"},
        {{"MülHa1"_cp, "MülHa2"_cp}, "\"MülHa3\"\n"},
        {{"MülHa1"_cp, "MülHa3"_cp}, "\"MülHa2\"\n"},
        {{"MülHa2"_cp}, "\"MülHa1\"\n"},
        {nine, "\"MülHa:\"\n"},
        {ten, "\"MülHa;\"\n"},
        {{"MülHa0"_cp, "MülHa1"_cp}, "\"MülHa2\"\n"},
    };
    for (const Case& c : cases) {
        const auto r = tool(master(c.codes), "Müller", "Hanna");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, c.want);
    }
    const std::string empty = master({});
    EXPECT_EQ(tool(empty, "Li Wang", "Anna").out, "\"Li An1\"\n");
    const auto warned = tool(empty, "Li", "Anna");
    EXPECT_EQ(warned.exit_code, 1);
    EXPECT_EQ(warned.out, "\"Für die Bildung der Referenznummer müssen die Felder\r\n"
                          "Name (min. 3 Zeichen) und Vorname (min.2 Zeichen) ausgefüllt sein !\"\n");
}

} // namespace
