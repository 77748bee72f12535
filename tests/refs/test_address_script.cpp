// The address window in scripted runs of the real program on the demo data.
#include <gtest/gtest.h>

#include <filesystem>

#include "refscript.h"

namespace fs = std::filesystem;

namespace {

// Runs the program from text scripts, each on its own fresh copy of the demo data, and judges a
// run from outside. Each test builds a script, plays it, and then checks the exit code, the window
// states written by "snap", the log of message boxes and the tables on disk. KORVAN_BOXANSWER
// supplies the replies, 6 being Ja. The list tests for the address and the literature window share
// one body per behaviour and take their steps and expectations from parameter rows.
class AddressScript : public RefScript {
protected:
    // Only the steps, without opening a window: the script has to open DTAADRESSE first. They end
    // with the save, so a snap placed after them shows the stored record.
    static std::string new_address() {
        return "click PSHNEU\nfocus NNAME\ntype Musterkind\nfocus VORNAME\ntype Malte\nclick PSHSPEICHERN\n";
    }
};

TEST_F(AddressScript, NewAddressGetsTheNextCode) {
    const fs::path home = fresh_demo();
    auto o = play("menu DTAADRESSE\nsnap\n" + new_address() + "snap\nclick PSHOK\nquit\n", {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DTAADRESSE \"Adressendatei für die Beobachter\"");
    // The position of the & matters. The freshly opened window has "Ä&ndern", while the caption
    // set again after the save is "&Ändern", so the two snaps expect different texts.
    EXPECT_EQ(line_starting(b[0], "PSHBEARBEITEN "), "PSHBEARBEITEN \"Ä&ndern\"");
    EXPECT_NE(line_starting(b[0], "PSHSPEICHERN ").find(" disabled"), std::string::npos);
    EXPECT_NE(line_starting(b[0], "NAMECODE ").find(" disabled readonly"), std::string::npos) << o.snaps;
    EXPECT_TRUE(has_line(b[0], "focus ANREDE")) << o.snaps;
    // The code is three letters of the name, two of the first name and a number: Musterkind, Malte
    // gives Mus + Ma + 3. The comparison is on the start of the line only, because flags may
    // follow the text.
    EXPECT_EQ(line_starting(b[1], "NAMECODE ").rfind("NAMECODE \"MusMa3\"", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "PSHBEARBEITEN "), "PSHBEARBEITEN \"&Ändern\"");
    // The demo table has 12 records, so 13 means that exactly one was appended.
    EXPECT_EQ(records(home / "db_Adres.DBF"), "13");
    EXPECT_EQ(o.boxes, "");
}

TEST_F(AddressScript, ShortNamesGiveTheWarningAndWriteNothing) {
    const fs::path home = fresh_demo();
    // "Li" has two letters and misses the minimum of three, while "Anna" meets its minimum of two.
    // The name alone therefore causes the warning.
    auto o = play("menu DTAADRESSE\nclick PSHNEU\nfocus NNAME\ntype Li\nfocus VORNAME\ntype Anna\n"
                  "click PSHSPEICHERN\nsnap\nhalt\n",
                  {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    // The log keeps a box on one line: its line break appears as the written characters \r\n,
    // hence the doubled backslashes here.
    EXPECT_EQ(o.boxes, "Adressdatei\tFür die Bildung der Referenznummer müssen die Felder\\r\\nName (min. 3 Zeichen) "
                       "und Vorname (min.2 Zeichen) ausgefüllt sein !\t48\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    // The caption still offers the cancel, so the new entry stays open with what was typed and can
    // be completed.
    EXPECT_EQ(line_starting(b[0], "PSHBEARBEITEN "), "PSHBEARBEITEN \"&Abbrechen\"");
    EXPECT_EQ(line_starting(b[0], "NNAME ").rfind("NNAME \"Li", 0), 0u) << o.snaps;
    EXPECT_EQ(records(home / "db_Adres.DBF"), "12");
}

TEST_F(AddressScript, DeletingShowsTheNextOrThePreviousAddress) {
    const fs::path home = fresh_demo();
    // One answer per delete question. The first delete happens on the entry the window opens on
    // and moves forward to DemDi1; SKIPNEXT then goes one further, and deleting there has to lead
    // back to DemDi1.
    auto o = play("menu DTAADRESSE\nsnap\nclick PSHLOESCHEN\nsnap\nmenu SKIPNEXT\nsnap\nclick PSHLOESCHEN\nsnap\nquit\n",
                  {{"KORVAN_BOXANSWER", "6,6"}}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "NAMECODE ").rfind("NAMECODE \"BeiHa1\"", 0), 0u) << o.snaps;
    const std::string second = line_starting(b[1], "NAMECODE ");
    EXPECT_EQ(second.rfind("NAMECODE \"DemDi1\"", 0), 0u) << o.snaps;
    // Without this check the last comparison would also pass if SKIPNEXT had not moved at all.
    EXPECT_NE(line_starting(b[2], "NAMECODE "), second);
    EXPECT_EQ(line_starting(b[3], "NAMECODE "), second) << o.snaps;
    EXPECT_EQ(o.boxes.substr(0, o.boxes.find('\n')), "Löschen\tAdresse: BeiHa1 wirklich löschen ?\t292");
    EXPECT_EQ(records(home / "db_Adres.DBF"), "12");   // deleted records stay in the file
}

TEST_F(AddressScript, ClosingDuringAChangeAsksWhetherToSaveIt) {
    // The helper opens the window and clicks PSHBEARBEITEN itself, so the steps only type. The
    // value must not occur in the demo table, since the helper counts 0 records with it after Nein
    // and 1 after Ja.
    close_during_a_change("DTAADRESSE", "focus NNAME\ntype Musterkind\nfocus VORNAME\ntype Malte\n", "db_Adres.DBF", "Musterkind");
}

} // namespace

namespace {

// The grid of the address and of the literature window: reached by Tab, by a
// click and by its incremental search; "&Löschen" then asks about the record
// the grid went to and deletes it.
struct GridReach {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits or underscores.
    const char* name;
    const char* steps;      // after the window opened
    const char* grid_line;  // the grid's snap line
    const char* question;   // the delete question's text
    const char* table;
    // Has to be the field's whole text, because rows_with allows nothing but blanks between it and
    // the closing quote.
    const char* gone;       // a value of the deleted record
};

class ListWindowGrid : public RefScript, public ::testing::WithParamInterface<GridReach> {};

TEST_P(ListWindowGrid, ReachesTheRecordThatIsThenDeleted) {
    const GridReach& c = GetParam();
    const fs::path home = fresh_demo();
    auto o = play(std::string(c.steps) + "snap\nclick PSHLOESCHEN\nquit\n", {{"KORVAN_BOXANSWER", "6"}}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "TB"), c.grid_line) << o.snaps;
    // The grid's name is cut from the expected line by length, which works because TBCADR and
    // TBCLIT both have six characters.
    EXPECT_TRUE(has_line(b[0], "focus " + std::string(c.grid_line).substr(0, 6))) << o.snaps;
    EXPECT_EQ(o.boxes, std::string("Löschen\t") + c.question + "\t292\n");
    EXPECT_EQ(rows_with(home / c.table, c.gone), 0) << c.gone;
}

// After "Löschen" of an entry in the middle of the list, the form and the
// list stand on the entry before it in the list's order.
struct DeletedInTheMiddle {
    const char* name;
    const char* steps;    // up to the entry to delete
    const char* field;    // the form's field that names the entry
    // Serves twice: as the start of the form field's text and as the whole value searched for in
    // the table, so a shortened text would make the second check pass without proof.
    const char* gone;     // its value before the delete
    const char* shown;    // the value after it: the entry before
    const char* grid;     // the grid's line after it
    const char* table;
};

class ListWindowDelete : public RefScript, public ::testing::WithParamInterface<DeletedInTheMiddle> {};

TEST_P(ListWindowDelete, ShowsTheEntryBeforeTheDeletedOne) {
    const DeletedInTheMiddle& c = GetParam();
    const fs::path home = fresh_demo();
    auto o = play(std::string(c.steps) + "snap\nclick PSHLOESCHEN\nsnap\nquit\n", {{"KORVAN_BOXANSWER", "6"}}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    const std::string field = std::string(c.field) + " \"";
    EXPECT_EQ(line_starting(b[0], field).rfind(field + c.gone, 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[1], field).rfind(field + c.shown, 0), 0u) << o.snaps;
    // Form and grid are compared separately, as one could move to the entry before while the other
    // stays behind.
    EXPECT_EQ(line_starting(b[1], "TB"), c.grid) << o.snaps;
    EXPECT_EQ(rows_with(home / c.table, c.gone), 0) << c.gone;
}

// "Before" means the list's order, not the file's. MusEr1 is in the address list too, yet MülLi1
// is the direct neighbour of NorOt1, so ü sorts after s there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListWindowDelete,
    ::testing::Values(DeletedInTheMiddle{"Address", "menu DTAADRESSE\nfocus TBCADR\ntype Nor\n", "NAMECODE", "NorOt1",
                                         "MülLi1", "TBCADR grid recno 6", "db_Adres.DBF"},
                      DeletedInTheMiddle{"Literature", "menu DTALITERATUR\nfocus ERSCHORT\nkey Tab\ntype Must\n", "AUTOR",
                                         "Mustermann, E.", "Koop, B. & R. K. Berndt", "TBCLIT grid recno 4",
                                         "db_liter.DBF"}),
    [](const auto& info) { return std::string(info.param.name); });

// The recno is the position in the file: MusEr1 is record 1 although the window opens on BeiHa1.
// The click row sets no focus first, so the click itself must bring it to the grid.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListWindowGrid,
    ::testing::Values(
        GridReach{"AddressSearch", "menu DTAADRESSE\nfocus TBCADR\ntype MusE\n", "TBCADR grid recno 1",
                  "Adresse: MusEr1 wirklich löschen ?", "db_Adres.DBF", "MusEr1"},
        GridReach{"AddressClick", "menu DTAADRESSE\ngridmouse click 5,1\n",
                  "TBCADR grid recno 1", "Adresse: MusEr1 wirklich löschen ?", "db_Adres.DBF", "MusEr1"},
        GridReach{"LiteratureTabAndSearch", "menu DTALITERATUR\nfocus ERSCHORT\nkey Tab\ntype Neu\n", "TBCLIT grid recno 5",
                  "Literaturquelle: Neumann, M. (2002) wirklich löschen ?", "db_liter.DBF", "Neumann, M."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
