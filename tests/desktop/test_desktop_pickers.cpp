// New finds entered through the entry form's pickers at a desktop: keys and
// clicks through the X server, what the pickers hand back and where the
// keyboard goes after them, checked in the tables on disk.
#include <cstdlib>

#include "desktoprun.h"

namespace {

// A dumped record by field name (kvtool dbf struct and dbf dump).
using Record = std::map<std::string, std::string>;

class DesktopPickerRun : public DesktopRun {
protected:
    std::vector<Record> records(const std::filesystem::path& table) const {
        std::vector<std::string> names;
        for (const std::string& line : kvtest::text_lines(kvtool("dbf struct " + kvtest::shell_quote(table)))) {
            const auto a = line.find('"'), z = line.find('"', a + 1);
            if (a != std::string::npos && z != std::string::npos && line.rfind("driver", 0) != 0)
                names.push_back(line.substr(a + 1, z - a - 1));
        }
        std::vector<Record> out;
        for (const std::string& line : dump(table)) {
            if (line.empty()) continue;
            Record r;
            std::size_t at = line.find('"');
            for (const std::string& name : names) {
                if (at == std::string::npos) break;
                std::size_t end = line.find("\" ", at + 1);
                if (end == std::string::npos) end = line.rfind('"');
                r[name] = line.substr(at + 1, end - at - 1);
                at = line.find('"', end + 1);
            }
            out.push_back(std::move(r));
        }
        return out;
    }
    static std::string trimmed(const std::string& s) {
        const auto a = s.find_first_not_of(' ');
        if (a == std::string::npos) return {};
        return s.substr(a, s.find_last_not_of(' ') - a + 1);
    }
    static std::string upper(std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    }
};

struct Group {
    const char* letter;
    const char* set;  // the group's file set
    bool wm;
};

class DesktopEveryPicker : public DesktopPickerRun, public ::testing::WithParamInterface<Group> {};

// Every lookup of the form through its picker, each opened on a text that
// sorts after the list's last entry (or forced by F3): the picker shows its
// last rows with the keyboard in its grid, Return takes the last one, and
// what is typed next lands in the field the picker hands over to.
TEST_P(DesktopEveryPicker, NewFindThroughEveryPickerReachesTheTable) {
    const Group g = GetParam();
    set_group(g.letter);
    const std::string set = g.set;
    const auto table = home() / "DATEN" / (set + "AV.DBF");
    const auto before = records(table);
    auto o = play(opening(set + "AV.DBF") +
                      "click PSHNEU\ntype zz\nkey Tab\nsnap\nkey Return\ntype 3\n"
                      "focus BEOBACHT\ntype zz\nkey Tab\nsnap\nkey Return\n"
                      "type zzz\nkey Tab\nsnap\nkey Return\n"
                      "type Kiel\nkey F3\nkey Return\ntype Am See\n"
                      "click PSHKARTEN\npick 3572351 6025489\npick 3572351 6025489\nclick PSHSCHLIESSEN\n"
                      "click PSHSPEICHERN\nsnap\nhalt\n",
                  g.wm);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    EXPECT_EQ(o.boxes, "");
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    // Each picker opened with the keyboard in its grid.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(b[i][0].rfind("window DLGREF", 0), 0u) << o.snaps;
        EXPECT_EQ(line_starting(b[i], "focus "), "focus TBC1") << o.snaps;
    }
    EXPECT_EQ(line_starting(b[3], "focus "), "focus PSHNEU") << o.snaps;

    const auto after = records(table);
    ASSERT_EQ(after.size(), before.size() + 1) << o.snaps;
    const Record& r = after.back();
    // The species: the last abbreviation of the list in the picker's order.
    std::string last_code;
    for (const Record& s : records(home() / (std::string("ART_REF") + g.letter + ".DBF")))
        if (upper(s.at("ARTK_K")) > upper(last_code)) last_code = s.at("ARTK_K");
    EXPECT_EQ(trimmed(r.at("ART")), trimmed(last_code));
    EXPECT_EQ(trimmed(r.at("ANZAHL")), "3");
    // The observer: the last code of the master list, copied into the set's list.
    std::string last_observer;
    for (const Record& a : records(home() / "db_Adres.DBF"))
        if (a.at("NAMECODE") > last_observer) last_observer = a.at("NAMECODE");
    EXPECT_EQ(r.at("BEOBACHT"), last_observer);
    bool in_set = false;
    for (const Record& a : records(home() / "DATEN" / (set + "AD.DBF"))) in_set = in_set || a.at("NAMECODE") == last_observer;
    EXPECT_TRUE(in_set) << last_observer;
    // The literature: the master's last source by author, under its number in the set's list.
    std::string source;
    for (const Record& l : records(home() / "DATEN" / (set + "LI.DBF")))
        if (l.at("LIT") == r.at("LIT")) source = l.at("AUTOR");
    EXPECT_FALSE(trimmed(r.at("LIT")).empty());
    EXPECT_EQ(trimmed(source), "Test, T.");
    EXPECT_EQ(trimmed(r.at("ORTSNAME")).rfind("Kiel", 0), 0u) << r.at("ORTSNAME");
    EXPECT_EQ(trimmed(r.at("ORTLOKAL")), "Am See");
    // The map point, as near as a pixel of the sheet lets a click come.
    EXPECT_LE(std::abs(std::atol(r.at("GK_R").c_str()) - 3572351L), 30L) << r.at("GK_R");
    EXPECT_LE(std::abs(std::atol(r.at("GK_H").c_str()) - 6025489L), 30L) << r.at("GK_H");
    EXPECT_FALSE(trimmed(r.at("QUADR")).empty());
}

INSTANTIATE_TEST_SUITE_P(, DesktopEveryPicker,
                         ::testing::Values(Group{"L", "LBASIS", true}, Group{"S", "SBASIS", false}),
                         [](const ::testing::TestParamInfo<Group>& info) {
                             return std::string(info.param.letter == std::string("L") ? "Lurche" : "Saeuger") +
                                    (info.param.wm ? "WithWindowManager" : "WithoutWindowManager");
                         });

class DesktopPickerHandOver : public DesktopPickerRun, public ::testing::WithParamInterface<bool> {};

// What is typed into the field a picker hands the focus to is saved, with
// and without a window manager: Anzahl after the species picker, Ortsname
// after the literature picker, Beo-Ort after the municipality picker. The
// field's whole text is selected, so "4" replaces the "0" of Anzahl. The
// status bar's hint is the field's that has the focus, though the pointer
// still stands on the field left; Ctrl+F4 and the save question leave no
// "STRG" behind.
TEST_P(DesktopPickerHandOver, TextTypedAfterAPickerIsSaved) {
    set_group("L");
    const auto table = home() / "DATEN" / "LBASISAV.DBF";
    const auto before = records(table);
    auto o = play(opening("LBASISAV.DBF") +
                      "click PSHNEU\ntype Kx\nkey Tab\nclick PSHOK\ntype 4\nkey Tab\n"
                      "focus LIT\nkey F2\nkey Return\nsnap\ntype Kiel\n"
                      "key F3\nclick PSHOK\ntype Am See\nkey Ctrl+F4\nclick Ja\nsnap\nhalt\n",
                  GetParam());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "focus "), "focus ORTSNAME") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "hint "), "hint \"Ort (Dorf, Stadt oder Stadtteil) nahe dem Beobachtungspunkt\"") << o.snaps;
    EXPECT_EQ(b[1][0].rfind("window SHLWINDOW ", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "keys "), "keys \"\"") << o.snaps;
    EXPECT_EQ(o.boxes, "Speichern\t\xC3\x84nderungen speichern?\t35\n");
    const auto after = records(table);
    ASSERT_EQ(after.size(), before.size() + 1) << o.snaps;
    const Record& r = after.back();
    EXPECT_EQ(r.at("ART"), "Laub");
    EXPECT_EQ(trimmed(r.at("ANZAHL")), "4");
    EXPECT_FALSE(trimmed(r.at("LIT")).empty());
    EXPECT_EQ(trimmed(r.at("ORTSNAME")).rfind("Kiel", 0), 0u) << r.at("ORTSNAME");
    EXPECT_EQ(trimmed(r.at("ORTLOKAL")), "Am See");
}

INSTANTIATE_TEST_SUITE_P(, DesktopPickerHandOver, ::testing::Bool(), wm_name);

// Tab into a filled field selects its text: what is typed replaces it.
TEST_F(DesktopPickerRun, TabIntoAFilledFieldSelectsItsText) {
    set_group("L");
    const auto table = home() / "DATEN" / "LBASISAV.DBF";
    const auto before = records(table);
    auto o = play(opening("LBASISAV.DBF") +
                      "click PSHNEU\ntype Erdk\nfocus ORTLOKAL\ntype Am See\nkey Shift+Tab\nkey Tab\ntype RD\n"
                      "click PSHSPEICHERN\nhalt\n",
                  false);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto after = records(table);
    ASSERT_EQ(after.size(), before.size() + 1) << o.snaps;
    EXPECT_EQ(trimmed(after.back().at("ORTLOKAL")), "RD");
}

// "&Speichern" refuses a find without a species: the species picker left
// with Esc keeps the field empty, the box says why, and nothing is written.
TEST_F(DesktopPickerRun, FindWithoutSpeciesIsNotSaved) {
    set_group("L");
    const auto table = home() / "DATEN" / "LBASISAV.DBF";
    const auto before = records(table);
    auto o = play(opening("LBASISAV.DBF") +
                      "click PSHNEU\nkey Tab\nkey Esc\ntype 4\nclick PSHSPEICHERN\nsnap\nclick OK\nsnap\nhalt\n",
                  true);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "label "), "label \"Sie haben keine Art ausgew\xC3\xA4hlt!\"") << o.snaps;
    // Back in the species field, the record still being entered.
    EXPECT_EQ(b[1][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "focus "), "focus SLEARTBEZ") << o.snaps;
    EXPECT_EQ(records(table).size(), before.size());
}

} // namespace
