// The table view at a desktop: letters typed at a number cell, on the grid
// and into the cell's open editor, leave the stored number as it was;
// digits typed on a cell showing 0 store the number typed.
#include "desktoprun.h"
#include "support/dbfbytes.h"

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

// Digits typed on a count cell that shows 0 (its field blank) take the 0's
// place: 5 then 3 store 53, not 503 or 5030.
TEST_P(DesktopTableCell, DigitsOnAZeroCellStoreTheNumberTyped) {
    set_group("L");
    const std::string tab = kvtest::shell_quote(home() / "CABROWSE.TAB");
    kvtool("ini set " + tab + " PunktTab Felder ART,IMMAT");
    kvtool("ini set " + tab + " PunktTab Caption Art,Immat");
    kvtool("ini set " + tab + " PunktTab Breite " + kvtest::shell_quote("4,6"));
    auto o = play(opening("LBASISAV.DBF") + "snap\nmenu VIEWTABLE\nkey Right\nkey Return\ntype 53\nkey Return\nsnap\nquit\nclick Ja\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    const std::string number = line_starting(b[0], "SATZNUM ");
    ASSERT_FALSE(number.empty()) << o.snaps;
    const unsigned long recno = std::stoul(number.substr(number.find('"') + 1));
    EXPECT_EQ(line_starting(b[1], "  Immat "), "  Immat \"53\"") << o.snaps;
    EXPECT_EQ(kvtest::dbf_stored(home() / "DATEN" / "LBASISAV.DBF", recno, "IMMAT"), "  53");
}

INSTANTIATE_TEST_SUITE_P(, DesktopTableCell, ::testing::Bool(), wm_name);

} // namespace
