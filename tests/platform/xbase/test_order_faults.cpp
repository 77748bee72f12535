// Orders over damaged index files and tables, and builds that run out of
// memory or cannot read the table: every fault reaches the error handler,
// nothing escapes to the caller, and no build reports success it did not have.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/order.h"
#include "support/tempdir.h"
#include "test_order_fixture.h"

using namespace kv::xbase;
using kv::Usual;
using kv::operator""_cp;

namespace {

// Every error the engine raises, answered FALSE.
struct Errors {
    std::vector<kv::ErrorPtr> seen;
    bool hidden = kv::runtime().deleted_hidden;
    Errors() {
        kv::runtime().deleted_hidden = false;
        kv::set_error_handler([this](const kv::ErrorPtr& e) {
            seen.push_back(e);
            return Usual(false);
        });
    }
    ~Errors() {
        kv::runtime().deleted_hidden = hidden;
        kv::set_error_handler({});
    }
    std::string last() const { return seen.empty() ? std::string() : seen.back()->DESCRIPTION; }
};

void copy_finds(const std::filesystem::path& dir, const std::string& cdx_bytes) {
    for (const char* n : {"FINDS.DBF", "FINDS.fpt"}) {
        std::filesystem::copy_file(kvtest::fixture(n), dir / n, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(dir / n, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    }
    kvtest::write_file(dir / "FINDSIDX.CDX", cdx_bytes);
}

void put_le16(std::string& b, std::size_t at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void put_le32(std::string& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = char(v >> (8 * i));
}

// The find table's records `times` over, with its memo file.
void big_finds(const std::filesystem::path& dir, std::size_t times) {
    kvtest::write_big_finds(dir, times);
    std::filesystem::copy_file(kvtest::fixture("FINDS.fpt"), dir / "FINDS.fpt",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(dir / "FINDS.fpt", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// The orders of the find fixture.
std::vector<OrderRequest> finds_orders() {
    return kvtest::order_requests(kvtest::read_orders(kvtest::fixture("FINDS.orders.txt")));
}

} // namespace

// The place of a record in an order and the keys counted (ORDERKEYNO,
// ORDERKEYCOUNT, ORDERINFO 3) over a damaged index: the error handler
// hears of it and the answer is 0, as a move ends at EOF.
TEST(OrderFaults, PlaceAndCountOverADamagedIndexReachTheErrorHandler) {
    kvtest::TempDir dir;
    const std::string good = kvtest::read_file(kvtest::fixture("FINDSIDX.CDX"));
    uint32_t art_leaf = 0;
    {
        auto f = CdxFile::open(kvtest::fixture("FINDSIDX.CDX"), true, true);
        art_leaf = kvtest::first_leaf(good, f->tag("ART")->header_offset(), f->tag("ART")->key_len());
    }
    struct Case {
        const char* what;
        const char* order;
        std::string bytes;
        long gencode;
    };
    std::vector<Case> cases;
    {
        // A leaf that claims more keys than its page holds.
        std::string b = good;
        put_le16(b, art_leaf + 2, 6914);
        cases.push_back({"leaf key count", "ART", b, kv::EG_CORRUPTION});
    }
    {
        // The key of a tag names a function there is none of.
        std::string b = good;
        const std::size_t at = b.find("UPPER( ORTSNAME )");
        ASSERT_NE(at, std::string::npos);
        b.replace(at, 5, "UPPEX");
        cases.push_back({"key that does not compile", "UPPERORT", b, kv::EG_SYNTAX});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        copy_finds(dir.path(), c.bytes);
        Errors errors;
        DbfTable t;
        ASSERT_TRUE(t.open(dir / "FINDS.DBF", {false, false, "DBFCDX"}));
        OrderList ol(t);
        ASSERT_TRUE(ol.set_index((dir / "FINDSIDX.CDX").string()));
        Order* o = ol.order(Usual(c.order));
        ASSERT_NE(o, nullptr);
        errors.seen.clear();
        t.go_to(5);
        uint64_t place = 1, count = 1;
        EXPECT_NO_THROW(place = o->key_no(t.recno(), t.record()));
        EXPECT_EQ(place, 0u);
        ASSERT_FALSE(errors.seen.empty());
        EXPECT_EQ(errors.seen.back()->GENCODE, c.gencode) << errors.last();
        if (c.gencode == kv::EG_CORRUPTION) {
            errors.seen.clear();
            EXPECT_NO_THROW(count = o->key_count());
            EXPECT_EQ(count, 0u);
            ASSERT_FALSE(errors.seen.empty());
            EXPECT_NE(errors.last().find("beschädigt"_cp), std::string::npos) << errors.last();
            // Within scopes the count ranks the bounds.
            o->set_scope(0, Usual("A"));
            errors.seen.clear();
            EXPECT_NO_THROW(count = o->key_count());
            EXPECT_EQ(count, 0u);
            EXPECT_FALSE(errors.seen.empty());
        }
    }
}

// Random damage anywhere in the index: the moves, the counts and the places
// of every order, with and without scopes, end in an answer, never in an
// exception that escapes or a crash.
TEST(OrderFaults, RandomDamageNeverLetsAPlaceOrCountEscape) {
    kvtest::TempDir dir;
    const std::string good = kvtest::read_file(kvtest::fixture("FINDSIDX.CDX"));
    std::mt19937 rng(114);
    int reported = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        std::string bad = good;
        for (int k = 0; k < 1 + round % 5; ++k) bad[1024 + rng() % (bad.size() - 1024)] = char(rng());
        copy_finds(dir.path(), bad);
        Errors errors;
        try {
            DbfTable t;
            ASSERT_TRUE(t.open(dir / "FINDS.DBF", {false, false, "DBFCDX"}));
            OrderList ol(t);
            if (!ol.set_index((dir / "FINDSIDX.CDX").string())) continue;
            for (Order* o : ol.orders()) {
                o->set_scope(0, round % 3 == 0 && o->tag().key_type() == 'C' ? Usual("E") : Usual());
                o->key_count();
                ol.set_order(Usual(o->name()));
                for (uint32_t r = 1; r <= t.record_count(); r += 97) {
                    t.go_to(r);
                    o->key_no(r, t.record());
                }
                int moves = 0;
                for (t.go_top(); !t.eof() && moves < 300; t.skip(1)) ++moves;
            }
        } catch (...) {
            ADD_FAILURE() << "an exception escaped";
        }
        if (!errors.seen.empty()) ++reported;
    }
    EXPECT_GT(reported, 0);
}

// The table's file ends before its last record (a read error in the
// middle of the table): the build fails with the record named, on one
// thread, on several and for an order that reads the table record by
// record, instead of writing a short index as if it were whole.
TEST(OrderFaults, ATableThatCannotBeReadToItsEndFailsTheBuild) {
    kvtest::TempDir dir;
    struct Case {
        const char* what;
        std::size_t times;   // of the fixture's 2 000 records
        unsigned threads;
        bool positioned;     // an order with a WHILE block
        uint32_t cut_at;     // the first record the file lacks
    };
    const Case cases[] = {{"one thread", 1, 1, false, 1235},
                          {"several threads", 10, 4, false, 15001},
                          {"record by record", 1, 1, true, 777}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
        big_finds(dir.path(), c.times);
        Errors errors;
        DbfTable t;
        ASSERT_TRUE(t.open(dir / "FINDS.DBF", {false, false, "DBFCDX"}));
        const uint32_t n = t.record_count();
        std::filesystem::resize_file(dir / "FINDS.DBF", 418 + std::uintmax_t(c.cut_at - 1) * 121 + 60);
        std::vector<OrderRequest> reqs = finds_orders();
        if (c.positioned) {
            reqs.resize(1);
            reqs[0].cond.while_block = [](const kv::Array&) { return Usual(true); };
        }
        OrderList ol(t);
        EXPECT_FALSE(ol.create_orders((dir / "OUT").string(), reqs, c.threads));
        ASSERT_FALSE(errors.seen.empty());
        EXPECT_EQ(errors.seen.back()->GENCODE, kv::EG_READ) << errors.last();
        EXPECT_NE(errors.last().find(std::to_string(c.cut_at)), std::string::npos) << errors.last();
        EXPECT_EQ(errors.seen.size(), 1u) << errors.seen.front()->DESCRIPTION;
        EXPECT_FALSE(std::filesystem::exists(dir / "OUT.CDX"));
        EXPECT_EQ(t.record_count(), n);
    }
}

namespace {

// The address space this process has mapped.
uint64_t mapped_bytes() {
    std::ifstream in("/proc/self/statm");
    uint64_t pages = 0;
    in >> pages;
    return pages * uint64_t(::sysconf(_SC_PAGESIZE));
}

// A table of one 20-character field with n records of scattered values.
void name_table(const std::filesystem::path& path, uint32_t n) {
    ASSERT_TRUE(DbfTable::create(path, {{"NAME", 'C', 20, 0}}));
    std::string b = kvtest::read_file(path);
    if (!b.empty() && b.back() == '\x1A') b.pop_back();
    b.reserve(b.size() + std::size_t(n) * 21 + 1);
    for (uint32_t r = 1; r <= n; ++r) {
        std::string v = "N" + std::to_string(uint64_t(r) * 7919 % n);
        v.resize(20, ' ');
        b += ' ';
        b += v;
    }
    b += '\x1A';
    put_le32(b, 4, n);
    kvtest::write_file(path, b);
}

// Runs `child` in a child process that may map `room` bytes beyond what it
// has now; its exit code, or -1 when it ended otherwise.
template <class F>
int with_memory(uint64_t room, F&& child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        give_back_build_memory();   // what earlier builds of this process kept
        const rlim_t limit = rlim_t(mapped_bytes() + room);
        struct rlimit rl {limit, limit};
        ::setrlimit(RLIMIT_AS, &rl);
        ::_exit(child());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Thirteen orders of 200 000 records, four threads, in a process whose
// address space runs out, at limits from none to spare to more than one
// order at a time needs (about 20 MB). Each run either builds every tag
// whole (the run on four threads, or its run again on one thread, an order
// a pass) or tells the error handler in German that memory ran out, naming
// the index file, and leaves no file. A crash, or a run that does not end
// within a minute, fails. With 40 MB to spare the run on one thread fits:
// the keys of the first run are given back before it.
TEST(OrderFaults, MemoryRunningOutBuildsAgainOnOneThreadOrReportsIt) {
    kvtest::TempDir dir;
    const uint32_t n = 200000;
    name_table(dir / "T.DBF", n);
    for (const uint64_t mb : {1, 5, 10, 15, 20, 30, 40, 100}) {
        SCOPED_TRACE(std::to_string(mb) + " MB to spare");
        std::filesystem::remove(dir / "T.CDX");
        std::filesystem::remove(dir / "errors.txt");
        const int code = with_memory(mb << 20, [&] {
            ::alarm(60);
            std::string seen;
            kv::set_error_handler([&seen](const kv::ErrorPtr& e) {
                seen += std::to_string(e->GENCODE) + " " + e->DESCRIPTION + "\n";
                return Usual(false);
            });
            bool built = false;
            {
                DbfTable t;
                if (!t.open(dir / "T.DBF", {false, false, "DBFCDX"})) return 3;
                OrderList ol(t);
                std::vector<OrderRequest> reqs;
                for (int i = 0; i < 13; ++i) reqs.push_back({"N" + std::to_string(i), "NAME", false, {}});
                built = ol.create_orders((dir / "T").string(), reqs, 4);
            }
            std::ofstream(dir / "errors.txt") << seen;
            return built ? 0 : 1;
        });
        const std::string errors = std::filesystem::exists(dir / "errors.txt") ? kvtest::read_file(dir / "errors.txt") : "";
        ASSERT_TRUE(code == 0 || code == 1) << code << errors;
        if (mb == 1) { EXPECT_EQ(code, 1); }
        if (mb >= 40) { EXPECT_EQ(code, 0); }
        if (code == 0) {
            EXPECT_EQ(errors, "");
            DbfTable t;
            ASSERT_TRUE(t.open(dir / "T.DBF", {false, true, "DBFCDX"}));
            auto f = CdxFile::open(dir / "T.CDX", false, true);
            ASSERT_TRUE(f);
            ASSERT_EQ(f->tags().size(), 13u);
            for (CdxTag* tag : f->tags()) EXPECT_EQ(tag->count(), n) << tag->name();
            EXPECT_EQ(f->faults(), std::vector<std::string>());
        } else {
            EXPECT_EQ(errors, std::to_string(kv::EG_MEM) +
                                  " Indexdatei T.CDX kann nicht erstellt werden: zu wenig Arbeitsspeicher\n");
            EXPECT_FALSE(std::filesystem::exists(dir / "T.CDX"));
        }
    }
}

#ifdef __GLIBC__
namespace {

// The malloc arenas of this process: glibc's report has a heap for each.
int malloc_arenas() {
    char* text = nullptr;
    std::size_t len = 0;
    FILE* f = ::open_memstream(&text, &len);
    if (!f) return -1;
    ::malloc_info(0, f);
    std::fclose(f);
    int n = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++n;
    std::free(text);
    return n;
}

// Builds eight orders on four threads under a limit on the address space
// that leaves room for an arena for each thread; 0 when the build made no
// arena, 1 when it did, 2 when it failed.
int arenas_made_by_a_limited_build() {
    int code = 2, before = 0;
    {
        kvtest::TempDir dir;
        name_table(dir / "T.DBF", 30000);
        const rlim_t limit = rlim_t(mapped_bytes() + (uint64_t(1) << 30));
        const struct rlimit rl {limit, limit};
        ::setrlimit(RLIMIT_AS, &rl);
        before = malloc_arenas();
        DbfTable t;
        if (t.open(dir / "T.DBF", {false, false, "DBFCDX"})) {
            OrderList ol(t);
            std::vector<OrderRequest> reqs;
            for (int i = 0; i < 8; ++i) reqs.push_back({"N" + std::to_string(i), "NAME", false, {}});
            if (ol.create_orders((dir / "T").string(), reqs, 4)) code = malloc_arenas() == before ? 0 : 1;
        }
    }
    std::fprintf(stderr, "%d arenas before the build, %d after\n", before, malloc_arenas());
    return code;
}

} // namespace

// Under a limit on the address space the threads of a build make no malloc
// arenas of their own: each would reserve 64 MB, and a thread that finds no
// room for one maps and unmaps every allocation on its own, which drew a
// build of a second out to minutes. In a process of its own, where no
// earlier build has left arenas for the threads to take over.
TEST(OrderFaultsDeathTest, ThreadsOfABuildUnderAMemoryLimitMakeNoArenas) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(arenas_made_by_a_limited_build()), ::testing::ExitedWithCode(0), "");
}
#endif

// A leaf whose keys were overwritten in place still decodes: read as it
// stands it hands out records in an order that makes no sense. It is
// damage, reported wherever a walk meets it (the first leaf, one in the
// middle, the last), and no record is handed out out of order before.
TEST(OrderFaults, LeavesThatDecodeButMakeNoSenseAreDamage) {
    kvtest::TempDir dir;
    const std::string good = kvtest::read_file(kvtest::fixture("FINDSIDX.CDX"));
    const auto art = kvtest::cdx_tag_place(kvtest::fixture("FINDSIDX.CDX"), "ART");
    const auto leaves = kvtest::cdx_leaves(good, art);
    ASSERT_GE(leaves.size(), 3u);
    for (const uint32_t leaf : {leaves.front(), leaves[leaves.size() / 2], leaves.back()}) {
        SCOPED_TRACE(leaf);
        std::string bad = good;
        kvtest::scramble_leaf_keys(bad, leaf, art);
        copy_finds(dir.path(), bad);
        Errors errors;
        DbfTable t;
        ASSERT_TRUE(t.open(dir / "FINDS.DBF", {true, false, "DBFCDX"}));
        OrderList ol(t);
        ASSERT_TRUE(ol.set_index((dir / "FINDSIDX.CDX").string()));
        ASSERT_TRUE(ol.set_order(Usual("ART")));
        const int field = t.field_index("ART");
        std::string before;
        std::size_t walked = 0;
        for (t.go_top(); !t.eof() && walked <= t.record_count(); t.skip(1), ++walked) {
            const std::string key = t.get(field).str();
            EXPECT_LE(before, key) << "record " << t.recno();
            before = key;
        }
        t.go_bottom();
        ASSERT_FALSE(errors.seen.empty());
        EXPECT_EQ(errors.seen.front()->GENCODE, kv::EG_CORRUPTION);
        EXPECT_NE(errors.seen.front()->DESCRIPTION.find("Indexdatei FINDSIDX.CDX ist beschädigt"_cp), std::string::npos)
            << errors.seen.front()->DESCRIPTION;
        EXPECT_LT(walked, t.record_count());
    }
}

// The table's owner builds a damaged file anew: the file is given up (its
// orders find nothing, a record written leaves it alone, the damage is said
// once, marked for the owner), then let go of and attached again in its
// place, with the controlling order and its scope, the table not moved.
TEST(OrderFaults, AFileItsOwnerBuildsAnewIsGivenUpUntilAttachedAgain) {
    kvtest::TempDir dir;
    const std::string good = kvtest::read_file(kvtest::fixture("FINDSIDX.CDX"));
    std::string bad = good;
    const auto art = kvtest::cdx_tag_place(kvtest::fixture("FINDSIDX.CDX"), "ART");
    kvtest::scramble_leaf_keys(bad, kvtest::cdx_leaves(good, art).back(), art);
    copy_finds(dir.path(), bad);
    Errors errors;
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "FINDS.DBF", {true, false, "DBFCDX"}));
    OrderList ol(t);
    std::vector<std::pair<std::filesystem::path, std::string>> heard;
    ol.set_damage_handler([&](const std::filesystem::path& file, const std::string& text) {
        heard.emplace_back(file, text);
        return DamageAction::Rebuild;
    });
    const std::filesystem::path cdx = ol.index_path((dir / "FINDSIDX.CDX").string());
    ASSERT_TRUE(ol.set_index(cdx.string()));
    ASSERT_TRUE(ol.set_order(Usual("ART")));
    const long number = ol.order_number();
    ol.controlling()->set_scope(0, Usual("E"));
    t.go_top();
    const uint32_t first_from_e = t.recno();
    errors.seen.clear();

    EXPECT_FALSE(t.go_bottom());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, cdx);
    EXPECT_NE(heard[0].second.find("ist beschädigt"_cp), std::string::npos) << heard[0].second;
    ASSERT_EQ(errors.seen.size(), 1u);
    EXPECT_EQ(errors.seen[0]->GENCODE, kv::EG_CORRUPTION);
    EXPECT_EQ(errors.seen[0]->SUBCODE, kIndexRebuiltSubcode);
    EXPECT_EQ(ol.given_up_files(), std::vector<std::filesystem::path>{cdx});
    // Given up: nothing is read from it, nothing said again, a write leaves it alone.
    EXPECT_FALSE(t.go_top());
    EXPECT_EQ(ol.controlling()->key_count(), 0u);
    ASSERT_TRUE(t.go_to(7) && t.lock_record(7));
    ASSERT_TRUE(t.put(t.field_index("ART"), Usual("ZZZZ")));
    EXPECT_TRUE(t.commit());
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(errors.seen.size(), 1u) << errors.last();
    EXPECT_EQ(kvtest::read_file(cdx), bad);

    // Let go of, built anew on a handle of its own, attached again.
    ASSERT_TRUE(ol.detach_index(cdx));
    EXPECT_EQ(ol.controlling(), nullptr);
    EXPECT_EQ(t.recno(), 7u);
    std::filesystem::remove(cdx);
    {
        DbfTable other;
        ASSERT_TRUE(other.open(dir / "FINDS.DBF", {true, false, "DBFCDX"}));
        OrderList build(other);
        ASSERT_TRUE(build.create_orders(cdx.string(), finds_orders()));
    }
    ASSERT_TRUE(ol.reattach_index(cdx));
    EXPECT_EQ(t.recno(), 7u);
    ASSERT_NE(ol.controlling(), nullptr);
    EXPECT_EQ(ol.controlling()->name(), "ART");
    EXPECT_EQ(ol.order_number(), number);
    EXPECT_EQ(ol.controlling()->scope(0).str(), "E");
    EXPECT_TRUE(ol.given_up_files().empty());
    t.go_top();
    EXPECT_EQ(t.recno(), first_from_e);
    ASSERT_TRUE(t.go_bottom());
    EXPECT_EQ(t.recno(), 7u);   // "ZZZZ", written while the file was given up
    EXPECT_EQ(errors.seen.size(), 1u) << errors.last();
}

// Build memory refused at each request in turn, while thirteen orders are
// built on one thread, and at every second request on four threads (the
// keys of 16 000 records made in a parallel pass, the tags sorted and
// written side by side, the threads' requests in any order): refused once, the
// build runs again on one thread and writes every tag whole; refused from
// that request on, the error handler hears that memory ran out, naming the
// file, and no file is left. Nothing escapes and nothing crashes, whichever
// request and thread it hits.
struct MemoryCase {
    const char* name;
    unsigned threads;
    uint32_t records;
    uint64_t step;
    bool once;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class MemoryRefused : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryRefused, AtAnyRequestTheBuildRunsAgainOrReportsIt) {
    const MemoryCase& c = GetParam();
    const bool once = c.once;
    kvtest::TempDir dir;
    std::vector<OrderRequest> reqs;
    for (int i = 0; i < 10; ++i) reqs.push_back({"N" + std::to_string(i), "NAME", false, {}});
    reqs.push_back({"UP", "UPPER(NAME)", false, {}});
    reqs.push_back({"PART", "SUBSTR(NAME, 2, 4)", true, {}});
    reqs.push_back({"SOME", "NAME", false, {}});
    reqs.back().cond.for_text = "NAME > 'N5'";
    const std::string no_memory =
        std::to_string(kv::EG_MEM) + " Indexdatei T.CDX kann nicht erstellt werden: zu wenig Arbeitsspeicher\n";
    name_table(dir / "T.DBF", c.records);
    uint64_t at = 1;
    for (;; at += c.step) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, request " + std::to_string(at) +
                     (once ? " refused once" : " and all after refused"));
        std::filesystem::remove(dir / "T.CDX");
        Errors errors;
        bool built = false;
        refuse_build_memory(at, once ? 1 : ~uint64_t(0) / 2);
        {
            DbfTable t;
            ASSERT_TRUE(t.open(dir / "T.DBF", {false, false, "DBFCDX"}));
            OrderList ol(t);
            built = ol.create_orders((dir / "T").string(), reqs, c.threads);
        }
        const uint64_t refused = refuse_build_memory(0, 0);
        std::string seen;
        for (const auto& e : errors.seen) seen += std::to_string(e->GENCODE) + " " + e->DESCRIPTION + "\n";
        if (once || refused == 0) {
            ASSERT_TRUE(built) << seen;
            EXPECT_EQ(seen, "");
            auto f = CdxFile::open(dir / "T.CDX", false, true);
            ASSERT_TRUE(f);
            ASSERT_EQ(f->tags().size(), reqs.size());
            EXPECT_EQ(f->tag("N9")->count(), c.records);
            if (at % 8 == 0 || refused == 0) { EXPECT_EQ(f->faults(), std::vector<std::string>()); }
        } else {
            EXPECT_FALSE(built);
            EXPECT_EQ(seen, no_memory);
            EXPECT_FALSE(std::filesystem::exists(dir / "T.CDX"));
        }
        if (refused == 0 || ::testing::Test::HasFatalFailure()) break;
    }
    EXPECT_GT(at, 20u);   // the build asked for memory that often
}

// The keys of 16 000 records are made in a parallel pass; each case runs on
// its own (side by side), as together they took long on a busy machine.
INSTANTIATE_TEST_SUITE_P(
    , MemoryRefused,
    ::testing::Values(MemoryCase{"FourThreadsRefusedOnce", 4, 16000, 2, true},
                      MemoryCase{"FourThreadsRefusedFromThenOn", 4, 16000, 2, false},
                      MemoryCase{"OneThreadRefusedOnce", 1, 2000, 1, true},
                      MemoryCase{"OneThreadRefusedFromThenOn", 1, 2000, 1, false}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });
