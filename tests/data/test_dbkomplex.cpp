// The search and copy target server, and the way the search and copy runs
// use it: copy the structure, append, renumber the nest cards, delete the
// target's index files.
#include "data/dbkomplex.h"
#include "data/dbmelvos.h"
#include "data/dbnest.h"
#include "platform/runtime/dispatch.h"
#include "test_fileset_fixture.h"

namespace kvtest {
namespace {

using kv::Array;
using kv::Usual;

class DbKomplexTest : public FileSetTest {
protected:
    void SetUp() override {
        FileSetTest::SetUp();
        fs::create_directories(tmp.path() / "ZIEL");
        ziel = (tmp.path() / "ZIEL").string() + "/";
    }
    std::string target_table() const { return ziel + "VZIELXAV.DBF"; }
    fs::path target_cdx() const { return tmp.path() / "INDEX" / "VZIELXAV.CDX"; }
    std::shared_ptr<kv::DBKOMPLEX> open_target() {
        auto k = std::make_shared<kv::DBKOMPLEX>();
        k->INIT(Usual(std::make_shared<kv::FILESPEC>(target_table())), Usual(), Usual(), Usual("DBFCDX"));
        return k;
    }
    std::string tags(const fs::path& cdx) { return kvtool("cdx tags " + cdx.string()); }
    std::string ziel;
};

// A target of the find-record layout holding the REFNR values given.
void make_target(const std::string& path, const std::vector<long>& refnrs) {
    ASSERT_TRUE(kv::DBCREATE(path, kv::KORVAN_KVL(), "DBFCDX"));
    kv::DBSERVER s;
    ASSERT_TRUE(s.INIT(Usual(path), Usual(), Usual(false), Usual("DBFCDX")));
    for (long n : refnrs) {
        ASSERT_TRUE(s.APPEND());
        s.FIELDPUT(Usual("REFNR"), Usual(n));
    }
    s.CLOSE();
}

TEST_F(DbKomplexTest, AnEmptyTargetWithoutIndexGetsTheOrderRefnrAndCountsZero) {
    make_target(target_table(), {});
    auto k = open_target();
    ASSERT_TRUE(k->USED());
    EXPECT_EQ(k->LASTCOUNT(), 0);
    EXPECT_TRUE(k->EOF_());
    EXPECT_EQ(tags(target_cdx()), "REFNR key \"REFNR\" for \"\" unique F descend F\n");
    ASSERT_TRUE(k->orders().controlling());
    EXPECT_EQ(k->orders().controlling()->name(), "REFNR");
    EXPECT_TRUE(k->DBMELVOS_DBF_PATH().empty());
    EXPECT_TRUE(kv::is_instance_of(*k, "DBSERVER"));
    EXPECT_FALSE(kv::is_instance_of(*k, "MYDBSERVER"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(DbKomplexTest, TheTargetsOwnIndexFileIsUsedAsItIs) {
    make_target(target_table(), {4, 9, 2});
    kv::SETGLOBAL("OPENPATH", Usual(ziel));
    auto own = std::make_shared<kv::DBMELVOS>();
    ASSERT_TRUE(own->INIT(Usual("VZIELXAV.DBF")));
    own->INDEXSERVER();
    own->CLOSE();
    const std::string before = tags(target_cdx());
    auto k = open_target();
    EXPECT_EQ(k->LASTCOUNT(), 9);
    EXPECT_EQ(k->FIELDGET(Usual("REFNR")).integer(), 2);   // first in REFNR order
    k->CLOSE();
    EXPECT_EQ(tags(target_cdx()), before);
}

TEST_F(DbKomplexTest, AnIndexFileWithoutTheOrderIsReplaced) {
    make_target(target_table(), {4, 9, 2});
    {
        kv::DBSERVER s;
        ASSERT_TRUE(s.INIT(Usual(target_table()), Usual(), Usual(false), Usual("DBFCDX")));
        ASSERT_TRUE(s.CREATEORDER(Usual("ART"), Usual(target_cdx().string()), Usual("ART")));
    }
    auto k = open_target();
    EXPECT_EQ(k->LASTCOUNT(), 9);
    EXPECT_EQ(tags(target_cdx()), "REFNR key \"REFNR\" for \"\" unique F descend F\n");
    EXPECT_TRUE(errors.empty());
}

// The run of a search or copy into a target set, as the search dialogs do it.
class CopyRun {
public:
    explicit CopyRun(std::string ziel) : ziel_(std::move(ziel)) {}

    // Copies every find record of the source set VABCDE (in DATEN) and the
    // nest card of each into the target set VZIELX; a new target is created first.
    void run(bool append_to_existing) {
        auto source = std::make_shared<kv::DBMELVOS>();
        ASSERT_TRUE(source->INIT(Usual("VABCDEAV.DBF")));
        const std::string target = ziel_ + "VZIELXAV.DBF";
        const std::string target_nest = ziel_ + "VZIELXNK.DBF";
        if (!append_to_existing) { ASSERT_TRUE(source->COPYSTRUCTURE(Usual(target))); }
        auto k = std::dynamic_pointer_cast<kv::DBKOMPLEX>(kv::create_instance(
            "DBKOMPLEX", Array{Usual(std::make_shared<kv::FILESPEC>(target)), Usual(), Usual(), Usual("DBFCDX")}));
        ASSERT_TRUE(k && k->USED());
        long counter = append_to_existing ? k->LASTCOUNT() : 0;

        // The second nest-card server: file name only, no owner.
        auto nest = std::dynamic_pointer_cast<kv::DBNEST>(kv::create_instance("DBNEST", Array{Usual("VABCDENK.DBF")}));
        ASSERT_TRUE(nest && nest->USED());
        ASSERT_EQ(nest->FCOUNT(), 29);
        if (!append_to_existing) { ASSERT_TRUE(nest->COPYSTRUCTURE(Usual(target_nest))); }
        kv::DBSERVER tnest;
        ASSERT_TRUE(tnest.INIT(Usual(target_nest), Usual(), Usual(false), Usual("DBFCDX")));

        for (source->GOTOP(); !source->EOF_(); source->SKIP(1)) {
            ASSERT_TRUE(k->APPEND());
            for (long i = 1; i <= source->FCOUNT(); ++i)
                k->FIELDPUT(Usual(source->FIELDNAME(i)), source->FIELDGET(Usual(i)));
            const long refnr = static_cast<long>(source->REFNR().integer());
            if (refnr > 0 && nest->SEEK(Usual(refnr))) {
                k->FIELDPUT(Usual("REFNR"), Usual(++counter));
                ASSERT_TRUE(tnest.APPEND());
                for (long i = 1; i <= nest->FCOUNT(); ++i)
                    tnest.FIELDPUT(Usual(nest->FIELDNAME(i)), nest->FIELDGET(Usual(i)));
                tnest.FIELDPUT(Usual("REFNR"), Usual(counter));
            }
            k->COMMIT();
        }
        tnest.CLOSE();
        nest->CLOSE();
        k->CLOSE();
        source->CLOSE();
        // The target's index files go, so that its own servers build them complete.
        for (const char* f : {"VZIELXAV.CDX", "VZIELXNK.CDX"}) {
            const std::string p = std::string(kv::GETGLOBAL("DATENPATH").str()) + "/INDEX/" + f;
            if (fs::exists(p)) { ASSERT_TRUE(fs::remove(p)); }
        }
    }

private:
    std::string ziel_;
};

TEST_F(DbKomplexTest, TheSearchAndCopyProtocolNumbersTheCopiedCardsAfterTheTarget) {
    // Source set: three finds, two of them with a nest card.
    {
        auto finds = std::make_shared<kv::DBMELVOS>();
        ASSERT_TRUE(finds->INIT(Usual("VABCDEAV.DBF")));
        auto cards = std::make_shared<kv::DBNEST>();
        ASSERT_TRUE(cards->INIT(Usual("VABCDENK.DBF")));
        cards->INDEXSERVER();
        const std::vector<std::pair<const char*, long>> recs{{"Adler", 5}, {"Bussard", 0}, {"Kauz", 8}};
        for (const auto& [ort, refnr] : recs) {
            ASSERT_TRUE(finds->APPEND());
            finds->ORTSNAME(Usual(ort));
            finds->REFNR(Usual(refnr));
            ASSERT_TRUE(finds->COMMIT());
            if (refnr == 0) continue;
            ASSERT_TRUE(cards->APPEND());
            cards->REFNR(Usual(refnr));
            cards->STANDORT(Usual(std::string("Horst bei ") + ort));
            ASSERT_TRUE(cards->COMMIT());
        }
    }

    CopyRun run(ziel);
    run.run(false);
    EXPECT_FALSE(fs::exists(target_cdx()));

    // The target set opens with its own servers, which build all their orders.
    kv::SETGLOBAL("OPENPATH", Usual(ziel));
    auto finds = std::make_shared<kv::DBMELVOS>();
    ASSERT_TRUE(finds->INIT(Usual("VZIELXAV.DBF")));
    EXPECT_FALSE(finds->INDEXOPENED());
    finds->INDEXSERVER();
    EXPECT_EQ(finds->orders().orders().size(), 13u);
    EXPECT_EQ(walk(*finds, "OHNEIND", "REFNR"), (std::vector<std::string>{"1", "0", "2"}));
    auto cards = std::make_shared<kv::DBNEST>();
    ASSERT_TRUE(cards->INIT(Usual("VZIELXNK.DBF")));
    cards->INDEXSERVER();
    EXPECT_EQ(cards->LASTCOUNT(), 2);
    EXPECT_EQ(walk(*cards, "REFNR", "STANDORT"), (std::vector<std::string>{"Horst bei Adler", "Horst bei Kauz"}));
    finds->CLOSE();
    cards->CLOSE();

    // A second run appends to the existing target and continues its numbers.
    kv::FUNGLOBAL(kv::Symbol("OPENPATH"), Usual(), kv::Symbol("KILL"));
    run.run(true);
    kv::SETGLOBAL("OPENPATH", Usual(ziel));
    auto again = std::make_shared<kv::DBMELVOS>();
    ASSERT_TRUE(again->INIT(Usual("VZIELXAV.DBF")));
    again->INDEXSERVER();
    EXPECT_EQ(walk(*again, "OHNEIND", "REFNR"), (std::vector<std::string>{"1", "0", "2", "3", "0", "4"}));
    auto cards2 = std::make_shared<kv::DBNEST>();
    ASSERT_TRUE(cards2->INIT(Usual("VZIELXNK.DBF")));
    cards2->INDEXSERVER();
    EXPECT_EQ(walk(*cards2, "REFNR", "REFNR"), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_TRUE(errors.empty());
}

} // namespace
} // namespace kvtest
