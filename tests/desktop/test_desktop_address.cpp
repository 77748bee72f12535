// The address window and the open dialog at a desktop: typed capitals, the
// delete question, the wheel over the grid and a set name typed without its
// extension, all through the X server.
#include <fstream>
#include <map>
#include <sstream>

#include "desktoprun.h"
#include "support/dbfbytes.h"

namespace {

// The grid's view as the gridview step writes it, one entry a line.
struct View {
    long top = 0, rowpos = 0, recno = 0, left = 0, colpos = 0;
};

std::vector<View> views(const std::filesystem::path& file) {
    std::vector<View> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string w;
        View v;
        words >> w >> v.top >> w >> v.rowpos >> w >> v.recno >> w >> v.left >> w >> v.colpos;
        out.push_back(v);
    }
    return out;
}

class DesktopAddress : public DesktopRunBoth {};

// Capitals typed into the grid's search (each with its Shift press) find the
// address; "&Löschen" asks about that one and deletes it, and only it. The
// last capital comes once the list has followed the first letters, as a
// hand types. Return on the question keeps the record. The literature
// window's question names its source as the list shows it.
TEST_P(DesktopAddress, SearchWithCapitalsThenDeleteTheAddressFound) {
    const auto before = dump(home() / "db_Adres.DBF");
    const auto stored = kvtest::stored_records(home() / "db_Adres.DBF");
    const auto sources = dump(home() / "db_liter.DBF");
    auto o = play("menu DTAADRESSE\nfocus TBCADR\ntype Mus\ntype E\nsnap\nclick PSHLOESCHEN\nsnap\nkey Return\n"
                  "click PSHLOESCHEN\nclick Ja\nclick PSHOK\n"
                  "menu DTALITERATUR\nclick PSHLOESCHEN\nsnap\nclick Ja\nclick PSHOK\nquit\nclick Ja\n",
                  wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "TBCADR grid "), "TBCADR grid recno 1") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "NAMECODE ").rfind("NAMECODE \"MusEr1\"", 0), 0u) << o.snaps;
    // The question, as the box shows it, with No as its default.
    EXPECT_EQ(line_starting(b[1], "label "), "label \"Adresse: MusEr1 wirklich löschen ?\"") << o.snaps;
    EXPECT_EQ(line_starting(b[1], "button \"Nein\""), "button \"Nein\" default") << o.snaps;
    EXPECT_EQ(line_starting(b[2], "label "), "label \"Literaturquelle: Beispiel, H. & L. Müller (2022) wirklich löschen ?\"")
        << o.snaps;
    EXPECT_EQ(line_starting(b[2], "button \"Nein\""), "button \"Nein\" default") << o.snaps;
    EXPECT_EQ(o.boxes.rfind("Löschen\tAdresse: MusEr1 wirklich löschen ?\t292\n"
                            "Löschen\tAdresse: MusEr1 wirklich löschen ?\t292\n"
                            "Löschen\tLiteraturquelle: Beispiel, H. & L. Müller (2022) wirklich löschen ?\t292\n", 0),
              0u) << o.boxes;
    auto without = [](std::vector<std::string> lines, const std::string& value) {
        const auto n = lines.size();
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.find(value) != std::string::npos; }),
                    lines.end());
        EXPECT_EQ(lines.size() + 1, n) << value;
        return lines;
    };
    EXPECT_EQ(dump(home() / "db_Adres.DBF"), without(before, "\"MusEr1\""));
    EXPECT_EQ(dump(home() / "db_liter.DBF"), without(sources, "\"Beispiel, H. & L. Müller"));
    // Only the deleted record's bytes changed.
    EXPECT_EQ(records_changed(stored, kvtest::stored_records(home() / "db_Adres.DBF")), 1u);
}

INSTANTIATE_TEST_SUITE_P(, DesktopAddress, ::testing::Bool(), wm_name);

// A save of the address or the literature window whose write fails: one
// box, the fields go on showing what was typed, and the next "Speichern"
// stores it once, as typed.
struct WindowFault {
    const char* what;
    const char* window;   // its menu command
    const char* table;    // in the data directory
    unsigned long record; // the record changed (the first the window shows, or the one searched); 0: a new one
    const char* steps;    // up to the change, which types into the fields below
    std::vector<std::pair<const char*, const char*>> typed;
    const char* io;
    bool index = false;   // the fault is in the table's index file (built before the run)
};

void PrintTo(const WindowFault& f, std::ostream* out) { *out << f.what; }

class DesktopWindowFailedSave : public DesktopRun, public ::testing::WithParamInterface<WindowFault> {};

TEST_P(DesktopWindowFailedSave, TheFieldsKeepWhatWasTypedAndTheNextSaveStoresItOnce) {
    const WindowFault& f = GetParam();
    const auto table = home() / f.table;
    // The index files, built when the program first starts, are there before a run whose fault is in one.
    if (f.index) {
        auto built = play(std::string("menu ") + f.window + "\nhalt\n", true);
        ASSERT_EQ(built.exit_code, 0) << built.out << built.snaps;
    }
    const auto before = kvtest::stored_records(table);
    const unsigned long record = f.record ? f.record : before.size() + 1;
    std::string typing;
    for (const auto& [field, text] : f.typed)
        typing += std::string("focus ") + field + "\nkey Ctrl+A\ntype " + text + "\n";
    // The table's files once the window is open, and after the box.
    const std::string name = std::filesystem::path(f.table).stem().string();
    std::map<std::filesystem::path, std::string> files, files_after_box;
    auto o = play_pausing(std::string("menu ") + f.window + "\npause\n" + f.steps + typing +
                              "click PSHSPEICHERN\nsnap\nclick OK\npause\nsnap\nclick PSHSPEICHERN\nsnap\nhalt\n",
                          true, [&](std::size_t k) { (k == 0 ? files : files_after_box) = files_of(name); },
                          {{"KORVAN_IOFAULT", f.io}});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    // One box, naming the table.
    EXPECT_EQ(std::count(o.boxes.begin(), o.boxes.end(), '\n'), 1) << o.boxes;
    EXPECT_EQ(o.boxes.rfind("Speichern\tDie Datei kann nicht geschrieben werden:\\r\\n" + table.string() + "\\r\\n", 0), 0u)
        << o.boxes;
    if (f.index) {
        EXPECT_NE(o.boxes.find(".CDX"), std::string::npos) << o.boxes;
    }
    // Nothing of the failed save is in the files.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_TRUE(files_after_box == files) << "the failed save changed the files";
    // Behind the box the window shows what was typed; after the second save too.
    for (const auto& [field, text] : f.typed) {
        const std::string shown = std::string(field) + " \"" + text + "\"";
        EXPECT_EQ(line_starting(b[1], std::string(field) + " ").rfind(shown, 0), 0u) << o.snaps;
        EXPECT_EQ(line_starting(b[2], std::string(field) + " ").rfind(shown, 0), 0u) << o.snaps;
    }
    // Stored once, as typed: the record changed, no other, none added.
    const auto after = kvtest::stored_records(table);
    ASSERT_EQ(after.size(), f.record ? before.size() : before.size() + 1);
    for (std::size_t n = 1; n <= before.size(); ++n)
        EXPECT_EQ(after[n - 1] == before[n - 1], n != record) << "record " << n;
    for (const auto& [field, text] : f.typed) {
        const std::string stored = kvtest::dbf_stored(table, record, field);
        EXPECT_EQ(stored.substr(0, stored.find_last_not_of(' ') + 1), std::string(text)) << field;
    }
}

// The address of Beispiel, Hans, and the source the literature window
// shows first ("Beispiel, H. & L. Müller"), changed: the save writes the
// record (no key moves). A new address or source: its record, the header's
// count, its keys.
const std::vector<std::pair<const char*, const char*>> new_address = {
    {"NNAME", "Kranich"}, {"VORNAME", "Karl"}, {"ORT", "Kiel-Nord"}, {"STRASSE", "Am Seeufer 3"}};
const std::vector<std::pair<const char*, const char*>> new_source = {
    {"AUTOR", "Kranich, K."}, {"TITEL", "Zugvogelzaehlung am Seeufer"}, {"JAHR", "2024"}, {"VERLAG", "Wachholtz"}};
const WindowFault window_faults[] = {
    {"AddressRecord", "DTAADRESSE", "db_Adres.DBF", 5, "focus TBCADR\ntype Bei\nclick PSHBEARBEITEN\n",
     {{"ORT", "Kiel-Nord"}, {"STRASSE", "Am Seeufer 3"}}, "write:1:db_Adres.DBF"},
    {"NewAddressRecord", "DTAADRESSE", "db_Adres.DBF", 0, "click PSHNEU\n", new_address, "write:1:db_Adres.DBF"},
    {"NewAddressHeader", "DTAADRESSE", "db_Adres.DBF", 0, "click PSHNEU\n", new_address, "write:2:db_Adres.DBF"},
    {"NewAddressIndex", "DTAADRESSE", "db_Adres.DBF", 0, "click PSHNEU\n", new_address, "write:1:db_adres.CDX",
     true},
    {"LiteratureRecord", "DTALITERATUR", "db_liter.DBF", 9, "click PSHBEARBEITEN\n",
     {{"VERLAG", "Wachholtz"}, {"ERSCHORT", "Flensburg"}, {"JAHR", "2023"}, {"NUMMER", "4"}, {"SEITEN", "12-30"}},
     "write:1:db_liter.DBF"},
    {"NewSourceRecord", "DTALITERATUR", "db_liter.DBF", 0, "click PSHNEU\n", new_source, "write:1:db_liter.DBF"},
    {"NewSourceHeader", "DTALITERATUR", "db_liter.DBF", 0, "click PSHNEU\n", new_source, "write:2:db_liter.DBF"},
    {"NewSourceIndex", "DTALITERATUR", "db_liter.DBF", 0, "click PSHNEU\n", new_source, "write:1:db_liter.CDX",
     true},
};

INSTANTIATE_TEST_SUITE_P(, DesktopWindowFailedSave, ::testing::ValuesIn(window_faults),
                         [](const auto& info) { return std::string(info.param.what); });

// A window's record as the user sees it: the window, the steps that open it
// on the record and those that close it, the record's table, a line of the
// form that shows it (none in a picker), the grid's line and the delete
// question about it.
struct ShownRecord {
    const char* what;
    const char* window;
    std::string open;
    const char* close;
    const char* table;
    const char* form_line;
    const char* grid;
    const char* question;
};

void PrintTo(const ShownRecord& r, std::ostream* out) { *out << r.what; }

// The line of a snap block for the name the expected line begins with.
std::string line_named(const std::vector<std::string>& block, const std::string& expected) {
    const std::string name = expected.substr(0, expected.find(' ') + 1);
    for (const auto& l : block)
        if (l.rfind(name, 0) == 0) return l;
    return {};
}

class DesktopFailedDelete : public DesktopRun, public ::testing::WithParamInterface<ShownRecord> {};

// "Löschen", "Ja", the record's write failing: one box names the table, the
// file is as before, and behind the box the window still shows the record
// with the list standing on it; the next "Löschen" asks about it again.
TEST_P(DesktopFailedDelete, TheWindowStillShowsTheRecordAndDeletesItLater) {
    const ShownRecord& r = GetParam();
    set_group("L");
    const auto table = home() / r.table;
    const std::string before = kvtest::read_file(table);
    auto o = play(r.open + "click PSHLOESCHEN\nclick Ja\nsnap\nclick OK\nsnap\nclick PSHLOESCHEN\nsnap\nclick Nein\n" +
                      r.close + "quit\nclick Ja\n",
                  true, {{"KORVAN_IOFAULT", std::string("write:1:") + r.table}});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    // The question, the one failure box naming the table, the question again.
    const auto lines = kvtest::text_lines(o.boxes);
    ASSERT_GE(lines.size(), 3u) << o.boxes;
    EXPECT_EQ(lines[0], std::string("Löschen\t") + r.question + "\t292") << o.boxes;
    EXPECT_EQ(lines[1].rfind("Löschen\tDie Datei kann nicht geschrieben werden:\\r\\n" + table.string() + "\\r\\n", 0), 0u)
        << o.boxes;
    EXPECT_EQ(lines[2], lines[0]) << o.boxes;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("kann nicht geschrieben") != std::string::npos; }),
              1)
        << o.boxes;
    EXPECT_TRUE(kvtest::read_file(table) == before) << "the failed delete changed the table";
    // Behind the box: the record not deleted, in the form and in the list.
    EXPECT_EQ(b[1][0].rfind(std::string("window ") + r.window, 0), 0u) << o.snaps;
    if (*r.form_line) {
        EXPECT_EQ(line_named(b[1], r.form_line).rfind(r.form_line, 0), 0u) << o.snaps;
    }
    EXPECT_EQ(line_named(b[1], r.grid), r.grid) << o.snaps;
    EXPECT_EQ(line_starting(b[2], "label "), std::string("label \"") + r.question + "\"") << o.snaps;
}

const ShownRecord failed_deletes[] = {
    {"Address", "DTAADRESSE", "menu DTAADRESSE\nfocus TBCADR\ntype Bei\n", "click PSHOK\n", "db_Adres.DBF",
     "NAMECODE \"BeiHa1\"", "TBCADR grid recno 5", "Adresse: BeiHa1 wirklich löschen ?"},
    {"Literature", "DTALITERATUR", "menu DTALITERATUR\n", "click PSHOK\n", "db_liter.DBF",
     "AUTOR \"Beispiel, H. & L. Müller\"", "TBCLIT grid recno 9",
     "Literaturquelle: Beispiel, H. & L. Müller (2022) wirklich löschen ?"},
    // The place presets of a new find, Kiel the third.
    {"PlacePresets", "DLGREFORT",
     "menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\nclick PSHNEU\nfocus SLEARTBEZ\ntype Erdk\n"
     "focus ORTSNAME\ntype Kiel\nkey F2\n",
     "click PSHABBRECHEN\nclick PSHAENDERN\n", "DB_ORTRE.DBF", "", "TBC1 grid recno 3",
     "Ortsreferenz von Kiel wirklich löschen ?"},
};

INSTANTIATE_TEST_SUITE_P(, DesktopFailedDelete, ::testing::ValuesIn(failed_deletes),
                         [](const auto& info) { return std::string(info.param.what); });

class DesktopSavedRecordShown : public DesktopRun, public ::testing::WithParamInterface<ShownRecord> {};

// A new record saved: the form and the list stand on it, and "Löschen" asks
// about it, the record the user sees; "Nein" keeps it.
TEST_P(DesktopSavedRecordShown, DeleteAsksAboutTheRecordTheFormShows) {
    const ShownRecord& r = GetParam();
    const auto table = home() / r.table;
    const std::size_t records = kvtest::stored_records(table).size();
    auto o = play(r.open + "click PSHSPEICHERN\nsnap\nclick PSHLOESCHEN\nsnap\nclick Nein\n" + r.close + "quit\nclick Ja\n",
                  true);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    ASSERT_EQ(kvtest::stored_records(table).size(), records + 1);
    EXPECT_EQ(line_named(b[0], r.form_line).rfind(r.form_line, 0), 0u) << o.snaps;
    EXPECT_EQ(line_named(b[0], r.grid), std::string(r.grid) + " " + std::to_string(records + 1)) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "label "), std::string("label \"") + r.question + "\"") << o.snaps;
}

const ShownRecord saved_records[] = {
    {"Address", "DTAADRESSE",
     "menu DTAADRESSE\nclick PSHNEU\nfocus NNAME\ntype Abel\nfocus VORNAME\ntype Otto\nfocus ORT\ntype Kiel\n",
     "click PSHOK\n", "db_Adres.DBF", "NAMECODE \"AbeOt1\"", "TBCADR grid recno", "Adresse: AbeOt1 wirklich löschen ?"},
    {"Literature", "DTALITERATUR",
     "menu DTALITERATUR\nclick PSHNEU\nfocus AUTOR\ntype Abel, O.\nfocus TITEL\ntype Amphibien bei Kiel\n"
     "focus JAHR\ntype 2021\n",
     "click PSHOK\n", "db_liter.DBF", "AUTOR \"Abel, O.\"", "TBCLIT grid recno",
     "Literaturquelle: Abel, O. (2021) wirklich löschen ?"},
};

INSTANTIATE_TEST_SUITE_P(, DesktopSavedRecordShown, ::testing::ValuesIn(saved_records),
                         [](const auto& info) { return std::string(info.param.what); });

class DesktopGridWheel : public DesktopRun {};

// Each notch scrolls the table view's rows by three and leaves the current
// record where it is; with Shift the columns scroll.
TEST_F(DesktopGridWheel, TheWheelScrollsTheView) {
    set_group("L");
    const auto file = work() / "view.txt";
    const std::string look = "gridview " + file.string() + "\n";
    auto o = play(opening("LBASISAV.DBF") + "menu VIEWTABLE\nfocus TBC1\n" + look + "wheel TBC1 -1\n" + look +
                      "wheel TBC1 1\n" + look + "wheel TBC1 -1 shift\n" + look + "quit\nclick Ja\n",
                  true);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto v = views(file);
    ASSERT_EQ(v.size(), 4u);
    // The click put the record in the middle of the view.
    ASSERT_GE(v[0].rowpos, 4);
    // A notch towards the user: three rows on, the same record three rows higher.
    EXPECT_NE(v[1].top, v[0].top);
    EXPECT_EQ(v[1].recno, v[0].recno);
    EXPECT_EQ(v[1].rowpos, v[0].rowpos - 3);
    // And back.
    EXPECT_EQ(v[2].top, v[0].top);
    EXPECT_EQ(v[2].recno, v[0].recno);
    EXPECT_EQ(v[2].rowpos, v[0].rowpos);
    // Shift: one column on; the rows stay.
    EXPECT_EQ(v[3].left, v[2].left + 1);
    EXPECT_EQ(v[3].top, v[0].top);
    EXPECT_EQ(v[3].recno, v[0].recno);
}

class DesktopOpenTyped : public DesktopRun, public ::testing::WithParamInterface<const char*> {};

// The set's name typed without ".DBF", in either case, opens the set.
TEST_P(DesktopOpenTyped, ASetNameWithoutExtensionOpensTheSet) {
    set_group("L");
    auto o = play(opening(GetParam()) + "snap\nquit\nclick Ja\n", true);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window DTAARTNEU ", 0), 0u) << o.snaps;
    EXPECT_EQ(o.boxes, "KORVAN - Wirbeltiere Version 2.1\tProgramm wirklich beenden\t292\n");
}

INSTANTIATE_TEST_SUITE_P(, DesktopOpenTyped, ::testing::Values("LBASISAV", "lbasisav"),
                         [](const auto& info) { return std::string(info.param[0] == 'L' ? "Upper" : "Lower"); });

} // namespace
