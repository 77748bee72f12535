// The menu of a child window: the copied frame menu, the window's own
// sections, the status lists, the context menu and frame item states.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>
#include <mutex>

#include "forms/appdatawindow.h"
#include "forms/menustrings.h"
#include "grid/grid_fixture.h"
#include "grid/gridmouse.h"
#include "framework/dd_winmenu.h"
#include "platform/gui/application.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/event.h"
#include "platform/gui/popupmenu.h"
#include "platform/gui/resources.h"
#include "platform/runtime/dispatch.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

const std::string kFixture = KV_FIXTURES "/menus/window.mnu";

ArrayPtr lines(std::initializer_list<const char*> l) {
    auto a = std::make_shared<Array>();
    for (const char* s : l) a->push_back(Usual(s));
    return a;
}

// A frame menu with the popup "Datei" of items 101 to 104, 101 to 103 greyed.
const std::initializer_list<const char*> kFrame = {
    "//", "[FRAMEMENU]", "#0;;1;Datei;DATEI;#", "#101;D;DATEI;Eins;%EINS();#", "#102;D;DATEI;Zwei;%ZWEI();#",
    "#103;D;DATEI;Drei;%DREI();#", "#104;;DATEI;Vier;%VIER();;IDT_OPEN#"};

ArrayPtr with_frame(std::initializer_list<const char*> more) {
    auto a = lines(kFrame);
    for (const char* s : more) a->push_back(Usual(s));
    return a;
}

FrameMenuPtr frame_menu(const ArrayPtr& def, ObjectPtr owner = nullptr) {
    auto m = std::make_shared<DD_FRAMEMENU>();
    m->INIT(owner, Usual(std::make_shared<Array>(*def)));
    return m;
}

WinMenuPtr window_menu(const ArrayPtr& def, const std::string& section, const FrameMenuPtr& frame,
                       ObjectPtr owner = std::make_shared<WINDOW>()) {
    auto m = std::make_shared<DD_WINMENU>();
    m->INIT(owner, Usual(std::make_shared<Array>(*def)), section, frame);
    return m;
}

long winstatus(const DD_WINMENU& m, long id) {
    for (const Usual& p : *m.AWINPSTATUS)
        if ((*p.array())[0].integer() == id) return static_cast<long>((*p.array())[1].integer());
    return -1;
}

std::vector<std::string> bar_captions(const MENU& m) {
    std::vector<std::string> out;
    for (QAction* a : m.menubar()->actions()) out.push_back(a->text().toStdString());
    return out;
}

// A window that records the commands it gets.
class CommandWindow : public WINDOW {
public:
    void MENUCOMMAND(MENUCOMMANDEVENT& e) override { ids.push_back(e.ITEMID()); }
    std::vector<unsigned> ids;
};

// The frame window as the window menus see it: its two bitmap counters by name.
class FrameWindowDouble : public WINDOW {
public:
    const char* class_name() const override { return "FRAMEWINDOWDOUBLE"; }
    long frame_count = 0, window_count = 0;
};

void register_frame_window_double() {
    using D = FrameWindowDouble;
    define_class("FRAMEWINDOWDOUBLE", "FRAMEWINDOW")
        .access<D>("SIFMNUBMPCNT", [](D& d, const Array&) { return Usual(d.frame_count); })
        .assign<D>("SIFMNUBMPCNT", [](D& d, const Array& a) { d.frame_count = static_cast<long>(a[0].integer()); })
        .access<D>("SIWMNUBMPCNT", [](D& d, const Array&) { return Usual(d.window_count); })
        .assign<D>("SIWMNUBMPCNT", [](D& d, const Array& a) { d.window_count = static_cast<long>(a[0].integer()); });
}

} // namespace

TEST(DdWinMenu, StatusListsOverTheCopiedFrameItems) {
    struct Case {
        std::initializer_list<const char*> section;
        long s101, s102, s103, s104;
    } cases[] = {
        // A continuation line beginning with "," adds 103; DISABLE ends the ENABLE list.
        {{"[WINMENU]", "ENABLE=101,102", ",103", "DISABLE=104"}, 1, 1, 1, 0},
        // Without the comma 102 and 103 run together into 102103: both keep their copied state.
        {{"[WINMENU]", "ENABLE=101,102", "103", "DISABLE=104"}, 1, 0, 0, 0},
        // Comment lines are skipped in the ENABLE list only.
        {{"[WINMENU]", "ENABLE=101", "; note", ",102", "DISABLE=104"}, 1, 1, 0, 0},
        // An id the frame menu does not have changes nothing.
        {{"[WINMENU]", "ENABLE=999"}, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const ArrayPtr def = with_frame(c.section);
        auto frame = frame_menu(def);
        auto m = window_menu(def, "", frame);
        EXPECT_EQ(winstatus(*m, 101), c.s101) << (*def)[8].str();
        EXPECT_EQ(winstatus(*m, 102), c.s102) << (*def)[9].str();
        EXPECT_EQ(winstatus(*m, 103), c.s103) << (*def)[9].str();
        EXPECT_EQ(winstatus(*m, 104), c.s104) << (*def)[9].str();
        // The copy taken before the lists, and both menus set alike.
        ASSERT_EQ(m->AFRAMEPSTATUS->size(), 4u);
        EXPECT_EQ((*(*m->AFRAMEPSTATUS)[0].array())[1].integer(), 0);
        EXPECT_EQ(m->ISENABLED(101), c.s101 == 1);
        EXPECT_EQ(frame->ISENABLED(101), c.s101 == 1);
        EXPECT_EQ(m->action(104)->isEnabled(), c.s104 == 1);
    }
}

TEST(DdWinMenu, KvtoolDumpOfTheWindowMenu) {
    const kvtest::RunResult r = kvtest::run(std::string(KV_KVTOOL) + " menu dump '" + kFixture + "' --window ''");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string expected =
        "popupkey 0\n"
        "autoupdate 0\n"
        "bmpid 0\n"
        "accid 0\n"
        "amenuid 104 VIER -\n"
        "amenuid 101 EINS -\n"
        "amenuid 102 ZWEI -\n"
        "amenuid 103 DREI -\n"
        "amenuid 201 NEU -\n"
        "bar \"&Datei\"\n"
        "bar \"&Fenster\"\n"
        "popup \"&Datei\"\n"
        "item 101 \"&Eins\"\n"
        "item 102 \"&Zwei\"\n"
        "sep\n"
        "item 103 \"&Drei\"\n"
        "sub \"&Mehr\"\n"
        "popup \"&Mehr\"\n"
        "item 104 \"&Vier\" disabled\n"
        "popup \"&Fenster\"\n"
        "item 201 \"&Neu\"\n"
        "aitemdisable\n"
        "winstatus 104 0\n"
        "winstatus 101 1\n"
        "winstatus 102 1\n"
        "winstatus 103 1\n";
    EXPECT_EQ(r.out, expected);
    // The context-menu section: its parent "KONTEXT" becomes the top level.
    const kvtest::RunResult p = kvtest::run(std::string(KV_KVTOOL) + " menu dump '" + kFixture + "' --window popupmenu");
    ASSERT_EQ(p.exit_code, 0) << p.out;
    EXPECT_NE(p.out.find("amenuid 301 KOPIEREN -\namenuid 302 EINFUEGEN -\nbar \"&Datei\"\npopup"), std::string::npos)
        << p.out;
    EXPECT_NE(p.out.find("popup 1 301 \"&Kopieren\" 1\npopup 1 0 \"\" 2\npopup 1 302 \"&Einfuegen\" 0\n"),
              std::string::npos)
        << p.out;
}

TEST(DdWinMenu, DialogOwnerBuildsNothingAndArraysGetTheirComment) {
    auto frame = frame_menu(lines(kFrame));
    auto dialog = std::make_shared<DIALOGWINDOW>();
    auto m = window_menu(lines(kFrame), "", frame, dialog);
    EXPECT_EQ(m->OWNER(), nullptr);
    EXPECT_TRUE(m->menubar()->actions().isEmpty());
    EXPECT_TRUE(m->AWINPSTATUS->empty());
    // No owner at all: the same.
    EXPECT_TRUE(window_menu(lines(kFrame), "", frame, nullptr)->AMENUID->empty());

    auto def = lines({"Name", "[FRAMEMENU]", "#0;;1;Datei;DATEI;#", "#101;;DATEI;Eins;%EINS();#"});
    auto owner = std::make_shared<WINDOW>();
    DD_WINMENU w;
    w.INIT(owner, Usual(def), "", frame);
    EXPECT_EQ((*def)[0].str(), "// Name");
    EXPECT_EQ(w.OWNER(), owner);
    EXPECT_EQ(bar_captions(w), std::vector<std::string>{"&Datei"});
}

TEST(DdWinMenu, NamedSections) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> section;
        std::vector<std::string> bar;
        std::size_t popup_entries;
    } cases[] = {
        // Found whatever the header's case; without FRAMEMENU only its own popups.
        {"edit", {"[Edit]", "#0;;1;Bearbeiten;BEARB;#", "#301;;BEARB;Kopieren;%KOPIEREN();#"}, {"&Bearbeiten"}, 0},
        {"edit", {"[Edit]", "FRAMEMENU = 1", "#0;;1;Bearbeiten;BEARB;#", "#301;;BEARB;Kopieren;%KOPIEREN();#"},
         {"&Datei", "&Bearbeiten"}, 0},
        // A context menu: nothing reaches the bar.
        {"edit", {"[Edit]", "  popupmenu = 1", "#301;;BEARB;Kopieren;%KOPIEREN();#"}, {}, 1},
        {"edit", {"[Edit]", "FRAMEMENU=1", "POPUPMENU= 1", "#301;;BEARB;Kopieren;%KOPIEREN();#"}, {"&Datei"}, 1},
        // A setting after the first item line is not a setting of the section.
        {"edit", {"[Edit]", "#0;;1;Bearbeiten;BEARB;#", "FRAMEMENU = 1"}, {"&Bearbeiten"}, 0},
        // "[WINMENU..." names are found only as written in upper case; the frame menu is copied.
        {"winmenu2", {"[WinMenu2]", "#0;;1;Zwei;ZWEI;#", "#301;;ZWEI;Kopieren;%KOPIEREN();#"}, {"&Datei"}, 0},
        {"winmenu2", {"[WINMENU2]", "#0;;1;Zwei;ZWEI;#", "#301;;ZWEI;Kopieren;%KOPIEREN();#"}, {"&Datei", "&Zwei"}, 0},
        // No name: "[WINMENU]" first, else "[POPUPMENU]".
        {"", {"[POPUPMENU]", "#301;;KONTEXT;Kopieren;%KOPIEREN();#", "[WINMENU]", "#0;;1;Fenster;F;#"},
         {"&Datei", "&Fenster"}, 0},
        {"", {"[POPUPMENU]", "#301;;KONTEXT;Kopieren;%KOPIEREN();#"}, {"&Datei"}, 1},
    };
    for (const Case& c : cases) {
        const ArrayPtr def = with_frame(c.section);
        auto frame = frame_menu(def);
        auto m = window_menu(def, c.name, frame);
        const std::string label = std::string(c.name) + " " + (*def)[8].str();
        EXPECT_EQ(bar_captions(*m), c.bar) << label;
        EXPECT_EQ(m->APOPUP->size(), c.popup_entries) << label;
    }
}

TEST(DdWinMenu, ContextMenuOfAPopupSection) {
    const ArrayPtr def = with_frame({"[POPUPMENU]", "POPUPKEY = KEYF10", "#301;;KONTEXT;Kopieren;%KOPIEREN();Kopiert#",
                                     "#0;N;KONTEXT;;;#", "#302;D;KONTEXT;Einfuegen;EINFUEGEN(1);#"});
    auto frame = frame_menu(def);
    auto owner = std::make_shared<CommandWindow>();
    auto m = window_menu(def, "", frame, owner);
    EXPECT_EQ(m->SIPOPUPKEY, 121);
    // The ten-element entries, the parent "KONTEXT" turned into the top level.
    ASSERT_EQ(m->APOPUP->size(), 3u);
    const Array& first = *(*m->APOPUP)[0].array();
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first[0].symbol(), Symbol("1"));
    EXPECT_EQ((*first[1].array())[0].symbol(), Symbol("KOPIEREN"));
    EXPECT_EQ(first[4].integer(), 301);
    EXPECT_EQ(first[5].str(), "&Kopieren");
    // The dispatcher finds both commands after the copied frame commands.
    ASSERT_EQ(m->AMENUID->size(), 6u);
    EXPECT_EQ((*(*m->AMENUID)[4].array())[0].integer(), 301);
    EXPECT_EQ((*(*m->AMENUID)[5].array())[0].integer(), 302);

    MenuPtr ctx = m->context_menu();
    ASSERT_TRUE(ctx);
    const QList<QAction*> acts = ctx->popup_menu()->actions();
    ASSERT_EQ(acts.size(), 3);
    EXPECT_EQ(acts[0]->text(), "&Kopieren");
    EXPECT_TRUE(acts[1]->isSeparator());
    EXPECT_FALSE(acts[2]->isEnabled());
    EXPECT_EQ(ctx->NAMEOF(301), Symbol("KOPIEREN"));
    // Choosing an item sends its command to the window.
    set_popup_hook([](MENU&, QMenu*, QPoint) { return 301u; });
    track_popup_menu(*ctx, ctx->popup_menu(), QPoint(5, 5), TPM_RIGHTBUTTON, *owner);
    set_popup_hook(nullptr);
    EXPECT_EQ(owner->ids, std::vector<unsigned>{301});
}

// A form whose menu is a window menu: a command chosen in its context menu
// runs the action the section names, found in the menu's AMENUID.
class ContextForm : public APPDATAWINDOW {
public:
    const char* class_name() const override { return "WINMENUCONTEXTFORM"; }
    std::vector<std::string> calls;
};

TEST(DdWinMenu, ContextCommandRunsItsActionOnTheForm) {
    register_form_classes();
    gui::ensure_event_hub();
    static std::once_flag once;
    std::call_once(once, [] {
        define_class("WINMENUCONTEXTFORM", "APPDATAWINDOW")
            .method<ContextForm>("KOPIEREN", [](ContextForm& f, const Array&) { f.calls.push_back("KOPIEREN"); })
            .method<ContextForm>("EINS", [](ContextForm& f, const Array&) { f.calls.push_back("EINS"); });
    });
    const ArrayPtr def = with_frame({"[POPUPMENU]", "#301;;KONTEXT;Kopieren;%KOPIEREN();#",
                                     "#302;;KONTEXT;Einfuegen;%EINFUEGEN();#"});
    auto form = std::make_shared<ContextForm>();
    auto m = window_menu(def, "", frame_menu(def), form);
    form->MENU(m);
    MenuPtr ctx = m->context_menu();
    ASSERT_TRUE(ctx);
    auto choose = [&](unsigned id) {
        set_popup_hook([id](MENU&, QMenu*, QPoint) { return id; });
        track_popup_menu(*ctx, ctx->popup_menu(), QPoint(5, 5), TPM_RIGHTBUTTON, *form);
        set_popup_hook(nullptr);
    };
    choose(301);
    EXPECT_EQ(form->calls, std::vector<std::string>{"KOPIEREN"});
    // An action the form does not have does nothing.
    choose(302);
    EXPECT_EQ(form->calls, std::vector<std::string>{"KOPIEREN"});
    // A copied frame command keeps the frame menu's owner as its target, not the form.
    MENUCOMMANDEVENT e(EVENT(WM_COMMAND, 101, 0, form.get()));
    form->MENUCOMMAND(e);
    EXPECT_EQ(form->calls, std::vector<std::string>{"KOPIEREN"});
    form->DESTROY();
}

TEST(DdWinMenu, ContextMenuWithItsOwnPopupsAndMethodCalls) {
    const ArrayPtr def = with_frame({"[POPUPMENU]", "#0;;1;Mehr;MEHR;#", "#401;;1;Direkt;Liste(1):Zeigen;#",
                                     "#402;;MEHR;Innen;%INNEN();#", "#403;;NIRGENDS;Weg;%WEG();#"});
    auto m = window_menu(def, "", frame_menu(def));
    ASSERT_EQ(m->APOPUP->size(), 4u);
    // A ":" after the "(" still makes a method call.
    const Array& direct = *(*(*m->APOPUP)[1].array())[1].array();
    EXPECT_EQ(direct[3].symbol(), Symbol("ZEIGEN"));
    // An unknown parent still gives an entry, without a containing menu.
    const Array& lost = *(*m->APOPUP)[3].array();
    EXPECT_EQ(lost[0].symbol(), Symbol("NIRGENDS"));
    EXPECT_EQ(lost[3].str(), "");
    MenuPtr ctx = m->context_menu();
    ASSERT_TRUE(ctx);
    const QList<QAction*> acts = ctx->popup_menu()->actions();
    ASSERT_EQ(acts.size(), 2);
    ASSERT_TRUE(acts[0]->menu());
    EXPECT_EQ(acts[0]->menu()->actions().size(), 1);
    EXPECT_EQ(ctx->id_of_action(acts[1]), 401u);
}

TEST(DdWinMenu, FrameItemStatesThroughTheWindowMenu) {
    const ArrayPtr def = with_frame({"[WINMENU]", "#0;;1;Fenster;FENSTER;#", "#201;;FENSTER;Neu;%NEU();#"});
    auto frame = frame_menu(def);
    auto m = window_menu(def, "", frame);
    ASSERT_TRUE(frame->TOOLBAR());
    m->DISABLEFRAMEMENUITEM(Usual(104));
    ArrayPtr list = m->DISABLEFRAMEMENUITEM(Usual(104));
    ASSERT_EQ(list, frame->AITEMDISABLE);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_FALSE(m->action(104)->isEnabled());
    EXPECT_FALSE(frame->TOOLBAR()->ISENABLED(104));
    m->ENABLEFRAMEMENUITEM(Usual(Array{Usual(104)}));
    EXPECT_TRUE(list->empty());
    EXPECT_TRUE(m->action(104)->isEnabled());
    EXPECT_TRUE(frame->TOOLBAR()->ISENABLED(104));
    // A single id also leaves the window menu's own list.
    m->DISABLEMENUITEM(Usual(201));
    m->DISABLEFRAMEMENUITEM(Usual(201));
    m->ENABLEFRAMEMENUITEM(Usual(201));
    EXPECT_TRUE(m->AITEMDISABLE->empty());
    EXPECT_TRUE(frame->AITEMDISABLE->empty());
    // A window menu built later takes the frame-wide list on refresh.
    frame->AITEMDISABLE->push_back(Usual(104));
    auto later = window_menu(def, "", frame);
    EXPECT_TRUE(later->action(104)->isEnabled());
    later->REFRESHFRAMEMENUITEMS();
    EXPECT_FALSE(later->action(104)->isEnabled());
    // NIL: every id the frame menu registered.
    later->DISABLEFRAMEMENUITEM();
    EXPECT_EQ(frame->AITEMDISABLE->size(), frame->AREGISTER->size());
}

TEST(DdWinMenu, CustomButtonsCountOnTheFrameWindow) {
    add_resource_folder(KV_FIXTURES "/resources");
    register_frame_window_double();
    auto fw = std::make_shared<FrameWindowDouble>();
    const ArrayPtr def = with_frame({"[WINMENU]", "TOOLBARBMP=7001", "#0;;1;Fenster;FENSTER;#",
                                     "#201;;FENSTER;Eins;%EINS();;1#", "#202;;FENSTER;Zwei;%ZWEI();;2#",
                                     "#203;;FENSTER;Drei;%DREI();;+3#", "#204;;FENSTER;Offen;%OFFEN();;IDT_OPEN#"});
    auto frame = frame_menu(def, fw);
    fw->frame_count = 2;
    fw->window_count = 5;
    auto m = window_menu(def, "", frame);
    EXPECT_EQ(m->OWNBMPCOUNT(), 3);
    EXPECT_EQ(fw->window_count, 8);
    ASSERT_TRUE(m->TOOLBAR());
    EXPECT_EQ(m->TOOLBAR()->button_number(201), 132 + 2 + 5 + 1);
    EXPECT_EQ(m->TOOLBAR()->button_number(203), 132 + 2 + 5 + 3);
    // Without a frame window the frame menu keeps the count.
    auto plain = frame_menu(def);
    window_menu(def, "", plain);
    EXPECT_EQ(plain->CUSTOMERBMPCOUNT(), 3);
}

TEST(DdWinMenu, CreatedByClassNameWithItsListsByName) {
    register_winmenu_class();
    auto frame = frame_menu(lines(kFrame));
    ObjectPtr m = create_instance("DD_WINMENU", Array{Usual(ObjectPtr(std::make_shared<WINDOW>())), Usual(kFixture),
                                                      Usual("popupmenu"), Usual(ObjectPtr(frame))});
    ASSERT_TRUE(m);
    EXPECT_TRUE(is_instance_of(*m, "DD_FRAMEMENU"));
    EXPECT_EQ(ivar_get(*m, "APOPUP").array()->size(), 3u);
    EXPECT_EQ(ivar_get(*m, "SIPOPUPKEY").integer(), 0);
    EXPECT_EQ(ivar_get(*m, "AWINPSTATUS").array()->size(), 4u);
    ivar_put(*m, "OWNBMPCOUNT", Usual(0));
    EXPECT_EQ(ivar_get(*m, "OWNBMPCOUNT").integer(), 0);
    send(*m, "DISABLEFRAMEMENUITEM", {Usual(101)});
    EXPECT_EQ(frame->AITEMDISABLE->size(), 1u);
}


// A right click in a grid of a form shows the form's window-menu context
// section, and the chosen command runs the section's action on the form.
class GridContextForm : public APPDATAWINDOW {
public:
    const char* class_name() const override { return "WINMENUGRIDFORM"; }
    std::vector<std::string> calls;
};

class DdWinMenuGrid : public kvtest::GridTest {};

TEST_F(DdWinMenuGrid, ARightClickInAGridShowsTheContextSection) {
    gui::ensure_event_hub();
    static std::once_flag once;
    std::call_once(once, [] {
        define_class("WINMENUGRIDFORM", "APPDATAWINDOW")
            .method<GridContextForm>("KOPIEREN", [](GridContextForm& f, const Array&) { f.calls.push_back("KOPIEREN"); });
    });
    form->DESTROY();
    auto owner = std::make_shared<GridContextForm>();
    form = owner;
    form->SIZE(DIMENSION{500, 400});
    const ArrayPtr def = with_frame({"[POPUPMENU]", "#301;;KONTEXT;Kopieren;%KOPIEREN();#", "#0;N;KONTEXT;;;#",
                                     "#302;D;KONTEXT;Einfuegen;%EINFUEGEN();#"});
    form->MENU(window_menu(def, "", frame_menu(def), form));

    auto server = table("KONTEXT.DBF", Array{Usual(Array{Usual("A"), Usual("C"), Usual(4L), Usual(0L)})},
                        {Array{Usual("eins")}, Array{Usual("zwei")}});
    auto g = make();
    g->USE(Usual(ObjectPtr(server)), Usual(false));
    g->BUILDCOLUMNS();
    show_focused(*form, *g);

    std::vector<std::string> shown;
    set_popup_hook([&](MENU&, QMenu* m, QPoint) -> unsigned {
        for (QAction* a : m->actions())
            shown.push_back(a->isSeparator() ? std::string("-") : a->text().toStdString() + (a->isEnabled() ? "" : " (grau)"));
        return 301;
    });
    POINT at;
    ASSERT_TRUE(grid_cell_point(*g, 1, 1, at));
    grid_mouse(*g, GridMouse::RightClick, at);
    settle(*g);
    set_popup_hook(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"&Kopieren", "-", "&Einfuegen (grau)"}));
    EXPECT_EQ(owner->calls, std::vector<std::string>{"KOPIEREN"});
    server->CLOSE();
}
