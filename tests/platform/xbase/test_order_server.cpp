/*
 * Runs kv::DBSERVER against small DBFCDX tables in temporary folders, from creating the table to
 * reading positions back through its orders. Rows are appended out of key order, so the checks can
 * tell a place in an order from a record number. The steps depend on each other: the selected
 * order and the scopes stay in force until a later call changes them.
 */
#include <gtest/gtest.h>

#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/orderinfo.h"
#include "support/tempdir.h"

using kv::Array;
using kv::Usual;

// The index members of the table server as the server registry and the
// lookup tables use them.
TEST(OrderServer, BuildOpenSelectSeekAndScope) {
    bool hidden = kv::runtime().deleted_hidden;
    kv::runtime().deleted_hidden = true;
    kv::set_error_handler([](const kv::ErrorPtr&) { return Usual(false); });
    kvtest::TempDir dir;
    std::string table = (dir / "LEGENDE.DBF").string();
    Array layout{Usual(Array{Usual("LEG_GRUP"), Usual("C"), Usual(10), Usual(0)}),
                 Usual(Array{Usual("WERT"), Usual("N"), Usual(4), Usual(0)})};
    ASSERT_TRUE(kv::DBCREATE(table, layout, "DBFCDX"));
    kv::DBSERVER s(Usual(table), Usual(), Usual(), Usual("DBFCDX"));
    ASSERT_TRUE(s.USED());
    // Records 1, 3 and 5 are ROT, 2 is BLAU and 4 is GRUEN; the counts, record numbers and key
    // places expected below follow from this sequence.
    for (auto [g, w] : {std::pair{"ROT", 3}, {"BLAU", 1}, {"ROT", 1}, {"GRUEN", 2}, {"ROT", 2}}) {
        ASSERT_TRUE(s.APPEND());
        s.FIELDPUT(Usual("LEG_GRUP"), Usual(g));
        s.FIELDPUT(Usual("WERT"), Usual(w));
        s.COMMIT();
    }
    EXPECT_EQ(s.ORDERINFO(8), Usual(".CDX"));
    int progress = 0;
    kv::CodeBlock block = [&](const Array&) { ++progress; return Usual(true); };
    s.SETORDERCONDITION(Usual(), Usual(), Usual(), Usual(), Usual(block), Usual(2));
    std::string cdx = (dir / "INDEX" / "LEGENDE").string();
    std::filesystem::create_directories(dir / "INDEX");
    ASSERT_TRUE(s.CREATEORDER(Usual("Leg"), Usual(cdx), Usual("LEG_GRUP"), Usual(), Usual(false)));
    ASSERT_TRUE(s.CREATEORDER(Usual("LegName"), Usual(cdx), Usual("LEG_GRUP"), Usual(), Usual(true)));
    EXPECT_EQ(progress, 2);
    s.CLEARINDEX();
    EXPECT_EQ(s.INDEXORD(), 0);
    ASSERT_TRUE(s.SETINDEX(Usual(cdx)));
    auto tags = s.order_list();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ((*tags[1].array())[0], Usual("LEGNAME"));
    EXPECT_EQ((*tags[1].array())[1], Usual("LEG_GRUP"));

    ASSERT_TRUE(s.SETORDER(Usual("legname")));
    EXPECT_EQ(s.INDEXORD(), 2);
    EXPECT_EQ(s.ORDERKEYCOUNT(), 3);          // one entry per legend name
    // A failed SETORDER must leave the earlier selection in force, which the repeated INDEXORD
    // check confirms.
    EXPECT_FALSE(s.SETORDER(Usual("NOSUCH")));
    EXPECT_EQ(s.INDEXORD(), 2);

    ASSERT_TRUE(s.SETORDER(Usual("Leg")));
    s.ORDERSCOPE(0, Usual("ROT"));
    s.ORDERSCOPE(1, Usual("ROT"));
    EXPECT_EQ(s.ORDERSCOPE(0), Usual("ROT"));
    EXPECT_EQ(s.ORDERKEYCOUNT(), 3);
    EXPECT_EQ(s.COUNT(), 3);
    std::vector<double> werte;
    for (s.GOTOP(); !s.EOF_(); s.SKIP(1)) werte.push_back(s.FIELDGET(Usual("WERT")).num());
    EXPECT_EQ(werte, (std::vector<double>{3, 1, 2}));  // equal keys keep the order of appending
    // With the ROT scope still set, GRUEN would lie outside the range; NIL lifts each end before
    // the seeks.
    s.ORDERSCOPE(0, Usual());
    s.ORDERSCOPE(1, Usual());
    // A partial key is enough: GR finds GRUEN, record 4.
    EXPECT_TRUE(s.SEEK(Usual("GR")));
    EXPECT_EQ(s.RECNO(), 4);
    // The second argument makes the seek soft: no key starts with GZ, so it returns false yet
    // stops at the next higher key, ROT. Its first record is 1, and BLAU and GRUEN come before it,
    // hence place 3.
    EXPECT_FALSE(s.SEEK(Usual("GZ"), Usual(true)));
    EXPECT_EQ(s.RECNO(), 1);
    EXPECT_EQ(s.ORDERKEYNO(), 3);
    s.CLOSE();
    EXPECT_FALSE(s.USED());
    kv::set_error_handler({});
    kv::runtime().deleted_hidden = hidden;
}

// The place of the current record in an order, for the grid's thumb: the
// active order by NIL, another by name; 0 at the end of file.
TEST(OrderServer, OrderInfoThreeIsThePlaceInTheOrder) {
    kvtest::TempDir dir;
    std::string table = (dir / "PLATZ.DBF").string();
    ASSERT_TRUE(kv::DBCREATE(table,
                             Array{Usual(Array{Usual("NAME"), Usual("C"), Usual(10), Usual(0)}),
                                   Usual(Array{Usual("NR"), Usual("N"), Usual(4), Usual(0)})},
                             "DBFCDX"));
    kv::DBSERVER s(Usual(table), Usual(), Usual(), Usual("DBFCDX"));
    ASSERT_TRUE(s.USED());
    for (auto [n, nr] : {std::pair{"DORN", 1}, {"AMSEL", 4}, {"CHAMP", 2}, {"BIBER", 3}}) {
        ASSERT_TRUE(s.APPEND());
        s.FIELDPUT(Usual("NAME"), Usual(n));
        s.FIELDPUT(Usual("NR"), Usual(nr));
        s.COMMIT();
    }
    ASSERT_TRUE(s.CREATEORDER(Usual("NR"), Usual(), Usual("NR")));
    ASSERT_TRUE(s.CREATEORDER(Usual("NAME"), Usual(), Usual("NAME")));
    ASSERT_TRUE(s.SETORDER(Usual("NAME")));
    struct Case { long recno; long by_name; long by_nr; };
    // By name the order is AMSEL, BIBER, CHAMP, DORN, or records 2, 4, 3, 1, so record 1 is
    // fourth. NR holds 1 to 4 without gaps, so the place by NR equals the field's value.
    for (Case c : {Case{1, 4, 1}, Case{2, 1, 4}, Case{3, 3, 2}, Case{4, 2, 3}}) {
        ASSERT_TRUE(s.GOTO(c.recno));
        EXPECT_EQ(kv::ORDERINFO(s, 3, Usual(), Usual()).integer(), c.by_name) << c.recno;
        // Asking about NR must not change the active order, since the next pass asks for the place
        // by NAME through NIL again.
        EXPECT_EQ(kv::ORDERINFO(s, 3, Usual(), Usual("nr")).integer(), c.by_nr) << c.recno;
    }
    s.GOBOTTOM();
    s.SKIP(1);
    ASSERT_TRUE(s.EOF_());
    EXPECT_EQ(kv::ORDERINFO(s, 3, Usual(), Usual()).integer(), 0);
    EXPECT_EQ(kv::ORDERINFO(s, 3, Usual(), Usual("NR")).integer(), 0);
}
