// The report commands through the real program: menu, chooser, file
// dialog, heading dialog and print preview driven by a script on the demo data.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "standardblock.h"
#include "support/demosuite.h"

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
        kvtest::TempDir tmp;
        fs::create_directories(tmp / "run");
        fs::permissions(tmp / "run", fs::perms::owner_all);
        kvtest::write_file(tmp / "script.txt", script);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVAN_HOME", QString::fromStdString(data().string()));
        env.insert("KORVAN_SCRIPT", QString::fromStdString((tmp / "script.txt").string()));
        env.insert("KORVAN_SNAPLOG", QString::fromStdString((tmp / "snap.log").string()));
        env.insert("KORVAN_BOXLOG", QString::fromStdString((tmp / "boxes.log").string()));
        env.insert("KORVAN_REPORTLOG", QString::fromStdString((tmp / "report.log").string()));
        env.insert("KORVAN_PRINTPDF", QString::fromStdString((tmp / "out.pdf").string()));
        env.insert("KORVAN_FILEANSWER", QString::fromStdString(file_answer));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((tmp / "run").string()));
        env.remove("KORVAN_BOXANSWER");
        env.remove("KORVAN_READYFILE");
        QProcess korvan;
        korvan.setProcessEnvironment(env);
        korvan.setWorkingDirectory(QString::fromStdString(tmp.str()));
        korvan.start(KV_KORVAN, {});
        Run r;
        if (!korvan.waitForStarted(10000)) return r;
        if (!korvan.waitForFinished(60000)) {
            korvan.kill();
            korvan.waitForFinished(10000);
        } else if (korvan.exitStatus() == QProcess::NormalExit) {
            r.exit_code = korvan.exitCode();
        }
        r.snaps = kvtest::read_file(tmp / "snap.log");
        r.boxes = kvtest::read_file(tmp / "boxes.log");
        r.report_log = kvtest::read_file(tmp / "report.log");
        r.stderr_text = korvan.readAllStandardError().toStdString();
        if (fs::exists(tmp / "out.pdf"))
            r.pdf_text = kvtest::run("pdftotext " + kvtest::shell_quote(tmp / "out.pdf") + " -").out;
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
