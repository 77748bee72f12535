// A find entered at a desktop: the menu, the open dialog, the entry form's
// fields and buttons and the closing question, all through the X server.
#include "desktoprun.h"

namespace {

class DesktopEntry : public DesktopRunBoth {};

TEST_P(DesktopEntry, NewFindTypedAndSavedReachesTheTable) {
    set_group("L");
    const auto before = dump(home() / "DATEN" / "LBASISAV.DBF");
    auto o = play(opening("LBASISAV.DBF") +
                      "click PSHNEU\ntype Erdk\nfocus ORTSNAME\ntype Kiel\nclick PSHSPEICHERN\nsnap\nquit\nsnap\nclick Ja\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "focus "), "focus PSHNEU") << o.snaps;
    // The closing question, as the box shows it, with No as its default.
    EXPECT_EQ(line_starting(b[1], "label "), "label \"Programm wirklich beenden\"");
    EXPECT_EQ(line_starting(b[1], "button \"Nein\""), "button \"Nein\" default");
    EXPECT_EQ(o.boxes, "KORVAN - Wirbeltiere Version 2.1\tProgramm wirklich beenden\t292\n");
    const auto after = dump(home() / "DATEN" / "LBASISAV.DBF");
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(after.back().find("\"Erdk\""), std::string::npos) << after.back();
    EXPECT_NE(after.back().find("\"Kiel "), std::string::npos) << after.back();
}

// Answering the closing question No keeps the program, and the record.
TEST_P(DesktopEntry, ClosingQuestionAnsweredNoKeepsTheProgram) {
    auto o = play("quit\nclick Nein\nsnap\nquit\nkey Alt+J\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window SHLWINDOW ", 0), 0u) << o.snaps;
}

INSTANTIATE_TEST_SUITE_P(, DesktopEntry, ::testing::Bool(), wm_name);

} // namespace
