// "Don't save" at a desktop: every way a user leaves a change unsaved (the
// window's "&Abbrechen", Escape or the close box answered "Nein", the
// program's end answered "Nein") leaves the tables' bytes as they were, a
// blank count blank: in the address window, the entry form and the nest
// card, also after a click into the address window's grid while changing.
// Each case changes a record of its own, so a record that changed names its
// case.
#include <sstream>

#include "desktoprun.h"

namespace {

struct Case {
    const char* name;
    std::string steps;     // with a snap of the window on the record the case changes
    std::string shown;     // how that snap shows the record
    std::string table;     // relative to the data folder
    std::size_t record;    // the record the case changes
    std::size_t card;      // the nest card it changes, 0 for none
};

std::string record_number(std::size_t n) {
    const std::string digits = std::to_string(n);
    return "SATZNUM \"" + std::string(10 - digits.size(), ' ') + digits + "\"";
}

class DesktopUndo : public DesktopRunBoth {
protected:
    // Whether a stored record has a number field whose bytes are blank.
    bool blank_number(const std::string& table, std::size_t record) const {
        const auto stored = kvtest::stored_records(home() / table);
        if (record < 1 || record > stored.size()) return false;
        std::size_t offset = 1;
        for (const std::string& line : kvtest::text_lines(kvtool("dbf struct " + kvtest::shell_quote(home() / table)))) {
            if (line.rfind("driver", 0) == 0) continue;
            // N "NAME" TYPE WIDTH DECIMALS
            std::istringstream in(line.substr(line.rfind('"') + 1));
            char type = 0;
            std::size_t width = 0;
            in >> type >> width;
            if (type == 'N' && stored[record - 1].substr(offset, width).find_first_not_of(' ') == std::string::npos)
                return true;
            offset += width;
        }
        return false;
    }
};

TEST_P(DesktopUndo, EveryWayOfNotSavingLeavesTheRecordsBytes) {
    set_group("V");
    const std::string finds = "DATEN/VBASISAV.DBF", cards = "DATEN/VBASISNK.DBF", addresses = "db_Adres.DBF";
    // The addresses changed get a blank number, as the find records have blank counts.
    for (std::size_t n : {5, 10, 11, 12})
        ASSERT_TRUE(kvtest::put_stored_bytes(home() / addresses, n, 1, std::string(7, ' ')));
    const std::string address_change = "snap\nclick PSHBEARBEITEN\nfocus NNAME\ntype Xaver\nfocus ORT\ntype Zell\n";
    // A change of the find: one field left (so it reached the record), the next being typed.
    const auto find_change = [](const char* left, const char* typed) {
        return std::string("snap\nclick PSHAENDERN\nfocus ") + left + "\ntype 7\nfocus " + typed + "\ntype 4\n";
    };
    const std::string card_change = "click PSHBRUTVOGEL\nfocus BAUMHOEHE\ntype 12\nfocus HORSTNR\ntype Q\nclick PSHZURUECK\n";
    const std::string set = opening("VBASISAV.DBF"), next = "menu SKIPNEXT\n";
    const std::vector<Case> cases = {
        {"address window, Abbrechen", "menu DTAADRESSE\n" + address_change + "click PSHBEARBEITEN\n",
         "NAMECODE \"BeiHa1\"", addresses, 5, 0},
        {"address window, Escape and Nein", next + address_change + "key Esc\nclick Nein\n", "NAMECODE \"DemDi1\"",
         addresses, 11, 0},
        {"address window, close box and Nein", "menu DTAADRESSE\n" + next + next + address_change + "close\nclick Nein\n",
         "NAMECODE \"ExeEv1\"", addresses, 12, 0},
        // The grid is disabled while a record changes: a click into it moves nowhere.
        {"address window, a click into the grid, then Abbrechen",
         "menu DTAADRESSE\n" + next + next + next + address_change + "focus TBCADR\nclick PSHBEARBEITEN\nclick PSHOK\n",
         "NAMECODE \"FikFr1\"", addresses, 10, 0},
        {"entry form, Abbrechen", set + find_change("ANZAHL", "MAENNL") + "click PSHAENDERN\n", record_number(13), finds,
         13, 0},
        {"entry form, close box and Nein", next + find_change("WEIBL", "ADULT") + "close\nclick Nein\n",
         record_number(14), finds, 14, 0},
        {"nest card, Abbrechen", set + next + next + find_change("IMMAT", "HOEHE") + card_change + "click PSHAENDERN\n",
         record_number(5), finds, 5, 5},
        {"nest card, Escape and Nein", next + find_change("MAENNL", "ANZAHL") + card_change + "key Esc\nclick Nein\n",
         record_number(10), finds, 10, 10},
        {"entry form, the program's end and Nein",
         set + next + next + next + next + find_change("ANZAHL", "WEIBL") + "quit\nclick Ja\nclick Nein\n",
         record_number(11), finds, 11, 0},
    };
    std::string script;
    for (const Case& c : cases) {
        script += c.steps;
        EXPECT_TRUE(blank_number(c.table, c.record)) << c.name;
    }
    const std::map<std::string, std::string> files_before = {
        {finds, kvtest::read_file(home() / finds)},
        {cards, kvtest::read_file(home() / cards)},
        {"DATEN/VBASISAV.FPT", kvtest::read_file(home() / "DATEN/VBASISAV.FPT")},
        {addresses, kvtest::read_file(home() / addresses)}};
    const std::map<std::string, std::vector<std::string>> before = {
        {finds, kvtest::stored_records(home() / finds)},
        {cards, kvtest::stored_records(home() / cards)},
        {addresses, kvtest::stored_records(home() / addresses)}};

    auto o = play(script, wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), cases.size()) << o.snaps;
    // The save question for each way but the window's own "&Abbrechen", and the closing question.
    EXPECT_EQ(std::count(o.boxes.begin(), o.boxes.end(), '\n'), 6) << o.boxes;

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The case changed the record it meant to.
        EXPECT_EQ(line_starting(b[i], c.shown.substr(0, c.shown.find(' ') + 1)).rfind(c.shown, 0), 0u) << o.snaps;
        EXPECT_TRUE(kvtest::stored_records(home() / c.table).at(c.record - 1) == before.at(c.table).at(c.record - 1));
        if (c.card) {
            EXPECT_TRUE(kvtest::stored_records(home() / cards).at(c.card - 1) == before.at(cards).at(c.card - 1));
        }
    }
    for (const auto& [file, bytes] : files_before) EXPECT_TRUE(kvtest::read_file(home() / file) == bytes) << file;
}

INSTANTIATE_TEST_SUITE_P(, DesktopUndo, ::testing::Bool(), wm_name);

} // namespace
