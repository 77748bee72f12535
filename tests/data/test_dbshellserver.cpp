// The self-installing server: table creation, index files in INDEX\,
// the check of existing index files and the build under the feedback dialog;
// the dynamic server's field access by name and run-time field specs.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cerrno>
#include <fstream>
#include <functional>

#include "core/dlgfeedback.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/indextag.h"
#include "platform/xbase/osfile.h"
#include "support/cdxdamage.h"
#include "test_mydbserver_fixture.h"

namespace kvtest {
namespace {

using kv::Array;
using kv::Usual;

// Adds a record of the feedback dialog to the data directory fixture. The environment variable
// names a file in the test's own directory, and feedback() reads it back, so a test can tell from
// its lines whether a server built anything and under which texts. The index file itself is judged
// separately, through tags() and kvtool.
class DbShellServerTest : public DataDirTest {
protected:
    // The variable is set before a test opens its first server, so a build that happens during
    // opening is logged as well. The last argument lets it replace a value inherited from the
    // shell.
    void SetUp() override {
        DataDirTest::SetUp();
        feedbacklog = tmp.path() / "feedback.log";
        setenv("KORVAN_FEEDBACKLOG", feedbacklog.c_str(), 1);
    }
    // The environment belongs to the whole process: a variable left set would point servers of
    // later tests at a log in this test's directory.
    void TearDown() override {
        unsetenv("KORVAN_FEEDBACKLOG");
        DataDirTest::TearDown();
    }
    // Reads the whole log anew at each call, so lines of earlier builds stay in the result until
    // the file is removed. A log that was never written cannot be opened and gives an empty
    // vector, which is how the tests recognise that no dialog spoke.
    std::vector<std::string> feedback() const {
        std::vector<std::string> out;
        std::ifstream in(feedbacklog);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::string tags() const { return kvtool("cdx tags '" + cdx().string() + "'"); }
    fs::path feedbacklog;
};

// Compares whole lines, so the expected string must carry the kind, the tab and the complete text;
// a part of a line does not match.
bool contains(const std::vector<std::string>& lines, const std::string& s) {
    return std::find(lines.begin(), lines.end(), s) != lines.end();
}

TEST_F(DbShellServerTest, InitCreatesTheTableAndIndexServerBuildsTheOrders) {
    auto s = LabServer::open(dir);
    ASSERT_TRUE(s->USED());
    EXPECT_TRUE(fs::exists(table()));
    EXPECT_TRUE(fs::exists(tmp.path() / "DATEN" / "LABCDEAV.FPT"));
    Array st = s->DBSTRUCT();
    Array want = lab_layout();
    ASSERT_EQ(st.size(), want.size());
    // The rows are dereferenced to compare their contents, since the server's structure and the
    // wanted layout are separate arrays.
    for (size_t i = 0; i < st.size(); ++i) EXPECT_TRUE(*st[i].array() == *want[i].array()) << i;
    EXPECT_TRUE(s->ISCDX());
    // Opening creates the table but leaves the index to INDEXSERVER. The item count is records
    // times orders, so an empty table gives 0 even though both orders are missing; the flags, not
    // the count, tell that work is left.
    EXPECT_FALSE(s->INDEXCHECKED());
    EXPECT_FALSE(s->INDEXOPENED());
    EXPECT_EQ(s->INDEXITEMS(), 0);
    EXPECT_FALSE(fs::exists(cdx()));
    EXPECT_TRUE(feedback().empty());

    s->INDEXSERVER();
    EXPECT_TRUE(s->INDEXCHECKED());
    EXPECT_TRUE(s->INDEXOPENED());
    auto fb = feedback();
    EXPECT_TRUE(contains(fb, "caption\tErzeuge fehlende Indexe...")) << ::testing::PrintToString(fb);
    EXPECT_TRUE(contains(fb, "text\tDatei LABCDEAV, Index Gelöscht")) << ::testing::PrintToString(fb);
    EXPECT_TRUE(contains(fb, "text\tDatei LABCDEAV, Index Art")) << ::testing::PrintToString(fb);
    std::string t = tags();
    EXPECT_NE(t.find("GELOES key \"DELETED()\""), std::string::npos) << t;
    EXPECT_NE(t.find("ART key \"ART\""), std::string::npos) << t;
    s->CLOSE();

    // A second server finds everything in place and builds nothing.
    const std::string before = read_file(cdx());
    // The log of the first build is removed, so that an empty feedback() below speaks for the
    // second server alone. The flags are already true after opening, before INDEXSERVER is called,
    // and the byte comparison at the end shows that neither step rewrote the file.
    fs::remove(feedbacklog);
    auto again = LabServer::open(dir);
    EXPECT_TRUE(again->INDEXCHECKED());
    EXPECT_TRUE(again->INDEXOPENED());
    EXPECT_EQ(again->INDEXITEMS(), 0);
    again->INDEXSERVER();
    EXPECT_TRUE(feedback().empty());
    again->CLOSE();
    EXPECT_EQ(read_file(cdx()), before);
}

// The first server is given order rows without ART, so its index file is sound but incomplete for
// the second one, which asks for the full set.
TEST_F(DbShellServerTest, AnIndexFileThatLacksATagIsRebuilt) {
    auto s = LabServer::open(dir, "LABCDEAV.DBF", lab_orders(false));
    for (const char* a : {"A1", "A2", "A3"}) {
        s->APPEND();
        s->FIELDPUT(Usual("ART"), Usual(a));
        s->COMMIT();
    }
    s->INDEXSERVER();
    s->CLOSE();
    ASSERT_EQ(tags().find("ART key"), std::string::npos);

    auto full = LabServer::open(dir);
    EXPECT_FALSE(full->INDEXCHECKED());
    EXPECT_FALSE(full->INDEXOPENED());
    // Three records times two orders make 6: the tag that is already in the file is counted too,
    // because the file is built as a whole.
    EXPECT_EQ(full->INDEXITEMS(), 6);
    full->INDEXSERVER();
    EXPECT_TRUE(full->INDEXOPENED());
    full->CLOSE();
    std::string t = tags();
    EXPECT_NE(t.find("GELOES key \"DELETED()\""), std::string::npos) << t;
    EXPECT_NE(t.find("ART key \"ART\""), std::string::npos) << t;
}

// An index file of another table is rebuilt by the caller's rules (the
// registry, INDEXSERVER), quietly; a damaged one, whether its header or a
// leaf read at opening is damaged, is said in a box and built anew before
// the server is handed out.
TEST_F(DbShellServerTest, AnIndexFileOfAnotherTableOrDamagedIsRebuilt) {
    // One way to bring about an unusable index file. A null damage text marks the case that must
    // stay silent and wait for INDEXSERVER.
    struct Case {
        const char* name;
        std::function<void()> make_file;
        const char* damage;   // the box's words, or none
    };
    // Returns the action that damages one leaf of the ART tag: the key count of the first leaf, or
    // the keys of the last one. The inner lambda copies scramble, because the parameter is gone by
    // the time the case runs. The server is closed before the bytes are read and changed, so it
    // cannot write over the damage.
    auto leaf = [&](bool scramble) {
        return [this, scramble] {
            filled({"A1", "B2", "C3", "D4"})->CLOSE();
            std::string b = read_file(cdx());
            const auto art = cdx_tag_place(cdx(), "ART");
            if (scramble) scramble_leaf_keys(b, cdx_leaves(b, art).back(), art);
            else break_leaf_count(b, cdx_leaves(b, art).front());
            write_file(cdx(), b);
        };
    };
    // The damage texts are compared with the beginning of the box's message, so an entry may stop
    // early, as the one for the damaged head does. Box texts hold their line breaks as the written
    // characters \\r\\n, which keeps each box on one line of its log.
    const Case cases[] = {
        {"built for OTHER.DBF",
         [&] {
             // OTHER.DBF puts its orders into INDEX\LABCDEAV.CDX.
             auto other = LabServer::open(dir, "OTHER.DBF");
             other->INDEXSERVER();
             other->CLOSE();
         },
         nullptr},
        {"damaged head", [&] { write_file(cdx(), std::string(1536, 'x')); }, "Indexdatei LABCDEAV.CDX ist besch"},
        {"first leaf", leaf(false), "Indexdatei LABCDEAV.CDX ist beschädigt (Blattseite).\\r\\n"},
        {"keys of the last leaf", leaf(true),
         "Indexdatei LABCDEAV.CDX ist beschädigt (Schluesselfolge der Blattseite).\\r\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts without index, table and box log, so a box or a tag seen below comes
        // from this case. The damaged head case writes the index file only; its table is created
        // by the opening.
        fs::remove(cdx());
        fs::remove(table());
        fs::remove(boxlog);
        c.make_file();
        ASSERT_TRUE(fs::exists(cdx()));
        auto s = LabServer::open(dir);
        if (c.damage) {
            // Said and built at once.
            const auto b = boxes();
            ASSERT_EQ(b.size(), 1u) << ::testing::PrintToString(b);
            // rfind with position 0 looks at the start of the string only, so a result of 0 means
            // that the message begins with the wanted text.
            EXPECT_EQ(b[0].rfind(std::string("Indexdatei beschädigt\t") + c.damage, 0), 0u) << b[0];
            EXPECT_NE(b[0].find("Die Indexdatei wird neu erstellt.\t48"), std::string::npos) << b[0];
            EXPECT_TRUE(contains(feedback(), "caption\tErzeuge fehlende Indexe..."));
            EXPECT_TRUE(s->INDEXOPENED());
            EXPECT_EQ(kvtool("cdx check '" + table().string() + "' '" + cdx().string() + "'"), "ok\n");
        } else {
            EXPECT_TRUE(boxes().empty());
            EXPECT_FALSE(s->INDEXCHECKED());
            EXPECT_FALSE(s->INDEXOPENED());
        }
        // For the foreign file this call does the build. For a damaged one the build is already
        // done, and the call must leave the orders open.
        s->INDEXSERVER();
        EXPECT_TRUE(s->INDEXOPENED());
        s->CLOSE();
        // A further opening shows that the rebuilt file passes the server's own check without
        // another INDEXSERVER.
        auto again = LabServer::open(dir);
        EXPECT_TRUE(again->INDEXOPENED());
        again->CLOSE();
        std::string t = tags();
        EXPECT_NE(t.find("ART key \"ART\""), std::string::npos) << t;
        // The text after the check is evaluated only when it fails, so front() is not reached with
        // an empty list.
        EXPECT_TRUE(errors.empty()) << errors.front()->DESCRIPTION;
    }
}

// Damage met while working: the move that met it ends at EOF with no word
// from the error handler (the error is marked as one its server mends), and
// the server builds the file anew from the event loop. A change of the user
// pending on the server is waited for, then written whole: the new record
// is in the new file. Another server of the table keeps its record and its
// order through the build.
TEST_F(DbShellServerTest, DamageMetWhileWorkingIsBuiltAnewOnceNoChangeIsPending) {
    std::vector<std::string> arts;
    // Keys K100 to K399 go to records 1 to 300 in ascending order, enough to spread the ART tag
    // over at least two leaves. K250, sought at the end, is record 151.
    for (int i = 0; i < 300; ++i) arts.push_back("K" + std::to_string(100 + i));
    auto s = filled(arts);
    auto other = LabServer::open(dir);
    ASSERT_TRUE(other->INDEXOPENED());
    // The two servers are put on different records, 10 and 20, so that the later checks can tell
    // whose position was kept.
    other->SETORDER(Usual("ART"));
    other->GOTO(10);
    s->SETORDER(Usual("ART"));
    s->GOTO(20);
    std::string b = read_file(cdx());
    const auto art = cdx_tag_place(cdx(), "ART");
    const auto leaves = cdx_leaves(b, art);
    ASSERT_GE(leaves.size(), 2u);
    // The last leaf is the one to damage because the append moves to the end of the order and has
    // to read it. The change counter is raised in the same bytes, so that the servers holding the
    // file open notice the change.
    scramble_leaf_keys(b, leaves.back(), art);
    bump_change_counter(b);
    {
        // Opening with in as well as binary keeps the file and its length; a plain output stream
        // would cut it to nothing first. The block closes the stream, and so flushes the bytes,
        // before the append reads them.
        std::ofstream out(cdx(), std::ios::binary | std::ios::in);   // in place: the open handles read it again
        out.write(b.data(), std::streamsize(b.size()));
    }
    errors.clear();

    // A new record: the append goes to the end of the order and meets the damage.
    ASSERT_TRUE(s->APPEND());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->GENCODE, kv::EG_CORRUPTION);
    EXPECT_EQ(errors[0]->SUBCODE, kv::xbase::kIndexRebuiltSubcode);
    ASSERT_EQ(s->damaged_indexes().size(), 1u);
    // The noted record is the one the server stood on before the append, not the new record 301.
    EXPECT_EQ(s->damaged_indexes()[0].recno, 20);
    // Pending: nothing is built, however often the event loop comes round.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(boxes().empty());
    // Asking for the mending directly shows that the pending record holds it back, and not merely
    // an event that has not come round yet. The bytes on disk must still be the damaged ones.
    EXPECT_FALSE(s->mend_damaged_indexes());
    EXPECT_EQ(read_file(cdx()), b);
    // ZZ99 sorts after every K key, so the new record becomes the last of the order; GOBOTTOM
    // relies on this further down.
    s->FIELDPUT(Usual("ART"), Usual("ZZ99"));
    ASSERT_TRUE(s->COMMIT());
    const long added = s->RECNO();
    EXPECT_EQ(added, 301);

    // Settled: the event loop builds it.
    QElapsedTimer waited;
    // Each round gives the event loop up to 50 ms, and the wait ends with the first box or after
    // five seconds. A build that never starts therefore fails the check of the box count instead
    // of hanging the test.
    waited.start();
    while (boxes().empty() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const auto said = boxes();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "Indexdatei beschädigt\tIndexdatei LABCDEAV.CDX ist beschädigt (Schluesselfolge der "
                       "Blattseite).\\r\\nDie Indexdatei wird neu erstellt.\t48");
    EXPECT_TRUE(s->damaged_indexes().empty());
    EXPECT_EQ(kvtool("cdx check '" + table().string() + "' '" + cdx().string() + "'"), "ok\n");
    EXPECT_EQ(errors.size(), 1u) << errors.back()->DESCRIPTION;
    // The record saved is where the order puts it; the other server stands where it stood.
    EXPECT_EQ(s->RECNO(), added);
    // The other server made no move since the damage, yet its file was replaced beneath it.
    // Position and order must survive, and the two moves that follow must read the new file: the
    // bottom is the record added by the first server.
    EXPECT_EQ(other->RECNO(), 10);
    EXPECT_EQ(other->INDEXORD(), s->INDEXORD());
    other->GOBOTTOM();
    EXPECT_EQ(other->RECNO(), added);
    EXPECT_TRUE(other->SEEK(Usual("K250")) && other->FOUND());
    other->CLOSE();
    s->CLOSE();
}

// A rebuilt file that cannot be written to the disk (its data or the
// folder's entries fail to sync) does not take the damaged one's place: the
// box names the file and the cause, the damaged file stays as it was for a
// later opening to build, no work file is left, and the server goes on
// without the file's orders. Where the move cannot be taken back (the swap
// back fails too), the new file in its place serves, and the damaged one goes.
TEST_F(DbShellServerTest, ARebuildThatCannotReachTheDiskKeepsTheDamagedFileOrServesInItsPlace) {
    // Selects where the write to disk fails and whether the way back is barred too. Only the last
    // combination leaves the new file in place.
    struct Case {
        const char* what;
        bool folder;             // the folder's entries fail, else the new file's data
        bool swap_back_fails;
    } const cases[] = {
        {"the new file's data", false, false},
        {"the folder's entries", true, false},
        {"the folder's entries, and the swap back fails", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(cdx());
        fs::remove(table());
        fs::remove(boxlog);
        filled({"A1", "B2", "C3", "D4"})->CLOSE();
        std::string b = read_file(cdx());
        const auto art = cdx_tag_place(cdx(), "ART");
        break_leaf_count(b, cdx_leaves(b, art).front());
        write_file(cdx(), b);
        const fs::path index_dir = cdx().parent_path();
        // The fault function returns the error number to fail with, or 0 to let the sync pass. The
        // new file is recognised by its work name, which it bears until it is swapped in; the
        // folder is compared with equivalent, so the spelling of its path does not matter. It
        // refers to variables of this round and must be taken out before they end.
        kv::xbase::set_sync_fault([&](const fs::path& p) {
            const bool hit = c.folder ? fs::equivalent(p, index_dir) : p.filename() == "~kvLABCDEAV.CDX";
            return hit ? EIO : 0;
        });
        int swaps = 0;
        // The first exchange puts the new file in place and must succeed, the second is the swap
        // back. With swap_back_fails the counter gives 1 > 1, no fault, then 2 > 1, EINVAL;
        // without it the counter is not touched and each exchange passes.
        kv::xbase::set_exchange_fault(
            [&](const fs::path&, const fs::path&) { return c.swap_back_fails && ++swaps > 1 ? EINVAL : 0; });
        auto s = LabServer::open(dir);
        // Both faults are removed before the first ASSERT, which would leave the function on
        // failure and carry them into later tests.
        kv::xbase::set_exchange_fault({});
        kv::xbase::set_sync_fault({});
        const auto said = boxes();
        // The damage is said in every case. A second box follows only where the rebuilt file was
        // not kept, to give the cause.
        ASSERT_EQ(said.size(), c.swap_back_fails ? 1u : 2u) << ::testing::PrintToString(said);
        EXPECT_EQ(said[0].rfind("Indexdatei beschädigt\tIndexdatei LABCDEAV.CDX ist beschädigt (Blattseite)", 0), 0u);
        // No name in the folder may begin with the work file's prefix, whichever way the build
        // ended.
        for (const auto& e : fs::directory_iterator(index_dir))
            EXPECT_NE(e.path().filename().string().rfind("~kv", 0), 0u) << e.path();
        EXPECT_EQ(s->LASTREC(), 4);
        if (c.swap_back_fails) {
            EXPECT_EQ(kvtool("cdx check '" + table().string() + "' '" + cdx().string() + "'"), "ok\n");
            s->SETORDER(Usual("ART"));
            EXPECT_TRUE(s->SEEK(Usual("C3")) && s->FOUND());
            s->CLOSE();
            continue;
        }
        EXPECT_EQ(said[1].rfind("Indexdatei beschädigt\tDie Indexdatei LABCDEAV.CDX kann jetzt nicht neu erstellt "
                                "werden:\\r\\nDie Anforderung konnte wegen eines E/A-Gerätefehlers nicht "
                                "ausgeführt werden.", 0), 0u) << said[1];
        EXPECT_NE(said[1].find("Die Tabelle wird ohne diesen Index weiter benutzt.\t16"), std::string::npos) << said[1];
        // In the folder case the new file had already taken this name, so equal bytes show that
        // the swap back restored the damaged file.
        EXPECT_EQ(read_file(cdx()), b);
        s->CLOSE();
    }
}

TEST_F(DbShellServerTest, ARegistryBuildsSeveralServersUnderOneDialog) {
    auto a = LabServer::open(dir);
    for (int i = 0; i < 25; ++i) {
        a->APPEND();
        a->FIELDPUT(Usual("ART"), Usual("A" + std::to_string(i)));
        a->COMMIT();
    }
    auto b = LabServer::open(dir, "ZWEITAV.DBF", lab_orders(true, "ZWEITAV"));
    // The opening counted a table that was still empty, so the check is repeated now: 25 records
    // times two orders are 50. The second table has no records and adds nothing to the dialog's
    // count.
    a->INDEXCHECK();
    ASSERT_EQ(a->INDEXITEMS(), 50);
    auto dlg = std::make_shared<kv::DLGFEEDBACK>(nullptr);
    dlg->CAPTION("Erzeuge fehlende Indexe...");
    dlg->CANCEL(false);
    dlg->COUNT(a->INDEXITEMS() + b->INDEXITEMS());
    dlg->SHOW(kv::SHOWCENTERED);
    auto counter = std::make_shared<long>(0);
    // The block holds the dialog and the counter by shared pointer, so both live as long as it
    // does. One counter serves both servers, which lets the bar run on through the second build
    // instead of starting again.
    Usual progress(kv::CodeBlock([dlg, counter](const Array&) { return Usual(dlg->UPDATEBAR(++*counter)); }));
    // The name passed here is the one shown in the dialog's text, in place of the table's file
    // name.
    a->build_missing_orders(*dlg, "MELVOS", progress);
    b->build_missing_orders(*dlg, "NEST", progress);
    EXPECT_GT(*counter, 0);
    EXPECT_GT(dlg->bar_position(), 0);
    for (auto* s : {a.get(), b.get()}) {
        // After the build each server checks its files again and then opens them; INDEXOPENED is
        // judged only after both steps.
        s->INDEXCHECK();
        s->INDEXOPEN();
        EXPECT_TRUE(s->INDEXOPENED());
    }
    dlg->ENDDIALOG();
    auto fb = feedback();
    EXPECT_TRUE(contains(fb, "text\tDatei MELVOS, Index Gelöscht")) << ::testing::PrintToString(fb);
    EXPECT_TRUE(contains(fb, "text\tDatei NEST, Index Art")) << ::testing::PrintToString(fb);
    EXPECT_TRUE(fs::exists(tmp.path() / "INDEX" / "ZWEITAV.CDX"));
}

// Three shapes of a row: five elements, a sixth set to true, and a sixth set to false with a file
// name that has its own extension. A bare name gets the index folder and .CDX, a given extension
// is kept, and the sixth element is filled with false only where it is absent.
TEST_F(DbShellServerTest, InitCompletesTheOrderRows) {
    Array rows{Usual(Array{Usual("Eins"), Usual("LABCDEAV"), Usual("EINS"), Usual("ART"), no_block()}),
               Usual(Array{Usual("Zwei"), Usual("LABCDEAV"), Usual("ZWEI"), Usual("ORTSNAME"), no_block(), Usual(true)}),
               Usual(Array{Usual("Drei"), Usual("EIGEN.IDX"), Usual("DREI"), Usual("ART"), no_block(), Usual(false)})};
    auto s = LabServer::open(dir, "LABCDEAV.DBF", rows);
    const Array& r = s->INDEXARRAY();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ((*r[0].array())[1].str(), dir + "\\INDEX\\LABCDEAV.CDX");
    EXPECT_EQ(r[0].array()->size(), 6u);
    EXPECT_FALSE((*r[0].array())[5].logic());
    EXPECT_EQ(r[1].array()->size(), 6u);
    EXPECT_TRUE((*r[1].array())[5].logic());
    EXPECT_EQ((*r[2].array())[1].str(), dir + "\\INDEX\\EIGEN.IDX");
    EXPECT_EQ(r[2].array()->size(), 6u);
    // With a CDX file the pairs join the order's description to its tag, the third element of the
    // row.
    Array pairs = s->INDEXARRAY2DIM();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_TRUE(*pairs[0].array() == (Array{Usual("Eins"), Usual("EINS")}));
    EXPECT_TRUE(*pairs[2].array() == (Array{Usual("Drei"), Usual("DREI")}));
}

TEST_F(DbShellServerTest, TableNamesGetTheirExtension) {
    struct Case {
        const char* name;        // as given, below the data directory
        const char* created;     // the file that must exist afterwards
    };
    fs::create_directories(tmp.path() / "SET.1");
    // The last case has its dot in the folder name, which must not pass for an extension of the
    // table: SET.1/PUNKT still becomes PUNKT.DBF.
    for (const Case& c : {Case{"DATEN/OHNEEXT", "DATEN/OHNEEXT.DBF"}, Case{"DATEN/MIT.DBF", "DATEN/MIT.DBF"},
                          Case{"SET.1/PUNKT", "SET.1/PUNKT.DBF"}}) {
        SCOPED_TRACE(c.name);
        auto s = std::make_shared<LabServer>();
        // Fields and orders are handed over before INIT, because INIT creates the missing table
        // from the one and completes the rows of the other.
        s->FIELDARRAY(Usual(lab_layout()));
        s->INDEXARRAY(lab_orders(true, "X"));
        s->INIT(Usual(dir + "/" + c.name), Usual(), Usual(false), Usual("DBFCDX"));
        EXPECT_TRUE(s->USED());
        EXPECT_TRUE(fs::exists(tmp.path() / c.created));
        s->CLOSE();
    }
}

TEST_F(DbShellServerTest, WithoutADataDirectoryTheServerRefusesAndWritesNothing) {
    // The index folder would be "\INDEX\", the root of the drive.
    for (const Usual& datenpath : {Usual(), Usual(""), Usual("   ")}) {
        SCOPED_TRACE(::testing::PrintToString(datenpath.is_nil() ? std::string("NIL") : datenpath.str()));
        // NIL, empty and blank values must all count as no directory. The global is set before the
        // server is opened, since the refusal comes from the opening.
        kv::SETGLOBAL("DATENPATH", datenpath);
        errors.clear();
        auto s = LabServer::open(dir);
        EXPECT_FALSE(s->USED());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]->DESCRIPTION, "Kein Datenverzeichnis festgelegt: die Indexdateien der Tabelle haben keinen Ort");
        EXPECT_NE(errors[0]->FILENAME.find("LABCDEAV.DBF"), std::string::npos) << errors[0]->FILENAME;
        // Both calls are made on a server that never opened, and must neither fail the test nor
        // leave a file behind.
        s->INDEXSERVER();
        s->CLOSE();
        EXPECT_FALSE(fs::exists(table()));
        EXPECT_TRUE(fs::is_empty(tmp.path() / "INDEX"));
    }
    // A server without orders has no index folder to place.
    auto plain = std::make_shared<LabServer>();
    plain->FIELDARRAY(Usual(lab_layout()));
    // DATENPATH is still blank from the last round, and INIT succeeds all the same because no
    // order rows were given.
    EXPECT_TRUE(plain->INIT(Usual(dir + "/DATEN/PLAIN.DBF"), Usual(), Usual(false), Usual("DBFCDX")));
    plain->CLOSE();
}

// The field array serves only to create a table that is missing. Here one with the single field
// NAME is already there, and opening it must not change its structure.
TEST_F(DbShellServerTest, AnExistingTableKeepsItsLayout) {
    ASSERT_TRUE(kv::DBCREATE(table().string(), Array{Usual(Array{"NAME", "C", 8, 0})}, "DBFCDX"));
    auto s = LabServer::open(dir);
    ASSERT_TRUE(s->USED());
    EXPECT_EQ(s->FCOUNT(), 1);
}

TEST_F(DbShellServerTest, WithOtherDriversEveryOrderHasItsFileAndMissingWorkAddsUp) {
    Array rows{Usual(Array{Usual("Art"), Usual("LABART"), Usual("ART"), no_block()}),
               Usual(Array{Usual("Ort"), Usual("LABORT.NTX"), Usual("ORTSNAME"), no_block()})};
    auto s = std::make_shared<LabServer>();
    s->FIELDARRAY(Usual(lab_layout()));
    s->INDEXARRAY(rows);
    // With the driver left NIL the server falls to DBFNTX, where each order row names a file of
    // its own.
    s->INIT(Usual(dir + "/DATEN/LABNTX"), Usual(), Usual(false), Usual());
    ASSERT_TRUE(s->USED());
    EXPECT_EQ(s->RDDNAME(), "DBFNTX");
    EXPECT_FALSE(s->ISCDX());
    for (const char* a : {"A1", "A2"}) {
        s->APPEND();
        s->FIELDPUT(Usual("ART"), Usual(a));
        s->COMMIT();
    }
    EXPECT_EQ((*s->INDEXARRAY()[0].array())[1].str(), dir + "\\INDEX\\LABART.NTX");
    // The sixth element is added for CDX rows only; here the row stays at five.
    EXPECT_EQ(s->INDEXARRAY()[0].array()->size(), 5u);
    s->INDEXCHECK();
    // Two records times two orders are 4. A second check adds its result to the first, giving 8,
    // so a caller that checks twice gets a doubled count for its progress bar.
    EXPECT_EQ(s->INDEXITEMS(), 4);
    s->INDEXCHECK();
    EXPECT_EQ(s->INDEXITEMS(), 8);
    Array pairs = s->INDEXARRAY2DIM();
    // Without tags the second part of the pair is the file name, stripped of folder and extension.
    EXPECT_TRUE(*pairs[0].array() == (Array{Usual("Art"), Usual("LABART")}));
    EXPECT_TRUE(*pairs[1].array() == (Array{Usual("Ort"), Usual("LABORT")}));
    s->INDEXSERVER();
    EXPECT_TRUE(s->INDEXOPENED());
    EXPECT_TRUE(fs::exists(tmp.path() / "INDEX" / "LABART.NTX"));
    EXPECT_TRUE(fs::exists(tmp.path() / "INDEX" / "LABORT.NTX"));
    auto fb = feedback();
    EXPECT_TRUE(contains(fb, "text\tDatei LABNTX, Index Ort")) << ::testing::PrintToString(fb);
    s->CLOSE();

    // One of the files damaged: that file alone is said and built anew.
    const fs::path art = tmp.path() / "INDEX" / "LABART.NTX", ort = tmp.path() / "INDEX" / "LABORT.NTX";
    const std::string art_before = read_file(art);
    std::string bad = read_file(ort);
    // Changing the first byte spoils the file's mark, which the box reports as Kennung. The other
    // order's file was read beforehand, to prove that it is not rewritten.
    bad[0] = 'x';
    write_file(ort, bad);
    auto again = std::make_shared<LabServer>();
    again->FIELDARRAY(Usual(lab_layout()));
    again->INDEXARRAY(Array{Usual(Array{Usual("Art"), Usual("LABART"), Usual("ART"), no_block()}),
                            Usual(Array{Usual("Ort"), Usual("LABORT.NTX"), Usual("ORTSNAME"), no_block()})});
    again->INIT(Usual(dir + "/DATEN/LABNTX"), Usual(), Usual(false), Usual());
    EXPECT_TRUE(again->INDEXOPENED());
    const auto said = boxes();
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_EQ(said[0].rfind("Indexdatei beschädigt\tIndexdatei LABORT.NTX ist beschädigt (Kennung)", 0), 0u) << said[0];
    EXPECT_EQ(read_file(art), art_before);
    EXPECT_EQ(kvtool("cdx check '" + (tmp.path() / "DATEN" / "LABNTX.DBF").string() + "' '" + ort.string() + "'"), "ok\n");
    again->CLOSE();
}

TEST_F(DbShellServerTest, AutoCloseDecidesWhetherTheLastClientClosesTheServer) {
    for (bool autoclose : {true, false}) {
        auto s = LabServer::open(dir);
        EXPECT_TRUE(s->AUTOCLOSE());
        s->AUTOCLOSE(autoclose);
        auto client = std::make_shared<kv::Object>();
        s->REGISTERCLIENT(client);
        // The client is released through the base class, as code that knows only a DATASERVER
        // would do it. With AUTOCLOSE on, the server is closed by this call, so the CLOSE that
        // ends the round meets a closed server.
        kv::DATASERVER& base = *s;
        EXPECT_TRUE(base.UNREGISTERCLIENT(client, true));
        EXPECT_EQ(s->USED(), !autoclose) << autoclose;
        s->CLOSE();
    }
}

TEST_F(DbShellServerTest, MemberNamesReachTheFields) {
    auto s = filled({"A1"});
    s->GOTO(1);
    // The lower-case name shows that the lookup ignores case. The value comes back padded with
    // blanks to the field's width.
    EXPECT_EQ(kv::ivar_get(*s, "ortsname").str(), "Ort A1              ");
    // The record is locked before a field is written by name; the put returns the value it stored.
    ASSERT_TRUE(s->RECORDLOCK());
    EXPECT_EQ(kv::ivar_put(*s, "ANZAHL", Usual(7)).num(), 7);
    EXPECT_EQ(s->FIELDGET(Usual("ANZAHL")).num(), 7);
    // Neither a member nor a field: nothing happens, no error.
    EXPECT_TRUE(kv::ivar_get(*s, "KEINFELD").is_nil());
    EXPECT_TRUE(kv::ivar_put(*s, "KEINFELD", Usual(1)).is_nil());
    EXPECT_TRUE(errors.empty());
    s->COMMIT();
}

TEST_F(DbShellServerTest, SetupFsBuildsSpecsWithPicturesFromTheStructure) {
    auto s = LabServer::open(dir);
    EXPECT_EQ(s->GETFIELDSPEC(kv::Symbol("ART")), nullptr);
    s->SETPICTURE(kv::Symbol("ART"), "!!!!");   // nothing to change yet
    EXPECT_TRUE(s->FIELDSPECS().is_nil());

    s->SETUPFS();
    ASSERT_TRUE(s->FIELDSPECS().is_array());
    // One spec for each field of the layout. The pictures follow type and length: ART with 4
    // characters gives XXXX, ANZAHL with 6 digits gives 999999, and a date gets a fixed pattern,
    // while FLAG and KOMMENT get none.
    EXPECT_EQ(s->FIELDSPECS().array()->size(), 6u);
    struct Case {
        const char* field;
        const char* picture;
    };
    for (const Case& c : {Case{"ART", "XXXX"}, Case{"ANZAHL", "999999"}, Case{"DATUM", "99.99.9999"}, Case{"FLAG", ""},
                          Case{"KOMMENT", ""}}) {
        auto spec = s->GETFIELDSPEC(kv::Symbol(c.field));
        ASSERT_NE(spec, nullptr) << c.field;
        EXPECT_EQ(spec->PICTURE(), c.picture) << c.field;
        EXPECT_EQ(spec->NAME(), c.field);
        EXPECT_EQ(s->FIELDSPEC(Usual(c.field)), spec) << "installed as the data field's spec";
    }

    s->SETPICTURE(kv::Symbol("ART"), "!XXX");
    EXPECT_EQ(s->GETFIELDSPEC(kv::Symbol("ART"))->PICTURE(), "!XXX");
    // SETDESCRIPTION puts a new spec into the list instead of changing the present one. Name and
    // length are carried over, the picture is not, and the data field goes on holding the old
    // object. Keeping old alive here also makes the comparison of the two pointers reliable.
    auto old = s->GETFIELDSPEC(kv::Symbol("ART"));
    s->SETDESCRIPTION(kv::Symbol("ART"), Usual("Bezeichnung der Art"), Usual("HILFE_ART"));
    auto neu = s->GETFIELDSPEC(kv::Symbol("ART"));
    ASSERT_NE(neu, old);
    EXPECT_EQ(neu->HYPERLABEL()->DESCRIPTION(), "Bezeichnung der Art");
    EXPECT_EQ(neu->HYPERLABEL()->HELPCONTEXT(), "HILFE_ART");
    EXPECT_EQ(neu->NAME(), "ART");
    EXPECT_EQ(neu->PICTURE(), "");
    EXPECT_EQ(neu->LENGTH(), 4);
    EXPECT_EQ(s->FIELDSPEC(Usual("ART")), old);
    s->SETDESCRIPTION(kv::Symbol("ART"));   // omitted parts are kept
    EXPECT_EQ(s->GETFIELDSPEC(kv::Symbol("ART"))->HYPERLABEL()->HELPCONTEXT(), "HILFE_ART");

    auto own = std::make_shared<kv::FIELDSPEC>("ANZAHL", "N", 6, 0);
    s->SETFIELDSPEC(kv::Symbol("ANZAHL"), own);
    // The given object itself is stored, not a copy, and an unknown field name yields a null
    // pointer.
    EXPECT_EQ(s->GETFIELDSPEC(kv::Symbol("ANZAHL")), own);
    EXPECT_EQ(s->GETFIELDSPEC(kv::Symbol("KEINFELD")), nullptr);
}

// The length counts the decimal point: 7 with 2 decimals leaves 7 - 2 - 1 = 4 digits before it,
// and 3 with 1 leaves a single one. The server is declared after the directory, so it is destroyed
// before the directory is removed.
TEST(SetupFsPicture, NumbersWithDecimals) {
    kvtest::TempDir t;
    auto p = t / "N.DBF";
    ASSERT_TRUE(kv::DBCREATE(p.string(), Array{Usual(Array{"BETRAG", "N", 7, 2}), Usual(Array{"KURZ", "N", 3, 1})}, "DBFCDX"));
    kv::DBDYNAMIC s;
    ASSERT_TRUE(s.INIT(Usual(p.string()), Usual(), Usual(false), Usual("DBFCDX")));
    s.SETUPFS();
    EXPECT_EQ(s.GETFIELDSPEC(kv::Symbol("BETRAG"))->PICTURE(), "9999.99");
    EXPECT_EQ(s.GETFIELDSPEC(kv::Symbol("KURZ"))->PICTURE(), "9.9");
}

} // namespace
} // namespace kvtest
