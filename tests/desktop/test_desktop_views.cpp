// The entry form and the table view at a desktop share one record pointer:
// whichever way the user moved in the form, the table opens with its cursor
// on the form's find, and the form comes back on the table's.
#include "desktoprun.h"

namespace {

class DesktopViews : public DesktopRunBoth {
protected:
    std::filesystem::path states() const { return work() / "gridstates.txt"; }
    // The record number an entry form's snap shows; 0 when it shows none.
    static unsigned long shown_record(const std::vector<std::string>& block) {
        const std::string number = line_starting(block, "SATZNUM ");
        return number.empty() ? 0 : std::stoul(number.substr(number.find('"') + 1));
    }
    // The record of the table's cursor row in each gridstate written, in turn.
    std::vector<unsigned long> cursor_records() const {
        std::vector<unsigned long> out;
        std::vector<unsigned long> rows;
        for (const std::string& line : kvtest::text_lines(kvtest::read_file(states()))) {
            if (line.rfind("rows:", 0) == 0) {
                rows.clear();
                std::istringstream in(line.substr(5));
                for (unsigned long r = 0; in >> r;) rows.push_back(r);
            } else if (line.rfind("rowpos: ", 0) == 0) {
                const unsigned long pos = std::stoul(line.substr(8));
                out.push_back(pos >= 1 && pos <= rows.size() ? rows[pos - 1] : 0);
            }
        }
        return out;
    }
};

// Each move is made in the form, the table view opened and the form
// opened again: the table's cursor row, the record it reports and the form
// then all show the find the form showed before the switch. Each move is
// made twice on a freshly opened set, from its first find in the order by
// date (Kammmolch, Bordesholm, record 27, so Ctrl+Home alone does not
// move): once before the table was ever shown, and once after Ctrl+Home in
// the table took table and form back to that find.
TEST_P(DesktopViews, TheTableOpensOnTheFormsFindAndTheFormComesBackOnIt) {
    set_group("L");
    struct Move {
        const char* what;
        std::string steps;  // in the form
    };
    const std::string search = "menu DIALOGESUCHEN\ntarget DLGSUCHE\nfocus SLESUCHE\ntype 01.06.2019\n"
                               "click PSHSUCHEN\nclick PSHCANCEL\ntarget -\n";
    const Move moves[] = {
        {"Ctrl+Home, Nächster", "key Ctrl+Home\nmenu SKIPNEXT\n"},
        {"Letzter, Vorheriger", "menu GOBOTTOM\nmenu SKIPPREVIOUS\n"},
        {"Ctrl+End", "key Ctrl+End\n"},
        {"Letzter, Erster, Nächster", "menu GOBOTTOM\nmenu GOTOP\nmenu SKIPNEXT\n"},
        {"Nächster, Nächster", "menu SKIPNEXT\nmenu SKIPNEXT\n"},
        {"Suchen", search},
        {"Letzter, Suchen", "menu GOBOTTOM\n" + search},
        {"Suchen, Vorheriger", search + "menu SKIPPREVIOUS\n"},
    };
    const std::string grid = "gridstate " + states().string() + "\n";
    const std::string check = "snap\nmenu VIEWTABLE\nsnap\n" + grid + "menu VIEWFORM\nsnap\n";
    std::string script;
    for (const Move& m : moves)
        script += opening("LBASISAV.DBF") + "snap\n" + m.steps + check + "menu VIEWTABLE\nkey Ctrl+Home\n" + grid +
                  "menu VIEWFORM\nsnap\n" + m.steps + check + "menu PSHENDE\n";
    auto o = play(script + "halt\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 8 * std::size(moves)) << o.snaps;
    const auto cursor = cursor_records();
    ASSERT_EQ(cursor.size(), 3 * std::size(moves)) << kvtest::read_file(states());
    for (std::size_t i = 0; i < std::size(moves); ++i) {
        SCOPED_TRACE(moves[i].what);
        // Ctrl+Home in the table: the form comes back on the table's first find.
        EXPECT_EQ(cursor[3 * i + 1], 27u) << kvtest::read_file(states());
        for (std::size_t from : {0u, 4u}) {
            SCOPED_TRACE(from == 0 ? "table not shown before" : "table shown before");
            const std::size_t at = 8 * i + from;
            EXPECT_EQ(shown_record(b[at]), 27u) << o.snaps;
            const unsigned long moved = shown_record(b[at + 1]);
            ASSERT_NE(moved, 0u) << o.snaps;
            EXPECT_NE(moved, 27u) << "the move changed nothing";
            const auto& table = b[at + 2];
            EXPECT_EQ(table[0].rfind("window DTAARTBROWSE", 0), 0u) << o.snaps;
            EXPECT_EQ(line_starting(table, "TBC1 grid recno "), "TBC1 grid recno " + std::to_string(moved)) << o.snaps;
            EXPECT_EQ(cursor[3 * i + from / 2], moved) << kvtest::read_file(states());
            EXPECT_EQ(b[at + 3][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
            EXPECT_EQ(shown_record(b[at + 3]), moved) << o.snaps;
        }
    }
    EXPECT_EQ(o.boxes, "");
}

INSTANTIATE_TEST_SUITE_P(, DesktopViews, ::testing::Bool(), wm_name);

} // namespace
