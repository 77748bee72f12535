// Index benchmarks on a 100 000-record find-record table: building the
// thirteen orders of the find table (one order after the other, and all in
// one pass with one thread and with all threads, with the peak resident
// memory), random seeks, a full skip through one order, and the index
// file's size after builds and ordinary work against a fresh build.
#include <benchmark/benchmark.h>

#include "findtable.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "data/dbmelvos.h"
#include "platform/xbase/dbserver.h"
#include "data/indexkeys.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/order.h"
#include "benchmain.h"

using namespace kv::xbase;
using kv::Usual;
using kv::operator""_cp;

namespace {

using benchdata::kOrders;
using benchdata::kRecords;
using Row = benchdata::OrderRow;

struct Data {
    std::filesystem::path dir;
    std::filesystem::path table;
    std::vector<std::string> arts;
};

Data& data() {
    static Data d = [] {
        Data x;
        x.dir = std::filesystem::temp_directory_path() / ("kv_bench_index_" + std::to_string(::getpid()));
        std::filesystem::create_directories(x.dir);
        x.table = x.dir / "VBENCHAV.DBF";
        x.arts = benchdata::make_find_table(x.table);
        return x;
    }();
    return d;
}

void build_all(DbfTable& t, OrderList& ol, const std::filesystem::path& cdx) {
    long counter = 0;
    OrderCondition c;
    c.every = 10;
    c.eval_block = [&](const kv::Array&) { ++counter; return Usual(true); };
    ol.set_condition(c);
    for (const Row& r : kOrders) ol.create_order(r.tag, cdx.string(), r.key, false);
    benchmark::DoNotOptimize(counter);
}

// Times one build per iteration, each from scratch: no index file, the
// table opened shared. Returns the index file.
template <class Build>
std::filesystem::path timed_builds(benchmark::State& state, Build&& build) {
    Data& d = data();
    auto cdx = d.dir / "INDEX" / "VBENCHAV.CDX";
    std::filesystem::create_directories(cdx.parent_path());
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(cdx);
        DbfTable t;
        t.open(d.table, {true, false, "DBFCDX"});
        OrderList ol(t);
        state.ResumeTiming();
        build(t, ol, cdx);
    }
    return cdx;
}

// The thirteen orders one after the other, each with its own pass over the table.
void BM_Build13Tags(benchmark::State& state) {
    auto cdx = timed_builds(state, build_all);
    state.counters["cdx_bytes"] = double(std::filesystem::file_size(cdx));
}
BENCHMARK(BM_Build13Tags)->Unit(benchmark::kMillisecond)->Iterations(3);

long max_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The thirteen orders built together, as the table servers' index check
// builds them, with the milliseconds of each phase (keys, sort and page
// layout, writing) per build.
void BM_Build13TagsOnePass(benchmark::State& state) {
    const unsigned threads = unsigned(state.range(0));
    double keys_ms = 0, sort_ms = 0, write_ms = 0;
    auto cdx = timed_builds(state, [&](DbfTable&, OrderList& ol, const std::filesystem::path& file) {
        long counter = 0;
        std::vector<OrderRequest> reqs;
        for (const Row& r : kOrders) {
            OrderCondition c;
            c.every = 10;
            c.eval_block = [&](const kv::Array&) { ++counter; return Usual(true); };
            reqs.push_back({r.tag, r.key, false, c});
        }
        if (!ol.create_orders(file.string(), reqs, threads)) state.SkipWithError("build failed");
        benchmark::DoNotOptimize(counter);
        const IndexBuildTimes& t = ol.build_times();
        keys_ms += t.keys;
        sort_ms += t.sort;
        write_ms += t.write;
    });
    // Per build, summed over the threads that did the work.
    const double builds = double(state.iterations());
    state.counters["keys_ms"] = keys_ms / builds;
    state.counters["sort_ms"] = sort_ms / builds;
    state.counters["write_ms"] = write_ms / builds;
    state.counters["threads"] = threads ? threads : kv::xbase::usable_cores();
    state.counters["cdx_bytes"] = double(std::filesystem::file_size(cdx));
    state.counters["peak_rss_mb"] = double(max_rss_kb()) / 1024.0;
}
// 1: one thread; 0: as many as the machine has.
BENCHMARK(BM_Build13TagsOnePass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

std::vector<OrderRequest> thirteen_orders() {
    std::vector<OrderRequest> reqs;
    OrderCondition c;
    c.additive = true;
    for (const Row& r : kOrders) reqs.push_back({r.tag, r.key, false, c});
    return reqs;
}

// The table with its memo file.
void copy_table(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (const char* ext : {".DBF", ".FPT"})
        std::filesystem::copy_file(std::filesystem::path(from).replace_extension(ext),
                                   std::filesystem::path(to).replace_extension(ext),
                                   std::filesystem::copy_options::overwrite_existing);
}

// Opens the table shared and builds its thirteen orders into a new file;
// nullptr (the run marked as failed) when either fails.
std::unique_ptr<OrderList> open_with_orders(benchmark::State& state, DbfTable& t, const std::filesystem::path& table,
                                            const std::filesystem::path& cdx) {
    std::filesystem::remove(cdx);
    if (!t.open(table, {true, false, "DBFCDX"})) {
        state.SkipWithError("table not opened");
        return nullptr;
    }
    auto ol = std::make_unique<OrderList>(t);
    if (!ol->create_orders(cdx.string(), thirteen_orders())) {
        state.SkipWithError("build failed");
        return nullptr;
    }
    return ol;
}

// The current record gets a new species, place name and date (each a key of several orders).
void change_keys(DbfTable& t, std::mt19937& rng, const std::vector<std::string>& arts) {
    t.put(0, Usual(arts[rng() % arts.size()]));
    t.put(5, Usual(benchdata::word(rng, 3 + int(rng() % 20))));
    char date[16];
    std::snprintf(date, sizeof date, "%02u.%02u.%04u", unsigned(1 + rng() % 28), unsigned(1 + rng() % 12),
                  unsigned(1950 + rng() % 70));
    t.put(2, Usual(std::string(date)));
}

// The thirteen orders built into a new file once, then into the same file
// forty times again, as a repeated index check or PACK does: the file's
// size after the first build and after the last. The pages of the tags
// replaced are used again, so the file stays within twice its first size.
void BM_Build13TagsFortyTimesAgain(benchmark::State& state) {
    Data& d = data();
    auto cdx = d.dir / "INDEX" / "AGAIN.CDX";
    std::filesystem::create_directories(cdx.parent_path());
    double one = 0, forty = 0;
    for (auto _ : state) {
        std::filesystem::remove(cdx);
        DbfTable t;
        t.open(d.table, {true, false, "DBFCDX"});
        OrderList ol(t);
        if (!ol.create_orders(cdx.string(), thirteen_orders())) state.SkipWithError("build failed");
        one = double(std::filesystem::file_size(cdx));
        for (int i = 0; i < 40; ++i)
            if (!ol.create_orders(cdx.string(), thirteen_orders())) state.SkipWithError("build failed");
        forty = double(std::filesystem::file_size(cdx));
    }
    state.counters["one_build_bytes"] = one;
    state.counters["after_40_more_bytes"] = forty;
    state.counters["growth"] = forty / one;
}
BENCHMARK(BM_Build13TagsFortyTimesAgain)->Unit(benchmark::kSecond)->Iterations(1);

// Ordinary maintenance: the thirteen orders built at once, then random
// records written with a new species, place name and date (each a key of
// several orders). The file's growth against its built size.
void BM_KeyChangesGrowTheFile(benchmark::State& state) {
    Data& d = data();
    const auto copy = d.dir / "VCHANGAV.DBF";
    auto cdx = d.dir / "INDEX" / "VCHANGAV.CDX";
    std::filesystem::create_directories(cdx.parent_path());
    double built = 0, after = 0;
    const int changes = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        copy_table(d.table, copy);
        DbfTable t;
        auto ol = open_with_orders(state, t, copy, cdx);
        if (!ol) break;
        built = double(std::filesystem::file_size(cdx));
        std::mt19937 rng(9);
        state.ResumeTiming();
        for (int i = 0; i < changes; ++i) {
            const uint32_t r = 1 + rng() % kRecords;
            t.go_to(r);
            t.lock_record(r);
            change_keys(t, rng, d.arts);
            t.commit();
            t.unlock_all();
        }
        state.PauseTiming();
        after = double(std::filesystem::file_size(cdx));
        state.ResumeTiming();
    }
    state.counters["built_bytes"] = built;
    state.counters["after_bytes"] = after;
    state.counters["growth"] = after / built;
}
BENCHMARK(BM_KeyChangesGrowTheFile)->Arg(20000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1);

// Ordinary work on a table with its thirteen orders open: 20 000 random
// steps, each a record appended, a record deleted (or recalled) or a record
// given a new species, place name and date. Then the same table's orders are
// built afresh into another file: the maintained file's size against the
// fresh one's. Args: records of the table at the start (the 100 000 of the
// benchmark table, or a small table of its own, where the steps touch every
// page many times).
void BM_RandomEditsAgainstAFreshBuild(benchmark::State& state) {
    Data& d = data();
    const int records = int(state.range(0));
    const auto table = d.dir / ("VEDIT" + std::to_string(records) + ".DBF");
    const auto cdx = d.dir / "INDEX" / "VEDIT.CDX";
    const auto fresh = d.dir / "INDEX" / "VFRESH.CDX";
    std::filesystem::create_directories(cdx.parent_path());
    double maintained = 0, built = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> arts = d.arts;
        if (records == kRecords) copy_table(d.table, table);
        else arts = benchdata::make_find_table(table, records);
        std::filesystem::remove(fresh);
        DbfTable t;
        auto ol = open_with_orders(state, t, table, cdx);
        if (!ol) break;
        std::mt19937 rng(11);
        state.ResumeTiming();
        for (int i = 0; i < 20000; ++i) {
            const int step = int(rng() % 3);
            if (step == 0) {
                t.append();
                benchdata::fill_find_record(t, rng, arts, int(t.recno()));
            } else {
                const uint32_t r = 1 + rng() % t.record_count();
                t.go_to(r);
                t.lock_record(r);
                if (step == 1) {
                    if (t.deleted()) t.recall();
                    else t.delete_record();
                } else {
                    change_keys(t, rng, arts);
                }
            }
            t.commit();
            t.unlock_all();
        }
        state.PauseTiming();
        maintained = double(std::filesystem::file_size(cdx));
        auto* file = dynamic_cast<CdxFile*>(&ol->orders().front()->tag().file());
        if (!file || !file->faults().empty()) state.SkipWithError("the maintained file has faults");
        OrderList again(t);
        if (!again.create_orders(fresh.string(), thirteen_orders())) state.SkipWithError("fresh build failed");
        built = double(std::filesystem::file_size(fresh));
        state.ResumeTiming();
    }
    state.counters["maintained_bytes"] = maintained;
    state.counters["fresh_bytes"] = built;
    state.counters["ratio"] = maintained / built;
}
BENCHMARK(BM_RandomEditsAgainstAFreshBuild)->Arg(5000)->Arg(kRecords)->Unit(benchmark::kSecond)->Iterations(1);

struct Opened {
    DbfTable t;
    std::unique_ptr<OrderList> ol;
    Opened() {
        Data& d = data();
        auto cdx = d.dir / "INDEX" / "VBENCHAV.CDX";
        if (!std::filesystem::exists(cdx)) {
            std::filesystem::create_directories(cdx.parent_path());
            DbfTable b;
            b.open(d.table, {true, false, "DBFCDX"});
            OrderList ol(b);
            build_all(b, ol, cdx);
        }
        t.open(d.table, {getenv("KV_BENCH_EXCL") == nullptr, false, "DBFCDX"});
        ol = std::make_unique<OrderList>(t);
        ol->set_index(cdx.string());
    }
};

void BM_RandomSeeks100k(benchmark::State& state) {
    kv::runtime().deleted_hidden = true;
    Opened o;
    o.ol->set_order(Usual("ART"));
    std::mt19937 rng(1);
    const auto& arts = data().arts;
    for (auto _ : state) {
        long found = 0;
        for (int i = 0; i < 100000; ++i) found += o.ol->seek(Usual(arts[rng() % arts.size()]), false);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_RandomSeeks100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullSkipOneOrder(benchmark::State& state) {
    kv::runtime().deleted_hidden = true;
    Opened o;
    o.ol->set_order(Usual("UPPERORT"));
    for (auto _ : state) {
        long n = 0;
        for (o.t.go_top(); !o.t.eof(); o.t.skip(1)) ++n;
        if (n != kRecords) state.SkipWithError("skip missed records");
    }
}
BENCHMARK(BM_FullSkipOneOrder)->Unit(benchmark::kMillisecond)->Iterations(3);

// The index part alone, without reading the records: a walk and seeks on the tag.
void BM_TagWalkOnly(benchmark::State& state) {
    Opened o;
    IndexTag& tag = o.ol->order(Usual("UPPERORT"))->tag();
    for (auto _ : state) {
        long n = 0;
        IndexEntry e;
        for (bool ok = tag.first(e); ok; ok = tag.next(IndexEntry(e), e)) ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_TagWalkOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TagSeeksOnly100k(benchmark::State& state) {
    Opened o;
    IndexTag& tag = o.ol->order(Usual("ART"))->tag();
    std::mt19937 rng(1);
    const auto& arts = data().arts;
    for (auto _ : state) {
        long n = 0;
        IndexEntry e;
        for (int i = 0; i < 100000; ++i) n += tag.seek(arts[rng() % arts.size()], 0, e);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_TagSeeksOnly100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The place of an entry in an order (ORDERINFO 3, the grid thumb's place)
// at the start, middle and end of the 100 000 entries: on a file unchanged
// since the places were last asked (0), after this handle changed another
// entry (1: one key taken out and put back), and on a handle just opened (2).
// Only the rank is timed.
void BM_RankAt(benchmark::State& state) {
    const int percent = int(state.range(0));
    const int variant = int(state.range(1));
    { Opened build; }
    const auto copy = data().dir / "INDEX" / "RANK.CDX";
    std::filesystem::copy_file(data().dir / "INDEX" / "VBENCHAV.CDX", copy,
                               std::filesystem::copy_options::overwrite_existing);
    auto open = [&] { return CdxFile::open(copy, true, false); };
    auto f = open();
    CdxTag* tag = f->tag("UPPERORT");
    // The entry at the place, and another one a third of the way in to change.
    const uint64_t n = tag->count();
    const uint64_t at = std::min<uint64_t>(n - 1, n * uint64_t(percent) / 100), other_at = n / 3;
    IndexEntry e, target, other;
    uint64_t i = 0;
    for (bool ok = tag->first(e); ok; ok = tag->next(IndexEntry(e), e), ++i) {
        if (i == at) target = e;
        if (i == other_at) other = e;
    }
    tag->rank(target.key, target.recno);
    for (auto _ : state) {
        if (variant == 1) {
            tag->remove(other.key, other.recno);
            tag->insert(other.key, other.recno);
        } else if (variant == 2) {
            f.reset();
            f = open();
            tag = f->tag("UPPERORT");
        }
        const auto t0 = std::chrono::steady_clock::now();
        const uint64_t r = tag->rank(target.key, target.recno);
        const auto t1 = std::chrono::steady_clock::now();
        if (r != at) state.SkipWithError("wrong place");
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["place"] = double(at);
    f.reset();
    std::filesystem::remove(copy);
}
BENCHMARK(BM_RankAt)
    ->ArgNames({"percent", "variant"})
    ->ArgsProduct({{0, 50, 100}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

} // namespace

int main(int argc, char** argv) { return kvbench::run(argc, argv, [] { return data().dir; }); }
