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
// table and its memo file stay as they were, and the form shows the find as stored.
class DesktopFailedSaveAbandoned : public DesktopRunBoth {};

TEST_P(DesktopFailedSaveAbandoned, AbbrechenAfterTheBoxLeavesTheFilesAsTheyWere) {
    set_group("V");
    const auto table = home() / "DATEN" / "VBASISAV.DBF", memo = home() / "DATEN" / "VBASISAV.FPT";
    const std::string dbf = kvtest::read_file(table), fpt = kvtest::read_file(memo);
    auto o = play(opening("VBASISAV.DBF") + "click PSHAENDERN\nfocus ANZAHL\nkey Ctrl+A\ntype 77\nfocus KOMMENT\ntype " +
                      comment + "\nclick PSHSPEICHERN\nclick OK\nclick PSHAENDERN\nsnap\nhalt\n",
                  wm(), {{"KORVAN_IOFAULT", "write:1:VBASISAV.FPT"}});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "PSHAENDERN "), "PSHAENDERN \"&\xC3\x84ndern\"") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "ANZAHL "), "ANZAHL \"21\" readonly") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "KOMMENT "), "KOMMENT \"\" readonly") << o.snaps;
    EXPECT_EQ(std::count(o.boxes.begin(), o.boxes.end(), '\n'), 1) << o.boxes;
    EXPECT_TRUE(kvtest::read_file(table) == dbf) << "the table changed";
    EXPECT_TRUE(kvtest::read_file(memo) == fpt) << "the memo file changed";
}

INSTANTIATE_TEST_SUITE_P(, DesktopFailedSaveAbandoned, ::testing::Bool(), wm_name);

// The same with the nest card: the Kiebitz (record 13, no card yet) or the
// Seeadler two finds on (record 5, card 5) changed, its card typed into,
// and one write of the card's or the find's save failing. After the box
// the card shows what was typed; the next save stores the card once, and
// the find points at it.
struct CardFault {
    const char* what;
    bool has_card;
    const char* io;
    const char* file;
};

void PrintTo(const CardFault& f, std::ostream* out) { *out << f.what; }

class DesktopFailedCardSave : public DesktopRun, public ::testing::WithParamInterface<CardFault> {
protected:
    std::filesystem::path finds() const { return home() / "DATEN" / "VBASISAV.DBF"; }
    std::filesystem::path cards() const { return home() / "DATEN" / "VBASISNK.DBF"; }
};

TEST_P(DesktopFailedCardSave, TheCardKeepsWhatWasTypedAndTheNextSaveStoresItOnce) {
    const CardFault& f = GetParam();
    set_group("V");
    const auto finds_before = kvtest::stored_records(finds());
    const auto cards_before = kvtest::stored_records(cards());
    const std::size_t find = f.has_card ? 5 : 13, card = f.has_card ? 5 : cards_before.size() + 1;
    const std::string form = "target DTAARTNEU\n", nest = "target DTANEST\n";
    const std::string script = opening("VBASISAV.DBF") + (f.has_card ? "menu SKIPNEXT\nmenu SKIPNEXT\n" : "") +
                               "click PSHAENDERN\nfocus KOMMENT\nkey Ctrl+A\ntype " + comment + "\nclick PSHBRUTVOGEL\n" + nest +
                               "focus HORSTNR\nkey Ctrl+A\ntype K-9\nfocus BAUMART\nkey Ctrl+A\ntype Erle\n" + form +
                               "click PSHSPEICHERN\nsnap\nclick OK\n" + nest + "snap\n" + form +
                               "snap\nclick PSHSPEICHERN\nsnap\nhalt\n";
    auto o = play(script, true, {{"KORVAN_IOFAULT", f.io}});
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    const std::string file = (home() / "DATEN" / f.file).string();
    EXPECT_EQ(std::count(o.boxes.begin(), o.boxes.end(), '\n'), 1) << o.boxes;
    EXPECT_EQ(o.boxes.rfind("Speichern\tDie Datei kann nicht geschrieben werden:\\r\\n" + file + "\\r\\n", 0), 0u)
        << o.boxes;
    // The card and the form behind the box, both still being changed, show what was typed.
    EXPECT_EQ(b[1][0], "window DTANEST \"\"") << o.snaps;
    EXPECT_EQ(line_starting(b[1], "HORSTNR "), "HORSTNR \"K-9\"") << o.snaps;
    EXPECT_EQ(line_starting(b[1], "BAUMART "), "BAUMART \"Erle\"") << o.snaps;
    EXPECT_EQ(line_starting(b[2], "PSHAENDERN "), "PSHAENDERN \"&Abbrechen\"") << o.snaps;
    EXPECT_EQ(line_starting(b[2], "KOMMENT ").rfind("KOMMENT \"" + std::string(comment) + "\"", 0), 0u) << o.snaps;
    // Saved the second time: one card, the find's, holds it.
    EXPECT_EQ(line_starting(b[3], "PSHAENDERN "), "PSHAENDERN \"&\xC3\x84ndern\"") << o.snaps;
    const auto cards_after = kvtest::stored_records(cards());
    ASSERT_EQ(cards_after.size(), f.has_card ? cards_before.size() : cards_before.size() + 1);
    for (std::size_t n = 1; n <= cards_before.size(); ++n)
        EXPECT_EQ(cards_after[n - 1] == cards_before[n - 1], n != card) << "card " << n;
    EXPECT_EQ(kvtest::dbf_stored(cards(), card, "HORSTNR").substr(0, 4), "K-9 ");
    EXPECT_EQ(kvtest::dbf_stored(cards(), card, "BAUMART").substr(0, 5), "Erle ");
    EXPECT_EQ(kvtest::dbf_stored(cards(), card, "REFNR"), kvtest::dbf_stored(finds(), find, "REFNR"));
    const auto finds_after = kvtest::stored_records(finds());
    ASSERT_EQ(finds_after.size(), finds_before.size());
    for (std::size_t n = 1; n <= finds_before.size(); ++n)
        EXPECT_EQ(finds_after[n - 1] == finds_before[n - 1], n != find) << "find " << n;
    EXPECT_EQ(kvtest::fpt_text(finds(), find, "KOMMENT"), comment);
}

// The card is written before its find; a new card is counted in its header.
const CardFault card_faults[] = {
    {"ChangedCardRecord", true, "write:1:VBASISNK.DBF", "VBASISNK.DBF"},
    {"ChangedCardFindMemo", true, "write:1:VBASISAV.FPT", "VBASISAV.FPT"},
    {"NewCardRecord", false, "write:1:VBASISNK.DBF", "VBASISNK.DBF"},
    {"NewCardHeader", false, "write:2:VBASISNK.DBF", "VBASISNK.DBF"},
    {"NewCardFindMemo", false, "write:1:VBASISAV.FPT", "VBASISAV.FPT"},
};

INSTANTIATE_TEST_SUITE_P(, DesktopFailedCardSave, ::testing::ValuesIn(card_faults),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
