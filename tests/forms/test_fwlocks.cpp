// Field writes and appends under a record lock: the retry question, the
// append question, the error box, and which locks are left afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "data/mydbserver.h"
#include "forms/fwfunctions.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/window.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "support/iofaults.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// Counts the notifications it receives.
class CountingClient : public Object, public DataClient {
public:
    // Keeps the codes in order of arrival and drops the second argument.
    Usual NOTIFY(long code, const Usual&) override {
        codes.push_back(code);
        return Usual(true);
    }
    std::vector<long> codes;
};

// A server whose append is refused.
class RefusingServer : public DBSERVER {
public:
    using DBSERVER::DBSERVER;
    // Refuses without calling the base class, so the record count stays as it was.
    bool APPEND(bool) override { return false; }
};

class FwLocks : public ::testing::Test {
protected:
    void SetUp() override {
        runtime().exclusive = false;
        runtime().deleted_hidden = true;
        table = (tmp / "T.DBF").string();
        // With a single field, position 1 and "NAME" reach the same column. Its width of 10 is why
        // "Neu" reads back from the file with seven trailing blanks.
        ASSERT_TRUE(DBCREATE(table, Array{Usual(Array{"NAME", "C", 10, 0})}, "DBFCDX"));
        {
            // The inner scope destroys this handle before a test opens its own. It leaves records
            // 1 to 6, so the next plain append gets number 7.
            DBSERVER s(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
            for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
                s.APPEND();
                s.FIELDPUT(Usual(1), Usual(name));
                s.COMMIT();
            }
            s.UNLOCK();
        }
        boxlog = tmp / "boxes.log";
        // The log lies in the fixture's own temporary directory, so each test starts without one.
        // The answers are cleared here and set by the tests that expect a question.
        setenv("KORVAN_BOXLOG", boxlog.c_str(), 1);
        unsetenv("KORVAN_BOXANSWER");
        set_beep_hook([this](unsigned) { ++beeps; });
        set_error_handler([this](const ErrorPtr& e) {
            errors.push_back(e);
            return Usual(false);
        });
    }
    // The beep and error hooks capture this fixture, so they must be taken out before it is
    // destroyed. The environment variables would otherwise carry over into the next test.
    void TearDown() override {
        set_box_answerer(nullptr);
        set_beep_hook(nullptr);
        set_error_handler(nullptr);
        unsetenv("KORVAN_BOXLOG");
        unsetenv("KORVAN_BOXANSWER");
    }
    std::shared_ptr<DBSERVER> open() {
        return std::make_shared<DBSERVER>(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
    }
    // Reads through a new handle, so the result is what reached the file and not what the handle
    // under test still holds in memory. The text comes back padded to the field width.
    std::string name_of(long recno) {
        auto s = open();
        s->GOTO(recno);
        return s->FIELDGET(Usual(1)).str();
    }
    // A log that was never created counts as empty, so comparing with "" asserts that no box was
    // logged.
    std::string log() const { return std::filesystem::exists(boxlog) ? kvtest::read_file(boxlog) : std::string(); }

    kvtest::TempDir tmp;
    std::string table;
    std::filesystem::path boxlog;
    int beeps = 0;
    std::vector<ErrorPtr> errors;
};

const std::string kRetryLine = "Sperrfehler\tSperren nochmal versuchen?\t36\n";

TEST_F(FwLocks, WriteUnderAHeldLockAsksAgainAndWritesNothing) {
    // Two handles in one process compete for the lock just as two users would, so no second
    // process is needed here.
    auto holder = open();
    ASSERT_TRUE(holder->RLOCK(Usual(2)));
    auto s = open();
    s->GOTO(2);
    setenv("KORVAN_BOXANSWER", "6,7", 1);   // Yes (try again), then No
    // A refused lock is answered with logical FALSE in place of the value; a successful write
    // returns the value as passed in, without padding.
    EXPECT_EQ(FIELDPUTLOCKED(*s, Usual("NAME"), Usual("Neu")), Usual(false));
    EXPECT_EQ(log(), kRetryLine + kRetryLine);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(s->RECNO(), 2);
    EXPECT_FALSE(ISRECORDLOCKED(*s));
    holder->UNLOCK();
    EXPECT_EQ(name_of(2), "B         ");
}

TEST_F(FwLocks, WriteTakesAndReleasesItsOwnLock) {
    auto s = open();
    s->GOTO(2);
    EXPECT_EQ(FIELDPUTLOCKED(*s, Usual("NAME"), Usual("Neu")), Usual("Neu"));
    EXPECT_FALSE(ISRECORDLOCKED(*s));
    EXPECT_EQ(log(), "");
    EXPECT_EQ(name_of(2), "Neu       ");
    // Released: another handle can lock it.
    EXPECT_TRUE(open()->RLOCK(Usual(2)));
}

// A write that fails on the disk, of an existing record and of an appended
// one: FALSE, the file as it was, no lock left; the write done again goes in.
TEST_F(FwLocks, AFailedCommitAnswersFalseAndLeavesTheFileAsItWas) {
    for (const bool at_end : {false, true}) {
        SCOPED_TRACE(at_end ? "at end" : "record 2");
        auto s = open();
        if (at_end) {
            s->GOBOTTOM();
            s->SKIP(1);
        } else {
            s->GOTO(2);
        }
        // The whole file is compared, so a changed header or a half-written record would show up
        // as well as a changed field.
        const std::string before = kvtest::read_file(table);
        {
            // Fails the first write to the table. The fault ends with this block, so the repeated
            // write below meets a working disk; hit guards against a pass in which no write was
            // tried.
            kvtest::IoFaultAt fault(xbase::IoCall::write, 1, "T.DBF");
            EXPECT_EQ(FIELDPUTLOCKED(*s, Usual("NAME"), Usual("Neu")), Usual(false));
            EXPECT_TRUE(fault.hit);
        }
        EXPECT_TRUE(kvtest::read_file(table) == before);
        EXPECT_FALSE(ISRECORDLOCKED(*s));
        // At the end of file there is no record to try a lock on, since the failed append must
        // leave none behind.
        if (!at_end) {
            EXPECT_TRUE(open()->RLOCK(Usual(2)));
        }
        // Without the fault the same write goes in, once.
        EXPECT_EQ(FIELDPUTLOCKED(*s, Usual("NAME"), Usual("Neu")), Usual("Neu"));
        // The first pass changes record 2 and the count stays 6; the second appends record 7. Had
        // the failed append left a record behind, the repeated one would have landed on 8.
        EXPECT_EQ(name_of(at_end ? 7 : 2), "Neu       ");
        EXPECT_EQ(open()->LASTREC(), at_end ? 7 : 6);
    }
}

// Several fields under one lock and one commit: the answer says whether
// they were stored. A failed commit leaves the file and the record's values
// as they were, and the clients that took the new values are told of each
// field again; at end of file one new record takes them all.
TEST_F(FwLocks, SeveralFieldsAreStoredTogetherAndAFailedCommitIsAnswered) {
    const std::string two = (tmp / "TWO.DBF").string();
    ASSERT_TRUE(DBCREATE(two, Array{Usual(Array{"NAME", "C", 10, 0}), Usual(Array{"CODE", "C", 4, 0})}, "DBFCDX"));
    auto s = std::make_shared<DBSERVER>(Usual(two), Usual(true), Usual(false), Usual("DBFCDX"));
    for (const char* name : {"A", "B"}) {
        s->APPEND();
        s->FIELDPUT(Usual("NAME"), Usual(name));
        s->COMMIT();
    }
    s->UNLOCK();
    auto client = std::make_shared<CountingClient>();
    s->REGISTERCLIENT(client);
    // One field is addressed by name and the other by position, so both ways are covered; position
    // 2 is CODE.
    const std::vector<std::pair<Usual, Usual>> values = {{Usual("NAME"), Usual("Neu")}, {Usual(2), Usual("XY")}};
    // Counts field changes only, so other notifications do not disturb the totals. Two fields put
    // and then restored make 4; a clean store makes 2.
    const auto changes = [&] {
        return std::count(client->codes.begin(), client->codes.end(), long(NOTIFYFIELDCHANGE));
    };
    s->GOTO(2);
    const std::string before = kvtest::read_file(two);
    {
        kvtest::IoFaultAt fault(xbase::IoCall::write, 1, "TWO.DBF");
        EXPECT_FALSE(fields_put_locked(*s, values));
        EXPECT_TRUE(fault.hit);
    }
    EXPECT_TRUE(kvtest::read_file(two) == before);
    EXPECT_EQ(s->FIELDGET(Usual("NAME")), Usual("B         "));
    EXPECT_EQ(s->FIELDGET(Usual("CODE")), Usual("    "));
    // Each field when it was put, and again after the failed commit.
    EXPECT_EQ(changes(), 4);
    EXPECT_FALSE(ISRECORDLOCKED(*s));
    // Starts the count afresh; otherwise the four notifications of the failed attempt would be
    // included.
    client->codes.clear();
    EXPECT_TRUE(fields_put_locked(*s, values));
    EXPECT_EQ(changes(), 2);
    EXPECT_FALSE(ISRECORDLOCKED(*s));
    s->GOBOTTOM();
    s->SKIP(1);
    EXPECT_TRUE(fields_put_locked(*s, {{Usual("NAME"), Usual("Dritter")}, {Usual("CODE"), Usual("Z")}}));
    s->UNREGISTERCLIENT(client);
    s->CLOSE();
    // Opened after the writer was closed, so the values checked come from the file. Three records
    // mean that the two fields written at the end of file shared one append.
    DBSERVER check(Usual(two), Usual(true), Usual(false), Usual("DBFCDX"));
    EXPECT_EQ(check.LASTREC(), 3);
    check.GOTO(2);
    EXPECT_EQ(check.FIELDGET(Usual("NAME")), Usual("Neu       "));
    EXPECT_EQ(check.FIELDGET(Usual("CODE")), Usual("XY  "));
    check.GOTO(3);
    EXPECT_EQ(check.FIELDGET(Usual("NAME")), Usual("Dritter   "));
    EXPECT_EQ(check.FIELDGET(Usual("CODE")), Usual("Z   "));
}

TEST_F(FwLocks, ALockTheCallerHeldStays) {
    auto s = open();
    s->GOTO(3);
    // Without an argument the lock goes to the current record, here 3.
    ASSERT_TRUE(s->RLOCK());
    EXPECT_TRUE(ISRECORDLOCKED(*s));
    EXPECT_EQ(FIELDPUTLOCKED(*s, Usual(1), Usual("Neu")), Usual("Neu"));
    EXPECT_TRUE(ISRECORDLOCKED(*s));
    EXPECT_EQ(name_of(3), "Neu       ");   // committed
    // Another handle is still refused, so the lock is held in the file and not merely remembered
    // by the first handle.
    EXPECT_FALSE(open()->RLOCK(Usual(3)));
}

TEST_F(FwLocks, WriteAtEndOfFileAppendsAndReleasesTheNewRecord) {
    auto s = open();
    s->GOBOTTOM();
    s->SKIP(1);
    ASSERT_TRUE(s->EOF_());
    EXPECT_EQ(FIELDPUTLOCKED(*s, Usual("NAME"), Usual("Neu")), Usual("Neu"));
    // The server is left standing on the record it appended, one past the six from the setup.
    EXPECT_EQ(s->RECNO(), 7);
    EXPECT_FALSE(ISRECORDLOCKED(*s));
    EXPECT_EQ(name_of(7), "Neu       ");
    EXPECT_TRUE(open()->RLOCK(Usual(7)));
}

TEST_F(FwLocks, AppendAfterAnotherUsersAppendReleasesTheRecordWritten) {
    // Locks only where asked, so nothing but FIELDPUTLOCKED releases the new record.
    auto s = open();
    s->CONCURRENCYCONTROL(CCNONE);
    s->GOBOTTOM();
    s->SKIP(1);   // stands on the end of file, number 7
    {
        auto other = open();
        ASSERT_TRUE(other->APPEND());
        other->FIELDPUT(Usual(1), Usual("Fremd"));
        other->COMMIT();
        other->UNLOCK();
    }
    // The other handle has taken 7, so this append lands on 8. Releasing by the number seen before
    // the append would unlock 7 and leave 8 locked.
    EXPECT_EQ(FIELDPUTLOCKED(*s, Usual("NAME"), Usual("Neu")), Usual("Neu"));
    EXPECT_EQ(s->RECNO(), 8);
    EXPECT_FALSE(ISRECORDLOCKED(*s));
    EXPECT_TRUE(open()->RLOCK(Usual(8)));
    EXPECT_EQ(name_of(7), "Fremd     ");
    EXPECT_EQ(name_of(8), "Neu       ");
}

TEST_F(FwLocks, BufferedServerReusesADeletedRecordAndLeavesNoLock) {
    {
        auto d = open();
        d->GOTO(6);
        d->RLOCK();
        d->DELETE_();
        d->COMMIT();
        d->UNLOCK();
    }
    auto s = std::make_shared<MYDBSERVER>();
    s->INIT(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
    s->GOBOTTOM();
    s->SKIP(1);
    ASSERT_TRUE(s->EOF_());
    EXPECT_EQ(FIELDPUTLOCKED(*s, Usual("NAME"), Usual("Neu")), Usual("Neu"));
    // The deleted record 6 is filled again instead of a seventh being added, so the count stays at
    // 6.
    EXPECT_EQ(s->RECNO(), 6);
    EXPECT_EQ(s->LASTREC(), 6);
    EXPECT_FALSE(ISRECORDLOCKED(*s));
    EXPECT_TRUE(open()->RLOCK(Usual(6)));
    EXPECT_EQ(name_of(6), "Neu       ");
}

TEST_F(FwLocks, RetryWithoutQuestionWaitsForTheLock) {
    auto holder = open();
    ASSERT_TRUE(holder->RLOCK(Usual(4)));
    int boxes = 0;
    set_box_answerer([&](const BoxRequest& r) {
        EXPECT_EQ(r.style, 32u);
        // The first box leaves the lock in place, so the next attempt fails too; the second box
        // frees it and the attempt after that succeeds. This gives exactly two boxes.
        if (++boxes == 2) holder->UNLOCK();
        return default_reply(r.style);
    });
    auto s = open();
    s->GOTO(4);
    EXPECT_TRUE(LOCKRECORDWITHRETRY(*s, false, false));
    EXPECT_EQ(boxes, 2);
    // Unlike FIELDPUTLOCKED, this function hands the lock over to the caller, who has to release
    // it.
    EXPECT_TRUE(ISRECORDLOCKED(*s));
}

TEST_F(FwLocks, RefusedLockWithBreakLeavesTheGuardedScope) {
    auto holder = open();
    ASSERT_TRUE(holder->RLOCK(Usual(4)));
    auto s = open();
    s->GOTO(4);
    // One refusal for each of the two calls below, the guarded one and the plain one.
    setenv("KORVAN_BOXANSWER", "7,7", 1);
    bool after = false;
    // guarded answers FALSE because the refusal leaves the lambda early; the assignment after the
    // call is never reached.
    EXPECT_FALSE(guarded([&] {
        LOCKRECORDWITHRETRY(*s, true, true);
        after = true;
    }));
    EXPECT_FALSE(after);
    // Without a guarded scope the caller gets FALSE.
    EXPECT_FALSE(LOCKRECORDWITHRETRY(*s, true, true));
}

TEST_F(FwLocks, AppendQuestionAnsweredNoAppendsNothing) {
    auto s = open();
    s->GOTO(1);
    setenv("KORVAN_BOXANSWER", "7", 1);
    EXPECT_FALSE(APPENDRECORDLOCKED(*s, true));
    EXPECT_EQ(log(), "Neuer Satz\tNeuen Satz anlegen?\t36\n");
    EXPECT_EQ(s->LASTREC(), 6);
    // Declining leaves the server on the record where it stood, not at the end of file.
    EXPECT_EQ(s->RECNO(), 1);

    setenv("KORVAN_BOXANSWER", "6", 1);
    EXPECT_TRUE(APPENDRECORDLOCKED(*s, true));
    EXPECT_EQ(s->RECNO(), 7);
    // The new record stays locked for the caller to fill, whereas FIELDPUTLOCKED releases the one
    // it appends.
    EXPECT_TRUE(ISRECORDLOCKED(*s));
}

TEST_F(FwLocks, FailedAppendShowsTheErrorBoxAndStillNotifiesTheClients) {
    auto s = std::make_shared<RefusingServer>(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
    s->GOTO(2);
    auto client = std::make_shared<CountingClient>();
    s->REGISTERCLIENT(client);
    // The question is switched off, so the only line in the log is the error box. Its title is
    // empty, hence the leading tab.
    EXPECT_FALSE(APPENDRECORDLOCKED(*s, false));
    EXPECT_EQ(log(), "\tKann neuen Satz nicht anlegen! Abbruch!\t16\n");
    EXPECT_EQ(beeps, 1);
    // Searches for the code instead of comparing the whole list, as moving or appending may send
    // other notifications too.
    EXPECT_NE(std::find(client->codes.begin(), client->codes.end(), long(NOTIFYRECORDCHANGE)), client->codes.end());
    // FIELDPUTLOCKED at the end of such a server writes nothing.
    s->GOBOTTOM();
    s->SKIP(1);
    EXPECT_EQ(FIELDPUTLOCKED(*s, Usual(1), Usual("Neu")), Usual(false));
    EXPECT_EQ(s->LASTREC(), 6);
}

// The command-line write: another process holds the record.
TEST_F(FwLocks, KvtoolFieldPutAgainstAnotherProcess) {
    const std::string tool = KV_KVTOOL;
    const std::string log_file = (tmp / "kv.log").string();
    auto holder = open();
    ASSERT_TRUE(holder->RLOCK(Usual(2)));
    // Placed before the command, these settings apply to the child process only and replace the
    // log path it would inherit from the fixture.
    const std::string env = "KORVAN_BOXLOG=" + log_file + " KORVAN_BOXANSWER=6,7 ";
    // The output begins with the answer and the record number: FALSE for the refused write, still
    // on record 2.
    EXPECT_EQ(kvtest::run(env + tool + " fieldput " + table + " 2 NAME Neu").out, "FALSE 2 FALSE\n");
    EXPECT_EQ(kvtest::read_file(log_file), kRetryLine + kRetryLine);
    holder->UNLOCK();
    EXPECT_EQ(name_of(2), "B         ");

    // The old log has to go first, because its absence after the next run is the proof that no box
    // appeared, even though answers were still supplied.
    std::filesystem::remove(log_file);
    EXPECT_EQ(kvtest::run(env + tool + " fieldput " + table + " 2 NAME Neu").out, "\"Neu\" 2 FALSE\n");
    EXPECT_FALSE(std::filesystem::exists(log_file));
    EXPECT_EQ(kvtest::run(tool + " fieldput " + table + " eof NAME Neu").out, "\"Neu\" 7 FALSE\n");
    const std::string dump = kvtest::run(tool + " dbf dump " + table).out;
    EXPECT_NE(dump.find("2   \"Neu       \"\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("7   \"Neu       \"\n"), std::string::npos) << dump;
    // No record is deleted here, so the buffered server has nothing to reuse and appends number 8.
    EXPECT_EQ(kvtest::run(tool + " fieldput " + table + " eof NAME Puf --buffered").out, "\"Puf\" 8 FALSE\n");
}

} // namespace
