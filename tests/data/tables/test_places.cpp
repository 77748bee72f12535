// Place presets and municipalities: configured file with a fixed index
// name, the four preset orders, the municipality key and its seeks.
#include <memory>

#include "data/tables/dbortref.h"
#include "data/tables/serverregistry.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "tables_fixture.h"

using namespace tabletest;
using kv::Symbol;

namespace {

// Each test first lets a short-lived registry open and close one server class, which leaves the
// table and its index file on disk, and only then creates its own server by class name to read and
// seek. That order matters, because the order switches and seeks rely on the index built in the
// first pass. Whatever the server takes its file or rows from, the REFLIST global or a prepared
// table, must therefore be in place before build runs.
class Places : public TablesTest {
protected:
    void build(const char* cls) {
        kv::ServerRegistry reg;
        reg.definitions(Array{Usual(Array{Usual(Symbol(cls)), Usual(Symbol(cls)), Usual(cls)})});
        reg.OPENSERVER();
        reg.CLOSEALLSERVER();
    }
};

} // namespace

TEST_F(Places, PresetsOpenTheConfiguredFileWithTheFixedIndexName) {
    Array names = *kv::GETGLOBAL("REFLIST").array();
    // Counted from 0, so this is the fourth REFLIST entry. The changed list has to be stored
    // before build, since the server takes its file name from it on opening.
    names[3] = Usual("MEINORTE.DBF");
    kv::SETGLOBAL("REFLIST", Usual(names));
    build("DBORTREF");
    EXPECT_TRUE(fs::exists(path("MEINORTE.DBF")));
    EXPECT_TRUE(fs::exists(path("INDEX") / "db_Ortre.CDX"));
    // Arguments are ignored: the entry form passes the configured name.
    auto s = std::dynamic_pointer_cast<kv::DBORTREF>(kv::create_instance("DBORTREF", Array{Usual("ANDERS.DBF")}));
    ASSERT_TRUE(s && s->USED());
    EXPECT_EQ(s->FCOUNT(), 10);
    EXPECT_EQ(s->HYPERLABEL()->NAME(), "DBORTREF_FM");
    auto spec = s->FIELDSPEC(Usual(Symbol("ORT_GK_R")));
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->HYPERLABEL()->CAPTION(), "Ort Gk R");
    EXPECT_EQ(spec->TYPE(), "N");

    // Neither half of the combined key is unique: "Kiel" has two local names and "Hafen" belongs
    // to two places. Only a seek over both halves can tell the rows apart.
    for (auto [place, local] : {std::pair{"Kiel", "Hafen"}, std::pair{"Kiel", "Aaa"}, std::pair{"Kielholm", "Hafen"}}) {
        ASSERT_TRUE(s->APPEND());
        kv::ivar_put(*s, "ORT_NAME", Usual(place));
        kv::ivar_put(*s, "ORT_LOCAL", Usual(local));
        ASSERT_TRUE(s->COMMIT());
    }
    ASSERT_TRUE(s->SETORDER(Usual(2)));
    // The name fills its 35 columns, "Kiel" plus 31 blanks, so the local name starts at column 36.
    // Without the padding the key would not line up.
    EXPECT_TRUE(s->SEEK(Usual(kv::PADR("Kiel", 35) + "Hafen")));
    EXPECT_EQ(kv::TRIM(kv::ivar_get(*s, "ORT_NAME").str()), "Kiel");
    EXPECT_FALSE(s->SEEK(Usual(kv::PADR("Kiel", 35) + "Zoo")));
    ASSERT_TRUE(s->SETORDER(Usual("Ortsname")));
    EXPECT_EQ(s->INDEXORD(), 1);
    ASSERT_TRUE(s->SETORDER(Usual("ORTKREIS")));
    EXPECT_EQ(s->INDEXORD(), 4);
    s->CLOSE();
}

TEST_F(Places, MunicipalitiesSeekByNameAndReferencePoint) {
    make_table("db_Gemei.dbf",
               Array{Usual(Array{"GEMNAME", "C", 35, 0}), Usual(Array{"GEMNR", "C", 8, 0}), Usual(Array{"KREISKZ", "C", 3, 0}),
                     Usual(Array{"RPKZ", "C", 1, 0}), Usual(Array{"GK_R", "N", 7, 0}), Usual(Array{"GK_H", "N", 7, 0})},
               {row({Usual("Plöner See"_cp), Usual("1"), Usual("PLÖ"_cp), Usual("S"), Usual(3590000), Usual(6000000)}),
                row({Usual("Plön"_cp), Usual("2"), Usual("PLÖ"_cp), Usual("S"), Usual(3595000), Usual(6005000)}),
                row({Usual("Plön"_cp), Usual("3"), Usual("PLÖ"_cp), Usual("S"), Usual(3591000), Usual(6009000)})});
    build("DBGEMEIN");
    auto g = std::dynamic_pointer_cast<kv::DBGEMEIN>(kv::create_instance("DBGEMEIN"));
    ASSERT_TRUE(g && g->USED());
    EXPECT_EQ(g->INDEXORD(), 1);   // GEMEINDE
    // The name alone finds the exact name first, its rows by easting.
    EXPECT_TRUE(g->SEEK(Usual(kv::UPPER("Plön"_cp))));
    // Both "Plön" rows match the bare name. Easting 3591000 sorts before 3595000, so number 3 is
    // found first although it was stored last. Character fields come back padded to their width,
    // here 8.
    EXPECT_EQ(g->FIELDGET(Usual("GEMNR")).str(), "3       ");
    // The full key is 35 + 7 + 7 = 49 characters and passes over number 3 to reach number 2.
    const std::string key = kv::PADR(kv::UPPER("Plön"_cp), 35) + kv::STR(3595000, 7) + kv::STR(6005000, 7);
    EXPECT_TRUE(g->SEEK(Usual(key)));
    EXPECT_EQ(g->FIELDGET(Usual("GEMNR")).str(), "2       ");
    EXPECT_EQ(g->FIELDGET(Usual("GK_H")).integer(), 6005000);
    g->CLOSE();
}
