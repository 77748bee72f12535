// A command that reads a set (a backup, the export, the meridian conversion)
// holds it from before its first read to its end, and so does the red-list
// update while it rewrites it: every other command on the set is refused
// meanwhile, and each of them refuses to begin beside another at work. The
// commands run as kvtool in other processes; one stands at a file step (the
// engine's KORVAN_IOHOLD) while the other is started.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "birdsset.h"
#include "data/stagedfiles.h"
#include "support/heldcommand.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::folder_contents;
using kvtest::read_file;
using kvtest::shell_quote;
using Files = std::map<std::string, std::string>;

// The refusal's words; what the other does (reads, replaces, deletes) follows.
const std::string kAtWork = "werden gerade von einem anderen Vorgang ";

// A command on the birds' set in D/DATEN, and the file step it can be stopped at.
struct Command {
    const char* name;
    const char* args;   // kvtool's, run in the test's folder
    const char* step;   // KORVAN_IOHOLD's, while it works on the set
};

// The commands that read the set; each writes what it makes elsewhere.
const Command kReaders[] = {
    {"Backup", "fileset backup D V D/DATEN/VBASISAV.DBF E/VBASISAV.DBF", "write:1:~kvVBASISAD.DBF"},
    {"Export", "fileset export D V D/DATEN/VBASISAV.DBF X/VEXPORAV.DBF", "write:3:~kvVEXPORAV.DBF"},
    {"Meridian", "fileset meridian D V 4 D/DATEN/VBASISAV.DBF VKONV", "write:1:~kvVKONV_AD.DBF"},
};

// The commands that change the set, and a second reader of it.
const Command kOthers[] = {
    {"Restore", "fileset restore D V B/VBASISAV.DBF", "rename:2:VBASISAV.DBF"},
    {"GridSquares", "fileset quadr D V D/DATEN/VBASISAV.DBF", "rename:1:VBASISAV.DBF"},
    {"Duplicates", "fileset dedup D V D/DATEN/VBASISAV.DBF", "rename:1:VBASISAV.DBF"},
    {"Deletion", "fileset delete D V D/DATEN/VBASISAV.DBF", "rename:1:VBASISAV.DBF"},
    {"RedList", "fileset rlupdate D V D/DATEN/VBASISAV.DBF", "write:1:~kvVBASISAV.DBF"},
    {"AnotherBackup", "fileset backup D V D/DATEN/VBASISAV.DBF F/VBASISAV.DBF", "write:1:~kvVBASISAD.DBF"},
};

struct Pair {
    Command reader, other;
    bool reader_first;   // the reader stands at its step while the other starts, else the other way round
};

void PrintTo(const Pair& p, std::ostream* os) { *os << p.reader.name << "/" << p.other.name; }

std::vector<Pair> pairs() {
    std::vector<Pair> out;
    for (const Command& r : kReaders)
        for (const Command& o : kOthers)
            for (bool first : {true, false}) out.push_back({r, o, first});
    return out;
}

class SetHolds : public kvtest::BirdsSetSuite {
protected:
    void SetUp() override {
        BirdsSetSuite::SetUp();
        ASSERT_NO_FATAL_FAILURE(fresh());
    }
    void fresh() {
        ASSERT_NO_FATAL_FAILURE(lay_out_with({"E", "F", "X"}));
    }
    kvtest::RunResult kvtool(const std::string& args, const std::string& env = {}) {
        return kvtest::run("cd " + shell_quote(root()) + " && " + env + " '" + KV_KVTOOL + "' " + args + " 2>&1");
    }
    std::string line(const std::string& args) const { return "'" + std::string(KV_KVTOOL) + "' " + args + " 2>&1"; }
    // What the reader made, when it ran through: a backup the set's five files as they are.
    void expect_made(const Command& reader) const {
        const std::string r = reader.name;
        if (r == "Backup") {
            EXPECT_TRUE(set_in(root() / "E") == set_in(D("DATEN")));
        } else if (r == "Export") {
            EXPECT_TRUE(fs::exists(root() / "X/VEXPORAV.DBF"));
        } else {
            EXPECT_TRUE(fs::exists(D("DATEN/VKONV_AV.DBF")));
        }
    }
    // first stands at its step while second is started: second is refused
    // with the box that another command is at work, ends with 1 and changes
    // nothing of the set (meanwhile: further checks then); first then goes through.
    void refused_beside(const Command& first, const Command& second, const std::function<void()>& meanwhile) {
        kvtest::HeldCommand held(root(), line(first.args), first.step, root() / "held");
        ASSERT_TRUE(held.held()) << held.finish().out;
        const Files set_before = set_in(D("DATEN"));
        const auto refused = kvtool(second.args);
        EXPECT_EQ(refused.exit_code, 1) << refused.out;
        EXPECT_NE(refused.out.find(kAtWork), std::string::npos) << refused.out;
        EXPECT_TRUE(set_in(D("DATEN")) == set_before);
        meanwhile();
        const kvtest::RunResult& through = held.finish();
        EXPECT_EQ(through.exit_code, 0) << through.out;
    }
    void expect_nothing_made(const Command& reader) const {
        const std::string r = reader.name;
        if (r == "Backup") EXPECT_EQ(named(root() / "E", ""), std::vector<std::string>{});
        else if (r == "Export") EXPECT_EQ(named(root() / "X", ""), std::vector<std::string>{});
        else EXPECT_EQ(named(D("DATEN"), "VKONV"), std::vector<std::string>{});
    }
};

class ReaderAndOther : public SetHolds, public ::testing::WithParamInterface<Pair> {};

// One of the two stands at its step while the other is started: the one
// started is refused with the box that another command is at work, ends
// with 1 and changes nothing; the first goes through, and what a reader
// made is of the set as it is (a backup one state of it, whole).
TEST_P(ReaderAndOther, TheOneStartedBesideIsRefused) {
    const Pair& p = GetParam();
    const Command& first = p.reader_first ? p.reader : p.other;
    const Command& second = p.reader_first ? p.other : p.reader;
    refused_beside(first, second, [&] {
        if (!p.reader_first) expect_nothing_made(p.reader);
    });
    if (p.reader_first) expect_made(p.reader);
    // Nothing of either is left: no hold, no journal, no work file.
    for (const char* f : {"D/DATEN", "E", "F", "X"}) EXPECT_EQ(named(root() / f, "~kv"), std::vector<std::string>{}) << f;
}

INSTANTIATE_TEST_SUITE_P(, ReaderAndOther, ::testing::ValuesIn(pairs()), [](const ::testing::TestParamInfo<Pair>& info) {
    const Pair& p = info.param;
    return std::string(p.reader.name) + (p.reader_first ? "ThenA" : "AfterA") + p.other.name;
});

// A backup stopped at each of three of its copies while a restore of its
// source set from another backup is started: the restore is refused, and
// the backup holds the set's five files as they are, one state, whole.
TEST_F(SetHolds, ABackupAndARestoreOfItsSourceNeverMix) {
    for (const char* step : {"write:1:~kvVBASISNK.DBF", "write:1:~kvVBASISAD.DBF", "write:1:~kvVBASISAV.FPT"}) {
        SCOPED_TRACE(step);
        ASSERT_NO_FATAL_FAILURE(fresh());
        const Files set_before = set_in(D("DATEN"));
        kvtest::HeldCommand backup(root(), line("fileset backup D V D/DATEN/VBASISAV.DBF E/VBASISAV.DBF"), step,
                                   root() / "held");
        ASSERT_TRUE(backup.held()) << backup.finish().out;
        const auto restore = kvtool("fileset restore D V B/VBASISAV.DBF");
        EXPECT_EQ(restore.exit_code, 1) << restore.out;
        EXPECT_NE(restore.out.find("Korvan Wirbeltierdateien importieren\tDie Dateien VBASIS* in\r\nD/DATEN\r\n" + kAtWork),
                  std::string::npos)
            << restore.out;
        const kvtest::RunResult& through = backup.finish();
        EXPECT_EQ(through.exit_code, 0) << through.out;
        EXPECT_TRUE(set_in(D("DATEN")) == set_before);
        EXPECT_TRUE(set_in(root() / "E") == set_before);
        // Then the restore goes through.
        const auto again = kvtool("fileset restore D V B/VBASISAV.DBF");
        EXPECT_EQ(again.exit_code, 0) << again.out;
        EXPECT_TRUE(set_in(D("DATEN")) == set_in(B("")));
    }
}

// The red-list update started at three points of a restore of the set
// (after its second, fifth and eighth move): refused, 1, and the restore
// then gives the backup whole, the categories of none changed.
TEST_F(SetHolds, TheRedListUpdateBesideARestoreIsRefused) {
    for (const char* step : {"rename:2", "rename:5", "rename:8"}) {
        SCOPED_TRACE(step);
        ASSERT_NO_FATAL_FAILURE(fresh());
        kvtest::HeldCommand restore(root(), line("fileset restore D V B/VBASISAV.DBF"), step, root() / "held");
        ASSERT_TRUE(restore.held()) << restore.finish().out;
        const auto r = kvtool("fileset rlupdate D V D/DATEN/VBASISAV.DBF");
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.out.find("Roter Liste abgleichen\tDie Dateien VBASIS* in\r\nD/DATEN\r\n" + kAtWork), std::string::npos)
            << r.out;
        EXPECT_FALSE(fs::exists(D("ARTREF.DBF")));
        const kvtest::RunResult& through = restore.finish();
        EXPECT_EQ(through.exit_code, 0) << through.out;
        EXPECT_TRUE(set_in(D("DATEN")) == set_in(B("")));
    }
}

// The red-list update and the duplicate removal of one set, each stopped
// while it works and the other started: the other is refused with the box,
// ends with 1 and changes nothing (the duplicate removal removes no record).
TEST_F(SetHolds, TheRedListUpdateAndTheDuplicateRemovalExcludeEachOther) {
    const Command redlist = kOthers[4], dedup = kOthers[2];
    for (const auto& [first, second] : {std::pair{redlist, dedup}, std::pair{dedup, redlist}}) {
        SCOPED_TRACE(first.name);
        ASSERT_NO_FATAL_FAILURE(fresh());
        refused_beside(first, second, [&, was_first = first.name] {
            EXPECT_FALSE(fs::exists(D("DATEN/VDOUBLAV.DBF")) && std::string(was_first) != "Duplicates");
        });
    }
}

// Two commands on the set begun together, the first slowed where it places
// its journal (the journal's part written, and its name taken) or where it
// makes its first copy.
struct Together {
    const char* name;
    Command first;
    const char* step;   // where the first is slowed
    Command second;
};

void PrintTo(const Together& t, std::ostream* os) { *os << t.name; }

const Together kTogether[] = {
    {"DuplicatesWritingItsJournalThenRedList", kOthers[2], "write:1:~kvVBASISAV.KVJ", kOthers[4]},
    {"DuplicatesNamingItsJournalThenRedList", kOthers[2], "rename:1:~kvVBASISAV.KVJ", kOthers[4]},
    {"DuplicatesCopyingThenRedList", kOthers[2], "write:1:~kvVBASISAV.DBF", kOthers[4]},
    {"DuplicatesWritingItsJournalThenMeridian", kOthers[2], "write:1:~kvVBASISAV.KVJ", kReaders[2]},
    {"DuplicatesWritingItsJournalThenExport", kOthers[2], "write:1:~kvVBASISAV.KVJ", kReaders[1]},
    {"DuplicatesWritingItsJournalThenGridSquares", kOthers[2], "write:1:~kvVBASISAV.KVJ", kOthers[1]},
    {"RedListWritingItsJournalThenDuplicates", kOthers[4], "write:1:~kvVBASISAV.KVJ", kOthers[2]},
    {"RedListNamingItsJournalThenDuplicates", kOthers[4], "rename:1:~kvVBASISAV.KVJ", kOthers[2]},
    {"RedListWritingItsJournalThenGridSquares", kOthers[4], "write:1:~kvVBASISAV.KVJ", kOthers[1]},
    {"GridSquaresWritingItsJournalThenDuplicates", kOthers[1], "write:1:~kvVBASISAV.KVJ", kOthers[2]},
    {"GridSquaresWritingItsJournalThenRedList", kOthers[1], "write:1:~kvVBASISAV.KVJ", kOthers[4]},
    {"MeridianWritingItsJournalThenDuplicates", kReaders[2], "write:1:~kvVKONV_AV.KVJ", kOthers[2]},
    {"ExportWritingItsJournalThenRedList", kReaders[1], "write:1:~kvVEXPORAV.KVJ", kOthers[4]},
};

class BegunTogether : public SetHolds, public ::testing::WithParamInterface<Together> {};

// The first has held the set before it opened any table, so the second is
// refused with the box that another command is at work, and the first goes
// through: never both refused. Nothing of either is left.
TEST_P(BegunTogether, OneGoesOn) {
    const Together& c = GetParam();
    refused_beside(Command{c.first.name, c.first.args, c.step}, c.second, [] {});
    for (const char* f : {"D/DATEN", "X"}) EXPECT_EQ(named(root() / f, "~kv"), std::vector<std::string>{}) << f;
}

INSTANTIATE_TEST_SUITE_P(, BegunTogether, ::testing::ValuesIn(kTogether),
                         [](const ::testing::TestParamInfo<Together>& info) { return std::string(info.param.name); });

// The duplicate removal and the red-list update started at the same
// instant, again and again: never both refused, and neither refused with
// a bare box that does not say why.
TEST_F(SetHolds, TheDuplicateRemovalAndTheRedListUpdateStartedAtOnceAreNeverBothRefused) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(fresh());
        const std::string a = shell_quote(root() / "a.out"), b = shell_quote(root() / "b.out");
        const auto r = kvtest::run("cd " + shell_quote(root()) + " && { { " + line(kOthers[2].args) +
                                   "; echo \"dedup=$?\"; } > " + a + " & { " + line(kOthers[4].args) +
                                   "; echo \"rlupdate=$?\"; } > " + b + "; wait; cat " + a + " " + b + "; }");
        const bool dedup_done = r.out.find("dedup=0") != std::string::npos;
        const bool redlist_done = r.out.find("rlupdate=0") != std::string::npos;
        EXPECT_TRUE(dedup_done || redlist_done) << r.out;
        EXPECT_EQ(r.out.find("werden!\n"), std::string::npos) << r.out;
        fs::remove(root() / "a.out");
        fs::remove(root() / "b.out");
    }
}

// The red-list update that cannot open the find table (laid aside by hand,
// or held by another user) ends with 1, its box naming the table.
TEST_F(SetHolds, ARedListUpdateThatCannotOpenTheFindTableEndsWithOne) {
    fs::rename(D("DATEN/VBASISAV.DBF"), D("DATEN/VBASISAV.SAV"));
    const auto r = kvtool("fileset rlupdate D V D/DATEN/VBASISAV.DBF");
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("Roter Liste abgleichen\tDatei VBASISAV.DBF kann nicht ge\xC3\xB6" "ffnet werden!"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(named(D("DATEN"), "~kv"), std::vector<std::string>{});
}

// A reader killed while it holds the set leaves its hold: nobody holds it,
// so it stops nothing, and the next settling removes it without a word.
TEST_F(SetHolds, AHoldItsCommandLeftWhenKilledIsRemovedWithoutAWord) {
    const auto killed = kvtool("fileset backup D V D/DATEN/VBASISAV.DBF E/VBASISAV.DBF",
                               "KORVAN_IOKILL=write:1:~kvVBASISAD.DBF");
    ASSERT_EQ(killed.exit_code, 137) << killed.out;
    ASSERT_EQ(named(D("DATEN"), "~kv"), std::vector<std::string>{"~kv0VBASISAV.KVJ"});
    EXPECT_TRUE(kv::settle_replacements(D("DATEN")).empty());
    EXPECT_EQ(named(D("DATEN"), "~kv"), std::vector<std::string>{});
    // Left again: a command on the set goes through, and says nothing of it.
    ASSERT_EQ(kvtool("fileset backup D V D/DATEN/VBASISAV.DBF F/VBASISAV.DBF", "KORVAN_IOKILL=write:1:~kvVBASISAD.DBF")
                  .exit_code,
              137);
    const auto quadr = kvtool("fileset quadr D V D/DATEN/VBASISAV.DBF");
    EXPECT_EQ(quadr.exit_code, 0) << quadr.out;
    EXPECT_EQ(quadr.out, "");
    EXPECT_EQ(named(D("DATEN"), "~kv"), std::vector<std::string>{});
}

} // namespace
