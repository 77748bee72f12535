#include "platform/gui/application.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include "platform/gui/window.h"
#include "platform/runtime/dispatch.h"

// Last: its macros would spoil the headers above.
#ifdef KV_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace kv {

namespace {
APPLICATION* g_app = nullptr;

// Whether the X server gives the keyboard to no window (a closed window's
// focus fell back to the root): a window manager or another program that
// holds it is left alone.
bool keyboard_unowned() {
#ifdef KV_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    ::Display* d = x11 ? x11->display() : nullptr;
    if (!d) return false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus == 0 || focus == PointerRoot || focus == DefaultRootWindow(d);
#else
    return false;
#endif
}

// On X without a window manager nobody activates the window beneath one
// that closes (a dialog, a file or print dialog): the keyboard then goes
// nowhere until a click. The closing window hands the activation on to the
// modal window still open, else to the window it stood over, as a window
// manager does.
class ActivationHandOn : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Hide) return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->isWindow() || w->windowType() == Qt::Popup) return false;
        QPointer<QWidget> beneath = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        // A window of ours without a parent widget stands over the one the window system was told.
        const QWindow* over = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!beneath && over && top->windowHandle() == over) beneath = top;
        QTimer::singleShot(0, this, [beneath] {
            // (the closed window may still count as the focus window here)
            const QWindow* focus = QGuiApplication::focusWindow();
            if ((focus && focus->isVisible()) || !keyboard_unowned()) return;
            QWidget* next = QApplication::activeModalWidget();
            if (!next) next = beneath;
            if (next && next->isVisible()) next->activateWindow();
        });
        return false;
    }
};

void hand_on_activation() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    app->installEventFilter(new ActivationHandOn(app));
}

} // namespace

APPLICATION::APPLICATION() {
    g_app = this;
    register_gui_classes();
    gui::ensure_event_hub();
    hand_on_activation();
}
APPLICATION::~APPLICATION() {
    if (g_app == this) g_app = nullptr;
}
APPLICATION* APPLICATION::current() { return g_app; }

void APPLICATION::EXEC() {
    gui::set_quitting(false);
    running_ = true;
    gui::run_loop([] { return false; });
    running_ = false;
    gui::set_quitting(false);
}

void APPLICATION::QUIT() {
    gui::set_quitting(true);
    // Boxes and file dialogs of Qt run loops of their own: end them too (a
    // box over a window finds that window as its own, but is not its widget).
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        const WINDOW* own = d ? WINDOW::from_widget(d) : nullptr;
        if (d && d->isVisible() && (!own || own->HANDLE() != d)) d->reject();
    }
    gui::exit_all_loops();
}

} // namespace kv
