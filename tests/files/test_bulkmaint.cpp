// Bulk corrections of a file set: the red-list update, the duplicate removal
// and the meridian conversion, through kvtool, in process and in a scripted
// run of the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include "core/commanderrors.h"
#include "files/bulkmaint.h"
#include "data/stagedfiles.h"
#include "platform/geodll/trans.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"
#include "support/dbfbytes.h"
#include "support/demosuite.h"
#include "support/iofaults.h"
#include "support/korvanplay.h"
#include "support/raisederrors.h"
#include "support/syncfaults.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::shell_quote;
namespace xb = kv::xbase;
using kv::operator""_cp;

std::string tool(const std::string& args, const fs::path& cwd, const std::string& env = {}) {
    return kvtest::run("cd " + shell_quote(cwd) + " && " + env + " '" + std::string(KV_KVTOOL) + "' " + args + " 2>&1").out;
}

// Every record of a table as its field values (deleted ones too), with the deletion marks.
struct Rows {
    std::vector<kv::Array> values;
    std::vector<bool> deleted;
};
Rows rows_of(const fs::path& table) {
    xb::DbfTable t;
    Rows r;
    if (!t.open(table)) return r;
    for (uint32_t n = 1; n <= t.record_count(); ++n) {
        t.go_to(n);
        kv::Array a;
        for (int f = 0; f < t.field_count(); ++f) a.push_back(t.get(f));
        r.values.push_back(a);
        r.deleted.push_back(t.deleted());
    }
    return r;
}

// Writes one field of one record.
void put(const fs::path& table, uint32_t recno, const char* field, const kv::Usual& v) {
    xb::DbfTable t;
    ASSERT_TRUE(t.open(table));
    ASSERT_TRUE(t.go_to(recno) && t.lock_record(recno));
    ASSERT_TRUE(t.put(t.field_index(field), v));
    ASSERT_TRUE(t.commit());
}

std::string text(const kv::Usual& v) { return v.str(); }

// The lines after "Datei X kann nicht geöffnet werden!" for a table another program or user has open.
const std::string kOpenElsewhere = "\r\nEin anderes Programm oder ein anderer Benutzer hat sie ge\xC3\xB6" "ffnet.\r\n"
                                   "Bitte schlie\xC3\x9F" "en Sie sie dort und versuchen Sie es erneut.\n";

const std::string kCheckName = "\xC3\x9C" "berpr\xC3\xBC" "fen Sie den Dateinamen!";

class BulkOnDemo : public kvtest::DemoSuite {
protected:
    void SetUp() override {
        DemoSuite::SetUp();
        kvtest::copy_demo_files(data(), tmp / "D");
    }
    std::string kv(const std::string& args) { return tool(args, tmp.path()); }
    fs::path D(const std::string& rel) const { return tmp.path() / "D" / rel; }

    kvtest::TempDir tmp;
};

TEST_F(BulkOnDemo, RedListTakesTheFirstListedCategoryOfEachSpecies) {
    const fs::path finds = D("DATEN/LBASISAV.DBF");
    put(finds, 8, "RL_KAT", kv::Usual(std::string("X")));
    put(finds, 20, "ART", kv::Usual(std::string("Zzzz")));
    // A second Kamm row after the first, with another category.
    {
        xb::DbfTable list;
        ASSERT_TRUE(list.open(D("ART_REFL.DBF")));
        uint32_t kamm = 0;
        for (uint32_t n = 1; n <= list.record_count() && !kamm; ++n) {
            list.go_to(n);
            if (list.get(list.field_index("ARTK_K")).str() == "Kamm") kamm = n;
        }
        ASSERT_NE(kamm, 0u);
        kv::Array row;
        for (int f = 0; f < list.field_count(); ++f) row.push_back(list.get(f));
        ASSERT_TRUE(list.append());
        for (int f = 0; f < list.field_count(); ++f) list.put(f, row[static_cast<std::size_t>(f)]);
        list.put(list.field_index("RL_KR"), kv::Usual(std::string("1")));
        ASSERT_TRUE(list.commit());
    }
    ASSERT_EQ(kv("cdx make D/DATEN/LBASISAV.DBF D/INDEX/LBASISAV.CDX ART=ART").find("kvtool"), std::string::npos);
    const std::string own_cdx = read_file(D("INDEX/LBASISAV.CDX"));

    EXPECT_EQ(kv("fileset rlupdate D L D/DATEN/LBASISAV.DBF"), "");

    // The category each species should get: the first listed row of its code.
    std::map<std::string, std::string> category;
    const Rows list = rows_of(D("ART_REFL.DBF"));
    for (const kv::Array& r : list.values) category.emplace(kv::RTRIM(text(r[2])), text(r[1]));
    const Rows after = rows_of(finds);
    ASSERT_EQ(after.values.size(), 30u);
    for (std::size_t i = 0; i < after.values.size(); ++i) {
        const std::string art = kv::RTRIM(text(after.values[i][0]));
        const std::string rl = text(after.values[i][7]);
        const auto it = category.find(art);
        EXPECT_EQ(rl, it == category.end() ? " " : it->second) << "record " << i + 1 << " " << art;
    }
    EXPECT_EQ(text(after.values[7][7]), "2");
    EXPECT_EQ(text(after.values[19][7]), " ");
    for (std::size_t k : {5u, 6u, 26u}) EXPECT_EQ(text(after.values[k][7]), "V") << k + 1;
    for (const auto& e : fs::recursive_directory_iterator(D(""))) {
        const std::string n = kv::UPPER(e.path().filename().string());
        EXPECT_TRUE(n != "ARTREF.DBF" && n != "ARTREF.CDX" && n != "BESTAND.CDX") << e.path();
    }
    EXPECT_TRUE(read_file(D("INDEX/LBASISAV.CDX")) == own_cdx);
}

TEST_F(BulkOnDemo, RedListOfATableHeldElsewhereWritesNothing) {
    const std::string before = read_file(D("DATEN/LBASISAV.DBF"));
    xb::DbfTable holder;
    ASSERT_TRUE(holder.open(D("DATEN/LBASISAV.DBF")));
    // The box says why: another program or user has the table open.
    EXPECT_EQ(kv("fileset rlupdate D L D/DATEN/LBASISAV.DBF"),
              "Roter Liste abgleichen\tDatei LBASISAV.DBF kann nicht ge\xC3\xB6" "ffnet werden!" + kOpenElsewhere);
    holder.close();
    EXPECT_TRUE(read_file(D("DATEN/LBASISAV.DBF")) == before);
    // Without its species list no category is cleared either.
    fs::remove(D("ART_REFL.DBF"));
    EXPECT_EQ(kv("fileset rlupdate D L D/DATEN/LBASISAV.DBF"),
              "Roter Liste abgleichen\tDatei ART_REFL.DBF kann nicht ge\xC3\xB6" "ffnet werden!\n");
    EXPECT_TRUE(read_file(D("DATEN/LBASISAV.DBF")) == before);
}

// Each command that rewrites or reads a set, beside the set open in the
// program (another user's table): refused with a box that says why, the
// files as they were, no set made.
TEST_F(BulkOnDemo, ACommandBesideTheSetOpenElsewhereSaysWhy) {
    struct Case {
        const char* args;
        const char* caption;
    } const cases[] = {
        {"fileset rlupdate D L D/DATEN/LBASISAV.DBF", "Roter Liste abgleichen"},
        {"fileset dedup D L D/DATEN/LBASISAV.DBF", "Doublettenpr\xC3\xBC" "fung"},
        {"fileset meridian D L 4 D/DATEN/LBASISAV.DBF LKONV", "Koordinatenkonvertierung"},
        {"fileset quadr D L D/DATEN/LBASISAV.DBF", "Quadranten Neuberechnung"},
    };
    xb::DbfTable holder;
    ASSERT_TRUE(holder.open(D("DATEN/LBASISAV.DBF")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto before = kvtest::folder_contents(D(""));
        EXPECT_EQ(kv(c.args), std::string(c.caption) + "\tDatei LBASISAV.DBF kann nicht ge\xC3\xB6" "ffnet werden!" +
                                  kOpenElsewhere);
        EXPECT_TRUE(kvtest::folder_contents(D("")) == before);
    }
}

TEST_F(BulkOnDemo, MeridianMakesAConvertedCopyUnderASetName) {
    const std::string source = read_file(D("DATEN/LBASISAV.DBF"));
    EXPECT_EQ(kv("fileset meridian D L 4 D/DATEN/LBASISAV.DBF LKONV"), "");
    for (const char* f : {"LKONV_AV.DBF", "LKONV_AV.FPT", "LKONV_AD.DBF", "LKONV_LI.DBF"})
        EXPECT_TRUE(fs::exists(D("DATEN") / f)) << f;
    EXPECT_TRUE(read_file(D("DATEN/LBASISAV.DBF")) == source);
    const Rows from = rows_of(D("DATEN/LBASISAV.DBF")), to = rows_of(D("DATEN/LKONV_AV.DBF"));
    ASSERT_EQ(from.values.size(), to.values.size());
    double e = 0, n = 0;
    kv::trans(3572351, 6025489, 2, 0, 0, &e, &n, 2, 0, 0, 4);
    EXPECT_EQ(to.values[0][8].num(), std::trunc(e));
    EXPECT_EQ(to.values[0][9].num(), std::trunc(n));
    EXPECT_EQ(kv::STR(to.values[0][8].num()).find_first_not_of(' '), kv::STR(to.values[0][8].num()).find('4'));
    for (std::size_t r = 0; r < from.values.size(); ++r) {
        for (std::size_t f = 0; f < from.values[r].size(); ++f) {
            if (f == 8 || f == 9) continue;
            EXPECT_TRUE(from.values[r][f] == to.values[r][f]) << "record " << r + 1 << " field " << f + 1;
        }
        if (from.values[r][8].num() != 0 && from.values[r][9].num() != 0) {
            EXPECT_EQ(static_cast<long>(to.values[r][8].num()) / 1000000, 4) << r + 1;
        }
    }
    EXPECT_EQ(kv("fileset meridian D L 4 D/DATEN/LBASISAV.DBF LKONV"), "Koordinatenkonvertierung\t" + kCheckName + "\n");
    // A name of another group is refused before anything is copied.
    EXPECT_EQ(kv("fileset meridian D L 4 D/DATEN/LBASISAV.DBF FKONV"), "Koordinatenkonvertierung\t" + kCheckName + "\n");
    EXPECT_FALSE(fs::exists(D("DATEN/FKONV_AV.DBF")));
}

// A write of the converted copy failing (an I/O error at the n-th write):
// the conversion ends 1 with its box naming the file and the cause and
// leaves no set, or ends 0 with every find in the new strip.
TEST_F(BulkOnDemo, MeridianWithAFailedWriteLeavesNoSetWithAFindUnconverted) {
    const std::string cause = kv::cp1252_to_utf8(kv::oscode_text(1117));
    int failed = 0;
    for (const int n : {9, 20, 30, 44}) {
        SCOPED_TRACE("write " + std::to_string(n));
        for (const char* f : {"VKONV_AV.DBF", "VKONV_AV.FPT", "VKONV_NK.DBF", "VKONV_AD.DBF", "VKONV_LI.DBF"})
            fs::remove(D("DATEN") / f);
        const auto r = kvtest::run("cd " + shell_quote(tmp.path()) + " && KORVAN_IOFAULT=write:" + std::to_string(n) + " '" +
                                   KV_KVTOOL + "' fileset meridian D V 4 D/DATEN/VBASISAV.DBF VKONV 2>&1");
        if (r.exit_code == 0) {
            EXPECT_EQ(r.out.find("umgerechnet"), std::string::npos) << r.out;
            const Rows to = rows_of(D("DATEN/VKONV_AV.DBF"));
            for (std::size_t k = 0; k < to.values.size(); ++k) {
                if (to.values[k][8].num() != 0 && to.values[k][9].num() != 0) {
                    EXPECT_EQ(static_cast<long>(to.values[k][8].num()) / 1000000, 4) << k + 1;
                }
            }
            continue;
        }
        ++failed;
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.out.find("Koordinatenkonvertierung\t"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(cause), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("VKONV_AV.DBF"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("umgerechnet"), std::string::npos) << r.out;
        for (const auto& e : fs::directory_iterator(D("DATEN")))
            EXPECT_EQ(kv::UPPER(e.path().filename().string()).find("VKONV"), std::string::npos) << e.path();
    }
    EXPECT_GE(failed, 2);
}

// Six live-or-deleted find records of one key, with a memo, in an OEM table.
fs::path dedup_fixture(const fs::path& dir, const std::string& stem) {
    const fs::path table = dir / "DATEN" / (stem + "AV.DBF");
    fs::create_directories(table.parent_path());
    fs::create_directories(dir / "INDEX");
    xb::Layout layout = {{"ART", 'C', 4, 0},      {"DATUM", 'C', 21, 0},   {"ORTSNAME", 'C', 35, 0},
                         {"ORTLOKAL", 'C', 50, 0}, {"QUADR", 'C', 7, 0},    {"ANZAHL", 'N', 6, 0},
                         {"KOMMENT", 'M', 10, 0},  {"BEOBACHT", 'C', 6, 0}, {"REFNR", 'N', 7, 0}};
    kv::runtime().ansi = false;
    EXPECT_TRUE(xb::DbfTable::create(table, layout));
    kv::runtime().ansi = true;
    xb::DbfTable t;
    xb::OpenOptions opt;
    opt.shared = false;
    EXPECT_TRUE(t.open(table, opt));
    EXPECT_TRUE(t.oem());
    for (int r = 1; r <= 6; ++r) {
        t.append();
        t.put(0, kv::Usual(std::string("Erdk")));
        t.put(1, kv::Usual(std::string("14.03.2019")));
        t.put(2, kv::Usual("Plön"_cp));
        t.put(3, kv::Usual(r == 4 ? std::string("am teich") : std::string("Am Teich")));
        t.put(4, kv::Usual(std::string("1626-23")));
        t.put(5, kv::Usual(12.0));
        t.put(6, kv::Usual("Zaun, Eimer 1-12\r\nÜberprüft"_cp));
        t.put(7, kv::Usual(std::string(r == 2 ? "MusEr2" : "MusEr1")));
        t.put(8, kv::Usual(7.0));
        EXPECT_TRUE(t.commit());
    }
    t.go_to(6);
    t.delete_record();
    t.commit();
    t.close();
    return table;
}

TEST(Dedup, OfEqualRecordsTheLowestStaysAndTheOthersAreMoved) {
    kvtest::TempDir t;
    const fs::path table = dedup_fixture(t.path(), "LTESTX");
    {
        // The equal records 1, 3 and 5 without a count ("not counted"), and a
        // seventh like them with a count of 0 ("none seen"): no duplicate.
        xb::DbfTable w;
        ASSERT_TRUE(w.open(table));
        for (uint32_t n : {1u, 3u, 5u})
            ASSERT_TRUE(w.go_to(n) && w.lock_record(n) && w.put_stored(5, std::string(6, ' ')) && w.commit());
        ASSERT_TRUE(w.go_to(1));
        const std::string first(w.record());
        const kv::Usual memo = w.get(6);
        ASSERT_TRUE(w.append());
        for (int f = 0; f < w.field_count(); ++f) {
            if (f != 6) { ASSERT_TRUE(w.put_stored(f, w.raw_field(first, f))); }
        }
        ASSERT_TRUE(w.put(6, memo) && w.put(5, kv::Usual(0)) && w.commit());
    }
    const Rows before = rows_of(table);
    kvtest::write_file(t / "INDEX/LTESTXAV.CDX", "stale");
    EXPECT_EQ(tool("fileset dedup . L DATEN/LTESTXAV.DBF", t.path()),
              "Doublettenpr\xC3\xBC" "fung\t         2  Datens\xC3\xA4tze gel\xC3\xB6scht!\n");
    const Rows after = rows_of(table);
    EXPECT_EQ(after.deleted, (std::vector<bool>{false, false, true, false, true, true, false}));
    const Rows dups = rows_of(t / "DATEN/LDOUBLAV.DBF");
    ASSERT_EQ(dups.values.size(), 2u);
    EXPECT_TRUE(dups.values[0] == before.values[2]);
    EXPECT_TRUE(dups.values[1] == before.values[4]);
    // The moved records keep their count blank.
    for (unsigned long n : {1ul, 2ul}) EXPECT_EQ(kvtest::dbf_stored(t / "DATEN/LDOUBLAV.DBF", n, "ANZAHL"), std::string(6, ' '));
    EXPECT_EQ(dups.values[0][6].str(), "Zaun, Eimer 1-12\r\n\xDC" "berpr\xFC" "ft");
    for (const char* f : {"INDEX/Abgleich.cdx", "INDEX/LTESTXAV.CDX", "INDEX/LDOUBLAV.CDX"})
        EXPECT_FALSE(fs::exists(t / f)) << f;
    xb::DbfTable d;
    ASSERT_TRUE(d.open(t / "DATEN/LDOUBLAV.DBF"));
    EXPECT_TRUE(d.oem());
    d.close();

    EXPECT_EQ(tool("fileset dedup . L DATEN/LTESTXAV.DBF", t.path()),
              "Doublettenpr\xC3\xBC" "fung\t         0  Datens\xC3\xA4tze gel\xC3\xB6scht!\n");
    EXPECT_EQ(rows_of(t / "DATEN/LDOUBLAV.DBF").values.size(), 0u);
    // The duplicates table is not cleaned into itself.
    EXPECT_EQ(tool("fileset dedup . L DATEN/LDOUBLAV.DBF", t.path()),
              "Doublettenpr\xC3\xBC" "fung\t" + kCheckName + "\n");
}

TEST(Dedup, BirdsGetAnEmptyNestCompanionAndKeepTheirNestCards) {
    kvtest::TempDir t;
    dedup_fixture(t.path(), "VTESTX");
    const fs::path nest = t / "DATEN/VTESTXNK.DBF";
    ASSERT_TRUE(xb::DbfTable::create(nest, {{"REFNR", 'N', 7, 0}, {"NEST", 'C', 10, 0}}));
    {
        xb::DbfTable n;
        ASSERT_TRUE(n.open(nest));
        n.append();
        n.put(0, kv::Usual(7.0));
        ASSERT_TRUE(n.commit());
    }
    const std::string cards = read_file(nest);
    kvtest::write_file(t / "INDEX/VTESTXNK.CDX", "stale");
    EXPECT_EQ(tool("fileset dedup . V DATEN/VTESTXAV.DBF", t.path()),
              "Doublettenpr\xC3\xBC" "fung\t         2  Datens\xC3\xA4tze gel\xC3\xB6scht!\n");
    EXPECT_TRUE(read_file(nest) == cards);
    EXPECT_FALSE(fs::exists(t / "INDEX/VTESTXNK.CDX"));
    xb::DbfTable companion;
    ASSERT_TRUE(companion.open(t / "DATEN/VDOUBLNK.DBF"));
    EXPECT_EQ(companion.record_count(), 0u);
    EXPECT_EQ(companion.field_count(), 2);
}

TEST(Dedup, TableHeldElsewhereIsLeftAlone) {
    kvtest::TempDir t;
    const fs::path table = dedup_fixture(t.path(), "LTESTX");
    const std::string before = read_file(table);
    xb::DbfTable holder;
    ASSERT_TRUE(holder.open(table));
    EXPECT_EQ(tool("fileset dedup . L DATEN/LTESTXAV.DBF", t.path()),
              "Doublettenpr\xC3\xBC" "fung\tDatei LTESTXAV.DBF kann nicht ge\xC3\xB6" "ffnet werden!" + kOpenElsewhere);
    holder.close();
    EXPECT_TRUE(read_file(table) == before);
    EXPECT_FALSE(fs::exists(t / "DATEN/LDOUBLAV.DBF"));
}

// The key index that cannot be removed at the end: the duplicates are
// moved all the same, and the box says which work file is left and where;
// the command does not end as done.
TEST(Dedup, AWorkIndexThatCannotBeRemovedIsSaid) {
    kvtest::TempDir t;
    dedup_fixture(t.path(), "LTESTX");
    const auto r = kvtest::run("cd " + shell_quote(t.path()) + " && KORVAN_IOFAULT=remove:1:Abgleich.cdx '" +
                               std::string(KV_KVTOOL) + "' fileset dedup . L DATEN/LTESTXAV.DBF 2>&1; echo \"exit=$?\"");
    EXPECT_NE(r.out.find("Doublettenpr\xC3\xBC" "fung\t         2  Datens\xC3\xA4tze gel\xC3\xB6scht!\r\n"
                         "Nicht jede Arbeitsdatei konnte entfernt werden: INDEX/Abgleich.cdx.\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("E/A-Ger\xC3\xA4tefehler"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("exit=1"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(t / "INDEX/Abgleich.cdx"));
    EXPECT_EQ(rows_of(t / "DATEN/LDOUBLAV.DBF").values.size(), 2u);
}

// The file names of a folder's contents.
std::vector<std::string> names_of(const std::map<std::string, std::string>& contents) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : contents) out.push_back(name);
    return out;
}

// A kvtool command in the folder, on a disk where no file may grow past the limit.
kvtest::RunResult tool_on_full_disk(const std::string& args, const fs::path& cwd, unsigned long long limit) {
    return kvtest::run_size_limited("cd " + shell_quote(cwd) + " && '" + std::string(KV_KVTOOL) + "' " + args + " 2>/dev/null",
                                    limit);
}

TEST(Dedup, AFullDiskLeavesTheFoldersAsTheyWere) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier duplicates table" : "without an earlier duplicates table");
        kvtest::TempDir t;
        const fs::path table = dedup_fixture(t.path(), "LTESTX");
        if (earlier) {
            fs::copy_file(table, t / "DATEN/LDOUBLAV.DBF");
            fs::copy_file(t / "DATEN/LTESTXAV.FPT", t / "DATEN/LDOUBLAV.FPT");
        }
        const auto before = kvtest::folder_contents(t.path());
        // Room for the find table's own writes, none for the key index.
        const auto r = tool_on_full_disk("fileset dedup . L DATEN/LTESTXAV.DBF", t.path(), 1100);
        EXPECT_EQ(r.out.find("gel\xC3\xB6scht"), std::string::npos) << r.out;
        const auto after = kvtest::folder_contents(t.path());
        EXPECT_EQ(names_of(after), names_of(before));
        EXPECT_TRUE(after == before);
        EXPECT_EQ(tool("fileset dedup . L DATEN/LTESTXAV.DBF", t.path()),
                  "Doublettenpr\xC3\xBC" "fung\t         2  Datens\xC3\xA4tze gel\xC3\xB6scht!\n");
        EXPECT_EQ(rows_of(t / "DATEN/LDOUBLAV.DBF").values.size(), 2u);
    }
}

// The new duplicates table takes the last run's place, its folder cannot be
// written from then on, and the swap back fails: one box names the table
// and the cause and says where each file lies that is not back; the next
// settling gives the tables before the run or after it, each whole, and
// leaves no work file.
TEST(Dedup, AFolderThatCannotBeWrittenIsSaidAndPutRightAtTheNextSettling) {
    kvtest::TempDir t;
    const fs::path table = dedup_fixture(t.path(), "LTESTX");
    const fs::path dups = t / "DATEN/LDOUBLAV.DBF";
    fs::copy_file(table, dups);
    fs::copy_file(t / "DATEN/LTESTXAV.FPT", t / "DATEN/LDOUBLAV.FPT");
    kvtest::write_file(t / "INDEX/LDOUBLAV.CDX", "last run's index");
    kvtest::write_file(t / "INDEX/LTESTXAV.CDX", "the set's index");
    const auto before = kvtest::folder_contents(t.path());
    const Rows rows_before = rows_of(table);
    std::optional<kvtest::RaisedErrors> raised(std::in_place);
    std::optional<kvtest::FolderFailsOnMove> failing(std::in_place, t / "DATEN", "~kvLDOUBLAV.DBF");
    int swaps = 0;
    xb::set_exchange_fault([&](const fs::path&, const fs::path&) { return ++swaps > 1 ? EINVAL : 0; });
    kv::BulkIo io;
    std::vector<std::string> boxes;
    io.box = [&](const std::string& caption, const std::string& text, unsigned) -> unsigned {
        boxes.push_back(caption + "\t" + text);
        return 1;
    };
    const long removed = kv::remove_duplicates(t.path(), "L", table, io);
    xb::set_exchange_fault({});
    failing.reset();
    const std::vector<kv::ErrorPtr> errors = raised->errors;
    raised.reset();
    EXPECT_EQ(removed, -1);
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Doublettenpr\xFC" "fung\tDie Datei LDOUBLAV.DBF konnte nicht ersetzt werden!\r\n" +
                                 (t / "DATEN/LDOUBLAV.DBF").string() + "\r\n" + kv::oscode_text(1117),
                             0),
              0u)
        << boxes[0];
    const auto settled = kv::settle_replacements(t / "DATEN");
    ASSERT_LE(settled.size(), 1u);
    if (!settled.empty()) {
        EXPECT_TRUE(settled[0].put_right) << settled[0].text;
    }
    const auto after = kvtest::folder_contents(t.path());
    if (after != before) {
        // The run's tables: the duplicates moved, the set's orders gone.
        EXPECT_EQ(rows_of(dups).values.size(), 2u);
        const Rows rows_after = rows_of(table);
        EXPECT_EQ(std::count(rows_after.deleted.begin(), rows_after.deleted.end(), true),
                  std::count(rows_before.deleted.begin(), rows_before.deleted.end(), true) + 2);
        EXPECT_FALSE(fs::exists(t / "INDEX/LTESTXAV.CDX"));
    }
    for (const auto& [name, bytes] : after) EXPECT_EQ(name.find("~kv"), std::string::npos) << name;
}

// An I/O error at each write, sync and move of a duplicate removal in turn
// (over an earlier duplicates table, and for birds with its nest-card
// companion): the run fails with one error that names the file and the
// cause, never with the count of deleted records, and the find table, the
// duplicates table and the index folder are as they were. For birds the
// empty companion may be renewed first: a table without records in place
// of another. The run after the last call that can fail removes the duplicates.
TEST(Dedup, AFailedWriteSyncOrMoveLeavesTheTablesAsTheyWere) {
    struct Case {
        const char* what;
        xb::IoCall call;
        const char* group;
    } const cases[] = {
        {"writes", xb::IoCall::write, "L"}, {"syncs", xb::IoCall::sync, "L"}, {"moves", xb::IoCall::rename, "L"},
        {"birds' writes", xb::IoCall::write, "V"}, {"birds' syncs", xb::IoCall::sync, "V"},
        {"birds' moves", xb::IoCall::rename, "V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir t;
        const std::string g = c.group;
        const fs::path table = dedup_fixture(t.path(), g + "TESTX");
        fs::copy_file(table, t / "DATEN" / (g + "DOUBLAV.DBF"));
        fs::copy_file(t / "DATEN" / (g + "TESTXAV.FPT"), t / "DATEN" / (g + "DOUBLAV.FPT"));
        kvtest::write_file(t / "INDEX" / (g + "TESTXAV.CDX"), "the set's index");
        kvtest::write_file(t / "INDEX" / (g + "DOUBLAV.CDX"), "last run's index");
        if (g == "V") {
            ASSERT_TRUE(xb::DbfTable::create(t / "DATEN/VTESTXNK.DBF", {{"REFNR", 'N', 7, 0}, {"NEST", 'C', 10, 0}}));
            ASSERT_TRUE(xb::DbfTable::create(t / "DATEN/VDOUBLNK.DBF", {{"REFNR", 'N', 7, 0}, {"NEST", 'C', 10, 0}}));
        }
        const auto before = kvtest::folder_contents(t.path());
        // What the run may leave other than before: the renewed companion and its index gone.
        const auto comparable = [](std::map<std::string, std::string> files) {
            for (const char* renewed : {"DATEN/VDOUBLNK.DBF", "DATEN/VDOUBLNK.FPT", "INDEX/VDOUBLNK.CDX"}) files.erase(renewed);
            return files;
        };
        long n = 1;
        for (;; ++n) {
            SCOPED_TRACE("call " + std::to_string(n));
            ASSERT_LT(n, 200);
            std::vector<std::string> boxes;
            kv::BulkIo io;
            io.box = [&](const std::string& caption, const std::string& text, unsigned) -> unsigned {
                boxes.push_back(caption + "\t" + text);
                return 1;
            };
            std::optional<kvtest::RaisedErrors> raised(std::in_place);
            std::optional<kvtest::IoFaultAt> fault(std::in_place, c.call, n);
            const long removed = kv::remove_duplicates(t.path(), g, table, io);
            const bool hit = fault->hit;
            fault.reset();
            const std::vector<kv::ErrorPtr> errors = raised->errors;
            raised.reset();
            // Past the last call that can fail (the journal's note that every
            // table has its place may fail: the tables tell it all the same).
            if (!hit || removed >= 0) {
                EXPECT_EQ(removed, 2);
                EXPECT_TRUE(errors.empty());
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_NE(boxes[0].find("2  Datens\xE4tze gel\xF6scht!"), std::string::npos) << boxes[0];
                break;
            }
            EXPECT_EQ(removed, -1);
            // One box the program shows: the engine's error in a table being
            // written, or the command's own of a copy or move: the file and the cause.
            ASSERT_EQ(boxes.size() + (errors.empty() ? 0 : 1), 1u) << (boxes.empty() ? "" : boxes.front());
            const std::string box = errors.empty() ? boxes.front() : kv::command_error_text(*errors.front(), false);
            if (!errors.empty()) {
                EXPECT_FALSE(errors.front()->FILENAME.empty()) << box;
            }
            EXPECT_NE(box.find("E/A-Ger\xE4tefehler"), std::string::npos) << box;
            // The journal names itself; every other file is named as the user knows it.
            if (box.find(".KVJ\r\n") == std::string::npos) {
                EXPECT_EQ(box.find("~kv"), std::string::npos) << box;
            }
            const auto after = kvtest::folder_contents(t.path());
            EXPECT_EQ(names_of(comparable(after)), names_of(comparable(before)));
            EXPECT_TRUE(comparable(after) == comparable(before));
            if (g == "V") {
                xb::DbfTable companion;
                ASSERT_TRUE(companion.open(t / "DATEN/VDOUBLNK.DBF"));
                EXPECT_EQ(companion.record_count(), 0u);
            }
        }
        // Each call of the kind was tried.
        EXPECT_GE(n, 2);
    }
}

// A species list and a find table LTESTXAV.DBF of the group L: each row's first two fields.
fs::path red_list_fixture(const fs::path& dir, const std::vector<std::pair<const char*, const char*>>& finds) {
    fs::create_directories(dir / "DATEN");
    fs::create_directories(dir / "INDEX");
    auto make = [](const fs::path& p, const xb::Layout& layout, const std::vector<std::pair<const char*, const char*>>& rows) {
        ASSERT_TRUE(xb::DbfTable::create(p, layout));
        xb::DbfTable d;
        ASSERT_TRUE(d.open(p));
        for (const auto& [a, b] : rows) {
            ASSERT_TRUE(d.append());
            d.put(0, kv::Usual(std::string(a)));
            d.put(1, kv::Usual(std::string(b)));
            ASSERT_TRUE(d.commit());
        }
    };
    make(dir / "ART_REFL.DBF", {{"ARTK_K", 'C', 4, 0}, {"RL_KR", 'C', 1, 0}}, {{"Kamm", "2"}, {"Erdk", " "}, {"Moor", "V"}});
    make(dir / "DATEN/LTESTXAV.DBF", {{"ART", 'C', 4, 0}, {"RL_KAT", 'C', 1, 0}}, finds);
    return dir / "DATEN/LTESTXAV.DBF";
}

std::vector<std::string> categories(const fs::path& finds) {
    std::vector<std::string> out;
    for (const kv::Array& r : rows_of(finds).values) out.push_back(text(r[1]));
    return out;
}

TEST(RedList, AFullDiskChangesNoCategoryAndLeavesNoWorkFile) {
    kvtest::TempDir t;
    const fs::path finds = red_list_fixture(t.path(), {{"Kamm", "X"}, {"Erdk", "3"}, {"Mopp", "V"}});
    const auto before = kvtest::folder_contents(t.path());
    // No file may grow as long as the table: its copy cannot be made.
    ASSERT_GT(fs::file_size(finds), 100u);
    tool_on_full_disk("fileset rlupdate . L DATEN/LTESTXAV.DBF", t.path(), 100);
    const auto after = kvtest::folder_contents(t.path());
    EXPECT_EQ(names_of(after), names_of(before));
    EXPECT_TRUE(after == before);
    EXPECT_EQ(tool("fileset rlupdate . L DATEN/LTESTXAV.DBF", t.path()), "");
    EXPECT_EQ(categories(finds), (std::vector<std::string>{"2", " ", " "}));
}

// "Rote Liste abgleichen" with an I/O error at each write of the table's
// copy in turn (the copy itself, each record whose category changes, the
// header at the end): the run fails, every category is as it was, no work
// file is left, and the one message names the table, the cause, and (for a
// record's write) that the categories are unchanged. The run after the last
// write that can fail updates every category.
TEST(RedList, AFailedWriteLeavesEveryCategoryAsItWasAndTheBoxSaysSo) {
    kvtest::TempDir t;
    const fs::path finds = red_list_fixture(
        t.path(), {{"Kamm", "X"}, {"Erdk", "3"}, {"Moor", "V"}, {"Kamm", "2"}, {"Mopp", "1"}, {"Moor", "2"}});
    const std::vector<std::string> before = categories(finds);
    const std::vector<std::string> updated = {"2", " ", "V", "2", " ", "V"};
    // kvtool's line of the box says it too.
    const std::string line = tool("fileset rlupdate . L DATEN/LTESTXAV.DBF", t.path(),
                                  "KORVAN_IOFAULT=write:2:~kvLTESTXAV.DBF");
    EXPECT_NE(line.find("Die RL-Kategorien sind unver\xC3\xA4ndert.\n"), std::string::npos) << line;
    EXPECT_EQ(categories(finds), before);
    long n = 1;
    for (;; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        ASSERT_LT(n, 40);
        std::vector<std::string> boxes;
        std::string closing;
        kv::BulkIo io;
        io.box = [&](const std::string& caption, const std::string& text, unsigned) -> unsigned {
            boxes.push_back(caption + "\t" + text);
            return 1;
        };
        io.closing = [&](const std::string& text) { closing = text; };
        std::optional<kvtest::RaisedErrors> raised(std::in_place);
        std::optional<kvtest::IoFaultAt> fault(std::in_place, xb::IoCall::write, n, "~kvLTESTXAV.DBF");
        const bool ok = kv::update_red_list(t.path(), "L", finds, io);
        const bool hit = fault->hit;
        fault.reset();
        const std::vector<kv::ErrorPtr> errors = raised->errors;
        raised.reset();
        for (const auto& e : fs::recursive_directory_iterator(t.path())) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name.rfind("~kv", 0) != 0 && kv::UPPER(name) != "ARTREF.DBF") << e.path();
        }
        if (!hit) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(errors.empty());
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(categories(finds), updated);
            break;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(categories(finds), before);
        // One message: the copy's box, or the engine's error of a record with the closing line.
        ASSERT_EQ(boxes.size() + errors.size(), 1u);
        const std::string box = boxes.empty() ? kv::command_error_text(*errors.front(), false, closing) : boxes.front();
        EXPECT_NE(box.find("LTESTXAV.DBF"), std::string::npos) << box;
        EXPECT_NE(box.find("E/A-Ger\xE4tefehler"), std::string::npos) << box;
        if (boxes.empty()) {
            EXPECT_NE(box.find("Die RL-Kategorien sind unver\xE4ndert."), std::string::npos) << box;
        }
    }
    // The copy, the four records whose category changes, then the header.
    EXPECT_GE(n, 7);
}

// Three find records with coordinates, for a stand-in of the coordinate library.
TEST(Meridian, FailedConversionKeepsTheRecordAndIsCounted) {
    kvtest::TempDir t;
    const fs::path table = t / "DATEN/LMTESTAV.DBF";
    fs::create_directories(table.parent_path());
    ASSERT_TRUE(xb::DbfTable::create(table, {{"GK_R", 'N', 7, 0}, {"GK_H", 'N', 7, 0}, {"QUADR", 'C', 7, 0}}));
    {
        xb::DbfTable w;
        ASSERT_TRUE(w.open(table));
        for (double r : {3571000.0, 3572000.0, 3573000.0}) {
            w.append();
            w.put(0, kv::Usual(r));
            w.put(1, kv::Usual(6020000.0));
            w.put(2, kv::Usual(std::string("1626-43")));
            ASSERT_TRUE(w.commit());
        }
    }
    kv::BulkIo io;
    std::vector<std::string> boxes;
    io.box = [&](const std::string& caption, const std::string& text, unsigned) -> unsigned {
        boxes.push_back(caption + "\t" + text);
        return 1;
    };
    std::vector<int> strips;
    io.trans = [&](double e, double n, std::uint16_t, std::uint16_t, std::uint16_t, double* eo, double* no,
                   std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t strip) {
        strips.push_back(strip);
        *eo = e == 3572000.0 ? NAN : e + 1000000.7;
        *no = n - 0.7;
    };
    EXPECT_TRUE(kv::convert_meridian(t.path(), "L", 4, table, "LKONV", io));
    EXPECT_EQ(strips, (std::vector<int>{4, 4, 4}));
    const Rows out = rows_of(t / "DATEN/LKONV_AV.DBF");
    ASSERT_EQ(out.values.size(), 3u);
    EXPECT_EQ(out.values[0][0].num(), 4571000);
    EXPECT_EQ(out.values[0][1].num(), 6019999);
    EXPECT_EQ(out.values[1][0].num(), 3572000);
    EXPECT_EQ(out.values[1][1].num(), 6020000);
    EXPECT_EQ(out.values[2][0].num(), 4573000);
    EXPECT_EQ(out.values[2][2].str(), "1626-43");
    EXPECT_EQ(boxes, (std::vector<std::string>{"Koordinatenkonvertierung\t1 Datens\xE4tze konnten nicht umgerechnet werden!"}));
}

// The three commands from the shell's menu of the real program.
class BulkScript : public kvtest::DemoSuite {
protected:
    void SetUp() override {
        DemoSuite::SetUp();
        kvtest::copy_demo(data(), tmp / "D");
        tool("ini set D/KORVAN.INI Setup Artengruppe L", tmp.path());
    }
    fs::path D(const std::string& rel) const { return tmp.path() / "D" / rel; }
    // Runs the script; the box log comes back.
    std::string play(const std::string& script, const std::string& files = "") {
        fs::create_directories(tmp / "work");
        const kvtest::Played p = kvtest::play_korvan(D(""), tmp / "work", script, {{"KORVAN_FILEANSWER", files}});
        EXPECT_EQ(p.exit_code, 0) << p.out << p.snaps;
        snaps = p.snaps;
        return p.boxes;
    }

    kvtest::TempDir tmp;
    std::string snaps;
};

TEST_F(BulkScript, MenuCommandsOnTheRealProgram) {
    put(D("DATEN/LBASISAV.DBF"), 8, "RL_KAT", kv::Usual(std::string("X")));
    EXPECT_EQ(play("menu RLUPDATE\nquit\n", D("DATEN/LBASISAV.DBF").string()), "");
    EXPECT_EQ(text(rows_of(D("DATEN/LBASISAV.DBF")).values[7][7]), "2");

    dedup_fixture(D(""), "LTESTX");
    EXPECT_EQ(play("menu DATENABGLEICH\nsnap\nselect LSTDBFNAME LTESTXAV.DBF\nclick PSHOK\nquit\n"),
              "Doublettenpr\xC3\xBC" "fung\t         2  Datens\xC3\xA4tze gel\xC3\xB6scht!\t64\n");
    EXPECT_NE(snaps.find("Doublettenpr\xC3\xBC" "fung in einer Wirbeltierdatei"), std::string::npos) << snaps;
    EXPECT_EQ(rows_of(D("DATEN/LDOUBLAV.DBF")).values.size(), 2u);

    // Without a strip chosen the records keep their home strip: the copy is made all the same.
    EXPECT_EQ(play("menu MERIDIAN\nquit\n", D("DATEN/LBASISAV.DBF").string() + "," + D("DATEN/LKOPI.DBF").string()), "");
    EXPECT_EQ(rows_of(D("DATEN/LKOPI_AV.DBF")).values.size(), 30u);
    EXPECT_EQ(play("menu MERIDIAN\nquit\n", D("DATEN/LBASISAV.DBF").string() + "," + D("DATEN/LKOPI.DBF").string()),
              "Koordinatenkonvertierung\t" + kCheckName + "\t64\n");
}

} // namespace
