// The table view at a desktop: letters typed at a number cell, on the grid
// and into the cell's open editor, leave the stored number as it was;
// digits typed on a cell showing 0 store the number typed; a description
// typed into a code cell leads to its code.
#include "desktoprun.h"
#include "support/dbfbytes.h"

namespace {

class DesktopTableCell : public DesktopRunBoth {
protected:
    // The table view's columns: the species and one more field.
    void columns(const std::string& field, const std::string& caption, const std::string& widths) {
        const std::string tab = kvtest::shell_quote(home() / "CABROWSE.TAB");
        kvtool("ini set " + tab + " PunktTab Felder ART," + field);
        kvtool("ini set " + tab + " PunktTab Caption Art," + caption);
        kvtool("ini set " + tab + " PunktTab Breite " + kvtest::shell_quote(widths));
    }
    // The record number an entry form's snap shows; 0 when it shows none.
    static unsigned long shown_record(const std::vector<std::string>& block) {
        const std::string number = line_starting(block, "SATZNUM ");
        return number.empty() ? 0 : std::stoul(number.substr(number.find('"') + 1));
    }
};

TEST_P(DesktopTableCell, LettersAtANumberCellKeepTheNumber) {
    set_group("L");
    columns("ANZAHL", "Anzahl", "4,6");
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
    columns("IMMAT", "Immat", "4,6");
    auto o = play(opening("LBASISAV.DBF") + "snap\nmenu VIEWTABLE\nkey Right\nkey Return\ntype 53\nkey Return\nsnap\nquit\nclick Ja\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    const unsigned long recno = shown_record(b[0]);
    ASSERT_NE(recno, 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "  Immat "), "  Immat \"53\"") << o.snaps;
    EXPECT_EQ(kvtest::dbf_stored(home() / "DATEN" / "LBASISAV.DBF", recno, "IMMAT"), "  53");
}

// A description typed into a code cell: the cell check opens the picker on
// the code the text begins with, and its OK stores that code.
TEST_P(DesktopTableCell, ADescriptionInACodeCellOpensThePickerOnItsCode) {
    set_group("L");
    columns("ANZSPEZ", "Anzspez", "4,8");
    auto o = play(opening("LBASISAV.DBF") + "snap\nmenu VIEWTABLE\nkey Right\nkey Return\ntype rufer\nkey Return\nsnap\n"
                                            "click PSHOK\nsnap\nquit\nclick Ja\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    const unsigned long recno = shown_record(b[0]);
    ASSERT_NE(recno, 0u) << o.snaps;
    EXPECT_EQ(b[1][0], "window DLGREFANZSP \"Anzspez - Referenzliste\"") << o.snaps;
    EXPECT_EQ(line_starting(b[2], "  Anzspez "), "  Anzspez \"RUF\"") << o.snaps;
    EXPECT_EQ(kvtest::dbf_stored(home() / "DATEN" / "LBASISAV.DBF", recno, "ANZSPEZ"), "RUF");
}

INSTANTIATE_TEST_SUITE_P(, DesktopTableCell, ::testing::Bool(), wm_name);

} // namespace
