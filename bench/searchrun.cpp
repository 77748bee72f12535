// The complex search's run on a 100 000-record find set, the result set
// replaced each time (companion pass included):
//   art:      an exact species (scope on ART)
//   quadrant: a grid-square prefix (scope on QUA_LOKAL)
//   ortlokal: a wildcard on ORTLOKAL only (natural order, every record tested)
//   window:   a coordinate window (easting band on GK_R)
//   all criteria: every criterion tested on every record, walked along ART
// Reported: seconds per run and records visited per second.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <filesystem>
#include <unistd.h>

#include "core/globals.h"
#include "data/dbmelvos.h"
#include "data/tables/dbadressdbf.h"
#include "findtable.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "search/datensuche.h"
#include "search/searchrun.h"
#include "benchmain.h"

namespace fs = std::filesystem;
using kv::Usual;

namespace {

struct Set {
    fs::path dir;
    std::string data_dir, art;
};

const Set& bench_set() {
    static Set s = [] {
        Set x;
        x.dir = fs::temp_directory_path() / ("kv_bench_search_" + std::to_string(::getpid()));
        fs::create_directories(x.dir / "DATEN");
        fs::create_directories(x.dir / "INDEX");
        x.data_dir = kv::program_path(x.dir);
        kv::SETGLOBAL("DATENPATH", Usual(x.data_dir));
        kv::SETGLOBAL("OPENPATH", Usual(x.data_dir + "\\DATEN\\"));
        kv::runtime().default_dir = x.data_dir + "\\";
        kv::set_error_handler([](const kv::ErrorPtr&) { return Usual(false); });
        x.art = benchdata::make_find_table(x.dir / "DATEN" / "LBENCHAV.DBF").front();
        kv::DBCREATE((x.dir / "DATEN" / "LBENCHAD.DBF").string(), kv::DBADRESSDBF::layout(), "DBFCDX");
        kv::DBCREATE((x.dir / "DATEN" / "LBENCHLI.DBF").string(), kv::DBLITERATUR::layout(), "DBFCDX");
        // The set is open in the entry form, its index files built.
        kv::DBMELVOS finds;
        finds.INIT(Usual("LBENCHAV.DBF"));
        finds.INDEXSERVER();
        finds.CLOSE();
        return x;
    }();
    return s;
}

void run(benchmark::State& state, const std::vector<std::pair<const char*, Usual>>& set, bool window) {
    const Set& s = bench_set();
    long visited = 0, hits = 0;
    for (auto _ : state) {
        kv::ObjectPtr criteria = kv::make_search_criteria();
        for (const auto& [name, value] : set) kv::ivar_put(*criteria, name, value);
        if (window) {
            kv::ivar_put(*criteria, "NLOGK_R", Usual(3450000.0));
            kv::ivar_put(*criteria, "NLOGK_H", Usual(5800000.0));
            kv::ivar_put(*criteria, "NRUGK_R", Usual(3460000.0));
            kv::ivar_put(*criteria, "NRUGK_H", Usual(5600000.0));
        }
        kv::SearchRunIo io;
        io.box = [](const std::string&, const std::string&, unsigned) { return 7u; };
        io.cancel = [&](long n) {
            ++visited;
            (void)n;
            return false;
        };
        const kv::SearchRunSource source{s.data_dir + "\\DATEN\\LBENCHAV.DBF", "LBENCHNK.DBF", "LBENCH"};
        const kv::SearchRunResult r =
            kv::run_search("L", s.data_dir, source, s.data_dir + "\\DATEN\\LERGEBAV.DBF", *criteria, window, io);
        hits += r.hits;
    }
    state.counters["records_per_second"] = benchmark::Counter(double(visited), benchmark::Counter::kIsRate);
    state.counters["records_per_run"] = benchmark::Counter(double(visited), benchmark::Counter::kAvgIterations);
    state.counters["hits_per_run"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
}

void BM_SearchArt(benchmark::State& state) { run(state, {{"ART", Usual(bench_set().art)}}, false); }
void BM_SearchQuadrant(benchmark::State& state) { run(state, {{"QUADR", Usual("35*")}}, false); }
void BM_SearchOrtlokal(benchmark::State& state) { run(state, {{"ORTLOKAL", Usual("A*B*")}}, false); }
void BM_SearchWindow(benchmark::State& state) { run(state, {}, true); }
// Every criterion tested on every record: each text negated against a text no
// record holds, each number above -1, a date range around all dates, and the
// wildcard on ORTLOKAL that leaves the hits; the walk follows ART unscoped.
void BM_SearchAllCriteria(benchmark::State& state) {
    std::vector<std::pair<const char*, Usual>> set;
    for (const kv::TextCriterion& t : kv::text_criteria()) {
        if (std::string(t.field) == "ORTLOKAL") continue;
        set.emplace_back(t.field, Usual("#"));
        set.emplace_back(t.negation, Usual(true));
    }
    for (const kv::NumCriterion& n : kv::number_criteria()) {
        set.emplace_back(n.field, Usual(-1.0));
        set.emplace_back(n.op, Usual(">"));
    }
    set.emplace_back("SLEDATUMVON", Usual("01.01.1900"));
    set.emplace_back("SLEDATUMBIS", Usual("31.12.2099"));
    set.emplace_back("ORTLOKAL", Usual("A*B*"));
    run(state, set, false);
}

} // namespace

BENCHMARK(BM_SearchArt)->Unit(benchmark::kSecond)->Iterations(30);
BENCHMARK(BM_SearchQuadrant)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_SearchOrtlokal)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SearchWindow)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_SearchAllCriteria)->Unit(benchmark::kSecond)->Iterations(1);

// The index build of the setup runs under its feedback dialog.
int main(int argc, char** argv) {
    return kvbench::run_in_app<QApplication>(argc, argv, [] { return bench_set().dir; });
}
