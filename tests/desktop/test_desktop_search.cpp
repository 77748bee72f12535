// The complex search by an area at a desktop: its coordinate window is a
// window of the shell that takes clicks while the search dialog is open,
// the corners clicked on the map reach the dialog, and the search writes
// the finds inside them. A result name of the wrong shape is refused with
// what a name looks like, and the area stays for the next try.
#include "desktoprun.h"

#include "platform/runtime/date.h"
#include "platform/runtime/text.h"

namespace {

// The quoted fields of a dumped record line, without its number.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = line.find('"');
    while (at != std::string::npos) {
        const std::size_t end = line.find('"', at + 1);
        if (end == std::string::npos) break;
        out.push_back(line.substr(at + 1, end - at - 1));
        at = line.find('"', end + 1);
    }
    return out;
}

// The value of an edit's snap line: SLEGK_R "3594841" readonly.
long shown_number(const std::vector<std::string>& block, const std::string& name) {
    for (const auto& l : block)
        if (l.rfind(name + " \"", 0) == 0) return std::atol(l.c_str() + name.size() + 2);
    return 0;
}

class DesktopSearch : public DesktopRunBoth {};

TEST_P(DesktopSearch, AreaPickedOnTheMapWhileTheSearchIsOpenFindsTheRecordsInside) {
    set_group("L");
    // Corners in the overview map (pixels from its top left): a window
    // around Neumünster, Preetz and Bad Oldesloe.
    auto o = play(opening("LBASISAV.DBF") +
                      "menu DLGKOMPLEX\n"
                      "click PSHFLAECHE\n"
                      "click OK\n"
                      "target DLGDBCKOM\n"
                      "click PSHFUNDPKT\n"
                      "drag DBCAD 416 235 416 235\n"
                      "snap\n"
                      "drag DBCAD 512 367 512 367\n"
                      "snap\n"
                      "click PSHSCHLIESSEN\n"
                      "target -\n"
                      "click PSHSUCHE\n"
                      "type LKOMPXYZ\n"
                      "key Return\n"
                      "snap\n"
                      "click OK\n"
                      "click PSHSUCHE\n"
                      "type LKOMPAV\n"
                      "key Return\n"
                      "click OK\n"
                      "click PSHABBRECHEN\n"
                      "quit\n"
                      "click Ja\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_NE(o.boxes.find("\nKomplexe Suche\tDateiname \xC3\xBC" "berpr\xC3\xBC" "fen!\\r\\nDer Name beginnt mit L, endet mit AV "
                           "und hat h\xC3\xB6" "chstens acht Zeichen, z. B. LFUND_AV.\t48\n"),
              std::string::npos)
        << o.boxes;
    EXPECT_NE(line_starting(b[2], "label ").find("endet mit AV"), std::string::npos) << o.snaps;
    EXPECT_FALSE(std::filesystem::exists(home() / "DATEN" / "LKOMPXYZ.DBF"));
    EXPECT_EQ(b[0][0], "window DLGDBCKOM \"Koordinatenerfassung\"");
    const long r1 = shown_number(b[0], "SLEGK_R"), h1 = shown_number(b[0], "SLEGK_H");
    const long r2 = shown_number(b[1], "SLEGK_R"), h2 = shown_number(b[1], "SLEGK_H");
    ASSERT_LT(r1, r2) << o.snaps;
    ASSERT_GT(h1, h2) << o.snaps;

    // The finds of the set that lie in the window (edges included).
    std::vector<std::string> wanted;
    for (const auto& line : dump(home() / "DATEN" / "LBASISAV.DBF")) {
        const auto f = fields(line);
        if (f.size() < 10) continue;
        const long r = std::atol(f[8].c_str()), h = std::atol(f[9].c_str());
        if (r1 <= r && r <= r2 && h2 <= h && h <= h1) wanted.push_back(f[0] + " " + f[8] + " " + f[9]);
    }
    std::vector<std::string> found;
    for (const auto& line : dump(home() / "DATEN" / "LKOMP_AV.DBF")) {
        const auto f = fields(line);
        if (f.size() >= 10) found.push_back(f[0] + " " + f[8] + " " + f[9]);
    }
    std::sort(wanted.begin(), wanted.end());
    std::sort(found.begin(), found.end());
    ASSERT_GT(wanted.size(), 1u);
    EXPECT_LT(wanted.size(), dump(home() / "DATEN" / "LBASISAV.DBF").size());
    EXPECT_EQ(found, wanted);
    EXPECT_NE(o.boxes.find(std::to_string(wanted.size()) + "  Datens\xC3\xA4tze gefunden!"), std::string::npos) << o.boxes;
}

// What the user types into a prefilled criterion is the criterion, however
// the field was entered: the species typed as the dialog opens, a date
// entered again by Tab after a click, and after a search (which fills the
// placeholders in again) clicks into the species, the place, an operator
// and a count. Each search's result set holds exactly the finds wanted, and
// Return on the question before deleting the find marked there keeps it.
TEST_P(DesktopSearch, TypingIntoPrefilledFieldsGivesTheCriteria) {
    set_group("L");
    auto o = play(opening("LBASISAV.DBF") +
                      "menu DLGKOMPLEX\n"
                      "type Teim\n"
                      "focus SLEDATUMVON\n"
                      "type 01012019\n"
                      "snap\n"
                      "key Shift+Tab\n"
                      "key Tab\n"
                      "type 01012020\n"
                      "key Tab\n"
                      "type 31122020\n"
                      "snap\n"
                      "click PSHSUCHE\n"
                      "type LTEIM_AV\n"
                      "key Return\n"
                      "click OK\n"
                      "focus ART\n"
                      "type Erdk\n"
                      "focus ORTSNAME\n"
                      "type Kiel\n"
                      "focus SLEANZAHLVORZ\n"
                      "type >\n"
                      "focus ANZAHL\n"
                      "type 20\n"
                      "snap\n"
                      "click PSHSUCHE\n"
                      "type LKIEL_AV\n"
                      "key Return\n"
                      "click OK\n"
                      "click PSHKOPIE\n"
                      "key Space\n"
                      "click PSHLOESCHEN\n"
                      "snap\n"
                      "key Return\n"
                      "click PSHCANCEL\n"
                      "click PSHABBRECHEN\n"
                      "quit\n"
                      "click Ja\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    // A click into the empty date starts it at its beginning.
    EXPECT_EQ(line_starting(b[0], "SLEDATUMVON "), "SLEDATUMVON \"01.01.2019\"");
    EXPECT_EQ(line_starting(b[1], "SLEDATUMVON "), "SLEDATUMVON \"01.01.2020\"");
    EXPECT_EQ(line_starting(b[1], "SLEDATUMBIS "), "SLEDATUMBIS \"31.12.2020\"");
    EXPECT_EQ(line_starting(b[2], "ART "), "ART \"Erdk\"");
    EXPECT_EQ(line_starting(b[2], "ANZAHL "), "ANZAHL \"20\"");
    // The question before deleting the marked find: Return keeps it (below).
    EXPECT_EQ(line_starting(b[3], "label "), "label \"Markierte Datens\xC3\xA4tze l\xC3\xB6schen ?\"") << o.snaps;
    EXPECT_EQ(line_starting(b[3], "button \"Nein\""), "button \"Nein\" default") << o.snaps;

    // The result sets hold the matching finds of the source, field for field.
    const auto source = dump(home() / "DATEN" / "LBASISAV.DBF");
    auto wanted = [&](auto match) {
        std::vector<std::vector<std::string>> out;
        for (const auto& line : source)
            if (const auto f = fields(line); f.size() > 12 && match(f)) out.push_back(f);
        return out;
    };
    auto found = [&](const std::string& table) {
        std::vector<std::vector<std::string>> out;
        for (const auto& line : dump(home() / "DATEN" / table))
            if (const auto f = fields(line); f.size() > 12) out.push_back(f);
        return out;
    };
    const auto teim = wanted([](const auto& f) { return f[0] == "Teim" && f[2].rfind("2020") != std::string::npos; });
    ASSERT_EQ(teim.size(), 1u);
    EXPECT_EQ(found("LTEIM_AV.DBF"), teim);
    const auto kiel = wanted([](const auto& f) { return f[0] == "Erdk" && f[5].rfind("Kiel ", 0) == 0 && std::atol(f[12].c_str()) > 20; });
    ASSERT_EQ(kiel.size(), 1u);
    EXPECT_EQ(found("LKIEL_AV.DBF"), kiel);
}

// A count dragged from another program onto a count criterion is the
// criterion as if typed; text with letters dropped onto another is refused
// with a beep and leaves it as it was.
TEST_P(DesktopSearch, ADroppedCountIsTheCriterion) {
    set_group("L");
    kvtest::XSession x(wm());
    ASSERT_TRUE(x.ok()) << x.error();
    kvtest::XClient other(x.display(), "Fremdprogramm");
    ASSERT_TRUE(other.ok()) << other.error();
    const auto beeps = work() / "beeps.log";
    std::vector<bool> taken;
    auto o = play_dropping(x, other,
                           opening("LBASISAV.DBF") +
                               "menu DLGKOMPLEX\n"
                               "snap\n"
                               "focus SLEANZAHLVORZ\n"
                               "type >\n"
                               "hover ANZAHL\n"
                               "outsidedrop 20\n"
                               "hover MAENNL\n"
                               "outsidedrop 12abc\n"
                               "snap\n"
                               "click PSHSUCHE\n"
                               "type LDROP_AV\n"
                               "key Return\n"
                               "click OK\n"
                               "click PSHABBRECHEN\n"
                               "quit\n"
                               "click Ja\n",
                           taken, {{"KORVAN_BEEPLOG", beeps.string()}});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    EXPECT_EQ(taken, (std::vector<bool>{true, false}));
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "ANZAHL "), "ANZAHL \"20\"") << o.snaps;
    EXPECT_EQ(line_starting(b[1], "MAENNL "), line_starting(b[0], "MAENNL ")) << o.snaps;
    ASSERT_TRUE(std::filesystem::exists(beeps));
    EXPECT_EQ(kvtest::text_lines(kvtest::read_file(beeps)).size(), 1u);
    std::vector<std::vector<std::string>> wanted, found;
    for (const auto& line : dump(home() / "DATEN" / "LBASISAV.DBF"))
        if (const auto f = fields(line); f.size() > 12 && std::atol(f[12].c_str()) > 20) wanted.push_back(f);
    for (const auto& line : dump(home() / "DATEN" / "LDROP_AV.DBF"))
        if (const auto f = fields(line); f.size() > 12) found.push_back(f);
    ASSERT_FALSE(wanted.empty());
    EXPECT_EQ(found, wanted);
}

// An impossible date is said before anything is searched, in the entry
// form's words, and the keyboard is back in it: the day typed there puts it
// right, and the search then runs.
TEST_P(DesktopSearch, ImpossibleDateIsSaidAndTheKeyboardGoesBackToIt) {
    set_group("L");
    auto o = play(opening("LBASISAV.DBF") +
                      "menu DLGKOMPLEX\n"
                      "focus SLEDATUMBIS\n"
                      "type 31022020\n"
                      "click PSHSUCHE\n"
                      "snap\n"
                      "click OK\n"
                      "snap\n"
                      "type 28\n"
                      "click PSHSUCHE\n"
                      "type LFEBR_AV\n"
                      "key Return\n"
                      "click OK\n"
                      "click PSHABBRECHEN\n"
                      "quit\n"
                      "click Ja\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    // A box, not the file dialog of a search.
    EXPECT_EQ(line_starting(b[0], "label "), "label \"Datum falsch!\"") << o.snaps;
    EXPECT_EQ(b[1][0].rfind("window DLGKOMPLEX", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "SLEDATUMBIS "), "SLEDATUMBIS \"31.02.2020\"");
    EXPECT_EQ(line_starting(b[1], "focus "), "focus SLEDATUMBIS");
    EXPECT_EQ(o.boxes.find("Komplexe Suche\tDatum falsch!\t48\n"), o.boxes.rfind("Komplexe Suche\tDatum falsch!\t48\n"))
        << o.boxes;

    // The corrected search: every find up to 28.02.2020, a range by its end
    // date, an open end by its start, none after it.
    std::size_t wanted = 0;
    const kv::Date to = kv::CTOD("28.02.2020");
    for (const auto& line : dump(home() / "DATEN" / "LBASISAV.DBF")) {
        const auto f = fields(line);
        if (f.size() <= 2) continue;
        std::string date = kv::RTRIM(f[2]);
        if (const auto dash = date.find('-'); dash != std::string::npos && dash + 1 < date.size()) date = date.substr(dash + 1);
        wanted += kv::CTOD(date.substr(0, 10)) <= to;
    }
    const auto found = dump(home() / "DATEN" / "LFEBR_AV.DBF");
    ASSERT_GT(wanted, 0u);
    EXPECT_EQ(found.size(), wanted);
    EXPECT_NE(o.boxes.find(std::to_string(wanted) + "  Datens\xC3\xA4tze gefunden!"), std::string::npos) << o.boxes;
}

// The append question of a copy of marked records into an existing set has
// no Cancel: Escape and the window's close button choose nothing, the
// question stays and the set is byte for byte as before; "Ja" then appends.
TEST_P(DesktopSearch, EscapeAndTheCloseButtonLeaveTheAppendQuestionAndTheTargetAlone) {
    set_group("L");
    ASSERT_EQ(kvtest::run(std::string("'") + KV_KVTOOL + "' search copy " + kvtest::shell_quote(home()) +
                          " L LBASISAV LZIEL_AV.DBF 1 2")
                  .exit_code,
              0);
    const auto before = files_of("LZIEL_");
    ASSERT_GE(before.size(), 3u);
    std::map<std::filesystem::path, std::string> at_pause;
    auto o = play_pausing(opening("LBASISAV.DBF") +
                              "menu DLGKOMPLEX\n"
                              "click PSHKOPIE\n"
                              "key Space\n"
                              "click PSHKOPIEREN\n"
                              "type LZIEL_AV\n"
                              "key Return\n"
                              "snap\n"
                              "key Esc\n"
                              "close\n"
                              "snap\n"
                              "pause\n"
                              "click Ja\n"
                              "click Nein\n"
                              "click PSHCANCEL\n"
                              "click PSHABBRECHEN\n"
                              "quit\n"
                              "click Ja\n",
                          wm(), [&](std::size_t) { at_pause = files_of("LZIEL_"); });
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    for (const auto& block : b)
        EXPECT_NE(line_starting(block, "label ").find("Datens\xC3\xA4tze anf\xC3\xBCgen"), std::string::npos) << o.snaps;
    EXPECT_TRUE(at_pause == before) << "the target changed while the question stood";
    // One question, answered once: the one record appended.
    EXPECT_EQ(dump(home() / "DATEN" / "LZIEL_AV.DBF").size(), 3u);
    const std::string question = "Datens\xC3\xA4tze kopieren\tJA      - Datens\xC3\xA4tze anf\xC3\xBCgen";
    EXPECT_EQ(o.boxes.find(question), o.boxes.rfind(question)) << o.boxes;
}

INSTANTIATE_TEST_SUITE_P(, DesktopSearch, ::testing::Bool(), wm_name);

} // namespace
