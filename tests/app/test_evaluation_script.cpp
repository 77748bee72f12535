// The map-evaluation window in scripted runs of the real program on the demo
// data: opened from the shell's command on a find file, the species check
// on leaving the species field, one window per program, its end.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "support/demosuite.h"
#include "support/inkbox.h"
#include "support/korvanrun.h"
#include "support/wmfwriter.h"

namespace fs = std::filesystem;

namespace {

class EvaluationScript : public kvtest::DemoSuite {
protected:
    struct Run {
        int exit_code = -1;
        std::string snaps, boxes;
        std::vector<std::vector<std::string>> blocks;
    };
    // Runs the script with the file dialog answered by the demo's amphibian find
    // file, in the amphibian group (its species list is the one checked).
    Run play(const std::string& script, const fs::path& find_file = data() / "DATEN" / "LBASISAV.DBF") {
        const kvtest::RunResult ini = kvtest::run(std::string("'") + KV_KVTOOL + "' ini set '" +
                                                  (data() / "KORVAN.INI").string() + "' Setup Artengruppe L 2>&1");
        EXPECT_EQ(ini.exit_code, 0) << ini.out;
        const kvtest::KorvanRun k = kvtest::run_korvan(data(), script, {{"KORVAN_FILEANSWER", find_file.string()}});
        // The blocks without the lines of the "mapftor" steps.
        std::string snaps;
        std::istringstream in(k.snaps);
        for (std::string l; std::getline(in, l);)
            if (l.rfind("mapftor ", 0) != 0) snaps += l + "\n";
        return Run{k.exit_code, k.snaps, k.boxes, kvtest::snap_blocks(snaps)};
    }
    static std::string line(const std::vector<std::string>& block, const std::string& start) {
        for (const auto& l : block)
            if (l.rfind(start, 0) == 0) return l;
        return {};
    }
    static std::string tool(const std::string& args) {
        return kvtest::run(kvtest::shell_quote(KV_KVTOOL) + " " + args + " 2>&1").out;
    }
    // The demo's amphibian finds with more rows (CSV, the demo's columns) in the run's copy.
    static void add_finds(const std::string& rows) {
        const fs::path demo = fs::path(KV_FIXTURES).parent_path().parent_path() / "demo" / "tables";
        const fs::path csv = folder() / "LBASISAV.csv", dbf = data() / "DATEN" / "LBASISAV.DBF";
        kvtest::write_file(csv, kvtest::read_file(demo / "LBASISAV.csv") + rows);
        for (const char* f : {"LBASISAV.DBF", "LBASISAV.FPT"}) fs::remove(data() / "DATEN" / f);
        fs::remove(data() / "INDEX" / "LBASISAV.CDX");
        const std::string made = tool("dbf make " + kvtest::shell_quote(demo / "layouts.csv") + " DATEN/LBASISAV.DBF " +
                                      kvtest::shell_quote(csv) + " " + kvtest::shell_quote(dbf));
        ASSERT_TRUE(fs::exists(dbf)) << made;
    }
    // The records of a table as kvtool lists them: the values of each, the record number left out.
    static std::vector<std::vector<std::string>> records(const fs::path& table) {
        std::vector<std::vector<std::string>> out;
        std::istringstream in(tool("dbf dump " + kvtest::shell_quote(table)));
        for (std::string l; std::getline(in, l);) {
            std::vector<std::string> values;
            for (std::size_t a = l.find('"'); a != std::string::npos;) {
                const std::size_t z = l.find("\" ", a + 1);
                values.push_back(l.substr(a + 1, (z == std::string::npos ? l.size() - 1 : z) - a - 1));
                a = z == std::string::npos ? z : z + 2;
            }
            out.push_back(values);
        }
        return out;
    }
    // The finds of one species whose point lies in the rectangle, in record order.
    static std::vector<std::vector<std::string>> finds_in(const std::string& art, double west, double north, double east,
                                                         double south) {
        std::vector<std::vector<std::string>> out;
        for (const auto& r : records(data() / "DATEN" / "LBASISAV.DBF")) {
            const double e = std::atof(r[8].c_str()), n = std::atof(r[9].c_str());
            if (r[0] == art && west <= e && e <= east && south <= n && n <= north) out.push_back(r);
        }
        return out;
    }
    // Whether a pixel within 3 px of the point answers the test.
    static bool near(const QImage& img, int x, int y, const std::function<bool(QColor)>& test) {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                if (img.valid(x + dx, y + dy) && test(img.pixelColor(x + dx, y + dy))) return true;
        return false;
    }
    static bool red(QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }
    static bool yellow(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() < 80; }
    // The species Erdk on the demo's list map of Kiel, the map grabbed before any evaluation.
    static std::string erdk_on_kiel(const fs::path& before) {
        return "menu FUNDPKTAUSW\n"
               "type Erdk\n"
               "key Tab\n"
               "click PSHLDKARTE\n"
               "select LSTKARTE Kiel und Kreis Pl\xC3\xB6n\n"
               "click PSHOK\n"
               "mapgrab " + before.string() + "\n";
    }
    // The result table kept (the window's end removes it).
    static std::string keep_result(const fs::path& result) {
        return "copy " + (data() / "DBCTABEL.DBF").string() + " " + result.string() + "\n" +
               "copy " + (data() / "DBCTABEL.FPT").string() + " " + fs::path(result).replace_extension(".FPT").string() + "\n";
    }
    // Then the distribution map in a mode.
    static std::string distribution_on_kiel(const std::string& mode_button, const fs::path& before, const fs::path& after,
                                            const fs::path& result) {
        return erdk_on_kiel(before) +
               "click PSHFUNDPKT\n"
               "click " + mode_button + "\n"
               "click PSHOK\n"
               "mapgrab " + after.string() + "\n"
               "mapftor 1 1\n"
               "mapftor 600 500\n" +
               keep_result(result) +
               "snap\n"
               "quit\n";
    }
    static long count_of(const std::string& children, const std::string& name) {
        long n = 0;
        for (std::size_t at = children.find(name); at != std::string::npos; at = children.find(name, at + 1)) ++n;
        return n;
    }
};

TEST_F(EvaluationScript, OpensOnTheOverviewWithTheFindIndexBuiltAndStaysSingle) {
    const fs::path index = data() / "INDEX" / "LBASISAV.CDX";
    fs::remove(index);
    auto r = play("menu FUNDPKTAUSW\n"
                  "snap\n"
                  "menu FUNDPKTAUSW\n"
                  "snap\n"
                  // A known species: leaving the field takes it without the picker.
                  "type Kamm\n"
                  "click PSHSCHLIESSEN\n"
                  "snap\n"
                  "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    ASSERT_EQ(r.blocks.size(), 3u) << r.snaps;
    EXPECT_EQ(r.blocks[0][0], "window DLGDBCAUS \"Fundpunktauswertung - Datei: LBASISAV.DBF\"");
    EXPECT_EQ(line(r.blocks[0], "SLESYMGR "), "SLESYMGR \"1.0\"");
    EXPECT_EQ(line(r.blocks[0], "SLEVFAKTOR "), "SLEVFAKTOR \"1.0\"");
    EXPECT_EQ(line(r.blocks[0], "PSHMTB "), "PSHMTB \"Me\xC3\x9Ftischblatt\"");
    EXPECT_EQ(line(r.blocks[0], "PSHFUNDPKT "), "PSHFUNDPKT \"Fundpunkte \"");
    EXPECT_EQ(line(r.blocks[0], "focus "), "focus SLEART");
    EXPECT_NE(line(r.blocks[0], "DBCAD ").find("00ueber"), std::string::npos) << r.snaps;
    EXPECT_TRUE(fs::exists(index));
    // The command again brings the open window forward: still one.
    EXPECT_EQ(r.blocks[1][0], r.blocks[0][0]);
    EXPECT_EQ(count_of(line(r.blocks[1], "children"), "DLGDBCAUS"), 1) << line(r.blocks[1], "children");
    EXPECT_EQ(r.blocks[2][0].rfind("window SHLWINDOW ", 0), 0u) << r.snaps;
    EXPECT_EQ(count_of(line(r.blocks[2], "children"), "DLGDBCAUS"), 0);
    EXPECT_EQ(r.boxes, "");
}

TEST_F(EvaluationScript, ClosingRemovesTheResultTableAndTheWorkIndexes) {
    const std::vector<fs::path> files{data() / "DBCTABEL.DBF", data() / "DBCTABEL.FPT",
                                      data() / "INDEX" / "Quadausw.cdx", data() / "INDEX" / "Kartausw.cdx"};
    // What a grid-square evaluation leaves (the opening takes the two work
    // indexes as left by a crash; the end takes all four).
    for (const fs::path& f : files) kvtest::write_file(f, "x");
    // A known code: leaving the field finds it without the picker.
    auto r = play("menu FUNDPKTAUSW\n"
                  "focus SLEART\n"
                  "type Kamm\n"
                  "snap\n"
                  "click PSHSCHLIESSEN\n"
                  "snap\n"
                  "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    ASSERT_EQ(r.blocks.size(), 2u) << r.snaps;
    EXPECT_EQ(line(r.blocks[0], "SLEART "), "SLEART \"Kamm\"");
    EXPECT_EQ(r.blocks[1][0].rfind("window SHLWINDOW ", 0), 0u) << r.snaps;
    for (const fs::path& f : files) EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_EQ(r.boxes, "");
}

TEST_F(EvaluationScript, TableButtonOpensTheResultTableInTheResultBrowse) {
    // A result table of find records, as a point evaluation leaves it.
    fs::copy_file(data() / "DATEN" / "LBASISAV.DBF", data() / "DBCTABEL.DBF", fs::copy_options::overwrite_existing);
    if (fs::exists(data() / "DATEN" / "LBASISAV.FPT"))
        fs::copy_file(data() / "DATEN" / "LBASISAV.FPT", data() / "DBCTABEL.FPT", fs::copy_options::overwrite_existing);
    // A known code first: leaving the empty field would ask the picker.
    auto r = play("menu FUNDPKTAUSW\n"
                  "type Kamm\n"
                  "click PSHTAB\n"
                  "snap\n"
                  "click PBCANCEL\n"
                  "snap\n"
                  "click PSHSCHLIESSEN\n"
                  "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    ASSERT_EQ(r.blocks.size(), 2u) << r.snaps;
    const std::vector<std::string>& browse = r.blocks[0];
    EXPECT_EQ(browse[0], "window DLGSERGEBNIS \"Ergebnis der Fundpunktauswertung\"") << r.snaps;
    // Only the cancel button of the browse: the result file is not the user's to delete here.
    EXPECT_EQ(line(browse, "PSHLOESCHEN "), "PSHLOESCHEN \"Ergebnisdatei l\xC3\xB6schen\" hidden");
    EXPECT_EQ(line(browse, "PBCANCEL "), "PBCANCEL \"&Abbrechen\"");
    // The grid over the result table in the PunktTab layout, from its first record.
    const auto grid = std::find(browse.begin(), browse.end(), "TBC1 grid recno 1");
    ASSERT_NE(grid, browse.end()) << r.snaps;
    ASSERT_LT(grid + 27, browse.end());
    EXPECT_EQ(grid[1], "  Art \"Erdk\"");
    EXPECT_EQ(grid[6].rfind("  Beobachtungsort ", 0), 0u) << grid[6];
    EXPECT_EQ(grid[27], "  Sperrvermerk \"   \"");
    EXPECT_EQ(line(browse, "focus "), "focus TBC1");
    EXPECT_EQ(r.blocks[1][0], "window DLGDBCAUS \"Fundpunktauswertung - Datei: LBASISAV.DBF\"") << r.snaps;
    EXPECT_EQ(r.boxes, "");
    EXPECT_FALSE(fs::exists(data() / "DBCTABEL.DBF"));
}

TEST_F(EvaluationScript, AnUnknownSpeciesCodeOpensThePicker) {
    auto r = play("menu FUNDPKTAUSW\n"
                  "type erd\n"
                  "key Tab\n"
                  "snap\n"
                  "quit\n");
    ASSERT_GE(r.blocks.size(), 1u) << r.snaps;
    EXPECT_EQ(r.blocks[0][0], "window DLGREFART \"Art - Referenzliste\"") << r.snaps;
}

TEST_F(EvaluationScript, SheetButtonAndListMapChangeTheMapShown) {
    const fs::path grab = folder() / "liste.png";
    fs::remove(grab);
    auto r = play("menu FUNDPKTAUSW\n"
                  "type Kamm\n"
                  "click PSHMTB\n"
                  "snap\n"
                  "pick 3572351 6025489\n"
                  "snap\n"
                  "mapftor 1 1\n"
                  "mapftor 324 252\n"
                  "click PSHMTB\n"
                  "snap\n"
                  "click PSHLDKARTE\n"
                  "select LSTKARTE Kiel und Kreis Pl\xC3\xB6n\n"
                  "click PSHOK\n"
                  "snap\n"
                  "mapgrab " + grab.string() + "\n"
                  "mapftor 1 1\n"
                  "mapftor 600 500\n"
                  "click PSHSCHLIESSEN\n"
                  "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    ASSERT_EQ(r.blocks.size(), 4u) << r.snaps;
    // While the sheet pick waits every button of the list is disabled.
    long disabled = 0;
    for (const auto& l : r.blocks[0])
        if (l.rfind("PSH", 0) == 0 && l.find(" disabled") != std::string::npos) ++disabled;
    EXPECT_EQ(disabled, 11) << r.snaps;
    EXPECT_EQ(line(r.blocks[0], "PSHMTB "), "PSHMTB \"\xC3\x9C" "bersichtskarte\" disabled");
    EXPECT_EQ(r.blocks[1][0], "window DLGDBCAUS \"Fundpunktauswertung - Datei: LBASISAV.DBF   Karte: 1626\"");
    EXPECT_EQ(line(r.blocks[1], "PSHMTB "), "PSHMTB \"\xC3\x9C" "bersichtskarte\"");
    EXPECT_FALSE(line(r.blocks[1], "DBCAD \"1626.BMP\"").empty()) << r.snaps;
    // The view window of 324 x 252 picture pixels (from pixel 1, 1) around the point, in world
    // units; the control shows it whole, widened in one direction to the control's shape.
    std::istringstream view(line(r.blocks[1], "DBCAD \"1626.BMP\" view "));
    std::string word, picture;
    double left = 0, top = 0, right = 0, bottom = 0;
    view >> word >> picture >> word >> left >> top >> right >> bottom;
    const auto at = r.snaps.find("mapftor 1 1 ");
    ASSERT_NE(at, std::string::npos) << r.snaps;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::istringstream corners(r.snaps.substr(at));
    corners >> word >> word >> word >> x0 >> y0 >> word >> word >> word >> x1 >> y1;
    const double w = x1 - x0, h = y0 - y1, px = w / 323;
    EXPECT_GT(right - left, w - 2 * px) << view.str();
    EXPECT_GT(top - bottom, h - 2 * px) << view.str();
    EXPECT_TRUE(std::abs(right - left - w) < 2 * px || std::abs(top - bottom - h) < 2 * px) << view.str() << " " << w << " x " << h;
    EXPECT_LT(left, 3572351);
    EXPECT_GT(right, 3572351);
    EXPECT_LT(bottom, 6025489);
    EXPECT_GT(top, 6025489);
    EXPECT_EQ(r.blocks[2][0], "window DLGDBCAUS \"Fundpunktauswertung - Datei: LBASISAV.DBF\"");
    EXPECT_EQ(line(r.blocks[2], "PSHMTB "), "PSHMTB \"Me\xC3\x9Ftischblatt\"");
    EXPECT_EQ(r.blocks[3][0],
              "window DLGDBCAUS \"Fundpunktauswertung - Datei: LBASISAV.DBF   Karte: Kiel und Kreis Pl\xC3\xB6n\"");
    QImage img(QString::fromStdString(grab.string()));
    EXPECT_EQ(img.width(), 600);
    EXPECT_EQ(img.height(), 500);
    EXPECT_NE(r.snaps.find("mapftor 1 1 3555000.0 6045000.0\n"), std::string::npos) << r.snaps;
    EXPECT_NE(r.snaps.find("mapftor 600 500 3614900.0 5995100.0\n"), std::string::npos) << r.snaps;
    EXPECT_EQ(r.boxes, "");
}

// A metafile list map of 400 x 300 picture pixels chosen in the window: the
// drawing shows scaled to the picture; a truncated copy chosen next raises
// the map control's error once and the drawing before stays.
TEST_F(EvaluationScript, MetafileListMapShowsItsShapesAndATruncatedCopyKeepsTheMapBefore) {
    const fs::path inf = data() / "DBCAUSW.INF", saved = folder() / "DBCAUSW.INF.orig";
    fs::copy_file(inf, saved, fs::copy_options::overwrite_existing);
    const std::string drawing = kvtest::wmf_sample();
    kvtest::write_file(data() / "KARTEN" / "ZEICHN.WMF", drawing);
    kvtest::write_file(data() / "KARTEN" / "HALB.WMF", drawing.substr(0, drawing.size() / 2));
    std::string text = kvtest::read_file(saved);
    const std::size_t karten = text.find("[Karten]\r\n");
    ASSERT_NE(karten, std::string::npos);
    text.insert(karten + 10, "Zeichnung=KARTEN\\ZEICHN.WMF\r\nDefekt=KARTEN\\HALB.WMF\r\n");
    const std::string section = "Dimension=400,300\r\nCalib=1,1,3555000,6045000,400,300,3594900,6015100\r\n";
    text += "\r\n[Zeichnung]\r\n" + section + "\r\n[Defekt]\r\n" + section;
    kvtest::write_file(inf, text);
    const fs::path first = folder() / "zeichnung.png", second = folder() / "defekt.png";
    fs::remove(first);
    fs::remove(second);
    auto r = play("menu FUNDPKTAUSW\n"
                  "type Kamm\n"
                  "click PSHLDKARTE\n"
                  "select LSTKARTE Zeichnung\n"
                  "click PSHOK\n"
                  "snap\n"
                  "mapgrab " + first.string() + "\n"
                  "click PSHLDKARTE\n"
                  "select LSTKARTE Defekt\n"
                  "click PSHOK\n"
                  "snap\n"
                  "mapgrab " + second.string() + "\n"
                  "click PSHSCHLIESSEN\n"
                  "quit\n");
    fs::copy_file(saved, inf, fs::copy_options::overwrite_existing);
    ASSERT_EQ(r.exit_code, 0) << r.snaps << r.boxes;
    ASSERT_EQ(r.blocks.size(), 2u) << r.snaps;
    const std::string caption = "window DLGDBCAUS \"Fundpunktauswertung - Datei: LBASISAV.DBF   Karte: Zeichnung\"";
    EXPECT_EQ(r.blocks[0][0], caption);
    EXPECT_EQ(r.blocks[1][0], caption);
    EXPECT_FALSE(line(r.blocks[1], "DBCAD ").find("ZEICHN.WMF") == std::string::npos) << r.snaps;
    const QImage img(QString::fromStdString(first.string()));
    ASSERT_EQ(img.width(), 400);
    ASSERT_EQ(img.height(), 300);
    // Inside the polygon its brush; along the rectangle's edges its pen; its hollow inside white.
    for (auto [x, y] : {std::pair{275, 150}, {210, 60}, {340, 240}})
        EXPECT_EQ(img.pixelColor(x, y), QColor(Qt::blue)) << x << "," << y;
    for (auto [x, y] : {std::pair{50, 100}, {150, 100}, {100, 50}, {100, 150}})
        EXPECT_EQ(img.pixelColor(x, y), QColor(Qt::red)) << x << "," << y;
    EXPECT_EQ(img.pixelColor(100, 100), QColor(Qt::white));
    EXPECT_EQ(QImage(QString::fromStdString(second.string())), img);
    // One box: the control's error (its text given twice: message and explanation).
    ASSERT_EQ(std::count(r.boxes.begin(), r.boxes.end(), '\n'), 1) << r.boxes;
    EXPECT_EQ(r.boxes.rfind("Fehler\t", 0), 0u) << r.boxes;
    EXPECT_NE(r.boxes.find("Die Zeichnung ist besch\xC3\xA4" "digt oder keine Windows-Metadatei."), std::string::npos)
        << r.boxes;
    EXPECT_NE(r.boxes.find("Subsystem: DBCAD"), std::string::npos) << r.boxes;
}

// The count legend "Standard" on the list map of Kiel: the Erdk find with
// 240 animals (class 5, "\u2022" of height 14) in red at its picture point.
TEST_F(EvaluationScript, DistributionByCountOnTheListMapDrawsAndCopiesTheFindsOfTheSpecies) {
    const fs::path before = folder() / "vorher.png", after = folder() / "nachher.png", result = folder() / "ERGEBNIS.DBF";
    auto r = play(distribution_on_kiel("RDBANZAHL", before, after, result));
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    EXPECT_EQ(r.boxes, "");
    // The map's picture points in world units, as the run takes its extent.
    EXPECT_NE(r.snaps.find("mapftor 1 1 3555000.0 6045000.0\n"), std::string::npos) << r.snaps;
    EXPECT_NE(r.snaps.find("mapftor 600 500 3614900.0 5995100.0\n"), std::string::npos) << r.snaps;
    const QImage img(QString::fromStdString(after.string()));
    ASSERT_EQ(img.size(), QSize(600, 500));
    // 3572351, 6025489 at 100 m a pixel from (1, 1) = (3555000, 6045000).
    EXPECT_TRUE(near(img, 174, 196, red));
    EXPECT_FALSE(near(QImage(QString::fromStdString(before.string())), 174, 196, red));
    // The extent is that of picture points 1 .. 599 and 1 .. 499.
    const auto expected = finds_in("Erdk", 3555000, 6045000, 3614800, 5995200);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(records(result), expected);
}

// The date legend "Jahrzehnte": the colour is the find's date class, a find
// outside every class is copied but not drawn.
TEST_F(EvaluationScript, DistributionByCountAndDateColoursTheFindsByTheirDecade) {
    // 1995 at 3580000, 6020000 (pixel 251, 251); 1850 at 3600000, 6040000 (pixel 451, 51).
    add_finds("Erdk,0060,12.05.1995,,,Kiel,Teich Nord,*,3580000,6020000,1727-11, ,10,,,,,,,,,MusEr1,,,,,KI,,,J,N,J,,,\n"
              "Erdk,0060,07.06.1850,,,Kiel,Teich Ost,*,3600000,6040000,1528-33, ,10,,,,,,,,,MusEr1,,,,,KI,,,J,N,J,,,\n");
    const fs::path before = folder() / "vorher.png", after = folder() / "nachher.png", result = folder() / "ERGEBNIS.DBF";
    auto r = play(distribution_on_kiel("RDBANZAHLDAT", before, after, result));
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    EXPECT_EQ(r.boxes, "");
    const QImage was(QString::fromStdString(before.string())), img(QString::fromStdString(after.string()));
    ASSERT_EQ(img.size(), QSize(600, 500));
    EXPECT_TRUE(near(img, 174, 196, red));      // 2019: class 5, colour 1
    EXPECT_TRUE(near(img, 251, 251, yellow));   // 1995: class 3, colour 2
    EXPECT_FALSE(near(was, 251, 251, yellow));
    for (int y = 51 - 8; y <= 51 + 8; ++y)      // 1850: no class, nothing drawn
        for (int x = 451 - 8; x <= 451 + 8; ++x) EXPECT_EQ(img.pixel(x, y), was.pixel(x, y)) << x << "," << y;
    const auto expected = finds_in("Erdk", 3555000, 6045000, 3614800, 5995200);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(records(result), expected);
}

// All species by count on the demo's overview map, the blank species
// answered Yes: every find drawn in red at a size read at a glance (the
// symbol of one animal at least 8 px), larger classes larger; the window as
// the user sees it shows the same symbols.
TEST_F(EvaluationScript, DistributionOfAllSpeciesOnTheOverviewHasReadableSymbols) {
    const kvtest::RunResult ini = kvtest::run(std::string("'") + KV_KVTOOL + "' ini set '" +
                                              (data() / "KORVAN.INI").string() + "' Setup Artengruppe L 2>&1");
    ASSERT_EQ(ini.exit_code, 0) << ini.out;
    const fs::path grab = folder() / "verbreitung.png", shot = folder() / "fenster.png";
    const kvtest::KorvanRun k = kvtest::run_korvan(
        data(),
        "menu FUNDPKTAUSW\nclick PSHFUNDPKT\nclick PSHABBRECHEN\nclick RDBANZAHL\nclick PSHOK\n"
        "mapgrab " + grab.string() + "\nshot " + shot.string() + "\nsnap\nquit\n",
        {{"KORVAN_FILEANSWER", (data() / "DATEN" / "LBASISAV.DBF").string()}, {"KORVAN_BOXANSWER", "6"}});
    ASSERT_EQ(k.exit_code, 0) << k.snaps;
    EXPECT_NE(k.snaps.find("DBCAD \"00ueber.BMP\""), std::string::npos) << k.snaps;
    for (const fs::path& picture : {grab, shot}) {
        SCOPED_TRACE(picture.filename().string());
        const auto blobs = kvtest::ink_blobs(QImage(QString::fromStdString(picture.string())), kvtest::ink_red);
        ASSERT_GE(blobs.size(), 10u);
        int smallest = 1000, largest = 0;
        for (const QRect& b : blobs) {
            smallest = std::min(smallest, std::min(b.width(), b.height()));
            largest = std::max(largest, b.height());
        }
        EXPECT_GE(smallest, 8);
        // The demo's classes run from height 6 to 14.
        EXPECT_GE(largest, smallest + 6);
    }
}

TEST_F(EvaluationScript, BlankSpeciesAnsweredNoWritesNoResult) {
    const kvtest::RunResult ini = kvtest::run(std::string("'") + KV_KVTOOL + "' ini set '" +
                                              (data() / "KORVAN.INI").string() + "' Setup Artengruppe L 2>&1");
    ASSERT_EQ(ini.exit_code, 0) << ini.out;
    const kvtest::KorvanRun k = kvtest::run_korvan(
        // Leaving the empty species field offers the species picker: cancelled.
        data(), "menu FUNDPKTAUSW\nclick PSHFUNDPKT\nclick PSHABBRECHEN\nsnap\nquit\n",
        {{"KORVAN_FILEANSWER", (data() / "DATEN" / "LBASISAV.DBF").string()}, {"KORVAN_BOXANSWER", "7"}});
    ASSERT_EQ(k.exit_code, 0) << k.snaps;
    EXPECT_EQ(k.boxes, "Fundpunktauswertung\tSie haben keine Art ausgew\xC3\xA4hlt!\\r\\nM\xC3\xB6"
                       "chten Sie die Auswertung fortsetzen ?\t36\n");
    EXPECT_FALSE(fs::exists(data() / "DBCTABEL.DBF"));
    // No option dialog came: the window itself is the snap's.
    EXPECT_EQ(kvtest::snap_blocks(k.snaps).at(0).at(0), "window DLGDBCAUS \"Fundpunktauswertung - Datei: LBASISAV.DBF\"");
}

// Grid squares in white on the list map of Kiel: one symbol per occupied
// sheet at its centre, the first find of each square copied.
TEST_F(EvaluationScript, GridSquaresOnTheListMapDrawOneWhiteSymbolPerSheet) {
    // A second find in the square of the demo's Kiel find (1626-23).
    add_finds("Erdk,0060,01.04.2020,,,Kiel,Graben,*,3572451,6025389,1626-23, ,5,,,,,,,,,MusEr1,,,,,KI,,,J,N,J,,,\n");
    const fs::path before = folder() / "vorher.png", after = folder() / "nachher.png", result = folder() / "ERGEBNIS.DBF";
    auto r = play(erdk_on_kiel(before) +
                  "click PSHQUADRAUSW\n"
                  "click RDBMTB\n"
                  "select CMBFA1 Wei\xC3\x9F\n"
                  "click PSHOK\n"
                  "mapgrab " + after.string() + "\n" +
                  keep_result(result) +
                  // On a map sheet the evaluation refuses (the sheet button leads
                  // from a list map to the overview, then to the sheet picked).
                  "click PSHMTB\n"
                  "click PSHMTB\n"
                  "pick 3572351 6025489\n"
                  "click PSHQUADRAUSW\n"
                  "copy " + (data() / "INDEX" / "Quadausw.cdx").string() + " " + (folder() / "Quadausw.cdx").string() + "\n"
                  // The program ends through the shell with the window open.
                  "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    EXPECT_EQ(r.boxes, "Quadrantenauswertung\tDie Quadrantauswertung erfolgt nur auf den \xC3\x9C"
                       "bersichtskarten!\t16\n");
    // The work files were there and went with the program.
    EXPECT_TRUE(fs::exists(folder() / "Quadausw.cdx"));
    for (const char* gone : {"DBCTABEL.DBF", "DBCTABEL.FPT", "INDEX/Quadausw.cdx", "INDEX/QUADAUSW.CDX"})
        EXPECT_FALSE(fs::exists(data() / gone)) << gone;
    // The sheet centre of 1626 in the map's strip, as a picture point.
    std::istringstream centre(tool("mtb 1626-23 M"));
    double e = 0, n = 0;
    ASSERT_TRUE(centre >> e >> n);
    const int x = static_cast<int>(std::lround((e - 3555000) / 100 + 1)), y = static_cast<int>(std::lround((6045000 - n) / 100 + 1));
    const QImage was(QString::fromStdString(before.string())), img(QString::fromStdString(after.string()));
    ASSERT_EQ(img.size(), QSize(600, 500));
    const auto white = [](QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; };
    EXPECT_TRUE(near(img, x, y, white)) << x << "," << y;
    EXPECT_FALSE(near(was, x, y, white)) << "the picture is white there anyway";
    // One record per occupied square, the first find of each, in square order.
    std::vector<std::vector<std::string>> expected;
    std::vector<std::string> squares;
    for (const auto& f : records(data() / "DATEN" / "LBASISAV.DBF"))
        if (f[0] == "Erdk" && std::find(squares.begin(), squares.end(), f[10]) == squares.end()) {
            squares.push_back(f[10]);
            expected.push_back(f);
        }
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a[10] < b[10]; });
    EXPECT_EQ(squares.size(), 3u);
    EXPECT_EQ(records(result), expected);
}

// A find file outside DATEN named like the set in DATEN: the evaluation
// builds the file's index under the set's name and removes it however the
// window ends; an index of that name left by such a file is not taken by the
// set in DATEN, whose search then finds its own record.
TEST_F(EvaluationScript, AnOutsideFindFileLeavesNoIndexForTheSetOfItsName) {
    // The first 20 amphibian finds in reverse order, in a folder of their own.
    const fs::path demo = fs::path(KV_FIXTURES).parent_path().parent_path() / "demo" / "tables";
    std::istringstream in(kvtest::read_file(demo / "LBASISAV.csv"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 31u);
    std::string csv = lines[0] + "\n";
    for (int i = 20; i >= 1; --i) csv += lines[static_cast<std::size_t>(i)] + "\n";
    const fs::path outside = folder() / "anders" / "LBASISAV.DBF";
    fs::create_directories(outside.parent_path());
    kvtest::write_file(folder() / "anders.csv", csv);
    const std::string made = tool("dbf make " + kvtest::shell_quote(demo / "layouts.csv") + " DATEN/LBASISAV.DBF " +
                                  kvtest::shell_quote(folder() / "anders.csv") + " " + kvtest::shell_quote(outside));
    ASSERT_TRUE(fs::exists(outside)) << made;

    const fs::path index = data() / "INDEX" / "LBASISAV.CDX", built = folder() / "fremd.cdx";
    for (const std::string ending : {"click PSHSCHLIESSEN\nquit\n", "quit\n"}) {
        SCOPED_TRACE(ending);
        fs::remove(built);
        auto r = play("menu FUNDPKTAUSW\n"
                      "type Kamm\n"
                      "copy " + index.string() + " " + built.string() + "\n" + ending,
                      outside);
        ASSERT_EQ(r.exit_code, 0) << r.snaps;
        EXPECT_TRUE(fs::exists(built));
        EXPECT_FALSE(fs::exists(index));
    }
    // As a crash would leave it: the set in DATEN builds its own and seeks
    // the easting of its record 30, which the outside file lacks.
    fs::copy_file(built, index);
    auto r = play("menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\nmenu DIALOGESUCHEN\n"
                  "target DLGSUCHE\nselect CMBINDEX Rechtswert\nfocus SLESUCHE\ntype 3514488\nclick PSHSUCHEN\n"
                  "target -\nsnap\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    ASSERT_EQ(r.blocks.size(), 1u) << r.snaps;
    EXPECT_EQ(line(r.blocks[0], "SATZNUM "), "SATZNUM \"        30\"") << r.snaps;
}

} // namespace
