// The shell's open command with stand-ins for the set's windows, and the carry-over field choice.
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

#include "core/inifile.h"
#include "data/dbnest.h"
#include "data/tables/dbadressdbf.h"
#include "files/basestruct.h"
#include "files/filesetmaint.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/singlelineedit.h"
#include "platform/gui/window.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbfunctions.h"
#include "platform/xbase/filespec.h"
#include "shell/dlgartgruppe.h"
#include "shell/dlgopen.h"
#include "shell/feldauswahl.h"
#include "shell/programclasses.h"
#include "shell_fixture.h"
#include "support/keptclasses.h"

using namespace shelltest;
using kv::Array;
using kv::Usual;

namespace {

std::vector<std::string> g_log;

class Fake : public kv::Object {
public:
    explicit Fake(std::string n) : name_(std::move(n)) {}
    const char* class_name() const override { return name_.c_str(); }

private:
    std::string name_;
};

std::string arg_text(const Usual& v) {
    if (v.is_nil()) return "NIL";
    // A file specification is tried before the general object case; the log then holds its full
    // path instead of only a class name.
    if (auto spec = v.as<kv::FILESPEC>()) return spec->FULLPATH();
    if (v.is_object()) return std::string(v.object()->class_name());
    if (v.is_number()) return std::to_string(v.integer());
    return v.str();
}

std::string call(const char* name, const Array& a) {
    std::string s = name;
    s += "(";
    // Puts a comma before every argument but the first: no arguments give SHOW(), the number 1
    // gives SHOW(1).
    for (std::size_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + arg_text(a[i]);
    return s + ")";
}

// The program's classes are there before, so that the fixture's end puts them back.
void register_fakes(kvtest::KeptClasses& kept) {
    kept.stand_in("DTAARTNEU")
        .factory([](const Array& a) {
            g_log.push_back(call("DTAARTNEU", a));
            return std::make_shared<Fake>("DTAARTNEU");
        })
        .method("SHOW", [](kv::Object&, const Array& a) {
            g_log.push_back(call("SHOW", a));
            return Usual();
        })
        .method("SETFOCUS", [](kv::Object&, const Array&) {
            g_log.push_back("SETFOCUS");
            return Usual();
        });
    kept.stand_in("FAKEGRID").method("EXPOSE", [](kv::Object&, const Array&) {
        g_log.push_back("EXPOSE");
        return Usual();
    });
    // OTBROWSE hands back a new FAKEGRID object on each access. The access itself is not logged;
    // only the EXPOSE sent to the grid shows up.
    kept.stand_in("DTAARTBROWSE")
        .factory([](const Array& a) {
            g_log.push_back(call("DTAARTBROWSE", a));
            return std::make_shared<Fake>("DTAARTBROWSE");
        })
        .access("OTBROWSE", [](kv::Object&, const Array&) { return Usual(kv::ObjectPtr(std::make_shared<Fake>("FAKEGRID"))); });
    kept.stand_in("DTANEST").factory([](const Array& a) {
        g_log.push_back(call("DTANEST", a));
        return std::make_shared<Fake>("DTANEST");
    });
}

class OpenCommand : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        kv::register_program_classes();
        register_fakes(stand_ins_);
        // The log is shared by the tests of this file and would still hold the previous test's
        // calls.
        g_log.clear();
        const std::string d = kv::program_path(data());
        kv::dbcreate_structure_file(d + "\\STRUART.DBF", *kv::GETBASESTRUCT("KORVAN_KVL").array());
        kv::dbcreate_structure_file(d + "\\STRUAD.DBF", kv::DBADRESSDBF::layout());
        kv::dbcreate_structure_file(d + "\\STRULI.DBF", kv::DBLITERATUR::layout());
        kv::dbcreate_structure_file(d + "\\STRUNEST.DBF", kv::DBNEST::layout());
        // Group V and name TEST give VTEST_AV.DBF: the name is filled up with an underscore to
        // five characters.
        ASSERT_TRUE(kv::create_fileset(data(), "V", "TEST", {}));
        // One letter is enough for the index files: the tests ask whether they are there and do
        // not look into them.
        kvtest::write_file(data() / "INDEX" / "VTEST_AV.CDX", "i");
        kvtest::write_file(data() / "INDEX" / "VTEST_NK.CDX", "n");
        saved_dir_ = kv::runtime().default_dir;
        // With the data folder as default directory, the set's tables are looked for in its Daten
        // subfolder.
        kv::runtime().default_dir = kv::program_path(data());
        write_ini(ini_with("V", "", {}));
        make_shell();
        shell->CARTGRU("V");
    }
    void TearDown() override {
        kv::runtime().default_dir = saved_dir_;
        kv::set_screen_size({0, 0});
        ShellTest::TearDown();
    }
    // The open command with a name typed into the picker.
    void open(const std::string& typed) {
        // The command makes its own picker, so it is recognised by type here, not by address;
        // another modal dialog is left alone. The typed text is captured by reference, hence the
        // hook is taken out before returning.
        kv::DIALOGWINDOW::set_modal_hook([&](kv::DIALOGWINDOW& d) {
            auto* dlg = dynamic_cast<kv::DLGOPEN*>(&d);
            if (!dlg) return;
            dlg->SLEDATNAME(typed);
            dlg->PSHOK_CONTROL()->click();
        });
        kv::send(*shell, "DTAARTNEU");
        kv::DIALOGWINDOW::set_modal_hook(nullptr);
    }
    std::string saved_dir_;
    kvtest::KeptClasses stand_ins_;
};

} // namespace

TEST_F(OpenCommand, OpensTheSetsWindowsInOrder) {
    const std::string file = kv::program_path(data()) + "\\Daten\\VTEST_AV.DBF";
    const std::string shl = "SHLWINDOW";
    // The screen size is set before the command because it decides how the entry window is shown:
    // 1024 by 768 gives SHOW with no argument, 800 by 600 with 1.
    for (auto [w, h, show] : {std::tuple{1024L, 768L, "SHOW()"}, std::tuple{800L, 600L, "SHOW(1)"}}) {
        g_log.clear();
        kv::set_screen_size({w, h});
        open("VTEST_AV.DBF");
        // The entry window is created first but shown only after the browser's grid has been
        // exposed, and it gets the focus last, once DTANEST exists.
        const std::vector<std::string> want = {"DTAARTNEU(" + shl + ", NIL, NIL, " + file + ", V)",
                                               "DTAARTBROWSE(" + shl + ")",
                                               "EXPOSE",
                                               show,
                                               "DTANEST(" + shl + ", NIL, NIL, " + file + ")",
                                               "SETFOCUS"};
        EXPECT_EQ(g_log, want);
    }
    EXPECT_FALSE(shell->LINDLOESCH());
    EXPECT_EQ(kv::GETGLOBAL("OPENPATH").str(), kv::program_path(data()) + "\\Daten\\");
    EXPECT_TRUE(fs::exists(data() / "INDEX" / "VTEST_AV.CDX"));
    ASSERT_NE(shell->OARTNEU(), nullptr);
    EXPECT_STREQ(shell->ONESTKART()->class_name(), "DTANEST");
}

TEST_F(OpenCommand, SetOutsideDatenLosesItsIndexesAndAFailedCheckOpensNothing) {
    // The set is not there: the check fails, the indexes are gone all the same.
    open("..\\anders\\VTEST_AV.DBF");
    // Typed names are taken relative to Daten, so ..\anders is a folder beside it, and that sets
    // the mark.
    EXPECT_TRUE(shell->LINDLOESCH());
    EXPECT_FALSE(fs::exists(data() / "INDEX" / "VTEST_AV.CDX"));
    EXPECT_FALSE(fs::exists(data() / "INDEX" / "VTEST_NK.CDX"));
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(shell->OARTNEU(), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Datei VTEST_AV.DBF  nicht vorhanden!");
    // Inside again, in another spelling of the folder.
    open("..\\DATEN\\.\\VTEST_AV.DBF");
    EXPECT_FALSE(shell->LINDLOESCH());
    EXPECT_FALSE(g_log.empty());
}

TEST_F(OpenCommand, AnIndexHeldOpenElsewhereIsKept) {
    // A handle of the engine on the index file: the deletion leaves it, and the open goes on.
    fs::remove(data() / "INDEX" / "VTEST_AV.CDX");
    // The holder needs a file the engine can open, so a real table is made under the index's name
    // in place of the one-letter file.
    ASSERT_TRUE(kv::xbase::DbfTable::create(data() / "INDEX" / "VTEST_AV.CDX", {{"A", 'C', 1, 0}}));
    kv::xbase::DbfTable holder;
    ASSERT_TRUE(holder.open(data() / "INDEX" / "VTEST_AV.CDX"));
    open("..\\anders\\VTEST_AV.DBF");
    EXPECT_TRUE(shell->LINDLOESCH());
    EXPECT_TRUE(fs::exists(data() / "INDEX" / "VTEST_AV.CDX"));
    EXPECT_FALSE(fs::exists(data() / "INDEX" / "VTEST_NK.CDX"));
    // One box only, for the set that is not there: the kept index is passed over without a
    // message.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Datei VTEST_AV.DBF  nicht vorhanden!");
}

TEST_F(OpenCommand, NoSetOfTheGroupOffersANewOne) {
    int ran = 0;
    // NEUDATEI is redefined on the real shell class, so the class has to be put back at the end.
    // kept is declared after ran and therefore destroyed before the counter that the lambda refers
    // to.
    kvtest::KeptClasses kept{"SHLWINDOW"};
    kv::define_class("SHLWINDOW").method("NEUDATEI", [&ran](kv::Object&, const Array&) {
        ++ran;
        return Usual();
    });
    // The fixture has a set of group V only, so L finds none and the command asks whether to make
    // one.
    shell->CARTGRU("L");
    answers = {6};
    kv::send(*shell, "DTAARTNEU");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Datei öffnen"_cp);
    EXPECT_EQ(boxes[0].text, "Keine Bestandsdatei gefunden!\r\nBestandsdatei neu anlegen?");
    EXPECT_EQ(boxes[0].style, 36u);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(g_log.empty());
}

TEST(FieldChoice, EmptySectionOffersTheLayoutAndOkWritesBothLists) {
    kvtest::TempDir tmp;
    const std::string file = (tmp / "KORVAN.INI").string();
    // Without a [Felder] section the field list comes from the layout, 28 names, none of them
    // chosen yet.
    kvtest::write_file(file, "[Setup]\r\nArtengruppe=V\r\n");
    kv::INIFILE ini(file);
    kv::FieldChoice c = kv::field_choice(ini);
    ASSERT_EQ(c.left.size(), 28u);
    EXPECT_TRUE(c.right.empty());
    EXPECT_EQ(c.left.front(), "ART");
    EXPECT_EQ(c.left[1], "DATUM");
    kv::FieldChoice ok;
    ok.right = {"DATUM", "ORTSNAME"};
    // left has to hold every offered name not chosen, because both lists are written: 2 chosen as
    // True, then the other 26 as False. ART, first in the layout, therefore comes third in the
    // file.
    for (const auto& k : c.offered)
        if (k != "DATUM" && k != "ORTSNAME") ok.left.push_back(k);
    kv::write_field_choice(ini, ok);
    auto pairs = ini.GETARRAY("Felder");
    ASSERT_EQ(pairs.size(), 28u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"DATUM", "True"}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"ORTSNAME", "True"}));
    EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"ART", "False"}));

    // Anything but exactly "False" is chosen; REFNR is never offered and keeps its value.
    kv::INIFILE other((tmp / "B.INI").string());
    other.WRITESTRING("Felder", "ART", "false");
    other.WRITESTRING("Felder", "REFNR", "True");
    other.WRITESTRING("Felder", "DATUM", "False");
    // With a section present only its keys count, not the layout. The lower-case false puts ART on
    // the right, and writing back turns it into True.
    c = kv::field_choice(other);
    EXPECT_EQ(c.right, std::vector<std::string>{"ART"});
    EXPECT_EQ(c.left, std::vector<std::string>{"DATUM"});
    kv::write_field_choice(other, c);
    EXPECT_EQ(other.GETSTRING("Felder", "REFNR"), "True");
    EXPECT_EQ(other.GETSTRING("Felder", "ART"), "True");
}

namespace {

// A program edit field as far as the help request can tell.
class TestSle : public kv::SINGLELINEEDIT {
public:
    using kv::SINGLELINEEDIT::SINGLELINEEDIT;
    const char* class_name() const override { return "SLESTANDARD"; }
    // Reporting the name through class_name does not cover a test by instance, so this is widened
    // too; other names still go up the real base classes.
    bool is_instance_of(std::string_view cls) const override {
        return cls == "SLESTANDARD" || kv::SINGLELINEEDIT::is_instance_of(cls);
    }
};

void press_f1(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace

TEST_F(OpenCommand, HelpRequestShowsTheTopicOfTheFocus) {
    shell->SHOW();
    auto other = std::make_shared<kv::DIALOGWINDOW>(shell, "andere", false);
    auto sle = std::make_shared<TestSle>(other.get(), 100, kv::POINT{10, 10}, kv::DIMENSION{100, 20}, 0,
                                         kv::make_hyperlabel("SLEART", "", "", "Struktur"));
    auto plain = std::make_shared<kv::SINGLELINEEDIT>(other.get(), 101, kv::POINT{10, 40}, kv::DIMENSION{100, 20}, 0,
                                                      kv::make_hyperlabel("SLEORT", "", "", "Ort"));
    other->SHOW();
    // The focus needs an active window, and both changes arrive as events, so the queue is run
    // before the topic is asked for.
    other->HANDLE()->activateWindow();
    sle->HANDLE()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(shell->help_topic(), "Struktur");
    // A control of another class in a window of another class: the contents.
    plain->HANDLE()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(shell->help_topic(), "Contens");
    other->DESTROY();

    const fs::path log = tmp.path() / "help.log";
    setenv("KORVAN_HELPLOG", log.c_str(), 1);
    auto group = std::make_shared<kv::DLGARTGRUPPE>(shell);
    kv::DIALOGWINDOW* dlg = group.get();
    kv::DIALOGWINDOW::set_modal_hook([&](kv::DIALOGWINDOW& d) {
        if (&d != dlg) return;
        QWidget* radio = d.control_by_name("RDBVOEGEL")->HANDLE();
        radio->setFocus();
        QApplication::processEvents();
        press_f1(radio);
        static_cast<kv::PUSHBUTTON*>(d.control_by_name("CANCELBUTTON"))->click();
    });
    dlg->SHOW();
    kv::DIALOGWINDOW::set_modal_hook(nullptr);
    unsetenv("KORVAN_HELPLOG");
    EXPECT_EQ(kvtest::read_file(log), "Artgruppe\n");
}

TEST_F(OpenCommand, FindPointEvaluationDeletesOnlyTheFindRecordIndexOfAFileOutside) {
    std::vector<std::string> got;
    kvtest::KeptClasses kept;
    kept.stand_in("DLGDBCAUS")
        .factory([&got](const Array& a) {
            got.push_back(call("DLGDBCAUS", a));
            return std::make_shared<Fake>("DLGDBCAUS");
        })
        .method("SHOW", [&got](kv::Object&, const Array&) {
            got.push_back("SHOW");
            return Usual();
        });
    const fs::path elsewhere = tmp.path() / "anders" / "VTEST_AV.DBF";
    kvtest::write_file(elsewhere, "x");
    // The variable answers the command's file question, so no file dialog waits for a user.
    setenv("KORVAN_FILEANSWER", kv::program_path(elsewhere).c_str(), 1);
    kv::send(*shell, "FUNDPKTAUSW");
    unsetenv("KORVAN_FILEANSWER");
    // Unlike the open command, this one removes only the AV index, leaves NK, and does not set the
    // deletion mark.
    EXPECT_FALSE(fs::exists(data() / "INDEX" / "VTEST_AV.CDX"));
    EXPECT_TRUE(fs::exists(data() / "INDEX" / "VTEST_NK.CDX"));
    EXPECT_FALSE(shell->LINDLOESCH());
    EXPECT_EQ(got, (std::vector<std::string>{"DLGDBCAUS(SHLWINDOW, VTEST_AV, V)", "SHOW"}));
    EXPECT_EQ(kv::GETGLOBAL("OPENPATH").str(), kv::program_path(tmp.path() / "anders") + "\\");
}

TEST_F(OpenCommand, FieldChoiceRunsTheChooserAndWritesOnlyOnOk) {
    // Static, so that the lambdas can reach them without capturing anything.
    static long result = 1;
    static Usual source, target;
    kvtest::KeptClasses kept;
    kept.stand_in("DLGSUBSETSELECTION")
        .factory([](const Array&) { return std::make_shared<Fake>("DLGSUBSETSELECTION"); })
        .assign("SOURCECAPTION", [](kv::Object&, const Array& a) { return a[0]; })
        .assign("TARGETCAPTION", [](kv::Object&, const Array& a) { return a[0]; })
        .assign("SOURCELOOKUPTABLE", [](kv::Object&, const Array& a) { return source = a[0]; })
        .assign("TARGETLOOKUPTABLE", [](kv::Object&, const Array& a) { return target = a[0]; })
        .access("SOURCELOOKUPTABLE", [](kv::Object&, const Array&) { return source; })
        .access("TARGETLOOKUPTABLE", [](kv::Object&, const Array&) { return target; })
        .access("RESULT", [](kv::Object&, const Array&) { return Usual(result); })
        .method("SHOW", [](kv::Object&, const Array&) {
            // The user moves the first offered field to the right.
            kv::ArrayPtr left = source.array();
            // source and target share their arrays with what the accesses return, so the change
            // made here is what the shell reads afterwards.
            kv::ArrayPtr right = target.array();
            right->push_back(left->front());
            left->erase(left->begin());
            return Usual();
        });
    const fs::path ini = tmp.path() / "KORVAN.INI";
    result = 0;
    const std::string before = kvtest::read_file(ini);
    kv::send(*shell, "FELDAUSWAHL");
    EXPECT_EQ(kvtest::read_file(ini), before);
    // The move did happen, 28 fields less one, but a result of 0 keeps it out of the file.
    EXPECT_EQ(source.array()->size(), 27u);
    result = 1;
    // The second run starts again from the unchanged ini, so ART is the first field once more and
    // is now written as True.
    kv::send(*shell, "FELDAUSWAHL");
    kv::INIFILE reread(ini.string());
    EXPECT_EQ(reread.GETSTRING("Felder", "ART"), "True");
    EXPECT_EQ(reread.GETSTRING("Felder", "DATUM"), "False");
    EXPECT_EQ(reread.GETARRAY("Felder").size(), 28u);
}

TEST(FieldChoice, KvtoolListsAndWritesTheChoice) {
    kvtest::TempDir tmp;
    const fs::path ini = tmp / "KORVAN.INI";
    // A section that holds only REFNR is not an empty one: nothing is offered, and the layout does
    // not step in.
    kvtest::write_file(ini, "[Felder]\r\nREFNR=True\r\n");
    const std::string tool = std::string("'") + KV_KVTOOL + "' feldauswahl " + kvtest::shell_quote(ini);
    auto listed = kvtest::run(tool);
    EXPECT_EQ(listed.out, "");
    kvtest::write_file(ini, "[Setup]\r\nArtengruppe=V\r\n");
    listed = kvtest::run(tool);
    EXPECT_EQ(listed.exit_code, 0);
    EXPECT_EQ(listed.out.rfind("L ART\nL DATUM\nL UHRZEIT\n", 0), 0u) << listed.out;
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 28);
    EXPECT_EQ(kvtest::run(tool + " --ok DATUM,ORTSNAME").exit_code, 0);
    listed = kvtest::run(tool);
    // The two last lines are 8 and 11 characters long with their line ends, 19 in all. Chosen
    // fields are listed after the others.
    EXPECT_EQ(listed.out.substr(listed.out.size() - 19), "R DATUM\nR ORTSNAME\n");
    kv::INIFILE reread(ini.string());
    EXPECT_EQ(reread.GETARRAY("Felder")[0], (std::pair<std::string, std::string>{"DATUM", "True"}));
    // REFNR belonged to the file replaced above; writing a fresh choice does not add it.
    EXPECT_EQ(reread.GETSTRING("Felder", "REFNR"), "");
}
