// A bird find deleted with its nest card ("Löschen", "Ja" in the entry form
// or the table view), or a new find saved with a new card, the program
// killed (as a power cut stops it) right after each write and each sync of
// the set's files, or that call failing: at the next opening of the set the
// find and its card are both there or both gone, every other record as it
// was, and both index files whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/xbase/dbftable.h"
#include "scriptrun.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::shell_quote;

const std::string kOpen = "menu DTAARTNEU\nfocus SLEDATNAME\ntype VBASISAV.DBF\nclick PSHOK\n";
// The first find of order 1 has a nest card: deleted from the entry form, or from the table view.
const std::string kFirstOfOrder1 = kOpen + "menu VIEWTABLE\ncombo 1\nmenu GOTOP\n";
const std::string kDelete = kFirstOfOrder1 + "click PSHMASKE\nclick PSHLOESCHEN\nquit\n";
const std::string kTableViewDelete = kFirstOfOrder1 + "click PSHLOESCHEN\nquit\n";
// A new find with a new card, saved: the card is written first, then its find.
const std::string kNewCardSave = kOpen +
                                 "click PSHNEU\nfocus SLEARTBEZ\ntype Seea\nclick PSHBRUTVOGEL\nfocus HORSTNR\ntype P-099\n"
                                 "click PSHZURUECK\nclick PSHSPEICHERN\nquit\n";
enum class Command { EntryFormDelete, TableViewDelete, NewCardSave };

struct Sweep {
    std::string what;
    const char* call;    // the kind of call killed after or failed
    const char* file;    // counted on this file only ("": on every file)
    bool kill;           // killed after it, else failed
    long first = 1;      // the calls tried: first to last, or on to the last
    long last = 0;       // there is (0), so that a long sweep runs in parts side by side
    Command command = Command::EntryFormDelete;
};

void PrintTo(const Sweep& s, std::ostream* out) { *out << s.what; }

// The records of a table not deleted, as stored.
std::multiset<std::string> live_records(const fs::path& table) {
    kv::xbase::DbfTable t;
    kv::xbase::OpenOptions opt;
    opt.read_only = true;
    if (!t.open(table, opt)) return {"cannot be opened"};
    std::multiset<std::string> out;
    const uint32_t n = t.record_count();
    for (uint32_t r = 1; r <= n; ++r)
        if (t.go_to(r) && !t.deleted()) out.insert(std::string(t.record()));
    return out;
}

struct SetState {
    std::multiset<std::string> finds, cards;
    bool operator==(const SetState&) const = default;
};

SetState state_of(const fs::path& home) {
    return {live_records(home / "DATEN/VBASISAV.DBF"), live_records(home / "DATEN/VBASISNK.DBF")};
}

class CardDeleteCutOff : public ScriptRun, public ::testing::WithParamInterface<Sweep> {
protected:
    void SetUp() override {
        ScriptRun::SetUp();
        kvtest::run(std::string("'") + KV_KVTOOL + "' ini set " + shell_quote(data() / "KORVAN.INI") +
                    " Setup Artengruppe V");
        // A first opening makes the set's index files.
        const auto o = play(kOpen + "quit\n");
        ASSERT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
    }
    // A copy of the prepared data directory, its settings pointing at it.
    fs::path copy(const std::string& name) {
        const fs::path home = folder() / name / "demo";
        kvtest::copy_demo_files(data(), home);
        std::string ini = read_file(home / "KORVAN.INI");
        const std::string from = data().string();
        for (std::size_t at = ini.find(from); at != std::string::npos; at = ini.find(from, at))
            ini.replace(at, from.size(), home.string());
        kvtest::write_file(home / "KORVAN.INI", ini);
        return home;
    }
    // "ok", or the faults kvtool finds in the set's index file of the table.
    static std::string index_check(const fs::path& home, const std::string& table) {
        return kvtest::run(std::string("'") + KV_KVTOOL + "' cdx check " + shell_quote(home / "DATEN" / (table + ".DBF")) +
                           " " + shell_quote(home / "INDEX" / (table + ".CDX")) + " 2>&1")
            .out;
    }
};

TEST_P(CardDeleteCutOff, TheNextOpeningFindsTheFindAndItsCardBothOrNeitherWithWholeIndexes) {
    const Sweep& s = GetParam();
    const bool save = s.command == Command::NewCardSave;
    const std::string& script = save ? kNewCardSave : s.command == Command::TableViewDelete ? kTableViewDelete : kDelete;
    const SetState before = state_of(data());
    // The command as it goes without a fault: one find and its card fewer, or more.
    SetState after;
    {
        const fs::path home = copy("plain");
        const auto o = play(script, {{"KORVAN_BOXANSWER", "6,"}}, home);
        ASSERT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
        after = state_of(home);
        const std::size_t more = save ? 1 : 0, fewer = save ? 0 : 1;
        ASSERT_EQ(after.finds.size() + fewer, before.finds.size() + more) << o.boxes << o.stderr_text << o.snaps;
        ASSERT_EQ(after.cards.size() + fewer, before.cards.size() + more);
        fs::remove_all(home.parent_path());
    }
    std::vector<long> broken;
    int cut = 0, done = 0;
    for (long n = s.first; s.last == 0 || n <= s.last; ++n) {
        SCOPED_TRACE(std::string(s.kill ? "killed after " : "failed at ") + s.call + " " + std::to_string(n) + " of " +
                     s.file);
        ASSERT_LT(n, s.first + 40);
        const fs::path home = copy("run" + std::to_string(n));
        const std::string spec = std::string(s.call) + ":" + std::to_string(n) + ":" + s.file;
        const auto o = play(script, {{"KORVAN_BOXANSWER", "6,"}, {s.kill ? "KORVAN_IOKILL" : "KORVAN_IOFAULT", spec}}, home);
        const bool faultless = s.kill ? o.exit_code == 0 : told(o.boxes).empty();
        if (!s.kill) {
            EXPECT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
        }
        if (s.kill && o.exit_code == 0) {
            // No such call left: the run went as without a fault.
            EXPECT_TRUE(state_of(home) == after);
            break;
        }
        if (!s.kill && faultless) {
            EXPECT_TRUE(state_of(home) == after) << o.boxes;
            break;
        }
        ++cut;
        const SetState left = state_of(home);
        // The next opening puts right what the cut left.
        const auto again = play(kOpen + "quit\n", {}, home);
        EXPECT_EQ(again.exit_code, 0) << again.boxes << again.stderr_text;
        // Said: a damaged index file built anew, a card without its find deleted; nothing else.
        for (const std::string& box : told(again.boxes))
            EXPECT_TRUE(box.rfind("Indexdatei besch\xC3\xA4" "digt\t", 0) == 0 ||
                        box.rfind("Nestkarten\tEin abgebrochener Vorgang hat in VBASISNK.DBF die Nestkarte mit der "
                                  "Referenznummer ", 0) == 0)
                << box;
        const SetState now = state_of(home);
        // A card left without its find is deleted, and that is said.
        EXPECT_EQ(now.cards.size() < left.cards.size(),
                  again.boxes.find("Die Nestkarte wurde gel\xC3\xB6scht.") != std::string::npos)
            << again.boxes;
        const bool whole = now == before || now == after;
        const std::string finds_index = index_check(home, "VBASISAV");
        const std::string cards_index = index_check(home, "VBASISNK");
        EXPECT_TRUE(whole) << "finds " << now.finds.size() << ", cards " << now.cards.size() << "\n" << again.boxes;
        EXPECT_EQ(finds_index, "ok\n");
        EXPECT_EQ(cards_index, "ok\n");
        if (!whole || finds_index != "ok\n" || cards_index != "ok\n") broken.push_back(n);
        if (now == after) ++done;
        fs::remove_all(home.parent_path());
    }
    std::string list;
    for (long n : broken) list += " " + std::to_string(n);
    EXPECT_TRUE(broken.empty()) << "steps breaking the rule:" << list;
    std::cout << "[ sweep    ] " << s.what << ": from " << s.first << ", " << cut << " steps "
              << (s.kill ? "killed" : "failed") << ", " << done << " of them done at the next opening\n";
}

// Every write and sync of the set's files, killed after and failed, and
// every move and removal of the run killed after; a sweep of many steps in
// parts of four, which run side by side.
std::vector<Sweep> sweeps() {
    struct Calls {
        const char* what;
        const char* call;
        const char* file;
        int parts;
    };
    const Calls calls[] = {
        {"WriteOfFindTable", "write", "VBASISAV.DBF", 1}, {"WriteOfFindIndex", "write", "VBASISAV.CDX", 7},
        {"WriteOfCardTable", "write", "VBASISNK.DBF", 1}, {"WriteOfCardIndex", "write", "VBASISNK.CDX", 2},
        {"SyncOfFindTable", "sync", "VBASISAV.DBF", 1},   {"SyncOfFindIndex", "sync", "VBASISAV.CDX", 1},
        {"SyncOfCardTable", "sync", "VBASISNK.DBF", 1},   {"SyncOfCardIndex", "sync", "VBASISNK.CDX", 1},
    };
    std::vector<Sweep> out;
    for (const bool kill : {true, false})
        for (const Calls& c : calls)
            for (int part = 0; part < c.parts; ++part) {
                const std::string what = std::string(kill ? "KilledAfter" : "Failed") + c.what +
                                         (c.parts > 1 ? std::to_string(part + 1) : std::string());
                const long first = 4L * part + 1;
                out.push_back({what, c.call, c.file, kill, first, part + 1 < c.parts ? first + 3 : 0});
            }
    // The delete makes none of these: those of the run's start and end.
    out.push_back({"KilledAfterEachMove", "rename", "", true});
    out.push_back({"KilledAfterEachRemoval", "remove", "", true});
    // The table view deletes through the same steps.
    out.push_back({"TableViewKilledAfterWriteOfFindTable", "write", "VBASISAV.DBF", true, 1, 0, Command::TableViewDelete});
    out.push_back({"TableViewKilledAfterWriteOfCardTable", "write", "VBASISNK.DBF", true, 1, 0, Command::TableViewDelete});
    // A new card's save cut off after the card's write leaves it without its find too.
    for (const char* file : {"VBASISNK.DBF", "VBASISAV.DBF"})
        out.push_back({std::string("NewCardSaveKilledAfterWriteOf") + (file[6] == 'N' ? "CardTable" : "FindTable"), "write",
                       file, true, 1, 0, Command::NewCardSave});
    return out;
}

INSTANTIATE_TEST_SUITE_P(, CardDeleteCutOff, ::testing::ValuesIn(sweeps()),
                         [](const auto& info) { return info.param.what; });

} // namespace
