// The DBF engine: reading other engines' files, writing files they read,
// navigation, field values, damaged files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <vector>

#include "dbf_test_util.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbfunctions.h"
#include "support/syncfaults.h"
#include "support/tempdir.h"

using namespace kv;
using namespace kv::xbase;
using dbftest::ErrorLog;
using kvtest::SyncFaults;

namespace {

struct SettingsGuard {
    RuntimeSettings saved = runtime();
    ~SettingsGuard() { runtime() = saved; }
};

Layout sample_layout() {
    return {{"NAME", 'C', 12, 0}, {"BETRAG", 'N', 9, 2}, {"ANZAHL", 'N', 6, 0},
            {"DATUM", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"TEXT", 'M', 10, 0}};
}

// The values of record i of the generated table.
struct Row {
    std::string name;
    double betrag;
    double anzahl;
    Date datum;
    bool ok;
    std::string text;
    bool deleted;
};
Row row(int i) {
    Row r;
    r.name = i % 7 == 0 ? std::string("Müller "_cp) + std::to_string(i) : "Name " + std::to_string(i);
    r.betrag = (i % 3 == 0 ? -1 : 1) * (i * 1.25 + 0.01);
    r.anzahl = i * 7 - 300;
    r.datum = i % 5 == 0 ? Date() : Date::from_ymd(1990 + i % 30, 1 + i % 12, 1 + i % 28);
    r.ok = i % 2 == 0;
    r.text = i % 4 == 0 ? std::string() : "Notiz " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 90), 'x') + "\r\nZeile 2 äöü"_cp;
    r.deleted = i % 11 == 0;
    return r;
}

void fill(DbfTable& t, int n) {
    for (int i = 1; i <= n; ++i) {
        Row r = row(i);
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.put(0, Usual(r.name)));
        ASSERT_TRUE(t.put(1, Usual(r.betrag)));
        ASSERT_TRUE(t.put(2, Usual(r.anzahl)));
        ASSERT_TRUE(t.put(3, Usual(r.datum)));
        ASSERT_TRUE(t.put(4, Usual(r.ok)));
        ASSERT_TRUE(t.put(5, Usual(r.text)));
        ASSERT_TRUE(t.commit());
        if (r.deleted) { ASSERT_TRUE(t.delete_record()); }
        t.unlock_all();
    }
}

void write_bytes(const fs::path& p, const std::string& b) { kvtest::write_file(p, b); }
std::string bytes(const fs::path& p) { return kvtest::read_file(p); }

} // namespace

TEST(DbfFixtures, ReadFieldForFieldAsDbfreadDoes) {
    if (!dbftest::have_dbfread()) GTEST_SKIP() << "python3-dbfread missing";
    for (const char* name : {"FINDS.DBF", "PRED.DBF"}) {
        const std::string path = dbftest::fixture(name);
        std::string ours = dbftest::our_dump(path);
        std::string theirs = dbftest::dbfread_dump(path, "cp1252"); // the fixtures carry no code-page mark
        EXPECT_EQ(ours, theirs) << name;
        EXPECT_GT(std::count(ours.begin(), ours.end(), '\n'), 1999) << name;
    }
    // Deleted records are flagged: every tenth and every 17th.
    DbfTable t;
    ASSERT_TRUE(t.open(dbftest::fixture("FINDS.DBF")));
    EXPECT_EQ(t.memo_kind(), MemoKind::Fpt);
    for (uint32_t n : {10u, 17u, 34u, 11u}) {
        t.go_to(n);
        EXPECT_EQ(t.deleted(), n % 10 == 0 || n % 17 == 0) << n;
    }
}

TEST(DbfWrite, DbfreadReadsExactlyOurValues) {
    if (!dbftest::have_dbfread()) GTEST_SKIP() << "python3-dbfread missing";
    SettingsGuard g;
    kvtest::TempDir dir;
    const fs::path p = dir / "WERTE.DBF";
    ASSERT_TRUE(DbfTable::create(p, sample_layout(), "DBFCDX"));
    DbfTable t;
    ASSERT_TRUE(t.open(p));
    fill(t, 300);
    t.close();

    EXPECT_EQ(static_cast<unsigned char>(bytes(p)[0]), 0xF5);
    EXPECT_EQ(static_cast<unsigned char>(bytes(p)[29]), 0x03); // ANSI mark
    std::string theirs = dbftest::dbfread_dump(p);
    // Expected lines straight from the generator, not from our reader.
    std::string expected;
    for (int i = 1; i <= 300; ++i) {
        Row r = row(i);
        char b[64], c[64];
        std::snprintf(b, sizeof b, "%.2f", r.betrag);
        std::snprintf(c, sizeof c, "%.0f", r.anzahl);
        std::string text = cp1252_to_utf8(r.text);
        std::string t2;
        for (char ch : text) t2 += ch == '\r' ? std::string("\\r") : ch == '\n' ? std::string("\\n") : std::string(1, ch);
        expected += std::to_string(i) + "\t" + (r.deleted ? "*" : " ") + "\t" + cp1252_to_utf8(r.name) + "\t" + b + "\t" + c +
                    "\t" + (r.datum.empty() ? std::string() : DTOS(r.datum)) + "\t" + (r.ok ? "T" : "F") + "\t" + t2 + "\n";
    }
    EXPECT_EQ(theirs, expected);
    EXPECT_EQ(dbftest::our_dump(p), expected);
}

TEST(DbfWrite, NtxDriverWritesDbtMemoThatDbfreadReads) {
    if (!dbftest::have_dbfread()) GTEST_SKIP() << "python3-dbfread missing";
    kvtest::TempDir dir;
    const fs::path p = dir / "ALT.DBF";
    ASSERT_TRUE(DbfTable::create(p, sample_layout(), "DBFNTX"));
    EXPECT_TRUE(fs::exists(dir / "ALT.DBT"));
    DbfTable t;
    OpenOptions o;
    o.driver = "DBFNTX";
    ASSERT_TRUE(t.open(p, o));
    EXPECT_EQ(t.memo_kind(), MemoKind::Dbt);
    fill(t, 40);
    t.close();
    EXPECT_EQ(static_cast<unsigned char>(bytes(p)[0]), 0x83);
    EXPECT_EQ(dbftest::dbfread_dump(p), dbftest::our_dump(p));
}

TEST(DbfOpen, NtxDriverRefusesFptMemoWithAnError) {
    ErrorLog log;
    DbfTable t;
    OpenOptions o;
    o.driver = "DBFNTX";
    o.read_only = true;
    EXPECT_FALSE(t.open(dbftest::fixture("FINDS.DBF"), o));
    ASSERT_FALSE(log.errors.empty());
    EXPECT_EQ(log.last_gencode(), EG_OPEN);
    o.driver = "DBFCDX";
    EXPECT_TRUE(t.open(dbftest::fixture("FINDS.DBF"), o));
    // A table without memo opens with either driver.
    o.driver = "DBFNTX";
    EXPECT_TRUE(t.open(dbftest::fixture("PRED.DBF"), o));
}

TEST(DbfOpen, MissingFileRaisesOsCode2) {
    ErrorLog log;
    kvtest::TempDir dir;
    DbfTable t;
    EXPECT_FALSE(t.open(dir / "NICHTDA"));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.last_gencode(), EG_OPEN);
    EXPECT_EQ(log.last_oscode(), 2);
    EXPECT_NE(log.errors[0]->FILENAME.find("NICHTDA.DBF"), std::string::npos);
}

TEST(DbfOpen, NameWithoutExtensionAndAnyCase) {
    kvtest::TempDir dir;
    ASSERT_TRUE(DbfTable::create(dir / "mixed.dbf", {{"A", 'C', 3, 0}}));
    DbfTable t;
    EXPECT_TRUE(t.open(dir / "MIXED"));
    EXPECT_EQ(t.path().filename(), "mixed.dbf");
}

TEST(DbfNavigation, PhantomRecordBofEofAndHiddenDeleted) {
    SettingsGuard g;
    kvtest::TempDir dir;
    const fs::path p = dir / "NAV.DBF";
    ASSERT_TRUE(DbfTable::create(p, sample_layout()));
    DbfTable t;
    OpenOptions excl;
    excl.shared = false;
    ASSERT_TRUE(t.open(p, excl));
    // Empty table: top is the phantom record, both ends reached.
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recno(), 1u);
    EXPECT_EQ(t.get(1).num(), 0);
    fill(t, 12); // record 11 is deleted
    runtime().deleted_hidden = true;
    t.go_top();
    EXPECT_EQ(t.recno(), 1u);
    t.go_to(10);
    t.skip(1);
    EXPECT_EQ(t.recno(), 12u) << "the deleted record 11 is skipped";
    t.skip(1);
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recno(), 13u);
    EXPECT_EQ(t.get(0).str(), std::string(12, ' '));
    EXPECT_TRUE(t.get(3).date().empty());
    EXPECT_FALSE(t.get(4).logic());
    EXPECT_EQ(t.get(5).str(), "");
    t.skip(-1);
    EXPECT_EQ(t.recno(), 12u);
    t.go_to(11); // GOTO stands on a deleted record even while they are hidden
    EXPECT_EQ(t.recno(), 11u);
    EXPECT_TRUE(t.deleted());
    runtime().deleted_hidden = false; // read at every move
    t.go_to(10);
    t.skip(1);
    EXPECT_EQ(t.recno(), 11u);
    t.go_top();
    t.skip(-1);
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recno(), 1u);
    t.go_bottom();
    EXPECT_EQ(t.recno(), 12u);
    t.go_to(99);
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recno(), 13u);
}

TEST(DbfValues, CutPadWidthAndTypes) {
    ErrorLog log;
    kvtest::TempDir dir;
    const fs::path p = dir / "W.DBF";
    ASSERT_TRUE(DbfTable::create(p, {{"QUADR", 'C', 7, 0}, {"ANZAHL", 'N', 6, 0}, {"GEWICHT", 'N', 7, 2}}));
    DbfTable t;
    ASSERT_TRUE(t.open(p));
    ASSERT_TRUE(t.append());
    EXPECT_TRUE(t.put(0, Usual("4711-123")));
    EXPECT_EQ(t.get(0).str(), "4711-12");
    EXPECT_TRUE(t.put(0, Usual("ab")));
    EXPECT_EQ(t.get(0).str(), "ab     ");
    EXPECT_TRUE(t.put(1, Usual(123456)));
    EXPECT_TRUE(t.put(2, Usual(-123.456)));
    EXPECT_TRUE(t.commit());
    EXPECT_TRUE(log.errors.empty());

    // 1234567 does not fit N(6): the data-width error, and the stored value stays.
    EXPECT_FALSE(t.put(1, Usual(1234567)));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.last_gencode(), EG_DATAWIDTH);
    EXPECT_EQ(t.get(1).num(), 123456);
    EXPECT_FALSE(t.put(2, Usual(12345.5))); // "12345.50" needs 8
    EXPECT_FALSE(t.put(1, Usual("12")));
    EXPECT_EQ(log.last_gencode(), EG_DATATYPE);
    t.commit();
    t.refresh();
    EXPECT_EQ(t.get(1).num(), 123456);
    EXPECT_DOUBLE_EQ(t.get(2).num(), -123.46);
    std::string rec(t.record());
    EXPECT_EQ(rec.substr(8, 6), "123456");
    EXPECT_EQ(rec.substr(14, 7), "-123.46");
}

TEST(DbfValues, RefreshDropsUnwrittenChanges) {
    kvtest::TempDir dir;
    const fs::path p = dir / "R.DBF";
    ASSERT_TRUE(DbfTable::create(p, sample_layout()));
    DbfTable t;
    ASSERT_TRUE(t.open(p));
    fill(t, 2);
    t.go_to(1);
    ASSERT_TRUE(t.lock_record(1));
    t.put(0, Usual("neu"));
    t.put(5, Usual("neuer Text"));
    EXPECT_EQ(t.get(5).str(), "neuer Text");
    t.refresh();
    EXPECT_EQ(RTRIM(t.get(0).str()), row(1).name);
    EXPECT_EQ(t.get(5).str(), row(1).text);
}

TEST(DbfValues, OemTableConvertedAtTheBoundary) {
    SettingsGuard g;
    kvtest::TempDir dir;
    const fs::path p = dir / "OEM.DBF";
    runtime().ansi = false;
    ASSERT_TRUE(DbfTable::create(p, {{"ORT", 'C', 10, 0}, {"TEXT", 'M', 10, 0}}, "DBFNTX"));
    runtime().ansi = true;
    DbfTable t;
    OpenOptions o;
    o.driver = "DBFNTX";
    ASSERT_TRUE(t.open(p, o));
    EXPECT_TRUE(t.oem());
    ASSERT_TRUE(t.append());
    t.put(0, Usual("Müß"_cp));
    t.put(1, Usual("Größe"_cp));
    t.close();
    std::string raw = bytes(p);
    EXPECT_EQ(static_cast<unsigned char>(raw[29]), 0x02);
    EXPECT_NE(raw.find("M\x81\xE1"), std::string::npos) << "stored in code page 850";
    ASSERT_TRUE(t.open(p, o));
    EXPECT_EQ(t.get(0).str(), "Müß       "_cp);
    EXPECT_EQ(t.get(1).str(), "Größe"_cp);
    t.close();

    // Without a code-page mark the ANSI setting decides; the ANSI mark in the version byte wins.
    struct Mark { unsigned char version, codepage; bool ansi_setting, oem; };
    for (const Mark m : {Mark{0x83, 0x00, true, false}, Mark{0x83, 0x00, false, true}, Mark{0x87, 0x00, false, false},
                         Mark{0x83, 0x03, false, false}, Mark{0x83, 0x01, true, true}}) {
        std::string b = bytes(p);
        b[0] = static_cast<char>(m.version);
        b[29] = static_cast<char>(m.codepage);
        write_bytes(p, b);
        runtime().ansi = m.ansi_setting;
        ASSERT_TRUE(t.open(p, o));
        EXPECT_EQ(t.oem(), m.oem) << int(m.version) << " " << int(m.codepage);
        EXPECT_EQ(t.memo_kind(), MemoKind::Dbt);
        t.close();
    }
}

TEST(DbfTableOps, PackZapCopyStructureAppendFrom) {
    SettingsGuard g;
    ErrorLog log;
    kvtest::TempDir dir;
    const fs::path p = dir / "A.DBF";
    ASSERT_TRUE(DbfTable::create(p, sample_layout()));
    DbfTable t;
    ASSERT_TRUE(t.open(p));
    fill(t, 30); // 11 and 22 deleted
    EXPECT_FALSE(t.pack()) << "shared";
    EXPECT_EQ(log.last_gencode(), EG_SHARED);

    // Copy structure replaces an existing table and its memo; append by field name.
    const fs::path q = dir / "B.DBF";
    ASSERT_TRUE(DbfTable::create(q, {{"X", 'C', 1, 0}}));
    ASSERT_TRUE(t.copy_structure(q));
    DbfTable b;
    ASSERT_TRUE(b.open(q));
    EXPECT_EQ(b.field_count(), 6);
    EXPECT_TRUE(fs::exists(dir / "B.FPT"));
    runtime().deleted_hidden = true;
    EXPECT_EQ(b.append_from(t), 28);
    b.go_to(11);
    EXPECT_EQ(RTRIM(b.get(0).str()), row(12).name);
    EXPECT_EQ(b.get(5).str(), row(12).text);
    b.close();

    // A table of another layout: fields matched by name, a date into a character field.
    const fs::path c = dir / "C.DBF";
    ASSERT_TRUE(DbfTable::create(c, {{"DATUM", 'C', 21, 0}, {"NAME", 'C', 4, 0}, {"FEHLT", 'N', 3, 0}}));
    DbfTable ct;
    ASSERT_TRUE(ct.open(c));
    EXPECT_EQ(ct.append_from(t), 28);
    ct.go_to(1);
    EXPECT_EQ(RTRIM(ct.get(0).str()), DTOS(row(1).datum));
    EXPECT_EQ(ct.get(1).str(), row(1).name.substr(0, 4));
    ct.close();

    t.close();
    OpenOptions excl;
    excl.shared = false;
    ASSERT_TRUE(t.open(p, excl));
    ASSERT_TRUE(t.pack());
    EXPECT_EQ(t.record_count(), 28u);
    t.go_to(11);
    EXPECT_EQ(RTRIM(t.get(0).str()), row(12).name);
    EXPECT_EQ(t.get(5).str(), row(12).text);
    ASSERT_TRUE(t.zap());
    EXPECT_EQ(t.record_count(), 0u);
    EXPECT_TRUE(t.eof());
    t.close();
    EXPECT_EQ(fs::file_size(p), static_cast<uintmax_t>(32 + 6 * 32 + 1 + 1));
}

// ---------------------------------------------------------------- damaged files

namespace {
std::string good_table(const kvtest::TempDir& dir, const std::string& name) {
    const fs::path p = dir / name;
    DbfTable::create(p, sample_layout());
    DbfTable t;
    t.open(p);
    fill(t, 5);
    t.close();
    return bytes(p);
}
} // namespace

TEST(DbfDamaged, BrokenHeadersGiveAnErrorNotACrash) {
    kvtest::TempDir dir;
    const std::string good = good_table(dir, "GOOD.DBF");
    const std::string memo = bytes(dir / "GOOD.FPT");
    auto set16 = [](std::string s, std::size_t at, int v) { s[at] = static_cast<char>(v & 0xFF); s[at + 1] = static_cast<char>(v >> 8); return s; };
    auto set32 = [](std::string s, std::size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i)); return s; };
    // A count beyond the records there opens with the error, reading the records that are there.
    struct Case { const char* what; std::string dbf; bool opens = false; };
    std::string width0 = good;
    width0[32 + 16] = 0;
    const Case cases[] = {
        {"short header", good.substr(0, 20)},
        {"truncated records", good.substr(0, good.size() - 100), true},
        {"header length too small", set16(good, 8, 40)},
        {"header length beyond the file", set16(good, 8, 60000)},
        {"record length wrong", set16(good, 10, 7)},
        {"record count far beyond the file", set32(good, 4, 0x7FFFFFFF), true},
        {"field width 0", width0},
        {"not a dbf", std::string(600, 'x')},
    };
    for (const auto& c : cases) {
        ErrorLog log;
        write_bytes(dir / "BAD.DBF", c.dbf);
        write_bytes(dir / "BAD.FPT", memo);
        DbfTable t;
        EXPECT_EQ(t.open(dir / "BAD.DBF"), c.opens) << c.what;
        ASSERT_FALSE(log.errors.empty()) << c.what;
        EXPECT_FALSE(log.errors.back()->DESCRIPTION.empty());
        if (!c.opens) continue;
        EXPECT_EQ(log.errors.back()->GENCODE, kv::EG_CORRUPTION) << c.what;
        const uint64_t there = (c.dbf.size() - uint64_t(t.header_length())) / uint64_t(t.record_length());
        EXPECT_EQ(t.record_count(), there) << c.what;
        uint32_t n = 0;
        for (t.go_top(); !t.eof(); t.skip(1)) ++n;
        EXPECT_EQ(n, there) << c.what;
    }
}

TEST(DbfDamaged, MemoPointerBeyondTheMemoFile) {
    kvtest::TempDir dir;
    std::string dbf = good_table(dir, "M.DBF");
    // Record 2's memo pointer (last field) points far past the end.
    const std::size_t memo_at = 32 + 6 * 32 + 1 + 1 * (1 + 12 + 9 + 6 + 8 + 1 + 10) + 1 + 12 + 9 + 6 + 8 + 1;
    dbf.replace(memo_at, 10, "    999999");
    write_bytes(dir / "M.DBF", dbf);
    ErrorLog log;
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "M.DBF"));
    t.go_to(2);
    EXPECT_EQ(t.get(5).str(), "");
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.last_gencode(), EG_CORRUPTION);
    t.go_to(3);
    EXPECT_EQ(t.get(5).str(), row(3).text) << "the other records stay readable";

    // A memo block whose length runs past the end, and an FPT with block size 0.
    std::string fpt = bytes(dir / "M.FPT");
    std::string longlen = fpt;
    const std::size_t block3 = 8 * 64 + 64 * 1; // not needed exactly: corrupt every block header length
    (void)block3;
    for (std::size_t off = 512; off + 8 <= longlen.size(); off += 64) {
        if (longlen[off + 3] == 1) { longlen[off + 4] = 0x7F; }
    }
    t.close();
    write_bytes(dir / "M.FPT", longlen);
    ASSERT_TRUE(t.open(dir / "M.DBF"));
    t.go_to(3);
    EXPECT_EQ(t.get(5).str(), "");
    EXPECT_EQ(log.last_gencode(), EG_CORRUPTION);
    t.close();
    std::string zero = fpt;
    zero[6] = zero[7] = 0;
    write_bytes(dir / "M.FPT", zero);
    log.errors.clear();
    EXPECT_FALSE(t.open(dir / "M.DBF"));
    ASSERT_FALSE(log.errors.empty());
}

// ---------------------------------------------------------------- the seams for index orders

namespace {
// Walks the records backwards: enough to show that every move asks the order.
struct ReverseOrder : ControllingOrder {
    DbfTable* t;
    explicit ReverseOrder(DbfTable* table) : t(table) {}
    uint32_t first() override { return t->record_count(); }
    uint32_t last() override { return t->record_count() ? 1 : 0; }
    uint32_t next(uint32_t r, std::string_view) override { return r > 1 ? r - 1 : 0; }
    uint32_t prev(uint32_t r, std::string_view) override { return r < t->record_count() ? r + 1 : 0; }
};
struct Writes : RecordObserver {
    struct W { uint32_t recno; std::string old_rec, new_rec; bool after; };
    std::vector<W> seen;
    int rebuilt = 0;
    bool before_write(uint32_t r, std::string_view o, std::string_view n) override {
        seen.push_back({r, std::string(o), std::string(n), false});
        return true;
    }
    Keys after_write(uint32_t r, std::string_view o, std::string_view n) override {
        seen.push_back({r, std::string(o), std::string(n), true});
        return Keys::followed;
    }
    bool table_rebuilt() override {
        ++rebuilt;
        return true;
    }
};
} // namespace

TEST(DbfSeams, ControllingOrderDrivesEveryMove) {
    SettingsGuard g;
    kvtest::TempDir dir;
    const fs::path p = dir / "ORD.DBF";
    ASSERT_TRUE(DbfTable::create(p, sample_layout()));
    DbfTable t;
    ASSERT_TRUE(t.open(p));
    fill(t, 12); // 11 deleted
    ReverseOrder order(&t);
    t.set_controlling_order(&order);
    runtime().deleted_hidden = true;
    t.go_top();
    EXPECT_EQ(t.recno(), 12u);
    t.skip(1);
    EXPECT_EQ(t.recno(), 10u) << "11 is deleted";
    t.go_bottom();
    EXPECT_EQ(t.recno(), 1u);
    t.skip(1);
    EXPECT_TRUE(t.eof());
    t.skip(-1);
    EXPECT_EQ(t.recno(), 1u) << "back from EOF lands on the order's last key";
    t.go_top();
    t.skip(-1);
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recno(), 12u);
    // A seek positions through position().
    EXPECT_TRUE(t.position(5, true));
    EXPECT_TRUE(t.found());
    t.skip(1);
    EXPECT_EQ(t.recno(), 4u);
    EXPECT_FALSE(t.found());
    EXPECT_FALSE(t.position(0, false));
    EXPECT_TRUE(t.eof());
}

TEST(DbfSeams, ObserversSeeEveryWriteWithOldAndNewBytes) {
    kvtest::TempDir dir;
    const fs::path p = dir / "OBS.DBF";
    ASSERT_TRUE(DbfTable::create(p, {{"NAME", 'C', 4, 0}, {"TEXT", 'M', 10, 0}}));
    for (bool shared : {true, false}) {
        DbfTable t;
        OpenOptions o;
        o.shared = shared;
        ASSERT_TRUE(t.open(p, o));
        Writes w;
        t.add_observer(&w);
        ASSERT_TRUE(t.append());
        ASSERT_EQ(w.seen.size(), 2u);
        EXPECT_EQ(w.seen[0].old_rec, "") << "append has no old record";
        EXPECT_EQ(w.seen[0].new_rec, std::string(15, ' '));
        const uint32_t n = t.recno();
        t.put(0, Usual("abc"));
        t.put(1, Usual("Memo"));
        EXPECT_EQ(w.seen.size(), 2u) << "nothing is written before the commit";
        t.commit();
        ASSERT_EQ(w.seen.size(), 4u);
        EXPECT_EQ(w.seen[2].recno, n);
        EXPECT_EQ(w.seen[2].old_rec, std::string(15, ' '));
        EXPECT_EQ(w.seen[2].new_rec.substr(0, 5), " abc ");
        EXPECT_NE(w.seen[2].new_rec.substr(5), std::string(10, ' ')) << "the memo block is in the new bytes";
        t.delete_record();
        ASSERT_EQ(w.seen.size(), 6u);
        EXPECT_EQ(w.seen[4].old_rec[0], ' ');
        EXPECT_EQ(w.seen[4].new_rec[0], '*');
        t.recall();
        ASSERT_EQ(w.seen.size(), 8u);
        EXPECT_EQ(w.seen[6].old_rec[0], '*');
        EXPECT_TRUE(w.seen[7].after);
        t.remove_observer(&w);
        t.close();
    }
    DbfTable t;
    OpenOptions excl;
    excl.shared = false;
    ASSERT_TRUE(t.open(p, excl));
    Writes w;
    t.add_observer(&w);
    t.zap();
    EXPECT_EQ(w.rebuilt, 1);
}

TEST(DbfTableOps, CreateFromStructureTableAndAppendByName) {
    SettingsGuard g;
    runtime().deleted_hidden = true;
    kvtest::TempDir dir;
    const fs::path st = dir / "STRUART.DBF";
    ASSERT_TRUE(DbfTable::create(st, {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 3, 0}}));
    {
        DbfTable s;
        ASSERT_TRUE(s.open(st));
        const std::vector<std::tuple<std::string, std::string, int, int>> rows = {
            {"ART", "C", 4, 0}, {"DATUM", "C", 21, 0}, {"GEWICHT", "N", 7, 2}, {"KOMMENT", "M", 10, 0}};
        for (const auto& [n, t, l, d] : rows) {
            s.append();
            s.put(0, Usual(n));
            s.put(1, Usual(t));
            s.put(2, Usual(l));
            s.put(3, Usual(d));
        }
    }
    const std::string target = (dir / "TEMP").string();
    ASSERT_TRUE(dbcreate_from(target, (dir / "STRUART").string(), "DBFCDX"));
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "TEMP.DBF"));
    ASSERT_EQ(t.field_count(), 4);
    EXPECT_EQ(t.layout()[2].decimals, 2);
    EXPECT_TRUE(fs::exists(dir / "TEMP.FPT"));
    t.close();

    // The predecessor's date arrives in its eight-character storage form; deleted records stay behind.
    const fs::path old = dir / "ALT.DBF";
    ASSERT_TRUE(DbfTable::create(old, {{"ART", 'C', 4, 0}, {"CODE", 'C', 4, 0}, {"DATUM", 'D', 8, 0}, {"KOMMENT", 'M', 10, 0}}, "DBFNTX"));
    {
        DbfTable o;
        OpenOptions ntx;
        ntx.driver = "DBFNTX";
        ASSERT_TRUE(o.open(old, ntx));
        for (int i = 1; i <= 3; ++i) {
            o.append();
            o.put(0, Usual("A" + std::to_string(i)));
            o.put(2, Usual(Date::from_ymd(1998, 5, 14 + i)));
            o.put(3, Usual("Text " + std::to_string(i)));
            if (i == 2) o.delete_record();
        }
    }
    EXPECT_EQ(dbappend_from(target, old.string(), "DBFCDX", "DBFNTX"), 2);
    ASSERT_TRUE(t.open(dir / "TEMP.DBF"));
    t.go_to(2);
    EXPECT_EQ(t.get(0).str(), "A3  ");
    EXPECT_EQ(RTRIM(t.get(1).str()), "19980517");
    EXPECT_EQ(t.get(3).str(), "Text 3");
}

// ---------------------------------------------------------------- PACK on a full disk

// A write that fails half-way through PACK (a file-size limit stands for the
// full disk) leaves the table as it was and raises the engine's error.
TEST(DbfPack, FailedWriteLeavesTheTableUntouchedAndRaises) {
    kvtest::TempDir dir;
    const fs::path p = dir / "VOLL.DBF";
    ASSERT_TRUE(DbfTable::create(p, {{"NAME", 'C', 200, 0}}));
    {
        DbfTable t;
        ASSERT_TRUE(t.open(p));
        for (int i = 1; i <= 40; ++i) {
            ASSERT_TRUE(t.append());
            t.put(0, Usual("Satz " + std::to_string(i)));
            if (i % 4 == 0) t.delete_record();
        }
        t.close();
    }
    const std::string before = kvtest::read_file(p);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);   // the write fails with EFBIG instead
        struct rlimit lim {};
        lim.rlim_cur = lim.rlim_max = 2048;
        setrlimit(RLIMIT_FSIZE, &lim);
        ErrorLog log;
        DbfTable t;
        OpenOptions excl;
        excl.shared = false;
        if (!t.open(p, excl)) _exit(10);
        if (t.pack()) _exit(11);
        if (log.last_gencode() != EG_WRITE) _exit(12);
        if (t.record_count() != 40u) _exit(13);
        t.close();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(kvtest::read_file(p), before);
    EXPECT_FALSE(fs::exists(dir / "VOLL.DBF.KV$"));

    // With room enough the same table packs to its 30 kept records.
    DbfTable t;
    OpenOptions excl;
    excl.shared = false;
    ASSERT_TRUE(t.open(p, excl));
    ASSERT_TRUE(t.pack());
    EXPECT_EQ(t.record_count(), 30u);
    t.go_to(4);
    EXPECT_EQ(RTRIM(t.get(0).str()), "Satz 5");
    t.close();
    EXPECT_FALSE(fs::exists(dir / "VOLL.DBF.KV$"));
}

// ---------------------------------------------------------------- safe replacement

// A replacement whose data or folder cannot be written to the disk, or whose
// move is refused, fails with its cause and leaves the old file in its place.
TEST(DbfReplace, AFailedSyncOrMoveLeavesTheOldFileAndSaysWhy) {
    struct Case {
        const char* what;
        bool old_file;         // the place holds an older file
        const char* from_dir;  // the new file's folder ("" the place's own)
        const char* failing;   // the path whose sync fails: "new", "place", "from" (its folder), or ""
        const char* to_dir;    // the place's folder ("" the test folder's own; a missing one is refused)
        long os;               // the cause reported, 0 when it succeeds
    } const cases[] = {
        {"both written", true, "", "", "", 0},
        {"the new file's data fail", true, "", "new", "", 1117},
        {"the folder's entries fail", true, "", "place", "", 1117},
        {"the folder's entries fail, no old file", false, "", "place", "", 1117},
        {"the new file's folder fails", true, "WORK", "from", "", 1117},
        {"the place's folder is missing", false, "", "", "FEHLT", OS_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        const fs::path from_dir = *c.from_dir ? dir / c.from_dir : dir.path();
        const fs::path place_dir = *c.to_dir ? dir / c.to_dir : dir.path();
        fs::create_directories(from_dir);
        const fs::path from = from_dir / "~kvT.DBF", to = place_dir / "T.DBF";
        kvtest::write_file(from, "new");
        if (c.old_file) kvtest::write_file(to, "old");
        const std::string failing = c.failing;
        std::vector<fs::path> fail;
        if (failing == "new") fail.push_back(from);
        if (failing == "place") fail.push_back(place_dir);
        if (failing == "from") fail.push_back(from_dir);
        long os = 0;
        bool done = false;
        std::vector<fs::path> asked;
        {
            SyncFaults faults(fail);
            done = replace_file(from, to, &os) == Placed::Done;
            asked = faults.asked;
        }
        EXPECT_EQ(done, c.os == 0);
        if (c.os == 0) {
            EXPECT_EQ(kvtest::read_file(to), "new");
            EXPECT_FALSE(fs::exists(from));
            // The data before the move, the folder's entries after it.
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[0].filename(), "~kvT.DBF");
            EXPECT_EQ(fs::weakly_canonical(asked[1]), fs::weakly_canonical(place_dir));
            continue;
        }
        EXPECT_EQ(os, c.os);
        EXPECT_EQ(kvtest::read_file(from), "new");
        if (c.old_file) EXPECT_EQ(kvtest::read_file(to), "old");
        else EXPECT_FALSE(fs::exists(to));
        EXPECT_EQ(fs::exists(from_dir / "T.DBF"), c.old_file && from_dir == place_dir);
    }
}

// A replacement whose folder cannot be written after the move, and whose
// move cannot be taken back (the swap back fails, or a file system without
// swaps moved plainly over the old file): the outcome says where each file
// is, and no file is removed. A file put back after a failed replacement
// takes its place over what is there, also when its folder cannot be written
// after the move (said, never taken back); data that cannot be written or a
// file open elsewhere refuse that move.
TEST(DbfReplace, AMoveThatCannotBeTakenBackAndAPutBackSayWhereEachFileIs) {
    struct Case {
        const char* what;
        bool put_back;
        const char* swaps;     // "work", "back fails", "none"
        const char* failing;   // "folder", "data" (the moving file's), "held" (the place open elsewhere), ""
        Placed placed;
        long os;
        const char* to_holds;
        const char* from_holds;   // "" nothing
    } const cases[] = {
        {"the swap back fails", false, "back fails", "folder", Placed::Swapped, 1117, "from", "to"},
        {"no swaps, a plain move", false, "none", "folder", Placed::NewOnly, 1117, "from", ""},
        {"put back", true, "work", "", Placed::Done, 0, "from", ""},
        {"put back, the folder fails", true, "work", "folder", Placed::NewOnly, 1117, "from", ""},
        {"put back, the data fail", true, "work", "data", Placed::OldKept, 1117, "to", "from"},
        {"put back, the place open elsewhere", true, "work", "held", Placed::OldKept, 32, "to", "from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        const fs::path from = dir / "~kvT.DBF", to = dir / "T.DBF";
        kvtest::write_file(from, "from");
        kvtest::write_file(to, "to");
        const std::string swaps = c.swaps, failing = c.failing;
        int swapped = 0;
        set_exchange_fault([&](const fs::path&, const fs::path&) {
            return swaps == "none" || (swaps == "back fails" && ++swapped > 1) ? EINVAL : 0;
        });
        std::vector<fs::path> fail;
        if (failing == "folder") fail.push_back(dir.path());
        if (failing == "data") fail.push_back(from);
        OsFile other;
        if (failing == "held") {
            ASSERT_TRUE(other.open(to, true) && other.lock(lockpos::open_mode, 1, false));
        }
        long os = 0;
        Placed placed = Placed::Done;
        {
            SyncFaults faults(fail);
            placed = c.put_back ? put_back_file(from, to, &os) : replace_file(from, to, &os);
        }
        set_exchange_fault({});
        EXPECT_EQ(placed, c.placed);
        EXPECT_EQ(os, c.os);
        EXPECT_EQ(kvtest::read_file(to), c.to_holds);
        EXPECT_EQ(fs::exists(from) ? kvtest::read_file(from) : std::string(), c.from_holds);
    }
}

// A new table opened exclusively for PACK: six records "Satz 1" .. "Satz 6", every second one deleted.
namespace {
void open_for_pack(DbfTable& t, const fs::path& p) {
    ASSERT_TRUE(DbfTable::create(p, {{"NAME", 'C', 20, 0}}));
    OpenOptions excl;
    excl.shared = false;
    ASSERT_TRUE(t.open(p, excl));
    for (int i = 1; i <= 6; ++i) {
        ASSERT_TRUE(t.append());
        t.put(0, Usual("Satz " + std::to_string(i)));
        if (i % 2 == 0) t.delete_record();
    }
    t.commit();
}
} // namespace

// PACK whose new file cannot be written to the disk: the table as it was, the error raised with its cause.
TEST(DbfPack, AFailedSyncLeavesTheTableUntouchedAndRaises) {
    for (const char* failing : {"data", "folder"}) {
        SCOPED_TRACE(failing);
        kvtest::TempDir dir;
        const fs::path p = dir / "SYNC.DBF";
        DbfTable t;
        ASSERT_NO_FATAL_FAILURE(open_for_pack(t, p));
        const std::string before = kvtest::read_file(p);
        ErrorLog log;
        {
            SyncFaults faults({std::string(failing) == "data" ? dir / "SYNC.DBF.KV$" : dir.path()});
            EXPECT_FALSE(t.pack());
        }
        EXPECT_EQ(log.last_gencode(), EG_WRITE);
        EXPECT_EQ(log.last_oscode(), 1117);
        EXPECT_EQ(t.record_count(), 6u);
        t.close();
        EXPECT_EQ(kvtest::read_file(p), before);
        EXPECT_FALSE(fs::exists(dir / "SYNC.DBF.KV$"));
    }
}

// PACK whose folder cannot be written after the packed file took the table's
// name, and the old file cannot get its name back (the swap back fails), or
// never kept one (a file system without swaps moves plainly): no file is
// removed, the table goes on with the packed file under its name, and the
// error says where each file is, never that the table is unchanged.
TEST(DbfPack, AFailedSwapBackRemovesNothingAndSaysWhereEachFileIs) {
    struct Case {
        const char* what;
        bool swaps;         // the file system swaps names (the first swap works)
        bool old_kept;      // the old table is left under the packed file's name
    } const cases[] = {
        {"the swap back fails", true, true},
        {"no swaps, a plain move", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        const fs::path p = dir / "SWAP.DBF", part = dir / "SWAP.DBF.KV$";
        DbfTable t;
        ASSERT_NO_FATAL_FAILURE(open_for_pack(t, p));
        const std::string before = kvtest::read_file(p);
        ErrorLog log;
        int swaps = 0;
        set_exchange_fault([&](const fs::path&, const fs::path&) { return ++swaps > 1 || !c.swaps ? EINVAL : 0; });
        bool packed = true;
        {
            SyncFaults faults({dir.path()});
            packed = t.pack();
        }
        set_exchange_fault({});
        EXPECT_FALSE(packed);
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_EQ(log.last_gencode(), EG_WRITE);
        EXPECT_EQ(log.last_oscode(), 1117);
        const std::string said = log.errors.back()->DESCRIPTION;
        EXPECT_EQ(said.find("unver"), std::string::npos) << said;
        EXPECT_NE(said.find("Die gepackte Tabelle ist " + p.string()), std::string::npos) << said;
        EXPECT_EQ(said.find("die alte Tabelle liegt unter " + part.string()) != std::string::npos, c.old_kept) << said;
        // The table works on the packed file under its name.
        EXPECT_EQ(t.record_count(), 3u);
        t.go_to(2);
        EXPECT_EQ(RTRIM(t.get(0).str()), "Satz 3");
        t.close();
        EXPECT_EQ(dbftest::our_dump(p).find("Satz 2"), std::string::npos);
        EXPECT_TRUE(c.old_kept ? kvtest::read_file(part) == before : !fs::exists(part));
    }
}
