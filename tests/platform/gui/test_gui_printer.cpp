// The printer writes a PDF file when the environment names one, or where
// the print dialog (its seams here) chose.
#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdlib>
#include <regex>

#include "platform/gui/drawing.h"
#include "platform/gui/printer.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "support/tempdir.h"

using namespace kv;

TEST(GuiPrinter, TextLandsWhereItWasPrinted) {
    kvtest::TempDir dir;
    auto pdf = dir / "seite.pdf";
    setenv("KORVAN_PRINTPDF", pdf.c_str(), 1);
    PRINTER printer("Fehlerprotokoll");
    unsetenv("KORVAN_PRINTPDF");
    ASSERT_TRUE(printer.ISVALID());
    EXPECT_EQ(printer.pdf_file(), pdf.string());
    BOUNDINGBOX area;
    DIMENSION size;
    int pages = 0;
    printer.set_page_callback([&](PRINTER& p, int page) {
        pages = page;
        area = p.CANVASAREA();
        p.FONT(std::make_shared<FONT>(0, 12));
        size = p.SIZETEXT("Systemprotokoll");
        // 20 mm from the left edge, 30 mm below the top edge (y counts upwards).
        p.TEXTPRINT("Systemprotokoll", {200, area.height() - 300});
        p.TEXTPRINT(page == 1 ? "Seite eins" : "Seite zwei", {200, 1000});
        return page < 2;
    });
    ASSERT_TRUE(printer.START());
    EXPECT_EQ(pages, 2);
    EXPECT_NEAR(area.height(), 2970, 2); // A4 without margins
    EXPECT_GT(size.width, size.height);

    auto text = kvtest::run("pdftotext -f 1 -l 1 -bbox '" + pdf.string() + "' -");
    ASSERT_EQ(text.exit_code, 0);
    std::smatch m;
    std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">Systemprotokoll</word>)re");
    ASSERT_TRUE(std::regex_search(text.out, m, word)) << text.out;
    const double mm = 72.0 / 25.4;
    EXPECT_NEAR(std::stod(m[1]), 20 * mm, 1.5);
    // The top of the text box is 30 mm from the top (font ascent may add a little air).
    EXPECT_NEAR(std::stod(m[2]), 30 * mm, 3.0);
    EXPECT_NE(kvtest::run("pdftotext -f 1 -l 1 '" + pdf.string() + "' -").out.find("Seite eins"), std::string::npos);
    EXPECT_NE(kvtest::run("pdftotext -f 2 -l 2 '" + pdf.string() + "' -").out.find("Seite zwei"), std::string::npos);
}

namespace {
int pdf_pages(const std::filesystem::path& pdf) {
    auto info = kvtest::run("pdfinfo '" + pdf.string() + "'");
    std::smatch m;
    std::regex pages(R"(Pages:\s+(\d+))");
    return std::regex_search(info.out, m, pages) ? std::stoi(m[1]) : -1;
}
} // namespace

// The page session numbers the jobs of a run; an aborted job writes nothing
// and gives its number back.
TEST(GuiPrinter, PageSessionNumbersJobsAndAbortWritesNothing) {
    kvtest::TempDir dir;
    auto pdf = dir / "karte.pdf";
    setenv("KORVAN_PRINTPDF", pdf.c_str(), 1);
    auto job = [&](int pages, bool abort) {
        PRINTER p("Karte");
        EXPECT_FALSE(p.NEWPAGE());
        EXPECT_TRUE(p.BEGIN());
        EXPECT_FALSE(p.BEGIN());
        for (int i = 1; i <= pages; ++i) {
            if (i > 1) { EXPECT_TRUE(p.NEWPAGE()); }
            EXPECT_EQ(p.page(), i);
            p.TEXTPRINT(i == 1 ? "Seite eins" : "Seite zwei", {200, 1000});
        }
        std::string file = p.pdf_file();
        if (abort) p.ABORT();
        else EXPECT_TRUE(p.END());
        EXPECT_FALSE(p.in_session());
        return file;
    };
    EXPECT_EQ(job(2, false), pdf.string());
    EXPECT_EQ(job(1, true), (dir / "karte-2.pdf").string());
    EXPECT_EQ(job(1, false), (dir / "karte-2.pdf").string());
    {
        // Destroyed with its session open: aborted.
        PRINTER p("Karte");
        ASSERT_TRUE(p.BEGIN());
        p.TEXTPRINT("weg", {200, 1000});
    }
    EXPECT_EQ(job(1, false), (dir / "karte-3.pdf").string());
    unsetenv("KORVAN_PRINTPDF");

    EXPECT_EQ(pdf_pages(pdf), 2);
    auto text = kvtest::run("pdftotext '" + pdf.string() + "' -").out;
    EXPECT_LT(text.find("Seite eins"), text.find("Seite zwei"));
    EXPECT_EQ(text.find("Seite zwei"), text.rfind("Seite zwei")) << text;
    EXPECT_EQ(pdf_pages(dir / "karte-2.pdf"), 1);
    EXPECT_EQ(pdf_pages(dir / "karte-3.pdf"), 1);
    size_t files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 3u); // no temporary file left behind
}

// The print dialog's seam from the environment: each dialog takes the next entry.
TEST(GuiPrinter, PrintDialogAnswersFromTheEnvironmentInTurn) {
    kvtest::TempDir dir;
    setenv("KORVAN_PRINTPDF", (dir / "seite.pdf").c_str(), 1);
    setenv("KORVAN_PRINTANSWER", "Querformat,,Hochformat,weiter", 1);
    struct Case {
        bool offered_landscape, accepted, landscape;
    } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}, {true, true, true},
                 {false, false, false}};  // the list used up: cancelled
    for (const Case& c : cases) {
        const std::optional<PrintSetup> s = choose_print_setup(nullptr, "Karte", c.offered_landscape);
        ASSERT_EQ(s.has_value(), c.accepted);
        if (s) { EXPECT_EQ(s->landscape(), c.landscape); }
    }
    unsetenv("KORVAN_PRINTANSWER");
    // Without the list the seam accepts what is offered.
    const std::optional<PrintSetup> s = choose_print_setup(nullptr, "Karte", true);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->landscape());
    unsetenv("KORVAN_PRINTPDF");
}

// Jobs sharing the setup of one dialog number its PDF file; an aborted job gives its number back.
TEST(GuiPrinter, JobsOfOneChosenSetupNumberTheChosenFile) {
    kvtest::TempDir dir;
    setenv("KORVAN_PRINTPDF", (dir / "seam.pdf").c_str(), 1);
    set_print_answerer([&](PrintSetup& s) {
        s.landscape(true);
        s.choose_pdf((dir / "arten.pdf").string());
        return true;
    });
    const std::optional<PrintSetup> setup = choose_print_setup(nullptr, "Karte", false);
    set_print_answerer(nullptr);
    unsetenv("KORVAN_PRINTPDF");
    ASSERT_TRUE(setup);
    auto job = [&](bool abort) {
        PRINTER p("Karte");
        p.use(*setup);
        EXPECT_TRUE(p.qprinter()->pageLayout().orientation() == QPageLayout::Landscape);
        EXPECT_TRUE(p.BEGIN());
        p.TEXTPRINT("Art", {200, 1000});
        const std::string file = p.pdf_file();
        if (abort) p.ABORT();
        else EXPECT_TRUE(p.END());
        return file;
    };
    EXPECT_EQ(job(false), (dir / "arten.pdf").string());
    EXPECT_EQ(job(true), (dir / "arten-2.pdf").string());
    EXPECT_EQ(job(false), (dir / "arten-2.pdf").string());
    EXPECT_EQ(pdf_pages(dir / "arten.pdf"), 1);
    EXPECT_EQ(pdf_pages(dir / "arten-2.pdf"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "seam.pdf"));
}

// With no printer and no seam a job is a PDF named after it in the default
// folder, which the program names in its own notation.
TEST(GuiPrinter, WithoutAPrinterTheJobIsAPdfInTheDefaultFolder) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed";
    kvtest::TempDir dir;
    std::filesystem::create_directories(dir / "Daten");
    const std::string saved = runtime().default_dir;
    runtime().default_dir = program_path(dir / "Daten");
    PRINTER p("Karte");
    runtime().default_dir = saved;
    EXPECT_EQ(p.pdf_file(), (dir / "Daten" / "Karte.pdf").string());
    ASSERT_TRUE(p.BEGIN());
    EXPECT_TRUE(p.END());
    EXPECT_EQ(pdf_pages(dir / "Daten" / "Karte.pdf"), 1);
}
