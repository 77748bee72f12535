// kvtool cdx make: tags built on a table with the engine's own build.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/runtime/error.h"
#include "platform/runtime/text.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/order.h"
#include "platform/xbase/osfile.h"
#include "support/tempdir.h"
#include "test_order_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string tool(const std::string& args) { return std::string(KV_KVTOOL) + " " + args; }

std::vector<uint32_t> numbers(const std::string& s) {
    std::vector<uint32_t> r;
    std::istringstream in(s);
    for (uint32_t n; in >> n;) r.push_back(n);
    return r;
}

fs::path copy_finds(const kvtest::TempDir& dir) {
    for (const char* n : {"FINDS.DBF", "FINDS.fpt"}) {
        fs::copy_file(kvtest::fixture(n), dir / n);
        fs::permissions(dir / n, fs::perms::owner_write, fs::perm_options::add);
    }
    return dir / "FINDS.DBF";
}

} // namespace

TEST(KvToolCdx, MakeBuildsTagsThatWalkLikeTheReference) {
    kvtest::TempDir dir;
    const std::string table = copy_finds(dir).string();
    const std::string out = (dir / "MADE.CDX").string();
    std::vector<kvtest::ExpectedOrder> used;
    std::string args = "cdx make " + table + " " + out;
    for (const auto& x : kvtest::read_orders(kvtest::fixture("FINDS.orders.txt"))) {
        if (x.unique || x.descend) continue;   // the command builds plain tags
        args += " '" + x.tag + "=" + x.key + "'";
        if (!x.cond.empty()) args += " --for '" + x.tag + "=" + x.cond + "'";
        used.push_back(x);
    }
    ASSERT_GE(used.size(), 8u);
    auto r = kvtest::run(tool(args) + " 2>&1");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    for (const auto& x : used) {
        SCOPED_TRACE(x.tag);
        EXPECT_EQ(numbers(kvtest::run(tool("cdx walk " + table + " " + out + " " + x.tag + " --deleted")).out), x.order);
    }
}

// A make killed at each of its first writes leaves its part files beside the
// index ("T.CDX.part.~<number>", and the engine's build of it); the next make
// of that index removes them and leaves only the index.
TEST(KvToolCdx, PartsOfAMakeCutOffGoAtTheNextMake) {
    kvtest::TempDir dir;
    const std::string table = copy_finds(dir).string();
    const fs::path out = dir / "T.CDX";
    const auto parts = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("T.CDX.", 0) == 0) ++n;
        return n;
    };
    int cut = 0;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("killed after write " + std::to_string(n));
        kvtest::run("KORVAN_IOKILL=write:" + std::to_string(n) + " " + tool("cdx make " + table + " " + out.string() + " ART=ART") +
                    " 2>&1");
        if (parts() > 0) ++cut;
        const auto r = kvtest::run(tool("cdx make " + table + " " + out.string() + " ART=ART") + " 2>&1");
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(parts(), 0);
        EXPECT_TRUE(fs::exists(out));
        fs::remove(out);
    }
    EXPECT_GE(cut, 1);
}

// A ZAP killed while it builds its index again leaves that build beside
// the index ("R.CDX.~<number>"), held by no program: the next make of the
// index removes it, as an opening or a build of the index by the program does.
TEST(KvToolCdx, AKilledZapsBuildGoesAtTheNextMake) {
    kvtest::TempDir dir;
    const std::string table = copy_finds(dir).string();
    const fs::path cdx = dir / "R.CDX";
    ASSERT_EQ(kvtest::run(tool("cdx make " + table + " " + cdx.string() + " ART=ART") + " 2>&1").exit_code, 0);
    const auto builds = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("R.CDX.~", 0) == 0) found.push_back(e.path().filename().string());
        return found;
    };
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Killed as the build is about to take the index's place.
        kv::xbase::set_io_fault([](kv::xbase::IoCall c, const fs::path&, const fs::path& to) {
            if (c == kv::xbase::IoCall::rename && to.filename() == "R.CDX") ::kill(::getpid(), SIGKILL);
            return 0;
        });
        kv::xbase::DbfTable t;
        kv::xbase::OpenOptions o;
        o.shared = false;
        if (!t.open(table, o)) ::_exit(1);
        kv::xbase::OrderList ol(t);
        if (!ol.set_index(cdx.string())) ::_exit(2);
        t.zap();
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the ZAP ended with " << WEXITSTATUS(status);
    ASSERT_EQ(builds().size(), 1u);
    const auto r = kvtest::run(tool("cdx make " + table + " " + cdx.string() + " ART=ART") + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(builds(), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(cdx));
}

TEST(KvToolCdx, AFailedMakeReportsTheEngineErrorAndLeavesNoFile) {
    kvtest::TempDir dir;
    const std::string table = copy_finds(dir).string();
    const fs::path out = dir / "T.CDX";
    auto make = [&](const std::string& tags) { return kvtest::run(tool("cdx make " + table + " " + out.string() + " " + tags) + " 2>&1"); };
    auto leftovers = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().find(".part") != std::string::npos) ++n;
        return n;
    };

    auto r = make("'X=NOSUCHFN(ART)'");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("unbekannte Funktion NOSUCHFN"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(out));

    r = make("BEZEICHNUNG=ART");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("länger als zehn Zeichen"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(out));

    // An existing file is replaced only by a build that succeeded.
    kvtest::write_file(out, "old");
    r = make("ART=ART 'X=NOSUCHFN(ART)'");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(kvtest::read_file(out), "old");
    r = make("ART=ART");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(kvtest::run(tool("cdx tags " + out.string())).out, "ART key \"ART\" for \"\" unique F descend F\n");

    // On a full disk the error names the file asked for, not the one the build writes beside it.
    r = kvtest::run_size_limited(tool("cdx make " + table + " " + out.string() + " ART=ART 'U=UPPER(ORTSNAME)'") + " 2>&1",
                                 8192);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("Indexdatei T.CDX kann nicht geschrieben werden"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(".part"), std::string::npos) << r.out;
    EXPECT_EQ(kvtest::run(tool("cdx tags " + out.string())).out, "ART key \"ART\" for \"\" unique F descend F\n");

    // Out of memory: the find orders of 200 000 records in an address space
    // of 24 MB. The message names the file asked for; the old file stays.
    // (A sanitizer's shadow memory alone is larger than any such space.)
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    {
        const fs::path big = dir / "big";
        fs::create_directories(big);
        kvtest::write_big_finds(big, 100);
        fs::copy_file(kvtest::fixture("FINDS.fpt"), big / "FINDS.fpt");
        fs::permissions(big / "FINDS.fpt", fs::perms::owner_write, fs::perm_options::add);
        std::string tags;
        for (const auto& x : kvtest::read_orders(kvtest::fixture("FINDS.orders.txt")))
            if (!x.unique && !x.descend && x.cond.empty()) tags += " '" + x.tag + "=" + x.key + "'";
        r = kvtest::run("ulimit -v 24576; " + tool("cdx make " + (big / "FINDS.DBF").string() + " " + out.string() + tags) +
                        " 2>&1");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "kvtool: Indexdatei T.CDX kann nicht erstellt werden: zu wenig Arbeitsspeicher (" +
                             out.string() + ")\n");
        EXPECT_EQ(kvtest::run(tool("cdx tags " + out.string())).out, "ART key \"ART\" for \"\" unique F descend F\n");
    }
#endif

    // A table held exclusively by another user cannot be indexed.
    {
        kv::xbase::DbfTable t;
        ASSERT_TRUE(t.open(table, {false, false, "DBFCDX"}));
        r = make("ART=ART");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.out.find("kvtool: "), std::string::npos) << r.out;
    }
    EXPECT_EQ(leftovers(), 0);
}

// Names beyond ASCII are taken as the file system spells them and printed
// in UTF-8, in the tool's own messages and in the engine's (with the cause).
TEST(KvToolCdx, NamesBeyondAsciiAreTakenAndPrintedAsSpelled) {
    kvtest::TempDir dir;
    const fs::path finds = copy_finds(dir);
    const fs::path table = dir / "B\xC3\xA4ume.DBF";
    fs::rename(finds, table);
    fs::rename(dir / "FINDS.fpt", dir / "B\xC3\xA4ume.fpt");
    const fs::path made = dir / "Gr\xC3\xB6\xC3\x9F" "er.CDX";
    auto r = kvtest::run(tool("cdx make '" + table.string() + "' '" + made.string() + "' ART=ART") + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(fs::exists(made));
    fs::remove(made);
    r = kvtest::run_size_limited(tool("cdx make '" + table.string() + "' '" + made.string() + "' ART=ART 'U=UPPER(ORTSNAME)'") +
                                     " 2>&1",
                                 8192);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("Indexdatei Gr\xC3\xB6\xC3\x9F" "er.CDX kann nicht geschrieben werden (" + made.string() + "): "),
              std::string::npos) << r.out;
    const fs::path damaged = dir / "Sch\xC3\xA4" "den.CDX";
    kvtest::write_file(damaged, "xx");
    r = kvtest::run(tool("cdx check '" + table.string() + "' '" + damaged.string() + "'") + " 2>&1");
    EXPECT_NE(r.out.find("Indexdatei Sch\xC3\xA4" "den.CDX ist besch\xC3\xA4" "digt (zu kurz)"), std::string::npos) << r.out;
}

// The check reads numeric and date keys with the types their tables give:
// the other engine's files, CDX and NTX, are sound.
TEST(KvToolCdx, CheckCallsTheReferenceFilesSound) {
    const char* cases[][2] = {{"FINDS.DBF", "FINDSIDX.CDX"},
                              {"PRED.DBF", "PREDART.NTX"},
                              {"PRED.DBF", "PREDORT.NTX"},
                              {"interchange/FUNCS.DBF", "interchange/FUNCS.CDX"},
                              {"interchange/NDESC.DBF", "interchange/NNUM.NTX"},
                              {"interchange/NDESC.DBF", "interchange/NFOR.NTX"}};
    for (auto& [table, index] : cases) {
        SCOPED_TRACE(index);
        auto r = kvtest::run(tool("cdx check " + kvtest::fixture(table) + " " + kvtest::fixture(index)) + " 2>&1");
        EXPECT_EQ(r.out, "ok\n");
        EXPECT_EQ(r.exit_code, 0);
    }
}

// One byte of a leaf page changed: the last byte of the page, which holds
// key bytes of the leaf's first entry. In a file of ours every key is
// compared with its record's; in the other engine's the structure and the
// records are.
TEST(KvToolCdx, CheckFindsAFlippedByteInALeaf) {
    kvtest::TempDir dir;
    const std::string table = copy_finds(dir).string();
    const fs::path ours = dir / "OURS.CDX";
    auto made = kvtest::run(tool("cdx make " + table + " " + ours.string() +
                                 " ART=ART ANZAHL=ANZAHL ERFASST=ERFASST 'UPPERORT=UPPER( ORTSNAME )'") + " 2>&1");
    ASSERT_EQ(made.exit_code, 0) << made.out;
    struct Case {
        fs::path file;
        const char* tag;
        uint8_t mask;
    };
    const fs::path theirs = kvtest::fixture("FINDSIDX.CDX");
    const Case cases[] = {{ours, "ART", 0xFF},    {ours, "ANZAHL", 0x01},   {ours, "ERFASST", 0x80},
                          {ours, "UPPERORT", 0x20}, {theirs, "ART", 0xFF}, {theirs, "ANZAHL", 0xFF}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " " + c.tag);
        std::string bytes = kvtest::read_file(c.file);
        uint32_t leaf = 0;
        {
            auto f = kv::xbase::CdxFile::open(c.file, true, true);
            ASSERT_TRUE(f);
            kv::xbase::CdxTag* t = f->tag(c.tag);
            ASSERT_TRUE(t);
            leaf = kvtest::first_leaf(bytes, t->header_offset(), t->key_len());
        }
        bytes[leaf + 511] = char(uint8_t(bytes[leaf + 511]) ^ c.mask);
        const fs::path bad = dir / ("BAD" + std::to_string(round++) + ".CDX");
        kvtest::write_file(bad, bytes);
        auto r = kvtest::run(tool("cdx check " + table + " " + bad.string()) + " 2>&1");
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.out.find(std::string("Tag ") + c.tag + ":"), std::string::npos) << r.out;
    }
    EXPECT_EQ(kvtest::run(tool("cdx check " + table + " " + ours.string())).out, "ok\n");
}

// A unique order keeps the first record of each key; after records change
// their keys it lacks keys that other records still carry, as the other
// engine's unique orders do. The check takes that as sound.
TEST(KvToolCdx, CheckCallsAMaintainedUniqueOrderSound) {
    kv::set_error_handler([](const kv::ErrorPtr&) { return kv::Usual(false); });
    kvtest::TempDir dir;
    const fs::path table = dir / "U.DBF";
    ASSERT_TRUE(kv::xbase::DbfTable::create(table, {{"K", 'C', 2, 0}, {"N", 'N', 4, 0}}));
    std::mt19937 rng(3);
    {
        kv::xbase::DbfTable t;
        ASSERT_TRUE(t.open(table));
        kv::xbase::OrderList ol(t);
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(t.append());
            t.put(0, kv::Usual(std::to_string(rng() % 30)));
            t.put(1, kv::Usual(double(i)));
            ASSERT_TRUE(t.commit());
            t.unlock_all();
        }
        ASSERT_TRUE(ol.create_order("U", (dir / "U").string(), "K", true));
        ASSERT_TRUE(ol.create_order("P", (dir / "U").string(), "K", false));
        for (int change = 0; change < 1000; ++change) {
            const uint32_t r = rng() % 300 + 1;
            ASSERT_TRUE(t.go_to(r));
            ASSERT_TRUE(t.lock_record(r));
            t.put(0, kv::Usual(std::to_string(rng() % 30)));
            ASSERT_TRUE(t.commit());
            t.unlock_all();
        }
    }
    auto r = kvtest::run(tool("cdx check " + table.string() + " " + (dir / "U.CDX").string()) + " 2>&1");
    EXPECT_EQ(r.out, "ok\n");
    EXPECT_EQ(r.exit_code, 0);
    kv::set_error_handler({});
}

// A compound file without tags is what a build stopped by a full disk
// leaves: the check says so instead of "ok".
TEST(KvToolCdx, CheckSaysWhenAnIndexFileHasNoTags) {
    kvtest::TempDir dir;
    const std::string table = copy_finds(dir).string();
    const fs::path cdx = dir / "EMPTY.CDX";
    kv::xbase::CdxFile::create(cdx, "", false).reset();
    auto r = kvtest::run(tool("cdx check " + table + " " + cdx.string()) + " 2>&1");
    EXPECT_EQ(r.out, "Indexdatei EMPTY.CDX enthält keine Tags\n");
    EXPECT_EQ(r.exit_code, 1);
}

// A tag that is there but whose key cannot be compiled: the walk says why.
TEST(KvToolCdx, WalkSaysWhyATagCannotBeUsed) {
    kvtest::TempDir dir;
    const std::string table = copy_finds(dir).string();
    const fs::path cdx = dir / "DEEP.CDX";
    {
        auto f = kv::xbase::CdxFile::create(cdx, "", false);
        std::vector<kv::xbase::IndexEntry> none;
        f->add_tag({"ART", "ART", "", 4, 'C'}, none);
        f->add_tag({"PLAIN", std::string(300, '-') + "ANZAHL", "", 8, 'N'}, none);
    }
    auto r = kvtest::run(tool("cdx walk " + table + " " + cdx.string() + " PLAIN") + " 2>&1");
    EXPECT_NE(r.out.find("Index PLAIN: Ausdruck zu tief geschachtelt"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("no tag"), std::string::npos) << r.out;
    EXPECT_NE(r.exit_code, 0);
}

// A walk over an index whose leaf is damaged (its key count, its link to
// the next leaf, a record number): the engine's error, or the fault the
// order shows against the table, is said and kvtool ends with 1, never with
// a short or wrong order as if it were whole. A key count cut down, or a
// record number changed, still decodes in order: only the table shows it.
TEST(KvToolCdx, WalkOverADamagedLeafSaysSoAndEndsWithOne) {
    kvtest::TempDir dir;
    const std::string table = copy_finds(dir).string();
    const fs::path sound = dir / "OURS.CDX";
    ASSERT_EQ(kvtest::run(tool("cdx make " + table + " " + sound.string() + " ART=ART") + " 2>&1").exit_code, 0);
    const auto walked = kvtest::run(tool("cdx walk " + table + " " + sound.string() + " ART") + " 2>&1");
    ASSERT_EQ(walked.exit_code, 0) << walked.out;
    struct Case {
        const char* what;
        std::size_t at;   // in the first leaf
        char value;
        bool flip = false;   // the value's bits flipped in the byte there, rather than put
    } const cases[] = {{"key count", 2, '\xFF'},
                       {"key count", 3, '\x7F'},
                       {"next leaf", 11, '\x70'},
                       {"key count cut to one", 2, '\x01'},
                       {"key count cut to none", 2, '\x00'},
                       {"first record number", 24, '\x01', true},
                       {"first record number", 24, '\x03', true}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = kvtest::read_file(sound);
        uint32_t leaf = 0;
        {
            auto f = kv::xbase::CdxFile::open(sound, true, true);
            ASSERT_TRUE(f);
            kv::xbase::CdxTag* t = f->tag("ART");
            ASSERT_TRUE(t);
            leaf = kvtest::first_leaf(bytes, t->header_offset(), t->key_len());
        }
        bytes[leaf + c.at] = c.flip ? char(bytes[leaf + c.at] ^ c.value) : c.value;
        const fs::path bad = dir / ("BAD" + std::to_string(round++) + ".CDX");
        kvtest::write_file(bad, bytes);
        const auto r = kvtest::run(tool("cdx walk " + table + " " + bad.string() + " ART") + " 2>&1");
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.out.find("kvtool: "), std::string::npos) << r.out;
        EXPECT_NE(r.out, walked.out);
    }
}
