// The program ended by SIGTERM or SIGHUP in the middle of a change: the
// change is abandoned whole, the record on disk stays as it was, and the
// program ends by itself with 128 + the signal's number.
#include <gtest/gtest.h>

#include <QProcess>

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

// The first line in which two dumps differ ("" when they are equal).
std::string first_change(const std::string& before, const std::string& after) {
    std::size_t at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
    if (at == before.size() && at == after.size()) return {};
    const std::size_t from = after.rfind('\n', at) == std::string::npos ? 0 : after.rfind('\n', at) + 1;
    return "now: " + after.substr(from, after.find('\n', at) - from);
}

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
};

TEST(EndSignals, APendingChangeIsAbandonedWholeAndTheProgramEnds) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        kvtest::TempDir work;
        const fs::path home = work / "demo";
        kvtest::copy_demo_data(home);
        kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
        const fs::path table = home / "DATEN" / "LBASISAV.DBF";
        const std::string before = kvtool("dbf dump " + kvtest::shell_quote(table));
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
        EXPECT_EQ(first_change(before, kvtool("dbf dump " + kvtest::shell_quote(table))), "");
        EXPECT_FALSE(fs::exists(home / "FMERROR.LOG"));
        EXPECT_FALSE(fs::exists(work / "boxes.log")) << kvtest::read_file(work / "boxes.log");
    }
}

} // namespace
