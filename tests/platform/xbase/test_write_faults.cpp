// The table engine when a write, a sync or a move of a file fails (an I/O
// error at one call, through the engine's seam): the command that made it
// fails with an error naming the file and the cause, and the table holds
// the records it held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/order.h"
#include "platform/xbase/osfile.h"
#include "support/iofaults.h"
#include "support/raisederrors.h"
#include "support/tempdir.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace kv::xbase;
using kv::Usual;
namespace fs = std::filesystem;

namespace {

constexpr long kIoError = 1117;

void make_index(const fs::path& table, const fs::path& cdx) {
    DbfTable t;
    ASSERT_TRUE(t.open(table));
    OrderList ol(t);
    ASSERT_TRUE(ol.create_order("NAME", cdx.string(), "NAME", false));
}

void make_table(const fs::path& table, const fs::path& cdx) {
    ASSERT_TRUE(DbfTable::create(table, {{"NAME", 'C', 20, 0}, {"NR", 'N', 6, 0}}));
    DbfTable t;
    ASSERT_TRUE(t.open(table));
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(t.append() && t.put(0, Usual("Satz " + std::to_string(i))) && t.put(1, Usual(double(i))) &&
                    t.commit());
        t.unlock_all();
    }
    t.close();
    if (!cdx.empty()) make_index(table, cdx);
}

// The table of make_table, last written on another day: a header written today would differ.
void make_table_of_another_day(const fs::path& table, const fs::path& cdx) {
    make_table(table, cdx);
    std::string old_header = kvtest::read_file(table);
    old_header.replace(1, 3, std::string{char(101), char(2), char(3)});
    kvtest::write_file(table, old_header);
}

std::vector<std::string> names_in_order(const fs::path& table, const fs::path& cdx) {
    std::vector<std::string> out;
    DbfTable t;
    if (!t.open(table)) return out;
    OrderList ol(t);
    if (!cdx.empty() && !ol.set_index(cdx.string())) return {"index not usable"};
    for (t.go_top(); !t.eof() && out.size() < 100; t.skip(1)) out.push_back(t.get(0).str());
    return out;
}

// What a step on a table did with an I/O error at the n-th write (of the
// named file, when one is given): whether the error was met, the step's result, the errors raised.
struct Attempt {
    bool hit = false, ok = false;
    std::vector<kv::ErrorPtr> errors;
};

template <class Step>
Attempt with_write_fault(long n, const std::string& name, const fs::path& table, bool shared, const fs::path& index,
                         Step step) {
    Attempt a;
    kvtest::RaisedErrors raised;
    {
        DbfTable t;
        OpenOptions o;
        o.shared = shared;
        if (!t.open(table, o)) {
            ADD_FAILURE() << "cannot open " << table;
            return a;
        }
        OrderList ol(t);
        if (!index.empty() && !ol.set_index(index.string())) ADD_FAILURE() << "cannot open " << index;
        kvtest::IoFaultAt fault(IoCall::write, n, name);
        a.ok = step(t, ol);
        t.close();
        a.hit = fault.hit;
    }
    a.errors = raised.errors;
    return a;
}

// A table of three records with a memo field, the second with a text, and an index on NAME.
void make_memo_table(const fs::path& table, const fs::path& cdx) {
    ASSERT_TRUE(DbfTable::create(table, {{"NAME", 'C', 20, 0}, {"TEXT", 'M', 10, 0}}));
    {
        DbfTable t;
        ASSERT_TRUE(t.open(table));
        for (int i = 1; i <= 3; ++i) {
            ASSERT_TRUE(t.append() && t.put(0, Usual("Satz " + std::to_string(i))) && t.commit());
            if (i == 2) {
                ASSERT_TRUE(t.put(1, Usual(std::string("alter Text"))) && t.commit());
            }
            t.unlock_all();
        }
    }
    if (!cdx.empty()) make_index(table, cdx);
}

std::string memo_of(const fs::path& table, uint32_t recno) {
    DbfTable t;
    if (!t.open(table) || !t.go_to(recno)) return "record not readable";
    return t.get(1).str();
}

} // namespace

// An I/O error at each write of an append in turn (the record, the header's
// count, the index's pages and marks), shared as the program appends and
// exclusive: the append fails, the error names the file that failed with
// the cause, and the table read again holds the records it held before, its
// bytes as they were; the index, read again, walks them. The run after the
// last write that can fail appends.
TEST(WriteFaults, AnAppendWhoseWriteFailsLeavesTheTableAsItWas) {
    for (const bool shared : {true, false}) {
        for (const bool indexed : {false, true}) {
            SCOPED_TRACE(std::string(shared ? "shared" : "exclusive") + (indexed ? ", with an index" : ""));
            kvtest::TempDir dir;
            const fs::path table = dir / "T.DBF", cdx = indexed ? dir / "T.CDX" : fs::path();
            make_table(table, cdx);
            const std::string before = kvtest::read_file(table);
            const std::vector<std::string> order = names_in_order(table, cdx);
            ASSERT_EQ(order.size(), 5u);
            long n = 1;
            for (;; ++n) {
                SCOPED_TRACE("write " + std::to_string(n));
                ASSERT_LT(n, 40);
                const Attempt a = with_write_fault(n, "", table, shared, cdx, [](DbfTable& t, OrderList&) {
                    // As the program saves a new record: it reaches the file with its first write.
                    return t.append_unwritten() && t.put(0, Usual(std::string("Neu"))) && t.put(1, Usual(6.0)) &&
                           t.commit();
                });
                if (!a.hit) {
                    EXPECT_TRUE(a.ok);
                    EXPECT_TRUE(a.errors.empty());
                    break;
                }
                ASSERT_FALSE(a.errors.empty());
                const kv::Error& e = *a.errors.front();
                if (a.ok) {
                    // Saved, then the index's last marks failed as the exclusive handle closed:
                    // the record is in, the error names the index, which is built anew.
                    EXPECT_FALSE(shared);
                    EXPECT_EQ(e.FILENAME, cdx.string());
                    EXPECT_EQ(e.OSCODE, kIoError);
                    DbfTable again;
                    ASSERT_TRUE(again.open(table));
                    EXPECT_EQ(again.record_count(), 6u);
                    again.close();
                    kvtest::write_file(table, before);
                    fs::remove(cdx);
                    make_index(table, cdx);
                    continue;
                }
                EXPECT_EQ(e.GENCODE, kv::EG_WRITE);
                EXPECT_EQ(e.OSCODE, kIoError);
                EXPECT_TRUE(e.FILENAME == table.string() || e.FILENAME == cdx.string()) << e.FILENAME;
                EXPECT_TRUE(kvtest::read_file(table) == before);
                DbfTable again;
                ASSERT_TRUE(again.open(table));
                EXPECT_EQ(again.record_count(), 5u);
                again.close();
                // An exclusive handle's index holds the lost record's key until
                // its table settles: it is built anew from the table.
                if (!shared && indexed) {
                    fs::remove(cdx);
                    make_index(table, cdx);
                }
                EXPECT_EQ(names_in_order(table, cdx), order);
            }
            // The record, the count, and an index's writes each failed once.
            EXPECT_GE(n, indexed ? 4 : 3);
            EXPECT_EQ(names_in_order(table, cdx).size(), 6u);
        }
    }
}

// ZAP with a write failing stops there, and its error names the file, the
// cause, and what is done: the table's header (the table as it was), its
// end mark (the table empty, the memo file as it was), the memo file's new
// header (the table empty, the memo file as it was: it still opens).
TEST(WriteFaults, AZapWhoseWriteFailsStopsThereAndSaysWhatIsDone) {
    struct Case {
        const char* file;
        long write;
        uint32_t records_after;
        bool as_before;
    } const cases[] = {{"T.DBF", 1, 3, true}, {"T.DBF", 2, 0, false}, {"T.FPT", 1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " write " + std::to_string(c.write));
        kvtest::TempDir dir;
        const fs::path table = dir / "T.DBF", fpt = dir / "T.FPT";
        make_memo_table(table, {});
        const std::string before = kvtest::read_file(table), fpt_before = kvtest::read_file(fpt);
        const Attempt a = with_write_fault(c.write, c.file, table, false, {}, [](DbfTable& t, OrderList&) { return t.zap(); });
        EXPECT_TRUE(a.hit);
        EXPECT_FALSE(a.ok);
        ASSERT_EQ(a.errors.size(), 1u);
        EXPECT_EQ(a.errors[0]->FILENAME, (dir / c.file).string());
        EXPECT_EQ(a.errors[0]->OSCODE, kIoError);
        if (c.as_before) {
            EXPECT_TRUE(kvtest::read_file(table) == before);
        } else {
            EXPECT_NE(a.errors[0]->DESCRIPTION.find("Die Tabelle ist geleert, aber"), std::string::npos);
        }
        EXPECT_TRUE(kvtest::read_file(fpt) == fpt_before);
        DbfTable again;
        ASSERT_TRUE(again.open(table));
        EXPECT_EQ(again.record_count(), c.records_after);
    }
}

// PACK whose index cannot be built anew once the packed table has its
// place: the error names the index file and the cause, and says that the
// table is packed; the table holds the records kept.
TEST(WriteFaults, APackWhoseIndexFailsSaysTheTableIsPacked) {
    kvtest::TempDir dir;
    const fs::path table = dir / "T.DBF", cdx = dir / "T.CDX";
    make_table(table, cdx);
    {
        DbfTable t;
        ASSERT_TRUE(t.open(table));
        OrderList ol(t);
        ASSERT_TRUE(ol.set_index(cdx.string()));
        ASSERT_TRUE(t.go_to(2) && t.lock_record(2) && t.delete_record() && t.commit());
    }
    const Attempt a = with_write_fault(1, "T.CDX", table, false, cdx, [](DbfTable& t, OrderList&) { return t.pack(); });
    EXPECT_TRUE(a.hit);
    EXPECT_FALSE(a.ok);
    ASSERT_FALSE(a.errors.empty());
    EXPECT_EQ(a.errors[0]->FILENAME, cdx.string());
    EXPECT_EQ(a.errors[0]->OSCODE, kIoError);
    EXPECT_EQ(a.errors[0]->DESCRIPTION.rfind("Die Tabelle ist gepackt, aber ihr Index", 0), 0u) << a.errors[0]->DESCRIPTION;
    EXPECT_FALSE(fs::exists(dir / "T.DBF.KV$"));
    DbfTable again;
    ASSERT_TRUE(again.open(table));
    EXPECT_EQ(again.record_count(), 4u);
}

// PACK or ZAP whose index file cannot be removed before the table changes,
// or whose folder cannot be written after the removal: the error names the
// index file and the cause and says the table is unchanged; the table holds
// its records, and the handle's order walks them (the file opened again, or
// built again for the table as it was).
TEST(WriteFaults, APackOrZapWhoseIndexCannotGoLeavesTheTableWithItsIndex) {
    struct Case {
        const char* what;
        bool zap;
        IoCall call;
        const char* file;   // the name of the file or folder whose call fails
    } const cases[] = {
        {"PACK, the removal fails", false, IoCall::remove, "T.CDX"},
        {"PACK, the index folder's entries fail", false, IoCall::sync, "INDEX"},
        {"ZAP, the removal fails", true, IoCall::remove, "T.CDX"},
        {"ZAP, the index folder's entries fail", true, IoCall::sync, "INDEX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        fs::create_directories(dir / "INDEX");
        const fs::path table = dir / "T.DBF", cdx = dir / "INDEX" / "T.CDX";
        make_table(table, cdx);
        {
            DbfTable t;
            ASSERT_TRUE(t.open(table));
            ASSERT_TRUE(t.go_to(2) && t.lock_record(2) && t.delete_record() && t.commit());
        }
        const std::string before = kvtest::read_file(table);
        kvtest::RaisedErrors raised;
        bool ok = true, hit = false;
        std::vector<std::string> walked;
        {
            DbfTable t;
            OpenOptions excl;
            excl.shared = false;
            ASSERT_TRUE(t.open(table, excl));
            OrderList ol(t);
            ASSERT_TRUE(ol.set_index(cdx.string()));
            {
                kvtest::IoFaultAt fault(c.call, 1, c.file);
                ok = c.zap ? t.zap() : t.pack();
                hit = fault.hit;
            }
            ASSERT_NE(ol.controlling(), nullptr);
            for (t.go_top(); !t.eof() && walked.size() < 10; t.skip(1)) walked.push_back(t.get(0).str());
        }
        EXPECT_TRUE(hit);
        EXPECT_FALSE(ok);
        ASSERT_EQ(raised.errors.size(), 1u);
        EXPECT_EQ(raised.errors[0]->FILENAME, cdx.string());
        EXPECT_EQ(raised.errors[0]->OSCODE, kIoError);
        const std::string said = raised.errors[0]->DESCRIPTION;
        EXPECT_EQ(said.rfind(c.zap ? "Die Tabelle konnte nicht geleert werden; sie ist unver\xE4ndert: "
                                   : "Die Tabelle konnte nicht gepackt werden; sie ist unver\xE4ndert: ",
                             0),
                  0u)
            << said;
        EXPECT_NE(said.find("Indexdatei T.CDX"), std::string::npos) << said;
        EXPECT_TRUE(kvtest::read_file(table) == before);
        EXPECT_EQ(walked.size(), 5u);
        EXPECT_EQ(names_in_order(table, cdx).size(), 5u);
    }
}

// A new index is written beside its place and moved there only whole.
// Meanwhile another user may place a file there: a build that fails leaves
// it byte for byte; a build that succeeds takes a whole one of the same
// orders instead of its own, replaces a damaged one nobody holds, and
// refuses one another handle holds. The file a build wrote never remains beside.
TEST(WriteFaults, ABuildPutsItsIndexInPlaceOnlyWhole) {
    enum class There { nothing, whole, damaged, damaged_held };
    struct Case {
        const char* what;
        There there;      // what lies in the place when the build writes its first page
        bool write_fails;
        bool ok;
        bool theirs_kept;   // the file in the place afterwards is the one put there
    } const cases[] = {
        {"nothing there, a write fails", There::nothing, true, false, false},
        {"another user's index placed meanwhile, a write fails", There::whole, true, false, true},
        {"a damaged file placed meanwhile, a write fails", There::damaged, true, false, true},
        {"another user's index placed meanwhile", There::whole, false, true, true},
        {"a damaged file nobody holds", There::damaged, false, true, false},
        {"a damaged file another handle holds", There::damaged_held, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        const fs::path table = dir / "T.DBF", cdx = dir / "T.CDX", theirs = dir / "THEIRS";
        make_table(table, cdx);
        fs::rename(cdx, theirs);
        const std::string put = c.there == There::whole ? kvtest::read_file(theirs) : std::string(2048, 'x');
        kvtest::RaisedErrors raised;
        OsFile holder;
        bool placed = false;
        set_io_fault([&](IoCall call, const fs::path& p, const fs::path&) {
            if (call != IoCall::write || p.filename() == "T.CDX" || !kvtest::named(p, "T.CDX")) return 0;
            if (!placed && c.there != There::nothing) {
                placed = true;
                kvtest::write_file(cdx, put);
                if (c.there == There::damaged_held && holder.open(cdx, true)) holder.lock(lockpos::open_mode, 1, false);
            }
            return c.write_fails ? EIO : 0;
        });
        bool ok = false;
        {
            DbfTable t;
            ASSERT_TRUE(t.open(table));
            OrderList ol(t);
            ok = ol.create_order("NAME", cdx.string(), "NAME", false);
        }
        set_io_fault({});
        holder.close();
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) {
            ASSERT_FALSE(raised.errors.empty());
            EXPECT_EQ(raised.errors.front()->FILENAME, cdx.string());
        }
        if (c.theirs_kept) {
            EXPECT_EQ(kvtest::read_file(cdx), put);
        } else {
            EXPECT_EQ(fs::exists(cdx), c.ok);
        }
        if (c.ok) {
            EXPECT_EQ(names_in_order(table, cdx).size(), 5u);
        }
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
    }
}

// An index file made at its place (not beside it) never empties a file
// another handle has open.
TEST(WriteFaults, AFileMadeInItsPlaceNeverEmptiesOneAnotherHandleHolds) {
    kvtest::TempDir dir;
    kvtest::write_file(dir / "U.CDX", "another user's build");
    OsFile holder;
    ASSERT_TRUE(holder.open(dir / "U.CDX", true) && holder.lock(lockpos::open_mode, 1, false));
    OsFile mine;
    EXPECT_FALSE(mine.claim(dir / "U.CDX"));
    EXPECT_EQ(mine.last_error(), 32);
    EXPECT_EQ(kvtest::read_file(dir / "U.CDX"), "another user's build");
    holder.close();
    EXPECT_TRUE(mine.claim(dir / "U.CDX"));
    EXPECT_EQ(fs::file_size(dir / "U.CDX"), 0u);
}

// A new index file with an I/O error at each of its writes in turn (its
// head, its pages, the head's change counter): the build fails with the
// error naming the file and the cause, and no file is left that a later
// opening would take for a damaged one; the run after the last write builds it.
TEST(WriteFaults, ANewIndexWhoseWriteFailsIsNotLeft) {
    for (const char* name : {"T.CDX", "T.NTX"}) {
        SCOPED_TRACE(name);
        kvtest::TempDir dir;
        const fs::path table = dir / "T.DBF", index = dir / name;
        make_table(table, {});
        long n = 1;
        for (;; ++n) {
            SCOPED_TRACE("write " + std::to_string(n));
            ASSERT_LT(n, 40);
            const Attempt a = with_write_fault(n, name, table, true, {}, [&](DbfTable&, OrderList& ol) {
                return index.extension() == ".CDX" ? ol.create_order("NAME", index.string(), "NAME", false)
                                                   : ol.create_index(index.string(), "NAME", false);
            });
            if (!a.hit) {
                EXPECT_TRUE(a.ok);
                break;
            }
            EXPECT_FALSE(a.ok);
            EXPECT_FALSE(fs::exists(index));
            ASSERT_FALSE(a.errors.empty());
            EXPECT_EQ(a.errors.front()->FILENAME, index.string());
            EXPECT_EQ(a.errors.front()->OSCODE, kIoError) << a.errors.front()->DESCRIPTION;
        }
        EXPECT_GE(n, 2);
        EXPECT_EQ(names_in_order(table, index).size(), 5u);
    }
}

// A key change with a memo text, an I/O error at each write in turn (the
// memo's blocks and its pointer, the index's marks and pages, the record),
// shared as the program edits, and exclusive at each write of the memo
// file: the commit fails with an error naming the file that failed and the
// cause, and the table and its memo file are byte for byte as before, the
// index walking the table as before; nothing of the change is written
// later, when the table closes. The run after the last write that can fail
// saves the change.
TEST(WriteFaults, AChangeWhoseMemoOrRecordWriteFailsIsTakenBack) {
    struct Case {
        bool shared;
        const char* file;   // the writes of this file only; empty: every write
    } const cases[] = {{true, ""}, {false, "T.FPT"}};
    const std::string text = "ein neuer Text, lang genug, dass er mehr als einen Block des Memos braucht";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shared ? "shared" : "exclusive") + " " + c.file);
        kvtest::TempDir dir;
        const fs::path table = dir / "T.DBF", fpt = dir / "T.FPT", cdx = dir / "T.CDX";
        make_memo_table(table, cdx);
        const std::string dbf_before = kvtest::read_file(table), fpt_before = kvtest::read_file(fpt);
        const std::vector<std::string> order = names_in_order(table, cdx);
        ASSERT_EQ(order.size(), 3u);
        long n = 1;
        for (;; ++n) {
            SCOPED_TRACE("write " + std::to_string(n));
            ASSERT_LT(n, 40);
            const Attempt a = with_write_fault(n, c.file, table, c.shared, cdx, [&](DbfTable& t, OrderList&) {
                return t.go_to(2) && t.lock_record(2) && t.put(0, Usual(std::string("Neu"))) &&
                       t.put(1, Usual(text)) && t.commit();
            });
            if (!a.hit) {
                EXPECT_TRUE(a.ok);
                EXPECT_TRUE(a.errors.empty());
                break;
            }
            EXPECT_FALSE(a.ok);
            ASSERT_FALSE(a.errors.empty());
            const kv::Error& e = *a.errors.front();
            EXPECT_EQ(e.GENCODE, kv::EG_WRITE);
            EXPECT_EQ(e.OSCODE, kIoError);
            EXPECT_TRUE(e.FILENAME == table.string() || e.FILENAME == fpt.string() || e.FILENAME == cdx.string())
                << e.FILENAME;
            EXPECT_TRUE(kvtest::read_file(fpt) == fpt_before);
            if (*c.file) {
                EXPECT_EQ(e.FILENAME, fpt.string());
            }
            EXPECT_TRUE(kvtest::read_file(table) == dbf_before);
            EXPECT_EQ(memo_of(table, 2), "alter Text");
            EXPECT_EQ(names_in_order(table, cdx), order);
        }
        // The memo's block and its pointer each failed once.
        EXPECT_GE(n, 3);
        EXPECT_EQ(memo_of(table, 2), text);
        const auto padded = [](std::string name) { return name.append(20 - name.size(), ' '); };
        EXPECT_EQ(names_in_order(table, cdx), (std::vector<std::string>{padded("Neu"), padded("Satz 1"), padded("Satz 3")}));
    }
}

// kvtool fieldput TABLE eof FIELD VALUE with an I/O error at each write of
// the table, or of its memo file, in turn, plain and buffered (as the
// program saves): a line on stderr names the file that failed, the exit
// code is 1, and the table keeps its bytes (no record appended, its count
// and length as before), its memo file too. The new record reaches the file
// once, with its field and its memo text; the run after the last write that
// can fail appends it.
TEST(WriteFaults, KvtoolSaysAFailedAppendNamingTheFileAndAppendsNothing) {
    struct Case {
        const char* file;
        const char* field;
    } const cases[] = {{"T.DBF", "NAME"}, {"T.DBF", "TEXT"}, {"T.FPT", "TEXT"}};
    kvtest::TempDir dir;
    const fs::path table = dir / "T.DBF", fpt = dir / "T.FPT";
    make_memo_table(table, {});
    uint32_t records = 3;
    for (const Case& c : cases) {
        for (const char* how : {"", " --buffered"}) {
            int n = 1;
            for (;; ++n) {
                SCOPED_TRACE(std::string(c.file) + " " + c.field + how + " write " + std::to_string(n));
                ASSERT_LT(n, 10);
                const std::string dbf_before = kvtest::read_file(table), fpt_before = kvtest::read_file(fpt);
                const auto r = kvtest::run("KORVAN_IOFAULT=write:" + std::to_string(n) + ":" + c.file + " '" +
                                           std::string(KV_KVTOOL) + "' fieldput " + kvtest::shell_quote(table) +
                                           " eof " + c.field + " 'Testmemo lang genug'" + how + " 2>&1");
                if (r.exit_code == 0) break;
                EXPECT_EQ(r.exit_code, 1) << r.out;
                EXPECT_NE(r.out.find("(" + (dir / c.file).string() + ")"), std::string::npos) << r.out;
                EXPECT_NE(r.out.find(kv::cp1252_to_utf8(kv::oscode_text(kIoError))), std::string::npos) << r.out;
                EXPECT_TRUE(kvtest::read_file(table) == dbf_before);
                EXPECT_TRUE(kvtest::read_file(fpt) == fpt_before);
            }
            // The record and its count; the memo's block and its pointer.
            EXPECT_GE(n, 3);
            ++records;
            DbfTable t;
            ASSERT_TRUE(t.open(table));
            EXPECT_EQ(t.record_count(), records);
            ASSERT_TRUE(t.go_to(records));
            EXPECT_EQ(t.get(t.field_index(c.field)).str().substr(0, 19), "Testmemo lang genug");
        }
    }
}

// A write held to go with another table's (a find and its nest card): taken
// back, the table and its index file are as they were, byte for byte, the
// changed record current as before and still locked, an appended one gone;
// released, the table and its index hold it. Until the hold ends the record
// stays locked for other users, whatever the writer unlocks meanwhile. Held
// exclusively, an appended record still waits among those collected for one
// write.
struct HeldCase {
    const char* what;
    bool append;
    bool take_back;
    bool shared = true;
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.what; }

class HeldWrite : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldWrite, TakenBackTheFilesAreAsTheyWereReleasedTheyHoldIt) {
    const HeldCase& c = GetParam();
    kvtest::TempDir dir;
    const fs::path table = dir.path() / "T.DBF", cdx = dir.path() / "T.CDX";
    make_table_of_another_day(table, cdx);
    const std::string dbf = kvtest::read_file(table), index = kvtest::read_file(cdx);
    kvtest::RaisedErrors raised;
    {
        DbfTable t, other;
        OpenOptions o;
        o.shared = c.shared;
        ASSERT_TRUE(t.open(table, o));
        ASSERT_TRUE(!c.shared || other.open(table));
        OrderList ol(t);
        ASSERT_TRUE(ol.set_index(cdx.string()));
        const uint32_t n = c.append ? 6 : 3;
        t.hold_write();
        if (c.append) {
            ASSERT_TRUE(t.append_unwritten() && t.put(0, Usual(std::string("Neu"))) && t.commit());
        } else {
            ASSERT_TRUE(t.go_to(n) && t.lock_record(n) && t.put(0, Usual(std::string("Anders"))) && t.commit());
        }
        EXPECT_TRUE(t.write_held());
        t.unlock_all();
        EXPECT_TRUE(!c.shared || !other.lock_record(n)) << "the held record was free";
        if (c.take_back) {
            EXPECT_TRUE(t.take_back_write());
            EXPECT_TRUE(kvtest::read_file(table) == dbf) << "the table changed";
            EXPECT_TRUE(kvtest::read_file(cdx) == index) << "the index file changed";
            if (c.append) {
                EXPECT_TRUE(t.eof());
                EXPECT_EQ(t.record_count(), 5u);
                EXPECT_TRUE(!c.shared || other.record_count() == 5u);
            } else {
                EXPECT_EQ(t.recno(), n);
                EXPECT_FALSE(t.dirty());
                EXPECT_EQ(t.get(0).str().substr(0, 7), "Satz 3 ");
                EXPECT_TRUE(!c.shared || !other.lock_record(n)) << "the record taken back was free";
            }
        } else {
            EXPECT_TRUE(t.release_write());
            EXPECT_TRUE(!c.shared || other.lock_record(n)) << "the record stayed locked";
        }
        EXPECT_FALSE(t.write_held());
    }
    EXPECT_TRUE(raised.errors.empty());
    std::vector<std::string> names = {"Satz 1", "Satz 2", "Satz 3", "Satz 4", "Satz 5"};
    if (!c.take_back && c.append) names.push_back("Neu");
    if (!c.take_back && !c.append) names[2] = "Anders";
    std::sort(names.begin(), names.end());
    std::vector<std::string> stored = names_in_order(table, cdx);
    for (auto& s : stored) s = s.substr(0, s.find_last_not_of(' ') + 1);
    EXPECT_EQ(stored, names);
}

const HeldCase held_cases[] = {
    {"ChangeTakenBack", false, true},
    {"ChangeReleased", false, false},
    {"AppendTakenBack", true, true},
    {"AppendReleased", true, false},
    {"ExclusiveChangeTakenBack", false, true, false},
    {"ExclusiveAppendTakenBack", true, true, false},
    {"ExclusiveAppendReleased", true, false, false},
};

INSTANTIATE_TEST_SUITE_P(, HeldWrite, ::testing::ValuesIn(held_cases),
                         [](const auto& info) { return std::string(info.param.what); });

namespace {

// Whether the table's header counts no more records than its file holds.
bool count_fits(const fs::path& table) {
    const std::string b = kvtest::read_file(table);
    if (b.size() < 12) return false;
    const auto byte = [&](std::size_t i) { return uint64_t(static_cast<unsigned char>(b[i])); };
    const uint64_t count = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    const uint64_t header = byte(8) | byte(9) << 8, record = byte(10) | byte(11) << 8;
    return b.size() >= header + count * record;
}

} // namespace

// A held append taken back: the count goes back before the file is cut, so
// that at each of its writes (where another handle could open the table, or
// a kill could stop it) the header counts only records the file holds; a
// count that cannot be written back keeps the record, counted, and says so.
// Held exclusively the record went out with its count, alone or after
// records collected before it, which stay.
TEST(HeldWriteTakenBack, TheCountGoesBackBeforeTheFileIsCut) {
    struct Case {
        const char* what;
        bool shared;
        int collected;   // records appended before the held one, not yet written
    } const cases[] = {{"shared", true, 0}, {"exclusive", false, 0}, {"exclusive, after two collected", false, 2}};
    for (const Case& c : cases)
        for (const bool count_fails : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (count_fails ? ", the count cannot be written" : ", every write goes"));
            kvtest::TempDir dir;
            const fs::path table = dir.path() / "T.DBF";
            make_table(table, {});
            kvtest::RaisedErrors raised;
            const uint32_t before = 5 + uint32_t(c.collected);
            bool back = false;
            int writes = 0;
            std::vector<int> unfit;   // the writes at which the header counted more than the file held
            {
                DbfTable t;
                OpenOptions o;
                o.shared = c.shared;
                ASSERT_TRUE(t.open(table, o));
                // Blank: a change of one of them would be the write held.
                for (int i = 0; i < c.collected; ++i) ASSERT_TRUE(t.append());
                t.hold_write();
                ASSERT_TRUE(t.append_unwritten() && t.put(0, Usual(std::string("Neu"))) && t.commit());
                t.unlock_all();
                ASSERT_TRUE(count_fits(table));
                set_io_fault([&](IoCall call, const fs::path& p, const fs::path&) {
                    if (call != IoCall::write || p.filename() != "T.DBF") return 0;
                    ++writes;
                    if (!count_fits(table)) unfit.push_back(writes);
                    return count_fails && writes == 1 ? EIO : 0;
                });
                back = t.take_back_write();
                set_io_fault({});
                EXPECT_TRUE(count_fits(table));
                EXPECT_EQ(t.record_count(), count_fails ? before + 1 : before);
            }
            EXPECT_GE(writes, 1);
            EXPECT_EQ(unfit, std::vector<int>{});
            EXPECT_TRUE(count_fits(table));
            EXPECT_EQ(back, !count_fails);
            DbfTable other;
            ASSERT_TRUE(other.open(table));
            EXPECT_EQ(other.record_count(), count_fails ? before + 1 : before);
            ASSERT_EQ(raised.errors.size(), count_fails ? 1u : 0u);
            if (count_fails) {
                EXPECT_EQ(raised.errors[0]->OSCODE, kIoError);
                EXPECT_NE(raised.errors[0]->FILENAME.find("T.DBF"), std::string::npos) << raised.errors[0]->FILENAME;
            }
        }
}

// A held write taken back with each of its writes failing in turn (those of
// the index file, then those of the table): either every file goes back as
// it was, byte for byte, or the failure is said with its file and cause and
// the index file is left marked, so that the next opening builds it anew
// rather than use an order that lacks or doubles the record. The answer
// says where the record stands: false only when the table's bytes could
// not go back.
TEST(HeldWriteTakenBack, EachFailingWriteLeavesTheIndexAsItWasOrMarked) {
    struct Case {
        const char* what;
        bool append;
        bool shared;
    } const cases[] = {{"shared change", false, true},
                       {"shared append", true, true},
                       {"exclusive change", false, false},
                       {"exclusive append", true, false}};
    for (const Case& c : cases)
        for (const char* file : {"T.CDX", "T.DBF"}) {
            long failed = 0;
            for (long n = 1;; ++n) {
                SCOPED_TRACE(std::string(c.what) + ", write " + std::to_string(n) + " of " + file + " fails");
                kvtest::TempDir dir;
                const fs::path table = dir.path() / "T.DBF", cdx = dir.path() / "T.CDX";
                make_table_of_another_day(table, cdx);
                const std::string dbf = kvtest::read_file(table), index = kvtest::read_file(cdx);
                kvtest::RaisedErrors raised;
                bool back = false, hit = false;
                {
                    DbfTable t;
                    OpenOptions o;
                    o.shared = c.shared;
                    ASSERT_TRUE(t.open(table, o));
                    OrderList ol(t);
                    ASSERT_TRUE(ol.set_index(cdx.string()));
                    t.hold_write();
                    // "Anders" moves the record from third to first place in the order.
                    if (c.append) ASSERT_TRUE(t.append_unwritten() && t.put(0, Usual(std::string("Neu"))) && t.commit());
                    else ASSERT_TRUE(t.go_to(3) && t.lock_record(3) && t.put(0, Usual(std::string("Anders"))) && t.commit());
                    t.unlock_all();
                    ASSERT_TRUE(raised.errors.empty());
                    kvtest::IoFaultAt fault(IoCall::write, n, file);
                    back = t.take_back_write();
                    hit = fault.hit;
                }
                if (!hit) {
                    EXPECT_TRUE(back);
                    EXPECT_GT(n, 1) << "the take-back wrote nothing";
                    break;
                }
                if (raised.errors.empty()) {
                    EXPECT_TRUE(back);
                    EXPECT_TRUE(kvtest::read_file(table) == dbf) << "the table changed";
                    EXPECT_TRUE(kvtest::read_file(cdx) == index) << "the index file changed";
                    continue;
                }
                ++failed;
                const bool table_failed = std::string(file) == "T.DBF";
                EXPECT_EQ(back, !table_failed);
                if (!table_failed) {
                    EXPECT_TRUE(kvtest::read_file(table) == dbf) << "the table changed";
                }
                ASSERT_EQ(raised.errors.size(), 1u);
                EXPECT_EQ(raised.errors[0]->OSCODE, kIoError);
                EXPECT_NE(raised.errors[0]->FILENAME.find(file), std::string::npos) << raised.errors[0]->FILENAME;
                // The next opening finds the mark: the file is built anew, not used.
                kvtest::RaisedErrors opened;
                EXPECT_EQ(names_in_order(table, cdx), std::vector<std::string>{"index not usable"});
                ASSERT_EQ(opened.errors.size(), 1u);
                EXPECT_NE(opened.errors[0]->DESCRIPTION.find("Schreibvorgang unterbrochen"), std::string::npos)
                    << opened.errors[0]->DESCRIPTION;
            }
            // Every index write of a take-back can fail it.
            if (std::string(file) == "T.CDX") {
                EXPECT_GT(failed, 0) << c.what;
            }
        }
}

// A take-back killed after each of its index writes in turn (as a power cut
// would stop it): the next opening finds the index as it was, or marked to
// be built anew, never an order that lacks or doubles the record.
TEST(HeldWriteTakenBack, KilledAfterEachIndexWriteTheIndexIsAsItWasOrMarked) {
    std::vector<std::string> names = {"Satz 1", "Satz 2", "Satz 3", "Satz 4", "Satz 5"};
    for (const bool append : {false, true}) {
        long killed = 0;
        for (long n = 0;; ++n) {
            SCOPED_TRACE(std::string(append ? "append" : "change") + ", killed after index write " + std::to_string(n));
            kvtest::TempDir dir;
            const fs::path table = dir.path() / "T.DBF", cdx = dir.path() / "T.CDX";
            make_table_of_another_day(table, cdx);
            const std::string dbf = kvtest::read_file(table), index = kvtest::read_file(cdx);
            const pid_t pid = ::fork();
            if (pid == 0) {
                kvtest::RaisedErrors raised;
                DbfTable t;
                OrderList ol(t);
                if (!t.open(table) || !ol.set_index(cdx.string())) ::_exit(2);
                t.hold_write();
                const bool written = append ? t.append_unwritten() && t.put(0, Usual(std::string("Neu"))) && t.commit()
                                            : t.go_to(3) && t.lock_record(3) && t.put(0, Usual(std::string("Anders"))) &&
                                                  t.commit();
                if (!written) ::_exit(3);
                long seen = 0;
                set_io_fault([&](IoCall c, const fs::path& p, const fs::path&) {
                    if (c == IoCall::write && p.filename() == "T.CDX" && seen++ == n) ::kill(::getpid(), SIGKILL);
                    return 0;
                });
                ::_exit(t.take_back_write() && raised.errors.empty() ? 0 : 4);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            kvtest::RaisedErrors opened;
            std::vector<std::string> stored = names_in_order(table, cdx);
            for (auto& s : stored) s = s.substr(0, s.find_last_not_of(' ') + 1);
            if (!WIFSIGNALED(status)) {
                ASSERT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_TRUE(kvtest::read_file(table) == dbf) << "the table changed";
                EXPECT_TRUE(kvtest::read_file(cdx) == index) << "the index file changed";
                EXPECT_EQ(stored, names);
                break;
            }
            ++killed;
            if (stored != std::vector<std::string>{"index not usable"}) {
                EXPECT_EQ(stored, names);
            }
        }
        EXPECT_GT(killed, 0);
    }
}
