// The nest-card table: layout, orders, LASTCOUNT and the drawing of new
// reference numbers under the append lock.
#include "data/dbnest.h"
#include "data/fileset.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbftable.h"
#include "test_fileset_fixture.h"

namespace kvtest {
namespace {

using kv::Array;
using kv::Usual;
using kv::operator""_cp;

using DbNestTest = FileSetTest;

std::shared_ptr<kv::DBNEST> open_nest(const Usual& file = Usual("VBASISNK.DBF"), const Usual& owner = Usual()) {
    auto s = std::make_shared<kv::DBNEST>();
    s->INIT(file, owner);
    return s;
}

// Saves a new card the way the entry form does: order "GELOES", COMMIT.
bool save_card(kv::DBNEST& s, long refnr, const std::string& horst = "H1") {
    if (!s.APPEND()) return false;
    s.REFNR(Usual(refnr));
    s.HORSTNR(Usual(horst));
    const long order = s.INDEXORD();
    s.SETORDER(Usual("GELOES"));
    const bool ok = s.COMMIT();
    s.SETORDER(Usual(order));
    return ok;
}

// Cards stored in the order given, the one with `deleted` deleted, index built.
void make_cards(const std::vector<long>& refnrs, long deleted = 0) {
    auto s = open_nest();
    ASSERT_TRUE(s->USED());
    s->INDEXSERVER();
    for (long n : refnrs) ASSERT_TRUE(save_card(*s, n));
    if (deleted) {
        ASSERT_TRUE(s->SETORDER(Usual("REFNR")));
        ASSERT_TRUE(s->SEEK(Usual(deleted)));
        // Deleted by another program: the number stays in the record.
        ASSERT_TRUE(s->RLOCK());
        ASSERT_TRUE(s->DBSERVER::DELETE_());
        s->UNLOCK();
    }
    s->CLOSE();
}

struct CountCase {
    const char* name;
    std::vector<long> refnrs;
    long deleted;
    long expected;
};

TEST_F(DbNestTest, LastcountIsTheHighestNumberOfTheCardsNotDeleted) {
    const std::vector<CountCase> cases{
        {"stored out of order", {3, 1, 5, 2, 4}, 0, 5},
        {"highest deleted", {1, 2, 3, 4, 5}, 5, 4},
        {"empty table", {}, 0, 0},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(tmp.path() / "DATEN" / "VBASISNK.DBF");
        fs::remove(tmp.path() / "INDEX" / "VBASISNK.CDX");
        make_cards(c.refnrs, c.deleted);
        auto s = open_nest();
        ASSERT_TRUE(s->INDEXOPENED());
        EXPECT_EQ(s->LASTCOUNT(), c.expected);
        // Order "REFNR" current, on the lowest number.
        EXPECT_EQ(s->orders().controlling() ? s->orders().controlling()->name() : std::string(), "REFNR");
        if (c.refnrs.empty()) EXPECT_TRUE(s->EOF_());
        else EXPECT_EQ(s->REFNR().integer(), 1);
        s->CLOSE();

        // Without the index file the number comes from a scan.
        fs::remove(tmp.path() / "INDEX" / "VBASISNK.CDX");
        auto t = open_nest();
        EXPECT_FALSE(t->INDEXOPENED());
        EXPECT_EQ(t->LASTCOUNT(), c.expected);
        t->CLOSE();
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(DbNestTest, AfterInitASeekFindsTheCardAndLastcountIsOnlyInMemory) {
    make_cards({3, 1, 2});
    auto s = open_nest();
    EXPECT_TRUE(s->SEEK(Usual(2)));
    EXPECT_EQ(s->REFNR().integer(), 2);
    EXPECT_EQ(s->LASTCOUNT(Usual(41)), 41);
    EXPECT_EQ(s->LASTCOUNT(), 41);
    EXPECT_EQ(kv::ivar_get(*s, "LASTCOUNT").integer(), 41);
    EXPECT_EQ(s->LASTREC(), 3);
    s->CLOSE();
    EXPECT_EQ(open_nest()->LASTCOUNT(), 3);
}

TEST_F(DbNestTest, TheOwnersFileLiesInDatenOrInOpenpathAndItsIndexInTheDataDirectory) {
    auto owner = std::make_shared<FilesOwner>();
    auto s = open_nest(Usual(), Usual(owner));
    ASSERT_TRUE(s->USED());
    EXPECT_TRUE(fs::exists(tmp.path() / "DATEN" / "VABCDENK.DBF"));
    EXPECT_EQ(kvtool("dbf struct " + (tmp.path() / "DATEN" / "VABCDENK.DBF").string()).substr(0, 47),
              "driver DBFCDX memo none codepage 1252 records 0");
    s->CLOSE();

    TempDir sets;
    kv::SETGLOBAL("OPENPATH", Usual(sets.str() + "/"));
    auto t = open_nest(Usual("VBASISNK"));
    ASSERT_TRUE(t->USED());
    EXPECT_TRUE(fs::exists(sets.path() / "VBASISNK.DBF"));
    t->INDEXSERVER();
    EXPECT_EQ(kvtool("cdx tags " + (tmp.path() / "INDEX" / "VBASISNK.CDX").string()),
              "REFNR key \"REFNR\" for \"\" unique F descend F\n"
              "GELOES key \"Deleted()\" for \"\" unique F descend F\n");
    Array pairs = t->INDEXARRAY2DIM();
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ((*pairs[0].array())[0].str(), "Ref-Nr");
    EXPECT_EQ((*pairs[1].array())[0].str(), "Gelöscht"_cp);
}

TEST_F(DbNestTest, IndexBaseNames) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"VBASISNK.DBF", "VBASISNK"}, {"VBASISNK", "VBASISNK"}, {"A.B.DBF", "A"}, {"", ""}};
    for (const auto& [file, base] : cases) EXPECT_EQ(kv::index_base_name(file), base) << file;
}

TEST_F(DbNestTest, FieldSpecsOfTheTwentyNineFields) {
    auto s = open_nest();
    ASSERT_TRUE(s->USED());
    EXPECT_EQ(s->FCOUNT(), 29);
    EXPECT_EQ(s->HYPERLABEL()->NAME(), "DBNEST_FM");
    EXPECT_EQ(s->HYPERLABEL()->CAPTION(), "DBNEST_FM");
    Array a = s->FIELDDESC(), b = s->FIELDDESC();
    ASSERT_EQ(a.size(), 29u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Array& row = *a[i].array();
        EXPECT_EQ(row[1].str(), s->FIELDNAME(static_cast<long>(i + 1)));
        EXPECT_NE(row[2].object(), (*b[i].array())[2].object());
    }
    EXPECT_TRUE(s->INDEXLIST().empty());
    struct Case { const char* field; const char* caption; std::string picture; const char* type; long width; };
    const std::vector<Case> cases{
        {"REFNR", "Refnr", "9999999", "N", 7},
        {"STANDORT", "Standort", "!" + std::string(39, 'X'), "C", 40},
        {"BAUMART", "Baumart", "!" + std::string(14, 'X'), "C", 15},
        {"DATUM1", "Datum1", "", "D", 8},
        {"BEFUND3", "Befund3", std::string(25, 'X'), "C", 25},
        {"R_IMM5", "R Imm5", std::string(10, 'X'), "C", 10},
        {"ALTER_IMM1", "Alter Imm1", "99", "N", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        auto spec = s->FIELDSPEC(Usual(c.field));
        ASSERT_TRUE(spec);
        EXPECT_EQ(std::string(spec->class_name()), std::string("DBNEST_FM_") + c.field);
        EXPECT_EQ(spec->HYPERLABEL()->CAPTION(), c.caption);
        EXPECT_EQ(spec->HYPERLABEL()->DESCRIPTION(), "");
        EXPECT_EQ(spec->HYPERLABEL()->HELPCONTEXT(), std::string("DBNEST_FM_") + c.field);
        EXPECT_EQ(spec->PICTURE(), c.picture);
        EXPECT_EQ(spec->TYPE(), c.type);
        EXPECT_EQ(spec->LENGTH(), c.width);
    }
    // Created by name with a file name only, as the search and the copy do.
    auto o = std::dynamic_pointer_cast<kv::DBNEST>(kv::create_instance("DBNEST", Array{Usual("VBASISNK.DBF")}));
    ASSERT_TRUE(o && o->USED());
}

TEST_F(DbNestTest, TwoServersDrawingOneAfterTheOtherNeverGetTheSameNumber) {
    make_cards({1, 2, 3});
    auto a = open_nest();
    auto b = open_nest();
    ASSERT_EQ(a->LASTCOUNT(), 3);
    ASSERT_EQ(b->LASTCOUNT(), 3);
    std::vector<long> drawn;
    auto draw = [&](kv::DBNEST& s) {
        EXPECT_TRUE(s.APPEND());
        return s.draw_refnr([&](long n) {
            drawn.push_back(n);
            s.REFNR(Usual(n));
            s.SETORDER(Usual("GELOES"));
            const bool ok = s.COMMIT();
            s.SETORDER(Usual("REFNR"));
            return ok;
        });
    };
    EXPECT_TRUE(draw(*a));
    EXPECT_TRUE(draw(*b));
    EXPECT_TRUE(draw(*a));
    EXPECT_EQ(drawn, (std::vector<long>{4, 5, 6}));
    EXPECT_EQ(a->LASTCOUNT(), 6);
    EXPECT_EQ(b->LASTCOUNT(), 5);
    EXPECT_EQ(walk(*b, "REFNR", "REFNR"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DbNestTest, WhileOneServerHoldsTheDrawAnotherGetsNoNumber) {
    make_cards({1});
    auto a = open_nest();
    auto b = open_nest();
    bool b_called = false;
    ASSERT_TRUE(a->APPEND());
    EXPECT_TRUE(a->draw_refnr([&](long n) {
        EXPECT_EQ(n, 2);
        // B tries while A's card is not yet written.
        EXPECT_TRUE(b->APPEND());
        EXPECT_FALSE(b->draw_refnr([&](long) { return b_called = true; }));
        a->REFNR(Usual(n));
        return a->COMMIT();
    }));
    EXPECT_FALSE(b_called);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("anderen Benutzer"), std::string::npos);
    // Once A is done, B draws the next free number.
    EXPECT_TRUE(b->draw_refnr([&](long n) {
        EXPECT_EQ(n, 3);
        b->REFNR(Usual(n));
        return b->COMMIT();
    }));
}

TEST_F(DbNestTest, ADrawReadsTheTableAfreshAndScansWithoutTheOrder) {
    make_cards({7});
    fs::remove(tmp.path() / "INDEX" / "VBASISNK.CDX");
    auto s = open_nest();
    ASSERT_FALSE(s->INDEXOPENED());
    // Another writer added card 9 meanwhile, unseen by s's LASTCOUNT.
    {
        auto w = open_nest();
        ASSERT_TRUE(save_card(*w, 9));
        w->CLOSE();
    }
    EXPECT_EQ(s->LASTCOUNT(), 7);
    ASSERT_TRUE(s->APPEND());
    s->HORSTNR(Usual("H9"));
    long got = 0;
    EXPECT_TRUE(s->draw_refnr([&](long n) { got = n; return true; }));
    EXPECT_EQ(got, 10);
    // The pending card and its values are untouched by the draw.
    EXPECT_TRUE(s->ISPENDINGAPPEND());
    EXPECT_EQ(kv::TRIM(s->HORSTNR().str()), "H9");
}

TEST_F(DbNestTest, ANumberBeyondSevenDigitsIsRefused) {
    make_cards({9999999});
    auto s = open_nest();
    ASSERT_TRUE(s->APPEND());
    bool called = false;
    EXPECT_FALSE(s->draw_refnr([&](long) { return called = true; }));
    EXPECT_FALSE(called);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("10000000"), std::string::npos);
    EXPECT_NE(boxes()[0].find("nicht gespeichert"), std::string::npos);
    // The lock is free again: another server can draw (and is refused the same way).
    auto t = open_nest();
    ASSERT_TRUE(t->APPEND());
    EXPECT_FALSE(t->draw_refnr([&](long) { return called = true; }));
    EXPECT_EQ(boxes().size(), 2u);
}

TEST_F(DbNestTest, AFailedOpenSelectsNoOrderAndCountsNothing) {
    make_cards({1, 2});
    kv::DBSERVER holder;
    ASSERT_TRUE(holder.INIT(Usual(dir + "/DATEN/VBASISNK.DBF"), Usual(false), Usual(false), Usual("DBFCDX")));
    auto s = open_nest();
    EXPECT_FALSE(s->USED());
    EXPECT_TRUE(s->STATUS());
    EXPECT_EQ(s->LASTCOUNT(), 0);
    EXPECT_EQ(s->INDEXORD(), 0);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(s->draw_refnr([](long) { return true; }));
}

// A find table of the numbers given, the one at `deleted` (1-based) marked
// deleted with its number kept, as another program deletes.
void make_finds(const std::vector<long>& refnrs, std::size_t deleted = 0) {
    const fs::path table = fs::path(kv::runtime().default_dir) / "DATEN" / "VBASISAV.DBF";
    ASSERT_TRUE(kv::xbase::DbfTable::create(table, {{"ART", 'C', 4, 0, 0}, {"REFNR", 'N', 7, 0, 0}}));
    kv::xbase::DbfTable t;
    ASSERT_TRUE(t.open(table));
    for (std::size_t i = 0; i < refnrs.size(); ++i) {
        ASSERT_TRUE(t.append() && t.put(1, Usual(refnrs[i])) && t.commit());
        if (i + 1 == deleted) {
            ASSERT_TRUE(t.delete_record() && t.commit());
        }
    }
}

TEST_F(DbNestTest, CardsNoFindCarriesAreDeletedButNotOneAnotherUserHolds) {
    make_cards({1, 2, 3, 4, 5});
    // Card 3's find is deleted by another program with its number kept;
    // cards 2 and 5 have no find, and card 5 is held by a save under way.
    make_finds({1, 0, 3, 4}, 3);
    kv::xbase::DbfTable saving;
    ASSERT_TRUE(saving.open(tmp.path() / "DATEN" / "VBASISNK.DBF"));
    ASSERT_TRUE(saving.lock_record(5));
    auto s = open_nest();
    ASSERT_TRUE(s->SEEK(Usual(4)));
    const long at = s->RECNO();
    EXPECT_EQ(kv::drop_cards_without_finds(*s, tmp.path() / "DATEN" / "VBASISAV.DBF"), std::vector<long>{2});
    // The server stands where it stood, in its order; card 2 is gone from the table and its index.
    EXPECT_EQ(s->RECNO(), at);
    EXPECT_EQ(s->orders().controlling() ? s->orders().controlling()->name() : std::string(), "REFNR");
    EXPECT_EQ(walk(*s, "REFNR", "REFNR"), (std::vector<std::string>{"1", "3", "4", "5"}));
    EXPECT_FALSE(s->SEEK(Usual(2)));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(boxes().empty());
    s->CLOSE();
    // Once the save has let card 5 go, its number still carried by no find, it goes at the next look.
    saving.close();
    auto t = open_nest();
    EXPECT_EQ(kv::drop_cards_without_finds(*t, tmp.path() / "DATEN" / "VBASISAV.DBF"), std::vector<long>{5});
    // A card the finds carry (all of them now) stays.
    EXPECT_EQ(kv::drop_cards_without_finds(*t, tmp.path() / "DATEN" / "VBASISAV.DBF"), std::vector<long>{});
    EXPECT_EQ(walk(*t, "REFNR", "REFNR"), (std::vector<std::string>{"1", "3", "4"}));
}

} // namespace
} // namespace kvtest
