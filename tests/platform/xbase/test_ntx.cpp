/*
 * Checks NTX indexes by walking them from the first entry to the last and comparing the record
 * numbers with an order known beforehand. That order comes from the list beside the PRED fixtures,
 * or from a sorted set that takes the same inserts and removals as the index. The files walked are
 * ready-made fixtures, files built from evaluated keys, and files made through a table's
 * OrderList. Truncated input has to end in an IndexError when the file is opened.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "platform/xbase/cdxfile.h"
#include "platform/xbase/ntxfile.h"
#include "support/tempdir.h"
#include "test_order_fixture.h"

using namespace kv::xbase;

namespace {
// next gets a copy of e because e is also where it writes the following entry; the position to go
// on from must not change under it.
std::vector<uint32_t> walk(IndexTag& t) {
    std::vector<uint32_t> r;
    IndexEntry e;
    for (bool ok = t.first(e); ok; ok = t.next(IndexEntry(e), e)) r.push_back(e.recno);
    return r;
}
} // namespace

TEST(Ntx, FixtureFilesWalkInTheListedOrder) {
    auto expected = kvtest::read_orders(kvtest::fixture("PRED.orders.txt"));
    ASSERT_EQ(expected.size(), 2u);
    for (const auto& x : expected) {
        SCOPED_TRACE(x.tag);
        auto f = NtxFile::open(kvtest::fixture(x.tag + ".NTX"), true, true);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->key_expr(), x.key);
        EXPECT_EQ(f->for_expr(), x.cond);
        EXPECT_EQ(f->unique(), x.unique);
        EXPECT_EQ(walk(*f), x.order);
        EXPECT_EQ(f->table_mark(), "");
    }
}

TEST(Ntx, FilesBuiltAfreshWalkTheSameWay) {
    kvtest::TempDir dir;
    auto expected = kvtest::read_orders(kvtest::fixture("PRED.orders.txt"));
    kvtest::MiniDbf dbf(kvtest::fixture("PRED.DBF"));
    for (const auto& x : expected) {
        SCOPED_TRACE(x.tag);
        auto key = KeyExpr::parse(x.key);
        dbf.go(0);
        // The value at record 0 gives the key length and type that all keys of the file share.
        kv::Usual blank = key->eval(dbf);
        NtxSpec spec{x.key, x.cond, cdx_key_len(blank), 0, key_type_of(blank)};
        std::vector<IndexEntry> entries;
        for (uint32_t r = 1; r <= dbf.count(); ++r) {
            dbf.go(r);
            // Entries are gathered in record number order, so it is create that has to bring them
            // into key order.
            entries.push_back({ntx_key(key->eval(dbf), spec.key_type, spec.key_len, 0), r});
        }
        auto path = dir / (x.tag + ".NTX");
        ASSERT_TRUE(NtxFile::create(path, spec, entries, "/d/PRED.DBF", false));
        auto f = NtxFile::open(path, true, false);
        EXPECT_EQ(walk(*f), x.order);
        EXPECT_EQ(f->key_expr(), x.key);
        EXPECT_EQ(f->table_mark(), "/d/PRED.DBF");
    }
}

TEST(Ntx, ChangesKeepTheOrderAcrossHandles) {
    kvtest::TempDir dir;
    auto path = dir / "K.NTX";
    auto a = NtxFile::create(path, {"K", "", 6, 0, 'C'}, {}, "T", true);
    auto b = NtxFile::open(path, true, false);
    std::set<std::pair<std::string, uint32_t>> model;
    std::mt19937 rng(3);
    for (uint32_t r = 1; r <= 800; ++r) {
        // 800 records share at most 500 key values, so equal keys must occur; the set of pairs
        // orders those by record number, and the index has to do the same.
        std::string k = std::to_string(rng() % 500);
        // Padded to the key length of 6, so that the model holds the same bytes as the index and
        // remove can be given them again.
        k.resize(6, ' ');
        (r % 2 ? *a : *b).insert(k, r);
        model.insert({k, r});
    }
    for (int i = 0; i < 100; ++i) {
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        EXPECT_TRUE(b->remove(it->first, it->second));
        model.erase(it);
    }
    std::vector<uint32_t> want;
    for (auto& e : model) want.push_back(e.second);
    EXPECT_EQ(walk(*a), want);
    a.reset();
    b.reset();
    EXPECT_EQ(walk(*NtxFile::open(path, false, true)), want);
}

TEST(Ntx, DamagedFileGivesAnError) {
    kvtest::TempDir dir;
    std::string bytes = kvtest::read_file(kvtest::fixture("PREDORT.NTX"));
    kvtest::write_file(dir / "A.NTX", bytes.substr(0, 3000));
    EXPECT_THROW(NtxFile::open(dir / "A.NTX", false, true), IndexError);
    kvtest::write_file(dir / "B.NTX", "short");
    EXPECT_THROW(NtxFile::open(dir / "B.NTX", false, true), IndexError);
}

#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/order.h"

TEST(Ntx, IndexesCreatedOnTheTableWalkLikeTheReference) {
    // A setting of the whole process: the old value is put back at the end for the tests that
    // follow.
    bool hidden = kv::runtime().deleted_hidden;
    kv::runtime().deleted_hidden = false;
    kvtest::TempDir dir;
    std::filesystem::copy_file(kvtest::fixture("PRED.DBF"), dir / "PRED.DBF");
    std::filesystem::permissions(dir / "PRED.DBF", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "PRED.DBF", {true, false, "DBFNTX"}));
    OrderList ol(t);
    EXPECT_EQ(ol.default_ext(), ".NTX");
    auto expected = kvtest::read_orders(kvtest::fixture("PRED.orders.txt"));
    for (const auto& x : expected) ASSERT_TRUE(ol.create_index((dir / x.tag).string(), x.key, false));
    // Closed and opened again, so the walks below use the orders as read from their files.
    ol.clear_index();
    for (const auto& x : expected) ASSERT_TRUE(ol.set_index((dir / x.tag).string()));
    for (const auto& x : expected) {
        SCOPED_TRACE(x.tag);
        ASSERT_TRUE(ol.set_order(kv::Usual(x.tag)));
        std::vector<uint32_t> got;
        for (t.go_top(); !t.eof(); t.skip(1)) got.push_back(t.recno());
        EXPECT_EQ(got, x.order);
        EXPECT_TRUE(index_file_usable(dir / (x.tag + ".NTX"), t));
    }
    kv::runtime().deleted_hidden = hidden;
}
