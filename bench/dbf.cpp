// Table engine: the find-record table with 100 000 records.
//   append:  every record with all 35 fields, a memo in every third (exclusive, as a bulk load)
//   read:    every field of every record in record order (shared, as the application opens; and exclusive)
//   random:  100 000 reads of random records (shared)
// Targets on one core: append < 1 s, read < 0.3 s, random < 0.2 s; memory flat.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <sys/resource.h>

#include "data/dbmelvos.h"
#include "platform/xbase/dbserver.h"
#include "platform/runtime/date.h"
#include "platform/runtime/usual.h"
#include "platform/xbase/dbftable.h"
#include "benchmain.h"

namespace fs = std::filesystem;
using namespace kv;
using namespace kv::xbase;

namespace {

constexpr int records = 100000;

Layout find_record_layout() { return kv::layout_from_array(kv::KORVAN_KVL()); }

fs::path table_path() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("kvbench-dbf-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir / "BENCHAV.DBF";
}

long max_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void fill_record(DbfTable& t, int i, std::vector<Usual>& v) {
    const auto& layout = t.layout();
    for (std::size_t f = 0; f < layout.size(); ++f) {
        const auto& d = layout[f];
        switch (d.type) {
        case 'N': v[f] = Usual(static_cast<double>((i * 31 + static_cast<int>(f)) % 9999)); break;
        case 'M': v[f] = Usual(i % 3 == 0 ? "Kommentar zum Fund " + std::to_string(i) + ", beobachtet am Teichufer." : std::string()); break;
        default: v[f] = Usual(std::string("W") + std::to_string((i + static_cast<int>(f)) % 1000)); break;
        }
    }
    for (std::size_t f = 0; f < layout.size(); ++f) t.put(static_cast<int>(f), v[f]);
}

void BM_AppendAll(benchmark::State& state) {
    for (auto _ : state) {
        DbfTable::create(table_path(), find_record_layout(), "DBFCDX");
        DbfTable t;
        OpenOptions o;
        o.shared = false;
        t.open(table_path(), o);
        std::vector<Usual> v(static_cast<std::size_t>(t.field_count()));
        for (int i = 1; i <= records; ++i) {
            t.append();
            fill_record(t, i, v);
        }
        t.close();
    }
    state.counters["records"] = records;
    state.counters["max_rss_kB"] = static_cast<double>(max_rss_kb());
    state.counters["MB"] = static_cast<double>(fs::file_size(table_path())) / 1e6;
}
BENCHMARK(BM_AppendAll)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void read_all(benchmark::State& state, bool shared) {
    DbfTable t;
    OpenOptions o;
    o.shared = shared;
    t.open(table_path(), o);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (t.go_top(); !t.eof(); t.skip(1))
            for (int f = 0; f < t.field_count(); ++f) {
                Usual v = t.get(f);
                bytes += v.is_string() ? v.str().size() : 8;
            }
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["records"] = t.record_count();
    state.counters["max_rss_kB"] = static_cast<double>(max_rss_kb());
}
// Shared: every record is read from the file at every move (others' changes show).
void BM_ReadAllFields(benchmark::State& state) { read_all(state, true); }
BENCHMARK(BM_ReadAllFields)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Exclusive: records are read ahead in blocks.
void BM_ReadAllFieldsExclusive(benchmark::State& state) { read_all(state, false); }
BENCHMARK(BM_ReadAllFieldsExclusive)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RandomReads(benchmark::State& state) {
    DbfTable t;
    t.open(table_path());
    std::mt19937 rng(42);
    std::uniform_int_distribution<uint32_t> pick(1, records);
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < records; ++i) {
            t.go_to(pick(rng));
            sum += t.get(8).num();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["reads"] = records;
    state.counters["max_rss_kB"] = static_cast<double>(max_rss_kb());
}
BENCHMARK(BM_RandomReads)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return kvbench::run(argc, argv, [] { return table_path().parent_path(); }); }
