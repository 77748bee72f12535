// The shell's own commands in scripted runs of the real program on the demo
// data: the carry-over field choice, the help commands and help requests,
// the open command without a set of the group, the open dialog's keys, and
// the address and literature lookups the entry form asks the shell for, the
// memo file a cut-off replacement left aside, settled at the opening, and a
// find table that cannot be read at all.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>

#include "platform/xbase/osfile.h"
#include "scriptrun.h"

namespace fs = std::filesystem;

namespace {

class ShellScript : public ScriptRun {
protected:
    // A fresh copy of the demo data whose INI points at the copy, with the group given.
    fs::path fresh_demo(const char* group = "L") {
        const fs::path copy = work_.path() / ("demo" + std::to_string(++copies_));
        kvtest::copy_demo_files(data(), copy);
        ini_set(copy, "Setup", "DataDir", copy.string());
        ini_set(copy, "Setup", "Artengruppe", group);
        return copy;
    }
    static std::string kvtool(const std::string& args) {
        return kvtest::run(std::string("'") + KV_KVTOOL + "' " + args).out;
    }
    static void ini_set(const fs::path& home, const std::string& section, const std::string& key, const std::string& value) {
        kvtool("ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " " + section + " " + key + " " +
               kvtest::shell_quote(value));
    }
    static std::string ini_get(const fs::path& home, const std::string& section, const std::string& key) {
        std::string out = kvtool("ini get " + kvtest::shell_quote(home / "KORVAN.INI") + " " + section + " " + key);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    // The items of a list's snap lines, as they follow the list's own line.
    static std::vector<std::string> items_of(const std::vector<std::string>& block, const std::string& list) {
        std::vector<std::string> items;
        bool in = false;
        for (const std::string& l : block) {
            if (l.rfind(list + " ", 0) == 0) {
                in = true;
                continue;
            }
            if (!in) continue;
            if (l.rfind("  item ", 0) != 0) break;
            items.push_back(l.substr(l.find('"')));
        }
        return items;
    }
    static std::string edit_text(const std::vector<std::string>& block, const std::string& name) {
        std::string l = line_starting(block, name + " \"");
        const std::size_t end = l.find('"', name.size() + 2);
        return end == std::string::npos ? l : l.substr(name.size() + 1, end - name.size());
    }
    static const char* opening() { return "menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\n"; }
    kvtest::TempDir work_;
    int copies_ = 0;
};

TEST_F(ShellScript, FieldChoiceShowsTheSectionAndWritesOnlyOnOk) {
    const fs::path home = fresh_demo();
    const std::string before = kvtest::read_file(home / "KORVAN.INI");
    // Cancelled: nothing written.
    auto c = play("menu FELDAUSWAHL\nselect LBSOURCE ART\nclick BSOURCE2TARGET\nclick ENDDIALOG\nquit\n", {}, home);
    ASSERT_EQ(c.exit_code, 0) << c.snaps << c.stderr_text;
    EXPECT_EQ(kvtest::read_file(home / "KORVAN.INI"), before);

    auto o = play("menu FELDAUSWAHL\nsnap\nselect LBSOURCE ART\nclick BSOURCE2TARGET\n"
                  "select LBTARGET DATUM\nclick BTARGET2SOURCE\nclick BOK\nsnap\nquit\n",
                  {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGSUBSETSELECTION \"Feldauswahl für die Übernahme von Datensatzinhalten\"");
    // The demo's section: "False" to the left, every other value to the right, in file order.
    const auto left = items_of(b[0], "LBSOURCE");
    const auto right = items_of(b[0], "LBTARGET");
    ASSERT_FALSE(left.empty()) << o.snaps;
    EXPECT_EQ(left.front(), "\"ART\"");
    ASSERT_FALSE(right.empty()) << o.snaps;
    EXPECT_EQ(right.front(), "\"DATUM\"");
    EXPECT_EQ(left.size() + right.size(), 28u);
    EXPECT_EQ(b[1][0].rfind("window SHLWINDOW", 0), 0u) << b[1][0];
    EXPECT_EQ(ini_get(home, "Felder", "ART"), "\"True\"");
    EXPECT_EQ(ini_get(home, "Felder", "DATUM"), "\"False\"");
    EXPECT_EQ(ini_get(home, "Felder", "ORTSNAME"), "\"True\"");
    EXPECT_EQ(ini_get(home, "Felder", "ANZAHL"), "\"False\"");
}

TEST_F(ShellScript, HelpCommandsAndRequestsShowTheirTopics) {
    const fs::path home = fresh_demo();
    const fs::path log = work_.path() / "help.log";
    // The two commands, then F1 in the group choice's radio buttons (the
    // request reaches the shell, which takes the dialog's context).
    auto o = play("menu HILFEINDEX\nmenu HILFEINHALT\nmenu ARTGRUWAHL\nfocus RDBLURCHEN\nkey F1\n"
                  "click CANCELBUTTON\nquit\n",
                  {{"KORVAN_HELPLOG", log.string()}}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(kvtest::read_file(log), "HelpIndex\nContens\nArtgruppe\n");
}

// The help window over a modal dialog and over the entry form: centred over
// the window that asked, back and forward through the pages it showed,
// Escape closes it and leaves the window that asked open.
TEST_F(ShellScript, HelpWindowCentredWithBackForwardAndEscape) {
    const fs::path home = fresh_demo("V");
    const fs::path shot = work_.path() / "hilfe.png";
    auto o = play("menu ARTGRUWAHL\nfocus RDBLURCHEN\nkey F1\nhelp\nkey Esc\nhelp\nsnap\nclick CANCELBUTTON\n"
                  "menu DTAARTNEU\nfocus SLEDATNAME\ntype VBASISAV.DBF\nclick PSHOK\nkey F1\nhelp\n"
                  "menu HILFEINHALT\nhelp\nhelp back\nhelp\nhelp forward\nhelp\nhelp shot " + shot.string() +
                  "\nkey Esc\nhelp\nsnap\nquit\n",
                  {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    // Each snap block: the help lines before it, then the window's snap.
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    std::vector<std::string> states;
    for (const auto& block : b)
        for (const std::string& line : block)
            if (line.rfind("help ", 0) == 0) states.push_back(line);
    const std::vector<std::string> want{
        "help Artgruppe.html shown centred back off forward off",
        "help Artgruppe.html closed",
        "help Datensatz.html shown centred back off forward off",
        "help Contens.html shown centred back on forward off",
        "help Datensatz.html shown centred back off forward on",
        "help Contens.html shown centred back on forward off",
        "help Contens.html closed",
    };
    EXPECT_EQ(states, want) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "window ").rfind("window DLGARTGRUPPE", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[1], "window "), "window DTAARTNEU \"\"") << o.snaps;
    const QImage picture(QString::fromStdString(shot.string()));
    EXPECT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 400);
}

TEST_F(ShellScript, NoSetOfTheGroupAsksForANewOneAndOpensNothing) {
    const fs::path home = fresh_demo("F");
    for (const auto& e : fs::directory_iterator(home / "DATEN"))
        if (e.path().filename().string().rfind("F", 0) == 0) fs::remove(e.path());
    const std::string line = "Datei öffnen\tKeine Bestandsdatei gefunden!\\r\\nBestandsdatei neu anlegen?\t36\n";
    // No: nothing more.
    auto no = play("menu DTAARTNEU\nsnap\nquit\n", {{"KORVAN_BOXANSWER", "7"}}, home);
    ASSERT_EQ(no.exit_code, 0) << no.snaps << no.stderr_text;
    EXPECT_EQ(no.boxes, line);
    auto bn = blocks(no.snaps);
    ASSERT_EQ(bn.size(), 1u) << no.snaps;
    EXPECT_EQ(bn[0][0].rfind("window SHLWINDOW", 0), 0u) << bn[0][0];
    EXPECT_EQ(line_starting(bn[0], "children"), "children");
    // Yes: the new-set dialog comes up; cancelled, no window is made.
    auto yes = play("menu DTAARTNEU\nsnap\nclick PSHABBRECHEN\nsnap\nquit\n", {{"KORVAN_BOXANSWER", "6"}}, home);
    ASSERT_EQ(yes.exit_code, 0) << yes.snaps << yes.stderr_text;
    EXPECT_EQ(yes.boxes, line);
    auto by = blocks(yes.snaps);
    ASSERT_EQ(by.size(), 2u) << yes.snaps;
    EXPECT_EQ(by[0][0].rfind("window DLGNEUDATEI", 0), 0u) << by[0][0];
    // The name is typed first.
    EXPECT_EQ(line_starting(by[0], "focus "), "focus SLENAMENEU") << yes.snaps;
    EXPECT_EQ(by[1][0].rfind("window SHLWINDOW", 0), 0u) << by[1][0];
    EXPECT_EQ(line_starting(by[1], "children"), "children");
}

TEST_F(ShellScript, EntryFormsContextCommandsOpenTheAddressAndLiteratureWindows) {
    const fs::path home = fresh_demo();
    auto o = play(std::string(opening()) +
                      "click PSHAENDERN\ncontext BEOBACHT POPUP_NEUE_ADRESSE_ANLEGEN\nsnap\nclick PSHOK\nsnap\n"
                      "context LIT POPUP_NEUE_LITERATURQUELLE_ANLEGEN\nsnap\nclick PSHOK\nsnap\nquit\n",
                  {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window DTAADRESSE", 0), 0u) << b[0][0];
    const std::string code = edit_text(b[0], "NAMECODE");
    EXPECT_EQ(b[1][0].rfind("window DTAARTNEU", 0), 0u) << b[1][0];
    // The code the address window handed back stands in the observer field.
    EXPECT_NE(code, "\"\"");
    EXPECT_EQ(edit_text(b[1], "BEOBACHT"), code) << o.snaps;
    EXPECT_EQ(b[2][0].rfind("window DTALITERATUR", 0), 0u) << b[2][0];
    EXPECT_EQ(b[3][0].rfind("window DTAARTNEU", 0), 0u) << b[3][0];
}

TEST_F(ShellScript, OpenDialogTakesReturnAndADoubleClickAsOk) {
    const fs::path home = fresh_demo();
    // Return in the list, a double click on an entry, Return in the edit:
    // each opens the set; Return with nothing chosen ends the dialog empty.
    auto o = play("menu DTAARTNEU\nselect LSTDBFNAME LBASISAV.DBF\nkey Return\nsnap\nmenu PSHENDE\n"
                  "menu DTAARTNEU\ndblclick LSTDBFNAME LBASISAV.DBF\nsnap\nmenu PSHENDE\n"
                  "menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nkey Return\nsnap\nmenu PSHENDE\n"
                  "menu DTAARTNEU\nkey Return\nsnap\nquit\n",
                  {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 4u) << o.snaps;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(b[i][0].rfind("window DTAARTNEU", 0), 0u) << i << ": " << b[i][0];
        EXPECT_EQ(line_starting(b[i], "children"), "children DTAARTNEU DTAARTBROWSE (hidden)") << i;
    }
    EXPECT_EQ(b[3][0].rfind("window SHLWINDOW", 0), 0u) << b[3][0];
    EXPECT_EQ(line_starting(b[3], "children"), "children");
}

} // namespace

namespace {

// The file a crash left between the moves of a table into its place: the old
// memo file laid aside, the new one in its name, the staged table waiting.
void cut_off_replacement(const fs::path& daten, const std::string& set) {
    for (const char* part : {"AV.DBF", "AD.DBF", "LI.DBF"})
        fs::copy_file(daten / (std::string("LBASIS") + part), daten / (set + part));
    fs::copy_file(daten / "LBASISAV.FPT", daten / ("~kvold" + set + "AV.FPT"));
    fs::copy_file(daten / "FBASISAV.FPT", daten / (set + "AV.FPT"));
    fs::copy_file(daten / "LBASISAV.DBF", daten / ("~kv" + set + "AV.DBF"));
}

} // namespace

TEST_F(ShellScript, AMemoFileLeftAsideByACutOffReplacementIsPutBackOrSaidAtOpening) {
    const fs::path home = fresh_demo();
    const fs::path daten = home / "DATEN";
    cut_off_replacement(daten, "LZWEI_");
    cut_off_replacement(daten, "LDREI_");
    // Another user has the third set's memo file open: it cannot be put back.
    kv::xbase::OsFile held;
    ASSERT_TRUE(held.open(daten / "LDREI_AV.FPT", true));
    ASSERT_TRUE(held.lock(kv::xbase::lockpos::open_mode, 1, false));
    const auto drei_before = kvtest::folder_contents(daten);
    const std::string open_set = "menu DTAARTNEU\nfocus SLEDATNAME\ntype %s\nclick PSHOK\nsnap\n";
    auto step = [&](const char* set) {
        std::string s = open_set;
        return s.replace(s.find("%s"), 2, set);
    };
    auto o = play(step("LDREI_AV.DBF") + step("LZWEI_AV.DBF") + "quit\n", {}, home);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    // The set whose memo file cannot be put back is not opened, and a box says why.
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[0][0].rfind("window SHLWINDOW", 0), 0u) << o.snaps;
    const std::string box = o.boxes.substr(0, o.boxes.find('\n'));
    EXPECT_EQ(box.rfind("Datei \xC3\xB6" "ffnen\tDie Datei ", 0), 0u) << o.boxes;
    for (const char* part : {"LDREI_AV.FPT", "~kvoldLDREI_AV.FPT", "von einem anderen Prozess verwendet",
                             "Die Datei wird nicht ge\xC3\xB6" "ffnet."})
        EXPECT_NE(box.find(part), std::string::npos) << part << "\n" << box;
    auto drei_after = kvtest::folder_contents(daten);
    for (const auto& [name, bytes] : drei_before)
        if (name.find("LDREI_") != std::string::npos) { EXPECT_EQ(drei_after[name], bytes) << name; }
    // The other set's old memo file is back in its name, and the set opens.
    EXPECT_EQ(b[1][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_EQ(kvtest::read_file(daten / "LZWEI_AV.FPT"), kvtest::read_file(daten / "LBASISAV.FPT"));
    EXPECT_FALSE(fs::exists(daten / "~kvoldLZWEI_AV.FPT"));
    EXPECT_FALSE(fs::exists(daten / "~kvLZWEI_AV.DBF"));
}

// A find table that cannot be read at all, damaged or held alone by another
// user, is no table of another layout: the opening says the file and the
// cause in one box, converts nothing, leaves the set's files as they were,
// and the next set opens as usual.
TEST_F(ShellScript, AFindTableThatCannotBeReadIsSaidWithItsCauseAndAnotherSetOpens) {
    struct Case {
        const char* what;
        const char* file;        // of the set LZWEI_ in DATEN
        std::size_t cut;         // the file cut to so many bytes (0: kept)
        bool held;               // held alone by another user
        const char* said;        // the box's lines after its caption
    } const cases[] = {
        {"a header cut short", "LZWEI_AV.DBF", 20, false, "Die Datei ist besch\xC3\xA4" "digt:|LZWEI_AV.DBF|Tabellenkopf zu kurz"},
        {"a memo file cut short", "LZWEI_AV.FPT", 100, false,
         "Die Datei ist besch\xC3\xA4" "digt:|LZWEI_AV.FPT|Memodatei besch\xC3\xA4" "digt: Kopf zu kurz"},
        {"a table another user holds alone", "LZWEI_AV.DBF", 0, true,
         "Die Datei kann nicht ge\xC3\xB6" "ffnet werden:|LZWEI_AV.DBF|Die Tabelle ist exklusiv von einem anderen "
         "Benutzer ge\xC3\xB6" "ffnet|von einem anderen Prozess verwendet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path home = fresh_demo();
        const fs::path daten = home / "DATEN";
        for (const char* part : {"AV.DBF", "AV.FPT", "AD.DBF", "LI.DBF"})
            fs::copy_file(daten / (std::string("LBASIS") + part), daten / (std::string("LZWEI_") + part));
        if (c.cut > 0) fs::resize_file(daten / c.file, c.cut);
        kv::xbase::OsFile held;
        if (c.held) {
            ASSERT_TRUE(held.open(daten / c.file, true));
            ASSERT_TRUE(held.lock(kv::xbase::lockpos::open_mode, 1, true));
        }
        const auto before = kvtest::folder_contents(daten);
        const auto o = play("menu DTAARTNEU\nfocus SLEDATNAME\ntype LZWEI_AV.DBF\nclick PSHOK\nsnap\n" +
                                std::string(opening()) + "snap\nquit\n",
                            {}, home);
        EXPECT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        ASSERT_EQ(std::count(o.boxes.begin(), o.boxes.end(), '\n'), 1) << o.boxes;
        EXPECT_EQ(o.boxes.rfind("Datei \xC3\xB6" "ffnen\t", 0), 0u) << o.boxes;
        const std::string said = c.said;
        for (std::size_t at = 0, end; at < said.size(); at = end + 1) {
            end = std::min(said.find('|', at), said.size());
            EXPECT_NE(o.boxes.find(said.substr(at, end - at)), std::string::npos) << said.substr(at, end - at) << "\n"
                                                                                  << o.boxes;
        }
        EXPECT_EQ(o.boxes.find("angepasst"), std::string::npos) << o.boxes;
        EXPECT_EQ(kvtest::folder_contents(daten), before);
        const auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), 2u) << o.snaps;
        EXPECT_EQ(b[0][0].rfind("window SHLWINDOW", 0), 0u) << o.snaps;
        EXPECT_EQ(b[1][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
        EXPECT_NE(line_starting(b[1], "status ").find("Datei: LBASISAV.DBF"), std::string::npos) << o.snaps;
        EXPECT_FALSE(fs::exists(home / "FMERROR.LOG"));
    }
}
