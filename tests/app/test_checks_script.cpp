// The entry form's code-list checks and date check in scripted runs of the
// program on the demo amphibian set: accepted codes and descriptions, the
// picker with its Index button and grid, Cancel, F2, and the date messages.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/runtime/date.h"
#include "scriptrun.h"

namespace fs = std::filesystem;

namespace {

// Runs a script against its own copy of the demo data and picks the results apart. play_editing
// builds the copy, brings the program into edit mode and plays the steps; blocks() then splits the
// snaps, and the helpers below reduce one line of a block to something that can be compared. Since
// each test saves into its own copy, a saved record cannot disturb the next test.
class ChecksScript : public ScriptRun {
protected:
    // The steps in edit mode on the first record of a fresh copy of the demo's amphibian set.
    Outcome play_editing(const std::string& steps, const char* start = "PSHAENDERN") {
        // The counter goes up before the name is made, so home() names this same directory once
        // the call has returned. Before the first play_editing home() gives "demo0", which is
        // never created.
        const fs::path home = work_.path() / ("demo" + std::to_string(++copies_));
        kvtest::copy_demo_files(data(), home);
        // The copied settings must name the copy, so that what the steps save lands there and not
        // in the shared data().
        kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup DataDir " + kvtest::shell_quote(home));
        kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
        // "halt" is put directly behind the steps, so they must end with a line break or the two
        // would run together into one command. The start button decides the mode: PSHAENDERN edits
        // the first record, PSHNEU begins a new one.
        return play("menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\nclick " + std::string(start) + "\n" + steps +
                        "halt\n",
                    {}, home);
    }
    static std::string kvtool(const std::string& args) { return kvtest::run(std::string("'") + KV_KVTOOL + "' " + args).out; }
    // An edit's line of a snap without its flags: NAME "text".
    static std::string edit_line(const std::vector<std::string>& block, const std::string& name) {
        // The blank and the quote after the name keep a longer control name with the same
        // beginning from matching.
        std::string l = line_starting(block, name + " \"");
        // The search starts behind the name, the blank and the opening quote, so it finds the
        // closing one. For ART "Erdk" it starts at 5 and finds 9, and the first 10 characters are
        // kept. A line with no closing quote, an empty one included, is returned as it is.
        const std::size_t end = l.find('"', name.size() + 2);
        return end == std::string::npos ? l : l.substr(0, end + 1);
    }
    static std::string kvtool_out(const fs::path& file) { return kvtool("dbf dump " + kvtest::shell_quote(file)); }
    // The copy made by the latest play_editing; call it only after the run whose files are wanted.
    fs::path home() const { return work_.path() / ("demo" + std::to_string(copies_)); }
    // Takes out the blanks between the text and its closing quote, for fields shown padded to
    // their width. It erases the last character but one while that is a blank, so the line must
    // end in the quote: cut flags off with edit_line first. A text of blanks only ends as "".
    static std::string trimmed(const std::string& quoted_line) {
        std::string l = quoted_line;
        while (l.size() > 1 && l[l.size() - 2] == ' ') l.erase(l.size() - 2, 1);
        return l;
    }
    // Where the gridstate step writes the state of the picker's grid. A script has to name it
    // before the picker closes.
    std::string state_file() const { return (work_.path() / "grid.txt").string(); }
    kvtest::TempDir work_;
    int copies_ = 0;
};

} // namespace

TEST_F(ChecksScript, CountSpecificationByCodeByDescriptionAndInThePicker) {
    // The same word is tried three ways: EX is the code, exemplare the description in another
    // case, and ex neither, because a code has to match in its case and a description in full.
    auto o = play_editing("focus ANZSPEZ\ntype EX\nkey Tab\nsnap\n"
                          "focus ANZSPEZ\ntype exemplare\nkey Tab\nsnap\n"
                          "focus ANZSPEZ\ntype ex\nkey Tab\nsnap\ngridstate " + state_file() + "\n"
                          "click PSHABBRECHEN\nsnap\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    // An assertion that stops the test, as the indexes below would otherwise reach past the end
    // when a snap is absent. The number is that of the snap steps in the script.
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    EXPECT_EQ(edit_line(b[0], "ANZSPEZ"), "ANZSPEZ \"EX\"");
    EXPECT_EQ(b[0][0].rfind("window DTAARTNEU", 0), 0u);
    EXPECT_EQ(edit_line(b[1], "ANZSPEZ"), "ANZSPEZ \"EX\"");
    EXPECT_EQ(b[1][0].rfind("window DTAARTNEU", 0), 0u);
    // Neither code nor description: the picker in description order on "Exemplare" (the table's first row).
    EXPECT_EQ(b[2][0], "window DLGREFANZSP \"Anzspez - Referenzliste\"");
    EXPECT_EQ(edit_line(b[2], "PSHINDEX"), "PSHINDEX \"Index: Bezeichnung\"");
    // The line break belongs to the search: without it record 10 or 12 would pass for record 1.
    EXPECT_NE(kvtest::read_file(state_file()).find("recno: 1\n"), std::string::npos) << kvtest::read_file(state_file());
    // Cancel empties the field; the focus goes on to the behaviour field.
    EXPECT_EQ(b[3][0].rfind("window DTAARTNEU", 0), 0u);
    EXPECT_EQ(edit_line(b[3], "ANZSPEZ"), "ANZSPEZ \"\"");
    EXPECT_TRUE(has_line(b[3], "focus VERH")) << o.snaps;
}

// A text typed into the field is looked up when Down leaves it, as after Tab.
TEST_F(ChecksScript, SourceCutToItsWidthAndATextTypedIsLookedUpWhenDownLeavesIt) {
    // EBx loses its third letter to the field's width and is then a valid code, so no picker opens
    // there. The text xyz is no behaviour code and must open one, although Down and not Tab leaves
    // the field.
    auto o = play_editing("focus QUELLE\ntype EBx\nkey Tab\nsnap\nfocus VERH\ntype xyz\nkey Down\nsnap\n"
                          "click PSHABBRECHEN\nsnap\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_EQ(edit_line(b[0], "QUELLE"), "QUELLE \"EB\"");
    EXPECT_EQ(b[1][0], "window DLGREFVERH \"Verhalten - Referenzliste\"") << o.snaps;
    EXPECT_EQ(b[2][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_EQ(edit_line(b[2], "VERH"), "VERH \"\"");
    EXPECT_TRUE(has_line(b[2], "focus DATUM")) << o.snaps;
}

TEST_F(ChecksScript, F2InTheDistrictOpensThePickerOnItsEntryAndOkTakesTheChosenOne) {
    // KI is accepted first, so F2 meets a valid code. The grid state is written before _DOWN and
    // therefore shows the row the picker opened on, not the one OK takes.
    auto o = play_editing("focus KREIS\ntype KI\nkey Tab\nfocus KREIS\nkey F2\nsnap\ngridstate " + state_file() +
                          "\ngridsend _DOWN\nclick PSHOK\nsnap\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGREFKREIS \"Kreis - Referenzliste\"");
    EXPECT_EQ(edit_line(b[0], "PSHINDEX"), "PSHINDEX \"Index: Bezeichnung\"");
    EXPECT_NE(kvtest::read_file(state_file()).find("recno: 2\n"), std::string::npos) << kvtest::read_file(state_file());
    // By name Kiel is followed by Lübeck.
    EXPECT_EQ(edit_line(b[1], "KREIS"), "KREIS \"HL\"");
    EXPECT_TRUE(has_line(b[1], "focus HOEHE")) << o.snaps;
}

TEST_F(ChecksScript, DateMessagesInTheStatusBarAndTheOpenRangeUpToToday) {
    // 31 February does not exist: the text stays, the focus returns to the field and the message
    // goes to the status bar, not to a box. In 5.1999- the day is absent and the end is open: it
    // becomes the first of May up to today.
    auto o = play_editing("focus DATUM\ntype 31.2.1999\nkey Tab\nsnap\nfocus DATUM\ntype 5.1999-\nkey Tab\nsnap\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_TRUE(has_line(b[0], "error \"Datum liegt nicht im erlaubten Bereich!\"")) << o.snaps;
    EXPECT_TRUE(has_line(b[0], "focus DATUM")) << o.snaps;
    EXPECT_EQ(edit_line(b[0], "DATUM"), "DATUM \"31.2.1999\"");
    // The end is computed because it moves with the day on which the test runs.
    EXPECT_EQ(edit_line(b[1], "DATUM"), "DATUM \"01.05.1999-" + kv::DTOC(kv::Date::today()) + "\"");
}

TEST_F(ChecksScript, SpeciesByAbbreviationGenusAndNameAndThePickerOnCancel) {
    // Each text finds its species by another route: Erdk is the abbreviation, BUF BUF the
    // beginnings of both words of Bufo bufo, Kreuz the beginning of the German name. KAMM finds
    // none. The save after the first puts a record into the table for the dump below.
    auto o = play_editing("focus SLEARTBEZ\ntype Erdk\nkey Tab\nsnap\nclick PSHSPEICHERN\nclick PSHNEU\n"
                          "focus SLEARTBEZ\ntype BUF BUF\nkey Tab\nsnap\n"
                          "focus SLEARTBEZ\ntype Kreuz\nkey Tab\nsnap\n"
                          "focus SLEARTBEZ\ntype KAMM\nkey Tab\nsnap\nclick PSHABBRECHEN\nsnap\n",
                          "PSHNEU");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 5u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_EQ(trimmed(edit_line(b[0], "SLEARTBEZ")), "SLEARTBEZ \"Erdkröte\"");
    EXPECT_EQ(edit_line(b[0], "ART"), "ART \"Erdk\"");
    EXPECT_EQ(trimmed(edit_line(b[0], "SLEWISS")), "SLEWISS \"Bufo bufo\"");
    EXPECT_EQ(edit_line(b[0], "SLERL"), "SLERL \"*\"");
    const std::string dump = kvtool_out(home() / "DATEN" / "LBASISAV.DBF");
    // The dump ends in a line break, so the search backwards starts one character before it and
    // finds the break ahead of the last line. With "a\nb\n" it starts at 2, finds 1 and leaves
    // "b\n". The new record is the last one in the table.
    const std::string last = dump.substr(dump.rfind('\n', dump.size() - 2) + 1);
    EXPECT_NE(last.find("\"Erdk\""), std::string::npos) << last;
    // The stored value keeps its padding blanks; the quotes in the search text make the whole
    // field match and not just a part.
    EXPECT_NE(last.find("\"0060   \""), std::string::npos) << last;
    EXPECT_NE(last.find("\"*\""), std::string::npos) << last;
    EXPECT_EQ(trimmed(edit_line(b[1], "SLEARTBEZ")), "SLEARTBEZ \"Erdkröte\"");
    EXPECT_EQ(trimmed(edit_line(b[2], "SLEARTBEZ")), "SLEARTBEZ \"Kreuzkröte\"");
    EXPECT_EQ(edit_line(b[2], "ART"), "ART \"Kreu\"");
    // Not found in the stored case: the picker in the abbreviation order; Cancel changes nothing.
    EXPECT_EQ(b[3][0], "window DLGREFART \"Art - Referenzliste\"");
    EXPECT_EQ(edit_line(b[3], "PSHINDEX"), "PSHINDEX \"Index: Abkürzung\"");
    // The typed text stays as well, so the name field shows KAMM while ART still holds the code of
    // the species found before it.
    EXPECT_EQ(trimmed(edit_line(b[4], "SLEARTBEZ")), "SLEARTBEZ \"KAMM\"");
    EXPECT_EQ(edit_line(b[4], "ART"), "ART \"Kreu\"");
    EXPECT_TRUE(has_line(b[4], "focus ANZAHL")) << o.snaps;
}

TEST_F(ChecksScript, ToleranceCodesAndThePickerWritingTheRowUnderTheCursor) {
    // This picker differs from the others in that leaving it by Cancel or Esc still writes the
    // current row. After m it is cancelled on the first row, whose code is blank; after q two
    // Downs lead to the third row, whose code is 2.
    auto o = play_editing("focus TOLERANZ\nkey Tab\nsnap\nfocus TOLERANZ\ntype 7\nkey Tab\nsnap\n"
                          "focus TOLERANZ\ntype m\nkey Tab\nsnap\nclick PSHABBRECHEN\nsnap\n"
                          "focus TOLERANZ\ntype q\nkey Tab\nkey Down\nkey Down\nkey Esc\nsnap\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto all = blocks(o.snaps);
    ASSERT_EQ(all.size(), 5u) << o.snaps;
    // The record's empty tolerance is the first row's code: no dialog.
    EXPECT_EQ(all[0][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_EQ(edit_line(all[0], "TOLERANZ"), "TOLERANZ \"\"");
    // Drops the block of the empty tolerance, so b[0] is the snap after 7 and b[3] the one after
    // Esc.
    const std::vector<std::vector<std::string>> b(all.begin() + 1, all.end());
    EXPECT_EQ(edit_line(b[0], "TOLERANZ"), "TOLERANZ \"7\"");
    EXPECT_EQ(b[0][0].rfind("window DTAARTNEU", 0), 0u);
    EXPECT_EQ(b[1][0], "window DLGREFTOL \"Toleranz - Referenzliste\"");
    // Uses line_starting because edit_line would cut off the flag looked for here.
    EXPECT_NE(line_starting(b[1], "PSHINDEX ").find(" hidden"), std::string::npos) << o.snaps;
    EXPECT_EQ(edit_line(b[2], "TOLERANZ"), "TOLERANZ \"\"");   // the blank code, shown without its blank
    EXPECT_TRUE(has_line(b[2], "focus NACHWEIS")) << o.snaps;
    EXPECT_EQ(edit_line(b[3], "TOLERANZ"), "TOLERANZ \"2\"");
    EXPECT_TRUE(has_line(b[3], "focus NACHWEIS")) << o.snaps;
}

TEST_F(ChecksScript, RealDownAndReturnKeysAndADoubleClickChooseInTheCodePicker) {
    // The keys and the mouse take the place of the gridsend step and the OK button used in the F2
    // test, and must lead to the same choice, HL.
    auto o = play_editing("focus KREIS\ntype KI\nkey Tab\nfocus KREIS\nkey F2\nkey Down\nsnap\nkey Return\nsnap\n"
                          "focus ANZSPEZ\ntype ex\nkey Tab\nsnap\ngridmouse dblclick 2,1\nsnap\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    // Down from Kiel: Lübeck, the next district by name; Return takes it.
    EXPECT_EQ(b[0][0], "window DLGREFKREIS \"Kreis - Referenzliste\"");
    // The cell is padded with blanks, so the comparison covers its beginning only; the blank after
    // the name makes sure that the name ends there.
    EXPECT_EQ(line_starting(b[0], "  Bezeichnung ").rfind("  Bezeichnung \"Lübeck ", 0), 0u) << o.snaps;
    EXPECT_EQ(b[1][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_EQ(edit_line(b[1], "KREIS"), "KREIS \"HL\"");
    EXPECT_TRUE(has_line(b[1], "focus HOEHE")) << o.snaps;
    // A double click on the second row: its first click makes the row current, the second takes it.
    EXPECT_EQ(b[2][0], "window DLGREFANZSP \"Anzspez - Referenzliste\"");
    // The cursor is still on Exemplare before the double click, so the FAM below can only come
    // from the row that was clicked.
    EXPECT_EQ(line_starting(b[2], "  Bezeichnung ").rfind("  Bezeichnung \"Exemplare ", 0), 0u) << o.snaps;
    EXPECT_EQ(b[3][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_EQ(edit_line(b[3], "ANZSPEZ"), "ANZSPEZ \"FAM\"");
    EXPECT_TRUE(has_line(b[3], "focus VERH")) << o.snaps;
}

TEST_F(ChecksScript, F2OnAValidSpeciesOpensThePickerOnItInTheNameOrder) {
    // Tab first settles the name without a picker; F2 then has a valid species to open on. The
    // Down and Return after the snap pick its neighbour.
    auto o = play_editing("focus SLEARTBEZ\ntype Erdkröte\nkey Tab\nsnap\nfocus SLEARTBEZ\nkey F2\nsnap\n"
                          "key Down\nkey Return\nsnap\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_EQ(edit_line(b[0], "ART"), "ART \"Erdk\"");
    // The valid name opens the picker all the same, in the name order on that species.
    EXPECT_EQ(b[1][0], "window DLGREFART \"Art - Referenzliste\"");
    // The picker for a text that was not found comes up in the abbreviation order instead.
    EXPECT_EQ(edit_line(b[1], "PSHINDEX"), "PSHINDEX \"Index: Art\"");
    EXPECT_EQ(trimmed(line_starting(b[1], "  Art ")), "  Art \"Erdkröte\"") << o.snaps;
    EXPECT_TRUE(has_line(b[1], "focus TBC1")) << o.snaps;
    // The next species by name, taken with its fields.
    EXPECT_EQ(b[2][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    // Name, code, scientific name and SLERL must all change together; one left over from Erdkröte
    // would mix two species in the record.
    EXPECT_EQ(trimmed(edit_line(b[2], "SLEARTBEZ")), "SLEARTBEZ \"Grasfrosch\"");
    EXPECT_EQ(edit_line(b[2], "ART"), "ART \"Gras\"");
    EXPECT_EQ(trimmed(edit_line(b[2], "SLEWISS")), "SLEWISS \"Rana temporaria\"");
    EXPECT_EQ(edit_line(b[2], "SLERL"), "SLERL \"V\"");
    EXPECT_TRUE(has_line(b[2], "focus ANZAHL")) << o.snaps;
}

TEST_F(ChecksScript, AnEmptySpeciesFieldLeftWithAnArrowKeyOpensThePickerEachTime) {
    // An empty type and Del clear the field. After Esc it is still empty, so leaving it again must
    // open the picker a second time. The last Cancel closes that picker and has no snap, hence
    // three blocks.
    auto o = play_editing("focus SLEARTBEZ\ntype\nkey Del\nkey Down\nsnap\nkey Esc\nsnap\n"
                          "focus SLEARTBEZ\nkey Down\nsnap\nclick PSHABBRECHEN\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGREFART \"Art - Referenzliste\"");
    EXPECT_EQ(edit_line(b[0], "PSHINDEX"), "PSHINDEX \"Index: Abkürzung\"");
    // Esc takes nothing: the species fields as they were, the focus on the count.
    EXPECT_EQ(b[1][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_EQ(trimmed(edit_line(b[1], "SLEARTBEZ")), "SLEARTBEZ \"\"");
    // The code is still that of the record being edited, although its name field was cleared.
    EXPECT_EQ(edit_line(b[1], "ART"), "ART \"Kamm\"");
    EXPECT_TRUE(has_line(b[1], "focus ANZAHL")) << o.snaps;
    EXPECT_EQ(b[2][0], "window DLGREFART \"Art - Referenzliste\"");
}
