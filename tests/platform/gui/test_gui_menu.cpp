// Menus, toolbar, accelerators and the status bar of the shell.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QMenu>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include "platform/gui/control.h"
#include "platform/gui/menu.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/singlelineedit.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"

using namespace kv;

namespace {

class TestShell : public SHELLWINDOW {
public:
    TestShell() : SHELLWINDOW(nullptr) {
        static bool once = [] {
            define_class("TESTSHELL", "SHELLWINDOW")
                .method<TestShell>("PSHAENDERN", [](TestShell& s, const Array&) { s.changes++; })
                .method<TestShell>("DIALOGESUCHEN", [](TestShell& s, const Array&) { s.searches++; });
            return true;
        }();
        (void)once;
    }
    const char* class_name() const override { return "TESTSHELL"; }
    int changes = 0;
    int searches = 0;
};

struct Fixture {
    std::shared_ptr<TestShell> shell = std::make_shared<TestShell>();
    std::shared_ptr<MENU> menu = std::make_shared<MENU>();
    std::shared_ptr<TOOLBAR> toolbar = std::make_shared<TOOLBAR>();

    Fixture() {
        menu->add_popup(0, 14966, make_hyperlabel("EDIT", "&Bearbeiten", "Edit information", "Edit"));
        menu->add_item(14966, 14968, make_hyperlabel("PSHAENDERN", "&Ändern"_cp, "Datensatz ändern"_cp));
        menu->add_separator(14966);
        menu->add_item(14966, 14977, make_hyperlabel("DIALOGESUCHEN", "&Suchen\tALT+F3", "Suchen"));
        menu->add_accelerator(Qt::Key_F3, Qt::AltModifier, 14977);
        toolbar->append_button(14968, 3, "Ändern"_cp);
        toolbar->append_separator();
        toolbar->append_button(14977, 116, "Suchen");
        menu->TOOLBAR(toolbar);
        shell->MENU(menu);
        shell->ENABLESTATUSBAR();
        shell->SHOW();
    }
    void key(int k, Qt::KeyboardModifiers m) {
        QKeyEvent ev(QEvent::KeyPress, k, m);
        QApplication::sendEvent(shell->HANDLE(), &ev);
    }
};

} // namespace

TEST(GuiMenu, DisablingAnItemDisablesItsToolbarButton) {
    Fixture f;
    EXPECT_TRUE(f.toolbar->ISENABLED(14968));
    f.menu->DISABLEITEM(14968);
    EXPECT_FALSE(f.menu->ISENABLED(14968));
    EXPECT_FALSE(f.toolbar->ISENABLED(14968));
    f.toolbar->click(14968);
    EXPECT_EQ(f.shell->changes, 0);
    f.menu->ENABLEITEM(14968);
    EXPECT_TRUE(f.toolbar->ISENABLED(14968));
    f.toolbar->click(14968);
    EXPECT_EQ(f.shell->changes, 1);
    // The toolbar sits at the top and cannot be dragged.
    EXPECT_FALSE(f.toolbar->toolbar()->isMovable());
    EXPECT_EQ(f.shell->mainwindow()->toolBarArea(f.toolbar->toolbar()), Qt::TopToolBarArea);
}

TEST(GuiMenu, ReRegisteringKeepsTheEventName) {
    Fixture f;
    auto old = f.menu->HYPERLABEL(14968);
    f.menu->REGISTERITEM(14968, make_hyperlabel(old->NAME(), "&Abbrechen", "Bearbeitung abbrechen"));
    EXPECT_EQ(f.menu->NAMEOF(14968), Symbol("PSHAENDERN"));
    EXPECT_EQ(f.menu->item_text(14968), "&Abbrechen");
    EXPECT_EQ(f.menu->id_of(Symbol("PSHAENDERN")), 14968u);
    // Still raises the same command, and the registry holds the item once, last.
    f.menu->fire(14968);
    EXPECT_EQ(f.shell->changes, 1);
    const Array& items = *f.menu->ITEMS();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ((*items.back().array())[0].integer(), 14968);
}

TEST(GuiMenu, AcceleratorFiresOnlyWhileEnabled) {
    Fixture f;
    f.key(Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(f.shell->searches, 1);
    f.menu->DISABLEITEM(14977);
    f.key(Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(f.shell->searches, 1);
    f.menu->ENABLEITEM(14977);
    f.key(Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(f.shell->searches, 2);
    f.key(Qt::Key_F3, Qt::NoModifier);
    EXPECT_EQ(f.shell->searches, 2);
}

// A key in a box over the window is the box's: the window's accelerators
// do not fire from it (a question would else be answered about another
// record than the one it names).
TEST(GuiMenu, AcceleratorsOfTheWindowBeneathABoxDoNotFireFromIt) {
    Fixture f;
    auto box = build_message_box(f.shell.get(), "Frage", "Wirklich?", MB_YESNO | MB_ICONQUESTION);
    ASSERT_TRUE(box);
    box->show();
    QWidget* receivers[] = {box.get(), box->defaultButton() ? static_cast<QWidget*>(box->defaultButton()) : box.get()};
    for (QWidget* to : receivers) {
        QKeyEvent ev(QEvent::KeyPress, Qt::Key_F3, Qt::AltModifier);
        QApplication::sendEvent(to, &ev);
    }
    EXPECT_EQ(f.shell->searches, 0);
    box->hide();
    f.key(Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(f.shell->searches, 1);
}

TEST(GuiMenu, HighlightShowsTheDescriptionInTheStatusBar) {
    Fixture f;
    QMenu* edit = f.menu->GETSUBMENU(0);
    ASSERT_NE(edit, nullptr);
    QList<QAction*> acts = edit->actions();
    ASSERT_GE(acts.size(), 3);
    acts[0]->hover();
    EXPECT_EQ(f.shell->STATUSBAR()->MESSAGE(), "Datensatz ändern"_cp);
    // Position counts the separator: entry 2 is "&Suchen".
    acts[2]->hover();
    EXPECT_EQ(f.shell->STATUSBAR()->MESSAGE(), "Suchen");
}

TEST(GuiMenu, PopupHeaderStaysUsableWhenDisabled) {
    Fixture f;
    f.menu->DISABLEITEM(14966);
    EXPECT_FALSE(f.menu->ISENABLED(14966));
    EXPECT_TRUE(f.menu->GETSUBMENU(0)->menuAction()->isEnabled());
    EXPECT_TRUE(f.menu->ISENABLED(14968));
}

TEST(GuiToolbar, PressedStateAndPlacedControls) {
    Fixture f;
    f.toolbar->PRESSITEM(14977);
    EXPECT_TRUE(f.toolbar->ISPRESSED(14977));
    f.toolbar->click(14977); // a click does not change the pressed state
    EXPECT_TRUE(f.toolbar->ISPRESSED(14977));
    f.toolbar->UNPRESSITEM(14977);
    EXPECT_FALSE(f.toolbar->ISPRESSED(14977));
    EXPECT_EQ(f.toolbar->tooltip(14968), "Ändern"_cp);

    FIXEDTEXT label(f.toolbar.get(), 0, {460, -1}, {40, 23}, "Index:");
    COMBOBOX combo(f.toolbar.get(), 202, {500, -100}, {120, 126}, CBS_DROPDOWN);
    EXPECT_EQ(label.HANDLE()->parentWidget(), f.toolbar->toolbar());
    combo.FILLUSING(Array{Usual(Array{Usual("Art"), Usual("ARTKURZ")}), Usual(Array{Usual("Datum"), Usual("DATUM")})});
    combo.CURRENTITEMNO(2);
    EXPECT_EQ(combo.VALUE().str(), "DATUM");
    EXPECT_EQ(combo.ITEMCOUNT(), 2);
    combo.DISABLE();
    EXPECT_FALSE(combo.ISENABLED());
}

TEST(GuiStatusBar, MessageAndPanes) {
    Fixture f;
    auto sb = f.shell->STATUSBAR();
    ASSERT_TRUE(sb);
    sb->DISPLAYKEYBOARD();
    sb->DISPLAYMEMORY();
    sb->DISPLAYTIME();
    sb->SETMESSAGE("Bereit");
    EXPECT_EQ(sb->MESSAGE(), "Bereit");
    EXPECT_EQ(sb->time_text().size(), 8u);
    EXPECT_NE(sb->memory_text().find("KB"), std::string::npos);
    // The keyboard pane shows the typing mode of the edit that has the focus, and nothing without one.
    sb->INSERTMODE(true);
    EXPECT_EQ(sb->keyboard_text(), "");
    SINGLELINEEDIT edit(f.shell.get(), 100, {10, 10}, {80, 20});
    edit.SHOW();
    edit.HANDLE()->window()->activateWindow();
    gui::give_focus(edit.HANDLE());
    QApplication::processEvents();
    for (const auto& [mode, shown] : {std::pair{2L, "ÜBR"_cp}, std::pair{0L, std::string("EINF")}}) {
        edit.OVERWRITE(mode);
        sb->refresh();
        EXPECT_EQ(sb->keyboard_text(), shown) << mode;
    }
    edit.READONLY(true);
    sb->refresh();
    EXPECT_EQ(sb->keyboard_text(), "");
}

// The hint follows the focus; an error text stays through the focus moves
// it caused, until the next key; the pointer leaving a control gives the
// focused control's hint back.
TEST(GuiStatusBar, HintFollowsTheFocusAndAnErrorWaitsForTheNextKey) {
    Fixture f;
    auto sb = f.shell->STATUSBAR();
    ASSERT_TRUE(sb);
    SINGLELINEEDIT datum(f.shell.get(), 100, {10, 10}, {80, 20}, 0, make_hyperlabel("DATUM", "Datum:", "Datum der Beobachtung"));
    SINGLELINEEDIT ort(f.shell.get(), 101, {10, 40}, {80, 20}, 0, make_hyperlabel("ORT", "Ort:", "Ortsname"));
    SINGLELINEEDIT plain(f.shell.get(), 102, {10, 70}, {80, 20});
    datum.SHOW();
    ort.SHOW();
    plain.SHOW();
    datum.HANDLE()->window()->activateWindow();
    // The hint follows once the focus change is done.
    auto hint = [&] {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        return sb->shown_message();
    };
    gui::give_focus(datum.HANDLE());
    EXPECT_EQ(hint(), "Datum der Beobachtung");
    gui::give_focus(ort.HANDLE());
    EXPECT_EQ(hint(), "Ortsname");
    // A control without a hint of its own clears the last one.
    gui::give_focus(plain.HANDLE());
    EXPECT_EQ(hint(), "");
    gui::give_focus(datum.HANDLE());
    sb->ERRORTEXT("Datum falsch!");
    gui::give_focus(ort.HANDLE());
    gui::give_focus(datum.HANDLE());
    EXPECT_EQ(hint(), "Datum falsch!");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    QApplication::sendEvent(datum.HANDLE(), &press);
    gui::give_focus(ort.HANDLE());
    EXPECT_EQ(hint(), "Ortsname");
    EXPECT_EQ(sb->ERRORTEXT(), "");
    // A field that comes under a pointer that has not moved since the focus
    // did (a window closed over it) leaves the focus its hint; the pointer
    // moved onto a field shows that field's.
    QStatusTipEvent hover(QStringLiteral("Datum der Beobachtung"));
    QApplication::sendEvent(f.shell->HANDLE()->window(), &hover);
    EXPECT_EQ(hint(), "Ortsname");
    QCursor::setPos(QCursor::pos() + QPoint(5, 5));
    QApplication::sendEvent(f.shell->HANDLE()->window(), &hover);
    EXPECT_EQ(hint(), "Datum der Beobachtung");
    QStatusTipEvent left{QString()};
    QApplication::sendEvent(f.shell->HANDLE()->window(), &left);
    EXPECT_EQ(hint(), "Ortsname");
}

TEST(GuiMenu, ContextMenuSendsItsCommandToTheOwner) {
    Fixture f;
    auto popup = std::make_shared<MENU>(true);
    popup->add_item(0, 14968, make_hyperlabel("PSHAENDERN", "&Aendern"));
    QTimer::singleShot(0, [&] {
        popup->popup_menu()->actions().first()->trigger();
        popup->popup_menu()->close();
    });
    popup->SHOWASPOPUP(*f.shell, QPoint(10, 10));
    EXPECT_EQ(f.shell->changes, 1);
}

// A menu that goes leaves no reader's view of its items behind (Qt's cache
// of those views follows each item's end).
TEST(GuiMenu, TheReadersViewOfAnItemGoesWithTheMenu) {
    auto popup = std::make_shared<MENU>(true);
    popup->add_item(0, 14968, make_hyperlabel("PSHAENDERN", "&Aendern"));
    QAccessibleInterface* menu_face = QAccessible::queryAccessibleInterface(popup->popup_menu());
    ASSERT_TRUE(menu_face);
    QAccessibleInterface* item_face = menu_face->child(0);
    ASSERT_TRUE(item_face);
    EXPECT_EQ(item_face->text(QAccessible::Name), "Aendern");
    const QAccessible::Id id = QAccessible::uniqueId(item_face);
    popup.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
}

TEST(GuiMenu, BeepGoesThroughItsHook) {
    std::vector<unsigned> beeps;
    set_beep_hook([&](unsigned t) { beeps.push_back(t); });
    beep();
    beep(48);
    set_beep_hook(nullptr);
    EXPECT_EQ(beeps, (std::vector<unsigned>{0xFFFFFFFFu, 48u}));
}
