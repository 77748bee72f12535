// kvtool dbf struct and dbf dump.
#include <gtest/gtest.h>

#include <sstream>

#include "support/tempdir.h"

namespace {
std::string fixture(const std::string& name) { return std::string(KV_FIXTURES) + "/xbase/" + name; }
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
    ASSERT_EQ(sl.size(), 13u);
    EXPECT_EQ(sl[0], "driver DBFCDX memo FPT codepage 1252 records 2000");
    EXPECT_EQ(sl[8], "8 \"GEWICHT\" N 8 2");

    auto d = kvtest::run(std::string(KV_KVTOOL) + " dbf dump " + fixture("PRED.DBF"));
    ASSERT_EQ(d.exit_code, 0);
    auto dl = lines(d.out);
    ASSERT_FALSE(dl.empty());
    EXPECT_EQ(dl[0], "1   \"FH  \" \"Münster                       \" \"3407919\" \"19800411\"");

    // Deleted records only with --deleted, and marked.
    auto hidden = lines(kvtest::run(std::string(KV_KVTOOL) + " dbf dump " + fixture("FINDS.DBF")).out);
    auto all = lines(kvtest::run(std::string(KV_KVTOOL) + " dbf dump " + fixture("FINDS.DBF") + " --deleted").out);
    EXPECT_EQ(all.size(), 2000u);
    EXPECT_EQ(hidden.size(), 2000u - 200u - 117u + 11u); // every 10th and every 17th, multiples of 170 once
    ASSERT_GE(all.size(), 10u);
    EXPECT_EQ(all[9].substr(0, 4), "10 *");
    EXPECT_EQ(all[8].substr(0, 4), "9   ");
    EXPECT_NE(all[0].find("\"Beobachtung 1 am Teich, Größe ungefähr 1 cm."), std::string::npos);

    auto missing = kvtest::run(std::string(KV_KVTOOL) + " dbf dump /nonexistent/X.DBF 2>&1");
    EXPECT_NE(missing.exit_code, 0);
}
