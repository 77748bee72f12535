// Map-sheet table: the sheet search for random points in a set of 10 000
// sheets (100 rows of 100, far more than a real map set). One soft seek on the
// south edge and a walk back over the sheets of that row, not a pass over the
// table. Each sheet walked over costs one record read of the shared table, so
// the time grows with the row length (50 on average here), not with the
// table. Target on one core: under 0.5 ms per search (a real set, with rows of
// about 20 sheets, well below that).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unistd.h>

#include "core/globals.h"
#include "data/tables/dbkarten.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbftable.h"

namespace fs = std::filesystem;

namespace {

constexpr int rows = 100, cols = 100, size = 1100;   // a sheet is 11 km square in 10-m units
constexpr long long west = 340000, south = 500000;

std::shared_ptr<kv::DBKARTEN> sheet_table() {
    static std::shared_ptr<kv::DBKARTEN> server = [] {
        const fs::path dir = fs::temp_directory_path() / ("kvbench-karten-" + std::to_string(::getpid()));
        fs::create_directories(dir / "INDEX");
        kv::set_error_handler([](const kv::ErrorPtr&) { return kv::Usual(false); });
        kv::runtime().default_dir = dir.string();
        kv::SETGLOBAL("DATENPATH", kv::Usual(dir.string()));
        const kv::MapSheetKey key = kv::map_sheet_key();
        const auto& fields = kv::map_sheet_fields();
        kv::xbase::Layout layout;
        for (const auto& f : fields) layout.push_back({f.field, 'C', f.width, 0});
        kv::xbase::DbfTable::create(dir / "BSKART01.DBF", layout);
        kv::xbase::DbfTable t;
        kv::xbase::OpenOptions opt;
        opt.shared = false;
        t.open(dir / "BSKART01.DBF", opt);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const long long w = west + c * size, s = south + r * size;
                // Rows tilt a little, as the sheets of a real set do.
                const long long tilt = c;
                const long long numbers[22] = {w, s + size + tilt, w + size, s + tilt, 1, 1, 400, 380, w, s, w, s + size,
                                               w + size, s, 1, 380, 1, 1, 400, 380, 400, 380};
                t.append();
                for (int i = 0; i < 22; ++i)
                    t.put(i, kv::Usual(*kv::stored_number(numbers[i], fields[static_cast<std::size_t>(i)].kind, key)));
                t.put(22, kv::Usual(*kv::stored_text(std::to_string(1000 + r * cols + c), 7, key)));
                t.commit();
            }
        t.close();
        auto s = std::make_shared<kv::DBKARTEN>();
        s->INIT(kv::Usual("BSKART01.DBF"));
        for (long i = 1; i <= 2; ++i)
            s->CREATEORDER(s->row_item(i, 3), s->row_item(i, 2), s->row_item(i, 4), s->row_item(i, 5), s->row_item(i, 6));
        s->INDEXCHECK();
        s->INDEXOPEN();
        return s;
    }();
    return server;
}

void BM_FindSheet(benchmark::State& state) {
    auto s = sheet_table();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> e(west + 10, west + cols * size - 10);
    std::uniform_real_distribution<double> n(south + 200, south + rows * size - 200);
    long found = 0;
    for (auto _ : state) {
        if (s->find_sheet(e(rng), n(rng))) ++found;
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FindSheet)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
