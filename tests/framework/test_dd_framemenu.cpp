// The frame menu from a text definition: parser, lists, toolbar, item state,
// the [TOOLBAR] section and the definition file reader.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <cstdlib>
#include <gtest/gtest.h>

#include "forms/menustrings.h"
#include "framework/dd_framemenu.h"
#include "platform/gui/resources.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/functions.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// Checks how DD_FRAMEMENU turns a text definition, read from a file or given as an array of lines,
// into a menu bar, a toolbar, an accelerator table and its lists. The tests build a menu from the
// fixture file or from a few lines and then look at the Qt actions, buttons and lists that come
// out; some go through kvtool or the class name instead. The error handler and the tooltip switch
// belong to the whole process, so the tests that change them put them back.
const std::string kFixture = KV_FIXTURES "/menus/frame.mnu";

FrameMenuPtr frame_menu(const Usual& definition) {
    auto m = std::make_shared<DD_FRAMEMENU>();
    m->INIT(nullptr, definition);
    return m;
}

// The parser turns the first element into a comment, so a definition passed this way starts with a
// line that may be lost, such as "//".
Usual lines(std::initializer_list<const char*> l) {
    Array a;
    for (const char* s : l) a.push_back(Usual(s));
    return Usual(std::move(a));
}

// The boxes of one test go to a log file.
struct BoxLog {
    kvtest::TempDir dir;
    // Members are initialised in the order they are declared; dir has to come first because this
    // path is built from it.
    std::string file = (dir / "boxes.log").string();
    BoxLog() { setenv("KORVAN_BOXLOG", file.c_str(), 1); }
    ~BoxLog() { unsetenv("KORVAN_BOXLOG"); }
    // The log may not exist when no box was shown, and that reads as empty text.
    std::string text() const { return std::filesystem::exists(file) ? kvtest::read_file(file) : std::string(); }
};

} // namespace

TEST(DdFrameMenu, KvtoolDumpOfTheFixture) {
    const kvtest::RunResult r = kvtest::run(std::string(KV_KVTOOL) + " menu dump '" + kFixture + "'");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // The tool prints UTF-8. Some literals are split after an escape because a hex escape takes in
    // every hex digit that follows, such as the f of "ffnen". Item 102 is marked disabled while
    // the aitemdisable line stays empty: that list holds only what was disabled by call.
    const std::string expected =
        "popupkey 121\n"
        "autoupdate 0\n"
        "bmpid 0\n"
        "accid 0\n"
        "amenuid 104 \xC2\xA7OSHELL CSV\n"
        "amenuid 101 OEFFNEN -\n"
        "amenuid 102 $DLGX INIT\n"
        "amenuid 103 \xC2\xA7" "DRUCKEN block\n"
        "amenuid 9030 %ENDE -\n"
        "abmp 0 101 2 \"\xC3\x96" "ffnen\" .F. .F.\n"
        "abmp 5 102 4 \"Speichern\" .F. .F.\n"
        "abmp 6 103 5 \"Drucken\" .F. .F.\n"
        "abmp 7 9030 12 \"Ende\" .F. .T.\n"
        "abmp 8 104 31 \"CSV\" .T. .F.\n"
        "bar \"&Datei\"\n"
        "bar \"&Bearbeiten\"\n"
        "popup \"&Datei\"\n"
        "item 101 \"&\xC3\x96" "ffnen\"\n"
        "item 102 \"&Speichern\" disabled\n"
        "sep\n"
        "item 103 \"&Drucken\"\n"
        "item 9030 \"&Ende\"\n"
        "sub \"&Export\"\n"
        "popup \"&Export\"\n"
        "item 104 \"&CSV\"\n"
        "popup \"&Bearbeiten\"\n"
        "aitemdisable\n";
    EXPECT_EQ(r.out, expected);
}

TEST(DdFrameMenu, DefinitionDisabledItemsAndTheDisabledList) {
    auto m = frame_menu(Usual(kFixture));
    ASSERT_TRUE(m->TOOLBAR());
    // Greyed by the definition in the menu only: the button stays usable, the list empty.
    EXPECT_FALSE(m->action(102)->isEnabled());
    EXPECT_TRUE(m->TOOLBAR()->ISENABLED(102));
    EXPECT_TRUE(m->GETDISABLEITEMS()->empty());
    m->DISABLEMENUITEM(Usual(102));
    // A second call adds no second entry and is not counted, so the single enable below undoes
    // both.
    m->DISABLEMENUITEM(Usual(102));
    ASSERT_EQ(m->GETDISABLEITEMS()->size(), 1u);
    EXPECT_EQ((*m->GETDISABLEITEMS())[0].integer(), 102);
    EXPECT_FALSE(m->TOOLBAR()->ISENABLED(102));
    m->ENABLEMENUITEM(Usual(102));
    EXPECT_TRUE(m->action(102)->isEnabled());
    EXPECT_TRUE(m->TOOLBAR()->ISENABLED(102));
    EXPECT_TRUE(m->GETDISABLEITEMS()->empty());
    // No argument: every registered item and both top-level popups.
    m->DISABLEMENUITEM();
    for (unsigned id : {101u, 102u, 103u, 9030u, 104u}) EXPECT_FALSE(m->action(id)->isEnabled()) << id;
    for (QAction* header : m->menubar()->actions()) EXPECT_FALSE(header->isEnabled());
    m->ENABLEMENUITEM();
    EXPECT_TRUE(m->GETDISABLEITEMS()->empty());
    for (QAction* header : m->menubar()->actions()) EXPECT_TRUE(header->isEnabled());
    // An argument that is neither a number nor an array changes nothing.
    m->DISABLEMENUITEM(Usual("101"));
    EXPECT_TRUE(m->action(101)->isEnabled());
}

TEST(DdFrameMenu, ToolbarButtonsInPositionOrder) {
    auto m = frame_menu(Usual(kFixture));
    QToolBar* tb = m->TOOLBAR()->toolbar();
    // Open, Save, Print, End, separator, Copy: the separator before the copy button.
    QList<QAction*> acts = tb->actions();
    // The fixture's five buttons and one separator.
    ASSERT_EQ(acts.size(), 6);
    EXPECT_TRUE(acts[4]->isSeparator());
    // The button shows the menu text without its ampersand.
    EXPECT_EQ(m->TOOLBAR()->button_text(101), "Öffnen"_cp);
    EXPECT_EQ(m->TOOLBAR()->BUTTONSIZE(), (DIMENSION{16, 16}));
}

TEST(DdFrameMenu, ToolbarSection) {
    struct Case {
        const char* line;
        DIMENSION size;
        bool drag;
    };
    // A size part that is missing or 0 becomes 16: "24," gives 24 by 16 and "0,20" gives 16 by 20.
    // A size of 0 by 0 marks a case that does not check the size. Of the drag values tried here,
    // .T. and 1 switch it on, "yes" does not.
    const Case cases[] = {{"BUTTONSIZE=24,", {24, 16}, false},
                          {"BUTTONSIZE = 0,20", {16, 20}, false},
                          {"ENABLEDRAG=.T.", {0, 0}, true},
                          {"enabledrag = 1", {0, 0}, true},
                          {"ENABLEDRAG=yes", {0, 0}, false}};
    for (const Case& c : cases) {
        auto m = frame_menu(lines({"// name", "[toolbar]", c.line, "LOCATION = TB_LEFT", "BUTTONSTYLE=TB_TEXTANDICONS",
                                   "BORDERSTYLE=nonsense", "[framemenu]", "#1;;1;Datei;DATEI;#"}));
        EXPECT_EQ(m->TB_ENABLEDRAG, c.drag) << c.line;
        if (c.size.width) {
            ASSERT_TRUE(m->TB_BUTTONSIZE) << c.line;
            EXPECT_EQ(*m->TB_BUTTONSIZE, c.size) << c.line;
        }
        EXPECT_EQ(m->TB_LOCATION, 2u);
        EXPECT_EQ(m->TB_BUTTONSTYLE, 2u);  // a value that begins with a name counts as it
        EXPECT_EQ(m->TB_BORDERSTYLE, 1u);  // unknown: unchanged
        // The lower-case "[framemenu]" is not the frame-menu header.
        EXPECT_TRUE(m->menubar()->actions().isEmpty());
    }
}

TEST(DdFrameMenu, ArrayDefinitionFirstElementBecomesAComment) {
    Usual def = lines({"[FRAMEMENU]", "#1;;1;Datei;DATEI;#"});
    auto m = frame_menu(def);
    // The parser writes into the caller's own array. With its header gone, the Datei line belongs
    // to no section and makes no menu.
    EXPECT_EQ((*def.array())[0].str(), "// [FRAMEMENU]");
    EXPECT_TRUE(m->menubar()->actions().isEmpty());
    auto one = frame_menu(lines({"[FRAMEMENU]"}));
    // The list exists even when the definition has nothing in it.
    EXPECT_TRUE(one->AMNU->empty());
}

TEST(DdFrameMenu, MissingDefinitionFileGivesTheBoxAndAnEmptyMenu) {
    BoxLog log;
    auto m = frame_menu(Usual("/no/such/dir/MENU.MNU"));
    // The log writes the line break inside the text as backslash sequences, which keeps one box on
    // one line.
    EXPECT_EQ(log.text(), "\tDatei Oeffnungsfehler\\r\\nFile: /no/such/dir/MENU.MNU\t16\n");
    EXPECT_TRUE(m->menubar()->actions().isEmpty());
    EXPECT_FALSE(m->TOOLBAR());
}

TEST(DdFrameMenu, DefinitionLinesAreCutAt256Characters) {
    kvtest::TempDir dir;
    // The 44 characters past 256 are dropped and do not become a line of their own. Lines may end
    // with or without a carriage return, and the last needs no line break at all.
    kvtest::write_file(dir / "long.mnu", std::string(300, 'x') + "\r\nzwei\nletzte");
    const auto l = READDEFINITIONLINES((dir / "long.mnu").string());
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], std::string(256, 'x'));
    EXPECT_EQ(l[1], "zwei");
    EXPECT_EQ(l[2], "letzte");
}

TEST(DdFrameMenu, CustomButtonsFromTheStripAndTheAcceleratorTable) {
    add_resource_folder(KV_FIXTURES "/resources");
    // The switch is on only while the menu is built; the tooltip is still there afterwards, so it
    // is fixed at that time.
    ENABLEAPPBALLOONS(Usual(true));
    auto m = frame_menu(lines({"//", "[RESOURCE]", "TOOLBARBMP=7001", "ACCELERATOR = 7001", "[FRAMEMENU]",
                               "#1;;1;Datei;DATEI;#", "#9001;;DATEI;&Laden;%LADEN();;2#", "#9002;;DATEI;Neu;%NEU();;IDT_NEW#",
                               "#9003;;DATEI;Weg;%WEG();;+3#"}));
    ENABLEAPPBALLOONS(Usual(false));
    EXPECT_EQ(m->WBMPID, 7001u);
    // Two custom buttons numbered from 133 on; the count is kept for the window menus.
    EXPECT_EQ(m->CUSTOMERBMPCOUNT(), 2);
    // The items with pictures 2 and +3 take theirs from the strip; IDT_NEW names a standard button
    // and is not counted.
    EXPECT_EQ(m->OWNBMPCOUNT(), 2);
    const QImage laden = m->TOOLBAR()->button_icon(9001).pixmap(16, 16).toImage();
    // The pixel is taken from the middle of the 16 by 16 picture.
    EXPECT_EQ(QColor(laden.pixel(8, 8)), QColor(0x20, 0xa0, 0x20));  // picture 2: green
    EXPECT_EQ(m->TOOLBAR()->button_text(9002), "Neu");
    EXPECT_EQ(m->TOOLBAR()->tooltip(9001), "Laden");
    ASSERT_TRUE(m->ACCELERATOR());
    EXPECT_EQ(m->ACCELERATOR()->lookup(Qt::Key_O, Qt::ControlModifier), 9001u);
}

TEST(DdFrameMenu, CallActionsRunOnlyRegisteredFunctions) {
    int errors = 0;
    const ErrorHandler before = error_handler();
    set_error_handler([&](const ErrorPtr&) {
        ++errors;
        return Usual(false);
    });
    Array seen;
    register_function("MENUTESTCALL", [&](const Array& a) {
        seen = a;
        return Usual(true);
    });
    auto m = frame_menu(lines({"//", "[FRAMEMENU]", "#1;;1;Datei;DATEI;#", "#201;;DATEI;Eins;MenuTestCall(7, 'x');#",
                               "#202;;DATEI;Zwei;NOSUCHFUNC(1);#", "#203;;DATEI;Drei", "more text without a hash",
                               ";#"}));
    // The popup line with number 1 is not in this list. The third item starts without a closing
    // hash, so the lines after it are joined to it until one ends with a hash.
    ASSERT_EQ(m->AMENUID->size(), 3u);
    // An entry is a pair whose second part is an array, and that array holds the action in its
    // second place.
    const Array& first = *(*(*m->AMENUID)[0].array())[1].array();
    ASSERT_TRUE(first[1].is_block());
    // The function gets the arguments written in the definition first, then the three passed to
    // the block: 2 + 3 = 5, so the item number comes last. It was found although the definition
    // spells it in mixed case.
    first[1].eval({Usual("owner"), Usual(m->AMENUID), Usual(201)});
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].integer(), 7);
    EXPECT_EQ(seen[1].str(), "x");
    EXPECT_EQ(seen[4].integer(), 201);
    // An unknown function: the item exists and does nothing.
    const Array& second = *(*(*m->AMENUID)[1].array())[1].array();
    EXPECT_TRUE(second[1].eval({}).is_nil());
    EXPECT_NE(m->action(202), nullptr);
    // The item continued on a later line.
    EXPECT_EQ(m->item_text(203), "&Drei");
    // The handler installed before the parse still gets the errors.
    raise_error(std::make_shared<Error>());
    // The one error is the one just raised, so calling the unknown function above raised none.
    EXPECT_EQ(errors, 1);
    set_error_handler(before);
}

TEST(DdFrameMenu, NamesAndPopupKey) {
    // The codes are those of the Windows virtual keys, 121 for F10 and 9 for Tab, and the names
    // are found in any case.
    EXPECT_EQ(KEYCODEOFNAME("KEYF10"), 121);
    EXPECT_EQ(KEYCODEOFNAME("keytab"), 9);
    EXPECT_EQ(KEYCODEOFNAME("KEYNONE"), 0);
    EXPECT_EQ(COMMANDIDOFNAME("ID_APPEXIT"), 9030);
    EXPECT_EQ(TOOLBARBUTTONOFNAME("IDT_VFORM"), 132);
    EXPECT_EQ(TOOLBARBUTTONOFNAME("IDT_SEPARATOR"), 0);
    auto m = frame_menu(lines({"//", "[FRAMEMENU]", "POPUPKEY = 93", "SETAUTOUPDATE=2", "MENUBARBREAK = 1"}));
    // A plain number is taken as the key code itself, without a name.
    EXPECT_EQ(m->SIPOPUPKEY, 93);
    EXPECT_EQ(m->AUTOUPDATE(), 2u);
}

TEST(DdFrameMenu, CreatedByClassNameWithItsListsByName) {
    register_framemenu_class();
    ObjectPtr m = create_instance("DD_FRAMEMENU", Array{Usual(), Usual(kFixture)});
    ASSERT_TRUE(m);
    // The same five items that the dump of the fixture lists.
    EXPECT_EQ(ivar_get(*m, "AMENUID").array()->size(), 5u);
    EXPECT_EQ(ivar_get(*m, "SIPOPUPKEY").integer(), 121);
    send(*m, "DISABLEMENUITEM", {Usual(103)});
    EXPECT_EQ(send(*m, "GETDISABLEITEMS").array()->size(), 1u);
}
