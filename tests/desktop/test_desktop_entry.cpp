// A find entered at a desktop: the menu, the open dialog, the entry form's
// fields and buttons and the closing question, counts typed at full speed
// after Tab and Return, "Abbrechen" after a refused save, code fields given
// descriptions, a value its check refused kept from the save, all through
// the X server.
#include <cctype>

#include "desktoprun.h"
#include "platform/runtime/usual.h"
#include "platform/xbase/dbftable.h"
#include "support/dbfbytes.h"

namespace {

class DesktopEntry : public DesktopRunBoth {};

TEST_P(DesktopEntry, NewFindTypedAndSavedReachesTheTable) {
    set_group("L");
    const auto before = dump(home() / "DATEN" / "LBASISAV.DBF");
    auto o = play(opening("LBASISAV.DBF") +
                      "click PSHNEU\ntype Erdk\nfocus ORTSNAME\ntype Kiel\nclick PSHSPEICHERN\nsnap\nquit\nsnap\nclick Ja\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "focus "), "focus PSHNEU") << o.snaps;
    // The closing question, as the box shows it, with No as its default.
    EXPECT_EQ(line_starting(b[1], "label "), "label \"Programm wirklich beenden\"");
    EXPECT_EQ(line_starting(b[1], "button \"Nein\""), "button \"Nein\" default");
    EXPECT_EQ(o.boxes, "KORVAN - Wirbeltiere Version 2.1\tProgramm wirklich beenden\t292\n");
    const auto after = dump(home() / "DATEN" / "LBASISAV.DBF");
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(after.back().find("\"Erdk\""), std::string::npos) << after.back();
    EXPECT_NE(after.back().find("\"Kiel "), std::string::npos) << after.back();
}

// While the delete question stands, the shell's keys (Ctrl+End, Ctrl+Home,
// Alt+F4, Alt+F3) are the box's: the form beneath it stays on the record the
// question names, no other window opens, and "Ja" deletes that record only.
TEST_P(DesktopEntry, TheShellsKeysDoNotReachTheFormBeneathTheDeleteQuestion) {
    set_group("V");
    const auto table = home() / "DATEN" / "VBASISAV.DBF";
    const auto before = dump(table);
    auto o = play(opening("VBASISAV.DBF") +
                      "click PSHLOESCHEN\n"
                      "key Ctrl+End\nkey Ctrl+Home\nkey Ctrl+End\nkey Alt+F4\nkey Alt+F3\n"
                      "snap\n"
                      "click Ja\n"
                      "snap\n"
                      "halt\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    // Still the one question, nothing over it.
    EXPECT_NE(line_starting(b[0], "label ").find(" wirklich l\xC3\xB6schen ?"), std::string::npos) << o.snaps;
    EXPECT_EQ(o.boxes.find("Programm wirklich beenden"), std::string::npos) << o.boxes;
    EXPECT_EQ(o.snaps.find("DLGSUCHE"), std::string::npos) << o.snaps;
    // The one record changed is the one the question named.
    const std::string asked = "Eintrag: ";
    const std::size_t at = o.boxes.find(asked);
    ASSERT_NE(at, std::string::npos) << o.boxes;
    const std::string code = o.boxes.substr(at + asked.size(), o.boxes.find(' ', at + asked.size()) - at - asked.size());
    // The dump leaves deleted records out: the one missing is the one named.
    const auto after = dump(table);
    ASSERT_EQ(after.size() + 1, before.size());
    std::size_t gone = 0;
    while (gone < after.size() && before[gone] == after[gone]) ++gone;
    for (std::size_t i = gone; i < after.size(); ++i) EXPECT_EQ(before[i + 1], after[i]);
    EXPECT_NE(before[gone].find("\"" + code), std::string::npos) << before[gone] << " / " << code;
}

// Answering the closing question No keeps the program, and the record.
TEST_P(DesktopEntry, ClosingQuestionAnsweredNoKeepsTheProgram) {
    auto o = play("quit\nclick Nein\nsnap\nquit\nkey Alt+J\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window SHLWINDOW ", 0), 0u) << o.snaps;
}

// After the box "Sie haben keine Art ausgewählt!" the keyboard is back in
// Art. "&Abbrechen", clicked or by its letter, then cancels at once: no
// species check opens its picker first, and nothing is written.
TEST_P(DesktopEntry, AbbrechenAfterTheNoSpeciesBoxCancels) {
    set_group("L");
    const auto table = home() / "DATEN" / "LBASISAV.DBF";
    const std::string before = kvtest::read_file(table);
    // The empty species' picker closed with Escape, then "Speichern" refused.
    const std::string refused = "click PSHNEU\nkey Tab\nkey Esc\nclick PSHSPEICHERN\nclick OK\n";
    auto o = play(opening("LBASISAV.DBF") + refused + "snap\nclick PSHAENDERN\nsnap\n" + refused + "key Alt+A\nsnap\nhalt\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "focus "), "focus SLEARTBEZ");
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(b[i][0], "window DTAARTNEU \"\"") << o.snaps;
        EXPECT_EQ(line_starting(b[i], "PSHAENDERN "), "PSHAENDERN \"&Ändern\"") << o.snaps;
    }
    const std::string refusal = "Speichern\tSie haben keine Art ausgewählt!\t16\n";
    EXPECT_EQ(o.boxes, refusal + refusal);
    EXPECT_TRUE(kvtest::read_file(table) == before) << "the table changed";
}

// The other windows with a species field: a code no list holds typed, then
// the window's cancel, clicked or by its letter, closes it at once. No
// species picker opens first, and no table changes.
TEST_P(DesktopEntry, CancelInTheSearchesAndTheMapEvaluationSkipsTheSpeciesCheck) {
    set_group("L");
    const auto data = home() / "DATEN" / "LBASISAV.DBF";
    const auto species = home() / "ART_REFL.DBF";
    const std::string before = kvtest::read_file(data), list = kvtest::read_file(species);
    struct Case {
        const char* what;
        std::string steps;   // the window opened, the code typed, its cancel
        const char* back;    // the window the keyboard is back in
    };
    // The map evaluation opens from the shell; the simple search checks the
    // species in the order by species.
    const Case cases[] = {
        {"map evaluation, click", "menu FUNDPKTAUSW\ntype LBASISAV.DBF\nkey Return\ntype Zzzz\nclick PSHSCHLIESSEN\n",
         "window SHLWINDOW "},
        {"complex search, click", opening("LBASISAV.DBF") + "combo 3\nmenu DLGKOMPLEX\ntype Zzzz\nclick PSHABBRECHEN\n",
         "window DTAARTNEU "},
        {"simple search by species, click", "key Alt+F3\ntarget DLGSUCHE\ntype Zzzz\nclick PSHCANCEL\ntarget -\n",
         "window DTAARTNEU "},
        {"simple search by species, Alt+A", "key Alt+F3\ntarget DLGSUCHE\ntype Zzzz\nkey Alt+A\ntarget -\n",
         "window DTAARTNEU "},
    };
    std::string script;
    for (const Case& c : cases) script += c.steps + "snap\n";
    auto o = play(script + "halt\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), std::size(cases)) << o.snaps;
    for (std::size_t i = 0; i < b.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // No picker, and the window cancelled is gone.
        EXPECT_EQ(b[i][0].rfind(cases[i].back, 0), 0u) << o.snaps;
        const std::string children = line_starting(b[i], "children ");
        for (const char* gone : {"DLGKOMPLEX", "DLGSUCHE", "DLGDBCAUS"})
            EXPECT_EQ(children.find(gone), std::string::npos) << children;
    }
    EXPECT_EQ(o.boxes, "");
    EXPECT_TRUE(kvtest::read_file(data) == before) << "the set's table changed";
    EXPECT_TRUE(kvtest::read_file(species) == list) << "the species list changed";
}

// A code field takes the description of its code, typed in full in any
// case, however much wider than the stored code: entered by a click or by
// Tab and left by Tab, it shows the code, and the find stores it.
TEST_P(DesktopEntry, ACodeFieldTakesADescriptionAndStoresItsCode) {
    set_group("L");
    const auto table = home() / "DATEN" / "LBASISAV.DBF";
    const unsigned long count = kvtest::dbf_record_count(table);
    const struct {
        const char* field;
        bool click;   // clicked into, else reached by the Tab from the field before
        const char* typed;
        const char* shown;
        const char* stored;
    } cases[] = {
        {"ANZSPEZ", true, "rufer", "RUF", "RUF"},
        {"VERH", false, "paarung, amplexus", "PAA", "PAA"},
        {"SCHU_GEB", true, "Hellbachtal", "NSG-038", "NSG-038   "},
        {"BIOTOP", false, "bach, naturnah", "FB", "FB      "},
        {"NACHWEIS", true, "SICHTBEOBACHTUNG", "SICHT", "SICHT"},
        {"QUELLE", false, "eigene Beobachtung", "EB", "EB"},
    };
    std::string steps = "click PSHNEU\ntype Kamm\nkey Tab\n";
    for (const auto& c : cases)
        steps += (c.click ? std::string("focus ") + c.field + "\n" : std::string()) + "type " + c.typed + "\nkey Tab\n";
    auto o = play(opening("LBASISAV.DBF") + steps + "snap\nclick PSHSPEICHERN\nhalt\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "focus "), "focus JAHRESBER") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "error "), "error \"\"") << o.snaps;
    EXPECT_EQ(o.boxes, "");
    ASSERT_EQ(kvtest::dbf_record_count(table), count + 1) << o.snaps;
    for (const auto& c : cases) {
        EXPECT_EQ(line_starting(b[0], std::string(c.field) + " "), std::string(c.field) + " \"" + c.shown + "\"");
        EXPECT_EQ(kvtest::dbf_stored(table, count + 1, c.field), c.stored) << c.field;
    }
}

// A count its check refused (an old negative count typed over to -35) is
// never left out at "Speichern" without a word: the save is refused, the
// keyboard goes to the count, its message stays in the status bar, and the
// table is as it was. Put right, the find is saved.
TEST_P(DesktopEntry, SpeichernRefusesAValueItsCheckRefused) {
    set_group("L");
    const auto table = home() / "DATEN" / "LBASISAV.DBF";
    {
        kv::xbase::DbfTable t;
        ASSERT_TRUE(t.open(table, kv::xbase::OpenOptions{false}));
        for (std::uint32_t r = 1; r <= t.record_count(); ++r) {
            ASSERT_TRUE(t.go_to(r));
            ASSERT_TRUE(t.put(t.field_index("ANZAHL"), kv::Usual(-3L)));
            ASSERT_TRUE(t.commit());
        }
    }
    const std::string before = kvtest::read_file(table);
    const unsigned long count = kvtest::dbf_record_count(table);
    const auto kept = work() / "refused.dbf";
    auto o = play(opening("LBASISAV.DBF") + "click PSHAENDERN\nfocus ANZAHL right\ntype 5\nclick PSHSPEICHERN\nsnap\n" +
                      "copy " + table.string() + " " + kept.string() + "\n" +
                      "key Ctrl+A\ntype 35\nclick PSHSPEICHERN\nsnap\nhalt\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    EXPECT_EQ(o.boxes, "");
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    // Refused: still being changed, the keyboard in the count, the message shown.
    EXPECT_EQ(line_starting(b[0], "ANZAHL "), "ANZAHL \"-35\" refused") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "focus "), "focus ANZAHL") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "error "), "error \"Anzahl: Wert au\xC3\x9F" "erhalb des erlaubten Bereichs\"") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "PSHAENDERN "), "PSHAENDERN \"&Abbrechen\"") << o.snaps;
    EXPECT_TRUE(kvtest::read_file(kept) == before) << "the table changed";
    // Put right and saved: one find holds 35, the others their -3.
    EXPECT_EQ(line_starting(b[1], "ANZAHL "), "ANZAHL \"35\" readonly") << o.snaps;
    EXPECT_EQ(line_starting(b[1], "error "), "error \"\"") << o.snaps;
    ASSERT_EQ(kvtest::dbf_record_count(table), count);
    unsigned long changed = 0;
    for (unsigned long n = 1; n <= count; ++n) {
        const std::string v = kvtest::dbf_stored(table, n, "ANZAHL");
        changed += v == "    35";
        EXPECT_TRUE(v == "    35" || v == "    -3") << n << " " << v;
    }
    EXPECT_EQ(changed, 1u);
}

INSTANTIATE_TEST_SUITE_P(, DesktopEntry, ::testing::Bool(), wm_name);

// A species found by its abbreviation, then Tab (the first find) or Return
// (the second) and three counts of two digits, typed at full speed as one
// burst: on disk each count stands in its own field. The first find is
// begun by the button's mnemonic with the species typed in the same burst,
// and saved by Return on the focused "Speichern". The third species is
// chosen in its picker by its letters typed in one burst.
struct Species {
    const char* group;
    const char* set;
    const char* abbreviation;
    const char* picked;  // found in the picker
};

void PrintTo(const Species& s, std::ostream* out) { *out << s.abbreviation; }

class DesktopCounts : public DesktopRun, public ::testing::WithParamInterface<std::tuple<Species, bool>> {};

// The keys step that presses and lets go each letter of a text in turn.
std::string strokes(const std::string& text) {
    std::string out;
    for (char c : text) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out += std::string(" +") + lower + " -" + lower;
    }
    return out;
}

TEST_P(DesktopCounts, CountsTypedAfterTabOrReturnFromTheSpeciesReachTheirFields) {
    const auto& [sp, with_wm] = GetParam();
    set_group(sp.group);
    const auto table = home() / "DATEN" / sp.set;
    const unsigned long before = kvtest::dbf_record_count(table);
    const std::string art = sp.abbreviation;
    // Alt+N and the species in one burst, then the counts in another.
    const std::string by_tab = "keys +Alt +n -n -Alt" + strokes(art) + "\ntype \t12\t34\t56\t\n";
    // (a step's line cannot end in a Return: the last one is a step of its own)
    const std::string by_return = "click PSHNEU\ntype " + art + "\r71\r42\r13\nkey Return\n";
    // "Speichern" is the second stop after the comment.
    const std::string return_on_save = "focus KOMMENT\nkey Tab\nkey Tab\nsnap\nkey Return\n";
    // Tab from the empty species opens the picker.
    const std::string by_picker =
        "click PSHNEU\nkey Tab\ntype " + std::string(sp.picked) + "\nkey Return\ntype 23\t45\t67\t\n";
    auto o = play(opening(sp.set) + by_tab + return_on_save + by_return + "click PSHSPEICHERN\n" + by_picker +
                      "click PSHSPEICHERN\nhalt\n",
                  with_wm);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "focus "), "focus PSHSPEICHERN");
    ASSERT_EQ(kvtest::dbf_record_count(table), before + 3) << o.snaps;
    struct Stored {
        unsigned long recno;
        std::string art;
        const char *anzahl, *maennl, *weibl;
    };
    const Stored stored[] = {{before + 1, art, "    12", "  34", "  56"},
                             {before + 2, art, "    71", "  42", "  13"},
                             {before + 3, sp.picked, "    23", "  45", "  67"}};
    for (const Stored& s : stored) {
        EXPECT_EQ(kvtest::dbf_stored(table, s.recno, "ART"), s.art) << s.recno;
        EXPECT_EQ(kvtest::dbf_stored(table, s.recno, "ANZAHL"), s.anzahl) << s.recno;
        EXPECT_EQ(kvtest::dbf_stored(table, s.recno, "MAENNL"), s.maennl) << s.recno;
        EXPECT_EQ(kvtest::dbf_stored(table, s.recno, "WEIBL"), s.weibl) << s.recno;
    }
}

INSTANTIATE_TEST_SUITE_P(, DesktopCounts,
                         ::testing::Combine(::testing::Values(Species{"L", "LBASISAV.DBF", "Teim", "Knob"},
                                                              Species{"V", "VBASISAV.DBF", "Kieb", "Kran"}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).group[0] == 'L' ? "Lurche" : "Voegel") +
                                    (std::get<1>(info.param) ? "WithWindowManager" : "WithoutWindowManager");
                         });

} // namespace
