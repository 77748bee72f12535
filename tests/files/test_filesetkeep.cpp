// Keeping file sets: the naming rule, backup, restore, deletion, the index
// reorganisation and the grid-square recalculation, through kvtool on the demo data.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QProcess>

#include <sys/stat.h>

#include "birdsset.h"
#include "files/filesetkeep.h"
#include "data/stagedfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"
#include "support/demosuite.h"
#include "support/syncfaults.h"
#include "support/tempdir.h"
#include "support/waits.h"

namespace {

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::shell_quote;

std::string tool(const std::string& args, const fs::path& cwd) {
    return kvtest::run("cd " + shell_quote(cwd) + " && '" + std::string(KV_KVTOOL) + "' " + args + " 2>&1").out;
}

TEST(Winwtfile, NamingRule) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {{"LTEST_AV", "TRUE"},         {"FTEST_AV", "FALSE"},         {"LABCAV", "\"LABC__AV\""},
                 {"LABCDEFGAV", "\"LABCDEAV\""}, {"LAV", "\"L_____AV\""},     {"LTEST", "FALSE"},
                 {"ltest_av", "FALSE"},          {"LTEST_av", "FALSE"}};
    const fs::path here = fs::current_path();
    for (const Case& c : cases)
        EXPECT_EQ(tool(std::string("winwtfile L ") + c.name + " AV", here), std::string(c.expected) + "\n") << c.name;
}

// The group's species list copied over ART_REF.DBF whose folder cannot be
// written after the move: with the swap back the old list is in its place
// again and the copy fails; without it the new list has the name, the old
// one lies under the copy's name, and the error says so. Nothing is removed.
TEST(SpeciesList, AFolderThatCannotBeWrittenLeavesEachListNamed) {
    using kv::SpeciesCopy;
    struct Case {
        const char* what;
        bool folder_fails, swap_back_fails;
        SpeciesCopy result;
        const char* in_place;   // what ART_REF.DBF holds afterwards
        const char* aside;      // what ART_REF.KV$ holds, "" none
        const char* said;       // the error's words, "" none
    } const cases[] = {
        {"copied", false, false, SpeciesCopy::Copied, "list L", "", ""},
        {"the swap back works", true, false, SpeciesCopy::Failed, "list S", "", "Schreibfehler"},
        {"the swap back fails", true, true, SpeciesCopy::Copied, "list L", "list S",
         "Die Artenliste ist kopiert, aber ihr Ordner konnte nicht auf die Platte geschrieben werden. Die alte "
         "Artenliste liegt unter @/ART_REF.KV$."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        kvtest::write_file(dir / "ART_REFL.DBF", "list L");
        kvtest::write_file(dir / "ART_REF.DBF", "list S");
        std::optional<kvtest::FolderFailsOnMove> failing;
        if (c.folder_fails) failing.emplace(dir.path(), "ART_REF.KV$");
        int swaps = 0;
        kv::xbase::set_exchange_fault(
            [&](const fs::path&, const fs::path&) { return c.swap_back_fails && ++swaps > 1 ? EINVAL : 0; });
        kv::ErrorPtr why;
        const SpeciesCopy result = kv::copy_species_list(dir.path(), "L", &why);
        kv::xbase::set_exchange_fault({});
        failing.reset();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(read_file(dir / "ART_REF.DBF"), c.in_place);
        EXPECT_EQ(fs::exists(dir / "ART_REF.KV$") ? read_file(dir / "ART_REF.KV$") : std::string(), c.aside);
        std::string said = c.said;
        if (const auto at = said.find('@'); at != std::string::npos) said.replace(at, 1, dir.path().string());
        EXPECT_EQ(why ? why->DESCRIPTION : std::string(), said);
        EXPECT_EQ(why ? why->OSCODE : 0, *c.said ? 1117 : 0);
    }
}

// The species list in use is known by its group's species, not its bytes:
// the group's list updated (its date, categories, species added or changed)
// leaves an older list of the group in use the group's; another group's
// list is that group's; a damaged list or none is no group's. Held by
// another user, the list stays as it is; free, the group's list replaces it.
class SpeciesListGroup : public kvtest::DemoSuite {
protected:
    fs::path list(const std::string& letter = "") const { return data() / ("ART_REF" + letter + ".DBF"); }
    // Holds ART_REF.DBF open as another user's program does, until the holder ends.
    struct Holder {
        QProcess process;
        std::optional<kv::xbase::OsFile> handle;
    };
    void hold(Holder& h, bool as_table) {
        if (!as_table) {
            // No engine opens it as a table: a handle of the engine's file layer holds it.
            h.handle.emplace();
            ASSERT_TRUE(h.handle->open(list(), false));
            ASSERT_TRUE(h.handle->lock(kv::xbase::lockpos::open_mode, 1, false));
            return;
        }
        h.process.start(KV_KVTOOL, {"dbf", "lock", QString::fromStdString(list().string()), "1", "600"});
        ASSERT_TRUE(h.process.waitForStarted(kvtest::kProcessWaitMs));
        std::string said;
        while (said.find("locked 1") == std::string::npos && h.process.waitForReadyRead(kvtest::kProcessWaitMs))
            said += h.process.readAllStandardOutput().toStdString();
        ASSERT_NE(said.find("locked 1"), std::string::npos) << said;
    }
    static void let_go(Holder& h) {
        h.handle.reset();
        if (h.process.state() == QProcess::NotRunning) return;
        h.process.terminate();
        h.process.waitForFinished(kvtest::kProcessWaitMs);
    }
};

TEST_F(SpeciesListGroup, AnOlderListOfTheGroupInUseIsTheGroupsAndStays) {
    using kv::SpeciesCopy;
    const std::string birds = read_file(list("V"));
    ASSERT_GT(birds.size(), 1000u);
    // Each case leaves ART_REF.DBF as the list in use and ART_REFV.DBF as the birds' list now.
    const auto in_use = [&](const std::string& bytes) { kvtest::write_file(list(), bytes); };
    kv::xbase::OpenOptions alone;
    alone.shared = false;
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* group;   // whose list ART_REF.DBF is
        bool as_table;       // the engine opens it
    } const cases[] = {
        {"the same bytes", [&] { in_use(birds); }, "V", true},
        {"the group's list with another date",
         [&] {
             in_use(birds);
             std::string b = birds;
             b[3] = static_cast<char>(b[3] == 1 ? 2 : 1);
             kvtest::write_file(list("V"), b);
         },
         "V", true},
        {"the group's list with new categories, a code changed and a species added",
         [&] {
             in_use(birds);
             kv::xbase::DbfTable t;
             ASSERT_TRUE(t.open(list("V"), alone));
             const int rl = t.field_index("RL_KR"), code = t.field_index("ARTK_K");
             for (uint32_t n = 1; n <= 5; ++n)
                 ASSERT_TRUE(t.go_to(n) && t.put(rl, kv::Usual(std::string("R"))) && t.commit());
             ASSERT_TRUE(t.go_to(6) && t.put(code, kv::Usual(std::string("Xneu"))) && t.commit());
             ASSERT_TRUE(t.append() && t.put(code, kv::Usual(std::string("Neua"))) && t.commit());
         },
         "V", true},
        {"the older list with a species the group's list no longer has",
         [&] {
             in_use(birds);
             kv::xbase::DbfTable t;
             ASSERT_TRUE(t.open(list(), alone));
             ASSERT_TRUE(t.append() && t.put(t.field_index("ARTK_K"), kv::Usual(std::string("Alt1"))) && t.commit());
         },
         "V", true},
        {"another group's list", [&] { in_use(read_file(list("F"))); }, "F", true},
        {"a damaged list", [&] { in_use(birds.substr(0, birds.size() / 2)); }, "", true},
        {"not a table", [&] { in_use("old"); }, "", false},
    };
    for (const Case& c : cases) {
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (held ? ", held" : ", free"));
            kvtest::write_file(list("V"), birds);
            c.make();
            const std::string before = read_file(list());
            EXPECT_EQ(kv::species_list_group(data(), "V"), c.group);
            Holder holder;
            if (held) hold(holder, c.as_table);
            const SpeciesCopy copied = kv::copy_species_list(data(), "V");
            // Still held: known as before.
            if (held) { EXPECT_EQ(kv::species_list_group(data(), "V"), c.group); }
            let_go(holder);
            EXPECT_EQ(copied, held ? SpeciesCopy::Refused : SpeciesCopy::Copied);
            EXPECT_TRUE(read_file(list()) == (held ? before : read_file(list("V"))));
            EXPECT_FALSE(fs::exists(data() / "ART_REF.KV$"));
        }
    }
    // The wanted group is looked at first: the same list under two groups' names is the wanted one's.
    fs::copy_file(list("V"), list("L"), fs::copy_options::overwrite_existing);
    kvtest::write_file(list(), birds);
    EXPECT_EQ(kv::species_list_group(data(), "L"), "L");
    EXPECT_EQ(kv::species_list_group(data(), "V"), "V");
    // No group's list there to compare with: no group's.
    for (const char* l : {"L", "F", "S", "V"}) fs::remove(list(l));
    EXPECT_EQ(kv::species_list_group(data(), "V"), "");
}

// The demo data in D, without its map pictures (the tests read the folder whole).
class FilesetKeep : public kvtest::DemoSuite {
protected:
    void SetUp() override {
        DemoSuite::SetUp();
        kvtest::copy_demo_files(data(), tmp / "D", false);
        fs::create_directories(tmp / "B");
    }
    std::string kv(const std::string& args) { return tool(args, tmp.path()); }
    fs::path D(const std::string& rel) const { return tmp.path() / "D" / rel; }

    kvtest::TempDir tmp;
};

TEST_F(FilesetKeep, BackupCopiesTheSetUnderTheNormalisedName) {
    EXPECT_EQ(kv("fileset backup D L D/DATEN/LBASISAV.DBF B/LABCAV.DBF"), "");
    for (const char* k : {"AV.DBF", "AV.FPT", "AD.DBF", "LI.DBF"})
        EXPECT_TRUE(read_file(tmp / (std::string("B/LABC__") + k)) == read_file(D(std::string("DATEN/LBASIS") + k))) << k;
    const std::string refused = "Korvan Wirbeltierdateien exportieren\t\xC3\x9C" "berpr\xC3\xBC" "fen Sie den Dateinamen!\n";
    EXPECT_EQ(kv("fileset backup D L D/DATEN/LBASISAV.DBF B/LABCAV.DBF"), refused);
    // Onto itself: refused before anything is copied.
    const std::string before = read_file(D("DATEN/LBASISAV.DBF"));
    EXPECT_EQ(kv("fileset backup D L D/DATEN/LBASISAV.DBF D/DATEN/LBASISAV.DBF"), refused);
    EXPECT_TRUE(read_file(D("DATEN/LBASISAV.DBF")) == before);
    EXPECT_EQ(kv("fileset backup D L D/DATEN/LBASISAV.DBF B/FTEST_AV.DBF"), refused);
}

TEST_F(FilesetKeep, ACommandThatDidNotDoItsWorkEndsWithOne) {
    struct Case {
        const char* args;
        int exit_code;
    } cases[] = {
        {"fileset backup D L D/DATEN/LBASISAV.DBF B/LABCAV.DBF", 0},
        {"fileset backup D L D/DATEN/LBASISAV.DBF B/LABCAV.DBF", 1},         // refused: the name is taken
        {"fileset backup D L D/DATEN/LBASISAV.DBF B/missing/LBASISAV.DBF", 1}, // the copy failed
        {"fileset restore D L D/DATEN/LBASISAV.DBF", 1},                       // refused: from DATEN itself
        {"fileset restore D L B/LABC__AV.DBF", 0},
    };
    for (const Case& c : cases) {
        const auto r = kvtest::run("cd " + shell_quote(tmp.path()) + " && '" + std::string(KV_KVTOOL) + "' " + c.args +
                                   " >/dev/null 2>&1");
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
    }
}

// A backup of a set without its find table, nest table or memo file, and a
// restore from such a backup, copy nothing: the box names the missing file,
// the command ends with 1, the target as it was byte for byte. A set without
// its address or literature table is backed up and restored as it is,
// without a word, ending with 0: the target is exactly the source (an older
// table of that name there goes with the old files).
TEST_F(FilesetKeep, ASetWithAFileMissingIsNeitherBackedUpNorRestoredInPart) {
    const std::string stopped = "\r\nDer Vorgang wurde abgebrochen. Es wurde keine Datei kopiert.\n";
    struct Case {
        const char* kind;   // of the file missing
        bool backup;
        bool copied;        // none of the set's own: copied as it is
    } const cases[] = {
        {"AV.DBF", false, false}, {"NK.DBF", false, false}, {"AD.DBF", false, true}, {"LI.DBF", false, true},
        {"AV.FPT", false, false}, {"AV.DBF", true, false},  {"NK.DBF", true, false}, {"AD.DBF", true, true},
        {"LI.DBF", true, true},   {"AV.FPT", true, false},
    };
    // The set's five files in a folder, a missing one left out.
    const auto set_in = [](const fs::path& dir) {
        std::map<std::string, std::string> f;
        for (const char* k : kvtest::kBirdsSet)
            if (fs::exists(dir / (std::string("VBASIS") + k))) f[k] = read_file(dir / (std::string("VBASIS") + k));
        return f;
    };
    for (const Case& c : cases) {
        const std::string name = std::string("VBASIS") + c.kind;
        SCOPED_TRACE((c.backup ? "backup without " : "restore without ") + name);
        fs::remove_all(tmp / "B");
        fs::create_directories(tmp / "B");
        fs::remove_all(tmp / "C");
        fs::create_directories(tmp / "C");
        for (const char* k : kvtest::kBirdsSet) {
            fs::copy_file(D(std::string("DATEN/VBASIS") + k), tmp / "C" / (std::string("VBASIS") + k));
            // The backup folder holds an older backup of the set: none of its files is the set's.
            kvtest::write_file(tmp / "B" / (std::string("VBASIS") + k), std::string("older ") + k);
        }
        kvtest::write_file(D("INDEX/VBASISAV.CDX"), "the set's index");
        fs::remove(tmp / "C" / name);
        const std::string kept = read_file(D("DATEN/" + name));
        if (c.backup) fs::remove(D("DATEN/" + name));
        const fs::path source = c.backup ? D("DATEN") : tmp / "C";
        const fs::path target = c.backup ? tmp / "B" : D("DATEN");
        const auto before = kvtest::folder_contents(target);
        const std::string args = c.backup ? "fileset backup D V D/DATEN/VBASISAV.DBF B/VBASISAV.DBF"
                                          : "fileset restore D V C/VBASISAV.DBF";
        const auto r = kvtest::run("cd " + shell_quote(tmp.path()) + " && '" + std::string(KV_KVTOOL) + "' " + args + " 2>&1");
        if (c.copied) {
            EXPECT_EQ(r.exit_code, 0) << r.out;
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(set_in(target) == set_in(source));
            EXPECT_FALSE(fs::exists(target / name));
            // The restored tables' orders are built anew.
            if (!c.backup) {
                EXPECT_FALSE(fs::exists(D("INDEX/VBASISAV.CDX")));
            }
        } else {
            EXPECT_EQ(r.exit_code, 1) << r.out;
            EXPECT_EQ(r.out, "Korvan Wirbeltierdateien " + std::string(c.backup ? "exportieren" : "importieren") +
                                 "\tDie Datei " + name + " ist nicht vorhanden!" + stopped);
            EXPECT_TRUE(kvtest::folder_contents(target) == before);
        }
        // Nothing of the command's is left.
        for (const auto& [file, bytes] : kvtest::folder_contents(tmp.path()))
            EXPECT_EQ(fs::path(file).filename().string().rfind("~kv", 0), std::string::npos) << file;
        kvtest::write_file(D("DATEN/" + name), kept);
    }
}

// The program's own backup of a set without its literature (or address)
// table ends with 0 and says nothing of it; the restore from that backup
// over the set, which meanwhile has such a table again, ends with 0 and the
// set is exactly the backup.
TEST_F(FilesetKeep, ASetWithoutItsLiteratureOrAddressTableIsBackedUpAndRestoredAsItIs) {
    for (const char* kind : {"LI.DBF", "AD.DBF"}) {
        const std::string name = std::string("LBASIS") + kind;
        SCOPED_TRACE(name);
        fs::remove_all(tmp / "B");
        fs::create_directories(tmp / "B");
        const std::string kept = read_file(D("DATEN/" + name));
        fs::remove(D("DATEN/" + name));
        const auto backup = kvtest::run("cd " + shell_quote(tmp.path()) + " && '" + std::string(KV_KVTOOL) +
                                        "' fileset backup D L D/DATEN/LBASISAV.DBF B/LBASISAV.DBF 2>&1");
        EXPECT_EQ(backup.exit_code, 0) << backup.out;
        EXPECT_EQ(backup.out, "");
        const auto backed_up = kvtest::folder_contents(tmp / "B");
        EXPECT_EQ(backed_up.count(name), 0u);
        // The set changes, and gets such a table again.
        kvtest::write_file(D("DATEN/" + name), kept);
        kvtest::write_file(D("DATEN/LBASISAV.FPT"), read_file(D("DATEN/LBASISAV.FPT")) + "later");
        const auto restore = kvtest::run("cd " + shell_quote(tmp.path()) + " && '" + std::string(KV_KVTOOL) +
                                         "' fileset restore D L B/LBASISAV.DBF 2>&1");
        EXPECT_EQ(restore.exit_code, 0) << restore.out;
        EXPECT_EQ(restore.out, "");
        std::map<std::string, std::string> set;
        for (const auto& [file, bytes] : kvtest::folder_contents(D("DATEN")))
            if (file.rfind("LBASIS", 0) == 0) set[file] = bytes;
        EXPECT_TRUE(set == backed_up);
        kvtest::write_file(D("DATEN/" + name), kept);
    }
}

// A table of mode 6755 replaced by a restore: the copy takes its access
// bits, never its set-user, set-group or sticky bit.
TEST_F(FilesetKeep, ARestoreGivesATableOnlyTheAccessBitsOfTheOneItReplaces) {
    ASSERT_EQ(kv("fileset backup D L D/DATEN/LBASISAV.DBF B/LBASISAV.DBF"), "");
    for (const char* k : {"AV.DBF", "AV.FPT"})
        ASSERT_EQ(::chmod(D(std::string("DATEN/LBASIS") + k).c_str(), 06755 | S_ISVTX), 0) << k;
    EXPECT_EQ(kv("fileset restore D L B/LBASISAV.DBF"), "");
    for (const char* k : {"AV.DBF", "AV.FPT"}) {
        struct stat st {};
        ASSERT_EQ(::stat(D(std::string("DATEN/LBASIS") + k).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u) << k;
    }
}

// Deleting a set outside DATEN (a backup folder) takes its files there and
// leaves the index files in INDEX: they are the live set's.
TEST_F(FilesetKeep, DeletingABackupLeavesTheLiveSetsIndexFiles) {
    ASSERT_EQ(kv("fileset backup D L D/DATEN/LBASISAV.DBF B/LBASISAV.DBF"), "");
    for (const char* f : {"LBASISAV.CDX", "LBASISAD.CDX", "LBASISLI.CDX"}) kvtest::write_file(D("INDEX") / f, f);
    const auto index = kvtest::folder_contents(D("INDEX"));
    const auto daten = kvtest::folder_contents(D("DATEN"));
    EXPECT_NE(kv("fileset delete D L B/LBASISAV.DBF").find("Wirbeltierdatei LBASISAV.DBF"), std::string::npos);
    EXPECT_TRUE(kvtest::folder_contents(tmp / "B").empty());
    EXPECT_TRUE(kvtest::folder_contents(D("INDEX")) == index);
    EXPECT_TRUE(kvtest::folder_contents(D("DATEN")) == daten);
}

TEST_F(FilesetKeep, FailedCopyIsReportedAndLeavesNoTarget) {
    // The file, where it was to go, and why it could not.
    EXPECT_EQ(kv("fileset backup D L D/DATEN/LBASISAV.DBF B/missing/LBASISAV.DBF"),
              "Korvan Wirbeltierdateien exportieren\tDas Ersetzen der Dateien in " + (tmp / "B/missing").string() +
                  " konnte nicht begonnen werden!\r\n" + (tmp / "B/missing/~kvLBASISAV.KVJ").string() +
                  "\r\nDas System kann die angegebene Datei nicht finden.\r\nDer Vorgang wurde abgebrochen. Es wurde keine "
                  "Datei angelegt.\n");
    EXPECT_FALSE(fs::exists(tmp / "B/missing"));
}

TEST_F(FilesetKeep, RestoreReplacesTheSetAndDropsItsIndexFiles) {
    ASSERT_EQ(kv("fileset backup D L D/DATEN/LBASISAV.DBF B/LABCAV.DBF"), "");
    kvtest::write_file(D("INDEX/LABC__AV.CDX"), "stale");
    EXPECT_EQ(kv("fileset restore D L B/LABC__AV.DBF"), "");
    for (const char* k : {"AV.DBF", "AV.FPT", "AD.DBF", "LI.DBF"})
        EXPECT_TRUE(read_file(D(std::string("DATEN/LABC__") + k)) == read_file(tmp / (std::string("B/LABC__") + k))) << k;
    EXPECT_FALSE(fs::exists(D("INDEX/LABC__AV.CDX")));
    // From DATEN itself: refused.
    EXPECT_EQ(kv("fileset restore D L D/DATEN/LBASISAV.DBF"),
              "Korvan Wirbeltierdateien importieren\t\xC3\x9C" "berpr\xC3\xBC" "fen Sie den Dateinamen!\n");
}

TEST_F(FilesetKeep, RestoreOfAShortNameNormalisesTheTarget) {
    for (const char* k : {"AV.DBF", "AV.FPT", "AD.DBF", "LI.DBF"})
        fs::copy_file(D(std::string("DATEN/LBASIS") + k), tmp / (std::string("B/LX") + k));
    EXPECT_EQ(kv("fileset restore D L B/LXAV.DBF"), "");
    EXPECT_TRUE(read_file(D("DATEN/LX____AV.DBF")) == read_file(D("DATEN/LBASISAV.DBF")));
    EXPECT_TRUE(fs::exists(D("DATEN/LX____AV.FPT")));
    EXPECT_NE(kv("fileset restore D L B/LXAV.DBF"), "");
}

TEST_F(FilesetKeep, DeleteTakesTheSetAndItsIndexFilesOnly) {
    for (const char* f : {"LBASISAV.CDX", "LBASISAD.CDX", "LBASISLI.CDX"}) kvtest::write_file(D("INDEX") / f, "x");
    fs::copy_file(D("DATEN/VBASISNK.DBF"), D("DATEN/LBASISNK.DBF"));
    EXPECT_EQ(kv("fileset delete D L D/DATEN/LBASISAV.DBF"),
              "Korvan Wirbeltierdateien l\xC3\xB6schen\tWirbeltierdatei LBASISAV.DBF\r\n"
              "Es werden alle zugeh\xC3\xB6rigen Dateien gel\xC3\xB6scht!\n");
    for (const char* f : {"DATEN/LBASISAV.DBF", "DATEN/LBASISAV.FPT", "DATEN/LBASISAD.DBF", "DATEN/LBASISLI.DBF",
                          "INDEX/LBASISAV.CDX", "INDEX/LBASISAD.CDX", "INDEX/LBASISLI.CDX"})
        EXPECT_FALSE(fs::exists(D(f))) << f;
    EXPECT_TRUE(fs::exists(D("DATEN/LBASISNK.DBF")));
    EXPECT_TRUE(fs::exists(D("DATEN/FBASISAV.DBF")));
}

// A set none of whose tables is there (a name typed wrong, a set deleted
// meanwhile) is said not to exist; nothing is asked or deleted, and the
// command ends with 1. A set with only some of its tables is deleted.
TEST_F(FilesetKeep, DeletingASetThatDoesNotExistIsSaidAndEndsWithOne) {
    struct Case {
        const char* what;
        std::vector<const char*> there;   // files of the set LNICHT in D
        bool deleted;
    } const cases[] = {
        {"no file", {}, false},
        {"an index file alone", {"INDEX/LNICHTAV.CDX"}, false},
        {"a literature table alone", {"DATEN/LNICHTLI.DBF", "INDEX/LNICHTLI.CDX"}, true},
        {"the memo file alone", {"DATEN/LNICHTAV.FPT"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : c.there) kvtest::write_file(D(f), "x");
        const auto before = kvtest::folder_contents(D(""));
        const auto r = kvtest::run("cd " + shell_quote(tmp.path()) + " && '" + std::string(KV_KVTOOL) +
                                   "' fileset delete D L D/DATEN/LNICHTAV.DBF 2>&1");
        if (c.deleted) {
            EXPECT_EQ(r.exit_code, 0) << r.out;
            for (const char* f : c.there) EXPECT_FALSE(fs::exists(D(f))) << f;
        } else {
            EXPECT_EQ(r.exit_code, 1) << r.out;
            EXPECT_EQ(r.out, "Korvan Wirbeltierdateien l\xC3\xB6schen\tDie Datei LNICHTAV.DBF ist nicht vorhanden!\r\n"
                             "Es wurde keine Datei gel\xC3\xB6scht.\n");
            EXPECT_TRUE(kvtest::folder_contents(D("")) == before);
        }
        for (const char* f : c.there) fs::remove(D(f));
    }
}

// Deleting a set with a move failing at each in turn (every file of the
// set is laid aside before any goes): the command ends with 1, names the
// file, says that nothing is deleted, and the folders are as they were;
// the run after the last move that can fail deletes the set.
TEST_F(FilesetKeep, ADeleteWhoseMoveFailsKeepsEveryFileOfTheSet) {
    for (const char* f : {"LBASISAV.CDX", "LBASISAD.CDX", "LBASISLI.CDX"}) kvtest::write_file(D("INDEX") / f, "x");
    const auto before = kvtest::folder_contents(D(""));
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE("move " + std::to_string(n));
        ASSERT_LT(n, 20);
        const auto r = kvtest::run("cd " + kvtest::shell_quote(tmp.path()) + " && KORVAN_IOFAULT=rename:" +
                                   std::to_string(n) + " '" + std::string(KV_KVTOOL) +
                                   "' fileset delete D L D/DATEN/LBASISAV.DBF 2>&1");
        if (r.exit_code == 0) break;
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.out.find("Es wurde keine Datei gel\xC3\xB6scht."), std::string::npos) << r.out;
        // The file whose move failed, where it lies: a file of the set, there as before.
        if (n > 1) {
            const std::size_t at = r.out.find("\tDie Datei ", r.out.find("\n")), end = r.out.find(" konnte nicht gel", at);
            ASSERT_NE(end, std::string::npos) << r.out;
            const std::string name = r.out.substr(at + 11, end - at - 11);
            EXPECT_NE(r.out.find("!\r\nD/" + std::string(name.find(".CDX") != std::string::npos ? "INDEX/" : "DATEN/") + name +
                                 "\r\n"),
                      std::string::npos)
                << r.out;
        }
        EXPECT_TRUE(kvtest::folder_contents(D("")) == before);
    }
    // The journal's own move, the four files of the set and its three index files.
    EXPECT_EQ(n, 9);
    for (const char* f : {"DATEN/LBASISAV.DBF", "DATEN/LBASISAV.FPT", "DATEN/LBASISAD.DBF", "DATEN/LBASISLI.DBF",
                          "INDEX/LBASISAV.CDX", "INDEX/LBASISAD.CDX", "INDEX/LBASISLI.CDX"})
        EXPECT_FALSE(fs::exists(D(f))) << f;
    for (const auto& [name, bytes] : kvtest::folder_contents(D(""))) EXPECT_EQ(name.find("~kv"), std::string::npos) << name;
}

// A file of the set laid aside that cannot be removed: the set is gone, and
// the message names the file left as it lies, under its work name.
TEST_F(FilesetKeep, AFileLeftByADeleteIsNamedAsItLies) {
    const auto r = kvtest::run("cd " + kvtest::shell_quote(tmp.path()) + " && KORVAN_IOFAULT=remove:1 '" +
                               std::string(KV_KVTOOL) + "' fileset delete D L D/DATEN/LBASISAV.DBF 2>&1");
    EXPECT_EQ(r.exit_code, 1) << r.out;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(D("DATEN")))
        if (e.path().filename().string().find("LBASIS") != std::string::npos) left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 1u) << r.out;
    EXPECT_NE(r.out.find("entfernt werden:\r\nD/DATEN/" + left[0] + " (die alte Datei LBASISAV.DBF)\r\n"), std::string::npos)
        << r.out;
}

TEST_F(FilesetKeep, SetInUseIsNeitherDeletedNorRestored) {
    ASSERT_EQ(kv("fileset backup D L D/DATEN/LBASISAV.DBF B/LBASISAV.DBF"), "");
    kv::xbase::DbfTable holder;
    ASSERT_TRUE(holder.open(D("DATEN/LBASISAV.DBF")));
    // The box says why: another program or user has the file open.
    const std::string open_elsewhere =
        "\tDatei LBASISAV.DBF kann nicht ge\xC3\xB6" "ffnet werden!\r\nEin anderes Programm oder ein anderer Benutzer hat "
        "sie ge\xC3\xB6" "ffnet.\r\nBitte schlie\xC3\x9F" "en Sie sie dort und versuchen Sie es erneut.\n";
    EXPECT_EQ(kv("fileset delete D L D/DATEN/LBASISAV.DBF"), "Korvan Wirbeltierdateien l\xC3\xB6schen" + open_elsewhere);
    EXPECT_EQ(kv("fileset restore D L B/LBASISAV.DBF"), "Korvan Wirbeltierdateien importieren" + open_elsewhere);
    holder.close();
    EXPECT_TRUE(fs::exists(D("DATEN/LBASISAV.FPT")));
}

TEST_F(FilesetKeep, ReorganisationErasesIndexFilesAndRebuildsTheShared) {
    for (const char* f : {"A.CDX", "b.cdx", ".x.cdx", "keep.ntx"}) kvtest::write_file(D("INDEX") / f, "x");
    kvtest::write_file(tmp / "outside.cdx", "target");
    fs::create_symlink(tmp / "outside.cdx", D("INDEX/l.cdx"));
    const std::string out = kv("fileset reorg D");
    EXPECT_NE(out.find("Datei Reorganisieren\tWeitere Indexe werden beim \xC3\xB6" "ffnen der Dateien aufgebaut!\n"),
              std::string::npos) << out;
    EXPECT_EQ(read_file(tmp / "outside.cdx"), "target");
    int cdx = 0;
    for (const auto& e : fs::directory_iterator(D("INDEX"))) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n == "keep.ntx" || (e.path().extension() == ".CDX" && n != "A.CDX")) << n;
        if (e.path().extension() == ".CDX") ++cdx;
    }
    EXPECT_EQ(cdx, 14);
}

// Moving an index file aside fails (an I/O error at the first, second or
// third move): the files moved go back, those not yet moved are left, and
// the error names the file; the index folder is as it was.
TEST_F(FilesetKeep, AReorganisationWhoseMoveFailsLeavesEveryIndexFile) {
    for (const char* f : {"A.CDX", "B.CDX", "C.CDX"}) kvtest::write_file(D("INDEX") / f, f);
    const auto before = kvtest::folder_contents(D("INDEX"));
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("move " + std::to_string(n));
        const auto r = kvtest::run("cd " + shell_quote(tmp.path()) + " && KORVAN_IOFAULT=rename:" + std::to_string(n) +
                                   " '" + std::string(KV_KVTOOL) + "' fileset reorg D 2>&1");
        EXPECT_EQ(r.out.find("aufgebaut"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(D("INDEX").string()), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(".CDX"), std::string::npos) << r.out;
        EXPECT_TRUE(kvtest::folder_contents(D("INDEX")) == before);
        EXPECT_FALSE(fs::exists(D("INDEX/~kvreorg")));
    }
}

TEST(Del, MaskWithoutRegardToCase) {
    kvtest::TempDir t;
    for (const char* f : {"A.CDX", "b.cdx", ".x.cdx", "keep.ntx"}) kvtest::write_file(t / f, "x");
    fs::create_directory(t / "d.cdx");
    EXPECT_EQ(kv::DEL(t.str() + "/*.cdx", false), 2);
    EXPECT_TRUE(fs::exists(t / ".x.cdx"));
    EXPECT_EQ(kv::DEL(t.str() + "/*.CDX", true), 1);
    EXPECT_TRUE(fs::exists(t / "keep.ntx"));
    EXPECT_TRUE(fs::exists(t / "d.cdx"));
}

// Four find records: a point in the grid, no easting, outside the grid, a
// deleted one; with memo, the table has a memo file.
fs::path quadr_fixture(const fs::path& dir, bool memo = false) {
    const fs::path table = dir / "DATEN/LQTESTAV.DBF";
    fs::create_directories(table.parent_path());
    fs::create_directories(dir / "INDEX");
    kv::xbase::Layout layout = {{"GK_R", 'N', 7, 0}, {"GK_H", 'N', 7, 0}, {"QUADR", 'C', 7, 0}};
    if (memo) layout.push_back({"KOMMENT", 'M', 10, 0});
    EXPECT_TRUE(kv::xbase::DbfTable::create(table, layout));
    kv::xbase::DbfTable t;
    kv::xbase::OpenOptions opt;
    opt.shared = false;
    EXPECT_TRUE(t.open(table, opt));
    const double rows[4][2] = {{3571000, 6020000}, {0, 6020000}, {7500000, 6000000}, {3571000, 6020000}};
    for (const auto& r : rows) {
        t.append();
        t.put(0, kv::Usual(r[0]));
        t.put(1, kv::Usual(r[1]));
        t.put(2, kv::Usual(std::string("9999-99")));
        t.commit();
    }
    t.delete_record();
    t.commit();
    t.close();
    kvtest::write_file(dir / "INDEX/LQTESTAV.CDX", "x");
    return table;
}

std::vector<std::string> quadr_of(const fs::path& table) {
    kv::xbase::DbfTable t;
    std::vector<std::string> out;
    if (!t.open(table)) return out;
    for (uint32_t n = 1; n <= t.record_count(); ++n) {
        t.go_to(n);
        out.push_back(t.get(2).str());
    }
    return out;
}

TEST(GridSquares, RecomputedInRecordOrderDeletedKept) {
    kvtest::TempDir t;
    const fs::path table = quadr_fixture(t.path());
    EXPECT_EQ(tool("fileset quadr . L DATEN/LQTESTAV.DBF", t.path()), "");
    EXPECT_EQ(quadr_of(table), (std::vector<std::string>{"1626-43", "       ", "       ", "9999-99"}));
    EXPECT_FALSE(fs::exists(t / "INDEX/LQTESTAV.CDX"));
}

// Killed right after the new table took its place, then settled: the new
// squares stand, and the set's index file, whose orders on QUADR hold the
// old squares, is gone; killed right after the old table was laid aside,
// the old table and its index file are back.
TEST(GridSquares, KilledAtTheMovesTheOldOrdersGoWithTheOldTable) {
    const std::vector<std::string> recomputed = {"1626-43", "       ", "       ", "9999-99"};
    for (const int n : {1, 2}) {
        SCOPED_TRACE("killed after move " + std::to_string(n) + " of the table");
        kvtest::TempDir t;
        const fs::path table = quadr_fixture(t.path());
        const std::vector<std::string> old_squares = quadr_of(table);
        const auto r = kvtest::run("cd " + shell_quote(t.path()) + " && KORVAN_IOKILL=rename:" + std::to_string(n) +
                                   ":LQTESTAV.DBF '" + std::string(KV_KVTOOL) +
                                   "' fileset quadr . L DATEN/LQTESTAV.DBF 2>&1; echo \"exit=$?\"");
        ASSERT_NE(r.out.find("exit=137"), std::string::npos) << r.out;
        const auto settled = kv::settle_replacements(t / "DATEN");
        ASSERT_EQ(settled.size(), 1u);
        EXPECT_TRUE(settled[0].put_right) << settled[0].text;
        EXPECT_EQ(quadr_of(table), n == 1 ? old_squares : recomputed);
        EXPECT_EQ(fs::exists(t / "INDEX/LQTESTAV.CDX"), n == 1);
    }
}

// An I/O error at each write of the recalculation in turn: what is said names
// the set's table (never its hidden work copy) and the cause, or, for the
// journal's own writes, the journal and that nothing was begun; the table
// keeps its bytes, and nothing is left beside it; the run after the last
// write recalculates.
TEST(GridSquares, AFailedWriteIsSaidNamingTheTableAndItsCause) {
    kvtest::TempDir t;
    const fs::path table = quadr_fixture(t.path());
    const std::string before = read_file(table);
    const std::string io_error = kv::cp1252_to_utf8(kv::oscode_text(1117));
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        ASSERT_LT(n, 40);
        const auto r = kvtest::run("cd " + shell_quote(t.path()) + " && KORVAN_IOFAULT=write:" + std::to_string(n) +
                                   " '" + std::string(KV_KVTOOL) + "' fileset quadr . L DATEN/LQTESTAV.DBF 2>&1");
        if (r.exit_code == 0) break;
        EXPECT_NE(r.out.find(io_error), std::string::npos) << r.out;
        if (r.out.find("!\r\nDATEN/~kvLQTESTAV.KVJ\r\n") == std::string::npos) {
            EXPECT_NE(r.out.find("LQTESTAV.DBF"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("~kv"), std::string::npos) << r.out;
        }
        EXPECT_TRUE(read_file(table) == before);
        for (const auto& e : fs::directory_iterator(t / "DATEN"))
            EXPECT_EQ(e.path().filename().string().rfind("~kv", 0), std::string::npos) << e.path();
    }
    EXPECT_GE(n, 2);
    EXPECT_EQ(quadr_of(table), (std::vector<std::string>{"1626-43", "       ", "       ", "9999-99"}));
}

// A work file of the recalculation that cannot be removed once the new
// table has its place (the old table or the old memo file, laid aside): the
// command says which is left and where, in one box that says the squares
// are recalculated, and ends with 1; the squares are recalculated. Without
// a fault none is left.
TEST(GridSquares, AWorkFileLeftIsSaidWithItsPlace) {
    const std::string io_error = kv::cp1252_to_utf8(kv::oscode_text(1117));
    for (const std::string left : {"", "~kvaltLQTESTAV.DBF", "~kvaltLQTESTAV.FPT"}) {
        SCOPED_TRACE(left);
        kvtest::TempDir t;
        const fs::path table = quadr_fixture(t.path(), true);
        const std::string fault = left.empty() ? "" : "KORVAN_IOFAULT=remove:1:" + left + " ";
        const auto r = kvtest::run("cd " + shell_quote(t.path()) + " && " + fault + "'" + std::string(KV_KVTOOL) +
                                   "' fileset quadr . L DATEN/LQTESTAV.DBF 2>&1");
        EXPECT_EQ(quadr_of(table), (std::vector<std::string>{"1626-43", "       ", "       ", "9999-99"}));
        std::vector<std::string> work;
        for (const auto& e : fs::directory_iterator(t / "DATEN"))
            if (e.path().filename().string().rfind("~kv", 0) == 0) work.push_back(e.path().filename().string());
        if (left.empty()) {
            EXPECT_EQ(r.exit_code, 0) << r.out;
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(work.empty());
            continue;
        }
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_EQ(work, std::vector<std::string>{left});
        EXPECT_NE(r.out.find("Quadranten Neuberechnung\tDie Quadranten sind neu berechnet, aber nicht jede alte Datei "
                             "konnte entfernt werden:\r\nDATEN/" +
                             left + " (die alte Datei " + left.substr(6) + ")\r\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("abgebrochen"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(io_error), std::string::npos) << r.out;
    }
}

TEST(GridSquares, TableHeldElsewhereIsLeftAlone) {
    kvtest::TempDir t;
    const fs::path table = quadr_fixture(t.path());
    const std::string before = read_file(table);
    kv::xbase::DbfTable holder;
    ASSERT_TRUE(holder.open(table));
    // The box says why: another program or user has the table open.
    EXPECT_EQ(tool("fileset quadr . L DATEN/LQTESTAV.DBF", t.path()),
              "Quadranten Neuberechnung\tDatei LQTESTAV.DBF kann nicht ge\xC3\xB6" "ffnet werden!\r\nEin anderes Programm "
              "oder ein anderer Benutzer hat sie ge\xC3\xB6" "ffnet.\r\nBitte schlie\xC3\x9F" "en Sie sie dort und versuchen "
              "Sie es erneut.\n");
    holder.close();
    EXPECT_EQ(read_file(table), before);
    EXPECT_TRUE(fs::exists(t / "INDEX/LQTESTAV.CDX"));
}

} // namespace
