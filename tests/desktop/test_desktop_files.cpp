// File dialogs at a desktop: each command's dialog opens in the folder it
// names (never the working folder), and its proposal, accepted through keys
// and clicks, does the command's work on disk.
#include <functional>

#include "desktoprun.h"
#include "platform/runtime/usual.h"
#include "platform/xbase/dbftable.h"

namespace fs = std::filesystem;

namespace {

class DesktopFiles : public DesktopRun {
protected:
    static std::string field(const fs::path& table, uint32_t record, const char* name) {
        kv::xbase::DbfTable t;
        if (!t.open(table) || !t.go_to(record)) return "?";
        return t.get(t.field_index(name)).str();
    }
    static void put(const fs::path& table, uint32_t record, const char* name, const std::string& value) {
        kv::xbase::DbfTable t;
        ASSERT_TRUE(t.open(table));
        ASSERT_TRUE(t.go_to(record) && t.lock_record(record));
        ASSERT_TRUE(t.put(t.field_index(name), kv::Usual(value)));
        ASSERT_TRUE(t.commit());
    }
    static uint32_t records(const fs::path& table) {
        kv::xbase::DbfTable t;
        return t.open(table) ? t.record_count() : 0;
    }
    // The block of the file dialog: its title, the folder it shows and the name it proposes.
    struct Shown {
        std::string title, folder, name;
    };
    static Shown shown(const std::vector<std::string>& block) {
        Shown s;
        const auto unquote = [](const std::string& l, std::size_t from) {
            const std::size_t a = l.find('"', from), b = l.rfind('"');
            return a == std::string::npos || b <= a ? std::string() : l.substr(a + 1, b - a - 1);
        };
        if (!block.empty()) s.title = unquote(block[0], block[0].find(' ', 7));
        for (const auto& l : block) {
            if (l.rfind("combo \"lookInCombo\" ", 0) == 0) s.folder = unquote(l, 19);
            if (l.rfind("edit \"fileNameEdit\" ", 0) == 0) s.name = unquote(l, 19);
        }
        return s;
    }
};

// One run, one dialog after another: each is snapped as it opens, then
// accepted as a user does (a typed or proposed name, Return or the button).
TEST_F(DesktopFiles, EachDialogOpensInItsFolderAndItsAcceptDoesTheWork) {
    set_group("L");
    const fs::path daten = home() / "DATEN";
    // A kept set outside DATEN to take back.
    for (const char* k : {"AV.DBF", "AV.FPT", "AD.DBF", "LI.DBF"})
        fs::copy_file(daten / (std::string("LBASIS") + k), home() / (std::string("LRUECK") + k));
    put(daten / "LBASISAV.DBF", 8, "RL_KAT", "X");
    fs::copy_file(home() / "REPORT" / "STDREP13.RP1", home() / "REPORT" / "MEIN.RPT");
    const std::string set_before = kvtest::read_file(daten / "LBASISAV.DBF");

    struct Case {
        const char* title;
        std::string before;      // the steps that open the dialog
        fs::path folder;         // where it must open
        std::string name;        // the name it proposes
        std::string accept;      // the steps that accept it and end the command
        std::function<void()> check;  // the work on disk
    };
    const std::vector<Case> cases = {
        {"Quelldatei f\xC3\xBCr den Export nach MELVOSWT 4.3", "menu EXPORTDAT\n", daten, "",
         "type LBASISAV.DBF\nkey Return\n", [] {}},
        {"Zieldatei f\xC3\xBCr den Export nach MELVOSWT 4.3", "", home(), "", "type LALTE_AV.DBF\nclick Speichern\n",
         [&] { EXPECT_EQ(records(home() / "LALTE_AV.DBF"), 30u); }},
        {"Import aus MELVOSWT 4.3", "menu IMPORT\n", home(), "", "type LALTE_AV.DBF\nkey Return\n",
         [&] { EXPECT_EQ(records(daten / "LALTE_AV.DBF"), 30u); }},
        {"Zielverzeichnis festlegen", "menu DATEIEXPORT\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\n", home(),
         "LBASISAV.DBF", "click Speichern\n",
         [&] {
             EXPECT_TRUE(kvtest::read_file(home() / "LBASISAV.DBF") == set_before);
             EXPECT_TRUE(kvtest::read_file(home() / "LBASISAV.FPT") == kvtest::read_file(daten / "LBASISAV.FPT"));
         }},
        {"Korvan Wirbeltierdateien r\xC3\xBC" "cksichern (importieren)", "menu DATEIIMPORT\n", home(), "",
         "type LRUECKAV.DBF\nkey Return\n",
         [&] { EXPECT_TRUE(kvtest::read_file(daten / "LRUECKAV.DBF") == kvtest::read_file(home() / "LRUECKAV.DBF")); }},
        {"Bestandsdatei mit Roter Liste abgleichen", "menu RLUPDATE\n", daten, "", "type LBASISAV.DBF\nkey Return\n",
         [&] { EXPECT_EQ(field(daten / "LBASISAV.DBF", 8, "RL_KAT"), "2"); }},
        {"Koordinatenkonvertierung - Quelldatei", "menu MERIDIAN\nclick PSHOK\n", daten, "",
         "type LBASISAV.DBF\nkey Return\n", [] {}},
        {"Koordinatenkonvertierung - Zieldatei", "", daten, "", "type LKONV.DBF\nkey Return\n",
         [&] { EXPECT_EQ(records(daten / "LKONV_AV.DBF"), 30u); }},
        {"\xC3\x96" "ffnen", "menu REPORTFREI\n", home() / "REPORT", "", "type MEIN.RPT\nkey Return\n", [] {}},
        {"\xC3\x96" "ffnen", "", daten, "", "type LBASISAV.DBF\nkey Return\n", [] {}},
        {"In Datei drucken", "click PSHOK\nclick PSHFILE\n", home(), "PRINT.pdf", "click Speichern\nclick PSHCLOSE\n",
         [&] { EXPECT_EQ(kvtest::read_file(home() / "PRINT.pdf").substr(0, 5), "%PDF-"); }},
        {"Komplexe Suche - Suchergebnis speichern",
         opening("LBASISAV.DBF") + "menu DLGKOMPLEX\nfocus ART\nkey Ctrl+A\ntype Kreu\nfocus ARTCODE\nclick PSHSUCHE\n",
         daten, "",
         "type LERGEB.DBF\nkey Return\nclick OK\nclick PSHABBRECHEN\n",
         [&] { EXPECT_EQ(records(daten / "LERG__AV.DBF"), 3u); }},
    };
    std::string script;
    for (const Case& c : cases) script += c.before + "snap\n" + c.accept;
    script += "quit\nclick Ja\n";
    auto o = play(script, true);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps << o.boxes;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), cases.size()) << o.snaps;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.title);
        const Shown s = shown(b[i]);
        EXPECT_EQ(s.title, c.title) << o.snaps;
        EXPECT_EQ(s.folder, c.folder.string());
        EXPECT_EQ(s.name, c.name);
        c.check();
    }
    EXPECT_EQ(o.boxes, "Komplexe Suche\t         3  Datens\xC3\xA4tze gefunden!\t64\n"
                       "KORVAN - Wirbeltiere Version 2.1\tProgramm wirklich beenden\t292\n");
}

} // namespace
