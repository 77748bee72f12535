// The report commands through the real program: menu, chooser, file
// dialog, heading dialog and print preview driven by a script on the demo data.
#include <gtest/gtest.h>

#include <filesystem>

#include "standardblock.h"
#include "support/demosuite.h"
#include "support/korvanrun.h"

namespace fs = std::filesystem;

namespace {

class ReportScript : public kvtest::DemoSuite {
protected:
    struct Run {
        int exit_code = -1;
        std::string snaps, boxes, report_log, pdf_text, stderr_text;
    };
    // Plays the script in korvan on the demo data; file dialogs take the answer.
    Run play(const std::string& script, const std::string& file_answer) {
        kvtest::TempDir out;
        const kvtest::KorvanRun k =
            kvtest::run_korvan(data(), script,
                               {{"KORVAN_REPORTLOG", (out / "report.log").string()},
                                {"KORVAN_PRINTPDF", (out / "out.pdf").string()},
                                {"KORVAN_FILEANSWER", file_answer}});
        Run r{k.exit_code, k.snaps, k.boxes, kvtest::read_file(out / "report.log"), "", k.stderr_text};
        if (fs::exists(out / "out.pdf"))
            r.pdf_text = kvtest::run("pdftotext " + kvtest::shell_quote(out / "out.pdf") + " -").out;
        return r;
    }
};

TEST_F(ReportScript, StandardReportFromTheMenuOfTheRealProgram) {
    const std::string d = data().string();
    fs::create_directories(data() / "REPORT");
    kvtest::write_file(data() / "REPORT" / "STDREP04.RP1", kvtest::kReportFile);
    kvtest::write_file(data() / "ART_REF.DBF", "old");
    const Run r = play("menu REPORTSTANDARD\nclick RDBSTAND4\nclick PSHOK\n"
                       "focus SLEUEBER\ntype Kartierung 2024\nclick PSHOK\nquit\n",
                       d + "/DATEN/VBASISAV.DBF");
    ASSERT_EQ(r.exit_code, 0) << r.snaps << r.stderr_text;
    EXPECT_EQ(r.boxes, "");
    const std::string want = kvtest::standard_report_block(d);
    EXPECT_EQ(r.report_log.substr(0, want.size()), want) << r.report_log;
    EXPECT_EQ(r.report_log.find("report ", 1), std::string::npos) << "one block only\n" << r.report_log;
    EXPECT_EQ(kvtest::read_file(data() / "ART_REF.DBF"), kvtest::read_file(data() / "ART_REFV.DBF"));
}

// A data file outside DATEN would print its namesake there: refused with a box.
TEST_F(ReportScript, DataFileOutsideDatenShowsTheBoxAndPrintsNothing) {
    fs::create_directories(data() / "REPORT");
    kvtest::write_file(data() / "REPORT" / "STDREP04.RP1", kvtest::kReportFile);
    kvtest::TempDir elsewhere;
    fs::copy_file(data() / "DATEN" / "VBASISAV.DBF", elsewhere / "VBASISAV.DBF");
    const Run r = play("menu REPORTSTANDARD\nclick RDBSTAND4\nclick PSHOK\nquit\n",
                       (elsewhere / "VBASISAV.DBF").string());
    ASSERT_EQ(r.exit_code, 0) << r.snaps << r.stderr_text;
    EXPECT_NE(r.boxes.find("Reports k\xC3\xB6nnen nur f\xC3\xBCr Dateien im Verzeichnis DATEN gedruckt werden."),
              std::string::npos)
        << r.boxes;
    EXPECT_EQ(r.report_log, "");
}

// The shipped recording form, printed from its preview.
TEST_F(ReportScript, ShippedRecordingFormPrintsFromThePreview) {
    const Run r = play("menu REPORTSTANDARD\nclick RDBSTAND13\nclick PSHOK\n"
                       "focus SLEUEBER\ntype Kartierung 2024\nclick PSHOK\nclick PSHPRINT\nclick PSHCLOSE\nquit\n",
                       data().string() + "/DATEN/VBASISAV.DBF");
    ASSERT_EQ(r.exit_code, 0) << r.snaps << r.stderr_text;
    EXPECT_EQ(r.boxes, "");
    EXPECT_NE(r.report_log.find("/REPORT/STDREP13.RP1\n"), std::string::npos) << r.report_log;
    for (const char* text : {"Kartierung 2024", "TEB - Erfassungsbogen Fundort (vorkommende Arten)", "VBASISAV",
                             "Fundort: Pl\xC3\xB6n", "Seeadler", "Seite 1 von "})
        EXPECT_NE(r.pdf_text.find(text), std::string::npos) << text << "\n" << r.pdf_text;
}

// The record print of the entry form's current record, from the menu of the real program.
TEST_F(ReportScript, RecordPrintOfTheOpenSetFromTheMenu) {
    const Run r = play("menu DTAARTNEU\nfocus SLEDATNAME\ntype VBASISAV.DBF\nclick PSHOK\nsnap\n"
                       "menu DATENSATZDRUCK\nclick PSHPRINT\nclick PSHCLOSE\nquit\n",
                       "");
    ASSERT_EQ(r.exit_code, 0) << r.snaps << r.stderr_text;
    EXPECT_EQ(r.boxes, "");
    // The bird set prints with its nest card, starting at the record the form shows.
    EXPECT_NE(r.report_log.find("/REPORT/stdrep20.rp1\n"), std::string::npos) << r.report_log;
    EXPECT_NE(r.snaps.find("SLEARTBEZ \"Kiebitz\""), std::string::npos) << r.snaps;
    for (const char* text : {"Fundpunkt - Datensatz mit Nestkarte", "Kiebitz", "Vanellus vanellus", "18.04.2019", "Husum"})
        EXPECT_NE(r.pdf_text.find(text), std::string::npos) << text << "\n" << r.pdf_text;
}

} // namespace

namespace {

// The designer from the menu on a copy whose active group has no file set:
// it offers exactly the thirteen fixed tables.
TEST_F(ReportScript, NewReportOpensTheDesignerOnTheFixedTables) {
    kvtest::TempDir work;
    const fs::path home = work / "demo";
    fs::copy(data(), home, fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(home / "DATEN"))
        if (e.path().filename().string().rfind("F", 0) == 0) fs::remove(e.path());
    const std::string ini = kvtest::shell_quote(home / "KORVAN.INI");
    kvtest::run(std::string("'") + KV_KVTOOL + "' ini set " + ini + " Setup DataDir " + kvtest::shell_quote(home));
    kvtest::run(std::string("'") + KV_KVTOOL + "' ini set " + ini + " Setup Artengruppe F");
    const kvtest::KorvanRun k = kvtest::run_korvan(home, "menu NEWREPORT\nsnap\nquit\n");
    ASSERT_EQ(k.exit_code, 0) << k.snaps << k.stderr_text;
    EXPECT_EQ(k.boxes, "");
    ASSERT_EQ(k.snaps.rfind("window RPDESIGNER", 0), 0u) << k.snaps;
    std::vector<std::string> items;
    std::size_t at = k.snaps.find("\nLBTABELLEN ");
    ASSERT_NE(at, std::string::npos) << k.snaps;
    at = k.snaps.find('\n', at + 1);
    while (at != std::string::npos && k.snaps.compare(at + 1, 7, "  item ") == 0) {
        const std::size_t end = k.snaps.find('\n', at + 1);
        const std::string line = k.snaps.substr(at + 1, end - at - 1);
        items.push_back(line.substr(line.find('"')));
        at = end;
    }
    EXPECT_EQ(items, (std::vector<std::string>{"\"ART_REF\"", "\"BIOTOPE\"", "\"DB_ANZSP\"", "\"DB_NACHW\"", "\"DB_QUELL\"",
                                               "\"DB_SCHUG\"", "\"DB_VERH\"", "\"DB_GEMEI\"", "\"DB_ORTRE\"", "\"DB_KREIS\"",
                                               "\"DB_SPERR\"", "\"DB_LITER\"", "\"DB_ADRES\""}));
}

} // namespace
