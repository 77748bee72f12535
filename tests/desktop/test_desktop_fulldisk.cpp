// Commands on a nearly full disk at a desktop: each failure box is a window
// of its own, pressed through the X server, and the program goes on with the
// data folder as it was.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "desktoprun.h"
#include "support/xclient.h"

namespace {

class DesktopFullDisk : public DesktopRunBoth {};

// A command as the user gives it, the box its failure gives and the file that box names.
struct Command {
    const char* steps;
    const char* caption;
    const char* file;
};

TEST_P(DesktopFullDisk, FailedCommandsAreSaidInABoxEachAndTheProgramGoesOn) {
    set_group("L");
    // A first run with room makes the indexes a start makes.
    ASSERT_EQ(kvtest::run_korvan(home(), "quit\n").exit_code, 0);
    const auto before = kvtest::folder_contents(home());
    const Command commands[] = {
        {"menu EXPORTDAT\n", "Dateiexport", "LEXPO_AV.DBT"},
        {"menu NEUDATEI\ntype Qq\nkey Return\n", "Datei neu anlegen", "LQQ___AV.DBF"},
        // The question is answered as a user does; the build of the shared indexes fails.
        {"menu REORGANISIEREN\nclick Ja\n", "Datei Reorganisieren", "db_Kreis.CDX"},
        {"menu DLGEINSTELL\nclick PSHOK\n", "Einstellungen", "KORVAN.INI"},
    };
    std::string script;
    for (const Command& c : commands) script += std::string(c.steps) + "snap\nclick OK\n";
    script += "snap\nquit\nclick Ja\n";
    // The export's file dialogs are answered here; the boxes are met as a user meets them.
    const std::string files = (home() / "DATEN" / "LBASISAV.DBF").string() + "," + (home() / "LEXPO_AV.DBF").string();
    auto o = play(script, wm(), {{"KORVAN_FILEANSWER", files}}, 1000);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), std::size(commands) + 1) << o.snaps;
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        SCOPED_TRACE(commands[i].caption);
        EXPECT_NE(b[i][0].find(commands[i].caption), std::string::npos) << o.snaps;
        const std::string text = line_starting(b[i], "label \"Die Datei kann nicht");
        EXPECT_NE(text.find(commands[i].file), std::string::npos) << o.snaps;
        EXPECT_NE(text.find("Speicherplatz"), std::string::npos) << o.snaps;
    }
    EXPECT_EQ(b.back()[0].rfind("window SHLWINDOW ", 0), 0u) << o.snaps;
    EXPECT_TRUE(kvtest::folder_contents(home()) == before);
}

// The lines of a box log whose box asks nothing: the failures and notices.
std::vector<std::string> told(const std::string& boxes) {
    std::vector<std::string> out;
    for (const std::string& line : kvtest::text_lines(boxes))
        if ((std::strtoul(line.substr(line.rfind('\t') + 1).c_str(), nullptr, 10) & 0xF) == 0) out.push_back(line);
    return out;
}

// A disk with no room left, which refuses every write that grows a file
// with "no space" (a full file system, not a limit on a file's size): the
// start that has to build the reference indexes, opening a set of birds
// whose index is missing, the map evaluation of it and the reorganisation
// each say one box that names the index file that could not be written and
// never call a file damaged, and the data folder stays byte for byte as it
// was. With room again the same set opens.
TEST_P(DesktopFullDisk, AnIndexWithoutRoomIsNamedInOneBoxAndNeverCalledDamaged) {
    set_group("V");
    const std::map<std::string, std::string> full = {{"KORVAN_DISKFULL", home().string()}};
    const std::string index_folder = (home() / "INDEX").string() + "/";
    const char* const no_room = "Speicherplatz";
    kvtest::XSession x(wm());
    ASSERT_TRUE(x.ok()) << x.error();

    // The start, before any index is built: its box comes before the main
    // window, and the user answers it by a click and Return.
    {
        kvtest::XClient user(x.display(), "Fremdprogramm");
        ASSERT_TRUE(user.ok()) << user.error();
        ASSERT_TRUE(user.take_keyboard());
        const auto before = kvtest::folder_contents(home());
        std::atomic<bool> answered{false};
        std::thread outside([&] {
            if (!user.wait_for_window("KORVAN") || !user.click_window("KORVAN")) return;
            user.wait_for_keyboard_gone();
            user.press_key("Return");
            answered = true;
        });
        const auto o = play_on(x, "snap\nquit\n", full);
        outside.join();
        EXPECT_TRUE(answered);
        EXPECT_EQ(o.exit_code, 0) << o.out;
        EXPECT_EQ(o.snaps, "");
        const auto said = told(o.boxes);
        ASSERT_EQ(said.size(), 1u) << o.boxes;
        EXPECT_EQ(said[0].rfind("KORVAN\tDie Datei kann nicht geschrieben werden:\\r\\n" + index_folder, 0), 0u) << said[0];
        EXPECT_NE(said[0].find(".CDX\\r\\n"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(no_room), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("KORVAN wird beendet."), std::string::npos) << said[0];
        EXPECT_TRUE(kvtest::folder_contents(home()) == before);
    }

    // With room, a start builds the reference indexes; the set's own stay missing.
    ASSERT_EQ(kvtest::run_korvan(home(), "quit\n").exit_code, 0);
    ASSERT_FALSE(std::filesystem::exists(home() / "INDEX" / "VBASISAV.CDX"));
    const auto before = kvtest::folder_contents(home());
    struct Command {
        std::string steps;
        const char* caption;
        const char* file;   // the index file its box names
    };
    const Command commands[] = {
        {opening("VBASISAV.DBF"), "Datei \xC3\xB6" "ffnen", "VBASISAV.CDX"},
        {"menu FUNDPKTAUSW\n", "Fundpunktauswertung", "VBASISAV.CDX"},
        // The question answered as a user does; the first shared index finds no room.
        {"menu REORGANISIEREN\nclick Ja\n", "Datei Reorganisieren", "db_Kreis.CDX"},
    };
    std::string script;
    for (const Command& c : commands) script += c.steps + "snap\nclick OK\n";
    const std::string find_table = (home() / "DATEN" / "VBASISAV.DBF").string();
    auto env = full;
    env["KORVAN_FILEANSWER"] = find_table;
    auto o = play_on(x, script + "snap\nquit\nclick Ja\n", env);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), std::size(commands) + 1) << o.snaps;
    const auto said = told(o.boxes);
    ASSERT_EQ(said.size(), std::size(commands)) << o.boxes;
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        SCOPED_TRACE(commands[i].caption);
        EXPECT_NE(b[i][0].find(commands[i].caption), std::string::npos) << o.snaps;
        EXPECT_EQ(said[i], std::string(commands[i].caption) + "\tDie Datei kann nicht geschrieben werden:\\r\\n" +
                               index_folder + commands[i].file +
                               "\\r\\nAuf dem Datentr\xC3\xA4ger ist nicht gen\xC3\xBCgend Speicherplatz vorhanden."
                               "\\r\\nDer Vorgang wurde abgebrochen.\t16");
    }
    EXPECT_EQ(o.boxes.find("besch\xC3\xA4" "digt"), std::string::npos) << o.boxes;
    EXPECT_EQ(b.back()[0].rfind("window SHLWINDOW ", 0), 0u) << o.snaps;
    EXPECT_TRUE(kvtest::folder_contents(home()) == before);

    // With room again the same set opens.
    o = play_on(x, opening("VBASISAV.DBF") + "snap\nhalt\n");
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const auto opened = blocks(o.snaps);
    ASSERT_EQ(opened.size(), 1u) << o.snaps;
    EXPECT_EQ(opened[0][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_NE(line_starting(opened[0], "status ").find("Datei: VBASISAV.DBF"), std::string::npos) << o.snaps;
    EXPECT_TRUE(std::filesystem::exists(home() / "INDEX" / "VBASISAV.CDX"));
    EXPECT_EQ(told(o.boxes), std::vector<std::string>{}) << o.boxes;
}

INSTANTIATE_TEST_SUITE_P(, DesktopFullDisk, ::testing::Bool(), wm_name);

} // namespace
