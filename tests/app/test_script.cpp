// Scripted runs of the real program on the demo data, and kvtool's record lock.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "support/demosuite.h"
#include "support/demotable.h"

namespace fs = std::filesystem;

namespace {

class ScriptRun : public kvtest::DemoSuite {
protected:
    struct Outcome {
        int exit_code = -1;
        std::string snaps, boxes, stderr_text;
    };
    // Runs korvan offscreen on the demo data with the script; waits for its end.
    Outcome play(const std::string& script) {
        kvtest::TempDir tmp;
        fs::create_directories(tmp / "run");
        fs::permissions(tmp / "run", fs::perms::owner_all);
        kvtest::write_file(tmp / "script.txt", script);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVAN_HOME", QString::fromStdString(data().string()));
        env.insert("KORVAN_SCRIPT", QString::fromStdString((tmp / "script.txt").string()));
        env.insert("KORVAN_SNAPLOG", QString::fromStdString((tmp / "snap.log").string()));
        env.insert("KORVAN_BOXLOG", QString::fromStdString((tmp / "boxes.log").string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((tmp / "run").string()));
        env.remove("KORVAN_BOXANSWER");
        env.remove("KORVAN_READYFILE");
        QProcess korvan;
        korvan.setProcessEnvironment(env);
        korvan.setWorkingDirectory(QString::fromStdString(tmp.str()));
        korvan.start(KV_KORVAN, {});
        Outcome o;
        if (!korvan.waitForStarted(10000)) return o;
        if (!korvan.waitForFinished(60000)) {
            korvan.kill();
            korvan.waitForFinished(10000);
        } else if (korvan.exitStatus() == QProcess::NormalExit) {
            o.exit_code = korvan.exitCode();
        }
        o.snaps = kvtest::read_file(tmp / "snap.log");
        o.boxes = kvtest::read_file(tmp / "boxes.log");
        o.stderr_text = korvan.readAllStandardError().toStdString();
        return o;
    }
    // The snap blocks of a log, each as its lines (the closing "." left out).
    static std::vector<std::vector<std::string>> blocks(const std::string& log) {
        std::vector<std::vector<std::string>> out(1);
        std::size_t at = 0;
        while (at < log.size()) {
            std::size_t nl = log.find('\n', at);
            if (nl == std::string::npos) nl = log.size();
            std::string line = log.substr(at, nl - at);
            at = nl + 1;
            if (line == ".") out.emplace_back();
            else out.back().push_back(line);
        }
        if (out.back().empty()) out.pop_back();
        return out;
    }
    static bool has_line(const std::vector<std::string>& block, const std::string& line) {
        return std::find(block.begin(), block.end(), line) != block.end();
    }
    static std::string line_starting(const std::vector<std::string>& block, const std::string& start) {
        for (const auto& l : block)
            if (l.rfind(start, 0) == 0) return l;
        return {};
    }
};

// Each test builds the demo directory once (a few seconds): the program's
// runs share tests where they can.
TEST_F(ScriptRun, AboutBoxDisabledItemAndKeysOnTheRealProgram) {
    {
        SCOPED_TRACE("about box");
        auto o = play("# the about box\nmenu INFOUEBER\nsnap\n\nclick PSHOK\nsnap\nquit\n");
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), 2u) << o.snaps;
        ASSERT_FALSE(b[0].empty());
        EXPECT_EQ(b[0][0], "window DLGABOUT \"\xC3\x9C" "ber KORVAN - Wirbeltiere\"");
        EXPECT_TRUE(has_line(b[0], "TXTTITEL \"KORVAN  Version 2.1\"")) << o.snaps;
        EXPECT_TRUE(has_line(b[0], "PSHOK \"&Ok\"")) << o.snaps;
        EXPECT_TRUE(has_line(b[0], "focus PSHOK")) << o.snaps;
        EXPECT_EQ(b[1][0].rfind("window SHLWINDOW \"KORVAN - Wirbeltiere", 0), 0u) << b[1][0];
        const std::string menu = line_starting(b[1], "menu ") + " ";
        EXPECT_NE(menu.find(" DTAARTNEU "), std::string::npos) << menu;
        EXPECT_EQ(menu.find(" PSHNEU "), std::string::npos) << menu;
        EXPECT_EQ(line_starting(b[1], "order "), "order \"\" 0/0");
        EXPECT_EQ(o.boxes, "");
    }
    {
        SCOPED_TRACE("disabled item");
        auto o = play("menu PSHNEU\nsnap\nquit\n");
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        EXPECT_EQ(o.snaps.rfind("disabled PSHNEU\nwindow SHLWINDOW ", 0), 0u) << o.snaps;
        EXPECT_EQ(o.boxes, "");
    }
    {
        // Return reaches the about box's default button "&Ok", which ends it.
        SCOPED_TRACE("keys");
        auto o = play("menu INFOUEBER\nkey Return\nsnap\nquit\n");
        ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), 1u) << o.snaps;
        EXPECT_EQ(b[0][0].rfind("window SHLWINDOW ", 0), 0u) << o.snaps;
    }
}

TEST_F(ScriptRun, BrokenStepEndsTheProgramWithCodeThree) {
    struct Case {
        const char* script;
        const char* log;
    };
    const Case cases[] = {
        {"click NOSUCH\nsnap\nquit\n", "error click NOSUCH\n"},
        {"menu NOSUCHITEM\nquit\n", "error menu NOSUCHITEM\n"},
        {"menu INFOUEBER\nfocus NOSUCH\nquit\n", "error focus NOSUCH\n"},
        {"key Shift+Q\n", "error key Shift+Q\n"},
        {"frobnicate\n", "error frobnicate\n"},
    };
    for (const Case& c : cases) {
        auto o = play(c.script);
        EXPECT_EQ(o.exit_code, 3) << c.script << o.stderr_text;
        EXPECT_EQ(o.snaps, c.log) << c.script;
        EXPECT_EQ(o.boxes, "") << c.script;
    }
}

// The lines of the gridstate file.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

// The browse grid on a table of the species list: its first page, rows
// moved through by name, the bottom of the data and its status line.
TEST_F(ScriptRun, BrowseGridMovesThroughItsRows) {
    kvtest::TempDir t;
    const std::string art = kvtest::make_demo_table(t.path(), "ART_REFV.DBF");
    ASSERT_FALSE(art.empty());
    const std::string state = (t / "state.txt").string();
    auto o = play("gridopen " + art + " ART,GATTUNG\n" + "gridstate " + state + "\n" +
                  "gridsend _DOWN,_DOWN,_DOWN\n" + "gridstate " + state + "\n" +
                  "gridsend GOBOTTOM\n" + "gridsend _DOWN\n" + "gridstate " + state + "\n" +
                  "gridsend _UP,GOTOP\n" + "gridstate " + state + "\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const std::string got = kvtest::read_file(state);
    const std::vector<std::string> lines = lines_of(got);
    ASSERT_EQ(lines.size(), 16u) << got;
    EXPECT_EQ(lines[1], "rowpos: 1") << got;
    EXPECT_EQ(lines[2], "recno: 1") << got;
    EXPECT_EQ(lines[3], "status: \"\"") << got;
    EXPECT_EQ(lines[4], lines[0]) << got;
    EXPECT_EQ(lines[5], "rowpos: 4") << got;
    EXPECT_EQ(lines[6], "recno: 4") << got;
    EXPECT_EQ(lines[10], "recno: " + lines[8].substr(lines[8].rfind(' ') + 1)) << got;
    EXPECT_EQ(lines[11], "status: \"Datenende...\"") << got;
    EXPECT_EQ(lines[12], lines[0]) << got;
    EXPECT_EQ(lines[14], "recno: 1") << got;
    EXPECT_EQ(lines[15], "status: \"\"") << got;
    EXPECT_EQ(o.boxes, "");
}

// The same grid moved by real keys of the key step: the grid has the focus
// after gridopen, arrows move the row cursor and the record.
TEST_F(ScriptRun, BrowseGridMovesByKeys) {
    kvtest::TempDir t;
    const std::string art = kvtest::make_demo_table(t.path(), "ART_REFV.DBF");
    ASSERT_FALSE(art.empty());
    const std::string state = (t / "state.txt").string();
    const std::string look = "gridstate " + state + "\n";
    auto o = play("gridopen " + art + " ART,GATTUNG\n" + "key Down\n" + look + "key Down\n" + look + "key Up\n" + look +
                  "key Ctrl+End\n" + look + "quit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const std::string got = kvtest::read_file(state);
    const std::vector<std::string> lines = lines_of(got);
    ASSERT_EQ(lines.size(), 16u) << got;
    EXPECT_EQ(lines[2], "recno: 2") << got;
    EXPECT_EQ(lines[6], "recno: 3") << got;
    EXPECT_EQ(lines[9], "rowpos: 2") << got;
    EXPECT_EQ(lines[10], "recno: 2") << got;
    EXPECT_EQ(o.boxes, "");
}

// kvtool browse sends real key events to the grid: the codes its key
// handler receives, and arrows that move the row cursor.
TEST_F(ScriptRun, KvtoolBrowseSendsKeysToTheGrid) {
    kvtest::TempDir t;
    const std::string art = kvtest::make_demo_table(t.path(), "ART_REFV.DBF");
    ASSERT_FALSE(art.empty());
    const std::string browse = std::string("QT_QPA_PLATFORM=offscreen '") + KV_KVTOOL + "' browse " +
                               kvtest::shell_quote(art) + " --fields ART,GATTUNG ";
    auto logged = kvtest::run(browse + "--log-keys --keys 'F10,Ctrl+End,\xC3\xA4,Shift+Up'");
    ASSERT_EQ(logged.exit_code, 0) << logged.out;
    EXPECT_EQ(logged.out.rfind("key: 1991\nkey: 4006\nkey: 132\nkey: 1005\nrows:", 0), 0u) << logged.out;
    auto moved = kvtest::run(browse + "--keys Down,Down,Down,Up");
    ASSERT_EQ(moved.exit_code, 0) << moved.out;
    EXPECT_NE(moved.out.find("\nrowpos: 3\n"), std::string::npos) << moved.out;
    EXPECT_NE(moved.out.find("\nrecno: 3\n"), std::string::npos) << moved.out;
    EXPECT_EQ(kvtest::run(browse + "--keys Nosuch").exit_code == 0, false);
}

TEST_F(ScriptRun, RecordLockOfKvtoolExcludesASecondHolder) {
    const fs::path table = data() / "DATEN" / "LBASISAV.DBF";
    ASSERT_TRUE(fs::exists(table));
    const QString kvtool = KV_KVTOOL;
    const QStringList args = {"dbf", "lock", QString::fromStdString(table.string()), "2"};
    QProcess first;
    first.start(kvtool, args);
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(first.waitForReadyRead(10000));
    EXPECT_EQ(first.readAllStandardOutput().toStdString(), "locked 2\n");

    QProcess second;
    second.start(kvtool, args);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(second.readAllStandardOutput().toStdString(), "");
    EXPECT_EQ(second.readAllStandardError().toStdString(), "");

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    QProcess third;
    third.start(kvtool, {"dbf", "lock", QString::fromStdString(table.string()), "2", "0"});
    ASSERT_TRUE(third.waitForFinished(10000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(third.readAllStandardOutput().toStdString(), "locked 2\n");

    // A record past the end, and a table that is missing, cannot be locked.
    for (const QStringList& bad : {QStringList{"dbf", "lock", QString::fromStdString(table.string()), "999999"},
                                   QStringList{"dbf", "lock", QString::fromStdString((data() / "NOSUCH.DBF").string()), "1"}}) {
        QProcess p;
        p.start(kvtool, bad);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 1) << bad.join(' ').toStdString();
        EXPECT_EQ(p.readAllStandardOutput().toStdString(), "");
    }
}

TEST_F(ScriptRun, SettingsDialogWritesTheStartGroup) {
    const fs::path ini = data() / "KORVAN.INI";
    const std::string before = kvtest::read_file(ini);
    auto o = play("menu DLGEINSTELL\nsnap\nclick RDBFISCHE\nclick PSHOK\nquit\n");
    const auto got = kvtest::run(std::string("'") + KV_KVTOOL + "' ini get " + kvtest::shell_quote(ini) + " Setup Artengruppe");
    kvtest::write_file(ini, before);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(b[0][0], "window DLGEINSTELL \"Einstellungen\"");
    EXPECT_TRUE(has_line(b[0], "RDBVOEGEL \"&V\xC3\xB6gel\" pressed")) << o.snaps;
    EXPECT_EQ(got.out, "\"F\"\n");
    EXPECT_EQ(o.boxes, "");
}

TEST_F(ScriptRun, NewFileSetFromTheShellAndNotTwice) {
    const char* names[] = {"VAB___AV.DBF", "VAB___AV.FPT", "VAB___AD.DBF", "VAB___LI.DBF", "VAB___NK.DBF"};
    const std::string script = "menu NEUDATEI\nfocus SLENAMENEU\ntype AB\nclick PSHOK\nquit\n";
    auto o = play(script);
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    std::vector<std::string> first;
    for (const char* n : names) {
        EXPECT_TRUE(fs::exists(data() / "DATEN" / n)) << n;
        first.push_back(kvtest::read_file(data() / "DATEN" / n));
    }
    auto again = play(script);
    EXPECT_EQ(again.exit_code, 0) << again.snaps << again.stderr_text;
    EXPECT_EQ(again.boxes, "Datei neu anlegen\tDatei VAB___AV.DBF  ist bereits vorhanden!\t64\n");
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(kvtest::read_file(data() / "DATEN" / names[i]), first[i]) << names[i];
        fs::remove(data() / "DATEN" / names[i]);
    }
}

} // namespace
