#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "platform/runtime/cp1252.h"
#include "platform/xbase/cdxfile.h"
#include "support/tempdir.h"
#include "test_order_fixture.h"

using namespace kv::xbase;
using kvtest::ExpectedOrder;
using kv::operator""_cp;

namespace {

std::vector<uint32_t> walk(IndexTag& t) {
    std::vector<uint32_t> r;
    IndexEntry e;
    if (!t.descending()) {
        for (bool ok = t.first(e); ok; ok = t.next(IndexEntry(e), e)) r.push_back(e.recno);
    } else {
        for (bool ok = t.last(e); ok; ok = t.prev(IndexEntry(e), e)) r.push_back(e.recno);
    }
    return r;
}

// Every entry's rank is its place in the ascending walk; a key past all
// entries ranks after the last.
void expect_ranks(IndexTag& t) {
    uint64_t i = 0;
    IndexEntry e;
    for (bool ok = t.first(e); ok; ok = t.next(IndexEntry(e), e), ++i) ASSERT_EQ(t.rank(e.key, e.recno), i) << e.recno;
    EXPECT_EQ(t.rank(std::string(std::size_t(t.key_len()), '\xff'), 0xffffffffu), i);
    EXPECT_EQ(t.rank("", 0), 0u);
}

// Builds the entries of a tag over the fixture table the way the engine does.
CdxTagSpec build_entries(kvtest::MiniDbf& dbf, const ExpectedOrder& x, std::vector<IndexEntry>& entries) {
    auto key = KeyExpr::parse(x.key);
    KeyExprPtr cond = x.cond.empty() ? nullptr : KeyExpr::parse(x.cond);
    dbf.go(0);
    kv::Usual blank = key->eval(dbf);
    CdxTagSpec spec{x.tag, x.key, x.cond, cdx_key_len(blank), key_type_of(blank), x.unique, x.descend};
    for (uint32_t r = 1; r <= dbf.count(); ++r) {
        dbf.go(r);
        if (cond && !cond->eval_logic(dbf)) continue;
        entries.push_back({cdx_key(key->eval(dbf), spec.key_type, spec.key_len), r});
    }
    return spec;
}

uint32_t le32(const std::string& b, std::size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// The free-page list read from the file's bytes as the format lays it out:
// the header's second word points at the first free page, each free page's
// first word at the next, 0 or -1 ends it. Every page on it lies inside the
// file, past the header, once.
std::vector<uint32_t> free_pages_in(const std::filesystem::path& p) {
    const std::string b = kvtest::read_file(p);
    std::vector<uint32_t> out;
    std::set<uint32_t> seen;
    for (uint32_t off = le32(b, 4); off != 0 && off != 0xFFFFFFFFu; off = le32(b, off)) {
        EXPECT_EQ(off % 512, 0u);
        EXPECT_GE(off, 1024u);
        EXPECT_LE(uint64_t(off) + 512, b.size());
        if (off % 512 != 0 || off < 1024 || uint64_t(off) + 512 > b.size() || !seen.insert(off).second) {
            ADD_FAILURE() << "free list broken at " << off;
            break;
        }
        out.push_back(off);
    }
    return out;
}

uint32_t be32(const std::string& b, std::size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

// The pages of a tag's tree, walked from the file's bytes level by level.
std::size_t tree_pages(const std::string& b, uint32_t header, int kl) {
    std::size_t n = 0;
    std::vector<uint32_t> level{le32(b, header)};
    while (!level.empty()) {
        std::vector<uint32_t> below;
        for (uint32_t off : level) {
            ++n;
            if (uint8_t(b[off]) & 2) continue;
            const int keys = uint8_t(b[off + 2]) | uint8_t(b[off + 3]) << 8;
            for (int i = 0; i < keys; ++i) below.push_back(be32(b, off + 12 + std::size_t(i) * (kl + 8) + kl + 4));
        }
        level.swap(below);
    }
    return n;
}

// Every page of a file with one tag is in use or free: the file header and
// the directory (three pages), the tag's header (two) and its tree, and the
// free list.
void expect_no_page_lost(const std::filesystem::path& p, CdxTag& t) {
    const std::string b = kvtest::read_file(p);
    ASSERT_EQ(b.size() % 512, 0u);
    EXPECT_EQ(b.size() / 512, 5 + tree_pages(b, t.header_offset(), t.key_len()) + free_pages_in(p).size());
}

std::string key_of(uint32_t v, int kl) {
    std::string k = std::to_string(v);
    k.resize(std::size_t(kl), ' ');
    return k;
}

} // namespace

TEST(Cdx, FixtureTagsWalkInTheListedOrder) {
    auto expected = kvtest::read_orders(kvtest::fixture("FINDS.orders.txt"));
    ASSERT_EQ(expected.size(), 11u);
    auto f = CdxFile::open(kvtest::fixture("FINDSIDX.CDX"), true, true);
    ASSERT_TRUE(f);
    auto tags = f->tags();
    ASSERT_EQ(tags.size(), expected.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        SCOPED_TRACE(expected[i].tag);
        EXPECT_EQ(tags[i]->name(), expected[i].tag);   // creation order
        EXPECT_EQ(tags[i]->key_expr(), expected[i].key);
        EXPECT_EQ(tags[i]->for_expr(), expected[i].cond);
        EXPECT_EQ(tags[i]->unique(), expected[i].unique);
        EXPECT_EQ(tags[i]->descending(), expected[i].descend);
        EXPECT_EQ(walk(*tags[i]), expected[i].order);
        EXPECT_EQ(tags[i]->count(), expected[i].order.size());
    }
    // Places in the order. The file does not tell a numeric or date key from
    // a character key: the table's fields give the type, as an order does.
    for (const char* name : {"ANZAHL", "GEWICHT", "REFNR"}) f->tag(name)->set_key_type('N');
    f->tag("ERFASST")->set_key_type('D');
    for (CdxTag* t : tags) {
        SCOPED_TRACE(t->name());
        expect_ranks(*t);
    }
    EXPECT_EQ(f->tag("upperort"), tags[1]);
    EXPECT_EQ(f->tag("NOSUCH"), nullptr);
    EXPECT_EQ(f->table_mark(), "");
}

// The structural check on the other engine's files with numeric and date
// tags: sound with the key types their tables give and without any (the
// check then reads each tag's keys either way); a numeric tag read as text
// is out of order.
TEST(Cdx, CheckCallsTheReferenceFilesSound) {
    for (const char* name : {"FINDSIDX.CDX", "interchange/FUNCS.CDX"}) {
        auto f = CdxFile::open(kvtest::fixture(name), true, true);
        EXPECT_EQ(f->faults(), std::vector<std::string>()) << name;
        EXPECT_NO_THROW(f->check());
    }
    auto f = CdxFile::open(kvtest::fixture("FINDSIDX.CDX"), true, true);
    for (const char* name : {"ANZAHL", "GEWICHT", "REFNR"}) f->tag(name)->set_key_type('N');
    f->tag("ERFASST")->set_key_type('D');
    EXPECT_EQ(f->faults(), std::vector<std::string>());
    f->tag("ANZAHL")->set_key_type('C');
    auto faults = f->faults();
    ASSERT_FALSE(faults.empty());
    EXPECT_EQ(faults.front().rfind("Tag ANZAHL: Indexdatei FINDSIDX.CDX ist besch", 0), 0u) << faults.front();
    EXPECT_THROW(f->check(), IndexError);
}

TEST(Cdx, TagsBuiltAfreshWalkTheSameWayAndAreMarked) {
    kvtest::TempDir dir;
    auto expected = kvtest::read_orders(kvtest::fixture("FINDS.orders.txt"));
    kvtest::MiniDbf dbf(kvtest::fixture("FINDS.DBF"));
    auto f = CdxFile::create(dir / "NEW.CDX", "/data/FINDS.DBF", false);
    ASSERT_TRUE(f);
    for (const auto& x : expected) {
        std::vector<IndexEntry> entries;
        CdxTagSpec spec = build_entries(dbf, x, entries);
        ASSERT_TRUE(f->add_tag(spec, entries));
    }
    f.reset();
    auto g = CdxFile::open(dir / "NEW.CDX", true, false);
    EXPECT_EQ(g->table_mark(), "/data/FINDS.DBF");
    auto tags = g->tags();
    ASSERT_EQ(tags.size(), expected.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        SCOPED_TRACE(expected[i].tag);
        EXPECT_EQ(tags[i]->name(), expected[i].tag);
        EXPECT_EQ(tags[i]->key_expr(), expected[i].key);
        EXPECT_EQ(tags[i]->for_expr(), expected[i].cond);
        EXPECT_EQ(walk(*tags[i]), expected[i].order);
    }
}

TEST(Cdx, ReplacingATagKeepsTheOthers) {
    kvtest::TempDir dir;
    auto f = CdxFile::create(dir / "T.CDX", "T", false);
    std::vector<IndexEntry> a{{"B", 1}, {"A", 2}}, b{{"X", 1}}, c{{"Z", 1}, {"Y", 2}, {"Y", 3}};
    f->add_tag({"ONE", "F1", "", 1, 'C'}, a);
    f->add_tag({"TWO", "F2", "", 1, 'C'}, b);
    f->add_tag({"one", "F3", "", 1, 'C'}, c);
    auto tags = f->tags();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0]->name(), "TWO");
    EXPECT_EQ(tags[1]->name(), "ONE");
    EXPECT_EQ(tags[1]->key_expr(), "F3");
    EXPECT_EQ(walk(*tags[1]), (std::vector<uint32_t>{2, 3, 1}));
    // Names longer than ten characters are kept to ten and found by their full spelling.
    f->add_tag({"Bezeichnung", "F1", "", 1, 'C'}, a);
    EXPECT_EQ(f->tags().back()->name(), "BEZEICHNUN");
    EXPECT_EQ(f->tag("BEZEICHNUNG"), f->tags().back());
}

TEST(Cdx, NumericKeysSortByValue) {
    std::vector<double> v{-1e9, -2.5, -1, 0, 0.25, 1, 3, 1e12};
    for (std::size_t i = 1; i < v.size(); ++i)
        EXPECT_LT(cdx_key(kv::Usual(v[i - 1]), 'N', 8), cdx_key(kv::Usual(v[i]), 'N', 8)) << v[i];
    EXPECT_LT(cdx_key(kv::Usual(kv::Date()), 'D', 8), cdx_key(kv::Usual(kv::Date::from_ymd(1900, 1, 1)), 'D', 8));
    EXPECT_LT(cdx_key(kv::Usual(false), 'L', 1), cdx_key(kv::Usual(true), 'L', 1));
}

// Random inserts and deletes with page splits and emptied pages, checked
// against a model and after reopening.
TEST(Cdx, IncrementalChangesKeepTheTreeInOrder) {
    kvtest::TempDir dir;
    // Keys of 150 bytes: three to an interior page, a deep tree whose
    // interior pages share, split, join and empty too.
    for (int kl : {4, 40, 150}) {
        SCOPED_TRACE(kl);
        auto path = dir / ("I" + std::to_string(kl) + ".CDX");
        auto f = CdxFile::create(path, "T", false);
        std::vector<IndexEntry> none;
        CdxTag* t = f->add_tag({"K", "K", "", kl, 'C'}, none);
        std::set<std::pair<std::string, uint32_t>> model;
        std::mt19937 rng(7);
        auto mk = [&](uint32_t v) {
            std::string k = std::to_string(v % 997);
            k.resize(std::size_t(kl), ' ');
            return k;
        };
        for (uint32_t i = 1; i <= 6000; ++i) {
            uint32_t r = rng() % 3000 + 1;
            std::string k = mk(rng());
            if (rng() % 3 == 0 && !model.empty()) {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                EXPECT_TRUE(t->remove(it->first, it->second));
                model.erase(it);
            } else if (!model.count({k, r})) {
                t->insert(k, r);
                model.insert({k, r});
            }
            // Ranks and counts follow the changes between them.
            if (i % 1500 == 0 && !model.empty()) {
                auto it = model.begin();
                const std::size_t at = rng() % model.size();
                std::advance(it, at);
                EXPECT_EQ(t->rank(it->first, it->second), at);
                EXPECT_EQ(t->count(), model.size());
            }
        }
        auto check = [&](IndexTag& tag) {
            std::vector<std::pair<std::string, uint32_t>> got;
            IndexEntry e;
            for (bool ok = tag.first(e); ok; ok = tag.next(IndexEntry(e), e)) got.emplace_back(e.key, e.recno);
            std::vector<std::pair<std::string, uint32_t>> want(model.begin(), model.end());
            EXPECT_EQ(got, want);
            EXPECT_EQ(tag.count(), model.size());
            expect_ranks(tag);
        };
        check(*t);
        EXPECT_EQ(f->faults(), std::vector<std::string>());
        // Remove everything: the tree shrinks back to an empty leaf.
        for (auto& [k, r] : model) ASSERT_TRUE(t->remove(k, r));
        model.clear();
        check(*t);
        EXPECT_EQ(f->faults(), std::vector<std::string>());
        EXPECT_EQ(tree_pages(kvtest::read_file(path), t->header_offset(), kl), 1u);
        IndexEntry e;
        EXPECT_FALSE(t->first(e));
        t->insert(mk(5), 9);
        model.insert({mk(5), 9});
        f.reset();
        auto g = CdxFile::open(path, false, false);
        check(*g->tag("K"));
    }
}

// Counts and places kept by one handle follow its own changes and another
// handle's on the same file.
TEST(Cdx, CountsFollowChangesOfEitherHandle) {
    kvtest::TempDir dir;
    auto path = dir / "S.CDX";
    std::vector<IndexEntry> entries;
    for (uint32_t r = 1; r <= 3000; ++r) entries.push_back({std::to_string(100000 + r * 7919 % 3000), r});
    {
        auto f = CdxFile::create(path, "T", true);
        f->add_tag({"K", "K", "", 6, 'C'}, entries);
    }
    auto a = CdxFile::open(path, true, false);
    auto b = CdxFile::open(path, true, false);
    CdxTag* ta = a->tag("K");
    CdxTag* tb = b->tag("K");
    EXPECT_EQ(ta->count(), 3000u);
    EXPECT_EQ(ta->rank("102999", 0), 2999u);
    for (uint32_t r = 3001; r <= 3400; ++r) ta->insert("100000", r);   // splits the first leaves
    EXPECT_EQ(ta->count(), 3400u);
    EXPECT_EQ(ta->rank("102999", 0), 3399u);
    EXPECT_TRUE(tb->remove("100000", 3001));
    EXPECT_EQ(ta->count(), 3399u);
    EXPECT_EQ(ta->rank("100000", 3002), 1u);
    expect_ranks(*ta);
}

TEST(Cdx, DamagedFilesGiveAnErrorNotACrash) {
    kvtest::TempDir dir;
    std::string bytes = kvtest::read_file(kvtest::fixture("FINDSIDX.CDX"));
    for (std::size_t cut : {std::size_t(100), std::size_t(1500), bytes.size() / 2}) {
        kvtest::write_file(dir / "CUT.CDX", bytes.substr(0, cut));
        try {
            auto f = CdxFile::open(dir / "CUT.CDX", false, true);
            for (CdxTag* t : f->tags()) walk(*t);
            ADD_FAILURE() << "no error at " << cut;
        } catch (const IndexError&) {
        }
    }
    // A page pointer into nowhere.
    std::string bad = bytes;
    bad[0x600] = '\x7f';
    bad[0x601] = '\x7f';
    kvtest::write_file(dir / "BAD.CDX", bad);
    auto f = CdxFile::open(dir / "BAD.CDX", false, true);
    IndexEntry e;
    EXPECT_THROW(f->tag("ART")->first(e), IndexError);
}

TEST(CdxTool, TagsWalkAndSeek) {
    auto tool = std::string(KV_KVTOOL) + " ";
    auto r = kvtest::run(tool + "cdx tags " + kvtest::fixture("FINDSIDX.CDX"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("ART key \"ART\" for \"\" unique F descend F\nUPPERORT "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("REFNR key \"REFNR\" for \"REFNR > 0\" unique F"), std::string::npos) << r.out;
    auto expected = kvtest::read_orders(kvtest::fixture("FINDS.orders.txt"));
    for (const auto& x : {expected[3], expected[9]}) {
        r = kvtest::run(tool + "cdx walk " + kvtest::fixture("FINDS.DBF") + " " + kvtest::fixture("FINDSIDX.CDX") +
                        " " + x.tag + " --deleted");
        std::string want;
        for (uint32_t n : x.order) want += (want.empty() ? "" : " ") + std::to_string(n);
        EXPECT_EQ(r.out, want + "\n") << x.tag;
    }
    r = kvtest::run(tool + "cdx walk " + kvtest::fixture("FINDS.DBF") + " " + kvtest::fixture("FINDSIDX.CDX") + " gelOES");
    EXPECT_EQ(r.out.find(" 10 "), std::string::npos);   // deleted records hidden
    r = kvtest::run(tool + "seek " + kvtest::fixture("PRED.DBF") + " " + kvtest::fixture("PREDORT.NTX") +
                    " PREDORT AACHEN");
    EXPECT_EQ(r.out, "found 985\n");
    r = kvtest::run(tool + "seek " + kvtest::fixture("PRED.DBF") + " " + kvtest::fixture("PREDORT.NTX") +
                    " PREDORT ZZZ --soft");
    EXPECT_EQ(r.out, "eof\n");
}

// Random damage anywhere in the file: an error or a walk that ends, never a crash or a hang.
TEST(Cdx, RandomDamageNeverCrashesOrHangs) {
    kvtest::TempDir dir;
    const std::string bytes = kvtest::read_file(kvtest::fixture("FINDSIDX.CDX"));
    std::mt19937 rng(11);
    int errors = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bad = bytes;
        for (int k = 0; k < 1 + round % 4; ++k) bad[rng() % bad.size()] = char(rng());
        auto p = dir / ("R" + std::to_string(round) + ".CDX");
        kvtest::write_file(p, bad);
        try {
            auto f = CdxFile::open(p, round % 2 == 0, true);
            for (CdxTag* t : f->tags()) {
                IndexEntry e;
                long n = 0;
                for (bool ok = t->first(e); ok && n < 100000; ok = t->next(IndexEntry(e), e)) ++n;
                EXPECT_LT(n, 100000);
                for (bool ok = t->last(e); ok && n < 200000; ok = t->prev(IndexEntry(e), e)) ++n;
                t->count();
            }
        } catch (const IndexError&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, 0);
}

// Pages that leave a tag's tree go to the free list and are used again
// before the file grows: keys taken out and put in again in random order,
// and records appended in key order (where a split keeps the full page
// full). Each file stays near the size its keys take when built at once,
// walks in order and passes the check, and none of its pages is lost.
TEST(Cdx, MaintenanceUsesFreedPagesAgain) {
    kvtest::TempDir dir;
    // The bound: a full page shares its entries with its neighbours before
    // it splits, and a page that became small is joined with them, so pages
    // stay about three quarters full or more.
    struct Case {
        const char* what;
        bool in_order;
        double bound;   // times the size of the same keys built at once
    } const cases[] = {{"random keys out and in", false, 1.25}, {"records appended in key order", true, 1.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / (std::string(c.in_order ? "A" : "R") + ".CDX");
        auto f = CdxFile::create(path, "T", false);
        std::vector<IndexEntry> none;
        CdxTag* t = f->add_tag({"K", "K", "", 10, 'C'}, none);
        std::set<std::pair<std::string, uint32_t>> model;
        std::mt19937 rng(5);
        uint32_t recno = 0;
        auto put_in = [&](uint32_t n) {
            for (uint32_t i = 0; i < n; ++i) {
                ++recno;
                const std::string k = key_of(c.in_order ? 1000000 + recno : rng() % 1000000, 10);
                t->insert(k, recno);
                model.insert({k, recno});
            }
        };
        put_in(8000);
        if (!c.in_order) {
            // Most keys leave, then as many new ones come.
            for (int round = 0; round < 3; ++round) {
                std::vector<std::pair<std::string, uint32_t>> all(model.begin(), model.end());
                std::shuffle(all.begin(), all.end(), rng);
                all.resize(all.size() * 9 / 10);
                for (auto& [k, r] : all) {
                    ASSERT_TRUE(t->remove(k, r));
                    model.erase({k, r});
                }
                put_in(uint32_t(all.size()));
            }
        }
        std::vector<IndexEntry> entries;
        for (auto& [k, r] : model) entries.push_back({k, r});
        auto fresh = CdxFile::create(dir / "FRESH.CDX", "T", false);
        fresh->add_tag({"K", "K", "", 10, 'C'}, entries);
        fresh.reset();
        const auto built = std::filesystem::file_size(dir / "FRESH.CDX");
        EXPECT_LE(double(std::filesystem::file_size(path)), double(built) * c.bound) << "built at once: " << built;
        std::vector<std::pair<std::string, uint32_t>> got;
        IndexEntry e;
        for (bool ok = t->first(e); ok; ok = t->next(IndexEntry(e), e)) got.emplace_back(e.key, e.recno);
        const std::vector<std::pair<std::string, uint32_t>> want(model.begin(), model.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(f->faults(), std::vector<std::string>());
        expect_no_page_lost(path, *t);
    }
}

// A round of keys put in among those of a full tag (each page shares its
// entries with its neighbours or splits) and in one dense block (new pages
// of their own), then taken out again (pages joined, emptied pages and the
// levels above them given up). The pages given up go to the free list: after
// the round the tag holds about the pages it held before, and a second
// identical round leaves the file as large as the first did.
TEST(Cdx, PagesGivenUpByARoundOfChangesServeTheNextRound) {
    kvtest::TempDir dir;
    const auto path = dir / "R.CDX";
    auto f = CdxFile::create(path, "T", false);
    std::vector<IndexEntry> entries;
    for (uint32_t r = 1; r <= 3000; ++r) entries.push_back({key_of(100000 + 2 * r, 10), r});
    CdxTag* t = f->add_tag({"K", "K", "", 10, 'C'}, entries);
    const std::size_t built = tree_pages(kvtest::read_file(path), t->header_offset(), 10);
    std::vector<std::pair<std::string, uint32_t>> round;
    for (uint32_t r = 1; r <= 3000; ++r) round.emplace_back(key_of(100001 + 2 * r, 10), 3000 + r);   // in between
    for (uint32_t r = 1; r <= 3000; ++r) round.emplace_back(key_of(102000, 10), 6000 + r);          // one block
    std::mt19937 rng(3);
    std::shuffle(round.begin(), round.end(), rng);
    auto out = round;
    std::shuffle(out.begin(), out.end(), rng);
    std::vector<uint64_t> sizes;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (auto& [k, r] : round) t->insert(k, r);
        EXPECT_EQ(f->faults(), std::vector<std::string>());
        for (auto& [k, r] : out) ASSERT_TRUE(t->remove(k, r));
        EXPECT_EQ(f->faults(), std::vector<std::string>());
        EXPECT_EQ(t->count(), 3000u);
        // Pages are joined while they are two thirds full or less.
        const std::size_t held = tree_pages(kvtest::read_file(path), t->header_offset(), 10);
        EXPECT_LE(double(held), 1.5 * double(built)) << "built: " << built;
        expect_no_page_lost(path, *t);
        sizes.push_back(std::filesystem::file_size(path));
    }
    EXPECT_EQ(sizes[1], sizes[0]);
}

// Tags built again into their own file take the pages the old ones leave.
// The other engine's file keeps its other tags as that engine walks them,
// and our check finds the freed pages on no tag.
TEST(Cdx, TagsBuiltAgainTakeThePagesTheOldOnesLeft) {
    kvtest::TempDir dir;
    auto expected = kvtest::read_orders(kvtest::fixture("FINDS.orders.txt"));
    kvtest::MiniDbf dbf(kvtest::fixture("FINDS.DBF"));
    std::filesystem::copy_file(kvtest::fixture("FINDSIDX.CDX"), dir / "F.CDX");
    std::filesystem::permissions(dir / "F.CDX", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    const auto before = std::filesystem::file_size(dir / "F.CDX");
    auto rebuild = [&](const char* tag) {
        auto f = CdxFile::open(dir / "F.CDX", false, false);
        for (const auto& x : expected)
            if (x.tag == tag) {
                std::vector<IndexEntry> entries;
                CdxTagSpec spec = build_entries(dbf, x, entries);
                ASSERT_TRUE(f->add_tag(spec, entries));
            }
    };
    for (int round = 0; round < 10; ++round) {
        rebuild("UPPERORT");
        rebuild("ART");
    }
    EXPECT_FALSE(free_pages_in(dir / "F.CDX").empty());
    // Two copies of the two tags at most: those in use and those freed last.
    auto f = CdxFile::open(dir / "F.CDX", true, true);
    uint64_t two = 0;
    for (const char* tag : {"ART", "UPPERORT"}) {
        kvtest::TempDir one;
        auto g = CdxFile::create(one / "G.CDX", "", false);
        for (const auto& x : expected)
            if (x.tag == tag) {
                std::vector<IndexEntry> entries;
                CdxTagSpec spec = build_entries(dbf, x, entries);
                g->add_tag(spec, entries);
            }
        g.reset();
        two += 2 * (std::filesystem::file_size(one / "G.CDX") - 1536);
    }
    EXPECT_LE(std::filesystem::file_size(dir / "F.CDX"), before + two);
    for (const char* name : {"ANZAHL", "GEWICHT", "REFNR"}) f->tag(name)->set_key_type('N');
    f->tag("ERFASST")->set_key_type('D');
    EXPECT_EQ(f->faults(), std::vector<std::string>());
    for (const auto& x : expected) {
        SCOPED_TRACE(x.tag);
        ASSERT_TRUE(f->tag(x.tag));
        EXPECT_EQ(walk(*f->tag(x.tag)), x.order);
    }
}

// An interior page whose own last key lies above its parent's key for it
// is damage, as the engine finds it on the way down, even where the leaves
// below still fit the parent.
TEST(Cdx, CheckFindsABranchKeyAboveItsParentsKey) {
    kvtest::TempDir dir;
    auto path = dir / "T.CDX";
    {
        auto f = CdxFile::create(path, "T", false);
        std::vector<IndexEntry> entries;
        for (uint32_t r = 1; r <= 30000; ++r) entries.push_back({key_of(100000 + r, 10), r});
        f->add_tag({"K", "K", "", 10, 'C'}, entries);
    }
    std::string b = kvtest::read_file(path);
    const uint32_t root = le32(b, 1536);
    const uint32_t branch = be32(b, root + 12 + 10 + 4);
    ASSERT_EQ(uint8_t(b[branch]) & 2, 0) << "a tree of three levels";
    {
        auto f = CdxFile::open(path, true, true);
        EXPECT_EQ(f->faults(), std::vector<std::string>());
    }
    const int n = uint8_t(b[branch + 2]) | uint8_t(b[branch + 3]) << 8;
    b.replace(branch + 12 + std::size_t(n - 1) * 18, 10, "9999999999");
    kvtest::write_file(path, b);
    auto f = CdxFile::open(path, true, true);
    const auto faults = f->faults();
    ASSERT_FALSE(faults.empty());
    EXPECT_NE(faults[0].find("(Innenschluessel, Seite " + std::to_string(branch) + ")"), std::string::npos) << faults[0];
}

// The check lists a page reached twice (a leaf named by two entries of its
// parent, a page of a tag on the free list) and a free list that leaves the
// file; a file without tags is a fault too.
TEST(Cdx, CheckFindsPagesUsedTwiceAndAFreeListThatIsNotSound) {
    kvtest::TempDir dir;
    auto path = dir / "T.CDX";
    {
        auto f = CdxFile::create(path, "T", false);
        std::vector<IndexEntry> entries;
        for (uint32_t r = 1; r <= 500; ++r) entries.push_back({key_of(r, 10), r});
        f->add_tag({"K", "K", "", 10, 'C'}, entries);
    }
    const std::string good = kvtest::read_file(path);
    const uint32_t leaf = kvtest::first_leaf(good, 1536, 10);
    const uint32_t root = le32(good, 1536);
    ASSERT_EQ(uint8_t(good[root]) & 2, 0);   // an interior root with two children or more
    ASSERT_GE(uint8_t(good[root + 2]), 2);
    struct Case {
        const char* what;
        std::size_t at;
        uint32_t value;
        bool big_endian;   // interior entries hold their child so
        const char* fault;
    } const cases[] = {
        {"a leaf named twice", root + 12 + 18 + 14, leaf, true, "(Seite doppelt verwendet)"},
        {"a page of the tag on the free list", 4, leaf, false, "Freiliste: Seite "},
        {"a free list past the end", 4, uint32_t(good.size() + 4096), false, "(Freiliste)"},
        {"a free list inside the header", 4, 512, false, "(Freiliste)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        for (int i = 0; i < 4; ++i) bad[c.at + std::size_t(c.big_endian ? 3 - i : i)] = char(c.value >> (8 * i));
        kvtest::write_file(path, bad);
        auto f = CdxFile::open(path, true, true);
        auto faults = f->faults();
        ASSERT_FALSE(faults.empty());
        EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
    }
    auto empty = CdxFile::create(dir / "E.CDX", "T", false);
    EXPECT_EQ(empty->faults(), std::vector<std::string>{"Indexdatei E.CDX enthält keine Tags"_cp});
}
