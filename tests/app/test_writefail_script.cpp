// Every command of a window that writes a table, with the command's first
// write of that table failing (an I/O error): one box names the table and
// the cause, the tables and their index and memo files are byte for byte as
// before, and the program goes on (a later step of the run works, and it
// ends normally).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scriptrun.h"

namespace {

namespace fs = std::filesystem;

const char* const kIoError = "E/A-Ger\xC3\xA4tefehler";
const char* const kDelete = "L\xC3\xB6schen";

struct WritingCommand {
    const char* what;
    const char* group;     // the species group the run starts with
    std::string steps;     // from the start up to the command's end
    const char* answers;   // the boxes' answers: the command's question, then OK
    const char* caption;   // the failure box's caption
    const char* table;     // the table whose first write fails
    std::string after;     // a later step that works only if the program goes on
    const char* window;    // the window the snap after it finds
};

void PrintTo(const WritingCommand& c, std::ostream* out) { *out << c.what; }

std::string opening(const char* set) {
    return std::string("menu DTAARTNEU\nfocus SLEDATNAME\ntype ") + set + "\nclick PSHOK\n";
}

// A new find of the amphibian set with its species given, as a user begins one.
std::string new_find() { return opening("LBASISAV.DBF") + "click PSHNEU\nfocus SLEARTBEZ\ntype Erdk\n"; }

// The map evaluation of the amphibian set (the file dialog's answer) on a map sheet.
std::string evaluation() {
    return "menu FUNDPKTAUSW\ntype Erdk\nkey Tab\nclick PSHLDKARTE\nselect LSTKARTE Kiel und Kreis Pl\xC3\xB6n\n"
           "click PSHOK\n";
}

class WriteFailScript : public ScriptRun, public ::testing::WithParamInterface<WritingCommand> {
protected:
    void SetUp() override {
        ScriptRun::SetUp();
        kvtest::run(std::string("'") + KV_KVTOOL + "' ini set " + kvtest::shell_quote(data() / "KORVAN.INI") +
                    " Setup Artengruppe " + GetParam().group);
        // A first run makes the indexes a start and the set's opening make.
        for (const std::string& steps :
             {std::string("menu DTAADRESSE\nclick PSHOK\nmenu DTALITERATUR\nclick PSHOK\nquit\n"),
              opening(*GetParam().group == 'V' ? "VBASISAV.DBF" : "LBASISAV.DBF") + "quit\n"}) {
            const auto o = kvtest::run_korvan(data(), steps);
            ASSERT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
        }
    }
    // The tables with their memo and index files, with their bytes.
    static std::map<std::string, std::string> tables() {
        std::map<std::string, std::string> out;
        for (const char* sub : {"", "DATEN", "INDEX"}) {
            const fs::path folder = sub[0] ? data() / sub : data();
            for (const auto& e : fs::directory_iterator(folder)) {
                std::string ext = e.path().extension().string();
                for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (e.is_regular_file() && (ext == ".DBF" || ext == ".FPT" || ext == ".CDX"))
                    out[fs::relative(e.path(), data()).string()] = kvtest::read_file(e.path());
            }
        }
        return out;
    }
};

TEST_P(WriteFailScript, OneBoxNamesTheTableTheFilesStayAndTheProgramGoesOn) {
    const WritingCommand& c = GetParam();
    const auto before = tables();
    const auto o = kvtest::run_korvan(data(), c.steps + c.after + "snap\nquit\n",
                                      {{"KORVAN_IOFAULT", std::string("write:1:") + c.table},
                                       {"KORVAN_BOXANSWER", c.answers},
                                       {"KORVAN_FILEANSWER", (data() / "DATEN" / "LBASISAV.DBF").string()}});
    // Neither the error window nor a failed step: the later step's snap, then a normal end.
    EXPECT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
    const auto b = blocks(o.snaps);
    ASSERT_FALSE(b.empty()) << o.boxes << o.stderr_text;
    EXPECT_EQ(b.back()[0].rfind(std::string("window ") + c.window, 0), 0u) << o.snaps;
    // One box: the command's, naming the table and the cause.
    const std::vector<std::string> said = told(o.boxes);
    ASSERT_EQ(said.size(), 1u) << o.boxes;
    EXPECT_EQ(said[0].rfind(std::string(c.caption) + "\t", 0), 0u) << said[0];
    EXPECT_NE(said[0].find(c.table), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(kIoError), std::string::npos) << said[0];
    // The files as they were.
    const auto after = tables();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : after)
        EXPECT_TRUE(before.count(name) && before.at(name) == bytes) << name << " made or changed";
}

const WritingCommand writing_commands[] = {
    // The table view's own commands; its "Maske" then shows the entry form.
    {"TableViewNew", "L", opening("LBASISAV.DBF") + "menu VIEWTABLE\nclick PSHNEU\n", "", "Neu", "LBASISAV.DBF",
     "click PSHMASKE\n", "DTAARTNEU"},
    {"TableViewDelete", "L", opening("LBASISAV.DBF") + "menu VIEWTABLE\nmenu GOTOP\nclick PSHLOESCHEN\n", "6,", kDelete,
     "LBASISAV.DBF", "click PSHMASKE\n", "DTAARTNEU"},
    {"EntryFormDelete", "L", opening("LBASISAV.DBF") + "click PSHLOESCHEN\n", "6,", kDelete, "LBASISAV.DBF",
     "menu SKIPNEXT\n", "DTAARTNEU"},
    // A bird find goes with its nest card: a card that cannot be deleted keeps the find.
    {"EntryFormDeleteCardFails", "V", opening("VBASISAV.DBF") + "menu VIEWTABLE\ncombo 1\nmenu GOTOP\nclick PSHMASKE\nclick PSHLOESCHEN\n", "6,", kDelete,
     "VBASISNK.DBF", "menu SKIPNEXT\n", "DTAARTNEU"},
    {"TableViewDeleteCardFails", "V", opening("VBASISAV.DBF") + "menu VIEWTABLE\ncombo 1\nmenu GOTOP\nclick PSHLOESCHEN\n",
     "6,", kDelete, "VBASISNK.DBF", "click PSHMASKE\n", "DTAARTNEU"},
    {"MarkedRecordsDeleteCardFails", "V",
     opening("VBASISAV.DBF") + "menu DLGKOMPLEX\nclick PSHKOPIE\nkey Space\nkey Space\nclick PSHLOESCHEN\n", "6,",
     kDelete, "VBASISNK.DBF", "click PSHCANCEL\n", "DLGKOMPLEX"},
    // The marked records of a search's result, deleted from the copy dialog.
    {"MarkedRecordsDelete", "V",
     opening("VBASISAV.DBF") + "menu DLGKOMPLEX\nclick PSHKOPIE\nkey Space\nkey Space\nclick PSHLOESCHEN\n", "6,",
     kDelete, "VBASISAV.DBF", "click PSHCANCEL\n", "DLGKOMPLEX"},
    // The master lists of addresses and sources.
    {"AddressDelete", "L", "menu DTAADRESSE\nclick PSHLOESCHEN\n", "6,", kDelete, "db_Adres.DBF", "click PSHOK\n",
     "SHLWINDOW"},
    {"AddressNew", "L",
     "menu DTAADRESSE\nclick PSHNEU\nfocus NNAME\ntype Muster\nfocus VORNAME\ntype Max\nclick PSHSPEICHERN\n", "",
     "Speichern", "db_Adres.DBF", "click PSHBEARBEITEN\nclick PSHOK\n", "SHLWINDOW"},
    {"LiteratureDelete", "L", "menu DTALITERATUR\nclick PSHLOESCHEN\n", "6,", kDelete, "db_liter.DBF", "click PSHOK\n",
     "SHLWINDOW"},
    // The pickers of a new find: a place preset stored and one deleted, a master source deleted.
    {"PlacePresetSave", "L",
     new_find() + "focus ORTSNAME\ntype Bad Oldesloe\nfocus ORTLOKAL\ntype Brenner Moor\ncontext - ORTREFSPEICHERN\n", "",
     "Speichern in Ortsreferenzliste", "DB_ORTRE.DBF", "click PSHAENDERN\n", "DTAARTNEU"},
    {"PlacePresetDelete", "L",
     new_find() + "focus ORTSNAME\ntype Kiel\nkey F2\nclick PSHLOESCHEN\nclick PSHABBRECHEN\n", "6,", kDelete,
     "DB_ORTRE.DBF", "click PSHAENDERN\n", "DTAARTNEU"},
    {"MasterSourceDelete", "L",
     new_find() + "focus LIT\ntype Klinge\ncontext LIT POPUP_HAUPTLITERATURLISTE\nclick PSHLOESCHEN\nclick PSHABBRECHEN\n",
     "6,", kDelete, "db_liter.DBF", "click PSHAENDERN\n", "DTAARTNEU"},
    // The legends of the map evaluation: the deletion packs the table.
    {"LegendDelete", "L", evaluation() + "click PSHLEGENDE\nclick PSHLOESCHEN\n", "", kDelete, "LEGENDE.DBF",
     "click PSHENDE\n", "DLGDBCAUS"},
    {"DateLegendDelete", "L", evaluation() + "click PSHLEGENDE\nclick PSHZEIT\nclick PSHLOESCHEN\n", "", kDelete,
     "LEGDATUM.DBF", "click PSHENDE\n", "DLGLEGENDE"},
    // The menu's index rebuild: the old indexes come back whole.
    {"IndexReorganisation", "L", "menu REORGANISIEREN\n", "6,", "Datei Reorganisieren", "db_Kreis.CDX",
     "menu DTAADRESSE\nclick PSHOK\n", "SHLWINDOW"},
};

INSTANTIATE_TEST_SUITE_P(, WriteFailScript, ::testing::ValuesIn(writing_commands),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
