// A start without its settings file, with an empty one, with one that
// names no data directory or one that is not there, at a desktop: one box
// naming the file by its full path and what is wrong, answered as a user
// answers it, then a clean end that leaves the folder byte for byte and no
// lock behind.
#include <atomic>
#include <chrono>
#include <thread>

#include "desktoprun.h"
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

INSTANTIATE_TEST_SUITE_P(, DesktopSettings, ::testing::Bool(), wm_name);

} // namespace
