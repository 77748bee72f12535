// The buffered server: pending append, reuse of deleted records, explicit
// locks with the retry question, blank-then-delete, snapshot and undo.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/gui/messagebox.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbftable.h"
#include "test_mydbserver_fixture.h"

namespace kvtest {
namespace {

using kv::Usual;

// The records as "kvtool dbf dump --deleted" shows them.
std::vector<std::string> dump(const fs::path& table) {
    std::vector<std::string> lines;
    std::string out = kvtool("dbf dump '" + table.string() + "' --deleted");
    for (size_t p = 0; p < out.size();) {
        size_t e = out.find('\n', p);
        // A last line without a line end is kept as well.
        if (e == std::string::npos) e = out.size();
        lines.push_back(out.substr(p, e - p));
        p = e + 1;
    }
    return lines;
}

// A missing file reads as an empty string, so a comparison of before and after also works for a
// file that does not exist yet.
std::string bytes_of(const fs::path& p) { return fs::exists(p) ? read_file(p) : std::string(); }

// Another handle on the same table (locks conflict as between processes).
struct OtherHandle {
    kv::xbase::DbfTable t;
    explicit OtherHandle(const fs::path& p) { EXPECT_TRUE(t.open(p)); }
};

using MyDbServerTest = DataDirTest;

TEST_F(MyDbServerTest, CommitReusesTheDeletedRecordAtTheBottomOfGeloes) {
    auto s = filled({"A1", "A2", "A3"});
    ASSERT_TRUE(s->GOTO(2));
    ASSERT_TRUE(s->DELETE_());
    ASSERT_TRUE(s->APPEND());
    s->FIELDPUT(Usual("ART"), Usual("AAAA"));
    // The order is chosen after the buffer is filled and before COMMIT. With GELOES active, COMMIT
    // finds deleted record 2 at the bottom and writes the new data there, so the table keeps three
    // records.
    ASSERT_TRUE(s->SETORDER(Usual("GELOES")));
    ASSERT_TRUE(s->COMMIT());
    EXPECT_EQ(s->RECNO(), 2);
    s->CLOSE();
    auto lines = dump(table());
    ASSERT_EQ(lines.size(), 3u);
    // rfind with position 0 tests for a prefix: the line has to start with the record number
    // followed by the first field.
    EXPECT_EQ(lines[1].rfind("2   \"AAAA\"", 0), 0u) << lines[1];
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MyDbServerTest, CommitAppendsWhenNoRecordIsDeleted) {
    auto s = filled({"A1", "A2", "A3"});
    ASSERT_TRUE(s->APPEND());
    s->FIELDPUT(Usual("ART"), Usual("AAAA"));
    ASSERT_TRUE(s->SETORDER(Usual("GELOES")));
    ASSERT_TRUE(s->COMMIT());
    EXPECT_EQ(s->RECNO(), 4);
    EXPECT_EQ(s->LASTREC(), 4);
    // The engine's append hands the record over locked; COMMIT releases it, no stray record.
    EXPECT_TRUE(s->table().locked_records().empty());
    OtherHandle other(table());
    EXPECT_EQ(other.t.record_count(), 4u);
    // This lock would be refused if the first server still held record 4 after its COMMIT.
    EXPECT_TRUE(other.t.lock_record(4));
    s->CLOSE();
    auto lines = dump(table());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].rfind("4   \"AAAA\"", 0), 0u) << lines[3];
}

TEST_F(MyDbServerTest, FirstSaveIntoAnEmptyTableAppendsRecordOne) {
    auto s = LabServer::open(dir);
    s->INDEXSERVER();
    ASSERT_TRUE(s->APPEND());
    s->FIELDPUT(Usual("ART"), Usual("ERST"));
    // With no records there is no bottom record to reuse, so COMMIT has to append under GELOES as
    // well.
    s->SETORDER(Usual("GELOES"));
    ASSERT_TRUE(s->COMMIT());
    EXPECT_EQ(s->RECNO(), 1);
    EXPECT_EQ(s->LASTREC(), 1);
    EXPECT_EQ(s->FIELDGET(Usual("ART")).str(), "ERST");
}

TEST_F(MyDbServerTest, DeleteBlanksEveryFieldThenMarksTheRecord) {
    auto s = filled({"A1", "A2"});
    s->GOTO(1);
    ASSERT_TRUE(s->RECORDLOCK());
    // Date, logical and memo fields are filled first, so the blanking has something to clear in
    // each of these types.
    s->FIELDPUT(Usual("DATUM"), Usual(kv::Date::from_ymd(2001, 5, 1)));
    s->FIELDPUT(Usual("FLAG"), Usual(true));
    s->FIELDPUT(Usual("KOMMENT"), Usual("Notiz"));
    ASSERT_TRUE(s->COMMIT());
    ASSERT_TRUE(s->DELETE_());
    // DELETE_() takes the record lock itself and has to give it back on its own.
    EXPECT_TRUE(s->table().locked_records().empty());
    s->CLOSE();
    kv::runtime().deleted_hidden = false;
    OtherHandle other(table());
    ASSERT_TRUE(other.t.go_to(1));
    EXPECT_TRUE(other.t.deleted());
    // The loop covers the memo field too. Record 2 is looked at afterwards to show that the
    // neighbour was left alone.
    for (int i = 0; i < other.t.field_count(); ++i) EXPECT_TRUE(other.t.get(i).empty()) << "field " << i + 1;
    ASSERT_TRUE(other.t.go_to(2));
    EXPECT_FALSE(other.t.deleted());
}

TEST_F(MyDbServerTest, DeleteDuringAPendingAppendChangesNoByte) {
    auto s = filled({"A1", "A2"});
    s->GOTO(2);
    // Table and index bytes are joined into one string, so a single comparison covers both files.
    const std::string before = bytes_of(table()) + bytes_of(cdx());
    ASSERT_TRUE(s->APPEND());
    s->FIELDPUT(Usual("ART"), Usual("NEU"));
    // With an append pending there is no record to delete: the call drops the buffer, reports
    // success and returns to record 2, where the server stood before APPEND.
    EXPECT_TRUE(s->DELETE_());
    EXPECT_FALSE(s->ISPENDINGAPPEND());
    EXPECT_EQ(s->RECNO(), 2);
    EXPECT_EQ(bytes_of(table()) + bytes_of(cdx()), before);
}

TEST_F(MyDbServerTest, RefusedDeleteDropsTheBlanksAndReleasesTheLock) {
    auto s = filled({"A1", "A2"});
    s->GOTO(1);
    const std::string before = bytes_of(table());
    s->refuse_delete = true;
    EXPECT_FALSE(s->DELETE_());
    // The old value is back, padded to the field width of 4, so the blanks written before the
    // refusal are gone.
    EXPECT_EQ(s->FIELDGET(Usual("ART")).str(), "A1  ");
    EXPECT_TRUE(s->table().locked_records().empty());
    // Leaving a record makes the engine write what is still in its buffer. Moving to record 2
    // before comparing therefore brings out blanks that were merely hidden.
    s->GOTO(2);
    EXPECT_EQ(bytes_of(table()), before);
}

TEST_F(MyDbServerTest, DeleteAtTheEndOfFileDoesNothing) {
    auto s = filled({"A1"});
    s->GOBOTTOM();
    // One step past the last record is what sets the end-of-file state.
    s->SKIP(1);
    ASSERT_TRUE(s->EOF_());
    const std::string before = bytes_of(table());
    EXPECT_FALSE(s->DELETE_());
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(bytes_of(table()), before);
}

TEST_F(MyDbServerTest, UndoAllRestoresOnlyTheRecordOfTheSnapshot) {
    struct Case {
        const char* name;
        bool snapshot_of_other_record;
    };
    for (const Case& c : {Case{"snapshot of record 1, undo on record 2", true}, Case{"no snapshot at all", false}}) {
        SCOPED_TRACE(c.name);
        auto s = filled({"A1", "A2"});
        if (c.snapshot_of_other_record) {
            s->GOTO(1);
            // Takes the snapshot while record 1 is current. The undo on record 2 must not use it,
            // or "A1" would end up in record 2.
            s->EDITREC();
        }
        s->GOTO(2);
        ASSERT_TRUE(s->RECORDLOCK());
        s->FIELDPUT(Usual("ART"), Usual("ZZZZ"));
        s->UNDOALL();
        EXPECT_EQ(s->FIELDGET(Usual("ART")).str(), "A2  ");
        EXPECT_EQ(s->FIELDGET(Usual("ANZAHL")).num(), 3);
        s->RECORDUNLOCK();
        s->CLOSE();
        auto lines = dump(table());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("1   \"A1  \"", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1].rfind("2   \"A2  \"", 0), 0u) << lines[1];
        // Each round fills a fresh table in the same directory, so the table, index and memo files
        // of this round have to go.
        fs::remove(table());
        fs::remove(cdx());
        fs::remove(tmp.path() / "DATEN" / "LABCDEAV.FPT");
    }
}

// An undone change leaves the record's bytes as they were: a blank number
// stays blank, the memo field points at its old text, and a change a move
// or a write of the engine already put into the file is taken out again,
// indexes included, wherever the record pointer stands by then. A saved
// change is no longer undone.
TEST_F(MyDbServerTest, UndoAllLeavesTheRecordsStoredBytes) {
    enum class Before { Nothing, EngineCommit, MoveAway, Save };
    struct Case {
        const char* name;
        Before written;
    };
    for (const Case& c : {Case{"nothing written before the undo", Before::Nothing},
                          Case{"written by the engine's commit", Before::EngineCommit},
                          Case{"written by a move to another record", Before::MoveAway},
                          Case{"saved", Before::Save}}) {
        SCOPED_TRACE(c.name);
        auto s = filled({"A1", "A2"});
        // Record 1: a blank count and a memo text.
        s->GOTO(1);
        ASSERT_TRUE(s->RECORDLOCK());
        // Field index 2 counts from zero and means ANZAHL, 6 wide. Blanks are stored directly
        // because a blank number reads as 0; an undo that wrote the value back would store a 0 and
        // change the bytes.
        ASSERT_TRUE(s->table().put_stored(2, std::string(6, ' ')));
        s->FIELDPUT(Usual("KOMMENT"), Usual("alter Text"));
        ASSERT_TRUE(s->COMMIT());
        // The reference bytes are taken after the COMMIT, so they include the blank number and the
        // memo text just stored.
        const std::string dbf = bytes_of(table()), fpt = bytes_of(tmp.path() / "DATEN" / "LABCDEAV.FPT"),
                          index = bytes_of(cdx());

        ASSERT_TRUE(s->RECORDLOCK());
        s->EDITREC();
        s->FIELDPUT(Usual("ART"), Usual("ZZZZ"));
        // Writes 0 over the blank: the value reads the same, but the stored bytes differ. This
        // catches an undo that compares values instead of bytes.
        s->FIELDPUT(Usual("ANZAHL"), Usual(0));
        s->FIELDPUT(Usual("KOMMENT"), Usual("neuer Text"));
        // The qualified name bypasses the buffered server's own COMMIT. The engine writes the
        // record, but the change does not count as saved, so the undo must still take it back.
        if (c.written == Before::EngineCommit) { ASSERT_TRUE(s->kv::DBSERVER::COMMIT()); }
        if (c.written == Before::MoveAway) { ASSERT_TRUE(s->GOTO(2)); }
        if (c.written == Before::Save) { ASSERT_TRUE(s->COMMIT()); }
        s->UNDOALL();
        // Unlocks by number, because after the MoveAway case the server stands on record 2 while
        // the lock is on record 1.
        s->RECORDUNLOCK(Usual(1L));
        EXPECT_EQ(s->RECNO(), c.written == Before::MoveAway ? 2 : 1);
        s->CLOSE();

        if (c.written == Before::Save) {
            EXPECT_NE(bytes_of(table()), dbf);
            OtherHandle other(table());
            other.t.go_to(1);
            EXPECT_EQ(other.t.get(0).str(), "ZZZZ");
        } else {
            EXPECT_EQ(bytes_of(table()), dbf);
            // Memo and index files are compared byte by byte in this case alone. Where the engine
            // has already written, the check goes by content: the reopened table must find A1,
            // must not find ZZZZ, and must show the old memo text.
            if (c.written == Before::Nothing) {
                EXPECT_EQ(bytes_of(tmp.path() / "DATEN" / "LABCDEAV.FPT"), fpt);
                EXPECT_EQ(bytes_of(cdx()), index);
            }
            auto again = LabServer::open(dir);
            ASSERT_TRUE(again->SETORDER(Usual("ART")));
            EXPECT_FALSE(again->SEEK(Usual("ZZZZ")) && again->FOUND());
            ASSERT_TRUE(again->SEEK(Usual("A1")) && again->FOUND());
            EXPECT_EQ(again->RECNO(), 1);
            EXPECT_EQ(again->FIELDGET(Usual("KOMMENT")).str(), "alter Text");
            again->CLOSE();
        }
        EXPECT_TRUE(errors.empty());
        fs::remove(table());
        fs::remove(cdx());
        fs::remove(tmp.path() / "DATEN" / "LABCDEAV.FPT");
    }
}

// A snapshot serves one undo of one change: once the change is undone or
// anything is saved, an undo called later by name (with no snapshot of its
// own) never puts the old record back over what was written since.
TEST_F(MyDbServerTest, UndoAfterAnUndoOrASaveLeavesWhatWasWrittenSince) {
    struct Case {
        const char* name;
        // Receives the server on record 1, locked and with a snapshot taken, and ends that change
        // in its own way. A failed ASSERT inside leaves just this function, not the test.
        std::function<void(LabServer&)> ends_the_change;
    };
    const Case cases[] = {
        {"the change undone",
         [](LabServer& s) {
             s.FIELDPUT(Usual("ART"), Usual("ZZZZ"));
             s.UNDOALL();
             s.RECORDUNLOCK();
         }},
        {"another record saved",
         [](LabServer& s) {
             // Record 1 is given up unchanged, so its snapshot is still unused when the other
             // record is saved.
             s.RECORDUNLOCK();
             ASSERT_TRUE(s.GOTO(2) && s.RECORDLOCK());
             s.FIELDPUT(Usual("ART"), Usual("B2"));
             ASSERT_TRUE(s.COMMIT());
         }},
        {"a new record saved",
         [](LabServer& s) {
             s.RECORDUNLOCK();
             ASSERT_TRUE(s.APPEND());
             s.FIELDPUT(Usual("ART"), Usual("A3"));
             ASSERT_TRUE(s.COMMIT());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = filled({"A1", "A2"});
        s->GOTO(1);
        ASSERT_TRUE(s->RECORDLOCK());
        s->EDITREC();
        c.ends_the_change(*s);
        // Record 1 changed later and written by the engine, with no snapshot taken.
        ASSERT_TRUE(s->GOTO(1) && s->RECORDLOCK());
        s->FIELDPUT(Usual("ART"), Usual("NEU1"));
        // The engine's COMMIT is called directly, so this write does not itself end a snapshot.
        // One left over from EDITREC would still be there for the UNDOALL below.
        ASSERT_TRUE(s->kv::DBSERVER::COMMIT());
        const std::string written = bytes_of(table());
        // A leftover snapshot would put "A1" back over "NEU1" here, and the byte comparison would
        // show it.
        kv::send(*s, "UNDOALL");
        s->RECORDUNLOCK();
        s->CLOSE();
        EXPECT_EQ(bytes_of(table()), written);
        OtherHandle other(table());
        ASSERT_TRUE(other.t.go_to(1));
        EXPECT_EQ(other.t.get(0).str(), "NEU1");
        EXPECT_TRUE(errors.empty());
        // The second handle is closed before the files are removed for the next round.
        other.t.close();
        fs::remove(table());
        fs::remove(cdx());
        fs::remove(tmp.path() / "DATEN" / "LABCDEAV.FPT");
    }
}

// Records the notices a window would get.
class Listener : public kv::Object, public kv::DataClient {
public:
    // The class name is the one difference between the two listeners. Together with TESTBROWSER
    // being defined under DATABROWSER, it lets the server tell a browser from a plain window.
    const char* class_name() const override { return browser ? "TESTBROWSER" : "TESTCLIENT"; }
    kv::Usual NOTIFY(long code, const kv::Usual& d) override {
        codes.push_back(code);
        // The notice data is read as a symbol just for field changes; for other codes no
        // assumption is made about it.
        if (code == kv::NOTIFYFIELDCHANGE) fields.push_back(d.symbol().name());
        return kv::Usual(true);
    }
    bool browser = false;
    std::vector<long> codes;
    std::vector<std::string> fields;
};

TEST_F(MyDbServerTest, PendingAppendLivesInTheBuffer) {
    kv::define_class("TESTBROWSER", "DATABROWSER");
    auto s = filled({"A1", "A2"});
    auto window = std::make_shared<Listener>();
    auto browser = std::make_shared<Listener>();
    browser->browser = true;
    s->REGISTERCLIENT(window);
    s->REGISTERCLIENT(browser);
    s->GOTO(1);
    // Clears the notices from registering and from GOTO(1), so the lists compared below hold what
    // APPEND sent.
    window->codes.clear();
    browser->codes.clear();

    ASSERT_TRUE(s->APPEND());
    EXPECT_TRUE(s->ISPENDINGAPPEND());
    EXPECT_TRUE(s->EOF_());
    EXPECT_EQ(window->codes, (std::vector<long>{kv::NOTIFYINTENTTOMOVE, kv::NOTIFYRECORDCHANGE}));
    // A browser hears of the intended move but gets no record change for a pending append, since
    // that record is not in the table yet.
    EXPECT_EQ(browser->codes, (std::vector<long>{kv::NOTIFYINTENTTOMOVE}));

    window->codes.clear();
    EXPECT_EQ(s->FIELDPUT(Usual("ortsname"), Usual("Neuort")).str(), "Neuort");
    // The field was written as "ortsname", but the notice carries the name in capitals.
    EXPECT_EQ(window->fields, (std::vector<std::string>{"ORTSNAME"}));
    EXPECT_EQ(s->FIELDGET(Usual("ORTSNAME")).str(), "Neuort");
    // An unknown field gives NIL for writing and reading, and the check on errors at the end shows
    // that no error is raised.
    EXPECT_TRUE(s->FIELDPUT(Usual("NOSUCH"), Usual("x")).is_nil());
    EXPECT_TRUE(s->FIELDGET(Usual("NOSUCH")).is_nil());
    // The record pointer may move; the buffer still answers.
    s->GOTO(2);
    // Field numbers count from 1 here and array elements from 0, so field 2 and all[1] are both
    // ORTSNAME.
    EXPECT_EQ(s->FIELDGET(Usual(2)).str(), "Neuort");
    kv::Array all = kv::GETALLFIELDS(*s);
    ASSERT_EQ(all.size(), 6u);
    // Fields not yet filled answer with an empty value of their own type. Text comes without
    // padding, unlike a stored "A1  ".
    EXPECT_EQ(all[0].str(), "");
    EXPECT_EQ(all[1].str(), "Neuort");
    EXPECT_EQ(all[2].num(), 0);
    EXPECT_TRUE(all[3].is_date() && all[3].date().empty());
    EXPECT_TRUE(all[4].is_logic() && !all[4].logic());
    // Member names read the buffer as well.
    EXPECT_EQ(kv::ivar_get(*s, "ORTSNAME").str(), "Neuort");

    // During an append an undo empties the buffer but leaves the append pending; CANCEL is what
    // ends it. The second CANCEL finds nothing pending and returns false.
    s->UNDOALL();
    EXPECT_TRUE(s->ISPENDINGAPPEND());
    EXPECT_EQ(s->FIELDGET(Usual("ORTSNAME")).str(), "");
    EXPECT_TRUE(s->CANCEL());
    EXPECT_FALSE(s->CANCEL());
    // Back on record 1, where the server stood at APPEND, although GOTO(2) was called in between.
    EXPECT_EQ(s->RECNO(), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MyDbServerTest, CloseDropsAPendingAppend) {
    auto s = filled({"A1"});
    const std::string before = bytes_of(table());
    s->APPEND();
    s->FIELDPUT(Usual("ART"), Usual("NEU"));
    s->CLOSE();
    EXPECT_FALSE(s->ISPENDINGAPPEND());
    EXPECT_EQ(bytes_of(table()), before);
}

TEST_F(MyDbServerTest, PropertiesAndDefaultsAfterInit) {
    auto s = LabServer::open(dir);
    EXPECT_EQ(s->PERIODE(), "0000");
    EXPECT_EQ(s->PATH(), "");
    EXPECT_TRUE(s->SKIPBLOCK().eval().logic());
    EXPECT_TRUE(s->NOTIFYBLOCK().eval().logic());
    EXPECT_TRUE(s->NOTIFYOWNER().is_nil());
    EXPECT_EQ(s->CONCURRENCYCONTROL(), kv::CCNONE);
    // A value that is not a string is ignored, and the property keeps what it had.
    s->PERIODE(Usual(5));
    EXPECT_EQ(s->PERIODE(), "0000");
    s->PATH(Usual(5));
    EXPECT_EQ(s->PATH(), "");
    struct Case {
        const char* field;
        Usual expected;
    };
    for (const Case& c : {Case{"ART", Usual(std::string())}, Case{"KOMMENT", Usual(std::string())}, Case{"ANZAHL", Usual(0)},
                          Case{"FLAG", Usual(false)}, Case{"DATUM", Usual(kv::Date())}, Case{"NOSUCH", Usual()}}) {
        EXPECT_TRUE(s->DEFAULTVALUE(Usual(c.field)) == c.expected) << c.field;
    }
    // A field can be given by number as well; 3 is ANZAHL, so the default is 0.
    EXPECT_TRUE(s->DEFAULTVALUE(Usual(3)) == Usual(0));
}

TEST_F(MyDbServerTest, WritesOutsideAnAppendMarkTheFieldChanged) {
    auto s = filled({"A1"});
    s->GOTO(1);
    EXPECT_FALSE(s->ISCHANGED(Usual("ART")));
    s->APPEND();
    s->FIELDPUT(Usual("ART"), Usual("NEU"));
    s->CANCEL();
    // The write went into the append buffer and was dropped with it, so record 1 does not count as
    // changed. The same write under a record lock does mark the field.
    EXPECT_FALSE(s->ISCHANGED(Usual("ART")));
    s->RECORDLOCK();
    s->FIELDPUT(Usual("ART"), Usual("NEU"));
    EXPECT_TRUE(s->ISCHANGED(Usual("ART")));
    EXPECT_FALSE(s->ISCHANGED(Usual("ORTSNAME")));
    s->COMMIT();
}

// Process A holds the lock of record 1 until told; fn runs in this process (B).
void with_record_held_elsewhere(const fs::path& table, long recno, const std::function<void()>& fn) {
    // Two pipes: "up" carries the child's report that it holds the lock, "down" the signal to let
    // go.
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    pid_t pid = fork();
    if (pid == 0) {
        kv::xbase::DbfTable t;
        // The child opens the table itself, so the lock belongs to another process. It reports 'y'
        // if both the open and the lock succeeded.
        char c = t.open(table) && t.lock_record(static_cast<uint32_t>(recno)) ? 'y' : 'n';
        (void)!write(up[1], &c, 1);
        char wait_for;
        (void)!read(down[0], &wait_for, 1);
        // _exit leaves without running the test program's cleanup a second time in the child; the
        // lock goes with the process.
        _exit(0);
    }
    char c = 0;
    // Waits for the report before fn() runs, so the record is certainly locked by then.
    ASSERT_EQ(read(up[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    fn();
    (void)!write(down[1], "x", 1);
    int st = 0;
    // Waits until the child has ended. The callers rely on the lock being gone when this function
    // returns.
    waitpid(pid, &st, 0);
    close(up[0]); close(up[1]); close(down[0]); close(down[1]);
}

TEST_F(MyDbServerTest, RecordLockHeldByAnotherProcessAsksUntilCancel) {
    auto s = filled({"A1", "A2"});
    const std::string question = "Satzsperre\tSatzsperre fehlgeschlagen. Neuer Versuch ?\t293";
    struct Case {
        const char* answers;
        size_t questions;
    };
    with_record_held_elsewhere(table(), 1, [&] {
        // 4 asks again and 2 gives up. So "2" leads to one question and "4,2" to two, each with
        // the same text.
        for (const Case& c : {Case{"2", 1}, Case{"4,2", 2}}) {
            SCOPED_TRACE(c.answers);
            // The log is removed in each round, so the count starts at zero.
            fs::remove(boxlog);
            setenv("KORVAN_BOXANSWER", c.answers, 1);
            EXPECT_FALSE(s->RECORDLOCK(Usual(1)));
            EXPECT_FALSE(s->ISRECORDLOCK());
            EXPECT_EQ(boxes(), std::vector<std::string>(c.questions, question));
        }
        fs::remove(boxlog);
        // The lock held elsewhere covers record 1 alone, so record 2 is locked at once and without
        // a question.
        EXPECT_TRUE(s->RECORDLOCK(Usual(2)));
        EXPECT_TRUE(s->ISRECORDLOCK());
    });
    // Released by process A: no question any more.
    EXPECT_TRUE(s->RECORDLOCK(Usual(1)));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MyDbServerTest, SaveWhoseRecordLockIsRefusedStaysPending) {
    auto s = filled({"A1", "A2", "A3"});
    s->GOTO(2);
    ASSERT_TRUE(s->DELETE_());
    s->GOTO(1);
    OtherHandle other(table());
    // Record 2 is the deleted one that COMMIT will want to reuse under GELOES.
    ASSERT_TRUE(other.t.lock_record(2));
    s->APPEND();
    s->FIELDPUT(Usual("ART"), Usual("AAAA"));
    s->SETORDER(Usual("GELOES"));
    // Switched off on purpose: the check further down wants it on again after COMMIT, even though
    // COMMIT fails.
    kv::runtime().deleted_hidden = false;
    setenv("KORVAN_BOXANSWER", "2", 1);
    EXPECT_FALSE(s->COMMIT());
    // The messages come from the inside out: first the lock question, then the failed reuse of
    // record 2, then the failed COMMIT.
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "Satzsperre\tSatzsperre fehlgeschlagen. Neuer Versuch ?\t293",
                           "System (PerformPendigAppend)\tRecall->RecordLock fehlgeschlagen (Satznummer 2)\t64",
                           "System (Commit)\tPerformPendingAppend fehlgeschlagen\t64"}));
    EXPECT_TRUE(kv::runtime().deleted_hidden);
    EXPECT_TRUE(s->ISPENDINGAPPEND());
    // The buffer outlives the failure, so once the lock is free a second COMMIT succeeds without
    // the data being entered again.
    EXPECT_EQ(s->FIELDGET(Usual("ART")).str(), "AAAA");
    EXPECT_EQ(s->RECNO(), 1);

    other.t.unlock_record(2);
    EXPECT_TRUE(s->COMMIT());
    EXPECT_EQ(s->RECNO(), 2);
    // Still three records: the failed attempt did not fall back to appending one.
    EXPECT_EQ(s->LASTREC(), 3);
}

TEST_F(MyDbServerTest, DeletedRecordReusedElsewhereBeforeTheLockIsNotOverwritten) {
    auto s = filled({"A1", "A2", "A3"});
    s->GOTO(2);
    ASSERT_TRUE(s->DELETE_());
    auto b = LabServer::open(dir);
    // Deleted records are shown for a moment so that b can stand on record 2 and lock it, then
    // hidden again for the server under test.
    kv::runtime().deleted_hidden = false;
    ASSERT_TRUE(b->GOTO(2));
    ASSERT_TRUE(b->RECORDLOCK());
    kv::runtime().deleted_hidden = true;

    s->APPEND();
    s->FIELDPUT(Usual("ART"), Usual("AAAA"));
    s->SETORDER(Usual("GELOES"));
    // While A waits for the lock, the other user takes the record over.
    int asked = 0;
    // Called in the middle of COMMIT on s, while it is being refused the lock. The first call lets
    // b bring record 2 back, fill it and release it with its own COMMIT.
    kv::set_box_answerer([&](const kv::BoxRequest&) -> unsigned {
        if (++asked == 1) {
            b->RECALL();
            b->FIELDPUT(Usual("ART"), Usual("BBBB"));
            b->COMMIT();
        }
        return 4;   // Retry
    });
    EXPECT_TRUE(s->COMMIT());
    // The answerer holds references to local variables, so it has to be removed before this test
    // ends.
    kv::set_box_answerer({});
    EXPECT_EQ(asked, 1);
    // The retry gets the lock on record 2, but the record is no longer deleted, so the new data
    // goes into an appended record 4. The lock on record 2 is given up as well.
    EXPECT_EQ(s->RECNO(), 4);
    EXPECT_TRUE(s->table().locked_records().empty());
    b->CLOSE();
    s->CLOSE();
    auto lines = dump(table());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].rfind("2   \"BBBB\"", 0), 0u) << lines[1];
    EXPECT_EQ(lines[3].rfind("4   \"AAAA\"", 0), 0u) << lines[3];
}

} // namespace
} // namespace kvtest
