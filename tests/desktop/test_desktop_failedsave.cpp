// A save that fails at a desktop: a write of the find record's save fails
// once (the memo text's block, the memo file's pointer to its free blocks,
// the record, the table's header), one box names the file, and the entry
// form behind it still shows what was typed. The next "Speichern", with the
// disk well again, stores it once: a changed find in its record, a new one
// in one record of its own, also where it reuses a deleted record's place.
#include "desktoprun.h"
#include "support/dbfbytes.h"

namespace {

enum class Find { changed, added, reused };

struct Fault {
    const char* what;
    Find find;
    const char* io;    // KORVAN_IOFAULT
    const char* file;  // the file the box names
};

void PrintTo(const Fault& f, std::ostream* out) { *out << f.what; }

class DesktopFailedSave : public DesktopRun, public ::testing::WithParamInterface<Fault> {
protected:
    std::filesystem::path finds() const { return home() / "DATEN" / "VBASISAV.DBF"; }
};

const char* const comment = "Kein Nest gefunden";

TEST_P(DesktopFailedSave, TheFormKeepsWhatWasTypedAndTheNextSaveStoresItOnce) {
    const Fault& f = GetParam();
    set_group("V");
    // The record a new find takes when it reuses one: deleted, as another program leaves it.
    const std::size_t deleted = 2;
    if (f.find == Find::reused) {
        ASSERT_TRUE(kvtest::put_stored_bytes(finds(), deleted, 0, "*"));
    }
    const auto before = kvtest::stored_records(finds());
    // The form opens on the Kiebitz (record 13) of Husum.
    const std::string begin = f.find == Find::changed ? "click PSHAENDERN\nfocus ANZAHL\nkey Ctrl+A\n"
                                                      : "click PSHNEU\ntype Kieb\nkey Tab\nfocus ANZAHL\n";
    const std::string place = f.find == Find::changed ? "focus ORTSNAME right\ntype X\n" : "focus ORTSNAME\ntype HusumX\n";
    const std::string script = opening("VBASISAV.DBF") + begin + "type 77\n" + place + "focus KOMMENT\ntype " +
                               comment + "\nclick PSHSPEICHERN\nsnap\nclick OK\nsnap\nclick PSHSPEICHERN\nsnap\nhalt\n";
    auto o = play(script, true, {{"KORVAN_IOFAULT", f.io}});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    // One box, naming the file.
    const std::string file = (home() / "DATEN" / f.file).string();
    EXPECT_NE(b[0][0].find("Speichern"), std::string::npos) << o.snaps;
    EXPECT_EQ(std::count(o.boxes.begin(), o.boxes.end(), '\n'), 1) << o.boxes;
    EXPECT_EQ(o.boxes.rfind("Speichern\tDie Datei kann nicht geschrieben werden:\\r\\n" + file + "\\r\\n", 0), 0u)
        << o.boxes;
    // Behind it the form, still changing, shows what was typed.
    EXPECT_EQ(b[1][0], "window DTAARTNEU \"\"") << o.snaps;
    EXPECT_EQ(line_starting(b[1], "PSHAENDERN "), "PSHAENDERN \"&Abbrechen\"") << o.snaps;
    EXPECT_EQ(line_starting(b[1], "ANZAHL ").rfind("ANZAHL \"77\"", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "ORTSNAME ").rfind("ORTSNAME \"HusumX\"", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "KOMMENT ").rfind("KOMMENT \"" + std::string(comment) + "\"", 0), 0u) << o.snaps;
    // Saved the second time: the form reads, the find is stored once.
    EXPECT_EQ(line_starting(b[2], "PSHAENDERN "), "PSHAENDERN \"&\xC3\x84ndern\"") << o.snaps;
    const auto after = kvtest::stored_records(finds());
    const std::size_t stored = f.find == Find::changed ? 13 : f.find == Find::reused ? deleted : before.size() + 1;
    ASSERT_EQ(after.size(), f.find == Find::added ? before.size() + 1 : before.size());
    for (std::size_t n = 1; n <= before.size(); ++n)
        EXPECT_EQ(after[n - 1] == before[n - 1], n != stored) << "record " << n;
    EXPECT_EQ(after[stored - 1][0], ' ');
    EXPECT_EQ(kvtest::dbf_stored(finds(), stored, "ART"), "Kieb");
    EXPECT_EQ(kvtest::dbf_stored(finds(), stored, "ANZAHL"), "    77");
    EXPECT_EQ(kvtest::dbf_stored(finds(), stored, "ORTSNAME").substr(0, 7), "HusumX ");
    EXPECT_EQ(kvtest::fpt_text(finds(), stored, "KOMMENT"), comment);
}

// The save's writes in turn: a memo text goes out (its block, then the
// memo file's pointer) before its record; a new record is counted in the
// header after it is written, a reused one is not.
const Fault faults[] = {
    {"ChangedMemoBlock", Find::changed, "write:1:VBASISAV.FPT", "VBASISAV.FPT"},
    {"ChangedMemoPointer", Find::changed, "write:2:VBASISAV.FPT", "VBASISAV.FPT"},
    {"ChangedRecord", Find::changed, "write:1:VBASISAV.DBF", "VBASISAV.DBF"},
    {"NewMemoBlock", Find::added, "write:1:VBASISAV.FPT", "VBASISAV.FPT"},
    {"NewMemoPointer", Find::added, "write:2:VBASISAV.FPT", "VBASISAV.FPT"},
    {"NewRecord", Find::added, "write:1:VBASISAV.DBF", "VBASISAV.DBF"},
    {"NewHeader", Find::added, "write:2:VBASISAV.DBF", "VBASISAV.DBF"},
    {"ReusedMemoBlock", Find::reused, "write:1:VBASISAV.FPT", "VBASISAV.FPT"},
    {"ReusedRecord", Find::reused, "write:1:VBASISAV.DBF", "VBASISAV.DBF"},
};

INSTANTIATE_TEST_SUITE_P(, DesktopFailedSave, ::testing::ValuesIn(faults),
                         [](const auto& info) { return std::string(info.param.what); });

// What was typed and kept after the failure goes with "&Abbrechen": the
// find's record lock goes (another user may change it again), the tables,
// the memo file and the index files, the nest card's too, stay as they
// were, and the form shows the find as stored. The card, new for this find,
// is typed into as well: its write goes before the find's.
class DesktopFailedSaveAbandoned : public DesktopRunBoth {};

TEST_P(DesktopFailedSaveAbandoned, AbbrechenAfterTheBoxLeavesTheFilesAsTheyWere) {
    set_group("V");
    const auto table = home() / "DATEN" / "VBASISAV.DBF";
    // The set's files once it is open (its index files are built then).
    std::map<std::filesystem::path, std::string> files, files_at_abbrechen;
    bool free_at_abbrechen = false;
    auto o = play_pausing(opening("VBASISAV.DBF") +
                              "pause\nclick PSHAENDERN\nfocus ANZAHL\nkey Ctrl+A\ntype 77\nclick PSHBRUTVOGEL\n"
                              "target DTANEST\nfocus HORSTNR\ntype K-9\nfocus BAUMART\ntype Erle\nclick PSHZURUECK\n"
                              "target DTAARTNEU\nfocus KOMMENT\ntype " + std::string(comment) +
                              "\nclick PSHSPEICHERN\nclick OK\ntarget DTAARTNEU\nclick PSHAENDERN\n"
                              "pause\nsnap\nhalt\n",
                          wm(),
                          [&](std::size_t k) {
                              if (k == 0) return void(files = files_of("VBASIS"));
                              free_at_abbrechen = record_free(table, 13);
                              files_at_abbrechen = files_of("VBASIS");
                          },
                          {{"KORVAN_IOFAULT", "write:1:VBASISAV.FPT"}});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "PSHAENDERN "), "PSHAENDERN \"&\xC3\x84ndern\"") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "ANZAHL "), "ANZAHL \"21\" readonly") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "KOMMENT "), "KOMMENT \"\" readonly") << o.snaps;
    EXPECT_EQ(std::count(o.boxes.begin(), o.boxes.end(), '\n'), 1) << o.boxes;
    EXPECT_TRUE(free_at_abbrechen) << "the find's record is still locked";
    ASSERT_EQ(files_at_abbrechen.size(), files.size());
    for (const auto& [path, bytes] : files) {
        EXPECT_TRUE(files_at_abbrechen[path] == bytes) << path << " changed by the save";
        EXPECT_TRUE(kvtest::read_file(path) == bytes) << path << " changed";
    }
}

INSTANTIATE_TEST_SUITE_P(, DesktopFailedSaveAbandoned, ::testing::Bool(), wm_name);

// The same with the nest card: the Kiebitz (record 13, no card yet), the
// Seeadler two finds on (record 5, card 5) or a new find changed, its card
// typed into, and one write of the card's or the find's save failing. The
// card is written first and held until its find is: when the find's write
// fails, the card goes back too. After the box the card shows what was
// typed; the next save stores the card once, and the find points at it;
// "&Abbrechen" instead leaves both tables and their files as they were.
enum class Card { changed, added };

struct CardFault {
    const char* what;
    Card card;
    bool new_find;     // a new find (with a new card), else the Kiebitz or the Seeadler changed
    const char* io;
    const char* file;  // the file the box names (null: an index file, named in its words)
};

void PrintTo(const CardFault& f, std::ostream* out) { *out << f.what; }

class DesktopFailedCardSave : public DesktopRun, public ::testing::WithParamInterface<CardFault> {
protected:
    std::filesystem::path finds() const { return home() / "DATEN" / "VBASISAV.DBF"; }
    std::filesystem::path cards() const { return home() / "DATEN" / "VBASISNK.DBF"; }
    bool has_card() const { return GetParam().card == Card::changed; }
    std::size_t find() const { return has_card() ? 5 : 13; }
    // Up to the first "Speichern": the card's Horstnummer and Baumart typed,
    // "Zurück", then the find's comment ("Sonstiges") and place (a key of its index).
    std::string typing(bool pause_when_open = false) const {
        const CardFault& f = GetParam();
        const std::string start = f.new_find ? "click PSHNEU\ntype Kieb\nkey Tab\n"
                                             : std::string(has_card() ? "menu SKIPNEXT\nmenu SKIPNEXT\n" : "") +
                                                   "click PSHAENDERN\n";
        return opening("VBASISAV.DBF") + (pause_when_open ? "pause\n" : "") + start + "click PSHBRUTVOGEL\n" + nest +
               "focus HORSTNR\nkey Ctrl+A\ntype K-9\nfocus BAUMART\nkey Ctrl+A\ntype Erle\nclick PSHZURUECK\n" + form +
               "focus KOMMENT\nkey Ctrl+A\ntype " + comment + "\nfocus ORTSNAME right\ntype X\nclick PSHSPEICHERN\n";
    }
    // One box, naming the file that failed.
    void expect_one_box(const std::string& boxes) const {
        const CardFault& f = GetParam();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 1) << boxes;
        if (f.file) {
            const std::string file = (home() / "DATEN" / f.file).string();
            EXPECT_EQ(boxes.rfind("Speichern\tDie Datei kann nicht geschrieben werden:\\r\\n" + file + "\\r\\n", 0), 0u)
                << boxes;
        } else {
            EXPECT_EQ(boxes.rfind("Speichern\tDie Datei kann nicht geschrieben werden:", 0), 0u) << boxes;
            EXPECT_NE(boxes.find("VBASISAV.CDX"), std::string::npos) << boxes;
        }
    }
    // A fault in an index file is meant for the save: the set's index
    // files, built when it is first opened, are there before the run.
    void index_files_built() {
        if (GetParam().file) return;
        auto o = play(opening("VBASISAV.DBF") + "halt\n", true);
        ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    }
    static constexpr const char* form = "target DTAARTNEU\n";
    static constexpr const char* nest = "target DTANEST\n";
};

TEST_P(DesktopFailedCardSave, TheCardKeepsWhatWasTypedAndTheNextSaveStoresItOnce) {
    const CardFault& f = GetParam();
    set_group("V");
    index_files_built();
    const auto finds_before = kvtest::stored_records(finds());
    const auto cards_before = kvtest::stored_records(cards());
    const std::size_t find = f.new_find ? finds_before.size() + 1 : this->find();
    const std::size_t card = has_card() ? 5 : cards_before.size() + 1;
    const std::string place = f.new_find ? "" : kvtest::dbf_stored(finds(), find, "ORTSNAME");
    const std::string script =
        typing() + "snap\nclick OK\n" + form + "click PSHBRUTVOGEL\n" + nest + "snap\nclick PSHZURUECK\n" + form +
        "snap\nclick PSHSPEICHERN\nsnap\npause\nhalt\n";
    // Saved, the find and its card are free for other users.
    bool find_free = false, card_free = false;
    auto o = play_pausing(script, true,
                          [&](std::size_t) {
                              find_free = record_free(finds(), find);
                              card_free = record_free(cards(), card);
                          },
                          {{"KORVAN_IOFAULT", f.io}});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    expect_one_box(o.boxes);
    // After the box the card, opened again, and the form, both still being changed, show what was typed.
    EXPECT_EQ(b[1][0], "window DTANEST \"\"") << o.snaps;
    EXPECT_EQ(line_starting(b[1], "HORSTNR "), "HORSTNR \"K-9\"") << o.snaps;
    EXPECT_EQ(line_starting(b[1], "BAUMART "), "BAUMART \"Erle\"") << o.snaps;
    EXPECT_EQ(line_starting(b[2], "PSHAENDERN "), "PSHAENDERN \"&Abbrechen\"") << o.snaps;
    EXPECT_EQ(line_starting(b[2], "KOMMENT ").rfind("KOMMENT \"" + std::string(comment) + "\"", 0), 0u) << o.snaps;
    // Saved the second time: one card, the find's, holds it.
    EXPECT_EQ(line_starting(b[3], "PSHAENDERN "), "PSHAENDERN \"&\xC3\x84ndern\"") << o.snaps;
    EXPECT_TRUE(find_free) << "the find's record is still locked";
    EXPECT_TRUE(card_free) << "the card's record is still locked";
    const auto cards_after = kvtest::stored_records(cards());
    ASSERT_EQ(cards_after.size(), has_card() ? cards_before.size() : cards_before.size() + 1);
    for (std::size_t n = 1; n <= cards_before.size(); ++n)
        EXPECT_EQ(cards_after[n - 1] == cards_before[n - 1], n != card) << "card " << n;
    EXPECT_EQ(kvtest::dbf_stored(cards(), card, "HORSTNR").substr(0, 4), "K-9 ");
    EXPECT_EQ(kvtest::dbf_stored(cards(), card, "BAUMART").substr(0, 5), "Erle ");
    EXPECT_EQ(kvtest::dbf_stored(cards(), card, "REFNR"), kvtest::dbf_stored(finds(), find, "REFNR"));
    const auto finds_after = kvtest::stored_records(finds());
    ASSERT_EQ(finds_after.size(), f.new_find ? finds_before.size() + 1 : finds_before.size());
    for (std::size_t n = 1; n <= finds_before.size(); ++n)
        EXPECT_EQ(finds_after[n - 1] == finds_before[n - 1], n != find) << "find " << n;
    EXPECT_EQ(kvtest::fpt_text(finds(), find, "KOMMENT"), comment);
    const std::string stored_place = kvtest::dbf_stored(finds(), find, "ORTSNAME");
    const std::string typed_place = place.substr(0, place.find_last_not_of(' ') + 1) + "X";
    EXPECT_EQ(stored_place.substr(0, stored_place.find_last_not_of(' ') + 1), typed_place);
}

TEST_P(DesktopFailedCardSave, AbbrechenLeavesBothTablesAndTheirIndexesAsTheyWere) {
    const CardFault& f = GetParam();
    set_group("V");
    index_files_built();
    // The set's files once it is open (its index files are built then).
    std::map<std::filesystem::path, std::string> files, files_at_abbrechen;
    bool find_free = false, card_free = false;
    auto o = play_pausing(typing(true) + "click OK\n" + form + "click PSHAENDERN\npause\nsnap\nhalt\n", true,
                          [&](std::size_t k) {
                              if (k == 0) return void(files = files_of("VBASIS"));
                              find_free = f.new_find || record_free(finds(), find());
                              card_free = !has_card() || record_free(cards(), 5);
                              files_at_abbrechen = files_of("VBASIS");
                          },
                          {{"KORVAN_IOFAULT", f.io}});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    expect_one_box(o.boxes);
    EXPECT_EQ(line_starting(b[0], "PSHAENDERN "), "PSHAENDERN \"&\xC3\x84ndern\"") << o.snaps;
    // Nothing stays locked for another user, and nothing of the save is in any file.
    EXPECT_TRUE(find_free) << "the find's record is still locked";
    EXPECT_TRUE(card_free) << "the card's record is still locked";
    ASSERT_EQ(files_at_abbrechen.size(), files.size());
    for (const auto& [path, bytes] : files) {
        EXPECT_TRUE(files_at_abbrechen[path] == bytes) << path << " changed by the save";
        EXPECT_TRUE(kvtest::read_file(path) == bytes) << path << " changed";
    }
}

// The card is written before its find (a new card is counted in its
// header), then the find: its memo text's block and the memo file's
// pointer, its record, a new find's header, and its index (a place or a
// card number is a key).
const CardFault card_faults[] = {
    {"ChangedCardRecord", Card::changed, false, "write:1:VBASISNK.DBF", "VBASISNK.DBF"},
    {"ChangedCardFindMemo", Card::changed, false, "write:1:VBASISAV.FPT", "VBASISAV.FPT"},
    {"ChangedCardFindMemoPointer", Card::changed, false, "write:2:VBASISAV.FPT", "VBASISAV.FPT"},
    {"ChangedCardFindRecord", Card::changed, false, "write:1:VBASISAV.DBF", "VBASISAV.DBF"},
    {"ChangedCardFindIndex", Card::changed, false, "write:1:VBASISAV.CDX", nullptr},
    {"NewCardRecord", Card::added, false, "write:1:VBASISNK.DBF", "VBASISNK.DBF"},
    {"NewCardHeader", Card::added, false, "write:2:VBASISNK.DBF", "VBASISNK.DBF"},
    {"NewCardFindMemo", Card::added, false, "write:1:VBASISAV.FPT", "VBASISAV.FPT"},
    {"NewCardFindMemoPointer", Card::added, false, "write:2:VBASISAV.FPT", "VBASISAV.FPT"},
    {"NewCardFindRecord", Card::added, false, "write:1:VBASISAV.DBF", "VBASISAV.DBF"},
    {"NewCardFindIndex", Card::added, false, "write:1:VBASISAV.CDX", nullptr},
    {"NewCardNewFindRecord", Card::added, true, "write:1:VBASISAV.DBF", "VBASISAV.DBF"},
    {"NewCardNewFindHeader", Card::added, true, "write:2:VBASISAV.DBF", "VBASISAV.DBF"},
    {"NewCardNewFindIndex", Card::added, true, "write:1:VBASISAV.CDX", nullptr},
};

INSTANTIATE_TEST_SUITE_P(, DesktopFailedCardSave, ::testing::ValuesIn(card_faults),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
