// The designer pattern: a designer class with its field specs and designer
// variables, a behaviour class that supplies layout and orders.
#include "data/designerserver.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbftable.h"
#include "test_mydbserver_fixture.h"

namespace kvtest {
namespace {

using kv::Array;
using kv::Usual;

// The values in order are the spec's class name, field name, caption, description, help context,
// type, width, decimals and picture. FieldSpecsAreAttachedByName reads them back: class_name()
// gives "TESTDB_FM_ART", NAME() "ART", CAPTION() "Art", LENGTH() 4 and PICTURE() "!XXX".
const kv::FieldSpecDef TESTDB_FM_ART{"TESTDB_FM_ART", "ART", "Art", "Bezeichnung der Art", "TESTDB_FM_ART", "C", 4, 0, "!XXX"};
const kv::FieldSpecDef TESTDB_FM_ORTSNAME{"TESTDB_FM_ORTSNAME", "ORTSNAME", "Ortsname", "", "", "C", 20, 0, ""};
const kv::FieldSpecDef TESTDB_FM_ANZAHL{"TESTDB_FM_ANZAHL", "ANZAHL", "Anzahl", "", "TESTDB_FM_ANZAHL", "N", 6, 0, "999999"};
// Names a column that TESTDB's FIELDARRAY does not create, so this spec finds no field to attach
// to.
const kv::FieldSpecDef TESTDB_FM_FEHLT{"TESTDB_FM_FEHLT", "FEHLT", "Fehlt", "", "", "C", 3, 0, ""};

// The designer class: field descriptions, rows in an order of their own.
class TESTDB_FM : public kv::DesignerServer {
public:
    // The first string comes back as the hyperlabel's NAME. The second serves as its caption,
    // description and help context alike. The third is what CNAME() answers before INIT has run.
    TESTDB_FM() : DesignerServer("TESTDB_FM", "testDb_fm", "TESTDB.DBF") {}
    const char* class_name() const override { return "TESTDB_FM"; }
    Usual ART() { return field_read("ART"); }
    Usual ART(const Usual& v) { return field_write("ART", v); }
    // Set this before INIT: the specs are attached while the table is being opened.
    bool with_missing_field = false;

protected:
    std::vector<const kv::FieldSpecDef*> field_defs() const override {
        // The table's own order is ART, ORTSNAME, ANZAHL. Listing ANZAHL first means a spec
        // attached by position would land on the wrong field, and it makes ANZAHL the first row of
        // FIELDDESC().
        std::vector<const kv::FieldSpecDef*> d{&TESTDB_FM_ANZAHL, &TESTDB_FM_ART, &TESTDB_FM_ORTSNAME};
        // The spec without a field goes to the front, so the three good ones still have to be
        // attached after it has failed.
        if (with_missing_field) d.insert(d.begin(), &TESTDB_FM_FEHLT);
        return d;
    }
};

// The behaviour class: layout and orders, then the designer initialisation.
class TESTDB : public TESTDB_FM {
public:
    const char* class_name() const override { return "TESTDB"; }
    bool INIT(const Usual& file, const Usual& shared = Usual(), const Usual& read_only = Usual(),
              const Usual& driver = Usual()) override {
        // Layout and orders must be in place before TESTDB_FM::INIT runs, since that call creates
        // the table when the file does not exist yet.
        FIELDARRAY(Usual(Array{Usual(Array{"ART", "C", 4, 0}), Usual(Array{"ORTSNAME", "C", 20, 0}),
                               Usual(Array{"ANZAHL", "N", 6, 0})}));
        // NORDER counts these rows from 1: row 1 sorts by ART, row 2 by ORTSNAME. The last string
        // of a row is the key expression.
        INDEXARRAY(Array{Usual(Array{Usual("Art"), Usual("TESTDB"), Usual("ART"), Usual("ART"), no_block()}),
                         Usual(Array{Usual("Ort"), Usual("TESTDB"), Usual("ORT"), Usual("ORTSNAME"), no_block()})});
        return TESTDB_FM::INIT(file, shared, read_only, driver);
    }
};

// Runs while the program's static objects are being set up, so the names are known before a test
// body starts. TESTDB_FM is defined first because TESTDB names it as its parent. The lookups by
// name, such as create_instance("TESTDB_FM_ORTSNAME"), depend on this registration.
const bool registered = [] {
    kv::define_designer_class("TESTDB_FM", {&TESTDB_FM_ART, &TESTDB_FM_ORTSNAME, &TESTDB_FM_ANZAHL});
    kv::define_class("TESTDB", "TESTDB_FM");
    return true;
}();

using DesignerTest = DataDirTest;

TEST_F(DesignerTest, WithoutAFileNameTheDefaultNameOpensInTheDefaultDirectory) {
    auto s = std::make_shared<TESTDB>();
    EXPECT_EQ(s->CNAME(), "TESTDB.DBF");
    EXPECT_TRUE(s->XDRIVER() == Usual("DBFCDX"));
    // The shared mode stays NIL until INIT decides it; with no argument given it reads true
    // afterwards.
    EXPECT_TRUE(s->LSHAREDMODE().is_nil());
    EXPECT_FALSE(s->LREADONLYMODE());
    EXPECT_EQ(s->NORDER(), 0);
    EXPECT_TRUE(s->INIT(Usual()));
    EXPECT_TRUE(fs::exists(tmp.path() / "TESTDB.DBF"));
    EXPECT_TRUE(s->USED());
    EXPECT_TRUE(s->LSHAREDMODE() == Usual(true));
    EXPECT_TRUE(s->SHARED());
    EXPECT_EQ(s->RDDNAME(), "DBFCDX");
    ASSERT_TRUE(s->HYPERLABEL());
    // The label carries the designer class's name although the object is a TESTDB, because it is
    // built from the constructor's strings.
    EXPECT_EQ(s->HYPERLABEL()->NAME(), "TESTDB_FM");
    EXPECT_EQ(s->HYPERLABEL()->CAPTION(), "testDb_fm");
    EXPECT_EQ(s->HYPERLABEL()->DESCRIPTION(), "testDb_fm");
    EXPECT_EQ(s->HYPERLABEL()->HELPCONTEXT(), "testDb_fm");
    EXPECT_TRUE(s->EOF_());   // empty table
    EXPECT_TRUE(kv::is_instance_of(*s, "MYDBSERVER"));
    EXPECT_TRUE(kv::is_instance_of(*s, "DBDYNAMIC"));
}

TEST_F(DesignerTest, FieldSpecsAreAttachedByName) {
    auto s = std::make_shared<TESTDB>();
    ASSERT_TRUE(s->INIT(Usual(dir + "/DATEN/TESTDB.DBF")));
    auto art = s->FIELDSPEC(Usual("ART"));
    ASSERT_NE(art, nullptr);
    EXPECT_STREQ(art->class_name(), "TESTDB_FM_ART");
    EXPECT_TRUE(art->is_instance_of("FIELDSPEC"));
    EXPECT_EQ(art->NAME(), "ART");
    EXPECT_EQ(art->HYPERLABEL()->CAPTION(), "Art");
    EXPECT_EQ(art->HYPERLABEL()->DESCRIPTION(), "Bezeichnung der Art");
    EXPECT_EQ(art->HYPERLABEL()->HELPCONTEXT(), "TESTDB_FM_ART");
    EXPECT_EQ(art->PICTURE(), "!XXX");
    EXPECT_EQ(art->TYPE(), "C");
    EXPECT_EQ(art->LENGTH(), 4);
    auto anzahl = s->FIELDSPEC(Usual("ANZAHL"));
    ASSERT_NE(anzahl, nullptr);
    EXPECT_STREQ(anzahl->class_name(), "TESTDB_FM_ANZAHL");
    // Checking a value comes down to type and width.
    EXPECT_TRUE(anzahl->PERFORMVALIDATIONS(Usual(123456)));
    // Seven digits do not fit ANZAHL's width of 6, while the six of 123456 do. The number 5 would
    // fit ART's width but has the wrong type.
    EXPECT_FALSE(anzahl->PERFORMVALIDATIONS(Usual(1234567)));
    EXPECT_FALSE(art->PERFORMVALIDATIONS(Usual(5)));
    // The class can be made by name as well.
    auto made = kv::create_instance("TESTDB_FM_ORTSNAME");
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->class_name(), "TESTDB_FM_ORTSNAME");
}

TEST_F(DesignerTest, FieldDescGivesNewSpecsEachTime) {
    // No INIT here: the descriptions come from field_defs() and need no open table.
    TESTDB s;
    Array a = s.FIELDDESC(), b = s.FIELDDESC();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ((*a[0].array())[0].symbol(), kv::Symbol("ANZAHL"));
    EXPECT_EQ((*a[0].array())[1].str(), "ANZAHL");
    // The same row of two calls holds two different spec objects, so changing one caller's spec
    // cannot reach another's.
    EXPECT_NE((*a[0].array())[2].object(), (*b[0].array())[2].object());
    EXPECT_TRUE(s.INDEXLIST().empty());
}

TEST_F(DesignerTest, AFieldTheTableLacksLeavesTheOthersAttached) {
    auto s = std::make_shared<TESTDB>();
    s->with_missing_field = true;
    ASSERT_TRUE(s->INIT(Usual(dir + "/DATEN/TESTDB.DBF")));
    EXPECT_STREQ(s->FIELDSPEC(Usual("ART"))->class_name(), "TESTDB_FM_ART");
    EXPECT_STREQ(s->FIELDSPEC(Usual("ANZAHL"))->class_name(), "TESTDB_FM_ANZAHL");
}

TEST_F(DesignerTest, SharedFalseOpensExclusively) {
    auto s = std::make_shared<TESTDB>();
    ASSERT_TRUE(s->INIT(Usual(dir + "/DATEN/TESTDB.DBF"), Usual(false)));
    EXPECT_FALSE(s->SHARED());
    EXPECT_TRUE(s->LSHAREDMODE() == Usual(false));

    // A second server cannot open it: failed status, no specs, not positioned.
    auto t = std::make_shared<TESTDB>();
    // This fails because s still has the table open exclusively, so s has to stay open until the
    // checks on t are done.
    EXPECT_FALSE(t->INIT(Usual(dir + "/DATEN/TESTDB.DBF")));
    EXPECT_TRUE(t->STATUS());
    EXPECT_FALSE(t->USED());
    EXPECT_EQ(t->FIELDSPEC(Usual("ART")), nullptr);
    // The label does not depend on the table, so it is there even after a failed open.
    ASSERT_TRUE(t->HYPERLABEL());
    EXPECT_EQ(t->HYPERLABEL()->NAME(), "TESTDB_FM");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back()->OSCODE, 32);
}

TEST_F(DesignerTest, AccessorsGoThroughTheBuffer) {
    auto s = std::make_shared<TESTDB>();
    ASSERT_TRUE(s->INIT(Usual(dir + "/DATEN/TESTDB.DBF")));
    s->INDEXSERVER();
    s->APPEND();
    s->ART(Usual("Bufo"));
    EXPECT_EQ(s->ART().str(), "Bufo");
    // TESTDB declares no ORTSNAME member, so the name has to be resolved to the table's field. ART
    // is the one field with accessors written out.
    EXPECT_EQ(kv::ivar_put(*s, "ORTSNAME", Usual("Berlin")).str(), "Berlin");
    EXPECT_EQ(kv::ivar_get(*s, "ORTSNAME").str(), "Berlin");
    EXPECT_TRUE(kv::has_access(*s, "ANZAHL"));
    ASSERT_TRUE(s->COMMIT());
    // "Bufo" fills the width of 4 exactly, so the stored value compares equal without trailing
    // blanks.
    EXPECT_EQ(s->ART().str(), "Bufo");
    EXPECT_EQ(s->LASTREC(), 1);
}

TEST_F(DesignerTest, AfterOpeningTheServerStandsOnTheFirstRecordOfItsOrder) {
    {
        auto s = std::make_shared<TESTDB>();
        ASSERT_TRUE(s->INIT(Usual(dir + "/DATEN/TESTDB.DBF")));
        s->INDEXSERVER();
        // Written as Rana, Bufo, Hyla. By ART the first is Bufo; by ORTSNAME it is Hyla, whose
        // place is Aach. Record 1 is Rana, so an open that ignored the order would fail both
        // cases.
        for (auto [art, ort] : {std::pair{"Rana", "Zell"}, {"Bufo", "Zwen"}, {"Hyla", "Aach"}}) {
            s->APPEND();
            s->ART(Usual(art));
            s->FIELDPUT(Usual("ORTSNAME"), Usual(ort));
            s->COMMIT();
        }
        s->CLOSE();
    }
    struct Case {
        long norder;
        const char* first;
    };
    for (const Case& c : {Case{1, "Bufo"}, Case{2, "Hyla"}}) {
        auto s = std::make_shared<TESTDB>();
        // The order number is chosen before INIT, because INIT itself moves to the first record.
        s->NORDER(c.norder);
        ASSERT_TRUE(s->INIT(Usual(dir + "/DATEN/TESTDB.DBF")));
        EXPECT_EQ(s->ART().str(), c.first) << c.norder;
        s->CLOSE();
    }
}

} // namespace
} // namespace kvtest
