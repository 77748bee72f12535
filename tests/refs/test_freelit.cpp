// The free literature number over set literature lists, through kvtool freelit.
#include <gtest/gtest.h>

#include "platform/xbase/dbftable.h"
#include "refs/freelit.h"
#include "support/tempdir.h"

namespace {

class FreeLit : public ::testing::Test {
protected:
    std::string list(const std::vector<std::string>& numbers) {
        const auto path = dir_ / ("l" + std::to_string(++n_) + "LI.DBF");
        kv::xbase::Layout layout = {{"LIT", 'C', 6, 0},      {"AUTOR", 'C', 65, 0},   {"JAHR", 'C', 10, 0},
                                    {"TITEL", 'C', 200, 0},  {"ZEITSCHR", 'C', 60, 0}, {"NUMMER", 'C', 7, 0},
                                    {"SEITEN", 'C', 9, 0},   {"AUFLAGE", 'C', 2, 0},   {"ERSCHORT", 'C', 25, 0},
                                    {"VERLAG", 'C', 40, 0}};
        EXPECT_TRUE(kv::xbase::DbfTable::create(path, layout));
        kv::xbase::DbfTable t;
        kv::xbase::OpenOptions opt;
        opt.shared = false;
        EXPECT_TRUE(t.open(path, opt));
        for (const auto& n : numbers) {
            t.append();
            t.put(0, kv::Usual(n));
            t.put(1, kv::Usual("Autor " + n));
            t.commit();
        }
        t.close();
        return path.string();
    }
    static kvtest::RunResult tool(const std::string& table) {
        return kvtest::run(std::string("'") + KV_KVTOOL + "' freelit '" + table + "'");
    }
    kvtest::TempDir dir_;
    int n_ = 0;
};

TEST_F(FreeLit, LowestNumberNotInUse) {
    struct Case {
        std::vector<std::string> numbers;
        const char* want;
    };
    const std::vector<Case> cases = {
        {{"     1", "     2", "     4"}, "\"     3\"\n"},
        {{"     2", "     3"}, "\"     1\"\n"},
        {{}, "\"     1\"\n"},
        {{"     1", "     2", "     3"}, "\"     4\"\n"},
        {{"     1", "     1", "     2"}, "\"     3\"\n"},   // a number given twice
        {{"      ", "     1", "     2"}, "\"     3\"\n"},   // a blank number reads 0
        {{"    -4", "0", "1"}, "\"     2\"\n"},
    };
    for (const Case& c : cases) {
        const auto r = tool(list(c.numbers));
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, c.want) << c.numbers.size();
    }
}

TEST_F(FreeLit, DemoSetList) {
    const std::string demo = std::string(KV_FIXTURES) + "/../../demo/tables/";
    const std::string path = (dir_.path() / "LBASISLI.DBF").string();
    ASSERT_EQ(kvtest::run(std::string(KV_KVTOOL) + " dbf make " + demo + "layouts.csv DATEN/LBASISLI.DBF " + demo +
                          "LBASISLI.csv " + path).exit_code,
              0);
    EXPECT_EQ(tool(path).out, "\"     3\"\n");
}

TEST(FreeLitRule, WideNumbers) {
    EXPECT_EQ(kv::free_literature_number({"999998", "     1"}), "     2");
    EXPECT_EQ(kv::free_literature_number({" 2.5", "1x"}), "     2");
}

} // namespace
