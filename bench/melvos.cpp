// The predecessor format on a 100 000-record table with a memo in one record of ten:
//   import: the predecessor table brought in as a new file set
//   export: that set written out as a predecessor table
// Reported as records per second (the "items_per_second" counter).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unistd.h>

#include "core/globals.h"
#include "data/dbmelvos.h"
#include "data/dbnest.h"
#include "files/basestruct.h"
#include "files/melvosformat.h"
#include "files/tableguards.h"
#include "platform/runtime/date.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbfunctions.h"
#include "platform/xbase/dbserver.h"
#include "shell/serveraccess.h"

namespace fs = std::filesystem;
using kv::Usual;
using kv::xbase::DbfTable;

namespace {

// The size of the generated table and also the multiplier for the reported rate, so the two stay
// in step when it changes.
constexpr int kRecords = 100000;

struct Data {
    fs::path dir, source;
};

// Builds the folder and the source table on the first call and hands the same ones to later
// callers. Both benchmarks call it ahead of their loops, which keeps the build out of the measured
// time.
const Data& bench_data() {
    static Data d = [] {
        Data x;
        x.dir = fs::temp_directory_path() / ("kv_bench_melvos_" + std::to_string(::getpid()));
        fs::create_directories(x.dir / "DATEN");
        fs::create_directories(x.dir / "INDEX");
        kv::dbcreate_structure_file(kv::program_path(x.dir / "STRUART.DBF"), kv::KORVAN_KVL());
        kv::dbcreate_structure_file(kv::program_path(x.dir / "STRUNEST.DBF"), kv::DBNEST::layout());
        kv::SETGLOBAL("DATENPATH", Usual(kv::program_path(x.dir)));
        // The source lies beside DATEN, not in it: the imported set has the same file name there,
        // and clear_set must not touch the source.
        x.source = x.dir / "LBENCHAV.DBF";
        kv::AnsiOff oem;
        DbfTable::create(x.source, kv::layout_from_array(*kv::GETBASESTRUCT("MELVOS").array()), "DBFNTX");
        DbfTable t;
        t.open(x.source, {false, false, "DBFNTX"});
        // The fixed seed gives the same table in every run. Draws are consumed in field order, so
        // adding or moving one changes all values after it.
        std::mt19937 rng(11);
        for (int r = 1; r <= kRecords; ++r) {
            t.append();
            t.put(0, Usual("A" + std::to_string(rng() % 400)));
            t.put(1, Usual(std::to_string(rng() % 9999)));
            // The year is 50 plus 0 to 48, always two digits: a remainder of 48 gives "19980515",
            // so dates run from 1950 to 1998.
            t.put(2, Usual(kv::STOD("19" + std::to_string(50 + rng() % 49) + "0515")));
            t.put(5, Usual("Ort " + std::to_string(rng() % 5000)));
            t.put(8, Usual(double(350000 + rng() % 15000)));
            t.put(9, Usual(double(595000 + rng() % 15000)));
            if (r % 10 == 0) t.put(20, Usual("Bemerkung zum Fund " + std::to_string(r)));
            // Every third record, 33333 in all, gets this field; the others leave it blank and
            // draw no number for it.
            if (r % 3 == 0) t.put(21, Usual("Beobachter " + std::to_string(rng() % 50)));
        }
        t.commit();
        return x;
    }();
    return d;
}

// Takes away the table and memo an import leaves behind, so that each import starts without them.
// A file that is not there is no error, which covers the first iteration.
void clear_set(const Data& d) {
    for (const char* n : {"LBENCHAV.DBF", "LBENCHAV.FPT"}) fs::remove(d.dir / "DATEN" / n);
}

void BM_ImportPredecessorTable(benchmark::State& state) {
    const Data& d = bench_data();
    for (auto _ : state) {
        state.PauseTiming();
        clear_set(d);
        state.ResumeTiming();
        if (!kv::import_melvos(d.dir, kv::program_path(d.source), {})) state.SkipWithError("import failed");
    }
    // Three iterations count as 300000 records, divided by wall-clock time because of UseRealTime.
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ImportPredecessorTable)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void BM_ExportToPredecessorTable(benchmark::State& state) {
    const Data& d = bench_data();
    kv::MelvosIo io;
    io.setup_index = [](const kv::ObjectPtr& server) { kv::server_setup_index(server); };
    // When a filter runs the export alone, no import has left a set yet, so one is made here,
    // before timing starts.
    if (!fs::exists(d.dir / "DATEN" / "LBENCHAV.DBF")) kv::import_melvos(d.dir, kv::program_path(d.source), {});
    const fs::path target = d.dir / "LOUT__AV.DBF";
    for (auto _ : state) {
        state.PauseTiming();
        // The table and its memo file from the previous iteration go while the clock is stopped,
        // so each export writes new files.
        fs::remove(target);
        fs::remove(d.dir / "LOUT__AV.DBT");
        state.ResumeTiming();
        if (!kv::export_melvos(d.dir, kv::program_path(d.dir / "DATEN" / "LBENCHAV.DBF"), kv::program_path(target), io))
            state.SkipWithError("export failed");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ExportToPredecessorTable)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
