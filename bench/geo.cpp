// Grid squares and coordinate round trips, a million at a time.
#include <benchmark/benchmark.h>

#include "geo/funquadr.h"

namespace {

// 1000 columns by 1000 rows of the walk below; a larger number adds rows to the north only.
constexpr int calls = 1000000;

void QuaStringMillion(benchmark::State& state) {
    for (auto _ : state) {
        // Walk a 100 km square of strip 3 in 100 m steps.
        for (int i = 0; i < calls; ++i) {
            const double e = 3500000 + (i % 1000) * 100.0;
            // The integer division moves north one step after each 1000 calls: i = 123456 gives e
            // = 3545600 and n = 5912300.
            const double n = 5900000 + (i / 1000) * 100.0;
            benchmark::DoNotOptimize(kv::QUA_STRING(e, n));
        }
    }
    state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(QuaStringMillion)->Unit(benchmark::kMillisecond);

void GkGeoRoundTripMillion(benchmark::State& state) {
    for (auto _ : state) {
        double worst = 0;
        for (int i = 0; i < calls; ++i) {
            const double e = 3500000 + (i % 1000) * 100.0;
            const double n = 5900000 + (i / 1000) * 100.0;
            double lat = 0, lon = 0, e2 = 0, n2 = 0;
            kv::GK_GEO(e, n, lat, lon);
            kv::GEO_GK(lat, lon, e2, n2);
            // The squared distance is enough to find the largest deviation, so no root is taken.
            // An error of 0.01 m on both axes gives 0.0002.
            const double d = (e2 - e) * (e2 - e) + (n2 - n) * (n2 - n);
            if (d > worst) worst = d;
        }
        benchmark::DoNotOptimize(worst);
    }
    // One item is a whole round trip, so the rate counts pairs of conversions.
    state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(GkGeoRoundTripMillion)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
