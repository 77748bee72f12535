// An export on a nearly full disk at a desktop: the failure box is a window
// of its own, pressed through the X server, and the program goes on with the
// data folder as it was.
#include "desktoprun.h"

namespace {

class DesktopFullDisk : public DesktopRunBoth {};

TEST_P(DesktopFullDisk, AFailedExportIsSaidInABoxAndTheProgramGoesOn) {
    set_group("L");
    // A first run with room makes the indexes a start makes.
    ASSERT_EQ(kvtest::run_korvan(home(), "quit\n").exit_code, 0);
    const auto before = kvtest::folder_contents(home());
    // The file dialogs are answered here; the box is met as a user meets it.
    const std::string files = (home() / "DATEN" / "LBASISAV.DBF").string() + "," + (home() / "LEXPO_AV.DBF").string();
    auto o = play("menu EXPORTDAT\nsnap\nclick OK\nsnap\nquit\nclick Ja\n", wm(), {{"KORVAN_FILEANSWER", files}}, 6000);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_NE(b[0][0].find("Dateiexport"), std::string::npos) << o.snaps;
    const std::string text = line_starting(b[0], "label \"Die Datei kann nicht geschrieben werden:");
    EXPECT_NE(text.find("LEXPO_AV.DBF"), std::string::npos) << o.snaps;
    EXPECT_NE(text.find("Speicherplatz"), std::string::npos) << o.snaps;
    EXPECT_EQ(b[1][0].rfind("window SHLWINDOW ", 0), 0u) << o.snaps;
    EXPECT_TRUE(kvtest::folder_contents(home()) == before);
}

INSTANTIATE_TEST_SUITE_P(, DesktopFullDisk, ::testing::Bool(), wm_name);

} // namespace
