// Scripted runs of the real program on the demo data, and kvtool's record lock.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <filesystem>

#include "scriptrun.h"
#include "support/demotable.h"
#include "support/waits.h"

namespace fs = std::filesystem;

namespace {

// Each test builds the demo directory once (a few seconds): the program's
// runs share tests where they can.
TEST_F(ScriptRun, AboutBoxDisabledItemAndKeysOnTheRealProgram) {
    {
        SCOPED_TRACE("about box");
        auto o = play("# the about box\nmenu INFOUEBER\nsnap\n\nclick PSHOK\nsnap\nquit\n");
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), 2u) << o.snaps;
        ASSERT_FALSE(b[0].empty());
        EXPECT_EQ(b[0][0], "window DLGABOUT \"\xC3\x9C" "ber KORVAN - Wirbeltiere\"");
        EXPECT_TRUE(has_line(b[0], "TXTTITEL \"KORVAN  Version 2.1\"")) << o.snaps;
        EXPECT_TRUE(has_line(b[0], "PSHOK \"&Ok\"")) << o.snaps;
        EXPECT_TRUE(has_line(b[0], "focus PSHOK")) << o.snaps;
        EXPECT_EQ(b[1][0].rfind("window SHLWINDOW \"KORVAN - Wirbeltiere", 0), 0u) << b[1][0];
        const std::string menu = line_starting(b[1], "menu ") + " ";
        EXPECT_NE(menu.find(" DTAARTNEU "), std::string::npos) << menu;
        EXPECT_EQ(menu.find(" PSHNEU "), std::string::npos) << menu;
        EXPECT_EQ(line_starting(b[1], "order "), "order \"\" 0/0");
        EXPECT_EQ(o.boxes, "");
    }
    {
        SCOPED_TRACE("disabled item");
        auto o = play("menu PSHNEU\nsnap\nquit\n");
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        EXPECT_EQ(o.snaps.rfind("disabled PSHNEU\nwindow SHLWINDOW ", 0), 0u) << o.snaps;
        EXPECT_EQ(o.boxes, "");
    }
    {
        // Return reaches the about box's default button "&Ok", which ends it.
        SCOPED_TRACE("keys");
        auto o = play("menu INFOUEBER\nkey Return\nsnap\nquit\n");
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), 1u) << o.snaps;
        EXPECT_EQ(b[0][0].rfind("window SHLWINDOW ", 0), 0u) << o.snaps;
    }
}

TEST_F(ScriptRun, BrokenStepEndsTheProgramWithCodeThree) {
    struct Case {
        const char* script;
        const char* log;
    };
    const Case cases[] = {
        {"click NOSUCH\nsnap\nquit\n", "error click NOSUCH\n"},
        {"menu NOSUCHITEM\nquit\n", "error menu NOSUCHITEM\n"},
        {"menu INFOUEBER\nfocus NOSUCH\nquit\n", "error focus NOSUCH\n"},
        {"key Hyper+Q\n", "error key Hyper+Q\n"},
        {"frobnicate\n", "error frobnicate\n"},
    };
    for (const Case& c : cases) {
        auto o = play(c.script);
        EXPECT_EQ(o.exit_code, 3) << c.script << o.stderr_text;
        EXPECT_EQ(o.snaps, c.log) << c.script;
        EXPECT_EQ(o.boxes, "") << c.script;
    }
}

// The lines of the gridstate file.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

// The browse grid on a table of the species list: its first page, rows
// moved through by name, the bottom of the data and its status line.
TEST_F(ScriptRun, BrowseGridMovesThroughItsRows) {
    kvtest::TempDir t;
    const std::string art = kvtest::make_demo_table(t.path(), "ART_REFV.DBF");
    ASSERT_FALSE(art.empty());
    const std::string state = (t / "state.txt").string();
    auto o = play("gridopen " + art + " ART,GATTUNG\n" + "gridstate " + state + "\n" +
                  "gridsend _DOWN,_DOWN,_DOWN\n" + "gridstate " + state + "\n" +
                  "gridsend GOBOTTOM\n" + "gridsend _DOWN\n" + "gridstate " + state + "\n" +
                  "gridsend _UP,GOTOP\n" + "gridstate " + state + "\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const std::string got = kvtest::read_file(state);
    const std::vector<std::string> lines = lines_of(got);
    ASSERT_EQ(lines.size(), 16u) << got;
    EXPECT_EQ(lines[1], "rowpos: 1") << got;
    EXPECT_EQ(lines[2], "recno: 1") << got;
    EXPECT_EQ(lines[3], "status: \"\"") << got;
    EXPECT_EQ(lines[4], lines[0]) << got;
    EXPECT_EQ(lines[5], "rowpos: 4") << got;
    EXPECT_EQ(lines[6], "recno: 4") << got;
    EXPECT_EQ(lines[10], "recno: " + lines[8].substr(lines[8].rfind(' ') + 1)) << got;
    EXPECT_EQ(lines[11], "status: \"Datenende...\"") << got;
    EXPECT_EQ(lines[12], lines[0]) << got;
    EXPECT_EQ(lines[14], "recno: 1") << got;
    EXPECT_EQ(lines[15], "status: \"\"") << got;
    EXPECT_EQ(o.boxes, "");
}

// The same grid moved by real keys of the key step: the grid has the focus
// after gridopen, arrows move the row cursor and the record.
TEST_F(ScriptRun, BrowseGridMovesByKeys) {
    kvtest::TempDir t;
    const std::string art = kvtest::make_demo_table(t.path(), "ART_REFV.DBF");
    ASSERT_FALSE(art.empty());
    const std::string state = (t / "state.txt").string();
    const std::string look = "gridstate " + state + "\n";
    auto o = play("gridopen " + art + " ART,GATTUNG\n" + "key Down\n" + look + "key Down\n" + look + "key Up\n" + look +
                  "key Ctrl+End\n" + look + "quit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const std::string got = kvtest::read_file(state);
    const std::vector<std::string> lines = lines_of(got);
    ASSERT_EQ(lines.size(), 16u) << got;
    EXPECT_EQ(lines[2], "recno: 2") << got;
    EXPECT_EQ(lines[6], "recno: 3") << got;
    EXPECT_EQ(lines[9], "rowpos: 2") << got;
    EXPECT_EQ(lines[10], "recno: 2") << got;
    EXPECT_EQ(o.boxes, "");
}

// Keys in a row, with no look between them: each waits for the paint the
// one before asked for, so none is lost.
TEST_F(ScriptRun, BrowseGridKeysBackToBackAreAllTaken) {
    kvtest::TempDir t;
    const std::string art = kvtest::make_demo_table(t.path(), "ART_REFV.DBF");
    ASSERT_FALSE(art.empty());
    const std::string state = (t / "state.txt").string();
    auto o = play("gridopen " + art + " ART,GATTUNG\nkey Down\nkey Down\nkey Down\nkey Up\nkey Down\nkey Down\n"
                  "gridstate " + state + "\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const std::vector<std::string> lines = lines_of(kvtest::read_file(state));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "recno: 5");
}

// The grid moved by the mouse of the gridmouse step: a click on a cell of
// another row moves the cursor and the record there; a drag of a heading
// and a click on a heading move neither.
TEST_F(ScriptRun, BrowseGridMovesByTheMouse) {
    kvtest::TempDir t;
    const std::string art = kvtest::make_demo_table(t.path(), "ART_REFV.DBF");
    ASSERT_FALSE(art.empty());
    const std::string state = (t / "state.txt").string();
    const std::string look = "gridstate " + state + "\n";
    auto o = play("gridopen " + art + " ART,GATTUNG\n" + "gridmouse click 4,2\n" + look +
                  "gridmouse drag-heading 1,2\n" + "gridmouse dblclick 2,1\n" + look + "quit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const std::vector<std::string> lines = lines_of(kvtest::read_file(state));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "rowpos: 4");
    EXPECT_EQ(lines[2], "recno: 4");
    EXPECT_EQ(lines[5], "rowpos: 2");
    EXPECT_EQ(lines[6], "recno: 2");
    EXPECT_EQ(o.boxes, "");
}

// kvtool browse sends real key events to the grid: the codes its key
// handler receives, and arrows that move the row cursor.
TEST_F(ScriptRun, KvtoolBrowseSendsKeysToTheGrid) {
    kvtest::TempDir t;
    const std::string art = kvtest::make_demo_table(t.path(), "ART_REFV.DBF");
    ASSERT_FALSE(art.empty());
    const std::string browse = std::string("QT_QPA_PLATFORM=offscreen '") + KV_KVTOOL + "' browse " +
                               kvtest::shell_quote(art) + " --fields ART,GATTUNG ";
    auto logged = kvtest::run(browse + "--log-keys --keys 'F10,Ctrl+End,\xC3\xA4,Shift+Up'");
    ASSERT_EQ(logged.exit_code, 0) << logged.out;
    EXPECT_EQ(logged.out.rfind("key: 1991\nkey: 4006\nkey: 132\nkey: 1005\nrows:", 0), 0u) << logged.out;
    auto moved = kvtest::run(browse + "--keys Down,Down,Down,Up");
    ASSERT_EQ(moved.exit_code, 0) << moved.out;
    EXPECT_NE(moved.out.find("\nrowpos: 3\n"), std::string::npos) << moved.out;
    EXPECT_NE(moved.out.find("\nrecno: 3\n"), std::string::npos) << moved.out;
    EXPECT_EQ(kvtest::run(browse + "--keys Nosuch").exit_code == 0, false);
}

TEST_F(ScriptRun, RecordLockOfKvtoolExcludesASecondHolder) {
    const fs::path table = data() / "DATEN" / "LBASISAV.DBF";
    ASSERT_TRUE(fs::exists(table));
    const QString kvtool = KV_KVTOOL;
    const QStringList args = {"dbf", "lock", QString::fromStdString(table.string()), "2"};
    QProcess first;
    first.start(kvtool, args);
    ASSERT_TRUE(first.waitForStarted(kvtest::kProcessWaitMs));
    ASSERT_TRUE(first.waitForReadyRead(kvtest::kProcessWaitMs));
    EXPECT_EQ(first.readAllStandardOutput().toStdString(), "locked 2\n");

    QProcess second;
    second.start(kvtool, args);
    ASSERT_TRUE(second.waitForFinished(kvtest::kProcessWaitMs));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(second.readAllStandardOutput().toStdString(), "");
    EXPECT_EQ(second.readAllStandardError().toStdString(), "");

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(kvtest::kProcessWaitMs));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    QProcess third;
    third.start(kvtool, {"dbf", "lock", QString::fromStdString(table.string()), "2", "0"});
    ASSERT_TRUE(third.waitForFinished(kvtest::kProcessWaitMs));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(third.readAllStandardOutput().toStdString(), "locked 2\n");

    // A record past the end, and a table that is missing, cannot be locked.
    for (const QStringList& bad : {QStringList{"dbf", "lock", QString::fromStdString(table.string()), "999999"},
                                   QStringList{"dbf", "lock", QString::fromStdString((data() / "NOSUCH.DBF").string()), "1"}}) {
        QProcess p;
        p.start(kvtool, bad);
        ASSERT_TRUE(p.waitForFinished(kvtest::kProcessWaitMs));
        EXPECT_EQ(p.exitCode(), 1) << bad.join(' ').toStdString();
        EXPECT_EQ(p.readAllStandardOutput().toStdString(), "");
    }
}

TEST_F(ScriptRun, SettingsDialogWritesTheStartGroup) {
    const fs::path ini = data() / "KORVAN.INI";
    const std::string before = kvtest::read_file(ini);
    auto o = play("menu DLGEINSTELL\nsnap\nclick RDBFISCHE\nclick PSHOK\nquit\n");
    const auto got = kvtest::run(std::string("'") + KV_KVTOOL + "' ini get " + kvtest::shell_quote(ini) + " Setup Artengruppe");
    kvtest::write_file(ini, before);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGEINSTELL \"Einstellungen\"");
    EXPECT_TRUE(has_line(b[0], "RDBVOEGEL \"&V\xC3\xB6gel\" pressed")) << o.snaps;
    EXPECT_EQ(got.out, "\"F\"\n");
    EXPECT_EQ(o.boxes, "");
}

TEST_F(ScriptRun, NewFileSetFromTheShellAndNotTwice) {
    const char* names[] = {"VAB___AV.DBF", "VAB___AV.FPT", "VAB___AD.DBF", "VAB___LI.DBF", "VAB___NK.DBF"};
    const std::string script = "menu NEUDATEI\nfocus SLENAMENEU\ntype AB\nclick PSHOK\nquit\n";
    auto o = play(script);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    std::vector<std::string> first;
    for (const char* n : names) {
        EXPECT_TRUE(fs::exists(data() / "DATEN" / n)) << n;
        first.push_back(kvtest::read_file(data() / "DATEN" / n));
    }
    // The second time typed as a user does: the dialog starts in the name field, Return is "OK".
    auto again = play("menu NEUDATEI\ntype ab\nkey Return\nquit\n");
    EXPECT_EQ(again.exit_code, 0) << again.snaps << again.stderr_text;
    EXPECT_EQ(again.boxes, "Datei neu anlegen\tDatei VAB___AV.DBF  ist bereits vorhanden!\t64\n");
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(kvtest::read_file(data() / "DATEN" / names[i]), first[i]) << names[i];
        fs::remove(data() / "DATEN" / names[i]);
    }
}

TEST_F(ScriptRun, ImportAndExportOfThePredecessorFormatFromTheMenu) {
    kvtest::TempDir tmp;
    kvtest::write_file(tmp / "v.csv",
                       "ART,CODE,DATUM,UHRZEIT,SCHU_GEB,ORTSNAME,ORTLOKAL,RL_KAT,GK_R,GK_H,QUADR,TOLERANZ,ANZAHL,MAENNL,"
                       "WEIBL,ADULT,IMMAT,ANZSPEZ,VERH,BIOTOP,KOMMENT,BEOBACHT,HOEHE,NACHWEIS,QUELLE,MARKE\n"
                       "Erdk,1234,19980515,,,Pl\xC3\xB6ner See,,,359012,563077,,,1,,,,,,,,,Meier,,,,\n");
    const fs::path fixture = tmp / "VABCDEAV.DBF";
    ASSERT_EQ(kvtest::run(std::string("'") + KV_KVTOOL + "' melvos make " + kvtest::shell_quote(tmp / "v.csv") + " " +
                          kvtest::shell_quote(fixture))
                  .exit_code,
              0);
    const fs::path feedback = tmp / "feedback.log";
    auto o = play("menu IMPORT\nquit\n", {{"KORVAN_FILEANSWER", fixture.string()}, {"KORVAN_FEEDBACKLOG", feedback.string()}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    for (const char* n : {"VABCDEAV.DBF", "VABCDEAV.FPT", "VABCDENK.DBF"}) EXPECT_TRUE(fs::exists(data() / "DATEN" / n)) << n;
    EXPECT_NE(kvtest::read_file(feedback).find("caption\tDatei importieren aus MELVOSWT\n"), std::string::npos)
        << kvtest::read_file(feedback);
    const std::string first = kvtest::read_file(data() / "DATEN" / "VABCDEAV.DBF");
    // Again, the new name cancelled; then a file that is no table.
    auto again = play("menu IMPORT\nmenu IMPORT\nquit\n", {{"KORVAN_FILEANSWER", fixture.string() + ",," + (tmp / "v.csv").string()}});
    EXPECT_EQ(again.exit_code, 0) << again.snaps << again.stderr_text;
    EXPECT_EQ(again.boxes, "Dateiimport\tDatei ist bereits vorhanden!\t64\nDatei-Fehler!\tKann " + (tmp / "v.csv").string() +
                               " nicht \xC3\xB6" "ffnen - keine DBF-Datei oder ung\xC3\xBCltiges Format\t16\n");
    EXPECT_TRUE(kvtest::read_file(data() / "DATEN" / "VABCDEAV.DBF") == first);
    EXPECT_FALSE(fs::exists(data() / "DATEN" / "TEMP.DBF"));
    // The imported set written out again in the old format.
    const fs::path out = tmp / "VRUECKAV.DBF";
    auto exported = play("menu EXPORTDAT\nquit\n", {{"KORVAN_FILEANSWER", (data() / "DATEN" / "VABCDEAV.DBF").string() + "," + out.string()}});
    EXPECT_EQ(exported.exit_code, 0) << exported.snaps << exported.stderr_text;
    EXPECT_EQ(exported.boxes, "");
    EXPECT_EQ(kvtest::read_file(out).substr(0, 1), "\x83");
    EXPECT_TRUE(fs::exists(tmp / "VRUECKZ1.DBF"));
    for (const char* n : {"VABCDEAV.DBF", "VABCDEAV.FPT", "VABCDENK.DBF"}) fs::remove(data() / "DATEN" / n);
}

TEST_F(ScriptRun, FileSetsKeptFromTheFileManagerMenu) {
    kvtest::TempDir tmp;
    fs::create_directories(tmp / "B");
    const fs::path daten = data() / "DATEN";
    const fs::path feedback = tmp / "feedback.log";
    // The demo starts in the birds group. The set picked in the shell's file-set dialog, then the backup's target.
    auto o = play("menu DATEIEXPORT\nfocus SLEDATNAME\ntype VBASISAV.DBF\nclick PSHOK\nquit\n",
                  {{"KORVAN_FILEANSWER", (tmp / "B" / "VABCAV.DBF").string()}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    for (const char* k : {"AV.DBF", "AV.FPT", "NK.DBF", "AD.DBF", "LI.DBF"})
        EXPECT_TRUE(kvtest::read_file(tmp / "B" / (std::string("VABC__") + k)) ==
                    kvtest::read_file(daten / (std::string("VBASIS") + k)))
            << k;
    // Restored into DATEN, its grid squares recomputed, then the set deleted again.
    o = play("menu DATEIIMPORT\nmenu QUADRANTBER\nfocus SLEDATNAME\ntype VABC__AV.DBF\nclick PSHOK\nquit\n",
             {{"KORVAN_FILEANSWER", (tmp / "B" / "VABC__AV.DBF").string()}, {"KORVAN_FEEDBACKLOG", feedback.string()}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    EXPECT_TRUE(kvtest::read_file(daten / "VABC__AV.FPT") == kvtest::read_file(daten / "VBASISAV.FPT"));
    EXPECT_NE(kvtest::read_file(feedback).find("caption\tQuadranten Neuberechnung\n"), std::string::npos)
        << kvtest::read_file(feedback);
    // The question names the set and has No for its default: unanswered, it keeps the set.
    const std::string question = "Korvan Wirbeltierdateien l\xC3\xB6schen\tWirbeltierdatei VABC__AV.DBF\\r\\n"
                                 "Es werden alle zugeh\xC3\xB6rigen Dateien gel\xC3\xB6scht!\t308\n";
    o = play("menu DATEIDELETE\nfocus SLEDATNAME\ntype VABC__AV.DBF\nclick PSHOK\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, question);
    for (const char* k : {"AV.DBF", "AV.FPT", "NK.DBF", "AD.DBF", "LI.DBF"})
        EXPECT_TRUE(fs::exists(daten / (std::string("VABC__") + k))) << k;
    o = play("menu DATEIDELETE\nfocus SLEDATNAME\ntype VABC__AV.DBF\nclick PSHOK\nmenu REORGANISIEREN\nquit\n",
             {{"KORVAN_BOXANSWER", "6,6"}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes,
              question +
              "Datei Reorganisieren\tEs werden alle Indexdateien gel\xC3\xB6scht!\t52\n"
              "Datei Reorganisieren\tWeitere Indexe werden beim \xC3\xB6" "ffnen der Dateien aufgebaut!\t64\n");
    for (const char* k : {"AV.DBF", "AV.FPT", "NK.DBF", "AD.DBF", "LI.DBF"})
        EXPECT_FALSE(fs::exists(daten / (std::string("VABC__") + k))) << k;
    EXPECT_TRUE(fs::exists(daten / "VBASISAV.DBF"));
}

// The grid squares recalculated while the old memo file, laid aside for the
// move, cannot be removed: the squares are in place, and one box says so and
// names the file left where it lies, under its aside name; it does not say
// that anything was broken off.
TEST_F(ScriptRun, GridSquaresWhoseWorkFileIsLeftSayWhichAndWhere) {
    const fs::path daten = data() / "DATEN";
    const auto o = play("menu QUADRANTBER\nfocus SLEDATNAME\ntype VBASISAV.DBF\nclick PSHOK\nquit\n",
                        {{"KORVAN_IOFAULT", "remove:1:~kvaltVBASISAV.FPT"}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const fs::path left = daten / "~kvaltVBASISAV.FPT";
    EXPECT_TRUE(fs::exists(left));
    EXPECT_EQ(o.boxes.rfind("Quadranten Neuberechnung\tDie Quadranten sind neu berechnet, ", 0), 0u) << o.boxes;
    EXPECT_NE(o.boxes.find("nicht jede alte Datei konnte entfernt werden:\\r\\n" + left.string() +
                           " (die alte Datei VBASISAV.FPT)\\r\\n"),
              std::string::npos)
        << o.boxes;
    EXPECT_EQ(o.boxes.find("abgebrochen"), std::string::npos) << o.boxes;
    EXPECT_EQ(std::count(o.boxes.begin(), o.boxes.end(), '\n'), 1) << o.boxes;
    EXPECT_FALSE(fs::exists(daten / "~kvVBASISAV.DBF"));
}

// The ready-made browse window over the species list: its caption, its
// grid's first page and a move through it by name.
TEST_F(ScriptRun, BrowseWindowShowsItsTable) {
    kvtest::TempDir t;
    const std::string art = kvtest::make_demo_table(t.path(), "ART_REFV.DBF");
    ASSERT_FALSE(art.empty());
    const std::string state = (t / "state.txt").string();
    auto o = play("browsewin " + art + "\nsnap\ngridsend _DOWN,_DOWN\ngridstate " + state + "\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_NE(o.snaps.find("window TBROWSEWIN \"AppDataWindow Caption\""), std::string::npos) << o.snaps;
    const std::vector<std::string> lines = lines_of(kvtest::read_file(state));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("rows: 1 2 3 4 5", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "rowpos: 3");
    EXPECT_EQ(lines[2], "recno: 3");
    EXPECT_EQ(o.boxes, "");
}

} // namespace
