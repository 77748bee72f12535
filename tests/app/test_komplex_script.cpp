// The complex-search dialog in scripted runs of the real program on the demo's amphibian set.
#include <gtest/gtest.h>

#include <QProcess>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "scriptrun.h"
#include "support/waits.h"

namespace {

// Drives the complex-search dialog, and the result, species and copy dialogs reached from it, by
// feeding a running program a script of menu, focus, type, key, click and snap commands. Each test
// plays one script, checks the exit code, then splits the snaps into blocks, one per snap command,
// and asserts their number before indexing them. Message boxes and the table files left on disk
// are checked beside the snaps. File dialogs and boxes are answered through environment variables,
// so those answers must be fixed before the run starts. Tests on the bird tables switch the
// Artengruppe setting from L to V before they play.
class KomplexScript : public ScriptRun {
protected:
    void SetUp() override {
        ScriptRun::SetUp();
        kvtest::run(std::string("'") + KV_KVTOOL + "' ini set " + kvtest::shell_quote(data() / "KORVAN.INI") +
                    " Setup Artengruppe L");
    }
    // The amphibian set opened, then the complex search.
    Outcome play_komplex(const std::string& steps, const std::map<std::string, std::string>& env = {}) {
        // The steps are glued straight onto this prefix, so they start at the beginning of a line
        // with DLGKOMPLEX already open. They must supply their own closing commands and the final
        // quit.
        return play("menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\nmenu DLGKOMPLEX\n" + steps, env);
    }
};

} // namespace

TEST_F(KomplexScript, OpensWithThePrefills) {
    // Each snap follows the action it checks. The date is typed as bare digits and appears with
    // dots, and focus has to move on to ART before the second date field is filled. In the same
    // way ART is left for ARTCODE before the last snap, because the species check runs on leaving
    // the field.
    auto o = play_komplex("snap\nfocus SLEANZAHLVORZ\ntype a>>\nsnap\nfocus SLEDATUMVON\ntype 12051998\nfocus ART\nsnap\n"
                          "type Kamm\nfocus ARTCODE\nsnap\nclick PSHABBRECHEN\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    const auto& open = b[0];
    EXPECT_EQ(open[0], "window DLGKOMPLEX \"Komplexe Suche\"");
    EXPECT_TRUE(has_line(open, "ART \"****\"")) << o.snaps;
    EXPECT_TRUE(has_line(open, "ORTSNAME \"" + std::string(35, '*') + "\""));
    EXPECT_TRUE(has_line(open, "SLEANZAHLVORZ \"*\""));
    EXPECT_TRUE(has_line(open, "SLEDATUMVON \"  .  .    \""));
    EXPECT_TRUE(has_line(open, "PSHERGEBNIS \"Ergebnis anzeigen\" disabled"));
    EXPECT_TRUE(has_line(open, "focus ART"));
    // Only one of the four operators, and each once.
    EXPECT_TRUE(has_line(b[1], "SLEANZAHLVORZ \">\"")) << o.snaps;
    // Leaving "Datum von" copies it into "bis".
    EXPECT_TRUE(has_line(b[2], "SLEDATUMBIS \"12.05.1998\"")) << o.snaps;
    // An exact short code stays, without a picker.
    EXPECT_EQ(b[3][0], "window DLGKOMPLEX \"Komplexe Suche\"");
    EXPECT_TRUE(has_line(b[3], "ART \"Kamm\"")) << o.snaps;
}

TEST_F(KomplexScript, HelpInACriterionShowsTheComplexSearchTopic) {
    kvtest::TempDir tmp;
    const auto log = tmp.path() / "help.log";
    // The log lies in a temporary directory that lives until the test ends, so it can still be
    // read after the run. Comparing the whole file means that F1 may log exactly one topic.
    auto o = play_komplex("focus ORTSNAME\nkey F1\nquit\n", {{"KORVAN_HELPLOG", log.string()}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(kvtest::read_file(log), "KomplexSuche\n");
}

TEST_F(KomplexScript, AnUnknownSpeciesOpensThePickerOnLeavingAndItsOkTakesTheCode) {
    // The three snaps separate the causes: after F2 the search dialog is still in front, after
    // leaving ART with the incomplete code the picker is, and after its OK the search dialog is
    // back with the full code. Without the first snap, a picker opened by F2 could pass for one
    // opened by leaving the field.
    auto o = play_komplex("focus ART\ntype kre\nkey F2\nsnap\nfocus ARTCODE\nsnap\nclick PSHOK\nsnap\nclick PSHABBRECHEN\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    // F2 opens nothing here.
    EXPECT_EQ(b[0][0], "window DLGKOMPLEX \"Komplexe Suche\"") << o.snaps;
    EXPECT_EQ(b[1][0], "window DLGREFART \"Art - Referenzliste\"") << o.snaps;
    EXPECT_EQ(b[2][0], "window DLGKOMPLEX \"Komplexe Suche\"") << o.snaps;
    EXPECT_TRUE(has_line(b[2], "ART \"Kreu\"")) << o.snaps;
}

TEST_F(KomplexScript, SearchWritesTheResultSetAndEnablesTheResultButton) {
    auto o = play_komplex("focus ART\ntype Kreu\nfocus ARTCODE\nclick PSHSUCHE\nsnap\nquit\n",
                          {{"KORVAN_FILEANSWER", (data() / "DATEN" / "LERGEB.DBF").string()}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    // A box is logged as title, text and a number, separated by tabs and ended by a newline. The
    // count is padded with blanks on the left, so the expected text must keep them.
    EXPECT_NE(o.boxes.find("Komplexe Suche\t         3  Datensätze gefunden!\t64\n"), std::string::npos) << o.boxes;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGKOMPLEX \"Komplexe Suche\"");
    // A completed search puts the species mask back, whereas a cancelled file dialog leaves the
    // typed code standing.
    EXPECT_TRUE(has_line(b[0], "ART \"****\"")) << o.snaps;
    EXPECT_TRUE(has_line(b[0], "PSHERGEBNIS \"Ergebnis anzeigen\"")) << o.snaps;
    // The name on disk differs from the answer given: LERGEB becomes LERG__AV. The expected names
    // here fit one pattern: the last two letters are dropped, the rest is filled to six with
    // underscores, and AV is added. LRES thus gives LR____AV and LKOPIE gives LKOP__AV.
    EXPECT_TRUE(std::filesystem::exists(data() / "DATEN" / "LERG__AV.DBF"));
    EXPECT_FALSE(std::filesystem::exists(data() / "INDEX" / "LERG__AV.CDX"));
}

// Without a result name nothing was searched: the criteria stay for the next try.
TEST_F(KomplexScript, CancelledFileDialogKeepsTheCriteria) {
    auto o = play_komplex("focus ART\ntype Kreu\nfocus ARTCODE\nclick PSHSUCHE\nsnap\nquit\n",
                          {{"KORVAN_FILEANSWER", ""}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_TRUE(has_line(b[0], "ART \"Kreu\"")) << o.snaps;
}

TEST_F(KomplexScript, ResultBrowseShowsAndDeletesTheResultSet) {
    // Two box answers are listed because the count message of the search comes before the deletion
    // question of the result window.
    auto o = play_komplex("focus ART\ntype Kreu\nfocus ARTCODE\nclick PSHSUCHE\nclick PSHERGEBNIS\nsnap\n"
                          "click PSHLOESCHEN\nsnap\nquit\n",
                          {{"KORVAN_FILEANSWER", (data() / "DATEN" / "LRES.DBF").string()}, {"KORVAN_BOXANSWER", "1,6"}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_NE(o.boxes.find("Komplexe Suche\tErgebnisdatei wird gelöscht!\t52\n"), std::string::npos) << o.boxes;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    // The result file as the system names it.
    EXPECT_EQ(b[0][0], "window DLGSERGEBNIS \"Suchergebnis - " + (data() / "DATEN" / "LR____AV.DBF").string() + "\"")
        << o.snaps;
    EXPECT_TRUE(has_line(b[0], "PSHLOESCHEN \"Ergebnisdatei löschen\"")) << o.snaps;
    EXPECT_TRUE(has_line(b[0], "PSHABBRECHEN \"&Abbrechen\"")) << o.snaps;
    EXPECT_EQ(b[1][0], "window DLGKOMPLEX \"Komplexe Suche\"");
    EXPECT_TRUE(has_line(b[1], "PSHERGEBNIS \"Ergebnis anzeigen\" disabled")) << o.snaps;
    const auto daten = data() / "DATEN";
    // Deleting the result removes the AV table and its memo file only; the AD and LI tables of the
    // same set have to survive.
    EXPECT_FALSE(std::filesystem::exists(daten / "LR____AV.DBF"));
    EXPECT_FALSE(std::filesystem::exists(daten / "LR____AV.FPT"));
    EXPECT_TRUE(std::filesystem::exists(daten / "LR____AD.DBF"));
    EXPECT_TRUE(std::filesystem::exists(daten / "LR____LI.DBF"));
}

TEST_F(KomplexScript, CopyDialogGridShowsThePunktTabColumns) {
    // The captions of [PunktTab] in the demo's CABROWSE.TAB (cp1252), in their
    // order, as the run finds them (its end writes the table view's layout back).
    std::ifstream tab(data() / "CABROWSE.TAB", std::ios::binary);
    // The grid has a column M in front of those named in the layout file, so the expected list
    // starts with it.
    std::vector<std::string> want{"M"};
    bool in_section = false;
    for (std::string line; std::getline(tab, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Any section header sets the flag anew, so Caption lines of other sections are passed
        // over.
        if (!line.empty() && line[0] == '[') in_section = line == "[PunktTab]";
        if (!in_section || line.rfind("Caption=", 0) != 0) continue;
        std::string utf8;
        // Turns each byte from 80 hex upwards into two UTF-8 bytes, for example FC into C3 BC.
        // This holds where cp1252 and Latin-1 agree, from A0 upwards. The unsigned type matters:
        // as a negative char, such a byte would pass the test for ASCII.
        for (const unsigned char c : line.substr(8)) {
            if (c < 0x80) {
                utf8 += static_cast<char>(c);
            } else {
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        std::stringstream items(utf8);
        for (std::string caption; std::getline(items, caption, ',');) want.push_back(caption);
    }
    // If the file or its section were not found, the list would hold just M; stopping here shows
    // that before the program is started.
    ASSERT_GT(want.size(), 20u);
    auto o = play_komplex("click PSHKOPIE\nsnap\nclick PSHCANCEL\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    std::vector<std::string> shown;
    bool in_grid = false;
    // Collects the indented lines below the grid header, one per column. The marks line is
    // indented too, but it ends the list just as an unindented line does. A caption runs up to the
    // blank before the opening quote, so it may contain blanks itself.
    for (const std::string& line : b[0]) {
        if (line == "TBC1 grid recno 1") {
            in_grid = true;
        } else if (in_grid && line.rfind("  ", 0) == 0 && line.rfind("  marks ", 0) != 0) {
            shown.push_back(line.substr(2, line.find(" \"", 2) - 2));
        } else if (in_grid) {
            break;
        }
    }
    EXPECT_EQ(shown, want) << o.snaps;
}

TEST_F(KomplexScript, CopyDialogMarksWithSpaceAndDeletesTheMarkedRecords) {
    const auto table = data() / "DATEN" / "LBASISAV.DBF";
    const std::string before = kvtest::run(std::string("'") + KV_KVTOOL + "' dbf dump --deleted " +
                                           kvtest::shell_quote(table)).out;
    // Space toggles the mark and moves one row down. Three of them mark rows 1 to 3 and leave the
    // cursor on row 4, two Ups lead back to row 2, and the last Space unmarks it.
    auto o = play_komplex("click PSHKOPIE\nsnap\nkey Space\nkey Space\nkey Space\nkey Up\nkey Up\nkey Space\nsnap\n"
                          "click PSHLOESCHEN\nsnap\nclick PSHCANCEL\nquit\n",
                          {{"KORVAN_BOXANSWER", "6"}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "Löschen\tMarkierte Datensätze löschen ?\t292\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGDSKOPIE \"Ausgewählte Datensätze kopieren oder löschen\"");
    EXPECT_TRUE(has_line(b[0], "TBC1 grid recno 1")) << o.snaps;
    const std::string after = kvtest::run(std::string("'") + KV_KVTOOL + "' dbf dump --deleted " +
                                          kvtest::shell_quote(table)).out;
    // Rows 1 and 3 marked, row 2 marked and unmarked again: two records deleted.
    const auto deleted = [](const std::string& dump) {
        std::size_t n = 0;
        // Counts a star only if it directly follows the record number at the start of a line, so a
        // star inside a field value does not count. With a line starting at offset 100 and record
        // 12, the match must be at 102.
        for (std::size_t at = dump.find(" * "); at != std::string::npos; at = dump.find(" * ", at + 1))
            if (at > 0 && dump.rfind('\n', at) + 1 + std::to_string(std::stol(dump.substr(dump.rfind('\n', at) + 1))).size() == at)
                ++n;
        return n;
    };
    EXPECT_EQ(deleted(before), 0u) << before.substr(0, 400);
    EXPECT_EQ(deleted(after), 2u) << o.stderr_text;
}

namespace {

// recno -> the quoted value at field position pos (0-based; -1 the last) of a "dbf dump --deleted" listing,
// and the set of deleted record numbers.
struct Dump {
    std::map<long, std::string> value;
    std::set<long> deleted;
};
Dump read_dump(const std::string& text, int pos) {
    Dump d;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        const long recno = std::stol(line);
        // The flag counts only right behind the number: in record 7 it must be found at position
        // 1.
        if (line.find(" * ") == std::to_string(recno).size()) d.deleted.insert(recno);
        std::vector<std::string> fields;
        // Takes the quotes in pairs; moving on to the closing quote keeps it from opening the next
        // field.
        for (std::size_t at = line.find('"'); at != std::string::npos; at = line.find('"', at + 1)) {
            const std::size_t end = line.find('"', at + 1);
            if (end == std::string::npos) break;
            fields.push_back(line.substr(at + 1, end - at - 1));
            at = end;
        }
        if (fields.empty()) continue;
        // A position of 0 or more must be below the number of quoted fields, as it is not checked
        // here.
        d.value[recno] = pos < 0 ? fields.back() : fields[static_cast<std::size_t>(pos)];
    }
    return d;
}

} // namespace

TEST_F(KomplexScript, BirdRecordsGoWithTheirNestCards) {
    kvtest::run(std::string("'") + KV_KVTOOL + "' ini set " + kvtest::shell_quote(data() / "KORVAN.INI") +
                " Setup Artengruppe V");
    const auto finds = data() / "DATEN" / "VBASISAV.DBF", cards = data() / "DATEN" / "VBASISNK.DBF";
    const auto dump = [](const std::filesystem::path& p) {
        return kvtest::run(std::string("'") + KV_KVTOOL + "' dbf dump --deleted " + kvtest::shell_quote(p)).out;
    };
    const Dump finds_before = read_dump(dump(finds), -1);
    const Dump cards_before = read_dump(dump(cards), 0);
    auto o = play("menu DTAARTNEU\nfocus SLEDATNAME\ntype VBASISAV.DBF\nclick PSHOK\nmenu DLGKOMPLEX\nclick PSHKOPIE\n"
                  "key Space\nkey Space\nkey Space\nkey Up\nkey Up\nkey Space\nclick PSHLOESCHEN\nclick PSHCANCEL\nquit\n",
                  {{"KORVAN_BOXANSWER", "6"}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const Dump finds_after = read_dump(dump(finds), -1);
    const Dump cards_after = read_dump(dump(cards), 0);
    ASSERT_EQ(finds_after.deleted.size(), 2u) << o.boxes;
    std::set<std::string> gone_refs;
    // References come from the dump taken before the run. Converting to a number and back removes
    // padding, so both sets compare by value; zero means no card.
    for (long r : finds_after.deleted)
        if (std::stol(finds_before.value.at(r)) > 0) gone_refs.insert(std::to_string(std::stol(finds_before.value.at(r))));
    std::set<std::string> gone_cards;
    for (long r : cards_after.deleted) gone_cards.insert(std::to_string(std::stol(cards_before.value.at(r))));
    // Equality works both ways: a card left behind fails, and so does one deleted without its
    // find.
    EXPECT_EQ(gone_cards, gone_refs);
}

TEST_F(KomplexScript, CopyDialogCopiesTheMarkedRecordsIntoANewSet) {
    auto o = play_komplex("click PSHKOPIE\nkey Space\nkey Space\nsnap\nclick PSHKOPIEREN\nsnap\nclick PSHCANCEL\nquit\n",
                          {{"KORVAN_FILEANSWER", (data() / "DATEN" / "LKOPIE.DBF").string()}, {"KORVAN_BOXANSWER", "6"}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "Datensätze kopieren\tDatensatzmarkierungen aufheben?\t36\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    // The first two rows (records 1 and 2 of a fresh demo set).
    const std::string marks = line_starting(b[0], "  marks ");
    ASSERT_EQ(std::count(marks.begin(), marks.end(), ','), 1) << o.snaps;
    EXPECT_EQ(b[1][0], "window DLGDSKOPIE \"Ausgewählte Datensätze kopieren oder löschen\"");
    EXPECT_TRUE(has_line(b[1], "  marks none")) << o.snaps;
    // The copies hold the marked records field for field, in mark order.
    const auto records = [](const std::filesystem::path& p) {
        std::map<long, std::string> out;
        // Cutting at the first quote drops the record number, so a copy can equal its source under
        // another number.
        std::istringstream in(kvtest::run(std::string("'") + KV_KVTOOL + "' dbf dump " + kvtest::shell_quote(p)).out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
                out[std::stol(line)] = line.substr(line.find('"'));
        return out;
    };
    const auto copied = records(data() / "DATEN" / "LKOP__AV.DBF");
    const auto source = records(data() / "DATEN" / "LBASISAV.DBF");
    // The offset 8 skips the marks label with its blanks; in "  marks 1,2" the numbers read are 1
    // and 2.
    const long first = std::stol(marks.substr(8)), second = std::stol(marks.substr(marks.find(',') + 1));
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied.at(1), source.at(first));
    EXPECT_EQ(copied.at(2), source.at(second));
}

namespace {

// Runs the base setup first and then overrides its species group, so the order of the two settings
// matters. Its scripts start inside the copy dialog.
class BirdCopyScript : public KomplexScript {
protected:
    void SetUp() override {
        KomplexScript::SetUp();
        kvtest::run(std::string("'") + KV_KVTOOL + "' ini set " + kvtest::shell_quote(data() / "KORVAN.INI") +
                    " Setup Artengruppe V");
    }
    Outcome play_copy(const std::string& steps, const std::map<std::string, std::string>& env = {}) {
        return play("menu DTAARTNEU\nfocus SLEDATNAME\ntype VBASISAV.DBF\nclick PSHOK\nmenu DLGKOMPLEX\nclick PSHKOPIE\n" +
                        steps,
                    env);
    }
    std::string dump() const {
        return kvtest::run(std::string("'") + KV_KVTOOL + "' dbf dump --deleted " +
                           kvtest::shell_quote(data() / "DATEN" / "VBASISAV.DBF")).out;
    }
};

} // namespace

TEST_F(BirdCopyScript, NoToTheDeleteQuestionKeepsRecordsAndMarks) {
    const std::string before = kvtest::read_file(data() / "DATEN" / "VBASISAV.DBF");
    auto o = play_copy("key Space\nkey Space\nkey Space\nkey Up\nkey Up\nkey Space\nsnap\nclick PSHLOESCHEN\nsnap\n"
                       "click PSHCANCEL\nquit\n",
                       {{"KORVAN_BOXANSWER", "7"}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "Löschen\tMarkierte Datensätze löschen ?\t292\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    const std::string marks = line_starting(b[0], "  marks ");
    EXPECT_EQ(std::count(marks.begin(), marks.end(), ','), 1) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "  marks "), marks);
    // Compared as a plain condition, so a failure does not print the binary table.
    EXPECT_TRUE(kvtest::read_file(data() / "DATEN" / "VBASISAV.DBF") == before);
}

TEST_F(BirdCopyScript, ALockedRecordStaysMarkedAndTheOthersGo) {
    const std::string table = (data() / "DATEN" / "VBASISAV.DBF").string();
    QProcess holder;
    holder.start(KV_KVTOOL, {"dbf", "lock", QString::fromStdString(table), "2", "60"});
    ASSERT_TRUE(holder.waitForStarted(kvtest::kProcessWaitMs));
    ASSERT_TRUE(holder.waitForReadyRead(kvtest::kProcessWaitMs));
    // The program may start only once the helper has reported its lock; otherwise record 2 could
    // be deleted before it is held.
    ASSERT_EQ(holder.readAllStandardOutput().toStdString(), "locked 2\n");
    auto o = play_copy("key Space\nkey Space\nkey Space\nsnap\nclick PSHLOESCHEN\nsnap\nclick PSHCANCEL\nquit\n",
                       {{"KORVAN_BOXANSWER", "6"}});
    // The helper is ended before the assertions, since a failed ASSERT would leave the test at
    // once.
    holder.terminate();
    holder.waitForFinished(kvtest::kProcessWaitMs);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "  marks "), "  marks 1,2,3");
    EXPECT_EQ(line_starting(b[1], "  marks "), "  marks 2");
    EXPECT_EQ(o.boxes.substr(0, o.boxes.find('\n') + 1), "Löschen\tMarkierte Datensätze löschen ?\t292\n");
    EXPECT_NE(o.boxes.find("Löschen\t1 Datensätze konnten nicht gelöscht werden!\t48\n"), std::string::npos) << o.boxes;
    const Dump after = read_dump(dump(), 0);
    EXPECT_EQ(after.deleted, (std::set<long>{1, 3}));
}

TEST_F(KomplexScript, ABlankTypedInTheCopyGridMarksAndMovesOn) {
    // After the command and its separating blank, the second blank is the text typed. It must act
    // like the Space key: mark the row, then step down.
    auto o = play_komplex("click PSHKOPIE\ntype  \nsnap\ntype  \nsnap\ntype  \nsnap\nclick PSHCANCEL\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "TBC1 grid "), "TBC1 grid recno 2");
    EXPECT_EQ(line_starting(b[0], "  marks "), "  marks 1");
    EXPECT_EQ(line_starting(b[1], "TBC1 grid "), "TBC1 grid recno 3");
    EXPECT_EQ(line_starting(b[1], "  marks "), "  marks 1,2");
    EXPECT_EQ(line_starting(b[2], "  marks "), "  marks 1,2,3");
}
