// The literature window and its list extension in scripted runs of the
// real program on the demo data.
#include <gtest/gtest.h>

#include <filesystem>

#include "refscript.h"

namespace fs = std::filesystem;

namespace {

class LiteratureScript : public RefScript {
protected:
    static std::string borkenhagen(const char* title) {
        return std::string("click PSHNEU\nfocus AUTOR\ntype Borkenhagen, P.\nfocus JAHR\ntype 2011\nfocus TITEL\ntype ") +
               title + "\nfocus ERSCHORT\ntype Husum\nfocus VERLAG\ntype Husum Druck- und Verlagsgesellschaft\n" +
               "click PSHSPEICHERN\n";
    }
    // A literature list of the group "V" beside the demo's in DATEN: three
    // sources, the first one already in the master list.
    static void other_list(const fs::path& home) {
        const fs::path csv = home / "votherli.csv";
        kvtest::write_file(csv,
                           "LIT,AUTOR,JAHR,TITEL,ZEITSCHR,NUMMER,SEITEN,AUFLAGE,ERSCHORT,VERLAG\n"
                           "     1,\"Borkenhagen, P.\",2011,Die Säugetiere Schleswig-Holsteins,,,,,Husum,"
                           "Husum Druck- und Verlagsgesellschaft\n"
                           "     2,\"Anders, A.\",1999,Erste Quelle,,,,,Kiel,\n"
                           "     3,\"Anders, A.\",2001,Zweite Quelle,,,,,Kiel,\n");
        const std::string layouts = std::string(KV_FIXTURES) + "/../../demo/tables/layouts.csv";
        kvtool("dbf make '" + layouts + "' DATEN/VBASISLI.DBF " + kvtest::shell_quote(csv) + " " +
               kvtest::shell_quote(home / "DATEN" / "VOTHERLI.DBF"));
    }
};

TEST_F(LiteratureScript, OpensInTheBrowseState) {
    const fs::path home = fresh_demo();
    auto o = play("menu DTALITERATUR\nsnap\nclick PSHOK\nquit\n", {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DTALITERATUR \"Literaturdatei\"");
    EXPECT_EQ(line_starting(b[0], "PSHBEARBEITEN "), "PSHBEARBEITEN \"Ä&ndern\"");
    EXPECT_NE(line_starting(b[0], "PSHSPEICHERN ").find(" disabled"), std::string::npos);
    EXPECT_TRUE(has_line(b[0], "focus AUTOR")) << o.snaps;
}

TEST_F(LiteratureScript, DuplicateRefusedCaseCounts) {
    const fs::path home = fresh_demo();
    auto o = play("menu DTALITERATUR\n" + borkenhagen("Die Säugetiere Schleswig-Holsteins") + "snap\n" +
                      borkenhagen("die Säugetiere Schleswig-Holsteins") + "click PSHOK\nquit\n",
                  {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "Literaturquellen\tDiese Quelle ist bereits gespeichert!\t64\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "PSHBEARBEITEN "), "PSHBEARBEITEN \"&Ändern\"");
    EXPECT_EQ(records(home / "db_liter.DBF"), "10");
    EXPECT_EQ(rows_with(home / "db_liter.DBF", "die Säugetiere Schleswig-Holsteins"), 1);
}

TEST_F(LiteratureScript, ListExtensionTakesTheNewSourcesOnly) {
    const fs::path home = fresh_demo("V");
    other_list(home);
    auto o = play("menu DTALITERATUR\nmenu BEARBEITEN_DATENSATZ_DRUCKEN\nfocus SLEDATNAME\ntype VOTHERLI.DBF\n"
                  "click PSHOK\nclick PSHOK\nquit\n",
                  {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    EXPECT_EQ(records(home / "db_liter.DBF"), "11");
    EXPECT_EQ(rows_with(home / "db_liter.DBF", "Zweite Quelle"), 1);
    EXPECT_EQ(rows_with(home / "db_liter.DBF", "Die Säugetiere Schleswig-Holsteins"), 1);
}

TEST_F(LiteratureScript, ListExtensionReadsNoOtherFile) {
    const fs::path home = fresh_demo("V");
    for (const char* typed : {"VNOSUCLI.DBF", "../x/VABCDELI.DBF"}) {
        auto o = play(std::string("menu DTALITERATUR\nmenu BEARBEITEN_DATENSATZ_DRUCKEN\nfocus SLEDATNAME\ntype ") +
                          typed + "\nclick PSHOK\nclick PSHOK\nquit\n",
                      {}, home);
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        EXPECT_EQ(o.boxes, "");
    }
    EXPECT_FALSE(fs::exists(home / "DATEN" / "VNOSUCLI.DBF"));
    EXPECT_FALSE(fs::exists(home / "x"));
    EXPECT_EQ(records(home / "db_liter.DBF"), "9");
}

TEST_F(LiteratureScript, NoListOfTheGroupGivesTheMessage) {
    const fs::path home = fresh_demo("V");
    for (const auto& e : fs::directory_iterator(home / "DATEN"))
        if (e.path().filename().string().rfind("VBASISLI", 0) == 0) fs::remove(e.path());
    auto o = play("menu DTALITERATUR\nmenu BEARBEITEN_DATENSATZ_DRUCKEN\nsnap\nclick PSHOK\nquit\n", {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "Datei neu anlegen\tKeine Referenzliste gefunden!\t32\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0][0], "window DTALITERATUR \"Literaturdatei\"");
}

TEST_F(LiteratureScript, DeletingAMasterSourceAsks) {
    const fs::path home = fresh_demo();
    auto o = play("menu DTALITERATUR\nclick PSHLOESCHEN\nclick PSHOK\nquit\n", {{"KORVAN_BOXANSWER", "6"}}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "Löschen\tLiteraturquelle: Beispiel, H. & L. Müller (2022) wirklich löschen ?\t292\n");
    // The first source in author order is gone.
    EXPECT_EQ(rows_with(home / "db_liter.DBF", "Beispiel, H. & L. Müller"), 0);
    EXPECT_EQ(rows_with(home / "db_liter.DBF", "Borkenhagen, P."), 1);
}

TEST_F(LiteratureScript, ClosingDuringAChangeAsksWhetherToSaveIt) {
    close_during_a_change("DTALITERATUR", "focus TITEL\ntype Ein neuer Titel\nfocus ERSCHORT\ntype Kiel\n", "db_liter.DBF", "Ein neuer Titel");
}

} // namespace
