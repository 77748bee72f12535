// The table engine under faults: long keys typed in one by one, damaged
// index files, other users' appends, interrupted and failing writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <random>
#include <set>

#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/order.h"
#include "platform/xbase/osfile.h"
#include "support/tempdir.h"
#include "test_order_fixture.h"

using namespace kv::xbase;
using kv::Usual;
using kv::operator""_cp;

namespace {

struct Quiet {
    bool hidden = kv::runtime().deleted_hidden;
    std::vector<kv::ErrorPtr> errors;
    Quiet() {
        kv::runtime().deleted_hidden = false;
        kv::set_error_handler([this](const kv::ErrorPtr& e) {
            errors.push_back(e);
            return Usual(false);
        });
    }
    ~Quiet() {
        kv::runtime().deleted_hidden = hidden;
        kv::set_error_handler({});
    }
};

std::vector<uint32_t> walk(DbfTable& t) {
    std::vector<uint32_t> r;
    for (t.go_top(); !t.eof() && r.size() < 100000; t.skip(1)) r.push_back(t.recno());
    return r;
}

// The order the fixtures' rules give: key bytes, then record number.
std::vector<uint32_t> expected_order(DbfTable& t, int field) {
    std::vector<std::pair<std::string, uint32_t>> v;
    for (uint32_t r = 1; r <= t.record_count(); ++r) {
        t.go_to(r);
        v.emplace_back(t.get(field).str(), r);
    }
    std::sort(v.begin(), v.end());
    std::vector<uint32_t> out;
    for (auto& [k, r] : v) out.push_back(r);
    return out;
}

std::string text(int n, int width) {
    std::string s = "Ort " + std::to_string(n) + " ";
    while (int(s.size()) < width) s += char('a' + (n * 7 + int(s.size())) % 26);
    return s;
}

} // namespace

// Entries compress very differently (an equal key costs a few bytes, a
// distinct one its whole width): a page split by entry count could leave a
// half that no page holds, and its entries were lost.
TEST(IndexFaults, LongKeysTypedOneByOneKeepEveryEntry) {
    Quiet q;
    kvtest::TempDir dir;
    struct Case {
        const char* field;
        int width;
    };
    const Case cases[] = {{"ART_ORT", 54}, {"AUTOR", 65}, {"TITEL", 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        auto path = dir / (std::string(c.field) + ".DBF");
        ASSERT_TRUE(DbfTable::create(path, {{c.field, 'C', c.width, 0}, {"NR", 'N', 6, 0}}));
        DbfTable t;
        ASSERT_TRUE(t.open(path));
        OrderList ol(t);
        ASSERT_TRUE(ol.create_order(c.field, "", c.field, false));
        uint32_t n = 0;
        auto add = [&](const std::string& v) {
            ASSERT_TRUE(t.append());
            t.put(0, Usual(v));
            t.put(1, Usual(double(++n)));
            ASSERT_TRUE(t.commit());
            t.unlock_all();
        };
        // Runs of equal keys, then distinct ones, over several pages.
        for (int round = 0; round < 6; ++round) {
            for (int i = 0; i < 9; ++i) add(text(round * 100, c.width));
            for (int i = 0; i < 8; ++i) add(text(round * 100 + i + 1, c.width));
        }
        EXPECT_EQ(walk(t), expected_order(t, 0));
        // Then keys taken away again: every third record gets another key, every fifth a blank one.
        ol.set_order(Usual());
        for (uint32_t r = 1; r <= t.record_count(); ++r) {
            if (r % 3 && r % 5) continue;
            ASSERT_TRUE(t.go_to(r));
            ASSERT_TRUE(t.lock_record(r));
            t.put(0, Usual(r % 5 ? text(1000 + int(r), c.width) : std::string()));
            ASSERT_TRUE(t.commit());
            t.unlock_all();
        }
        ol.set_order(Usual(1));
        EXPECT_EQ(walk(t), expected_order(t, 0));
        EXPECT_EQ(ol.controlling()->key_count(), t.record_count());
        EXPECT_TRUE(q.errors.empty()) << q.errors.front()->DESCRIPTION;
        auto cdx = CdxFile::open(dir / (std::string(c.field) + ".CDX"), true, true);
        ASSERT_TRUE(cdx);
        EXPECT_NO_THROW(cdx->check());
    }
}

namespace {

std::string padded(const std::string& s, int kl) {
    std::string k = s;
    k.resize(std::size_t(kl), ' ');
    return k;
}

} // namespace

// One tag's first leaf points on into another tag's leaf: every walk and
// every write through it gives the corruption error, whichever tag read the
// page first.
TEST(IndexFaults, CrossLinkedLeafChainGivesTheCorruptionError) {
    kvtest::TempDir dir;
    struct Case {
        int kl_a, kl_b;
        bool b_first;   // tag B walked before tag A
        bool write;     // then keys put into A's first leaf until it splits
    };
    const Case cases[] = {{10, 30, false, false}, {10, 30, true, false}, {20, 20, false, false},
                          {20, 20, true, false},  {10, 30, true, true},  {20, 20, true, true}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(round);
        auto path = dir / ("X" + std::to_string(round++) + ".CDX");
        {
            auto f = CdxFile::create(path, "T", false);
            std::vector<IndexEntry> a, b;
            for (uint32_t r = 1; r <= 400; ++r) {
                a.push_back({padded("A" + std::to_string(r * 7919 % 100000), c.kl_a), r});
                b.push_back({padded("B" + std::to_string(r * 104729 % 100000), c.kl_b), r});
            }
            f->add_tag({"A", "A", "", c.kl_a, 'C'}, a);
            f->add_tag({"B", "B", "", c.kl_b, 'C'}, b);
        }
        std::string bytes = kvtest::read_file(path);
        uint32_t leaf_a, leaf_b;
        {
            auto f = CdxFile::open(path, false, true);
            leaf_a = kvtest::first_leaf(bytes, f->tag("A")->header_offset(), c.kl_a);
            leaf_b = kvtest::first_leaf(bytes, f->tag("B")->header_offset(), c.kl_b);
        }
        for (int i = 0; i < 4; ++i) bytes[leaf_a + 8 + std::size_t(i)] = char(leaf_b >> (8 * i));
        kvtest::write_file(path, bytes);

        auto f = CdxFile::open(path, false, false);
        CdxTag* a = f->tag("A");
        CdxTag* b = f->tag("B");
        auto walk_all = [](IndexTag& t) {
            IndexEntry e;
            for (bool ok = t.first(e); ok; ok = t.next(IndexEntry(e), e)) {}
        };
        bool error = false;
        try {
            walk_all(c.b_first ? *b : *a);
            if (c.write) {
                for (int i = 0; i < 400; ++i) a->insert(padded("0" + std::to_string(i), c.kl_a), 1000 + uint32_t(i));
            } else {
                walk_all(c.b_first ? *a : *b);
            }
        } catch (const IndexError& e) {
            error = true;
            EXPECT_NE(std::string(e.what()).find("beschädigt"_cp), std::string::npos) << e.what();
        }
        EXPECT_TRUE(error);
    }
}

// Another handle appends while this one walks an order: the new record is
// handed out by the order before this handle counted it, and must be shown.
TEST(IndexFaults, ASharedReaderSeesAnotherHandlesAppendInItsOrder) {
    Quiet q;
    kvtest::TempDir dir;
    auto path = dir / "T.DBF";
    ASSERT_TRUE(DbfTable::create(path, {{"NAME", 'C', 10, 0}}));
    DbfTable a, b;
    ASSERT_TRUE(a.open(path));
    ASSERT_TRUE(b.open(path));
    OrderList oa(a), ob(b);
    auto add = [&](const std::string& v) {
        ASSERT_TRUE(b.append());
        b.put(0, Usual(v));
        ASSERT_TRUE(b.commit());
        b.unlock_all();
    };
    for (const char* v : {"B", "D", "F", "H"}) add(v);
    ASSERT_TRUE(oa.create_order("NAME", "", "NAME", false));
    ASSERT_TRUE(ob.set_index((dir / "T.CDX").string()));
    auto names = [&](std::vector<std::string> got) {
        std::string s;
        for (auto& x : got) s += kv::RTRIM(x);
        return s;
    };
    // Forwards: A stands on the top, B appends a key from the middle.
    ASSERT_TRUE(a.go_top());
    add("E");
    std::vector<std::string> seen{a.get(0).str()};
    for (a.skip(1); !a.eof() && seen.size() < 20; a.skip(1)) seen.push_back(a.get(0).str());
    EXPECT_EQ(names(seen), "BDEFH");
    // Backwards: A stands on the bottom.
    ASSERT_TRUE(a.go_bottom());
    add("C");
    seen = {a.get(0).str()};
    for (a.skip(-1); !a.bof() && seen.size() < 20; a.skip(-1)) seen.push_back(a.get(0).str());
    EXPECT_EQ(names(seen), "HFEDCB");
    EXPECT_TRUE(q.errors.empty());
}

// A changed memo goes to new blocks: until the record points at them, the
// old text stays where the old record points (a crash between the memo and
// the record write leaves the record whole, old or new).
TEST(IndexFaults, AChangedMemoLeavesTheOldTextInPlace) {
    Quiet q;
    kvtest::TempDir dir;
    struct Case {
        const char* driver;
        const char* memo;
    };
    for (const Case& c : {Case{"DBFCDX", "T.FPT"}, Case{"DBFNTX", "T.DBT"}}) {
        SCOPED_TRACE(c.driver);
        auto path = dir / "T.DBF";
        ASSERT_TRUE(DbfTable::create(path, {{"NAME", 'C', 10, 0}, {"TEXT", 'M', 10, 0}}, c.driver));
        DbfTable t;
        OpenOptions o;
        o.driver = c.driver;
        ASSERT_TRUE(t.open(path, o));
        ASSERT_TRUE(t.append());
        t.put(1, Usual(std::string("Der erste Text, lang genug")));
        ASSERT_TRUE(t.commit());
        const std::string first(t.raw_field(t.record(), 1));
        // Shorter: it would fit into the old blocks.
        t.put(1, Usual(std::string("Kurz")));
        ASSERT_TRUE(t.commit());
        EXPECT_NE(std::string(t.raw_field(t.record(), 1)), first);
        EXPECT_EQ(t.get(1).str(), "Kurz");
        std::string old_record(t.record());
        old_record.replace(std::size_t(t.layout()[1].offset), first.size(), first);
        EXPECT_EQ(t.value_of(old_record, 1).str(), "Der erste Text, lang genug");
        // The same text again keeps its blocks.
        const std::string second(t.raw_field(t.record(), 1));
        t.put(1, Usual(std::string("Kurz")));
        ASSERT_TRUE(t.commit());
        EXPECT_EQ(std::string(t.raw_field(t.record(), 1)), second);
        t.close();
        std::filesystem::remove(path);
        std::filesystem::remove(dir / c.memo);
    }
}

namespace {

// The find-record shape in small: long keys, a numeric and a logical tag.
Layout kill_layout() { return {{"ART_ORT", 'C', 54, 0}, {"AUTOR", 'C', 65, 0}, {"NR", 'N', 7, 0}}; }
const std::vector<std::string> kill_tags{"ART_ORT", "AUTOR", "NR", "GELOES"};
const std::vector<std::string> kill_keys{"ART_ORT", "UPPER(AUTOR)", "NR", "DELETED()"};

void build_orders(DbfTable& t, OrderList& ol) {
    for (std::size_t i = 0; i < kill_tags.size(); ++i) ASSERT_TRUE(ol.create_order(kill_tags[i], "", kill_keys[i], false));
}

// Every order walks exactly the table's records, in the order its keys give.
void expect_orders_match(DbfTable& t, OrderList& ol) {
    for (std::size_t i = 0; i < kill_tags.size(); ++i) {
        SCOPED_TRACE(kill_tags[i]);
        ASSERT_TRUE(ol.set_order(Usual(kill_tags[i])));
        Order* o = ol.controlling();
        std::vector<std::pair<std::string, uint32_t>> want;
        for (uint32_t r = 1; r <= t.record_count(); ++r) {
            t.go_to(r);
            std::string k;
            ASSERT_TRUE(o->key_of(t.record(), r, k));
            want.emplace_back(k, r);
        }
        std::sort(want.begin(), want.end());
        std::vector<uint32_t> order;
        for (auto& w : want) order.push_back(w.second);
        EXPECT_EQ(walk(t), order);
    }
    ol.set_order(Usual());
}

// A writer that never stops: appends, changes and deletes records, each committed.
[[noreturn]] void write_forever(const std::filesystem::path& path, unsigned seed) {
    kv::set_error_handler([](const kv::ErrorPtr&) { return Usual(false); });
    DbfTable t;
    if (!t.open(path)) ::_exit(3);
    OrderList ol(t);
    if (!ol.set_index((path.parent_path() / "T.CDX").string())) ::_exit(4);
    std::mt19937 rng(seed);
    for (;;) {
        uint32_t n = t.record_count();
        if (n < 20 || rng() % 3 == 0) {
            if (!t.append()) continue;
        } else if (!t.go_to(rng() % n + 1) || !t.lock_record(t.recno())) {
            continue;
        }
        t.put(0, Usual(text(int(rng() % 50), 54)));
        t.put(1, Usual(text(int(rng() % 500), 65)));
        t.put(2, Usual(double(rng() % 1000)));
        if (rng() % 7 == 0) t.delete_record();
        t.commit();
        t.unlock_all();
    }
}

} // namespace

// A writer killed at a random moment leaves either an index that walks the
// table exactly, or one the index check refuses, so that it is rebuilt.
TEST(IndexFaults, AWriterKilledMidwayNeverLeavesAnIndexThatIsAccepted) {
    Quiet q;
    kvtest::TempDir dir;
    auto path = dir / "T.DBF";
    ASSERT_TRUE(DbfTable::create(path, kill_layout()));
    {
        DbfTable t;
        ASSERT_TRUE(t.open(path));
        OrderList ol(t);
        build_orders(t, ol);
    }
    std::mt19937 rng(17);
    int rebuilt = 0;
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE(run);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) write_forever(path, unsigned(run));
        ::usleep(useconds_t(2000 + rng() % 20000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << WEXITSTATUS(status);

        // What the table servers do at start: check the index, rebuild it when refused.
        DbfTable t;
        ASSERT_TRUE(t.open(path));
        OrderList ol(t);
        if (index_file_usable(dir / "T.CDX", t, kill_tags)) {
            ASSERT_TRUE(ol.set_index((dir / "T.CDX").string()));
        } else {
            ++rebuilt;
            ASSERT_TRUE(delete_file(dir / "T.CDX"));
            build_orders(t, ol);
        }
        expect_orders_match(t, ol);
        if (HasFailure()) break;
    }
    std::printf("index rebuilt after %d of 50 kills\n", rebuilt);
}

// Writes that fail (a file-size limit in a child process, as on a full
// disk): COMMIT answers FALSE and nothing aborts; afterwards the committed
// records are there, the table opens, and the index is rebuilt.
TEST(IndexFaults, FailedWritesAreReportedAndTheIndexIsRebuilt) {
    Quiet q;
    kvtest::TempDir dir;
    struct Case {
        const char* what;
        bool shared;
        Layout layout;
        const char* key;
        const char* limited;   // the file that reaches the limit first
        int room;              // bytes it may still grow
        // The index stands as it was: the failed write never reached it, or
        // it was taken back with the record whose key it could not take.
        bool index_kept;
    };
    const Case cases[] = {
        {"shared, index pages", true, {{"NAME", 'C', 200, 0}}, "NAME", "T.CDX", 1024, true},
        {"shared, records", true, {{"NAME", 'C', 5, 0}, {"A", 'C', 250, 0}, {"B", 'C', 250, 0}}, "NAME", "T.DBF", 2000,
         true},
        {"exclusive, buffered appends", false, {{"NAME", 'C', 5, 0}, {"A", 'C', 250, 0}, {"B", 'C', 250, 0}}, "NAME",
         "T.DBF", 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
        auto path = dir / "T.DBF";
        ASSERT_TRUE(DbfTable::create(path, c.layout));
        {
            DbfTable t;
            ASSERT_TRUE(t.open(path));
            OrderList ol(t);
            ASSERT_TRUE(ol.create_order("NAME", "", c.key, false));
            for (int i = 0; i < 20; ++i) {
                ASSERT_TRUE(t.append());
                t.put(0, Usual(text(i, 200)));
                ASSERT_TRUE(t.commit());
                t.unlock_all();
            }
        }
        const uint64_t limit = std::filesystem::file_size(dir / c.limited) + uint64_t(c.room);
        ASSERT_LT(std::max(std::filesystem::file_size(dir / "T.DBF"), std::filesystem::file_size(dir / "T.CDX")),
                  limit + 1);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Exit codes: 0 COMMIT said FALSE, 1 every COMMIT said TRUE, 2 no open.
            kv::set_error_handler([](const kv::ErrorPtr&) { return Usual(false); });
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl {rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            DbfTable t;
            OpenOptions o;
            o.shared = c.shared;
            if (!t.open(path, o)) ::_exit(2);
            OrderList ol(t);
            if (!ol.set_index((dir / "T.CDX").string())) ::_exit(2);
            bool refused = false;
            for (int i = 20; i < 1000 && !refused; ++i) {
                if (!t.append()) {
                    refused = true;
                    break;
                }
                t.put(0, Usual(text(i, 200)));
                // An exclusive handle writes its appended records in one go, at the end.
                if (c.shared || i == 999) refused = !t.commit();
                t.unlock_all();
            }
            // Whatever follows goes on without an abort.
            if (!c.shared) refused = !t.commit() || refused;
            for (t.go_top(); !t.eof(); t.skip(1)) {}
            t.close();
            ::_exit(refused ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the writer aborted";
        EXPECT_EQ(WEXITSTATUS(status), 0);

        DbfTable t;
        ASSERT_TRUE(t.open(path));
        EXPECT_GE(t.record_count(), 20u);
        for (uint32_t r = 1; r <= 20; ++r) {
            t.go_to(r);
            EXPECT_EQ(t.get(0).str(), text(int(r) - 1, 200).substr(0, std::size_t(c.layout[0].width)));
        }
        EXPECT_EQ(index_file_usable(dir / "T.CDX", t, {"NAME"}), c.index_kept);
        if (c.index_kept) {
            // A record that could not be appended is cut off the table again and never keyed.
            EXPECT_EQ(std::filesystem::file_size(path),
                      uint64_t(t.header_length()) + uint64_t(t.record_count()) * uint64_t(t.record_length()) + 1);
            OrderList kept(t);
            ASSERT_TRUE(kept.set_index((dir / "T.CDX").string()));
            EXPECT_EQ(walk(t), expected_order(t, 0));
        }
        OrderList ol(t);
        ASSERT_TRUE(delete_file(dir / "T.CDX"));
        ASSERT_TRUE(ol.create_order("NAME", "", c.key, false));
        EXPECT_EQ(walk(t), expected_order(t, 0));
    }
}

namespace {

// The orders of a small find table: three tags in one compound file.
std::vector<OrderRequest> three_orders() {
    OrderCondition c;
    c.additive = true;
    return {{"NAME", "NAME", false, c}, {"NR", "NR", false, c}, {"UNAME", "UPPER(NAME)", false, c}};
}

void fill_table(const std::filesystem::path& path, int records) {
    ASSERT_TRUE(DbfTable::create(path, {{"NAME", 'C', 30, 0}, {"NR", 'N', 6, 0}}));
    DbfTable t;
    ASSERT_TRUE(t.open(path));
    for (int i = 0; i < records; ++i) {
        ASSERT_TRUE(t.append());
        t.put(0, Usual(text(i * 7919 % records, 30)));
        t.put(1, Usual(double(i)));
        ASSERT_TRUE(t.commit());
        t.unlock_all();
    }
}

// Runs `child` in a child process whose files cannot grow past `limit`
// bytes (a full disk); returns its exit code, or -1 when it aborted.
template <class F>
int with_file_limit(uint64_t limit, F&& child) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::_exit(child());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Building tags again into their file on a full disk: the old tags stay
// until the new ones are written, so a build that finds no room fails with
// the index file named and leaves the file as it was. Once a build has
// freed the pages of the tags it replaced, the next one fits in them.
TEST(IndexFaults, ABuildOnAFullDiskKeepsTheOldTags) {
    Quiet q;
    kvtest::TempDir dir;
    const auto table = dir / "T.DBF";
    const auto cdx = dir / "T.CDX";
    fill_table(table, 3000);
    struct Case {
        const char* what;
        int builds_before;   // builds into the file before the one on the full disk
        int want;            // the child's exit code: 0 built, 1 refused with the file named
    } const cases[] = {{"no free pages", 1, 1}, {"the pages of an earlier build free", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(cdx);
        {
            DbfTable t;
            ASSERT_TRUE(t.open(table));
            OrderList ol(t);
            for (int i = 0; i < c.builds_before; ++i) ASSERT_TRUE(ol.create_orders(cdx.string(), three_orders()));
        }
        const std::string before = kvtest::read_file(cdx);
        for (bool shared : {true, false}) {
            SCOPED_TRACE(shared ? "shared" : "exclusive");
            const int code = with_file_limit(before.size(), [&] {
                std::string error;
                kv::set_error_handler([&](const kv::ErrorPtr& e) {
                    if (error.empty()) error = e->DESCRIPTION;
                    return Usual(false);
                });
                DbfTable t;
                OpenOptions o;
                o.shared = shared;
                if (!t.open(table, o)) return 3;
                OrderList ol(t);
                if (ol.create_orders(cdx.string(), three_orders())) return 0;
                return error == "Indexdatei T.CDX kann nicht geschrieben werden" ? 1 : 2;
            });
            EXPECT_EQ(code, c.want);
            if (c.want == 1) { EXPECT_EQ(kvtest::read_file(cdx), before); }
            EXPECT_EQ(std::filesystem::file_size(cdx), before.size());
            DbfTable t;
            ASSERT_TRUE(t.open(table));
            std::vector<std::string> names;
            for (const OrderRequest& r : three_orders()) names.push_back(r.tag);
            EXPECT_TRUE(index_file_usable(cdx, t, names));
            OrderList ol(t);
            ASSERT_TRUE(ol.set_index(cdx.string()));
            EXPECT_EQ(walk(t), expected_order(t, 0));
            auto f = CdxFile::open(cdx, true, true);
            EXPECT_EQ(f->faults(), std::vector<std::string>());
        }
    }
    EXPECT_TRUE(q.errors.empty());
}

namespace {

// A disk with `room` bytes left for the files of a folder, as a full file
// system has: a write that would grow a file past them fails with "no space".
class NoRoom {
public:
    NoRoom(const std::filesystem::path& folder, uint64_t room) {
        auto left = std::make_shared<std::atomic<uint64_t>>(room);
        const std::filesystem::path dir = std::filesystem::weakly_canonical(folder);
        set_write_fault([dir, left](const std::filesystem::path& file, uint64_t added) {
            if (file.parent_path() != dir) return 0;
            for (uint64_t now = left->load();;)
                if (added > now) return ENOSPC;
                else if (left->compare_exchange_weak(now, now - added)) return 0;
        });
    }
    ~NoRoom() { set_write_fault({}); }
    NoRoom(const NoRoom&) = delete;
    NoRoom& operator=(const NoRoom&) = delete;
};

} // namespace

// A new index file that finds no room on the disk (writes fail with "no
// space", from its head on or somewhere in its tags): the build fails with
// one write error naming the index file and the full disk, and the file it
// made is gone at once, so that no later opening takes it for a damaged
// one. A file that was there before keeps its bytes. With room again the
// same build succeeds.
TEST(IndexFaults, ANewIndexFileWithoutRoomIsRemovedAndNamedInTheError) {
    Quiet q;
    kvtest::TempDir dir;
    const auto table = dir / "T.DBF";
    fill_table(table, 3000);
    struct Case {
        const char* what;
        const char* file;
        uint64_t room;       // the bytes the disk still takes
        bool there_before;   // the file stands already, with a tag of its own
    } const cases[] = {
        {"compound file, no room for its head", "T.CDX", 0, false},
        {"compound file, room for its head only", "T.CDX", 2048, false},
        {"compound file, room for part of its tags", "T.CDX", 40000, false},
        {"compound file there before", "T.CDX", 0, true},
        {"single-order file, no room", "T.NTX", 0, false},
        {"single-order file, room for part of it", "T.NTX", 8192, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto index = dir / c.file;
        const bool cdx = index.extension() == ".CDX";
        std::filesystem::remove(index);
        if (c.there_before) {
            DbfTable t;
            ASSERT_TRUE(t.open(table));
            OrderList ol(t);
            ASSERT_TRUE(ol.create_order("OLD", index.string(), "NR", false));
        }
        const auto before = kvtest::folder_contents(dir.path());
        auto build = [&](DbfTable& t) {
            OrderList ol(t);
            return cdx ? ol.create_orders(index.string(), three_orders()) : ol.create_index(index.string(), "NAME", false);
        };
        q.errors.clear();
        {
            const NoRoom full(dir.path(), c.room);
            DbfTable t;
            ASSERT_TRUE(t.open(table));
            EXPECT_FALSE(build(t));
        }
        ASSERT_EQ(q.errors.size(), 1u);
        const kv::Error& e = *q.errors.front();
        EXPECT_EQ(e.GENCODE, kv::EG_WRITE);
        EXPECT_EQ(e.OSCODE, kv::OS_DISK_FULL);
        EXPECT_EQ(e.FILENAME, index.string());
        EXPECT_EQ(e.DESCRIPTION, "Indexdatei " + std::string(c.file) + " kann nicht geschrieben werden");
        EXPECT_TRUE(kvtest::folder_contents(dir.path()) == before);

        q.errors.clear();
        DbfTable t;
        ASSERT_TRUE(t.open(table));
        ASSERT_TRUE(build(t));
        EXPECT_TRUE(q.errors.empty());
        OrderList ol(t);
        ASSERT_TRUE(ol.set_index(index.string()));
        if (cdx) {
            ASSERT_TRUE(ol.set_order(Usual(std::string("NAME"))));
        }
        EXPECT_EQ(walk(t), expected_order(t, 0));
    }
}

namespace {

// What the table servers do with a missing index, in a process of its own:
// the file checked, and built anew when it cannot be used; with `failing`,
// the eighth write of the process fails. Exit code 0 built or found whole,
// 1 the build failed, 3 no table. A build done is held open a moment, as
// the program holds its index.
[[noreturn]] void build_missing_index(const std::filesystem::path& table, const std::filesystem::path& cdx,
                                      bool failing, unsigned delay_us) {
    kv::set_error_handler([](const kv::ErrorPtr&) { return Usual(false); });
    if (failing) {
        auto writes = std::make_shared<int>(0);
        set_io_fault([writes](IoCall c, const std::filesystem::path&, const std::filesystem::path&) {
            return c == IoCall::write && ++*writes == 8 ? EIO : 0;
        });
    }
    ::usleep(delay_us);
    DbfTable t;
    OpenOptions o;
    o.shared = true;
    if (!t.open(table, o)) ::_exit(3);
    OrderList ol(t);
    const std::vector<std::string> tags{"NAME", "NR", "UNAME"};
    bool ok = index_file_usable(cdx, t, tags) ? ol.set_index(cdx.string())
                                               : ol.create_orders(cdx.string(), three_orders(), 0, true);
    ok = ok && ol.set_order(Usual(std::string("NAME")));
    if (ok) ::usleep(2000);
    t.close();
    ::_exit(ok ? 0 : 1);
}

} // namespace

// Two users open a table whose index is missing and build it at once, the
// build of one failing at its eighth write: round after round the other's
// build is done, and afterwards the index is whole and walks the table. A
// failed build never removes or empties a file another one placed, and
// leaves nothing beside it.
TEST(IndexFaults, AFailedBuildBesideAnotherNeverSpoilsTheIndex) {
    Quiet q;
    kvtest::TempDir dir;
    const auto table = dir / "T.DBF", cdx = dir / "T.CDX";
    fill_table(table, 4000);
    std::mt19937 rng(134);
    int failed = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(cdx);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t kids[2];
        for (int k = 0; k < 2; ++k) {
            const unsigned delay = unsigned(rng() % 6000);
            kids[k] = ::fork();
            ASSERT_GE(kids[k], 0);
            if (kids[k] == 0) {
                ::close(go[1]);
                char c;
                (void)!::read(go[0], &c, 1);   // both start at once
                build_missing_index(table, cdx, k == 1, delay);
            }
        }
        ::close(go[0]);
        ::close(go[1]);
        int codes[2];
        for (int k = 0; k < 2; ++k) {
            int status = 0;
            ::waitpid(kids[k], &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            codes[k] = WEXITSTATUS(status);
        }
        EXPECT_EQ(codes[0], 0);
        EXPECT_TRUE(codes[1] == 0 || codes[1] == 1) << codes[1];
        failed += codes[1] == 1;
        DbfTable t;
        ASSERT_TRUE(t.open(table));
        ASSERT_TRUE(index_file_usable(cdx, t, {"NAME", "NR", "UNAME"}));
        OrderList ol(t);
        ASSERT_TRUE(ol.set_index(cdx.string()));
        ASSERT_TRUE(ol.set_order(Usual(std::string("NAME"))));
        EXPECT_EQ(walk(t), expected_order(t, 0));
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
        if (HasFailure()) break;
    }
    std::printf("the failing build failed in %d of 20 rounds\n", failed);
    EXPECT_GT(failed, 0);
}

// Two builders of one missing index: the first places its file just before
// the second, which takes that one. The second's own copy, whose removal
// fails, is named with where it lies; the next opening or build of the
// index removes it, unless a handle holds it.
TEST(IndexFaults, TheCopyOfTheSecondBuilderIsNamedAndGoesAtTheNextOpening) {
    struct Case {
        const char* what;
        bool build;   // the next step builds the index anew, rather than opening it
        bool held;
    } const cases[] = {
        {"opened again", false, false},
        {"built again", true, false},
        {"opened again, the copy held", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Quiet q;
        kvtest::TempDir dir;
        const auto table = dir / "T.DBF", cdx = dir / "T.CDX";
        fill_table(table, 60);
        std::filesystem::path copy;   // the second builder's
        set_io_fault([&](IoCall call, const std::filesystem::path& p, const std::filesystem::path& to) {
            if (call == IoCall::rename && to == cdx && copy.empty()) {
                copy = p;
                DbfTable first;
                OrderList ol(first);
                const bool placed = first.open(table) && ol.create_orders(cdx.string(), three_orders(), 0, true);
                return placed ? 0 : EIO;
            }
            return call == IoCall::remove && p == copy ? EIO : 0;
        });
        DbfTable t;
        ASSERT_TRUE(t.open(table));
        OrderList ol(t);
        const bool built = ol.create_orders(cdx.string(), three_orders(), 0, true);
        set_io_fault({});
        EXPECT_TRUE(built);
        ASSERT_FALSE(copy.empty());
        ASSERT_EQ(q.errors.size(), 1u);
        EXPECT_EQ(q.errors[0]->FILENAME, copy.string());
        EXPECT_EQ(q.errors[0]->OSCODE, 1117);
        EXPECT_EQ(q.errors[0]->DESCRIPTION,
                  "Indexdatei T.CDX ist aufgebaut, aber die nicht gebrauchte Kopie kann nicht gelöscht werden; sie liegt unter "_cp +
                      copy.string());
        ASSERT_TRUE(std::filesystem::exists(copy));
        ASSERT_TRUE(ol.set_order(Usual(std::string("NAME"))));
        EXPECT_EQ(walk(t), expected_order(t, 0));
        OsFile holder;
        if (c.held) {
            ASSERT_TRUE(holder.open(copy, false) && holder.lock(lockpos::open_mode, 1, false));
        }
        DbfTable next;
        ASSERT_TRUE(next.open(table));
        OrderList nl(next);
        EXPECT_TRUE(c.build ? nl.create_orders(cdx.string(), three_orders(), 0, true) : nl.set_index(cdx.string()));
        EXPECT_EQ(std::filesystem::exists(copy), c.held);
        EXPECT_EQ(q.errors.size(), 1u);
    }
}

// After a write of a handle failed, its check still lists what it finds
// in the file, the failed write first, instead of refusing to look.
TEST(IndexFaults, TheCheckListsFaultsAfterAFailedWrite) {
    kvtest::TempDir dir;
    const auto cdx = dir / "T.CDX";
    {
        auto f = CdxFile::create(cdx, "T", false);
        std::vector<IndexEntry> none;
        f->add_tag({"K", "K", "", 40, 'C'}, none);
    }
    const int code = with_file_limit(std::filesystem::file_size(cdx) + 2048, [&] {
        auto f = CdxFile::open(cdx, false, false);
        CdxTag* t = f->tag("K");
        try {
            for (uint32_t r = 1; r <= 10000; ++r) t->insert(text(int(r), 40), r);
            return 3;   // the limit was never reached
        } catch (const IndexError&) {
        }
        try {
            std::vector<std::string> faults = f->faults();
            return !faults.empty() && faults.front() == "Indexdatei T.CDX ist beschädigt (Schreibfehler)"_cp ? 0 : 2;
        } catch (const IndexError&) {
            return 1;
        }
    });
    EXPECT_EQ(code, 0);
}

// A record changed on a full disk, where a page of one of its orders or the
// record itself cannot be written: COMMIT says FALSE, the table and its index
// file are byte for byte as before (what was written is taken back), the
// handle reads on as before, and the error names what failed.
TEST(IndexFaults, AChangeThatCannotBeWrittenLeavesTableAndIndexAsTheyWere) {
    Quiet q;
    kvtest::TempDir dir;
    const auto table = dir / "T.DBF";
    const auto cdx = dir / "T.CDX";
    fill_table(table, 300);
    {
        DbfTable t;
        ASSERT_TRUE(t.open(table));
        OrderList ol(t);
        ASSERT_TRUE(ol.create_orders(cdx.string(), three_orders()));
    }
    const std::string dbf_before = kvtest::read_file(table), cdx_before = kvtest::read_file(cdx);
    // The first record lies within the limit, the last one past it; so do
    // some of the index's pages.
    const uint64_t limit = 4000;
    ASSERT_GT(dbf_before.size(), limit);
    ASSERT_GT(cdx_before.size(), limit);
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared" : "exclusive");
        const int code = with_file_limit(limit, [&] {
            // What the errors say, as the quiet handler took them.
            q.errors.clear();
            auto said = [&] {
                std::vector<std::string> out;
                for (const kv::ErrorPtr& e : q.errors) out.push_back(e->DESCRIPTION);
                return out;
            };
            DbfTable t;
            OpenOptions o;
            o.shared = shared;
            if (!t.open(table, o)) return 10;
            OrderList ol(t);
            if (!ol.set_index(cdx.string()) || !t.lock_record(1) || !t.lock_record(300)) return 11;
            const std::vector<uint32_t> order = walk(t);
            // Keys that move in every order: the record goes out, a page of an order cannot.
            t.go_to(1);
            const std::string name = t.get(0).str();
            t.put(0, Usual(std::string("Zz neu")));
            t.put(1, Usual(999999.0));
            if (t.commit()) return 1;
            // The words say where the index file lies.
            if (said() != std::vector<std::string>{"Indexdatei " + cdx.string() + " kann nicht geschrieben werden"}) return 2;
            // The record itself cannot go out; nor can it be deleted.
            t.go_to(300);
            t.put(0, Usual(std::string("Aa neu")));
            if (t.commit() || t.delete_record()) return 3;
            const std::string record = "Satz 300 kann nicht geschrieben werden";
            if (said() != std::vector<std::string>{said().front(), record, record}) return 4;
            // Nothing of it stays, in the buffer or the files.
            t.go_to(1);
            if (t.get(0).str() != name || walk(t) != order) return 5;
            return 0;
        });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(kvtest::read_file(table) == dbf_before);
        EXPECT_TRUE(kvtest::read_file(cdx) == cdx_before);
        auto f = CdxFile::open(cdx, true, true);
        EXPECT_EQ(f->faults(), std::vector<std::string>());
    }
    EXPECT_TRUE(q.errors.empty());
}

// A rebuilt index takes the owner and mode of the one it replaces. Where
// the mode cannot be set (root without the right to change the mode of a
// file it gave to another user), the build fails with that cause, and the
// old file stays in its place with nothing left beside it.
TEST(IndexFaults, ARebuiltIndexWhoseModeCannotBeSetFailsWithTheCause) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the index replaced belongs to another user";
    kvtest::TempDir dir;
    const auto table = dir / "T.DBF", cdx = dir / "T.CDX";
    fill_table(table, 40);
    {
        Quiet q;
        DbfTable t;
        ASSERT_TRUE(t.open(table));
        OrderList ol(t);
        ASSERT_TRUE(ol.create_orders(cdx.string(), three_orders()));
    }
    ASSERT_EQ(::chown(cdx.c_str(), 47106, 47106), 0);
    ASSERT_EQ(::chmod(cdx.c_str(), 0640), 0);
    const std::string before = kvtest::read_file(cdx);
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(said[0]);
        // Without CAP_FOWNER: the file given to its owner cannot have its mode set.
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2] = {};
        if (::syscall(SYS_capget, &head, caps) != 0) ::_exit(77);
        caps[0].effective &= ~(1u << CAP_FOWNER);
        caps[0].permitted &= ~(1u << CAP_FOWNER);
        if (::syscall(SYS_capset, &head, caps) != 0) ::_exit(77);
        Quiet q;
        DbfTable t;
        if (!t.open(table)) ::_exit(3);
        OrderList ol(t);
        const bool built = ol.create_orders(cdx.string(), three_orders(), 0, true);
        std::string out;
        for (const auto& e : q.errors)
            out += std::to_string(e->OSCODE) + " " + e->FILENAME + " " + e->DESCRIPTION + "\n";
        (void)!::write(said[1], out.data(), out.size());
        ::_exit(built ? 1 : 0);
    }
    ::close(said[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(said[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
    ::close(said[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "the capability to pass over a file's owner cannot be dropped";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the build went through: " << out;
    EXPECT_EQ(out, std::to_string(kv::OS_ACCESS_DENIED) + " " + cdx.string() + " Indexdatei T.CDX kann nicht angelegt werden\n");
    EXPECT_TRUE(kvtest::read_file(cdx) == before);
    std::vector<std::string> beside;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"T.CDX", "T.DBF"}));
}
