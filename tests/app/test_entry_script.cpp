// The entry form in scripted runs of the real program: opening and closing
// a file set from the shell, and saving a new record.
#include <gtest/gtest.h>

#include <QProcess>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "platform/xbase/dbftable.h"
#include "scriptrun.h"
#include "support/waits.h"

namespace fs = std::filesystem;

namespace {

// Plays step scripts against a private copy of the demo data and compares what the run leaves
// behind: exit code, logged message boxes, window snaps, and the table and index files as kvtool
// reads them. A test copies the data, sets INI values before the program starts, joins opening()
// with its own steps and hands the text to play. The snaps are then cut into blocks, one for each
// "snap" step that ran, and lines are looked up by their first word. Files are read after play has
// returned its exit code, so they show the finished state.
class EntryScript : public ScriptRun {
protected:
    // A fresh copy of the demo data whose INI points at the copy.
    fs::path fresh_demo() {
        // The counter gives demo1, demo2 and so on, so a test that loops over cases starts each
        // one from untouched tables. googletest builds a new fixture object for each test, so the
        // count begins again at 1 in a new work_ directory.
        const fs::path copy = work_.path() / ("demo" + std::to_string(++copies_));
        kvtest::copy_demo_files(data(), copy);
        kvtool("ini set " + kvtest::shell_quote(copy / "KORVAN.INI") + " Setup DataDir " + kvtest::shell_quote(copy));
        return copy;
    }
    static std::string kvtool(const std::string& args) {
        // The exit code is dropped. A failed call therefore shows up later, as text that does not
        // match, and not at the call itself. Paths must come in already shell-quoted, because args
        // goes into the command line as it is.
        return kvtest::run(std::string("'") + KV_KVTOOL + "' " + args).out;
    }
    static std::vector<std::string> lines_of(const std::string& text) {
        return kvtest::text_lines(text);
    }
    // The names of a snap's menu line.
    static std::vector<std::string> menu_names(const std::vector<std::string>& block) {
        std::vector<std::string> names;
        // Position 4 is the blank after "menu", and each pass starts on the blank before a name.
        // For "menu PSHNEU GOTOP" the first pass finds the next blank at 11 and cuts 11 - 4 - 1 =
        // 6 characters, "PSHNEU"; the second finds no blank, takes the rest and sets at to the
        // line's end. A bare "menu", or no line at all, gives an empty list.
        std::string line = line_starting(block, "menu");
        std::size_t at = 4;
        while (at < line.size()) {
            const std::size_t next = line.find(' ', at + 1);
            names.push_back(line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
            at = next == std::string::npos ? line.size() : next;
        }
        return names;
    }
    static const std::vector<std::string>& edit_names() {
        // The fields the read-mode checks walk through. Their order here does not matter, since
        // each is looked up by name. Callers add a blank to the name, so that a short one such as
        // "ART" cannot match a line whose name merely begins with it.
        static const std::vector<std::string> e = {
            "SLEARTBEZ", "ANZAHL", "MAENNL",   "WEIBL",  "ADULT",    "IMMAT",     "ANZSPEZ",  "VERH",
            "DATUM",     "UHRZEIT", "BEOBACHT", "ORTSNAME", "ORTLOKAL", "KREIS", "HOEHE",    "SCHU_GEB",
            "BIOTOP",    "GK_R",    "GK_H",     "QUADR",  "TOLERANZ", "NACHWEIS",  "QUELLE",   "JAHRESBER",
            "IMPORT",    "KOMMENT", "ART",      "SLEWISS", "SLERL",   "SPERR",     "LIT"};
        return e;
    }
    static std::string opening(const char* file) {
        // This must come first in a script, since the steps after it work on the form it opens. It
        // ends with a line break, as the step strings do, so that pieces can simply be joined with
        // +.
        return std::string("menu DTAARTNEU\nfocus SLEDATNAME\ntype ") + file + "\nclick PSHOK\n";
    }
    // The steps after opening the demo's amphibian set in a fresh copy.
    Outcome play_amphibians(const std::string& steps) {
        // The copy's path is not handed back, so this helper suits tests that judge the snaps and
        // boxes alone. A test that has to read the tables or the index afterwards makes its own
        // copy and calls play itself.
        const fs::path home = fresh_demo();
        // The species group has to be in the INI before the program starts. The tests on the bird
        // set leave the value alone and use the group the demo data comes with.
        kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
        return play(opening("LBASISAV.DBF") + steps, {}, home);
    }
    kvtest::TempDir work_;
    int copies_ = 0;
};

// Follows one set through its whole life: the index build as the progress window logs it, the form
// just opened, the shell after closing, and finally the index files on disk. The two snaps are the
// open and the closed state, so b[0] and b[1] below depend on the order of the steps.
TEST_F(EntryScript, OpeningAndClosingABirdSet) {
    const fs::path home = fresh_demo();
    const fs::path feedback = work_.path() / "feedback.log";
    auto o = play(opening("VBASISAV.DBF") + "snap\nmenu PSHENDE\nsnap\nquit\n",
                  {{"KORVAN_FEEDBACKLOG", feedback.string()}}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;

    // The index build of the set: the find records' 13 orders in their order, then the others.
    const auto f = lines_of(kvtest::read_file(feedback));
    std::vector<std::string> melvos;
    // -1 means "not seen yet". A caption that never turns up stays at -1 and fails the EXPECT_GT
    // chain below, so the order check also proves that the lines are there.
    long first_melvos = -1, nest = -1, adr = -1, lit = -1;
    for (long i = 0; i < static_cast<long>(f.size()); ++i) {
        if (f[i].rfind("text\tDatei KorVan Daten, Index ", 0) == 0) {
            if (first_melvos < 0) first_melvos = i;
            // The prefix tested above is 31 characters long: 5 for "text" and its tab, 20 for
            // "Datei KorVan Daten, " and 6 for "Index ". What remains is the bare order name, such
            // as "Datum".
            melvos.push_back(f[i].substr(31));
        }
        // The start-up builds the master lists under the same captions: only the set's lines count.
        if (first_melvos < 0) continue;
        // The "< 0" test keeps the first line of each kind. The later lines for the other orders
        // of the same table do not move the position.
        if (nest < 0 && f[i].rfind("text\tDatei Nestkarten Daten, Index ", 0) == 0) nest = i;
        if (adr < 0 && f[i].rfind("text\tDatei AdressDbf, Index ", 0) == 0) adr = i;
        if (lit < 0 && f[i].rfind("text\tDatei Literatur, Index ", 0) == 0) lit = i;
    }
    // An ASSERT and not an EXPECT, because the lines below index up to melvos[12] and use
    // first_melvos as a position in the log.
    ASSERT_EQ(melvos.size(), 13u) << kvtest::read_file(feedback);
    EXPECT_EQ(melvos[0], "ohne Index");
    EXPECT_EQ(melvos[1], "Datum");
    EXPECT_EQ(melvos[2], "Art");
    EXPECT_EQ(melvos[12], "Ortsname2");
    EXPECT_GT(nest, first_melvos);
    EXPECT_GT(adr, nest);
    EXPECT_GT(lit, adr);
    long captions_after = 0;
    for (long i = first_melvos; i < static_cast<long>(f.size()); ++i)
        captions_after += f[i] == "caption\tErzeuge fehlende Indexe...";
    EXPECT_GE(captions_after, 1);
    // The caption must be the line directly before the first order line: the window is titled
    // before it names any order. The count above accepts further captions later in the build.
    EXPECT_EQ(f[first_melvos - 1], "caption\tErzeuge fehlende Indexe...");
    for (const char* cdx : {"VBASISAV.CDX", "VBASISNK.CDX", "VBASISAD.CDX", "VBASISLI.CDX"})
        EXPECT_TRUE(fs::exists(home / "INDEX" / cdx)) << cdx;

    // Open: read mode on the first record in date order.
    const auto& open = b[0];
    EXPECT_EQ(open[0].rfind("window DTAARTNEU", 0), 0u) << open[0];
    // The text begins after 60 blanks and the comparison takes in the whole line, so a change in
    // padding fails here just as a wrong file or index name does.
    EXPECT_EQ(line_starting(open, "status "), "status \"" + std::string(60, ' ') + "Datei: VBASISAV.DBF     Index: Datum\"");
    // Position 2 of 12, though the log above shows 13 orders being built. The two numbers count
    // different things and need not be made equal.
    EXPECT_EQ(line_starting(open, "order "), "order \"Datum\" 2/12");
    for (const std::string& e : edit_names()) {
        const std::string l = line_starting(open, e + " ");
        EXPECT_NE(l.find(" readonly"), std::string::npos) << l;
    }
    // The expected record number is read from the index itself, by walking its DATUM tag, and not
    // written down as a constant. The test therefore still holds when the demo finds change.
    const std::string walk = kvtool("cdx walk " + kvtest::shell_quote(home / "DATEN" / "VBASISAV.DBF") + " " +
                                    kvtest::shell_quote(home / "INDEX" / "VBASISAV.CDX") + " DATUM");
    const std::string first = walk.substr(0, walk.find_first_of(" \n"));
    std::string number = first;
    // The form shows the number right-aligned in ten places: "7" becomes nine blanks and "7". The
    // sum 10 - size is unsigned, so the number must not be longer than ten characters.
    number.insert(0, 10 - first.size(), ' ');
    EXPECT_EQ(line_starting(open, "SATZNUM "), "SATZNUM \"" + number + "\"");
    const std::vector<std::string> want = {"KARTENSATZ1", "QUERYBEENDEN", "PSHNEU", "PSHAENDERN", "PSHLOESCHEN",
                                           "SKIPPREVIOUS", "SKIPNEXT", "GOTOP", "GOBOTTOM", "DIALOGESUCHEN",
                                           "DLGKOMPLEX", "DATENSATZDRUCK", "PSHENDE", "VIEWTABLE", "HILFEINDEX",
                                           "HILFEINHALT", "INFOUEBER"};
    auto got = menu_names(open);
    // Both lists are sorted because the order of the commands is not under test. The comparison
    // still demands exactly this set: an extra, missing or doubled command fails it.
    std::sort(got.begin(), got.end());
    auto sorted = want;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(got, sorted) << line_starting(open, "menu");

    // Closed: the status blanked, the file commands back, the record commands gone.
    const auto& closed = b[1];
    // A closed set leaves a status line of 120 blanks, not an empty one.
    EXPECT_EQ(line_starting(closed, "status "), "status \"" + std::string(120, ' ') + "\"");
    const auto names = menu_names(closed);
    // Unlike the exact comparison for the open form, this looks for certain names only, so the
    // shell may offer further commands without breaking the test.
    for (const char* n : {"NEUDATEI", "DTAARTNEU", "ARTGRUWAHL", "FELDAUSWAHL", "DTAADRESSE", "DTALITERATUR"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    for (const char* n : {"PSHNEU", "PSHAENDERN", "PSHSPEICHERN", "PSHLOESCHEN", "SKIPPREVIOUS", "GOTOP",
                          "DIALOGESUCHEN", "PSHENDE", "VIEWFORM", "VIEWTABLE"})
        EXPECT_EQ(std::find(names.begin(), names.end(), n), names.end()) << n;
    // A set inside DATEN keeps its index.
    EXPECT_TRUE(fs::exists(home / "INDEX" / "VBASISAV.CDX"));

    // Every index file the program built, at its start and for the set, passes the check with its table.
    const auto upper = [](std::string s) {
        // toupper is undefined for negative values, and a char above 127, as in an umlaut, may be
        // negative. Hence the cast through unsigned char.
        for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    int checked = 0;
    for (const auto& e : fs::recursive_directory_iterator(home)) {
        if (upper(e.path().extension().string()) != ".CDX") continue;
        SCOPED_TRACE(e.path().string());
        // Its table: the same name in any case, beside it, in DATEN or in the data directory.
        fs::path table;
        // For INDEX/VBASISAV.CDX the folders are INDEX, then DATEN beside it, then the data
        // directory. The table.empty() test keeps the first match, so a table found earlier wins
        // over one of the same name in a later folder.
        for (const fs::path& folder : {e.path().parent_path(), e.path().parent_path().parent_path() / "DATEN",
                                       e.path().parent_path().parent_path()})
            for (const auto& f : fs::directory_iterator(folder))
                if (table.empty() && upper(f.path().filename().string()) == upper(e.path().stem().string()) + ".DBF")
                    table = f.path();
        // An index file with no table fails the test at once, under the path named by
        // SCOPED_TRACE, before kvtool is given an empty path.
        ASSERT_FALSE(table.empty());
        EXPECT_EQ(kvtool("cdx check " + kvtest::shell_quote(table) + " " + kvtest::shell_quote(e.path())), "ok\n");
        ++checked;
    }
    // The set alone brings four index files, those of the finds, nest cards, addresses and
    // literature. The lower bound keeps the loop from passing because it found nothing to check.
    EXPECT_GE(checked, 4);
}

// A find-record index whose first order (and another) holds a key that
// cannot be compiled is damaged: opening the set builds it anew under the
// progress window and the form opens in date order, where the program used
// to end with its error dialog.
TEST_F(EntryScript, AnIndexWithKeysThatDoNotCompileIsBuiltAnewWhenTheSetOpens) {
    const fs::path home = fresh_demo();
    const fs::path cdx = home / "INDEX" / "VBASISAV.CDX";
    // The first run builds a good index and serves as the yardstick: its snap and its tag list are
    // compared with those of the second run.
    auto built = play(opening("VBASISAV.DBF") + "snap\nquit\n", {}, home);
    ASSERT_EQ(built.exit_code, 0) << built.snaps << built.stderr_text;
    const std::string tags = kvtool("cdx tags " + kvtest::shell_quote(cdx));
    std::string bytes = kvtest::read_file(cdx);
    // Each replacement is as long as the text it replaces, 7 characters for "RECNO()" and 12 for
    // "BIOTOP + ART". Nothing in the file moves, so the damage is confined to the key expressions
    // and does not reach the file's structure. Only the first occurrence is changed.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"RECNO()", "RECNX()"}, {"BIOTOP + ART", "BIOTOP +(ART"}}) {
        const auto at = bytes.find(from);
        // Without this check a text that is not in the file would make replace throw, and the
        // message would not say which expression was missing.
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
    }
    kvtest::write_file(cdx, bytes);

    const fs::path feedback = work_.path() / "rebuild.log";
    auto o = play(opening("VBASISAV.DBF") + "snap\nquit\n", {{"KORVAN_FEEDBACKLOG", feedback.string()}}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.boxes << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    const std::string log = kvtest::read_file(feedback);
    EXPECT_NE(log.find("caption\tErzeuge fehlende Indexe..."), std::string::npos) << log;
    // "ohne Index" is the first order of the build, so this line shows that the find records'
    // index was started from the beginning and not merely completed.
    EXPECT_NE(log.find("text\tDatei KorVan Daten, Index ohne Index"), std::string::npos) << log;
    // The same tag list as before the damage means the rebuilt file has its full set of orders
    // again. Neither damaged expression would pass for the original one.
    EXPECT_EQ(kvtool("cdx tags " + kvtest::shell_quote(cdx)), tags);
    const auto before = blocks(built.snaps), after = blocks(o.snaps);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u) << o.snaps;
    EXPECT_EQ(line_starting(after[0], "order "), line_starting(before[0], "order "));
    EXPECT_EQ(line_starting(after[0], "SATZNUM "), line_starting(before[0], "SATZNUM "));
}

// Saving a new record must append exactly one row and bring the form back to read mode. The first
// half is checked in the table file, the second in the snap taken after "click PSHSPEICHERN".
TEST_F(EntryScript, NewRecordSavedFromTheForm) {
    const fs::path home = fresh_demo();
    kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
    auto o = play(opening("LBASISAV.DBF") +
                      "click PSHNEU\nfocus SLEARTBEZ\ntype Erdk\nfocus ANZAHL left\ntype 12\nfocus ORTSNAME\ntype Kiel\nclick PSHSPEICHERN\nsnap\nquit\n",
                  {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    const auto dump = lines_of(kvtool("dbf dump " + kvtest::shell_quote(home / "DATEN" / "LBASISAV.DBF")));
    // The demo table has 30 finds, so the new one is record 31 and sits at index 30 of the dump.
    // The ASSERT protects that index.
    ASSERT_EQ(dump.size(), 31u);
    EXPECT_EQ(dump[30].rfind("31 ", 0), 0u) << dump[30];
    EXPECT_NE(dump[30].find(" \"12\" "), std::string::npos) << dump[30];
    // The field is 35 characters wide: "Kiel" and 31 blanks. The closing quote in the pattern
    // proves that nothing else was stored behind the name.
    EXPECT_NE(dump[30].find("\"Kiel" + std::string(31, ' ') + "\""), std::string::npos) << dump[30];
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    // The label tells the mode. This button reads "&Ändern" in read mode and "&Abbrechen" while a
    // record is being edited, which is how other tests here recognise edit mode.
    EXPECT_TRUE(has_line(b[0], "PSHAENDERN \"&\xC3\x84ndern\"")) << o.snaps;
    EXPECT_NE(line_starting(b[0], "PSHSPEICHERN ").find(" disabled"), std::string::npos);
    for (const std::string& e : edit_names())
        EXPECT_NE(line_starting(b[0], e + " ").find(" readonly"), std::string::npos) << e;
    const auto names = menu_names(b[0]);
    EXPECT_NE(std::find(names.begin(), names.end(), "PSHNEU"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "PSHSPEICHERN"), names.end());
}

TEST_F(EntryScript, FocusNeverRestsOnAReadOnlyField) {
    // Opened, saved after a change, a change abandoned: read mode each time,
    // every field read-only, the focus on "&Neu"; editing starts in the species name.
    auto o = play_amphibians("snap\nclick PSHAENDERN\nsnap\nfocus ANZAHL\ntype 5\nclick PSHSPEICHERN\nsnap\n"
                             "click PSHAENDERN\nfocus ANZAHL\ntype 7\nmenu PSHAENDERN\nsnap\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    // One entry per snap: just opened, in the change, saved, abandoned. Only the second is in edit
    // mode, and so it is the only one with the focus in a field.
    const char* const focus[] = {"focus PSHNEU", "focus SLEARTBEZ", "focus PSHNEU", "focus PSHNEU"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(line_starting(b[i], "focus "), focus[i]) << i;
    EXPECT_EQ(line_starting(b[1], "SLEARTBEZ ").find(" readonly"), std::string::npos);
    EXPECT_EQ(line_starting(b[2], "ANZAHL "), "ANZAHL \"5\" readonly");
    // The second change typed 7, and "menu PSHAENDERN" abandoned it. The field must show the 5
    // saved before, so both the discarding and the return to read-only are tested by this one
    // line.
    EXPECT_EQ(line_starting(b[3], "ANZAHL "), "ANZAHL \"5\" readonly");
}

// "combo 3" picks an order, and GOTOP then has to go to the first record of that order, not of the
// date order the set was opened in. The expected record comes from a walk of the ART tag.
TEST_F(EntryScript, OrderBoxMovesTheFormInTheChosenOrder) {
    const fs::path home = fresh_demo();
    kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
    auto o = play(opening("LBASISAV.DBF") + "combo 3\nmenu GOTOP\nsnap\nquit\n", {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "order "), "order \"Art\" 3/12");
    const std::string walk = kvtool("cdx walk " + kvtest::shell_quote(home / "DATEN" / "LBASISAV.DBF") + " " +
                                    kvtest::shell_quote(home / "INDEX" / "LBASISAV.CDX") + " ART");
    std::string first = walk.substr(0, walk.find_first_of(" \n"));
    first.insert(0, 10 - first.size(), ' ');
    EXPECT_EQ(line_starting(b[0], "SATZNUM "), "SATZNUM \"" + first + "\"");
    const std::string status = line_starting(b[0], "status ");
    // The last 13 characters are "Index: Datum" and the closing quote. The status text still names
    // the order at opening, although the order box already shows "Art".
    EXPECT_EQ(status.substr(status.size() - 13), "Index: Datum\"") << status;
}

TEST_F(EntryScript, NestCardOfANewBirdRecord) {
    // The shared part ends back on the form with a new bird find and a filled nest card, neither
    // of them saved. The "saved" and "abandoned" blocks go on from this same point with opposite
    // endings.
    const std::string steps = opening("VBASISAV.DBF") +
                              "click PSHNEU\nfocus SLEARTBEZ\ntype Seea\nclick PSHBRUTVOGEL\nsnap\nfocus HORSTNR\ntype P-099\nclick PSHZURUECK\n";
    {
        SCOPED_TRACE("saved");
        const fs::path home = fresh_demo();
        // The card shown again before saving.
        auto o = play(steps + "click PSHBRUTVOGEL\nsnap\nclick PSHZURUECK\nclick PSHSPEICHERN\nsnap\nmenu PSHENDE\nsnap\nquit\n",
                      {}, home);
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        EXPECT_EQ(o.boxes, "");
        auto b = blocks(o.snaps);
        // The four snaps are the card when first shown, the card shown again before saving, the
        // form after saving, and the shell after the set is closed.
        ASSERT_EQ(b.size(), 4u) << o.snaps;
        // A new card has no number until it is saved: the next one is drawn then.
        EXPECT_EQ(b[0][0].rfind("window DTANEST", 0), 0u) << b[0][0];
        EXPECT_TRUE(has_line(b[0], "TXTREFNR \"\"")) << o.snaps;
        EXPECT_EQ(b[1][0].rfind("window DTANEST", 0), 0u) << b[1][0];
        EXPECT_TRUE(has_line(b[1], "TXTREFNR \"\"")) << o.snaps;
        // After "PSHZURUECK" the card still exists as a hidden window beside the form. The next
        // line shows that closing the form takes it away.
        EXPECT_EQ(line_starting(b[2], "children"), "children DTAARTNEU DTAARTBROWSE (hidden) DTANEST (hidden)");
        EXPECT_EQ(line_starting(b[3], "children"), "children");
        const auto cards = lines_of(kvtool("dbf dump " + kvtest::shell_quote(home / "DATEN" / "VBASISNK.DBF")));
        ASSERT_FALSE(cards.empty());
        // Record 11, card number 11 and the typed HORSTNR. The demo has ten cards, so the number
        // drawn on saving is the next one.
        EXPECT_EQ(cards.back().rfind("11   \"11\" \"P-099\"", 0), 0u) << cards.back();
        const auto finds = lines_of(kvtool("dbf dump " + kvtest::shell_quote(home / "DATEN" / "VBASISAV.DBF")));
        ASSERT_FALSE(finds.empty());
        // The last five characters of the row are a blank and "11" in quotes. The find's last
        // field holds the number of its card, and this shows that saving wrote the link along with
        // the card.
        EXPECT_EQ(finds.back().substr(finds.back().size() - 5), " \"11\"") << finds.back();
    }
    {
        SCOPED_TRACE("saved while shown");
        const fs::path home = fresh_demo();
        // "target" names the window the following steps go to. It lets the form be saved while the
        // card is still on the screen, and lets the card be snapped afterwards without going back
        // to it first.
        auto o = play(opening("VBASISAV.DBF") +
                          "click PSHNEU\nfocus SLEARTBEZ\ntype Seea\nclick PSHBRUTVOGEL\nfocus HORSTNR\ntype P-099\n"
                          "target DTAARTNEU\nclick PSHSPEICHERN\ntarget DTANEST\nsnap\ntarget -\n"
                          "target DTAARTNEU\nclick PSHBRUTVOGEL\ntarget DTANEST\nsnap\ntarget -\nquit\n",
                      {}, home);
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), 2u) << o.snaps;
        // Saved, the card has its number, and shows it from then on.
        EXPECT_EQ(line_starting(b[0], "TXTREFNR ").rfind("TXTREFNR \"        11\"", 0), 0u) << o.snaps;
        // The number is right-aligned in ten places, eight blanks and "11". Only the start of the
        // line is compared, so whatever the snap writes after the value does not matter here.
        EXPECT_EQ(line_starting(b[1], "TXTREFNR ").rfind("TXTREFNR \"        11\"", 0), 0u) << o.snaps;
    }
    {
        SCOPED_TRACE("abandoned");
        const fs::path home = fresh_demo();
        // Both tables are kept as raw bytes from before the run. Comparing bytes also catches a
        // record that was appended and then deleted, or a header that was rewritten, which a dump
        // of the rows might not show.
        const std::string nk = kvtest::read_file(home / "DATEN" / "VBASISNK.DBF");
        const std::string av = kvtest::read_file(home / "DATEN" / "VBASISAV.DBF");
        auto o = play(steps + "click PSHAENDERN\nquit\n", {}, home);
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        EXPECT_EQ(kvtest::read_file(home / "DATEN" / "VBASISNK.DBF"), nk);
        EXPECT_EQ(kvtest::read_file(home / "DATEN" / "VBASISAV.DBF"), av);
    }
}

// The card's close box while the form is open takes the card back to the
// form, as "Zurück" does: the card is kept, hidden, and ends with the form.
TEST_F(EntryScript, NestCardGoesBackOnACloseRequestWhileTheFormIsOpen) {
    const fs::path home = fresh_demo();
    // "close" goes to the card, and the snap must then show the form. "click PSHAENDERN" abandons
    // the new record before PSHENDE, so that the set is closed with nothing pending.
    auto o = play(opening("VBASISAV.DBF") +
                      "click PSHNEU\nfocus SLEARTBEZ\ntype Seea\nclick PSHBRUTVOGEL\nclose\nsnap\nclick PSHAENDERN\n"
                      "menu PSHENDE\nsnap\nquit\n",
                  {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window DTAARTNEU", 0), 0u) << b[0][0];
    EXPECT_EQ(line_starting(b[0], "children"), "children DTAARTNEU DTAARTBROWSE (hidden) DTANEST (hidden)") << o.snaps;
    EXPECT_EQ(line_starting(b[1], "children"), "children");
}

TEST_F(EntryScript, ChangeRefusedWhileAnotherProgramHoldsTheRecord) {
    const fs::path home = fresh_demo();
    kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
    // A first run builds the set's index; then the first record in date order is held by kvtool.
    auto o1 = play(opening("LBASISAV.DBF") + "quit\n", {}, home);
    ASSERT_EQ(o1.exit_code, 0) << o1.stderr_text;
    const std::string walk = kvtool("cdx walk " + kvtest::shell_quote(home / "DATEN" / "LBASISAV.DBF") + " " +
                                    kvtest::shell_quote(home / "INDEX" / "LBASISAV.CDX") + " DATUM");
    const std::string first = walk.substr(0, walk.find_first_of(" \n"));
    QProcess holder;
    holder.start(KV_KVTOOL, {"dbf", "lock", QString::fromStdString((home / "DATEN" / "LBASISAV.DBF").string()),
                             QString::fromStdString(first)});
    ASSERT_TRUE(holder.waitForStarted(kvtest::kProcessWaitMs));
    // The holder's first output is taken as the sign that the record is locked. Starting KORVAN
    // without this wait could let it reach the record first, and the refusal would not happen.
    ASSERT_TRUE(holder.waitForReadyRead(kvtest::kProcessWaitMs));
    auto o = play(opening("LBASISAV.DBF") + "click PSHAENDERN\nsnap\nquit\n", {{"KORVAN_BOXANSWER", "2"}}, home);
    // The holder is ended only after play has returned, so the record stays locked for the whole
    // run.
    holder.terminate();
    holder.waitForFinished(kvtest::kProcessWaitMs);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    // Exactly one box: the answer "2" declines another try. The form must then be in read mode
    // with its fields read-only, as the checks below demand.
    EXPECT_EQ(o.boxes, "Satzsperre\tSatzsperre fehlgeschlagen. Neuer Versuch ?\t293\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_TRUE(has_line(b[0], "PSHAENDERN \"&\xC3\x84ndern\"")) << o.snaps;
    EXPECT_NE(line_starting(b[0], "ANZAHL ").find(" readonly"), std::string::npos);
}

TEST_F(EntryScript, CoordinateCommandWritesThePickedPointIntoTheNewRecord) {
    // The first pick goes to the overview and brings up the sheet for that point; the second pick
    // is the one that is stored. The script ends with "halt" because the new record is still
    // pending, and "quit" would bring the save question.
    auto o = play_amphibians("click PSHNEU\nfocus SLEARTBEZ\ntype Erdk\nclick PSHKARTEN\nsnap\npick 3572351 6025489\nsnap\n"
                             "pick 3572351.6 6025489.2\nclick PSHSCHLIESSEN\nsnap\nhalt\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    // Edit mode: the capture map, waiting on the overview.
    EXPECT_EQ(b[0][0], "window DLGDBCAD \"Koordinatenerfassung\"") << o.snaps;
    EXPECT_FALSE(line_starting(b[0], "DBCAD \"00ueber.BMP\"").empty()) << o.snaps;
    // The sheet of the picked point before the store.
    EXPECT_FALSE(line_starting(b[1], "DBCAD \"1626.BMP\"").empty()) << o.snaps;
    // "Koord. speichern": hidden, the point and its grid square in the new record, the form has the focus.
    const auto& saved = b[2];
    EXPECT_EQ(saved[0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(saved, "children"), "children DTAARTNEU DTAARTBROWSE (hidden) DLGDBCAD (hidden)");
    EXPECT_EQ(line_starting(saved, "focus "), "focus PSHKARTEN");
    std::string qua = kvtool("qua 3572351 6025489");
    std::erase(qua, '"');
    // The stored pick was 3572351.6 and the form must show 3572351. The fraction is cut off;
    // rounding would give 3572352 and fail.
    EXPECT_EQ(line_starting(saved, "GK_R "), "GK_R \"3572351\"") << o.snaps;
    EXPECT_EQ(line_starting(saved, "GK_H "), "GK_H \"6025489\"");
    // The expected grid square is worked out by kvtool from the same point, its quotes removed,
    // and only the first seven characters are compared with the field.
    EXPECT_EQ(line_starting(saved, "QUADR "), "QUADR \"" + qua.substr(0, 7) + "\"") << qua;
}

TEST_F(EntryScript, CoordinateCommandInReadModeShowsTheRecordsPoint) {
    auto o = play_amphibians("snap\nclick PSHKARTEN\nsnap\nclick PSHSCHLIESSEN\nsnap\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_EQ(b[1][0].rfind("window DLGDBCANZ ", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "children"), "children DTAARTNEU DTAARTBROWSE (hidden) DLGDBCANZ");
    // The display map shows the form's record: its point, and the sheet of its grid square.
    auto value = [](const std::string& line) {
        // If there is no quote, a is npos, a + 1 wraps to 0 and the second search finds nothing
        // either. The result is then an empty string, the same as for a value that is really
        // empty.
        const auto a = line.find('"'), z = line.find('"', a + 1);
        return a == std::string::npos || z == std::string::npos ? std::string() : line.substr(a + 1, z - a - 1);
    };
    const std::string gk_r = value(line_starting(b[0], "GK_R ")), gk_h = value(line_starting(b[0], "GK_H "));
    // Guards the comparisons below: if the form had no coordinate, two empty values would agree
    // and the test would prove nothing.
    ASSERT_FALSE(gk_r.empty()) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "SLEGK_R "), "SLEGK_R \"" + gk_r + "\" readonly");
    EXPECT_EQ(line_starting(b[1], "SLEGK_H "), "SLEGK_H \"" + gk_h + "\" readonly");
    // The first four characters of the grid square are the number of the map sheet, so the sheet
    // shown must match them.
    EXPECT_EQ(value(line_starting(b[1], "SLEKARTENNR ")), value(line_starting(b[0], "QUADR ")).substr(0, 4));
    // "Schliessen" ends it.
    EXPECT_EQ(line_starting(b[2], "children"), "children DTAARTNEU DTAARTBROWSE (hidden)");
}

TEST_F(EntryScript, CancelledPointPickLeavesTheRecordsCoordinates) {
    // The same two picks as when a point is stored, except that the second carries "right", which
    // cancels it. Closing the map afterwards must not write the point either.
    auto o = play_amphibians("click PSHAENDERN\nsnap\nclick PSHKARTEN\npick 3572351 6025489\n"
                             "pick 3572351.6 6025489.2 right\nclick PSHSCHLIESSEN\nsnap\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[1][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    for (const char* f : {"GK_R ", "GK_H ", "QUADR "}) {
        // The emptiness check comes first because two missing lines would compare as equal.
        EXPECT_FALSE(line_starting(b[0], f).empty()) << f;
        EXPECT_EQ(line_starting(b[1], f), line_starting(b[0], f));
    }
}

// ---- closing with a change or a new record pending

const std::string kSaveQuestion = "Speichern\t\xC3\x84nderungen speichern?\t35\n";
// Both constants are whole log entries: title, text and a number, separated by tabs and closed by
// a line break. Entries can therefore be added in the order the boxes appear, the end question
// before the save question.
const std::string kEndQuestion = "KORVAN - Wirbeltiere Version 2.1\tProgramm wirklich beenden\t292\n";

// A change begun with "&Ändern": one field left (and so written), the next one being typed.
const char* const kChange = "click PSHAENDERN\nfocus ORTSNAME\ntype Kiel\nfocus ANZAHL\ntype 99\n";
// A new record: the species chosen, the number being typed.
const char* const kNewRecord = "click PSHNEU\nfocus SLEARTBEZ\ntype Erdk\nfocus ANZAHL\ntype 12\n";

TEST_F(EntryScript, EscapeOnANewRecordAsksAndNeinLeavesNoRecord) {
    const fs::path home = fresh_demo();
    kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
    const fs::path finds = home / "DATEN" / "LBASISAV.DBF";
    const std::string before = kvtest::read_file(finds);
    // The answer "7" is Nein. The form must be gone from the shell's children, and the table must
    // have the same bytes as before, so no empty record is left behind by the started entry.
    auto o = play(opening("LBASISAV.DBF") + kNewRecord + "key Esc\nsnap\nquit\n", {{"KORVAN_BOXANSWER", "7"}}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, kSaveQuestion);
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "children"), "children") << o.snaps;
    EXPECT_TRUE(kvtest::read_file(finds) == before);
}

// Every way of closing the form during "&Ändern", with each answer to the save
// question: Ja saves both fields (the one left and the one being typed), Nein
// leaves no field of the change written, Abbrechen keeps the form in the change.
TEST_F(EntryScript, ClosingTheFormDuringAChangeAsksWhetherToSaveIt) {
    // ends_program marks the way that first asks whether to end the program. It adds one answer
    // and one log entry, and it decides whether any snap can follow.
    struct Way {
        const char* what;
        const char* step;
        bool ends_program;
    };
    struct Answer {
        const char* what;
        const char* reply;
    };
    const Way ways[] = {{"Escape", "key Esc\n", false},
                        {"the close box", "close\n", false},
                        {"program end", "menu QUERYBEENDEN\n", true}};
    // These are the replies as KORVAN_BOXANSWER takes them: 6 for Ja, 7 for Nein, 2 for Abbrechen.
    // Several are given as a list with commas and used up box by box.
    const Answer answers[] = {{"Ja", "6"}, {"Nein", "7"}, {"Abbrechen", "2"}};
    for (const Way& w : ways) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(w.what) + ", " + a.what);
            const fs::path home = fresh_demo();
            kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
            const fs::path finds = home / "DATEN" / "LBASISAV.DBF";
            const std::string bytes = kvtest::read_file(finds);
            const auto before = lines_of(kvtool("dbf dump " + kvtest::shell_quote(finds)));
            // With Abbrechen the form is still in the change when the snap is taken. The extra
            // "click PSHAENDERN" then abandons it, so that the final "quit" finds nothing pending
            // and raises no further question.
            const bool kept = std::string(a.what) == "Abbrechen", saved = std::string(a.what) == "Ja";
            // "Programm wirklich beenden" is answered Ja first; Abbrechen is followed by the form's own "&Abbrechen".
            auto o = play(opening("LBASISAV.DBF") + kChange + w.step + "snap\n" + (kept ? "click PSHAENDERN\n" : "") + "quit\n",
                          {{"KORVAN_BOXANSWER", std::string(w.ends_program ? "6," : "") + a.reply}}, home);
            ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
            // For program end with Nein the answers are "6,7" and the log holds both questions.
            // For Escape and the close box it is "7" alone, and the save question alone.
            EXPECT_EQ(o.boxes, (w.ends_program ? kEndQuestion : std::string()) + kSaveQuestion);
            auto b = blocks(o.snaps);
            // The program has already ended at the menu step, so "snap" is never reached. In the
            // other cases one snap must exist and show either the form still in the change or a
            // shell without children.
            if (w.ends_program && !kept) {
                EXPECT_TRUE(b.empty()) << o.snaps;
            } else {
                ASSERT_EQ(b.size(), 1u) << o.snaps;
                if (kept) {
                    EXPECT_EQ(b[0][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
                    EXPECT_TRUE(has_line(b[0], "PSHAENDERN \"&Abbrechen\"")) << o.snaps;
                } else {
                    EXPECT_EQ(line_starting(b[0], "children"), "children") << o.snaps;
                }
            }
            if (!saved) {
                // Not a byte of the record changes (its blank counts stay blank).
                EXPECT_TRUE(kvtest::read_file(finds) == bytes);
                continue;
            }
            const auto after = lines_of(kvtool("dbf dump " + kvtest::shell_quote(finds)));
            // The same number of rows shows that the change added no record, and it makes the
            // index into before valid in the loop below.
            ASSERT_EQ(after.size(), before.size());
            std::vector<std::string> changed;
            for (std::size_t i = 0; i < after.size(); ++i)
                if (after[i] != before[i]) changed.push_back(after[i]);
            // Exactly one row may differ. The test does not fix which record that is, only that
            // both typed values ended up in the same one.
            ASSERT_EQ(changed.size(), 1u);
            EXPECT_NE(changed[0].find(" \"99\" "), std::string::npos) << changed[0];
            EXPECT_NE(changed[0].find("\"Kiel" + std::string(31, ' ') + "\""), std::string::npos) << changed[0];
        }
    }
}

TEST_F(EntryScript, AbbrechenAndAFailedCheckKeepTheFormOpen) {
    const fs::path home = fresh_demo();
    kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
    const fs::path finds = home / "DATEN" / "LBASISAV.DBF";
    const std::string before = kvtest::read_file(finds);
    // Abbrechen, then Ja with an impossible date in the field being typed: the form stays in edit mode.
    auto o = play(opening("LBASISAV.DBF") + kNewRecord + "close\nsnap\nfocus DATUM\ntype 32.13.1999\nclose\nsnap\n" +
                      "click PSHAENDERN\nquit\n",
                  {{"KORVAN_BOXANSWER", "2,6"}}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    // Two save questions and nothing else: the refused date brings up no message box in the log.
    EXPECT_EQ(o.boxes, kSaveQuestion + kSaveQuestion);
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    for (const auto& block : b) {
        EXPECT_EQ(block[0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
        EXPECT_TRUE(has_line(block, "PSHAENDERN \"&Abbrechen\"")) << o.snaps;
    }
    // The focus must still be on the field whose value was refused, so that the user can correct
    // it at once.
    EXPECT_TRUE(has_line(b[1], "focus DATUM")) << o.snaps;
    EXPECT_TRUE(kvtest::read_file(finds) == before);
}

TEST_F(EntryScript, EndingTheProgramAsksForThePendingChange) {
    // records is the expected number of rows, 31 only when the new find is saved. snaps is 1 only
    // when the program goes on, because the steps after "menu QUERYBEENDEN" do not run once it has
    // ended.
    struct Case {
        const char* what;
        const char* answers;
        std::size_t records;
        int snaps;
    };
    // Programm beenden: Ja; then the save question: Nein, Ja, or Abbrechen (the program goes on).
    const Case cases[] = {{"Nein", "6,7", 30, 0}, {"Ja", "6,6", 31, 0}, {"Abbrechen", "6,2", 30, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path home = fresh_demo();
        kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
        const fs::path finds = home / "DATEN" / "LBASISAV.DBF";
        auto o = play(opening("LBASISAV.DBF") + kNewRecord + "menu QUERYBEENDEN\nsnap\nclick PSHAENDERN\nquit\n",
                      {{"KORVAN_BOXANSWER", c.answers}}, home);
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        EXPECT_EQ(o.boxes, kEndQuestion + kSaveQuestion);
        auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), static_cast<std::size_t>(c.snaps)) << o.snaps;
        if (c.snaps) { EXPECT_TRUE(has_line(b[0], "PSHAENDERN \"&Abbrechen\"")) << o.snaps; }
        EXPECT_EQ(lines_of(kvtool("dbf dump " + kvtest::shell_quote(finds))).size(), c.records);
    }
}

// The script's "quit" is a user's end: the closing question (answered Ja by
// the step, not logged), then the form's own save question by the seam. A
// change the form keeps fails the step, and "halt" ends past every question.
// "halt" and a failed step abandon a pending change: no byte is written.
TEST_F(EntryScript, QuitEndsAsTheUserDoesAndHaltAtOnce) {
    // end is the last step of the script, and boxes is a mark: "save" stands for the save
    // question, an empty string for no box at all.
    struct Case {
        const char* end;
        const char* answers;
        int exit_code;
        const char* boxes;
        std::size_t records;
        const char* change;
    };
    const Case cases[] = {{"quit", "7", 0, "save", 30, kNewRecord},
                          {"quit", "6", 0, "save", 31, kNewRecord},
                          {"quit", "2", 3, "save", 30, kNewRecord},
                          {"halt", "", 0, "", 30, kNewRecord},
                          {"halt", "", 0, "", 30, kChange},
                          {"click NOSUCHBUTTON", "", 3, "", 30, kChange}};
    for (const Case& c : cases) {
        // This compares pointers, not texts. It works because the table above holds the very
        // pointers kChange and kNewRecord; a copy of the same text would be labelled "new".
        SCOPED_TRACE(std::string(c.end) + " " + c.answers + (c.change == kChange ? " change" : " new"));
        const fs::path home = fresh_demo();
        kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
        const fs::path finds = home / "DATEN" / "LBASISAV.DBF";
        const std::string before = kvtest::read_file(finds);
        auto o = play(opening("LBASISAV.DBF") + c.change + c.end + "\n", {{"KORVAN_BOXANSWER", c.answers}}, home);
        EXPECT_EQ(o.exit_code, c.exit_code) << o.snaps << o.stderr_text;
        EXPECT_EQ(o.boxes, std::string(c.boxes) == "save" ? kSaveQuestion : std::string());
        // A failed step is logged as "error" with the step itself, as in "error quit" when the
        // answer 2 keeps the form open, and the exit code is then 3. The scripts take no snaps, so
        // the log is otherwise empty.
        EXPECT_EQ(o.snaps, c.exit_code ? "error " + std::string(c.end) + "\n" : "");
        EXPECT_EQ(lines_of(kvtool("dbf dump " + kvtest::shell_quote(finds))).size(), c.records);
        // The byte comparison applies wherever nothing was to be saved. It matters most for
        // kChange, where a field written by mistake would leave the row count at 30 all the same.
        if (c.records == 30) { EXPECT_TRUE(kvtest::read_file(finds) == before); }
    }
}

TEST_F(EntryScript, ClosingABirdFormSettlesItsNestCardWithIt) {
    // The card is filled and put away before the form is closed, so one save question has to
    // settle both tables. Nein must leave the card file untouched, and Ja must add card 11 with
    // the typed HORSTNR.
    const std::string steps = opening("VBASISAV.DBF") +
                              "click PSHNEU\nfocus SLEARTBEZ\ntype Seea\nclick PSHBRUTVOGEL\nfocus HORSTNR\ntype P-099\n"
                              "click PSHZURUECK\nclose\nquit\n";
    for (const char* answer : {"7", "6"}) {
        SCOPED_TRACE(answer);
        const fs::path home = fresh_demo();
        const std::string nk = kvtest::read_file(home / "DATEN" / "VBASISNK.DBF");
        auto o = play(steps, {{"KORVAN_BOXANSWER", answer}}, home);
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        EXPECT_EQ(o.boxes, kSaveQuestion);
        const auto cards = lines_of(kvtool("dbf dump " + kvtest::shell_quote(home / "DATEN" / "VBASISNK.DBF")));
        ASSERT_FALSE(cards.empty());
        if (std::string(answer) == "7") EXPECT_TRUE(kvtest::read_file(home / "DATEN" / "VBASISNK.DBF") == nk);
        else EXPECT_EQ(cards.back().rfind("11   \"11\" \"P-099\"", 0), 0u) << cards.back();
    }
}


// ---- the table view

// n grid keys of one name.
std::string keys(const char* key, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string("key ") + key + "\n";
    return out;
}

std::string upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// The text between the first pair of double quotes of a line.
std::string quoted_value(const std::string& line) {
    // Missing quotes and an empty value both give an empty string, so a caller that needs a real
    // value has to check for that before comparing.
    const auto a = line.find('"'), z = line.find('"', a + 1);
    return a == std::string::npos || z == std::string::npos ? std::string() : line.substr(a + 1, z - a - 1);
}

TEST_F(EntryScript, TableViewOpensOnTheFormsRecordAndSwitchesBack) {
    auto o = play_amphibians("click PSHNEU\nfocus SLEARTBEZ\ntype Erdk\nfocus ANZAHL\ntype 7\nclick PSHSPEICHERN\nsnap\n"
                             "menu VIEWTABLE\nsnap\nclick PSHMASKE\nsnap\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    std::string recno = quoted_value(line_starting(b[0], "SATZNUM "));
    // The form pads the number with blanks and the grid line does not, so they are stripped before
    // the two are compared. A value of nothing but blanks becomes empty and is caught by the next
    // line.
    recno.erase(0, recno.find_first_not_of(' '));
    ASSERT_FALSE(recno.empty()) << o.snaps;
    const auto& table = b[1];
    EXPECT_EQ(table[0], "window DTAARTBROWSE \"\"") << o.snaps;
    EXPECT_EQ(line_starting(table, "TBC1 grid "), "TBC1 grid recno " + recno);
    EXPECT_TRUE(has_line(table, "  Anzahl \"7\"")) << o.snaps;
    for (const char* button : {"PSHNEU \"&Neu\"", "PSHLOESCHEN \"&L\xC3\xB6schen\"", "PSHKARTEN \"&Koordinaten\"",
                               "PSHMASKE \"&Maske\""})
        EXPECT_TRUE(has_line(table, button)) << button;
    const auto names = menu_names(table);
    EXPECT_NE(std::find(names.begin(), names.end(), "VIEWFORM"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "VIEWTABLE"), names.end());
    // Switching views hides one window and shows the other, and both stay alive. That is why the
    // form comes back on the same record in the last snap.
    EXPECT_EQ(line_starting(table, "children"), "children DTAARTNEU (hidden) DTAARTBROWSE");
    const auto& form = b[2];
    EXPECT_EQ(form[0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(form, "SATZNUM "), line_starting(b[0], "SATZNUM "));
    EXPECT_EQ(line_starting(form, "children"), "children DTAARTNEU DTAARTBROWSE (hidden)");
}

TEST_F(EntryScript, TableViewsMapCommandTwiceHoldsOneDisplayAndSchliessenEndsIt) {
    // After the first PSHKARTEN the map display is the window in front. "target DTAARTBROWSE"
    // sends the second command to the table view behind it, and "target -" ends that redirection
    // before the snap.
    auto o = play_amphibians("menu VIEWTABLE\nclick PSHKARTEN\nsnap\ntarget DTAARTBROWSE\nclick PSHKARTEN\ntarget -\nsnap\n"
                             "click PSHSCHLIESSEN\nsnap\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGDBCANZ \"Fundpunktanzeige\"") << o.snaps;
    EXPECT_EQ(line_starting(b[0], "children"), "children DTAARTNEU (hidden) DTAARTBROWSE DLGDBCANZ");
    // The second display ended the first: one in the shell's children.
    EXPECT_EQ(b[1][0], "window DLGDBCANZ \"Fundpunktanzeige\"") << o.snaps;
    EXPECT_EQ(line_starting(b[1], "children"), "children DTAARTNEU (hidden) DTAARTBROWSE DLGDBCANZ");
    EXPECT_EQ(line_starting(b[2], "children"), "children DTAARTNEU (hidden) DTAARTBROWSE");
}

TEST_F(EntryScript, TableViewLayoutFromTheLayoutFileWrittenBackOnClose) {
    // The first group of values is written to the layout file before the run and the "_after"
    // values are read from it afterwards. caption_start is only a beginning, since the whole
    // caption line is not compared.
    struct Case {
        const char* name;
        std::string felder, breite;
        long columns;
        std::string felder_after, caption_start, breite_after;
    } cases[] = {
        {"empty widths", "ART,DATUM", "", 27,
         "ART,DATUM,UHRZEIT,SCHU_GEB,ORTSNAME,ORTLOKAL,RL_KAT,GK_R,GK_H,QUADR,KREIS,TOLERANZ,ANZAHL,MAENNL,WEIBL,ADULT,"
         "IMMAT,ANZSPEZ,VERH,BIOTOP,KOMMENT,BEOBACHT,LIT,HOEHE,NACHWEIS,QUELLE,SPERR",
         "ART,DATUM,UHRZEIT,SCHUTZGEBIET,ORTSNAME,BEOBACHTUNGSORT,RL-KAT,",
         "4,10, 7,10,15,15, 4, 7, 7, 8, 4, 3, 5, 4, 4, 4, 4, 5, 5, 8,10,15, 6, 4, 6, 6, 6"},
        // The widths go by column position: each column after the unknown field takes the one before its own.
        {"unknown field", "art,xyz,datum,uhrzeit", "4,11,12,13", 3, "ART,DATUM,UHRZEIT", "ART,DATUM,UHRZEIT", "4,11,12"},
    };
    // In the "unknown field" case XYZ is dropped. ART keeps 4, DATUM gets the 11 that stood at
    // XYZ's place, UHRZEIT gets 12, and the 13 is left over. The names come back in upper case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path home = fresh_demo();
        kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
        const std::string tab = kvtest::shell_quote(home / "CABROWSE.TAB");
        kvtool("ini set " + tab + " PunktTab Felder " + kvtest::shell_quote(c.felder));
        kvtool("ini set " + tab + " PunktTab Caption " + kvtest::shell_quote(upper(c.felder)));
        kvtool("ini set " + tab + " PunktTab Breite " + kvtest::shell_quote(c.breite));
        // "Datei schließen" reaches the entry form once it is shown again.
        auto o = play(opening("LBASISAV.DBF") + "menu VIEWTABLE\nsnap\nclick PSHMASKE\nmenu PSHENDE\nquit\n", {}, home);
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), 1u) << o.snaps;
        long columns = 0;
        // Column lines in a snap begin with two blanks, as do the "  item" lines, which are left
        // out. Each comparison counts as 0 or 1, so the sum is the number of columns.
        for (const std::string& l : b[0]) columns += l.rfind("  ", 0) == 0 && l.rfind("  item", 0) != 0;
        EXPECT_EQ(columns, c.columns) << o.snaps;
        EXPECT_EQ(kvtool("ini get " + tab + " PunktTab Felder"), "\"" + c.felder_after + "\"\n");
        EXPECT_EQ(kvtool("ini get " + tab + " PunktTab Caption").rfind("\"" + c.caption_start, 0), 0u)
            << kvtool("ini get " + tab + " PunktTab Caption");
        EXPECT_EQ(kvtool("ini get " + tab + " PunktTab Breite"), "\"" + c.breite_after + "\"\n");
    }
}


// The demo's whole column list: the observer column lies beyond the window's
// edge and is scrolled into view; Return still ends the edit and writes it.
TEST_F(EntryScript, TableViewCellScrolledIntoViewIsWrittenOnReturn) {
    std::string steps = "menu VIEWTABLE\n";
    // BEOBACHT is the 22nd name in the full column list, so it takes 21 steps to the right from
    // ART. A column added or moved before it changes this number.
    for (int i = 0; i < 21; ++i) steps += "key Right\n";
    steps += "key Return\ntype MusEr1\nkey Return\nsnap\nquit\n";
    const fs::path home = fresh_demo();
    kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
    const Outcome o = play(opening("LBASISAV.DBF") + steps, {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_TRUE(has_line(b[0], "  Beobachter \"MusEr1\"")) << o.snaps;
    const std::string recno = line_starting(b[0], "TBC1 grid recno ");
    ASSERT_FALSE(recno.empty()) << o.snaps;
    // The line is cut behind its fixed beginning, which leaves the record number. The edited
    // record is then looked up in the dump by that number, not by its position.
    const std::string n = recno.substr(std::string("TBC1 grid recno ").size());
    bool written = false;
    for (const auto& line : lines_of(kvtool("dbf dump " + kvtest::shell_quote(home / "DATEN" / "LBASISAV.DBF"))))
        if (line.rfind(n + " ", 0) == 0) written = line.find("\"MusEr1\"") != std::string::npos;
    EXPECT_TRUE(written) << "record " << n;
}

// An empty find table: the grid's empty row is no record, and with
// appending off no key sequence makes one of it.
TEST_F(EntryScript, TableViewOfAnEmptyTableWritesNoRecord) {
    struct Case {
        const char* what;
        const char* keys;
    };
    const Case cases[] = {{"Return, typing and Return", "key Return\ntype Kiel\nkey Return\n"},
                          {"typing and Return", "type Kiel\nkey Return\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path home = fresh_demo();
        kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
        const fs::path finds = home / "DATEN" / "LBASISAV.DBF";
        {
            // The table is emptied with no other user on it, and the block ends the table object's
            // life before KORVAN is started on the same file.
            kv::xbase::DbfTable t;
            kv::xbase::OpenOptions alone;
            alone.shared = false;
            ASSERT_TRUE(t.open(finds, alone));
            ASSERT_TRUE(t.zap());
        }
        // The place-name column, four to the right of the species.
        auto o = play(opening("LBASISAV.DBF") + "menu VIEWTABLE\n" + keys("Right", 4) + c.keys + "snap\nquit\n", {}, home);
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        EXPECT_EQ(o.boxes, "");
        const auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), 1u) << o.snaps;
        // The empty row still shows a blank value of the field's full 35 characters. The typed
        // "Kiel" must not appear in it.
        EXPECT_TRUE(has_line(b[0], "  Ortsname \"" + std::string(35, ' ') + "\"")) << o.snaps;
        // An empty dump means that the typing did not produce even a blank record.
        EXPECT_EQ(kvtool("dbf dump " + kvtest::shell_quote(finds)), "");
    }
}

TEST_F(EntryScript, TableViewCellWritesGoThroughTheirChecks) {
    // Six columns, all on the screen; the table view's new record.
    const std::string cell = "key Return\ntype ";
    const std::string next = "key Right\n";
    const std::string steps = "menu VIEWTABLE\nmenu PSHNEU\ntype erdk\nkey Return\nsnap\n" +
                              cell + "xyz\nkey Return\nsnap\nclick PSHABBRECHEN\nsnap\n" + next + cell +
                              "1.5.2005\nkey Return\n" + cell + "31.2.1999\nkey Return\nsnap\n" + next +
                              cell + "hamburg\nkey Return\n" + next + cell + "ki\nkey Return\n" +
                              next + cell + "ex\nkey Return\nsnap\nclick PSHABBRECHEN\n" +
                              next + cell + "abcde1\nkey Return\nsnap\nquit\n";
    const fs::path home = fresh_demo();
    kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
    const std::string tab = kvtest::shell_quote(home / "CABROWSE.TAB");
    kvtool("ini set " + tab + " PunktTab Felder ART,DATUM,ORTSNAME,KREIS,ANZSPEZ,BEOBACHT");
    kvtool("ini set " + tab + " PunktTab Caption Art,Datum,Ortsname,Kreis,Anzspez,Beobachter");
    kvtool("ini set " + tab + " PunktTab Breite " + kvtest::shell_quote("4,10,15,4,5,8"));
    auto o = play(opening("LBASISAV.DBF") + steps, {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 6u) << o.snaps;
    // The species by its abbreviation, with its code and red-list category.
    EXPECT_TRUE(has_line(b[0], "  Art \"Erdk\"")) << o.snaps;
    // No such abbreviation: the species picker; Cancel leaves the species.
    EXPECT_EQ(b[1][0], "window DLGREFART \"Art - Referenzliste\"") << o.snaps;
    // The cancelled species picker leaves "Erdk" in place, whereas the cancelled picker for
    // Anzspez, checked further down, leaves three blanks. The two kinds of field treat Cancel
    // differently.
    EXPECT_TRUE(has_line(b[2], "  Art \"Erdk\"")) << o.snaps;
    // A wrong date is reported and not stored.
    EXPECT_EQ(line_starting(b[3], "error "), "error \"Datum liegt nicht im erlaubten Bereich!\"");
    // "1.5.2005" was accepted and stored in its full form. "31.2.1999" came after it in the same
    // cell and was refused, so the earlier date must still be there.
    EXPECT_TRUE(has_line(b[3], "  Datum \"01.05.2005" + std::string(11, ' ') + "\"")) << o.snaps;
    // A code not found as typed: the picker in the code order; Cancel stores blanks.
    EXPECT_EQ(b[4][0], "window DLGREFANZSP \"Anzspez - Referenzliste\"") << o.snaps;
    EXPECT_TRUE(has_line(b[4], "PSHINDEX \"Index: Code\"")) << o.snaps;
    const auto& last = b[5];
    EXPECT_TRUE(has_line(last, "  Ortsname \"Hamburg" + std::string(28, ' ') + "\"")) << o.snaps;
    EXPECT_TRUE(has_line(last, "  Kreis \"KI \""));
    EXPECT_TRUE(has_line(last, "  Anzspez \"   \""));
    // The typed values are brought into the form of their field: "abcde1" becomes "AbcDe1",
    // "hamburg" becomes "Hamburg" and "ki" becomes "KI" with a blank to fill three places.
    EXPECT_TRUE(has_line(last, "  Beobachter \"AbcDe1\""));
    const auto dump = lines_of(kvtool("dbf dump " + kvtest::shell_quote(home / "DATEN" / "LBASISAV.DBF")));
    ASSERT_EQ(dump.size(), 31u);
    // ART, ARTCODE, DATUM, UHRZEIT, SCHU_GEB, ORTSNAME, ORTLOKAL, RL_KAT.
    const std::string head = "31   \"Erdk\" \"0060   \" \"01.05.2005" + std::string(11, ' ') + "\" \"" + std::string(9, ' ') +
                             "\" \"" + std::string(10, ' ') + "\" \"Hamburg" + std::string(28, ' ') + "\" \"" +
                             std::string(50, ' ') + "\" \"*\"";
    // Compares the start of row 31 field by field up to RL_KAT. ARTCODE and RL_KAT were never
    // typed; they come with the chosen species.
    EXPECT_EQ(dump[30].rfind(head, 0), 0u) << dump[30];
}

TEST_F(EntryScript, TableViewNewRecordInTheFileOrderReusingADeletedLastRecord) {
    const fs::path home = fresh_demo();
    kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
    // Makes a record and leaves it with Esc, deletes it with the answer Ja, then makes another.
    // Both snaps must show record 31, which is what proves the place is used again and the table
    // does not grow to 32.
    auto o = play(opening("LBASISAV.DBF") + "menu VIEWTABLE\nmenu PSHNEU\nkey Esc\nsnap\nclick PSHLOESCHEN\n"
                                            "menu PSHNEU\nkey Esc\nsnap\nquit\n",
                  {{"KORVAN_BOXANSWER", "6"}}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    for (const auto& block : b) {
        const std::string status = line_starting(block, "status ");
        // The last 18 characters are "Index: ohne Index" and the closing quote. A new record in
        // the table view does change the status text, unlike choosing an order in the order box.
        EXPECT_EQ(status.substr(status.size() - 18), "Index: ohne Index\"") << status;
        EXPECT_EQ(line_starting(block, "TBC1 grid "), "TBC1 grid recno 31");
    }
    // The second new record took the first one's place again.
    const auto dump = lines_of(kvtool("dbf dump " + kvtest::shell_quote(home / "DATEN" / "LBASISAV.DBF")));
    ASSERT_EQ(dump.size(), 31u);
    EXPECT_EQ(dump[30].rfind("31   \"    \" \"       \" ", 0), 0u) << dump[30];
}

TEST_F(EntryScript, TableViewDeletesTheFirstRecordOfTheOrderAndShowsTheNext) {
    const fs::path home = fresh_demo();
    kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
    const std::string set = kvtest::shell_quote(home / "DATEN" / "LBASISAV.DBF");
    // Reads the first two record numbers of the date order from the index file. It is called again
    // after the deletion, so it has to walk the file each time and not keep a result.
    auto first_two = [&] {
        const std::string walk = kvtool("cdx walk " + set + " " + kvtest::shell_quote(home / "INDEX" / "LBASISAV.CDX") + " DATUM");
        std::istringstream in(walk);
        std::string a, b;
        in >> a >> b;
        return std::make_pair(a, b);
    };
    // The set's index is built by the first opening.
    ASSERT_EQ(play(opening("LBASISAV.DBF") + "quit\n", {}, home).exit_code, 0);
    const auto [first, second] = first_two();
    const auto dump = lines_of(kvtool("dbf dump " + set));
    // Record n is row n - 1 only as long as no record is missing from the dump, which holds here
    // because it is taken before the deletion. at() throws on a number beyond the rows.
    const std::string& row = dump.at(std::stoul(first) - 1);
    // The first quoted field of a row is the species abbreviation, four characters wide. The
    // question shows it without the trailing blanks, so they are trimmed before the box text is
    // put together.
    const std::string art = row.substr(row.find('"') + 1, 4);
    auto o = play(opening("LBASISAV.DBF") + "menu VIEWTABLE\nmenu GOTOP\nsnap\nclick PSHLOESCHEN\nsnap\nquit\n",
                  {{"KORVAN_BOXANSWER", "6"}}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    std::string trimmed = art;
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    EXPECT_EQ(o.boxes, "L\xC3\xB6schen\tEintrag: " + trimmed + " wirklich l\xC3\xB6schen ?\t292\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "TBC1 grid "), "TBC1 grid recno " + first);
    EXPECT_EQ(line_starting(b[1], "TBC1 grid "), "TBC1 grid recno " + second) << o.snaps;
    // After the deletion the former second record must lead the date order in the index file too,
    // not just in the grid.
    EXPECT_EQ(first_two().first, second);
}

TEST_F(EntryScript, TableViewHeadingClickOrdersTheSetAndMovesTheOrderBox) {
    // Starts from order 3 so that the click has something to change. The second heading is the
    // date column, and the order box must follow it to position 2.
    auto o = play_amphibians("menu VIEWTABLE\ncombo 3\nsnap\ngridmouse rclick-heading 2\nsnap\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "order "), "order \"Art\" 3/12");
    EXPECT_EQ(line_starting(b[1], "order "), "order \"Datum\" 2/12");
    // The status text keeps the order the set was opened in.
    for (const auto& block : b) {
        const std::string status = line_starting(block, "status ");
        EXPECT_EQ(status.substr(status.size() - 13), "Index: Datum\"") << status;
    }
}

TEST_F(EntryScript, TableViewLayoutWrittenOnCloseKeepsTheColumnSettings) {
    const fs::path home = fresh_demo();
    kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
    const std::string tab = kvtest::shell_quote(home / "CABROWSE.TAB");
    // Opening and closing the set once, without entering the table view, is enough to write the
    // layout. The run after it then reads that file back.
    ASSERT_EQ(play(opening("LBASISAV.DBF") + "menu PSHENDE\nquit\n", {}, home).exit_code, 0);
    const std::string caption = kvtool("ini get " + tab + " PunktTab Caption");
    EXPECT_EQ(caption.rfind("\"ART,DATUM,UHRZEIT,SCHUTZGEBIET,ORTSNAME,BEOBACHTUNGSORT,RL-KAT,GK-R,", 0), 0u) << caption;
    // Compares the opening quote and the first character of the widths: the list must not start
    // with a blank.
    EXPECT_NE(kvtool("ini get " + tab + " PunktTab Breite").substr(0, 2), "\" ");
    // Opened again with the upper-case captions: the place column still formats what is typed.
    auto o = play(opening("LBASISAV.DBF") + "menu VIEWTABLE\n" + keys("Right", 4) + "key Return\ntype hamburg\nkey Return\nsnap\nquit\n",
                  {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    // The heading is now the upper-case caption from the file, yet "hamburg" is still stored as
    // "Hamburg". The rule for a column must therefore not hang on how its caption is written.
    EXPECT_TRUE(has_line(b[0], "  ORTSNAME \"Hamburg" + std::string(28, ' ') + "\"")) << o.snaps;
}


TEST_F(EntryScript, TableViewDeletesABirdRecordAndThenItsNestCard) {
    const fs::path home = fresh_demo();
    auto o = play(opening("VBASISAV.DBF") + "menu VIEWTABLE\ncombo 1\nmenu GOTOP\nsnap\nclick PSHLOESCHEN\nsnap\nquit\n",
                  {{"KORVAN_BOXANSWER", "6"}}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    // One question for the find record and none for its card: the single answer Ja removes both.
    EXPECT_EQ(o.boxes, "L\xC3\xB6schen\tEintrag: Seea wirklich l\xC3\xB6schen ?\t292\n");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "TBC1 grid "), "TBC1 grid recno 1");
    EXPECT_EQ(line_starting(b[1], "TBC1 grid "), "TBC1 grid recno 2");
    // Record 1 and card 1 (its REFNR) are gone; the others stay.
    const auto records = lines_of(kvtool("dbf dump " + kvtest::shell_quote(home / "DATEN" / "VBASISAV.DBF")));
    const auto cards = lines_of(kvtool("dbf dump " + kvtest::shell_quote(home / "DATEN" / "VBASISNK.DBF")));
    ASSERT_FALSE(records.empty());
    // Nine of the ten demo cards remain, and the first row left is card 2 with its own number
    // unchanged. Deleting a card does not renumber the others.
    ASSERT_EQ(cards.size(), 9u);
    EXPECT_EQ(records[0].rfind("2 ", 0), 0u) << records[0];
    EXPECT_EQ(cards[0].rfind("2   \"2\" ", 0), 0u) << cards[0];
}

} // namespace
