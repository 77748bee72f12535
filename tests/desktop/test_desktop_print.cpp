// Printing at a desktop without a printer: a distribution map and a
// standard report go through the print dialog to the PDF file typed there.
#include <regex>

#include "desktoprun.h"

namespace fs = std::filesystem;

namespace {

class DesktopPrint : public DesktopRun {
protected:
    // What pdfinfo says of a file: its pages and the size of its first page in points.
    struct PdfInfo {
        int pages = -1;
        double width = 0, height = 0;
    };
    static PdfInfo pdf_info(const fs::path& pdf) {
        PdfInfo i;
        const std::string out = kvtest::run("pdfinfo " + kvtest::shell_quote(pdf) + " 2>&1").out;
        std::smatch m;
        if (std::regex_search(out, m, std::regex(R"(Pages:\s+(\d+))"))) i.pages = std::stoi(m[1]);
        if (std::regex_search(out, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"))) {
            i.width = std::stod(m[1]);
            i.height = std::stod(m[2]);
        }
        return i;
    }
    // The map evaluation of the bird set with the list map of Kiel shown; the
    // species picker that the empty species field offers on leaving takes the
    // first click. The map list, a window without owner, hands the keyboard
    // back to the evaluation window: a key right after it closed arrives.
    static std::string map_shown(const std::string& dialog_steps = {}) {
        return "menu FUNDPKTAUSW\n" + dialog_steps + "type VBASISAV.DBF\nkey Return\n" +
               "click PSHLDKARTE\nclick PSHABBRECHEN\nclick PSHLDKARTE\n"
               "select LSTKARTE Kiel und Kreis Pl\xC3\xB6n\nclick PSHOK\nkey Left\n";
    }
};

TEST_F(DesktopPrint, MapAndReportPrintToThePdfFileTypedInThePrintDialog) {
    set_group("V");
    const fs::path out = work() / "ausdruck";
    fs::create_directories(out);
    const fs::path map_pdf = out / "karte.pdf", report_pdf = out / "bericht.pdf";
    // The path typed over the one the dialog offers.
    const auto to_file = [](const fs::path& pdf) {
        return "snap\nfocus filename\nkey Ctrl+A\ntype " + pdf.string() + "\nkey Return\n";
    };
    const std::string script =
        map_shown("snap\n") + "click PSHGESKART\n" +
        to_file(map_pdf) + "click PSHOK\nclick PSHSCHLIESSEN\n" +
        "menu REPORTSTANDARD\nclick RDBSTAND13\nclick PSHOK\nsnap\ntype VBASISAV.DBF\nkey Return\n"
        "focus SLEUEBER\ntype Kartierung 2024\nclick PSHOK\nclick PSHPRINT\n" +
        to_file(report_pdf) + "click PSHCLOSE\nquit\nclick Ja\n";
    // Without a window manager: the program alone gives each window the keyboard.
    auto o = play(script, false);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps << o.boxes;
    EXPECT_EQ(o.boxes, "KORVAN - Wirbeltiere Version 2.1\tProgramm wirklich beenden\t292\n");
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    // The file dialogs start in DATEN, the print dialogs offer a PDF file in the data directory.
    const std::string daten = "combo \"lookInCombo\" \"" + (home() / "DATEN").string() + "\"";
    for (std::size_t i : {0u, 2u}) EXPECT_EQ(line_starting(b[i], "combo \"lookInCombo\" "), daten) << o.snaps;
    // The second print dialog offers the folder chosen in the first.
    const fs::path offered[] = {home(), out};
    for (std::size_t i : {1u, 3u}) {
        EXPECT_EQ(b[i][0], "window QPrintDialog \"Drucken\"") << o.snaps;
        EXPECT_EQ(line_starting(b[i], "combo \"printers\" "), "combo \"printers\" \"In PDF-Datei drucken\"");
        const std::string folder = "edit \"filename\" \"" + offered[i / 2].string() + "/";
        EXPECT_EQ(line_starting(b[i], "edit \"filename\" ").substr(0, folder.size()), folder) << o.snaps;
    }
    // The whole map on one landscape page, the recording form on portrait pages.
    const PdfInfo map = pdf_info(map_pdf), report = pdf_info(report_pdf);
    EXPECT_EQ(map.pages, 1);
    EXPECT_GT(map.width, map.height);
    EXPECT_GE(report.pages, 1);
    EXPECT_LT(report.width, report.height);
    // Nothing left beside them, nothing printed into the data directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
    for (const auto& e : fs::directory_iterator(home())) EXPECT_NE(e.path().extension(), ".pdf") << e.path();
}

// The whole map is landscape: portrait chosen in the dialog's properties is refused with the message.
TEST_F(DesktopPrint, PortraitChosenInThePrintDialogRefusesTheLandscapeMap) {
    set_group("V");
    auto o = play(map_shown() +
                      "click PSHGESKART\nclick Eigenschaften\nsnap\nclick Hochformat\nclick OK\nclick Drucken\n"
                      "snap\nclick OK\nclick PSHSCHLIESSEN\nquit\nclick Ja\n",
                  true);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps << o.boxes;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    // The dialog offers the map's orientation.
    EXPECT_EQ(line_starting(b[0], "button \"Querformat\""), "button \"Querformat\" pressed") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "button \"Hochformat\""), "button \"Hochformat\"");
    EXPECT_EQ(o.boxes, "Fundpunktauswertung\tSie m\xC3\xBCssen in der Druckervoreinstellung die Seitenausrichtung in "
                       "'Querformat' \xC3\xA4ndern!\t64\n"
                       "KORVAN - Wirbeltiere Version 2.1\tProgramm wirklich beenden\t292\n");
    EXPECT_FALSE(fs::exists(home() / "Karte.pdf"));
}

} // namespace
