// The shell's four small dialogs: group choice, file-set picker, new name, settings.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

#include "platform/gui/dialogwindow.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "shell/dlgartgruppe.h"
#include "shell/dlgeinstell.h"
#include "shell/dlgneudatei.h"
#include "shell/dlgopen.h"
#include "shell_fixture.h"

using namespace shelltest;

namespace {

// Drives the shell's dialogs by direct member calls, key events and button clicks, and checks the
// values they hand back. A dialog that is shown goes through run_modal, whose steps act on it
// while SHOW is still running and finish by closing it. The ShellDialogs fixture turns the
// process-wide default directory to the test's own folder, so file lists and resulting paths are
// built there. Tests that need a shell write KORVAN.INI before they call make_shell.
void press_key(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// Shows a modal dialog and runs the steps inside its loop.
template <class D>
void run_modal(D& dlg, const std::function<void(D&)>& steps) {
    // The hook is one static slot that gets whichever modal dialog runs, so the address comparison
    // keeps the steps away from a dialog other than dlg.
    kv::DIALOGWINDOW::set_modal_hook([&](kv::DIALOGWINDOW& d) {
        if (&d == &dlg) steps(dlg);
    });
    dlg.SHOW();
    // The lambda holds references to dlg and steps, which end with the caller, so it must not stay
    // installed.
    kv::DIALOGWINDOW::set_modal_hook(nullptr);
}

class ShellDialogs : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The runtime settings outlive the test, so the old directory is kept here for TearDown to
        // put back.
        saved_dir_ = kv::runtime().default_dir;
        kv::runtime().default_dir = kv::program_path(tmp.path());
    }
    void TearDown() override {
        kv::runtime().default_dir = saved_dir_;
        ShellTest::TearDown();
    }
    std::string saved_dir_;
};

} // namespace

TEST_F(ShellDialogs, OpenListsTheGroupsFilesAndNamesTheChosenOne) {
    // Group L takes L, five characters and AV, in either case: LABCDEAV and lzyxwvav fit. LABCDAV
    // has four characters in the middle, LABCDEFAV six, and FABCDEAV starts with another letter,
    // so two of the five are listed.
    for (const char* n : {"LABCDEAV.DBF", "lzyxwvav.dbf", "LABCDAV.DBF", "LABCDEFAV.DBF", "FABCDEAV.DBF"})
        kvtest::write_file(data() / n, "x");
    auto dlg = std::make_shared<kv::DLGOPEN>(nullptr, "L");
    EXPECT_EQ(dlg->CAPTION(), "Datei öffnen"_cp);
    ASSERT_EQ(dlg->ADIRECTORY()->size(), 2u);
    EXPECT_EQ(kv::ivar_get(*dlg, "ADIRECTORY").array()->size(), 2u);
    kv::LISTBOX* list = dlg->LSTDBFNAME();
    ASSERT_EQ(list->ITEMCOUNT(), 2);
    EXPECT_EQ(list->GETITEM(1), "LABCDEAV.DBF");
    EXPECT_EQ(list->GETITEM(2), "lzyxwvav.dbf");
    // The user's choice in the list reaches the edit field.
    list->list()->setCurrentRow(0);
    EXPECT_EQ(dlg->SLEDATNAME(), "LABCDEAV.DBF");
    dlg->PSHOK();
    EXPECT_EQ(dlg->FILENAME(), kv::program_path(tmp.path()) + "\\Daten\\LABCDEAV.DBF");

    auto empty = std::make_shared<kv::DLGOPEN>(nullptr, "L");
    empty->PSHOK();
    EXPECT_EQ(empty->FILENAME(), "");
    // Cancelling drops the typed name, so a caller can take an empty FILENAME as no choice.
    auto typed = std::make_shared<kv::DLGOPEN>(nullptr, "L");
    typed->SLEDATNAME("vtest_av.dbf");
    typed->PSHABBRUCH();
    EXPECT_EQ(typed->FILENAME(), "");

    auto none = std::make_shared<kv::DLGOPEN>(nullptr, "V");
    EXPECT_TRUE(none->ADIRECTORY()->empty());
    EXPECT_EQ(none->LSTDBFNAME()->ITEMCOUNT(), 0);
}

// A set's name typed without its extension, in any case, names the set's table.
TEST_F(ShellDialogs, OpenTakesATypedNameWithoutExtensionInAnyCase) {
    for (const char* n : {"LABCDEAV.DBF", "lzyxwvav.dbf"}) kvtest::write_file(data() / n, "x");
    const std::string daten = kv::program_path(tmp.path()) + "\\Daten\\";
    struct Case {
        const char* typed;
        const char* file;
    };
    // The result takes the spelling found on disk: LZYXWVAV becomes lzyxwvav.dbf and labcdeav
    // becomes LABCDEAV.DBF. Surrounding blanks are dropped. LQQQQQAV matches no file and still
    // gets .DBF, so the picker itself does not refuse a missing file; LABCDEAV.TXT keeps its own
    // extension.
    for (const Case& c : {Case{"LABCDEAV", "LABCDEAV.DBF"}, Case{"labcdeav", "LABCDEAV.DBF"},
                          Case{"LZYXWVAV", "lzyxwvav.dbf"}, Case{"labcdeav.dbf", "LABCDEAV.DBF"},
                          Case{" LABCDEAV ", "LABCDEAV.DBF"}, Case{"LQQQQQAV", "LQQQQQAV.DBF"},
                          Case{"LABCDEAV.TXT", "LABCDEAV.TXT"}}) {
        auto dlg = std::make_shared<kv::DLGOPEN>(nullptr, "L");
        dlg->SLEDATNAME(c.typed);
        dlg->PSHOK();
        EXPECT_EQ(dlg->FILENAME(), daten + c.file) << c.typed;
    }
}

TEST_F(ShellDialogs, NewNameTakesOnlyLettersDigitsAndUnderscoreInUpperCase) {
    auto dlg = std::make_shared<kv::DLGNEUDATEI>(nullptr);
    EXPECT_EQ(dlg->CAPTION(), "Datei neu anlegen");
    EXPECT_EQ(dlg->THEFIXEDTEXT1()->CAPTION(), "Eingabe des Datei Namens max. 5 Zeichen ");
    run_modal<kv::DLGNEUDATEI>(*dlg, [](kv::DLGNEUDATEI& d) {
        QWidget* edit = d.SLENAMENEU_CONTROL()->HANDLE();
        edit->setFocus();
        // Qt numbers letter keys by their upper-case code, hence toUpper, while the text carries
        // the character as typed. Of ab/c.9xy the slash and the dot are refused, a, b, c, 9 and x
        // fill the five places, and y no longer fits: ABC9X.
        for (char c : std::string("ab/c.9xy")) press_key(edit, QChar(c).toUpper().unicode(), QString(QChar(c)));
        d.PSHOK_CONTROL()->click();
    });
    EXPECT_EQ(dlg->FILENAME(), "ABC9X");

    auto cancelled = std::make_shared<kv::DLGNEUDATEI>(nullptr);
    run_modal<kv::DLGNEUDATEI>(*cancelled, [](kv::DLGNEUDATEI& d) {
        d.SLENAMENEU("AB");
        press_key(d.SLENAMENEU_CONTROL()->HANDLE(), Qt::Key_Escape);
    });
    EXPECT_EQ(cancelled->FILENAME(), "");
    // The edit's own paste is held to the same characters.
    auto pasted = std::make_shared<kv::DLGNEUDATEI>(nullptr);
    QLineEdit* e = qobject_cast<QLineEdit*>(pasted->SLENAMENEU_CONTROL()->HANDLE());
    ASSERT_NE(e, nullptr);
    // insert changes the QLineEdit without key events, so a filter on keys alone would let it
    // through. The text is refused as a whole: even the permitted x does not arrive.
    e->insert("..\\x");
    EXPECT_EQ(pasted->SLENAMENEU(), "");
    pasted->DESTROY();
}

TEST_F(ShellDialogs, GroupChoiceStartsOnTheShellsGroup) {
    write_ini(ini_with("S", "", {}));
    make_shell();
    // make_shell leaves the shell's group empty even when the ini names one, so the test sets it
    // itself.
    shell->CARTGRU("S");
    struct Case {
        const char* press;  // radio button clicked, or none
        const char* button; // OKBUTTON or CANCELBUTTON
        const char* result;
    };
    // Only OK takes over the click: RDBVOEGEL with OK gives V, while RDBLURCHEN followed by cancel
    // still gives the S the dialog started with.
    const Case cases[] = {{nullptr, "CANCELBUTTON", "S"}, {"RDBVOEGEL", "OKBUTTON", "V"}, {"RDBLURCHEN", "CANCELBUTTON", "S"}};
    for (const Case& c : cases) {
        auto dlg = std::make_shared<kv::DLGARTGRUPPE>(shell);
        EXPECT_EQ(dlg->CAPTION(), "Artgruppen Auswahl");
        EXPECT_TRUE(dlg->RDBSAEUGETIERE()->PRESSED());
        EXPECT_FALSE(dlg->RDBVOEGEL()->PRESSED());
        EXPECT_EQ(dlg->HYPERLABEL()->HELPCONTEXT(), "Artgruppe");
        run_modal<kv::DLGARTGRUPPE>(*dlg, [&](kv::DLGARTGRUPPE& d) {
            if (c.press) dynamic_cast<kv::RADIOBUTTON*>(d.control_by_name(c.press))->button()->click();
            dynamic_cast<kv::PUSHBUTTON*>(d.control_by_name(c.button))->click();
        });
        EXPECT_EQ(dlg->CARTGRU(), c.result) << c.button;
    }
    // A letter of no group presses no button; OK with none pressed keeps it.
    shell->CARTGRU("X");
    auto dlg = std::make_shared<kv::DLGARTGRUPPE>(shell);
    for (auto* b : {dlg->RDBLURCHEN(), dlg->RDBFISCHE(), dlg->RDBSAEUGETIERE(), dlg->RDBVOEGEL()}) EXPECT_FALSE(b->PRESSED());
    dlg->OKBUTTON();
    EXPECT_EQ(dlg->CARTGRU(), "X");
}

TEST_F(ShellDialogs, SettingsShowAndWriteTheStartGroupAndMapSet) {
    // Set 1 has a name, set 2 an empty one and sets 3 to 5 no section at all, yet the current set
    // is 3.
    write_ini("[Setup]\r\nArtengruppe=V\r\nKartensatz=3\r\n[Kartensatz1]\r\nBezeichnung=TK25 Nord\r\n"
              "[Kartensatz2]\r\nBezeichnung=\r\n");
    make_shell();
    const fs::path ini = tmp.path() / "KORVAN.INI";
    const std::string before = kvtest::read_file(ini);
    {
        auto dlg = std::make_shared<kv::DLGEINSTELL>(shell);
        EXPECT_EQ(dlg->CAPTION(), "Einstellungen");
        EXPECT_EQ(dlg->set_button(1)->CAPTION(), "1.  TK25 Nord");
        EXPECT_TRUE(dlg->set_button(1)->ISENABLED());
        for (int n = 2; n <= 5; ++n) {
            EXPECT_FALSE(dlg->set_button(n)->ISENABLED()) << n;
            EXPECT_EQ(dlg->set_button(n)->CAPTION(), std::to_string(n) + ".  __________________________");
        }
        // Being disabled does not clear the mark: set 3 is still the pressed one, which is what
        // lets OK write it back below.
        EXPECT_TRUE(dlg->set_button(3)->PRESSED());
        EXPECT_TRUE(dlg->group_button(3)->PRESSED());
        EXPECT_EQ(dlg->group_button(3)->CAPTION(), "&Vögel"_cp);
        run_modal<kv::DLGEINSTELL>(*dlg, [](kv::DLGEINSTELL& d) { d.PSHABBRECHEN_CONTROL()->click(); });
    }
    EXPECT_EQ(kvtest::read_file(ini), before);
    {
        auto dlg = std::make_shared<kv::DLGEINSTELL>(shell);
        run_modal<kv::DLGEINSTELL>(*dlg, [](kv::DLGEINSTELL& d) {
            // A press in one box leaves the other box as it is.
            d.group_button(1)->button()->click();
            EXPECT_TRUE(d.set_button(3)->PRESSED());
            EXPECT_FALSE(d.group_button(3)->PRESSED());
            d.PSHOK_CONTROL()->click();
        });
    }
    // A new INIFILE reads what reached the disk. Group button 1 gives F; set 3 is written back
    // though it has no name.
    kv::INIFILE reread(ini.string());
    EXPECT_EQ(reread.GETSTRING("Setup", "Artengruppe"), "F");
    EXPECT_EQ(reread.GETSTRING("Setup", "Kartensatz"), "3");
    // The running program's group stays.
    EXPECT_EQ(shell->CARTGRU(), "");
    {
        // With no button pressed in either box, OK writes empty values instead of leaving the old
        // ones.
        auto dlg = std::make_shared<kv::DLGEINSTELL>(shell);
        for (int i = 0; i < 4; ++i) dlg->group_button(i)->PRESSED(false);
        dlg->set_button(3)->PRESSED(false);
        dlg->PSHOK();
    }
    kv::INIFILE none(ini.string());
    EXPECT_EQ(none.GETSTRING("Setup", "Artengruppe"), "");
    EXPECT_EQ(none.GETSTRING("Setup", "Kartensatz"), "");
    // GETSTRING gives an empty text for a missing key as well, so the raw file has to show that
    // the key is still there with nothing after it.
    EXPECT_NE(kvtest::read_file(ini).find("Kartensatz=\r\n"), std::string::npos);
}

TEST_F(ShellDialogs, FocusEntersAGroupOfButtonsOnItsPressedOne) {
    write_ini("[Setup]\r\nArtengruppe=S\r\nKartensatz=2\r\n[Kartensatz1]\r\nBezeichnung=Nord\r\n"
              "[Kartensatz2]\r\nBezeichnung=Mitte\r\n[Kartensatz3]\r\nBezeichnung=Sued\r\n");
    make_shell();
    // Waits at most 200 rounds for a focused control, so that a window which never gets one cannot
    // hang the test; a dash stands for none.
    auto name = [](kv::WINDOW& d) {
        // The window takes its focus once it is active.
        for (int i = 0; i < 200 && !d.focused_control(); ++i) QApplication::processEvents();
        kv::CONTROL* c = d.focused_control();
        return c ? c->NAMESYM().name() : std::string("-");
    };
    auto tab = [&](kv::WINDOW& d, bool back) {
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab. The event
        // goes to the focused control, so one must have the focus already; calling name before the
        // first Tab waits for that.
        QKeyEvent press(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(d.focused_control()->HANDLE(), &press);
        return name(d);
    };
    // The group choice: the shell's group, or the first button when none is pressed.
    for (const auto& choice : {std::pair{"S", "RDBSAEUGETIERE"}, std::pair{"X", "RDBLURCHEN"}}) {
        const char* group = choice.first;
        const char* focus = choice.second;
        shell->CARTGRU(group);
        auto dlg = std::make_shared<kv::DLGARTGRUPPE>(shell);
        run_modal<kv::DLGARTGRUPPE>(*dlg, [&](kv::DLGARTGRUPPE& d) {
            EXPECT_EQ(name(d), focus) << group;
            d.CANCELBUTTON_CONTROL()->click();
        });
    }
    // The settings: Tab walks a group's buttons; entering a group from outside lands on its pressed one.
    auto dlg = std::make_shared<kv::DLGEINSTELL>(shell);
    run_modal<kv::DLGEINSTELL>(*dlg, [&](kv::DLGEINSTELL& d) {
        // Group S and set 2 are pressed. Tab goes from S to V, then out into the sets at 2 instead
        // of 1, then to 3; sets 4 and 5 have no name and are passed over, so OK follows. Backtab
        // from OK comes in at 2 again, not at the nearer 3.
        EXPECT_EQ(name(d), "RDBSAEUGETIERE");
        EXPECT_EQ(tab(d, false), "RDBVOEGEL");
        EXPECT_EQ(tab(d, false), "RDBSATZ2");
        EXPECT_EQ(tab(d, false), "RDBSATZ3");
        EXPECT_EQ(tab(d, false), "PSHOK");
        EXPECT_EQ(tab(d, true), "RDBSATZ2");
        d.PSHABBRECHEN_CONTROL()->click();
    });
}

TEST_F(ShellDialogs, HelpKeyShowsTheDialogsTopicOnTheShellsHelpDisplay) {
    write_ini(ini_with("V", "", {}));
    make_shell();
    const fs::path log = tmp.path() / "help.log";
    // The help display writes its topics to the file this variable names, one per line. The
    // variable belongs to the whole process, so it is removed again after the dialogs.
    setenv("KORVAN_HELPLOG", log.c_str(), 1);
    auto neu = std::make_shared<kv::DLGNEUDATEI>(shell);
    run_modal<kv::DLGNEUDATEI>(*neu, [](kv::DLGNEUDATEI& d) {
        press_key(d.SLENAMENEU_CONTROL()->HANDLE(), Qt::Key_F1);
        d.PSHABBRECHEN_CONTROL()->click();
    });
    auto einstell = std::make_shared<kv::DLGEINSTELL>(shell);
    run_modal<kv::DLGEINSTELL>(*einstell, [](kv::DLGEINSTELL& d) {
        press_key(d.PSHOK_CONTROL()->HANDLE(), Qt::Key_F1);
        d.PSHABBRECHEN_CONTROL()->click();
    });
    unsetenv("KORVAN_HELPLOG");
    EXPECT_EQ(kvtest::read_file(log), "DateiNeu\nEinstellung\n");
}

TEST_F(ShellDialogs, DialogsAreCreatableByNameWithTheirOwner) {
    write_ini(ini_with("V", "", {}));
    make_shell();
    shell->CARTGRU("V");
    for (const char* cls : {"DLGARTGRUPPE", "DLGOPEN", "DLGNEUDATEI", "DLGEINSTELL"}) {
        // All four get the same arguments. The letter is meant for DLGOPEN, whose constructor
        // takes a group; the others must accept it without failing.
        kv::ObjectPtr o = kv::create_instance(cls, kv::Array{kv::Usual(kv::ObjectPtr(shell)), kv::Usual("V")});
        ASSERT_NE(o, nullptr) << cls;
        EXPECT_EQ(kv::class_name_of(*o), cls);
        o->DESTROY();
    }
    // Without a letter the group comes from the owner, set to V above.
    auto o = kv::create_instance("DLGARTGRUPPE", kv::Array{kv::Usual(kv::ObjectPtr(shell))});
    EXPECT_EQ(kv::ivar_get(*o, "CARTGRU").str(), "V");
}
