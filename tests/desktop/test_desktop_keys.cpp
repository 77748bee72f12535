// Keyboard paths at a desktop: Tab round the entry form, the simple search
// by its key, button mnemonics that share a letter with a menu title.
#include <set>

#include "desktoprun.h"

namespace {

// The control holding the focus in each snap block.
std::vector<std::string> focus_walk(const std::string& snaps) {
    std::vector<std::string> out;
    for (const auto& b : kvtest::snap_blocks(snaps)) {
        std::string f;
        for (const auto& l : b)
            if (l.rfind("focus ", 0) == 0 && f.empty()) f = l.substr(6);
        out.push_back(f);
    }
    return out;
}

class DesktopKeys : public DesktopRunBoth {};

TEST_P(DesktopKeys, TabGoesRoundTheEntryFormInReadingOrder) {
    set_group("L");
    // Browsing a record: every field, the comment, the blocking note, the
    // literature code and the enabled buttons, then the first field again.
    const std::vector<std::string> round = {
        "SLEARTBEZ", "ART",      "ANZAHL",   "MAENNL",   "WEIBL",    "ADULT",      "IMMAT",      "ANZSPEZ",
        "VERH",      "DATUM",    "UHRZEIT",  "BEOBACHT", "ORTSNAME", "ORTLOKAL",   "KREIS",      "HOEHE",
        "SCHU_GEB",  "BIOTOP",   "GK_R",     "GK_H",     "QUADR",    "TOLERANZ",   "NACHWEIS",   "QUELLE",
        "JAHRESBER", "IMPORT",   "SPERR",    "LIT",      "KOMMENT",  "SLEWISS",    "SLERL",      "PSHNEU",
        "PSHAENDERN", "PSHLOESCHEN", "PSHKARTEN", "PSHENDE", "SLEARTBEZ"};
    std::string script = opening("LBASISAV.DBF") + "focus SLEARTBEZ\nsnap\n";
    for (std::size_t i = 1; i < round.size(); ++i) script += "key Tab\nsnap\n";
    // Shift+Tab goes back, also out of the comment.
    script += "focus KOMMENT\nkey Shift+Tab\nsnap\nkey Shift+Tab\nsnap\nhalt\n";
    auto o = play(script, wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    std::vector<std::string> want = round;
    want.push_back("LIT");
    want.push_back("SPERR");
    EXPECT_EQ(focus_walk(o.snaps), want);
}

// Alt+F3 opens the simple search with the keyboard in its field: the typed
// date and Return find the record of that date.
TEST_P(DesktopKeys, AltF3SearchesWhatIsTypedNext) {
    set_group("L");
    // The new window takes the keyboard in its own time (from the window
    // manager, or from the program's own activation without one): the user
    // waits until it is there.
    auto o = play(opening("LBASISAV.DBF") + "focus ANZAHL\nsnap\nkey Alt+F3\ntarget DLGSUCHE\n"
                      "type 06.05.2019\nkey Return\ntarget -\nsnap\nhalt\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_NE(line_starting(b[0], "DATUM "), "DATUM \"06.05.2019\" readonly");
    EXPECT_EQ(line_starting(b[1], "DATUM "), "DATUM \"06.05.2019\" readonly") << o.snaps;
    EXPECT_EQ(line_starting(b[1], "ART "), "ART \"Kreu\" readonly");
}

// Alt+L in the entry form is its "&Löschen", not the menu bar's "&Literatur".
TEST_P(DesktopKeys, AltLDeletesInTheEntryFormRatherThanOpeningTheMenu) {
    set_group("L");
    const auto before = dump(home() / "DATEN" / "LBASISAV.DBF");
    const auto stored = kvtest::stored_records(home() / "DATEN" / "LBASISAV.DBF");
    auto o = play(opening("LBASISAV.DBF") + "focus ANZAHL\nkey Alt+L\nsnap\nclick Ja\nsnap\nhalt\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window QMessageBox ", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "button \"Ja\""), "button \"Ja\" default");
    EXPECT_EQ(b[1][0], "window DTAARTNEU \"\"");
    // The record shown (the first by date) is gone, the others stay.
    const auto after = dump(home() / "DATEN" / "LBASISAV.DBF");
    ASSERT_EQ(after.size() + 1, before.size());
    auto shown = [](const std::vector<std::string>& lines) {
        std::size_t n = 0;
        for (const auto& l : lines) n += l.find("\"Kamm\" \"0010   \" \"20.04.2020-") != std::string::npos;
        return n;
    };
    EXPECT_EQ(shown(before), 1u);
    EXPECT_EQ(shown(after), 0u);
    EXPECT_EQ(records_changed(stored, kvtest::stored_records(home() / "DATEN" / "LBASISAV.DBF")), 1u);
}

// The address and literature windows: Tab from the first field reaches the
// grid and then the buttons from left to right, and comes back.
TEST_P(DesktopKeys, ListWindowsTabReachesTheGridThenTheButtonsAsShown) {
    struct Case {
        const char* menu;
        std::vector<std::string> round;
    };
    const std::vector<std::string> buttons = {"PSHNEU", "PSHBEARBEITEN", "PSHLOESCHEN", "PSHOK"};
    const std::vector<Case> cases = {
        {"DTAADRESSE", {"ANREDE", "NNAME", "VORNAME", "PLZ", "ORT", "STRASSE", "FIRMA", "TEL", "FAX", "TBCADR"}},
        {"DTALITERATUR",
         {"AUTOR", "TITEL", "ZEITSCHR", "NUMMER", "JAHR", "AUFLAGE", "SEITEN", "VERLAG", "ERSCHORT", "TBCLIT"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> want = c.round;
        want.insert(want.end(), buttons.begin(), buttons.end());
        want.push_back(c.round.front());
        std::string script = std::string("menu ") + c.menu + "\nsnap\n";
        for (std::size_t i = 1; i < want.size(); ++i) script += "key Tab\nsnap\n";
        // Shift+Tab walks back: the buttons right to left, the grid, the last field.
        for (int i = 0; i < 6; ++i) script += "key Shift+Tab\nsnap\n";
        script += "halt\n";
        auto o = play(script, wm());
        ASSERT_EQ(o.exit_code, 0) << c.menu << o.out << o.snaps;
        want.insert(want.end(), buttons.rbegin(), buttons.rend());
        want.push_back(c.round.back());
        want.push_back(c.round[c.round.size() - 2]);
        EXPECT_EQ(focus_walk(o.snaps), want) << c.menu;
    }
}

// Insert switches between inserting and overwriting in the nest card's
// edits, as in the entry form.
TEST_P(DesktopKeys, InsertSwitchesTheTypingModeInTheNestCard) {
    set_group("V");
    auto o = play(opening("VBASISAV.DBF") +
                      "click PSHNEU\nfocus SLEARTBEZ\ntype Seea\nkey Tab\nkey Return\nclick PSHBRUTVOGEL\n"
                      "focus NAHRUNG\ntype QR\nkey Ins\nkey Home\ntype S\nsnap\n"
                      "key Ins\nkey Home\ntype T\nsnap\nhalt\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DTANEST \"\"");
    EXPECT_EQ(line_starting(b[0], "NAHRUNG "), "NAHRUNG \"SR\"");
    EXPECT_EQ(line_starting(b[1], "NAHRUNG "), "NAHRUNG \"TSR\"");
}

// The controls a snap block lists that Tab must reach: every shown and
// enabled control but the labels and frames.
std::set<std::string> tab_stops(const std::vector<std::string>& block) {
    std::set<std::string> out;
    for (std::size_t i = 1; i < block.size(); ++i) {
        const std::string& l = block[i];
        if (l.rfind("focus ", 0) == 0) break;
        const std::string name = l.substr(0, l.find(' '));
        if (name.empty() || l[0] == ' ' || l.find("\" disabled") != std::string::npos ||
            l.find("\" hidden") != std::string::npos ||
            (l.size() >= 9 && l.compare(l.size() - 9, 9, " disabled") == 0))
            continue;
        bool label = false;
        for (const char* p : {"SC_", "TXT", "FRM", "THEGROUPBOX", "THEFIXEDTEXT"}) label = label || name.rfind(p, 0) == 0;
        if (!label) out.insert(name);
    }
    return out;
}

// Every window and dialog of the table: Tab from the first control visits
// each enabled control once and comes back to it.
class DesktopTabRound : public DesktopRun {};

TEST_F(DesktopTabRound, TabVisitsEveryEnabledControlOnceAndComesBack) {
    set_group("V");
    struct Case {
        const char* name;
        std::string opening;
        int tabs;
    };
    const std::string set = opening("VBASISAV.DBF");
    const std::vector<Case> cases = {
        {"simple search", set + "key Alt+F3\ntarget DLGSUCHE\n", 6},
        {"nest card", set + "click PSHNEU\nfocus SLEARTBEZ\ntype Seea\nkey Tab\nkey Return\nclick PSHBRUTVOGEL\nfocus HORSTNR\n", 30},
        {"address window", "menu DTAADRESSE\n", 16},
        {"literature window", "menu DTALITERATUR\n", 16},
        {"open dialog", "menu DTAARTNEU\n", 8},
        {"new set", "menu NEUDATEI\n", 4},
        {"complex search", set + "menu DLGKOMPLEX\n", 75},
    };
    for (const Case& c : cases) {
        std::string script = c.opening + "snap\n";
        for (int i = 0; i < c.tabs; ++i) script += "key Tab\nsnap\n";
        script += "halt\n";
        auto o = play(script, false);
        ASSERT_EQ(o.exit_code, 0) << c.name << o.out << o.snaps;
        const auto b = blocks(o.snaps);
        ASSERT_FALSE(b.empty()) << c.name;
        const auto walk = focus_walk(o.snaps);
        const auto back = std::find(walk.begin() + 1, walk.end(), walk.front());
        ASSERT_NE(back, walk.end()) << c.name << ": the focus never came back to " << walk.front();
        const std::vector<std::string> round(walk.begin(), back);
        const std::set<std::string> visited(round.begin(), round.end());
        EXPECT_EQ(visited.size(), round.size()) << c.name << ": a control visited twice";
        EXPECT_EQ(visited, tab_stops(b[0])) << c.name;
    }
}

// Alt+F4 in the entry form asks the program's closing question; Ja ends it.
TEST_P(DesktopKeys, AltF4InTheEntryFormEndsTheProgramWithItsQuestion) {
    set_group("L");
    auto o = play(opening("LBASISAV.DBF") + "focus ANZAHL\nkey Alt+F4\nsnap\nclick Ja\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "label "), "label \"Programm wirklich beenden\"");
    EXPECT_EQ(o.boxes, "KORVAN - Wirbeltiere Version 2.1\tProgramm wirklich beenden\t292\n");
}

INSTANTIATE_TEST_SUITE_P(, DesktopKeys, ::testing::Bool(), wm_name);

} // namespace
