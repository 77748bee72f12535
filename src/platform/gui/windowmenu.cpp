// A window's menus: the menu bar and its accelerators, the commands of its
// menu and context menu, and the context menu's popup.
#include <QKeyEvent>

#include "platform/gui/menu.h"
#include "platform/gui/window.h"

namespace kv {

Symbol MENUCOMMANDEVENT::NAMESYM() const { return menu ? menu->NAMEOF(ITEMID()) : Symbol(); }
HyperLabelPtr MENUCOMMANDEVENT::HYPERLABEL() const { return menu ? menu->HYPERLABEL(ITEMID()) : nullptr; }

namespace {
// The accelerators of the menu of the receiver's top-level window. A box
// or popup that is no window of ours keeps its keys: they never reach the
// window beneath it (a delete question would else act on another record).
bool fire_menu_accelerator(QWidget* w, QKeyEvent* ke) {
    QWidget* top = w->window();
    WINDOW* win = WINDOW::from_widget(top);
    if (!win || win->HANDLE() != top) return false;
    auto menu = win->MENU();
    if (!menu) return false;
    return menu->handle_accelerator(ke->key(), ke->modifiers(), *win);
}
} // namespace

void WINDOW::install_menu_accelerators() { gui::set_accelerator_handler(fire_menu_accelerator); }

void WINDOW::MENU(std::shared_ptr<kv::MENU> menu) {
    if (menu_ && menu_ != menu) menu_->detach(this);
    menu_ = std::move(menu);
    if (menu_) menu_->attach(this);
}

void WINDOW::detach_menu() {
    if (menu_) menu_->detach(this);
}

void WINDOW::menu_command(EVENT& e) {
    kv::MENU* m = e.menu ? e.menu : menu_.get();
    if (!m && context_menu_) m = context_menu_.get();
    if (m && m->has_item(LOWORD(e.WPARAM()))) {
        MENUCOMMANDEVENT me(e);
        me.SETMENU_(m);
        MENUCOMMAND(me);
    }
}

bool WINDOW::show_context_menu(const QPoint& at) {
    if (!context_menu_) return false;
    context_menu_->SHOWASPOPUP(context_menu_target(), at);
    return true;
}

} // namespace kv
