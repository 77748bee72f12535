// Commands on a nearly full disk at a desktop: each failure box is a window
// of its own, pressed through the X server, and the program goes on with the
// data folder as it was.
#include "desktoprun.h"

namespace {

class DesktopFullDisk : public DesktopRunBoth {};

// A command as the user gives it, the box its failure gives and the file that box names.
struct Command {
    const char* steps;
    const char* caption;
    const char* file;
};

TEST_P(DesktopFullDisk, FailedCommandsAreSaidInABoxEachAndTheProgramGoesOn) {
    set_group("L");
    // A first run with room makes the indexes a start makes.
    ASSERT_EQ(kvtest::run_korvan(home(), "quit\n").exit_code, 0);
    const auto before = kvtest::folder_contents(home());
    const Command commands[] = {
        {"menu EXPORTDAT\n", "Dateiexport", "LEXPO_AV.DBF"},
        {"menu NEUDATEI\ntype Qq\nkey Return\n", "Datei neu anlegen", "LQQ___AV.DBF"},
        // The question is answered as a user does; the build of the shared indexes fails.
        {"menu REORGANISIEREN\nclick Ja\n", "Datei Reorganisieren", "db_Kreis.CDX"},
        {"menu DLGEINSTELL\nclick PSHOK\n", "Einstellungen", "KORVAN.INI"},
    };
    std::string script;
    for (const Command& c : commands) script += std::string(c.steps) + "snap\nclick OK\n";
    script += "snap\nquit\nclick Ja\n";
    // The export's file dialogs are answered here; the boxes are met as a user meets them.
    const std::string files = (home() / "DATEN" / "LBASISAV.DBF").string() + "," + (home() / "LEXPO_AV.DBF").string();
    auto o = play(script, wm(), {{"KORVAN_FILEANSWER", files}}, 1000);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), std::size(commands) + 1) << o.snaps;
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        SCOPED_TRACE(commands[i].caption);
        EXPECT_NE(b[i][0].find(commands[i].caption), std::string::npos) << o.snaps;
        const std::string text = line_starting(b[i], "label \"Die Datei kann nicht");
        EXPECT_NE(text.find(commands[i].file), std::string::npos) << o.snaps;
        EXPECT_NE(text.find("Speicherplatz"), std::string::npos) << o.snaps;
    }
    EXPECT_EQ(b.back()[0].rfind("window SHLWINDOW ", 0), 0u) << o.snaps;
    EXPECT_TRUE(kvtest::folder_contents(home()) == before);
}

INSTANTIATE_TEST_SUITE_P(, DesktopFullDisk, ::testing::Bool(), wm_name);

} // namespace
