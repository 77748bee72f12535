#pragma once
// Menus: a registry of items keyed by numeric id, each with a hyperlabel
// whose name is the item's event name; enabling by id (the toolbar button of
// the same id follows); accelerators that fire only while their item is
// enabled; the toolbar carried by the menu.
#include <QIcon>
#include <QKeySequence>
#include <QPointer>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <vector>

#include "platform/gui/window.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;

namespace kv {

class TOOLBAR;

class MENU : public Object {
public:
    // popup: a context menu (a QMenu) instead of a menu bar.
    explicit MENU(bool popup = false);
    ~MENU() override;
    const char* class_name() const override { return "MENU"; }

    // Building. parent_id 0 is the top level; returns the Qt menu or action.
    QMenu* add_popup(unsigned parent_id, unsigned id, const HyperLabelPtr& hl);
    QAction* add_item(unsigned parent_id, unsigned id, const HyperLabelPtr& hl);
    void add_separator(unsigned parent_id = 0);
    // An accelerator raising item id (e.g. Qt::Key_F3 with Qt::AltModifier).
    void add_accelerator(int key, Qt::KeyboardModifiers mods, unsigned id);

    // The item registry: one element {id, hyperlabel} per registered item, in
    // registration order. The array itself, not a copy.
    ArrayPtr ITEMS() const { return items_; }
    // Registers an item (again) under a hyperlabel: text and description follow it.
    void REGISTERITEM(unsigned id, const HyperLabelPtr& hl);
    void UNREGISTERITEM(unsigned id);
    bool has_item(unsigned id) const;
    Symbol NAMEOF(unsigned id) const;
    HyperLabelPtr HYPERLABEL(unsigned id) const;
    // First registered id of an event name, 0 when none.
    unsigned id_of(Symbol name) const;

    void ENABLEITEM(unsigned id);
    void DISABLEITEM(unsigned id);
    bool ISENABLED(unsigned id) const;
    void CHECKITEM(unsigned id);
    void UNCHECKITEM(unsigned id);
    std::string item_text(unsigned id) const;
    // The Qt action of an item (a popup's header action for a popup), or null.
    QAction* action(unsigned id) const;

    // Sub-menu at a position (from 0, separators count) of a popup (0: the top level).
    QMenu* GETSUBMENU(int position, unsigned parent_id = 0) const;
    // Shows the menu (or a sub-menu) as a context menu; commands go to owner.
    void SHOWASPOPUP(WINDOW& owner, QPoint global_pos, QMenu* sub = nullptr);

    std::shared_ptr<kv::TOOLBAR> TOOLBAR() const { return toolbar_; }
    void TOOLBAR(std::shared_ptr<kv::TOOLBAR> tb);

    // Raises the item's command at the target window, only while it is enabled.
    bool fire(unsigned id, WINDOW& target);
    bool fire(unsigned id);
    bool handle_accelerator(int key, Qt::KeyboardModifiers mods, WINDOW& target);

    QMenuBar* menubar() const;
    QMenu* popup_menu() const;
    void attach(WINDOW* w);
    void detach(WINDOW* w);
    WINDOW* target() const { return target_; }

private:
    struct Item {
        QPointer<QAction> action;
        QPointer<QMenu> submenu;
        QString accel_text;
        bool enabled = true;
    };
    QWidget* container(unsigned parent_id) const;
    void apply_label(unsigned id);
    Item& item(unsigned id) { return entries_[id]; }

    ArrayPtr items_ = std::make_shared<Array>();
    std::map<unsigned, Item> entries_;
    struct Accel {
        int key;
        Qt::KeyboardModifiers mods;
        unsigned id;
    };
    std::vector<Accel> accels_;
    QPointer<QWidget> root_;
    std::shared_ptr<kv::TOOLBAR> toolbar_;
    WINDOW* target_ = nullptr;
};
using MenuPtr = std::shared_ptr<MENU>;

// The toolbar: buttons tied to menu ids (a button raises its item's command
// and follows its enabled state), separators, a pressed state, and controls
// placed on it. It cannot be dragged.
class TOOLBAR : public WINDOW {
public:
    TOOLBAR();
    ~TOOLBAR() override;
    const char* class_name() const override { return "TOOLBAR"; }

    // A button raising menu item menu_id with picture number image of the
    // program's image strip. Buttons of one group above 0 are the toggles of
    // one exclusive choice (at most one pressed); all others are plain buttons.
    void append_button(unsigned menu_id, int image, const std::string& tooltip, int group = 0);
    void append_separator();
    void PRESSITEM(unsigned menu_id);
    void UNPRESSITEM(unsigned menu_id);
    bool ISPRESSED(unsigned menu_id) const;
    bool ISENABLED(unsigned menu_id) const;
    std::string tooltip(unsigned menu_id) const;
    // The tip of the button of a menu item; kept for a button appended later.
    // The button number (its picture) is not needed to find the button.
    bool ADDTIPTEXT(unsigned button, unsigned menu_id, const std::string& text);
    // Clicks the button as the user would.
    void click(unsigned menu_id);

    QToolBar* toolbar() const;
    void set_menu(kv::MENU* m) { menu_ = m; }
    void sync_enabled(unsigned menu_id, bool on);
    void adopt_control(CONTROL& c, QWidget* w, POINT origin, DIMENSION size) override;

private:
    QAction* button(unsigned menu_id) const;
    kv::MENU* menu_ = nullptr;
    std::map<unsigned, QPointer<QAction>> buttons_;
    std::map<int, QPointer<QActionGroup>> groups_;
    std::set<unsigned> pressed_;
    std::map<unsigned, std::string> tips_;
};
using ToolBarPtr = std::shared_ptr<TOOLBAR>;

// The program's image strip: the picture of an image number ("BMPTOOLBAR");
// a null icon leaves the library's stand-in (the number, or the tip's letters).
void set_toolbar_images(std::function<QIcon(int image)> images);

} // namespace kv
