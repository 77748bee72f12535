// The program's start creates the main shell: caption, species list, map
// set; and the close question decides whether the program ends.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "core/app.h"
#include "core/globals.h"
#include "data/tables/referencetables.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "shell/mendata.h"
#include "shell/shlwindow.h"
#include "support/envvar.h"
#include "support/tempdir.h"
#include "support/waits.h"

using kv::operator""_cp;
namespace fs = std::filesystem;

namespace {

using kvtest::EnvVar;

// The position pairs each key with a table: key i gets file T(i+1).DBF and reference layout i+1,
// so DBVERH points to T1.DBF with layout 1 and DBSPERR to T8.DBF with layout 8. Reordering the
// list changes which layout a key receives.
const char* const kKeys[8] = {"DBVERH", "DBANZSPEZ", "DBBIOTOP", "DBORTREF", "DBQUELLE", "DBNACHWEIS", "DBSCHUG", "DBSPERR"};
// The lead bytes need a literal of their own, since a hex escape takes in all hex digits after it:
// joined on, \x0e would swallow the A of Amsel.
const std::string kSpecies = std::string("\x03\x7e\x0c\x0e", 4) + "Amsel;Drossel";
// Held in the program's code page, not UTF-8, so a comparison with UTF-8 output must convert it
// first. The runs of spaces count; the close question's caption has single spaces instead.
const std::string kCaption = "KORVAN - Wirbeltiere    Version 2.1  " + "Vögel -"_cp + " TK 25 Schleswig-Holstein";

// A home folder with the program INI (named ini_name) and a data folder with
// the eight reference tables, the bird species list and a map folder.
void make_world(const fs::path& home, const std::string& ini_name) {
    const fs::path data = home / "daten";
    std::string s = "[Setup]\r\nDataDir=daten\r\n";
    for (int i = 0; i < 8; ++i) {
        s += std::string(kKeys[i]) + "=T" + std::to_string(i + 1) + ".DBF\r\n";
        // Real empty tables: the shell opens them and builds their index files.
        fs::create_directories(data);
        kv::DBCREATE((data / ("T" + std::to_string(i + 1) + ".DBF")).string(), kv::reference_table_layout(i + 1), "DBFCDX");
    }
    // Group V belongs with ART_REFV.DBF below, and Kartensatz=1 selects the section [Kartensatz1],
    // whose Bezeichnung reappears at the end of the expected caption.
    s += "Artengruppe=V\r\nKartensatz=1\r\n[Kartensatz1]\r\nBezeichnung=TK 25 Schleswig-Holstein\r\n"
         "KartenDir=KARTEN\\TK25\r\nKartenformat=BMP\r\n";
    kvtest::write_file(home / ini_name, s);
    kvtest::write_file(data / "ART_REFV.DBF", kSpecies);
    kvtest::write_file(data / "KARTEN" / "TK25" / "00ueber.bmp", "BM");
}

class StartShell : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy must be taken before AXITGLOBAL, so that TearDown can put back the settings
        // that held before the test.
        saved_ = kv::runtime();
        kv::AXITGLOBAL();
        fs::create_directories(tmp / "run");
        // The XDG rules want a runtime directory that only its owner can access.
        fs::permissions(tmp / "run", fs::perms::owner_all);
        kv::register_shell_classes();
        // Every box is recorded, then answered from the front of the queue; with an empty queue it
        // gets the default reply for its style. The lambda captures this, so TearDown has to
        // remove it before the fixture goes away.
        kv::set_box_answerer([this](const kv::BoxRequest& r) {
            boxes.push_back(r);
            if (answers.empty()) return kv::default_reply(r.style);
            unsigned a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    void TearDown() override {
        kv::set_box_answerer({});
        kv::set_error_handler({});
        kv::AXITGLOBAL();
        kv::runtime() = saved_;
    }
    kvtest::TempDir tmp;
    // Both variables read tmp in their initialisers, so tmp must stay declared above them.
    EnvVar run_{"XDG_RUNTIME_DIR", (tmp / "run").string()};
    EnvVar home_{"KORVAN_HOME", (tmp / "home").string()};
    std::vector<kv::BoxRequest> boxes;
    std::vector<unsigned> answers;
    kv::RuntimeSettings saved_;
};

} // namespace

TEST_F(StartShell, ShellShowsGroupAndMapSetAndEndsOnlyWhenTheQuestionIsAnsweredYes) {
    make_world(tmp / "home", fs::path(kv::GETEXENAME()).filename().string() + ".INI");
    auto app = std::make_shared<kv::APP>();
    int step = 0;
    QTimer poll;
    // START holds the test until the program ends, so the checks on the live shell run from this
    // timer. Ticks before the shell exists do nothing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto shell = std::dynamic_pointer_cast<kv::SHLWINDOW>(app->shell());
        if (!shell) return;
        if (step == 0) {
            // Raised before the menu command fires, so a tick arriving while the question is
            // handled can't run this step again.
            ++step;
            EXPECT_EQ(shell->CAPTION(), kCaption);
            EXPECT_EQ(kvtest::read_file(tmp / "home" / "daten" / "ART_REF.DBF"), kSpecies);
            EXPECT_TRUE(shell->MENU()->TOOLBAR()->ISPRESSED(14958));
            EXPECT_TRUE(boxes.empty());
            answers = {kv::IDNO};
            shell->MENU()->fire(14965);
        } else if (step == 1) {
            ++step;
            EXPECT_TRUE(shell->is_open());
            // The No left the shell open; this Yes is what lets START return.
            answers = {kv::IDYES};
            shell->MENU()->fire(14965);
        }
    });
    poll.start(20);
    app->START();
    poll.stop();
    // Proves that both steps ran; otherwise the expectations inside the lambda could be skipped
    // unnoticed.
    EXPECT_EQ(step, 2);
    EXPECT_EQ(app->shell(), nullptr);
    EXPECT_EQ(app->exit_code(), 0);
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& b : boxes) {
        EXPECT_EQ(b.caption, "KORVAN - Wirbeltiere Version 2.1");
        EXPECT_EQ(b.text, "Programm wirklich beenden");
    }
}

TEST_F(StartShell, ProgramShowsTheCaptionWithTheBoxLogEmpty) {
    const fs::path home = tmp / "home2";
    // The INI is named after the started program here, not after the test executable as in the
    // test above.
    make_world(home, fs::path(KV_KORVAN).filename().string() + ".INI");
    const fs::path ready = tmp / "ready", boxlog = tmp / "boxes.log";
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("KORVAN_HOME", QString::fromStdString(home.string()));
    e.insert("KORVAN_BOXLOG", QString::fromStdString(boxlog.string()));
    e.insert("KORVAN_READYFILE", QString::fromStdString(ready.string()));
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("XDG_RUNTIME_DIR", QString::fromStdString((tmp / "run").string()));
    // An answer inherited from the caller's environment must not reach the child process.
    e.remove("KORVAN_BOXANSWER");
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(KV_KORVAN, {});
    ASSERT_TRUE(p.waitForStarted(kvtest::kProcessWaitMs));
    const auto deadline = std::chrono::steady_clock::now() + kvtest::kProcessWait;
    while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline && p.state() == QProcess::Running)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(ready)) << p.readAllStandardError().toStdString();
    // The ready file carries the caption as UTF-8, hence the conversion.
    EXPECT_EQ(kvtest::read_file(ready), kv::cp1252_to_utf8(kCaption));
    EXPECT_EQ(kvtest::read_file(home / "daten" / "ART_REF.DBF"), kSpecies);
    EXPECT_FALSE(fs::exists(boxlog));
    p.kill();
    p.waitForFinished(kvtest::kProcessWaitMs);
}
