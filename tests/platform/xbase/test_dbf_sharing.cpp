// Sharing and locks between two processes and between two handles of one
// process: both must exclude each other in the same way.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dbf_test_util.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "support/asuser.h"
#include "support/tempdir.h"

using namespace kv;
using namespace kv::xbase;

namespace {

// Runs fn in a child process; its result (0..255) is the exit code.
int in_child(const std::function<int()>& fn) {
    // Flushing first empties the stdio buffers that fork copies; otherwise the child could write
    // the parent's pending output a second time.
    std::fflush(nullptr);
    // The child gets a copy of the whole test, but a failed EXPECT in it would never reach the
    // parent's test result. That is why fn reports by return code, and why the callers give each
    // step its own number.
    pid_t pid = fork();
    if (pid == 0) {
        int r = 99;
        try { r = fn(); } catch (...) { r = 98; }
        // _exit ends the child without unwinding the copied stack or running exit handlers, so the
        // parent's TempDir is not removed from under it. An exception in fn arrives as 98.
        _exit(r);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A child killed by a signal gives -1, which no exit code can equal.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The other side of a conflict: a separate process, or a second handle here.
enum class Other { Process, Handle };

// With Handle, fn runs in this very process, so it shares runtime() with the holder and an
// exception goes straight to the test.
int as_other(Other how, const std::function<int()>& fn) { return how == Other::Process ? in_child(fn) : fn(); }

OpenOptions shared_open() { return OpenOptions{}; }
OpenOptions exclusive_open() { OpenOptions o; o.shared = false; return o; }

// Record i holds NAME "R" plus i and NR i, while TEXT stays unset; the memo field is what brings
// TEIL.FPT into the folder. The table is filled through an exclusive handle that is closed before
// the return, so callers start with nothing open or locked.
fs::path make_table(const kvtest::TempDir& dir, int records) {
    const fs::path p = dir / "TEIL.DBF";
    DbfTable::create(p, {{"NAME", 'C', 10, 0}, {"NR", 'N', 5, 0}, {"TEXT", 'M', 10, 0}});
    DbfTable t;
    t.open(p, exclusive_open());
    for (int i = 1; i <= records; ++i) {
        t.append();
        t.put(0, Usual("R" + std::to_string(i)));
        t.put(1, Usual(i));
    }
    t.close();
    return p;
}

// The parameter chooses who plays the other side, so each TEST_P body runs once against a second
// process and once against a second handle.
class Sharing : public ::testing::TestWithParam<Other> {};

} // namespace

TEST_P(Sharing, ExclusiveOpenKeepsOthersOutWithoutADialog) {
    kvtest::TempDir dir;
    const fs::path p = make_table(dir, 5);
    DbfTable a;
    ASSERT_TRUE(a.open(p, exclusive_open()));
    int r = as_other(GetParam(), [&] {
        dbftest::ErrorLog log; // answers FALSE like the application's handler; no dialog
        // Cleared beforehand because the flag belongs to the process and may be left over from
        // earlier; only then does finding it set below show that this open set it.
        runtime().net_err = false;
        DbfTable b;
        bool opened = b.open(p, shared_open());
        if (opened) return 1;
        if (log.errors.size() != 1) return 2;
        const auto& e = log.errors[0];
        if (e->GENCODE != 21 || e->OSCODE != 32 || !e->CANDEFAULT) return 3;
        if (!runtime().net_err) return 4;
        return 0;
    });
    EXPECT_EQ(r, 0);
    // And the other way round: a shared holder keeps an exclusive open out.
    a.close();
    ASSERT_TRUE(a.open(p, shared_open()));
    r = as_other(GetParam(), [&] {
        dbftest::ErrorLog log;
        DbfTable b;
        if (b.open(p, exclusive_open())) return 1;
        if (log.last_gencode() != 21 || log.last_oscode() != 32) return 3;
        // The refused exclusive attempt by b must leave nothing behind that would keep this shared
        // open out.
        DbfTable c;
        return c.open(p, shared_open()) ? 0 : 5; // shared beside shared is fine
    });
    EXPECT_EQ(r, 0);
}

TEST_P(Sharing, RecordLocksExcludeEachOther) {
    kvtest::TempDir dir;
    const fs::path p = make_table(dir, 5);
    DbfTable a;
    ASSERT_TRUE(a.open(p));
    ASSERT_TRUE(a.lock_record(3));
    EXPECT_TRUE(a.lock_record(3)) << "a lock we hold succeeds again";
    int r = as_other(GetParam(), [&] {
        DbfTable b;
        if (!b.open(p)) return 1;
        if (b.lock_record(3)) return 2;
        // Record 4 is free although 3 is taken, so a lock covers one record and not the table.
        if (!b.lock_record(4)) return 3;
        if (b.lock_file()) return 4; // record 3 is held elsewhere
        return 0;
    });
    EXPECT_EQ(r, 0);
    ASSERT_TRUE(a.unlock_record(3));
    r = as_other(GetParam(), [&] {
        DbfTable b;
        if (!b.open(p)) return 1;
        // The lock b gets here goes with its handle at the end of the lambda. If it stayed, the
        // file lock that a takes next would be refused, as b's was above.
        return b.lock_record(3) ? 0 : 2;
    });
    EXPECT_EQ(r, 0);
    // A file lock keeps every record lock out.
    ASSERT_TRUE(a.lock_file());
    r = as_other(GetParam(), [&] {
        DbfTable b;
        if (!b.open(p)) return 1;
        // Here getting the lock is the failure, so the codes are the other way round.
        return b.lock_record(5) ? 2 : 0;
    });
    EXPECT_EQ(r, 0);
}

TEST_P(Sharing, WritesNeedTheLockAndOthersSeeCommittedChanges) {
    kvtest::TempDir dir;
    const fs::path p = make_table(dir, 3);
    DbfTable a;
    ASSERT_TRUE(a.open(p));
    // The handle a stands on record 2 before the other side changes it, and stays there without a
    // lock; the later checks thus show an already loaded record being brought up to date.
    a.go_to(2);
    {
        dbftest::ErrorLog log;
        EXPECT_FALSE(a.put(0, Usual("ohne")));
        EXPECT_EQ(log.last_gencode(), EG_UNLOCKED);
    }
    int r = as_other(GetParam(), [&] {
        DbfTable b;
        if (!b.open(p)) return 1;
        b.go_to(2);
        if (!b.lock_record(2)) return 2;
        b.put(0, Usual("geaendert"));
        b.put(2, Usual("Memo von B"));
        // The commit comes before the unlock, so whoever gets the lock next finds the new values
        // in the file.
        b.commit();
        b.unlock_record(2);
        if (!b.append()) return 3; // record 4, appended and locked
        b.put(0, Usual("neu"));
        b.commit();
        return 0;
    });
    EXPECT_EQ(r, 0);
    // A skip by 0 stays on record 2 but makes the handle take in what others have written since.
    a.skip(0);
    // A character field comes back padded to its width: "geaendert" has 9 characters in a field of
    // 10, so the blank is trimmed before comparing. The memo text below is compared untrimmed.
    EXPECT_EQ(RTRIM(a.get(0).str()), "geaendert");
    EXPECT_EQ(a.get(2).str(), "Memo von B");
    EXPECT_EQ(a.record_count(), 4u);
    a.go_bottom();
    EXPECT_EQ(RTRIM(a.get(0).str()), "neu");
}

TEST(SharingHandles, DeletingAnOpenTableOrMemoFails) {
    kvtest::TempDir dir;
    const fs::path p = make_table(dir, 1);
    long os = 0;
    {
        DbfTable b;
        ASSERT_TRUE(b.open(p));
        EXPECT_FALSE(delete_file(p, &os));
        EXPECT_EQ(os, 32);
        EXPECT_FALSE(delete_file(dir / "TEIL.FPT", &os));
        EXPECT_TRUE(fs::exists(p));
    }
    // The same call succeeds once b has gone out of scope, so the open handle alone was the
    // obstacle.
    EXPECT_TRUE(delete_file(p, &os));
    EXPECT_FALSE(fs::exists(p));
}

INSTANTIATE_TEST_SUITE_P(Engine, Sharing, ::testing::Values(Other::Process, Other::Handle),
                         [](const auto& info) { return info.param == Other::Process ? "TwoProcesses" : "TwoHandles"; });

TEST(SharingProcess, DeleteFailsWhileAnotherProcessHasTheTableOpen) {
    kvtest::TempDir dir;
    const fs::path p = make_table(dir, 1);
    // The two pipes keep the processes in step: on up the child reports that it has tried to open
    // the table, and on down it waits until the parent has made its checks.
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        DbfTable b;
        bool ok = b.open(p);
        char c = ok ? 'y' : 'n';
        (void)!write(up[1], &c, 1);
        char wait_for;
        (void)!read(down[0], &wait_for, 1); // parent says when
        _exit(0);
    }
    char c = 0;
    // This read blocks until the child has reported; without it the checks below could run before
    // the table is open.
    ASSERT_EQ(read(up[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    long os = 0;
    EXPECT_FALSE(delete_file(p, &os));
    EXPECT_EQ(os, 32);
    EXPECT_FALSE(delete_file(dir / "TEIL.FPT", &os));
    // The table in use is the source of this move, so the move is refused although the target name
    // is free.
    EXPECT_EQ(replace_file(dir / "TEIL.DBF", dir / "X.DBF", &os), Placed::OldKept);
    EXPECT_TRUE(file_in_use(p));
    {
        dbftest::ErrorLog log;
        EXPECT_FALSE(DbfTable::create(p, {{"A", 'C', 1, 0}})) << "no replacing a table in use";
        EXPECT_EQ(log.last_gencode(), EG_CREATE);
    }
    (void)!write(down[1], "x", 1);
    int st = 0;
    waitpid(pid, &st, 0);
    // Asked only after waitpid, when the child and its open files are surely gone.
    EXPECT_FALSE(file_in_use(p));
    EXPECT_TRUE(delete_file(p, &os));
}

// Another user's table that this user may only read, in a folder this user
// may write (as in a folder a group shares): it is removed and moved as the
// folder lets it, yet never while another process has it open, and
// nothing is left under another name.
TEST(SharingProcess, AFileTheUserMayOnlyReadGoesAsItsFolderLetsItButNeverWhileOpen) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const uid_t other = 47131;
    kvtest::TempDir dir;
    const fs::path folder = dir / "G";
    fs::create_directory(folder);
    // Set by chmod because the umask may have narrowed the mode at creation. Write permission on
    // the folder is what lets another user remove or rename entries in it.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_TRUE(DbfTable::create(folder / "TEIL.DBF", {{"NAME", 'C', 10, 0}, {"TEXT", 'M', 10, 0}}));
    kvtest::write_file(folder / "ALT.DBF", "alt");
    // The files belong to root, so 0644 leaves the other user with read permission only, whatever
    // the umask was.
    for (const char* name : {"TEIL.DBF", "TEIL.FPT", "ALT.DBF"}) ASSERT_EQ(::chmod((folder / name).c_str(), 0644), 0);
    // Hides the as_other above within this test. The work runs with folder as its directory, hence
    // the bare file names in the lambdas.
    const auto as_other = [&](const std::function<int()>& work) { return kvtest::as_user(other, {other}, folder, work); };
    {
        DbfTable held;
        ASSERT_TRUE(held.open(folder / "TEIL.DBF"));
        const int rc = as_other([] {
            long os = 0;
            if (delete_file("TEIL.DBF", &os) || os != 32) return 1;
            if (delete_file("TEIL.FPT", &os) || os != 32) return 2;
            if (replace_file("TEIL.DBF", "NEU.DBF", &os) != Placed::OldKept || os != 32) return 3;
            // Here the open table is the target, while in the move before it was the source;
            // either one stops the move.
            if (put_back_file("ALT.DBF", "TEIL.DBF", &os) != Placed::OldKept || os != 32) return 4;
            return file_in_use("TEIL.DBF") ? 0 : 5;
        });
        EXPECT_EQ(rc, 0);
    }
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"ALT.DBF", "TEIL.DBF", "TEIL.FPT"}));
    // With held closed the same calls go through in sequence: the memo is deleted, ALT.DBF takes
    // the place of TEIL.DBF, and that file moves on to NEU.DBF. One file is left, with the bytes
    // "alt".
    const int rc = as_other([] {
        long os = 0;
        if (file_in_use("TEIL.DBF")) return 1;
        if (!delete_file("TEIL.FPT", &os)) return 2;
        if (put_back_file("ALT.DBF", "TEIL.DBF", &os) != Placed::Done) return 3;
        return replace_file("TEIL.DBF", "NEU.DBF", &os) == Placed::Done ? 0 : 4;
    });
    EXPECT_EQ(rc, 0);
    names.clear();
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"NEU.DBF"});
    EXPECT_EQ(kvtest::read_file(folder / "NEU.DBF"), "alt");
}

TEST(SharingProcess, TwoProcessesAppendUnderTheAppendLock) {
    kvtest::TempDir dir;
    const fs::path p = make_table(dir, 0);
    auto writer = [&](const std::string& who) {
        // who is captured by value because the returned lambda outlives writer's parameter; p
        // belongs to the test and may be held by reference.
        return [&, who] {
            DbfTable t;
            if (!t.open(p)) return 1;
            for (int i = 1; i <= 200; ++i) {
                // append also locks the new record, so the puts need no lock call; the lock is
                // given up after the commit.
                if (!t.append()) return 2;
                t.put(0, Usual(who + std::to_string(i)));
                t.put(1, Usual(i));
                // Every third record gets a memo, 66 for each writer, so both processes add to the
                // memo file while the other is running.
                if (i % 3 == 0) t.put(2, Usual(who + " Memo " + std::to_string(i)));
                t.commit();
                t.unlock_record(t.recno());
            }
            return 0;
        };
    };
    std::fflush(nullptr);
    pid_t a = fork();
    if (a == 0) _exit(writer("A")());
    pid_t b = fork();
    if (b == 0) _exit(writer("B")());
    int sa = 0, sb = 0;
    waitpid(a, &sa, 0);
    waitpid(b, &sb, 0);
    ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
    ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
    DbfTable t;
    ASSERT_TRUE(t.open(p));
    EXPECT_EQ(t.record_count(), 400u);
    std::set<std::string> names;
    for (t.go_top(); !t.eof(); t.skip(1)) {
        std::string name = RTRIM(t.get(0).str());
        names.insert(name);
        int i = static_cast<int>(t.get(1).num());
        // The memo must belong to its own record: name "A12" with NR 12 expects "A Memo 12". A
        // memo overwritten by the other process would show here.
        if (i % 3 == 0) { EXPECT_EQ(t.get(2).str(), name.substr(0, 1) + " Memo " + std::to_string(i)); }
    }
    // The names A1 to A200 and B1 to B200 are all different, so 400 distinct ones mean that no
    // append overwrote another's record.
    EXPECT_EQ(names.size(), 400u);
}

// A shared reader keeps its view of the file while another process appends far
// past what the reader had seen and changes a record it holds.
TEST(DbfSharing, ReaderSeesAnotherProcessGrowTheTableFarPastItsView) {
    kvtest::TempDir dir;
    const fs::path p = make_table(dir, 1);
    DbfTable reader;
    ASSERT_TRUE(reader.open(p, shared_open()));
    // Loads record 1 with its old value 1 before the writer starts.
    ASSERT_TRUE(reader.go_top());
    EXPECT_EQ(reader.get(1).num(), 1);
    const int more = 6000;
    ASSERT_EQ(in_child([&] {
                  DbfTable w;
                  if (!w.open(p, shared_open())) return 1;
                  // Counting from 2 keeps NR equal to the record number, since make_table has
                  // already written record 1; the last record is 6001.
                  for (int i = 2; i <= more + 1; ++i) {
                      if (!w.append()) return 2;
                      w.put(1, Usual(i));
                      if (!w.commit()) return 3;
                  }
                  w.unlock_all();
                  if (!w.go_to(1) || !w.lock_record(1)) return 4;
                  w.put(1, Usual(777));
                  if (!w.commit()) return 5;
                  w.unlock_all();
                  return 0;
              }),
              0);
    // The reader still stands on record 1, so refresh must replace the loaded 1 by 777.
    EXPECT_TRUE(reader.refresh());
    EXPECT_EQ(reader.get(1).num(), 777);
    EXPECT_EQ(reader.record_count(), static_cast<uint32_t>(more + 1));
    long n = 0;
    double last = 0;
    for (reader.go_top(); !reader.eof(); reader.skip()) {
        ++n;
        last = reader.get(1).num();
    }
    EXPECT_EQ(n, more + 1);
    EXPECT_EQ(last, more + 1);
    EXPECT_TRUE(reader.go_to(more + 1));
    EXPECT_EQ(reader.get(1).num(), more + 1);
    // One past the last record, 6002, leads to end of file and not to an error.
    reader.go_to(more + 2);
    EXPECT_TRUE(reader.eof());
}
