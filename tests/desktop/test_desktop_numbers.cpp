// Numbers and dates clicked into and typed at a desktop: on disk stands what
// the field showed when it was left.
#include <optional>

#include "desktoprun.h"
#include "support/dbfbytes.h"
#include "support/xclient.h"

namespace {

class DesktopNumbers : public DesktopRunBoth {};

// A display of the test's own with another program on it, the one the
// user copies and drags from.
void start_other_program(bool wm, std::optional<kvtest::XSession>& x, std::optional<kvtest::XClient>& other) {
    x.emplace(wm);
    ASSERT_TRUE(x->ok()) << x->error();
    other.emplace(x->display(), "Fremdprogramm");
    ASSERT_TRUE(other->ok()) << other->error();
}

// The value a snap line "NAME "TEXT"" shows.
std::string shown(const std::vector<std::string>& block, const std::string& name) {
    for (const auto& l : block)
        if (l.rfind(name + " \"", 0) == 0) return l.substr(name.size() + 2, l.find('"', name.size() + 2) - name.size() - 2);
    return "<" + name + " not shown>";
}

// A new find's counts and coordinates clicked at their left or right end,
// then the digits; a count holding a number overwritten from its left end;
// a count erased with Backspace; the blank counts of a stored find.
TEST_P(DesktopNumbers, CountsStoreTheDigitsTyped) {
    set_group("L");
    const auto table = home() / "DATEN" / "LBASISAV.DBF";
    const unsigned long count = kvtest::dbf_record_count(table);
    const std::string new_find = "click PSHNEU\ntype Kamm\nkey Tab\n"
                                 "focus ANZAHL left\ntype 3\nfocus MAENNL left\ntype 2\n"
                                 "focus WEIBL right\ntype 12\nfocus ADULT left\ntype 5\n"
                                 "focus GK_R left\ntype 3566001\nfocus HOEHE right\ntype 45\nsnap\n"
                                 "click PSHSPEICHERN\n";
    // The saved find changed: its 5 overwritten from the left, its 45 erased.
    const std::string change = "click PSHAENDERN\nfocus ADULT left\ntype 7\n"
                               "focus HOEHE right\nkey Back\nkey Back\nfocus ANZAHL\nsnap\n"
                               "click PSHSPEICHERN\n";
    auto o = play(opening("LBASISAV.DBF") + new_find + change + "halt\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(shown(b[0], "ANZAHL"), "3");
    EXPECT_EQ(shown(b[0], "GK_R"), "3566001");
    EXPECT_EQ(shown(b[0], "HOEHE"), "45");
    EXPECT_EQ(shown(b[1], "ADULT"), "7");
    EXPECT_EQ(shown(b[1], "HOEHE"), "0");
    ASSERT_EQ(kvtest::dbf_record_count(table), count + 1);
    const struct {
        const char* field;
        const char* stored;
    } fields[] = {{"ART", "Kamm"},  {"ANZAHL", "     3"}, {"MAENNL", "   2"}, {"WEIBL", "  12"},
                  {"ADULT", "   7"}, {"GK_R", "3566001"}, {"HOEHE", "   0"}};
    for (const auto& f : fields) EXPECT_EQ(kvtest::dbf_stored(table, count + 1, f.field), f.stored) << f.field;
}

// Blank counts are shown as 0. IMMAT of the find the set opens on, clicked
// at its left end, and of the next find, clicked at its right end, takes
// 12; the blank counts not typed into stay blank.
TEST_P(DesktopNumbers, BlankCountsTakeTheNumberTyped) {
    set_group("L");
    const auto table = home() / "DATEN" / "LBASISAV.DBF";
    const char* const counts[] = {"ANZAHL", "MAENNL", "WEIBL", "ADULT"};
    std::map<std::string, std::string> before;
    for (unsigned long n = 1; n <= kvtest::dbf_record_count(table); ++n)
        for (const char* f : counts) before[std::to_string(n) + f] = kvtest::dbf_stored(table, n, f);
    auto o = play(opening("LBASISAV.DBF") + "snap\nclick PSHAENDERN\nfocus IMMAT left\ntype 12\nclick PSHSPEICHERN\n" +
                      "menu SKIPNEXT\nsnap\nclick PSHAENDERN\nfocus IMMAT right\ntype 12\nclick PSHSPEICHERN\nsnap\nhalt\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(shown(b[i], "IMMAT"), "0") << o.snaps;
        const unsigned long recno = std::stoul(shown(b[i], "SATZNUM"));
        EXPECT_EQ(kvtest::dbf_stored(table, recno, "IMMAT"), "  12") << recno;
        for (const char* f : counts)
            EXPECT_EQ(kvtest::dbf_stored(table, recno, f), before[std::to_string(recno) + f]) << recno << f;
    }
    EXPECT_EQ(shown(b[2], "IMMAT"), "12");
}

// The nest card: Baumhöhe (two digits, blank) clicked at its right end
// takes 12; Datum1 entered by Tab, and by a click into its middle, takes
// 15052024 as 15.05.2024; a date that reads as none is said, stays marked
// when the user clicks on, and keeps the card from being saved until it is
// put right.
TEST_P(DesktopNumbers, TheNestCardStoresItsNumbersAndDates) {
    set_group("V");
    const auto cards = home() / "DATEN" / "VBASISNK.DBF";
    const unsigned long count = kvtest::dbf_record_count(cards);
    const std::string card = "click PSHNEU\ntype Kieb\nkey Tab\nclick PSHBRUTVOGEL\nfocus BAUMHOEHE right\ntype 12\n";
    const std::string by_tab = card + "key Tab\nkey Tab\ntype 15052024\nsnap\nclick PSHZURUECK\nclick PSHSPEICHERN\n";
    // "Zurück" does not take the keyboard from the date either; "Speichern" is clicked in the entry form.
    const std::string by_click = card + "focus DATUM1\ntype 15052024\nfocus DATUM2\ntype 1505\nfocus BEFUND2\nsnap\n"
                                        "click PSHZURUECK\ntarget DTAARTNEU\nclick PSHSPEICHERN\ntarget -\nsnap\n"
                                        "focus DATUM2 left\ntype 16062024\nclick PSHZURUECK\nclick PSHSPEICHERN\n";
    auto o = play(opening("VBASISAV.DBF") + by_tab + by_click + "halt\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_EQ(shown(b[0], "BAUMHOEHE"), "12");
    EXPECT_EQ(shown(b[0], "DATUM1"), "15.05.2024");
    // The unreadable date lets the click go on and says why; the save brings the user back to it.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(b[i][0], "window DTANEST \"\"") << o.snaps;
        EXPECT_EQ(line_starting(b[i], "focus "), i == 1 ? "focus BEFUND2" : "focus DATUM2") << o.snaps;
        EXPECT_EQ(line_starting(b[i], "DATUM2 "), "DATUM2 \"15.05.    \" refused") << o.snaps;
        EXPECT_EQ(line_starting(b[i], "error "), "error \"Datum falsch!\"") << o.snaps;
    }
    ASSERT_EQ(kvtest::dbf_record_count(cards), count + 2);
    for (unsigned long n : {count + 1, count + 2}) {
        EXPECT_EQ(kvtest::dbf_stored(cards, n, "BAUMHOEHE"), "12") << n;
        EXPECT_EQ(kvtest::dbf_stored(cards, n, "DATUM1"), "20240515") << n;
    }
    EXPECT_EQ(kvtest::dbf_stored(cards, count + 2, "DATUM2"), "20240616");
}

// A date the nest card refuses, left by Tab or by a click, keeps its text,
// marked, and its message, while the keys go on to the field the user went
// to; each save brings the user back to the first wrong date until both are
// put right. A point ends the day or the month; a two-digit year is of this
// century.
TEST_P(DesktopNumbers, ARefusedCardDateLetsTheKeysGoWhereTheUserWent) {
    set_group("V");
    const auto cards = home() / "DATEN" / "VBASISNK.DBF";
    const unsigned long count = kvtest::dbf_record_count(cards);
    const std::string card = "click PSHNEU\ntype Kieb\nkey Tab\nclick PSHBRUTVOGEL\n";
    const std::string refused = "focus DATUM2\ntype 31.02.2024\nkey Tab\ntype Horst leer\n"
                                "focus DATUM3 right\ntype 31.02.2024\nfocus EI\ntype 20052024\nsnap\n";
    const std::string save = "click PSHZURUECK\ntarget DTAARTNEU\nclick PSHSPEICHERN\ntarget -\nsnap\n";
    auto o = play(opening("VBASISAV.DBF") + card + refused + save + "type 15.5.2024\n" + save +
                      "type 1.6.24\nkey Tab\nsnap\nclick PSHZURUECK\nclick PSHSPEICHERN\nhalt\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    for (const auto& block : b) EXPECT_EQ(block[0], "window DTANEST \"\"") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "focus "), "focus EI") << o.snaps;
    EXPECT_EQ(shown(b[0], "EI"), "20.05.2024");
    EXPECT_EQ(shown(b[0], "BEFUND2"), "Horst leer");
    for (const char* date : {"DATUM2 ", "DATUM3 "})
        EXPECT_EQ(line_starting(b[0], date), date + std::string("\"31.02.2024\" refused")) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "focus "), "focus DATUM2") << o.snaps;
    EXPECT_EQ(line_starting(b[2], "focus "), "focus DATUM3") << o.snaps;
    EXPECT_EQ(line_starting(b[2], "DATUM2 "), "DATUM2 \"15.05.2024\"") << o.snaps;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(line_starting(b[i], "error "), "error \"Datum falsch!\"") << i;
    EXPECT_EQ(line_starting(b[3], "DATUM3 "), "DATUM3 \"01.06.2024\"") << o.snaps;
    EXPECT_EQ(line_starting(b[3], "focus "), "focus BEFUND3") << o.snaps;
    ASSERT_EQ(kvtest::dbf_record_count(cards), count + 1);
    EXPECT_EQ(kvtest::dbf_stored(cards, count + 1, "DATUM2"), "20240515");
    EXPECT_EQ(kvtest::dbf_stored(cards, count + 1, "BEFUND2"), "Horst leer               ");
    EXPECT_EQ(kvtest::dbf_stored(cards, count + 1, "DATUM3"), "20240601");
    EXPECT_EQ(kvtest::dbf_stored(cards, count + 1, "EI"), "20240520");
}

// A find's date the check refuses is never dropped: "Speichern" keeps the
// form with the date as typed and saves nothing until it is put right.
TEST_P(DesktopNumbers, AFindsRefusedDateStopsTheSave) {
    set_group("L");
    const auto table = home() / "DATEN" / "LBASISAV.DBF";
    const unsigned long count = kvtest::dbf_record_count(table);
    auto o = play(opening("LBASISAV.DBF") + "click PSHNEU\ntype Kamm\nkey Tab\nfocus DATUM\ntype 32.13.2024\n"
                                            "click PSHSPEICHERN\nsnap\nfocus DATUM\nkey Ctrl+A\ntype 12.05.2024\n"
                                            "click PSHSPEICHERN\nhalt\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "focus "), "focus DATUM") << o.snaps;
    EXPECT_EQ(shown(b[0], "DATUM"), "32.13.2024");
    EXPECT_EQ(line_starting(b[0], "error "), "error \"Datum liegt nicht im erlaubten Bereich!\"") << o.snaps;
    ASSERT_EQ(kvtest::dbf_record_count(table), count + 1);
    EXPECT_EQ(kvtest::dbf_stored(table, count + 1, "DATUM"), "12.05.2024           ");
}

// After one press of Insert (the status pane says so) each digit goes in
// at the caret and stays while the number fits: a blank count clicked at
// its left end, a count of 49 clicked at its right end, a coordinate and
// the height.
TEST_P(DesktopNumbers, InsertModeKeepsEveryDigit) {
    set_group("L");
    const auto table = home() / "DATEN" / "LBASISAV.DBF";
    const unsigned long count = kvtest::dbf_record_count(table);
    const std::string steps = "click PSHNEU\ntype Kamm\nkey Tab\nkey Ins\n"
                              "focus ANZAHL left\ntype 12\nfocus MAENNL left\ntype 49\nfocus MAENNL right\ntype 5\n"
                              "focus GK_R left\ntype 3566001\nfocus HOEHE right\ntype 45\nsnap\n"
                              "click PSHSPEICHERN\nhalt\n";
    auto o = play(opening("LBASISAV.DBF") + steps, wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "keys "), "keys \"EINF\"") << o.snaps;
    ASSERT_EQ(kvtest::dbf_record_count(table), count + 1);
    const struct {
        const char* field;
        const char* shown;
        const char* stored;
    } fields[] = {{"ANZAHL", "12", "    12"}, {"MAENNL", "495", " 495"}, {"GK_R", "3566001", "3566001"}, {"HOEHE", "45", "  45"}};
    for (const auto& f : fields) {
        EXPECT_EQ(shown(b[0], f.field), f.shown) << f.field;
        EXPECT_EQ(kvtest::dbf_stored(table, count + 1, f.field), f.stored) << f.field;
    }
}

// Another program's selection, 98765, pasted by the middle button: the
// height (four places) refuses it with a beep and keeps its 0, Anzahl (six)
// takes it; each stores what it shows.
TEST_P(DesktopNumbers, AMiddleClickPastesOnlyANumberThatFits) {
    set_group("L");
    const auto table = home() / "DATEN" / "LBASISAV.DBF";
    const unsigned long count = kvtest::dbf_record_count(table);
    std::optional<kvtest::XSession> x;
    std::optional<kvtest::XClient> other;
    ASSERT_NO_FATAL_FAILURE(start_other_program(wm(), x, other));
    other->own_selection("98765");
    const auto beeps = work() / "beeps.log";
    auto o = play_on(*x,
                     opening("LBASISAV.DBF") + "click PSHNEU\ntype Kamm\nkey Tab\nmidclick HOEHE\nsnap\n"
                                               "midclick ANZAHL\nsnap\nclick PSHSPEICHERN\nhalt\n",
                     {{"KORVAN_BEEPLOG", beeps.string()}});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(shown(b[0], "HOEHE"), "0") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "focus "), "focus HOEHE") << o.snaps;
    EXPECT_EQ(shown(b[1], "HOEHE"), "0") << o.snaps;
    EXPECT_EQ(shown(b[1], "ANZAHL"), "98765") << o.snaps;
    ASSERT_TRUE(std::filesystem::exists(beeps));
    EXPECT_EQ(kvtest::text_lines(kvtest::read_file(beeps)).size(), 1u) << kvtest::read_file(beeps);
    ASSERT_EQ(kvtest::dbf_record_count(table), count + 1);
    EXPECT_EQ(kvtest::dbf_stored(table, count + 1, "HOEHE"), "   0");
    EXPECT_EQ(kvtest::dbf_stored(table, count + 1, "ANZAHL"), " 98765");
}

// A minus typed into a count, or into the nest card's height above
// ground, is refused with a beep; the height above sea level takes it.
TEST_P(DesktopNumbers, ACountTakesNoMinus) {
    set_group("V");
    const auto finds = home() / "DATEN" / "VBASISAV.DBF";
    const auto cards = home() / "DATEN" / "VBASISNK.DBF";
    const unsigned long find_count = kvtest::dbf_record_count(finds), card_count = kvtest::dbf_record_count(cards);
    const auto beeps = work() / "beeps.log";
    const std::string steps = "click PSHNEU\ntype Kieb\nkey Tab\nfocus ANZAHL left\ntype 3-\nfocus MAENNL left\ntype -2\n"
                              "focus HOEHE left\ntype 5-\nsnap\nclick PSHBRUTVOGEL\nfocus HORSTHOEHE right\ntype 5-\n"
                              "snap\nclick PSHZURUECK\nclick PSHSPEICHERN\nhalt\n";
    auto o = play(opening("VBASISAV.DBF") + steps, wm(), {{"KORVAN_BEEPLOG", beeps.string()}});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(shown(b[0], "ANZAHL"), "3");
    EXPECT_EQ(shown(b[0], "MAENNL"), "2");
    EXPECT_EQ(shown(b[0], "HOEHE"), "-5");
    EXPECT_EQ(shown(b[1], "HORSTHOEHE"), "5");
    ASSERT_TRUE(std::filesystem::exists(beeps));
    EXPECT_EQ(kvtest::text_lines(kvtest::read_file(beeps)).size(), 3u) << kvtest::read_file(beeps);
    ASSERT_EQ(kvtest::dbf_record_count(finds), find_count + 1);
    EXPECT_EQ(kvtest::dbf_stored(finds, find_count + 1, "ANZAHL"), "     3");
    EXPECT_EQ(kvtest::dbf_stored(finds, find_count + 1, "MAENNL"), "   2");
    EXPECT_EQ(kvtest::dbf_stored(finds, find_count + 1, "HOEHE"), "  -5");
    ASSERT_EQ(kvtest::dbf_record_count(cards), card_count + 1);
    EXPECT_EQ(kvtest::dbf_stored(cards, card_count + 1, "HORSTHOEHE"), " 5");
}

// Text dragged from another program onto the number fields of the entry
// form and of the nest card, blank or holding a number, while the program
// or the other one holds the keyboard: a number that fits is taken as
// typed and stored as shown (a field not typed in is left at once, its
// check runs); anything else is refused with a beep and the field keeps
// its number.
class DesktopDrops : public DesktopRun, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    bool wm() const { return std::get<0>(GetParam()); }
    bool other_active() const { return std::get<1>(GetParam()); }
};

TEST_P(DesktopDrops, ADroppedNumberIsStoredAsShown) {
    set_group("V");
    const auto finds = home() / "DATEN" / "VBASISAV.DBF";
    const auto cards = home() / "DATEN" / "VBASISNK.DBF";
    const unsigned long find_count = kvtest::dbf_record_count(finds), card_count = kvtest::dbf_record_count(cards);
    std::optional<kvtest::XSession> x;
    std::optional<kvtest::XClient> other;
    ASSERT_NO_FATAL_FAILURE(start_other_program(wm(), x, other));
    const struct {
        const char* field;
        const char* before;   // typed first ("" none)
        const char* dropped;
        bool taken;
        const char* shown;
    } form[] = {{"GK_H", "", "6005461", true, "6005461"},  // blank, after Gk-R typed
                {"HOEHE", "", "55", true, "55"},
                {"IMMAT", "", "12abc", false, "0"},
                {"ANZAHL", "", "-4", false, "0"},          // a count takes no minus
                {"WEIBL", "3", "7", true, "37"},            // partial: put in behind the 3
                {"MAENNL", "1234", "5", false, "1234"}},    // full
      card[] = {{"BAUMHOEHE", "", "12", true, "12"}, {"HORSTHOEHE", "", "123", false, "0"}};
    // The form and the card are named: a window that is not active is no step's target by itself.
    std::string steps = "click PSHNEU\ntype Kieb\nkey Tab\nfocus GK_R\ntype 3566001\ntarget DTAARTNEU\n";
    std::vector<bool> expected;
    const auto add = [&](const auto& c) {
        if (*c.before) steps += std::string("focus ") + c.field + " right\ntype " + c.before + "\n";
        steps += std::string("hover ") + c.field + "\noutsidedrop " + c.dropped + "\n";
        expected.push_back(c.taken);
    };
    for (const auto& c : form) add(c);
    steps += "snap\nclick PSHBRUTVOGEL\ntarget DTANEST\n";
    for (const auto& c : card) add(c);
    steps += "snap\nclick PSHZURUECK\ntarget DTAARTNEU\nclick PSHSPEICHERN\nhalt\n";
    const auto beeps = work() / "beeps.log";
    std::vector<bool> taken;
    auto o = play_dropping(*x, *other, opening("VBASISAV.DBF") + steps, taken, {{"KORVAN_BEEPLOG", beeps.string()}},
                           other_active());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    EXPECT_EQ(taken, expected);
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    for (const auto& c : form) EXPECT_EQ(shown(b[0], c.field), c.shown) << c.field;
    for (const auto& c : card) EXPECT_EQ(shown(b[1], c.field), c.shown) << c.field;
    const std::size_t refusals = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), false));
    const std::string beeped = std::filesystem::exists(beeps) ? kvtest::read_file(beeps) : std::string();
    EXPECT_EQ(kvtest::text_lines(beeped).size(), refusals) << beeped;
    ASSERT_EQ(kvtest::dbf_record_count(finds), find_count + 1);
    const struct {
        const char* field;
        const char* stored;
    } stored[] = {{"GK_R", "3566001"}, {"GK_H", "6005461"}, {"HOEHE", "  55"}, {"WEIBL", "  37"}, {"MAENNL", "1234"}};
    for (const auto& f : stored) EXPECT_EQ(kvtest::dbf_stored(finds, find_count + 1, f.field), f.stored) << f.field;
    // A refused drop leaves the field blank or 0.
    const auto nothing = [](const std::string& bytes) { return bytes.find_first_not_of(" 0") == std::string::npos; };
    for (const char* f : {"IMMAT", "ANZAHL"}) EXPECT_TRUE(nothing(kvtest::dbf_stored(finds, find_count + 1, f))) << f;
    ASSERT_EQ(kvtest::dbf_record_count(cards), card_count + 1);
    EXPECT_EQ(kvtest::dbf_stored(cards, card_count + 1, "BAUMHOEHE"), "12");
    EXPECT_TRUE(nothing(kvtest::dbf_stored(cards, card_count + 1, "HORSTHOEHE")));
}

// A field typed in, then the user drags a number from another program
// (which so holds the keyboard) and clicks "Speichern" at once: the field is
// left by that click and stored as it shows, also when no window manager
// activates the window before the click acts. A code is looked up, and a
// picker it opens takes the click's release; the code chosen, the find is
// saved all the same.
class DesktopSaveFromTheOtherProgram : public DesktopRunBoth {};

TEST_P(DesktopSaveFromTheOtherProgram, AFieldTypedInIsStoredAsShown) {
    set_group("V");
    const auto finds = home() / "DATEN" / "VBASISAV.DBF";
    const unsigned long count = kvtest::dbf_record_count(finds);
    std::optional<kvtest::XSession> x;
    std::optional<kvtest::XClient> other;
    ASSERT_NO_FATAL_FAILURE(start_other_program(wm(), x, other));
    const struct {
        const char* field;
        const char* typed;
        const char* after;   // steps after the click
        const char* stored;
    } cases[] = {{"GK_R", "3566001", "", "3566001"},
                 {"ANZSPEZ", "Paare", "", "P  "},
                 {"VERH", "Paar zur", "key Return\n", "B3 "}};
    std::string steps = "target DTAARTNEU\n";
    for (const auto& c : cases)
        steps += std::string("click PSHNEU\ntype Kieb\nkey Tab\nfocus ") + c.field + "\ntype " + c.typed +
                 "\nhover GK_H\noutsidedrop 6005461\nclick PSHSPEICHERN\n" + c.after + "snap\n";
    std::vector<bool> taken;
    auto o = play_dropping(*x, *other, opening("VBASISAV.DBF") + steps + "halt\n", taken, {}, true);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    EXPECT_EQ(taken, std::vector<bool>(std::size(cases), true));
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), std::size(cases)) << o.snaps;
    ASSERT_EQ(kvtest::dbf_record_count(finds), count + std::size(cases)) << o.snaps;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(kvtest::dbf_stored(finds, count + 1 + i, c.field), c.stored) << c.field;
        EXPECT_EQ(kvtest::dbf_stored(finds, count + 1 + i, "GK_H"), "6005461") << c.field;
        // Saved, the field shows what the record holds.
        const std::string code = c.stored;
        EXPECT_EQ(shown(b[i], c.field), code.substr(0, code.find_last_not_of(' ') + 1)) << c.field << "\n" << o.snaps;
    }
}

INSTANTIATE_TEST_SUITE_P(, DesktopNumbers, ::testing::Bool(), wm_name);
INSTANTIATE_TEST_SUITE_P(, DesktopSaveFromTheOtherProgram, ::testing::Bool(), wm_name);
// Without a window manager the click back into the program comes before
// its activation: the field typed in before the other program took the
// keyboard is left by that click all the same, and stores what it shows.
INSTANTIATE_TEST_SUITE_P(, DesktopDrops,
                         ::testing::Values(std::make_tuple(false, false), std::make_tuple(true, false),
                                           std::make_tuple(false, true), std::make_tuple(true, true)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "WithWindowManager" : "WithoutWindowManager") +
                                    (std::get<1>(info.param) ? "FromTheActiveProgram" : "IntoTheActiveWindow");
                         });

} // namespace
