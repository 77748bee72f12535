// Index files built under a progress bar: the tags of one CDX file, flags
// and conditions, NTX files in a relative folder, a table held exclusively
// elsewhere, an old index file that cannot be deleted, and a server handed in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include "forms/fwfunctions.h"
#include "framework/indexprocess.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/order.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Tests that build index files with PROCESSINDEX for one table or INDEXPROCESS for a list, then
// open the table with a DBSERVER of their own to check the orders. PROCESSINDEX does its set-up in
// the constructor, where it opens the table and rewrites tag entries in the caller's array; the
// indexing runs on SHOW or CREATECDX. The fixture answers errors and message boxes without a user
// and collects the box texts. Tables must be closed between steps, because the build needs
// exclusive use.
const char* const kTowns[] = {"Berlin", "Aachen", "Dresden", "Cottbus", "Erfurt"};

class IndexProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        // These settings belong to the whole process, so each test starts from known values. With
        // deleted_hidden off, deleted records stay in view and only an index condition can leave
        // them out.
        runtime().exclusive = false;
        runtime().deleted_hidden = false;
        set_error_handler([](const ErrorPtr&) { return Usual(false); });
        // The answerer captures the fixture, so TearDown has to remove it before the fixture goes.
        set_box_answerer([this](const BoxRequest& r) {
            boxes.push_back(r.text);
            return 1u;
        });
        old_cwd = fs::current_path();
    }
    void TearDown() override {
        // One test moves into the temporary folder; going back here comes before tmp is destroyed
        // with the fixture.
        fs::current_path(old_cwd);
        set_box_answerer({});
        set_error_handler({});
    }

    // KUNDEN.DBF with NAME and ORT; every third record deleted when asked.
    std::string make_table(int records, bool deletions = false, const std::string& name = "KUNDEN") {
        const std::string file = (tmp / (name + ".DBF")).string();
        EXPECT_TRUE(DBCREATE(file, Array{Array{"NAME", "C", 20, 0}, Array{"ORT", "C", 12, 0}}, "DBFCDX"));
        // Opened exclusively. The server is local, so the table is free again when the function
        // returns.
        DBSERVER s(Usual(file), Usual(false), Usual(false), Usual("DBFCDX"));
        for (int i = 1; i <= records; ++i) {
            s.APPEND();
            // 37 and 1000 share no factor, so up to 1000 records get different names, and not in
            // key order: record 1 gives kunde1037, record 28 gives kunde1036. The four digits make
            // text order equal number order.
            s.FIELDPUT(Usual("NAME"), Usual("kunde" + std::to_string(1000 + (i * 37) % 1000)));
            // Five towns in turn, record 1 Aachen and record 5 Berlin, so ORT has many duplicates
            // for the unique orders.
            s.FIELDPUT(Usual("ORT"), Usual(kTowns[i % 5]));
            if (deletions && i % 3 == 0) s.DELETE_();
        }
        s.COMMIT();
        return file;
    }

    static Usual tag(const std::string& name, const std::string& key, const Usual& flags = Usual(),
                     const Usual& cond = Usual()) {
        // The entry is only as long as needed: two elements, three with flags, four with a
        // condition. NIL flags before a condition keep their place, so the condition is always the
        // fourth.
        if (cond.is_nil()) return flags.is_nil() ? Usual(Array{name, key}) : Usual(Array{name, key, flags});
        return Usual(Array{name, key, flags, cond});
    }

    // The record numbers a tag walks.
    static std::vector<long> walk(DBSERVER& s, const std::string& tag_name) {
        // Follows the order's keys from the top, so the result shows both the sequence and which
        // records the index holds.
        std::vector<long> out;
        EXPECT_TRUE(s.SETORDER(Usual(tag_name)));
        for (s.GOTOP(); !s.EOF_(); s.SKIP()) out.push_back(s.RECNO());
        return out;
    }

    kvtest::TempDir tmp;
    std::vector<std::string> boxes;
    fs::path old_cwd;
};

TEST_F(IndexProcesses, TagsOfOneCompoundFile) {
    const std::string table = make_table(1000);
    const std::string cdx = (tmp / "KUNDEN.CDX").string();
    // The lower-case flag is deliberate: it must work like "D" and is found changed to upper case
    // in this same array afterwards.
    auto tags = Usual(Array{tag("NAME", "UPPER(NAME)"), tag("ORT", "ORT", Usual("d"))});
    auto p = std::make_shared<PROCESSINDEX>(Usual(), Usual("DBFCDX"), Usual(table), Usual(), tags);
    EXPECT_TRUE(p->PROCESSMODAL());
    // The bar's maximum is the table's record count.
    EXPECT_EQ(p->MAXVALUE(), Usual(1000));
    p->SHOW();
    EXPECT_EQ(p->RESULT(), 1);
    EXPECT_EQ(p->message_log(), (std::vector<std::string>{"Indexing Tag 1/2:  NAME", "Indexing Tag 2/2:  ORT"}));
    // 1000 / 50 makes 20 reports for each of the two tags.
    EXPECT_EQ(p->display_count(), 40);   // every 50 records, per tag
    EXPECT_EQ((*(*tags.array())[1].array())[2], Usual("D"));
    // The process has to let go of its table at the end, or the open below could not succeed.
    EXPECT_FALSE(p->server()->USED());
    ASSERT_TRUE(fs::exists(cdx));

    DBSERVER s(Usual(table), Usual(true), Usual(true), Usual("DBFCDX"));
    ASSERT_TRUE(s.SETINDEX(Usual(cdx)));
    ASSERT_EQ(s.orders().orders().size(), 2u);
    EXPECT_TRUE(s.orders().orders()[1]->descending());
    EXPECT_FALSE(s.orders().orders()[0]->descending());
    std::vector<std::string> towns;
    s.SETORDER(Usual("ORT"));
    for (s.GOTOP(); !s.EOF_(); s.SKIP()) towns.push_back(RTRIM(s.FIELDGET(Usual("ORT")).str()));
    // Sorted when read backwards means descending, with equal towns allowed.
    EXPECT_TRUE(std::is_sorted(towns.rbegin(), towns.rend()));
    EXPECT_EQ(towns.size(), 1000u);
}

TEST_F(IndexProcesses, FlagsConditionsAndASmallTable) {
    // Of 19 records, 3, 6, 9, 12, 15 and 18 are deleted, which leaves 13 for the two conditional
    // tags.
    const std::string table = make_table(19, true);
    auto tags = Usual(Array{tag("U1", "ORT", Usual("u")), tag("DU", "ORT", Usual("DU")), tag("PLAIN", "ORT", Usual("")),
                            tag("CONDTEXT", "NAME", Usual(""), Usual("!DELETED()")),
                            tag("CONDBLOCK", "NAME", Usual(""), Usual(CodeBlock([](const Array&) { return Usual(); })))});
    auto p = std::make_shared<PROCESSINDEX>(Usual(), Usual("DBFCDX"), Usual(table), Usual(), tags);
    ASSERT_TRUE(p->server() && p->server()->USED());
    // The condition block reads the record the engine stands on.
    auto server = p->server();
    (*(*tags.array())[4].array())[3] = Usual(CodeBlock([server](const Array&) { return Usual(!server->DELETED()); }));
    // Runs the build directly, without SHOW and its progress window.
    EXPECT_TRUE(p->CREATECDX());
    EXPECT_EQ(p->CAPTION(), "Create KUNDEN.CDX...");
    EXPECT_EQ(p->display_count(), 5 * 19);   // interval 0: the engine reports every record

    DBSERVER s(Usual(table), Usual(true), Usual(true), Usual("DBFCDX"));
    ASSERT_TRUE(s.SETINDEX(Usual((tmp / "KUNDEN.CDX").string())));
    struct FlagCase {
        const char* tag;
        bool unique, descending;
    };
    // The flag letters combine: "DU" gives an order that is both unique and descending, and an
    // empty text gives neither.
    const FlagCase cases[] = {{"U1", true, false}, {"DU", true, true}, {"PLAIN", false, false}};
    const auto orders = s.orders().orders();
    ASSERT_EQ(orders.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(orders[i]->name(), cases[i].tag);
        EXPECT_EQ(orders[i]->unique(), cases[i].unique) << cases[i].tag;
        EXPECT_EQ(orders[i]->descending(), cases[i].descending) << cases[i].tag;
    }
    // A unique order keeps one record per key, and there are five towns.
    EXPECT_EQ(walk(s, "U1").size(), 5u);
    const auto by_text = walk(s, "CONDTEXT");
    EXPECT_EQ(by_text.size(), 13u);
    // The text condition and the code block must pick the same records in the same sequence, not
    // just the same number.
    EXPECT_EQ(by_text, walk(s, "CONDBLOCK"));
}

TEST_F(IndexProcesses, NtxFileInARelativeFolder) {
    const std::string table = make_table(30);
    fs::create_directories(tmp / "IDX");
    // Not a valid index, so the later checks succeed only if the file is deleted and built anew.
    kvtest::write_file(tmp / "IDX" / "KUNDNAME.NTX", "alt");
    // Both the table name and the index folder are given relative to this folder.
    fs::current_path(tmp.path());
    auto tags = Usual(Array{tag("KUNDNAME", "UPPER(NAME)")});
    auto p = std::make_shared<PROCESSINDEX>(Usual(), Usual("DBFNTX"), Usual("KUNDEN"), Usual("IDX"), tags);
    // The set-up replaced the tag name in the caller's array with the full path of the NTX file.
    const std::string ntx = (*(*tags.array())[0].array())[0].str();
    EXPECT_EQ(fs::path(ntx), tmp / "IDX" / "KUNDNAME.NTX");
    EXPECT_FALSE(fs::exists(ntx));   // the old file went at the set-up
    p->SHOW();
    EXPECT_EQ(p->RESULT(), 1);
    // NTX holds one order per file, so the message counts files where CDX counts tags.
    EXPECT_EQ(p->message_log(), std::vector<std::string>{"Indexing file 1/1:  KUNDNAME.NTX"});
    ASSERT_TRUE(fs::exists(ntx));

    {
        // The inner block closes this server before the next process needs the table for itself.
        DBSERVER s(Usual(table), Usual(true), Usual(true), Usual("DBFNTX"));
        ASSERT_TRUE(s.SETINDEX(Usual(ntx)));
        std::vector<std::string> names;
        for (s.GOTOP(); !s.EOF_(); s.SKIP()) names.push_back(s.FIELDGET(Usual("NAME")).str());
        EXPECT_EQ(names.size(), 30u);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    }

    // An index file named as the folder (the dictionary's way) stands for its folder.
    auto again = std::make_shared<PROCESSINDEX>(Usual(), Usual("DBFNTX"), Usual("KUNDEN"),
                                                Usual((tmp / "IDX" / "KUNDEN.NTX").string()),
                                                Usual(Array{tag("KUNDORT", "ORT")}));
    again->SHOW();
    EXPECT_EQ(again->RESULT(), 1);
    EXPECT_TRUE(fs::exists(tmp / "IDX" / "KUNDORT.NTX"));
}

TEST_F(IndexProcesses, TableHeldExclusivelyElsewhere) {
    const std::string table = make_table(5);
    // Held without sharing for the whole test, so the process can never get the table.
    DBSERVER holder(Usual(table), Usual(false), Usual(false), Usual("DBFCDX"));
    ASSERT_TRUE(holder.USED());
    bool ran = false;
    auto p = std::make_shared<PROCESSINDEX>(Usual(), Usual("DBFCDX"), Usual(table), Usual(),
                                            Usual(Array{tag("NAME", "NAME")}));
    p->PROCESSFUNC(Usual(CodeBlock([&](const Array&) {
        ran = true;
        return Usual();
    })));
    // The box comes from the constructor: it is already there before SHOW is called.
    EXPECT_EQ(boxes, std::vector<std::string>{"Kann Datei nicht exclusive oeffnen! Datei: KUNDEN.DBF"});
    p->SHOW();
    EXPECT_EQ(p->RESULT(), 0);
    // Without a table the process function must not be called at all, and the result stays 0.
    EXPECT_FALSE(ran);
}

TEST_F(IndexProcesses, OldIndexFileThatCannotBeDeletedStopsTheRun) {
    const std::string a = make_table(5, false, "KUNDEN");
    const std::string b = make_table(5, false, "ORTE");
    fs::create_directories(tmp / "RO");
    // Root may delete in a read-only folder: there a non-empty folder of that name stands in.
    const bool root = geteuid() == 0;
    if (root) kvtest::write_file(tmp / "RO" / "KUNDEN.CDX" / "x", "alt");
    else kvtest::write_file(tmp / "RO" / "KUNDEN.CDX", "alt");
    // Deleting a file needs write permission on its folder, not on the file, so taking it from the
    // folder is what blocks the deletion.
    fs::permissions(tmp / "RO", fs::perms::owner_read | fs::perms::owner_exec);
    // Builds a list entry: table file, driver, NIL, index entries and the table's name. The index
    // entry names its own target file in the fifth place.
    auto entry = [](const std::string& file, const std::string& index, const std::string& base) {
        return Usual(Array{Usual(file), Usual("DBFCDX"), Usual(),
                           Usual(Array{Usual(Array{Usual("NAME"), Usual("NAME"), Usual(""), Usual(""),
                                                   Usual(Symbol(index)), Usual(base)})}),
                           Usual(Symbol(base))});
    };
    auto p = std::make_shared<INDEXPROCESS>(Usual(Array{entry(a, (tmp / "RO" / "KUNDEN.CDX").string(), "KUNDEN"),
                                                        entry(b, (tmp / "ORTE.CDX").string(), "ORTE")}));
    p->PROCESSMODAL(true);
    p->SHOW();
    // Write permission returns before the checks, so that the temporary folder can be cleared
    // afterwards.
    fs::permissions(tmp / "RO", fs::perms::owner_all);
    // The number in the box is the system error: ENOTEMPTY for the folder that stands in under
    // root, EACCES otherwise.
    EXPECT_EQ(boxes, std::vector<std::string>{"Kann Index nicht loeschen: KUNDEN\r\nDOS-Fehler: " +
                                              std::to_string(root ? ENOTEMPTY : EACCES)});
    EXPECT_EQ(p->RESULTVALUE(), Usual(false));
    EXPECT_TRUE(p->LBREAK);
    // The second table could have been indexed, but the first failure ends the whole run.
    EXPECT_FALSE(fs::exists(tmp / "ORTE.CDX"));
}

TEST_F(IndexProcesses, RebuildsEveryListedIndexFileAndClosesOnlyListedTables) {
    const std::string a = make_table(25, false, "KUNDEN");
    const std::string other = make_table(3, false, "ANDERE");
    // Open and shared on purpose: the process must close it to get exclusive use, and must leave
    // the unlisted one alone.
    DBSERVER listed(Usual(a), Usual(true), Usual(false), Usual("DBFCDX"));
    DBSERVER unlisted(Usual(other), Usual(true), Usual(false), Usual("DBFCDX"));
    kvtest::write_file(tmp / "KUNDEN.CDX", "alt");
    const std::string cdx = (tmp / "KUNDEN.CDX").string();
    // Both tags name the same index file, so it has to be deleted once, before the first tag, and
    // end up with two orders.
    auto ie = [&](const char* t, const char* key) {
        return Usual(Array{Usual(t), Usual(key), Usual(""), Usual(""), Usual(Symbol(cdx)), Usual("KUNDEN")});
    };
    auto list = Usual(Array{Usual(Array{Usual(a), Usual("DBFCDX"), Usual(), Usual(Array{ie("NAME", "NAME"), ie("ORT", "ORT")}),
                                        Usual(Symbol("KUNDEN"))})});
    auto p = std::make_shared<INDEXPROCESS>(list);
    p->PROCESSMODAL(true);
    p->SHOW();
    EXPECT_EQ(p->RESULTVALUE(), Usual(true));
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(listed.USED());
    EXPECT_TRUE(unlisted.USED());
    // The expected path goes through a Symbol as in the list, so both sides have the same
    // spelling. Being first in the log, it shows that deletion precedes indexing.
    EXPECT_EQ(p->message_log().front(), "Deleting Indexfile..." + Symbol(cdx).name());
    DBSERVER s(Usual(a), Usual(true), Usual(true), Usual("DBFCDX"));
    ASSERT_TRUE(s.SETINDEX(Usual(cdx)));
    EXPECT_EQ(s.orders().orders().size(), 2u);
    EXPECT_EQ(walk(s, "NAME").size(), 25u);
}

TEST_F(IndexProcesses, ServerHandedInStaysOpenAndNothingIsDeleted) {
    const std::string table = make_table(12);
    kvtest::write_file(tmp / "SONST.CDX", "bleibt");
    auto server = std::make_shared<DBSERVER>(Usual(table), Usual(false), Usual(false), Usual("DBFCDX"));
    // A position away from the top, so the test can see that it is restored after the build has
    // walked the table.
    server->GOTO(7);
    // The driver is NIL and has to be taken from the server handed in.
    auto p = std::make_shared<PROCESSINDEX>(Usual(), Usual(), Usual(server), Usual((tmp / "SONST.CDX").string()),
                                            Usual(Array{tag("NAME", "NAME")}));
    EXPECT_EQ(p->driver(), "DBFCDX");
    EXPECT_TRUE(p->CREATECDX());
    EXPECT_EQ(p->CAPTION(), "Create ...");
    // With a caller's server the index path given is not cleared: the existing file keeps its
    // content.
    EXPECT_EQ(kvtest::read_file(tmp / "SONST.CDX"), "bleibt");
    // The caller owns this server, so the process may not close it, unlike a table it opened
    // itself.
    EXPECT_TRUE(server->USED());
    EXPECT_EQ(server->RECNO(), 7);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
