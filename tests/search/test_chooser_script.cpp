// The carry-over field choice of the real program through the two-list chooser.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/demosuite.h"
#include "support/korvanplay.h"

namespace {

namespace fs = std::filesystem;

// Plays a scripted dialog session of the real program on a private copy of the demo data and
// judges it by what is left behind: window snapshots, help log and INI file. The snapshot log is
// cut into one list of lines per snap, which is then searched for whole lines. The command line
// tool clears the INI section before the session and reads it back afterwards.
class ChooserScript : public kvtest::DemoSuite {
protected:
    std::string tool(const std::string& args) {
        return kvtest::run(std::string("'") + KV_KVTOOL + "' " + args + " 2>&1").out;
    }
    // A line holding just a dot ends a snapshot, so n counts the dots passed: 0 gives the lines
    // before the first dot, 1 those up to the second. An n past the end gives an empty list.
    std::vector<std::string> block(const std::string& log, int n) {
        std::vector<std::string> lines;
        int at_block = 0;
        std::size_t at = 0;
        while (at < log.size()) {
            std::size_t nl = log.find('\n', at);
            if (nl == std::string::npos) nl = log.size();
            const std::string line = log.substr(at, nl - at);
            at = nl + 1;
            if (line == ".") ++at_block;
            else if (at_block == n) lines.push_back(line);
        }
        return lines;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    kvtest::TempDir tmp;
};

TEST_F(ChooserScript, FieldChoiceMovesAndMarksAndWritesTheIni) {
    const fs::path home = tmp / "D";
    kvtest::copy_demo(data(), home);
    const std::string ini = kvtest::shell_quote(home / "KORVAN.INI");
    // Fields already chosen in the copied INI would upset the starting totals of 28 and 0.
    tool("ini delsection " + ini + " Felder");
    fs::create_directories(tmp / "work");
    const kvtest::Played p = kvtest::play_korvan(
        home, tmp / "work",
        "menu FELDAUSWAHL\nsnap\ndblclick LBSOURCE DATUM\nselect LBSOURCE ORTSNAME\nclick BSOURCE2TARGET\n"
        "select LBSOURCE ART\nkey F1\nsnap\nclick BOK\nquit\n",
        {{"KORVAN_HELPLOG", (tmp / "help.log").string()}});
    ASSERT_EQ(p.exit_code, 0) << p.out << p.snaps;
    const auto first = block(p.snaps, 0), second = block(p.snaps, 1);
    ASSERT_FALSE(first.empty()) << p.snaps;
    EXPECT_EQ(first[0], "window DLGSUBSETSELECTION \"Feldauswahl f\xC3\xBCr die \xC3\x9C" "bernahme von Datensatzinhalten\"");
    for (const char* line : {"GBSOURCE \"Verf\xC3\xBCgbare Felder\"", "GBTARGET \"Gew\xC3\xA4hlte Felder\"",
                             "FTSOURCESELECTIONS \"Gesamt : 28\"", "FTTARGETSELECTIONS \"Gesamt : 0\"",
                             "BSOURCE2TARGET \"\xC3\x9C" "bernehmen >>\" disabled"})
        EXPECT_TRUE(has(first, line)) << line << "\n" << p.snaps;
    // DATUM went by double-click, ORTSNAME by the button: 28 - 2 = 26.
    EXPECT_TRUE(has(second, "FTSOURCESELECTIONS \"Gesamt : 26\"")) << p.snaps;
    EXPECT_TRUE(has(second, "FTTARGETSELECTIONS \"Gesamt : 2\"")) << p.snaps;
    // After the move the origin has no mark; the entry clicked afterwards carries one.
    std::string target_items, marked;
    bool in_target = false;
    for (const std::string& l : second) {
        if (l.rfind("  item ", 0) != 0) in_target = l.rfind("LBTARGET", 0) == 0;
        else if (in_target) target_items += l + "\n";
        // Marks are gathered from both lists, so one left behind on a moved entry would show up
        // too.
        if (l.size() > 7 && l.compare(l.size() - 7, 7, " marked") == 0) marked += l + "\n";
    }
    EXPECT_EQ(target_items, "  item 1 \"DATUM\"\n  item 2 \"ORTSNAME\"\n") << p.snaps;
    EXPECT_EQ(marked, "  item 1 \"ART\" marked\n") << p.snaps;
    EXPECT_EQ(kvtest::read_file(tmp / "help.log"), "Einstellung\n");
    EXPECT_EQ(tool("ini get " + ini + " Felder ORTSNAME"), "\"True\"\n");
    // ART was selected but not moved; it is written as False, not left out.
    EXPECT_EQ(tool("ini get " + ini + " Felder ART"), "\"False\"\n");
}

} // namespace
