// Report pages: a list report over 10 000 records (one line per record, a page
// footer "Seite N von M", so the pages are laid out twice) laid out and
// written as a PDF; pages per second are in the counters. The time to the
// first preview page is the layout plus drawing one page on the screen image.
// Two hostile fields: the widest text an expression may build (65 535
// characters, wrapped in its column) and one far beyond it, which ends the
// layout with its error. The worst legal report file: the quadrant sheet
// (STDREP14) with every name and text of the file at its bound, beside the
// sheet as it ships; time, pages and the process's peak memory.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/gui/printer.h"
#include "platform/report/reportfile.h"
#include "platform/report/reportpages.h"
#include "platform/report/rpreport.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbftable.h"
#include "benchmain.h"

namespace fs = std::filesystem;

namespace {

// A table of n records, record i (from 0) filled by `fill`.
void make_table(const fs::path& file, const kv::xbase::Layout& layout, int n,
                const std::function<void(kv::xbase::DbfTable&, int)>& fill) {
    kv::xbase::DbfTable::create(file, layout);
    kv::xbase::DbfTable t;
    kv::xbase::OpenOptions opt;
    opt.shared = false;
    t.open(file, opt);
    for (int i = 0; i < n; ++i) {
        t.append();
        fill(t, i);
    }
    t.commit();
    t.close();
}

long max_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The quadrant sheet's tables: 10 quadrants of finds and a species list of
// 200, so each quadrant's sheet runs over several pages; the sheet as it
// ships, and the worst legal file made of it: every font name (63
// characters, a face no machine has) and the sheet size (255) at their
// bounds, every text object's text and the variables' values as long as a
// text may be (the aliases and the variables' names are those the sheet is
// called with).
void make_quadrant_sheets(const fs::path& d) {
    make_table(d / "Q.DBF", {{"QUADR", 'C', 7, 0}}, 40, [](kv::xbase::DbfTable& t, int i) {
        t.put(0, kv::Usual("3" + std::to_string(900 + i % 10) + "-" + std::to_string(1 + i % 4)));
    });
    make_table(d / "S.DBF", {{"ART", 'C', 40, 0}, {"GATTUNG", 'C', 30, 0}, {"SPECIES", 'C', 30, 0}, {"RL_KR", 'C', 1, 0}},
               200, [](kv::xbase::DbfTable& t, int i) {
                   t.put(0, kv::Usual("Art " + std::to_string(i)));
                   t.put(1, kv::Usual("Gattung"));
                   t.put(2, kv::Usual("species" + std::to_string(i)));
                   t.put(3, kv::Usual(std::to_string(i % 4)));
               });
    std::ifstream in(fs::path(KV_REPORTS) / "STDREP14.RP1", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto def = kv::report::parse_report(bytes, nullptr);
    if (!def) return;
    std::ofstream(d / "q.RP1", std::ios::binary) << kv::report::report_bytes(*def);
    // The longest legal words: a text of 65 535 characters in words of ten.
    std::string words;
    while (words.size() + 10 <= kv::kMaxStringLength) words += "Wortfolge ";
    words.resize(kv::kMaxStringLength, 'x');
    const std::string font(63, 'F'), name(255, 'N');
    auto widen = [&](kv::report::Band& b) {
        for (kv::report::ReportObject& o : b.objects) {
            o.font.name = font;
            if (o.kind == kv::report::ObjectKind::Text) o.text = words;
        }
    };
    for (kv::report::Band* b : {&def->title, &def->page_header, &def->detail, &def->summary, &def->page_footer}) widen(*b);
    for (kv::report::Group& g : def->groups) {
        widen(g.header);
        widen(g.footer);
    }
    for (kv::report::Relation& r : def->relations) widen(r.band);
    def->page.size = name;
    // The heading goes into the page header with " - " after it.
    for (kv::report::Variable& v : def->variables) v.value = kv::Usual(words.substr(0, words.size() - 3));
    std::string reason;
    if (!kv::report::parse_report(kv::report::report_bytes(*def), &reason)) std::abort();   // it must stay legal
    std::ofstream(d / "worst.RP1", std::ios::binary) << kv::report::report_bytes(*def);
}

const fs::path& report_dir() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("kvbench-report-" + std::to_string(::getpid()));
        fs::create_directories(d);
        kv::set_error_handler([](const kv::ErrorPtr&) { return kv::Usual(false); });
        make_table(d / "L.DBF", {{"ORTSNAME", 'C', 35, 0}, {"REFNR", 'N', 7, 0}}, 10000, [](kv::xbase::DbfTable& t, int i) {
            t.put(0, kv::Usual("Fundort " + std::to_string(i + 1)));
            t.put(1, kv::Usual(static_cast<double>(i + 1)));
        });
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
        make_quadrant_sheets(d);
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

// The quadrant sheet laid out over its tables: as it ships (arg 0), and the
// worst legal file (arg 1). Run one alone for its peak memory.
void BM_QuadrantSheet(benchmark::State& state) {
    const fs::path dir = report_dir();
    const fs::path file = dir / (state.range(0) ? "worst.RP1" : "q.RP1");
    const kv::Array aliases{kv::Usual(kv::Array{kv::Usual("VBASISAV"), kv::Usual((dir / "Q").string())}),
                            kv::Usual(kv::Array{kv::Usual("ART_REF"), kv::Usual((dir / "S").string())})};
    std::size_t pages = 0;
    for (auto _ : state) {
        kv::RPREPORT report(nullptr, file.string(), kv::Usual(), kv::Usual(aliases));
        if (!report.ISVALID()) {
            state.SkipWithError("report not valid");
            break;
        }
        kv::report::ReportPages laid;
        std::string reason;
        if (!kv::report::lay_out(report, laid, &reason)) state.SkipWithError(reason.c_str());
        pages = laid.pages.size();
        report.CLOSE();
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["peak_rss_mb"] = static_cast<double>(max_rss_kb()) / 1024.0;
}
BENCHMARK(BM_QuadrantSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return kvbench::run_in_app<QGuiApplication>(argc, argv, [] { return report_dir(); }); }
