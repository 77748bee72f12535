// The map-evaluation window in scripted runs of the real program on the demo
// data: opened from the shell's command on a find file, the species check
// on leaving the species field, one window per program, its end.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>

#include "platform/runtime/dispatch.h"
#include "shell/programclasses.h"
#include "support/demosuite.h"
#include "support/korvanrun.h"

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
    Run play(const std::string& script) {
        const kvtest::RunResult ini = kvtest::run(std::string("'") + KV_KVTOOL + "' ini set '" +
                                                  (data() / "KORVAN.INI").string() + "' Setup Artengruppe L 2>&1");
        EXPECT_EQ(ini.exit_code, 0) << ini.out;
        const kvtest::KorvanRun k = kvtest::run_korvan(
            data(), script, {{"KORVAN_FILEANSWER", (data() / "DATEN" / "LBASISAV.DBF").string()}});
        return Run{k.exit_code, k.snaps, k.boxes, kvtest::snap_blocks(k.snaps)};
    }
    static std::string line(const std::vector<std::string>& block, const std::string& start) {
        for (const auto& l : block)
            if (l.rfind(start, 0) == 0) return l;
        return {};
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
    kv::register_program_classes();
    if (!kv::class_creatable("DLGREFART")) GTEST_SKIP() << "the species picker is not part of this program yet";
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
                  "click PSHMTB\n"
                  "snap\n"
                  "click PSHLDKARTE\n"
                  "select LSTKARTE Kiel und Kreis Pl\xC3\xB6n\n"
                  "click PSHOK\n"
                  "snap\n"
                  "mapgrab " + grab.string() + "\n"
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
    EXPECT_EQ(r.blocks[2][0], "window DLGDBCAUS \"Fundpunktauswertung - Datei: LBASISAV.DBF\"");
    EXPECT_EQ(line(r.blocks[2], "PSHMTB "), "PSHMTB \"Me\xC3\x9Ftischblatt\"");
    EXPECT_EQ(r.blocks[3][0],
              "window DLGDBCAUS \"Fundpunktauswertung - Datei: LBASISAV.DBF   Karte: Kiel und Kreis Pl\xC3\xB6n\"");
    QImage img(QString::fromStdString(grab.string()));
    EXPECT_EQ(img.width(), 600);
    EXPECT_EQ(img.height(), 500);
    EXPECT_EQ(r.boxes, "");
}

} // namespace
