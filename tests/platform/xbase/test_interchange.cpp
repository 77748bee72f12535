// Index files another xBase engine made and changed: we walk them as it does,
// and after our own changes they still follow its rules.
#include <gtest/gtest.h>

#include <functional>

#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/ntxfile.h"
#include "platform/xbase/order.h"
#include "support/tempdir.h"
#include "test_order_fixture.h"

using namespace kv::xbase;
using kv::Usual;

namespace {

// Walks show deleted records, as the listed orders do.
struct Settings : kvtest::EngineSettings {
    Settings() { kv::runtime().deleted_hidden = false; }
};

std::string ix(const std::string& name) { return kvtest::fixture("interchange/" + name); }

void copy_in(const kvtest::TempDir& dir, const std::string& name) {
    std::filesystem::copy_file(ix(name), dir / name);
    std::filesystem::permissions(dir / name, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

std::vector<uint32_t> walk(DbfTable& t) {
    std::vector<uint32_t> r;
    for (t.go_top(); !t.eof(); t.skip(1)) r.push_back(t.recno());
    return r;
}

kvtest::ExpectedOrder expected(const std::string& tag) {
    auto x = kvtest::read_orders(ix(tag + ".orders.txt"));
    EXPECT_EQ(x.size(), 1u);
    return x.empty() ? kvtest::ExpectedOrder{} : x.front();
}

uint16_t signature(const std::filesystem::path& p) {
    std::string b = kvtest::read_file(p);
    return uint16_t(uint8_t(b[0]) | uint8_t(b[1]) << 8);
}

struct NtxCase {
    const char* dbf;
    const char* tag;
};
const NtxCase kNtx[] = {{"NDUP", "NDUP"}, {"NDESC", "NDESC"}, {"NDESC", "NFOR"}, {"NDESC", "NNUM"}};

} // namespace

TEST(Interchange, NtxFilesOfTheOtherEngineWalkAsListed) {
    Settings s;
    for (const auto& c : kNtx) {
        SCOPED_TRACE(c.tag);
        kvtest::TempDir dir;
        copy_in(dir, std::string(c.dbf) + ".DBF");
        copy_in(dir, std::string(c.tag) + ".NTX");
        auto x = expected(c.tag);
        DbfTable t;
        ASSERT_TRUE(t.open(dir / (std::string(c.dbf) + ".DBF"), {false, false, "DBFNTX"}));
        OrderList ol(t);
        ASSERT_TRUE(ol.set_index((dir / c.tag).string()));
        EXPECT_EQ(ol.controlling()->key_text(), x.key);
        EXPECT_EQ(ol.controlling()->for_text(), x.cond);
        EXPECT_EQ(ol.controlling()->descending(), x.descend);
        EXPECT_EQ(walk(t), x.order);
        EXPECT_EQ(ol.controlling()->key_count(), x.order.size());
        // Backwards too, and every record finds its own place.
        std::vector<uint32_t> back;
        for (t.go_bottom(); !t.bof(); t.skip(-1)) back.push_back(t.recno());
        EXPECT_EQ(std::vector<uint32_t>(back.rbegin(), back.rend()), x.order);
        for (std::size_t i = 0; i < x.order.size(); ++i) {
            t.go_to(x.order[i]);
            EXPECT_EQ(ol.controlling()->key_no(t.recno(), t.record()), i + 1) << x.order[i];
        }
    }
}

TEST(Interchange, NumericNtxKeysAreEncodedAsTheOtherEngineDoes) {
    Settings s;
    kvtest::TempDir dir;
    copy_in(dir, "NDESC.DBF");
    copy_in(dir, "NNUM.NTX");
    EXPECT_EQ(ntx_key(Usual(3.0), 'N', 8, 2), "00003.00");
    EXPECT_EQ(ntx_key(Usual(-1000.0), 'N', 8, 2), ",+,,,.,,");
    EXPECT_EQ(ntx_key(Usual(-0.25), 'N', 8, 2), ",,,,,.*'");
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "NDESC.DBF", {false, false, "DBFNTX"}));
    OrderList ol(t);
    ASSERT_TRUE(ol.set_index((dir / "NNUM").string()));
    EXPECT_TRUE(ol.seek(Usual(3.0), false));
    EXPECT_EQ(t.recno(), 8u);
    EXPECT_TRUE(ol.seek(Usual(-999.99), false));
    EXPECT_EQ(t.recno(), 6u);
    EXPECT_FALSE(ol.seek(Usual(-2.0), true));
    EXPECT_EQ(t.recno(), 4u);   // -0.25, the next greater value
}

// Our changes to the other engine's files: a changed key leaves its run and
// joins the end of the run of its new key (file order), an appended record
// too; a deleted record keeps its entry. The header flags stay.
TEST(Interchange, ChangedNtxFilesFollowTheOtherEnginesRules) {
    Settings s;
    struct Model {
        std::string tag;
        std::vector<uint32_t> order;   // file order
    };
    for (const char* dbf : {"NDUP", "NDESC"}) {
        SCOPED_TRACE(dbf);
        kvtest::TempDir dir;
        copy_in(dir, std::string(dbf) + ".DBF");
        std::vector<std::string> tags = std::string(dbf) == "NDUP" ? std::vector<std::string>{"NDUP"}
                                                                   : std::vector<std::string>{"NDESC", "NFOR", "NNUM"};
        for (const auto& tag : tags) copy_in(dir, tag + ".NTX");
        DbfTable t;
        ASSERT_TRUE(t.open(dir / (std::string(dbf) + ".DBF"), {false, false, "DBFNTX"}));
        OrderList ol(t);
        std::vector<Model> models;
        for (const auto& tag : tags) {
            ASSERT_TRUE(ol.set_index((dir / tag).string()));
            models.push_back({tag, expected(tag).order});
        }
        const int fk = t.field_index("K"), fn = t.field_index("N");
        // Where a record stands relative to another in the tag's file order.
        auto cmp = [&](const std::string& tag, uint32_t a, uint32_t b) {
            t.go_to(a);
            Usual ka = tag == "NNUM" ? t.get(fn) : t.get(fk);
            t.go_to(b);
            Usual kb = tag == "NNUM" ? t.get(fn) : t.get(fk);
            int c = tag == "NNUM" ? (ka.num() < kb.num() ? -1 : ka.num() > kb.num())
                                  : ka.str().compare(kb.str());
            c = c < 0 ? -1 : c > 0;
            return tag == "NDESC" ? -c : c;
        };
        auto in_for = [&](const std::string& tag, uint32_t r) {
            t.go_to(r);
            return tag != "NFOR" || t.get(fn).num() > 0;
        };
        // The key and FOR state a record had before a change (none for an append).
        auto state = [&](const std::string& tag, uint32_t r) {
            t.go_to(r);
            Usual k = tag == "NNUM" ? t.get(fn) : t.get(fk);
            return std::make_pair(k, in_for(tag, r));
        };
        auto changed = [&](uint32_t r, const std::vector<std::pair<Usual, bool>>& before) {
            for (std::size_t j = 0; j < models.size(); ++j) {
                auto& m = models[j];
                if (!before.empty() && before[j] == state(m.tag, r)) continue;   // an unchanged key stays put
                std::erase(m.order, r);
                if (!in_for(m.tag, r)) continue;
                std::size_t i = m.order.size();
                while (i > 0 && cmp(m.tag, m.order[i - 1], r) > 0) --i;
                m.order.insert(m.order.begin() + long(i), r);
            }
        };
        auto set = [&](uint32_t r, const char* k, double n) {
            std::vector<std::pair<Usual, bool>> before;
            if (r == 0) {
                ASSERT_TRUE(t.append());
            } else {
                for (const auto& m : models) before.push_back(state(m.tag, r));
                t.go_to(r);
            }
            uint32_t rec = t.recno();
            t.put(fk, Usual(std::string(k)));
            if (fn >= 0) t.put(fn, Usual(n));
            ASSERT_TRUE(t.commit());
            changed(rec, before);
        };
        if (std::string(dbf) == "NDUP") {
            set(2, "C", 0);     // leaves the run of A for the end of the run of C
            set(0, "A", 0);     // appended: end of the run of A
            set(6, "A", 0);     // unchanged key: stays where it is
        } else {
            set(3, "B", 5);     // into the run of B; N = 5 joins record 13 and the FOR order
            set(7, "Q", -1);    // leaves the FOR order
            set(0, "M", -1000); // appended beside equal keys in NDESC and NNUM
            set(5, "Z", 1000.75);
        }
        t.go_to(4);
        ASSERT_TRUE(t.delete_record());
        ASSERT_TRUE(t.commit());
        for (const auto& m : models) {
            SCOPED_TRACE(m.tag);
            ASSERT_TRUE(ol.set_order(Usual(m.tag)));
            EXPECT_EQ(walk(t), m.order);
        }
        t.close();
        // A fresh reader of the files sees the same, and the flags stayed.
        for (const auto& m : models) {
            SCOPED_TRACE(m.tag);
            auto x = expected(m.tag);
            auto f = NtxFile::open(dir / (m.tag + ".NTX"), false, true);
            ASSERT_TRUE(f);
            EXPECT_EQ(f->descending(), x.descend);
            EXPECT_EQ(f->for_expr(), x.cond);
            EXPECT_EQ(signature(dir / (m.tag + ".NTX")), x.cond.empty() ? 6 : 7);
        }
    }
}

// A descending order we build is stored as the other engine stores it:
// highest key first in the file.
TEST(Interchange, OurDescendingAndConditionalNtxFilesMatchTheOtherEngines) {
    Settings s;
    kvtest::TempDir dir;
    copy_in(dir, "NDESC.DBF");
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "NDESC.DBF", {false, false, "DBFNTX"}));
    OrderList ol(t);
    struct Build {
        const char* tag;
        const char* key;
        const char* cond;
        bool desc;
    };
    for (const Build& b : {Build{"NDESC", "K", "", true}, Build{"NFOR", "K", "N > 0", false},
                           Build{"NNUM", "N", "", false}}) {
        SCOPED_TRACE(b.tag);
        OrderCondition c;
        c.for_text = b.cond;
        c.descending = b.desc;
        ol.set_condition(c);
        ASSERT_TRUE(ol.create_index((dir / b.tag).string(), b.key, false));
        EXPECT_EQ(walk(t), expected(b.tag).order);
        std::string bytes = kvtest::read_file(dir / (std::string(b.tag) + ".NTX"));
        EXPECT_EQ(signature(dir / (std::string(b.tag) + ".NTX")), *b.cond ? 7 : 6);
        if (b.desc) {
            // The single leaf page: its first item holds the highest key.
            uint16_t first = uint16_t(uint8_t(bytes[1026]) | uint8_t(bytes[1027]) << 8);
            EXPECT_EQ(bytes.substr(1024 + first + 8, 4), "Z   ");
        }
        // Our file, read like the other engine's.
        ol.clear_index();
        ASSERT_TRUE(ol.set_index((dir / b.tag).string()));
        EXPECT_EQ(walk(t), expected(b.tag).order);
    }
}

// Tags keyed on the common key functions walk as the other engine walks them;
// a tag whose key cannot be compiled fails alone.
TEST(Interchange, CommonKeyFunctionsWalkAsListed) {
    Settings s;
    kvtest::TempDir dir;
    copy_in(dir, "FUNCS.DBF");
    copy_in(dir, "FUNCS.CDX");
    auto all = kvtest::read_orders(ix("FUNCS.orders.txt"));
    ASSERT_EQ(all.size(), 6u);
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "FUNCS.DBF", {false, false, "DBFCDX"}));
    OrderList ol(t);
    ASSERT_TRUE(ol.set_index((dir / "FUNCS").string()));
    for (const auto& x : all) {
        SCOPED_TRACE(x.tag);
        ASSERT_TRUE(ol.set_order(Usual(x.tag)));
        EXPECT_EQ(ol.controlling()->key_text(), x.key);
        EXPECT_EQ(walk(t), x.order);
        // Each record finds itself by its own key. (That engine's LOWER leaves
        // letters beyond ASCII as they are; ours folds them as the runtime does.)
        if (x.tag == "LOW") continue;
        for (uint32_t r : x.order) {
            t.go_to(r);
            std::string k;
            ASSERT_TRUE(ol.controlling()->key_of(t.record(), r, k));
            EXPECT_GT(ol.controlling()->key_no(r, t.record()), 0u) << r;
        }
    }
}

TEST(Interchange, AnOrderWithAnUnknownFunctionFailsAloneNotItsFile) {
    Settings s;
    std::vector<kv::ErrorPtr> errors;
    kv::set_error_handler([&](const kv::ErrorPtr& e) {
        errors.push_back(e);
        return Usual(false);
    });
    kvtest::TempDir dir;
    copy_in(dir, "FUNCS.DBF");
    std::string cdx = kvtest::read_file(ix("FUNCS.CDX"));
    std::size_t at = cdx.find("Lower( NAME )");
    ASSERT_NE(at, std::string::npos);
    cdx.replace(at, 5, "Lowxr");
    kvtest::write_file(dir / "FUNCS.CDX", cdx);
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "FUNCS.DBF", {false, false, "DBFCDX"}));
    OrderList ol(t);
    ASSERT_TRUE(ol.set_index((dir / "FUNCS").string()));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ol.orders().size(), 6u);
    EXPECT_FALSE(ol.set_order(Usual("LOW")));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->GENCODE, kv::EG_SYNTAX);
    ASSERT_TRUE(ol.set_order(Usual("PLAIN")));
    EXPECT_EQ(walk(t), (std::vector<uint32_t>{3, 7, 2, 8, 6, 1, 4, 5}));
    // A write reports the order it cannot keep, and keeps the others.
    t.go_to(3);
    t.put(t.field_index("NAME"), Usual(std::string("Zzz")));
    ASSERT_TRUE(t.commit());
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(walk(t), (std::vector<uint32_t>{7, 2, 8, 3, 6, 1, 4, 5}));
}

// Index files name their table by file name and record layout: a copied
// folder keeps them usable, a table of another layout or name does not.
// An index file kept in a folder of its own (the data directory's INDEX)
// serves the table of its name in the folder it was built for: a table of
// the same name and layout elsewhere gets no use of it, and a copy of the
// whole data directory keeps it.
TEST(Interchange, AnIndexInAFolderOfItsOwnServesOnlyTheTableItWasBuiltFor) {
    Settings s;
    kvtest::TempDir root;
    const Layout layout{{"CODE", 'C', 7, 0}};
    const auto fill = [&](const std::filesystem::path& p, const std::vector<const char*>& codes) {
        std::filesystem::create_directories(p.parent_path());
        ASSERT_TRUE(DbfTable::create(p, layout, "DBFCDX"));
        DbfTable t;
        ASSERT_TRUE(t.open(p, {false, false, "DBFCDX"}));
        for (const char* c : codes) {
            ASSERT_TRUE(t.append());
            t.put(0, Usual(std::string(c)));
            ASSERT_TRUE(t.commit());
        }
    };
    const auto daten = root / "data" / "DATEN" / "A.DBF", outside = root / "anders" / "A.DBF";
    const auto index = root / "data" / "INDEX" / "A.CDX";
    fill(daten, {"c", "a", "b"});
    fill(outside, {"b", "a"});
    std::filesystem::create_directories(index.parent_path());
    {
        DbfTable t;
        ASSERT_TRUE(t.open(outside, {true, false, "DBFCDX"}));
        OrderList ol(t);
        ASSERT_TRUE(ol.create_order("CODE", index.string(), "CODE", false));
    }
    {
        DbfTable t;
        ASSERT_TRUE(t.open(daten, {true, false, "DBFCDX"}));
        EXPECT_FALSE(index_file_usable(index, t, {"CODE"}));
        OrderList ol(t);
        EXPECT_FALSE(ol.set_index(index.string()));
        ASSERT_TRUE(std::filesystem::remove(index));
        ASSERT_TRUE(ol.create_order("CODE", index.string(), "CODE", false));
    }
    std::filesystem::copy(root / "data", root / "kopie", std::filesystem::copy_options::recursive);
    for (const auto& table : {daten, root / "kopie" / "DATEN" / "A.DBF"}) {
        SCOPED_TRACE(table.string());
        DbfTable t;
        ASSERT_TRUE(t.open(table, {true, false, "DBFCDX"}));
        const auto own = table.parent_path().parent_path() / "INDEX" / "A.CDX";
        EXPECT_TRUE(index_file_usable(own, t, {"CODE"}));
        OrderList ol(t);
        ASSERT_TRUE(ol.set_index(own.string()));
        EXPECT_EQ(walk(t), (std::vector<uint32_t>{2, 3, 1}));
    }
    DbfTable t;
    ASSERT_TRUE(t.open(outside, {true, false, "DBFCDX"}));
    EXPECT_FALSE(index_file_usable(index, t, {"CODE"}));
}

TEST(Interchange, IndexFilesKeepTheirTableAcrossFoldersButNotAcrossLayouts) {
    Settings s;
    kvtest::TempDir root;
    const Layout layout{{"CODE", 'C', 7, 0}, {"NAME", 'C', 10, 0}};
    const Layout other{{"CODE", 'C', 8, 0}, {"NAME", 'C', 10, 0}};
    auto make = [](const std::filesystem::path& p, const Layout& l) {
        std::filesystem::create_directories(p.parent_path());
        ASSERT_TRUE(DbfTable::create(p, l, "DBFCDX"));
    };
    const auto first = root / "erst" / "A.DBF";
    make(first, layout);
    {
        DbfTable t;
        ASSERT_TRUE(t.open(first, {false, false, "DBFCDX"}));
        for (const char* c : {"c", "a", "b"}) {
            ASSERT_TRUE(t.append());
            t.put(0, Usual(std::string(c)));
            ASSERT_TRUE(t.commit());
        }
        OrderList ol(t);
        ASSERT_TRUE(ol.create_order("CODE", "", "CODE", false));
        ASSERT_TRUE(ol.create_index((root / "erst" / "A1.NTX").string(), "CODE", false));
    }
    std::filesystem::copy(root / "erst", root / "zweit", std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(root / "erst");
    const auto moved = root / "zweit" / "A.DBF";
    {
        DbfTable t;
        ASSERT_TRUE(t.open(moved, {true, false, "DBFCDX"}));
        EXPECT_TRUE(index_file_usable(root / "zweit" / "A.CDX", t, {"CODE"}));
        EXPECT_TRUE(index_file_usable(root / "zweit" / "A1.NTX", t));
        OrderList ol(t);
        ASSERT_TRUE(ol.set_index((root / "zweit" / "A.CDX").string()));
        EXPECT_EQ(walk(t), (std::vector<uint32_t>{2, 3, 1}));
        ASSERT_TRUE(ol.set_index((root / "zweit" / "A1.NTX").string()));
        ASSERT_TRUE(ol.set_order(Usual("A1")));
        EXPECT_EQ(walk(t), (std::vector<uint32_t>{2, 3, 1}));
    }
    // Beside a table of another layout, under its name or another, it is refused.
    struct Foreign {
        std::filesystem::path table;
        Layout layout;
    };
    for (const Foreign& f : {Foreign{root / "dritt" / "A.DBF", other}, Foreign{root / "zweit" / "B.DBF", other},
                             Foreign{root / "zweit" / "C.DBF", layout}}) {
        SCOPED_TRACE(f.table.string());
        make(f.table, f.layout);
        auto cdx = std::filesystem::path(f.table).replace_extension(".CDX");
        std::filesystem::copy_file(root / "zweit" / "A.CDX", cdx, std::filesystem::copy_options::overwrite_existing);
        DbfTable t;
        ASSERT_TRUE(t.open(f.table, {true, false, "DBFCDX"}));
        EXPECT_FALSE(index_file_usable(cdx, t, {"CODE"}));
        OrderList ol(t);
        EXPECT_FALSE(ol.set_index(cdx.string()));
    }
    // A file with the older mark (the table's full path) is read as before.
    {
        DbfTable t;
        ASSERT_TRUE(t.open(moved, {true, false, "DBFCDX"}));
        std::string full = std::filesystem::weakly_canonical(moved).string();
        {
            auto old = CdxFile::create(root / "zweit" / "OLD.CDX", full, false);
            ASSERT_TRUE(old);
            std::vector<IndexEntry> none;
            old->add_tag({"CODE", "CODE", "", 7, 'C'}, none);
        }
        EXPECT_TRUE(index_file_usable(root / "zweit" / "OLD.CDX", t));
        std::filesystem::copy_file(root / "zweit" / "OLD.CDX", root / "dritt" / "OLD.CDX");
        DbfTable elsewhere;
        ASSERT_TRUE(elsewhere.open(root / "dritt" / "A.DBF", {true, false, "DBFCDX"}));
        EXPECT_FALSE(index_file_usable(root / "dritt" / "OLD.CDX", elsewhere));
    }
}
