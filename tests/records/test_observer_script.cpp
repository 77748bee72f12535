// The entry form's observer and literature fields in scripted runs of the
// program on the demo data: numbers right-aligned, master sources taken into
// the set list under the free number, the master literature picker, the
// observer codes with their copies into the set's addresses, the F4
// displays, and the set's addresses reaching the master list at opening.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/runtime/text.h"
#include "platform/runtime/usual.h"
#include "platform/xbase/dbftable.h"
#include "refs/refscript.h"
#include "support/dbfrecords.h"

namespace fs = std::filesystem;

namespace {

class ObserverScript : public RefScript {
protected:
    static std::string open_set(const char* file) {
        return std::string("menu DTAARTNEU\nfocus SLEDATNAME\ntype ") + file + "\nclick PSHOK\n";
    }
    // The steps on a new record of a fresh copy of the demo's amphibian set.
    Outcome play_new(const std::string& steps, const std::map<std::string, std::string>& env = {}) {
        home_ = fresh_demo("L");
        return play(open_set("LBASISAV.DBF") + "click PSHNEU\nfocus SLEARTBEZ\ntype Erdk\n" + steps + "halt\n", env,
                    home_);
    }
    static std::string edit_line(const std::vector<std::string>& block, const std::string& name) {
        std::string l = line_starting(block, name + " \"");
        const std::size_t end = l.find('"', name.size() + 2);
        return end == std::string::npos ? l : l.substr(0, end + 1);
    }
    fs::path daten(const char* file) const { return home_ / "DATEN" / file; }
    // The stored number NR of the address with the code (1-based record number when at is given).
    static std::string stored_nr(const fs::path& table, const std::string& code, std::size_t* at = nullptr) {
        const auto rows = kvtest::stored_records(table);
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i][0] != '*' && rows[i].substr(8, 6) == code) {
                if (at) *at = i + 1;
                return rows[i].substr(1, 7);
            }
        return "(" + code + " fehlt)";
    }
    fs::path home_;
};

} // namespace

TEST_F(ObserverScript, LiteratureNumbersAndTheF4Display) {
    auto o = play_new("focus LIT\ntype 2\nkey Tab\nsnap\nfocus LIT\ntype 2\nkey F4\nsnap\nclick PSHOK\n"
                      "focus LIT\ntype 9\nkey F4\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "Literaturquellenanzeige\tKeine Literaturquelle zur Referenznummer vorhanden!\t64\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(edit_line(b[0], "LIT"), "LIT \"     2\"");
    EXPECT_EQ(kvtest::read_file(daten("LBASISLI.DBF")), kvtest::read_file(data() / "DATEN" / "LBASISLI.DBF"));
    // Just typed, not yet right-aligned: the source is found all the same.
    EXPECT_EQ(b[1][0], "window DLGLITANZEIGE \"Literaturquelle\"");
    EXPECT_EQ(edit_line(b[1], "SLEAUTOR"), "SLEAUTOR \"Klinge, A. & C. Winkler\"");
    EXPECT_EQ(edit_line(b[1], "SLETITEL"), "SLETITEL \"Die Amphibien und Reptilien Schleswig-Holsteins - Rote Liste\"");
    EXPECT_NE(line_starting(b[1], "SLEAUTOR ").find(" readonly"), std::string::npos);
}

TEST_F(ObserverScript, AMasterSourceIsTakenOnceUnderTheFreeNumber) {
    auto o = play_new("focus LIT\ntype Borken\nkey Tab\nsnap\nclick PSHSPEICHERN\nclick PSHNEU\nfocus SLEARTBEZ\ntype Erdk\n"
                      "focus LIT\ntype Borken\nkey Tab\nsnap\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(edit_line(b[0], "LIT"), "LIT \"     3\"");
    EXPECT_EQ(edit_line(b[1], "LIT"), "LIT \"     3\"");
    EXPECT_EQ(records(daten("LBASISLI.DBF")), "3");
    const std::string dump = kvtool("dbf dump " + kvtest::shell_quote(daten("LBASISLI.DBF")));
    EXPECT_NE(dump.find("3   \"     3\" \"Borkenhagen, P. "), std::string::npos) << dump;
}

TEST_F(ObserverScript, MasterLiteraturePickerAsksInItsOwnWordsAndCancelKeepsTheText) {
    auto o = play_new("focus LIT\ntype Klinge\ncontext LIT POPUP_HAUPTLITERATURLISTE\nsnap\nclick PSHLOESCHEN\n"
                      "click PSHABBRECHEN\nsnap\n",
                      {{"KORVAN_BOXANSWER", "7"}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "Löschen\tLiteraturquelle:  Atlas der Amphibien...    wirklich aus der Hauptliteraturliste "
                       "löschen? Diese Literaturqulle steht dann nicht mehr zur Auswahl zur Verfügung!\t292\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGREFLIT \"Hauptliteraturreferenzliste\"");
    EXPECT_EQ(edit_line(b[0], "PSHINDEX"), "PSHINDEX \"Index: Autor\"");
    EXPECT_EQ(edit_line(b[1], "LIT"), "LIT \"Klinge\"");
    EXPECT_TRUE(has_line(b[1], "focus ORTSNAME")) << o.snaps;
    EXPECT_EQ(records(home_ / "db_liter.DBF"), records(data() / "db_liter.DBF"));
}

TEST_F(ObserverScript, ObserverCodesThePickerAndTheAddressDisplay) {
    const std::string before = records(data() / "DATEN" / "LBASISAD.DBF");
    // F4 on the empty field shows nothing.
    auto o = play_new("focus BEOBACHT\nkey F4\ntype FikFr1\nkey Tab\nsnap\nfocus BEOBACHT\nkey Tab\n"
                      "focus BEOBACHT\ntype xyz\nkey Tab\nsnap\nclick PSHABBRECHEN\nsnap\n"
                      "focus BEOBACHT\ntype NoSuch\nkey F4\n"
                      "focus BEOBACHT\ntype MusEr1\nkey F4\nsnap\nclick PSHOK\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "Adress Anzeige\tKeine Adresse zum Adresscode vorhanden!\t64\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    EXPECT_EQ(edit_line(b[0], "BEOBACHT"), "BEOBACHT \"FikFr1\"");
    // One copy of the master address, however often the field is left.
    EXPECT_EQ(records(daten("LBASISAD.DBF")), std::to_string(std::stol(before) + 1));
    EXPECT_EQ(rows_with(daten("LBASISAD.DBF"), "FikFr1"), 1);
    EXPECT_EQ(b[1][0], "window DLGREFADR \"Adress - Referenzliste\"");
    EXPECT_EQ(edit_line(b[1], "PSHINDEX"), "PSHINDEX \"Index: Code\"");
    EXPECT_EQ(edit_line(b[2], "BEOBACHT"), "BEOBACHT \"\"");
    EXPECT_TRUE(has_line(b[2], "focus LIT")) << o.snaps;
    EXPECT_EQ(b[3][0], "window DLGADRANZEIGE \"Beobachter oder Erfasser Adresse\"");
    EXPECT_EQ(edit_line(b[3], "SLEORT"), "SLEORT \"24103 Kiel\"");
    EXPECT_EQ(edit_line(b[3], "SLENAME"), "SLENAME \"Mustermann\"");
}

TEST_F(ObserverScript, OpeningASetWithoutAddressFileCreatesItAndASetsAddressesReachTheMasterList) {
    home_ = fresh_demo("V");
    for (const char* ext : {"AV.DBF", "AV.FPT"})
        fs::copy_file(daten((std::string("VBASIS") + ext).c_str()), daten((std::string("VTESTX") + ext).c_str()));
    fs::copy_file(daten("VBASISNK.DBF"), daten("VTESTXNK.DBF"));
    auto o = play(open_set("VTESTXAV.DBF") + "snap\nquit\n", {}, home_);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "Adressreferenzdatei anfügen\tDie Datei VTESTXAD.DBF  ist nicht vorhanden!\\r\\nDie fehlende "
                       "Datei wird automatisch angelegt!\t64\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DTAARTNEU \"\"");
    EXPECT_EQ(records(daten("VTESTXAD.DBF")), "0");

    // A set address the master list lacks is added to it when the set opens.
    const fs::path csv = home_ / "vtestxad.csv";
    kvtest::write_file(csv, "NR,NAMECODE,ANREDE,NNAME,VORNAME,PLZ,ORT,STRASSE,TEL,FAX,FIRMA\n"
                            "1,MusEr1,Frau,Mustermann,Erika,24103,Kiel,Musterstraße 1,0431999001,,\n"
                            "20,NeuNa1,Herr,Neu,Nathan,24534,Neumünster,Neuer Weg 1,,,\n");
    fs::remove(daten("VTESTXAD.DBF"));
    const std::string layouts = std::string(KV_FIXTURES) + "/../../demo/tables/layouts.csv";
    kvtool("dbf make '" + layouts + "' DATEN/VBASISAD.DBF " + kvtest::shell_quote(csv) + " " +
           kvtest::shell_quote(daten("VTESTXAD.DBF")));
    const long masters = std::stol(records(home_ / "db_Adres.DBF"));
    o = play(open_set("VTESTXAV.DBF") + "quit\n", {}, home_);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    EXPECT_EQ(records(home_ / "db_Adres.DBF"), std::to_string(masters + 1));
    EXPECT_EQ(rows_with(home_ / "db_Adres.DBF", "NeuNa1"), 1);
    EXPECT_EQ(rows_with(home_ / "db_Adres.DBF", "MusEr1"), 1);
}

// An address number left blank stays blank wherever an address is handed
// on: a master address named in a find into the set's addresses, a set
// address the master list lacks into it when the set opens, and a master
// address changed in the address window over the set's copy.
TEST_F(ObserverScript, AddressesHandedBetweenTheMasterListAndTheSetKeepABlankNumberBlank) {
    home_ = fresh_demo("L");
    const fs::path master = home_ / "db_Adres.DBF";
    const std::string blank(7, ' ');
    for (const char* code : {"FikFr1", "BeiHa1"}) {
        std::size_t at = 0;
        ASSERT_NE(stored_nr(master, code, &at), "(" + std::string(code) + " fehlt)");
        ASSERT_TRUE(kvtest::put_stored_bytes(master, at, 1, blank));
    }
    {
        // A set address with a blank number that the master list lacks.
        kv::xbase::DbfTable set;
        ASSERT_TRUE(set.open(daten("LBASISAD.DBF")));
        ASSERT_TRUE(set.append() && set.put(set.field_index("NAMECODE"), kv::Usual("NeuNa1")) &&
                    set.put(set.field_index("NNAME"), kv::Usual("Neu")) &&
                    set.put(set.field_index("VORNAME"), kv::Usual("Nathan")) && set.commit());
    }
    auto o = play(open_set("LBASISAV.DBF") + "click PSHNEU\nfocus SLEARTBEZ\ntype Erdk\nfocus BEOBACHT\ntype FikFr1\n"
                  "key Tab\ncontext BEOBACHT POPUP_NEUE_ADRESSE_ANLEGEN\nclick PSHBEARBEITEN\nfocus STRASSE\n"
                  "type Neuer Weg 2\nclick PSHSPEICHERN\nsnap\nclick PSHOK\nhalt\n",
                  {}, home_);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window DTAADRESSE", 0), 0u) << o.snaps;
    struct Case {
        const char* what;
        fs::path table;
        const char* code;
    };
    const Case cases[] = {
        {"a master address named in a find, copied into the set", daten("LBASISAD.DBF"), "FikFr1"},
        {"a set address the master list lacked, copied into it", master, "NeuNa1"},
        {"a master address changed in the window, written over the set's copy", daten("LBASISAD.DBF"), "BeiHa1"},
        {"the changed master address itself", master, "BeiHa1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(stored_nr(c.table, c.code), blank);
    }
    EXPECT_EQ(rows_with(daten("LBASISAD.DBF"), "Neuer Weg 2"), 1);
}

namespace {

// A find made in the table view ("Neu", the species typed into its cell):
// the form after "Maske" shows the species' name, scientific name and
// red-list category, as the disk holds its code and category.
struct TableViewSpecies {
    const char* group;
    const char* set;
    const char* typed;
    const char* name;
    const char* scientific;
    const char* category;
};

class TableViewFind : public RefScript, public ::testing::WithParamInterface<TableViewSpecies> {};

TEST_P(TableViewFind, TheFormShowsTheStoredSpecies) {
    const TableViewSpecies& c = GetParam();
    const fs::path home = fresh_demo(c.group);
    const fs::path set = home / "DATEN" / c.set;
    const std::size_t records = kvtest::stored_records(set).size();
    auto o = play(std::string("menu DTAARTNEU\nfocus SLEDATNAME\ntype ") + c.set + "\nclick PSHOK\nmenu VIEWTABLE\n"
                      "click PSHNEU\ntype " + c.typed + "\nkey Return\nclick PSHMASKE\nsnap\nquit\n",
                  {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window DTAARTNEU ", 0), 0u) << b[0][0];
    EXPECT_EQ(line_starting(b[0], "ART \"").rfind(std::string("ART \"") + c.typed, 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "SLEARTBEZ \"").rfind(std::string("SLEARTBEZ \"") + c.name, 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "SLEWISS \"").rfind(std::string("SLEWISS \"") + c.scientific, 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "SLERL \"").rfind(std::string("SLERL \"") + c.category, 0), 0u) << o.snaps;
    // The new find on disk: its code and category as the form shows them.
    kv::xbase::DbfTable t;
    ASSERT_TRUE(t.open(set, kv::xbase::OpenOptions{true, true}));
    ASSERT_EQ(t.record_count(), records + 1);
    ASSERT_TRUE(t.go_to(static_cast<uint32_t>(records + 1)));
    EXPECT_EQ(std::string(t.raw_field(t.record(), t.field_index("ART"))), c.typed);
    EXPECT_EQ(kv::RTRIM(std::string(t.raw_field(t.record(), t.field_index("RL_KAT")))), c.category);
}

INSTANTIATE_TEST_SUITE_P(Groups, TableViewFind,
                         ::testing::Values(TableViewSpecies{"V", "VBASISAV.DBF", "Kieb", "Kiebitz", "Vanellus vanellus", "3"},
                                           TableViewSpecies{"L", "LBASISAV.DBF", "Kreu", "Kreuzkr\xC3\xB6te",
                                                            "Epidalea calamita", "3"}),
                         [](const auto& info) { return std::string(info.param.group); });

} // namespace
