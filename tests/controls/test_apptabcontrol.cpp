// The owner-drawn tab control: pages, skipping and clicks, what a refresh
// draws, hiding and showing, teardown.
#include <QCursor>
#include <QWidget>
#include <gtest/gtest.h>

#include "controls/apptabcontrol.h"
#include "controls/controlclasses.h"
#include "forms/appdatawindow.h"
#include "platform/runtime/dispatch.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

std::string kvtool(const std::string& args) {
    auto r = kvtest::run(std::string(KV_KVTOOL) + " " + args);
    EXPECT_EQ(r.exit_code, 0) << args;
    return r.out;
}

// A data window whose surface holds the placeholder at x 10, y 20, 302 by 200, with three pages.
struct TabForm {
    explicit TabForm(bool right_align = true) {
        register_control_classes();
        form = std::make_shared<APPDATAWINDOW>();
        auto surface = form->GETFORMSURFACE__();
        surface->HANDLE()->resize(400, 300);
        placeholder = std::make_shared<FIXEDTEXT>(surface.get(), 100, POINT{10, 20}, DIMENSION{302, 200});
        tab = std::dynamic_pointer_cast<APPTABCONTROL>(create_instance("APPTABCONTROL", {Usual(form), Usual(100)}));
        form->REGISTERTABCONTROL(tab);
        tab->RIGHTALIGN(Usual(right_align));
        for (const char* caption : {"A", "B", "C"}) {
            auto page = std::make_shared<FIXEDTEXT>(surface.get(), 200 + static_cast<unsigned>(pages.size()),
                                                    POINT{20, 30}, DIMENSION{100, 20}, caption);
            pages.push_back(page);
            form->REGISTERTABPAGE(Usual(), Usual(caption), Usual(page), Usual());
        }
    }
    ~TabForm() { form->DESTROY(); }
    const APPTABCONTROL::Primitive* caption(const std::string& text) const {
        for (const auto& p : tab->drawn())
            if (p.kind == APPTABCONTROL::Primitive::Text && p.text == text) return &p;
        return nullptr;
    }
    // The rightmost x a visible line of the tab outlines reaches (above the strip's base at y 195).
    long right_edge() const {
        long x = 0;
        for (const auto& p : tab->drawn())
            if (p.kind == APPTABCONTROL::Primitive::Line && p.pen_style != LINENULL && std::max(p.from.y, p.to.y) > 195)
                x = std::max({x, p.from.x, p.to.x});
        return x;
    }
    std::shared_ptr<APPDATAWINDOW> form;
    std::shared_ptr<FIXEDTEXT> placeholder;
    std::shared_ptr<APPTABCONTROL> tab;
    std::vector<std::shared_ptr<FIXEDTEXT>> pages;
};

} // namespace

TEST(TabControl, ActionsThroughKvtool) {
    struct Case {
        const char* args;
        const char* out;
    } cases[] = {
        {"302 A B C -- click 301", "width 100\nchanged TAB3 NIL\nactive 3 TAB3\n"},
        {"302 --norightalign A B C -- click 301", "width 100\nactive 1 TAB1\n"},
        {"302 A B C --disabled 2,3 -- skip 1 skip 5 skip -1", "width 100\nactive 1 TAB1\nactive 1 TAB1\nactive 1 TAB1\n"},
        {"302 A B C --disabled 3 -- refresh skip -1",
         "width 100\nchanged TAB1 NIL\nactive 1 TAB1\nchanged TAB2 TAB1\nactive 2 TAB2\n"},
        // A refresh without a change tells the block NIL twice; clicks on the active or a disabled tab do nothing.
        {"302 A B C --disabled 2 -- refresh refresh click 50 click 150 click 250",
         "width 100\nchanged TAB1 NIL\nactive 1 TAB1\nchanged NIL NIL\nactive 1 TAB1\nactive 1 TAB1\nactive 1 TAB1\n"
         "changed TAB3 TAB1\nactive 3 TAB3\n"},
        // Wrapping both ways; a step larger than the pages counts by its direction.
        {"302 A B C -- skip 1 skip 1 skip 1 skip -1 skip 7",
         "width 100\nchanged TAB2 NIL\nactive 2 TAB2\nchanged TAB3 TAB2\nactive 3 TAB3\nchanged TAB1 TAB3\nactive 1 TAB1\n"
         "changed TAB3 TAB1\nactive 3 TAB3\nchanged TAB1 TAB3\nactive 1 TAB1\n"},
        // Enabling makes the first page enabled before the change the active one; with none enabled, the page itself.
        {"302 A B C --disabled 1,2,3 -- enable TAB2 on", "width 100\nchanged TAB2 NIL\nactive 2 TAB2\n"},
        {"302 A B C -- skip 1 enable TAB3 off", "width 100\nchanged TAB2 NIL\nactive 2 TAB2\nchanged TAB1 TAB2\nactive 1 TAB1\n"},
        {"302 A B C -- hide skip 1 show",
         "width 100\nactive 1 TAB1\nactive 2 TAB2\nchanged TAB2 NIL\nactive 2 TAB2\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(kvtool("tabs " + std::string(c.args)), c.out) << c.args;
}

TEST(TabControl, RefreshDrawsTabsCaptionsAndShowsTheActivePage) {
    for (bool right_align : {true, false}) {
        TabForm f(right_align);
        EXPECT_EQ(f.tab->TABPAGEWIDTH(), 100);
        f.tab->REFRESH();
        const auto* a = f.caption("A");
        const auto* b = f.caption("B");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->from, (POINT{17, 198}));
        EXPECT_TRUE(a->bold);
        EXPECT_EQ(b->from, (POINT{116, 198}));
        EXPECT_FALSE(b->bold);
        EXPECT_FALSE(b->light);
        EXPECT_EQ(f.right_edge(), right_align ? 312 : 310);
        EXPECT_FALSE(f.pages[0]->HANDLE()->isHidden());
        EXPECT_TRUE(f.pages[1]->HANDLE()->isHidden());
        EXPECT_TRUE(f.pages[2]->HANDLE()->isHidden());
        EXPECT_TRUE(f.placeholder->HANDLE()->isHidden());
    }
    // Without the bold flag the active caption is normal and the others light.
    TabForm f;
    EXPECT_TRUE(f.tab->ENABLEBOLD(Usual(false)));
    f.tab->REFRESH();
    EXPECT_FALSE(f.caption("A")->bold);
    EXPECT_TRUE(f.caption("B")->light);
    // A click in the strip comes in the placeholder's coordinates.
    EXPECT_TRUE(f.tab->INTABPAGEAREA({302, 25}));
    EXPECT_FALSE(f.tab->INTABPAGEAREA({150, 26}));
    EXPECT_FALSE(f.tab->INTABPAGEAREA({303, 0}));
}

TEST(TabControl, HiddenStripDrawsNoCaptionsAndKeepsPagesHidden) {
    TabForm f;
    f.tab->REFRESH();
    f.tab->HIDE();
    EXPECT_FALSE(f.tab->ISVISIBLE());
    for (int i = 0; i < 2; ++i) {
        EVENT expose(WM_PAINT, 0, 0);
        f.form->dispatch_event(expose);
        EXPECT_FALSE(f.caption("A") || f.caption("B") || f.caption("C"));
        for (const auto& p : f.pages) EXPECT_TRUE(p->HANDLE()->isHidden());
    }
    // Every visible line is drawn in the background colour.
    for (const auto& p : f.tab->drawn())
        if (p.kind == APPTABCONTROL::Primitive::Line && p.pen_style != LINENULL) { EXPECT_EQ(p.pen_color, QColor(192, 192, 192)); }
    f.tab->SHOW();
    EXPECT_TRUE(f.caption("A") && f.caption("B") && f.caption("C"));
    EXPECT_FALSE(f.pages[0]->HANDLE()->isHidden());
    EXPECT_TRUE(f.pages[1]->HANDLE()->isHidden());
}

TEST(TabControl, DestroyLeavesTheSurfaceAndClearsTheOwnersTabControl) {
    TabForm f;
    f.tab->REFRESH();
    auto colour = f.tab->STDTABPAGECOLOR();
    f.tab->DESTROY();
    EXPECT_TRUE(f.form->GETFORMSURFACE__()->is_open());
    EXPECT_TRUE(f.form->is_open());
    EXPECT_FALSE(f.form->TABCONTROL());
    EXPECT_FALSE(ivar_get(*f.form, "TABCONTROL").object());
    EXPECT_EQ(f.tab->NTABPAGES, 0);
    EXPECT_FALSE(f.placeholder->is_open());
    EXPECT_EQ(colour->RED(), 0);
    // Unknown page symbols.
    TabForm g;
    EXPECT_TRUE(send(*g.tab, "SYMTABPAGECONTROL", {Usual("NOPAGE")}).is_nil());
    EXPECT_EQ(send(*g.tab, "TABPAGECAPTION", {Usual("NOPAGE")}).str(), "");
    EXPECT_EQ(send(*g.tab, "TABPAGECAPTION", {Usual("TAB2"), Usual("Zwei")}).str(), "B");
    EXPECT_EQ(g.tab->SYMTABPAGECONTROL(Usual("TAB2")), g.pages[1]);
    // Assigns of a wrong kind or out of range keep the old value.
    ivar_put(*g.tab, "LEFTROUNDSIZE", Usual(11));
    ivar_put(*g.tab, "RIGHTALIGN", Usual(1));
    ivar_put(*g.tab, "ACTIVETABPAGENO", Usual(4));
    ivar_put(*g.tab, "TABPAGEWIDTH", Usual());
    EXPECT_EQ(g.tab->LEFTROUNDSIZE(), 3);
    EXPECT_TRUE(g.tab->RIGHTALIGN());
    EXPECT_EQ(g.tab->ACTIVETABPAGENO(), 1);
    EXPECT_EQ(g.tab->TABPAGEWIDTH(), 100);
    ivar_put(*g.tab, "ACTIVETABPAGENO", Usual("TAB3"));
    EXPECT_EQ(g.tab->ACTIVETABPAGENO(), 3);
}

TEST(TabControl, FormsClickAtTheCursorSelectsTheTabUnderIt) {
    TabForm f;
    f.form->SHOW();
    f.tab->REFRESH();
    // The form takes the cursor in the placeholder's coordinates: 250 from its left edge, 10 below its top.
    QWidget* ph = f.placeholder->HANDLE();
    QCursor::setPos(ph->mapToGlobal(QPoint(250, 10)));
    if (ph->mapFromGlobal(QCursor::pos()) != QPoint(250, 10)) GTEST_SKIP() << "no cursor position on this platform";
    EVENT click(WM_LBUTTONDOWN, 0, 0);
    f.form->dispatch_event(click);
    EXPECT_EQ(f.tab->ACTIVETABPAGENO(), 3);
    EXPECT_FALSE(f.pages[2]->HANDLE()->isHidden());
    // Below the strip nothing changes.
    QCursor::setPos(ph->mapToGlobal(QPoint(50, 40)));
    f.form->dispatch_event(click);
    EXPECT_EQ(f.tab->ACTIVETABPAGENO(), 3);
}

namespace {
// A help display that answers to the framework's class and keeps the topics it was asked for.
class HelpDouble : public Object {
public:
    const char* class_name() const override { return "HELPDOUBLE_APPHELPDISPLAY"; }
    std::vector<std::string> shown;
};
} // namespace

TEST(TabControl, HelpRequestShowsTheTopicOfTheHyperlabel) {
    define_class("HELPDOUBLE_APPHELPDISPLAY", "APPHELPDISPLAY").method<HelpDouble>("SHOW", [](HelpDouble& h, const Array& a) {
        h.shown.push_back(a.empty() ? std::string() : a[0].str());
    });
    TabForm f;
    auto help = std::make_shared<HelpDouble>();
    f.tab->HELPDISPLAY(help);
    f.tab->HYPERLABEL(make_hyperlabel("REITER", "Reiter", "", "Reiterseiten"));
    HELPREQUESTEVENT e(EVENT(WM_HELP, 0, 0, f.tab.get()));
    f.tab->HELPREQUEST(e);
    f.tab->HYPERLABEL(make_hyperlabel("REITER"));
    f.tab->HELPREQUEST(e);
    EXPECT_EQ(help->shown, (std::vector<std::string>{"Reiterseiten", "REITER"}));
}
