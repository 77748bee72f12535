// SIGTERM at a desktop while the entry form's save question is open: the
// question goes, the begun change is abandoned whole (one field was left,
// so part of it stood in the record buffer), the table keeps its bytes and
// the program ends by itself.
#include <QProcess>

#include <csignal>

#include "desktoprun.h"
#include "support/waits.h"

namespace {

class DesktopEnd : public DesktopRunBoth {
protected:
    // Starts the real program on the X session with real input and the
    // steps; returns the snap blocks once the steps' snap is written.
    std::vector<std::vector<std::string>> start(QProcess& korvan, const kvtest::XSession& x, const std::string& steps) {
        kvtest::start_korvan(korvan, home(), work() / "run", steps,
                             {{"DISPLAY", x.display()}, {"QT_QPA_PLATFORM", "xcb"}, {"QT_QPA_PLATFORMTHEME", ""},
                              {"KORVAN_REALINPUT", "1"}, {"KORVAN_FILEANSWER", ""}});
        if (!korvan.waitForStarted(kvtest::kProcessWaitMs)) return {};
        snaps = kvtest::wait_for_snap(korvan, work() / "run" / "snap.log");
        return blocks(snaps);
    }
    std::string snaps;
};

TEST_P(DesktopEnd, SigtermDuringTheSaveQuestionKeepsTheRecordAsItWas) {
    set_group("L");
    const std::string before = kvtest::read_file(home() / "DATEN" / "LBASISAV.DBF");
    kvtest::XSession x(wm());
    ASSERT_TRUE(x.ok()) << x.error();
    QProcess korvan;
    const auto b =
        start(korvan, x, opening("LBASISAV.DBF") + "click PSHAENDERN\nfocus ANZAHL\ntype 5\nfocus MAENNL\ntype 3\nclose\nsnap\n");
    ASSERT_EQ(b.size(), 1u) << snaps << korvan.readAllStandardError().toStdString();
    // The question is a window of its own, shown and waiting.
    EXPECT_EQ(line_starting(b[0], "label "), "label \"\xC3\x84nderungen speichern?\"") << snaps;
    ASSERT_EQ(korvan.state(), QProcess::Running);

    korvan.terminate();
    ASSERT_TRUE(korvan.waitForFinished(kvtest::kProcessWaitMs));
    EXPECT_EQ(korvan.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(korvan.exitCode(), 128 + SIGTERM) << korvan.readAllStandardError().toStdString();
    // The same bytes: a count left blank is still blank, not 0.
    EXPECT_TRUE(kvtest::read_file(home() / "DATEN" / "LBASISAV.DBF") == before);
    EXPECT_FALSE(std::filesystem::exists(home() / "FMERROR.LOG"));
    EXPECT_FALSE(std::filesystem::exists(work() / "run" / "run" / "korvan.lock"));
}

// SIGTERM while a command waits in its own dialog or in a file dialog: the
// program ends by itself; the command opens nothing more on its way out
// (the coordinate conversion would ask for its source file next).
TEST_P(DesktopEnd, SigtermDuringACommandsDialogEndsTheProgram) {
    struct Case {
        const char* steps;
        const char* window;
    };
    for (const Case& c : {Case{"menu MERIDIAN\nsnap\n", "window DLGMERIDIAN \"Koordinatenkonvertierung\""},
                          Case{"menu EXPORTDAT\nsnap\n", "window QFileDialog"}}) {
        kvtest::XSession x(wm());
        ASSERT_TRUE(x.ok()) << x.error();
        QProcess korvan;
        std::filesystem::remove(work() / "run" / "snap.log");
        const auto b = start(korvan, x, c.steps);
        ASSERT_EQ(b.size(), 1u) << snaps << korvan.readAllStandardError().toStdString();
        EXPECT_EQ(b[0][0].rfind(c.window, 0), 0u) << b[0][0];
        ASSERT_EQ(korvan.state(), QProcess::Running);

        korvan.terminate();
        ASSERT_TRUE(korvan.waitForFinished(kvtest::kProcessWaitMs)) << c.steps;
        EXPECT_EQ(korvan.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(korvan.exitCode(), 128 + SIGTERM) << korvan.readAllStandardError().toStdString();
    }
}

// Columns widened in the table view are kept when the program is ended by
// "Ende", byte for byte as closing the file keeps them; SIGTERM leaves the
// layout file as it was.
TEST_P(DesktopEnd, WidenedColumnsAreKeptByEndAsByClosingTheFile) {
    set_group("L");
    const std::filesystem::path tab = home() / "CABROWSE.TAB";
    const std::string q = kvtest::shell_quote(tab);
    kvtool("ini set " + q + " PunktTab Felder ART,ANZAHL");
    kvtool("ini set " + q + " PunktTab Caption Art,Anzahl");
    kvtool("ini set " + q + " PunktTab Breite " + kvtest::shell_quote("1,6"));
    const std::string before = kvtest::read_file(tab);
    // The first heading is narrower than its sizing grip: a press on it sizes the column.
    const std::string widen = opening("LBASISAV.DBF") + "menu VIEWTABLE\ndrag TBC1 6 10 200 10\n";

    const auto closed = play(widen + "click PSHMASKE\nmenu PSHENDE\nquit\nclick Ja\n", wm());
    ASSERT_EQ(closed.exit_code, 0) << closed.out;
    const std::string by_closing = kvtest::read_file(tab);
    const std::string widths = kvtool("ini get " + q + " PunktTab Breite");
    ASSERT_EQ(widths.rfind("\"", 0), 0u) << widths;
    EXPECT_GT(std::atol(widths.c_str() + 1), 10) << widths;
    EXPECT_EQ(widths.substr(widths.find(',')), ", 6\"\n") << widths;

    kvtest::write_file(tab, before);
    const auto ended = play(widen + "quit\nclick Ja\n", wm());
    ASSERT_EQ(ended.exit_code, 0) << ended.out;
    EXPECT_TRUE(kvtest::read_file(tab) == by_closing) << kvtool("ini get " + q + " PunktTab Breite");

    kvtest::write_file(tab, before);
    kvtest::XSession x(wm());
    ASSERT_TRUE(x.ok()) << x.error();
    QProcess korvan;
    std::filesystem::remove(work() / "run" / "snap.log");
    const auto b = start(korvan, x, widen + "snap\n");
    ASSERT_EQ(b.size(), 1u) << snaps << korvan.readAllStandardError().toStdString();
    korvan.terminate();
    ASSERT_TRUE(korvan.waitForFinished(kvtest::kProcessWaitMs));
    EXPECT_EQ(korvan.exitCode(), 128 + SIGTERM) << korvan.readAllStandardError().toStdString();
    EXPECT_TRUE(kvtest::read_file(tab) == before) << kvtool("ini get " + q + " PunktTab Breite");
}

INSTANTIATE_TEST_SUITE_P(, DesktopEnd, ::testing::Bool(), wm_name);

} // namespace
