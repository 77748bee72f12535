// The map dialogs in scripted runs of the real program on the demo data:
// opened by class name, picks answered on the map control.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/demosuite.h"
#include "support/korvanrun.h"
#include "support/waits.h"

namespace fs = std::filesystem;

namespace {

// Feeds the program a step script, then checks the text it logged, the message boxes it raised and
// the settings and tables it left on disk. A test calls play(), which runs the script to its end
// and cuts the snapshot log into blocks, and line() then picks single entries out of a block by
// how they start. The legend tests also read KORVAN.INI and the DBF tables through kvtool after
// the run. Those reads use the same data() directory as the run, so values to compare against have
// to be read before play().
class MapScript : public kvtest::DemoSuite {
protected:
    struct Run {
        int exit_code = -1;
        std::string snaps, boxes;
        // One block for each snap step, in script order, so blocks[2] is the state at the third
        // snap. Adding a snap to a script shifts the later indices.
        std::vector<std::vector<std::string>> blocks;
    };
    // Blocks until the program has ended, so files it wrote can be read as soon as this returns.
    // It passes no extra environment and drops the error output; a test needing either calls
    // run_korvan itself.
    Run play(const std::string& script) {
        const kvtest::KorvanRun k = kvtest::run_korvan(data(), script);
        return Run{k.exit_code, k.snaps, k.boxes, kvtest::snap_blocks(k.snaps)};
    }
    // Returns the first line that begins with start; rfind with position 0 tests only the
    // beginning. Callers end a control name with a space so that a longer name sharing the prefix
    // does not match. With no match the result is empty, so a later find() on it yields npos.
    static std::string line(const std::vector<std::string>& block, const std::string& start) {
        for (const auto& l : block)
            if (l.rfind(start, 0) == 0) return l;
        return {};
    }
};

TEST_F(MapScript, CaptureDialogChoosesSheetPicksPointAndHides) {
    auto r = play("open DLGDBCAD\n"
                  "snap\n"
                  "pick 3572351 6025489\n"
                  "snap\n"
                  "pick 3572351.6 6025489.2\n"
                  "snap\n"
                  "click PSHSCHLIESSEN\n"
                  "snap\n"
                  "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    // Has to be an ASSERT: the indexing below would run past the end of the vector if a snapshot
    // were absent.
    ASSERT_EQ(r.blocks.size(), 4u) << r.snaps;
    // The overview pick waits on the overview map.
    EXPECT_EQ(r.blocks[0][0], "window DLGDBCAD \"Koordinatenerfassung\"");
    // The two lookups agree when the first DBCAD line already has the longer start, which leaves
    // the view figures after it unchecked. With no DBCAD line at all both would be empty, a case
    // the prompt check below rules out.
    EXPECT_EQ(line(r.blocks[0], "DBCAD "), line(r.blocks[0], "DBCAD \"00ueber.BMP\" view ")) << r.snaps;
    EXPECT_NE(line(r.blocks[0], "DBCAD ").find("prompt \"Karte ausw\xC3\xA4hlen: \""), std::string::npos) << r.snaps;
    // The literal is split after \x9C because a hex escape takes in all hex digits that follow,
    // and the b of the next word is one.
    EXPECT_EQ(line(r.blocks[0], "PSHMTB "), "PSHMTB \"\xC3\x9C" "bersichtskarte\" disabled");
    EXPECT_EQ(line(r.blocks[0], "SLEKARTENNR "), "SLEKARTENNR \"00ueber\" readonly");
    // Then the find-point pick on sheet 1626.
    EXPECT_EQ(line(r.blocks[1], "DBCAD \"1626.BMP\"").empty(), false) << r.snaps;
    EXPECT_NE(line(r.blocks[1], "DBCAD ").find("prompt \"linke Taste Fundpunkt / rechte Taste Abbruch:\""),
              std::string::npos);
    EXPECT_EQ(line(r.blocks[1], "SLEKARTENNR "), "SLEKARTENNR \"1626\" readonly");
    // The point taken in whole metres, the symbol drawn, the buttons back.
    EXPECT_NE(line(r.blocks[2], "DBCAD \"1626.BMP\"").find("symbols 1"), std::string::npos) << r.snaps;
    // The pick was at 3572351.6: the fraction is cut off, as rounding would give 3572352.
    EXPECT_EQ(line(r.blocks[2], "SLEGK_R "), "SLEGK_R \"3572351\" readonly");
    EXPECT_EQ(line(r.blocks[2], "SLEGK_H "), "SLEGK_H \"6025489\" readonly");
    EXPECT_EQ(line(r.blocks[2], "PSHFUNDPKT "), "PSHFUNDPKT \"Fundpkt. korrektur\"");
    // "Koord. speichern" hides it; the shell keeps it.
    EXPECT_EQ(r.blocks[3][0].rfind("window SHLWINDOW ", 0), 0u) << r.snaps;
    // The start has no trailing space here, because a shell without child windows logs the bare
    // word.
    EXPECT_EQ(line(r.blocks[3], "children"), "children DLGDBCAD (hidden)");
    EXPECT_EQ(r.boxes, "");
}

TEST_F(MapScript, CaptureOverviewPickCancelledAndPanningAtTheEdge) {
    // The pick waiting since the dialog opened is ended by the right click, so PSHMTB is clicked
    // to start another before the second pick.
    auto r = play("open DLGDBCAD\n"
                  "pick 3572351 6025489 right\n"
                  "snap\n"
                  "click PSHMTB\n"
                  "pick 3449000 6005000\n"
                  "snap\n"
                  "click PSHRECHTS\n"
                  "snap\n"
                  "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    ASSERT_EQ(r.blocks.size(), 3u) << r.snaps;
    // A right click: the overview stays, every button enabled again.
    EXPECT_NE(line(r.blocks[0], "DBCAD \"00ueber.BMP\"").find("prompt \"\""), std::string::npos) << r.snaps;
    // Goes by the PSH prefix of the control names, so buttons need not be listed here.
    for (const auto& l : r.blocks[0])
        if (l.rfind("PSH", 0) == 0) { EXPECT_EQ(l.find("disabled"), std::string::npos) << l; }
    // The Helgoland box of the overview is sheet 1813; its find-point pick waits.
    EXPECT_EQ(line(r.blocks[1], "SLEKARTENNR "), "SLEKARTENNR \"1813\" readonly");
    // 1813 has no neighbours: told, the sheet stays.
    EXPECT_EQ(r.boxes, "Kartenanzeige\tKarte nicht gefunden!\t64\n");
    EXPECT_EQ(line(r.blocks[2], "SLEKARTENNR "), "SLEKARTENNR \"1813\" readonly");
    EXPECT_FALSE(line(r.blocks[2], "DBCAD \"1813.BMP\"").empty()) << r.snaps;
}

TEST_F(MapScript, RectangleDialogTakesTheCornersAndChoosesASheet) {
    // Here no pick waits on opening: PSHFUNDPKT starts the two corner picks, and PSHMTB later
    // starts the choice of a sheet.
    auto r = play("open DLGDBCKOM\n"
                  "snap\n"
                  "click PSHFUNDPKT\n"
                  "pick 3570000.6 6025000.2\n"
                  "snap\n"
                  "pick 3575000.9 6019000.1\n"
                  "snap\n"
                  "click PSHMTB\n"
                  "pick 3572351 6025489\n"
                  "snap\n"
                  "click PSHSCHLIESSEN\n"
                  "snap\n"
                  "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    ASSERT_EQ(r.blocks.size(), 5u) << r.snaps;
    EXPECT_EQ(r.blocks[0][0], "window DLGDBCKOM \"Koordinatenerfassung\"");
    EXPECT_EQ(line(r.blocks[0], "FRM2 "), "FRM2 \"Eckpunkte\"");
    EXPECT_EQ(line(r.blocks[0], "PSHMTB "), "PSHMTB \"Karte ausw\xC3\xA4hlen\"");
    EXPECT_EQ(line(r.blocks[0], "PSHFUNDPKT "), "PSHFUNDPKT \"Koord.-Quadrat\"");
    EXPECT_NE(line(r.blocks[1], "DBCAD ").find("prompt \"Zweite Ecke, unten rechts:\""), std::string::npos) << r.snaps;
    EXPECT_EQ(line(r.blocks[1], "SLEGK_R "), "SLEGK_R \"3570000\" readonly");
    // The same two fields serve both corners, so the second overwrites the first: 3575000.9 is
    // shown as 3575000 in place of 3570000.
    EXPECT_EQ(line(r.blocks[2], "SLEGK_R "), "SLEGK_R \"3575000\" readonly");
    EXPECT_EQ(line(r.blocks[2], "SLEGK_H "), "SLEGK_H \"6019000\" readonly");
    EXPECT_FALSE(line(r.blocks[3], "DBCAD \"1626.BMP\"").empty()) << r.snaps;
    // The caption was "Karte auswählen" in the first block and changes once a sheet is shown.
    EXPECT_EQ(line(r.blocks[3], "PSHMTB "), "PSHMTB \"\xC3\x9C" "bersichtskarte\"");
    // Closing takes this dialog off the shell's list, whereas DLGDBCAD stays on it as hidden.
    EXPECT_EQ(line(r.blocks[4], "children"), "children");
    EXPECT_EQ(r.boxes, "");
}

TEST_F(MapScript, DisplayDialogOpenedTwiceIsHeldOnce) {
    auto r = play("open DLGDBCANZ\nopen DLGDBCANZ\nsnap\nclick PSHSCHLIESSEN\nsnap\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    ASSERT_EQ(r.blocks.size(), 2u) << r.snaps;
    EXPECT_EQ(r.blocks[0][0], "window DLGDBCANZ \"Fundpunktanzeige\"");
    // The whole line is compared, so a second entry for the dialog would fail it.
    EXPECT_EQ(line(r.blocks[0], "children"), "children DLGDBCANZ");
    EXPECT_EQ(line(r.blocks[0], "PSHMTB "), "PSHMTB \"\xC3\x9C" "bersichtskarte\" disabled");
    EXPECT_EQ(line(r.blocks[0], "PSHFUNDPKT "), "PSHFUNDPKT \"Fundpunkte \" hidden");
    EXPECT_EQ(line(r.blocks[1], "children"), "children");
}

// The legend editors' files in the demo data.
std::string tool(const std::string& args) { return kvtest::run(kvtest::shell_quote(KV_KVTOOL) + " " + args + " 2>&1").out; }
// Returns kvtool's raw output, so an expected value carries the quotes and the newline:
// "\"Neu1\"\n". Error output is mixed in, so a failed call gives its message rather than an empty
// string.
std::string ini_get(const fs::path& data, const std::string& key) {
    return tool("ini get " + kvtest::shell_quote(data / "KORVAN.INI") + " Setup " + key);
}
std::string legend_table(const fs::path& data) { return tool("dbf dump " + kvtest::shell_quote(data / "LEGENDE.DBF")); }

} // namespace

TEST_F(MapScript, NeuTypedNameEndeWritesLegendeAnzahl) {
    auto r = play("open DLGLEGENDE\n"
                  "snap\n"
                  "click PSHNEU\n"
                  "focus CMBLEGNAME\n"
                  "type Neu1\n"
                  "click PSHENDE\n"
                  "snap\n"
                  "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    EXPECT_NE(r.snaps.find("Legende: Symbolzuordnung nach Anzahl"), std::string::npos) << r.snaps;
    // The name reaches the setting through PSHENDE alone; the script never clicks PSHSPEICHERN.
    EXPECT_EQ(ini_get(data(), "LegendeAnzahl"), "\"Neu1\"\n");
}

TEST_F(MapScript, CloseBoxWritesNothing) {
    // Read from the file rather than written here as a constant, so the test does not depend on
    // which legend the demo data names.
    const std::string before = ini_get(data(), "LegendeAnzahl");
    auto r = play("open DLGLEGENDE\n"
                  "click PSHNEU\n"
                  "focus CMBLEGNAME\n"
                  "type Anders\n"
                  "focus SLEVON1\n"
                  "key Esc\n"
                  "snap\n"
                  "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    // The snapshot comes after Esc, so the absent title shows that the dialog had really closed.
    EXPECT_EQ(r.snaps.find("Legende: Symbolzuordnung"), std::string::npos) << r.snaps;
    EXPECT_EQ(ini_get(data(), "LegendeAnzahl"), before);
}

TEST_F(MapScript, SaveWhileAnotherUserHoldsTheTableChangesNothing) {
    const std::string before = legend_table(data());
    // A failed dump would return the same error text before and after and compare equal; finding a
    // known legend name proves that the table was read.
    ASSERT_NE(before.find("Standard"), std::string::npos) << before;
    QProcess holder;
    holder.setWorkingDirectory(QString::fromStdString(data().string()));
    holder.start(KV_KVTOOL, {"dbf", "lock", "LEGENDE.DBF", "1", "60"});
    ASSERT_TRUE(holder.waitForStarted(kvtest::kProcessWaitMs));
    std::string said;
    // Output may arrive in pieces, so it is gathered until the message is complete. The wait
    // returns false on a timeout or when the holder ends, which stops the loop. The program must
    // not start before the lock is held, or its save could get in first.
    while (said.find("locked 1") == std::string::npos && holder.waitForReadyRead(kvtest::kProcessWaitMs))
        said += holder.readAllStandardOutput().toStdString();
    ASSERT_NE(said.find("locked 1"), std::string::npos) << said;
    auto r = play("open DLGLEGENDE\n"
                  "click PSHNEU\n"
                  "focus SLESYM1\n"
                  "type x\n"
                  "click PSHSPEICHERN\n"
                  "click PSHLOESCHEN\n"
                  "quit\n");
    // The holder is ended before the assertions, since a failing ASSERT leaves the test at once.
    holder.terminate();
    holder.waitForFinished(kvtest::kProcessWaitMs);
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    EXPECT_NE(r.boxes.find("Legende"), std::string::npos) << r.boxes;
    EXPECT_EQ(legend_table(data()), before);
}

TEST_F(MapScript, DateLegendEditorOpensAndEndeWritesLegendeDatum) {
    auto r = play("open DLGLEGDAT\n"
                  "snap\n"
                  "click PSHNEU\n"
                  "focus CMBLEGNAME\n"
                  "type Herbst\n"
                  "focus SLEDVON1\n"
                  "type 01092001\n"
                  "select CMBFA1 Gelb\n"
                  "click PSHSPEICHERN\n"
                  "click PSHENDE\n"
                  "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.snaps;
    EXPECT_NE(r.snaps.find("Legende: Zeitzuordnung"), std::string::npos) << r.snaps;
    EXPECT_EQ(ini_get(data(), "LegendeDatum"), "\"Herbst\"\n");
    const std::string table = tool("dbf dump " + kvtest::shell_quote(data() / "LEGDATUM.DBF"));
    // The typed 01092001 is day, month, year; the table holds it as year, month, day, 20010901.
    EXPECT_NE(table.find("20010901"), std::string::npos) << table;
    EXPECT_NE(table.find("Herbst"), std::string::npos) << table;
}

TEST_F(MapScript, DateCheckBeepsOnceAndKeepsTheFocusOnAnImpossibleDate) {
    kvtest::TempDir out;
    const fs::path beeps = out / "beeps.log";
    // Called directly instead of through play() because the beep log needs an environment
    // variable.
    const kvtest::KorvanRun k = kvtest::run_korvan(data(),
                                                   "open DLGLEGDAT\n"
                                                   "click PSHNEU\n"
                                                   "focus SLEDVON2\n"
                                                   "focus SLEDBIS2\n"
                                                   "focus SLEDVON1\n"
                                                   "type 31022001\n"
                                                   "focus SLEDBIS1\n"
                                                   "snap\n"
                                                   "quit\n",
                                                   {{"KORVAN_BEEPLOG", beeps.string()}});
    ASSERT_EQ(k.exit_code, 0) << k.snaps << k.stderr_text;
    // The empty mask left in row 2 passes; the impossible date beeps once, with no box.
    const std::string beeped = kvtest::read_file(beeps);
    // Each beep is one line, so counting newlines counts beeps; a second check of the same date
    // would show up as 2.
    EXPECT_EQ(std::count(beeped.begin(), beeped.end(), '\n'), 1) << beeped;
    EXPECT_EQ(beeped.rfind("beep ", 0), 0u) << beeped;
    EXPECT_EQ(k.boxes, "");
    const auto blocks = kvtest::snap_blocks(k.snaps);
    ASSERT_EQ(blocks.size(), 1u) << k.snaps;
    // The script had asked for SLEDBIS1, so finding the focus on SLEDVON1 shows that the move was
    // refused. The typed date also stays in the field for correction.
    EXPECT_EQ(line(blocks[0], "focus "), "focus SLEDVON1") << k.snaps;
    EXPECT_EQ(line(blocks[0], "SLEDVON1 "), "SLEDVON1 \"31.02.2001\"") << k.snaps;
}
