// Menus and toolbars built at run time: appended items and sub-menus, popup
// headers by id, toolbar settings and pictures, resources by number.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/gui/menu.h"
#include "platform/gui/resources.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"

using namespace kv;

namespace {

class CommandShell : public SHELLWINDOW {
public:
    CommandShell() : SHELLWINDOW(nullptr) {}
    void MENUCOMMAND(MENUCOMMANDEVENT& e) override { commands.push_back(e.ITEMID()); }
    std::vector<unsigned> commands;
};

void use_test_resources() {
    static const bool once = [] {
        add_resource_folder(KV_FIXTURES "/resources");
        return true;
    }();
    (void)once;
}

// A menu bar "Datei" with Öffnen (9001), a separator, Ende (9030) and a
// sub-menu "Export" holding CSV (9101), built as the text menus build it.
struct RunTimeMenu {
    std::shared_ptr<CommandShell> shell = std::make_shared<CommandShell>();
    MenuPtr bar = std::make_shared<MENU>();
    MenuPtr datei = std::make_shared<MENU>();
    MenuPtr export_ = std::make_shared<MENU>();
    ToolBarPtr toolbar = std::make_shared<TOOLBAR>();

    RunTimeMenu() {
        use_test_resources();
        datei->APPENDITEM(9001, "&Öffnen"_cp);
        datei->APPENDSEPARATOR();
        datei->APPENDITEM(9030, "&Ende");
        export_->APPENDITEM(9101, "&CSV");
        datei->APPENDITEM(export_, "&Export");
        bar->APPENDITEM(datei, "&Datei");
        bar->REGISTERITEM(9001, make_hyperlabel("OEFFNEN", "&Öffnen"_cp, "Datei öffnen"_cp));
        bar->REGISTERITEM(9000, make_hyperlabel("DATEI", "&Datei", "Dateibefehle"), shell->hwnd(), 0);
        shell->ENABLESTATUSBAR();
    }
    void install() {
        bar->TOOLBAR(toolbar);
        shell->MENU(bar);
        shell->SHOW();
    }
    void key(int k, Qt::KeyboardModifiers m) {
        QKeyEvent ev(QEvent::KeyPress, k, m);
        QApplication::sendEvent(shell->HANDLE(), &ev);
    }
};

} // namespace

TEST(RunTimeMenu, AppendedItemsSubMenusAndSeparatorsShowInOrder) {
    RunTimeMenu m;
    QMenuBar* bar = m.bar->menubar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "&Datei");
    QMenu* datei = bar->actions()[0]->menu();
    ASSERT_NE(datei, nullptr);
    QList<QAction*> acts = datei->actions();
    ASSERT_EQ(acts.size(), 4);
    EXPECT_EQ(acts[0]->text(), QString::fromUtf8("&Öffnen"));
    EXPECT_TRUE(acts[1]->isSeparator());
    EXPECT_EQ(acts[3]->menu()->title(), "&Export");
    // Items of sub-menus are the outer menu's own: found, switched and raised through it.
    EXPECT_EQ(m.bar->item_text(9101), "&CSV");
    m.bar->DISABLEITEM(9101);
    EXPECT_FALSE(m.bar->action(9101)->isEnabled());
    m.bar->ENABLEITEM(9101);
    m.bar->attach(m.shell.get());
    m.bar->action(9101)->trigger();
    m.bar->action(9030)->trigger();
    EXPECT_EQ(m.shell->commands, (std::vector<unsigned>{9101, 9030}));
}

TEST(RunTimeMenu, PopupHeaderByIdAndItsPrompt) {
    RunTimeMenu m;
    m.install();
    QAction* header = m.bar->menubar()->actions()[0];
    m.bar->DISABLEITEM(9000);
    EXPECT_FALSE(header->isEnabled());
    m.bar->ENABLEITEM(9000);
    EXPECT_TRUE(header->isEnabled());
    // The prompt of the popup stands in the status bar while it is open.
    QMetaObject::invokeMethod(header->menu(), "aboutToShow");
    EXPECT_EQ(m.shell->STATUSBAR()->MESSAGE(), "Dateibefehle");
    QMetaObject::invokeMethod(header->menu(), "aboutToHide");
    EXPECT_EQ(m.shell->STATUSBAR()->MESSAGE(), "");
    // The registry row of a popup carries owner handle and position.
    const Array& rows = *m.bar->ITEMS();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].array()->size(), 4u);
    m.bar->SETAUTOUPDATE(3);
    EXPECT_EQ(m.bar->AUTOUPDATE(), 3u);
}

TEST(RunTimeMenu, ToolbarStylesLocationAndPictures) {
    RunTimeMenu m;
    BITMAP strip(7001);
    ASSERT_TRUE(strip.valid());
    EXPECT_EQ(strip.count(), 4);
    m.toolbar->APPENDITEM(2, 9001);
    m.toolbar->APPENDITEM(0);
    m.toolbar->APPENDITEM(133, 9101, strip, 3, "CSV");
    m.toolbar->BUTTONSTYLE(2);
    m.toolbar->LOCATION(2);
    m.toolbar->BUTTONSIZE({24, 24});
    m.install();
    QToolBar* tb = m.toolbar->toolbar();
    EXPECT_EQ(m.shell->mainwindow()->toolBarArea(tb), Qt::LeftToolBarArea);
    EXPECT_EQ(tb->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(tb->iconSize(), QSize(24, 24));
    // A standard button takes the caption of its menu item as its text.
    EXPECT_EQ(m.toolbar->button_text(9001), "Öffnen"_cp);
    EXPECT_EQ(m.toolbar->button_text(9101), "CSV");
    const QImage standard = m.toolbar->button_icon(9001).pixmap(16, 16).toImage();
    const QImage custom = m.toolbar->button_icon(9101).pixmap(16, 16).toImage();
    ASSERT_FALSE(standard.isNull());
    ASSERT_FALSE(custom.isNull());
    EXPECT_NE(standard, custom);
    // Picture 3 of the strip is its blue square.
    EXPECT_EQ(QColor(custom.pixel(8, 8)), QColor(0x20, 0x40, 0xd0));

    m.bar->DISABLEITEM(9001);
    EXPECT_FALSE(m.toolbar->ISENABLED(9001));
    EXPECT_FALSE(m.bar->action(9001)->isEnabled());
    m.toolbar->ENABLEITEM(9001);
    EXPECT_TRUE(m.toolbar->ISENABLED(9001));
}

TEST(RunTimeMenu, ToolbarSettingsAreKept) {
    TOOLBAR tb;
    EXPECT_EQ(tb.BORDERSTYLE(), 1);
    EXPECT_EQ(tb.BUTTONSTYLE(), 1);
    tb.BORDERSTYLE(2);
    tb.GAPSIZE(5);
    tb.SEPARATORSIZE(14);
    tb.ENABLEDRAG(true);
    tb.BUTTONSTYLE(0);
    EXPECT_EQ(tb.BORDERSTYLE(), 2);
    EXPECT_EQ(tb.GAPSIZE(), 5);
    EXPECT_EQ(tb.SEPARATORSIZE(), 14);
    EXPECT_TRUE(tb.toolbar()->isMovable());
    EXPECT_EQ(tb.toolbar()->toolButtonStyle(), Qt::ToolButtonTextOnly);
    tb.ENABLEDRAG(false);
    EXPECT_FALSE(tb.toolbar()->isMovable());
    tb.LOCATION(4);
    EXPECT_TRUE(tb.toolbar()->isFloatable());
}

TEST(RunTimeMenu, AcceleratorTableFromResourcesFiresWhileEnabled) {
    RunTimeMenu m;
    auto table = std::make_shared<ACCELERATOR>(7001);
    ASSERT_TRUE(table->valid());
    EXPECT_EQ(table->rows().size(), 3u);
    m.bar->ACCELERATOR(table);
    m.install();
    m.key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(m.shell->commands, (std::vector<unsigned>{9001}));
    m.bar->DISABLEITEM(9001);
    m.key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(m.shell->commands.size(), 1u);
    m.bar->ENABLEITEM(9001);
    m.key(Qt::Key_O, Qt::NoModifier);
    EXPECT_EQ(m.shell->commands.size(), 1u);
}

TEST(RunTimeMenu, NumbersWithoutResourceGiveInvalidObjects) {
    use_test_resources();
    EXPECT_FALSE(BITMAP(99).valid());
    EXPECT_FALSE(BITMAP(0).valid());
    EXPECT_TRUE(BITMAP(7001).picture(5).isNull());
    EXPECT_FALSE(ACCELERATOR(99).valid());
    // A table with a row it cannot read is refused whole.
    ACCELERATOR bad(7002);
    EXPECT_FALSE(bad.valid());
    EXPECT_TRUE(bad.rows().empty());
    // Icons by name from the index; an unknown name keeps the plain icon.
    EXPECT_FALSE(ICON("TESTICON").qicon().isNull());
    const QImage named = ICON("TESTICON").qicon().pixmap(16, 16).toImage();
    const QImage plain = ICON("NOSUCHICON").qicon().pixmap(16, 16).toImage();
    EXPECT_NE(named, plain);
}

TEST(RunTimeMenu, StandardButtonNamesAndPictures) {
    EXPECT_STREQ(standard_button_name(2), "IDT_OPEN");
    EXPECT_STREQ(standard_button_name(11), "IDT_CROSSOUT");
    EXPECT_STREQ(standard_button_name(13), "IDT_SIZEMINUS");
    EXPECT_STREQ(standard_button_name(132), "IDT_VFORM");
    EXPECT_EQ(standard_button_number("IDT_COPY"), 31);
    EXPECT_EQ(standard_button_number("IDT_NOSUCH"), 0);
    EXPECT_TRUE(standard_button_picture(0).isNull());
    for (int n = 1; n < kStandardButtonCount; ++n)
        if (n != 12) { EXPECT_FALSE(standard_button_picture(n).isNull()) << n; }
}

TEST(RunTimeMenu, ShellSwitchesToolbarTips) {
    RunTimeMenu m;
    m.toolbar->APPENDITEM(2, 9001);
    m.toolbar->ADDTIPTEXT(2, 9001, "Öffnen"_cp);
    m.install();
    QWidget* button = m.toolbar->toolbar()->widgetForAction(m.toolbar->toolbar()->actions()[0]);
    ASSERT_NE(button, nullptr);
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    m.shell->ENABLETOOLTIPS(false);
    EXPECT_FALSE(m.toolbar->tips_shown());
    EXPECT_TRUE(QApplication::sendEvent(button, &tip));  // swallowed
    m.shell->ENABLETOOLTIPS(true);
    EXPECT_TRUE(m.toolbar->tips_shown());
    EXPECT_EQ(m.toolbar->tooltip(9001), "Öffnen"_cp);
    // By name, as the tooltip switch sends it.
    EXPECT_TRUE(try_send(*m.shell, "ENABLETOOLTIPS", {Usual(false)}));
    EXPECT_FALSE(m.toolbar->tips_shown());
}

TEST(RunTimeMenu, ScreenReadersReadNamesStatesAndSeparators) {
    RunTimeMenu m;
    m.toolbar->append_button(9001, 36, "Komplexe Suche ");
    m.toolbar->append_separator();
    m.datei->APPENDITEM(9040, "&Erster Datensatz\tSTRG+Home");
    m.toolbar->APPENDITEM(129, 9040);
    m.toolbar->append_button(9101, 123, "1. Kartensatz", 1);
    m.install();
    QToolBar* tb = m.toolbar->toolbar();
    const QList<QAction*> acts = tb->actions();
    ASSERT_EQ(acts.size(), 4);
    // The caption keeps its blank; the name read out does not.
    EXPECT_EQ(acts[0]->text(), "Komplexe Suche ");
    QAccessibleInterface* search = QAccessible::queryAccessibleInterface(tb->widgetForAction(acts[0]));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->text(QAccessible::Name), "Komplexe Suche");
    QAccessibleInterface* gap = QAccessible::queryAccessibleInterface(tb->widgetForAction(acts[1]));
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->role(), QAccessible::Separator);
    // A standard button is named by its item's caption, without the key after the tab.
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(tb->widgetForAction(acts[2]));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->text(QAccessible::Name), "Erster Datensatz");
    // A toggle of a choice: checkable, pressed by the program, drawn grey when disabled.
    m.toolbar->PRESSITEM(9101);
    QAccessibleInterface* set = QAccessible::queryAccessibleInterface(tb->widgetForAction(acts[3]));
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->state().checkable);
    EXPECT_TRUE(set->state().checked);
    m.toolbar->DISABLEITEM(9101);
    EXPECT_TRUE(set->state().disabled);
    const QIcon icon = acts[3]->icon();
    EXPECT_FALSE(is_stand_in_picture(icon));
    EXPECT_NE(icon.pixmap(16, QIcon::Disabled).toImage(), icon.pixmap(16, QIcon::Normal).toImage());
    // A window too narrow for the buttons shows the extension button, named too.
    m.shell->HANDLE()->resize(60, 200);
    QApplication::processEvents();
    auto* more = tb->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(more);
    QAccessibleInterface* more_face = QAccessible::queryAccessibleInterface(more);
    ASSERT_TRUE(more_face);
    EXPECT_EQ(more_face->text(QAccessible::Name), QStringLiteral("Weitere Schaltfl\u00e4chen"));
}

TEST(RunTimeMenu, ButtonsWithoutAPictureOfTheirOwnShowNoLetters) {
    RunTimeMenu m;
    // No program strip is installed in this test: a strip number shows the stand-in.
    m.toolbar->append_button(9001, 7, "Summe");
    m.toolbar->APPENDITEM(2, 9030);
    m.install();
    EXPECT_TRUE(is_stand_in_picture(m.toolbar->button_icon(9001)));
    EXPECT_FALSE(is_stand_in_picture(m.toolbar->button_icon(9030)));
    EXPECT_FALSE(m.toolbar->button_icon(9030).isNull());
}
