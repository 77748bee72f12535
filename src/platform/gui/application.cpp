#include "platform/gui/application.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/gui/keyboardholder.h"
#include "platform/gui/window.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
APPLICATION* g_app = nullptr;

// On X without a window manager nobody activates the window beneath one
// that closes (a dialog, a file or print dialog): the keyboard then goes
// nowhere until a click. The closing window hands the activation on to the
// modal window still open, else to the window it stood over, else (a
// window with no owner) to the one of ours that was active last, as a
// window manager does; only when it left the keyboard to no window (the
// rule of keyboardholder.h: another program or a window manager that holds
// it keeps it).
class ActivationHandOn : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Hide && e->type() != QEvent::WindowActivate) return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->isWindow() || w->windowType() == Qt::Popup) return false;
        if (e->type() == QEvent::WindowActivate) {
            note_active(w);
            return false;
        }
        QPointer<QWidget> beneath = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        // A window of ours without a parent widget stands over the one the window system was told.
        const QWindow* over = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!beneath && over && top->windowHandle() == over) beneath = top;
        for (auto it = recent_.rbegin(); !beneath && it != recent_.rend(); ++it)
            if (*it && *it != w && (*it)->isVisible()) beneath = *it;
        QTimer::singleShot(0, this, [beneath] {
            // (the closed window may still count as the focus window here)
            const QWindow* focus = QGuiApplication::focusWindow();
            if ((focus && focus->isVisible()) || !gui::keyboard_free()) return;
            QWidget* next = gui::running_modal();
            if (!next) next = beneath;
            if (next && next->isVisible()) next->activateWindow();
        });
        return false;
    }

private:
    // The program's windows in the order they were last active (the last one last).
    void note_active(QWidget* w) {
        recent_.erase(std::remove_if(recent_.begin(), recent_.end(),
                                     [w](const QPointer<QWidget>& p) { return !p || p == w; }),
                      recent_.end());
        recent_.push_back(w);
    }
    std::vector<QPointer<QWidget>> recent_;
};

// Qt hands the parts of a big image to its thread pool and waits for them;
// a worker it cannot start (the address space used up, as while an index
// build holds it) is waited for forever. One worker, started now and kept,
// serves every later request: no thread has to be started when memory is short.
// A program started short of memory may not get even this one: after two
// seconds the start goes on, and the pool may start a second worker later,
// as the first one counts as busy for good. Should the first start late
// after all, it is the one worker again.
void keep_one_image_worker() {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool) return;
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    struct Start {
        QSemaphore ran;
        std::atomic<bool> given_up{false};
    };
    auto start = std::make_shared<Start>();
    // Started and then idle, never ended (waitForDone would end it).
    pool->start([start, pool] {
        start->ran.release();
        if (start->given_up) pool->setMaxThreadCount(1);
    });
    if (start->ran.tryAcquire(1, 2000)) return;
    start->given_up = true;
    pool->setMaxThreadCount(2);
    if (start->ran.tryAcquire()) pool->setMaxThreadCount(1);   // started just now
}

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
    keep_one_image_worker();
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
