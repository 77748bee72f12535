// The table view at a desktop: letters typed at a number cell, on the grid
// and into the cell's open editor, leave the stored number as it was.
#include "desktoprun.h"

namespace {

class DesktopTableCell : public DesktopRunBoth {};

TEST_P(DesktopTableCell, LettersAtANumberCellKeepTheNumber) {
    set_group("L");
    // Two columns: the species and the number of finds.
    const std::string tab = kvtest::shell_quote(home() / "CABROWSE.TAB");
    kvtool("ini set " + tab + " PunktTab Felder ART,ANZAHL");
    kvtool("ini set " + tab + " PunktTab Caption Art,Anzahl");
    kvtool("ini set " + tab + " PunktTab Breite " + kvtest::shell_quote("4,6"));
    const std::string before = kvtest::read_file(home() / "DATEN" / "LBASISAV.DBF");
    auto o = play(opening("LBASISAV.DBF") + "menu VIEWTABLE\nkey Right\ntype a\nkey Return\ntype x\nkey Return\nsnap\n"
                                            "quit\nclick Ja\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "  Anzahl "), "  Anzahl \"2\"") << o.snaps;
    EXPECT_TRUE(kvtest::read_file(home() / "DATEN" / "LBASISAV.DBF") == before);
}

INSTANTIATE_TEST_SUITE_P(, DesktopTableCell, ::testing::Bool(), wm_name);

} // namespace
