// Menu, window-placement and message-box helpers.
#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/menuhelpers.h"
#include "platform/gui/application.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/messagebox.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// Message boxes are steered from outside through two environment variables: KORVAN_BOXANSWER
// supplies the answers and KORVAN_BOXLOG names the file that records each box as caption, text and
// style, separated by tabs.
class Boxes : public ::testing::Test {
protected:
    void SetUp() override {
        // An answer inherited from the calling environment would be taken by the first box, so it
        // is cleared before each test.
        unsetenv("KORVAN_BOXANSWER");
        setenv("KORVAN_BOXLOG", log.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KORVAN_BOXANSWER");
        unsetenv("KORVAN_BOXLOG");
    }
    // When no box was logged there may be no file at all; that reads as an empty string instead of
    // an error.
    std::string logged() const { return std::filesystem::exists(log) ? kvtest::read_file(log) : std::string(); }
    kvtest::TempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    std::filesystem::path log = dir / "boxes.log";
};

// A menu like the shell's: popup headers and commands, a toolbar.
struct TestMenu {
    std::shared_ptr<MENU> menu = std::make_shared<MENU>();
    std::shared_ptr<TOOLBAR> toolbar = std::make_shared<TOOLBAR>();
    // Entries are registered in this order, which the ITEMS test relies on. Id 14968 is both a
    // menu command and the one toolbar button, so it shows whether the two are switched together.
    TestMenu() {
        menu->add_popup(0, 14926, make_hyperlabel("_DATEI", "&Datei"));
        menu->add_item(14926, 14927, make_hyperlabel("NEUDATEI", "&Neu"));
        menu->add_item(14926, 14965, make_hyperlabel("QUERYBEENDEN", "&Ende"));
        menu->add_popup(0, 14966, make_hyperlabel("EDIT", "&Bearbeiten"));
        menu->add_item(14966, 14967, make_hyperlabel("PSHNEU", "&Neu"));
        menu->add_item(14966, 14968, make_hyperlabel("PSHAENDERN", "&Aendern"));
        menu->add_item(14966, 14977, make_hyperlabel("DIALOGESUCHEN", "&Suchen"));
        toolbar->append_button(14968, 1, "Aendern");
        menu->TOOLBAR(toolbar);
    }
    std::vector<unsigned> enabled() const {
        std::vector<unsigned> out;
        // The result follows the order of this list, so expected vectors must name their ids in
        // ascending order.
        for (unsigned id : {14926u, 14927u, 14965u, 14966u, 14967u, 14968u, 14977u})
            if (menu->ISENABLED(id)) out.push_back(id);
        return out;
    }
};

Usual names(std::initializer_list<const char*> list) {
    Array a;
    for (const char* n : list) a.push_back(Usual(Symbol(n)));
    return Usual(a);
}

} // namespace

TEST_F(Boxes, BoxQuestionDefaults) {
    // The single answer is used up by the first box, which is why the second falls back to its
    // default. The logged style 292 is 4 (yes/no) + 32 (question icon) + 256 (second button is the
    // default).
    setenv("KORVAN_BOXANSWER", "6", 1);
    EXPECT_TRUE(BOXQUESTION());
    // Unanswered, the box takes its default button: No.
    EXPECT_FALSE(BOXQUESTION(nullptr, "KORVAN", "Programm wirklich beenden"));
    EXPECT_EQ(logged(), "Abfrage\t?\t292\nKORVAN\tProgramm wirklich beenden\t292\n");
}

TEST_F(Boxes, BoxQuestionStyleIsIconPlusButtons) {
    // Answers are taken from the comma list one per box: 7 is No and gives false, then 6 is Yes
    // and gives true. The style is the sum of the two arguments, 48 + 4 = 52.
    setenv("KORVAN_BOXANSWER", "7,6", 1);
    EXPECT_FALSE(BOXQUESTION(nullptr, "T", "x", MB_ICONEXCLAMATION, MB_YESNO));
    EXPECT_TRUE(BOXQUESTION(nullptr, "T", "x", MB_ICONEXCLAMATION, MB_YESNO));
    EXPECT_EQ(logged(), "T\tx\t52\nT\tx\t52\n");
}

TEST_F(Boxes, BoxActionAndAlert) {
    // Answer 2 is Cancel, yet BOXACTION still returns true, so its result does not tell which
    // button was pressed.
    setenv("KORVAN_BOXANSWER", "2", 1);
    EXPECT_TRUE(BOXACTION(nullptr, "System (Commit)", "Fehler beim Schreiben", MB_ICONSTOP | MB_OKCANCEL));
    EXPECT_TRUE(BOXACTION());
    EXPECT_TRUE(ALERT("x"));
    EXPECT_TRUE(ALERT("WindowNotOpen => Unbekannter Parameter uWindow"));
    EXPECT_TRUE(DEBUGTEXTOUT("MyDbServer:Append() => Start"));
    // Five calls leave four lines, because DEBUGTEXTOUT returns true without logging a box. ALERT
    // puts its text in angle brackets. The first style is 16 + 1 = 17.
    EXPECT_EQ(logged(), "System (Commit)\tFehler beim Schreiben\t17\n"
                        "Information\t!\t64\n"
                        "Alert\t<x>\t64\n"
                        "Alert\t<WindowNotOpen => Unbekannter Parameter uWindow>\t64\n");
}

TEST(MenuHelpers, ListFormSwitchesTheListedCommandsAndTheirButtons) {
    TestMenu t;
    // The unknown name stands in the middle on purpose: it is skipped, and PSHNEU after it is
    // still disabled.
    MENUENABLEALL(t.menu, Usual(false), names({"PSHAENDERN", "GIBTESNICHT", "PSHNEU"}));
    EXPECT_FALSE(t.menu->ISENABLED(14968));
    EXPECT_FALSE(t.menu->ISENABLED(14967));
    EXPECT_FALSE(t.toolbar->ISENABLED(14968));
    EXPECT_TRUE(t.menu->ISENABLED(14977));
    MENUENABLEALL(t.menu, Usual(), names({"PSHAENDERN"})); // flag absent: enable
    EXPECT_TRUE(t.menu->ISENABLED(14968));
    EXPECT_TRUE(t.toolbar->ISENABLED(14968));
    // An empty list changes nothing.
    MENUENABLEALL(t.menu, Usual(false), Usual(Array{}));
    EXPECT_TRUE(t.menu->ISENABLED(14968));
}

TEST(MenuHelpers, AllEntriesFormWithExceptions) {
    TestMenu t;
    // Without a list the flag goes to every entry: two popup headers and five commands, hence the
    // 7 below.
    MENUENABLEALL(t.menu, Usual(false));
    EXPECT_TRUE(t.enabled().empty()); // popup headers included
    MENUENABLEALL(t.menu, Usual(true));
    EXPECT_EQ(t.enabled().size(), 7u);

    // An excepted command keeps its state: one disabled before stays disabled...
    t.menu->DISABLEITEM(14977);
    // QUERYBEENDEN is enabled at this point and DIALOGESUCHEN disabled, so one exception list
    // covers both states. NICHTDA matches no entry and has no effect.
    Usual keep = names({"QUERYBEENDEN", "DIALOGESUCHEN", "NICHTDA"});
    MENUENABLEALL(t.menu, Usual(false), Usual(), keep);
    EXPECT_EQ(t.enabled(), (std::vector<unsigned>{14965}));
    // ...until the list form enables the list: exactly the listed ones are on.
    MENUENABLEALL(t.menu, Usual(true), keep);
    // 14965 was still on and 14977 is switched on now. The other five stay off, since the list
    // form does not touch what it does not name.
    EXPECT_EQ(t.enabled(), (std::vector<unsigned>{14965, 14977}));
    // The popup header's submenu stays usable.
    EXPECT_TRUE(t.menu->GETSUBMENU(0)->menuAction()->isEnabled());
}

TEST(MenuHelpers, MenuGetIdAndItems) {
    TestMenu t;
    EXPECT_EQ(MENUGETID(t.menu, Usual(Symbol("PSHAENDERN"))), 14968u);
    // A plain string works as well as a symbol, and lower case finds the upper-case event name. A
    // name without an entry gives 0.
    EXPECT_EQ(MENUGETID(t.menu, Usual("dialogesuchen")), 14977u);
    EXPECT_EQ(MENUGETID(t.menu, Usual(Symbol("NICHTDA"))), 0u);
    // Two entries with one event name: the first registered wins.
    t.menu->add_item(14926, 14999, make_hyperlabel("PSHAENDERN", "Doppelt"));
    EXPECT_EQ(MENUGETID(t.menu, Usual(Symbol("PSHAENDERN"))), 14968u);
    // ITEMS is the registry itself: {id, hyperlabel} in registration order.
    ArrayPtr items = ITEMS(t.menu);
    EXPECT_EQ(items, t.menu->ITEMS());
    // Seven entries from TestMenu plus the duplicate just added; popup headers are counted too.
    ASSERT_EQ(items->size(), 8u);
    EXPECT_EQ((*(*items)[0].array())[0].integer(), 14926);
    EXPECT_EQ((*(*items)[0].array())[1].as<HYPERLABEL>()->NAMESYM(), Symbol("_DATEI"));
}

TEST(MenuHelpers, WinCenter) {
    // A fixed screen size makes the expected positions independent of the machine the test runs
    // on.
    set_screen_size({1024, 768});
    EXPECT_EQ(GETSCREENX(), 1024);
    EXPECT_EQ(GETSCREENY(), 768);
    struct Case {
        DIMENSION owner;  // {0,0}: no owner
        DIMENSION window;
        // Half the difference of the sizes, relative to the owner: (640 - 200) / 2 = 220 and (480
        // - 100) / 2 = 190. Without an owner the screen counts: (1024 - 300) / 2 = 362. Negative
        // results are not clamped to 0.
        POINT expected;
    } cases[] = {
        {{640, 480}, {200, 100}, {220, 190}},
        {{0, 0}, {300, 200}, {362, 284}},
        {{100, 80}, {200, 100}, {-50, -10}}, // larger than its owner
    };
    for (const Case& c : cases) {
        std::shared_ptr<DIALOGWINDOW> owner;
        if (c.owner.width) {
            owner = std::make_shared<DIALOGWINDOW>();
            // The owner is placed off the zero point so that an origin given in screen coordinates
            // would show up as 50 and 60 too much.
            owner->HANDLE()->setGeometry(50, 60, c.owner.width, c.owner.height);
        }
        auto dlg = std::make_shared<DIALOGWINDOW>(owner);
        dlg->SIZE(c.window);
        EXPECT_EQ(WINCENTER(dlg), dlg);
        EXPECT_EQ(dlg->ORIGIN(), c.expected) << c.owner.width;
    }
    // The application object as owner means the screen.
    auto app = std::make_shared<APPLICATION>();
    auto dlg = std::make_shared<DIALOGWINDOW>(app);
    dlg->SIZE({300, 200});
    WINCENTER(*dlg);
    EXPECT_EQ(dlg->ORIGIN(), (POINT{362, 284}));
    EXPECT_EQ(dlg->HANDLE()->frameGeometry().topLeft(), QPoint(362, 284));
    // The screen size is not held by an object of this test, so it is reset here; otherwise later
    // tests would still see 1024 x 768.
    set_screen_size({0, 0});
}

TEST(MenuHelpers, GetShellWalksTheOwners) {
    auto shell = std::make_shared<SHELLWINDOW>();
    auto form = std::make_shared<DIALOGWINDOW>(shell);
    auto picker = std::make_shared<DIALOGWINDOW>(form);
    // The search climbs from picker over form to shell. It begins at the owner, so a shell without
    // an owner finds nothing, just like a lone dialog.
    EXPECT_EQ(GETSHELL(*picker), shell);
    EXPECT_EQ(GETSHELL(*form), shell);
    EXPECT_EQ(GETSHELL(*shell), nullptr); // never the window itself
    auto lone = std::make_shared<DIALOGWINDOW>();
    EXPECT_EQ(GETSHELL(*lone), nullptr);
}
