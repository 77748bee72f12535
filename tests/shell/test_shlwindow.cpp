// The main shell: menu and enabled commands, species group, map sets,
// command routing by name.
#include <QAction>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>

#include "platform/gui/commands.h"
#include "platform/gui/control.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbftable.h"
#include "shell/mendata.h"
#include "shell/programclasses.h"
#include "shell_fixture.h"
#include "support/demotable.h"
#include "support/keptclasses.h"

using namespace shelltest;
namespace fs = std::filesystem;

namespace {
const std::string kPrefix = "KORVAN - Wirbeltiere    Version 2.1  ";
const std::string kSpecies = std::string("\x03\x7e\x0c\x0e", 4) + "Vogelliste";
} // namespace

TEST_F(ShellTest, MenuItemsCarryTheirEventTextDescriptionAndHelpContext) {
    write_ini(ini_with("", "", {}));
    make_shell();
    auto menu = shell->MENU();
    struct Case {
        unsigned id;
        const char* event;
        std::string text, description, help;
    };
    // An entry that only opens a popup, such as _DATEI, may have no description or help text. A
    // caption keeps its shortcut after a tab.
    const Case cases[] = {
        {14927, "NEUDATEI", "&Neu", "Anlegen einer neuen Datei", "File_new"},
        {14928, "DTAARTNEU", "&Öffnen...."_cp, "Öffnen einer Datei"_cp, "File_Open"},
        {14965, "QUERYBEENDEN", "&Ende\tALT+F4", "Programm beenden", "File_Exit"},
        {14926, "_DATEI", "&Datei", "", ""},
        {14966, "EDIT", "&Bearbeiten", "Edit information", "Edit"},
        {14935, "REPORTDRUCK", "Re&port Drucken", "Drucken von Melvos Berichten", "File_Print"},
        {14974, "GOTOP", "&Erster Datensatz\tSTRG+Home", "Erster Datensatz", "GoTop"},
        {14983, "PSHENDE", "Datei sc&hließen"_cp, "Datei schließen"_cp, ""},
        {14994, "INFOUEBER", "I&nfo", "", ""},
    };
    for (const Case& c : cases) {
        auto hl = menu->HYPERLABEL(c.id);
        ASSERT_TRUE(hl) << c.id;
        EXPECT_EQ(hl->NAME(), c.event) << c.id;
        EXPECT_EQ(hl->CAPTION(), c.text) << c.id;
        EXPECT_EQ(hl->DESCRIPTION(), c.description) << c.id;
        EXPECT_EQ(hl->HELPCONTEXT(), c.help) << c.id;
    }
    // Sub-popups of "&Datei" at entries 9, 10, 19 and 21; "&Kartenwahl" is entry 2 of "Ein&stellungen".
    for (int entry : {9, 10, 19, 21}) EXPECT_NE(menu->GETSUBMENU(entry - 1, 14926), nullptr) << entry;
    // The entries named above are counted from 1 but GETSUBMENU counts from 0, so entry 2 is asked
    // for as 1.
    EXPECT_NE(menu->GETSUBMENU(1, 14955), nullptr);
    // HYPERLABEL keeps the whole caption of 14965 with its tab and ALT+F4; item_text gives only
    // the part before the tab.
    EXPECT_EQ(menu->item_text(14965), "&Ende");
    EXPECT_EQ(toolbar().tooltip(14979), "Komplexe Suche ");
    EXPECT_EQ(toolbar().tooltip(14960), "3. Kartensatz");
}

TEST_F(ShellTest, RecordCommandsAndToolbarControlsAreDisabledUntilASetIsOpen) {
    write_ini(ini_with("", "", {}));
    make_shell();
    auto menu = shell->MENU();
    for (unsigned id : {14967u, 14968u, 14969u, 14970u, 14972u, 14973u, 14974u, 14975u, 14977u, 14979u, 14981u,
                        14983u, 14985u, 14986u}) {
        EXPECT_FALSE(menu->ISENABLED(id)) << id;
        // The first four numbers are checked in the menu only; the others must be disabled on the
        // toolbar too, so both ways to a command agree.
        if (id != 14967 && id != 14968 && id != 14969 && id != 14970) { EXPECT_FALSE(toolbar().ISENABLED(id)) << id; }
    }
    for (unsigned id : {14927u, 14928u, 14930u, 14945u, 14936u, 14956u, 14963u, 14965u, 14992u, 14994u})
        EXPECT_TRUE(menu->ISENABLED(id)) << id;
    EXPECT_TRUE(toolbar().ISENABLED(14943));
    ASSERT_TRUE(shell->index_box());
    EXPECT_EQ(shell->index_box()->CONTROLID(), 202u);
    EXPECT_EQ(shell->index_label()->CAPTION(), "Index:");
    EXPECT_FALSE(shell->index_box()->ISENABLED());
    EXPECT_FALSE(shell->index_label()->ISENABLED());
    EXPECT_EQ(shell->toolbar_controls()->size(), 2u);
    ASSERT_EQ(shell->ASHELLMENU()->size(), 14u);
    EXPECT_EQ((*shell->ASHELLMENU())[0].symbol(), kv::Symbol("PSHNEU"));
    EXPECT_EQ((*shell->ASHELLMENU())[13].symbol(), kv::Symbol("VIEWTABLE"));

    // The entry form enables them while a set is open; an accelerator then raises its command.
    shell->ENABLETOOLBARCONTROLS();
    EXPECT_TRUE(shell->index_box()->ISENABLED());
    kv::Array rows{kv::Usual(kv::Array{kv::Usual("Art"), kv::Usual("ART")}),
                   kv::Usual(kv::Array{kv::Usual("Datum"), kv::Usual("DATUM")})};
    // Two rows give two items, and the second argument picks the current one, counted from 1.
    shell->FILLTOOLBARCOMBO(kv::Usual(rows), kv::Usual(2));
    EXPECT_EQ(shell->index_box()->ITEMCOUNT(), 2);
    EXPECT_EQ(shell->index_box()->CURRENTITEMNO(), 2);
    // A nil row list leaves the items alone and only moves the choice, here from 2 back to 1.
    shell->FILLTOOLBARCOMBO(kv::Usual(), kv::Usual(1));
    EXPECT_EQ(shell->index_box()->ITEMCOUNT(), 2);
    EXPECT_EQ(shell->index_box()->CURRENTITEMNO(), 1);
}

TEST_F(ShellTest, SetMenuItemKeepsWhatIsLeftOut) {
    write_ini(ini_with("", "", {}));
    make_shell();
    // The nil in the place of the event name means unchanged: the item still raises PSHAENDERN
    // under its new text.
    shell->SETMENUITEM(14968, kv::Usual(), kv::Usual("&Abbrechen"), kv::Usual("Bearbeitung abbrechen"));
    auto hl = shell->MENU()->HYPERLABEL(14968);
    ASSERT_TRUE(hl);
    EXPECT_EQ(hl->NAME(), "PSHAENDERN");
    EXPECT_EQ(hl->CAPTION(), "&Abbrechen");
    EXPECT_EQ(hl->DESCRIPTION(), "Bearbeitung abbrechen");
    EXPECT_EQ(shell->MENU()->item_text(14968), "&Abbrechen");
}

TEST_F(ShellTest, BirdsGiveTheirCaptionAndSpeciesListThenTheMapSetLabel) {
    map_folder("TK25");
    write_ini(ini_with("V", "1", {{"TK 25 Schleswig-Holstein", "KARTEN\\TK25"}}));
    // Group V's own list is ART_REFV.DBF; the shell copies it over ART_REF.DBF, a name without the
    // group's letter. The old content written there shows afterwards that the copy took place.
    kvtest::write_file(data() / "ART_REFV.DBF", kSpecies);
    kvtest::write_file(data() / "ART_REF.DBF", "old");
    start_shell();
    EXPECT_EQ(shell->CAPTION(), kPrefix + "Vögel -"_cp + " TK 25 Schleswig-Holstein");
    EXPECT_EQ(shell->CARTGRU(), "V");
    EXPECT_EQ(kvtest::read_file(data() / "ART_REF.DBF"), kSpecies);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(shell->OFSKARTEN());
    EXPECT_EQ(shell->OFSKARTEN()->FILENAME() + shell->OFSKARTEN()->EXTENSION(), "BSKART01.DBF");
    EXPECT_EQ(kv::GETGLOBAL("KARTENPATH").str(), "KARTEN\\TK25");
    EXPECT_EQ(kv::GETGLOBAL("GRAFIKEXT").str(), ".BMP");
    EXPECT_TRUE(toolbar().ISPRESSED(14958));
}

TEST_F(ShellTest, EmptyGroupGivesTheBarePrefixAndCopiesNothing) {
    write_ini(ini_with("", "", {}));
    kvtest::write_file(data() / "ART_REF.DBF", "old");
    make_shell();
    // make_shell does not apply the group, so the step is called directly. With an empty letter
    // there is no list to copy and the caption ends after the prefix.
    shell->ARTGRUPPE();
    EXPECT_EQ(shell->CAPTION(), kPrefix);
    EXPECT_EQ(shell->CARTGRU(), "");
    EXPECT_EQ(kvtest::read_file(data() / "ART_REF.DBF"), "old");
}

TEST_F(ShellTest, MissingSpeciesListIsSilentAndKeepsTheOldCopy) {
    write_ini(ini_with("S", "", {}));
    kvtest::write_file(data() / "ART_REF.DBF", "old");
    make_shell();
    // There is no ART_REFS.DBF here: the caption still names the group, but the former list
    // remains and no box appears.
    shell->ARTGRUPPE();
    EXPECT_EQ(shell->CAPTION(), kPrefix + "Säugetiere -"_cp);
    EXPECT_EQ(kvtest::read_file(data() / "ART_REF.DBF"), "old");
    EXPECT_TRUE(boxes.empty());
}

namespace {
// A stand-in for the group dialog: shown, it leaves the letter it was told.
// The real class is there before, so that the test's end puts it back.
std::string g_dialog_choice;
// Bears the real dialog's class name, so that creation by name ends here and no modal loop runs.
// letter is empty until SHOW, so the choice arrives only if the shell shows the dialog before it
// asks for CARTGRU.
class FakeGroupDialog : public kv::Object {
public:
    const char* class_name() const override { return "DLGARTGRUPPE"; }
    std::string letter;
};
// The choice is read only when SHOW runs, so a test may change g_dialog_choice between commands
// without registering again.
void register_fake_group_dialog(kvtest::KeptClasses& kept) {
    kv::register_program_classes();
    kept.stand_in("DLGARTGRUPPE")
        .factory([](const kv::Array&) { return std::make_shared<FakeGroupDialog>(); })
        .method<FakeGroupDialog>("SHOW", [](FakeGroupDialog& d, const kv::Array&) { d.letter = g_dialog_choice; })
        .access<FakeGroupDialog>("CARTGRU", [](FakeGroupDialog& d, const kv::Array&) { return kv::Usual(d.letter); });
}
} // namespace

TEST_F(ShellTest, ChoosingFishKeepsTheMapSetLabelAndCopiesTheFishList) {
    map_folder("TK25");
    write_ini(ini_with("L", "1", {{"TK 25", "KARTEN\\TK25"}}));
    kvtest::write_file(data() / "ART_REFF.DBF", "fische");
    start_shell();
    EXPECT_EQ(shell->CAPTION(), kPrefix + "Lurche - TK 25");
    kvtest::KeptClasses kept;
    register_fake_group_dialog(kept);
    g_dialog_choice = "F";
    // The menu item runs the whole path: dialog, list copy, caption. The caption is built anew for
    // the group, and the map set's label has to come back behind it.
    shell->MENU()->fire(14930);
    EXPECT_EQ(shell->CAPTION(), kPrefix + "Fische - TK 25");
    EXPECT_EQ(shell->CARTGRU(), "F");
    EXPECT_EQ(kvtest::read_file(data() / "ART_REF.DBF"), "fische");
}

// Another handle has ART_REF.DBF open: the engine refuses to replace it, and a box says so.
TEST_F(ShellTest, SpeciesListInUseIsNotReplacedAndABoxSaysSo) {
    map_folder("TK25");
    write_ini(ini_with("L", "1", {{"TK 25", "KARTEN\\TK25"}}));
    // The reader below must be able to open ART_REF.DBF, so it is a real table here and not just
    // text.
    ASSERT_TRUE(kv::xbase::DbfTable::create(data() / "ART_REF.DBF", {{"ART", 'C', 10, 0}}));
    const std::string before = kvtest::read_file(data() / "ART_REF.DBF");
    kvtest::write_file(data() / "ART_REFL.DBF", "lurche");
    kvtest::write_file(data() / "ART_REFF.DBF", "fische");
    kv::xbase::DbfTable reader;
    // Opened before start_shell, so the copy already fails at the start, which gives the first of
    // the two boxes counted below.
    ASSERT_TRUE(reader.open(data() / "ART_REF.DBF"));
    start_shell();
    kvtest::KeptClasses kept;
    register_fake_group_dialog(kept);
    g_dialog_choice = "F";
    shell->MENU()->fire(14930);
    reader.close();
    EXPECT_EQ(kvtest::read_file(data() / "ART_REF.DBF"), before);
    ASSERT_EQ(boxes.size(), 2u);   // at start and at the command
    for (const Box& b : boxes) EXPECT_EQ(b.caption, "Artengruppe");
    // The list in use is not the chosen group's: the group stays as it was.
    EXPECT_EQ(shell->CARTGRU(), "L");
    EXPECT_FALSE(fs::exists(data() / "ART_REF.KV$"));
    // Free again: the command copies.
    boxes.clear();
    shell->MENU()->fire(14930);
    EXPECT_EQ(kvtest::read_file(data() / "ART_REF.DBF"), "fische");
    EXPECT_EQ(shell->CARTGRU(), "F");
    EXPECT_TRUE(boxes.empty());
}

// The group switch while another user holds ART_REF.DBF: an older list of
// the chosen group (the group's list updated since) is that group's, and the
// group changes; another group's list keeps the group, and a box says why.
TEST_F(ShellTest, GroupSwitchKnowsTheListInUseByItsSpecies) {
    map_folder("TK25");
    write_ini(ini_with("L", "1", {{"TK 25", "KARTEN\\TK25"}}));
    for (const char* t : {"ART_REFV.DBF", "ART_REFF.DBF"}) ASSERT_FALSE(kvtest::make_demo_table(data(), t).empty()) << t;
    // The list in use is a copy of V's, taken before V's own list is changed, so it is older but
    // has the same species.
    fs::copy_file(data() / "ART_REFV.DBF", data() / "ART_REF.DBF");
    std::string updated = kvtest::read_file(data() / "ART_REFV.DBF");
    // Picks a value sure to differ from the present byte: 1 becomes 2, anything else becomes 1.
    // The files then differ in bytes although the species are the same.
    updated[3] = static_cast<char>(updated[3] == 1 ? 2 : 1);   // another date
    kvtest::write_file(data() / "ART_REFV.DBF", updated);
    const std::string before = kvtest::read_file(data() / "ART_REF.DBF");
    kv::xbase::DbfTable reader;
    ASSERT_TRUE(reader.open(data() / "ART_REF.DBF"));
    start_shell();
    kvtest::KeptClasses kept;
    register_fake_group_dialog(kept);
    struct Case {
        const char* chosen;
        const char* group;
        std::size_t boxes;
    } const cases[] = {{"V", "V", 0}, {"F", "V", 1}};
    // The cases run in order on one shell that starts with L. Choosing V finds V's species in the
    // held list and switches without a box; choosing F does not, so the group stays at V and one
    // box appears.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Drops boxes from the start or the former case, so that the count is this command's own.
        boxes.clear();
        g_dialog_choice = c.chosen;
        shell->MENU()->fire(14930);
        EXPECT_EQ(shell->CARTGRU(), c.group);
        ASSERT_EQ(boxes.size(), c.boxes);
        if (c.boxes) { EXPECT_NE(boxes[0].text.find("in Gebrauch"), std::string::npos) << boxes[0].text; }
    }
    reader.close();
    EXPECT_EQ(kvtest::read_file(data() / "ART_REF.DBF"), before);
}

// Starts a shell with five sets, each for another outcome: 1 and 2 are complete, 3 names a folder
// that does not exist, 4 has no label, and 5 shares folder EINS with set 1 but asks for JPG. Set 1
// is current at the start. Sheet tables are made for 1, 2 and 5 only.
class MapSets : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        kv::register_program_classes();
        // Bare table names are found in the data directory, as after the start-up.
        saved_dir_ = kv::runtime().default_dir;
        kv::runtime().default_dir = kv::program_path(data());
        map_folder("EINS");
        map_folder("ZWEI");
        sheet_table("BSKART01.DBF");
        sheet_table("BSKART02.DBF");
        sheet_table("BSKART05.DBF");
        write_ini(ini_with("V", "1",
                           {{"Erster Satz", "KARTEN\\EINS"},
                            {"Zweiter Satz", "KARTEN\\ZWEI"},
                            {"Dritter Satz", "KARTEN\\FEHLT"},
                            {"", ""},
                            {"Fuenfter Satz", "KARTEN\\EINS", "JPG"}}));
        start_shell();
    }
    void TearDown() override {
        ShellTest::TearDown();
        kv::runtime().default_dir = saved_dir_;
    }
    // Builds a sheet table with the command-line tool, always from the same CSV, so the tables
    // differ by name and not by content. Error output joins r.out for the failure message. The
    // ASSERT ends this helper only, not SetUp.
    void sheet_table(const std::string& name) {
        const std::string cmd = std::string("'") + KV_KVTOOL + "' karten make '" + KV_FIXTURES + "/karten/BSKART01.csv' '" +
                                (data() / name).string() + "' 2>&1";
        auto r = kvtest::run(cmd);
        ASSERT_EQ(r.exit_code, 0) << r.out;
    }
    // Buttons 14958 to 14962 stand for sets 1 to 5. All pressed ones are returned, so a test also
    // notices when two stay down or none.
    std::vector<unsigned> pressed() {
        std::vector<unsigned> out;
        for (unsigned id = 14958; id <= 14962; ++id)
            if (toolbar().ISPRESSED(id)) out.push_back(id);
        return out;
    }
    std::string saved_dir_;
};

TEST_F(MapSets, MenuIsNamedFromTheIniAndUnlabelledSetsAreDisabled) {
    auto menu = shell->MENU();
    EXPECT_EQ(menu->HYPERLABEL(14958)->CAPTION(), "1. Erster Satz");
    EXPECT_EQ(menu->HYPERLABEL(14958)->DESCRIPTION(), "Kartensatz: Erster Satz");
    EXPECT_EQ(menu->HYPERLABEL(14958)->NAME(), "KARTENSATZ1");
    EXPECT_EQ(menu->HYPERLABEL(14962)->CAPTION(), "5. Fuenfter Satz");
    EXPECT_FALSE(menu->ISENABLED(14961));
    EXPECT_FALSE(toolbar().ISENABLED(14961));
    EXPECT_TRUE(toolbar().ISENABLED(14959));
    // The tooltip keeps its fixed text; only the menu takes the name from the ini.
    EXPECT_EQ(toolbar().tooltip(14958), "1. Kartensatz");
    std::vector<std::string> names;
    for (const kv::Usual& v : *shell->AKARTENMENU()) names.push_back(v.symbol().name());
    // Set 3 is listed although its folder is missing: the label alone decides here, and the folder
    // is checked when the set is chosen.
    EXPECT_EQ(names, (std::vector<std::string>{"KARTENSATZ1", "KARTENSATZ2", "KARTENSATZ3", "KARTENSATZ5"}));
}

TEST_F(MapSets, SwitchingPressesOnlyTheNewSetsButton) {
    EXPECT_EQ(pressed(), std::vector<unsigned>{14958});
    toolbar().click(14959);
    EXPECT_EQ(pressed(), std::vector<unsigned>{14959});
    EXPECT_EQ(shell->CAPTION(), kPrefix + "Vögel -"_cp + " Zweiter Satz");
    EXPECT_EQ(kv::GETGLOBAL("KARTENPATH").str(), "KARTEN\\ZWEI");
    EXPECT_EQ(shell->OFSKARTEN()->FILENAME() + shell->OFSKARTEN()->EXTENSION(), "BSKART02.DBF");
    EXPECT_EQ(shell->current_map_set(), 2);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MapSets, SwitchBuildsTheMissingSheetIndex) {
    // Guards the test itself: an index left by the setup would make the check below pass without
    // the switch having built it.
    ASSERT_FALSE(fs::exists(data() / "INDEX" / "BSKART02.CDX"));
    toolbar().click(14959);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(fs::exists(data() / "INDEX" / "BSKART02.CDX"));
}

TEST_F(MapSets, MissingSheetTableGivesOneBoxAndKeepsTheCurrentSet) {
    fs::remove(data() / "BSKART02.DBF");
    // Pointer and caption of the current set are kept, to tell below whether the shell put in a
    // new specification; the file name check then shows that the old one was not changed in place.
    auto spec = shell->OFSKARTEN();
    const std::string caption = shell->CAPTION();
    toolbar().click(14959);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Kartensatz");
    EXPECT_NE(boxes[0].text.find("BSKART02.DBF"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(data().string()), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].style, kv::MB_OK | kv::MB_ICONINFORMATION);
    // The click on 14959 must be undone on the toolbar, so that the pressed button matches the set
    // still in force.
    EXPECT_EQ(pressed(), std::vector<unsigned>{14958});
    EXPECT_EQ(shell->CAPTION(), caption);
    EXPECT_EQ(shell->OFSKARTEN(), spec);
    EXPECT_EQ(spec->FILENAME() + spec->EXTENSION(), "BSKART01.DBF");
    EXPECT_EQ(kv::GETGLOBAL("KARTENPATH").str(), "KARTEN\\EINS");
    EXPECT_EQ(shell->current_map_set(), 1);
    EXPECT_TRUE(shell->is_open());
}

TEST_F(MapSets, MissingFolderLeavesTheCurrentSetInForce) {
    const fs::path cwd = fs::current_path();
    toolbar().click(14960);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Verzeichnis - Fehler");
    EXPECT_EQ(boxes[0].text,
              "         Kartenverzeichnis nicht gefunden!\r\nPrüfen Sie die Eintragung in der Datei KORVAN.INI!"_cp);
    // A failed check must leave button, both globals, sheet table and caption together on set 1; a
    // half-applied switch could pair one set's folder with another's table.
    EXPECT_EQ(pressed(), std::vector<unsigned>{14958});
    EXPECT_EQ(kv::GETGLOBAL("KARTENPATH").str(), "KARTEN\\EINS");
    EXPECT_EQ(kv::GETGLOBAL("GRAFIKEXT").str(), ".BMP");
    EXPECT_EQ(shell->OFSKARTEN()->FILENAME() + shell->OFSKARTEN()->EXTENSION(), "BSKART01.DBF");
    EXPECT_EQ(shell->CAPTION(), kPrefix + "Vögel -"_cp + " Erster Satz");
    // The picture test looks at the folder where it is; the working directory stays.
    EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(MapSets, FailedCheckOfTheCurrentSetKeepsItsButtonPressed) {
    // Takes away the picture the check looks for after set 1 has been applied, so the set already
    // in force now fails.
    fs::remove(data() / "KARTEN" / "EINS" / "00ueber.BMP");
    // A click on the button of the current set could release it; it has to be down again after the
    // failed check.
    toolbar().click(14958);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Karten - Fehler");
    EXPECT_EQ(boxes[0].text, "Prüfen Sie das eingestellte Grafikformat oder\r\ndie Eintragung in der Datei KORVAN.INI!"_cp);
    EXPECT_EQ(pressed(), std::vector<unsigned>{14958});
}

TEST_F(MapSets, UnknownFormatLooksForTheFormerExtension) {
    // Set 5's format is not "BMP": the extension of set 1 stays and its picture is found.
    toolbar().click(14962);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(pressed(), std::vector<unsigned>{14962});
    EXPECT_EQ(kv::GETGLOBAL("GRAFIKEXT").str(), ".BMP");
}

TEST_F(ShellTest, StartWithASetWhoseFolderLacksThePictureAppliesItAnyway) {
    map_folder("DREI", false);
    write_ini(ini_with("V", "3", {{"Eins", "KARTEN\\EINS"}, {"Zwei", "X"}, {"Drei", "KARTEN\\DREI"}}));
    start_shell();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Karten - Fehler");
    // At the start the set is applied in spite of the box, unlike a later switch to a set whose
    // folder is missing, which leaves the former one standing.
    EXPECT_TRUE(toolbar().ISPRESSED(14960));
    EXPECT_EQ(shell->CAPTION(), kPrefix + "Vögel -"_cp + " Drei");
    EXPECT_EQ(kv::GETGLOBAL("KARTENPATH").str(), "KARTEN\\DREI");
}

// ---- routing

namespace {
// Counters outside the fixture, where the registered class members can reach them; each is set to
// 0 before the step it counts.
int g_pshneu_calls = 0;
int g_komplex_made = 0;
int g_destroy_calls = 0;

// A data window reduced to a bare widget: enough to be made a child of the shell's work area,
// become active and receive commands.
class RecordWindow : public kv::WINDOW {
public:
    RecordWindow() {
        auto* w = new QWidget;
        set_widget(w);
    }
    const char* class_name() const override { return "TESTRECORDWINDOW"; }
};
// A window class reached by a menu command; a name of its own, so that the
// program's search dialog keeps its class in later tests.
class KomplexWindow : public kv::WINDOW {
public:
    explicit KomplexWindow(kv::ObjectPtr owner) : kv::WINDOW(owner) { set_widget(new QWidget); }
    const char* class_name() const override { return "TESTKOMPLEX"; }
};

void register_routing_classes() {
    // DESTROY is given to the class as a method but is not declared with register_commands, unlike
    // PSHNEU. The pair lets the test tell a member that exists from one a menu may reach.
    kv::define_class("TESTRECORDWINDOW", "WINDOW")
        .method<RecordWindow>("PSHNEU", [](RecordWindow&, const kv::Array&) { ++g_pshneu_calls; })
        .method<RecordWindow>("DESTROY", [](RecordWindow&, const kv::Array&) { ++g_destroy_calls; });
    kv::register_commands("TESTRECORDWINDOW", {"PSHNEU"});
    kv::register_command_class("TESTKOMPLEX");
    kv::define_class("TESTKOMPLEX", "WINDOW").factory([](const kv::Array& a) {
        ++g_komplex_made;
        auto w = std::make_shared<KomplexWindow>(a.empty() ? nullptr : a[0].object());
        EXPECT_TRUE(w->OWNER() != nullptr);
        return w;
    });
}
} // namespace

TEST_F(ShellTest, CommandsReachTheActiveDataWindowThenTheShellThenAWindowClass) {
    write_ini(ini_with("", "", {}));
    make_shell();
    shell->SHOW();
    register_routing_classes();
    auto rec = std::make_shared<RecordWindow>();
    shell->add_child(rec->HANDLE())->show();
    shell->mdi_area()->setActiveSubWindow(shell->mdi_area()->subWindowList().first());
    ASSERT_EQ(shell->GETACTIVECHILD(), rec);

    // The record commands are disabled without an open set, so the item is switched on before it
    // is fired.
    shell->MENU()->ENABLEITEM(14967);
    g_pshneu_calls = 0;
    shell->MENU()->fire(14967);
    EXPECT_EQ(g_pshneu_calls, 1);

    shell->MENU()->ENABLEITEM(14979);
    // Only the event name is replaced. Neither the active window nor the shell has a command of
    // that name, so the third place is reached and the class is created.
    shell->SETMENUITEM(14979, kv::Usual(kv::Symbol("TESTKOMPLEX")));
    g_komplex_made = 0;
    shell->MENU()->fire(14979);
    EXPECT_EQ(g_komplex_made, 1);

    // A member of the same name that is not declared a command is never reached from a menu.
    g_destroy_calls = 0;
    shell->SETMENUITEM(14967, kv::Usual(kv::Symbol("DESTROY")));
    shell->MENU()->fire(14967);
    EXPECT_EQ(g_destroy_calls, 0);
    EXPECT_TRUE(shell->is_open());
    // Nor a method of the shell that is no command, nor a class that is no command window.
    shell->REGISTERCHILD(rec);
    // rec was registered so that there is a child to lose: had the method run, the list would no
    // longer hold one.
    shell->SETMENUITEM(14967, kv::Usual(kv::Symbol("CLOSEALLCHILDWINDOWS")));
    shell->MENU()->fire(14967);
    EXPECT_EQ(shell->child_list()->size(), 1u);
    // SHLWINDOW is a class but not a command window, so naming it must not create a second shell
    // or disturb rec.
    shell->SETMENUITEM(14967, kv::Usual(kv::Symbol("SHLWINDOW")));
    shell->MENU()->fire(14967);
    EXPECT_TRUE(rec->is_open());
    // A command whose window does not exist yet does nothing; opening a set
    // in a group without sets asks whether to make one (answered No here).
    kv::set_box_answerer([](const kv::BoxRequest&) { return 7u; });
    shell->MENU()->fire(14928);
    kv::set_box_answerer(nullptr);
    // A class of its own that no test defines: the program's address window may be there.
    kv::register_command_class("TESTOHNEFENSTER");
    // The class is declared for commands but has no definition, so there is nothing to create, and
    // the shell must simply stay open.
    shell->SETMENUITEM(14988, kv::Usual(kv::Symbol("TESTOHNEFENSTER")));
    shell->MENU()->fire(14988);
    EXPECT_TRUE(shell->is_open());
    // Taken off the child list first, so the shell keeps no entry for a window about to be
    // destroyed.
    shell->UNREGISTERCHILD(rec);
    rec->DESTROY();
}

TEST_F(ShellTest, IndexLabelAndBoxSitFromX460OnTheToolbar) {
    write_ini(ini_with("", "", {}));
    make_shell();
    shell->SHOW();
    QWidget* label = shell->index_label()->HANDLE();
    QWidget* box = shell->index_box()->HANDLE();
    ASSERT_TRUE(label && box);
    EXPECT_GE(label->geometry().x(), 440);
    EXPECT_LE(label->geometry().x(), 480);
    EXPECT_GE(box->geometry().x(), label->geometry().right());
    EXPECT_EQ(box->width(), 120);
}

// Seen as a user sees it: every button its own picture, and only the five
// map-set buttons toggle (one choice); the others are plain push buttons.
TEST_F(ShellTest, ToolbarButtonsShowDistinctPicturesAndOnlyMapSetsToggle) {
    write_ini(ini_with("", "", {}));
    make_shell();
    shell->SHOW();
    QToolBar* tb = toolbar().toolbar();
    ASSERT_NE(tb, nullptr);
    struct Seen {
        std::string tip;
        QImage image;
    };
    std::vector<Seen> seen;
    std::vector<std::string> toggles;
    for (QAction* a : tb->actions()) {
        // Label and box are on the toolbar as well; they are no QToolButton and drop out here
        // together with the separators, leaving the 16 buttons.
        auto* button = qobject_cast<QToolButton*>(tb->widgetForAction(a));
        if (!button || a->isSeparator()) continue;
        // grab draws the button as it appears, so two different icons that look alike would be
        // found too.
        seen.push_back({kv::from_qstring(a->toolTip()), button->grab().toImage()});
        EXPECT_FALSE(a->icon().pixmap(32, 32).isNull()) << seen.back().tip;
        if (a->isCheckable()) toggles.push_back(kv::from_qstring(a->toolTip()));
    }
    ASSERT_EQ(seen.size(), 16u);
    // Compares each pair once: 16 buttons give 16 times 15 halved, 120 comparisons.
    for (std::size_t i = 0; i < seen.size(); ++i)
        for (std::size_t j = i + 1; j < seen.size(); ++j)
            EXPECT_NE(seen[i].image, seen[j].image) << seen[i].tip << " / " << seen[j].tip;
    EXPECT_EQ(toggles, (std::vector<std::string>{"1. Kartensatz", "2. Kartensatz", "3. Kartensatz", "4. Kartensatz",
                                                 "5. Kartensatz"}));
}
