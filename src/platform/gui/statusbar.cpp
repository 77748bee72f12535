#include "platform/gui/statusbar.h"

#include <functional>

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTime>
#include <QTimer>

#include "platform/gui/eventloop.h"
#include "platform/gui/qtext.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/cp1252.h"

namespace kv {

unsigned long meminfo_kb(std::string_view key) {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray prefix = QByteArray(key.data(), static_cast<qsizetype>(key.size())) + ':';
    // /proc files report size 0, so atEnd() is true at once: read everything.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toULong();
    return 0;
}

unsigned long free_memory_kb() { return meminfo_kb("MemAvailable"); }

namespace {
// The typing mode shows as the focus enters or leaves an edit and as the Insert key turns
// it (once the edit has had the key); the hint follows the focus. Counts the user's
// presses, so that an error text stays until the next one.
class StatusWatch : public QObject {
public:
    StatusWatch(QStatusBar* bar, std::function<void()> changed, std::function<void()> focus_moved)
        : QObject(bar), bar_(bar), changed_(std::move(changed)), focus_moved_(std::move(focus_moved)) {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this] {
            focus_at_ = QCursor::pos();
            changed_();
            // Once the change is done: a check may hand the focus on or back.
            QTimer::singleShot(0, this, focus_moved_);
        });
    }
    bool eventFilter(QObject* obj, QEvent* ev) override {
        const QEvent::Type t = ev->type();
        if (t == QEvent::KeyPress && static_cast<QKeyEvent*>(ev)->key() == Qt::Key_Insert)
            QTimer::singleShot(0, this, changed_);
        if (((t == QEvent::KeyPress && !static_cast<QKeyEvent*>(ev)->isAutoRepeat()) || t == QEvent::MouseButtonPress) &&
            obj->isWidgetType()) {
            // Once per press: not again while it travels up to the parents.
            auto* w = static_cast<QWidget*>(obj);
            if (!(ev == last_press_ && last_receiver_ && w->isAncestorOf(last_receiver_))) ++presses;
            last_press_ = ev;
            last_receiver_ = w;
            if (t == QEvent::MouseButtonPress) button_counted = true;
        }
        if (t == QEvent::MouseButtonRelease) button_counted = false;
        if (t == QEvent::StatusTip && bar_ && obj == bar_->window()) {
            // The pointer left a control with a hint: the focused control's hint again.
            if (static_cast<QStatusTipEvent*>(ev)->tip().isEmpty()) {
                focus_moved_();
                return true;
            }
            // A control comes under a pointer that has not moved since the
            // focus did (a picker closed over it): the focus keeps its hint.
            if (QCursor::pos() == focus_at_) return true;
        }
        return false;
    }
    unsigned long presses = 0;
    // The press of the mouse button held now has been counted: a click's
    // focus change comes before its press reaches this filter.
    bool button_counted = false;

private:
    QPointer<QStatusBar> bar_;
    std::function<void()> changed_, focus_moved_;
    QPoint focus_at_;
    const QEvent* last_press_ = nullptr;
    QPointer<QWidget> last_receiver_;
};

// The hint of the control that has the focus: its hyperlabel's description.
QString focus_hint() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (WINDOW* win = WINDOW::from_widget(w); win && win->HANDLE() == w) return w->statusTip();
        if (w->isWindow()) break;
    }
    return {};
}

// The single-line edit that has the focus and takes typing, or null.
const SINGLELINEEDIT* edit_being_typed() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (WINDOW* win = WINDOW::from_widget(w)) {
            auto* e = dynamic_cast<const SINGLELINEEDIT*>(win);
            return e && !e->READONLY() && w->isEnabled() ? e : nullptr;
        }
    }
    return nullptr;
}
} // namespace

STATUSBAR::STATUSBAR() {
    auto* sb = new QStatusBar;
    set_widget(sb);
    auto* t = new QTimer(sb);
    QObject::connect(t, &QTimer::timeout, sb, [this] { refresh(); });
    t->start(1000);
    timer_ = t;
    mode_watch_ = new StatusWatch(sb, [this] { refresh(); }, [this] { follow_focus(); });
    // Any other message that takes the area ends the error text.
    QObject::connect(sb, &QStatusBar::messageChanged, sb, [this](const QString& m) {
        if (!error_.empty() && m != to_qstring(error_)) error_.clear();
    });
}

// The bar widget can outlive this object (its main window owns it): its timer must not call back.
STATUSBAR::~STATUSBAR() {
    if (timer_) {
        timer_->stop();
        QObject::disconnect(timer_.data(), &QTimer::timeout, nullptr, nullptr);
    }
    delete mode_watch_.data();
    if (QStatusBar* sb = statusbar()) QObject::disconnect(sb, &QStatusBar::messageChanged, sb, nullptr);
}

QStatusBar* STATUSBAR::statusbar() const { return qobject_cast<QStatusBar*>(HANDLE()); }

void STATUSBAR::SETMESSAGE(const std::string& text) {
    message_ = text;
    error_.clear();
    if (auto* sb = statusbar()) sb->showMessage(to_qstring(text));
}

void STATUSBAR::permanent_text(const std::string& text) {
    permanent_ = text;
    QStatusBar* sb = statusbar();
    if (!sb) return;
    if (!permanent_label_) {
        // A normal (not permanent) widget: Qt hides it while a message is shown.
        permanent_label_ = new QLabel;
        sb->addWidget(permanent_label_, 1);
    }
    permanent_label_->setText(to_qstring(text));
}

void STATUSBAR::ERRORTEXT(const std::string& text) {
    QStatusBar* sb = statusbar();
    error_.clear();
    if (sb) sb->showMessage(to_qstring(text));
    error_ = text;
    // An error said while a click moves the focus outlives that click.
    if (auto* watch = static_cast<StatusWatch*>(mode_watch_.data()))
        error_presses_ = watch->presses + (QGuiApplication::mouseButtons() != Qt::NoButton && !watch->button_counted);
}

void STATUSBAR::follow_focus() {
    QStatusBar* sb = statusbar();
    auto* watch = static_cast<StatusWatch*>(mode_watch_.data());
    if (!sb || !watch) return;
    // An error text stays until the user's next key or click.
    if (!error_.empty() && watch->presses == error_presses_) return;
    const QString hint = focus_hint();
    if (!hint.isEmpty()) sb->showMessage(hint);
    // Without a hint of its own the last one goes; a message of the program stays.
    else if (sb->currentMessage() != to_qstring(message_)) sb->clearMessage();
}

namespace {
QLabel* add_pane(QStatusBar* sb) {
    auto* l = new QLabel;
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    sb->addPermanentWidget(l);
    return l;
}
} // namespace

void STATUSBAR::DISPLAYKEYBOARD() {
    if (auto* sb = statusbar(); sb && !keyboard_) keyboard_ = add_pane(sb);
    refresh();
}
void STATUSBAR::DISPLAYMEMORY() {
    if (auto* sb = statusbar(); sb && !memory_) memory_ = add_pane(sb);
    refresh();
}
void STATUSBAR::DISPLAYTIME() {
    if (auto* sb = statusbar(); sb && !time_) time_ = add_pane(sb);
    refresh();
}

std::string STATUSBAR::shown_message() const {
    QStatusBar* sb = statusbar();
    return sb ? from_qstring(sb->currentMessage()) : std::string();
}

std::string STATUSBAR::keyboard_text() const { return keyboard_ ? from_qstring(keyboard_->text()) : std::string(); }
std::string STATUSBAR::memory_text() const { return memory_ ? from_qstring(memory_->text()) : std::string(); }
std::string STATUSBAR::time_text() const { return time_ ? from_qstring(time_->text()) : std::string(); }

void STATUSBAR::INSERTMODE(bool on) {
    insert_mode_ = on;
    refresh();
}

void STATUSBAR::refresh() {
    if (keyboard_) {
        // The typing mode of the edit being typed in and the held modifier keys as the application saw them.
        QStringList parts;
        forget_released_modifiers();
        if (const SINGLELINEEDIT* e = edit_being_typed())
            parts << to_qstring(e->typing_overwrites() ? "ÜBR"_cp : "EINF");
        if (key_down(16)) parts << QStringLiteral("SHIFT");
        if (key_down(17)) parts << QStringLiteral("STRG");
        keyboard_->setText(parts.join(QLatin1Char(' ')));
    }
    if (memory_) memory_->setText(QString::number(free_memory_kb()) + QStringLiteral(" KB"));
    if (time_) time_->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
}

} // namespace kv
