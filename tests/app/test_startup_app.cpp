// Runs the korvan program as a user would, with the box log as its witness.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <QProcess>
#include <QProcessEnvironment>

#include "data/tables/referencetables.h"
#include "platform/xbase/dbserver.h"
#include "support/tempdir.h"
#include "support/waits.h"

namespace fs = std::filesystem;

namespace {

// The eight reference tables in the order of the INI keys.
const char* const kKeys[8] = {"DBVERH", "DBANZSPEZ", "DBBIOTOP", "DBORTREF", "DBQUELLE", "DBNACHWEIS", "DBSCHUG", "DBSPERR"};
const char* const kTables[8] = {"VERHALT.DBF", "ANZSPEZ.DBF", "BIOTOP.DBF", "ORTREF.DBF",
                                "QUELLE.DBF", "NACHWEIS.DBF", "SCHUTZG.DBF", "SPERRV.DBF"};

// An empty dBASE III table with one character field, readable by any xBase tool.
std::string empty_dbf() {
    std::string h(32, '\0');
    h[0] = 0x03;
    h[1] = 126; h[2] = 12; h[3] = 14;
    h[8] = 65;   // header length 32 + 32 + 1
    h[10] = 11;  // record length 1 + 10
    std::string f(32, '\0');
    f.replace(0, 4, "NAME");
    f[11] = 'C';
    f[16] = 10;
    return h + f + "\r" + "\x1A";
}

std::string ini_text(const std::string& datadir) {
    std::string s = "[Setup]\r\nDataDir=" + datadir + "\r\n";
    for (int i = 0; i < 8; ++i) s += std::string(kKeys[i]) + "=" + kTables[i] + "\r\n";
    // A map set whose folder (the data folder) holds the overview picture, so the shell starts without a box.
    s += "Kartensatz=1\r\n[Kartensatz1]\r\nBezeichnung=Test\r\nKartenDir=" + datadir + "\r\nKartenformat=BMP\r\n";
    return s;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

// One test's world: home with the INI, data folder, runtime folder for the lock.
class KorvanRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home());
        fs::create_directories(data());
        fs::create_directories(rundir());
        fs::permissions(rundir(), fs::perms::owner_all);
    }
    fs::path home() const { return tmp / "home"; }
    fs::path data() const { return tmp / "daten"; }
    fs::path rundir() const { return tmp / "run"; }
    void write_tables(std::initializer_list<int> skip = {}) {
        for (int i = 0; i < 8; ++i)
            if (std::find(skip.begin(), skip.end(), i) == skip.end()) {
                // Real empty tables: the shell opens them and builds their index files.
                fs::create_directories(data());
                kv::DBCREATE((data() / kTables[i]).string(), kv::reference_table_layout(i + 1), "DBFCDX");
            }
        kvtest::write_file(data() / "00ueber.BMP", "BM");
    }
    QProcessEnvironment env(const fs::path& boxlog, bool with_home = true) const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        if (with_home) e.insert("KORVAN_HOME", QString::fromStdString(home().string()));
        else e.remove("KORVAN_HOME");
        e.insert("KORVAN_BOXLOG", QString::fromStdString(boxlog.string()));
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("XDG_RUNTIME_DIR", QString::fromStdString(rundir().string()));
        e.remove("KORVAN_READYFILE");
        e.remove("KORVAN_BOXANSWER");
        return e;
    }
    // Runs to the end; returns the exit code (-1 when it did not end in time).
    static int run_to_end(QProcess& p, const QString& program, const QProcessEnvironment& e, int ms = kvtest::kProcessWaitMs) {
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(QString::fromStdString(fs::temp_directory_path().string()));
        p.start(program, {});
        if (!p.waitForStarted(kvtest::kProcessWaitMs) || !p.waitForFinished(ms)) return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    kvtest::TempDir tmp;
};

std::string box_line(const std::string& table, const std::string& dir) {
    return "Referenzdatei\tDie Referenzdatei " + table + " wurde im Verzeichnis \\r\\n" + dir + " nicht gefunden!";
}

} // namespace

TEST_F(KorvanRun, MissingReferenceTablesGiveOneBoxEachInListOrderAndNoShell) {
    kvtest::write_file(home() / "KORVAN.INI", ini_text(data().string()));
    write_tables({2, 7});   // biotope and restriction-note tables missing
    const fs::path log = tmp / "boxes.log";
    QProcess p;
    QProcessEnvironment e = env(log);
    e.insert("KORVAN_READYFILE", QString::fromStdString((tmp / "ready").string()));
    ASSERT_EQ(run_to_end(p, KV_KORVAN, e), 0) << p.readAllStandardError().toStdString();
    const auto lines = lines_of(kvtest::read_file(log));
    ASSERT_EQ(lines.size(), 2u) << kvtest::read_file(log);
    EXPECT_EQ(lines[0].substr(0, lines[0].rfind('\t')), box_line("BIOTOP.DBF", data().string()));
    EXPECT_EQ(lines[1].substr(0, lines[1].rfind('\t')), box_line("SPERRV.DBF", data().string()));
    EXPECT_FALSE(fs::exists(tmp / "ready"));   // the shell never came up
}

TEST_F(KorvanRun, IniBesideALongExecutablePathWithRelativeDataDir) {
    // A folder path far beyond 256 characters, the program copied into it.
    fs::path deep = tmp.path();
    for (int i = 0; i < 8; ++i) deep /= "ordner_mit_einem_recht_langen_namen_" + std::to_string(i);
    fs::create_directories(deep / "daten");
    ASSERT_GT(deep.string().size(), 300u);
    fs::copy_file(KV_KORVAN, deep / "korvan");
    fs::permissions(deep / "korvan", fs::perms::owner_all);
    kvtest::write_file(deep / "KORVAN.INI", ini_text("daten"));
    for (int i = 1; i < 8; ++i) kvtest::write_file(deep / "daten" / kTables[i], empty_dbf());
    const fs::path log = tmp / "boxes.log";
    QProcess p;
    ASSERT_EQ(run_to_end(p, QString::fromStdString((deep / "korvan").string()), env(log, false)), 0);
    const auto lines = lines_of(kvtest::read_file(log));
    ASSERT_EQ(lines.size(), 1u) << kvtest::read_file(log);
    EXPECT_EQ(lines[0].substr(0, lines[0].rfind('\t')), box_line("VERHALT.DBF", "daten"));
}

TEST_F(KorvanRun, ShellOpensAndASecondStartEndsAtOnceSilently) {
    kvtest::write_file(home() / "KORVAN.INI", ini_text(data().string()));
    write_tables();
    const fs::path ready = tmp / "ready";
    QProcess first;
    QProcessEnvironment e = env(tmp / "boxes1.log");
    e.insert("KORVAN_READYFILE", QString::fromStdString(ready.string()));
    first.setProcessEnvironment(e);
    first.start(KV_KORVAN, {});
    ASSERT_TRUE(first.waitForStarted(kvtest::kProcessWaitMs));
    const auto deadline = std::chrono::steady_clock::now() + kvtest::kProcessWait;
    while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline && first.state() == QProcess::Running)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(ready)) << first.readAllStandardError().toStdString();
    EXPECT_EQ(kvtest::read_file(ready).substr(0, 35), "KORVAN - Wirbeltiere    Version 2.1");

    QProcess second;
    const fs::path log2 = tmp / "boxes2.log";
    QProcessEnvironment e2 = env(log2);
    e2.insert("KORVAN_READYFILE", QString::fromStdString((tmp / "ready2").string()));
    // It ends while the first still runs: it never waits for it.
    EXPECT_EQ(run_to_end(second, KV_KORVAN, e2), 0);
    EXPECT_FALSE(fs::exists(log2));
    EXPECT_FALSE(fs::exists(tmp / "ready2"));
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished(kvtest::kProcessWaitMs);
    EXPECT_FALSE(fs::exists(tmp / "boxes1.log")) << kvtest::read_file(tmp / "boxes1.log");
}

// An error while the shell opens its tables: the log names the routines it passed through.
TEST_F(KorvanRun, DamagedReferenceTableLogsTheCallStack) {
    kvtest::write_file(home() / "KORVAN.INI", ini_text(data().string()));
    write_tables();
    kvtest::write_file(data() / "DB_KREIS.DBF", std::string("\x03\x7e\x0c", 3));   // a header cut short
    const fs::path log = tmp / "boxes.log";
    QProcess p;
    const int code = run_to_end(p, KV_KORVAN, env(log));
    EXPECT_GT(code, 0) << p.readAllStandardError().toStdString();   // ended by the abort, with the generic code
    const std::string errlog = kvtest::read_file(data() / "FMERROR.LOG");
    ASSERT_FALSE(errlog.empty());
    int stack_lines = 0;
    for (const std::string& line : lines_of(errlog))
        if (line.find(" (Zeile: ") != std::string::npos) ++stack_lines;
    EXPECT_GE(stack_lines, 2) << errlog;
    for (const char* routine : {"APP:START (Zeile: ", "SHLWINDOW:INIT (Zeile: ", "MYDBSERVER:INIT (Zeile: "})
        EXPECT_NE(errlog.find(routine), std::string::npos) << routine << "\n" << errlog;
}

// DataDir naming a folder that is not there: one box naming the folder and
// KORVAN.INI, no box per reference table, and the program ends writing nothing.
TEST_F(KorvanRun, ADataDirectoryThatIsNotThereGivesOneBoxNamingItAndKorvanIni) {
    const fs::path missing = tmp / "gibtsnicht";
    kvtest::write_file(home() / "KORVAN.INI", ini_text(missing.string()));
    const auto listing = kvtest::folder_contents(home());
    const fs::path log = tmp / "boxes.log";
    QProcess p;
    ASSERT_EQ(run_to_end(p, KV_KORVAN, env(log)), 0) << p.readAllStandardError().toStdString();
    const auto lines = lines_of(kvtest::read_file(log));
    ASSERT_EQ(lines.size(), 1u) << kvtest::read_file(log);
    EXPECT_EQ(lines[0], "Datenverzeichnis\tDas Datenverzeichnis\\r\\n" + missing.string() +
                            "\\r\\ngibt es nicht.\\r\\nEs steht im Abschnitt [Setup] unter DataDir in der "
                            "Einstellungsdatei\\r\\n" + (home() / "KORVAN.INI").string() +
                            ".\\r\\nKORVAN wird beendet.\t16");
    EXPECT_EQ(kvtest::folder_contents(home()), listing);
    EXPECT_FALSE(fs::exists(missing));
}
