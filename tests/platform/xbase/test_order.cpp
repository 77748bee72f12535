/*
 * Exercises index orders on DBF tables through OrderList and Order: opening and creating tags,
 * seeking, scopes, build conditions, shared use and rebuilding. Typically a test makes a small
 * table in a temporary directory, fills it with add, attaches an OrderList and compares walk,
 * which follows the controlling order, with a list of record numbers. The FINDS fixtures supply
 * listed orders for larger data. The deleted_hidden setting is shared by the whole process and
 * changes what walks and seeks return, so tests hold a Settings object and many set the flag
 * themselves.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/order.h"
#include "support/tempdir.h"
#include "test_order_fixture.h"

using namespace kv::xbase;
using kv::Usual;
using kv::operator""_cp;

namespace {

using Settings = kvtest::EngineSettings;

// Goes through the table and not the index file, so the result depends on the controlling order,
// its scope and deleted_hidden at the time of the call.
std::vector<uint32_t> walk(DbfTable& t) {
    std::vector<uint32_t> r;
    for (t.go_top(); !t.eof(); t.skip(1)) r.push_back(t.recno());
    return r;
}

void copy_fixture(const kvtest::TempDir& dir, const std::string& name) {
    std::filesystem::copy_file(kvtest::fixture(name), dir / name);
    // The copy takes over the fixture's permissions, which may be read-only, so write access is
    // added for the owner.
    std::filesystem::permissions(dir / name, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// add writes these fields by position, 0 to 2, so their order here matters.
Layout code_layout() { return {{"CODE", 'C', 7, 0}, {"NAME", 'C', 10, 0}, {"NUM", 'N', 6, 0}}; }

// The key of the new record is in the open orders once commit returns. unlock_all then gives up
// the locks of t, so that other handles and processes can append in turn in the shared tests. A
// failing ASSERT leaves only this helper, not the calling test.
void add(DbfTable& t, const std::string& code, double num = 0, const std::string& name = "") {
    ASSERT_TRUE(t.append());
    t.put(0, Usual(code));
    t.put(1, Usual(name));
    t.put(2, Usual(num));
    ASSERT_TRUE(t.commit());
    t.unlock_all();
}

// The engine's errors noted by their description, each answered FALSE.
void record_errors(std::vector<std::string>& errors) {
    // The handler keeps a reference to the vector, which must therefore live as long as the
    // handler can be called.
    kv::set_error_handler([&errors](const kv::ErrorPtr& e) {
        errors.push_back(e->DESCRIPTION);
        return Usual(false);
    });
}
} // namespace

TEST(Order, FixtureIndexNavigatesTheTableInTheListedOrders) {
    Settings s;
    kv::runtime().deleted_hidden = false;
    kvtest::TempDir dir;
    for (auto n : {"FINDS.DBF", "FINDS.fpt", "FINDSIDX.CDX"}) copy_fixture(dir, n);
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "FINDS.DBF", {true, false, "DBFCDX"}));
    OrderList ol(t);
    ASSERT_TRUE(ol.set_index((dir / "findsidx").string()));  // default extension, any case
    EXPECT_EQ(ol.order_number(), 1);
    auto expected = kvtest::read_orders(kvtest::fixture("FINDS.orders.txt"));
    ASSERT_EQ(ol.orders().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].tag);
        // Tag names are found in any case; order numbers count from 1 while expected counts from
        // 0.
        ASSERT_TRUE(ol.set_order(Usual(kv::LOWER(expected[i].tag))));
        EXPECT_EQ(ol.order_number(), long(i) + 1);
        EXPECT_EQ(ol.controlling()->key_text(), expected[i].key);
        EXPECT_EQ(ol.controlling()->for_text(), expected[i].cond);
        EXPECT_EQ(walk(t), expected[i].order);
        EXPECT_EQ(ol.controlling()->key_count(), expected[i].order.size());
    }
    // Deleted records (every tenth and seventeenth) are skipped while hidden.
    kv::runtime().deleted_hidden = true;
    ol.set_order(Usual(1));
    std::vector<uint32_t> visible;
    for (uint32_t r : expected[0].order)
        if (r % 10 && r % 17) visible.push_back(r);
    EXPECT_EQ(walk(t), visible);
    // A missing tag or number changes nothing.
    EXPECT_FALSE(ol.set_order(Usual("NOSUCH")));
    EXPECT_FALSE(ol.set_order(Usual(12)));
    EXPECT_EQ(ol.order_number(), 1);
    // 0 is a valid choice, unlike 12: it leaves the table without a controlling order.
    EXPECT_TRUE(ol.set_order(Usual(0)));
    EXPECT_EQ(ol.controlling(), nullptr);
}

TEST(Order, OrdersCreatedOnTheTableWalkLikeTheReference) {
    Settings s;
    kv::runtime().deleted_hidden = false;
    kvtest::TempDir dir;
    for (auto n : {"FINDS.DBF", "FINDS.fpt"}) copy_fixture(dir, n);
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "FINDS.DBF", {false, false, "DBFCDX"}));
    OrderList ol(t);
    auto expected = kvtest::read_orders(kvtest::fixture("FINDS.orders.txt"));
    auto cdx = (dir / "INDEX" / "FINDS").string();
    std::filesystem::create_directories(dir / "INDEX");
    for (const auto& x : expected) {
        // A condition serves one creation, so it is set anew for each tag.
        ol.set_condition(kvtest::condition_of(x));
        ASSERT_TRUE(ol.create_order(x.tag, cdx, x.key, x.unique));
        EXPECT_EQ(ol.controlling()->name(), x.tag);
    }
    // The orders just built are closed, and the walks below run on what set_index reads back from
    // the file.
    ol.clear_index();
    EXPECT_EQ(ol.controlling(), nullptr);
    ASSERT_TRUE(ol.set_index(cdx));
    for (const auto& x : expected) {
        SCOPED_TRACE(x.tag);
        ASSERT_TRUE(ol.set_order(Usual(x.tag)));
        EXPECT_EQ(walk(t), x.order);
    }
    std::vector<std::string> names;
    for (auto& x : expected) names.push_back(x.tag);
    EXPECT_TRUE(index_file_usable(dir / "INDEX" / "FINDS.CDX", t, names));
}

TEST(Order, SeekFollowsXbaseRules) {
    Settings s;
    kv::runtime().deleted_hidden = true;
    kvtest::TempDir dir;
    ASSERT_TRUE(DbfTable::create(dir / "S.DBF", code_layout()));
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "S.DBF", {true, false, "DBFCDX"}));
    OrderList ol(t);
    EXPECT_FALSE(ol.seek(Usual("1626"), true));  // no order: FALSE at EOF
    EXPECT_TRUE(t.eof());
    // Made on the empty table, the order gets its keys from the two add calls.
    ASSERT_TRUE(ol.create_order("CODE", (dir / "S").string(), "CODE", false));
    // Record 1 gets the higher key, so key order and record order differ: a result of 2 for the
    // lowest key cannot come from plain record order.
    add(t, "1627");
    add(t, "1626");
    ASSERT_TRUE(ol.create_order("NUM", (dir / "S").string(), "NUM", false));
    // Creating NUM put it in control, so CODE has to be chosen again.
    ASSERT_TRUE(ol.set_order(Usual("code")));

    EXPECT_TRUE(ol.seek(Usual("162"), false));       // leading part
    EXPECT_EQ(t.recno(), 2u);
    EXPECT_TRUE(t.found());
    // CODE is 7 wide, so the value is cut to 1627 and three blanks, which is the padded key of
    // record 1.
    EXPECT_TRUE(ol.seek(Usual("1627   xyz"), false));  // longer than the key: cut
    EXPECT_EQ(t.recno(), 1u);
    // A soft seek that lands on a later key still returns false and leaves found() false; only the
    // position tells it from a plain miss.
    EXPECT_FALSE(ol.seek(Usual("1625"), true));      // soft: first key not less
    EXPECT_EQ(t.recno(), 2u);
    EXPECT_FALSE(t.eof());
    EXPECT_FALSE(t.found());
    EXPECT_FALSE(ol.seek(Usual("1625"), false));
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(ol.seek(Usual("9"), true));
    EXPECT_TRUE(t.eof());
    t.skip(-1);
    EXPECT_EQ(t.recno(), 1u);                         // the last key
    EXPECT_FALSE(ol.seek(Usual(5), false));           // wrong type: not found
    EXPECT_TRUE(t.eof());

    // A deleted record is passed over while hidden.
    ol.seek(Usual("1626"), false);
    t.lock_record(2);
    // The seek above left record 2 current, and delete_record works on the current record.
    t.delete_record();
    t.commit();
    t.unlock_all();
    EXPECT_TRUE(ol.seek(Usual("162"), false));
    EXPECT_EQ(t.recno(), 1u);
    EXPECT_FALSE(ol.seek(Usual("1626"), false));
    kv::runtime().deleted_hidden = false;
    // The key of a deleted record stays in the index: with hiding off the same seek finds it.
    EXPECT_TRUE(ol.seek(Usual("1626"), false));

    // Numeric keys are sought with a number.
    ASSERT_TRUE(ol.set_order(Usual("NUM")));
    // add was called without a number, so both records have the key 0.
    EXPECT_TRUE(ol.seek(Usual(0), false));
}

TEST(Order, DeletedKeyMovesToTheEndAndBack) {
    Settings s;
    kv::runtime().deleted_hidden = false;
    kvtest::TempDir dir;
    ASSERT_TRUE(DbfTable::create(dir / "D.DBF", code_layout()));
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "D.DBF", {true, false, "DBFCDX"}));
    OrderList ol(t);
    for (int i = 1; i <= 5; ++i) add(t, "C" + std::to_string(i));
    ASSERT_TRUE(ol.create_order("GELOES", (dir / "D").string(), "DELETED()", false));
    EXPECT_EQ(walk(t), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    t.go_to(2);
    t.lock_record(2);
    t.delete_record();
    t.commit();
    // False sorts before true and equal keys go by record number, so one deletion sends record 2
    // behind 1, 3, 4 and 5.
    EXPECT_EQ(walk(t), (std::vector<uint32_t>{1, 3, 4, 5, 2}));
    t.go_bottom();
    EXPECT_EQ(t.recno(), 2u);
    // go_bottom has left record 2 current and its lock from before is still held, so it can be
    // recalled without a new lock.
    t.recall();
    t.commit();
    t.unlock_all();
    EXPECT_EQ(walk(t), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST(Order, ScopesCountAndPositions) {
    Settings s;
    kv::runtime().deleted_hidden = false;
    kvtest::TempDir dir;
    ASSERT_TRUE(DbfTable::create(dir / "L.DBF", code_layout()));
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "L.DBF", {true, false, "DBFCDX"}));
    OrderList ol(t);
    // These become records 1 to 6, so by key the record numbers are A1 2, A2 6, B1 3, B2 1, B3 5
    // and C1 4.
    for (const char* c : {"B2", "A1", "B1", "C1", "B3", "A2"}) add(t, c);
    for (bool desc : {false, true}) {
        SCOPED_TRACE(desc);
        OrderCondition c;
        c.descending = desc;
        ol.set_condition(c);
        ASSERT_TRUE(ol.create_order("CODE", (dir / "L").string(), "CODE", false));
        Order* o = ol.controlling();
        EXPECT_EQ(o->key_count(), 6u);
        // Scope 0 is one end and 1 the other. With the leading part B at both ends the scope takes
        // in B1, B2 and B3, three of the six keys.
        o->set_scope(0, Usual("B"));
        o->set_scope(1, Usual("B"));
        EXPECT_EQ(o->key_count(), 3u);
        auto w = walk(t);
        EXPECT_EQ(w, desc ? (std::vector<uint32_t>{5, 1, 3}) : (std::vector<uint32_t>{3, 1, 5}));
        t.go_top();
        t.skip(1);
        EXPECT_EQ(o->key_no(t.recno(), t.record()), 2u);
        EXPECT_FALSE(ol.seek(Usual("C"), false));   // outside the scope
        EXPECT_TRUE(ol.seek(Usual("B3"), false));
        t.go_bottom();
        // C1 or, descending, A2 comes next in the index, but the scope ends here and so does the
        // table.
        t.skip(1);
        EXPECT_TRUE(t.eof());
        t.go_to(2);                                  // A1, outside
        // go_to reaches a record outside the scope; its position is then 0.
        EXPECT_EQ(o->key_no(2, t.record()), 0u);
        o->set_scope(0, Usual());
        o->set_scope(1, Usual());
        EXPECT_EQ(o->key_count(), 6u);
        // Without a scope A1 is the lowest of six keys, first ascending and sixth descending.
        EXPECT_EQ(o->key_no(2, t.record()), desc ? 6u : 1u);
    }
}

// Seek and scope values come in the program's code page. An OEM table keeps
// its records and keys in code page 850: every value is turned into it once,
// whichever way the order runs and whether the key is a field or an expression.
TEST(Order, TextKeysOfAnOemTableAreSoughtAndScopedInItsCodePage) {
    Settings s;
    kv::runtime().deleted_hidden = false;
    // The first three letters differ in all seven, so a seek with that part has one answer. By
    // byte value ö and ü change places between the code pages: 0xF6 and 0xFC in 1252, 0x94 and
    // 0x81 in 850.
    const std::vector<std::string> codes = {"Hech", "Plöt"_cp, "Plüs"_cp, "Mück"_cp, "Döbe"_cp, "Weiß"_cp, "Äsch"_cp};
    for (const bool oem : {true, false}) {
        for (const bool desc : {false, true}) {
            for (const std::string key : {"CODE", "UPPER(CODE)"}) {
                SCOPED_TRACE((oem ? "OEM " : "ANSI ") + std::string(desc ? "descending " : "") + key);
                const bool upper = key != "CODE";
                kvtest::TempDir dir;
                kv::runtime().ansi = !oem;
                // The ansi setting at creation decides the table's code page. The result is
                // checked after the setting is back, so a failure cannot leave it switched.
                const bool made = DbfTable::create(dir / "F.DBF", code_layout());
                kv::runtime().ansi = true;
                ASSERT_TRUE(made);
                DbfTable t;
                ASSERT_TRUE(t.open(dir / "F.DBF", {true, false, "DBFCDX"}));
                ASSERT_EQ(t.oem(), oem);
                for (const std::string& c : codes) add(t, c);
                OrderList ol(t);
                OrderCondition c;
                c.descending = desc;
                ol.set_condition(c);
                ASSERT_TRUE(ol.create_order("CODE", (dir / "F").string(), key, false));
                Order* o = ol.controlling();
                for (uint32_t r = 1; r <= codes.size(); ++r) {
                    const std::string code = upper ? kv::UPPER(codes[r - 1]) : codes[r - 1];
                    SCOPED_TRACE(kv::cp1252_to_utf8(code));
                    EXPECT_TRUE(ol.seek(Usual(code), false));
                    EXPECT_EQ(t.recno(), r);
                    // raw_field gives the bytes as stored, padded to the field's width; both code
                    // pages use one byte per character, so the cut at the code's length fits
                    // either.
                    const std::string stored(t.raw_field(t.record(), 0).substr(0, code.size()));
                    EXPECT_EQ(stored, oem ? kv::cp1252_to_cp850(codes[r - 1]) : codes[r - 1]);
                    EXPECT_TRUE(ol.seek(Usual(code.substr(0, 3)), false));   // the leading part
                    EXPECT_EQ(t.recno(), r);
                    o->set_scope(0, Usual(code));
                    o->set_scope(1, Usual(code));
                    EXPECT_EQ(o->scope(0).str(), code);   // read back as given
                    EXPECT_EQ(o->key_count(), 1u);
                    EXPECT_EQ(walk(t), std::vector<uint32_t>{r});
                    // The walk ended at EOF, so record r is fetched again before key_no is given
                    // its bytes.
                    ASSERT_TRUE(t.go_to(r));
                    EXPECT_EQ(o->key_no(r, t.record()), 1u);
                    // Left in place, this scope would shut out the code sought in the next round.
                    o->set_scope(0, Usual());
                    o->set_scope(1, Usual());
                }
                if (!desc) {
                    // Soft: the next key in the table's own order.
                    EXPECT_FALSE(ol.seek(Usual(upper ? "PLÖA"_cp : "Plöa"_cp), true));
                    // No key begins with Plöa; the next one is Plöt in record 2. The seek reports
                    // false but stops there.
                    EXPECT_EQ(t.recno(), 2u);
                }
            }
        }
    }
}

TEST(Order, EvalBlockRunsEveryNRecordsAndFalseStops) {
    Settings s;
    kvtest::TempDir dir;
    ASSERT_TRUE(DbfTable::create(dir / "E.DBF", code_layout()));
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "E.DBF", {false, false, "DBFCDX"}));
    OrderList ol(t);
    int calls = 0;
    OrderCondition c;
    c.every = 10;
    c.eval_block = [&](const kv::Array&) { ++calls; return Usual(true); };
    ol.set_condition(c);
    ASSERT_TRUE(ol.create_order("A", (dir / "E").string(), "CODE", false));
    EXPECT_EQ(calls, 0);  // never on an empty table
    // 35 records with codes from 100 down to 66; a block run after every 10 is called at 10, 20
    // and 30.
    for (int i = 0; i < 35; ++i) add(t, std::to_string(100 - i));
    ol.set_condition(c);
    ASSERT_TRUE(ol.create_order("B", (dir / "E").string(), "CODE", false));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(ol.controlling()->key_count(), 35u);
    // The condition is used up by one creation.
    ASSERT_TRUE(ol.create_order("C", (dir / "E").string(), "CODE", false));
    EXPECT_EQ(calls, 3);
    // False at the first call, after record 10, ends the build there: the creation succeeds with
    // 10 keys.
    c.eval_block = [&](const kv::Array&) { return Usual(false); };
    ol.set_condition(c);
    ASSERT_TRUE(ol.create_order("D", (dir / "E").string(), "CODE", false));
    EXPECT_EQ(ol.controlling()->key_count(), 10u);
    // WHILE stops at the first record it rejects; FOR leaves records out.
    OrderCondition w;
    int seen = 0;
    // The while block accepts the first five records, codes 100 down to 96; the for text keeps
    // 100, 99 and 98 of them.
    w.while_block = [&](const kv::Array&) { return Usual(++seen <= 5); };
    w.for_text = "VAL(CODE) > 97";
    ol.set_condition(w);
    ASSERT_TRUE(ol.create_order("W", (dir / "E").string(), "CODE", false));
    EXPECT_EQ(ol.controlling()->key_count(), 3u);
    EXPECT_EQ(ol.controlling()->for_text(), "VAL(CODE) > 97");
    auto tags = CdxFile::open(dir / "E.CDX", false, true);
}

TEST(Order, IndexCheckTreatsForeignDamagedOrIncompleteFilesAsMissing) {
    Settings s;
    kvtest::TempDir dir;
    ASSERT_TRUE(DbfTable::create(dir / "A.DBF", code_layout()));
    ASSERT_TRUE(DbfTable::create(dir / "B.DBF", code_layout()));
    DbfTable a, b;
    ASSERT_TRUE(a.open(dir / "A.DBF", {true, false, "DBFCDX"}));
    ASSERT_TRUE(b.open(dir / "B.DBF", {true, false, "DBFCDX"}));
    {
        OrderList ol(a);
        ASSERT_TRUE(ol.create_order("CODE", (dir / "A").string(), "CODE", false));
    }
    auto p = dir / "A.CDX";
    EXPECT_TRUE(index_file_usable(p, a, {"code"}));
    EXPECT_FALSE(index_file_usable(p, a, {"CODE", "NAME"}));
    // Both tables have the same layout and the tag exists, so what makes the file foreign is the
    // table mark in it.
    EXPECT_FALSE(index_file_usable(p, b, {"CODE"}));
    EXPECT_FALSE(index_file_usable(dir / "NONE.CDX", a));
    // A file of this table without any tag is what a build stopped midway leaves.
    CdxFile::create(dir / "EMPTY.CDX", table_mark_of(a, dir / "EMPTY.CDX"), true).reset();
    EXPECT_FALSE(index_file_usable(dir / "EMPTY.CDX", a));
    OrderList olb(b);
    EXPECT_FALSE(olb.set_index(p.string()));   // built for A
    kvtest::write_file(dir / "X.CDX", "garbage");
    EXPECT_FALSE(index_file_usable(dir / "X.CDX", a));
    EXPECT_FALSE(olb.set_index((dir / "X.CDX").string()));
    // Creating on a foreign file makes it anew for this table.
    ASSERT_TRUE(olb.create_order("NAME", p.string(), "NAME", false));
    // p held the order built for A until now; it has been made again with NAME alone, and A's tag
    // CODE is gone.
    EXPECT_TRUE(index_file_usable(p, b, {"NAME"}));
    EXPECT_FALSE(index_file_usable(p, b, {"CODE"}));
}

TEST(Order, DeletingAnOpenIndexFileFails) {
    Settings s;
    kvtest::TempDir dir;
    ASSERT_TRUE(DbfTable::create(dir / "A.DBF", code_layout()));
    auto p = dir / "A.CDX";
    {
        DbfTable a;
        ASSERT_TRUE(a.open(dir / "A.DBF", {true, false, "DBFCDX"}));
        OrderList ol(a);
        ASSERT_TRUE(ol.create_order("CODE", p.string(), "CODE", false));
        long os = 0;
        // POSIX lets an open file be unlinked, so the refusal comes from delete_file and lasts
        // while ol holds the index open.
        EXPECT_FALSE(delete_file(p, &os));
        EXPECT_TRUE(std::filesystem::exists(p));
        ol.clear_index();
        EXPECT_TRUE(delete_file(p));
    }
}

TEST(Order, SharedHandlesSeeEachOthersKeys) {
    Settings s;
    kv::runtime().deleted_hidden = true;
    kvtest::TempDir dir;
    ASSERT_TRUE(DbfTable::create(dir / "H.DBF", code_layout()));
    DbfTable a, b;
    ASSERT_TRUE(a.open(dir / "H.DBF", {true, false, "DBFCDX"}));
    OrderList la(a);
    ASSERT_TRUE(la.create_order("CODE", (dir / "H").string(), "CODE", false));
    ASSERT_TRUE(b.open(dir / "H.DBF", {true, false, "DBFCDX"}));
    OrderList lb(b);
    ASSERT_TRUE(lb.set_index((dir / "H").string()));
    // Record i + 1 gets the code 1000 - i; odd i goes through a and even i through b.
    for (int i = 0; i < 300; ++i) add(i % 2 ? a : b, std::to_string(1000 - i));
    // Record 2 was added through a and is found here through b's index handle.
    EXPECT_TRUE(lb.seek(Usual("999"), false));
    EXPECT_EQ(b.recno(), 2u);
    EXPECT_TRUE(la.seek(Usual("701"), false));
    EXPECT_EQ(a.recno(), 300u);
    // A change through one handle moves the key for the other.
    a.lock_record(300);
    a.put(0, Usual("0001"));
    a.commit();
    a.unlock_all();
    b.go_top();
    // 0001 is now the lowest key. The count stays 300, so the old key 701 was taken out when the
    // new one went in.
    EXPECT_EQ(b.recno(), 300u);
    EXPECT_EQ(lb.controlling()->key_count(), 300u);
}

// Run by the test below as a separate process.
TEST(OrderChild, Append500) {
    // The parent test sets this variable and KV_ORDER_WHO; in an ordinary run of the suite it is
    // absent and the test is skipped.
    const char* d = std::getenv("KV_ORDER_CHILD");
    if (!d) GTEST_SKIP();
    Settings s;
    int errors = 0;
    kv::set_error_handler([&](const kv::ErrorPtr& e) {
        ++errors;
        std::fprintf(stderr, "error %ld: %s\n", e->GENCODE, e->DESCRIPTION.c_str());
        return Usual(false);
    });
    DbfTable t;
    ASSERT_TRUE(t.open(std::filesystem::path(d) / "P.DBF", {true, false, "DBFCDX"}));
    OrderList ol(t);
    ASSERT_TRUE(ol.set_index((std::filesystem::path(d) / "P").string()));
    std::string who = std::getenv("KV_ORDER_WHO");
    // 7919 and 500 have no common factor, so the codes run through 1000 to 1499 once each in mixed
    // order: i = 1 gives 1419. The prefix keeps the codes of the two processes apart.
    for (int i = 0; i < 500; ++i) add(t, who + std::to_string(1000 + (i * 7919) % 500), double(i), who);
    EXPECT_EQ(errors, 0);
}

TEST(Order, TwoProcessesAppendingKeepEveryTagComplete) {
    Settings s;
    kv::runtime().deleted_hidden = false;
    kvtest::TempDir dir;
    ASSERT_TRUE(DbfTable::create(dir / "P.DBF", code_layout()));
    {
        // Creates the tags before the children start; the end of this block closes the table and
        // its index file.
        DbfTable t;
        ASSERT_TRUE(t.open(dir / "P.DBF", {false, false, "DBFCDX"}));
        OrderList ol(t);
        ASSERT_TRUE(ol.create_order("CODE", (dir / "P").string(), "CODE", false));
        ASSERT_TRUE(ol.create_order("NUMDESC", (dir / "P").string(), "STR(NUM,6)+NAME", false));
        ASSERT_TRUE(ol.create_order("RECNO", (dir / "P").string(), "RECNO()", false));
        // All 1000 records give the same key here, so the order rests on record numbers alone.
        ASSERT_TRUE(ol.create_order("GELOES", (dir / "P").string(), "DELETED()", false));
    }
    // The children run this same test binary, found through Linux's /proc.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Both children run in the background at once and wait holds the shell until the two have
    // ended, so the counts are read from finished logs.
    std::string cmd = "cd '" + dir.str() + "' && export KV_ORDER_CHILD='" + dir.str() + "'; (KV_ORDER_WHO=A '" + self +
                      "' --gtest_filter=OrderChild.Append500 >a.log 2>&1 & KV_ORDER_WHO=B '" + self +
                      "' --gtest_filter=OrderChild.Append500 >b.log 2>&1 & wait); grep -c PASSED a.log b.log";
    auto r = kvtest::run(cmd);
    EXPECT_NE(r.out.find("a.log:1"), std::string::npos) << r.out << kvtest::read_file(dir / "a.log");
    EXPECT_NE(r.out.find("b.log:1"), std::string::npos) << r.out << kvtest::read_file(dir / "b.log");

    DbfTable t;
    ASSERT_TRUE(t.open(dir / "P.DBF", {true, false, "DBFCDX"}));
    EXPECT_EQ(t.record_count(), 1000u);
    OrderList ol(t);
    ASSERT_TRUE(ol.set_index((dir / "P").string()));
    for (Order* o : ol.orders()) {
        SCOPED_TRACE(o->name());
        ol.set_order(Usual(o->name()));
        std::set<uint32_t> seen;
        std::string prev;
        uint32_t prev_rec = 0;
        for (t.go_top(); !t.eof(); t.skip(1)) {
            std::string k;
            // The key is computed from the record just read, so a record standing under a stale
            // key can show up as a break in the ascending order.
            ASSERT_TRUE(o->key_of(t.record(), t.recno(), k));
            // Strictly ascending by key and then record number, which also rules out one entry met
            // twice.
            EXPECT_TRUE(prev < k || (prev == k && prev_rec < t.recno())) << t.recno();
            prev = k;
            prev_rec = t.recno();
            seen.insert(t.recno());
        }
        EXPECT_EQ(seen.size(), 1000u);
        EXPECT_EQ(o->key_count(), 1000u);
    }
}

TEST(Order, PackAndZapRebuildTheOpenOrders) {
    Settings s;
    kv::runtime().deleted_hidden = false;
    kvtest::TempDir dir;
    ASSERT_TRUE(DbfTable::create(dir / "K.DBF", code_layout()));
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "K.DBF", {false, false, "DBFCDX"}));
    OrderList ol(t);
    for (const char* c : {"E", "D", "C", "B", "A"}) add(t, c);
    ASSERT_TRUE(ol.create_order("CODE", (dir / "K").string(), "CODE", false));
    ASSERT_TRUE(ol.create_order("RECNO", (dir / "K").string(), "RECNO()", false));
    ol.set_order(Usual("CODE"));
    // Takes out D and B, which leaves E, C and A as records 1, 2 and 3.
    for (uint32_t r : {2u, 4u}) {
        t.go_to(r);
        t.delete_record();
    }
    t.commit();
    ASSERT_TRUE(t.pack());
    EXPECT_EQ(walk(t), (std::vector<uint32_t>{3, 2, 1}));   // A, C, E renumbered 3, 2, 1
    EXPECT_EQ(ol.controlling()->name(), "CODE");
    ol.set_order(Usual("RECNO"));
    // The keys are the record numbers themselves, so they had to be made anew from the renumbered
    // records.
    EXPECT_EQ(walk(t), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(CdxFile::open(dir / "K.CDX", false, true)->tags().size(), 2u);
    ASSERT_TRUE(t.zap());
    EXPECT_TRUE(walk(t).empty());
    EXPECT_EQ(ol.controlling()->key_count(), 0u);
}

namespace {
// Gives an empty string for a file that cannot be opened, so callers have to check the size.
std::string file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

// Orders built together (one pass over the table, sorted on threads) give the
// same file, byte for byte, as the same orders built one after the other.
TEST(Order, OrdersCreatedTogetherWriteTheSameFileAsOneAfterTheOther) {
    Settings s;
    kvtest::TempDir dir;
    for (auto n : {"FINDS.DBF", "FINDS.fpt"}) copy_fixture(dir, n);
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "FINDS.DBF", {false, false, "DBFCDX"}));
    auto expected = kvtest::read_orders(kvtest::fixture("FINDS.orders.txt"));
    {
        OrderList ol(t);
        for (const auto& x : expected) {
            ol.set_condition(kvtest::condition_of(x));
            ASSERT_TRUE(ol.create_order(x.tag, (dir / "ONE").string(), x.key, x.unique));
        }
    }
    const std::string one = file_bytes(dir / "ONE.CDX");
    // Also guards the replace below, which needs bytes 8 to 11 to exist.
    ASSERT_GT(one.size(), 12u);
    for (unsigned threads : {1u, 0u}) {
        SCOPED_TRACE(threads);
        const std::string name = "ALL" + std::to_string(threads);
        OrderList ol(t);
        const std::vector<OrderRequest> reqs = kvtest::order_requests(expected);
        ASSERT_TRUE(ol.create_orders((dir / name).string(), reqs, threads));
        EXPECT_EQ(ol.controlling()->name(), expected.back().tag);
        ol.clear_index();
        // The change counter (bytes 8 to 11) counts writes, not contents.
        std::string all = file_bytes(dir / (name + ".CDX"));
        ASSERT_EQ(all.size(), one.size());
        all.replace(8, 4, one, 8, 4);
        // Compared as a bool, so that a mismatch does not print two binary files.
        EXPECT_TRUE(all == one);
    }
}

// In one pass each order runs its own progress block and may stop alone; an
// order whose key fails is reported and left out, the others are built.
TEST(Order, OrdersCreatedTogetherStopAndFailEachOnItsOwn) {
    Settings s;
    std::vector<std::string> errors;
    record_errors(errors);
    kvtest::TempDir dir;
    ASSERT_TRUE(DbfTable::create(dir / "E.DBF", code_layout()));
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "E.DBF", {false, false, "DBFCDX"}));
    // NUM runs from 0 to 34, so the expression 10 / (NUM - 20) divides by zero at record 21.
    for (int i = 0; i < 35; ++i) add(t, std::to_string(100 - i), i);
    OrderList ol(t);
    int calls = 0;
    OrderCondition count, stop;
    count.every = stop.every = 10;
    count.eval_block = [&](const kv::Array&) { ++calls; return Usual(true); };
    stop.eval_block = [&](const kv::Array&) { return Usual(false); };
    // X fails on its unknown function, D on that division, and S stops itself after 10 records; A
    // and N run to the end.
    std::vector<OrderRequest> reqs{{"A", "CODE", false, count},
                                   {"X", "NOSUCHFN(CODE)", false, {}},
                                   {"D", "10 / (NUM - 20)", false, {}},
                                   {"S", "CODE + NAME", false, stop},
                                   {"N", "NUM", false, {}}};
    // False because two orders failed, although the other three are built and open.
    EXPECT_FALSE(ol.create_orders((dir / "E").string(), reqs));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("NOSUCHFN"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[1], "Division durch Null");
    EXPECT_EQ(calls, 3);
    std::vector<std::string> names;
    for (Order* o : ol.orders()) names.push_back(o->name());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "S", "N"}));
    EXPECT_EQ(ol.order(Usual("A"))->key_count(), 35u);
    EXPECT_EQ(ol.order(Usual("S"))->key_count(), 10u);
    ASSERT_TRUE(ol.set_order(Usual("N")));
    EXPECT_EQ(walk(t).size(), 35u);
}

// A table larger than one block of records (2 000 find records ten times
// over), so that keys are made on several threads: the file, the progress
// calls and a failing key are those of the single pass on one thread. Keys
// made straight from the record's bytes equal the evaluated ones.
TEST(Order, OrdersBuiltOnSeveralThreadsEqualOnePass) {
    Settings s;
    std::vector<std::string> errors;
    record_errors(errors);
    kvtest::TempDir dir;
    copy_fixture(dir, "FINDS.fpt");
    kvtest::write_big_finds(dir.path(), 10);
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "FINDS.DBF", {false, false, "DBFCDX"}));
    ASSERT_EQ(t.record_count(), 20000u);

    std::vector<long> calls[2];
    auto requests = [&](std::vector<long>& seen) {
        std::vector<OrderRequest> reqs = kvtest::order_requests(kvtest::read_orders(kvtest::fixture("FINDS.orders.txt")));
        // Made from the bytes, each beside its evaluated twin.
        const char* pairs[][2] = {{"SUBSTR( ORTSNAME, 3, 10 )", "SUBSTR( ORTSNAME, 3, 10 ) + ''"},
                                  {"LEFT(ORTSNAME,5)+ART", "LEFT(ORTSNAME,5)+ART+''"},
                                  {"GK_R", "GK_R + 0"},
                                  {"RECNO()", "RECNO() + 0"},
                                  {"DELETED()", "DELETED() .AND. .T."}};
        int i = 0;
        // D and E of one number form a pair: adding '' or 0, or .AND. .T., changes no value, so
        // their entries must agree one by one.
        for (auto& [direct, evaluated] : pairs) {
            reqs.push_back({"D" + std::to_string(i), direct, false, {}});
            reqs.push_back({"E" + std::to_string(i++), evaluated, false, {}});
        }
        OrderCondition progress;
        progress.every = 1000;
        progress.eval_block = [&seen](const kv::Array& a) {
            seen.push_back(long(a[0].num()));
            // a[0] is the number of records done. The answer is false first at 15000, so the build
            // stops with 15000 keys after 15 calls.
            return Usual(a[0].num() < 15000);
        };
        reqs.push_back({"STOP", "ART", false, progress});
        reqs.push_back({"FAIL", "10 / (RECNO() - 12345)", false, {}});
        return reqs;
    };
    std::string files[2];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        OrderList ol(t);
        const std::string name = run == 0 ? "ONE" : "FOUR";
        // False because of FAIL; STOP ending early is no failure.
        EXPECT_FALSE(ol.create_orders((dir / name).string(), requests(calls[run]), run == 0 ? 1 : 4));
        EXPECT_EQ(ol.order(Usual("STOP"))->key_count(), 15000u);
        EXPECT_EQ(ol.order(Usual("FAIL")), nullptr);
        if (run == 1)
            for (int i = 0; i < 5; ++i) {
                IndexTag& d = ol.order(Usual("D" + std::to_string(i)))->tag();
                IndexTag& e = ol.order(Usual("E" + std::to_string(i)))->tag();
                IndexEntry a, b;
                bool more_a = d.first(a), more_b = e.first(b);
                uint32_t n = 0;
                for (; more_a && more_b; more_a = d.next(IndexEntry(a), a), more_b = e.next(IndexEntry(b), b), ++n) {
                    ASSERT_EQ(a.key, b.key) << i << " at " << n;
                    ASSERT_EQ(a.recno, b.recno) << i << " at " << n;
                }
                // The loop ends when either runs out, so this catches one index being longer than
                // the other.
                EXPECT_EQ(more_a, more_b);
                EXPECT_EQ(n, 20000u) << i;
            }
        ol.clear_index();
        files[run] = file_bytes(dir / (name + ".CDX"));
    }
    // The change counter (bytes 8 to 11) counts writes, not contents.
    ASSERT_EQ(files[0].size(), files[1].size());
    files[1].replace(8, 4, files[0], 8, 4);
    EXPECT_TRUE(files[0] == files[1]);
    EXPECT_EQ(calls[0], (std::vector<long>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000,
                                           13000, 14000, 15000}));
    EXPECT_EQ(calls[1], calls[0]);
    // One error for each run: the failing key is reported once, with one thread as with four.
    EXPECT_EQ(errors, (std::vector<std::string>{"Division durch Null", "Division durch Null"}));
}

// Orders built again and again into their file: the pages of the tags they
// replace are used again, and so are the old tags' headers, so that the
// file stops growing. Thirteen tags, built again all at once (as the index
// check does), one after the other (as single orders are made), or one of
// them; the file passes the check after every build, and `kvtool cdx check`
// calls it sound at the end.
TEST(Order, TagsBuiltAgainIntoTheirFileKeepItsSize) {
    Settings s;
    kvtest::TempDir dir;
    ASSERT_TRUE(DbfTable::create(dir / "R.DBF", code_layout()));
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "R.DBF", {true, false, "DBFCDX"}));
    // 7919 and 4000 have no common factor, so all codes from 0 to 3999 occur once, in mixed order;
    // NUM and NAME repeat, which gives those tags many equal keys.
    for (int i = 0; i < 4000; ++i) add(t, std::to_string(i * 7919 % 4000), i % 97, "N" + std::to_string(i % 331));
    OrderCondition add_to_file;
    add_to_file.additive = true;
    const char* keys[] = {"CODE",        "NAME",        "NUM",       "CODE+NAME",      "NAME+CODE",
                          "STR(NUM)+CODE", "UPPER(NAME)", "LOWER(CODE)", "SUBSTR(NAME,2)", "DELETED()",
                          "RECNO()",     "LEFT(CODE,3)", "NAME+STR(NUM)"};
    std::vector<OrderRequest> all;
    // Names T0 to T12 by position, so T0 is the order on CODE.
    for (const char* k : keys) all.push_back({"T" + std::to_string(all.size()), k, false, add_to_file});
    struct Case {
        const char* what;
        std::vector<std::vector<OrderRequest>> builds;   // one round
        int settled;   // the round from which on the size stays
    } cases[] = {{"all at once", {all}, 1}, {"one after the other", {}, 3}, {"one of them", {{all[4]}}, 1}};
    for (const OrderRequest& r : all) cases[1].builds.push_back({r});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto cdx = dir / (std::string(c.what).substr(0, 3) + ".CDX");
        OrderList ol(t);
        ASSERT_TRUE(ol.create_orders(cdx.string(), all));
        // The size before any tag is built again in this case, the measure for the limit of twice
        // that below.
        const auto one = std::filesystem::file_size(cdx);
        std::vector<std::string> names_built;
        for (const OrderRequest& r : all) names_built.push_back(r.tag);
        std::vector<uintmax_t> sizes;
        for (int round = 1; round <= 8; ++round) {
            for (const auto& b : c.builds) ASSERT_TRUE(ol.create_orders(cdx.string(), b));
            sizes.push_back(std::filesystem::file_size(cdx));
            auto* file = dynamic_cast<CdxFile*>(&ol.orders().front()->tag().file());
            ASSERT_TRUE(file);
            EXPECT_EQ(file->faults(), std::vector<std::string>()) << "round " << round;
        }
        // settled counts rounds from 1 and sizes from 0. With settled 3, rounds 4 to 8 are
        // compared with round 3, which is sizes[2].
        for (std::size_t r = std::size_t(c.settled); r < sizes.size(); ++r)
            EXPECT_EQ(sizes[r], sizes[std::size_t(c.settled) - 1]) << "round " << r + 1;
        EXPECT_LE(sizes.back(), 2 * one);
        ASSERT_TRUE(ol.set_order(Usual("T0")));
        std::vector<uint32_t> codes = walk(t);
        ASSERT_EQ(codes.size(), 4000u);
        // Each record's code is compared with its neighbour's; the codes are text, so 10 comes
        // before 2.
        for (std::size_t i = 1; i < codes.size(); ++i) {
            t.go_to(codes[i - 1]);
            const std::string before = t.get(0).str();
            t.go_to(codes[i]);
            ASSERT_LE(before, t.get(0).str());
        }
        ol.clear_index();
        auto f = CdxFile::open(cdx, true, true);
        std::vector<std::string> names;
        for (CdxTag* tag : f->tags()) names.push_back(tag->name());
        // A tag built again comes after those kept, as a new tag does.
        for (const auto& b : c.builds)
            for (const OrderRequest& r : b) {
                // For the single tag T4 the expected list becomes T0 to T3, T5 to T12, T4.
                std::erase(names_built, r.tag);
                names_built.push_back(r.tag);
            }
        EXPECT_EQ(names, names_built);
        // The handle is given up before kvtool, a process of its own, opens the file.
        f.reset();
        auto r = kvtest::run(std::string(KV_KVTOOL) + " cdx check " + (dir / "R.DBF").string() + " " + cdx.string());
        EXPECT_EQ(r.out, "ok\n");
    }
}
