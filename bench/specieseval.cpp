// The distribution map of one species and its grid-square evaluation, from
// the button to the painted map: 10 000 finds of one species, on a list map
// whose finds go through the strip conversion (finds kept in the 4th strip,
// the map in the 3rd), on a map sheet (the finds of its eastings through the
// order GK_R), and the grid squares of the same finds with their index
// present. The notice and the result table DBCTABEL.DBF are part of each run.
// Target: under 0.5 s for each distribution map.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "core/globals.h"
#include "core/inifile.h"
#include "data/dbmelvos.h"
#include "data/tables/dblegende.h"
#include "geo/funquadr.h"
#include "maps/dlgdbcaus.h"
#include "maps/optiondialogs.h"
#include "platform/geodll/trans.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "benchmain.h"
#include "mapfolder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFinds = 10000;
// Sheet 1626 of the demo map set (3rd strip), metres.
constexpr double kWest = 3565100, kEast = 3575800, kSouth = 6019300, kNorth = 6030300;

void write_text(const fs::path& file, const char* text) {
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

// Finds of "Erdk" spread over the sheet; strip 4 keeps them in the 4th strip.
void make_finds(const std::string& name, int strip) {
    auto finds = std::make_shared<kv::DBMELVOS>();
    finds->INIT(kv::Usual(name));
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> east(kWest, kEast), north(kSouth, kNorth);
    for (int i = 0; i < kFinds; ++i) {
        const double r = std::floor(east(rng)), h = std::floor(north(rng));
        double x = r, y = h;
        if (strip != 3) kv::trans(r, h, 2, 0, 0, &x, &y, 2, 0, 0, static_cast<std::uint16_t>(strip));
        finds->APPEND();
        finds->ART(kv::Usual("Erdk"));
        finds->GK_R(kv::Usual(std::floor(x)));
        finds->GK_H(kv::Usual(std::floor(y)));
        finds->ANZAHL(kv::Usual(static_cast<double>(1 + rng() % 100)));
        finds->DATUM(kv::Usual("12.05.2019"));
        finds->QUADR(kv::Usual(kv::QUA_STRING(r, h).substr(0, 7)));
        finds->COMMIT();
    }
    finds->CLOSE();
}

const fs::path& data_dir() {
    static const fs::path dir = [] {
        const fs::path d = kvbench::make_map_folder("eval", "KIEL.BMP", 600, 500);
        write_text(d / "DBCAUSW.INF", "[Karten]\r\nKiel=KARTEN\\KIEL.BMP\r\n"
                                      "[Kiel]\r\nDimension=600,500\r\nCalib=1,1,3555000,6045000,600,500,3614900,5995100\r\n"
                                      "OriMeridian=FALSE\r\nLandscape=TRUE\r\n");
        kv::SETGLOBAL("OINIKART", kv::Usual(kv::ObjectPtr(std::make_shared<kv::INIFILE>((d / "DBCAUSW.INF").string()))));
        setenv("KORVAN_BOXLOG", (d / "boxes.log").c_str(), 1);
        kvbench::make_count_legend();
        make_finds("BENCH_AV", 3);
        make_finds("BENCH4AV", 4);
        return d;
    }();
    return dir;
}

std::shared_ptr<kv::DLGDBCAUS> window(const std::string& file) {
    data_dir();
    auto w = kv::DLGDBCAUS::create(nullptr, file, "L");
    w->CLEGENDE("Standard");
    w->SLEART()->TEXTVALUE("Erdk");
    kv::DIALOGWINDOW::set_modal_hook([](kv::DIALOGWINDOW& d) {
        if (auto* l = dynamic_cast<kv::DLGLISTKARTE*>(&d)) {
            l->LSTKARTE()->CURRENTITEMNO(1);
            l->PSHOK_CONTROL()->click();
        }
        if (auto* m = dynamic_cast<kv::DLGAUSMOD*>(&d)) {
            m->RDBANZAHL()->button()->click();
            m->PSHOK_CONTROL()->click();
        }
        if (auto* q = dynamic_cast<kv::DLGAUSQUADR*>(&d)) {
            q->RDBMTB()->button()->click();
            q->PSHOK_CONTROL()->click();
        }
    });
    return w;
}

// One run of a button and the map painted afterwards.
template <typename Run>
void painted(benchmark::State& state, kv::DLGDBCAUS& w, Run run) {
    long symbols = 0;
    for (auto _ : state) {
        run();
        const QImage img = w.cad()->grab_picture();
        benchmark::DoNotOptimize(img.constBits());
        symbols = w.cad()->shown_symbols();
    }
    state.counters["symbols"] = static_cast<double>(symbols);
}

void BM_DistributionListMapWithStripConversion(benchmark::State& state) {
    auto w = window("BENCH4AV");
    w->PSHLDKARTE();
    painted(state, *w, [&] { w->PSHFUNDPKT(); });
    w->ENDDIALOG();
}
BENCHMARK(BM_DistributionListMapWithStripConversion)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_DistributionSheet(benchmark::State& state) {
    auto w = window("BENCH_AV");
    // A sheet's key, picture size and calibration as the sheet button leaves
    // them (the size taken over from the list map: this data has no sheet table).
    w->PSHLDKARTE();
    w->current_map("1626");
    w->cad()->devcalibrate(1, 1, kWest, kNorth, 600, 500, kEast, kSouth);
    painted(state, *w, [&] { w->PSHFUNDPKT(); });
    w->ENDDIALOG();
}
BENCHMARK(BM_DistributionSheet)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_GridSquaresWithIndexPresent(benchmark::State& state) {
    auto w = window("BENCH_AV");
    w->PSHLDKARTE();
    // The first run builds the work index; the measured ones reuse it.
    w->PSHQUADRAUSW();
    painted(state, *w, [&] { w->PSHQUADRAUSW(); });
    w->ENDDIALOG();
}
BENCHMARK(BM_GridSquaresWithIndexPresent)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return kvbench::run_in_app<QApplication>(argc, argv, [] { return data_dir(); },
                                             [] { kv::DIALOGWINDOW::set_modal_hook(nullptr); });
}
