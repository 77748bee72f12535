// The data-server base and DBSERVER: open modes, status, structure, clients
// and notifications, concurrency control, field specs.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "dbf_test_util.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbfilespec.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/filespec.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Checks the data server and its field and file specs against a small table that is built anew in
// a temporary folder for each test that needs one. The helpers put the global settings back and
// record what a server tells its clients; make_table writes and closes the table, so that a test
// can open it in the mode it wants. The server tests then go through opening, moving, writing,
// locking and calls by name. The expected values rest on the four records make_table writes, so a
// change there reaches most of the tests.
struct SettingsGuard {
    RuntimeSettings saved = runtime();
    // Writes the copy back through the reference runtime() returns, also when an ASSERT leaves the
    // test early, so a changed setting does not reach the next test.
    ~SettingsGuard() { runtime() = saved; }
};

class Recorder : public Object, public DataClient {
public:
    std::vector<std::pair<long, Usual>> notices;
    bool refuse_moves = false;
    // The notice is recorded before the answer is chosen, so a refused move shows up in the list
    // as well.
    Usual NOTIFY(long code, const Usual& d) override {
        notices.emplace_back(code, d);
        if (code == NOTIFYINTENTTOMOVE) return Usual(!refuse_moves);
        return Usual(true);
    }
    std::vector<long> codes() const {
        std::vector<long> r;
        for (const auto& n : notices) r.push_back(n.first);
        return r;
    }
};

// Record i holds "N" plus i and i * 10, so record 2 has N2 and 20; KOMMENT is left unfilled. The
// server is opened unshared and must be closed before a caller opens the table again.
std::string make_table(const kvtest::TempDir& dir) {
    const std::string p = (dir / "KARTE.DBF").string();
    EXPECT_TRUE(DBCREATE(p, Array{Array{"NAME", "C", 10, 0}, Array{"ANZAHL", "N", 6, 0}, Array{"KOMMENT", "M", 10, 0}}, "DBFCDX"));
    DBSERVER s(p, false, false, "DBFCDX");
    for (int i = 1; i <= 4; ++i) {
        s.APPEND();
        s.FIELDPUT("NAME", Usual("N" + std::to_string(i)));
        s.FIELDPUT(2, Usual(i * 10));
    }
    s.CLOSE();
    return p;
}

} // namespace

TEST(DbServer, OpenStatusAndStructure) {
    SettingsGuard g;
    kvtest::TempDir dir;
    const std::string p = make_table(dir);
    {
        dbftest::ErrorLog log;
        DBSERVER missing((dir / "FEHLT").string(), Usual(), Usual(), "DBFCDX");
        EXPECT_FALSE(missing.USED());
        ASSERT_TRUE(missing.STATUS());
        EXPECT_FALSE(missing.STATUS()->DESCRIPTION().empty());
        EXPECT_EQ(log.last_oscode(), 2);
    }
    {
        // An error handler that breaks out of the open (as the open-error
        // dialog's "Abbruch" does) leaves the constructor, and no destructor
        // runs: the server must not stay listed. An open server in its place
        // is listed once.
        const ErrorHandler previous = error_handler();
        set_error_handler([](const ErrorPtr&) -> Usual { throw std::runtime_error("Abbruch"); });
        // Raw storage lets the failed and the good server have the same address. An entry left
        // over from the failed open would then equal the new pointer, and the count below would be
        // 2.
        alignas(DBSERVER) unsigned char place[sizeof(DBSERVER)];
        EXPECT_THROW(new (place) DBSERVER((dir / "FEHLT").string(), Usual(), Usual(), "DBFCDX"), std::runtime_error);
        set_error_handler(previous);
        auto* open = new (place) DBSERVER(p, Usual(), Usual(), "DBFCDX");
        const std::vector<DBSERVER*> listed = DBSERVER::open_servers();
        EXPECT_EQ(std::count(listed.begin(), listed.end(), open), 1);
        // Placement new has no matching delete, so the destructor is called by hand while the
        // storage still exists.
        open->~DBSERVER();
    }
    auto spec = std::make_shared<FILESPEC>(p.substr(0, p.size() - 4)); // without extension
    DBSERVER s(Usual(spec), Usual(), Usual(), "DBFCDX");
    ASSERT_TRUE(s.USED());
    EXPECT_FALSE(s.STATUS());
    EXPECT_EQ(s.RDDNAME(), "DBFCDX");
    EXPECT_EQ(s.FILESPEC()->FILENAME(), "KARTE");
    EXPECT_EQ(s.FCOUNT(), 3);
    EXPECT_EQ(s.FIELDPOS("anzahl"), 2);
    EXPECT_EQ(s.FIELDPOS(Usual(Symbol("KOMMENT"))), 3);
    EXPECT_EQ(s.FIELDPOS("GIBTSNICHT"), 0);
    EXPECT_EQ(s.FIELDSYM(1), Symbol("NAME"));
    Array st = s.DBSTRUCT();
    ASSERT_EQ(st.size(), 3u);
    // Array elements count from 0 but field positions from 1: st[1] describes field 2, ANZAHL.
    EXPECT_EQ((*st[1].array())[0].str(), "ANZAHL");
    EXPECT_EQ((*st[1].array())[1].str(), "N");
    EXPECT_EQ((*st[1].array())[2].num(), 6);
    EXPECT_EQ(s.LASTREC(), 4);
    EXPECT_EQ(RTRIM(s.FIELDGET("name").str()), "N1");
    ASSERT_TRUE(s.FIELDSPEC(2));
    EXPECT_EQ(s.FIELDSPEC(2)->LENGTH(), 6);

    // Shared NIL follows the runtime's exclusive setting.
    s.CLOSE();
    // The setting is read by the open below, which passes NIL for shared. The server s is closed
    // first, since an exclusive open needs the table free.
    runtime().exclusive = true;
    DBSERVER a(p, Usual(), Usual(), "DBFCDX");
    ASSERT_TRUE(a.USED());
    EXPECT_FALSE(a.SHARED());
    dbftest::ErrorLog log;
    DBSERVER b(p, true, false, "DBFCDX");
    EXPECT_FALSE(b.USED());
    EXPECT_TRUE(b.STATUS());
    EXPECT_EQ(log.last_gencode(), 21);
    EXPECT_EQ(log.last_oscode(), 32);
    EXPECT_TRUE(runtime().net_err);
}

TEST(DbServer, ClientsAndNotifications) {
    kvtest::TempDir dir;
    const std::string p = make_table(dir);
    auto s = std::make_shared<DBSERVER>(p, true, false, "DBFCDX");
    auto c = std::make_shared<Recorder>();
    ASSERT_TRUE(s->REGISTERCLIENT(c));
    EXPECT_EQ(s->CLIENTCOUNT(), 1);
    s->GOTOP();
    s->SKIP(1);
    s->GOBOTTOM();
    // Each of the three moves gives a pair: first 2, then the code of the move itself, 5 for
    // GOTOP, 3 for SKIP and 4 for GOBOTTOM.
    EXPECT_EQ(c->codes(), (std::vector<long>{2, 5, 2, 3, 2, 4}));
    c->notices.clear();
    s->RLOCK();
    s->FIELDPUT("NAME", Usual("x"));
    ASSERT_EQ(c->notices.size(), 1u);
    EXPECT_EQ(c->notices[0].first, NOTIFYFIELDCHANGE);
    EXPECT_EQ(c->notices[0].second.symbol(), Symbol("NAME"));
    s->COMMIT();

    // A client that refuses keeps the server where it is.
    c->refuse_moves = true;
    // GOBOTTOM left the server on record 4, so SKIP(-1) has a record to go to and its FALSE comes
    // from the client's refusal.
    long before = s->RECNO();
    EXPECT_FALSE(s->SKIP(-1));
    EXPECT_EQ(s->RECNO(), before);
    c->refuse_moves = false;

    // Suspended: nothing reaches the client; reset clears it at once.
    c->notices.clear();
    s->SUSPENDNOTIFICATION();
    // Suspended twice but reset once: if the reset only took back one level, the APPEND below
    // would go unheard.
    s->SUSPENDNOTIFICATION();
    s->GOTOP();
    EXPECT_TRUE(c->notices.empty());
    s->RESETNOTIFICATION();
    s->APPEND();
    // Just the pair of the APPEND; the GOTOP made while suspended is not delivered later.
    EXPECT_EQ(c->codes(), (std::vector<long>{2, 7}));
    s->COMMIT();

    // The last client leaving closes the server only when closing is allowed.
    EXPECT_TRUE(s->UNREGISTERCLIENT(c, false));
    EXPECT_TRUE(s->USED());
    s->REGISTERCLIENT(c);
    EXPECT_TRUE(s->UNREGISTERCLIENT(c, true));
    EXPECT_FALSE(s->USED());
}

TEST(DbServer, ConcurrencyControl) {
    kvtest::TempDir dir;
    const std::string p = make_table(dir);
    DBSERVER a(p, true, false, "DBFCDX");
    DBSERVER b(p, true, false, "DBFCDX");
    ASSERT_TRUE(a.USED() && b.USED());
    // Default mode: the server locks the record it writes and frees it after the commit.
    a.GOTO(2);
    EXPECT_EQ(a.FIELDPUT("ANZAHL", Usual(77)).num(), 77);
    EXPECT_FALSE(b.RLOCK(2));
    a.COMMIT();
    EXPECT_TRUE(b.RLOCK(2));
    // Without this, b would still hold record 2 and the write meant to fail below would have its
    // lock.
    b.UNLOCK();
    // Mode 0: the caller locks; a write without the lock is refused.
    b.CONCURRENCYCONTROL(CCNONE);
    b.GOTO(2);
    EXPECT_EQ(b.FIELDGET("ANZAHL").num(), 77);
    dbftest::ErrorLog log;
    EXPECT_TRUE(b.FIELDPUT("ANZAHL", Usual(5)).is_nil());
    EXPECT_EQ(log.last_gencode(), EG_UNLOCKED);
    ASSERT_TRUE(b.RLOCK());
    // Seven digits do not fit the width of 6. With the lock now held, the refusal comes from the
    // width, and the 77 read afterwards shows that neither refused write got through.
    EXPECT_EQ(b.FIELDPUT("ANZAHL", Usual(1234567)).is_nil(), true);
    EXPECT_EQ(log.last_gencode(), EG_DATAWIDTH);
    EXPECT_EQ(b.FIELDGET("ANZAHL").num(), 77);
}

TEST(FieldSpecs, StandardValidation) {
    FIELDSPEC n("ANZAHL", "N", 6, 0);
    EXPECT_TRUE(n.PERFORMVALIDATIONS(Usual(123456)));
    EXPECT_FALSE(n.PERFORMVALIDATIONS(Usual(1234567)));
    ASSERT_TRUE(n.STATUS());
    EXPECT_FALSE(n.STATUS()->DESCRIPTION().empty());
    // Text is refused for a numeric field even when it consists of digits.
    EXPECT_FALSE(n.PERFORMVALIDATIONS(Usual("12")));
    FIELDSPEC c("QUADR", "C", 7, 0);
    EXPECT_TRUE(c.PERFORMVALIDATIONS(Usual("4711-12")));
    EXPECT_FALSE(c.PERFORMVALIDATIONS(Usual("4711-123")));
    c.SETREQUIRED(true);
    // Blanks count as empty once a value is required.
    EXPECT_FALSE(c.PERFORMVALIDATIONS(Usual("   ")));
    FIELDSPEC d("GEWICHT", "N", 7, 2);
    d.SETRANGE(Usual(0), Usual(100));
    EXPECT_TRUE(d.PERFORMVALIDATIONS(Usual(99.99)));
    EXPECT_FALSE(d.PERFORMVALIDATIONS(Usual(-1)));
    // NIL passes despite the range, because this field is not required.
    EXPECT_TRUE(d.PERFORMVALIDATIONS(Usual()));
}

TEST(DbFileSpec, ReadsStructureAndRefusesFptUnderNtx) {
    kvtest::TempDir dir;
    const std::string p = make_table(dir);
    {
        dbftest::ErrorLog log;
        DBFILESPEC ntx(p, "DBFNTX");
        EXPECT_FALSE(ntx.VALID());
        EXPECT_FALSE(log.errors.empty()) << "the structure check falls back to DBFCDX on this error";
    }
    DBFILESPEC cdx(p, "DBFCDX");
    ASSERT_TRUE(cdx.VALID());
    EXPECT_EQ(cdx.DBSTRUCT().size(), 3u);
    EXPECT_EQ(cdx.FILENAME(), "KARTE");
    DBFILESPEC neu;
    ASSERT_TRUE(neu.CREATE((dir / "ALT.DBF").string(), Array{Array{"ART", "C", 4, 0}, Array{"KOMMENT", "M", 10, 0}}, "DBFNTX"));
    // Under DBFNTX the memo field gets a DBT file beside the table.
    EXPECT_TRUE(fs::exists(dir / "ALT.DBT"));
    EXPECT_TRUE(DBFILESPEC((dir / "ALT.DBF").string(), "DBFNTX").VALID());
}

TEST(DbServer, MembersByName) {
    kvtest::TempDir dir;
    const std::string p = make_table(dir);
    auto s = std::make_shared<DBSERVER>(p, true, false, "DBFCDX");
    EXPECT_TRUE(s->is_instance_of("DATASERVER"));
    send(*s, "GOBOTTOM");
    // Members that C++ calls as methods are read here by name as values; 4 shows that the GOBOTTOM
    // sent by name moved the server.
    EXPECT_EQ(ivar_get(*s, "RECNO").num(), 4);
    EXPECT_EQ(RTRIM(send(*s, "FIELDGET", {Usual("NAME")}).str()), "N4");
    EXPECT_EQ(ivar_get(*s, "FCOUNT").num(), 3);
    EXPECT_EQ(ivar_get(*s, "RDDNAME").str(), "DBFCDX");
}
