// Child views of a parent form, the modal mode over the other windows, the
// frame menu's items, menu actions and control and menu groups.
#include <gtest/gtest.h>

#include <set>

#include "forms/appdatawindow.h"
#include "forms/appdialogwindow.h"
#include "forms/menuactions.h"
#include "platform/gui/application.h"
#include "platform/gui/menu.h"
#include "platform/gui/shellwindow.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

using namespace kv;

namespace {

// A grid as the views see it: its window-scrolling setting and what it is sent.
class ViewGrid : public FIXEDTEXT {
public:
    // The first grid built registers the class, so CONTROL must be defined by then; SetUp does
    // that through register_form_classes.
    explicit ViewGrid(WINDOW* owner) : FIXEDTEXT(owner, 900, POINT{10, 10}, DIMENSION{100, 60}, "", SS_LEFT, make_hyperlabel("GRID")) {
        static const bool once = [] {
            define_class("VIEWGRID", "CONTROL")
                .access<ViewGrid>("LSCROLLWINDOW", [](ViewGrid& g, const Array&) { return Usual(g.scroll); })
                .assign<ViewGrid>("LSCROLLWINDOW", [](ViewGrid& g, const Array& a) { g.scroll = a[0].logic(); })
                .assign<ViewGrid>("__LHEADDRAW", [](ViewGrid& g, const Array&) { g.calls.push_back("__LHEADDRAW"); })
                .method<ViewGrid>("REFRESHALL", [](ViewGrid& g, const Array&) { g.calls.push_back("REFRESHALL"); })
                .method<ViewGrid>("GRIDONLY", [](ViewGrid& g, const Array& a) {
                    // Logs the number of arguments, so that a test can see what the caller added
                    // to the configured ones.
                    g.calls.push_back("GRIDONLY " + std::to_string(a.size()));
                    return Usual();
                });
            return true;
        }();
        (void)once;
    }
    const char* class_name() const override { return "VIEWGRID"; }
    // Passes for the grid class by name only: the real grid's members do not fit it.
    bool is_instance_of(std::string_view cls) const override {
        return UPPER(cls) == "BASETBROWSE" || FIXEDTEXT::is_instance_of(cls);
    }
    // Starts as TRUE, so a test can watch the parent form switch it off while a child view is open
    // and on again afterwards.
    bool scroll = true;
    std::vector<std::string> calls;
};

// Counts the child forms built. An unchanged count shows that an open view was handed out again
// instead of a new one.
int g_created = 0;

// Child view classes: CHILDA with a grid, CHILDB without.
class ChildForm : public APPDATAWINDOW {
public:
    // The grid is registered inside the constructor, so the form already has it when the parent
    // receives the new view.
    ChildForm(ObjectPtr owner, bool with_grid, const char* cls) : APPDATAWINDOW(owner), cls_(cls) {
        ++g_created;
        if (with_grid) {
            grid = std::make_shared<ViewGrid>(this);
            REGISTERTBROWSE(grid);
        }
    }
    const char* class_name() const override { return cls_; }
    std::shared_ptr<ViewGrid> grid;
    const char* cls_;
};

std::vector<std::string> g_log;

// A text-defined menu as the frame window keeps it. It passes for the
// framework's menu classes by name only, under class names of its own, so
// that the real classes keep their members for other tests.
class FakeFrameMenu : public MENU {
public:
    FakeFrameMenu() {
        // VIEWWINMENU is derived from VIEWFRAMEMENU, so both names answer to the same members.
        static const bool once = [] {
            define_class("VIEWFRAMEMENU", "MENU")
                .access<FakeFrameMenu>("AMENUID", [](FakeFrameMenu& m, const Array&) { return Usual(m.items); })
                .access<FakeFrameMenu>("AITEMDISABLE", [](FakeFrameMenu& m, const Array&) { return Usual(m.disabled); })
                .assign<FakeFrameMenu>("AITEMDISABLE", [](FakeFrameMenu& m, const Array& a) { m.disabled = a[0].array(); })
                .access<FakeFrameMenu>("TOOLBAR", [](FakeFrameMenu& m, const Array&) { return Usual(); })
                .access<FakeFrameMenu>("OFRAMEMENU", [](FakeFrameMenu& m, const Array&) { return Usual(m.frame); })
                .method<FakeFrameMenu>("ENABLEITEM", [](FakeFrameMenu& m, const Array& a) { m.off.erase(a[0].integer()); })
                .method<FakeFrameMenu>("DISABLEITEM", [](FakeFrameMenu& m, const Array& a) { m.off.insert(a[0].integer()); });
            define_class("VIEWWINMENU", "VIEWFRAMEMENU");
            return true;
        }();
        (void)once;
    }
    // One object can play either menu: the flag decides both the class name and the framework
    // names it passes for, so a test sets it before giving the menu to a form.
    const char* class_name() const override { return win ? "VIEWWINMENU" : "VIEWFRAMEMENU"; }
    bool is_instance_of(std::string_view cls) const override {
        const std::string wanted = UPPER(cls);
        return wanted == "DD_FRAMEMENU" || (win && wanted == "DD_WINMENU") || MENU::is_instance_of(cls);
    }
    // Rows of the form id and action. The frame menu test leaves the action NIL, the menu action
    // test fills it in.
    ArrayPtr items = std::make_shared<Array>();
    ArrayPtr disabled = std::make_shared<Array>();
    ObjectPtr frame;
    // The ids switched off at the moment. Being a set, it holds an id once, while the disabled
    // list may hold the same id several times.
    std::set<long long> off;
    bool win = false;
};

// A value that is not an array gives an empty list, so an empty result alone does not prove that
// an array came back.
std::vector<long long> ids(const Usual& v) {
    std::vector<long long> out;
    if (v.is_array())
        for (const Usual& e : *v.array()) out.push_back(e.integer());
    return out;
}

// Keeps the arguments its factory was called with, so that a test can check what a menu action
// passes to a newly created form.
class Recorder : public Object {
public:
    explicit Recorder(Array args) : args(std::move(args)) {}
    const char* class_name() const override { return "ACTIONFORM"; }
    Array args;
};

class AppViews : public ::testing::Test {
protected:
    // The framework's classes are registered before the test classes that derive from
    // APPDATAWINDOW. The definitions are made once per process, while the counters below are reset
    // for each test.
    void SetUp() override {
        register_form_classes();
        gui::ensure_event_hub();
        static const bool once = [] {
            // The first argument is the owner. A call without arguments builds a form with no
            // owner and does not read past the end of the array.
            define_class("CHILDA", "APPDATAWINDOW").factory([](const Array& a) -> ObjectPtr {
                return std::make_shared<ChildForm>(a.empty() ? nullptr : a[0].object(), true, "CHILDA");
            });
            define_class("CHILDB", "APPDATAWINDOW").factory([](const Array& a) -> ObjectPtr {
                return std::make_shared<ChildForm>(a.empty() ? nullptr : a[0].object(), false, "CHILDB");
            });
            define_class("ACTIONFORM").factory([](const Array& a) -> ObjectPtr { return std::make_shared<Recorder>(a); });
            // Methods with different outcomes: one answers 0, the others NIL. MenuActions relies
            // on this, because 0 closes the form and NIL leaves it open.
            define_class("ACTIONTARGET", "APPDATAWINDOW")
                .method<APPDATAWINDOW>("ANSWERZERO", [](APPDATAWINDOW&, const Array&) { return Usual(0); })
                .method<APPDATAWINDOW>("ANSWERNIL", [](APPDATAWINDOW&, const Array& a) {
                    g_log.push_back("ANSWERNIL " + std::to_string(a.size()));
                    return Usual();
                })
                .method<APPDATAWINDOW>("PSHOK", [](APPDATAWINDOW&, const Array&) {
                    g_log.push_back("PSHOK");
                    return Usual();
                });
            return true;
        }();
        (void)once;
        g_created = 0;
        g_log.clear();
    }
    // The frame menu object is shared by the whole process; left set, it would be found by the
    // next test.
    void TearDown() override { set_frame_menu_object(nullptr); }
};

// The class name leads sends to the methods defined for ACTIONTARGET in SetUp.
class TargetForm : public APPDATAWINDOW {
public:
    using APPDATAWINDOW::APPDATAWINDOW;
    const char* class_name() const override { return "ACTIONTARGET"; }
};

TEST_F(AppViews, ChildViewsOfAParentForm) {
    auto parent = std::make_shared<APPDATAWINDOW>();
    auto grid = std::make_shared<ViewGrid>(parent.get());
    parent->REGISTERTBROWSE(grid);
    parent->SHOW();
    // Not a parent form yet: nothing opens.
    EXPECT_EQ(parent->VIEWCHILDFORM(Usual(Symbol("CHILDA"))).object(), nullptr);
    parent->ASPARENTFORM();
    EXPECT_EQ(parent->VIEWCHILDFORM(Usual("")).object(), parent);
    // An unknown class gives no object and does not end the program.
    EXPECT_EQ(parent->VIEWCHILDFORM(Usual(Symbol("NOSUCHCLASS"))).object(), nullptr);

    // FALSE keeps the parent visible beside the child.
    const ObjectPtr a = parent->VIEWCHILDFORM(Usual(Symbol("CHILDA")), Usual(false)).object();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(g_created, 1);
    auto* child = dynamic_cast<ChildForm*>(a.get());
    EXPECT_EQ(child->NAMESYM(), Symbol("CHILDA"));
    EXPECT_EQ(child->PARENTFORM(), parent);
    EXPECT_EQ(child->APPCURRENTVIEW(), Symbol("CHILDVIEW"));
    EXPECT_TRUE(child->HANDLE()->isVisible());
    // While a child view is open, window scrolling is off in the parent's grid.
    EXPECT_FALSE(grid->scroll);
    // Asking again for an open view returns the same object, and the count of created forms stays
    // at 1.
    EXPECT_EQ(parent->VIEWCHILDFORM(Usual(Symbol("CHILDA"))).object(), a);
    EXPECT_EQ(g_created, 1);

    // The first child decided: the parent stays visible for the second too.
    const ObjectPtr b = parent->VIEWCHILDFORM(Usual(Symbol("CHILDB")), Usual(true)).object();
    EXPECT_TRUE(parent->HANDLE()->isVisible());
    ASSERT_EQ(parent->AREGISTERVIEW->size(), 2u);
    // TRUE was passed for this view, but its row holds FALSE, the choice made with the first
    // child.
    EXPECT_EQ((*(*parent->AREGISTERVIEW)[1].array())[2], Usual(false));
    EXPECT_EQ(parent->GETVIEWOBJECT(Usual(Symbol("CHILDB"))), b);
    // A child finds its siblings through the parent, so either form can be asked for a view.
    EXPECT_EQ(child->GETVIEWOBJECT(Usual(Symbol("CHILDB"))), b);

    // Clears the grid's log so that the refresh checked below must come from going back to the
    // parent.
    grid->calls.clear();
    send(*a, "VIEWPARENTFORM");
    EXPECT_FALSE(child->is_open());
    // The answer is the position in the list of views and 0 when the view is not there. With
    // CHILDA gone, CHILDB moves up from 2 to 1.
    EXPECT_EQ(parent->ISVIEWACTIVE(Usual(Symbol("CHILDA"))), 0);
    EXPECT_EQ(parent->ISVIEWACTIVE(Usual(Symbol("CHILDB"))), 1);
    // Returning to the parent turns scrolling on again and refreshes the grid once, even though
    // the other child is still open.
    EXPECT_TRUE(grid->scroll);
    EXPECT_EQ(grid->calls, std::vector<std::string>{"REFRESHALL"});
    EXPECT_TRUE(dynamic_cast<APPDATAWINDOW*>(b.get())->is_open());
    // The parent takes its remaining views with it.
    parent->DESTROY();
    EXPECT_FALSE(dynamic_cast<APPDATAWINDOW*>(b.get())->is_open());
}

TEST_F(AppViews, UnregisteringViews) {
    auto parent = std::make_shared<APPDATAWINDOW>();
    std::vector<std::shared_ptr<APPDATAWINDOW>> views;
    for (const char* n : {"A", "B", "C"}) {
        // The vector holds the views as well, so they can still be asked whether they are open
        // after the parent has dropped them.
        views.push_back(std::make_shared<APPDATAWINDOW>());
        parent->REGISTERVIEW(Usual(Symbol(n)), Usual(views.back()), Usual(false));
    }
    parent->UNREGISTERVIEW(Usual(Symbol("X")));
    EXPECT_EQ(parent->AREGISTERVIEW->size(), 3u);
    // With TRUE the named view is the one spared: A and C are closed, B stays open, and the list
    // ends up empty.
    parent->UNREGISTERVIEW(Usual(Symbol("B")), Usual(true));
    EXPECT_TRUE(parent->AREGISTERVIEW->empty());
    EXPECT_FALSE(views[0]->is_open());
    EXPECT_TRUE(views[1]->is_open());
    EXPECT_FALSE(views[2]->is_open());
    // PARENTFORMVIEW is not kept as given; it reads back as FORMVIEW.
    views[1]->APPCURRENTVIEW__(Usual(Symbol("PARENTFORMVIEW")));
    EXPECT_EQ(ivar_get(*views[1], "APPCURRENTVIEW"), Usual(Symbol("FORMVIEW")));
    views[1]->DESTROY();
    parent->DESTROY();
}

TEST_F(AppViews, AModalWindowDisablesTheOthersUntilItGoes) {
    auto shell = std::make_shared<SHELLWINDOW>();
    auto x = std::make_shared<APPDATAWINDOW>(shell);
    auto y = std::make_shared<APPDATAWINDOW>(shell);
    auto v = std::make_shared<APPDATAWINDOW>(shell);
    // The qualified call goes past the form's own SHOW, which would enter the private loop for the
    // modal window further down.
    for (const auto& w : {x, y, v}) w->DATAWINDOW::SHOW();
    // Disabled beforehand, so it must get no mark and must still be disabled at the end.
    y->DISABLE();
    auto modal = std::make_shared<APPDATAWINDOW>(shell);
    modal->SETMODAL(true);
    // A view of the modal form is spared when the other windows are disabled.
    modal->REGISTERVIEW(Usual(Symbol("V")), Usual(v), Usual(false));
    modal->DATAWINDOW::SHOW();
    modal->PREPARE();
    // The mark is a property named after the modal window's handle, so that on closing it is known
    // which windows this one disabled.
    const std::string mark = std::to_string(modal->hwnd());
    EXPECT_EQ(modal->CMODALPROP, mark);
    EXPECT_FALSE(x->HANDLE()->isEnabled());
    EXPECT_EQ(x->get_property(mark), Usual(1));
    EXPECT_TRUE(y->get_property(mark).is_nil());
    EXPECT_TRUE(v->HANDLE()->isEnabled());
    // Only the first activation prepares.
    auto z = std::make_shared<APPDATAWINDOW>(shell);
    z->DATAWINDOW::SHOW();
    // z was shown after the first PREPARE. It stays enabled, which shows that the second call
    // disables nothing.
    modal->PREPARE();
    EXPECT_TRUE(z->HANDLE()->isEnabled());
    modal->LMODALLOOP = true;   // as the private modal loop leaves it
    // Emptied so that DESTROY does not close v along with the modal form; v is destroyed with the
    // others at the end.
    modal->AREGISTERVIEW->clear();
    modal->DESTROY();
    // Only windows that carry the mark are enabled again: x had it and loses it, y never did.
    EXPECT_TRUE(x->HANDLE()->isEnabled());
    EXPECT_TRUE(x->get_property(mark).is_nil());
    EXPECT_FALSE(y->HANDLE()->isEnabled());
    for (const auto& w : {x, y, v, z}) w->DESTROY();
}

TEST_F(AppViews, FrameMenuItems) {
    auto form = std::make_shared<APPDATAWINDOW>();
    // Without a frame window nothing changes and the form answers.
    EXPECT_EQ(form->DISABLEFRAMEMENUITEM(Usual(5)).object(), form);
    EXPECT_EQ(form->REFRESHFRAMEMENU().object(), form);
    auto frame = std::make_shared<FakeFrameMenu>();
    for (long id : {5, 6, 7}) frame->items->push_back(Usual(Array{Usual(id), Usual()}));
    set_frame_menu_object(frame);
    EXPECT_EQ(FRAMEMENUOBJECT(), frame);
    form->DISABLEFRAMEMENUITEM(Usual(5));
    // Each call adds an entry even for the same id, so two calls give 5, 5.
    EXPECT_EQ(ids(form->DISABLEFRAMEMENUITEM(Usual(5))), (std::vector<long long>{5, 5}));
    // One enable takes away one entry. Since a 5 remains, the menu item itself stays off, as with
    // nested disable calls.
    EXPECT_EQ(ids(form->ENABLEFRAMEMENUITEM(Usual(5))), (std::vector<long long>{5}));
    EXPECT_TRUE(frame->off.count(5));
    // TRUE clears the whole list at once and switches the items on.
    EXPECT_TRUE(ids(form->ENABLEFRAMEMENUITEM(Usual(true))).empty());
    EXPECT_TRUE(frame->disabled->empty());
    EXPECT_TRUE(frame->off.empty());
    // Without an id, every item of the menu is disabled.
    EXPECT_EQ(ids(form->DISABLEFRAMEMENUITEM()), (std::vector<long long>{5, 6, 7}));
    EXPECT_EQ(frame->off.size(), 3u);
    form->DESTROY();
}

TEST_F(AppViews, MenuActions) {
    auto form = std::make_shared<TargetForm>();
    // The first grid lacks the method, the second has it.
    auto other = std::make_shared<FIXEDTEXT>(form.get(), 901, POINT{10, 10}, DIMENSION{50, 20}, "");
    auto second = std::make_shared<ViewGrid>(form.get());
    form->REGISTERTBROWSE(other);
    form->REGISTERTBROWSE(second);
    auto menu = std::make_shared<FakeFrameMenu>();
    menu->win = true;
    // Builds one menu row: the id, then the action with name, arguments, an unused NIL, kind and
    // target form.
    auto row = [&](long id, Usual name, Usual args, Usual kind) {
        menu->items->push_back(Usual(Array{Usual(id), Usual(Array{name, args, Usual(), kind, Usual(form)})}));
    };
    // The kind INIT makes the name a class to create. With no configured arguments, the object
    // still receives two: the form and the menu's items.
    row(1, Usual(Symbol("ACTIONFORM")), Usual(Array{}), Usual(Symbol("INIT")));
    // The form itself has no such method, so the grids are tried in the order of registration and
    // the second one answers.
    row(2, Usual(Symbol("GRIDONLY")), Usual(Array{Usual(1), Usual(2), Usual(3), Usual(4)}), Usual());
    row(3, Usual(Symbol("ANSWERNIL")), Usual(Array{Usual(1)}), Usual());
    row(4, Usual(Symbol("%PSHOK")), Usual(Array{}), Usual());
    // Written out by hand because this row, unlike the others, names no target form.
    menu->items->push_back(Usual(Array{Usual(5), Usual(Array{Usual(Symbol("PSHOK")), Usual(Array{}), Usual(), Usual()})}));
    row(6, Usual(Symbol("ANSWERZERO")), Usual(Array{}), Usual());
    form->MENU(menu);
    auto command = [&](unsigned id) {
        EVENT raw(WM_COMMAND, id, 0);
        MENUCOMMANDEVENT e(raw);
        return MENUCOMMANDACTION(*form, e);
    };
    const Usual made = command(1);
    auto* recorder = dynamic_cast<Recorder*>(made.object().get());
    ASSERT_NE(recorder, nullptr);
    ASSERT_EQ(recorder->args.size(), 2u);
    EXPECT_EQ(recorder->args[0].object(), form);
    EXPECT_EQ(recorder->args[1], Usual(menu->items));
    command(2);
    // Four arguments were configured and five arrive, so one is added by the action. ANSWERNIL
    // likewise counts two for its one.
    EXPECT_EQ(second->calls, std::vector<std::string>{"GRIDONLY 5"});
    command(3);
    command(4);
    command(5);
    // Commands 4 and 5 together leave a single PSHOK in the log.
    EXPECT_EQ(g_log, (std::vector<std::string>{"ANSWERNIL 2", "PSHOK"}));
    EXPECT_TRUE(form->is_open());
    // An answer of 0 closes the form. This comes last because the earlier commands need it open.
    command(6);
    EXPECT_FALSE(form->is_open());
}

TEST_F(AppViews, ControlAndMenuGroups) {
    auto form = std::make_shared<APPDIALOGWINDOW>(nullptr, "", false);
    std::vector<std::shared_ptr<FIXEDTEXT>> c;
    for (unsigned i = 0; i < 4; ++i)
        c.push_back(std::make_shared<FIXEDTEXT>(form.get(), 10 + i, POINT{10, 10}, DIMENSION{50, 20}, "x"));
    const Usual a(c[0]), b(c[1]), cc(c[2]), z(c[3]);
    Usual list(Array{a, b, cc});
    form->ADDCTRLGROUP(list, Usual(Symbol("G")), Usual(Array{b, z}));
    // The exclusion works on the caller's own array: b is taken out of it, and z, which was not in
    // it, changes nothing.
    EXPECT_EQ(*list.array(), (Array{a, cc}));
    EXPECT_EQ((*(*form->ACTRLGROUP)[0].array())[1], list);
    // A string in lower case finds the group stored under the symbol G.
    send(*form, "SENDCTRLGROUP", {Usual("g"), Usual(Symbol("DISABLE"))});
    EXPECT_FALSE(c[0]->ISENABLED());
    EXPECT_TRUE(c[1]->ISENABLED());
    EXPECT_FALSE(c[2]->ISENABLED());
    // Enabled again first, so that a DISABLE still reaching the control after the group is deleted
    // would show.
    c[0]->ENABLE();
    // Without a name all groups go, and sending to a group that no longer exists does nothing.
    form->DELETECTRLGROUP();
    form->SENDCTRLGROUP(Usual(Symbol("G")), Usual(Symbol("DISABLE")));
    EXPECT_TRUE(c[0]->ISENABLED());

    auto data = std::make_shared<APPDATAWINDOW>();
    auto m1 = std::make_shared<FakeFrameMenu>();
    auto m2 = std::make_shared<FakeFrameMenu>();
    // The ids must come as an array; a single number adds no group.
    data->ADDMENUGROUP(Usual(Symbol("M")), Usual(m1), Usual(5));
    EXPECT_TRUE(data->AMENUGROUPS->empty());
    data->ADDMENUGROUP(Usual(Symbol("M")), Usual(m1), Usual(Array{Usual(5)}));
    // The same name replaces the earlier group. The list stays at one entry, and the send goes to
    // the second menu alone, once for 7 and once for 8.
    data->ADDMENUGROUP(Usual(Symbol("M")), Usual(m2), Usual(Array{Usual(7), Usual(8)}));
    EXPECT_EQ(data->AMENUGROUPS->size(), 1u);
    data->SENDMENUGROUP(Usual(Symbol("M")), Usual(Symbol("DISABLEITEM")));
    EXPECT_TRUE(m1->off.empty());
    EXPECT_EQ(m2->off, (std::set<long long>{7, 8}));
    data->DESTROY();
    form->DESTROY();
}

} // namespace
