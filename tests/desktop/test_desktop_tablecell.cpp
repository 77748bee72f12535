// The table view at a desktop: letters typed at a number cell, on the grid
// and into the cell's open editor, leave the stored number as it was;
// digits typed on a cell showing 0 store the number typed; a description
// typed into a code cell leads to its code; a cell whose write fails keeps
// what was typed until it is stored.
#include <algorithm>
#include <cctype>

#include <QImage>

#include "desktoprun.h"
#include "support/dbfbytes.h"
#include "support/xclient.h"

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
    // The set's table, memo file and index; a first run makes the index, so
    // that each run after it writes only what its cells change.
    std::vector<std::filesystem::path> indexed_set() {
        const auto daten = home() / "DATEN";
        EXPECT_EQ(kvtest::run_korvan(home(), opening("LBASISAV.DBF") + "quit\n").exit_code, 0);
        return {daten / "LBASISAV.DBF", daten / "LBASISAV.FPT", home() / "INDEX" / "LBASISAV.CDX"};
    }
    // The steps that copy the files aside while the program runs.
    std::string copy_aside(const std::vector<std::filesystem::path>& files) const {
        std::string steps;
        for (const auto& f : files) steps += "copy " + f.string() + " " + (work() / f.filename()).string() + "\n";
        return steps;
    }
    // The bytes of the files now.
    static std::vector<std::string> contents(const std::vector<std::filesystem::path>& files) {
        std::vector<std::string> out;
        for (const auto& f : files) out.push_back(kvtest::read_file(f));
        return out;
    }
    // Whether the copies set aside hold the bytes given, file by file.
    void expect_aside(const std::vector<std::filesystem::path>& files, const std::vector<std::string>& bytes) const {
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_TRUE(kvtest::read_file(work() / files[i].filename()) == bytes[i]) << files[i].filename();
    }
    // The record number an entry form's snap shows; 0 when it shows none.
    static unsigned long shown_record(const std::vector<std::string>& block) {
        const std::string number = line_starting(block, "SATZNUM ");
        return number.empty() ? 0 : std::stoul(number.substr(number.find('"') + 1));
    }
    // The record number a table view's snap shows; 0 when it shows none.
    static unsigned long grid_record(const std::vector<std::string>& block) {
        const std::string head = line_starting(block, "TBC1 grid recno ");
        return head.empty() ? 0 : std::stoul(head.substr(16));
    }
    // Whether two pictures of the program agree above the status line, which holds a clock.
    static bool same_above_status(const std::filesystem::path& first, const std::filesystem::path& second) {
        QImage a(QString::fromStdString(first.string())), b(QString::fromStdString(second.string()));
        if (a.isNull() || a.size() != b.size()) return false;
        const QRect above_status(0, 0, a.width(), a.height() - 40);
        return a.copy(above_status) == b.copy(above_status);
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

// The number cells of the current record, blank, partly filled or full,
// edited by each way a number comes in. What goes in goes through the
// numeric entry of the form's number fields: a paste, a middle click or a
// drop that is no number, or one too wide for the field, is refused with a
// beep and the program goes on; a count takes no minus, the height does;
// what the cell shows when it is left is what is stored.
struct NumberCell {
    const char* field;
    const char* before;   // the stored bytes of every record before the run
    std::string steps;    // on the cell, the editor closed before and after
    const char* stored;   // the stored bytes after the run
    int beeps;
};

class DesktopNumberCells : public DesktopTableCell {
protected:
    // Each case on a column of its own, from the second on; the first record
    // the grid stands on is edited; the run's snaps and the record's number.
    kvtest::Played play_cells(const std::vector<NumberCell>& cells, const std::string& clipboard,
                              const std::string& selection, unsigned long& recno, std::vector<bool>& dropped) {
        const auto table = home() / "DATEN" / "LBASISAV.DBF";
        std::string fields = "ART", captions = "Art", widths = "4";
        for (const NumberCell& c : cells) {
            fields += std::string(",") + c.field;
            captions += std::string(",") + c.field;
            widths += ",8";
            EXPECT_TRUE(kvtest::dbf_store_everywhere(table, c.field, c.before)) << c.field;
        }
        const std::string tab = kvtest::shell_quote(home() / "CABROWSE.TAB");
        kvtool("ini set " + tab + " PunktTab Felder " + fields);
        kvtool("ini set " + tab + " PunktTab Caption " + captions);
        kvtool("ini set " + tab + " PunktTab Breite " + kvtest::shell_quote(widths));
        std::string steps = opening("LBASISAV.DBF") + "menu VIEWTABLE\n";
        for (const NumberCell& c : cells) steps += "key Right\n" + c.steps + "snap\n";
        steps += "quit\nclick Ja\n";
        kvtest::XSession x(wm());
        EXPECT_TRUE(x.ok()) << x.error();
        if (!x.ok()) return {};
        kvtest::XClient other(x.display(), "Fremdprogramm");
        EXPECT_TRUE(other.ok()) << other.error();
        other.own_clipboard(clipboard);
        other.own_selection(selection);
        auto o = play_dropping(x, other, steps, dropped, {{"KORVAN_BEEPLOG", beeps().string()}});
        const auto b = blocks(o.snaps);
        const std::string head = b.empty() ? std::string() : line_starting(b[0], "TBC1 grid recno ");
        recno = head.empty() ? 0 : std::stoul(head.substr(16));
        return o;
    }
    std::filesystem::path beeps() const { return work() / "beeps.log"; }
    std::size_t beeped() const {
        return std::filesystem::exists(beeps()) ? kvtest::text_lines(kvtest::read_file(beeps())).size() : 0;
    }
    // Checks each case's cell in its snap and on disk.
    void check(const kvtest::Played& o, const std::vector<NumberCell>& cells, unsigned long recno) {
        const auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), cells.size()) << o.out << o.snaps;
        ASSERT_NE(recno, 0u) << o.snaps;
        const auto table = home() / "DATEN" / "LBASISAV.DBF";
        int expected = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const NumberCell& c = cells[i];
            std::string shown = c.stored;
            shown = shown.substr(std::min(shown.find_first_not_of(' '), shown.size()));
            // A blank field shows 0.
            EXPECT_EQ(line_starting(b[i], std::string("  ") + c.field + " "),
                      std::string("  ") + c.field + " \"" + (shown.empty() ? "0" : shown) + "\"")
                << c.field << " " << c.steps;
            EXPECT_EQ(kvtest::dbf_stored(table, recno, c.field), c.stored) << c.field << " " << c.steps;
            expected += c.beeps;
        }
        EXPECT_EQ(beeped(), static_cast<std::size_t>(expected)) << o.snaps;
    }
};

// Another program's clipboard holds 98765, its selection 12abc.
TEST_P(DesktopNumberCells, APasteTakesOnlyANumberThatFits) {
    set_group("L");
    const std::string all = "keys +Ctrl +a -a -Ctrl\n", paste = "keys +Ctrl +v -v -Ctrl\n";
    const std::vector<NumberCell> cells = {
        // First: a selection made in the program becomes the X selection.
        {"IMMAT", "    ", "key Return\nmidclick -\nkey Return\n", "    ", 1},
        // Four places: 98765 is refused, and the program goes on.
        {"MAENNL", "  12", "key Return\n" + all + paste + "key Return\n", "  12", 1},
        // A count holding 2 (the editor opens on it selected): the minus after the 3 is refused.
        {"ANZAHL", "     2", "key Return\ntype 3-\nkey Return\n", "     3", 1},
        {"WEIBL", "    ", "key Return\n" + paste + "key Return\n", "    ", 1},
        {"ADULT", "9999", "key Return\nkeys +Shift +Ins -Ins -Shift\nkey Return\n", "9999", 1},
        // The height takes a minus.
        {"HOEHE", "  45", "key Return\ntype -\nkey Return\n", " -45", 0},
        // Seven places take the clipboard's number in place of the shown 0.
        {"GK_H", "       ", "key Return\n" + paste + "key Return\n", "  98765", 0},
    };
    unsigned long recno = 0;
    std::vector<bool> dropped;
    auto o = play_cells(cells, "98765", "12abc", recno, dropped);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    check(o, cells, recno);
}

// Digits typed into a blank, a partly filled and a full cell, over the
// Insert key's toggle, and text dropped from another program onto the open
// editor.
TEST_P(DesktopNumberCells, TypedAndDroppedNumbersAreStoredAsShown) {
    set_group("L");
    const std::vector<NumberCell> cells = {
        {"WEIBL", "    ", "key Return\ntype 53\nkey Return\n", "  53", 0},
        {"MAENNL", "  12", "key Return\nkey End\ntype 3\nkey Return\n", " 123", 0},
        // A full field gives up its last digit.
        {"ADULT", "9999", "key Return\nkey End\ntype 5\nkey Return\n", "9995", 0},
        // Insert mode from here on: the digit goes in at the caret.
        {"ANZAHL", "     2", "key Return\nkey Ins\nkey Home\ntype 7\nkey Return\n", "    72", 0},
        // A full one gives up its last digit, as when it is overwritten at its end.
        {"IMMAT", "1234", "key Return\nkey Home\ntype 5\nkey Return\n", "5123", 0},
        {"HOEHE", "  45", "key Return\nhover -\noutsidedrop 12abc\nkey Return\n", "  45", 1},
        {"GK_H", "       ", "key Return\nhover -\noutsidedrop 6005461\nkey Return\n", "6005461", 0},
    };
    unsigned long recno = 0;
    std::vector<bool> dropped;
    auto o = play_cells(cells, "", "", recno, dropped);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    check(o, cells, recno);
    EXPECT_EQ(dropped, (std::vector<bool>{false, true}));
}

// The open editor left by Tab, by Down or by Up rather than Return: a paste
// that does not fit and a minus in a count are refused all the same, and
// the cell stores what it shows.
TEST_P(DesktopNumberCells, ACellLeftByTabOrAnArrowStoresWhatItShows) {
    set_group("L");
    const std::string all = "keys +Ctrl +a -a -Ctrl\n", paste = "keys +Ctrl +v -v -Ctrl\n";
    // Tab goes on to the next column, an arrow to the next or the previous row: the way back to the cell follows.
    const std::string tab = "key Tab\nkey Left\n", down = "key Down\nkey Up\n";
    const std::vector<NumberCell> cells = {
        {"MAENNL", "  12", "key Return\n" + all + paste + tab, "  12", 1},
        {"ANZAHL", "     2", "key Return\ntype 3-\n" + down, "     3", 1},
        {"ADULT", "9999", "key Return\nkeys +Shift +Ins -Ins -Shift\n" + down, "9999", 1},
        {"WEIBL", "    ", "key Return\ntype 5-\n" + tab, "   5", 1},
        {"HOEHE", "  45", "key Return\ntype -\n" + tab, " -45", 0},
        {"GK_H", "       ", "key Return\n" + paste + down, "  98765", 0},
    };
    unsigned long recno = 0;
    std::vector<bool> dropped;
    auto o = play_cells(cells, "98765", "", recno, dropped);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    check(o, cells, recno);
}

// A cell of each kind left while a write of the find table fails (its
// record, its index, the memo's text or the memo file's header): one box
// names the file; once it is answered the cell's editor is open on what was
// typed (a memo's editor again, Save ready), the files are byte for byte as
// before, and the cell shows what is stored; left again without the fault,
// the record holds the value, a memo text once.
struct FailedCell {
    const char* fault;    // KORVAN_IOFAULT
    const char* caption;  // the column's caption in the snap
    const char* field;
    int column;           // counted from 1 (the species)
    std::string typed;
    const char* leave;    // the step that leaves the cell
    std::string stored;   // the field's bytes at the end ("" for the memo)
};

TEST_P(DesktopTableCell, ACellWhoseWriteFailsKeepsWhatWasTypedUntilItIsStored) {
    set_group("L");
    columns("ANZAHL,ORTSNAME,DATUM,KOMMENT", "Anzahl,Ortsname,Datum,Kommentar", "4,6,15,10,10");
    const auto files = indexed_set();
    const auto &table = files[0], &memos = files[1], &index = files[2];
    const std::string memo = "memo";
    const FailedCell cells[] = {
        {"write:1:LBASISAV.DBF", "Anzahl", "ANZAHL", 2, "37", "key Return", "    37"},
        {"write:1:LBASISAV.DBF", "Ortsname", "ORTSNAME", 3, "kleiner see", "key Tab", "Kleiner see"},
        {"write:1:LBASISAV.CDX", "Ortsname", "ORTSNAME", 3, "grosser see", "key Tab", "Grosser see"},
        {"write:1:LBASISAV.DBF", "Datum", "DATUM", 4, "12.05.2001", "key Down", "12.05.2001"},
        {"write:1:LBASISAV.CDX", "Datum", "DATUM", 4, "13.06.2002", "key Down", "13.06.2002"},
        {"write:1:LBASISAV.FPT", "Kommentar", "KOMMENT", 5, "Erster Kommentar im Raster", "click PBSAVE", memo},
        {"write:2:LBASISAV.FPT", "Kommentar", "KOMMENT", 5, "Zweiter Kommentar im Raster", "click PBSAVE", memo},
        {"write:1:LBASISAV.DBF", "Kommentar", "KOMMENT", 5, "Dritter Kommentar im Raster", "click PBSAVE", memo},
    };
    for (const FailedCell& c : cells) {
        SCOPED_TRACE(std::string(c.field) + " " + c.fault);
        const bool is_memo = c.stored == memo;
        std::string steps = opening("LBASISAV.DBF") + "menu VIEWTABLE\nsnap\n";
        for (int i = 1; i < c.column; ++i) steps += "key Right\n";
        steps += is_memo ? "key Return\nfocus MLE\n" : "key Return\n";
        steps += "keys +Ctrl +a -a -Ctrl\n";
        steps += "type " + c.typed + "\n" + c.leave + "\nsnap\nclick OK\nsnap\n";
        // The files as they are while the cell waits.
        steps += copy_aside(files);
        steps += std::string(c.leave) + "\nsnap\nquit\nclick Ja\n";
        const auto before = contents(files);
        auto o = play(steps, wm(), {{"KORVAN_IOFAULT", c.fault}});
        ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
        const auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), 4u) << o.snaps;
        const std::string head = line_starting(b[0], "TBC1 grid recno ");
        ASSERT_FALSE(head.empty()) << o.snaps;
        const unsigned long recno = std::stoul(head.substr(16));
        const std::string cell = "  " + std::string(c.caption) + " ";
        // The box names the file that failed.
        EXPECT_NE(b[1][0].find("Tabellenansicht"), std::string::npos) << o.snaps;
        const std::string file = std::string(c.fault).substr(std::string(c.fault).rfind(':') + 1);
        EXPECT_NE(line_starting(b[1], "label \"Die Datei kann nicht geschrieben werden").find(file), std::string::npos)
            << o.snaps;
        // An index file is named with its folder.
        if (file == "LBASISAV.CDX") {
            EXPECT_NE(line_starting(b[1], "label ").find("Indexdatei " + index.string() + " kann nicht"), std::string::npos)
                << o.snaps;
        }
        if (is_memo) {
            EXPECT_EQ(b[2][0].rfind("window STDMEMO ", 0), 0u) << o.snaps;
            EXPECT_EQ(line_starting(b[2], "MLE "), "MLE \"" + c.typed + "\"") << o.snaps;
            EXPECT_EQ(line_starting(b[2], "PBSAVE "), "PBSAVE \"&Sichern\"") << o.snaps;
        } else {
            EXPECT_EQ(line_starting(b[2], "TBC1 editor "), "TBC1 editor \"" + c.typed + "\"") << o.snaps;
            EXPECT_EQ(line_starting(b[2], cell), line_starting(b[0], cell)) << o.snaps;
            EXPECT_EQ(line_starting(b[2], "focus "), "focus TBC1") << o.snaps;
        }
        expect_aside(files, before);
        // Left again: stored, and the editor gone.
        EXPECT_EQ(line_starting(b[3], "TBC1 editor "), "") << o.snaps;
        EXPECT_EQ(kvtest::dbf_record_count(table), kvtest::dbf_record_count(work() / table.filename()));
        if (is_memo) {
            const std::string all = kvtest::read_file(memos);
            std::size_t n = 0;
            for (auto at = all.find(c.typed); at != std::string::npos; at = all.find(c.typed, at + 1)) ++n;
            EXPECT_EQ(n, 1u);
            const auto rows = dump(table);
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                    [&](const std::string& r) { return r.find(c.typed) != std::string::npos; }));
        } else {
            std::string stored = kvtest::dbf_stored(table, recno, c.field);
            EXPECT_EQ(stored.substr(0, stored.find_last_not_of(' ') + 1), c.stored);
        }
    }
}

// A place name typed into a cell, then the cell, the find, the order or the
// view left while the find table's write fails (or after Return met the
// failure): one box names the file, and once it is answered the editor is
// open on what was typed, on the same find in the table view and in the
// same order, with the files byte for byte as before. Left again without
// the fault, the text is stored and the way out is taken: the cell clicked,
// another find (the next, the last, the one searched for), another order,
// the form showing the stored name, the program ended with its set. Given up with Escape, the form shows what the table holds.
enum class WayOut { Cell, OtherFind, Found, Order, Form, Ended };

struct LeftCell {
    const char* way;
    std::string first;   // the step that meets the failed write
    std::string back;    // after the box: the steps back to the table view
    std::string again;   // the step after the box, without the fault
    WayOut then;
    const char* order = "";   // the toolbar's order at the end, for WayOut::Order
};

TEST_P(DesktopTableCell, AnEditWhoseWriteFailsIsNeverDroppedWhereverTheCellIsLeft) {
    set_group("L");
    columns("ORTSNAME", "Ortsname", "4,20");
    const auto files = indexed_set();
    const auto& table = files[0];
    // A press and release on the species cell of another row.
    const std::string click = "drag TBC1 12 120 12 120";
    const std::string quit = "quit\nclick Ja";
    // The simple search for the only find of 10.06.2020 (record 9) in the
    // date order the set opens in.
    const std::string search = "key Alt+F3\ntarget DLGSUCHE\ntype 10.06.2020\nclick PSHSUCHEN\ntarget -";
    const std::string view = "target DTAARTBROWSE";
    const std::string search_again = "target DLGSUCHE\nclick PSHSUCHEN\n" + view;
    const unsigned long found = 9;
    // The first order of the toolbar's box; the set opens in the second (the date).
    const std::string order = "combo 1";
    // The species order chosen in the search dialog.
    const std::string search_order = "key Alt+F3\ntarget DLGSUCHE\nselect CMBINDEX Art\ntarget -";
    const std::string search_order_again = "target DLGSUCHE\nselect CMBINDEX Art\n" + view;
    const LeftCell cases[] = {
        {"click", click, "", click, WayOut::Cell},
        {"next", "menu SKIPNEXT", "", "menu SKIPNEXT", WayOut::OtherFind},
        {"form", "menu VIEWFORM", "", "menu VIEWFORM", WayOut::Form},
        {"end", quit, "", quit, WayOut::Ended},
        {"Return, click", "key Return", "", click, WayOut::Cell},
        {"Return, next", "key Return", "", "menu SKIPNEXT", WayOut::OtherFind},
        {"Return, form", "key Return", "", "menu VIEWFORM", WayOut::Form},
        {"Return, end", "key Return", "", quit, WayOut::Ended},
        {"Return, Escape, form", "key Return", "", "key Esc\nmenu VIEWFORM", WayOut::Form},
        {"order box", order, "", order, WayOut::Order, "order \"ohne Index\" 1/12"},
        {"Return, order box", "key Return", "", order, WayOut::Order, "order \"ohne Index\" 1/12"},
        {"search order", search_order, view, search_order_again, WayOut::Order, "order \"Art\" 3/12"},
        {"search", search, view, search_again, WayOut::Found},
        {"Return, search", "key Return", "", search + "\n" + view, WayOut::Found},
        {"Ctrl+End", "keys +Ctrl +End -End -Ctrl", "", "keys +Ctrl +End -End -Ctrl", WayOut::OtherFind},
        {"toolbar", "click Letzter Datensatz", "", "click Letzter Datensatz", WayOut::OtherFind},
    };
    int n = 0;
    for (const LeftCell& c : cases) {
        SCOPED_TRACE(c.way);
        const std::string typed = "ort nummer " + std::to_string(++n);
        const bool given_up = c.again.find("Esc") != std::string::npos;
        std::string steps = opening("LBASISAV.DBF") + "menu VIEWTABLE\nkey Right\nsnap\nkey Return\n";
        steps += "keys +Ctrl +a -a -Ctrl\ntype " + typed + "\n" + c.first + "\nsnap\nclick OK\n";
        if (!c.back.empty()) steps += c.back + "\n";
        steps += "snap\n" + copy_aside(files);
        const bool ends = c.then == WayOut::Ended;
        steps += c.again + (ends ? "\n" : "\nsnap\nquit\nclick Ja\n");
        const auto before = contents(files);
        auto o = play(steps, wm(), {{"KORVAN_IOFAULT", "write:1:LBASISAV.DBF"}});
        ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
        const auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), ends ? 3u : 4u) << o.out << o.boxes << o.snaps;
        const std::string head = line_starting(b[0], "TBC1 grid recno ");
        ASSERT_FALSE(head.empty()) << o.snaps;
        const unsigned long recno = std::stoul(head.substr(16));
        ASSERT_NE(recno, found) << o.snaps;
        const std::string stored_before = kvtest::dbf_stored(work() / table.filename(), recno, "ORTSNAME");
        // One box, then the editor on the same find, in the same order.
        EXPECT_NE(b[1][0].find("Tabellenansicht"), std::string::npos) << o.snaps;
        EXPECT_NE(line_starting(b[1], "label \"Die Datei kann nicht geschrieben werden").find("LBASISAV.DBF"),
                  std::string::npos)
            << o.snaps;
        EXPECT_EQ(o.boxes.find("Tabellenansicht"), o.boxes.rfind("Tabellenansicht")) << o.boxes;
        EXPECT_EQ(b[2][0].rfind("window DTAARTBROWSE", 0), 0u) << o.snaps;
        EXPECT_EQ(line_starting(b[2], "TBC1 grid recno "), head) << o.snaps;
        EXPECT_EQ(line_starting(b[2], "TBC1 editor "), "TBC1 editor \"" + typed + "\"") << o.snaps;
        EXPECT_EQ(line_starting(b[2], "order "), line_starting(b[0], "order ")) << o.snaps;
        expect_aside(files, before);
        // Left again: stored (or given up), and the way out taken.
        std::string stored = kvtest::dbf_stored(table, recno, "ORTSNAME");
        stored = stored.substr(0, stored.find_last_not_of(' ') + 1);
        std::string wanted = given_up ? stored_before : typed;
        if (!given_up) wanted[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(wanted[0])));
        wanted = wanted.substr(0, wanted.find_last_not_of(' ') + 1);
        EXPECT_EQ(stored, wanted) << o.snaps;
        if (ends) continue;
        EXPECT_EQ(line_starting(b[3], "TBC1 editor "), "") << o.snaps;
        switch (c.then) {
        case WayOut::Cell:
            // A click while a cell is edited goes to the column clicked, in the row of the cell.
            EXPECT_EQ(b[3][0].rfind("window DTAARTBROWSE", 0), 0u) << o.snaps;
            break;
        case WayOut::OtherFind:
            EXPECT_EQ(b[3][0].rfind("window DTAARTBROWSE", 0), 0u) << o.snaps;
            EXPECT_NE(line_starting(b[3], "TBC1 grid recno "), head) << o.snaps;
            break;
        case WayOut::Found:
            EXPECT_EQ(b[3][0].rfind("window DTAARTBROWSE", 0), 0u) << o.snaps;
            EXPECT_EQ(line_starting(b[3], "TBC1 grid recno "), "TBC1 grid recno " + std::to_string(found)) << o.snaps;
            break;
        case WayOut::Order:
            EXPECT_EQ(b[3][0].rfind("window DTAARTBROWSE", 0), 0u) << o.snaps;
            EXPECT_NE(line_starting(b[0], "order "), c.order) << o.snaps;
            EXPECT_EQ(line_starting(b[3], "order "), c.order) << o.snaps;
            EXPECT_EQ(line_starting(b[3], "TBC1 grid recno "), head) << o.snaps;
            break;
        case WayOut::Form:
            EXPECT_EQ(b[3][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
            EXPECT_EQ(shown_record(b[3]), recno) << o.snaps;
            EXPECT_EQ(line_starting(b[3], "ORTSNAME "), "ORTSNAME \"" + wanted + "\" readonly") << o.snaps;
            break;
        case WayOut::Ended: break;
        }
    }
}

// A cell left by a click into its own column in another row (the click
// stays in the row of the cell): what the cell shows then is what a fresh
// run shows on the same cell, the stored text, never the text before the
// edit.
TEST_P(DesktopTableCell, ACellLeftByAClickInItsColumnShowsWhatIsStored) {
    set_group("L");
    columns("ORTSNAME", "Ortsname", "4,20");
    const auto table = indexed_set()[0];
    const std::string before = kvtest::read_file(table);
    const auto edited = work() / "edited.png", fresh = work() / "fresh.png";
    const std::string cell = opening("LBASISAV.DBF") + "menu VIEWTABLE\nkey Right\n";
    auto o = play(cell + "key Return\nkeys +Ctrl +a -a -Ctrl\ntype kurzer ort\ndrag TBC1 80 120 80 120\nshot " +
                      edited.string() + "\nquit\nclick Ja\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    ASSERT_FALSE(kvtest::read_file(table) == before) << "the edit was not stored";
    auto p = play(cell + "shot " + fresh.string() + "\nquit\nclick Ja\n", wm());
    ASSERT_EQ(p.exit_code, 0) << p.out << p.snaps;
    EXPECT_TRUE(same_above_status(edited, fresh)) << "the cell shows another text than the stored one";
}

// A species typed into the species cell of a new row: the species lookup
// stores its code and red-list category as well, and the row shows them as
// soon as the cell is left, as it shows them after the form and back.
TEST_P(DesktopTableCell, ASpeciesCellShowsTheFieldsItsLookupStores) {
    set_group("V");
    columns("RL_KAT,ARTCODE", "Rl-Kat,Artcode", "4,6,8");
    const auto table = home() / "DATEN" / "VBASISAV.DBF";
    const auto left = work() / "left.png", again = work() / "again.png";
    auto o = play(opening("VBASISAV.DBF") + "menu VIEWTABLE\nclick PSHNEU\nhover TBC1\ntype Kieb\nkey Return\nsnap\nshot " +
                      left.string() + "\nmenu VIEWFORM\nmenu VIEWTABLE\nsnap\nshot " + again.string() +
                      "\nquit\nclick Ja\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    const unsigned long recno = grid_record(b[0]);
    ASSERT_EQ(recno, kvtest::dbf_record_count(table)) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "TBC1 editor "), "") << o.snaps;
    EXPECT_EQ(grid_record(b[1]), recno) << o.snaps;
    const auto stored = [&](const char* field) {
        const std::string v = kvtest::dbf_stored(table, recno, field);
        return v.substr(0, v.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(stored("ART"), "Kieb");
    EXPECT_EQ(stored("ARTCODE"), "0330");
    EXPECT_EQ(stored("RL_KAT"), "3");
    EXPECT_EQ(line_starting(b[0], "  Rl-Kat "), "  Rl-Kat \"3\"") << o.snaps;
    EXPECT_TRUE(same_above_status(left, again)) << "the row shows other values than the stored ones";
}

INSTANTIATE_TEST_SUITE_P(, DesktopTableCell, ::testing::Bool(), wm_name);
INSTANTIATE_TEST_SUITE_P(, DesktopNumberCells, ::testing::Bool(), wm_name);

} // namespace
