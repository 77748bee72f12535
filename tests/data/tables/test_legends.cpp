// The legend tables: a legend's rows are the rows of its own name, also
// where two names fold to one LEG group; deleting packs the table.
#include <memory>

#include "data/tables/dblegende.h"
#include "data/tables/serverregistry.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "tables_fixture.h"

using namespace tabletest;
using kv::Symbol;

namespace {

class Legends : public TablesTest {
protected:
    // Builds both tables and their index files as the shell's start-up does.
    void build_indexes() {
        kv::ServerRegistry reg;
        reg.definitions(Array{Usual(Array{Usual(Symbol("DBLEGENDE")), Usual(Symbol("LEGENDE")), Usual("Legende Anzahl")}),
                              Usual(Array{Usual(Symbol("DBLEGDAT")), Usual(Symbol("LEGDAT")), Usual("Legende Datum")})});
        reg.OPENSERVER();
        reg.CLOSEALLSERVER();
    }
    // Appends count-legend rows (symbol, from, to, name) as an editor does.
    void append(kv::DBLEGENDE& s, const std::vector<std::pair<std::string, long>>& rows) {
        for (const auto& [name, from] : rows) {
            ASSERT_TRUE(s.APPEND());
            s.FIELDPUT(Usual("SYM"), Usual("o"));
            s.FIELDPUT(Usual("ANZ_VON"), Usual(from));
            s.FIELDPUT(Usual("ANZ_BIS"), Usual(from + 1));
            s.FIELDPUT(Usual("SYM_GROE"), Usual(8));
            s.FIELDPUT(Usual("LEG_GRUP"), Usual(name));
            s.FIELDPUT(Usual("FONT"), Usual("Arial"));
            ASSERT_TRUE(s.COMMIT());
        }
    }
    std::vector<long> froms(kv::DBLEGENDE& s, const std::string& name) {
        std::vector<long> out;
        for (long rec : s.legend_rows(name)) {
            s.GOTO(rec);
            out.push_back(static_cast<long>(s.FIELDGET(Usual("ANZ_VON")).integer()));
        }
        return out;
    }
};

} // namespace

TEST_F(Legends, GruenAndGruenWithUmlautAreOneCountLegend) {
    const std::string gruen_u = "Grün"_cp, gruen = "Gruen";
    build_indexes();
    {
        auto s = std::make_shared<kv::DBLEGENDE>();
        ASSERT_TRUE(s->INIT());
        append(*s, {{gruen_u, 1}, {gruen, 10}, {gruen_u, 2}, {"Grüne Wiese"_cp, 50}, {gruen, 20}, {"Grü"_cp, 30}});
        // Both spellings read the same rows, in appended order; a longer or shorter name is another legend.
        EXPECT_EQ(froms(*s, gruen_u), (std::vector<long>{1, 10, 2, 20}));
        EXPECT_EQ(froms(*s, gruen), (std::vector<long>{1, 10, 2, 20}));
        EXPECT_EQ(froms(*s, "Grü"_cp), (std::vector<long>{30}));
        EXPECT_EQ(s->legend_count("Grüne Wiese"_cp), 1);
        // The name list still shows both spellings.
        EXPECT_EQ(s->legend_names(), (std::vector<std::string>{gruen, "Grü"_cp, gruen_u, "Grüne Wiese"_cp}));
        // Packing needs the table to itself: a shared server deletes nothing.
        EXPECT_FALSE(s->delete_legend(gruen));
        EXPECT_EQ(s->legend_count(gruen), 4);
        s->CLOSE();
    }
    auto ex = std::make_shared<kv::DBLEGENDE>();
    ASSERT_TRUE(ex->INIT(Usual(), Usual(), Usual(false)));
    EXPECT_FALSE(ex->SHARED());
    EXPECT_TRUE(ex->delete_legend(gruen));
    EXPECT_EQ(ex->LASTREC(), 2);   // packed: no deleted rows stay
    EXPECT_TRUE(froms(*ex, gruen_u).empty());
    EXPECT_EQ(ex->legend_names(), (std::vector<std::string>{"Grü"_cp, "Grüne Wiese"_cp}));
    ex->CLOSE();
}

// Tables of the predecessor are OEM tables: names keep their umlauts there,
// and both legends find their rows by keys kept in code page 850.
TEST_F(Legends, UmlautNamesInOemTables) {
    kv::runtime().ansi = false;
    build_indexes();
    kv::runtime().ansi = true;
    {
        auto s = std::make_shared<kv::DBLEGENDE>();
        ASSERT_TRUE(s->INIT());
        ASSERT_TRUE(s->table().oem());
        append(*s, {{"Grün"_cp, 1}, {"Größe"_cp, 2}, {"Gruen", 3}});
        EXPECT_EQ(froms(*s, "Grün"_cp), (std::vector<long>{1, 3}));
        EXPECT_EQ(froms(*s, "Groesse"), (std::vector<long>{2}));
        EXPECT_EQ(s->legend_names(), (std::vector<std::string>{"Gruen", "Grün"_cp, "Größe"_cp}));
        s->CLOSE();
    }
    EXPECT_NE(kvtest::read_file(path("LEGENDE.DBF")).find("Gr\x81n"), std::string::npos) << "stored in code page 850";
    auto d = std::make_shared<kv::DBLEGDAT>();
    ASSERT_TRUE(d->INIT());
    ASSERT_TRUE(d->table().oem());
    for (const char* name : {"Müller", "Mueller", "Müller"}) {
        ASSERT_TRUE(d->APPEND());
        d->FIELDPUT(Usual("SYM_FARB"), Usual(1));
        d->FIELDPUT(Usual("LEG_GRUP"), Usual(kv::utf8_to_cp1252(name)));
        ASSERT_TRUE(d->COMMIT());
    }
    // Date legends are told apart exactly, umlauts and all.
    EXPECT_EQ(d->legend_rows("Müller"_cp), (std::vector<long>{1, 3}));
    EXPECT_EQ(d->legend_rows("Mueller"), (std::vector<long>{2}));
    EXPECT_EQ(d->legend_names(), (std::vector<std::string>{"Mueller", "Müller"_cp}));
    d->CLOSE();
}

TEST_F(Legends, TablesLayoutsAndOrders) {
    build_indexes();
    EXPECT_TRUE(fs::exists(path("LEGENDE.DBF")));
    EXPECT_TRUE(fs::exists(path("LEGDATUM.DBF")));
    EXPECT_TRUE(fs::exists(path("INDEX") / "LEGENDE.CDX"));
    EXPECT_TRUE(fs::exists(path("INDEX") / "LEGDATUM.CDX"));
    auto d = std::dynamic_pointer_cast<kv::DBLEGDAT>(kv::create_instance("DBLEGDAT"));
    ASSERT_TRUE(d && d->USED());
    EXPECT_TRUE(d->SHARED());
    EXPECT_EQ(d->FCOUNT(), 4);
    EXPECT_EQ(d->row_item(1, 4).str(), "LEG_GRUP");
    EXPECT_TRUE(d->row_item(2, 6).logic());   // LegName is unique
    EXPECT_FALSE(d->row_item(1, 6).logic());
    EXPECT_TRUE(d->legend_names().empty());
    EXPECT_TRUE(d->legend_rows("Jahrzehnte").empty());
    d->CLOSE();
    auto c = std::dynamic_pointer_cast<kv::DBLEGENDE>(kv::create_instance("DBLEGENDE"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->row_item(1, 4).str(), "Umlaut(LEG_GRUP)");
    EXPECT_EQ(c->row_item(2, 3).str(), "LegName");
    c->CLOSE();
}
