// The printed error report: page layout and the print button.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>

#include "core/dlgerror.h"
#include "platform/gui/messagebox.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

struct Printed {
    std::string text;
    kv::POINT at;
    std::shared_ptr<kv::FONT> font;
};

// A report printer that keeps what reaches the page.
class RecordingReport : public kv::RPTCLASS {
public:
    RecordingReport() : RPTCLASS("Fehlerprotokoll", nullptr, {}, {}) {}
    // Nothing is drawn. The font is taken at the moment of the call, so a test can tell which font
    // was current for each text.
    void TEXTPRINT(const std::string& text, kv::POINT p) override { printed.push_back({text, p, FONT()}); }
    std::vector<Printed> printed;
};

} // namespace

TEST(ErrorReport, MessageLinesAreBrokenAtEightyCharacters) {
    const std::string words = "Wort " + std::string(20, 'x') + " ";
    // Each group is 26 characters long, so seven of them give 182. The last blank within the first
    // 80 characters follows the third group, which leaves a line of 77 characters ending in 'x'; a
    // plain cut at 80 would end inside the next "Wort".
    std::string longline;
    while (longline.size() < 170) longline += words;
    const auto lines = kv::report_lines("Datum   : 01.01.2026\r\n\r\n" + longline + "\r\n" + std::string(90, 'y') + "\r\n");
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Datum   : 01.01.2026");
    EXPECT_EQ(lines[1], "");
    for (const auto& l : lines) EXPECT_LE(l.size(), 80u);
    EXPECT_EQ(lines[2].back(), 'x');          // broken at a blank
    // Ninety characters without a blank offer no place to break, so they are cut hard into 80 and
    // 10. The closing line end adds no empty line after them.
    EXPECT_EQ(lines[lines.size() - 2], std::string(80, 'y'));
    EXPECT_EQ(lines.back(), std::string(10, 'y'));
}

// Follows y down the page, where smaller values lie lower, and compares every recorded text with
// the position worked out from the line height.
TEST(ErrorReport, PageLayoutAndStackLinesThatFit) {
    RecordingReport p;
    const long h = 40;
    // Room for the heading and exactly three stack lines above the lowest y of 100.
    const long top = 1000;
    const std::string message = "Zeile eins\r\nZeile zwei\r\n";
    kv::Array stack;
    for (int i = 1; i <= 10; ++i) stack.emplace_back("ROUTINE" + std::to_string(i) + " (Zeile: " + std::to_string(i) + ")");
    const kv::PagePosition pos{top, 100, h, 2100};
    EXPECT_FALSE(kv::DRUCKERROR(p, stack, 1, pos, message));
    // A copy is needed because LISTENKOPF prints the heading again through the same printer
    // further down and would add to p.printed.
    const std::vector<Printed> all = p.printed;

    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(all[0].text, "Systemprotokoll");
    EXPECT_EQ(all[0].at, (kv::POINT{550, top}));
    EXPECT_EQ(all[0].font, p.TITELFONT());
    // 1000 - 120 - 80 puts the first message line at 800; the second follows 80 lower, at 720.
    long y = top - 3 * h - 80;
    EXPECT_EQ(all[1].text, "Zeile eins");
    EXPECT_EQ(all[1].at, (kv::POINT{200, y}));
    EXPECT_EQ(all[1].font, p.DATUMFONT());
    y -= h + 40;
    EXPECT_EQ(all[2].text, "Zeile zwei");
    EXPECT_EQ(all[2].at.y, y);
    // A double step leaves one line free between message and list title: 720 - 160 = 560.
    y -= 2 * (h + 40);
    EXPECT_EQ(all[3].text, "Protokoll: ");
    EXPECT_EQ(all[3].at, (kv::POINT{200, y}));
    y -= h + 40;
    EXPECT_EQ(all[4].text, std::string(70, '='));
    EXPECT_EQ(all[4].at.y, y);
    y -= h + 60;
    // The heading returns the y from which the list counts down, here 480 - 100 = 380. The stack
    // lines below are measured from this value.
    EXPECT_EQ(kv::LISTENKOPF(p, 1, pos, "Systemprotokoll", message), y);

    // The stack lines: one line height and 3 apart, only those above the lowest y.
    std::vector<Printed> list(all.begin() + 5, all.end());
    ASSERT_FALSE(list.empty());
    long expect_y = y;
    for (std::size_t i = 0; i < list.size(); ++i) {
        expect_y -= h + 3;
        EXPECT_EQ(list[i].text, stack[i].str());
        EXPECT_EQ(list[i].at, (kv::POINT{200, expect_y}));
        EXPECT_EQ(list[i].font, p.LISTFONT());
        EXPECT_GE(list[i].at.y - h, 100);
    }
    EXPECT_LT(list.size(), stack.size());
    // From 380 in steps of 43 the lines sit at 337, 294, 251, 208 and 165. The next would be at
    // 122, and 122 - 40 = 82 is under the limit of 100.
    EXPECT_LT(expect_y - (h + 3) - h, 100);   // the next line would not have fitted
}

TEST(ErrorReport, FontsOfTheReportPrinter) {
    RecordingReport p;
    EXPECT_TRUE(p.TITELFONT()->BOLD());
    EXPECT_TRUE(p.TITELFONT()->UNDERLINE());
    EXPECT_TRUE(p.COLFONT()->UNDERLINE());
    EXPECT_FALSE(p.LISTFONT()->UNDERLINE());
    EXPECT_EQ(p.page_number(), 1);
    p.DESTROY();
    // The getters still have to hand out the fonts after DESTROY, since the flag is read through
    // them.
    for (const auto& f : {p.TITELFONT(), p.DATUMFONT(), p.COLFONT(), p.LISTFONT()}) EXPECT_TRUE(f->destroyed());
}

TEST(ErrorReport, PrintButtonWritesTheReportAndKeepsTheDialogOpen) {
    kvtest::TempDir tmp;
    const fs::path pdf = tmp / "fehler.pdf";
    // Names the output file for the click below. It is process-wide, so it is removed again before
    // the first ASSERT can leave the test.
    setenv("KORVAN_PRINTPDF", pdf.c_str(), 1);
    auto d = std::make_shared<kv::DLGERROR>(nullptr, "Fehlermeldung: BEREICHSFEHLER\r\n",
                                        std::vector<std::string>{"A (Zeile: 1)"}, "Fehler");
    d->pshprint_button()->click();
    unsetenv("KORVAN_PRINTPDF");
    EXPECT_TRUE(d->is_open());
    // Printing is not an outcome: the choice stays 0 and the dialog goes on waiting for one of the
    // other buttons.
    EXPECT_EQ(d->CHOICE(), 0u);
    ASSERT_TRUE(fs::exists(pdf));
    // A PDF file starts with this signature, so the check covers more than the mere existence of a
    // file.
    EXPECT_EQ(kvtest::read_file(pdf).substr(0, 5), "%PDF-");
    // The widgets go later and still refer to the controls: keep the dialog until then.
    QObject::connect(d->HANDLE(), &QObject::destroyed, [keep = d] {});
    d->DESTROY();
}

TEST(ErrorReport, ReportLanguageLibraryIsOnlyRecorded) {
    EXPECT_FALSE(kv::SETRPLANGDLL(""));
    EXPECT_TRUE(kv::SETRPLANGDLL("RP2GER32.DLL"));
    EXPECT_EQ(kv::report_language_library(), "RP2GER32.DLL");
    EXPECT_EQ(kv::report_export_language_library(), "");
    EXPECT_FALSE(kv::SETRPLANGDLL(""));
    // The call that returned false has left the name recorded before it in place.
    EXPECT_EQ(kv::report_language_library(), "RP2GER32.DLL");
}
