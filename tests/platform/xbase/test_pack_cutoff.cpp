// PACK and ZAP cut off (SIGKILL, as a power cut stops them) at each removal,
// move, write and sync of a file: the next opening uses an index that
// matches the table, or finds none and builds it; what the kill left beside
// the table goes with the next PACK or ZAP.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/order.h"
#include "platform/xbase/osfile.h"
#include "support/tempdir.h"
#include "support/waits.h"

using namespace kv::xbase;
using kv::Usual;
using kv::operator""_cp;
namespace fs = std::filesystem;

namespace {

// The thirteen orders of a set's find table, in the engine's own functions.
const std::vector<std::pair<const char*, const char*>> kFindOrders = {
    {"OHNEIND", "RECNO()"},
    {"DATUM", "SUBSTR(DATUM,7,4)+SUBSTR(DATUM,4,2)+SUBSTR(DATUM,1,2)"},
    {"ART", "ART"},
    {"ART_ORT", "ART + ORTSNAME"},
    {"BIO_ART", "BIOTOP + ART"},
    {"QUA_LOKAL", "QUADR + ORTSNAME"},
    {"MTB_LOKAL", "Substr(QUADR,1,4) + ORTSNAME"},
    {"Ortsname", "ORTSNAME"},
    {"CODE_DATUM", "ARTCODE+DATUM"},
    {"REFNR", "REFNR"},
    {"GK_R", "GK_R"},
    {"GELOES", "DELETED()"},
    {"UPPERORT", "UPPER(ORTSNAME)"},
};

// A second index file of the table names its orders apart: "X" before the name.
std::string tag_name(const char* tag, std::size_t file) {
    return kv::UPPER(file == 0 ? std::string(tag) : ("X" + std::string(tag)).substr(0, 10));
}

std::vector<OrderRequest> find_orders(std::size_t file) {
    std::vector<OrderRequest> out;
    OrderCondition beside_others;   // the table's other index files stay open
    beside_others.additive = true;
    for (const auto& [tag, key] : kFindOrders) out.push_back({tag_name(tag, file), key, false, beside_others});
    return out;
}

std::vector<std::string> find_tags(std::size_t file) {
    std::vector<std::string> out;
    for (const auto& [tag, key] : kFindOrders) out.push_back(tag_name(tag, file));
    return out;
}

// 38 finds, every third from the second one deleted (13): 25 are kept.
void make_find_table(const fs::path& table) {
    ASSERT_TRUE(DbfTable::create(table, {{"ORTSNAME", 'C', 25, 0}, {"ART", 'C', 20, 0}, {"DATUM", 'C', 10, 0},
                                         {"QUADR", 'C', 6, 0}, {"BIOTOP", 'C', 4, 0}, {"ARTCODE", 'C', 6, 0},
                                         {"REFNR", 'N', 8, 0}, {"GK_R", 'N', 9, 0}}));
    const std::vector<std::string> places = {
        "Lübeck"_cp, "Neumünster"_cp, "Kiel", "Flensburg", "Husum", "Heide", "Itzehoe", "Elmshorn",
        "Pinneberg", "Wedel", "Norderstedt", "Bad Segeberg", "Bad Oldesloe", "Ratzeburg", "Mölln"_cp, "Eutin",
        "Plön"_cp, "Preetz", "Rendsburg", "Eckernförde"_cp, "Schleswig", "Kappeln", "Niebüll"_cp, "Tönning"_cp,
        "Meldorf", "Brunsbüttel"_cp, "Glückstadt"_cp, "Uetersen", "Quickborn", "Kaltenkirchen", "Bad Bramstedt",
        "Reinfeld", "Ahrensburg", "Bargteheide", "Geesthacht", "Schwarzenbek", "Lauenburg", "Fehmarn"};
    const std::string species[] = {"Erdkröte"_cp, "Grasfrosch", "Moorfrosch", "Laubfrosch"};
    DbfTable t;
    OpenOptions excl;
    excl.shared = false;
    ASSERT_TRUE(t.open(table, excl));
    for (int i = 0; i < int(places.size()); ++i) {
        ASSERT_TRUE(t.append());
        const int day = 1 + i % 28, month = 1 + i % 12;
        char date[11];
        std::snprintf(date, sizeof date, "%02d.%02d.%04d", day, month, 1990 + i % 30);
        t.put(0, Usual(places[std::size_t(i)]));
        t.put(1, Usual(species[i % 4]));
        t.put(2, Usual(std::string(date)));
        t.put(3, Usual(std::to_string(1526 + i % 7) + std::to_string(1 + i % 4)));
        t.put(4, Usual(std::string(i % 2 ? "WALD" : "TEIC")));
        t.put(5, Usual(std::to_string(100 + i % 4)));
        t.put(6, Usual(double(1000 + 38 - i)));
        t.put(7, Usual(double(3560000 + 137 * i)));
        if (i % 3 == 1) {
            ASSERT_TRUE(t.delete_record());
        }
    }
    ASSERT_TRUE(t.commit());
}

// What the table servers do at opening: an index file that serves the table
// is used, any other (or none) built anew. False when that failed.
bool open_as_the_program_does(DbfTable& t, OrderList& ol, const std::vector<fs::path>& indexes, int& built) {
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (index_file_usable(indexes[i], t, find_tags(i))) {
            if (!ol.set_index(indexes[i].string())) return false;
            continue;
        }
        ++built;
        if (!ol.create_orders(indexes[i].string(), find_orders(i), 0, true)) return false;
    }
    return true;
}

// Every key of every record, sought through every order of the index files,
// lands on a record that holds it; the records the table holds are counted in `records`.
void expect_every_key_found(DbfTable& t, OrderList& ol, std::size_t files, uint32_t& records) {
    records = t.record_count();
    std::vector<std::string> raw(records + 1);
    for (uint32_t r = 1; r <= records; ++r) {
        ASSERT_TRUE(t.go_to(r));
        raw[r] = std::string(t.record());
    }
    ASSERT_EQ(ol.orders().size(), kFindOrders.size() * files);
    for (Order* o : ol.orders()) {
        SCOPED_TRACE(o->name());
        for (uint32_t r = 1; r <= records; ++r) {
            std::string key, there;
            ASSERT_TRUE(o->key_of(raw[r], r, key));
            IndexEntry e;
            ASSERT_TRUE(o->t_seek(key, e)) << "record " << r;
            ASSERT_TRUE(e.recno >= 1 && e.recno <= records) << "record " << r << " found as " << e.recno;
            ASSERT_TRUE(o->key_of(raw[e.recno], e.recno, there));
            ASSERT_EQ(there, key) << "record " << r << " found as " << e.recno;
        }
    }
}

// The file names in the folders that a cut off PACK, ZAP or build leaves.
std::vector<std::string> leftovers(const std::vector<fs::path>& folders) {
    std::vector<std::string> out;
    for (const fs::path& f : folders)
        for (const auto& e : fs::directory_iterator(f)) {
            const std::string name = e.path().filename().string();
            if (name.find(".KV$") != std::string::npos || name.find(".~") != std::string::npos) out.push_back(name);
        }
    return out;
}

// The files of a killed process are let go of a moment after it is reaped
// (a mapping of the table may outlive it briefly): waits until no handle
// holds a file in the folders.
bool let_go(const std::vector<fs::path>& folders) {
    const auto deadline = std::chrono::steady_clock::now() + kvtest::kProcessWait;
    const auto held = [&] {
        for (const fs::path& f : folders)
            for (const auto& e : fs::directory_iterator(f))
                if (kv::held_by_a_handle(e.path())) return true;
        return false;
    };
    while (held())
        if (std::chrono::steady_clock::now() > deadline) return false;
        else ::usleep(1000);
    return true;
}

enum class Op { pack, zap };

// In a process of its own: the table opened exclusively with its index
// files, and the command run; the process is killed before its `kill_at`-th
// removal, move, write or sync of a file. Exit 0 when the command went
// through, 1 when it failed, 2 when the table did not open.
[[noreturn]] void run_cut_off(const fs::path& table, const std::vector<fs::path>& indexes, Op op, long kill_at) {
    kv::set_error_handler([](const kv::ErrorPtr&) { return Usual(false); });
    DbfTable t;
    OpenOptions excl;
    excl.shared = false;
    if (!t.open(table, excl)) ::_exit(2);
    OrderList ol(t);
    for (const fs::path& index : indexes)
        if (!ol.set_index(index.string())) ::_exit(2);
    auto calls = std::make_shared<long>(0);
    set_io_fault([calls, kill_at](IoCall, const fs::path&, const fs::path&) {
        if (++*calls == kill_at) ::raise(SIGKILL);
        return 0;
    });
    const bool ok = op == Op::pack ? t.pack() : t.zap();
    set_io_fault({});
    ::_exit(ok ? 0 : 1);
}

} // namespace

// A PACK or ZAP killed before each removal, move, write and sync of a file
// in turn (and one let run to its end), on a table with deleted records and
// a 13-tag index in the set's INDEX folder, beside the table, or both: the
// next opening takes an index only where it matches the table (the old table
// with its index, or the new one without, built then), and every key sought
// through it lands on a record holding it. The next PACK or ZAP removes what
// the kill left beside the table and its index files.
struct CutOffCase {
    const char* name;
    Op op;
    bool in_index_folder;
    bool beside;
    uint32_t records_after;
};

void PrintTo(const CutOffCase& c, std::ostream* os) { *os << c.name; }

// Each case runs on its own (side by side): together they took half a minute.
class KilledPackOrZap : public ::testing::TestWithParam<CutOffCase> {
protected:
    void SetUp() override {
        hidden_ = kv::runtime().deleted_hidden;
        kv::runtime().deleted_hidden = false;
    }
    void TearDown() override { kv::runtime().deleted_hidden = hidden_; }
    bool hidden_ = false;
};

TEST_P(KilledPackOrZap, AKillAtEachStepLeavesAnIndexThatMatchesTheTableOrNone) {
    const CutOffCase& c = GetParam();
    kvtest::TempDir dir;
    const fs::path daten = dir / "DATEN", index_dir = dir / "INDEX", table = daten / "T.DBF";
    std::vector<fs::path> indexes;
    if (c.in_index_folder) indexes.push_back(index_dir / "T.CDX");
    if (c.beside) indexes.push_back(daten / "T2.CDX");
    int old_kept = 0, changed_without = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("killed before call " + std::to_string(n));
        ASSERT_LT(n, 5000);
        fs::remove_all(daten);
        fs::remove_all(index_dir);
        fs::create_directories(daten);
        fs::create_directories(index_dir);
        ASSERT_NO_FATAL_FAILURE(make_find_table(table));
        {
            DbfTable t;
            ASSERT_TRUE(t.open(table));
            OrderList ol(t);
            for (std::size_t i = 0; i < indexes.size(); ++i)
                ASSERT_TRUE(ol.create_orders(indexes[i].string(), find_orders(i)));
        }
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) run_cut_off(table, indexes, c.op, n);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

        // The next opening.
        ASSERT_TRUE(let_go({daten, index_dir}));
        std::vector<std::string> kept_files;
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            DbfTable probe;
            ASSERT_TRUE(probe.open(table));
            if (index_file_usable(indexes[i], probe, find_tags(i))) kept_files.push_back(indexes[i].string());
        }
        uint32_t records = 0;
        {
            kv::set_error_handler([](const kv::ErrorPtr& e) -> Usual {
                ADD_FAILURE() << e->DESCRIPTION;
                return Usual(false);
            });
            DbfTable t;
            ASSERT_TRUE(t.open(table));
            OrderList ol(t);
            int built = 0;
            ASSERT_TRUE(open_as_the_program_does(t, ol, indexes, built));
            ASSERT_NO_FATAL_FAILURE(expect_every_key_found(t, ol, indexes.size(), records));
            kv::set_error_handler({});
            if (records == 38 && built == 0) ++old_kept;
            if (records == c.records_after && built > 0) ++changed_without;
        }
        EXPECT_TRUE(records == 38 || records == c.records_after) << records;
        if (!killed) {
            EXPECT_EQ(records, c.records_after);
            EXPECT_EQ(kept_files.size(), indexes.size());
        }

        // The next PACK or ZAP leaves nothing beside the table or its index files.
        {
            DbfTable t;
            OpenOptions excl;
            excl.shared = false;
            ASSERT_TRUE(t.open(table, excl));
            OrderList ol(t);
            for (const fs::path& index : indexes) ASSERT_TRUE(ol.set_index(index.string()));
            ASSERT_TRUE(c.op == Op::pack ? t.pack() : t.zap());
            EXPECT_EQ(t.record_count(), c.records_after);
            ASSERT_NO_FATAL_FAILURE(expect_every_key_found(t, ol, indexes.size(), records));
        }
        EXPECT_EQ(leftovers({daten, index_dir}), std::vector<std::string>{});
        if (HasFailure() || !killed) break;
    }
    // Killed before the index went, the old table kept its index; after, the changed table had none.
    EXPECT_GE(old_kept, 1);
    EXPECT_GE(changed_without, 1);
}

INSTANTIATE_TEST_SUITE_P(, KilledPackOrZap,
                         ::testing::Values(CutOffCase{"PackIndexInIndexFolder", Op::pack, true, false, 25},
                                           CutOffCase{"PackIndexBesideTheTable", Op::pack, false, true, 25},
                                           CutOffCase{"PackTwoIndexFiles", Op::pack, true, true, 25},
                                           CutOffCase{"ZapIndexInIndexFolder", Op::zap, true, false, 0}),
                         [](const ::testing::TestParamInfo<CutOffCase>& info) { return std::string(info.param.name); });

// The copy a cut off PACK left beside the table (T.DBF.KV$) goes at the next
// PACK, ZAP or index build; one a handle holds stays, and a PACK then leaves
// the table as it is, with an error that names the copy.
TEST(PackCutOff, TheCopyLeftBesideTheTableGoesUnlessAHandleHoldsIt) {
    struct Case {
        const char* what;
        const char* step;
        bool held;
        bool ok;
    } const cases[] = {
        {"PACK", "pack", false, true},
        {"ZAP", "zap", false, true},
        {"an index build", "build", false, true},
        {"PACK, the copy held", "pack", true, false},
        {"an index build, the copy held", "build", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        const fs::path table = dir / "T.DBF", left = dir / "T.DBF.KV$";
        ASSERT_NO_FATAL_FAILURE(make_find_table(table));
        fs::copy_file(table, left);
        OsFile holder;
        if (c.held) {
            ASSERT_TRUE(holder.open(left, false) && holder.lock(lockpos::open_mode, 1, false));
        }
        std::vector<kv::ErrorPtr> errors;
        kv::set_error_handler([&](const kv::ErrorPtr& e) {
            errors.push_back(e);
            return Usual(false);
        });
        bool ok = false;
        {
            DbfTable t;
            OpenOptions excl;
            excl.shared = false;
            ASSERT_TRUE(t.open(table, excl));
            OrderList ol(t);
            const std::string step = c.step;
            ok = step == "pack" ? t.pack() : step == "zap" ? t.zap() : ol.create_orders((dir / "T.CDX").string(), find_orders(0));
            EXPECT_EQ(t.record_count(), step == "zap" ? 0u : step == "pack" && ok ? 25u : 38u);
        }
        kv::set_error_handler({});
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(fs::exists(left), c.held);
        if (!c.ok) {
            // The error names the copy held, not the table.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0]->FILENAME, left.string());
            EXPECT_EQ(errors[0]->OSCODE, 32);
            EXPECT_EQ(errors[0]->DESCRIPTION, "T.DBF.KV$ ist von einem anderen Benutzer geöffnet (die Kopie eines "
                                              "abgebrochenen Packens). Die Tabelle konnte nicht gepackt werden; sie ist unverändert"_cp);
        }
    }
}
