// One printed map per species: a find file of 10 000 finds of 50 species,
// printed to PDF files on a list map (order ART) and on a map sheet (the
// sheet's order built in the run). A user waits for the whole run: target
// under 10 s for the 50 maps, that is under 200 ms per map.
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "core/globals.h"
#include "core/inifile.h"
#include "data/dbartref.h"
#include "data/dbmelvos.h"
#include "data/tables/dblegende.h"
#include "geo/funquadr.h"
#include "maps/dlgdbcaus.h"
#include "maps/optiondialogs.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "benchmain.h"
#include "mapfolder.h"

namespace fs = std::filesystem;

namespace {

// Each find draws its species at random, so a species has about 10 000 / 50 = 200 finds, not
// exactly that many.
constexpr int kFinds = 10000, kSpecies = 50;
// Sheet 1626 of the demo map set, metres.
constexpr double kWest = 3565100, kEast = 3575800, kSouth = 6019300, kNorth = 6030300;

// Counts through the last-but-one letter first: 0 gives "SAax", 25 "SAzx", 26 "SBax" and 49
// "SBxx". Codes stay distinct and within letters up to i = 675.
std::string code_of(int i) { return "S" + std::string(1, static_cast<char>('A' + i / 26)) + std::string(1, static_cast<char>('a' + i % 26)) + "x"; }

// The folder, tables and process-wide settings are made on the first call, inside the static's
// initialiser; later calls only return the path.
const fs::path& data_dir() {
    static const fs::path dir = [] {
        const fs::path d = kvbench::make_map_folder("species", "LISTE.BMP", 1000, 800);
        std::FILE* f = std::fopen((d / "DBCAUSW.INF").c_str(), "wb");
        // The list map's calibrated area encloses the sheet's bounds above, so the same finds fall
        // on both maps. Dimension repeats the picture size given to make_map_folder.
        std::fputs("[Karten]\r\nListe=KARTEN\\LISTE.BMP\r\n"
                   "[Liste]\r\nDimension=1000,800\r\nCalib=1,1,3555000,6045000,1000,800,3614900,5995100\r\n"
                   "OriMeridian=TRUE\r\nLandscape=TRUE\r\n"
                   "Print_A4=30,40,420,800,3555000,6045000,3614900,5995100,1\r\nLegPos_A4=0,0\r\n"
                   "[MTB]\r\nPrint_A4=30,40,620,555,0,0,0,0,1\r\nLegPos=0,0\r\n",
                   f);
        // Closing flushes the buffered text to disk before INIFILE is given the path.
        std::fclose(f);
        kv::SETGLOBAL("OINIKART", kv::Usual(kv::ObjectPtr(std::make_shared<kv::INIFILE>((d / "DBCAUSW.INF").string()))));
        setenv("KORVAN_BOXLOG", (d / "boxes.log").c_str(), 1);
        setenv("KORVAN_PRINTPDF", (d / "karte.pdf").c_str(), 1);

        auto species = std::make_shared<kv::DBARTREF>();
        species->INIT(kv::Usual("ART_REFL.DBF"));
        for (int i = 0; i < kSpecies; ++i) {
            species->APPEND();
            // This code is the link to the finds: they carry the same code_of string in their ART,
            // while ART in this table holds the readable name.
            species->ARTK_K(kv::Usual(code_of(i)));
            species->ART(kv::Usual("Art " + std::to_string(i)));
            species->GATTUNG(kv::Usual("Genus"));
            species->SPECIES(kv::Usual("species" + std::to_string(i)));
            species->COMMIT();
        }
        species->CLOSE();
        kvbench::make_count_legend();
        auto finds = std::make_shared<kv::DBMELVOS>();
        finds->INIT(kv::Usual("BENCH_AV"));
        // The fixed seed gives the same finds on every start, so timings of separate runs compare.
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> east(kWest, kEast), north(kSouth, kNorth);
        for (int i = 0; i < kFinds; ++i) {
            const double r = std::floor(east(rng)), h = std::floor(north(rng));
            finds->APPEND();
            finds->ART(kv::Usual(code_of(static_cast<int>(rng() % kSpecies))));
            finds->GK_R(kv::Usual(r));
            finds->GK_H(kv::Usual(h));
            finds->ANZAHL(kv::Usual(static_cast<double>(1 + rng() % 100)));
            finds->QUADR(kv::Usual(kv::QUA_STRING(r, h).substr(0, 7)));
            finds->COMMIT();
        }
        finds->CLOSE();
        return d;
    }();
    return dir;
}

// Calls data_dir() first because the dialog is created on the BENCH_AV table written there.
std::shared_ptr<kv::DLGDBCAUS> window() {
    data_dir();
    auto w = kv::DLGDBCAUS::create(nullptr, "BENCH_AV", "L");
    w->CLEGENDE("Standard");
    // Stands in for the user: a dialog of one of these three classes is filled in and confirmed by
    // its own branch, any other is left alone. The hook is static, so each call replaces the one
    // before.
    kv::DIALOGWINDOW::set_modal_hook([](kv::DIALOGWINDOW& d) {
        if (auto* l = dynamic_cast<kv::DLGLISTKARTE*>(&d)) {
            l->LSTKARTE()->CURRENTITEMNO(1);
            l->PSHOK_CONTROL()->click();
        }
        if (auto* f = dynamic_cast<kv::DLGKARTFORMAT*>(&d)) {
            f->SLEUEBER()->TEXTVALUE("Artenkarten");
            f->PSHOK_CONTROL()->click();
        }
        if (auto* s = dynamic_cast<kv::DLGSYMFARBE*>(&d)) s->PSHOK_CONTROL()->click();
    });
    return w;
}

using Clock = std::chrono::steady_clock;

// `spent` is the sum over all iterations: 20 s in 2 runs gives 20 000 / 2 / 50 = 200 ms per map.
void report(benchmark::State& state, Clock::duration spent) {
    const double runs = static_cast<double>(state.iterations());
    state.counters["maps"] = kSpecies;
    state.counters["per_map_ms"] = std::chrono::duration<double, std::milli>(spent).count() / runs / kSpecies;
}

void BM_SpeciesMapsListMap(benchmark::State& state) {
    auto w = window();
    // The map is loaded before the loop, so its cost stays out of the measured time.
    w->PSHLDKARTE();
    Clock::duration spent{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        w->PSHKARTGESDATEI();
        spent += Clock::now() - t0;
    }
    report(state, spent);
    w->ENDDIALOG();
}
BENCHMARK(BM_SpeciesMapsListMap)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_SpeciesMapsSheetWithIndexBuild(benchmark::State& state) {
    auto w = window();
    // The sheet's picture and calibration as the sheet button leaves them.
    w->current_map("1626");
    // The picture size must agree with the far corner given to devcalibrate next, 400 by 380 in
    // both.
    w->cad()->devdisplayxy(400, 380);
    w->cad()->devcalibrate(1, 1, kWest, kNorth, 400, 380, kEast, kSouth);
    const std::string index = (data_dir() / "INDEX" / "Kartausw.cdx").string();
    Clock::duration spent{};
    for (auto _ : state) {
        // Deleting the index makes every iteration build it again. The pause keeps the deletion
        // out of the benchmark's time, and t0 is taken after it, so per_map_ms leaves it out too.
        state.PauseTiming();
        fs::remove(kv::resolve_path(index));
        state.ResumeTiming();
        const auto t0 = Clock::now();
        w->PSHKARTGESDATEI();
        spent += Clock::now() - t0;
    }
    report(state, spent);
    w->ENDDIALOG();
}
BENCHMARK(BM_SpeciesMapsSheetWithIndexBuild)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The second callable clears the dialog hook that window() leaves installed after the
    // benchmarks.
    return kvbench::run_in_app<QApplication>(argc, argv, [] { return data_dir(); },
                                             [] { kv::DIALOGWINDOW::set_modal_hook(nullptr); });
}
