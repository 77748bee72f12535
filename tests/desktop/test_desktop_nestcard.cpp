// The nest card at a desktop: it never shows another find's card beside
// the find shown, takes no typing after the entry ended, and Alt+F4 or the
// window system's close on it takes it back to the entry form instead of
// asking to end the program.
#include "desktoprun.h"
#include "support/dbfbytes.h"

namespace {

class DesktopNestCard : public DesktopRunBoth {
protected:
    std::filesystem::path finds() const { return home() / "DATEN" / "VBASISAV.DBF"; }
    std::filesystem::path cards() const { return home() / "DATEN" / "VBASISNK.DBF"; }
    static std::string shown(const std::vector<std::string>& block, const std::string& name) {
        return line_starting(block, name + " ");
    }
};

// The Kiebitz (no card) is changed, or a new find begun, the empty card
// opened and the entry abandoned: the card still on screen shows the
// Kiebitz's card (none), read-only, never the first card of the table (the
// Seeadler's P-017), also after the next "Ändern". A card saved with F11
// gives way to the next find's (none yet), and after that find is
// abandoned to the Kiebitz's new card. What is typed into the card on the
// way reaches no card on disk.
TEST_P(DesktopNestCard, TheCardOnScreenFollowsTheFindWhenTheEntryEnds) {
    set_group("V");
    const auto before = kvtest::stored_records(cards());
    const unsigned long count = before.size();
    const std::string form = "target DTAARTNEU\n", card = "target DTANEST\n";
    struct Case {
        const char* what;
        std::string steps;  // ends with the card on screen beside the form
        const char* then;   // the Horstnummer shown after the form's next "Ändern" or "Abbrechen"
    };
    const Case cases[] = {
        {"Ändern, Abbrechen", "click PSHAENDERN\nclick PSHBRUTVOGEL\n" + form + "click PSHAENDERN\n", ""},
        {"Neu, Abbrechen", "click PSHNEU\ntype Kieb\nkey Tab\nclick PSHBRUTVOGEL\n" + form + "click PSHAENDERN\n", ""},
        {"Ändern, F11", "click PSHAENDERN\nclick PSHBRUTVOGEL\n" + card + "focus HORSTNR\ntype K-1\n" + form +
                            "focus ANZAHL\nkey F11\ntype Kieb\nkey Tab\n",
         "K-1"},
    };
    std::string script = opening("VBASISAV.DBF") + "snap\n";
    // After each case: the card as shown, a letter typed into its Horstnummer,
    // the form's next command and the card again; the form back in read mode.
    for (const Case& c : cases)
        script += c.steps + card + "snap\nfocus HORSTNR\ntype Q\n" + form + "click PSHAENDERN\n" + card + "snap\n" +
                  form + "click PSHAENDERN\ntarget -\n";
    auto o = play(script + "click PSHAENDERN\nclick PSHSPEICHERN\nhalt\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1 + 2 * std::size(cases)) << o.snaps;
    // The form opens on the Kiebitz, which has no card.
    EXPECT_EQ(shown(b[0], "ART"), "ART \"Kieb\" readonly") << o.snaps;
    EXPECT_EQ(kvtest::dbf_stored(finds(), 13, "ART"), "Kieb");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        for (std::size_t k = 1; k <= 2; ++k) {
            const auto& block = b[2 * i + k];
            const std::string horstnr = k == 1 ? "" : cases[i].then;
            EXPECT_EQ(block[0], "window DTANEST \"\"") << o.snaps;
            EXPECT_EQ(shown(block, "HORSTNR"), "HORSTNR \"" + horstnr + "\" readonly") << o.snaps;
            EXPECT_EQ(shown(block, "BAUMART"), "BAUMART \"\" readonly") << o.snaps;
            if (horstnr.empty()) {
                EXPECT_EQ(shown(block, "TXTREFNR").rfind("TXTREFNR \"\"", 0), 0u) << o.snaps;
            }
        }
    }
    EXPECT_EQ(o.boxes, "");
    // The one card written is the F11 case's, for the Kiebitz; no other card changed.
    ASSERT_EQ(kvtest::dbf_record_count(cards()), count + 1);
    EXPECT_EQ(kvtest::dbf_stored(cards(), count + 1, "HORSTNR").substr(0, 4), "K-1 ");
    EXPECT_EQ(kvtest::dbf_stored(cards(), count + 1, "REFNR"), kvtest::dbf_stored(finds(), 13, "REFNR"));
    const auto after = kvtest::stored_records(cards());
    for (unsigned long n = 0; n < count; ++n) EXPECT_TRUE(after.at(n) == before.at(n)) << "card " << n + 1;
}

// Alt+F4 and the window system's close request while the card is the
// window worked in take it back to the entry form, as "Zurück" does, with
// what was typed into it kept for the save; in the form Alt+F4 still asks
// to end the program.
TEST_P(DesktopNestCard, AltF4OnTheCardGoesBackToTheEntryForm) {
    set_group("V");
    const unsigned long count = kvtest::dbf_record_count(cards());
    const std::string script = opening("VBASISAV.DBF") +
                               "click PSHAENDERN\nclick PSHBRUTVOGEL\nfocus HORSTNR\ntype K-7\nkey Alt+F4\nsnap\n"
                               "click PSHBRUTVOGEL\nfocus BAUMART\ntype Erle\nquit\nsnap\n"
                               "click PSHSPEICHERN\nfocus SLEARTBEZ\nkey Alt+F4\nsnap\nclick Nein\nhalt\n";
    auto o = play(script, wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(b[i][0], "window DTAARTNEU \"\"") << o.snaps;
        EXPECT_NE(line_starting(b[i], "children ").find("DTANEST (hidden)"), std::string::npos) << o.snaps;
    }
    EXPECT_EQ(line_starting(b[2], "label "), "label \"Programm wirklich beenden\"") << o.snaps;
    EXPECT_EQ(o.boxes, "KORVAN - Wirbeltiere Version 2.1\tProgramm wirklich beenden\t292\n");
    ASSERT_EQ(kvtest::dbf_record_count(cards()), count + 1);
    EXPECT_EQ(kvtest::dbf_stored(cards(), count + 1, "HORSTNR").substr(0, 4), "K-7 ");
    EXPECT_EQ(kvtest::dbf_stored(cards(), count + 1, "BAUMART").substr(0, 4), "Erle");
    EXPECT_EQ(kvtest::dbf_stored(cards(), count + 1, "REFNR"), kvtest::dbf_stored(finds(), 13, "REFNR"));
}

// The card's own close box (the × on its title bar), Alt+F4 and the window
// system's close while the card is the window worked in are one way back
// to the form, as "Zurück" is: with the form in view mode, where the card
// left on screen shows the find's card read-only, and while a find is
// changed, where what
// was typed into the card on each way is kept for the save.
TEST_P(DesktopNestCard, TheCloseBoxAltF4AndTheWindowSystemsCloseTakeTheCardBack) {
    set_group("V");
    const unsigned long count = kvtest::dbf_record_count(cards());
    struct Way {
        const char* what;
        const char* step;
        const char* field;  // what is typed in entry mode goes there
        const char* text;
    };
    const Way ways[] = {
        {"close box", "close\n", "HORSTNR", "K-7"},
        {"Alt+F4", "key Alt+F4\n", "BAUMART", "Erle"},
        {"window system's close", "quit\n", "STANDORT", "Feldgehoelz"},
    };
    const std::string card = "target DTANEST\n", back = "target -\nsnap\n";
    std::string script = opening("VBASISAV.DBF");
    // The card stays on screen, read-only, after a change of the find is abandoned.
    for (const Way& w : ways)
        script += "click PSHAENDERN\nclick PSHBRUTVOGEL\ntarget DTAARTNEU\nclick PSHAENDERN\n" + card + "focus " +
                  w.field + "\nsnap\n" + w.step + back;
    script += "click PSHAENDERN\n";
    for (const Way& w : ways)
        script += "click PSHBRUTVOGEL\n" + card + "focus " + w.field + "\ntype " + w.text + "\n" + w.step + back;
    auto o = play(script + "click PSHSPEICHERN\nsnap\nhalt\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3 * std::size(ways) + 1) << o.snaps;
    for (std::size_t i = 0; i < std::size(ways); ++i) {
        SCOPED_TRACE(ways[i].what);
        // View mode: the card was on screen, read-only, and went back.
        EXPECT_EQ(b[2 * i][0], "window DTANEST \"\"") << o.snaps;
        EXPECT_EQ(shown(b[2 * i], "HORSTNR"), "HORSTNR \"\" readonly") << o.snaps;
        for (const auto& block : {b[2 * i + 1], b[2 * std::size(ways) + i]}) {
            EXPECT_EQ(block[0], "window DTAARTNEU \"\"") << o.snaps;
            EXPECT_NE(line_starting(block, "children ").find("DTANEST (hidden)"), std::string::npos) << o.snaps;
        }
    }
    // The form saved in read mode again; no box asked to end the program.
    EXPECT_EQ(shown(b.back(), "PSHSPEICHERN"), "PSHSPEICHERN \"&Speichern\" disabled") << o.snaps;
    EXPECT_EQ(o.boxes, "");
    ASSERT_EQ(kvtest::dbf_record_count(cards()), count + 1);
    for (const Way& w : ways)
        EXPECT_EQ(kvtest::dbf_stored(cards(), count + 1, w.field).substr(0, std::string(w.text).size()), w.text) << w.field;
    EXPECT_EQ(kvtest::dbf_stored(cards(), count + 1, "REFNR"), kvtest::dbf_stored(finds(), 13, "REFNR"));
}

INSTANTIATE_TEST_SUITE_P(, DesktopNestCard, ::testing::Bool(), wm_name);

} // namespace
