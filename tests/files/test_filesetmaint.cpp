// New file sets, the opening check of a find-record file and its upgrade to the current layout.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/dbnest.h"
#include "data/tables/dbadressdbf.h"
#include "files/basestruct.h"
#include "files/filesetmaint.h"
#include "data/stagedfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbfunctions.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/osfile.h"
#include "support/tempdir.h"

using kv::operator""_cp;

namespace {

namespace fs = std::filesystem;
using kv::Usual;

// Runs creation, opening check and upgrade of file sets against real tables in a temporary folder,
// and judges them by return value, by the files left behind and by the texts shown to the user.
// The fixture lays out the program folder, and its callbacks record each message box and progress
// report instead of showing it. Tests write source tables with make_table, call the function under
// test with io, then read the result back through rows or compare raw bytes. Boxes pile up within
// one test, so a test either clears them between calls or compares the whole list in order.
class FilesetMaint : public ::testing::Test {
protected:
    // The structure files must exist before create_fileset runs: with STRUAD.DBF gone it refuses
    // to make a set. The callbacks join caption and text with a tab, so one string comparison
    // covers both.
    void SetUp() override {
        fs::create_directories(dir() / "DATEN");
        fs::create_directories(dir() / "INDEX");
        kv::dbcreate_structure_file(kv::program_path(dir() / "STRUART.DBF"), *kv::GETBASESTRUCT("KORVAN_KVL").array());
        kv::dbcreate_structure_file(kv::program_path(dir() / "STRUAD.DBF"), kv::DBADRESSDBF::layout());
        kv::dbcreate_structure_file(kv::program_path(dir() / "STRULI.DBF"), kv::DBLITERATUR::layout());
        kv::dbcreate_structure_file(kv::program_path(dir() / "STRUNEST.DBF"), kv::DBNEST::layout());
        io.box = [this](const std::string& c, const std::string& t) { boxes.push_back(c + "\t" + t); };
        io.progress_start = [this](const std::string& c, const std::string& t, long total) {
            feedback.push_back(c + "\t" + t + "\t" + std::to_string(total));
        };
        io.progress_step = [this](long n) { last_step = n; };
    }
    fs::path dir() const { return tmp.path(); }
    std::string daten(const std::string& name) const { return kv::program_path(dir() / "DATEN" / name); }

    // A find table of a layout with records {date (yyyymmdd or ""), observer, comment, deleted}.
    struct Rec {
        std::string datum, beobacht, komment;
        bool deleted = false;
    };
    // ART gets the same value in each record. text_date must match the DATUM field of the layout:
    // false turns yyyymmdd into a date through STOD, true stores the string as it stands. The
    // table is opened unshared and closed at the end, so that the code under test can open it
    // afterwards.
    void make_table(const std::string& name, kv::Array layout, const std::vector<Rec>& recs, bool text_date = false) {
        const fs::path p = dir() / "DATEN" / name;
        ASSERT_TRUE(kv::xbase::DbfTable::create(p, kv::layout_from_array(layout)));
        kv::xbase::DbfTable t;
        kv::xbase::OpenOptions o;
        o.shared = false;
        ASSERT_TRUE(t.open(p, o));
        for (const Rec& r : recs) {
            ASSERT_TRUE(t.append());
            t.put(t.field_index("ART"), Usual("A1"));
            t.put(t.field_index("DATUM"), text_date ? Usual(r.datum) : Usual(kv::STOD(r.datum)));
            t.put(t.field_index("BEOBACHT"), Usual(r.beobacht));
            t.put(t.field_index("KOMMENT"), Usual(r.komment));
            if (r.deleted) t.delete_record();
            t.commit();
        }
        t.close();
    }
    // The records of a table: DATUM | BEOBACHT | KOMMENT per visible record.
    std::vector<std::string> rows(const std::string& name) {
        // EXPECT is used here because a gtest ASSERT cannot stand in a function that returns a
        // value. Field values keep their padding blanks, so expected rows must carry them too.
        // Deleted records are left out, which is why record_count is checked separately where it
        // matters that they are really gone.
        kv::xbase::DbfTable t;
        EXPECT_TRUE(t.open(dir() / "DATEN" / name));
        std::vector<std::string> out;
        for (t.go_top(); !t.eof(); t.skip(1))
            if (!t.deleted())
                out.push_back(t.get(t.field_index("DATUM")).str() + "|" + t.get(t.field_index("BEOBACHT")).str() + "|" +
                              t.get(t.field_index("KOMMENT")).str());
        return out;
    }

    kvtest::TempDir tmp;
    kv::FilesetIo io;
    std::vector<std::string> boxes, feedback;
    long last_step = 0;
};

TEST_F(FilesetMaint, NewSetCreatesItsOemTablesAndNeverEmptiesAnExistingOne) {
    // File names are the group letter, the set name filled with underscores to five characters,
    // and a two-letter ending: V, AB and AV give VAB___AV.DBF, while XYZ12 needs no filling and
    // gives FXYZ12NK.DBF.
    ASSERT_TRUE(kv::create_fileset(dir(), "V", "AB", io));
    EXPECT_TRUE(boxes.empty());
    for (const char* n : {"VAB___AV.DBF", "VAB___AV.FPT", "VAB___AD.DBF", "VAB___LI.DBF", "VAB___NK.DBF"})
        EXPECT_TRUE(fs::exists(dir() / "DATEN" / n)) << n;
    {
        kv::xbase::DbfTable t;
        ASSERT_TRUE(t.open(dir() / "DATEN" / "VAB___AV.DBF"));
        EXPECT_TRUE(t.oem());
        EXPECT_EQ(t.record_count(), 0u);
    }
    EXPECT_GT(kv::CHECKDBSTRUCTURE(daten("VAB___AV.DBF"), "KORVAN_KVL"), 0);
    // The new tables are OEM, yet the runtime's ansi setting must stand at true once the call is
    // over, since it is shared by whatever runs next.
    EXPECT_TRUE(kv::runtime().ansi);
    // The bytes are kept so that the second, refused call can be shown to leave the existing table
    // untouched, not merely present.
    const std::string before = kvtest::read_file(dir() / "DATEN" / "VAB___AV.DBF");
    EXPECT_FALSE(kv::create_fileset(dir(), "V", "AB", io));
    EXPECT_EQ(boxes, std::vector<std::string>{"Datei neu anlegen\tDatei VAB___AV.DBF  ist bereits vorhanden!"});
    EXPECT_EQ(kvtest::read_file(dir() / "DATEN" / "VAB___AV.DBF"), before);

    // Another group makes no nest-card table; a lower-case name of a file
    // that exists only as its memo counts too.
    ASSERT_TRUE(kv::create_fileset(dir(), "F", "XYZ12", io));
    EXPECT_FALSE(fs::exists(dir() / "DATEN" / "FXYZ12NK.DBF"));
    // Only a memo file exists, and in lower case. On a file system that tells case apart, a plain
    // lookup of LMEMO_AV.FPT would miss it, so this needs a comparison that ignores case. The box
    // still gives the name in capitals.
    kvtest::write_file(dir() / "DATEN" / "lmemo_av.fpt", "x");
    boxes.clear();
    EXPECT_FALSE(kv::create_fileset(dir(), "L", "MEMO", io));
    EXPECT_EQ(boxes, std::vector<std::string>{"Datei neu anlegen\tDatei LMEMO_AV.FPT  ist bereits vorhanden!"});
}

TEST_F(FilesetMaint, NewSetRefusesUnsafeNamesAndMissingStructureFiles) {
    // A path part, a dot, a wildcard, lower-case letters and a name of seven characters are each
    // refused with exactly one box.
    for (const char* bad : {"../X", "A.B", "A*", "ab", "TOOLONG"}) {
        boxes.clear();
        EXPECT_FALSE(kv::create_fileset(dir(), "V", bad, io)) << bad;
        EXPECT_EQ(boxes.size(), 1u) << bad;
    }
    boxes.clear();
    // An empty name is refused as well, but without any box.
    EXPECT_FALSE(kv::create_fileset(dir(), "V", "", io));
    EXPECT_TRUE(boxes.empty());
    fs::remove(dir() / "STRUAD.DBF");
    EXPECT_FALSE(kv::create_fileset(dir(), "L", "AB", io));
    EXPECT_EQ(boxes, std::vector<std::string>{"Datei neu anlegen\tDatei STRUAD.DBF  nicht vorhanden!"});
    // The folder is still empty because the earlier calls were refused too. The missing STRUAD.DBF
    // must therefore be noticed before any table of the set is made, or half a set would remain.
    EXPECT_TRUE(fs::is_empty(dir() / "DATEN"));
}

TEST_F(FilesetMaint, OpeningCheckWantsTableMemoAndBirdNestCard) {
    ASSERT_TRUE(kv::create_fileset(dir(), "V", "BASIS", io));
    EXPECT_TRUE(kv::test_fileset(dir(), "V", daten("VBASISAV.DBF"), io));
    fs::rename(dir() / "DATEN" / "VBASISAV.FPT", dir() / "x.fpt");
    EXPECT_FALSE(kv::test_fileset(dir(), "V", daten("VBASISAV.DBF"), io));
    // The memo comes back in lower case on purpose. The next check then fails over the nest card
    // alone, which shows that the memo was found despite its spelling.
    fs::rename(dir() / "x.fpt", dir() / "DATEN" / "vbasisav.fpt");
    fs::rename(dir() / "DATEN" / "VBASISNK.DBF", dir() / "x.dbf");
    EXPECT_FALSE(kv::test_fileset(dir(), "V", daten("VBASISAV.DBF"), io));
    // Another group needs no nest card; a missing table is said with the name as spelled.
    EXPECT_TRUE(kv::test_fileset(dir(), "S", daten("vbasisav.dbf"), io));
    EXPECT_FALSE(kv::test_fileset(dir(), "S", daten("Fehlt_AV.DBF"), io));
    // The literal is split after \xF6 because a hex escape takes in all hex digits that follow,
    // and the f of the next letters is one. The list holds three entries for five checks: the two
    // that succeed show nothing.
    const std::vector<std::string> want = {"Datei \xF6" "ffnen\tDatei VBASISAV.FPT  nicht vorhanden!",
                                           "Datei \xF6" "ffnen\tDatei VBASISNK.DBF  nicht vorhanden!",
                                           "Datei \xF6" "ffnen\tDatei Fehlt_AV.DBF  nicht vorhanden!"};
    EXPECT_EQ(boxes, want);
}

TEST_F(FilesetMaint, OlderLayoutIsConvertedAndItsObserverMovesIntoTheComment) {
    // The three records cover a dated find with an observer, a deleted one, and one with neither
    // date nor observer.
    make_table("VALT__AV.DBF", *kv::GETBASESTRUCT("KORVAN").array(),
               {{"19980515", "Meier", "x"}, {"19990101", "Weg", "z", true}, {"", "", "y"}});
    // An empty file is enough here: the opening check of group V asks for the nest card, and
    // without it the check would fail.
    kvtest::write_file(dir() / "DATEN" / "VALT__NK.DBF", "");
    kvtest::write_file(dir() / "INDEX" / "VALT__AV.CDX", "old index");
    ASSERT_TRUE(kv::test_fileset(dir(), "V", daten("VALT__AV.DBF"), io));
    EXPECT_EQ(boxes, std::vector<std::string>{"Datei öffnen\tDatei VALT__AV.DBF  wird der neuen KORVAN Dateistruktur "
                                              "für Vandrien angepasst!"_cp});
    EXPECT_GT(kv::CHECKDBSTRUCTURE(daten("VALT__AV.DBF"), "KORVAN_KVL"), 0);
    // DATUM becomes text of 21 characters, the length of a range such as 01.05.1999-31.05.1999:
    // ten for the date and eleven blanks. An empty date keeps its dots. The observer moves with
    // its padding into a new comment line and leaves BEOBACHT blank, while a record without
    // observer gets no such line.
    const std::vector<std::string> want = {
        "15.05.1998           |      |x\r\nMelder: Meier               ",
        "  .  .               |      |y",
    };
    EXPECT_EQ(rows("VALT__AV.DBF"), want);
    {
        kv::xbase::DbfTable t;
        ASSERT_TRUE(t.open(dir() / "DATEN" / "VALT__AV.DBF"));
        EXPECT_TRUE(t.oem());
        // Two of three records remain, so the deleted one is not carried over, not even as a
        // deleted record.
        EXPECT_EQ(t.record_count(), 2u);
    }
    // The old index belongs to the replaced table and has to go with it.
    EXPECT_FALSE(fs::exists(dir() / "INDEX" / "VALT__AV.CDX"));
    EXPECT_FALSE(fs::exists(dir() / "DATEN" / "TEMP.DBF"));
    EXPECT_FALSE(fs::exists(dir() / "DATEN" / "TEMP.FPT"));
    EXPECT_EQ(feedback, std::vector<std::string>{"Datei importieren aus KORVAN\tDatei wird konvertiert!\t20"});
    EXPECT_EQ(last_step, 2);
    EXPECT_TRUE(kv::runtime().ansi);
}

TEST_F(FilesetMaint, TextDateAndObserverCodeSurviveTheConversion) {
    kv::Array layout = *kv::GETBASESTRUCT("KORVAN_KVL").array();
    // Changing one entry of the ORTLOKAL field gives a table that departs from the current layout
    // while DATUM is already text. Hence make_table is called with text_date set.
    for (kv::Usual& r : layout)
        if ((*r.array())[0].str() == "ORTLOKAL") (*r.array())[2] = Usual(40);
    make_table("VNEU__AV.DBF", layout, {{"01.05.1999-31.05.1999", "MusMa1", "Kommentar"}}, true);
    kvtest::write_file(dir() / "DATEN" / "VNEU__NK.DBF", "");
    ASSERT_TRUE(kv::test_fileset(dir(), "V", daten("VNEU__AV.DBF"), io));
    EXPECT_GT(kv::CHECKDBSTRUCTURE(daten("VNEU__AV.DBF"), "KORVAN_KVL"), 0);
    // No observer line is added to the comment here, unlike in the conversion from KORVAN: the
    // code in BEOBACHT stays in its own field.
    EXPECT_EQ(rows("VNEU__AV.DBF"), std::vector<std::string>{"01.05.1999-31.05.1999|MusMa1|Kommentar"});
}

// The upgrade to the current layout killed (as a power cut stops it) right
// after each move of its replacement: the next settling of DATEN gives the
// old table with its memo and index file, or, where every new file had its
// place, the upgraded table, each as a whole and byte for byte, and says
// which; no work file is left.
TEST_F(FilesetMaint, AnUpgradeKilledOnTheWayIsPutRightAtTheNextSettling) {
    make_table("LALT__AV.DBF", *kv::GETBASESTRUCT("KORVAN").array(), {{"19980515", "Meier", "x"}});
    kvtest::write_file(dir() / "INDEX" / "LALT__AV.CDX", "the old index");
    const auto pristine = kvtest::folder_contents(dir());
    // Each round must start from the same bytes, so both folders are emptied first. Writing the
    // saved files over the old ones would leave behind work files of the round before.
    const auto reset = [&] {
        for (const char* sub : {"DATEN", "INDEX"}) {
            fs::remove_all(dir() / sub);
            fs::create_directories(dir() / sub);
        }
        for (const auto& [name, bytes] : pristine) kvtest::write_file(dir() / name, bytes);
    };
    // The upgrade runs in a process of its own, since the kill ends the whole process. The shell
    // echoes the exit status into the output, where 137 is 128 plus signal 9. An empty kill value
    // lets the upgrade run to its end.
    const auto upgrade = [&](const std::string& kill) {
        return kvtest::run("cd " + kvtest::shell_quote(dir()) + " && KORVAN_IOKILL=" + kill + " '" + KV_KVTOOL +
                           "' fileset test . L DATEN/LALT__AV.DBF 2>&1; echo \"exit=$?\"");
    };
    // A file that does not exist has no entry, so comparing two maps checks presence as well as
    // content, including an index file that was removed.
    const auto set_files = [&] {
        std::map<std::string, std::string> out;
        for (const char* f : {"DATEN/LALT__AV.DBF", "DATEN/LALT__AV.FPT", "INDEX/LALT__AV.CDX"})
            if (fs::exists(dir() / f)) out[f] = kvtest::read_file(dir() / f);
        return out;
    };
    const auto work_files = [&] {
        std::vector<std::string> out;
        for (const char* sub : {"DATEN", "INDEX"})
            for (const auto& e : fs::directory_iterator(dir() / sub))
                if (e.path().filename().string().rfind("~kv", 0) == 0) out.push_back(e.path().filename().string());
        return out;
    };
    const auto old_files = set_files();
    // One undisturbed run supplies the files that count as the upgraded state. They must differ
    // from the old ones, or the comparisons below could not tell the two outcomes apart.
    ASSERT_NE(upgrade("").out.find("exit=0"), std::string::npos);
    const auto new_files = set_files();
    ASSERT_FALSE(new_files == old_files);
    int old_ones = 0, new_ones = 0;
    // The number of moves is not fixed here: n rises until a run finishes before its nth move,
    // which ends the loop with exit 0. The limit of 30 stops the test if the runs go on being
    // killed.
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed after move " + std::to_string(n));
        ASSERT_LT(n, 30);
        reset();
        const auto r = upgrade("rename:" + std::to_string(n));
        if (r.out.find("exit=137") == std::string::npos) {
            EXPECT_NE(r.out.find("exit=0"), std::string::npos) << r.out;
            EXPECT_TRUE(set_files() == new_files);
            break;
        }
        // Settling is asked for DATEN alone, yet the index file in INDEX must be put right with
        // it. Exactly one report is required before its first element is read.
        const auto settled = kv::settle_replacements(dir() / "DATEN");
        ASSERT_EQ(settled.size(), 1u);
        EXPECT_TRUE(settled[0].put_right) << settled[0].text;
        if (settled[0].text.find("Es gelten die neuen Dateien.") != std::string::npos) {
            ++new_ones;
            EXPECT_TRUE(set_files() == new_files);
        } else {
            ++old_ones;
            EXPECT_NE(settled[0].text.find("Es gelten wieder die alten Dateien"), std::string::npos) << settled[0].text;
            EXPECT_TRUE(set_files() == old_files);
        }
        EXPECT_EQ(work_files(), std::vector<std::string>{});
    }
    // These counts make sure that the loop really met both outcomes: at least two kills that lead
    // back to the old files and exactly one after which the new files hold.
    EXPECT_GE(old_ones, 2);
    EXPECT_EQ(new_ones, 1);
}

TEST_F(FilesetMaint, FailedConversionLeavesTheTableAsItWas) {
    make_table("VALT__AV.DBF", *kv::GETBASESTRUCT("KORVAN").array(), {{"19980515", "Meier", "x"}});
    const std::string dbf = kvtest::read_file(dir() / "DATEN" / "VALT__AV.DBF");
    const std::string fpt = kvtest::read_file(dir() / "DATEN" / "VALT__AV.FPT");
    const std::string refused = "Datei öffnen\tDatei VALT__AV.DBF  kann nicht angepasst werden!"_cp;
    {
        // The table held open elsewhere.
        kv::xbase::DbfTable other;
        ASSERT_TRUE(other.open(dir() / "DATEN" / "VALT__AV.DBF"));
        // The conversion is called directly, without the opening check, so no nest card is needed.
        // With the table open elsewhere the box has only the refusal, without a path or cause.
        EXPECT_FALSE(kv::convert_fileset_table(dir(), daten("VALT__AV.DBF"), io));
        EXPECT_EQ(boxes, std::vector<std::string>{refused});
    }
    // The work table's copies find no room beside the table, or a move into
    // its place fails: nothing replaced (the table that was goes back), no
    // copy left, TEMP.DBF stays, and the box says where and why.
    struct Case {
        const char* what;
        bool full;         // else the old memo file's data cannot be written when it is laid aside
        long cause;
        const char* where;
    } const cases[] = {{"no room for the copies", true, kv::OS_DISK_FULL, "VALT__AV.DBF"},
                       {"the old memo file cannot be laid aside", false, 1117, "VALT__AV.FPT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        if (c.full) {
            // The fault strikes names beginning with ~kv, so TEMP.DBF can still be written, and
            // the failure comes only when its copies are made. The box nevertheless names the
            // table to be replaced, not the copy.
            kv::xbase::set_write_fault(
                [](const fs::path& p, uint64_t) {
                    // The copies, not the journal beside them.
                    const std::string n = p.filename().string();
                    return n.rfind("~kv", 0) == 0 && n.find(".KVJ") == std::string::npos ? ENOSPC : 0;
                });
        } else {
            // After the table itself was replaced: it goes back.
            kv::set_sync_fault([](const fs::path& p) { return p.filename() == "VALT__AV.FPT" ? EIO : 0; });
        }
        EXPECT_FALSE(kv::convert_fileset_table(dir(), daten("VALT__AV.DBF"), io));
        // Both faults stay in force until taken back, so they are cleared before anything is
        // checked and before the next case begins.
        kv::xbase::set_write_fault({});
        kv::set_sync_fault({});
        EXPECT_EQ(boxes, std::vector<std::string>{refused + "\r\n" + (dir() / "DATEN" / c.where).string() + "\r\n" +
                                                  kv::oscode_text(c.cause) +
                                                  "\r\nDer Vorgang wurde abgebrochen. Es wurde keine Datei ersetzt."});
        EXPECT_EQ(kvtest::read_file(dir() / "DATEN" / "VALT__AV.DBF"), dbf);
        EXPECT_EQ(kvtest::read_file(dir() / "DATEN" / "VALT__AV.FPT"), fpt);
        // TEMP.DBF from the first case is still there when the second begins, so a conversion must
        // also cope with one left over.
        EXPECT_TRUE(fs::exists(dir() / "DATEN" / "TEMP.DBF"));
        for (const auto& e : fs::directory_iterator(dir() / "DATEN"))
            EXPECT_EQ(e.path().filename().string().find("~kv"), std::string::npos) << e.path();
        EXPECT_TRUE(kv::runtime().ansi);
    }
    // A file that is no table at all.
    boxes.clear();
    kvtest::write_file(dir() / "DATEN" / "VKAPUTAV.DBF", "kein dbf");
    EXPECT_FALSE(kv::convert_fileset_table(dir(), daten("VKAPUTAV.DBF"), io));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(kvtest::read_file(dir() / "DATEN" / "VKAPUTAV.DBF"), "kein dbf");
}

} // namespace
