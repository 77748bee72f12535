// The snap writer of scripted runs and the status bar's two texts it reads.
#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <gtest/gtest.h>

#include "platform/gui/application.h"
#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/menu.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/script/scriptrun.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// A dialog with an edit, a disabled button and a read-only edit.
class SnapDialog : public DIALOGWINDOW {
public:
    // The three controls are made in the order in which the tests expect their snap lines: EDTNAME
    // at index 1, PSHSPEICHERN at 2, EDTNOTIZ at 3, after the window line at 0. A control put in
    // between shifts these indexes.
    SnapDialog() : DIALOGWINDOW(nullptr, "snapdlg", false) {
        SIZE({300, 200});
        name = std::make_shared<MULTILINEEDIT>(this, 101, POINT{10, 150}, DIMENSION{200, 24}, make_hyperlabel("EDTNAME"));
        save = std::make_shared<PUSHBUTTON>(this, 102, POINT{10, 100}, DIMENSION{80, 24}, "&Speichern",
                                            make_hyperlabel("PSHSPEICHERN"));
        note = std::make_shared<MULTILINEEDIT>(this, 103, POINT{10, 50}, DIMENSION{200, 40}, make_hyperlabel("EDTNOTIZ"));
    }
    // This is the name the snap prints after "window", and in a shell's "children" line for each
    // such child.
    const char* class_name() const override { return "SNAPDLG"; }
    std::shared_ptr<MULTILINEEDIT> name, note;
    std::shared_ptr<PUSHBUTTON> save;
};

// A control that writes its own snap lines (as the grid does).
class OwnLines : public FIXEDTEXT {
public:
    using FIXEDTEXT::FIXEDTEXT;
    // The block takes these lines as they are, in place of the usual line of symbol and quoted
    // text, so one control can fill several lines.
    std::vector<std::string> snap_lines() const override { return {"GRID grid recno 4", "  Art \"Uhu\""}; }
};

// Compares a whole block, so the order of its parts is fixed here: window, controls, focus, the
// status bar's texts, order, menu, children and a closing dot. No shell is passed, so these shell
// parts stay empty and there are no "hint" and "keys" lines.
TEST(ScriptSnap, DialogWithEditDisabledButtonAndReadOnlyEdit) {
    auto dlg = std::make_shared<SnapDialog>();
    dlg->CAPTION("Fundort ändern"_cp);
    dlg->name->TEXTVALUE("Mühlenteich"_cp);
    dlg->save->DISABLE();
    // The line break inside the text must come out escaped, as \r\n in the one line of EDTNOTIZ;
    // written raw it would split the control's line in two.
    dlg->note->TEXTVALUE("Zeile 1\r\nZeile 2");
    dlg->note->READONLY(true);
    dlg->SHOW();
    QApplication::processEvents();

    // The expected texts are UTF-8: the ä of the caption is the two bytes C3 A4 here, while the
    // runtime's own strings hold it as one cp1252 byte.
    const std::vector<std::string> want = {
        "window SNAPDLG \"Fundort \xC3\xA4ndern\"",
        "EDTNAME \"M\xC3\xBChlenteich\"",
        "PSHSPEICHERN \"&Speichern\" disabled",
        "EDTNOTIZ \"Zeile 1\\r\\nZeile 2\" readonly",
        "focus EDTNAME",
        "status \"\"",
        "error \"\"",
        "order \"\" 0/0",
        "menu",
        "children",
        ".",
    };
    EXPECT_EQ(snap_block(*dlg, nullptr), want);

    // Hidden controls say so; the focus line follows the keyboard focus.
    dlg->name->HIDE();
    // The focus is moved on the Qt widget itself, and the events are processed before the next
    // snap so that it sees the finished change.
    dlg->note->HANDLE()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    auto lines = snap_block(*dlg, nullptr);
    EXPECT_EQ(lines[1], "EDTNAME \"M\xC3\xBChlenteich\" hidden");
    EXPECT_EQ(lines[4], "focus EDTNOTIZ");
    dlg->DESTROY();
}

TEST(ScriptSnap, ControlGivesItsOwnLines) {
    auto dlg = std::make_shared<SnapDialog>();
    // Made as the fourth control, so its two lines follow the window line and the dialog's three
    // controls, at indexes 4 and 5. It is a local declared after the dialog and so is destroyed
    // before the dialog's pointer is released.
    OwnLines grid(dlg.get(), 104, POINT{220, 10}, DIMENSION{60, 60}, "", SS_LEFT, make_hyperlabel("GRID"));
    auto lines = snap_block(*dlg, nullptr);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[4], "GRID grid recno 4");
    EXPECT_EQ(lines[5], "  Art \"Uhu\"");
    dlg->DESTROY();
}

// Fills each shell part of the block with a value of its own, then compares the block's end, where
// those parts stand. The same shell also shows which window a script's steps go to.
TEST(ScriptSnap, ShellStatusOrderMenuAndChildren) {
    auto shell = std::make_shared<SHELLWINDOW>();
    shell->CAPTION("Schale");
    auto menu = std::make_shared<MENU>();
    menu->add_popup(0, 1, make_hyperlabel("DATEI", "&Datei"));
    menu->add_item(1, 10, make_hyperlabel("DTAARTNEU", "&Öffnen"_cp));
    menu->add_item(1, 11, make_hyperlabel("PSHNEU", "&Neu"));
    menu->add_separator(1);
    menu->add_item(1, 12, make_hyperlabel("QUERYBEENDEN", "&Ende"));
    // The "menu" line names only what can be chosen: PSHNEU drops out because it is disabled, and
    // neither the popup DATEI nor the separator is listed.
    menu->DISABLEITEM(11);
    auto tb = std::make_shared<TOOLBAR>();
    menu->TOOLBAR(tb);
    shell->MENU(menu);
    auto box = std::make_shared<COMBOBOX>(tb.get(), 202, POINT{0, 0}, DIMENSION{120, 100});
    box->ADDITEM("Datum");
    box->ADDITEM("Art");
    // Item numbers start at 1, so 2 is "Art", the last of two. The "order" line is read from this
    // toolbar box and becomes "Art" 2/2.
    box->CURRENTITEMNO(2);
    shell->ENABLESTATUSBAR();
    auto sb = shell->STATUSBAR();
    sb->permanent_text("Datei: MELVOS.DBF");
    // The error text feeds two lines of the block, "error" and "hint", while the permanent text
    // stays apart in "status".
    sb->ERRORTEXT("Datum falsch!");
    shell->SHOW();
    auto child = std::make_shared<SnapDialog>();
    QMdiSubWindow* sub = shell->add_child(child->HANDLE());
    sub->show();
    auto hidden = std::make_shared<SnapDialog>();
    // The second child is only there to be hidden: the block still lists it, marked as hidden, but
    // it must not become the target of script steps.
    shell->add_child(hidden->HANDLE())->hide();

    auto lines = snap_block(*shell, shell.get());
    const std::vector<std::string> tail = {"focus -",
                                           "status \"Datei: MELVOS.DBF\"",
                                           "error \"Datum falsch!\"",
                                           "hint \"Datum falsch!\"",
                                           "keys \"\"",
                                           "order \"Art\" 2/2",
                                           "menu DTAARTNEU QUERYBEENDEN",
                                           "children SNAPDLG SNAPDLG (hidden)",
                                           "."};
    // The next comparison steps back from the end by the length of tail, which is only valid if
    // there are at least that many lines; hence an assertion that stops the test.
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(lines[0], "window SHELLWINDOW \"Schale\"");
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()), tail);
    // With a visible child in the shell, steps go to that child and not to the shell; the hidden
    // one added later is passed over.
    EXPECT_EQ(script_target(shell.get()), child.get());

    // The next message replaces the error text; the permanent text stays.
    sb->SETMESSAGE("Bereit");
    EXPECT_EQ(sb->ERRORTEXT(), "");
    EXPECT_EQ(sb->permanent_text(), "Datei: MELVOS.DBF");
    sb->ERRORTEXT("Datum falsch!");
    // This message goes straight to Qt's status bar, past SETMESSAGE, and must still end the error
    // text.
    sb->statusbar()->showMessage("Menuehinweis");
    EXPECT_EQ(sb->ERRORTEXT(), "");
    shell->DESTROY();
}

// ---- the player, in process

std::vector<std::string>* g_seen = nullptr;
// Records only while a test has set g_seen. The pointer leads to a vector local to the test, so
// the test sets it back to null before that vector goes; calls after that do nothing.
void seen(const std::string& what) {
    if (g_seen) g_seen->push_back(what);
}

// A modal dialog with two edits, a button and a context menu with an
// enabled and a disabled item; it records what reaches it.
class PlayDialog : public DIALOGWINDOW {
public:
    // The script relies on this layout: Tab leads from EDTA to EDTB. EDTA starts with "alt" so
    // that the snap can prove that typing after "focus" replaces the old text instead of adding to
    // it.
    explicit PlayDialog(ObjectPtr owner) : DIALOGWINDOW(owner, "playdlg", true) {
        SIZE({300, 200});
        a = std::make_shared<MULTILINEEDIT>(this, 101, POINT{10, 150}, DIMENSION{200, 24}, make_hyperlabel("EDTA"));
        b = std::make_shared<MULTILINEEDIT>(this, 102, POINT{10, 110}, DIMENSION{200, 24}, make_hyperlabel("EDTB"));
        ok = std::make_shared<PUSHBUTTON>(this, 1, POINT{10, 10}, DIMENSION{80, 24}, "OK", make_hyperlabel("PSHOK"));
        a->TEXTVALUE("alt");
        auto m = std::make_shared<kv::MENU>(true);
        m->add_item(0, 501, make_hyperlabel("KOPIEREN", "&Kopieren"));
        m->add_item(0, 502, make_hyperlabel("LOESCHEN", "&L\xF6schen"));
        m->DISABLEITEM(502);
        CONTEXTMENU(m);
    }
    const char* class_name() const override { return "PLAYDLG"; }
    // The event does not say here whether focus came or went, so the widget is asked. The button
    // reports through this handler too, which gives "PSHOK in".
    void EDITFOCUSCHANGE(CONTROLEVENT& e) override {
        seen(e.control->NAMESYM().name() + (e.control->HANDLE()->hasFocus() ? " in" : " out"));
    }
    void MENUCOMMAND(MENUCOMMANDEVENT& e) override { seen("menu " + e.NAMESYM().name()); }
    std::shared_ptr<MULTILINEEDIT> a, b;
    std::shared_ptr<PUSHBUTTON> ok;
};

class PlayToolbar : public TOOLBAR {
public:
    // The cast is unchecked and holds because the test puts nothing but a combo box on this
    // toolbar.
    void LISTBOXSELECT(CONTROLEVENT& e) override {
        seen("select " + std::to_string(static_cast<COMBOBOX*>(e.control)->CURRENTITEMNO()));
    }
};

// The steps must go on while a modal dialog is open: "menu PLAYDLG" opens it, the steps up to
// "click PSHOK" act inside it, and "combo 2" and "menu GESPERRT" reach the shell once it is
// closed.
TEST(ScriptPlayer, StepsActThroughUserInputOnTheModalDialogAndTheShell) {
    // A static's initializer runs once per process, so repeating the test does not define the
    // class again.
    static bool defined = [] {
        // The names tie the parts together: the menu item's symbol PLAYDLG is the class to open,
        // and the button's symbol PSHOK is the method its click runs. The factory takes the owner
        // from the first argument, or none if there is none.
        define_class("PLAYDLG", "DIALOGWINDOW")
            .method<PlayDialog>("PSHOK", [](PlayDialog& d, const Array&) { d.ENDDIALOG(1); })
            .factory([](const Array& a) { return std::make_shared<PlayDialog>(a.empty() ? nullptr : a[0].object()); });
        return true;
    }();
    (void)defined;
    kvtest::TempDir tmp;
    kvtest::write_file(tmp / "script.txt",
                       "menu PLAYDLG\n"
                       "focus EDTA\n"
                       "type Gr\xC3\xBCn und Blau\n"
                       "key Tab\n"
                       "snap\n"
                       "context - KOPIEREN\n"
                       "context - LOESCHEN\n"
                       "click PSHOK\n"
                       "combo 2\n"
                       "menu GESPERRT\n"
                       "quit\n");
    // Both variables are set before the player starts and removed after EXEC, so that later tests
    // in the same process do not inherit the script.
    setenv("KORVAN_SCRIPT", (tmp / "script.txt").c_str(), 1);
    setenv("KORVAN_SNAPLOG", (tmp / "snap.log").c_str(), 1);

    std::vector<std::string> events;
    g_seen = &events;
    auto app = std::make_shared<APPLICATION>();
    auto shell = std::make_shared<SHELLWINDOW>();
    auto menu = std::make_shared<MENU>();
    menu->add_popup(0, 1, make_hyperlabel("DATEI", "&Datei"));
    menu->add_item(1, 10, make_hyperlabel("PLAYDLG", "&Dialog"));
    menu->add_item(1, 11, make_hyperlabel("GESPERRT", "&Gesperrt"));
    menu->DISABLEITEM(11);
    auto tb = std::make_shared<PlayToolbar>();
    menu->TOOLBAR(tb);
    shell->MENU(menu);
    auto box = std::make_shared<COMBOBOX>(tb.get(), 202, POINT{0, 0}, DIMENSION{120, 100});
    box->ADDITEM("Datum");
    box->ADDITEM("Art");
    shell->SHOW();
    // Only starts the player; the steps run inside EXEC, which returns when the script's "quit"
    // has closed the shell.
    start_script_player(shell);
    app->EXEC();
    g_seen = nullptr;
    unsetenv("KORVAN_SCRIPT");
    unsetenv("KORVAN_SNAPLOG");

    // Choosing a disabled item is logged but is no failed step, so the exit code stays 0 despite
    // LOESCHEN and GESPERRT.
    EXPECT_EQ(script_exit_code(), 0);
    EXPECT_FALSE(shell->is_open());
    // The click into the dialog, not active offscreen, tells the edit it has
    // the focus; the edit that had it sees its loss, also to the clicked button.
    const std::vector<std::string> want_events = {"EDTA in",  "EDTA out", "EDTB in",  "menu KOPIEREN",
                                                  "EDTB out", "PSHOK in", "select 2"};
    EXPECT_EQ(events, want_events);
    const std::string log = kvtest::read_file(tmp / "snap.log");
    // rfind with position 0 can match only at the start, so this tests that the log begins with
    // the block. The focus is on EDTB because of the Tab before the snap.
    EXPECT_EQ(log.rfind("window PLAYDLG \"\"\nEDTA \"Gr\xC3\xBCn und Blau\"\nEDTB \"\"\nPSHOK \"OK\"\nfocus EDTB\n", 0), 0u)
        << log;
    EXPECT_NE(log.find("\n.\ndisabled LOESCHEN\ndisabled GESPERRT\n"), std::string::npos) << log;
}

// A modal dialog with radio buttons, a check box, a sorted list and a combo
// box; it records the selections that reach it.
class PickDialog : public DIALOGWINDOW {
public:
    // The group is made after its two buttons because it takes them over with their values A and
    // B; it is therefore also the last control in the snap.
    explicit PickDialog(ObjectPtr owner) : DIALOGWINDOW(owner, "pickdlg", true) {
        SIZE({320, 260});
        ra = std::make_shared<RADIOBUTTON>(this, 101, POINT{10, 220}, DIMENSION{200, 20}, "&Lurche", 0,
                                           make_hyperlabel("RDBA"));
        rb = std::make_shared<RADIOBUTTON>(this, 102, POINT{10, 195}, DIMENSION{200, 20}, "&V\xF6gel", 0,
                                           make_hyperlabel("RDBB"));
        chk = std::make_shared<CHECKBOX>(this, 103, POINT{10, 170}, DIMENSION{200, 20}, "&Alle", 0,
                                         make_hyperlabel("CHKX"));
        lst = std::make_shared<LISTBOX>(this, 104, POINT{10, 60}, DIMENSION{140, 100}, LBS_NOTIFY | LBS_SORT,
                                        make_hyperlabel("LSTA"));
        // Added out of order on purpose: LBS_SORT must list them as Drei, Eins, Zwei. The combo
        // box has no such style and keeps Rot before Grün.
        for (const char* t : {"Zwei", "Eins", "Drei"}) lst->ADDITEM(t);
        cmb = std::make_shared<COMBOBOX>(this, 105, POINT{170, 130}, DIMENSION{120, 100}, CBS_DROPDOWNLIST,
                                         make_hyperlabel("CMBB"));
        cmb->ADDITEM("Rot");
        cmb->ADDITEM("Gr\xFCn");
        ok = std::make_shared<PUSHBUTTON>(this, 1, POINT{10, 10}, DIMENSION{80, 24}, "OK", make_hyperlabel("PSHOK"));
        box = std::make_shared<RADIOBUTTONGROUP>(this, 106, POINT{5, 190}, DIMENSION{220, 60}, "Gruppe", 0,
                                                 make_hyperlabel("RBGAB"));
        box->add_button(ra, Usual("A"));
        box->add_button(rb, Usual("B"));
        ra->PRESSED(true);
    }
    const char* class_name() const override { return "PICKDLG"; }
    // Both lists report here, so the sender is compared with each of them. The recorded text is
    // the runtime's cp1252, thus "combo Gr\xFCn" and not the UTF-8 of the script.
    void LISTBOXSELECT(CONTROLEVENT& e) override {
        if (e.control == lst.get()) seen("list " + lst->CURRENTITEM());
        if (e.control == cmb.get()) seen("combo " + cmb->CURRENTITEM());
    }
    std::shared_ptr<RADIOBUTTON> ra, rb;
    std::shared_ptr<RADIOBUTTONGROUP> box;
    std::shared_ptr<CHECKBOX> chk;
    std::shared_ptr<LISTBOX> lst;
    std::shared_ptr<COMBOBOX> cmb;
    std::shared_ptr<PUSHBUTTON> ok;
};

TEST(ScriptPlayer, OpenSelectAndClicksOnRadioButtonsAndCheckBoxes) {
    static bool defined = [] {
        define_class("PICKDLG", "DIALOGWINDOW")
            .method<PickDialog>("PSHOK", [](PickDialog& d, const Array&) {
                // One letter for each pressed control, in the order B, A, X, with a dash for the
                // others: "-A-" means that only the first radio button is pressed.
                seen(std::string("ok ") + (d.rb->PRESSED() ? "B" : "-") + (d.ra->PRESSED() ? "A" : "-") +
                     (d.chk->CHECKED() ? "X" : "-"));
                d.ENDDIALOG(1);
            })
            .factory([](const Array& a) { return std::make_shared<PickDialog>(a.empty() ? nullptr : a[0].object()); });
        return true;
    }();
    (void)defined;
    kvtest::TempDir tmp;
    kvtest::write_file(tmp / "script.txt",
                       "open PICKDLG\n"
                       "snap\n"
                       "click RDBB\n"
                       "click CHKX\n"
                       "select LSTA Zwei\n"
                       "select CMBB Gr\xC3\xBCn\n"
                       "snap\n"
                       "select LSTA Vier\n");
    kvtest::write_file(tmp / "ok.txt", "open PICKDLG\nclick CHKX\nclick CHKX\nclick PSHOK\nopen KEINEKLASSE\n");
    std::vector<std::string> events;
    g_seen = &events;
    // Each run gets a new application and shell and ends by itself: neither script has a "quit",
    // and the failed last step makes EXEC return.
    auto run = [&](const char* script) {
        setenv("KORVAN_SCRIPT", (tmp / script).c_str(), 1);
        setenv("KORVAN_SNAPLOG", (tmp / "snap.log").c_str(), 1);
        auto app = std::make_shared<APPLICATION>();
        auto shell = std::make_shared<SHELLWINDOW>();
        shell->SHOW();
        start_script_player(shell);
        app->EXEC();
        unsetenv("KORVAN_SCRIPT");
        unsetenv("KORVAN_SNAPLOG");
        return script_exit_code();
    };
    // The unknown item ends the run as a failed step.
    EXPECT_EQ(run("script.txt"), 3);
    const std::string log = kvtest::read_file(tmp / "snap.log");
    const std::string first = "window PICKDLG \"\"\n"
                              "RDBA \"&Lurche\" pressed\n"
                              "RDBB \"&V\xC3\xB6gel\"\n"
                              "CHKX \"&Alle\"\n"
                              "LSTA \"\"\n"
                              "  item 1 \"Drei\"\n"
                              "  item 2 \"Eins\"\n"
                              "  item 3 \"Zwei\"\n"
                              "CMBB \"Rot\"\n"
                              "  item 1 \"Rot\"\n"
                              "  item 2 \"Gr\xC3\xBCn\"\n"
                              "PSHOK \"OK\"\n"
                              "RBGAB \"Gruppe\"\n";
    EXPECT_EQ(log.rfind(first, 0), 0u) << log;
    // After "click RDBB" the mark has moved from RDBA to RDBB, since the buttons of a group
    // exclude each other; CHKX is pressed by its one click.
    EXPECT_NE(log.find("RDBA \"&Lurche\"\nRDBB \"&V\xC3\xB6gel\" pressed\nCHKX \"&Alle\" pressed\nLSTA \"Zwei\"\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("CMBB \"Gr\xC3\xBCn\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find("focus LSTA"), std::string::npos) << log;
    EXPECT_NE(log.find("error select LSTA Vier"), std::string::npos) << log;
    const std::vector<std::string> want = {"list Zwei", "combo Gr\xFCn"};
    // Exactly two entries: the failed "select LSTA Vier" must not report a selection.
    EXPECT_EQ(events, want);

    // A second click on a check box clears it again; an unknown class fails the step.
    events.clear();
    EXPECT_EQ(run("ok.txt"), 3);
    g_seen = nullptr;
    // Two clicks cancel out on CHKX, and RDBA is still pressed from the constructor, hence "-A-".
    EXPECT_EQ(events, std::vector<std::string>{"ok -A-"});
    EXPECT_NE(kvtest::read_file(tmp / "snap.log").find("error open KEINEKLASSE"), std::string::npos);
}

} // namespace
