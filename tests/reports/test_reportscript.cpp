// The standard report through the real program: menu, chooser, file
// dialog and heading dialog driven by a script on the demo data.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "standardblock.h"
#include "support/demosuite.h"

namespace fs = std::filesystem;

namespace {

class ReportScript : public kvtest::DemoSuite {};

TEST_F(ReportScript, StandardReportFromTheMenuOfTheRealProgram) {
    kvtest::TempDir tmp;
    fs::create_directories(tmp / "run");
    fs::permissions(tmp / "run", fs::perms::owner_all);
    const std::string d = data().string();
    fs::create_directories(data() / "REPORT");
    kvtest::write_file(data() / "REPORT" / "STDREP04.RP1", kvtest::kReportFile);
    kvtest::write_file(data() / "ART_REF.DBF", "old");
    kvtest::write_file(tmp / "script.txt",
                       "menu REPORTSTANDARD\nclick RDBSTAND4\nclick PSHOK\n"
                       "focus SLEUEBER\ntype Kartierung 2024\nclick PSHOK\nquit\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVAN_HOME", QString::fromStdString(d));
    env.insert("KORVAN_SCRIPT", QString::fromStdString((tmp / "script.txt").string()));
    env.insert("KORVAN_SNAPLOG", QString::fromStdString((tmp / "snap.log").string()));
    env.insert("KORVAN_BOXLOG", QString::fromStdString((tmp / "boxes.log").string()));
    env.insert("KORVAN_REPORTLOG", QString::fromStdString((tmp / "report.log").string()));
    env.insert("KORVAN_PRINTPDF", QString::fromStdString((tmp / "out.pdf").string()));
    env.insert("KORVAN_FILEANSWER", QString::fromStdString(d + "/DATEN/VBASISAV.DBF"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((tmp / "run").string()));
    env.remove("KORVAN_BOXANSWER");
    env.remove("KORVAN_READYFILE");
    QProcess korvan;
    korvan.setProcessEnvironment(env);
    korvan.setWorkingDirectory(QString::fromStdString(tmp.str()));
    korvan.start(KV_KORVAN, {});
    ASSERT_TRUE(korvan.waitForStarted(10000));
    if (!korvan.waitForFinished(60000)) {
        korvan.kill();
        korvan.waitForFinished(10000);
        FAIL() << "korvan did not end";
    }
    const std::string snaps = kvtest::read_file(tmp / "snap.log");
    ASSERT_EQ(korvan.exitCode(), 0) << snaps << korvan.readAllStandardError().toStdString();
    EXPECT_EQ(kvtest::read_file(tmp / "boxes.log"), "");
    const std::string want = kvtest::standard_report_block(d);
    const std::string log = kvtest::read_file(tmp / "report.log");
    EXPECT_EQ(log.substr(0, want.size()), want) << log;
    EXPECT_EQ(log.find("report ", 1), std::string::npos) << "one block only\n" << log;
    EXPECT_EQ(kvtest::read_file(data() / "ART_REF.DBF"), kvtest::read_file(data() / "ART_REFV.DBF"));
}

} // namespace
