// The find-record table: layout, folders, the thirteen orders, field specs.
#include "data/dbmelvos.h"

#include <algorithm>
#include <sstream>

#include "data/filesetclasses.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/order.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "test_fileset_fixture.h"

namespace kvtest {
namespace {

using kv::Array;
using kv::Usual;
using kv::operator""_cp;

using DbMelvosTest = FileSetTest;

// Hands back the server even when INIT fails, since its result is dropped. Callers therefore test
// USED() themselves, and the tests of failed openings can still read STATUS() from the object.
// With an empty file argument the name has to come from the owner.
std::shared_ptr<kv::DBMELVOS> open_melvos(const Usual& file, const Usual& owner = Usual()) {
    auto s = std::make_shared<kv::DBMELVOS>();
    s->INIT(file, owner);
    return s;
}

// Compared as one string with the output of "kvtool dbf struct", so a change in the sequence,
// type, width or decimals of a field fails the test, and so does a record in the new table. The
// sequence here is that of the stored record; FIELDDESC lists WEITERGABE at another place.
const char* const expected_struct =
    "driver DBFCDX memo FPT codepage 1252 records 0\n"
    "1 \"ART\" C 4 0\n2 \"ARTCODE\" C 7 0\n3 \"DATUM\" C 21 0\n4 \"UHRZEIT\" C 9 0\n5 \"SCHU_GEB\" C 10 0\n"
    "6 \"ORTSNAME\" C 35 0\n7 \"ORTLOKAL\" C 50 0\n8 \"RL_KAT\" C 1 0\n9 \"GK_R\" N 7 0\n10 \"GK_H\" N 7 0\n"
    "11 \"QUADR\" C 7 0\n12 \"TOLERANZ\" C 1 0\n13 \"ANZAHL\" N 6 0\n14 \"MAENNL\" N 4 0\n15 \"WEIBL\" N 4 0\n"
    "16 \"ADULT\" N 4 0\n17 \"IMMAT\" N 4 0\n18 \"ANZSPEZ\" C 3 0\n19 \"VERH\" C 3 0\n20 \"BIOTOP\" C 8 0\n"
    "21 \"KOMMENT\" M 10 0\n22 \"BEOBACHT\" C 6 0\n23 \"HOEHE\" N 4 0\n24 \"NACHWEIS\" C 5 0\n25 \"QUELLE\" C 2 0\n"
    "26 \"MARKE\" C 1 0\n27 \"KREIS\" C 3 0\n28 \"LIT\" C 6 0\n29 \"SPERR\" C 3 0\n30 \"WEITERGABE\" C 1 0\n"
    "31 \"SENS\" C 1 0\n32 \"KONTROLLE\" C 1 0\n33 \"IMPORT\" C 1 0\n34 \"JAHRESBER\" C 1 0\n35 \"REFNR\" N 7 0\n";

// The index file keeps tag names in upper case, as FoxPro does; the order row
// keeps the mixed-case "Ortsname" and the engine matches it in any case.
const char* const expected_tags =
    "OHNEIND key \"RECNO()\" for \"\" unique F descend F\n"
    "DATUM key \"DatumIndex(DATUM)\" for \"\" unique F descend F\n"
    "ART key \"ART\" for \"\" unique F descend F\n"
    "ART_ORT key \"ART + ORTLOKAL\" for \"\" unique F descend F\n"
    "BIO_ART key \"BIOTOP + ART\" for \"\" unique F descend F\n"
    "QUA_LOKAL key \"QUADR + ORTLOKAL\" for \"\" unique F descend F\n"
    "MTB_LOKAL key \"Substr(QUADR,1,4) + ORTLOKAL\" for \"\" unique F descend F\n"
    "ORTSNAME key \"ORTSNAME\" for \"\" unique F descend F\n"
    "CODE_DATUM key \"ARTCODE+DTOC(DatumIndex(DATUM))\" for \"\" unique F descend F\n"
    "REFNR key \"REFNR\" for \"\" unique F descend F\n"
    "GK_R key \"GK_R\" for \"\" unique F descend F\n"
    "GELOES key \"DELETED()\" for \"\" unique F descend F\n"
    "UPPERORT key \"UPPER(Umlaut(ORTSNAME))\" for \"\" unique F descend F\n";

// Opens with no file name, so VABCDEAV.DBF comes from the owner. The FPT file appears beside the
// table because KOMMENT is a memo field.
TEST_F(DbMelvosTest, OwnersFileIsCreatedInDatenWithTheLayoutAndItsThirteenOrders) {
    auto owner = std::make_shared<FilesOwner>();
    auto s = open_melvos(Usual(), Usual(owner));
    ASSERT_TRUE(s->USED());
    EXPECT_TRUE(fs::exists(tmp.path() / "DATEN" / "VABCDEAV.DBF"));
    EXPECT_TRUE(fs::exists(tmp.path() / "DATEN" / "VABCDEAV.FPT"));
    EXPECT_EQ(kvtool("dbf struct " + (tmp.path() / "DATEN" / "VABCDEAV.DBF").string()), expected_struct);
    // The declared layout must equal the structure read back from the open server; the text
    // comparison above checks the same layout through the tool.
    EXPECT_TRUE(kv::KORVAN_KVL() == s->DBSTRUCT());

    // Creating the server builds no order; the creator's index build does.
    EXPECT_FALSE(s->INDEXOPENED());
    EXPECT_FALSE(fs::exists(tmp.path() / "INDEX" / "VABCDEAV.CDX"));
    s->INDEXSERVER();
    EXPECT_TRUE(s->INDEXOPENED());
    EXPECT_EQ(kvtool("cdx tags " + (tmp.path() / "INDEX" / "VABCDEAV.CDX").string()), expected_tags);

    // Each row is a pair: the caption shown to the user at index 0, the order name at index 1. The
    // rows stand in the sequence of the tags in expected_tags.
    Array pairs = s->INDEXARRAY2DIM();
    ASSERT_EQ(pairs.size(), 13u);
    const char* captions[] = {"ohne Index", "Datum", "Art", "Art+Ortlokal", "Biotop+Art", "Quadrant+Ortlokal",
                              "MTB+Ortlokal", "Ortsname", "Artcode+Datum", "ReferenzNr", "Rechtswert", "",
                              "Ortsname2"};
    // Row 11 is left out because its caption holds an umlaut and must be compared in codepage
    // 1252, which the _cp literal supplies. The empty string in captions only keeps the later rows
    // at their index.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (i != 11) { EXPECT_EQ((*pairs[i].array())[0].str(), captions[i]); }
    EXPECT_EQ((*pairs[11].array())[0].str(), "Gelöscht"_cp);
    EXPECT_EQ((*pairs[7].array())[1].str(), "Ortsname");
    EXPECT_EQ(s->LASTCOUNT(), 0);
    // LASTCOUNT with an argument assigns and returns the new value as a whole number. The fraction
    // is cut off, not rounded: 12.7 gives 12, not 13.
    EXPECT_EQ(s->LASTCOUNT(Usual(12.7)), 12);
    EXPECT_TRUE(errors.empty());
}

// An index file left without tags (a build stopped by a full disk) is not
// sound: the next opening rebuilds it.
TEST_F(DbMelvosTest, AnIndexFileWithoutTagsIsBuiltAgainAtTheNextOpening) {
    const fs::path cdx = tmp.path() / "INDEX" / "LXYZABAV.CDX";
    {
        // First a complete index is built and the server closed, so that the file can be replaced
        // below while no server has it open.
        auto s = open_melvos(Usual("LXYZABAV"));
        ASSERT_TRUE(s->USED());
        s->INDEXSERVER();
        ASSERT_TRUE(s->INDEXOPENED());
        s->CLOSE();
    }
    {
        // The replacement is an index file without a single tag, created with the mark taken from
        // this very table. The file therefore exists at the next opening, and the test is about
        // its missing tags, not about a missing file.
        kv::xbase::DbfTable t;
        ASSERT_TRUE(t.open(tmp.path() / "DATEN" / "LXYZABAV.DBF"));
        ASSERT_TRUE(kv::xbase::CdxFile::create(cdx, kv::xbase::table_mark_of(t, cdx), false));
    }
    auto s = open_melvos(Usual("LXYZABAV"));
    ASSERT_TRUE(s->USED());
    // INIT alone does not repair the index: it leaves the file unchecked, and the INDEXSERVER call
    // that follows builds the thirteen tags again.
    EXPECT_FALSE(s->INDEXCHECKED());
    s->INDEXSERVER();
    EXPECT_TRUE(s->INDEXOPENED());
    EXPECT_EQ(kvtool("cdx tags " + cdx.string()), expected_tags);
}

// OPENPATH moves the table only. The index still goes to INDEX under the data directory, so table
// and index lie in different folders, and both places are checked for a stray file.
TEST_F(DbMelvosTest, OpenpathHoldsTheTableAndTheIndexStaysInTheDataDirectory) {
    TempDir sets;
    kv::SETGLOBAL("OPENPATH", Usual(sets.str() + "\\"));
    auto s = open_melvos(Usual("VABCDEAV.DBF"));
    ASSERT_TRUE(s->USED());
    EXPECT_TRUE(fs::exists(sets.path() / "VABCDEAV.DBF"));
    EXPECT_FALSE(fs::exists(tmp.path() / "DATEN" / "VABCDEAV.DBF"));
    s->INDEXSERVER();
    EXPECT_TRUE(fs::exists(tmp.path() / "INDEX" / "VABCDEAV.CDX"));
    EXPECT_FALSE(fs::exists(sets.path() / "VABCDEAV.CDX"));
}

// The table name gains ".DBF", while the index takes the name given in full and adds ".CDX":
// LXYZABAV leads to LXYZABAV.DBF and LXYZABAV.CDX, with no letters cut from the end.
TEST_F(DbMelvosTest, ANameWithoutExtensionIsTheIndexNameWhole) {
    auto s = open_melvos(Usual("LXYZABAV"));
    ASSERT_TRUE(s->USED());
    EXPECT_TRUE(fs::exists(tmp.path() / "DATEN" / "LXYZABAV.DBF"));
    s->INDEXSERVER();
    EXPECT_TRUE(fs::exists(tmp.path() / "INDEX" / "LXYZABAV.CDX"));
}

TEST_F(DbMelvosTest, OrdersSortDatesAsTextOrAsDatesAndPlaceNamesWithUmlautsFolded) {
    auto s = open_melvos(Usual("VABCDEAV.DBF"));
    s->INDEXSERVER();
    struct Rec { const char* datum; std::string ort; };
    // The third date is a range and the fourth is no full date. The walks below show that a range
    // sorts by its end, 03.03.2001, and that "Mai 1999" sorts ahead of the real dates.
    const std::vector<Rec> recs{{"02.01.1999", "Oberdorf"}, {"01.05.2000", "Ödeln"_cp},
                                {"01.03.1998-03.03.2001", "Achim"}, {"Mai 1999", "Zeven"}};
    for (const Rec& r : recs) {
        ASSERT_TRUE(s->APPEND());
        // All four records share one ARTCODE, so in CODE_DATUM the date part of the key alone
        // decides the sequence.
        s->ARTCODE(Usual("1234"));
        s->DATUM(Usual(r.datum));
        s->ORTSNAME(Usual(r.ort));
        ASSERT_TRUE(s->COMMIT());
    }
    // Two records of one species: text order of day, month, year in CODE_DATUM.
    EXPECT_EQ(walk(*s, "CODE_DATUM", "ORTSNAME"),
              (std::vector<std::string>{"Zeven", "Ödeln"_cp, "Oberdorf", "Achim"}));
    // The same dates sorted as dates: 02.01.1999, 01.05.2000, 03.03.2001. As text in CODE_DATUM
    // the day comes first, so 01.05.2000 stands before 02.01.1999 and the first two places are
    // exchanged.
    EXPECT_EQ(walk(*s, "DATUM", "ORTSNAME"),
              (std::vector<std::string>{"Zeven", "Oberdorf", "Ödeln"_cp, "Achim"}));
    // Ödeln is keyed as OEDELN and falls between OBERDORF and ZEVEN. By its plain codepage 1252
    // byte, Ö would sort after Z.
    EXPECT_EQ(walk(*s, "UPPERORT", "ORTSNAME"),
              (std::vector<std::string>{"Achim", "Oberdorf", "Ödeln"_cp, "Zeven"}));
    // The tag with the mixed-case name is found in any case.
    EXPECT_TRUE(s->SETORDER(Usual("ORTSNAME")));
    // The key is 35 characters wide and the text sought has four, so a match on the leading
    // characters is enough.
    EXPECT_TRUE(s->SEEK(Usual("Ober")));
    // A seek in UPPERORT takes the folded key.
    ASSERT_TRUE(s->SETORDER(Usual("UPPERORT")));
    EXPECT_TRUE(s->SEEK(Usual("OEDELN")));
    // The field comes back padded to its width, hence the cut. In codepage 1252 Ö is a single
    // byte, so five bytes hold the whole name.
    EXPECT_EQ(s->ORTSNAME().str().substr(0, 5), "Ödeln"_cp);
}

// kvtool cdx make builds the thirteen orders as the server's own index build
// does: every tag walks the table in the same order.
TEST_F(DbMelvosTest, ToolBuiltOrdersWalkLikeTheServersOwn) {
    // The records are written before INDEXSERVER is called, so both index files are built from the
    // same finished table and their walks can be compared text for text.
    auto s = open_melvos(Usual("VABCDEAV.DBF"));
    ASSERT_TRUE(s->USED());
    const std::string orte[] = {"Oberdorf", "Ödeln"_cp, "Achim", "Zeven", "über"_cp, "Straße"_cp, "ALTDORF", ""};
    const char* daten[] = {"02.01.1999", "01.05.2000", "01.03.1998-03.03.2001", "Mai 1999", "", "1999"};
    // The fields repeat with different cycle lengths (7, 11, 6, 8, 13, 5, 4 and 3), which gives
    // many equal keys. Both builds must then also agree on the sequence of records whose keys are
    // equal.
    for (int i = 0; i < 150; ++i) {
        ASSERT_TRUE(s->APPEND());
        s->FIELDPUT(Usual("ART"), Usual(std::string(1, char('A' + i % 7)) + "X"));
        s->FIELDPUT(Usual("ARTCODE"), Usual(std::to_string(1000 + i % 11)));
        s->FIELDPUT(Usual("DATUM"), Usual(daten[i % 6]));
        s->FIELDPUT(Usual("ORTSNAME"), Usual(orte[i % 8]));
        s->FIELDPUT(Usual("ORTLOKAL"), Usual("Teich " + std::to_string(i % 13)));
        s->FIELDPUT(Usual("QUADR"), Usual(std::to_string(3900 + i % 5) + "-" + std::to_string(i % 4)));
        s->FIELDPUT(Usual("BIOTOP"), Usual(i % 3 ? "WALD" : ""));
        // Scatters the values without repeating one: i = 1 gives 3402919, i = 2 gives 3400838.
        // 7919 and 5000 have no common factor, so the 150 remainders all differ.
        s->FIELDPUT(Usual("GK_R"), Usual(double(3400000 + (i * 7919) % 5000)));
        // Runs from 150 down to 1, so the REFNR order is the exact reverse of the record order.
        s->FIELDPUT(Usual("REFNR"), Usual(double(150 - i)));
        // Marks 17 of the 150 records as deleted (i = 0, 9, ... 144), so GELOES has both of its
        // key values to sort.
        if (i % 9 == 0) s->DELETE_();
        ASSERT_TRUE(s->COMMIT());
    }
    s->INDEXSERVER();
    const std::string table = (tmp.path() / "DATEN" / "VABCDEAV.DBF").string();
    const std::string own = (tmp.path() / "INDEX" / "VABCDEAV.CDX").string();
    const std::string made = (tmp.path() / "MADE.CDX").string();
    std::string args = "cdx make " + table + " " + made;
    std::vector<std::string> tags;
    std::istringstream lines(expected_tags);
    // Turns each line of expected_tags into a tool argument, so names and expressions are kept in
    // one place. The ART_ORT line becomes 'ART_ORT=ART + ORTLOKAL'; the single quotes hold
    // together expressions that contain blanks and parentheses.
    for (std::string line; std::getline(lines, line);) {
        // NAME key "EXPRESSION" for "" ...
        std::string name = line.substr(0, line.find(' '));
        auto a = line.find('"') + 1;
        args += " '" + name + "=" + line.substr(a, line.find('"', a) - a) + "'";
        tags.push_back(name);
    }
    ASSERT_EQ(tags.size(), 13u);
    EXPECT_EQ(kvtool(args), "");
    EXPECT_EQ(kvtool("cdx tags " + made), expected_tags);
    for (const std::string& tag : tags) {
        SCOPED_TRACE(tag);
        std::string walk_own = kvtool("cdx walk " + table + " " + own + " " + tag + " --deleted");
        // Guards the comparison below: two empty walks or two short error messages would also be
        // equal, so the walk must first be long enough to stand for the table.
        EXPECT_GT(std::count(walk_own.begin(), walk_own.end(), ' '), 100);
        EXPECT_EQ(kvtool("cdx walk " + table + " " + made + " " + tag + " --deleted"), walk_own);
    }
}

// An index whose keys the engine cannot compile (a key text garbled in the
// file) is damaged: the server builds it anew from its order rows, with all
// thirteen orders usable, instead of opening it with orders missing.
TEST_F(DbMelvosTest, AnIndexWhoseKeysDoNotCompileIsBuiltAnew) {
    const fs::path cdx = tmp.path() / "INDEX" / "VABCDEAV.CDX";
    // Each replacement has the length of the text it replaces, so no other byte of the index file
    // moves and only the key text is spoiled. The second case damages two tags in one file.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> edits;
    } cases[] = {
        {"record order", {{"RECNO()", "RECNX()"}}},
        {"record order and biotope order", {{"RECNO()", "RECNX()"}, {"BIOTOP + ART", "BIOTOP +(ART"}}},
        {"date order", {{"DatumIndex(DATUM)", "DatumIndez(DATUM)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(cdx);
        auto built = open_melvos(Usual("VABCDEAV.DBF"));
        // Stored against the alphabet, so that the result AX, BX at the end proves the rebuilt
        // order sorts and does not merely follow the record numbers.
        for (const char* art : {"BX", "AX"}) {
            ASSERT_TRUE(built->APPEND());
            built->FIELDPUT(Usual("ART"), Usual(art));
            ASSERT_TRUE(built->COMMIT());
        }
        built->INDEXSERVER();
        built->CLOSE();
        std::string bytes = read_file(cdx);
        for (const auto& [from, to] : c.edits) {
            // Finds the first occurrence only. DatumIndex(DATUM) is part of two keys, DATUM and
            // CODE_DATUM, and one of them stays intact.
            const auto at = bytes.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            bytes.replace(at, from.size(), to);
        }
        write_file(cdx, bytes);

        // Drops whatever was reported while the index was being built, so the check at the end
        // covers only the reopening and the rebuild.
        errors.clear();
        auto s = open_melvos(Usual("VABCDEAV.DBF"));
        EXPECT_FALSE(s->INDEXOPENED());
        s->INDEXSERVER();
        EXPECT_TRUE(s->INDEXOPENED());
        EXPECT_EQ(kvtool("cdx tags " + cdx.string()), expected_tags);
        for (long order = 1; order <= 13; ++order) EXPECT_TRUE(s->SETORDER(Usual(order))) << order;
        EXPECT_EQ(walk(*s, "ART", "ART"), (std::vector<std::string>{"AX", "BX"}));
        // errors.front() is evaluated only when the expectation fails, that is when the list has
        // an entry; on success it is never called on an empty list.
        EXPECT_TRUE(errors.empty()) << errors.front()->DESCRIPTION;
        s->CLOSE();
        // The next case must start from a new table. Left in place, the two records would be
        // joined by two more and the walk in ART would return four.
        fs::remove(tmp.path() / "DATEN" / "VABCDEAV.DBF");
        fs::remove(tmp.path() / "DATEN" / "VABCDEAV.FPT");
    }
}

// One row of the field spec table. The picture is a std::string because the long ones are put
// together from a repeated X.
struct SpecCase {
    const char* field;
    const char* caption;
    const char* description;
    const char* help;
    std::string picture;
    const char* type;
    long width;
};

TEST_F(DbMelvosTest, FieldSpecsCarryCaptionsDescriptionsHelpContextsAndPictures) {
    auto s = open_melvos(Usual("VABCDEAV.DBF"));
    ASSERT_TRUE(s->USED());
    ASSERT_TRUE(s->HYPERLABEL());
    EXPECT_EQ(s->HYPERLABEL()->NAME(), "DBMELVOS_FM");
    EXPECT_EQ(s->HYPERLABEL()->CAPTION(), "dbMelVos_fm");
    EXPECT_EQ(s->HYPERLABEL()->HELPCONTEXT(), "dbMelVos_fm");
    EXPECT_EQ(s->CNAME().find("VABCDEAV.DBF") != std::string::npos, true);
    // A server that was never given a file still answers with a default name.
    EXPECT_EQ(kv::DBMELVOS().CNAME(), "Vbasisav.dbf");

    // The strings are compared exactly, so the mixed upper and lower case of the help contexts
    // matters. In the text fields that have a picture, its length equals the field width: ORTSNAME
    // has "!" and 34 X for 35 characters.
    const std::vector<SpecCase> cases{
        {"ART", "Art", "Bezeichnung der Art", "DBMELVOS_FM_ART", "!XXX", "C", 4},
        {"ARTCODE", "Artcode", "", "dbMelVos_fm_ARTCODE", "", "C", 7},
        {"ORTSNAME", "Ortsname", "Bezeichnung des Ortes", "DBMELVOS_FM_ORTSNAME", "!" + std::string(34, 'X'), "C", 35},
        {"ORTLOKAL", "Ortlokal", "", "dbMelVos_fm_ORTLOKAL", "!" + std::string(49, 'X'), "C", 50},
        {"GK_R", "Gk R", "", "DBMELVOS_FM_GK_R", "9999999", "N", 7},
        {"KOMMENT", "Komment", "", "dbMelVos_fm_KOMMENT", "", "M", 10},
        {"BEOBACHT", "Beobacht", "Name des Beobachter", "DBMELVOS_FM_BEOBACHT", "!XX!XX", "C", 6},
        {"JAHRESBER", "Jahresber", "", "DBMELVOS_FM_JAHRESBER", "!", "C", 1},
        {"REFNR", "RefNr", "", "", "9999999", "N", 7},
    };
    for (const SpecCase& c : cases) {
        SCOPED_TRACE(c.field);
        auto spec = s->FIELDSPEC(Usual(c.field));
        ASSERT_TRUE(spec);
        EXPECT_EQ(std::string(spec->class_name()), std::string("DBMELVOS_FM_") + c.field);
        EXPECT_EQ(spec->NAME(), c.field);
        EXPECT_EQ(spec->HYPERLABEL()->CAPTION(), c.caption);
        EXPECT_EQ(spec->HYPERLABEL()->DESCRIPTION(), c.description);
        EXPECT_EQ(spec->HYPERLABEL()->HELPCONTEXT(), c.help);
        EXPECT_EQ(spec->PICTURE(), c.picture);
        EXPECT_EQ(spec->TYPE(), c.type);
        EXPECT_EQ(spec->LENGTH(), c.width);
        EXPECT_EQ(spec->DECIMALS(), 0);
    }

    // FIELDDESC: 35 rows, WEITERGABE right after MARKE, new specs at each read.
    Array a = s->FIELDDESC(), b = s->FIELDDESC();
    // A row holds the field name at index 1 and the spec object at index 2. The last ten rows are
    // compared because there the sequence leaves that of the table: WEITERGABE is field 30 in the
    // record but row 27 here, so a row index must not be used as a field number.
    ASSERT_EQ(a.size(), 35u);
    std::vector<std::string> last;
    for (std::size_t i = 25; i < 35; ++i) last.push_back((*a[i].array())[1].str());
    EXPECT_EQ(last, (std::vector<std::string>{"MARKE", "WEITERGABE", "KREIS", "LIT", "SPERR", "SENS", "KONTROLLE",
                                              "IMPORT", "JAHRESBER", "REFNR"}));
    // Compares object identity, not content: two reads must not share a spec.
    EXPECT_NE((*a[0].array())[2].object(), (*b[0].array())[2].object());
    EXPECT_TRUE(s->INDEXLIST().empty());
}

TEST_F(DbMelvosTest, CreatedByNameWithAnOwnerAndReadThroughAccessorsByName) {
    auto owner = std::make_shared<FilesOwner>();
    owner->melvos = "SXYZABAV.DBF";
    kv::register_fileset_classes();
    // The array holds the arguments of INIT in their order: no file name, then the owner, whose
    // name SXYZABAV.DBF is used.
    kv::ObjectPtr o = kv::create_instance("DBMELVOS", Array{Usual(), Usual(owner)});
    auto s = std::dynamic_pointer_cast<kv::DBMELVOS>(o);
    ASSERT_TRUE(s);
    EXPECT_TRUE(fs::exists(tmp.path() / "DATEN" / "SXYZABAV.DBF"));
    EXPECT_TRUE(kv::is_instance_of(*s, "DBMELVOS_FM"));
    EXPECT_TRUE(kv::is_instance_of(*s, "MYDBSERVER"));
    ASSERT_TRUE(s->APPEND());
    kv::ivar_put(*s, "ORTSNAME", Usual("Achim"));
    kv::ivar_put(*s, "REFNR", Usual(17));
    EXPECT_EQ(kv::ivar_get(*s, "ORTSNAME").str().substr(0, 5), "Achim");
    ASSERT_TRUE(s->COMMIT());
    EXPECT_EQ(s->FIELDGET(Usual("REFNR")).integer(), 17);
    // LASTCOUNT is no field of the table, yet it is reached by name in the same way; the put
    // returns the value assigned.
    EXPECT_EQ(kv::ivar_put(*s, "LASTCOUNT", Usual(5)).integer(), 5);
    EXPECT_EQ(kv::ivar_get(*s, "LASTCOUNT").integer(), 5);
    // A grid square of eight characters keeps its first seven.
    ASSERT_TRUE(s->RECORDLOCK());
    s->QUADR(Usual("3120-241"));
    ASSERT_TRUE(s->COMMIT());
    EXPECT_EQ(s->QUADR().str(), "3120-24");
}

TEST_F(DbMelvosTest, ATableHeldExclusivelyLeavesTheServerUnopenedWithoutSpecs) {
    kv::DBSERVER holder;
    // This opening only creates the table. It is closed at once, because the exclusive opening
    // that follows could not succeed while another server has the file.
    auto first = open_melvos(Usual("VABCDEAV.DBF"));
    first->CLOSE();
    // The first false asks for exclusive use, the second for write access.
    ASSERT_TRUE(holder.INIT(Usual(dir + "/DATEN/VABCDEAV.DBF"), Usual(false), Usual(false), Usual("DBFCDX")));
    auto s = open_melvos(Usual("VABCDEAV.DBF"));
    // The failure shows in three places: USED() is false, STATUS() holds the error, and FIELDSPEC
    // returns a null pointer, so callers must check it before use.
    EXPECT_FALSE(s->USED());
    EXPECT_TRUE(s->STATUS());
    EXPECT_EQ(s->FIELDSPEC(Usual("ART")), nullptr);
    ASSERT_FALSE(errors.empty());
}

// An owner that has the accessor only by name, not the interface.
class NamedOwner : public kv::Object {
public:
    const char* class_name() const override { return "TESTNAMEDOWNER"; }
};

// The initialiser runs the registration before the tests start; the constant itself serves only to
// have it run. The name must equal the one class_name() returns, since that is how the accessor is
// found for the object.
const bool named_owner_registered = [] {
    kv::define_class("TESTNAMEDOWNER").access<NamedOwner>("MELVOSDATEI", [](NamedOwner&, const Array&) {
        return Usual("FNAMENAV.DBF");
    });
    return true;
}();

TEST_F(DbMelvosTest, TheOwnerIsAskedByNameAndWithoutAnyNameNothingIsOpened) {
    auto s = open_melvos(Usual(), Usual(std::make_shared<NamedOwner>()));
    EXPECT_TRUE(s->USED());
    EXPECT_TRUE(fs::exists(tmp.path() / "DATEN" / "FNAMENAV.DBF"));
    s->CLOSE();

    // With neither a file nor an owner there is no name to open. The server reports this through
    // STATUS() and stays unopened.
    auto none = open_melvos(Usual(), Usual());
    EXPECT_FALSE(none->USED());
    ASSERT_TRUE(none->STATUS());
    EXPECT_NE(none->STATUS()->DESCRIPTION().find("Kein Dateiname"), std::string::npos);
    // Counts the directory entries: only the table and memo file of the first part are there, so
    // the refused opening has created nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path() / "DATEN"), fs::directory_iterator()), 2);   // FNAMENAV.DBF/.FPT
}

} // namespace
} // namespace kvtest
