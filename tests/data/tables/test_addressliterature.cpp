// Set and master address and literature lists: files, folders, first orders.
#include <memory>

#include "data/tables/dbadressdbf.h"
#include "data/tables/serverregistry.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "tables_fixture.h"

using namespace tabletest;
using kv::Symbol;

namespace {

class Lists : public TablesTest {
protected:
    void build(const char* cls, const char* alias, const Array& args = {}) {
        kv::ServerRegistry reg;
        reg.definitions(Array{Usual(Array{Usual(Symbol(cls)), Usual(Symbol(alias)), Usual(alias)})});
        reg.OPENSERVER();
        reg.CLOSEALLSERVER();
    }
    std::string order_name(kv::DBSERVER& s) {
        const long n = s.INDEXORD();
        Array l = s.order_list();
        return n >= 1 && n <= static_cast<long>(l.size()) ? (*l[static_cast<std::size_t>(n - 1)].array())[0].str() : "";
    }
};

} // namespace

TEST_F(Lists, MasterLiteratureOpensInVollAndSetListInLit) {
    build("DBHAUPTLITDBF", "HAUPTLITDBF");
    auto master = std::dynamic_pointer_cast<kv::DBHAUPTLITDBF>(kv::create_instance("DBHAUPTLITDBF"));
    ASSERT_TRUE(master && master->USED());
    EXPECT_TRUE(fs::exists(path("db_liter.DBF")));
    EXPECT_TRUE(fs::exists(path("INDEX") / "db_liter.CDX"));
    EXPECT_EQ(order_name(*master), "VOLL");
    EXPECT_EQ(master->INDEXORD(), 4);
    EXPECT_FALSE(master->SETORDER(Usual("LIT")));   // the master list has no LIT order
    master->CLOSE();

    auto set = std::make_shared<kv::DBLITERATUR>();
    ASSERT_TRUE(set->INIT(Usual("LBASISLI"), nullptr));
    EXPECT_TRUE(fs::exists(path("DATEN") / "LBASISLI.DBF"));
    set->INDEXSERVER();
    set->CLOSE();
    set = std::make_shared<kv::DBLITERATUR>();
    ASSERT_TRUE(set->INIT(Usual("LBASISLI.DBF"), nullptr));   // with or without extension: one file, one index
    EXPECT_EQ(order_name(*set), "LIT");
    EXPECT_EQ(set->INDEXORD(), 4);
    EXPECT_EQ(kv::path_file(set->row_item(1, 2).str()), "LBASISLI.CDX");
    EXPECT_EQ(set->row_item(6, 1).str(), "Gelöscht"_cp);
    set->CLOSE();
}

TEST_F(Lists, DeletedAddressRowIsReusedByTheNextAppend) {
    auto s = std::make_shared<kv::DBHAUPTADRDBF>();
    ASSERT_TRUE(s->INIT());
    EXPECT_TRUE(fs::exists(path("db_Adres.DBF")));
    s->INDEXSERVER();
    for (const char* code : {"MueHa1", "SchPe1"}) {
        ASSERT_TRUE(s->APPEND());
        s->FIELDPUT(Usual("NAMECODE"), Usual(code));
        s->FIELDPUT(Usual("NNAME"), Usual(code));
        ASSERT_TRUE(s->COMMIT());
    }
    ASSERT_TRUE(s->SETORDER(Usual("NAMECODE")));
    ASSERT_TRUE(s->SEEK(Usual("SchPe1")));
    const long deleted = s->RECNO();
    ASSERT_TRUE(s->DELETE_());
    // The address tables have no deleted-records order: the record order puts the deleted row last.
    s->SETORDER(Usual(0));
    ASSERT_TRUE(s->APPEND());
    s->FIELDPUT(Usual("NAMECODE"), Usual("NeuAn1"));
    ASSERT_TRUE(s->COMMIT());
    EXPECT_EQ(s->RECNO(), deleted);
    EXPECT_FALSE(s->DELETED());
    EXPECT_EQ(s->LASTREC(), 2);
    s->CLOSE();
}

TEST_F(Lists, SetListsFollowOpenPathAndAskTheirOwner) {
    // Without OPENPATH the set list lies in DATEN.
    auto a = std::dynamic_pointer_cast<kv::DBADRESSDBF>(kv::create_instance("DBADRESSDBF", Array{Usual("VBASISAD")}));
    ASSERT_TRUE(a && a->USED());
    EXPECT_TRUE(fs::exists(path("DATEN") / "VBASISAD.DBF"));
    EXPECT_EQ(kv::path_file(a->row_item(1, 2).str()), "VBASISAD.CDX");
    a->CLOSE();

    // Once OPENPATH is set, every later set list looks there; the index stays in the data directory.
    fs::create_directories(path("anders"));
    kv::SETGLOBAL("OPENPATH", Usual(path("anders").string() + "\\"));
    kv::define_class("TABLETESTFORM").access<kv::Object>("LITERADATEI", [](kv::Object&, const Array&) {
        return Usual("XBASISLI.DBF");
    });
    struct Form : kv::Object {
        const char* class_name() const override { return "TABLETESTFORM"; }
    };
    auto form = std::make_shared<Form>();
    auto l = std::dynamic_pointer_cast<kv::DBLITERATUR>(kv::create_instance("DBLITERATUR", Array{Usual(), Usual(form)}));
    ASSERT_TRUE(l && l->USED());
    EXPECT_TRUE(fs::exists(path("anders") / "XBASISLI.DBF"));
    EXPECT_FALSE(fs::exists(path("DATEN") / "XBASISLI.DBF"));
    EXPECT_EQ(l->INDEXORD(), 0);   // no order until its index file exists
    l->INDEXSERVER();
    EXPECT_TRUE(fs::exists(path("INDEX") / "XBASISLI.CDX"));
    l->CLOSE();

    // Without a name and without an owner nothing is opened.
    auto none = std::make_shared<kv::DBADRESSDBF>();
    EXPECT_FALSE(none->INIT(Usual(), nullptr));
    EXPECT_FALSE(none->USED());
}
