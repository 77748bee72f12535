#include "platform/gui/window.h"
#include "platform/gui/dialogunits.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QMenuBar>
#include <QStyle>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "platform/gui/drawing.h"
#include "platform/gui/keyboardholder.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/dispatch.h"

namespace kv {

// Forwards the native window's events to its window object.
class WindowBridge : public QObject {
public:
    explicit WindowBridge(WINDOW* w) : window(w) {}
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (!window) return false;
        bool consumed = false;
        if (!gui::event_guard([&] { consumed = window->bridge_event(obj, ev); })) consumed = true;
        return consumed;
    }
    // The window's widget, which may live on for a moment, no longer leads back to it.
    static void unlink(WINDOW& w);
    WINDOW* window;
};

namespace {
const char* const kWindowProperty = "kv_window";
const char* const kHandleProperty = "kv_hwnd";
DIMENSION g_screen_override;
std::function<void(unsigned)> g_beep_hook;

// Window handles: numbers from a counter, never reused, so a number names
// one native window for the whole run.
long g_next_handle = 0x1000;
std::unordered_map<long, QPointer<QWidget>> g_handles;

// The focus change being delivered, when the layer moves the focus itself
// (Qt's own changes are followed through the last focus-out).
QPointer<QWidget> g_change_from, g_change_to;
bool g_change_known = false;
QPointer<QWidget> g_last_given;
// The reason of the focus-in being delivered to a window's handler.
Qt::FocusReason g_focus_in_reason = Qt::OtherFocusReason;
// The widget whose window was told last that it has the focus (and not yet
// that it lost it). Qt's focus child of an inactive window can differ: Qt
// only notes it there, and a focus change begun before a modal dialog is
// not finished after it.
QPointer<QWidget> g_focus_holder;

// A top-level window w is being hidden.
void hand_back_activation(WINDOW& w) {
    // A window manager makes another window active when the active one goes;
    // without one none is, and a window that is not active hears of no focus
    // change while the user types and tabs on in it. The window this one
    // belongs to takes over when no shown window is active afterwards and
    // the closed window left the keyboard to no window (another program or
    // a window manager that holds it keeps it).
    // Only a window system needs it: offscreen runs activate on their own.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto owner = w.owner_window();
    QPointer<QWidget> back = owner && owner->HANDLE() ? owner->HANDLE()->window() : nullptr;
    QPointer<QWidget> gone = w.HANDLE();
    if (!back || back == gone) return;
    QTimer::singleShot(0, back, [back, gone] {
        QWidget* active = QApplication::activeWindow();
        if (back && back->isVisible() && (!active || active == gone || !active->isVisible()) && !gui::quitting() &&
            gui::keyboard_free())
            back->activateWindow();
    });
}

} // namespace

// A message posted to a window (delivered through its widget's event queue).
class PostedMessage : public gui::WorkBeforeInput {
public:
    PostedMessage(unsigned m, unsigned long w, long l)
        : WorkBeforeInput(gui::kPostedMessageEvent), message(m), wparam(w), lparam(l) {}
    unsigned message;
    unsigned long wparam;
    long lparam;
};

namespace gui {

long send_message(WINDOW* target, unsigned message, unsigned long wparam, long lparam) {
    if (!target) return 0;
    EVENT e(message, wparam, lparam, target);
    // A command sent for a control carries the control's window handle, as a click's does.
    if (message == WM_COMMAND && lparam != 0)
        if (WINDOW* w = WINDOW::from_handle(lparam)) e.control = w->as_control();
    return target->dispatch_event(e);
}

void post_message(WINDOW* target, unsigned message, unsigned long wparam, long lparam) {
    if (!target || !target->HANDLE()) return;
    QCoreApplication::postEvent(target->HANDLE(), new PostedMessage(message, wparam, lparam));
}

long send_message(long handle, unsigned message, unsigned long wparam, long lparam) {
    return send_message(WINDOW::from_handle(handle), message, wparam, lparam);
}

void post_message(long handle, unsigned message, unsigned long wparam, long lparam) {
    post_message(WINDOW::from_handle(handle), message, wparam, lparam);
}

long handle_of(const QWidget* w) {
    if (!w) return 0;
    QVariant v = w->property(kHandleProperty);
    if (v.isValid()) return static_cast<long>(v.toLongLong());
    auto* mw = const_cast<QWidget*>(w);
    long h = (g_next_handle += 4);
    mw->setProperty(kHandleProperty, QVariant::fromValue<qlonglong>(h));
    g_handles[h] = mw;
    QObject::connect(mw, &QObject::destroyed, [h] { g_handles.erase(h); });
    return h;
}

QWidget* widget_of_handle(long handle) {
    auto it = g_handles.find(handle);
    return it == g_handles.end() ? nullptr : it->second.data();
}

QWidget* focus_change_from() { return g_change_known ? g_change_from.data() : last_focus_out(); }

Qt::FocusReason focus_in_reason() { return g_focus_in_reason; }

QWidget* focus_change_to() {
    if (g_change_known) return g_change_to.data();
    return QApplication::focusWidget();
}

namespace {

// Tells from (when given) that it lost the focus and to that it got it.
void report_focus_move(const QPointer<QWidget>& from, const QPointer<QWidget>& to, Qt::FocusReason reason) {
    if (from && from != to) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(from.data(), &out);
    }
    if (to) {
        QFocusEvent in(QEvent::FocusIn, reason);
        QApplication::sendEvent(to.data(), &in);
    }
}

// The window was told last that held has the focus, and Qt has moved it
// to w without a word: a window that is not active only notes its focus
// child (a click into it comes before its activation when no window
// manager activates it first). The change is reported as the click's, the
// loss first, so that the field left is checked and written.
bool report_silent_move(QWidget* held, QWidget* w) {
    if (!held || !w || held == w || held->window() != w->window()) return false;
    QPointer<QWidget> from_p(held), to_p(w);
    auto saved_from = g_change_from, saved_to = g_change_to;
    const bool saved_known = g_change_known;
    g_change_from = from_p;
    g_change_to = to_p;
    g_change_known = true;
    report_focus_move(from_p, to_p, Qt::MouseFocusReason);
    g_change_from = saved_from;
    g_change_to = saved_to;
    g_change_known = saved_known;
    return true;
}
} // namespace

void give_focus(QWidget* to, Qt::FocusReason reason) {
    if (!to || !to->isEnabled()) return;
    QWidget* top = to->window();
    QWidget* old = QApplication::focusWidget();
    if (!old || old->window() != top) old = top->focusWidget();
    if (old == to && g_focus_holder == to) {
        to->setFocus(reason);
        return;
    }
    g_last_given = to;
    QPointer<QWidget> from_p(g_focus_holder ? g_focus_holder.data() : old), to_p(to);
    auto saved_from = g_change_from, saved_to = g_change_to;
    bool saved_known = g_change_known;
    g_change_from = from_p;
    g_change_to = to;
    g_change_known = true;
    to->setFocus(reason);
    // Qt told nobody: an inactive window only notes its focus child, and
    // a child it had noted already gets no event at all. The program
    // relies on the change being reported now, the loss first.
    if (to_p && g_focus_holder != to_p) report_focus_move(from_p == g_focus_holder ? from_p : nullptr, to_p, reason);
    g_change_from = saved_from;
    g_change_to = saved_to;
    g_change_known = saved_known;
}

} // namespace gui

long WINDOW::hwnd() const { return gui::handle_of(widget_.data()); }

WINDOW* WINDOW::from_handle(long handle) {
    QWidget* w = gui::widget_of_handle(handle);
    if (!w) return nullptr;
    QVariant v = w->property(kWindowProperty);
    return v.isValid() ? static_cast<WINDOW*>(v.value<void*>()) : nullptr;
}

HyperLabelPtr HELPREQUESTEVENT::HYPERLABEL() const { return window() ? window()->HYPERLABEL() : nullptr; }
std::string HELPREQUESTEVENT::HELPCONTEXT() const {
    auto hl = HYPERLABEL();
    return hl ? hl->HELPCONTEXT() : std::string();
}

WINDOW::WINDOW(ObjectPtr owner) : owner_(owner) {
    register_gui_classes();
    static const bool accelerators_handed_in = [] {
        install_menu_accelerators();
        return true;
    }();
    (void)accelerators_handed_in;
    gui::ensure_event_hub();
}

void WindowBridge::unlink(WINDOW& w) {
    // The bridge lives on the widget: it finds it also after a control's
    // window has let go of it (its owner's widget deletes it later).
    auto* b = static_cast<WindowBridge*>(w.bridge_.data());
    if (b) b->window = nullptr;
    QWidget* widget = w.widget_ ? w.widget_.data() : b ? qobject_cast<QWidget*>(b->parent()) : nullptr;
    if (widget && widget->property(kWindowProperty).value<void*>() == &w) widget->setProperty(kWindowProperty, QVariant());
}

WINDOW::~WINDOW() {
    detach_menu();
    orphan_controls();
    // The widget can live on for a moment (its owner's widget deletes it later).
    WindowBridge::unlink(*this);
    if (QWidget* w = widget_.data()) {
        w->hide();
        w->deleteLater();
    }
}

std::shared_ptr<WINDOW> WINDOW::owner_window() const { return std::dynamic_pointer_cast<WINDOW>(OWNER()); }

void WINDOW::set_widget(QWidget* w) {
    widget_ = w;
    if (!w) return;
    w->setProperty(kWindowProperty, QVariant::fromValue<void*>(this));
    auto* bridge = new WindowBridge(this);
    bridge->setParent(w);
    w->installEventFilter(bridge);
    bridge_ = bridge;
}

WINDOW* WINDOW::from_widget(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        QVariant v = w->property(kWindowProperty);
        if (v.isValid()) return static_cast<WINDOW*>(v.value<void*>());
    }
    return nullptr;
}

bool WINDOW::is_visible() const { return widget_ && widget_->isVisible(); }

void WINDOW::SHOW(int state) {
    QWidget* w = widget_.data();
    if (!w) return;
    if (w->isWindow() && !keep_alive_) keep_alive_ = weak_from_this().lock();
    switch (state) {
    case SHOWICONIZED: w->showMinimized(); break;
    case SHOWZOOMED: w->showMaximized(); break;
    case SHOWCENTERED:
        // Shown first, so that the frame counts in the size being centred.
        w->showNormal();
        CENTER();
        break;
    default:
        if (w->isWindow()) w->showNormal();
        else w->show();
        break;
    }
}

void WINDOW::HIDE() {
    if (widget_) widget_->hide();
}

void WINDOW::DESTROY() {
    QWidget* w = widget_.data();
    if (!w) return;
    WindowBridge::unlink(*this);
    widget_.clear();
    forget_control_widgets();
    w->hide();
    w->deleteLater();
    ObjectPtr keep = std::move(keep_alive_);
    on_closed();
}

std::string WINDOW::CAPTION() const {
    if (!widget_) return {};
    return from_qstring(widget_->windowTitle());
}

void WINDOW::CAPTION(const std::string& text) {
    if (widget_) widget_->setWindowTitle(to_qstring(text));
}

void WINDOW::HYPERLABEL(HyperLabelPtr hl) { hyperlabel_ = std::move(hl); }

long WINDOW::canvas_height() const {
    QWidget* c = canvas();
    return c ? c->height() : 0;
}

QRect WINDOW::reference_rect() const {
    auto owner = owner_window();
    if (owner && owner->is_open()) {
        // The owner's whole window, so that a window centred by size is centred on it.
        QWidget* o = owner->HANDLE();
        if (o->isWindow()) return o->frameGeometry();
        return QRect(o->mapToGlobal(QPoint(0, 0)), o->size());
    }
    DIMENSION s = screen_size();
    return QRect(0, 0, static_cast<int>(s.width), static_cast<int>(s.height));
}

POINT WINDOW::ORIGIN() const {
    QWidget* w = widget_.data();
    if (!w) return {};
    if (w->isWindow()) {
        QRect r = w->frameGeometry();
        QRect ref = reference_rect();
        return {r.x() - ref.x(), (ref.y() + ref.height()) - (r.y() + r.height())};
    }
    QRect g = w->geometry();
    long h = w->parentWidget() ? w->parentWidget()->height() : 0;
    return {g.x(), h - (g.y() + g.height())};
}

void WINDOW::ORIGIN(POINT p) {
    QWidget* w = widget_.data();
    if (!w) return;
    if (w->isWindow()) {
        QRect r = w->frameGeometry();
        QRect ref = reference_rect();
        w->move(static_cast<int>(ref.x() + p.x), static_cast<int>(ref.y() + ref.height() - p.y - r.height()));
        return;
    }
    long h = w->parentWidget() ? w->parentWidget()->height() : 0;
    w->move(static_cast<int>(p.x), static_cast<int>(h - p.y - w->height()));
}

DIMENSION WINDOW::SIZE() const {
    QWidget* w = widget_.data();
    if (!w) return {};
    QSize s = w->isWindow() ? w->frameGeometry().size() : w->size();
    return {s.width(), s.height()};
}

void WINDOW::SIZE(DIMENSION d) {
    QWidget* w = widget_.data();
    if (!w) return;
    POINT o = ORIGIN();
    if (w->isWindow()) {
        QSize frame = w->frameGeometry().size() - w->size();
        w->resize(static_cast<int>(d.width - frame.width()), static_cast<int>(d.height - frame.height()));
    } else {
        w->resize(static_cast<int>(d.width), static_cast<int>(d.height));
    }
    ORIGIN(o);
}

BOUNDINGBOX WINDOW::CANVASAREA() const {
    QWidget* c = canvas();
    if (!c) return {};
    return {{0, 0}, {c->width(), c->height()}};
}

BOUNDINGBOX WINDOW::WINDOWAREA() const { return {ORIGIN(), SIZE()}; }

DIMENSION WINDOW::SIZETEXT(const std::string& text) const {
    QFontMetrics fm(widget_ ? widget_->font() : QApplication::font());
    QSize s = fm.size(Qt::TextSingleLine, to_qstring(text));
    return {s.width(), s.height()};
}

WINDOW& WINDOW::CENTER() {
    QRect ref = reference_rect();
    DIMENSION s = SIZE();
    ORIGIN({(ref.width() - s.width) / 2, (ref.height() - s.height) / 2});
    return *this;
}

void WINDOW::ENABLE() {
    if (widget_) widget_->setEnabled(true);
}
void WINDOW::DISABLE() {
    if (widget_) widget_->setEnabled(false);
}
void WINDOW::SETFOCUS() {
    QWidget* w = widget_.data();
    if (!w) return;
    if (w->isWindow()) {
        w->activateWindow();
        w->setFocus();
        return;
    }
    gui::give_focus(w);
}
void WINDOW::font(const std::shared_ptr<FONT>& f) {
    if (widget_ && f) widget_->setFont(f->qfont());
}

std::shared_ptr<BRUSH> WINDOW::BACKGROUND() const {
    if (!background_) {
        const QWidget* c = canvas();
        const QColor face = c ? c->palette().color(QPalette::Window) : QColor(Qt::lightGray);
        background_ = std::make_shared<BRUSH>(COLOR(face.red(), face.green(), face.blue()));
    }
    return background_;
}

void WINDOW::BACKGROUND(std::shared_ptr<BRUSH> brush) {
    background_ = std::move(brush);
    QWidget* c = canvas();
    if (!c || !background_) return;
    QPalette p = c->palette();
    p.setColor(QPalette::Window, background_->color());
    c->setPalette(p);
    c->setAutoFillBackground(true);
}

ObjectPtr WINDOW::HELPDISPLAY() const {
    if (help_display_) return help_display_;
    if (auto o = owner_window()) return o->HELPDISPLAY();
    return nullptr;
}

void WINDOW::adopt_control(CONTROL& c, QWidget* w, POINT origin, DIMENSION size) {
    QWidget* parent = canvas();
    if (parent) w->setParent(parent);
    if (size.width > 0 || size.height > 0) {
        long h = parent ? parent->height() : 0;
        w->setGeometry(static_cast<int>(origin.x), static_cast<int>(h - origin.y - size.height),
                       static_cast<int>(size.width), static_cast<int>(size.height));
    }
    if (parent) w->show();
}

long WINDOW::dispatch_event(EVENT& e) {
    auto keep = weak_from_this().lock();
    if (!e.window()) e.set_window(this);
    EVENTRETURNVALUE = 0;
    return DISPATCH(e);
}

bool WINDOW::close_request(EVENT& e) {
    if (!is_open() || closing_) return false;
    closing_ = true;
    bool ok = QUERYCLOSE(e);
    if (ok) {
        CLOSE(e);
        DESTROY();
    }
    closing_ = false;
    return ok;
}

void WINDOW::ENDWINDOW(bool send_now) {
    if (!is_open()) return;
    if (send_now) {
        EVENT e(WM_CLOSE, 0, 0, this);
        dispatch_event(e);
        return;
    }
    std::weak_ptr<Object> weak = weak_from_this();
    QPointer<QWidget> w = widget_;
    gui::defer(w, [weak, this] {
        if (auto keep = weak.lock()) {
            EVENT e(WM_CLOSE, 0, 0, this);
            dispatch_event(e);
        }
    });
}

void WINDOW::MENUCOMMAND(MENUCOMMANDEVENT& e) {
    Symbol name = e.NAMESYM();
    if (name.null()) return;
    if (has_method(*this, name.name())) {
        send(*this, name.name());
        return;
    }
    if (class_exists(name.name())) {
        ObjectPtr self = weak_from_this().lock();
        ObjectPtr obj = create_instance(name.name(), Array{Usual(self)});
        if (auto w = std::dynamic_pointer_cast<WINDOW>(obj)) w->SHOW();
    }
}

void WINDOW::MOUSEBUTTONDOWN(MOUSEEVENT& e) {}

void WINDOW::HELPREQUEST(HELPREQUESTEVENT& e) {
    if (auto o = owner_window()) o->HELPREQUEST(e);
}

void WINDOW::BUTTONCLICK(CONTROLEVENT& e) {
    Symbol name = e.NAMESYM();
    if (!name.null() && has_method(*this, name.name())) send(*this, name.name());
}

long WINDOW::DISPATCH(EVENT& e) {
    switch (e.MESSAGE()) {
    case WM_CLOSE:
        close_request(e);
        EVENTRETURNVALUE = 1;
        break;
    case WM_COMMAND:
        if (e.control) control_notification(e);
        else if (e.LPARAM() == 0 && HIWORD(e.WPARAM()) <= 1) menu_command(e);
        break;
    case WM_SYSCOMMAND:
        if ((e.WPARAM() & 0xFFF0u) == SC_CLOSE) close_request(e);
        break;
    case WM_HELP: {
        HELPREQUESTEVENT he(e);
        HELPREQUEST(he);
        EVENTRETURNVALUE = 1;
        break;
    }
    case WM_NEXTDLGCTL:
        if (e.LPARAM() != 0) {
            if (WINDOW* w = from_handle(static_cast<long>(e.WPARAM()))) w->SETFOCUS();
        } else {
            next_control(e.WPARAM() != 0);
        }
        break;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: {
        MOUSEEVENT me(e);
        MOUSEBUTTONDOWN(me);
        break;
    }
    case WM_KEYDOWN: case WM_SYSKEYDOWN: {
        KEYEVENT ke(e);
        KEYDOWN(ke);
        break;
    }
    case WM_KEYUP: {
        KEYEVENT ke(e);
        KEYUP(ke);
        break;
    }
    case WM_MOVE: MOVE(e); break;
    case WM_SIZE: RESIZE(e); break;
    case WM_PAINT: EXPOSE(e); break;
    case WM_ACTIVATE:
        if (LOWORD(e.WPARAM())) ACTIVATE(e);
        else DEACTIVATE(e);
        break;
    case WM_SETFOCUS: case WM_KILLFOCUS: FOCUSCHANGE(e); break;
    case WM_INITMENU: case WM_INITMENUPOPUP: MENUINIT(e); break;
    default: break;
    }
    return EVENTRETURNVALUE;
}

bool WINDOW::bridge_event(QObject* obj, QEvent* ev) {
    if (obj != widget_.data()) return false;
    auto keep = weak_from_this().lock();
    if (ev->type() == static_cast<QEvent::Type>(gui::kPostedMessageEvent)) {
        auto* pm = static_cast<PostedMessage*>(ev);
        EVENT e(pm->message, pm->wparam, pm->lparam, this);
        dispatch_event(e);
        return true;
    }
    switch (ev->type()) {
    case QEvent::Close: {
        if (closing_) return false;
        ev->ignore();
        // The window system's close (a title bar's close box, Alt+F4 through a
        // window manager) is the system command; the program's own is WM_CLOSE.
        const bool system = ev->spontaneous();
        EVENT e(system ? WM_SYSCOMMAND : WM_CLOSE, system ? SC_CLOSE : 0, 0, this);
        dispatch_event(e);
        return true;
    }
    case QEvent::KeyPress: return key_press(static_cast<QKeyEvent*>(ev));
    case QEvent::KeyRelease: return key_release(static_cast<QKeyEvent*>(ev));
    case QEvent::MouseButtonPress: {
        // A disabled window takes no click: Qt passes it on to the window
        // around it (this filter sees it first).
        if (!widget_->isEnabled()) return false;
        // A press into a window that is not active has moved its focus
        // without a word; the field left hears of it before the press acts
        // (a button's command runs before the window is activated).
        if (QWidget* top = widget_->window(); !top->isActiveWindow())
            gui::report_silent_move(g_focus_holder.data(), top->focusWidget());
        auto* me = static_cast<QMouseEvent*>(ev);
        QPoint p = me->position().toPoint();
        bool right = me->button() == Qt::RightButton;
        EVENT e(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, 0,
                static_cast<long>((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16)), this);
        e.right_button = right;
        e.position = {p.x(), canvas_height() - p.y()};
        dispatch_event(e);
        return false;
    }
    case QEvent::ContextMenu: return show_context_menu(static_cast<QContextMenuEvent*>(ev)->globalPos());
    case QEvent::FocusIn: case QEvent::FocusOut: {
        auto reason = static_cast<QFocusEvent*>(ev)->reason();
        bool in = ev->type() == QEvent::FocusIn;
        // A check on leaving a field may open a modal dialog inside the focus
        // change; Qt then repeats the focus-out once the dialog is gone. A
        // window that has not had the focus again since is told nothing.
        if (!in && !focus_held_) return false;
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
            if (in && reason == Qt::ActiveWindowFocusReason && gui::report_silent_move(g_focus_holder.data(), widget_.data()))
                return true;
            if (in) {
                focus_held_ = true;
                g_focus_holder = widget_.data();
            }
            return false;
        }
        focus_held_ = in;
        if (in) {
            g_focus_in_reason = reason;
            g_focus_holder = widget_.data();
        } else if (g_focus_holder == widget_.data()) {
            g_focus_holder = nullptr;
        }
        // The other window of the change: the one taking the focus, or the one that lost it.
        QWidget* other = in ? gui::focus_change_from() : gui::focus_change_to();
        if (other == widget_.data()) other = nullptr;
        EVENT e(in ? WM_SETFOCUS : WM_KILLFOCUS, static_cast<unsigned long>(gui::handle_of(other)), 0, this);
        dispatch_event(e);
        focus_notify(in);
        return false;
    }
    case QEvent::Move: {
        EVENT e(WM_MOVE, 0, 0, this);
        dispatch_event(e);
        return false;
    }
    case QEvent::Resize: {
        EVENT e(WM_SIZE, 0, 0, this);
        dispatch_event(e);
        return false;
    }
    case QEvent::Paint: {
        if (!paint_messages_) return false;
        EVENT e(WM_PAINT, 0, 0, this);
        dispatch_event(e);
        return false;
    }
    case QEvent::Hide:
        if (widget_->isWindow()) hand_back_activation(*this);
        return false;
    case QEvent::WindowActivate: case QEvent::WindowDeactivate: {
        EVENT e(WM_ACTIVATE, ev->type() == QEvent::WindowActivate ? 1 : 0, 0, this);
        dispatch_event(e);
        return false;
    }
    default:
        return false;
    }
}

QFont dialog_font() {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

QSize dialog_base_units(const QFont& font) {
    QFontMetrics fm(font);
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int base_x = (fm.horizontalAdvance(sample) / 26 + 1) / 2;
    int base_y = fm.height();
    if (base_x <= 0) base_x = 6;
    if (base_y <= 0) base_y = 13;
    return QSize(base_x, base_y);
}

QRect dialog_units_to_pixels(const QFont& font, int x, int y, int w, int h) {
    const QSize base = dialog_base_units(font);
    const int base_x = base.width(), base_y = base.height();
    auto sx = [&](int v) { return (v * base_x + 2) / 4; };
    auto sy = [&](int v) { return (v * base_y + 4) / 8; };
    return QRect(sx(x), sy(y), sx(w), sy(h));
}

long GETSYSTEMMETRICS(int index) {
    QStyle* st = QApplication::style();
    switch (index) {
    case 2: case 3: case 21: return st->pixelMetric(QStyle::PM_ScrollBarExtent);
    case 4: return st->pixelMetric(QStyle::PM_TitleBarHeight);
    case 15: {
        QMenuBar bar;
        bar.addMenu(QStringLiteral("Datei"));
        return bar.sizeHint().height();
    }
    case 32: case 33: return std::max(st->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth), 1);
    default: return 0;
    }
}

WINDOW* gui::focused_window() {
    QWidget* f = QApplication::focusWidget();
    // An inactive window keeps its focus child: the one the layer gave the focus last.
    if (!f && g_last_given && g_last_given->window()->focusWidget() == g_last_given.data()) f = g_last_given.data();
    if (!f)
        if (QWidget* top = QApplication::activeWindow()) f = top->focusWidget();
    return WINDOW::from_widget(f);
}

ObjectPtr GETFOCUSEDOBJECT() {
    WINDOW* w = gui::focused_window();
    return w ? w->weak_from_this().lock() : nullptr;
}

DIMENSION screen_size() {
    if (g_screen_override.width > 0) return g_screen_override;
    if (QScreen* s = QGuiApplication::primaryScreen()) return {s->geometry().width(), s->geometry().height()};
    return {800, 600};
}

void set_screen_size(DIMENSION d) { g_screen_override = d; }

void beep(unsigned type) {
    // Scripted runs see each beep as a line of KORVAN_BEEPLOG, as they see the boxes.
    if (const char* log = std::getenv("KORVAN_BEEPLOG"); log && *log)
        if (std::FILE* f = std::fopen(log, "ab")) {
            std::fprintf(f, "beep %u\n", type);
            std::fclose(f);
        }
    if (g_beep_hook) g_beep_hook(type);
    else QApplication::beep();
}

void set_beep_hook(std::function<void(unsigned)> hook) { g_beep_hook = std::move(hook); }

} // namespace kv
