// SIGTERM at a desktop while the entry form's save question is open: the
// question goes, the begun change is abandoned whole (one field was left,
// so part of it stood in the record buffer) and the program ends by itself.
#include <QProcess>

#include <csignal>

#include "desktoprun.h"
#include "support/waits.h"

namespace {

class DesktopEnd : public DesktopRunBoth {};

TEST_P(DesktopEnd, SigtermDuringTheSaveQuestionKeepsTheRecordAsItWas) {
    set_group("L");
    const auto before = dump(home() / "DATEN" / "LBASISAV.DBF");
    kvtest::XSession x(wm());
    ASSERT_TRUE(x.ok()) << x.error();
    QProcess korvan;
    kvtest::start_korvan(korvan, home(), work() / "run",
                         opening("LBASISAV.DBF") + "click PSHAENDERN\nfocus ANZAHL\ntype 5\nfocus MAENNL\ntype 3\nclose\nsnap\n",
                         {{"DISPLAY", x.display()}, {"QT_QPA_PLATFORM", "xcb"}, {"QT_QPA_PLATFORMTHEME", ""},
                          {"KORVAN_REALINPUT", "1"}, {"KORVAN_FILEANSWER", ""}});
    ASSERT_TRUE(korvan.waitForStarted(kvtest::kProcessWaitMs));
    const std::string snaps = kvtest::wait_for_snap(korvan, work() / "run" / "snap.log");
    const auto b = blocks(snaps);
    ASSERT_EQ(b.size(), 1u) << snaps << korvan.readAllStandardError().toStdString();
    // The question is a window of its own, shown and waiting.
    EXPECT_EQ(line_starting(b[0], "label "), "label \"\xC3\x84nderungen speichern?\"") << snaps;
    ASSERT_EQ(korvan.state(), QProcess::Running);

    korvan.terminate();
    ASSERT_TRUE(korvan.waitForFinished(kvtest::kProcessWaitMs));
    EXPECT_EQ(korvan.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(korvan.exitCode(), 128 + SIGTERM) << korvan.readAllStandardError().toStdString();
    EXPECT_EQ(dump(home() / "DATEN" / "LBASISAV.DBF"), before);
    EXPECT_FALSE(std::filesystem::exists(home() / "FMERROR.LOG"));
}

INSTANTIATE_TEST_SUITE_P(, DesktopEnd, ::testing::Bool(), wm_name);

} // namespace
