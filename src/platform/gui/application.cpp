#include "platform/gui/application.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <set>
#include <vector>

#include "platform/gui/menu.h"
#include "platform/gui/window.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
APPLICATION* g_app = nullptr;
struct LoopEntry {
    QEventLoop* loop;
    const std::function<bool()>* done;
};
std::vector<LoopEntry> g_loops;
bool g_quitting = false;
std::vector<QPointer<QWidget>> g_blockers;
std::set<unsigned> g_keys_down;
bool g_insert_toggled = false;

unsigned vk_of(int key) { return gui::virtual_key(key); }

bool is_input_event(QEvent::Type t) {
    switch (t) {
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress: case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick: case QEvent::Wheel:
    case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::ShortcutOverride: case QEvent::Shortcut:
    case QEvent::ContextMenu: case QEvent::Close: case QEvent::TouchBegin: case QEvent::TouchUpdate:
    case QEvent::TouchEnd: case QEvent::TabletPress: case QEvent::Drop: case QEvent::DragEnter:
        return true;
    default:
        return false;
    }
}

class EventHub : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        QEvent::Type t = ev->type();
        if (!g_blockers.empty() && is_input_event(t) && gui::input_refused(obj)) {
            ev->ignore();
            return true;
        }
        if (t == QEvent::FocusOut && obj->isWidgetType()) gui::note_focus_out(static_cast<QWidget*>(obj));
        if (t == QEvent::KeyPress || t == QEvent::KeyRelease) {
            auto* ke = static_cast<QKeyEvent*>(ev);
            unsigned vk = vk_of(ke->key());
            if (vk == 45 && t == QEvent::KeyPress && !ke->isAutoRepeat() && obj->isWidgetType()) {
                // Once per key press: not again while it travels up to the parents.
                auto* w = static_cast<QWidget*>(obj);
                bool passed_up = ev == insert_event_ && insert_receiver_ && w->isAncestorOf(insert_receiver_);
                if (!passed_up) g_insert_toggled = !g_insert_toggled;
                insert_event_ = ev;
                insert_receiver_ = w;
            }
            if (vk) {
                if (t == QEvent::KeyPress) g_keys_down.insert(vk);
                else if (!ke->isAutoRepeat()) g_keys_down.erase(vk);
            }
            if (t == QEvent::KeyPress && obj->isWidgetType() && !seen_.contains(ev)) {
                seen_.insert(ev);
                bool fired = false;
                if (!gui::event_guard([&] { fired = fire_accelerator(static_cast<QWidget*>(obj), ke); })) fired = true;
                seen_.remove(ev);
                if (fired) return true;
            }
        }
        return false;
    }

private:
    // Accelerators of the menu of the receiver's top-level window.
    static bool fire_accelerator(QWidget* w, QKeyEvent* ke) {
        WINDOW* win = WINDOW::from_widget(w->window());
        if (!win) return false;
        auto menu = win->MENU();
        if (!menu) return false;
        return menu->handle_accelerator(ke->key(), ke->modifiers(), *win);
    }
    QSet<QEvent*> seen_;
    const QEvent* insert_event_ = nullptr;
    QPointer<QWidget> insert_receiver_;
};

EventHub* g_hub = nullptr;
} // namespace

APPLICATION::APPLICATION() {
    g_app = this;
    register_gui_classes();
    gui::ensure_event_hub();
}
APPLICATION::~APPLICATION() {
    if (g_app == this) g_app = nullptr;
}
APPLICATION* APPLICATION::current() { return g_app; }

void APPLICATION::EXEC() {
    g_quitting = false;
    running_ = true;
    gui::run_loop([] { return false; });
    running_ = false;
    g_quitting = false;
}

void APPLICATION::QUIT() {
    g_quitting = true;
    // Boxes and file dialogs of Qt run loops of their own: end them too.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (d && d->isVisible() && !WINDOW::from_widget(d)) d->reject();
    }
    for (auto it = g_loops.rbegin(); it != g_loops.rend(); ++it) it->loop->exit(0);
}

namespace gui {

bool run_loop(const std::function<bool()>& done) {
    if (g_quitting) return false;
    QEventLoop loop;
    g_loops.push_back({&loop, &done});
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || g_quitting) loop.exit(0);
    });
    poll.start(50);
    if (!done()) loop.exec();
    g_loops.erase(std::remove_if(g_loops.begin(), g_loops.end(), [&](const LoopEntry& e) { return e.loop == &loop; }),
                  g_loops.end());
    return !g_quitting;
}

void wake_loops() {
    for (auto& e : g_loops)
        if ((*e.done)()) e.loop->exit(0);
}

bool quitting() { return g_quitting; }

void push_input_blocker(QWidget* w) {
    ensure_event_hub();
    g_blockers.push_back(QPointer<QWidget>(w));
}

void pop_input_blocker(QWidget* w) {
    for (auto it = g_blockers.begin(); it != g_blockers.end();) {
        if (it->isNull() || it->data() == w) it = g_blockers.erase(it);
        else ++it;
    }
}

bool input_refused(QObject* receiver) {
    g_blockers.erase(std::remove_if(g_blockers.begin(), g_blockers.end(), [](const QPointer<QWidget>& p) {
        return p.isNull() || !p->isVisible();
    }), g_blockers.end());
    if (g_blockers.empty()) return false;
    QWidget* target = nullptr;
    if (receiver->isWidgetType()) target = static_cast<QWidget*>(receiver)->window();
    else if (auto* win = qobject_cast<QWindow*>(receiver)) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == win) target = top;
    }
    if (!target) return false;
    for (const auto& b : g_blockers)
        if (b->window() == target) return false;
    // A box or modal dialog opened during the operation (it is then the
    // topmost modal window), and popups, still take input; a modal dialog
    // from before the operation does not.
    if (target == QApplication::activeModalWidget()) return false;
    if (target->windowType() == Qt::Popup || target->windowType() == Qt::ToolTip) return false;
    return true;
}

QWidget* top_input_blocker() {
    for (auto it = g_blockers.rbegin(); it != g_blockers.rend(); ++it)
        if (!it->isNull() && (*it)->isVisible()) return it->data();
    return nullptr;
}

void report_escaped_error(const char* what) { qWarning("KORVAN: error left an event handler: %s", what); }

void ensure_event_hub() {
    if (g_hub || !QCoreApplication::instance()) return;
    g_hub = new EventHub;
    g_hub->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_hub);
}

} // namespace gui

bool key_down(unsigned vk) { return g_keys_down.count(vk) > 0; }
bool insert_toggled() { return g_insert_toggled; }
void set_insert_toggled(bool on) { g_insert_toggled = on; }
bool insert_mode() { return !g_insert_toggled; }
void set_insert_mode(bool on) { g_insert_toggled = !on; }

} // namespace kv
