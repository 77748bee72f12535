// The program ended by SIGTERM, SIGHUP or SIGINT (Ctrl+C in its terminal)
// in the middle of a change: the change is abandoned whole, the table's
// bytes stay as they were (blank counts blank), the program ends by itself
// with 128 + the signal's number, and its instance lock goes with it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <string>

#include "support/demodir.h"
#include "support/korvanrun.h"
#include "support/tempdir.h"
#include "support/waits.h"

namespace fs = std::filesystem;

namespace {

std::string kvtool(const std::string& args) { return kvtest::run(std::string("'") + KV_KVTOOL + "' " + args).out; }

struct Case {
    const char* name;
    int signal;
    const char* steps;  // after the amphibians' set is open in the entry form
};

// Each leaves one field (its value reaches the record buffer) and types
// into the next without leaving it, then snaps: the snap tells the test the
// change is under way.
const Case kCases[] = {
    {"changed record, SIGTERM", SIGTERM, "click PSHAENDERN\nfocus ANZAHL\ntype 5\nfocus MAENNL\ntype 3\nsnap\n"},
    {"new record, SIGHUP", SIGHUP, "click PSHNEU\nfocus SLEARTBEZ\ntype Erdk\nfocus ANZAHL\ntype 4\nsnap\n"},
    {"changed record, SIGINT", SIGINT, "click PSHAENDERN\nfocus ANZAHL\ntype 5\nfocus MAENNL\ntype 3\nsnap\n"},
};

TEST(EndSignals, APendingChangeIsAbandonedWholeAndTheProgramEnds) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        kvtest::TempDir work;
        const fs::path home = work / "demo";
        kvtest::copy_demo_data(home);
        kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
        const fs::path table = home / "DATEN" / "LBASISAV.DBF";
        const std::string before = kvtest::read_file(table);
        ASSERT_FALSE(before.empty());

        QProcess korvan;
        kvtest::start_korvan(korvan, home, work.path(),
                             std::string("menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\n") + c.steps,
                             {{"KORVAN_FILEANSWER", ""}});
        ASSERT_TRUE(korvan.waitForStarted(kvtest::kProcessWaitMs));

        // The snap's closing line: the change is under way.
        const std::string snaps = kvtest::wait_for_snap(korvan, work / "snap.log");
        ASSERT_NE(snaps.find("\n.\n"), std::string::npos) << snaps << korvan.readAllStandardError().toStdString();
        ASSERT_EQ(korvan.state(), QProcess::Running);
        const auto blocks = kvtest::snap_blocks(snaps);
        ASSERT_EQ(blocks.size(), 1u) << snaps;
        EXPECT_EQ(blocks[0][0].rfind("window DTAARTNEU", 0), 0u) << snaps;

        ::kill(static_cast<pid_t>(korvan.processId()), c.signal);
        ASSERT_TRUE(korvan.waitForFinished(kvtest::kProcessWaitMs));
        const std::string err = korvan.readAllStandardError().toStdString();
        // Ended by itself, not by the signal's default action.
        EXPECT_EQ(korvan.exitStatus(), QProcess::NormalExit) << err;
        EXPECT_EQ(korvan.exitCode(), 128 + c.signal) << err;
        EXPECT_TRUE(kvtest::read_file(table) == before) << kvtool("dbf dump " + kvtest::shell_quote(table));
        EXPECT_FALSE(fs::exists(work / "run" / "korvan.lock"));
        EXPECT_FALSE(fs::exists(home / "FMERROR.LOG"));
        EXPECT_FALSE(fs::exists(work / "boxes.log")) << kvtest::read_file(work / "boxes.log");
    }
}

// Ctrl+C while a set's index is being built: the build runs to its end, so
// the index file holds every tag, the program ends by itself and takes its
// lock away. The set is large enough (6 000 finds) that the build is under
// way when the signal comes.
TEST(EndSignals, SigintDuringAnIndexBuildLetsTheBuildFinish) {
    kvtest::TempDir work;
    const fs::path home = work / "demo";
    kvtest::copy_demo_data(home);
    kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
    const fs::path demo = fs::path(KV_FIXTURES).parent_path().parent_path() / "demo" / "tables";
    const std::string rows = kvtest::read_file(demo / "LBASISAV.csv");
    const std::size_t body = rows.find('\n') + 1;
    std::string csv = rows.substr(0, body);
    for (int i = 0; i < 200; ++i) csv += rows.substr(body);
    kvtest::write_file(work / "finds.csv", csv);
    const fs::path table = home / "DATEN" / "LBASISAV.DBF";
    for (const char* f : {"LBASISAV.DBF", "LBASISAV.FPT"}) fs::remove(home / "DATEN" / f);
    kvtool("dbf make " + kvtest::shell_quote(demo / "layouts.csv") + " DATEN/LBASISAV.DBF " +
           kvtest::shell_quote(work / "finds.csv") + " " + kvtest::shell_quote(table));
    ASSERT_TRUE(fs::exists(table));

    QProcess korvan;
    const fs::path feedback = work / "feedback.log";
    kvtest::start_korvan(korvan, home, work.path(), "menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\nsnap\n",
                         {{"KORVAN_FILEANSWER", ""}, {"KORVAN_FEEDBACKLOG", feedback.string()}});
    ASSERT_TRUE(korvan.waitForStarted(kvtest::kProcessWaitMs));
    // The progress window names the set's orders once its build begins.
    QElapsedTimer waited;
    waited.start();
    while (korvan.state() == QProcess::Running && waited.elapsed() < kvtest::kProcessWaitMs &&
           (!fs::exists(feedback) || kvtest::read_file(feedback).find("Datei KorVan Daten") == std::string::npos))
        QThread::msleep(1);
    ASSERT_EQ(korvan.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(korvan.processId()), SIGINT);
    ASSERT_TRUE(korvan.waitForFinished(kvtest::kProcessWaitMs));
    const std::string err = korvan.readAllStandardError().toStdString();
    EXPECT_EQ(korvan.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(korvan.exitCode(), 128 + SIGINT) << err;
    EXPECT_FALSE(fs::exists(work / "run" / "korvan.lock"));
    const auto check = kvtest::run(std::string("'") + KV_KVTOOL + "' cdx check " + kvtest::shell_quote(table) + " " +
                                   kvtest::shell_quote(home / "INDEX" / "LBASISAV.CDX") + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_EQ(check.out, "ok\n");
    EXPECT_FALSE(fs::exists(home / "FMERROR.LOG"));
}

} // namespace
