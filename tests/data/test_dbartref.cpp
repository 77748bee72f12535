// The species reference list: layout, orders and their keys, the folder.
#include <array>

#include "data/dbartref.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "test_fileset_fixture.h"

namespace kvtest {
namespace {

using kv::Array;
using kv::Usual;
using kv::operator""_cp;

using DbArtrefTest = FileSetTest;

// Species lists are opened through INIT in a temporary directory, and their orders, files and
// field descriptions are checked from there. The result of INIT is not passed on, so each caller
// checks USED before relying on the server. Tests that need rows first call make_list, which fills
// a table, builds its index and closes both, so that the next INIT finds finished files. INIT
// leaves the short-code order current; seeks by another key need SETORDER first. Files are also
// inspected with kvtool, independently of the server that wrote them.
std::shared_ptr<kv::DBARTREF> open_list(const Usual& file, const Usual& owner = Usual()) {
    auto s = std::make_shared<kv::DBARTREF>();
    s->INIT(file, owner);
    return s;
}

// A list with the species given as {ART, ARTK_K, GATTUNG, SPECIES}, its index built.
void make_list(const std::string& file, const std::vector<std::array<std::string, 4>>& species) {
    auto s = open_list(Usual(file));
    ASSERT_TRUE(s->USED());
    for (const auto& sp : species) {
        ASSERT_TRUE(s->APPEND());
        s->ART(Usual(sp[0]));
        s->ARTK_K(Usual(sp[1]));
        s->GATTUNG(Usual(sp[2]));
        s->SPECIES(Usual(sp[3]));
        // The system code is made up to fill its four characters: "Bobo" gives "0Bob". "ökr" gives
        // "0ökr", which still fits because an umlaut is one byte in code page 1252.
        s->SYS_CO(Usual("0" + sp[1].substr(0, 3)));
        ASSERT_TRUE(s->COMMIT());
    }
    // Built once all rows are in, so the new index covers every one of them. Closing then releases
    // the files for the test's own opening.
    s->INDEXSERVER();
    s->CLOSE();
}

// The record count is part of the compared text, so it matches only a list that has just been
// created and holds no rows.
const char* const expected_struct =
    "driver DBFCDX memo none codepage 1252 records 0\n"
    "1 \"ART\" C 28 0\n2 \"RL_KR\" C 1 0\n3 \"ARTK_K\" C 4 0\n4 \"VWH_NR\" C 4 0\n5 \"VWH_LA\" C 6 0\n"
    "6 \"GATTUNG\" C 14 0\n7 \"SPECIES\" C 16 0\n8 \"KZ\" C 1 0\n9 \"SYS_CO\" C 4 0\n";

TEST_F(DbArtrefTest, AMissingListIsCreatedEmptyWithItsNineFieldsAndFindsNothing) {
    auto s = open_list(Usual("ART_REFS.DBF"));
    ASSERT_TRUE(s->USED());
    EXPECT_EQ(kvtool("dbf struct " + (tmp.path() / "ART_REFS.DBF").string()), expected_struct);
    s->INDEXSERVER();
    EXPECT_EQ(kvtool("cdx tags " + (tmp.path() / "INDEX" / "ART_REFS.CDX").string()),
              "ART key \"ART\" for \"\" unique F descend F\n"
              "UPPERKURZ key \"Umlaut(UPPER(ARTK_K))\" for \"\" unique F descend F\n"
              "GATTUNG key \"GATTUNG\" for \"\" unique F descend F\n"
              "GATT_SPEC key \"substr(UPPER(GATTUNG),1,3)+substr(UPPER(SPECIES),1,3)\" for \"\" unique F descend F\n"
              "ARTKURZ key \"ARTK_K\" for \"\" unique F descend F\n");
    for (const char* order : {"ART", "UPPERKURZ", "GATTUNG", "GATT_SPEC", "ARTKURZ"}) {
        ASSERT_TRUE(s->SETORDER(Usual(order)));
        // On an empty table a seek fails in each order and leaves the server at end of file,
        // without raising an error.
        EXPECT_FALSE(s->SEEK(Usual("BO")));
        EXPECT_TRUE(s->EOF_());
    }
    Array pairs = s->INDEXARRAY2DIM();
    ASSERT_EQ(pairs.size(), 5u);
    // Two orders use the short code and need different captions. Index 1 corresponds to UPPERKURZ
    // and index 4 to ARTKURZ, as in the tag listing above.
    EXPECT_EQ((*pairs[1].array())[0].str(), "Abkürzung2"_cp);
    EXPECT_EQ((*pairs[4].array())[0].str(), "Abkürzung"_cp);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DbArtrefTest, KeysOfTheOrdersAndArtkurzCurrentAfterInit) {
    make_list("ART_REFL.DBF", {{"Rotbauchunke", "Bobo", "Bo", "bombina"},
                               {"Erdkröte"_cp, "Bubu", "Bufo", "bufo"},
                               {"Kreuzkröte"_cp, "ökr"_cp, "Epidalea", "calamita"}});
    // The owner's species list is opened in the data directory even with OPENPATH set.
    TempDir sets;
    kv::SETGLOBAL("OPENPATH", Usual(sets.str() + "\\"));
    auto owner = std::make_shared<FilesOwner>();
    owner->art = "ART_REFL.DBF";
    auto s = open_list(Usual(), Usual(owner));
    ASSERT_TRUE(s->USED());
    // A missing list would be created on opening, so a folder that stays empty shows that OPENPATH
    // was not used for this table.
    EXPECT_TRUE(fs::is_empty(sets.path()));

    // After INIT the short codes are searched as stored.
    EXPECT_TRUE(s->SEEK(Usual("Bubu")));
    EXPECT_EQ(s->ART().str().substr(0, 8), "Erdkröte"_cp);
    // The current order keeps the codes unfolded, so the search is case-sensitive: "Bubu" is found
    // and "BUBU" is not.
    EXPECT_FALSE(s->SEEK(Usual("BUBU")));

    // A two-letter genus keeps its blank: "BO BOM".
    ASSERT_TRUE(s->SETORDER(Usual("GATT_SPEC")));
    // GATTUNG is 14 wide, so "Bo" is followed by blanks and its first three characters are "BO ".
    // "BOM" from "bombina" completes the six-character key.
    EXPECT_TRUE(s->SEEK(Usual("BO BOM")));
    EXPECT_EQ(s->ARTK_K().str(), "Bobo");
    // Upper case first, then the folding: "ökr" gives "OEKR".
    ASSERT_TRUE(s->SETORDER(Usual("UPPERKURZ")));
    EXPECT_TRUE(s->SEEK(Usual("OEKR")));
    EXPECT_EQ(s->GATTUNG().str().substr(0, 8), "Epidalea");
    EXPECT_EQ(walk(*s, "ART", "ART"), (std::vector<std::string>{"Erdkröte"_cp, "Kreuzkröte"_cp, "Rotbauchunke"}));
    // The walk follows the first order named and collects the second field. The genera sort as Bo,
    // Bufo, Epidalea, which gives the codes Bobo, Bubu, ökr.
    EXPECT_EQ(walk(*s, "GATTUNG", "ARTK_K"), (std::vector<std::string>{"Bobo", "Bubu", "ökr"_cp}));
}

TEST_F(DbArtrefTest, ANameWithOrWithoutExtensionOpensOneTableAndIndex) {
    make_list("ART_REFV.DBF", {{"Amsel", "Amse", "Turdus", "merula"}});
    const std::vector<std::pair<std::string, std::string>> cases{
        {"ART_REFV.DBF", "ART_REFV.CDX"}, {"ART_REFV", "ART_REFV.CDX"}, {"Art_refv.DBF", "Art_refv.CDX"}};
    for (const auto& [file, cdx] : cases) {
        SCOPED_TRACE(file);
        auto s = open_list(Usual(file));
        ASSERT_TRUE(s->USED());
        EXPECT_TRUE(s->INDEXOPENED());
        // One record proves that the existing table was opened. A name resolved to another file
        // would have created an empty list with 0 records.
        EXPECT_EQ(s->LASTREC(), 1);
        EXPECT_TRUE(s->SEEK(Usual("Amse")));
        s->CLOSE();
    }
    // A name with two dots: the index base name ends at the first.
    auto s = open_list(Usual("ART.REF.DBF"));
    ASSERT_TRUE(s->USED());
    s->INDEXSERVER();
    EXPECT_TRUE(fs::exists(tmp.path() / "INDEX" / "ART.CDX"));
}

TEST_F(DbArtrefTest, AFailedOpenSelectsNoOrder) {
    make_list("ART_REFF.DBF", {{"Hecht", "Hech", "Esox", "lucius"}});
    kv::DBSERVER holder;
    // With sharing switched off the holder has the table to itself, which makes the next open of
    // the same file fail. The holder must stay alive until the checks are done.
    ASSERT_TRUE(holder.INIT(Usual(dir + "/ART_REFF.DBF"), Usual(false), Usual(false), Usual("DBFCDX")));
    auto s = open_list(Usual("ART_REFF.DBF"));
    EXPECT_FALSE(s->USED());
    EXPECT_TRUE(s->STATUS());
    // Order 0 means none is selected. INIT must not go on to choose the short-code order on a
    // table that did not open, as that could add a second error.
    EXPECT_EQ(s->INDEXORD(), 0);
    // Only the failed open itself was reported.
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(DbArtrefTest, FieldSpecsAndCreationByName) {
    make_list("ART_REFV.DBF", {});
    kv::ObjectPtr o = kv::create_instance("DBARTREF", Array{Usual("ART_REFV.DBF")});
    auto s = std::dynamic_pointer_cast<kv::DBARTREF>(o);
    ASSERT_TRUE(s && s->USED());
    EXPECT_EQ(s->HYPERLABEL()->CAPTION(), "DBARTREF_FM");
    auto art = s->FIELDSPEC(Usual("ART"));
    ASSERT_TRUE(art);
    EXPECT_STREQ(art->class_name(), "DBARTREF_FM_ART");
    // One "!" for an upper-case first letter and 27 "X" make 28 positions, the full width of ART.
    EXPECT_EQ(art->PICTURE(), "!" + std::string(27, 'X'));
    EXPECT_EQ(art->HYPERLABEL()->HELPCONTEXT(), "DBARTREF_FM_ART");
    auto sys = s->FIELDSPEC(Usual("SYS_CO"));
    ASSERT_TRUE(sys);
    EXPECT_EQ(sys->HYPERLABEL()->CAPTION(), "Sys Co");
    EXPECT_EQ(sys->PICTURE(), "");
    EXPECT_EQ(sys->LENGTH(), 4);
    EXPECT_EQ(s->FIELDDESC().size(), 9u);
}

} // namespace
} // namespace kvtest
