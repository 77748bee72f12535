// The entry form's place lookups in scripted runs of the program on the
// demo amphibian set: the place-preset picker and what it fills in, storing
// a place as a preset, deleting a preset, and the municipality list with
// the map at the municipality's point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "refs/refscript.h"

namespace fs = std::filesystem;

namespace {

class PlacesScript : public RefScript {
protected:
    // The steps on a new record of a fresh copy of the demo's amphibian set
    // (its species named first: the species check runs when the field is left).
    Outcome play_new(const std::string& steps, const std::map<std::string, std::string>& env = {}) {
        home_ = fresh_demo("L");
        return play_on(steps, env);
    }
    // The same on the copy made last (a test may change its tables first).
    Outcome play_on(const std::string& steps, const std::map<std::string, std::string>& env = {}) {
        return play("menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\nclick PSHNEU\n"
                    "focus SLEARTBEZ\ntype Erdk\n" +
                        steps + "halt\n",
                    env, home_);
    }
    // An edit's line of a snap without its flags: NAME "text".
    static std::string edit_line(const std::vector<std::string>& block, const std::string& name) {
        std::string l = line_starting(block, name + " \"");
        const std::size_t end = l.find('"', name.size() + 2);
        return end == std::string::npos ? l : l.substr(0, end + 1);
    }
    std::string grid_file() const { return (work_.path() / "grid.txt").string(); }
    fs::path presets() const { return home_ / "DB_ORTRE.DBF"; }
    // The dump line of a record ("N  " or "N *" and the values).
    static std::string record_line(const std::string& dump, long recno) {
        const std::string start = std::to_string(recno) + " ";
        for (std::size_t at = 0; at < dump.size();) {
            std::size_t nl = dump.find('\n', at);
            if (nl == std::string::npos) nl = dump.size();
            if (dump.compare(at, start.size(), start) == 0) return dump.substr(at, nl - at);
            at = nl + 1;
        }
        return {};
    }
    fs::path home_;
};

} // namespace

TEST_F(PlacesScript, F2OnAPlaceOpensThePickerOnItAndOkFillsTheTenPlaceFields) {
    auto o = play_new("focus ORTSNAME\ntype Kiel\nkey F2\nsnap\ngridstate " + grid_file() + "\nclick PSHOK\nsnap\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGREFORT \"Orts - Referenzliste\"");
    EXPECT_EQ(edit_line(b[0], "PSHINDEX"), "PSHINDEX \"Index: Ortsname\"");
    for (const char* button : {"PSHOK \"Ok\"", "PSHLOESCHEN \"Löschen\"", "PSHABBRECHEN \"Abbrechen\""})
        EXPECT_TRUE(has_line(b[0], button)) << button;
    // Kiel is the third preset of the file.
    EXPECT_NE(kvtest::read_file(grid_file()).find("recno: 3\n"), std::string::npos) << kvtest::read_file(grid_file());
    const std::pair<const char*, const char*> filled[] = {
        {"ORTSNAME", "Kiel"},   {"ORTLOKAL", "Projensdorfer Gehölz, Waldtümpel"},
        {"QUADR", "1626-23"},   {"GK_R", "3572351"},
        {"GK_H", "6025489"},    {"SCHU_GEB", "LSG-003"},
        {"BIOTOP", "FK"},       {"HOEHE", "15"},
        {"TOLERANZ", ""},       {"KREIS", "KI"}};
    for (const auto& [field, value] : filled)
        EXPECT_EQ(edit_line(b[1], field), std::string(field) + " \"" + value + "\"") << o.snaps;
    EXPECT_TRUE(has_line(b[1], "focus NACHWEIS")) << o.snaps;
}

TEST_F(PlacesScript, StoringAPlaceAppendsOnlyForTheWholeKeyAndAsksBeforeOverwriting) {
    // "Brenner Moor" begins an existing local place of Bad Oldesloe, but is not it.
    auto o = play_new("focus ORTSNAME\ntype Bad Oldesloe\nfocus ORTLOKAL\ntype Brenner Moor\ncontext - ORTREFSPEICHERN\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    EXPECT_EQ(records(presets()), "31");
    EXPECT_NE(record_line(kvtool("dbf dump " + kvtest::shell_quote(presets())), 31).find("\"Brenner Moor "), std::string::npos);

    const std::string existing = "focus ORTSNAME\ntype Bad Oldesloe\nfocus ORTLOKAL\ntype Travetal, Kleingewässer am Hang\n"
                                 "focus HOEHE\ntype 77\ncontext - ORTREFSPEICHERN\n";
    const std::string question =
        "Speichern in Ortsreferenzliste\tOrtsangaben schon vorhanden!\\r\\nJA - Datensatz überschreiben\t36\n";
    o = play_new(existing, {{"KORVAN_BOXANSWER", "7"}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, question);
    EXPECT_EQ(kvtest::read_file(presets()), kvtest::read_file(data() / "DB_ORTRE.DBF"));

    o = play_new(existing, {{"KORVAN_BOXANSWER", "6"}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, question);
    EXPECT_EQ(records(presets()), "30");
    // All ten fields hold the form's values, the empty ones too.
    EXPECT_EQ(record_line(kvtool("dbf dump " + kvtest::shell_quote(presets())), 29),
              "29   \"Bad Oldesloe                       \" \"Travetal, Kleingewässer am Hang                   \" "
              "\"       \" \"0\" \"0\" \"          \" \"        \" \"77\" \" \" \"   \"");
}

TEST_F(PlacesScript, DeletingAPresetKeepsThePickerOpenAndCtrlEndBeepsWithoutAChoice) {
    const std::string beeps = (work_.path() / "beeps.txt").string();
    auto o = play_new("focus ORTSNAME\ntype Kiel\nkey F2\nclick PSHLOESCHEN\nsnap\nclick PSHABBRECHEN\n"
                      "focus ORTSNAME\nkey F2\nkey Ctrl+End\nsnap\n",
                      {{"KORVAN_BOXANSWER", "6"}, {"KORVAN_BEEPLOG", beeps}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "Löschen\tOrtsreferenz von Kiel wirklich löschen ?\t292\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGREFORT \"Orts - Referenzliste\"");
    // Cancel does not bring it back: deleted, its fields blank.
    const std::string deleted = record_line(kvtool("dbf dump --deleted " + kvtest::shell_quote(presets())), 3);
    EXPECT_EQ(deleted.rfind("3 * \"    ", 0), 0u) << deleted;
    EXPECT_EQ(deleted.find("Kiel"), std::string::npos) << deleted;
    // Ctrl+End: one beep, no choice taken.
    const std::string beep_log = kvtest::read_file(beeps);
    EXPECT_EQ(std::count(beep_log.begin(), beep_log.end(), '\n'), 1) << beep_log;
    EXPECT_EQ(b[1][0], "window DTAARTNEU \"\"");
    EXPECT_EQ(edit_line(b[1], "ORTLOKAL"), "ORTLOKAL \"\"");
}

TEST_F(PlacesScript, AMunicipalityGivesThePlaceNameAndTheMapItsPoint) {
    auto o = play_new("focus ORTSNAME\ntype Preetz\nkey F3\nsnap\nclick PSHOK\nsnap\nclick PSHGEMEINDE\nsnap\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGREFGEMEIN \"Gemeinde - Referenzliste\"");
    EXPECT_EQ(edit_line(b[1], "ORTSNAME"), "ORTSNAME \"Preetz\"");
    EXPECT_EQ(line_starting(b[1], "PSHGEMEINDE "), "PSHGEMEINDE \"....\"");
    // The record's own point stays as it was.
    EXPECT_EQ(edit_line(b[1], "GK_R"), "GK_R \"0\"");
    EXPECT_EQ(edit_line(b[1], "GK_H"), "GK_H \"0\"");
    EXPECT_TRUE(has_line(b[1], "focus ORTLOKAL")) << o.snaps;
    EXPECT_EQ(b[2][0], "window DLGDBCAD \"Koordinatenerfassung\"");
    EXPECT_EQ(edit_line(b[2], "SLEGK_R"), "SLEGK_R \"3583248\"");
    EXPECT_EQ(edit_line(b[2], "SLEGK_H"), "SLEGK_H \"6012237\"");

    // Edited by hand the name names no municipality: the map is asked for (0, 0) and finds no sheet.
    o = play_new("focus ORTSNAME\ntype Preetz\nkey F3\nclick PSHOK\nfocus ORTSNAME\ntype Preetzer Au\n"
                 "click PSHGEMEINDE\nsnap\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "Kartenanzeige\tKarte nicht gefunden!\t64\n");
    b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DTAARTNEU \"\"");
    // No map window among the children (the table view waits hidden beside the form).
    EXPECT_TRUE(has_line(b[0], "children DTAARTNEU DTAARTBROWSE (hidden)")) << o.snaps;
}

TEST_F(PlacesScript, TwoMunicipalitiesOfOneNameComeInTheOrderOfTheirPointsAndTheChosenOneKeepsItsPoint) {
    // The demo's municipalities and two of one name, the eastern one first in the file.
    home_ = fresh_demo("L");
    const fs::path tables = fs::path(KV_FIXTURES).parent_path().parent_path() / "demo" / "tables";
    const fs::path csv = work_.path() / "towns.csv";
    kvtest::write_file(csv, kvtest::read_file(tables / "db_Gemei.csv") +
                                "Hohenfelde,01057033,PLÖ,H,3598500,6027500\n"
                                "Hohenfelde,01061041,IZ,M,3537000,5963500\n");
    fs::remove(home_ / "db_Gemei.dbf");
    // No index of the old table may outlive it.
    if (fs::exists(home_ / "INDEX"))
        for (const auto& f : fs::directory_iterator(home_ / "INDEX")) {
            std::string name = f.path().filename().string();
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::toupper(ch); });
            if (name == "DB_GEMEI.CDX") fs::remove(f.path());
        }
    ASSERT_EQ(kvtest::run("'" + std::string(KV_KVTOOL) + "' dbf make " + kvtest::shell_quote(tables / "layouts.csv") +
                          " db_Gemei.dbf " + kvtest::shell_quote(csv) + " " + kvtest::shell_quote(home_ / "db_Gemei.dbf"))
                  .exit_code,
              0);
    auto o = play_on("focus ORTSNAME\ntype Hohenfelde\nkey F3\nsnap\nclick PSHINDEX\nsnap\nclick PSHINDEX\nsnap\n"
                     "focus TBC1\nkey Down\nsnap\nkey Return\nsnap\nclick PSHGEMEINDE\nsnap\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 6u) << o.snaps;
    // The western one, last in the file, comes first: the name, then the points.
    EXPECT_EQ(b[0][0], "window DLGREFGEMEIN \"Gemeinde - Referenzliste\"");
    EXPECT_TRUE(has_line(b[0], "  GK-R \"3537000\"")) << o.snaps;
    EXPECT_TRUE(has_line(b[0], "  Kreis \"IZ \"")) << o.snaps;
    EXPECT_EQ(edit_line(b[0], "PSHINDEX"), "PSHINDEX \"Index: Gemeinde\"");
    // Two clicks on the Index button come back to the name order, on the same municipality.
    EXPECT_EQ(edit_line(b[1], "PSHINDEX"), "PSHINDEX \"Index: GK-R\"");
    EXPECT_EQ(edit_line(b[2], "PSHINDEX"), "PSHINDEX \"Index: Gemeinde\"");
    EXPECT_TRUE(has_line(b[2], "  GK-R \"3537000\"")) << o.snaps;
    // Down: the other one of the name; Return takes it.
    EXPECT_TRUE(has_line(b[3], "  GK-R \"3598500\"")) << o.snaps;
    EXPECT_TRUE(has_line(b[3], "  Kreis \"PLÖ\"")) << o.snaps;
    EXPECT_EQ(b[4][0], "window DTAARTNEU \"\"");
    EXPECT_EQ(edit_line(b[4], "ORTSNAME"), "ORTSNAME \"Hohenfelde\"");
    EXPECT_TRUE(has_line(b[4], "focus ORTLOKAL")) << o.snaps;
    // The map opens at the point of the one taken, not of the first of the name.
    EXPECT_EQ(b[5][0], "window DLGDBCAD \"Koordinatenerfassung\"");
    EXPECT_EQ(edit_line(b[5], "SLEGK_R"), "SLEGK_R \"3598500\"");
    EXPECT_EQ(edit_line(b[5], "SLEGK_H"), "SLEGK_H \"6027500\"");
}
