// The browse grid over 100 000 find records (the find table's thirteen
// orders, opened shared through the find-record table server, order "ART"),
// on a grid of 1000 x 600 pixels with the columns of the point table layout:
//   (a) OpenToFirstPage: from opening the table to the first page painted
//   (b) PageDownMiddle: PAGEDOWN with its paint, median over 200 pages in the middle
//   (c) DownStart, DownEnd: _DOWN with its paint in scroll-window mode,
//       median over 1000 steps at the start and at the end of the order
//   (d) GoBottom: GOBOTTOM with its paint (median of 10)
//   (e) FullSkip: GOTOP, then the grid's SKIP(1) under a for-condition that
//       passes every record until it answers 0; the engine's own full skip
//       through the same order beside it ("engine_ms", "ratio")
// The figures are wall-clock times (manual timing), so "Time" is the figure;
// "cpu_ms" beside (b) and (c) is the median CPU time of the step and its paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <time.h>
#include <unistd.h>

#include "core/globals.h"
#include "findtable.h"
#include "forms/appdatawindow.h"
#include "grid/basetbrowse.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "benchmain.h"

namespace fs = std::filesystem;
using kv::Usual;
using kv::operator""_cp;

namespace {

using Clock = std::chrono::steady_clock;

const fs::path& bench_dir() {
    static const fs::path d = [] {
        fs::path x = fs::temp_directory_path() / ("kv_bench_grid_" + std::to_string(::getpid()));
        fs::create_directories(x / "DATEN");
        fs::create_directories(x / "INDEX");
        kv::SETGLOBAL("DATENPATH", Usual(kv::program_path(x)));
        kv::runtime().deleted_hidden = true;
        kv::runtime().exclusive = false;
        benchdata::make_find_table(x / "DATEN" / "VBENCHAV.DBF");
        // The first opening builds the thirteen orders.
        auto s = std::make_shared<kv::DBMELVOS>();
        s->INIT(Usual("VBENCHAV.DBF"));
        s->INDEXSERVER();
        s->CLOSE();
        return x;
    }();
    return d;
}

// The events until the grid has painted what it was asked and run its buffered calls.
// The number of settles that ran out of rounds (a figure then holds idle rounds).
long settle_capped = 0;
void settle(kv::BASETBROWSE& g) {
    for (int i = 0; i < 1000; ++i) {
        QApplication::processEvents();
        if (g.STABLE() && g.ACALLBUFFER.empty() && !g.has_update_region()) return;
    }
    ++settle_capped;
}

// The table opened, the grid built and shown with its first page.
struct Browse {
    std::shared_ptr<kv::DBMELVOS> server;
    std::shared_ptr<kv::APPDATAWINDOW> form;
    std::shared_ptr<kv::TBROWSECONTROL> grid;
    bool ok = false;
    std::string why = "grid not shown";

    Browse() {
        bench_dir();
        server = std::make_shared<kv::DBMELVOS>();
        if (!server->INIT(Usual("VBENCHAV.DBF"))) {
            why = "table not opened";
            return;
        }
        if (!server->SETORDER(Usual("ART"))) {
            why = "no order ART";
            return;
        }
        server->GOTOP();
        form = std::make_shared<kv::APPDATAWINDOW>();
        form->SIZE(kv::DIMENSION{1040, 680});
        if (QWidget* c = form->canvas()) c->setMinimumSize(1020, 620);
        grid = kv::make_grid<kv::TBROWSECONTROL>(form.get(), 100, kv::POINT{10, 10}, kv::DIMENSION{1000, 600});
        // The point table layout of the browse layouts file.
        grid->SETFIELDS(Usual("ART,DATUM,UHRZEIT,SCHU_GEB,ORTSNAME,ORTLOKAL,RL_KAT,GK_R,GK_H,QUADR,KREIS,TOLERANZ,"
                              "ANZAHL,MAENNL,WEIBL,ADULT,IMMAT,ANZSPEZ,VERH,BIOTOP,KOMMENT,BEOBACHT,LIT,HOEHE,"
                              "NACHWEIS,QUELLE,SPERR"));
        grid->SETHEADERS(Usual("Art,Datum,Uhrzeit,Schutzgebiet,Ortsname,Beobachtungsort,Rl-Kat,GK-R,GK-H,Quadrant,"
                               "Kreis,Toleranz,Anzahl,Männl.,Weibl.,Adult,Immat,Anzspez,Verhalten,Biotop,Kommentar,"
                               "Beobachter,Literatur,Höhe,Nachweis,Quelle,Sperrvermerk"_cp));
        grid->USE(Usual(server));
        grid->BUILDCOLUMNS();
        static const long widths[] = {4, 21, 7, 10, 20, 30, 4, 7, 7, 8, 4, 3, 6, 4, 4, 4, 4, 5, 5, 8, 20, 8, 6, 4, 6, 6, 6};
        for (std::size_t i = 0; i < std::size(widths); ++i)
            if (auto c = grid->GETCOLUMN(static_cast<long>(i + 1))) c->WIDTH(Usual(widths[i]));
        form->SHOW();
        grid->SHOW();
        settle(*grid);
        ok = grid->ROWCOUNT > 10;
        if (!ok) why = "grid shows " + std::to_string(grid->ROWCOUNT) + " rows";
    }
    ~Browse() {
        if (grid) grid->DESTROY();
        if (form) form->DESTROY();
        QApplication::processEvents();
    }
    // The server on the record at a place of the order, shown by the grid.
    void go_to_place(long place) {
        server->ORDERKEYGOTO(place);
        grid->GOTO(server->RECNO());
        settle(*grid);
    }
};

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The CPU time of this thread (the grid steps and paints here), in seconds.
double thread_cpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The median CPU time of the last median_of, in milliseconds: on a shared
// machine the wall time also holds the waits for a core.
double last_cpu_ms = 0;

// Each repetition of the step timed with the paint it causes; the median.
template <class Step>
double median_of(kv::BASETBROWSE& g, int times, Step step) {
    std::vector<double> t, cpu;
    t.reserve(std::size_t(times));
    cpu.reserve(std::size_t(times));
    for (int i = 0; i < times; ++i) {
        const double c0 = thread_cpu();
        const auto t0 = Clock::now();
        step();
        settle(g);
        t.push_back(seconds_since(t0));
        cpu.push_back(thread_cpu() - c0);
    }
    last_cpu_ms = median(cpu) * 1000.0;
    return median(t);
}

void BM_OpenToFirstPage(benchmark::State& state) {
    bench_dir();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto b = std::make_unique<Browse>();
        state.SetIterationTime(seconds_since(t0));
        if (!b->ok) state.SkipWithError(b->why.c_str());
        b.reset();
    }
}
BENCHMARK(BM_OpenToFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageDownMiddle(benchmark::State& state) {
    Browse b;
    if (!b.ok) return state.SkipWithError(b.why.c_str());
    for (auto _ : state) {
        b.go_to_place(benchdata::kRecords / 2 - 2000);
        state.SetIterationTime(median_of(*b.grid, 200, [&] { b.grid->PAGEDOWN(); }));
    }
    state.counters["rows"] = double(b.grid->ROWCOUNT);
    state.counters["cpu_ms"] = last_cpu_ms;
}
BENCHMARK(BM_PageDownMiddle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DownStart(benchmark::State& state) {
    Browse b;
    if (!b.ok) return state.SkipWithError(b.why.c_str());
    b.grid->LSCROLLWINDOW = true;
    for (auto _ : state) {
        b.go_to_place(1);
        state.SetIterationTime(median_of(*b.grid, 1000, [&] { b.grid->DOWN_(); }));
    }
    state.counters["capped"] = double(settle_capped);
    state.counters["cpu_ms"] = last_cpu_ms;
}
BENCHMARK(BM_DownStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DownEnd(benchmark::State& state) {
    Browse b;
    if (!b.ok) return state.SkipWithError(b.why.c_str());
    b.grid->LSCROLLWINDOW = true;
    for (auto _ : state) {
        b.go_to_place(benchdata::kRecords - 1100);
        state.SetIterationTime(median_of(*b.grid, 1000, [&] { b.grid->DOWN_(); }));
    }
    state.counters["cpu_ms"] = last_cpu_ms;
    if (b.grid->HITBOTTOM) state.SkipWithError("ran into the end");
}
BENCHMARK(BM_DownEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GoBottom(benchmark::State& state) {
    Browse b;
    if (!b.ok) return state.SkipWithError(b.why.c_str());
    for (auto _ : state) {
        std::vector<double> t;
        for (int i = 0; i < 10; ++i) {
            b.grid->GOTOP();
            settle(*b.grid);
            const auto t0 = Clock::now();
            b.grid->GOBOTTOM();
            settle(*b.grid);
            t.push_back(seconds_since(t0));
        }
        state.SetIterationTime(median(t));
    }
}
BENCHMARK(BM_GoBottom)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FullSkip(benchmark::State& state) {
    Browse b;
    if (!b.ok) return state.SkipWithError(b.why.c_str());
    b.grid->BROWSEFOR(Usual(kv::CodeBlock([](const kv::Array&) { return Usual(true); })));
    double engine = 0, own = 0;
    for (auto _ : state) {
        b.grid->GOTOP();
        settle(*b.grid);
        auto t0 = Clock::now();
        long n = 1;
        while (b.grid->SKIP(1) != 0) ++n;
        own = seconds_since(t0);
        state.SetIterationTime(own);
        if (n != benchdata::kRecords) state.SkipWithError("the grid's skip missed records");
        t0 = Clock::now();
        long m = 0;
        for (b.server->GOTOP(); !b.server->EOF_(); b.server->SKIP(1)) ++m;
        engine = seconds_since(t0);
        if (m != benchdata::kRecords) state.SkipWithError("the engine's skip missed records");
    }
    state.counters["engine_ms"] = engine * 1000.0;
    state.counters["ratio"] = engine > 0 ? own / engine : 0.0;
}
BENCHMARK(BM_FullSkip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) { return kvbench::run_in_app<QApplication>(argc, argv, [] { return bench_dir(); }); }
