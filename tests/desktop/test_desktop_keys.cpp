// Keyboard paths at a desktop: the Tab rounds of the entry form, the list
// windows and the dialogs, forwards and back; the simple search by its key,
// button mnemonics that share a letter with a menu title and Alt letters
// that nothing takes; the arrows in radio groups; Escape in a window.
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

// The steps of a round: n times the key, each followed by a snap.
std::string keys_then_snap(const std::string& key, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += key + "\nsnap\n";
    return out;
}

// A round walked forwards and then back to its start.
std::vector<std::string> there_and_back(const std::vector<std::string>& round) {
    std::vector<std::string> out = round;
    out.insert(out.end(), round.rbegin() + 1, round.rend());
    return out;
}

// Shift+Tab as a hand types it fast: Shift let go before Tab.
const std::string kQuickShiftTab = "keys +Shift +Tab -Shift -Tab";

TEST_P(DesktopKeys, TabGoesRoundTheEntryFormInReadingOrder) {
    set_group("L");
    // Browsing a record every field is read-only and no tab stop: Tab walks
    // the enabled buttons.
    const std::vector<std::string> browse = {"PSHNEU", "PSHAENDERN", "PSHLOESCHEN", "PSHKARTEN", "PSHENDE", "PSHNEU"};
    // Changing it: the fields row by row (from Art straight to Anzahl: the
    // species code beside it is the form's, read-only), the comment, the
    // enabled buttons, the first field again; Shift+Tab walks it all back.
    const std::vector<std::string> round = {
        "SLEARTBEZ", "ANZAHL",   "MAENNL",   "WEIBL",     "ADULT",  "IMMAT",     "ANZSPEZ",      "VERH",
        "DATUM",     "UHRZEIT",  "BEOBACHT", "ORTSNAME",  "ORTLOKAL", "KREIS",   "HOEHE",        "SCHU_GEB",
        "BIOTOP",    "GK_R",     "GK_H",     "QUADR",     "TOLERANZ", "NACHWEIS", "QUELLE",      "JAHRESBER",
        "IMPORT",    "SPERR",    "LIT",      "KOMMENT",   "PSHAENDERN", "PSHSPEICHERN", "PSHKARTEN", "SLEARTBEZ"};
    auto o = play(opening("LBASISAV.DBF") + "snap\n" + keys_then_snap("key Tab", browse.size() - 1) +
                      "click PSHAENDERN\nsnap\n" + keys_then_snap("key Tab", round.size() - 1) +
                      keys_then_snap("key Shift+Tab", round.size() - 1) + "halt\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    std::vector<std::string> want = browse;
    for (const auto& f : there_and_back(round)) want.push_back(f);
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
// The questions before deleting a find record (in the form and in the table
// view) and a place preset default to No: Return keeps what it asks about.
TEST_P(DesktopKeys, AltLDeletesInTheEntryFormRatherThanOpeningTheMenu) {
    set_group("L");
    const auto table = home() / "DATEN" / "LBASISAV.DBF";
    const auto presets = home() / "DB_ORTRE.DBF";
    const auto before = dump(table);
    const auto stored = kvtest::stored_records(table);
    const std::string places = kvtest::read_file(presets);
    auto o = play(opening("LBASISAV.DBF") + "focus ANZAHL\nkey Alt+L\nsnap\nkey Return\nkey Alt+L\nclick Ja\nsnap\n"
                      "menu VIEWTABLE\nclick PSHLOESCHEN\nsnap\nkey Return\nclick PSHMASKE\n"
                      "click PSHNEU\ntype Erdk\nfocus ORTSNAME\ntype Kiel\nkey F2\nclick PSHLOESCHEN\nsnap\nkey Return\n"
                      "click PSHABBRECHEN\nhalt\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    EXPECT_EQ(b[1][0], "window DTAARTNEU \"\"");
    for (std::size_t i : {0u, 2u, 3u}) {
        EXPECT_EQ(b[i][0].rfind("window QMessageBox ", 0), 0u) << o.snaps;
        EXPECT_EQ(line_starting(b[i], "button \"Nein\""), "button \"Nein\" default") << o.snaps;
    }
    EXPECT_EQ(line_starting(b[3], "label "), "label \"Ortsreferenz von Kiel wirklich l\xC3\xB6schen ?\"") << o.snaps;
    // Each question as logged: Yes and No, No the default (style 292).
    const auto asked = kvtest::text_lines(o.boxes);
    ASSERT_EQ(asked.size(), 4u) << o.boxes;
    EXPECT_EQ(asked[0], "L\xC3\xB6schen\tEintrag: Kamm wirklich l\xC3\xB6schen ?\t292");
    EXPECT_EQ(asked[1], asked[0]);
    EXPECT_EQ(asked[2].rfind("L\xC3\xB6schen\tEintrag: ", 0), 0u) << asked[2];
    EXPECT_EQ(asked[2].substr(asked[2].size() - 4), "\t292") << asked[2];
    EXPECT_EQ(asked[3], "L\xC3\xB6schen\tOrtsreferenz von Kiel wirklich l\xC3\xB6schen ?\t292");
    // The record shown (the first by date) is gone, the others stay; the
    // table view's Return and the preset's kept them.
    const auto after = dump(table);
    ASSERT_EQ(after.size() + 1, before.size());
    auto shown = [](const std::vector<std::string>& lines) {
        std::size_t n = 0;
        for (const auto& l : lines) n += l.find("\"Kamm\" \"0010   \" \"20.04.2020-") != std::string::npos;
        return n;
    };
    EXPECT_EQ(shown(before), 1u);
    EXPECT_EQ(shown(after), 0u);
    EXPECT_EQ(records_changed(stored, kvtest::stored_records(table)), 1u);
    EXPECT_TRUE(kvtest::read_file(presets) == places) << "a place preset changed";
}

// The address and literature windows. Browsing, the fields are read-only:
// from the first field (where the window puts the keyboard) Tab reaches the
// grid and the buttons from left to right; Shift+Tab walks back from the
// grid, also with Shift let go before Tab (the grid moves on the Tab's
// key-up). Changing a record, the grid is disabled: Tab walks the fields and
// the enabled buttons, and back.
TEST_P(DesktopKeys, ListWindowsTabReachesTheGridThenTheButtonsAsShown) {
    struct Case {
        const char* menu;
        const char* first;               // where the window puts the keyboard
        const char* grid;
        std::vector<std::string> change;  // a change's round from its first focus
    };
    const std::vector<std::string> buttons = {"PSHNEU", "PSHBEARBEITEN", "PSHLOESCHEN", "PSHOK"};
    const std::vector<Case> cases = {
        {"DTAADRESSE", "ANREDE", "TBCADR",
         {"ANREDE", "NNAME", "VORNAME", "PLZ", "ORT", "STRASSE", "FIRMA", "TEL", "FAX", "PSHBEARBEITEN", "PSHSPEICHERN"}},
        {"DTALITERATUR", "AUTOR", "TBCLIT",
         {"TITEL", "ZEITSCHR", "NUMMER", "JAHR", "AUFLAGE", "SEITEN", "VERLAG", "ERSCHORT", "PSHBEARBEITEN",
          "PSHSPEICHERN", "AUTOR"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> browse = {c.first, c.grid};
        browse.insert(browse.end(), buttons.begin(), buttons.end());
        browse.push_back(c.grid);
        std::vector<std::string> back(buttons.rbegin(), buttons.rend());
        back.push_back(c.grid);
        std::vector<std::string> change = c.change;
        change.push_back(change.front());
        const std::string browsing = std::string("menu ") + c.menu + "\nsnap\n" +
                                     keys_then_snap("key Tab", browse.size() - 1) +
                                     keys_then_snap(kQuickShiftTab, back.size());
        const std::string changing = "click PSHBEARBEITEN\nsnap\n" + keys_then_snap("key Tab", change.size() - 1) +
                                     keys_then_snap(kQuickShiftTab, change.size() - 1);
        const std::string script = browsing + changing + "halt\n";
        auto o = play(script, wm());
        ASSERT_EQ(o.exit_code, 0) << c.menu << o.out << o.snaps;
        std::vector<std::string> want = browse;
        want.insert(want.end(), back.begin(), back.end());
        for (const auto& f : there_and_back(change)) want.push_back(f);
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
// enabled control but the labels, frames and read-only edits.
std::set<std::string> tab_stops(const std::vector<std::string>& block) {
    std::set<std::string> out;
    for (std::size_t i = 1; i < block.size(); ++i) {
        const std::string& l = block[i];
        if (l.rfind("focus ", 0) == 0) break;
        const std::string name = l.substr(0, l.find(' '));
        if (name.empty() || l[0] == ' ') continue;
        // The states follow the control's text.
        const std::size_t quote = l.rfind('"');
        const std::string states = " " + l.substr(quote == std::string::npos ? name.size() : quote + 1) + " ";
        bool skip = false;
        for (const char* p : {" disabled ", " readonly ", " hidden "})
            skip = skip || states.find(p) != std::string::npos;
        for (const char* p : {"SC_", "TXT", "FRM", "THEGROUPBOX", "THEFIXEDTEXT"}) skip = skip || name.rfind(p, 0) == 0;
        if (!skip) out.insert(name);
    }
    return out;
}

// A window or dialog, the steps that open it (after the bird set is open
// when in_set) and enough Tabs to come round.
struct Round {
    const char* name;
    const char* steps;
    bool in_set;
    int tabs;
};

void PrintTo(const Round& r, std::ostream* out) { *out << r.name; }

const Round kRounds[] = {
    {"SimpleSearch", "key Alt+F3\ntarget DLGSUCHE\n", true, 6},
    {"NestCard",
     "click PSHNEU\nfocus SLEARTBEZ\ntype Seea\nkey Tab\nkey Return\nclick PSHBRUTVOGEL\nfocus HORSTNR\n", true, 30},
    {"AddressWindow", "menu DTAADRESSE\n", false, 6},
    {"LiteratureWindow", "menu DTALITERATUR\n", false, 6},
    {"OpenDialog", "menu DTAARTNEU\n", false, 8},
    {"NewSet", "menu NEUDATEI\n", false, 4},
    {"ComplexSearch", "menu DLGKOMPLEX\n", true, 75},
};

// Every window and dialog of the table, with and without a window manager:
// Tab from the first stop visits each enabled control once and comes back
// to it, and Shift+Tab retraces the walk step by step.
class DesktopTabRound : public DesktopRun, public ::testing::WithParamInterface<std::tuple<Round, bool>> {};

TEST_P(DesktopTabRound, TabVisitsEveryEnabledControlOnceAndShiftTabWalksBack) {
    const auto& [c, with_wm] = GetParam();
    set_group("V");
    const std::string script = (c.in_set ? opening("VBASISAV.DBF") : std::string()) + c.steps + "snap\n" +
                               keys_then_snap("key Tab", static_cast<std::size_t>(c.tabs)) +
                               keys_then_snap("key Shift+Tab", static_cast<std::size_t>(c.tabs)) + "halt\n";
    auto o = play(script, with_wm);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_FALSE(b.empty());
    const std::set<std::string> stops = tab_stops(b[0]);
    const auto walk = focus_walk(o.snaps);
    ASSERT_EQ(walk.size(), static_cast<std::size_t>(2 * c.tabs + 1)) << o.snaps;
    // The window may put the keyboard in a field that is no stop (read-only).
    const auto first = std::find_if(walk.begin(), walk.end(), [&](const std::string& f) { return stops.count(f) > 0; });
    ASSERT_NE(first, walk.end()) << "no stop reached";
    const auto back = std::find(first + 1, walk.begin() + c.tabs + 1, *first);
    ASSERT_NE(back, walk.begin() + c.tabs + 1) << "the focus never came back to " << *first;
    const std::vector<std::string> round(first, back);
    const std::set<std::string> visited(round.begin(), round.end());
    EXPECT_EQ(visited.size(), round.size()) << "a control visited twice";
    EXPECT_EQ(visited, stops);
    const std::size_t start = static_cast<std::size_t>(first - walk.begin()), tabs = static_cast<std::size_t>(c.tabs);
    for (std::size_t k = 1; k <= tabs - start; ++k) EXPECT_EQ(walk[tabs + k], walk[tabs - k]) << "Shift+Tab " << k;
}

INSTANTIATE_TEST_SUITE_P(, DesktopTabRound, ::testing::Combine(::testing::ValuesIn(kRounds), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "WithWindowManager" : "WithoutWindowManager");
                         });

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

// The radio buttons that are pressed in a snap block, by name.
std::vector<std::string> pressed_buttons(const std::vector<std::string>& block) {
    std::vector<std::string> out;
    for (const auto& l : block)
        if (l.rfind("RDB", 0) == 0 && l.size() > 8 && l.compare(l.size() - 8, 8, " pressed") == 0)
            out.push_back(l.substr(0, l.find(' ')));
    return out;
}

// "Auswahl Standardreport" opens with no report chosen and the keyboard on
// the first. The arrows move onto a report and choose it; Return then goes
// on with that report: the data file, the heading, the preview.
TEST_P(DesktopKeys, ArrowsChooseTheStandardReportAndReturnPrintsIt) {
    set_group("L");
    const auto reports = work() / "reports.log";
    auto o = play("menu REPORTSTANDARD\nsnap\nkey Down\nkey Down\nsnap\nkey Return\nsnap\n"
                  "type LBASISAV.DBF\nkey Return\nclick PSHOK\nsnap\nclick PSHCLOSE\nhalt\n",
                  wm(), {{"KORVAN_REPORTLOG", reports.string()}});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window DLGSTANDREPO ", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "focus "), "focus RDBSTAND1");
    EXPECT_EQ(pressed_buttons(b[0]), std::vector<std::string>{});
    EXPECT_EQ(line_starting(b[1], "focus "), "focus RDBSTAND3");
    EXPECT_EQ(pressed_buttons(b[1]), std::vector<std::string>{"RDBSTAND3"});
    EXPECT_EQ(b[2][0].rfind("window QFileDialog ", 0), 0u) << o.snaps;
    EXPECT_EQ(b[3][0].rfind("window RPPREVIEW ", 0), 0u) << o.snaps;
    ASSERT_TRUE(std::filesystem::exists(reports)) << o.snaps;
    const auto runs = kvtest::text_lines(kvtest::read_file(reports));
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0], "report " + (home() / "REPORT" / "STDREP03.RP1").string());
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "."), 1);
}

// In a radio group the arrows walk the group's enabled buttons, round at
// its ends, and press the one they reach: the group choice, the species
// group and the map sets of the settings (two groups side by side; the sets
// not configured are disabled and passed by) and the evaluation mode, whose
// Return then draws the finds of the species by count.
TEST_P(DesktopKeys, ArrowsChooseInEveryRadioGroup) {
    set_group("L");
    // A second map set; the other three stay unconfigured.
    ini_set("Kartensatz2", "Bezeichnung", "Zweiter Satz");
    const auto kept = work() / "kept";
    std::filesystem::create_directories(kept);
    const std::string script =
        "menu ARTGRUWAHL\nsnap\nkey Down\nsnap\nkey Up\nkey Up\nsnap\nclick CANCELBUTTON\n"
        "menu DLGEINSTELL\nsnap\nkey Down\nsnap\nclick RDBSATZ1\nkey Right\nsnap\nkey Right\nsnap\nclick PSHABBRECHEN\n"
        "menu FUNDPKTAUSW\ntype LBASISAV.DBF\nkey Return\ntype Erdk\nkey Tab\nclick PSHLDKARTE\n"
        "select LSTKARTE Kiel und Kreis Pl\xC3\xB6n\nclick PSHOK\nclick PSHFUNDPKT\nsnap\nkey Down\nkey Up\nsnap\n"
        "key Return\ncopy " + (home() / "DBCTABEL.DBF").string() + " " + (kept / "DBCTABEL.DBF").string() + "\n"
        "copy " + (home() / "DBCTABEL.FPT").string() + " " + (kept / "DBCTABEL.FPT").string() + "\n"
        "click PSHSCHLIESSEN\nhalt\n";
    auto o = play(script, wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 9u) << o.snaps;
    struct Want {
        const char* focus;
        std::vector<std::string> pressed;
    };
    const Want want[] = {
        {"RDBLURCHEN", {"RDBLURCHEN"}},
        {"RDBFISCHE", {"RDBFISCHE"}},
        {"RDBVOEGEL", {"RDBVOEGEL"}},
        {"RDBLURCHEN", {"RDBLURCHEN", "RDBSATZ1"}},
        {"RDBFISCHE", {"RDBFISCHE", "RDBSATZ1"}},
        {"RDBSATZ2", {"RDBFISCHE", "RDBSATZ2"}},
        {"RDBSATZ1", {"RDBFISCHE", "RDBSATZ1"}},
        {"RDBANZAHL", {}},
        {"RDBANZAHL", {"RDBANZAHL"}},
    };
    for (std::size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(line_starting(b[i], "focus "), std::string("focus ") + want[i].focus) << "snap " << i;
        EXPECT_EQ(pressed_buttons(b[i]), want[i].pressed) << "snap " << i;
    }
    // The evaluation ran: the finds it drew are in its result table.
    const auto found = dump(kept / "DBCTABEL.DBF");
    ASSERT_FALSE(found.empty());
    for (const auto& l : found) EXPECT_NE(l.find("\"Erdk\""), std::string::npos) << l;
}

// Alt with a letter that no enabled button and no menu takes types
// nothing: changing a record, "Neu" is disabled and "Ändern" reads
// "Abbrechen", so Alt+N and Alt+Ä only beep; the species stays and the
// save writes the record as it was.
TEST_P(DesktopKeys, AltWithALetterNoControlTakesTypesNothing) {
    set_group("L");
    const auto table = home() / "DATEN" / "LBASISAV.DBF";
    const auto stored = kvtest::stored_records(table);
    const auto beeps = work() / "beeps.log";
    auto o = play(opening("LBASISAV.DBF") + "click PSHAENDERN\nsnap\nkey Alt+N\nkey Alt+\xC3\x84\nsnap\n"
                      "click PSHSPEICHERN\nsnap\nhalt\n",
                  wm(), {{"KORVAN_BEEPLOG", beeps.string()}});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "PSHNEU "), "PSHNEU \"&Neu\" disabled");
    EXPECT_EQ(line_starting(b[0], "PSHAENDERN "), "PSHAENDERN \"&Abbrechen\"");
    EXPECT_EQ(line_starting(b[0], "focus "), "focus SLEARTBEZ");
    EXPECT_EQ(line_starting(b[0], "SLEARTBEZ "), "SLEARTBEZ \"Kammmolch\"");
    EXPECT_EQ(line_starting(b[1], "SLEARTBEZ "), line_starting(b[0], "SLEARTBEZ "));
    EXPECT_EQ(line_starting(b[2], "PSHAENDERN "), "PSHAENDERN \"&\xC3\x84ndern\"") << o.snaps;
    // Both keys arrived and were refused.
    ASSERT_TRUE(std::filesystem::exists(beeps));
    EXPECT_EQ(kvtest::text_lines(kvtest::read_file(beeps)).size(), 2u);
    EXPECT_EQ(records_changed(stored, kvtest::stored_records(table)), 0u);
    EXPECT_EQ(o.boxes, "");
}

// Escape closes the complex search as its close box does, and the entry
// form it was opened over has the keyboard again.
TEST_P(DesktopKeys, EscapeClosesTheComplexSearch) {
    set_group("L");
    auto o = play(opening("LBASISAV.DBF") + "menu DLGKOMPLEX\nsnap\nkey Esc\nsnap\nhalt\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window DLGKOMPLEX ", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "focus "), "focus ART");
    EXPECT_EQ(b[1][0].rfind("window DTAARTNEU ", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "focus "), "focus PSHNEU");
    EXPECT_EQ(o.boxes, "");
}

INSTANTIATE_TEST_SUITE_P(, DesktopKeys, ::testing::Bool(), wm_name);

} // namespace
