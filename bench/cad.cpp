// Map control: a distribution map's symbols. 10 000 inserts of a block with
// one symbol character, devgrdisplay and one paint of a 1000 x 800 map in
// picture space. Target: well under the 0.5 s a whole distribution map may take.
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <random>

#include "platform/cad/dbcad.h"
#include "benchmain.h"

namespace {

void BM_InsertDisplayPaint(benchmark::State& state) {
    auto cad = std::make_shared<kv::DBCAD>(nullptr, 1, kv::POINT{0, 0}, kv::DIMENSION{1000, 800});
    cad->devdisplayxy(1000, 800);
    cad->devcalibrate(1, 1, 3500000, 6010000, 1001, 801, 3510000, 6002000);
    cad->devgrcreate("dbcauswe", 30);
    cad->devgrcmdlayerdef("0", 7, 1);
    cad->devgrcmdstyledef("font1", "Arial", 0, 0, 1);
    cad->devgrcmdstyleset("font1");
    cad->devgrcmdblock("b1");
    cad->devgrcmdecolorset(1);
    cad->devgrcmdtext("", 0, 0, "cm", 3, 1, 0, "X");
    cad->devgrcmdendblock();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> east(3500000, 3510000), north(6002000, 6010000);
    for (auto _ : state) {
        cad->devgrclear(0);
        for (int i = 0; i < 10000; ++i) cad->devgrcmdinsert("", "b1", east(rng), north(rng), 1, 1, 0);
        cad->devgrdisplay();
        QImage img = cad->grab_picture();
        benchmark::DoNotOptimize(img.constBits());
    }
    cad->DESTROY();
}
BENCHMARK(BM_InsertDisplayPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return kvbench::run_in_app<QApplication>(argc, argv); }
