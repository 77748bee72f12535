// kvtool dbf struct and dbf dump.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/runtime/date.h"
#include "platform/xbase/dbftable.h"
#include "support/tempdir.h"

namespace {
std::string fixture(const std::string& name) { return std::string(KV_FIXTURES) + "/xbase/" + name; }
// Output that ends in a newline gives no empty last entry, so the vector's size is the number of
// printed lines; empty output gives an empty vector.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}
} // namespace

TEST(KvToolDbf, StructAndDump) {
    auto st = kvtest::run(std::string(KV_KVTOOL) + " dbf struct " + fixture("FINDS.DBF"));
    ASSERT_EQ(st.exit_code, 0);
    auto sl = lines(st.out);
    // The driver line comes first, so field n is at index n and 13 lines mean 12 fields.
    ASSERT_EQ(sl.size(), 13u);
    EXPECT_EQ(sl[0], "driver DBFCDX memo FPT codepage 1252 records 2000");
    EXPECT_EQ(sl[8], "8 \"GEWICHT\" N 8 2");

    auto d = kvtest::run(std::string(KV_KVTOOL) + " dbf dump " + fixture("PRED.DBF"));
    ASSERT_EQ(d.exit_code, 0);
    auto dl = lines(d.out);
    ASSERT_FALSE(dl.empty());
    // Character fields keep their trailing blanks inside the quotes, so the padding counts in this
    // comparison.
    EXPECT_EQ(dl[0], "1   \"FH  \" \"Münster                       \" \"3407919\" \"19800411\"");

    // Deleted records only with --deleted, and marked.
    auto hidden = lines(kvtest::run(std::string(KV_KVTOOL) + " dbf dump " + fixture("FINDS.DBF")).out);
    auto all = lines(kvtest::run(std::string(KV_KVTOOL) + " dbf dump " + fixture("FINDS.DBF") + " --deleted").out);
    EXPECT_EQ(all.size(), 2000u);
    EXPECT_EQ(hidden.size(), 2000u - 200u - 117u + 11u); // every 10th and every 17th, multiples of 170 once
    ASSERT_GE(all.size(), 10u);
    // With --deleted no record is left out, so record 10 is at index 9; it is a multiple of 10,
    // hence the star, while record 9 has a blank in that place.
    EXPECT_EQ(all[9].substr(0, 4), "10 *");
    EXPECT_EQ(all[8].substr(0, 4), "9   ");
    EXPECT_NE(all[0].find("\"Beobachtung 1 am Teich, Größe ungefähr 1 cm."), std::string::npos);

    auto missing = kvtest::run(std::string(KV_KVTOOL) + " dbf dump /nonexistent/X.DBF 2>&1");
    EXPECT_NE(missing.exit_code, 0);
}

// A blank number, date or logical field is dumped blank, apart from 0, a
// date and F: an unknown count is not "none seen".
TEST(KvToolDbf, DumpShowsBlankFieldsBlank) {
    kvtest::TempDir tmp;
    const auto path = tmp.path() / "BLANK.DBF";
    using kv::xbase::FieldDef;
    ASSERT_TRUE(kv::xbase::DbfTable::create(path, {FieldDef{"ANZAHL", 'N', 4, 0}, FieldDef{"GEWICHT", 'N', 6, 2},
                                                   FieldDef{"DATUM", 'D', 8, 0}, FieldDef{"FLAG", 'L', 1, 0}}));
    {
        // The inner scope closes the table before kvtool opens the same file.
        kv::xbase::DbfTable t;
        ASSERT_TRUE(t.open(path, {.shared = false}));
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.append());
        // Both appends come first, so the values go into record 2, the current one, and record 1
        // stays as append left it.
        ASSERT_TRUE(t.put(0, kv::Usual(0)) && t.put(1, kv::Usual(0)) && t.put(3, kv::Usual(false)));
        ASSERT_TRUE(t.put(2, kv::Usual(kv::Date::from_ymd(2020, 5, 1))));
        ASSERT_TRUE(t.commit());
    }
    auto d = kvtest::run(std::string(KV_KVTOOL) + " dbf dump " + path.string());
    ASSERT_EQ(d.exit_code, 0);
    // Record 1 was never written to and shows empty quotes; the zeros of record 2 appear with
    // their field's decimals, 0 and 0.00.
    EXPECT_EQ(d.out, "1   \"\" \"\" \"\" \"\"\n2   \"0\" \"0.00\" \"20200501\" \"F\"\n");
}
