// Exclusive against shared handles on a 100 000-record find-record table,
// side by side (argument 0: shared, 1: exclusive):
//   random:  100 000 reads of random records
//   seek:    100 000 seeks on the ART order
//   skip:    a skip through the whole ORTSNAME order
// An exclusive handle is expected to be at least as fast as a shared one.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unistd.h>

#include "data/dbmelvos.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/order.h"
#include "benchmain.h"

using namespace kv::xbase;
using kv::Usual;

namespace {

constexpr uint32_t kRecords = 100000;

struct Data {
    std::filesystem::path dir, table, cdx;
    std::vector<std::string> arts;
};

// Built on the first call and kept for the whole process; later calls hand back the same paths and
// codes. Opened calls it ahead of the measuring loops, so the build stays out of the times. The
// process id in the folder name keeps two simultaneous runs apart, and the fixed seed gives each
// run the same records.
const Data& data() {
    static Data d = [] {
        Data x;
        x.dir = std::filesystem::temp_directory_path() / ("kv_bench_access_" + std::to_string(::getpid()));
        std::filesystem::create_directories(x.dir);
        x.table = x.dir / "ABENCHAV.DBF";
        x.cdx = x.dir / "ABENCHAV.CDX";
        DbfTable::create(x.table, kv::layout_from_array(kv::KORVAN_KVL()));
        DbfTable t;
        t.open(x.table, {false, false, "DBFCDX"});
        std::mt19937 rng(42);
        for (int i = 0; i < 400; ++i) x.arts.push_back("A" + std::to_string(100 + i));
        for (uint32_t r = 1; r <= kRecords; ++r) {
            t.append();
            t.put(0, Usual(x.arts[rng() % x.arts.size()]));
            // 50 000 possible names for 100 000 records make about two records a name, so the
            // ORTSNAME order holds many equal keys that a skip has to step through singly.
            t.put(5, Usual("Ort " + std::to_string(rng() % 50000)));
            t.put(8, Usual(double(3400000 + rng() % 200000)));
        }
        t.commit();
        OrderList ol(t);
        ol.create_order("ART", x.cdx.string(), "ART", false);
        ol.create_order("ORTSNAME", x.cdx.string(), "ORTSNAME", false);
        return x;
    }();
    return d;
}

// One handle with its orders, opened anew for each benchmark. ol is built on t, so t must stay
// declared first: members are destroyed in reverse, and the order list then goes before its table.
// The first open option is the shared flag, hence the negation.
struct Opened {
    DbfTable t;
    std::unique_ptr<OrderList> ol;
    explicit Opened(bool exclusive) {
        const Data& d = data();
        t.open(d.table, {!exclusive, false, "DBFCDX"});
        ol = std::make_unique<OrderList>(t);
        ol->set_index(d.cdx.string());
    }
};

void label(benchmark::State& state) { state.SetLabel(state.range(0) ? "exclusive" : "shared"); }

void BM_RandomReads(benchmark::State& state) {
    Opened o(state.range(0) != 0);
    o.ol->set_order(Usual());
    // Shared and exclusive both start from seed 7 and so read the same records in the same
    // sequence. Record numbers count from 1: a draw of 0 reads record 1, a remainder of 99999
    // reads record 100000.
    std::mt19937 rng(7);
    double sum = 0;
    for (auto _ : state)
        for (uint32_t i = 0; i < kRecords; ++i) {
            o.t.go_to(1 + rng() % kRecords);
            sum += o.t.get(8).num();
        }
    benchmark::DoNotOptimize(sum);
    label(state);
}
BENCHMARK(BM_RandomReads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Seeks(benchmark::State& state) {
    // Process-wide and not put back, so it also holds for whatever runs later.
    kv::runtime().deleted_hidden = true;
    Opened o(state.range(0) != 0);
    o.ol->set_order(Usual("ART"));
    const auto& arts = data().arts;
    std::mt19937 rng(1);
    long found = 0;
    for (auto _ : state)
        for (uint32_t i = 0; i < kRecords; ++i) found += o.ol->seek(Usual(arts[rng() % arts.size()]), false);
    benchmark::DoNotOptimize(found);
    label(state);
}
BENCHMARK(BM_Seeks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OrderSkip(benchmark::State& state) {
    kv::runtime().deleted_hidden = true;
    Opened o(state.range(0) != 0);
    o.ol->set_order(Usual("ORTSNAME"));
    for (auto _ : state) {
        uint32_t n = 0;
        for (o.t.go_top(); !o.t.eof(); o.t.skip(1)) ++n;
        // No record here is deleted, so hiding deleted ones takes nothing off the count: a full
        // walk gives exactly 100000, and an order that loses or repeats a record shows up as an
        // error.
        if (n != kRecords) state.SkipWithError("the skip missed records");
    }
    label(state);
}
BENCHMARK(BM_OrderSkip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) { return kvbench::run(argc, argv, [] { return data().dir; }); }
