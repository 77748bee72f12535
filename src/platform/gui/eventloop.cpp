#include "platform/gui/eventloop.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSet>
#include <QShortcutEvent>
#include <QTimer>
#include <QMetaObject>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>


namespace kv {

namespace {
struct LoopEntry {
    QEventLoop* loop;
    const std::function<bool()>* done;
};
std::vector<LoopEntry> g_loops;
bool g_quitting = false;
std::vector<QPointer<QWidget>> g_blockers;
std::set<unsigned> g_keys_down;
// The keys whose last press came with Shift held (Shift+Tab is Qt's Backtab).
std::set<unsigned> g_pressed_with_shift;
bool g_insert_toggled = false;
gui::AcceleratorHandler g_accelerators;
QPointer<QWidget> g_last_focus_out;
// Work posted and not yet done (or dropped with its receiver).
int g_work_pending = 0;
bool g_doing_work = false;

constexpr int kDeferredWorkEvent = 1000 + 0x4B57;

class DeferredWork : public gui::WorkBeforeInput {
public:
    explicit DeferredWork(std::function<void()> w) : WorkBeforeInput(kDeferredWorkEvent), work(std::move(w)) {}
    std::function<void()> work;
};

// A key or click as the window system delivers it (first to the window:
// Qt has not picked the widget yet).
bool is_user_input(QObject* obj, const QEvent* ev) {
    if (!ev->spontaneous() || !obj->isWindowType()) return false;
    switch (ev->type()) {
    case QEvent::ShortcutOverride: case QEvent::KeyPress: case QEvent::KeyRelease:
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// Does the posted work, also the work it posts in turn (a focus move that
// selects its field's text), within bounds.
void do_pending_work() {
    if (g_doing_work) return;
    g_doing_work = true;
    for (int round = 0; round < 8 && g_work_pending > 0; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, gui::kPostedMessageEvent);
        QCoreApplication::sendPostedEvents(nullptr, kDeferredWorkEvent);
    }
    g_doing_work = false;
}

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

// Alt+letter where a button of the window that has the focus (a form in the
// MDI area) and a title of the menu bar above it share the mnemonic: the
// button, as in the form on its own; null when nothing clashes.
QAbstractButton* clashing_button(QObject* receiver, const QKeyEvent* ke) {
    const Qt::KeyboardModifiers mods = ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::AltModifier || ke->key() < Qt::Key_Space || ke->key() > 0xff || !receiver->isWidgetType())
        return nullptr;
    const QKeySequence pressed(ke->key() | Qt::AltModifier);
    QWidget* w = static_cast<QWidget*>(receiver);
    QMdiSubWindow* sub = nullptr;
    for (QWidget* p = w; p && !sub; p = p->parentWidget()) sub = qobject_cast<QMdiSubWindow*>(p);
    if (!sub) return nullptr;
    bool menu_title = false;
    for (QMenuBar* bar : sub->window()->findChildren<QMenuBar*>())
        for (QAction* a : bar->actions())
            if (bar->isVisible() && a->isVisible() && QKeySequence::mnemonic(a->text()) == pressed) menu_title = true;
    if (!menu_title) return nullptr;
    for (QAbstractButton* b : sub->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->isEnabled() && QKeySequence::mnemonic(b->text()) == pressed) return b;
    return nullptr;
}

class EventHub : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        QEvent::Type t = ev->type();
        if (t == static_cast<QEvent::Type>(kDeferredWorkEvent)) {
            auto work = std::move(static_cast<DeferredWork*>(ev)->work);
            if (work) gui::event_guard(work);
            return true;
        }
        if (g_work_pending > 0 && is_user_input(obj, ev)) {
            QPointer<QObject> alive(obj);
            do_pending_work();
            // The work closed the window the input was meant for.
            if (!alive) return true;
        }
        if (!g_blockers.empty() && is_input_event(t) && gui::input_refused(obj)) {
            ev->ignore();
            return true;
        }
        if (t == QEvent::Shortcut && obj->isWidgetType())
            if (auto* b = qobject_cast<QAbstractButton*>(obj); b && !static_cast<QShortcutEvent*>(ev)->isAmbiguous()) {
                // A button's mnemonic presses it now, not after Qt's 100 ms of
                // showing it down: keys typed next meet what the button did.
                b->setFocus(Qt::ShortcutFocusReason);
                b->click();
                return true;
            }
        if (t == QEvent::ShortcutOverride && clashing_button(obj, static_cast<QKeyEvent*>(ev))) {
            // The key goes to the form, not to the menu bar's title.
            ev->accept();
            return true;
        }
        if (t == QEvent::KeyPress && !static_cast<QKeyEvent*>(ev)->isAutoRepeat())
            if (QAbstractButton* b = clashing_button(obj, static_cast<QKeyEvent*>(ev))) {
                b->setFocus(Qt::ShortcutFocusReason);
                b->click();
                return true;
            }
        if (t == QEvent::FocusOut && obj->isWidgetType()) gui::note_focus_out(static_cast<QWidget*>(obj));
        if (t == QEvent::WindowActivate) forget_released_modifiers();
        if (t == QEvent::KeyPress || t == QEvent::KeyRelease) {
            auto* ke = static_cast<QKeyEvent*>(ev);
            unsigned vk = gui::virtual_key(ke->key());
            // Shift+Insert pastes and Ctrl+Insert copies: only the bare key turns the mode over.
            const bool bare = !(ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
            if (vk == 45 && bare && t == QEvent::KeyPress && !ke->isAutoRepeat() && obj->isWidgetType()) {
                // Once per key press: not again while it travels up to the parents.
                auto* w = static_cast<QWidget*>(obj);
                bool passed_up = ev == insert_event_ && insert_receiver_ && w->isAncestorOf(insert_receiver_);
                if (!passed_up) g_insert_toggled = !g_insert_toggled;
                insert_event_ = ev;
                insert_receiver_ = w;
            }
            if (vk) {
                if (t == QEvent::KeyPress) {
                    g_keys_down.insert(vk);
                    if ((ke->modifiers() & Qt::ShiftModifier) || ke->key() == Qt::Key_Backtab)
                        g_pressed_with_shift.insert(vk);
                    else
                        g_pressed_with_shift.erase(vk);
                } else if (!ke->isAutoRepeat()) {
                    g_keys_down.erase(vk);
                }
            }
            if (t == QEvent::KeyPress && obj->isWidgetType() && !seen_.contains(ev)) {
                seen_.insert(ev);
                bool fired = false;
                if (!gui::event_guard([&] { fired = g_accelerators && g_accelerators(static_cast<QWidget*>(obj), ke); })) fired = true;
                seen_.remove(ev);
                if (fired) return true;
            }
        }
        return false;
    }

private:
    QSet<QEvent*> seen_;
    const QEvent* insert_event_ = nullptr;
    QPointer<QWidget> insert_receiver_;
};

EventHub* g_hub = nullptr;
} // namespace

namespace gui {

WorkBeforeInput::WorkBeforeInput(int type) : QEvent(static_cast<QEvent::Type>(type)) { ++g_work_pending; }
WorkBeforeInput::~WorkBeforeInput() { --g_work_pending; }

void defer(QObject* context, std::function<void()> work) {
    if (!context) return;
    ensure_event_hub();
    QCoreApplication::postEvent(context, new DeferredWork(std::move(work)));
}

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
    // A blocker takes input, and so do the windows it opened (a box over it,
    // a window it lets through), as under a modal window.
    for (const auto& b : g_blockers) {
        const QWindow* own = b->window()->windowHandle();
        for (QWidget* p = target; p; p = p->parentWidget() ? p->parentWidget()->window() : nullptr)
            if (p == b->window()) return false;
        if (own && target->windowHandle() && own->isAncestorOf(target->windowHandle(), QWindow::IncludeTransients))
            return false;
    }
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

namespace {

// The escaped error waiting for its box, kept in fixed storage: it is noted
// where memory may have run out.
char g_escaped_what[200];
bool g_escaped_memory = false;
bool g_escaped_pending = false;

EscapedErrorBox g_escaped_box = nullptr;

void show_escaped_error() {
    if (g_escaped_box) g_escaped_box(g_escaped_what, g_escaped_memory);
    g_escaped_pending = false;
}

} // namespace

void set_escaped_error_box(EscapedErrorBox box) { g_escaped_box = box; }

void report_escaped_error(const char* what, bool out_of_memory) {
    // Written as it is, without allocating: the error may be the lack of memory.
    std::fputs("KORVAN: error left an event handler: ", stderr);
    std::fputs(what ? what : "unknown", stderr);
    std::fputs("\n", stderr);
    if (g_escaped_pending || g_quitting || !QCoreApplication::instance()) return;
    std::snprintf(g_escaped_what, sizeof g_escaped_what, "%s", what ? what : "unknown");
    g_escaped_memory = out_of_memory;
    g_escaped_pending = true;
    // The box comes once the event has unwound, with what it held given back.
    try {
        if (!QMetaObject::invokeMethod(QCoreApplication::instance(), &show_escaped_error, Qt::QueuedConnection))
            g_escaped_pending = false;
    } catch (...) {
        g_escaped_pending = false;
    }
}

void ensure_event_hub() {
    if (g_hub || !QCoreApplication::instance()) return;
    g_hub = new EventHub;
    g_hub->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_hub);
}

void set_accelerator_handler(AcceleratorHandler handler) { g_accelerators = std::move(handler); }

void note_focus_out(QWidget* w) { g_last_focus_out = w; }
QWidget* last_focus_out() { return g_last_focus_out.data(); }

unsigned virtual_key(int key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + static_cast<unsigned>(key - Qt::Key_F1);
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<unsigned>(key);
    switch (key) {
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    // The lock and system keys as Windows numbers them (AltGr is the right Alt there).
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Meta: case Qt::Key_Super_L: return 91;
    case Qt::Key_Super_R: return 92;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_AltGr: return 165;
    default: return 0;
    }
}


void set_quitting(bool on) { g_quitting = on; }

void exit_all_loops() {
    for (auto it = g_loops.rbegin(); it != g_loops.rend(); ++it) it->loop->exit(0);
}

} // namespace gui

bool key_down(unsigned vk) { return g_keys_down.count(vk) > 0; }
bool pressed_with_shift(unsigned vk) { return g_pressed_with_shift.count(vk) > 0; }

void forget_released_modifiers() {
    // Only a window system can be asked; offscreen runs see every release.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    if (!key_down(16) && !key_down(17) && !key_down(18)) return;
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    if (!(held & Qt::ShiftModifier)) g_keys_down.erase(16);
    if (!(held & Qt::ControlModifier)) g_keys_down.erase(17);
    if (!(held & Qt::AltModifier)) g_keys_down.erase(18);
}
bool insert_toggled() { return g_insert_toggled; }
void set_insert_toggled(bool on) { g_insert_toggled = on; }
bool insert_mode() { return !g_insert_toggled; }
void set_insert_mode(bool on) { g_insert_toggled = !on; }

} // namespace kv
