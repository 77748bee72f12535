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

TEST_F(Legends, DeletingGruenLeavesGruenWithUmlautInPlace) {
    const std::string gruen_u = "Grün"_cp, gruen = "Gruen";
    build_indexes();
    {
        auto s = std::make_shared<kv::DBLEGENDE>();
        ASSERT_TRUE(s->INIT());
        append(*s, {{gruen_u, 1}, {gruen, 10}, {gruen_u, 2}, {"Grüne Wiese"_cp, 50}, {gruen, 20}, {gruen_u, 3}});
        // Both names share one LEG group, but each legend reads only its own rows, in appended order.
        EXPECT_EQ(froms(*s, gruen_u), (std::vector<long>{1, 2, 3}));
        EXPECT_EQ(froms(*s, gruen), (std::vector<long>{10, 20}));
        EXPECT_EQ(s->legend_count("Grüne Wiese"_cp), 1);
        s->scope_legend(gruen);
        EXPECT_EQ(s->COUNT(), 5);   // the group itself still holds both names
        s->clear_scope();
        EXPECT_EQ(s->legend_names(), (std::vector<std::string>{gruen, gruen_u, "Grüne Wiese"_cp}));
        // Packing needs the table to itself: a shared server deletes nothing.
        EXPECT_FALSE(s->delete_legend(gruen));
        EXPECT_EQ(s->legend_count(gruen), 2);
        s->CLOSE();
    }
    auto ex = std::make_shared<kv::DBLEGENDE>();
    ASSERT_TRUE(ex->INIT(Usual(), Usual(), Usual(false)));
    EXPECT_FALSE(ex->SHARED());
    EXPECT_TRUE(ex->delete_legend(gruen));
    EXPECT_EQ(ex->LASTREC(), 4);   // packed: no deleted rows stay
    EXPECT_EQ(froms(*ex, gruen_u), (std::vector<long>{1, 2, 3}));
    EXPECT_TRUE(froms(*ex, gruen).empty());
    EXPECT_EQ(ex->legend_names(), (std::vector<std::string>{gruen_u, "Grüne Wiese"_cp}));
    ex->CLOSE();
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
