// The start method run in-process: what it leaves in the registry and the
// runtime, on the way through the shell and on the way out after a failed check.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/app.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/singleinstance.h"
#include "platform/gui/drawing.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "support/envvar.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

using kvtest::EnvVar;

const char* const kKeys[8] = {"DBVERH", "DBANZSPEZ", "DBBIOTOP", "DBORTREF", "DBQUELLE", "DBNACHWEIS", "DBSCHUG", "DBSPERR"};

class StartTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = kv::runtime();
        saved_driver_ = kv::RDDSETDEFAULT("DBFNTX");
        kv::AXITGLOBAL();
        fs::create_directories(tmp / "run");
        fs::permissions(tmp / "run", fs::perms::owner_all);
        fs::create_directories(tmp / "home" / "daten");
        kv::set_box_answerer([this](const kv::BoxRequest& r) {
            boxes.push_back(r);
            if (!font) font = kv::GETGLOBAL("EDITFONT").as<kv::FONT>();
            return 1u;
        });
    }
    void TearDown() override {
        kv::set_box_answerer({});
        kv::set_error_handler({});
        kv::AXITGLOBAL();
        kv::runtime() = saved_;
        kv::RDDSETDEFAULT(saved_driver_);
    }
    // Program INI in the home folder (named after the running program) with
    // DataDir relative to it; tables named T1.DBF ... T8.DBF.
    void write_ini(const std::string& datadir) {
        std::string s = "[Setup]\r\nDataDir=" + datadir + "\r\n";
        for (int i = 0; i < 8; ++i) s += std::string(kKeys[i]) + "=T" + std::to_string(i + 1) + ".DBF\r\n";
        kvtest::write_file(tmp / "home" / (fs::path(kv::GETEXENAME()).filename().string() + ".INI"), s);
    }
    void write_tables(int count) {
        for (int i = 1; i <= count; ++i) kvtest::write_file(tmp / "home" / "daten" / ("T" + std::to_string(i) + ".DBF"), "x");
    }

    kvtest::TempDir tmp;
    EnvVar run_{"XDG_RUNTIME_DIR", (tmp / "run").string()};
    EnvVar home_{"KORVAN_HOME", (tmp / "home").string()};
    std::vector<kv::BoxRequest> boxes;
    std::shared_ptr<kv::FONT> font;
    kv::RuntimeSettings saved_;
    std::string saved_driver_;
};

} // namespace

TEST_F(StartTest, FailedCheckEmptiesTheRegistryAndDestroysTheDrawingObjects) {
    write_ini("daten   ");
    write_tables(6);
    kv::runtime().deleted_hidden = false;
    kv::runtime().exclusive = true;
    auto app = std::make_shared<kv::APP>();
    app->START();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Referenzdatei");
    EXPECT_EQ(boxes[0].text, "Die Referenzdatei T7.DBF wurde im Verzeichnis \r\ndaten nicht gefunden!");
    EXPECT_EQ(boxes[1].text, "Die Referenzdatei T8.DBF wurde im Verzeichnis \r\ndaten nicht gefunden!");
    EXPECT_EQ(boxes[0].style, kv::MB_OK | kv::MB_ICONINFORMATION);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->destroyed());
    EXPECT_TRUE(kv::GETGLOBAL("EDITFONT").is_nil());
    EXPECT_TRUE(kv::GETGLOBAL("REFLIST").is_nil());
    EXPECT_TRUE(kv::GETGLOBAL("OINI").is_nil());
    EXPECT_EQ(app->shell(), nullptr);
    EXPECT_EQ(app->exit_code(), 0);
    // The conventions stay set for the rest of the run.
    EXPECT_TRUE(kv::runtime().deleted_hidden);
    EXPECT_FALSE(kv::runtime().exclusive);
    EXPECT_EQ(kv::RDDSETDEFAULT(), "DBFCDX");  // the program's tables are CDX
    EXPECT_EQ(kv::date_epoch(), kv::epoch_for_today(kv::Date::today()));
    EXPECT_TRUE(static_cast<bool>(kv::error_handler()));
    // The default directory is a name of the program (cp1252), not the file system's.
    EXPECT_EQ(kv::native_path(kv::runtime().default_dir), tmp / "home" / "daten");
}

TEST_F(StartTest, ShellRunsWithTheRegistryFilledAndEmptiedAfterTheLoop) {
    write_ini("daten");
    write_tables(8);
    auto app = std::make_shared<kv::APP>();
    bool seen = false;
    std::shared_ptr<kv::BRUSH> focus;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!app->shell() || seen) return;
        seen = true;
        EXPECT_EQ(app->shell()->CAPTION(), "KORVAN - Wirbeltiere    Version 2.1");
        EXPECT_TRUE(app->shell()->is_visible());
        font = kv::GETGLOBAL("EDITFONT").as<kv::FONT>();
        ASSERT_TRUE(font);
        EXPECT_TRUE(font->BOLD());
        EXPECT_EQ(font->POINTSIZE(), kv::FONT(9).POINTSIZE());
        focus = kv::GETGLOBAL("BRUSHFOCUS").as<kv::BRUSH>();
        auto notfocus = kv::GETGLOBAL("BRUSHNOTFOCUS").as<kv::BRUSH>();
        auto gotfocus = kv::GETGLOBAL("BRUSHGOTFOCUS").as<kv::BRUSH>();
        ASSERT_TRUE(focus && notfocus && gotfocus);
        EXPECT_NE(focus, notfocus);
        EXPECT_EQ(focus->color(), QColor(255, 255, 255));
        EXPECT_EQ(notfocus->color(), QColor(255, 255, 255));
        EXPECT_EQ(gotfocus->color(), QColor(127, 127, 127));
        const std::string exe_name = fs::path(kv::GETEXENAME()).filename().string();
        auto path_of = [](const char* key) { return kv::GETGLOBAL(key).as<kv::INIFILE>()->FULLPATH(); };
        EXPECT_EQ(kv::native_path(path_of("OINI")), tmp / "home" / (exe_name + ".INI"));
        EXPECT_EQ(kv::native_path(path_of("OTAB")), tmp / "home" / "CABROWSE.TAB");
        EXPECT_EQ(kv::native_path(path_of("OINIKART")), tmp / "home" / "DBCAUSW.INF");
        // A relative DataDir is kept resolved from the INI folder.
        EXPECT_EQ(kv::native_path(kv::GETGLOBAL("DATENPATH").str()), tmp / "home" / "daten");
        auto reflist = kv::GETGLOBAL("REFLIST");
        ASSERT_TRUE(reflist.is_array());
        ASSERT_EQ(reflist.array()->size(), 8u);
        EXPECT_EQ((*reflist.array())[0].str(), "T1.DBF");
        EXPECT_EQ((*reflist.array())[7].str(), "T8.DBF");
        app->shell()->ENDWINDOW();
    });
    poll.start(20);
    app->START();
    poll.stop();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].caption + ": " + boxes[0].text);
    ASSERT_TRUE(font && focus);
    EXPECT_TRUE(font->destroyed());
    EXPECT_TRUE(focus->destroyed());
    EXPECT_TRUE(kv::GETGLOBAL("DATENPATH").is_nil());
    EXPECT_EQ(app->shell(), nullptr);
}

TEST_F(StartTest, RunningInstanceStopsTheStartBeforeAnythingIsCreated) {
    write_ini("daten");
    kv::SingleInstanceLock running;
    ASSERT_TRUE(running.acquire());
    kv::runtime().deleted_hidden = false;
    auto app = std::make_shared<kv::APP>();
    app->START();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(kv::GETGLOBAL("OINI").is_nil());
    EXPECT_FALSE(kv::runtime().deleted_hidden);
    EXPECT_FALSE(static_cast<bool>(kv::error_handler()));
    EXPECT_EQ(app->exit_code(), 0);
}

// A settings file that is missing, unreadable or names no data directory:
// one box naming the file by its full path and what it lacks, and the
// program ends before it looks for a table or writes anything.
TEST_F(StartTest, SettingsFileLackingTheDataDirectoryGivesOneBoxNamingIt) {
    struct Case {
        const char* what;
        const char* content;  // nullptr: no file; "/": a folder of that name
        const char* says;
    } const cases[] = {
        {"no file", nullptr, "fehlt. Sie nennt im Abschnitt [Setup] mit DataDir das Datenverzeichnis."},
        {"empty file", "", "fehlt im Abschnitt [Setup] der Eintrag DataDir (das Datenverzeichnis)."},
        {"no DataDir", "[Setup]\r\nDBVERH=T1.DBF\r\n[Andere]\r\nDataDir=daten\r\n",
         "fehlt im Abschnitt [Setup] der Eintrag DataDir (das Datenverzeichnis)."},
        {"blank DataDir", "[Setup]\r\nDataDir=   \r\n", "fehlt im Abschnitt [Setup] der Eintrag DataDir"},
        {"a folder", "/", "kann nicht gelesen werden: "},
    };
    const std::string exe_name = fs::path(kv::GETEXENAME()).filename().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // The file in lower case: one found is named as it is on disk.
        const fs::path ini = tmp / "home" / (exe_name + ".ini");
        fs::remove_all(ini);
        if (c.content && std::string(c.content) == "/") fs::create_directory(ini);
        else if (c.content) kvtest::write_file(ini, c.content);
        write_tables(8);
        const auto listing = kvtest::folder_contents(tmp / "home");
        auto app = std::make_shared<kv::APP>();
        app->START();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Einstellungsdatei");
        EXPECT_EQ(boxes[0].style, kv::MB_OK | kv::MB_ICONSTOP);
        const std::string shown = c.content ? ini.string() : (tmp / "home").string() + "/" + kv::UPPER(exe_name) + ".INI";
        EXPECT_NE(boxes[0].text.find("\r\n" + shown + "\r\n"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(c.says), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].text.substr(boxes[0].text.size() - 22), "\r\nKORVAN wird beendet.");
        EXPECT_EQ(app->shell(), nullptr);
        EXPECT_EQ(app->exit_code(), 0);
        EXPECT_TRUE(kv::GETGLOBAL("OINI").is_nil());
        EXPECT_EQ(kvtest::folder_contents(tmp / "home"), listing);
    }
}

// A data directory that is not there, is a file, or holds none of the
// reference tables: one box naming the folder, the settings file and what is
// wrong, and the program ends writing nothing (no box per table).
TEST_F(StartTest, AWrongDataDirectoryGivesOneBoxNamingItAndTheSettingsFile) {
    struct Case {
        const char* what;
        const char* datadir;
        const char* make;  // "file": a file of that name; "": nothing
        const char* says;
    } const cases[] = {
        {"no such folder", "gibtsnicht", "", "\r\ngibt es nicht.\r\n"},
        {"a file", "datei", "file", "\r\nist kein Ordner, sondern eine Datei.\r\n"},
        {"no reference table", "leer", "", "\r\nenthält keine der Referenzdateien (T1.DBF, T2.DBF, T3.DBF, T4.DBF, "
                                           "T5.DBF, T6.DBF, T7.DBF, T8.DBF).\r\n"},
    };
    const std::string exe_name = fs::path(kv::GETEXENAME()).filename().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        write_ini(c.datadir);
        if (std::string(c.make) == "file") kvtest::write_file(tmp / "home" / c.datadir, "x");
        if (std::string(c.what) == "no reference table") fs::create_directories(tmp / "home" / c.datadir);
        const auto listing = kvtest::folder_contents(tmp / "home");
        auto app = std::make_shared<kv::APP>();
        app->START();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Datenverzeichnis");
        EXPECT_EQ(boxes[0].style, kv::MB_OK | kv::MB_ICONSTOP);
        const std::string folder = (tmp / "home" / c.datadir).string();
        const std::string ini = (tmp / "home" / (exe_name + ".INI")).string();
        EXPECT_EQ(boxes[0].text, "Das Datenverzeichnis\r\n" + folder + kv::utf8_to_cp1252(c.says) +
                                     "Es steht im Abschnitt [Setup] unter DataDir in der Einstellungsdatei\r\n" + ini +
                                     ".\r\nKORVAN wird beendet.");
        EXPECT_EQ(app->shell(), nullptr);
        EXPECT_EQ(app->exit_code(), 0);
        EXPECT_EQ(kvtest::folder_contents(tmp / "home"), listing);
        EXPECT_EQ(fs::exists(tmp / "home" / c.datadir), std::string(c.what) != "no such folder");
    }
}

// A settings file without one table's entry: the box names the key and the
// settings file, not an empty table name; the others are looked for as before.
TEST_F(StartTest, AMissingTableEntryIsNamedByItsKey) {
    write_ini("daten");
    write_tables(8);
    const fs::path ini = tmp / "home" / (fs::path(kv::GETEXENAME()).filename().string() + ".INI");
    std::string text = kvtest::read_file(ini);
    text.erase(text.find("DBVERH=T1.DBF\r\n"), 15);
    kvtest::write_file(ini, text);
    auto app = std::make_shared<kv::APP>();
    app->START();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Referenzdatei");
    EXPECT_EQ(boxes[0].text, "Die Referenzdatei zum Eintrag DBVERH ist in der Einstellungsdatei \r\n" + ini.string() +
                                 " im Abschnitt [Setup] nicht eingetragen!");
    EXPECT_EQ(app->shell(), nullptr);
}
