// Damaged index files under the real program: found at start, at the
// opening of a set, or while a window moves through its table, a damaged
// leaf gives one box naming the index file, the file is built anew, and the
// program goes on with it; the engine's check finds it sound afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/usual.h"
#include "platform/xbase/dbftable.h"
#include "scriptrun.h"
#include "support/cdxdamage.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

std::string kvtool(const std::string& args) { return kvtest::run(std::string("'") + KV_KVTOOL + "' " + args).out; }

const char* const kOpenSet = "menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\n";

// An index file of the demo data and the table it belongs to (below the data folder).
struct Index {
    const char* file;
    const char* table;
};
const Index kAddresses{"INDEX/db_adres.CDX", "db_Adres.DBF"};
const Index kFinds{"INDEX/LBASISAV.CDX", "DATEN/LBASISAV.DBF"};

class DamagedIndexScript : public ScriptRun {
protected:
    // Tables large enough for orders of several leaves, and their index
    // files made by a first run, as a start and the set's opening make them.
    // The records added sort first (codes "Aa..", an early date): the last
    // record of an order is not the table's last.
    void SetUp() override {
        ScriptRun::SetUp();
        kvtest::run(std::string("'") + KV_KVTOOL + "' ini set " + kvtest::shell_quote(data() / "KORVAN.INI") +
                    " Setup Artengruppe L");
        kv::xbase::DbfTable addresses;
        ASSERT_TRUE(addresses.open(data() / kAddresses.table));
        for (int n = 0; n < 200; ++n) {
            char code[8];
            std::snprintf(code, sizeof code, "Aa%04d", n);
            ASSERT_TRUE(addresses.append() &&
                        addresses.put(addresses.field_index("NAMECODE"), kv::Usual(std::string(code))) &&
                        addresses.put(addresses.field_index("NNAME"), kv::Usual(std::string("Zusatz"))) &&
                        addresses.commit());
        }
        addresses.close();
        kv::xbase::DbfTable finds;
        ASSERT_TRUE(finds.open(data() / kFinds.table));
        const uint32_t records = finds.record_count();
        for (int round = 0; round < 9; ++round)
            for (uint32_t r = 1; r <= records; ++r) {
                ASSERT_TRUE(finds.go_to(r));
                std::vector<kv::Usual> values;
                for (int f = 0; f < finds.field_count(); ++f) values.push_back(finds.get(f));
                values[std::size_t(finds.field_index("DATUM"))] = kv::Usual(std::string("01.01.1990"));
                ASSERT_TRUE(finds.append());
                for (int f = 0; f < finds.field_count(); ++f) ASSERT_TRUE(finds.put(f, values[std::size_t(f)]));
                ASSERT_TRUE(finds.commit());
            }
        finds.close();
        fs::remove(data() / kAddresses.file);
        fs::remove(data() / kFinds.file);
        const auto o = kvtest::run_korvan(data(), std::string(kOpenSet) + "quit\n");
        ASSERT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
        ASSERT_TRUE(o.boxes.empty()) << o.boxes;
        for (const Index& i : {kAddresses, kFinds}) ASSERT_EQ(check(i), "ok\n");
    }
    static std::string check(const Index& i) {
        return kvtool("cdx check " + kvtest::shell_quote(data() / i.table) + " " + kvtest::shell_quote(data() / i.file));
    }
    // The records along an order of the index file, as the program shows them.
    static std::string last_along(const Index& i, const char* tag) {
        std::string walk = kvtool("cdx walk " + kvtest::shell_quote(data() / i.table) + " " +
                                  kvtest::shell_quote(data() / i.file) + " " + tag);
        while (!walk.empty() && walk.back() == '\n') walk.pop_back();
        return walk.substr(walk.rfind(' ') + 1);
    }
    // The one box a damaged file gives, and the program's end after it.
    static void expect_mended(const kvtest::KorvanRun& o, const Index& i, const std::string& damage) {
        EXPECT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
        const std::string name = fs::path(i.file).filename().string();
        EXPECT_EQ(o.boxes, "Indexdatei besch\xC3\xA4" "digt\tIndexdatei " + name + " ist besch\xC3\xA4" "digt (" + damage +
                               ").\\r\\nDie Indexdatei wird neu erstellt.\t48\n");
        EXPECT_EQ(check(i), "ok\n");
        EXPECT_FALSE(fs::exists(data() / "FMERROR.LOG"));
    }
    static std::string bytes(const Index& i) { return kvtest::read_file(data() / i.file); }
    static kvtest::CdxTagPlace place(const Index& i, const char* tag) {
        return kvtest::cdx_tag_place(data() / i.file, tag);
    }
    // A copy of the index beside the folder with the last leaf of the tag
    // scrambled, as another handle's write would leave it.
    fs::path damaged_last_leaf(const Index& i, const char* tag) const {
        std::string b = bytes(i);
        const auto at = place(i, tag);
        const auto leaves = kvtest::cdx_leaves(b, at);
        EXPECT_GE(leaves.size(), 2u);
        if (!leaves.empty()) kvtest::scramble_leaf_keys(b, leaves.back(), at);
        kvtest::bump_change_counter(b);
        const fs::path damaged = folder() / "damaged.CDX";
        kvtest::write_file(damaged, b);
        return damaged;
    }

    // The windows with a grid over a damaged order.
    struct GridCase {
        const char* what;
        Index index;
        const char* tag;
        std::string opening;   // the window's opening
        const char* grid;
    };
    static std::vector<GridCase> grid_cases() {
        return {
            {"the address window", kAddresses, "NAMECODE", "menu DTAADRESSE\n", "TBCADR"},
            {"the set's table view", kFinds, "DATUM", std::string(kOpenSet) + "menu VIEWTABLE\n", "TBC1"},
        };
    }
};

} // namespace

// Found before anything is shown: the first leaf of the address index
// (every start used to end in the error window), every leaf of it (each
// still decodes: the address window used to open without a word in a
// nonsense order), and the first leaf of the order the entry form opens a
// set in. The program goes on in the window the steps lead to, and the
// address window's last record is the last one of the rebuilt order.
TEST_F(DamagedIndexScript, ADamagedLeafFoundAtStartOrOpeningIsBuiltAnew) {
    struct Case {
        const char* what;
        Index index;
        std::vector<const char*> tags;
        bool every_leaf;      // keys overwritten in every leaf, else the first leaf's count
        std::string steps;    // up to the window; the run then snaps and quits
        const char* window;
        const char* damage;
    };
    const Case cases[] = {
        {"first leaf of the address index, at start", kAddresses, {"NAMECODE"}, false, "", "window SHLWINDOW",
         "Blattseite"},
        {"every leaf of the address index", kAddresses, {"NAMECODE", "NAME"}, true, "menu DTAADRESSE\nmenu GOBOTTOM\n",
         "window DTAADRESSE", "Schluesselfolge der Blattseite"},
        {"first leaf of the set's order by date, at its opening", kFinds, {"DATUM"}, false, kOpenSet,
         "window DTAARTNEU", "Blattseite"},
    };
    const std::string good_addresses = bytes(kAddresses), good_finds = bytes(kFinds);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::write_file(data() / kAddresses.file, good_addresses);
        kvtest::write_file(data() / kFinds.file, good_finds);
        std::string b = bytes(c.index);
        for (const char* tag : c.tags) {
            const auto at = place(c.index, tag);
            const auto leaves = kvtest::cdx_leaves(b, at);
            ASSERT_GE(leaves.size(), 2u) << tag;
            if (!c.every_leaf) kvtest::break_leaf_count(b, leaves.front());
            else
                for (uint32_t leaf : leaves) kvtest::scramble_leaf_keys(b, leaf, at);
        }
        kvtest::write_file(data() / c.index.file, b);
        ASSERT_NE(check(c.index), "ok\n");
        const auto o = play(c.steps + "snap\nquit\n");
        expect_mended(o, c.index, c.damage);
        const auto blocks = ScriptRun::blocks(o.snaps);
        ASSERT_FALSE(blocks.empty()) << o.stderr_text;
        EXPECT_EQ(blocks.back()[0].rfind(c.window, 0), 0u) << o.snaps;
        if (std::string(c.index.file) == kAddresses.file && !c.steps.empty()) {
            EXPECT_EQ(line_starting(blocks.back(), "TBCADR grid "), "TBCADR grid recno " + last_along(c.index, "NAMECODE"))
                << o.snaps;
        }
    }
}

// Found while working: the index file is damaged under the open window
// (the last leaf of the order the window walks, as another handle's write
// would leave it) and the window moves to its end. The move meets the
// damage and does not happen: the box names the file, the file is built
// anew, the window stands where it stood, and the next move to the end
// reaches the last record of the rebuilt order.
TEST_F(DamagedIndexScript, ADamagedLeafFoundWhileWorkingIsBuiltAnew) {
    for (const GridCase& c : grid_cases()) {
        SCOPED_TRACE(c.what);
        const fs::path damaged = damaged_last_leaf(c.index, c.tag);
        const auto o = play(c.opening + "snap\ncopy " + damaged.string() + " " + (data() / c.index.file).string() +
                            "\nmenu GOBOTTOM\nsnap\nmenu GOBOTTOM\nsnap\nquit\n");
        expect_mended(o, c.index, "Schluesselfolge der Blattseite");
        const auto blocks = ScriptRun::blocks(o.snaps);
        ASSERT_EQ(blocks.size(), 3u) << o.snaps << o.stderr_text;
        const std::string grid = std::string(c.grid) + " grid ";
        const std::string before = line_starting(blocks[0], grid);
        ASSERT_FALSE(before.empty()) << o.snaps;
        EXPECT_EQ(line_starting(blocks[1], grid), before);
        const std::string last = last_along(c.index, c.tag);
        EXPECT_EQ(line_starting(blocks[2], grid), grid + "recno " + last) << o.snaps;
        // Neither where the window stood nor the table's last record (which record order would give).
        EXPECT_NE(before, grid + "recno " + last);
        kv::xbase::DbfTable table;
        ASSERT_TRUE(table.open(data() / c.index.table));
        EXPECT_NE(last, std::to_string(table.record_count()));
    }
}

// Found by the grid's painting: the window pages down towards the damaged
// last leaf, and the rows drawn below the current one reach it before any
// move does. The paint's error waits until the paint is over and so arrives
// while the file is being built: the build still succeeds, with one box,
// and the window goes on to the first record of the rebuilt order.
TEST_F(DamagedIndexScript, ADamagedLeafMetWhileTheGridPaintsIsBuiltAnewOnce) {
    const std::string good_addresses = bytes(kAddresses), good_finds = bytes(kFinds);
    for (const GridCase& c : grid_cases()) {
        SCOPED_TRACE(c.what);
        kvtest::write_file(data() / kAddresses.file, good_addresses);
        kvtest::write_file(data() / kFinds.file, good_finds);
        const fs::path damaged = damaged_last_leaf(c.index, c.tag);
        std::string pages;
        for (int n = 0; n < 40; ++n) pages += "key PgDn\n";
        const auto o = play(c.opening + "menu GOTOP\nfocus " + c.grid + "\ncopy " + damaged.string() + " " +
                            (data() / c.index.file).string() + "\n" + pages + "menu GOTOP\nsnap\nquit\n");
        expect_mended(o, c.index, "Schluesselfolge der Blattseite");
        const auto blocks = ScriptRun::blocks(o.snaps);
        ASSERT_EQ(blocks.size(), 1u) << o.snaps << o.stderr_text;
        const std::string walk = kvtool("cdx walk " + kvtest::shell_quote(data() / c.index.table) + " " +
                                        kvtest::shell_quote(data() / c.index.file) + " " + c.tag);
        EXPECT_EQ(line_starting(blocks[0], std::string(c.grid) + " grid "),
                  std::string(c.grid) + " grid recno " + walk.substr(0, walk.find_first_of(" \n")))
            << o.snaps;
    }
}

// A damaged file that cannot be built anew (a full disk): its box says so
// with the file and the cause, the program goes on with the table in record
// order, no work file is left, and the damaged file stays as it was for a
// later opening to build.
TEST_F(DamagedIndexScript, ADamagedIndexThatCannotBeBuiltLeavesTheTableInRecordOrder) {
    std::string b = bytes(kAddresses);
    kvtest::break_leaf_count(b, kvtest::cdx_leaves(b, place(kAddresses, "NAMECODE")).front());
    kvtest::write_file(data() / kAddresses.file, b);
    ASSERT_GT(b.size(), 5000u);
    const auto o = kvtest::run_korvan(data(), "menu DTAADRESSE\nmenu GOBOTTOM\nsnap\nquit\n", {}, 5000);
    EXPECT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
    const std::string said = "Indexdatei besch\xC3\xA4" "digt\tIndexdatei db_adres.CDX ist besch\xC3\xA4" "digt (Blattseite)."
                             "\\r\\nDie Indexdatei wird neu erstellt.\t48\n";
    const std::string refused = "Indexdatei besch\xC3\xA4" "digt\tDie Datei kann nicht geschrieben werden:\\r\\n" +
                                (data() / kAddresses.file).string() +
                                "\\r\\nAuf dem Datentr\xC3\xA4"
                                "ger ist nicht gen\xC3\xBC" "gend Speicherplatz vorhanden.\\r\\nDer Vorgang wurde abgebrochen.\t16\n";
    // At start, and again when the address window opens the table.
    EXPECT_EQ(o.boxes, said + refused + said + refused);
    const auto blocks = ScriptRun::blocks(o.snaps);
    ASSERT_FALSE(blocks.empty()) << o.stderr_text;
    kv::xbase::DbfTable table;
    ASSERT_TRUE(table.open(data() / kAddresses.table));
    EXPECT_EQ(line_starting(blocks.back(), "TBCADR grid "), "TBCADR grid recno " + std::to_string(table.record_count()));
    EXPECT_EQ(bytes(kAddresses), b);
    for (const auto& e : fs::directory_iterator(data() / "INDEX"))
        EXPECT_NE(e.path().filename().string().rfind("~kv", 0), 0u) << e.path();
    EXPECT_FALSE(fs::exists(data() / "FMERROR.LOG"));
}
