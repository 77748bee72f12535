// Report pages: a list report over 10 000 records (one line per record, a page
// footer "Seite N von M", so the pages are laid out twice) laid out and
// written as a PDF; pages per second are in the counters. The time to the
// first preview page is the layout plus drawing one page on the screen image.
// Two hostile fields: the widest text an expression may build (65 535
// characters, wrapped in its column) and one far beyond it, which ends the
// layout with its error.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/gui/printer.h"
#include "platform/report/reportpages.h"
#include "platform/report/rpreport.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbftable.h"
#include "benchmain.h"

namespace fs = std::filesystem;

namespace {

const fs::path& report_dir() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("kvbench-report-" + std::to_string(::getpid()));
        fs::create_directories(d);
        kv::set_error_handler([](const kv::ErrorPtr&) { return kv::Usual(false); });
        kv::xbase::Layout layout{{"ORTSNAME", 'C', 35, 0}, {"REFNR", 'N', 7, 0}};
        kv::xbase::DbfTable::create(d / "L.DBF", layout);
        kv::xbase::DbfTable t;
        kv::xbase::OpenOptions opt;
        opt.shared = false;
        t.open(d / "L.DBF", opt);
        for (int i = 1; i <= 10000; ++i) {
            t.append();
            t.put(0, kv::Usual("Fundort " + std::to_string(i)));
            t.put(1, kv::Usual(static_cast<double>(i)));
        }
        t.commit();
        t.close();
        std::ofstream(d / "l.RP1") << R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "L"}],
 "bands": {"detail": {"height": 5, "objects": [{"type": "field", "expression": "ORTSNAME", "width": 80},
                                              {"type": "field", "expression": "REFNR", "x": 100, "width": 20, "align": "right"}]},
           "page_footer": {"height": 10, "objects": [{"type": "expression", "y": 3,
               "expression": "'Seite ' + LTRIM(STR(PAGENO())) + ' von ' + LTRIM(STR(PAGECOUNT()))"}]}}})J";
        // The widest field an expression may build, and one far beyond it.
        for (const auto& [file, expr] : {std::pair<const char*, const char*>{"wide.RP1", "PADR(ORTSNAME, 65535, 'x')"},
                                         {"huge.RP1", "PADR(ORTSNAME, 2000000000)"}})
            std::ofstream(d / file) << R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "L"}],
 "bands": {"detail": {"height": 5, "objects": [{"type": "field", "expression": ")J" << expr << R"J(", "width": 80}]}}})J";
        return d;
    }();
    return dir;
}

void BM_ReportToPdf(benchmark::State& state) {
    const fs::path dir = report_dir();
    std::size_t pages = 0;
    for (auto _ : state) {
        kv::RPREPORT report(nullptr, (dir / "l.RP1").string());
        kv::report::ReportPages laid;
        kv::report::lay_out(report, laid);
        report.CLOSE();
        kv::PRINTER printer("bench");
        printer.set_pdf_file((dir / "o.pdf").string());
        kv::report::print_pages(printer, laid);
        pages += laid.pages.size();
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond);

void BM_FirstPreviewPage(benchmark::State& state) {
    const fs::path dir = report_dir();
    for (auto _ : state) {
        kv::RPREPORT report(nullptr, (dir / "l.RP1").string());
        kv::report::ReportPages laid;
        kv::report::lay_out(report, laid);
        const double k = 96 / 25.4;
        QImage image(static_cast<int>(laid.paper_width * k), static_cast<int>(laid.paper_height * k), QImage::Format_RGB32);
        image.setDotsPerMeterX(static_cast<int>(k * 1000));
        image.setDotsPerMeterY(static_cast<int>(k * 1000));
        image.fill(Qt::white);
        QPainter p(&image);
        kv::report::draw_page(p, laid.pages.front(), k);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_FirstPreviewPage)->Unit(benchmark::kMillisecond);

// Four records whose field is 65 535 characters wide: wrapped in its column over many pages.
void BM_WidestFieldOfFourRecords(benchmark::State& state) {
    const fs::path dir = report_dir();
    std::size_t pages = 0;
    for (auto _ : state) {
        kv::RPREPORT report(nullptr, (dir / "wide.RP1").string());
        report.FILTEREXPRESSION("RECNO() <= 4");
        kv::report::ReportPages laid;
        kv::report::lay_out(report, laid);
        pages = laid.pages.size();
    }
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_WidestFieldOfFourRecords)->Unit(benchmark::kMillisecond);

// A field two billion characters wide: the layout ends with its error at the first record.
void BM_OversizedFieldEndsWithAnError(benchmark::State& state) {
    const fs::path dir = report_dir();
    for (auto _ : state) {
        kv::RPREPORT report(nullptr, (dir / "huge.RP1").string());
        kv::report::ReportPages laid;
        std::string reason;
        if (kv::report::lay_out(report, laid, &reason)) state.SkipWithError("laid out without an error");
    }
}
BENCHMARK(BM_OversizedFieldEndsWithAnError)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return kvbench::run_in_app<QGuiApplication>(argc, argv, [] { return report_dir(); }); }
