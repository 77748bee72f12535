/*
 * Builds the application's main window from a QMainWindow with a QMdiArea as its central widget,
 * and finds the named icons it can wear. The constructor hands the main window to WINDOW; later
 * calls get both widgets back by casting HANDLE(), and test for null before using them. Menu bar
 * and toolbar come from the MENU object and are swapped as a pair, while tooltip state and status
 * bar are kept here and outlast a change of menu.
 */
#include "platform/gui/shellwindow.h"
#include "platform/gui/mdichild.h"
#include "platform/gui/formfit.h"

#include <QLayout>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <map>

#include "platform/gui/application.h"
#include "platform/gui/keyboardholder.h"
#include "platform/gui/menu.h"
#include "platform/gui/resources.h"
#include "platform/gui/statusbar.h"

namespace kv {

namespace {
// A local static is built on first use, so an icon can be registered even during static
// initialisation of another source file.
std::map<std::string, QIcon>& icon_resources() {
    static std::map<std::string, QIcon> m;
    return m;
}

QIcon plain_icon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 110, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("K"));
    return QIcon(pm);
}
} // namespace

// A registered icon wins over the resource index. The null test comes last, so an unknown name, an
// unreadable file and a registered null icon all end with the drawn picture.
ICON::ICON(const std::string& resource) : resource_(resource) {
    auto it = icon_resources().find(resource);
    if (it != icon_resources().end()) icon_ = it->second;
    else if (!resource.empty()) icon_ = load_picture(QString::fromStdString(resource_path("ICON", resource)));
    if (icon_.isNull()) icon_ = plain_icon();
}

// Registering a name again replaces its picture for later lookups; ICON objects already built keep
// their own copy.
void ICON::register_resource(const std::string& name, const QIcon& icon) { icon_resources()[name] = icon; }

SHELLWINDOW::SHELLWINDOW(ObjectPtr owner) : WINDOW(owner) {
    auto* mw = new QMainWindow;
    auto* mdi = new QMdiArea(mw);
    mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mw->setCentralWidget(mdi);
    // The window system's default size of a main window: room for the forms, never past the screen.
    QSize size(1024, 768);
    // boundedTo takes the smaller value of each dimension: a free area of 1280 by 720 gives 1024
    // by 720.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableGeometry().size());
    mw->resize(size);
    set_widget(mw);
}

void SHELLWINDOW::SHOW(int state) {
    WINDOW::SHOW(state);
    QWidget* w = HANDLE();
    if (w && state != SHOWZOOMED && state != SHOWICONIZED) gui::keep_in_room(*w);
    // Without a window manager nobody gives the main window the keyboard:
    // it takes it when no window holds it (never from another program).
    if (w && state != SHOWICONIZED && gui::keyboard_free()) w->activateWindow();
}

QMainWindow* SHELLWINDOW::mainwindow() const { return qobject_cast<QMainWindow*>(HANDLE()); }
QMdiArea* SHELLWINDOW::mdi_area() const { return mainwindow() ? qobject_cast<QMdiArea*>(mainwindow()->centralWidget()) : nullptr; }
QWidget* SHELLWINDOW::canvas() const { return mdi_area(); }

// A null icon is stored, but the window goes on showing the previous picture.
void SHELLWINDOW::ICON(const std::shared_ptr<kv::ICON>& icon) {
    icon_ = icon;
    if (auto* mw = mainwindow(); mw && icon) mw->setWindowIcon(icon->qicon());
}

// Setting the same menu again skips the removal; a null menu takes the old one away and puts
// nothing in its place.
void SHELLWINDOW::MENU(std::shared_ptr<kv::MENU> menu) {
    QMainWindow* mw = mainwindow();
    auto old = WINDOW::MENU();
    if (mw && old && old != menu) {
        // Take the old bar and toolbar back so that QMainWindow does not delete them.
        if (QMenuBar* bar = old->menubar(); bar && mw->menuWidget() == bar) {
            // Cleared through the layout because QMainWindow::setMenuBar would schedule the old
            // bar for deletion.
            mw->layout()->setMenuBar(nullptr);
            bar->setParent(nullptr);
        }
        if (auto tb = old->TOOLBAR(); tb && tb->toolbar()) {
            mw->removeToolBar(tb->toolbar());
            // removeToolBar only hides the toolbar and leaves it a child of the main window, which
            // would delete it on destruction.
            tb->toolbar()->setParent(nullptr);
        }
    }
    WINDOW::MENU(menu);
    if (!mw || !menu) return;
    if (QMenuBar* bar = menu->menubar()) {
        mw->setMenuBar(bar);
        // setParent hides a widget, so a bar that was detached earlier must be shown again.
        bar->show();
    }
    if (auto tb = menu->TOOLBAR(); tb && tb->toolbar()) {
        mw->addToolBar(toolbar_area(tb->LOCATION()), tb->toolbar());
        tb->show_tips(tooltips_);
        tb->toolbar()->show();
    }
}

void SHELLWINDOW::ENABLETOOLTIPS(bool on) {
    tooltips_ = on;
    if (auto menu = WINDOW::MENU(); menu && menu->TOOLBAR()) menu->TOOLBAR()->show_tips(on);
}

// The bar is created on the first switch-on; switching off only hides it, so the same object and
// its contents return.
void SHELLWINDOW::ENABLESTATUSBAR(bool on) {
    QMainWindow* mw = mainwindow();
    if (!mw) return;
    if (on && !statusbar_) {
        statusbar_ = std::make_shared<kv::STATUSBAR>();
        mw->setStatusBar(statusbar_->statusbar());
    }
    if (statusbar_ && statusbar_->statusbar()) statusbar_->statusbar()->setVisible(on);
}

// A window object may own the subwindow itself or the widget inside it; the first case is tried
// before the second.
WINDOW* mdi_child_of(const QWidget* sub) {
    if (!sub) return nullptr;
    if (WINDOW* own = WINDOW::from_widget(sub); own && own->HANDLE() == sub) return own;
    if (auto* s = qobject_cast<const QMdiSubWindow*>(sub)) return WINDOW::from_widget(s->widget());
    return nullptr;
}

std::shared_ptr<WINDOW> SHELLWINDOW::GETACTIVECHILD() const {
    QMdiArea* mdi = mdi_area();
    if (!mdi) return nullptr;
    QMdiSubWindow* sub = mdi->activeSubWindow();
    if (!sub) return nullptr;
    WINDOW* w = mdi_child_of(sub);
    // lock() yields null for a window no shared_ptr owns, so the caller gets null instead of a
    // second owner.
    return w ? std::dynamic_pointer_cast<WINDOW>(w->weak_from_this().lock()) : nullptr;
}

QMdiSubWindow* SHELLWINDOW::add_child(QWidget* w) {
    QMdiArea* mdi = mdi_area();
    return mdi ? mdi->addSubWindow(w) : nullptr;
}

void SHELLWINDOW::menu_highlight(unsigned id, const std::string& description) {
    if (statusbar_) statusbar_->SETMESSAGE(description);
}

// Outside a running event loop, closing the shell leaves the application alone.
void SHELLWINDOW::on_closed() {
    if (APPLICATION* app = APPLICATION::current(); app && app->running()) app->QUIT();
}

} // namespace kv
