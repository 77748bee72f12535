// The literature window's duplicate check, its opening and the file picker,
// on a real master list.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/globals.h"
#include "core/inifile.h"
#include "platform/gui/menu.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "refs/dlgreflitausw.h"
#include "refs/dtaliteratur.h"
#include "shell/programclasses.h"
#include "support/demotable.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

class Literature : public ::testing::Test {
protected:
    void SetUp() override {
        register_program_classes();
        fs::create_directories(data() / "INDEX");
        fs::create_directories(data() / "Daten");
        ASSERT_FALSE(kvtest::make_demo_table(data(), "db_liter.DBF").empty());
        SETGLOBAL("OTAB", Usual(std::make_shared<INIFILE>((tmp.path() / "CABROWSE.TAB").string())));
        SETGLOBAL("DATENPATH", Usual(program_path(data())));
        SETGLOBAL("OPENPATH", Usual(""));
        saved_dir_ = runtime().default_dir;
        runtime().default_dir = program_path(data());
    }
    void TearDown() override {
        runtime().default_dir = saved_dir_;
        AXITGLOBAL();
    }
    fs::path data() const { return tmp.path() / "daten"; }
    static Array source(const std::string& lit, const std::string& autor, const std::string& titel,
                        const std::string& verlag) {
        return Array{Usual(lit),    Usual(autor), Usual("2011"), Usual(titel), Usual(""),
                     Usual("    "), Usual(""),    Usual(""),     Usual("Husum"), Usual(verlag)};
    }
    kvtest::TempDir tmp;
    std::string saved_dir_;
};

TEST_F(Literature, DuplicateCheckIgnoresTheNumberAndTrailingBlanksButNotCase) {
    const std::string title = "Die Säugetiere Schleswig-Holsteins"_cp;
    const std::string verlag = "Husum Druck- und Verlagsgesellschaft";
    struct Case {
        Array values;
        bool unique;
    };
    std::vector<Case> cases = {
        {source("", "Borkenhagen, P.", title, verlag), false},
        {source("     7", "Borkenhagen, P.", title, verlag), false},
        {source("", "Borkenhagen, P.   ", title + "  ", verlag), false},
        {source("", "Borkenhagen, P.", "die Säugetiere Schleswig-Holsteins"_cp, verlag), true},
        {source("", "Borkenhagen, P.", title, "Anderer Verlag"), true},
    };
    for (Case& c : cases) EXPECT_EQ(DATENSATZABGLEICH(c.values), c.unique) << c.values[3].str();
    // Blank values of the caller's array become empty texts.
    Array blank = source("", "Borkenhagen, P.", title, verlag);
    DATENSATZABGLEICH(blank);
    EXPECT_EQ(blank[5].str(), "");
}

TEST_F(Literature, OpeningRenamesTheExtensionItemAndWritesTheBuiltInLayout) {
    auto w = std::dynamic_pointer_cast<DTALITERATUR>(create_instance("DTALITERATUR", Array{Usual()}));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->MENU()->item_text(15063), "&Literaturdatei erweitern");
    EXPECT_EQ(w->MENU()->NAMEOF(15063).name(), "BEARBEITEN_DATENSATZ_DRUCKEN");
    EXPECT_EQ(w->INDEXARRAY().size(), 4u);
    EXPECT_EQ(w->INDEXNO(), 4);
    INIFILE tab((tmp.path() / "CABROWSE.TAB").string());
    EXPECT_EQ(tab.GETSTRING("LiteraturTab", "Breite"), "14, 9, 7,16,30,20,20,60,10");
    EXPECT_EQ(tab.GETSTRING("LiteraturTab", "Felder"), "AUTOR,TITEL,JAHR,ZEITSCHR,NUMMER,SEITEN,AUFLAGE,ERSCHORT,VERLAG");
    w->ENDWINDOW();
}

TEST_F(Literature, PickerListsTheGroupsLiteratureFilesInAnyCase) {
    kvtest::write_file(data() / "Daten" / "vtest_li.dbf", "");
    kvtest::write_file(data() / "Daten" / "VTESTXAV.DBF", "");
    kvtest::write_file(data() / "Daten" / "LTESTXLI.DBF", "");
    auto ok = std::make_shared<DLGREFLITAUSW>(nullptr, "V");
    ASSERT_EQ(ok->ADIRECTORY().size(), 1u);
    EXPECT_EQ(ok->ADIRECTORY()[0].str(), "vtest_li.dbf");
    EXPECT_EQ(ok->CAPTION(), "Literaturquellen");
    ok->PSHOK();   // with an empty edit
    EXPECT_EQ(ok->FILENAME(), "");
    EXPECT_TRUE(ok->ADIRECTORY().empty());

    auto cancel = std::make_shared<DLGREFLITAUSW>(nullptr, "V");
    cancel->SLEDATNAME("vtest_li.dbf");
    cancel->PSHABBRUCH();
    EXPECT_EQ(cancel->FILENAME(), "");
    EXPECT_TRUE(cancel->ADIRECTORY().empty());

    auto typed = std::make_shared<DLGREFLITAUSW>(nullptr, "V");
    typed->SLEDATNAME("VOTHERLI.DBF");
    typed->PSHOK();
    EXPECT_EQ(typed->FILENAME(), program_path(data()) + "\\Daten\\VOTHERLI.DBF");

    EXPECT_TRUE(std::make_shared<DLGREFLITAUSW>(nullptr, "F")->ADIRECTORY().empty());
    auto rl = std::make_shared<DLGREFAUSW>(nullptr, "V", "");
    EXPECT_EQ(rl->CAPTION(), "Referenzdatei auswählen"_cp);
}

} // namespace
