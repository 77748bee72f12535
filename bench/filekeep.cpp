// Keeping file sets, the user's whole wait on a 100 000-record find set:
//   reorg_then_open: every index file erased (the reorganisation), then the
//                    set's thirteen orders built again as its first opening does
//                    (the shared reference tables are not part of this data)
//   quadr:           QUADR of every record recomputed, the set's index file deleted
// Reported in seconds.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unistd.h>

#include "data/dbmelvos.h"
#include "data/indexkeys.h"
#include "files/filesetkeep.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/order.h"

namespace fs = std::filesystem;
using namespace kv::xbase;
using kv::Usual;

namespace {

constexpr int kRecords = 100000;

// Tag first, key expression second; build_orders passes them on in this sequence.
const char* const kKeys[][2] = {
    {"OHNEIND", "RECNO()"},          {"DATUM", "DatumIndex(DATUM)"},
    {"ART", "ART"},                  {"ART_ORT", "ART + ORTLOKAL"},
    {"BIO_ART", "BIOTOP + ART"},     {"QUA_LOKAL", "QUADR + ORTLOKAL"},
    {"MTB_LOKAL", "Substr(QUADR,1,4) + ORTLOKAL"}, {"Ortsname", "ORTSNAME"},
    {"CODE_DATUM", "ARTCODE+DTOC(DatumIndex(DATUM))"}, {"REFNR", "REFNR"},
    {"GK_R", "GK_R"},                {"GELOES", "DELETED()"},
    {"UPPERORT", "UPPER(Umlaut(ORTSNAME))"},
};

struct Set {
    fs::path dir, table, cdx;
};

// Makes the table once and leaves the orders to build_orders. The key functions are registered
// here, before any order is built, so a benchmark has to call this first. Places, dates and
// species repeat often: 70 dates, all on 1 May from 1950 to 2019, serve 100 000 records.
const Set& bench_set() {
    static Set s = [] {
        Set x;
        x.dir = fs::temp_directory_path() / ("kv_bench_filekeep_" + std::to_string(::getpid()));
        fs::create_directories(x.dir / "DATEN");
        fs::create_directories(x.dir / "INDEX");
        x.table = x.dir / "DATEN" / "LBENCHAV.DBF";
        x.cdx = x.dir / "INDEX" / "LBENCHAV.CDX";
        kv::register_index_key_functions();
        DbfTable::create(x.table, kv::layout_from_array(kv::KORVAN_KVL()));
        DbfTable t;
        t.open(x.table, {false, false, "DBFCDX"});
        std::mt19937 rng(7);
        for (int r = 1; r <= kRecords; ++r) {
            t.append();
            t.put(0, Usual("Art" + std::to_string(rng() % 400)));
            t.put(2, Usual("01.05." + std::to_string(1950 + rng() % 70)));
            t.put(5, Usual("Ort " + std::to_string(rng() % 5000)));
            t.put(6, Usual("Lokal " + std::to_string(rng() % 20000)));
            t.put(8, Usual(double(3500000 + rng() % 150000)));
            t.put(9, Usual(double(5950000 + rng() % 150000)));
        }
        t.commit();
        return x;
    }();
    return s;
}

// Opens the table shared and hands all thirteen orders over in one call. The order list and the
// table are locals, destroyed in that sequence on return, so this function keeps no handle of its
// own when reorganise_indexes goes on to erase the index files.
void build_orders(const Set& s) {
    DbfTable t;
    t.open(s.table, {true, false, "DBFCDX"});
    OrderList ol(t);
    std::vector<OrderRequest> reqs;
    for (const auto& k : kKeys) reqs.push_back({k[0], k[1], false, {}});
    ol.create_orders(s.cdx.string(), reqs, 0);
}

kv::FilekeepIo yes_io() {
    kv::FilekeepIo io;
    // Every question gets the answer 6 at once, which keeps waiting for a user out of the measured
    // time.
    io.box = [](const std::string&, const std::string&, unsigned) -> unsigned { return 6; };
    return io;
}

void BM_ReorganiseThenFirstOpening(benchmark::State& state) {
    const Set& s = bench_set();
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the index file in place, untimed, so that the reorganisation has something to erase
        // in the first iteration as well as in later ones. The second call, after the erasing, is
        // the part that counts as the first opening.
        build_orders(s);
        state.ResumeTiming();
        kv::reorganise_indexes(s.dir, yes_io());
        build_orders(s);
    }
}
BENCHMARK(BM_ReorganiseThenFirstOpening)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void BM_GridSquareRecalculation(benchmark::State& state) {
    const Set& s = bench_set();
    for (auto _ : state) {
        // Works on the same table each time: the coordinates in fields 8 and 9 are the ones
        // bench_set wrote, and nothing is reset between iterations. A false result is reported as
        // an error, so a failed run does not pass for a fast one.
        if (!kv::recalc_grid_squares(s.dir, s.table, yes_io())) state.SkipWithError("recalculation failed");
    }
}
// Wall time, because the user also waits for the disk, which CPU time would leave out.
BENCHMARK(BM_GridSquareRecalculation)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
