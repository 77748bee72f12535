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

#include "platform/gui/resources.h"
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

    // Appending at this menu's own level, as the run-time menus are built:
    // an item (id, caption), a sub-menu under a caption (the sub-menu's items
    // then count as this menu's own), a separator. A menu-bar break cannot be
    // shown by Qt's menu bar: the sub-menu goes into the one row.
    QAction* APPENDITEM(unsigned id, const std::string& caption);
    QMenu* APPENDITEM(const std::shared_ptr<MENU>& sub, const std::string& caption, bool bar_break = false);
    void APPENDSEPARATOR();
    // Registers a top-level popup: its header is the entry at position (from 0)
    // of this menu; its prompt shows at the owner window while the popup is
    // open, and enabling or disabling the id greys its header.
    void REGISTERITEM(unsigned id, const HyperLabelPtr& hl, long owner_handle, int position);
    void SETAUTOUPDATE(unsigned value) { autoupdate_ = value; }
    unsigned AUTOUPDATE() const { return autoupdate_; }
    AcceleratorPtr ACCELERATOR() const { return accelerator_; }
    void ACCELERATOR(AcceleratorPtr table) { accelerator_ = std::move(table); }
    // The sub-menus appended with APPENDITEM, in order.
    const std::vector<std::shared_ptr<MENU>>& submenus() const { return children_; }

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
    // Greys the item in the menu but leaves its toolbar button as it is.
    void disable_menu_only(unsigned id);
    bool ISENABLED(unsigned id) const;
    void CHECKITEM(unsigned id);
    void UNCHECKITEM(unsigned id);
    std::string item_text(unsigned id) const;
    // The Qt action of an item (a popup's header action for a popup), or null.
    QAction* action(unsigned id) const;
    // The id of an item's action (here or in a sub-menu), 0 when unknown.
    unsigned id_of_action(const QAction* a) const;

    // The enabled states of every item and of the toolbar's buttons, and
    // putting them back: what a command that failed half way had switched.
    struct Look {
        std::map<unsigned, bool> items, buttons;
    };
    Look look() const;
    void restore(const Look& look);

    // Sub-menu at a position (from 0, separators count) of a popup (0: the top level).
    QMenu* GETSUBMENU(int position, unsigned parent_id = 0) const;
    // Shows the menu (or a sub-menu) as a context menu; commands go to owner.
    void SHOWASPOPUP(WINDOW& owner, QPoint global_pos, QMenu* sub = nullptr);

    std::shared_ptr<kv::TOOLBAR> TOOLBAR() const { return toolbar_; }
    void TOOLBAR(std::shared_ptr<kv::TOOLBAR> tb);

    // Raises the item's command at the target window, only while it is enabled.
    bool fire(unsigned id, WINDOW& target);
    // by_key: raised by its accelerator (the command's high word is 1).
    bool fire(unsigned id, WINDOW& target, bool by_key);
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
        // Top-level popups registered by position under this id (several may share one).
        std::vector<QPointer<QAction>> headers;
    };
    QWidget* container(unsigned parent_id) const;
    void apply_label(unsigned id);
    Item& item(unsigned id) { return entries_[id]; }
    // The entry of an id here or in an appended sub-menu.
    Item* find(unsigned id);
    const Item* find(unsigned id) const;
    MENU* top() { return parent_ ? parent_->top() : this; }
    QMenu* as_popup();
    void set_enabled(unsigned id, bool on, bool toolbar_follows = true);
    void connect_item(QAction* a, unsigned id);

    // The context of the actions' connections to this menu: it goes with the
    // menu and cuts only them (Qt watches the actions' end by its own ones).
    std::unique_ptr<QObject> receiver_ = std::make_unique<QObject>();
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
    MENU* parent_ = nullptr;
    std::vector<std::shared_ptr<MENU>> children_;
    AcceleratorPtr accelerator_;
    unsigned autoupdate_ = 0;
};
using MenuPtr = std::shared_ptr<MENU>;

// The toolbar: buttons tied to menu ids (a button raises its item's command
// and follows its enabled state), separators, a pressed state, and controls
// placed on it. It cannot be dragged unless ENABLEDRAG allows it.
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
    // The menu ids of the buttons.
    std::vector<unsigned> button_ids() const;
    std::string tooltip(unsigned menu_id) const;
    // The tip of the button of a menu item; kept for a button appended later.
    // The button number (its picture) is not needed to find the button.
    bool ADDTIPTEXT(unsigned button, unsigned menu_id, const std::string& text);
    // Clicks the button as the user would.
    void click(unsigned menu_id);

    // The run-time toolbar: button 0 is a separator, 1 to 132 the standard
    // buttons with their pictures; a custom button takes picture n (from 1)
    // of a bitmap strip and a caption.
    bool APPENDITEM(int button, unsigned menu_id = 0);
    bool APPENDITEM(int button, unsigned menu_id, const BITMAP& strip, int picture, const std::string& caption);
    void ENABLEITEM(unsigned menu_id) { sync_enabled(menu_id, true); }
    void DISABLEITEM(unsigned menu_id) { sync_enabled(menu_id, false); }
    // The picture size of the buttons.
    DIMENSION BUTTONSIZE() const { return button_size_; }
    void BUTTONSIZE(DIMENSION size);
    // 0 top, 1 bottom, 2 left, 3 right, 4 floating (the user may tear it off).
    int LOCATION() const { return location_; }
    void LOCATION(int location);
    // 0 plain, 1 concave, 2 convex.
    int BORDERSTYLE() const { return border_style_; }
    void BORDERSTYLE(int style);
    // 0 text only, 1 icon only, 2 text and icon.
    int BUTTONSTYLE() const { return button_style_; }
    void BUTTONSTYLE(int style);
    bool ENABLEDRAG() const { return drag_; }
    void ENABLEDRAG(bool on);
    int GAPSIZE() const { return gap_; }
    void GAPSIZE(int gap);
    int SEPARATORSIZE() const { return separator_size_; }
    void SEPARATORSIZE(int size);
    // Whether the buttons show their tips (the shell window switches them).
    void show_tips(bool on);
    bool tips_shown() const { return tips_shown_; }
    std::string button_text(unsigned menu_id) const;
    // The button number a custom button was appended with (0 for other buttons).
    int button_number(unsigned menu_id) const;
    QIcon button_icon(unsigned menu_id) const;

    QToolBar* toolbar() const;
    void set_menu(kv::MENU* m) { menu_ = m; }
    void sync_enabled(unsigned menu_id, bool on);
    // Takes the enabled states (and, for buttons without text, the captions) of the menu's items.
    void adopt_menu_state();
    void adopt_control(CONTROL& c, QWidget* w, POINT origin, DIMENSION size) override;

private:
    QAction* button(unsigned menu_id) const;
    QAction* add_button(unsigned menu_id, const QIcon& icon, const std::string& text);
    void apply_style_sheet();
    kv::MENU* menu_ = nullptr;
    DIMENSION button_size_{16, 16};
    int location_ = 0;
    int border_style_ = 1;
    int button_style_ = 1;
    bool drag_ = false;
    int gap_ = 2;
    int separator_size_ = 10;
    bool tips_shown_ = true;
    QObject* tip_filter_ = nullptr;
    // The context of the buttons' connections to this toolbar (see MENU).
    std::unique_ptr<QObject> receiver_ = std::make_unique<QObject>();
    std::map<unsigned, QPointer<QAction>> buttons_;
    std::map<int, QPointer<QActionGroup>> groups_;
    std::set<unsigned> pressed_;
    std::map<unsigned, std::string> tips_;
};
using ToolBarPtr = std::shared_ptr<TOOLBAR>;

// The dock area of a toolbar location (0 top, 1 bottom, 2 left, 3 right, 4 floating: top).
Qt::ToolBarArea toolbar_area(int location);

// The program's image strip: the picture of an image number ("BMPTOOLBAR");
// a null icon leaves the library's stand-in (the number, or the tip's letters).
void set_toolbar_images(std::function<QIcon(int image)> images);

} // namespace kv
