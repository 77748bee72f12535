// The code lookup servers: file names, orders and seeks, the designer's
// field descriptions, the count-specification field under both names.
#include <memory>

#include "data/tables/codelookup.h"
#include "data/tables/serverregistry.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "tables_fixture.h"

using namespace tabletest;
using kv::Symbol;

namespace {

class Lookup : public TablesTest {
protected:
    // Opens the server by class name and builds its index file as the registry does.
    template <class T> std::shared_ptr<T> open(const char* cls) {
        // The registry is local; the shared pointer keeps the server alive after it is gone. The
        // cast gives null when the registry holds no server of type T, so callers assert on the
        // result.
        kv::ServerRegistry reg;
        reg.definitions(Array{Usual(Array{Usual(Symbol(cls)), Usual(Symbol(cls)), Usual(cls)})});
        reg.OPENSERVER();
        return std::dynamic_pointer_cast<T>(reg.GETSERVER(Symbol(cls)));
    }
};

} // namespace

TEST_F(Lookup, DistrictSeeksByCodeAndByUpperCasedName) {
    // Rows follow the field order KREIS, KZ and a number. Letters outside ASCII go in as cp1252,
    // one byte each, so the padding below counts letters.
    make_table("db_Kreis.dbf", kv::layout_array(kv::code_table_def("DBKREIS")->layout),
               {row({Usual("Kiel"), Usual("KI"), Usual(11865)}), row({Usual("Lübeck"_cp), Usual("HL"), Usual(21419)}),
                row({Usual("Plön"_cp), Usual("PLÖ"_cp), Usual(108300)})});
    // Another Setup entry never moves the district table.
    kv::SETGLOBAL("REFLIST", Usual(Array{Usual("X.DBF")}));
    auto k = open<kv::DBKREIS>("DBKREIS");
    ASSERT_TRUE(k && k->USED());
    EXPECT_EQ(k->RECNO(), 1);   // on its first record

    EXPECT_TRUE(k->SETORDER(Usual("CODE")));
    EXPECT_EQ(k->INDEXORD(), 1);
    // The code field is three wide, so the key is padded: "HL" becomes "HL ".
    EXPECT_TRUE(k->SEEK(Usual(kv::PADR("HL", 3))));
    EXPECT_EQ(k->FIELDGET(Usual(Symbol("KREIS"))).str(), kv::PADR("Lübeck"_cp, 33));
    EXPECT_FALSE(k->SEEK(Usual(kv::PADR("hl", 3))));   // the code keeps its case

    // Order 2 holds the upper-cased names at the full 33 characters: "plön" becomes "PLÖN" and 29
    // blanks.
    EXPECT_TRUE(k->SETORDER(Usual(2)));
    EXPECT_TRUE(k->SEEK(Usual(kv::PADR(kv::UPPER("plön"_cp), 33))));
    EXPECT_EQ(k->FIELDGET(Usual(Symbol("KZ"))).str(), "PLÖ"_cp);
    // The second argument asks for a soft seek; "LÜB" is shorter than a key and stops on LÜBECK,
    // between KIEL and PLÖN.
    EXPECT_TRUE(k->SEEK(Usual(kv::UPPER("lüb"_cp)), Usual(true)));
    EXPECT_EQ(k->FIELDGET(Usual(Symbol("KZ"))).str(), "HL ");
    EXPECT_EQ(kv::ivar_get(*k, "KZ").str(), "HL ");   // the designer's accessor
    k->CLOSE();
}

TEST_F(Lookup, BiotopeCodeOfEightCharactersFindsTheFirstNineCharacterCode) {
    // The rows are entered out of code order, WBA123452 before WBA123451. A search by record order
    // would give "Zwei"; the order by code puts WBA123451 first of the two codes that start with
    // WBA12345, hence "Eins". WBA12346 differs at the eighth character and must not match.
    make_table("BIOTOPE.DBF", kv::layout_array(kv::code_table_def("DBBIOTOPE")->layout),
               {row({Usual("WBA123452"), Usual("Zwei")}), row({Usual("WBA123451"), Usual("Eins")}),
                row({Usual("WBA12346"), Usual("Drei")})});
    auto b = open<kv::DBBIOTOPE>("DBBIOTOPE");
    ASSERT_TRUE(b);
    b->SETORDER(Usual("code"));
    EXPECT_TRUE(b->SEEK(Usual("WBA12345")));
    EXPECT_EQ(b->FIELDGET(Usual(Symbol("NAME"))).str(), kv::PADR("Eins", 130));
    b->CLOSE();
}

TEST_F(Lookup, OrdersFileNamesAndKeyTextsAsStored) {
    struct Case {
        const char* cls;
        const char* index;
        const char* code_key;
        const char* name_key;
    };
    // The key texts are compared letter for letter, so UPPER and Upper count as different here.
    const Case cases[] = {{"DBVERH", "db_Verh", "VERH_COD", "UPPER(VERH_NAM)"},
                          {"DBQUELL", "db_Quell", "QUEL_COD", "Upper(QUEL_NAM)"},
                          {"DBSPERR", "db_Sperr", "Sperr_COD", "Upper(Sperr_NAM)"}};
    for (const Case& c : cases) {
        // Created directly and not through the registry, so nothing has built an index file and
        // the seek has to return false.
        auto s = std::dynamic_pointer_cast<kv::MYDBSERVER>(kv::create_instance(c.cls));
        ASSERT_TRUE(s && s->USED()) << c.cls;
        EXPECT_FALSE(s->INDEXOPENED());   // the lookup server never builds its index itself
        EXPECT_TRUE(s->SEEK(Usual("X")) == false);
        const Array& rows = s->INDEXARRAY();
        // row_item counts rows and columns from 1: column 1 is the label, 2 the index path, 3 the
        // order name and 4 the key text.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(s->row_item(1, 1).str(), "Code");
        EXPECT_EQ(s->row_item(2, 1).str(), "Bezeichnung");
        EXPECT_EQ(s->row_item(1, 3).str(), "CODE");
        EXPECT_EQ(s->row_item(2, 3).str(), "BEZEICHNUNG");
        EXPECT_EQ(s->row_item(1, 4).str(), c.code_key);
        EXPECT_EQ(s->row_item(2, 4).str(), c.name_key);
        EXPECT_EQ(s->row_item(1, 6).logic(), false);
        EXPECT_EQ(kv::path_file(s->row_item(1, 2).str()), std::string(c.index) + ".CDX");
        s->CLOSE();
    }
    // The restriction-note table is the configured file, created with its layout.
    EXPECT_TRUE(fs::exists(path("db_Sperr.dbf")));
    // A plain server opens the file by its path, so the field position is read from the table on
    // disk and not from the lookup class.
    kv::DBSERVER raw(Usual(path("db_Sperr.dbf").string()), Usual(), Usual(), Usual("DBFCDX"));
    EXPECT_EQ(raw.FIELDPOS(Usual("SPERR_NAM")), 2);
}

TEST_F(Lookup, KeyBlocksComputeTheKeys) {
    make_table("DB_VERH.DBF", kv::layout_array(kv::code_table_def("DBVERH")->layout),
               {row({Usual("a1"), Usual("Gesang")})});
    auto s = std::dynamic_pointer_cast<kv::MYDBSERVER>(kv::create_instance("DBVERH"));
    ASSERT_TRUE(s);
    // Column 5 holds the key as a block that reads the current record: the code keeps its case and
    // is padded to three, while the name is upper-cased and padded to 60.
    EXPECT_EQ(s->row_item(1, 5).eval().str(), "a1 ");
    EXPECT_EQ(s->row_item(2, 5).eval().str(), kv::PADR("GESANG", 60));
    s->CLOSE();
}

TEST_F(Lookup, CountSpecificationFilterFieldUnderItsStoredNameAndItsAlias) {
    make_table("DB_ANZSP.DBF", kv::layout_array(kv::code_table_def("DBANZSP")->layout),
               {row({Usual("P"), Usual("Paare"), Usual("BR")})});
    auto s = std::dynamic_pointer_cast<kv::DBANZSP>(kv::create_instance("DBANZSP"));
    ASSERT_TRUE(s && s->USED());
    // ANZS_FILT is the stored third field and ANSS_FILT an alias for it; accessor, position and a
    // lower-case name must all lead to the same value.
    EXPECT_EQ(kv::ivar_get(*s, "ANZS_FILT").str(), "BR");
    EXPECT_EQ(kv::ivar_get(*s, "ANSS_FILT").str(), "BR");
    EXPECT_EQ(s->FIELDPOS(Usual(Symbol("ANSS_FILT"))), 3);
    EXPECT_EQ(s->FIELDGET(Usual("anss_filt")).str(), "BR");
    // The field spec is bound to the stored field.
    auto spec = s->FIELDSPEC(Usual(Symbol("ANZS_FILT")));
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->class_name(), std::string("DBANZSP_FM_ANZS_FILT"));
    EXPECT_EQ(spec->LENGTH(), 2);
    // The alias adds no entry of its own: three descriptions, the third under the stored name.
    Array desc = s->FIELDDESC();
    ASSERT_EQ(desc.size(), 3u);
    EXPECT_EQ((*desc[2].array())[1].str(), "ANZS_FILT");
    // The old field-spec class name still creates a spec of the stored field.
    auto old = kv::create_instance("DBANZSP_FM_ANSS_FILT");
    ASSERT_TRUE(old);
    EXPECT_EQ(std::dynamic_pointer_cast<kv::FIELDSPEC>(old)->HYPERLABEL()->NAME(), "ANZS_FILT");
    // The caption keeps the alias spelling although the name is that of the stored field.
    EXPECT_EQ(std::dynamic_pointer_cast<kv::FIELDSPEC>(old)->HYPERLABEL()->CAPTION(), "Anss Filt");
    // A write through the alias reaches the stored field.
    ASSERT_TRUE(s->RECORDLOCK());
    kv::ivar_put(*s, "ANSS_FILT", Usual("XY"));
    s->COMMIT();
    // Read back under the stored name, so the alias cannot hide a write that went elsewhere.
    EXPECT_EQ(s->FIELDGETORI(Usual("ANZS_FILT")).str(), "XY");
    s->CLOSE();
}

TEST_F(Lookup, DesignerFieldsLabelAndDefaults) {
    auto s = std::dynamic_pointer_cast<kv::DBVERH>(kv::create_instance("DBVERH"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->HYPERLABEL()->NAME(), "DBVERH_FM");
    EXPECT_EQ(s->HYPERLABEL()->CAPTION(), "DBVERH_FM");
    EXPECT_EQ(s->NORDER(), 0);
    EXPECT_TRUE(s->LSHAREDMODE().logic());
    EXPECT_TRUE(s->SHARED());
    EXPECT_TRUE(s->INDEXLIST().empty());
    // Two calls must hand out separate spec objects, so that a change to one caller's spec leaves
    // the other's alone. Both arrays stay alive for the comparison, which rules out a reused
    // address.
    Array a = s->FIELDDESC(), b = s->FIELDDESC();
    ASSERT_EQ(a.size(), 4u);
    EXPECT_NE((*a[0].array())[2].object(), (*b[0].array())[2].object());
    auto spec = s->FIELDSPEC(Usual(Symbol("VERH_NAM")));
    ASSERT_TRUE(spec);
    // The caption comes from the field name, VERH_NAM giving "Verh Nam"; the help context joins
    // the class label and the field name.
    EXPECT_EQ(spec->HYPERLABEL()->CAPTION(), "Verh Nam");
    EXPECT_EQ(spec->HYPERLABEL()->HELPCONTEXT(), "DBVERH_FM_VERH_NAM");
    EXPECT_EQ(spec->LENGTH(), 60);
    EXPECT_TRUE(kv::is_instance_of(*s, "MYDBSERVER"));
    EXPECT_TRUE(kv::is_instance_of(*s, "DBVERH_FM"));
    s->CLOSE();
}

TEST_F(Lookup, UnconfiguredTableFailsWithoutCreatingAnything) {
    // With an empty list the table has no file name. The object is still created, but it stays
    // closed and reports a status.
    kv::SETGLOBAL("REFLIST", Usual(Array{}));
    auto s = std::dynamic_pointer_cast<kv::MYDBSERVER>(kv::create_instance("DBQUELL"));
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->USED());
    EXPECT_TRUE(s->STATUS());
    // An empty name with the extension added would make a file called .DBF in the data directory.
    EXPECT_FALSE(fs::exists(path(".DBF")));
}
