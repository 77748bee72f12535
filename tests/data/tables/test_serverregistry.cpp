// The server registry over the eight code lookup servers: a missing table
// is created, every missing index file is built under one dialog, servers
// are found by alias and closed singly or all at once.
#include <memory>

#include "data/tables/codelookup.h"
#include "data/tables/serverregistry.h"
#include "platform/runtime/dispatch.h"
#include "tables_fixture.h"

using namespace tabletest;
using kv::Symbol;

namespace {

// Definition rows go into a registry, which opens one server per row, creates missing tables and
// indexes and keeps alias and server together in its open list. The tests follow that list through
// opening, lookup, replacing, closing and reopening, and compare it with the files on disk and the
// logged dialog texts. One lookup list supplies both the definitions and the expected captions.
// The log keeps growing across openings, so a test that judges a later opening deletes it first.
struct LookupRow {
    const char* server;
    const char* caption;
};
// The sequence counts: the open list follows it, and a test below expects DBANZSP at index 1. Each
// server name also serves as its alias.
const LookupRow kLookups[] = {{"DBKREIS", "Kreis"},       {"DBANZSP", "Anzahl Spezifizierung"},
                              {"DBQUELL", "Quellen"},     {"DBSCHUG", "Schutzgebiete"},
                              {"DBBIOTOPE", "Biotope"},   {"DBNACHW", "Nachweis"},
                              {"DBVERH", "Verhalten"},    {"DBSPERR", "Sperrvermerk"}};

Array definitions() {
    Array rows;
    for (const LookupRow& l : kLookups)
        rows.emplace_back(Array{Usual(Symbol(l.server)), Usual(Symbol(l.server)), Usual(l.caption)});
    return rows;
}

class Registry : public TablesTest {
protected:
    // The seven configured tables with two rows each; the district table is missing.
    void make_configured_tables() {
        int n = 0;
        for (const LookupRow& l : kLookups) {
            const kv::CodeTableDef* d = kv::code_table_def(l.server);
            // A reflist of 0 marks a lookup without a configured file name. Skipping it leaves the
            // district table missing, and keeps reflist - 1, which turns the 1-based number into
            // an index, from going below 0.
            if (d->reflist == 0) continue;
            // The counter moves only for configured tables, so their first codes run from A1 to
            // A7.
            make_table(reflist_names()[static_cast<std::size_t>(d->reflist - 1)], kv::layout_array(d->layout),
                       {row({Usual("A" + std::to_string(++n)), Usual("Erster")}), row({Usual("B"), Usual("Zweiter")})});
        }
    }
    // Gives null both for an alias that is not registered and for an object that is not a
    // DBSHELLSERVER, so callers that need the server check it first or know it is listed.
    std::shared_ptr<kv::DBSHELLSERVER> server(const char* alias) {
        return std::dynamic_pointer_cast<kv::DBSHELLSERVER>(reg.GETSERVER(Symbol(alias)));
    }
    kv::ServerRegistry reg;
};

} // namespace

TEST_F(Registry, EightLookupServersMissingTableAndIndexesUnderOneDialog) {
    make_configured_tables();
    ASSERT_FALSE(fs::exists(path("db_Kreis.dbf")));
    reg.definitions(definitions());
    reg.OPENSERVER();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front()->DESCRIPTION;

    // The district table is created empty with its layout.
    auto kreis = std::dynamic_pointer_cast<kv::DBKREIS>(reg.GETSERVER(Symbol("DBKREIS")));
    ASSERT_TRUE(kreis);
    EXPECT_TRUE(fs::exists(path("db_Kreis.dbf")));
    EXPECT_EQ(kreis->LASTREC(), 0);
    // In a structure row, index 0 is the name, 1 the type and 2 the length. The last two checks
    // below therefore read the third field as numeric and six wide.
    Array st = kreis->DBSTRUCT();
    ASSERT_EQ(st.size(), 3u);
    EXPECT_EQ((*st[0].array())[0].str(), "KREIS");
    EXPECT_EQ((*st[1].array())[0].str(), "KZ");
    EXPECT_EQ((*st[2].array())[1].str(), "N");
    EXPECT_EQ((*st[2].array())[2].integer(), 6);

    // Every index file, one dialog, one text per order.
    for (const char* f : {"db_Kreis", "db_AnzSp", "db_Quell", "db_Schug", "Biotope", "db_Nachw", "db_Verh", "db_Sperr"})
        EXPECT_TRUE(fs::exists(path("INDEX") / (std::string(f) + ".CDX"))) << f;
    // Eight tables with two orders each give sixteen text lines, yet the caption may appear only
    // once, because one dialog covers the whole opening.
    EXPECT_EQ(feedback_count("caption\tErzeuge fehlende Indexe..."), 1);
    for (const LookupRow& l : kLookups) {
        EXPECT_EQ(feedback_count(std::string("text\tDatei ") + l.caption + ", Index Code"), 1) << l.caption;
        EXPECT_EQ(feedback_count(std::string("text\tDatei ") + l.caption + ", Index Bezeichnung"), 1) << l.caption;
        auto s = server(l.server);
        ASSERT_TRUE(s) << l.server;
        EXPECT_EQ(kv::class_name_of(*s), l.server);
        EXPECT_TRUE(s->INDEXOPENED()) << l.server;
        EXPECT_FALSE(s->AUTOCLOSE());
        EXPECT_TRUE(s->SETORDER(Usual("BEZEICHNUNG"))) << l.server;
    }
    EXPECT_EQ(reg.GETSERVERCLASS(Symbol("DBVERH")), reg.GETSERVER(Symbol("DBVERH")));
    EXPECT_EQ(reg.GETSERVER(Symbol("DBGEMEIN")), nullptr);

    // Close one: its row goes; close all: the rows stay with closed servers.
    auto verh = server("DBVERH");
    reg.CLOSESERVER(Symbol("DBVERH"));
    EXPECT_FALSE(verh->USED());
    EXPECT_EQ(reg.open_list()->size(), 7u);
    EXPECT_EQ(reg.GETSERVER(Symbol("DBVERH")), nullptr);
    auto quell = server("DBQUELL");
    reg.CLOSEALLSERVER();
    EXPECT_EQ(reg.open_list()->size(), 7u);
    // After closing all, a lookup by alias still returns the same object. Finding a server in the
    // registry thus does not mean that it is open; USED tells that.
    EXPECT_EQ(server("DBQUELL"), quell);
    EXPECT_FALSE(quell->USED());
    for (const Usual& r : *reg.open_list()) EXPECT_FALSE((*r.array())[1].as<kv::DBSHELLSERVER>()->USED());

    // Opening again reuses the rows, builds nothing and shows no dialog.
    fs::remove(feedbacklog);
    reg.OPENSERVER();
    EXPECT_TRUE(feedback().empty());
    // The seven kept rows plus the returning DBVERH make eight, so no alias is doubled. The kept
    // row gets a new server object, and pointers taken before the reopening still refer to the
    // closed one.
    EXPECT_EQ(reg.open_list()->size(), 8u);
    EXPECT_NE(server("DBQUELL"), quell);
    reg.CLOSEALLSERVER();
}

TEST_F(Registry, IndexesAreBuiltOnlyForServersThatLackThem) {
    make_configured_tables();
    reg.definitions(definitions());
    reg.OPENSERVER();
    reg.CLOSEALLSERVER();
    fs::remove(path("INDEX") / "db_Verh.CDX");
    // The first opening logged the same caption and texts. Left in place, they would raise the
    // counts below from 1 to 2, and Kreis from 0 to 1.
    fs::remove(feedbacklog);
    reg.OPENSERVER();
    EXPECT_EQ(feedback_count("caption\tErzeuge fehlende Indexe..."), 1);
    EXPECT_EQ(feedback_count("text\tDatei Verhalten, Index Code"), 1);
    EXPECT_EQ(feedback_count("text\tDatei Kreis, Index Code"), 0);
    EXPECT_TRUE(server("DBVERH")->INDEXOPENED());
    reg.CLOSEALLSERVER();
}

TEST_F(Registry, RegisteringAnAliasTwiceReplacesItsServerInPlace) {
    reg.definitions(definitions());
    reg.OPENSERVER();
    auto first = reg.GETSERVER(Symbol("DBANZSP"));
    auto fresh = kv::create_instance("DBANZSP");
    reg.REGISTERSERVER(Symbol("DBANZSP"), fresh);
    EXPECT_EQ(reg.open_list()->size(), 8u);
    EXPECT_EQ(reg.GETSERVER(Symbol("DBANZSP")), fresh);
    // The second column of a row holds the server. Checking index 1 shows that the replacement
    // kept its place, which the alias lookup alone would not reveal.
    EXPECT_EQ((*(*reg.open_list())[1].array())[1].object(), fresh);
    // The replaced server is no longer in the list, so CLOSEALLSERVER cannot reach it and the test
    // closes it itself.
    std::dynamic_pointer_cast<kv::DBSHELLSERVER>(first)->CLOSE();

    // Anything but a table server is refused with a type error.
    reg.REGISTERSERVER(Symbol("X"), std::make_shared<kv::FILESPEC>("X.DBF"));
    // Exactly one error also shows that opening the eight servers without any prepared tables
    // reported nothing.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->GENCODE, kv::EG_DATATYPE);
    EXPECT_EQ(reg.open_list()->size(), 8u);
    reg.CLOSEALLSERVER();
}

TEST_F(Registry, EmptyDefinitionListOpensNothing) {
    reg.OPENSERVER();
    EXPECT_TRUE(reg.open_list()->empty());
    EXPECT_TRUE(feedback().empty());
    reg.UNREGISTERSERVER(Symbol("DBVERH"));   // not registered: nothing happens
    EXPECT_TRUE(reg.open_list()->empty());
}

namespace {
// A set-list server that asks its owner for the file name.
class Owner : public kv::Object {
public:
    const char* class_name() const override { return "TABLETESTOWNER"; }
};
} // namespace

TEST_F(Registry, EntryFormVariantPassesItselfAndKeepsItsFlag) {
    kv::define_class("TABLETESTOWNER").access<Owner>("ADRESSDATEI", [](Owner&, const Array&) {
        return Usual("LBASISAD.DBF");
    });
    auto owner = std::make_shared<Owner>();
    kv::ServerRegistry form(kv::ServerRegistry::Variant::EntryForm);
    // The holder must be set before OPENSERVER, because the address server asks it for ADRESSDATEI
    // while opening. The answer "LBASISAD.DBF" gives both the table in DATEN and the base name of
    // the index.
    form.holder(owner);
    form.definitions(Array{Usual(Array{Usual(Symbol("DBADRESSDBF")), Usual(Symbol("ADRESSDBF")), Usual("AdressDbf")})});
    EXPECT_FALSE(form.indexes_needed());
    form.OPENSERVER();
    EXPECT_TRUE(form.indexes_needed());
    EXPECT_TRUE(fs::exists(path("DATEN") / "LBASISAD.DBF"));
    EXPECT_TRUE(fs::exists(path("INDEX") / "LBASISAD.CDX"));
    EXPECT_EQ(feedback_count("text\tDatei AdressDbf, Index Namecode"), 1);

    // The second opening has nothing to build but still shows (and closes) the dialog.
    form.CLOSEALLSERVER();
    fs::remove(feedbacklog);
    form.OPENSERVER();
    // The flag stays set even though this opening builds nothing, so in this variant it does not
    // tell whether an index was just created. The default variant shows no dialog in the same
    // situation.
    EXPECT_TRUE(form.indexes_needed());
    EXPECT_EQ(feedback_count("caption\tErzeuge fehlende Indexe..."), 1);
    EXPECT_EQ(feedback_count("text\tDatei AdressDbf, Index Namecode"), 0);
    form.CLOSEALLSERVER();
}
