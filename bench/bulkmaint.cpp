// Bulk corrections on a 100 000-record find set with 1 % duplicates:
//   red_list: every category cleared, then filled from the species list
//   dedup:    the duplicates found and moved (each run on a fresh copy)
// Reported in seconds.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unistd.h>

#include "data/dbmelvos.h"
#include "data/indexkeys.h"
#include "files/bulkmaint.h"
#include "platform/xbase/dbftable.h"

namespace fs = std::filesystem;
using namespace kv::xbase;
using kv::Usual;

namespace {

constexpr int kRecords = 100000;
constexpr int kSpecies = 400;

struct Set {
    fs::path dir, table, pristine;
};

// Built once, on the first call, before either measuring loop starts. The table lies under DATEN,
// its untouched copy one level up, and the species list in the root folder that both corrections
// receive.
const Set& bench_set() {
    static Set s = [] {
        Set x;
        x.dir = fs::temp_directory_path() / ("kv_bench_bulk_" + std::to_string(::getpid()));
        fs::create_directories(x.dir / "DATEN");
        fs::create_directories(x.dir / "INDEX");
        x.table = x.dir / "DATEN" / "LBENCHAV.DBF";
        x.pristine = x.dir / "LBENCHAV.ORIG";
        kv::register_index_key_functions();
        DbfTable::create(x.table, kv::layout_from_array(kv::KORVAN_KVL()));
        DbfTable t;
        t.open(x.table, {false, false, "DBFCDX"});
        std::mt19937 rng(7);
        auto fill = [&](int a, int d, int o, int l, double r, double h) {
            t.append();
            t.put(0, Usual("A" + std::to_string(a)));
            t.put(2, Usual("01.05." + std::to_string(1950 + d)));
            t.put(5, Usual("Ort " + std::to_string(o)));
            t.put(6, Usual("Lokal " + std::to_string(l)));
            t.put(8, Usual(r));
            t.put(9, Usual(h));
        };
        // These live outside the loop so that a repeat can reuse them. Record 100 gets the values
        // of record 99, record 200 those of 199, which makes 100000 / 100 = 1000 duplicates.
        // Counting from 1 means the first record draws its own values and the zeros are never
        // written.
        int a = 0, d = 0, o = 0, l = 0;
        double e = 0, h = 0;
        for (int r = 1; r <= kRecords; ++r) {
            // Every hundredth record repeats the one before it.
            if (r % 100 != 0) {
                a = int(rng() % kSpecies), d = int(rng() % 70), o = int(rng() % 5000), l = int(rng() % 20000);
                e = double(3500000 + rng() % 150000), h = double(5950000 + rng() % 150000);
            }
            fill(a, d, o, l, e, h);
        }
        t.commit();
        // Closed before the copy, so that the pristine file is taken from a finished table with no
        // handle on it.
        t.close();
        fs::copy_file(x.table, x.pristine);
        DbfTable::create(x.dir / "ART_REFL.DBF",
                         {{"ART", 'C', 28, 0}, {"RL_KR", 'C', 1, 0}, {"ARTK_K", 'C', 4, 0}});
        DbfTable list;
        list.open(x.dir / "ART_REFL.DBF", {false, false, "DBFCDX"});
        for (int i = 0; i < kSpecies; ++i) {
            list.append();
            // Multiples of 3 get a blank category, 134 of the 400 species, and the other 266 get
            // "3", so the update meets both cases.
            list.put(1, Usual(std::string(i % 3 ? "3" : " ")));
            // Has to match the codes written by fill, A0 to A399. The longest just fills the four
            // characters of ARTK_K, so 1000 species is the limit for this form.
            list.put(2, Usual("A" + std::to_string(i)));
        }
        list.commit();
        return x;
    }();
    return s;
}

kv::BulkIo quiet_io() {
    kv::BulkIo io;
    // Answers 1 to every message box, so a run never waits for a user.
    io.box = [](const std::string&, const std::string&, unsigned) -> unsigned { return 1; };
    return io;
}

// The table is not restored between iterations, since the categories are cleared and filled again
// each time. It is registered ahead of the duplicate removal and so normally works on the table
// before records are moved out.
void BM_RedListUpdate(benchmark::State& state) {
    const Set& s = bench_set();
    for (auto _ : state)
        if (!kv::update_red_list(s.dir, "L", s.table, quiet_io())) state.SkipWithError("red-list update failed");
}
BENCHMARK(BM_RedListUpdate)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void BM_DuplicateRemoval(benchmark::State& state) {
    const Set& s = bench_set();
    for (auto _ : state) {
        state.PauseTiming();
        // Without a fresh copy the second iteration would find the duplicates already gone and
        // miss the expected 1000. The copying is kept out of the time.
        fs::copy_file(s.pristine, s.table, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        if (kv::remove_duplicates(s.dir, "L", s.table, quiet_io()) != kRecords / 100)
            state.SkipWithError("duplicate removal failed");
    }
}
BENCHMARK(BM_DuplicateRemoval)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
