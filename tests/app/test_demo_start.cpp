// KORVAN started on a freshly built demo data directory, as the run command does.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/tempdir.h"
#include "support/waits.h"

namespace fs = std::filesystem;

namespace {

using kvtest::shell_quote;

// Built and started in a folder whose name holds umlauts and an accent (the
// user's home "Jörg Müller"): command line and environment are converted once.
TEST(DemoStart, ShellComesUpWithGroupAndMapSetAndNoMissingTable) {
    kvtest::TempDir tmp;
    const fs::path root = fs::path(KV_FIXTURES).parent_path().parent_path();
    const fs::path data = tmp.path() / "J\xC3\xB6rg M\xC3\xBCller" / "K\xC3\xA4" "fer \xC3\xA9" / "demo";
    auto made = kvtest::run(std::string("KVTOOL='") + KV_KVTOOL + "' bash " + shell_quote(root / "scripts" / "make-demo.sh") + " " +
                            shell_quote(data) + " 2>&1");
    ASSERT_EQ(made.exit_code, 0) << made.out;
    const bool with_sheets = fs::exists(data / "BSKART01.DBF");

    fs::create_directories(tmp / "run");
    fs::permissions(tmp / "run", fs::perms::owner_all);
    const fs::path ready = tmp / "ready", boxes = tmp / "boxes.log";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVAN_HOME", QString::fromStdString(data.string()));
    env.insert("KORVAN_BOXLOG", QString::fromStdString(boxes.string()));
    env.insert("KORVAN_READYFILE", QString::fromStdString(ready.string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((tmp / "run").string()));
    env.remove("KORVAN_BOXANSWER");
    QProcess korvan;
    korvan.setProcessEnvironment(env);
    korvan.setWorkingDirectory(QString::fromStdString(tmp.str()));
    korvan.start(KV_KORVAN, {});
    ASSERT_TRUE(korvan.waitForStarted(kvtest::kProcessWaitMs));
    const auto deadline = std::chrono::steady_clock::now() + kvtest::kProcessWait;
    // An error report in the box log ends the wait: the shell will not come.
    while (!fs::exists(ready) && korvan.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline &&
           kvtest::read_file(boxes).find("Fehler\t") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool up = fs::exists(ready);
    korvan.kill();
    korvan.waitForFinished(kvtest::kProcessWaitMs);
    ASSERT_TRUE(up) << korvan.readAllStandardError().toStdString() << kvtest::read_file(boxes);

    // The caption names the active species group and the map set of the INI.
    const std::string caption = kvtest::read_file(ready);
    EXPECT_NE(caption.find("V\xC3\xB6gel"), std::string::npos) << caption;
    EXPECT_NE(caption.find("TK 25 Schleswig-Holstein"), std::string::npos) << caption;

    const std::string log = kvtest::read_file(boxes);
    EXPECT_EQ(log.find("Referenzdatei"), std::string::npos) << log;
    // With the map-sheet table in place the demo data starts without a single box.
    if (with_sheets) { EXPECT_EQ(log, ""); }
}

} // namespace
