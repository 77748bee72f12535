// A start without its settings file, with an empty one, with one that
// names no data directory or one that is not there, at a desktop: one box
// naming the file by its full path and what is wrong, answered as a user
// answers it, then a clean end that leaves the folder byte for byte and no
// lock behind. The species group switched beside a held species list.
#include <atomic>
#include <chrono>
#include <thread>

#include "desktoprun.h"
#include "support/recordholder.h"
#include "support/xclient.h"

namespace {

namespace fs = std::filesystem;

class DesktopSettings : public DesktopRunBoth {
protected:
    // Every entry under the folder: a file with its bytes, a folder as "/".
    static std::map<std::string, std::string> everything(const fs::path& dir) {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            out[fs::relative(e.path(), dir).string()] = e.is_directory() ? "/" : kvtest::read_file(e.path());
        return out;
    }
};

TEST_P(DesktopSettings, ALackingSettingsFileGivesOneBoxNamingItAndAQuietEnd) {
    const fs::path ini = home() / "KORVAN.INI", nowhere = home() / "gibtsnicht";
    struct Case {
        const char* what;
        std::string title;
        std::string says;  // what the box says is wrong
    } const cases[] = {
        {"missing", "Einstellungsdatei", "fehlt. Sie nennt im Abschnitt [Setup] mit DataDir das Datenverzeichnis."},
        {"empty", "Einstellungsdatei", "fehlt im Abschnitt [Setup] der Eintrag DataDir (das Datenverzeichnis)."},
        {"without DataDir", "Einstellungsdatei", "fehlt im Abschnitt [Setup] der Eintrag DataDir (das Datenverzeichnis)."},
        {"DataDir not there", "Datenverzeichnis", "Das Datenverzeichnis\\r\\n" + nowhere.string() + "\\r\\ngibt es nicht."},
    };
    const std::string demo_ini = kvtest::read_file(ini);
    std::string without = demo_ini, elsewhere = demo_ini;
    const auto line = without.find("DataDir=");
    ASSERT_NE(line, std::string::npos);
    without.erase(line, without.find('\n', line) + 1 - line);
    elsewhere.replace(line, elsewhere.find_first_of("\r\n", line) - line, "DataDir=" + nowhere.string());

    kvtest::XSession x(wm());
    ASSERT_TRUE(x.ok()) << x.error();
    kvtest::XClient user(x.display(), "Benutzer");
    ASSERT_TRUE(user.ok()) << user.error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what, title = c.title;
        fs::remove(ini);
        if (what == "empty") kvtest::write_file(ini, "");
        if (what == "without DataDir") kvtest::write_file(ini, without);
        if (what == "DataDir not there") kvtest::write_file(ini, elsewhere);
        const auto before = everything(home());

        // The user clicks the box, waits for the keyboard there, and presses Return.
        bool shown = false;
        std::thread outside([&] {
            shown = user.wait_for_window(title);
            if (!shown || !user.click_window(title)) return;
            user.wait_for_keyboard_gone();
            user.press_key("Return");
        });
        const auto o = play_on(x, "halt\n");
        outside.join();

        EXPECT_TRUE(shown) << o.out;
        EXPECT_EQ(o.exit_code, 0) << o.out;
        const auto boxes = kvtest::text_lines(o.boxes);
        ASSERT_EQ(boxes.size(), 1u) << o.boxes;
        EXPECT_EQ(boxes[0].rfind(title + "\t", 0), 0u) << o.boxes;
        EXPECT_NE(boxes[0].find("\\r\\n" + ini.string()), std::string::npos) << o.boxes;
        EXPECT_NE(boxes[0].find(c.says), std::string::npos) << o.boxes;
        // Nothing shown but the box, nothing written, no lock left.
        EXPECT_EQ(o.snaps, "");
        EXPECT_TRUE(everything(home()) == before);
        EXPECT_FALSE(fs::exists(work() / "run" / "run" / "korvan.lock"));
    }
}

// The species group switch while another program holds the species list
// open: the start says the list is in use once; the switch to another group
// says it once more, and the group stays.
TEST_P(DesktopSettings, AGroupSwitchBesideAHeldSpeciesListSaysSoOnce) {
    const fs::path list = home() / "ART_REF.DBF";
    fs::copy_file(home() / "ART_REFV.DBF", list, fs::copy_options::overwrite_existing);
    ini_set("Setup", "Artengruppe", "V");
    const std::string before = kvtest::read_file(list);
    kvtest::RecordHolder holder(list, 1);
    ASSERT_TRUE(holder.holding()) << holder.said();

    kvtest::XSession x(wm());
    ASSERT_TRUE(x.ok()) << x.error();
    kvtest::XClient user(x.display(), "Benutzer");
    ASSERT_TRUE(user.ok()) << user.error();
    // The start's box, answered as a user answers it.
    bool shown = false;
    std::thread outside([&] {
        shown = user.wait_for_window("Artengruppe");
        if (!shown || !user.click_window("Artengruppe")) return;
        user.wait_for_keyboard_gone();
        user.press_key("Return");
    });
    const auto o = play_on(x, "menu ARTGRUWAHL\nclick RDBFISCHE\nclick OKBUTTON\nsnap\nclick OK\nsnap\nhalt\n");
    outside.join();
    holder.end();
    EXPECT_TRUE(shown) << o.out;
    EXPECT_EQ(o.exit_code, 0) << o.out << o.snaps;
    const std::string in_use = "Artengruppe\tDie Artenliste ART_REF.DBF ist in Gebrauch und wurde nicht ersetzt.";
    const auto boxes = kvtest::text_lines(o.boxes);
    ASSERT_EQ(boxes.size(), 2u) << o.boxes;
    for (const auto& b : boxes) EXPECT_EQ(b.rfind(in_use, 0), 0u) << o.boxes;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    EXPECT_EQ(b[0][0], "window QMessageBox \"Artengruppe\"") << o.snaps;
    EXPECT_EQ(b[1][0].rfind("window SHLWINDOW", 0), 0u) << o.snaps;
    EXPECT_NE(b[1][0].find("V\xC3\xB6gel -"), std::string::npos) << o.snaps;
    EXPECT_TRUE(kvtest::read_file(list) == before);
}

INSTANTIATE_TEST_SUITE_P(, DesktopSettings, ::testing::Bool(), wm_name);

} // namespace
