/*
 * Makes a data window a top-level dialog with its menu bar and toolbar docked in its own layout. A
 * modal SHOW runs a nested event loop until the window is no longer open; running_ ties it to
 * on_closed, which wakes the loop so that its condition is tested again.
 */
#include "platform/gui/datadialog.h"

#include <QLayout>
#include <QMenuBar>
#include <QToolBar>

#include "platform/gui/eventloop.h"
#include "platform/gui/keyboardholder.h"
#include "platform/gui/menu.h"

namespace kv {

namespace {
QWidget* parent_widget_of(const ObjectPtr& owner) {
    auto w = std::dynamic_pointer_cast<WINDOW>(owner);
    return w && w->HANDLE() ? w->HANDLE()->window() : nullptr;
}
} // namespace

DATADIALOG::DATADIALOG(ObjectPtr owner, const std::string& resource, bool modal)
    : DATAWINDOW(TopLevel{}, owner, resource, 0), modal_(modal) {
    // The TopLevel base constructor builds nothing, so this must run before HANDLE() is used.
    build(false);
    if (QWidget* w = HANDLE()) {
        // A dialog window over its owner, not an MDI child.
        w->setParent(parent_widget_of(owner), Qt::Dialog);
        w->setFont(dialog_font());
    }
}

void DATADIALOG::MENU(std::shared_ptr<kv::MENU> menu) {
    QWidget* w = HANDLE();
    QLayout* lay = w ? w->layout() : nullptr;
    if (auto old = WINDOW::MENU(); old && lay && old != menu) {
        if (QMenuBar* bar = old->menubar(); bar && lay->menuBar() == bar) {
            lay->setMenuBar(nullptr);
            // Taken off the dialog, since Qt deletes child widgets with their parent and the bar
            // belongs to the old menu.
            bar->setParent(nullptr);
        }
        if (auto tb = old->TOOLBAR(); tb && tb->toolbar()) {
            lay->removeWidget(tb->toolbar());
            tb->toolbar()->setParent(nullptr);
        }
    }
    DATAWINDOW::MENU(menu);
    if (!menu || !lay) return;
    if (QMenuBar* bar = menu->menubar()) {
        lay->setMenuBar(bar);
        bar->show();
    }
    if (auto tb = menu->TOOLBAR(); tb && tb->toolbar()) {
        if (auto* box = qobject_cast<QBoxLayout*>(lay)) box->insertWidget(0, tb->toolbar());
        tb->toolbar()->show();
    }
}

void DATADIALOG::SHOW(int state) {
    QWidget* w = HANDLE();
    if (!w) return;
    if (!modal_) {
        DATAWINDOW::SHOW(state);
        return;
    }
    // A second SHOW while the loop runs must not nest another one.
    if (running_) return;
    // Closing drops the window's reference to itself, yet members are still used after the loop.
    auto keep = weak_from_this().lock();
    QPointer<QWidget> quiet = gui::prepare_modal(w) ? w : nullptr;
    DATAWINDOW::SHOW(state == SHOWCENTERED ? SHOWCENTERED : SHOWNORMAL);
    if (quiet) gui::begin_quiet_modal(quiet);
    running_ = true;
    gui::run_loop([this] { return !is_open(); });
    running_ = false;
    if (quiet) gui::end_quiet_modal(quiet);
}

void DATADIALOG::on_closed() {
    DATAWINDOW::on_closed();
    if (running_) gui::wake_loops();
}

} // namespace kv
