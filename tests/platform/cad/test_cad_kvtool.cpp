// The map control driven by kvtool cad run: calibration, overlays drawn in
// picture space, and map printing to PDF.
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/tempdir.h"

namespace {

// Feeds command scripts to kvtool as a separate process and judges the control by what comes back:
// printed text, an exported PNG, or a PDF with its print log. CadRun supplies a working directory
// with two pictures of different colour, and its run method writes the script there and starts the
// tool in it, so scripts can name files without a path. Each script begins with kCalibrate,
// because the later steps work in map coordinates. The print test builds its own command line,
// since it has to set environment variables.
struct CadRun {
    kvtest::TempDir dir;
    CadRun() {
        QImage a(1000, 800, QImage::Format_RGB32);
        a.fill(QColor(200, 230, 200));
        a.save(QString::fromStdString((dir / "blatt.bmp").string()), "BMP");
        QImage b(1000, 800, QImage::Format_RGB32);
        b.fill(QColor(230, 230, 200));
        b.save(QString::fromStdString((dir / "ANDERS.BMP").string()), "BMP");
    }
    // The extra text goes behind the script name as further options. Error output is folded into
    // the normal output, so a test can check where an error falls among the results. A second call
    // overwrites s.txt.
    kvtest::RunResult run(const std::string& script, const std::string& extra = {}) {
        kvtest::write_file(dir / "s.txt", script);
        return kvtest::run("cd '" + dir.str() + "' && " + KV_KVTOOL + " cad run s.txt " + extra + " 2>&1");
    }
};

// Two picture points and their map coordinates fix the scale: 1000 columns cover 10000 metres and
// 800 rows cover 8000, so a pixel is 10 metres and northing falls as rows grow. Column 324, row
// 252 is thus 3500000 + 323 * 10 = 3503230 and 6010000 - 251 * 10 = 6007490.
const char* kCalibrate = "devdisplay \"blatt.bmp\"\n"
                         "devcalibrate 1 1 3500000 6010000 1001 801 3510000 6002000\n";

// The find-point symbol of the map dialogs.
const char* kBlock = "devgrcreate \"daten/dbcaufna\" 30\n"
                     "devgrcmdblock \"Krs30_1\"\n"
                     "devgrcmdelineset 2\n"
                     "devgrcmdecolorset 1\n"
                     "devgrcmdcircle \"\" 0 0 16\n"
                     "devgrcmdcircle \"\" 0 0 7\n"
                     "devgrcmdcircle \"\" 0 0 25\n"
                     "devgrcmdelineset 1\n"
                     "devgrcmdecolorset 7\n"
                     "devgrcmdcircle \"\" 0 0 35\n"
                     "devgrcmdendblock\n"
                     "devuse \"\"\n"
                     "devuse \"DATEN/DBCAUFNA\"\n";

} // namespace

TEST(CadRun, CalibrationSurvivesPicturesAndBadInput) {
    CadRun r;
    // The file on disk is ANDERS.BMP, so asking for anders.bmp also checks that case is ignored.
    // The bad calibration puts both points in column 5, which leaves no width to derive a scale
    // from; the earlier one must stay in force.
    auto out = r.run(std::string(kCalibrate) +
                     "devftor 324 252\n"
                     "devftor 1000 800\n"
                     "devdisplay \"anders.bmp\"\n"
                     "devftor 324 252\n"
                     "devcalibrate 5 5 1 1 5 9 2 2\n"
                     "devftor 324 252\n"
                     "devdisplay \"fehlt.bmp\"\n"
                     "devftor 1000 800\n"
                     "devdraw \"karte.wmf\" 0 0 0 0\n");
    // A refused step only prints its error line; the script goes on and the run still ends with 0.
    ASSERT_EQ(out.exit_code, 0) << out.out;
    EXPECT_EQ(out.out,
              "3503230.000 6007490.000\n"
              "3509990.000 6002010.000\n"
              "3503230.000 6007490.000\n"
              "error \"Die Kalibrierung der Karte ist ungültig.\"\n"
              "3503230.000 6007490.000\n"
              "error \"Die Karte fehlt.bmp kann nicht gelesen werden.\"\n"
              "3509990.000 6002010.000\n"
              "error \"Die Zeichnung karte.wmf kann nicht gelesen werden.\"\n");
}

TEST(CadRun, FindPointSymbolDrawnInPictureSpace) {
    // The clear runs after the insert and before the display, so it removes a symbol already
    // placed. The block is defined as Krs30_1 and inserted as KRS30_1, so its name must match
    // regardless of case.
    struct Case {
        const char* name;
        const char* before_display;
        const char* block;
        bool drawn;
    } cases[] = {
        {"inserted", "", "KRS30_1", true},
        {"cleared before display", "devgrclear 0\n", "KRS30_1", false},
        {"undefined block", "", "b9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CadRun r;
        auto png = (r.dir / "karte.png").string();
        auto out = r.run(std::string(kCalibrate) + kBlock + "devgrcmdinsert \"\" \"" + c.block +
                             "\" 3505000 6006000 2 2 0 \"\"\n" + c.before_display + "devgrdisplay\n",
                         "--png '" + png + "'");
        ASSERT_EQ(out.exit_code, 0) << out.out;
        QImage img(QString::fromStdString(png));
        ASSERT_EQ(img.size(), QSize(1000, 800));
        const QColor background(200, 230, 200);
        // Picture positions count from 1.
        auto at = [&](int col, int row) { return img.pixelColor(col - 1, row - 1); };
        // The insertion point falls on column 501, row 401. Five rows below it is still inside the
        // smallest circle, of radius 7 * 2 = 14 pixels, so background here means the circles are
        // outlines.
        EXPECT_EQ(at(501, 406), background);
        if (c.drawn) {
            // Radii in the block count picture pixels, not metres, and are multiplied by the
            // insert scale 2: 35 gives 70, hence column 571 and row 331, and 16 gives 32, hence
            // column 533.
            EXPECT_EQ(at(571, 401), QColor(Qt::black));
            EXPECT_EQ(at(533, 401), QColor(Qt::red));
            EXPECT_EQ(at(501, 331), QColor(Qt::black));
        } else {
            // ASSERT stops at the first wrong pixel; EXPECT could report up to 800000 of them.
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    ASSERT_EQ(img.pixelColor(x, y), background) << x << "," << y;
        }
    }
}

TEST(CadRun, PrintedPagesAndAbortedPrint) {
    for (bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "aborted" : "finished");
        CadRun r;
        auto pdf = r.dir / "o.pdf";
        auto log = r.dir / "druck.log";
        // The single deveject between the two texts makes two pages. Only the last step differs:
        // devsetdevice 0 finishes the print, devsetdeviceext 0 0 drops it.
        kvtest::write_file(r.dir / "s.txt", std::string(kCalibrate) +
                                                "devsetdeviceext 1 1\n"
                                                "devsetcoord 0\n"
                                                "devsay 100 45 \"Seite eins\"\n"
                                                "deveject\n"
                                                "devsay 100 45 \"Seite zwei\"\n" +
                                                (abort ? "devsetdeviceext 0 0\n" : "devsetdevice 0\n"));
        auto out = kvtest::run("cd '" + r.dir.str() + "' && KORVAN_PRINTPDF='" + pdf.string() + "' KORVAN_PRINTLOG='" +
                          log.string() + "' " + KV_KVTOOL + " cad run s.txt 2>&1");
        ASSERT_EQ(out.exit_code, 0) << out.out;
        // The log holds the print steps but not the two calibration lines, and an aborted print is
        // logged in full too.
        EXPECT_EQ(kvtest::read_file(log), std::string("devsetdeviceext 1 1\n"
                                                      "devsetcoord 0\n"
                                                      "devsay 100 45 \"Seite eins\"\n"
                                                      "deveject\n"
                                                      "devsay 100 45 \"Seite zwei\"\n") +
                                              (abort ? "devsetdeviceext 0 0\n" : "devsetdevice 0\n"));
        if (abort) {
            EXPECT_FALSE(std::filesystem::exists(pdf));
            continue;
        }
        auto info = kvtest::run("pdfinfo '" + pdf.string() + "'").out;
        // The newline in the pattern keeps a count such as 20 from matching.
        EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+2\n)"))) << info;
        auto text = kvtest::run("pdftotext '" + pdf.string() + "' -").out;
        auto one = text.find("Seite eins"), two = text.find("Seite zwei");
        // npos is the largest value of its type, so without these checks a missing second text
        // would pass the order test below.
        ASSERT_NE(one, std::string::npos) << text;
        ASSERT_NE(two, std::string::npos) << text;
        EXPECT_LT(one, two);
    }
}
