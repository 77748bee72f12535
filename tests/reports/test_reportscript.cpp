// The report commands through the real program: menu, chooser, file
// dialog, heading dialog and print preview driven by a script on the demo data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "standardblock.h"
#include "support/demosuite.h"
#include "support/korvanrun.h"

namespace fs = std::filesystem;

namespace {

// Runs the korvan program on demo data with a small text script and judges the run by what it
// leaves behind: snaps of its windows, logged message boxes, a report log and the text of a
// printed PDF. Most tests go through play(), which gives the program its output paths and file
// dialog answers in environment variables and collects the results in a Run. The designer test on
// the fixed tables calls run_korvan itself, because it needs an altered copy of the data.
// snap_items() picks the entries of one list box out of a snap for the wizard and open tests.
class ReportScript : public kvtest::DemoSuite {
protected:
    struct Run {
        int exit_code = -1;
        // The order of these members matters: play() fills the struct by position.
        std::string snaps, boxes, report_log, pdf_text, stderr_text;
    };
    // Plays the script in korvan on the demo data; file dialogs take the answer.
    Run play(const std::string& script, const std::string& file_answer) {
        // The directory goes away when play() returns, so both outputs are read into strings
        // before that. A test that needs a file afterwards keeps it in a TempDir of its own.
        kvtest::TempDir out;
        const kvtest::KorvanRun k =
            kvtest::run_korvan(data(), script,
                               {{"KORVAN_REPORTLOG", (out / "report.log").string()},
                                {"KORVAN_PRINTPDF", (out / "out.pdf").string()},
                                {"KORVAN_FILEANSWER", file_answer}});
        // pdf_text starts empty and stays so when the script prints nothing.
        Run r{k.exit_code, k.snaps, k.boxes, kvtest::read_file(out / "report.log"), "", k.stderr_text};
        // The PDF appears only if the script printed. The lone dash makes pdftotext write to
        // standard output, where run() picks the text up.
        if (fs::exists(out / "out.pdf"))
            r.pdf_text = kvtest::run("pdftotext " + kvtest::shell_quote(out / "out.pdf") + " -").out;
        return r;
    }
};

// Checks the whole path of a standard report: the report log must start with the expected block,
// hold no second one, and the species list must have been switched to the bird group.
TEST_F(ReportScript, StandardReportFromTheMenuOfTheRealProgram) {
    const std::string d = data().string();
    fs::create_directories(data() / "REPORT");
    kvtest::write_file(data() / "REPORT" / "STDREP04.RP1", kvtest::kReportFile);
    // Wrong content on purpose: the comparison with ART_REFV.DBF at the end can only hold if the
    // command replaced this file.
    kvtest::write_file(data() / "ART_REF.DBF", "old");
    // The file dialog has no line in the script. It takes the answer passed as second argument,
    // between the chooser's PSHOK and the heading typed into SLEUEBER.
    const Run r = play("menu REPORTSTANDARD\nclick RDBSTAND4\nclick PSHOK\n"
                       "focus SLEUEBER\ntype Kartierung 2024\nclick PSHOK\nquit\n",
                       d + "/DATEN/VBASISAV.DBF");
    ASSERT_EQ(r.exit_code, 0) << r.snaps << r.stderr_text;
    EXPECT_EQ(r.boxes, "");
    const std::string want = kvtest::standard_report_block(d);
    // Only the start of the log is compared, so lines after the expected block do not fail here.
    EXPECT_EQ(r.report_log.substr(0, want.size()), want) << r.report_log;
    // The search starts at 1 to step over the "report " that opens the first block; a hit further
    // on would mean a second report.
    EXPECT_EQ(r.report_log.find("report ", 1), std::string::npos) << "one block only\n" << r.report_log;
    EXPECT_EQ(kvtest::read_file(data() / "ART_REF.DBF"), kvtest::read_file(data() / "ART_REFV.DBF"));
}

// A data file outside DATEN would print its namesake there: refused with a box.
TEST_F(ReportScript, DataFileOutsideDatenShowsTheBoxAndPrintsNothing) {
    fs::create_directories(data() / "REPORT");
    kvtest::write_file(data() / "REPORT" / "STDREP04.RP1", kvtest::kReportFile);
    kvtest::TempDir elsewhere;
    // The copy keeps its name, so the directory is the only thing that sets it apart from the
    // accepted file in DATEN.
    fs::copy_file(data() / "DATEN" / "VBASISAV.DBF", elsewhere / "VBASISAV.DBF");
    const Run r = play("menu REPORTSTANDARD\nclick RDBSTAND4\nclick PSHOK\nquit\n",
                       (elsewhere / "VBASISAV.DBF").string());
    ASSERT_EQ(r.exit_code, 0) << r.snaps << r.stderr_text;
    // The umlauts are written as UTF-8 bytes. A hex escape runs on over following hex digits, so a
    // text with a letter from a to f right after one would have to be split.
    EXPECT_NE(r.boxes.find("Reports k\xC3\xB6nnen nur f\xC3\xBCr Dateien im Verzeichnis DATEN gedruckt werden."),
              std::string::npos)
        << r.boxes;
    EXPECT_EQ(r.report_log, "");
}

// The shipped recording form, printed from its preview.
TEST_F(ReportScript, ShippedRecordingFormPrintsFromThePreview) {
    // Printing is a step of its own here: PSHPRINT in the preview makes the PDF that the text
    // checks below read.
    const Run r = play("menu REPORTSTANDARD\nclick RDBSTAND13\nclick PSHOK\n"
                       "focus SLEUEBER\ntype Kartierung 2024\nclick PSHOK\nclick PSHPRINT\nclick PSHCLOSE\nquit\n",
                       data().string() + "/DATEN/VBASISAV.DBF");
    ASSERT_EQ(r.exit_code, 0) << r.snaps << r.stderr_text;
    EXPECT_EQ(r.boxes, "");
    // The line break in the search text pins the end of the path, so a longer file name would not
    // match.
    EXPECT_NE(r.report_log.find("/REPORT/STDREP13.RP1\n"), std::string::npos) << r.report_log;
    for (const char* text : {"Kartierung 2024", "TEB - Erfassungsbogen Fundort (vorkommende Arten)", "VBASISAV",
                             "Fundort: Pl\xC3\xB6n", "Seeadler", "Seite 1 von "})
        EXPECT_NE(r.pdf_text.find(text), std::string::npos) << text << "\n" << r.pdf_text;
}

// The record print of the entry form's current record, from the menu of the real program.
TEST_F(ReportScript, RecordPrintOfTheOpenSetFromTheMenu) {
    // The set is opened by typing its name into SLEDATNAME, so no file dialog answer is needed.
    // The snap comes before the print to record which bird the form shows.
    const Run r = play("menu DTAARTNEU\nfocus SLEDATNAME\ntype VBASISAV.DBF\nclick PSHOK\nsnap\n"
                       "menu DATENSATZDRUCK\nclick PSHPRINT\nclick PSHCLOSE\nquit\n",
                       "");
    ASSERT_EQ(r.exit_code, 0) << r.snaps << r.stderr_text;
    EXPECT_EQ(r.boxes, "");
    // The bird set prints with its nest card, starting at the record the form shows.
    EXPECT_NE(r.report_log.find("/REPORT/stdrep20.rp1\n"), std::string::npos) << r.report_log;
    // Ties form and paper together: the species seen in the snap must turn up in the PDF text
    // below.
    EXPECT_NE(r.snaps.find("SLEARTBEZ \"Kiebitz\""), std::string::npos) << r.snaps;
    for (const char* text : {"Fundpunkt - Datensatz mit Nestkarte", "Kiebitz", "Vanellus vanellus", "18.04.2019", "Husum"})
        EXPECT_NE(r.pdf_text.find(text), std::string::npos) << text << "\n" << r.pdf_text;
}

// A user report whose field nests 10 000 brackets deep: one box with the
// reason, no preview, and the program goes on.
TEST_F(ReportScript, DeeplyNestedUserReportGivesOneBoxAndTheProgramGoesOn) {
    kvtest::TempDir out;
    const fs::path deep = out / "tief.RPT";
    // The JSON around the expression is complete and shallow, so the brackets inside the
    // expression are the one reason left for refusing the file.
    kvtest::write_file(deep, R"J({"format": "korvan-report", "version": 1, "sources": [{"alias": "VBASISAV"}],
 "bands": {"detail": {"objects": [{"type": "field", "expression": ")J" +
                                     std::string(10000, '(') + "ORTSNAME" + std::string(10000, ')') + "\"}]}}}");
    // Two file dialogs take their answers from one comma-separated string, in order: first the
    // report, then the data file.
    const Run r = play("menu REPORTFREI\nclick PSHOK\nsnap\nquit\n",
                       deep.string() + "," + data().string() + "/DATEN/VBASISAV.DBF");
    ASSERT_EQ(r.exit_code, 0) << r.snaps << r.stderr_text;
    // The log has one line per box. Line breaks within a box are logged as the characters \r\n, as
    // the next check shows, so counting real line ends counts boxes.
    EXPECT_EQ(std::count(r.boxes.begin(), r.boxes.end(), '\n'), 1) << r.boxes;
    EXPECT_NE(r.boxes.find("tief.RPT kann nicht gelesen werden.\\r\\n(Feldobjekt: Ausdruck zu tief geschachtelt)"),
              std::string::npos)
        << r.boxes;
    EXPECT_EQ(r.report_log, "");
    // rfind with position 0 is a starts-with test. The snap comes after the box, so reaching it
    // shows that the script was still being played.
    EXPECT_EQ(r.snaps.rfind("window SHLWINDOW", 0), 0u) << r.snaps;
}

} // namespace

namespace {

// The designer from the menu on a copy whose active group has no file set:
// it offers exactly the thirteen fixed tables.
TEST_F(ReportScript, NewReportOpensTheDesignerOnTheFixedTables) {
    // Files are deleted and the ini is changed below, so the test works on a copy and leaves the
    // demo data alone.
    kvtest::TempDir work;
    const fs::path home = work / "demo";
    kvtest::copy_demo_files(data(), home);
    // Removes the files of group F from DATEN. Together with Artengruppe F in the ini this gives
    // an active group without a set.
    for (const auto& e : fs::directory_iterator(home / "DATEN"))
        if (e.path().filename().string().rfind("F", 0) == 0) fs::remove(e.path());
    const std::string ini = kvtest::shell_quote(home / "KORVAN.INI");
    // DataDir must name the copy, and both settings must be written before the program starts.
    kvtest::run(std::string("'") + KV_KVTOOL + "' ini set " + ini + " Setup DataDir " + kvtest::shell_quote(home));
    kvtest::run(std::string("'") + KV_KVTOOL + "' ini set " + ini + " Setup Artengruppe F");
    const kvtest::KorvanRun k = kvtest::run_korvan(home, "menu NEWREPORT\nsnap\nquit\n");
    ASSERT_EQ(k.exit_code, 0) << k.snaps << k.stderr_text;
    EXPECT_EQ(k.boxes, "");
    ASSERT_EQ(k.snaps.rfind("window RPDESIGNER", 0), 0u) << k.snaps;
    std::vector<std::string> items;
    // The line break in front and the blank behind match the whole box name, not a part of a
    // longer one.
    std::size_t at = k.snaps.find("\nLBTABELLEN ");
    ASSERT_NE(at, std::string::npos) << k.snaps;
    at = k.snaps.find('\n', at + 1);
    // The item lines follow the box's own line directly, and the first line without the seven
    // characters "  item " ends the list. At the end of the text compare() sees an empty rest and
    // the loop stops.
    while (at != std::string::npos && k.snaps.compare(at + 1, 7, "  item ") == 0) {
        const std::size_t end = k.snaps.find('\n', at + 1);
        const std::string line = k.snaps.substr(at + 1, end - at - 1);
        // Cutting from the first quote on keeps the quotes, which is why the expected names carry
        // them too.
        items.push_back(line.substr(line.find('"')));
        at = end;
    }
    // Comparing whole vectors checks order as well as content, so a moved table fails just like a
    // missing one.
    EXPECT_EQ(items, (std::vector<std::string>{"\"ART_REF\"", "\"BIOTOPE\"", "\"DB_ANZSP\"", "\"DB_NACHW\"", "\"DB_QUELL\"",
                                               "\"DB_SCHUG\"", "\"DB_VERH\"", "\"DB_GEMEI\"", "\"DB_ORTRE\"", "\"DB_KREIS\"",
                                               "\"DB_SPERR\"", "\"DB_LITER\"", "\"DB_ADRES\""}));
}

} // namespace

namespace {

// Lines of a snap block's list box: its items' texts as quoted in the snap.
std::vector<std::string> snap_items(const std::string& snaps, const std::string& box) {
    std::vector<std::string> items;
    std::size_t at = snaps.find("\n" + box + " ");
    // A missing box and an empty one both give an empty list; callers print the snap to tell them
    // apart.
    if (at == std::string::npos) return items;
    at = snaps.find('\n', at + 1);
    while (at != std::string::npos && snaps.compare(at + 1, 7, "  item ") == 0) {
        // On a last line without a line end, end is npos: substr then takes the rest and the loop
        // finishes.
        const std::size_t end = snaps.find('\n', at + 1);
        const std::string line = snaps.substr(at + 1, end - at - 1);
        items.push_back(line.substr(line.find('"')));
        at = end;
    }
    return items;
}

// The wizard from the menu: table and two fields chosen, the designer's
// preview printed, the report saved; the saved file then runs on the
// command line with one detail per live record.
TEST_F(ReportScript, WizardReportPreviewedSavedAndRunOnTheCommandLine) {
    kvtest::TempDir out;
    // The path lies in the test's own directory, since the report is read again after play() has
    // returned and its directory is gone.
    const fs::path saved = out / "x.RPT";
    const Run r = play("menu REPORTASSI\nselect LBTABELLE VBASISAV.DBF\n"
                       "select LBFELDER ART\nclick PSHHINZU\nselect LBFELDER DATUM\nclick PSHHINZU\nclick PSHFERTIG\nsnap\n"
                       "click PSHVORSCHAU\nclick PSHPRINT\nclick PSHCLOSE\nclick PSHSPEICHERNUNTER\nquit\n",
                       saved.string());
    ASSERT_EQ(r.exit_code, 0) << r.snaps << r.stderr_text;
    EXPECT_EQ(r.boxes, "");
    ASSERT_EQ(r.snaps.rfind("window RPDESIGNER", 0), 0u) << r.snaps;
    const auto structure = snap_items(r.snaps, "LBAUFBAU");
    // snap_items() leaves the quotes on, so the wanted entry has them as well.
    EXPECT_NE(std::find(structure.begin(), structure.end(), "\"Quelle VBASISAV.DBF\""), structure.end()) << r.snaps;
    // The preview ran on the bound table.
    EXPECT_NE(r.report_log.find("korvan-vorschau-"), std::string::npos) << r.report_log;
    EXPECT_NE(r.report_log.find("alias VBASISAV.DBF " + data().string()), std::string::npos) << r.report_log;
    for (const char* text : {"VBASISAV.DBF", "ART", "DATUM", "Seea", "12.03.2021"})
        EXPECT_NE(r.pdf_text.find(text), std::string::npos) << text << "\n" << r.pdf_text;

    ASSERT_TRUE(fs::exists(saved)) << r.snaps;
    // The saved report gets its table through --alias, under the same name with the .DBF ending
    // that the wizard gave the source.
    const kvtest::RunResult trace =
        kvtest::run(std::string("'") + KV_KVTOOL + "' report trace " + kvtest::shell_quote(saved) + " --alias " +
                    kvtest::shell_quote("VBASISAV.DBF=" + data().string() + "/DATEN/VBASISAV.DBF"));
    ASSERT_EQ(trace.exit_code, 0) << trace.out;
    const std::string live = kvtest::run(std::string("'") + KV_KVTOOL + "' dbf dump " +
                                         kvtest::shell_quote(data() / "DATEN" / "VBASISAV.DBF")).out;
    long details = 0;
    std::size_t at = 0;
    while ((at = trace.out.find("detail ", at)) != std::string::npos) {
        const std::size_t end = trace.out.find('\n', at);
        const std::string line = trace.out.substr(at, end - at);
        // Four quotes are two quoted texts, one for each chosen field. The count relies on values
        // without a quote of their own.
        EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 4) << line;
        ++details;
        at = end;
    }
    // The dump is taken to have one line per live record, so its line ends give the expected
    // number of details.
    EXPECT_EQ(details, std::count(live.begin(), live.end(), '\n')) << trace.out;
    EXPECT_NE(trace.out.find("detail 1 \"Seea\" \"12.03.2021\"\n"), std::string::npos) << trace.out;
}

// "Report Öffnen" from the menu: cancelled, a junk file, then a report.
TEST_F(ReportScript, OpenReportCancelledJunkAndAReport) {
    kvtest::TempDir out;
    const fs::path junk = out / "y.RPT";
    // The length is given because the data starts with a zero byte; without it the string would
    // end there and be empty. Three bytes and "junk" make 7.
    kvtest::write_file(junk, std::string("\x00\x01\x02junk", 7));
    const fs::path good = out / "z.RPT";
    kvtest::write_file(good, kvtest::kReportFile);
    // The leading comma makes the first answer empty, which stands for cancelling; the junk file
    // and the good report follow.
    const Run r = play("menu OPENREPORT\nsnap\nmenu OPENREPORT\nsnap\nmenu OPENREPORT\nsnap\nquit\n",
                       "," + junk.string() + "," + good.string());
    ASSERT_EQ(r.exit_code, 0) << r.snaps << r.stderr_text;
    const auto blocks = kvtest::snap_blocks(r.snaps);
    ASSERT_EQ(blocks.size(), 3u) << r.snaps;
    EXPECT_NE(blocks[0].front().rfind("window RPDESIGNER", 0), 0u);
    EXPECT_NE(blocks[1].front().rfind("window RPDESIGNER", 0), 0u);
    EXPECT_EQ(blocks[2].front(), "window RPDESIGNER \"Reportentwurf - z.RPT\"");
    // One box, naming the junk file.
    EXPECT_EQ(std::count(r.boxes.begin(), r.boxes.end(), '\n'), 1) << r.boxes;
    EXPECT_NE(r.boxes.find(junk.string()), std::string::npos) << r.boxes;
    // The text is cut from the last designer block on, so the list box is looked up in the snap of
    // the opened report.
    const auto structure = snap_items(r.snaps.substr(r.snaps.rfind("window RPDESIGNER")), "LBAUFBAU");
    EXPECT_NE(std::find(structure.begin(), structure.end(), "\"Quelle VBASISAV\""), structure.end()) << r.snaps;
}

} // namespace
