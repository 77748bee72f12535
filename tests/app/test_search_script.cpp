// The simple search in scripted runs of the real program on the demo's bird set.
#include <gtest/gtest.h>

#include "scriptrun.h"

namespace {

// Opens the demo's bird set and the search dialog, which then takes the steps.
const char* const kOpenSearch =
    "menu DTAARTNEU\nfocus SLEDATNAME\ntype VBASISAV.DBF\nclick PSHOK\nmenu DIALOGESUCHEN\ntarget DLGSUCHE\n";

// A search in the dialog, then a snap of the entry form.
std::string search(const std::string& order, const std::string& text) {
    return "target DLGSUCHE\nselect CMBINDEX " + order + "\nfocus SLESUCHE\ntype " + text +
           "\nclick PSHSUCHEN\ntarget -\nsnap\n";
}

class SearchScript : public ScriptRun {};

} // namespace

TEST_F(SearchScript, SeeksInTheEntryFormAlongTheChosenOrder) {
    auto o = play(std::string(kOpenSearch) + "snap\n" + search("Rechtswert", "3600000") + search("Rechtswert", "abc") +
                  search("Datum", "01.01.2020-01.06.2022") + "quit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;

    const auto& dlg = b[0];
    ASSERT_GE(dlg.size(), 20u);
    EXPECT_EQ(dlg[0], "window DLGSUCHE \"Suche\"");
    EXPECT_EQ(dlg[1], "TXTSUCHE \"S&uche:\"");
    EXPECT_EQ(dlg[2], "SLESUCHE \"\"");
    EXPECT_EQ(dlg[3], "TXTINDEX \"&Index:\"");
    EXPECT_EQ(dlg[4], "CMBINDEX \"Datum\"");
    EXPECT_EQ(dlg[5], "  item 1 \"ohne Index\"");
    EXPECT_EQ(dlg[16], "  item 12 \"Ortsname2\"");
    EXPECT_EQ(dlg[17], "PSHSUCHEN \"&Suchen\"");
    EXPECT_EQ(dlg[18], "PSHCANCEL \"&Abbruch\"");

    EXPECT_EQ(b[1][0].rfind("window DTAARTNEU", 0), 0u) << b[1][0];
    EXPECT_EQ(line_starting(b[1], "SATZNUM "), "SATZNUM \"         6\"");
    // The order chosen in the dialog shows in the shell's order box.
    EXPECT_EQ(line_starting(b[1], "order "), "order \"Rechtswert\" 11/12");
    // No number: easting 0, the smallest one.
    EXPECT_EQ(line_starting(b[2], "SATZNUM "), "SATZNUM \"        29\"");
    // A range seeks its end date.
    EXPECT_EQ(line_starting(b[3], "SATZNUM "), "SATZNUM \"        30\"");
    EXPECT_EQ(line_starting(b[3], "order "), "order \"Datum\" 2/12");
}

TEST_F(SearchScript, SpeciesOrderTurnsTheTextIntoAShortCode) {
    auto o = play(std::string(kOpenSearch) +
                  "select CMBINDEX Art\nfocus SLESUCHE\ntype Haliaeetus\nkey Tab\nsnap\nclick PSHSUCHEN\ntarget -\nsnap\n"
                  "target DLGSUCHE\nfocus SLESUCHE\ntype Gru gru\nclick PSHSUCHEN\nsnap\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 3u) << o.snaps;
    EXPECT_TRUE(has_line(b[0], "SLESUCHE \"Seea\"")) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "SATZNUM "), "SATZNUM \"         1\"");
    // A click on "&Suchen" right after typing converts the text first.
    EXPECT_TRUE(has_line(b[2], "SLESUCHE \"Kran\"")) << o.snaps;
}

TEST_F(SearchScript, AbbruchEndsTheDialogAndTheCommandOpensANewOne) {
    auto o = play(std::string(kOpenSearch) +
                  "focus SLESUCHE\ntype abc\nclick PSHCANCEL\nsnap\nmenu DIALOGESUCHEN\ntarget DLGSUCHE\nsnap\n"
                  "key Esc\nsnap\ntarget DLGSUCHE\nquit\n");
    // The last step finds no search dialog: closed by Esc.
    EXPECT_EQ(o.exit_code, 3) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    // The three snaps (the error line follows them).
    ASSERT_GE(b.size(), 3u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window DTAARTNEU", 0), 0u) << b[0][0];
    EXPECT_EQ(b[1][0], "window DLGSUCHE \"Suche\"");
    EXPECT_TRUE(has_line(b[1], "SLESUCHE \"\""));
    EXPECT_EQ(b[2][0].rfind("window DTAARTNEU", 0), 0u) << b[2][0];
    EXPECT_NE(o.snaps.find("error target DLGSUCHE"), std::string::npos) << o.snaps;
}

TEST_F(SearchScript, HelpInTheOrderBoxShowsTheSearchTopic) {
    kvtest::TempDir tmp;
    const auto log = tmp.path() / "help.log";
    auto o = play(std::string(kOpenSearch) + "focus CMBINDEX\nkey F1\nquit\n", {{"KORVAN_HELPLOG", log.string()}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(kvtest::read_file(log), "IndexSuchen\n");
}

TEST_F(SearchScript, AnEmptySpeciesOpensThePickerAndItsCancelLeavesTheFieldEmpty) {
    auto o = play(std::string(kOpenSearch) +
                  "select CMBINDEX Art\nfocus SLESUCHE\nkey Tab\nsnap\nclick PSHABBRECHEN\nsnap\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGREFART \"Art - Referenzliste\"") << o.snaps;
    EXPECT_EQ(b[1][0], "window DLGSUCHE \"Suche\"") << o.snaps;
    EXPECT_TRUE(has_line(b[1], "SLESUCHE \"\"")) << o.snaps;
}
