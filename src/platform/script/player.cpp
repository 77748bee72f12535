// The player of scripted runs: reads the steps and plays one each time the
// application becomes idle (see scriptrun.h).
#include "platform/script/playerparts.h"
#include "platform/gui/keynames.h"
#include "platform/gui/mdichild.h"
#include "platform/gui/programend.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractEventDispatcher>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QPointer>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionTitleBar>
#include <QWindow>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <deque>
#include <map>
#include <sstream>

#include "platform/gui/application.h"
#include "platform/gui/control.h"
#include "platform/gui/databrowser.h"
#include "platform/gui/datawindow.h"
#include "platform/gui/keyboardholder.h"
#include "platform/gui/menu.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/script/realinput.h"
#include "platform/script/scriptreal.h"
#include "platform/gui/boxseam.h"
#include "platform/gui/resources.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"

namespace kv {

using namespace script;

namespace {

void send_key(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
    send_key_press(w, KeyPress{key, mods, text});
}

// A mouse press gives the focus as Qt does for a real click.
void take_click_focus(QWidget* w) {
    if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) && !w->hasFocus()) w->setFocus(Qt::MouseFocusReason);
}

// Where a click hits a button: a radio button or check box reacts only to
// its indicator and text, so the click goes to the indicator.
QPointF click_point(QWidget* w) {
    const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
    if (radio || qobject_cast<QCheckBox*>(w)) {
        auto* b = static_cast<QAbstractButton*>(w);
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const QRect r = w->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                                   &opt, w);
        if (r.isValid()) return QRectF(r).center();
    }
    return QRectF(w->rect()).center();
}

// A left press and release at a point of a widget (focus as a click gives it
// to focus_to); with twice, the double click's press and release follow.
void click_at(QWidget* w, QPointF pos, QWidget* focus_to, bool twice = false) {
    QPointer<QWidget> p(w);
    const QPointF global = w->mapToGlobal(pos);
    take_click_focus(focus_to);
    const QEvent::Type presses[] = {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick};
    for (int n = 0; n < (twice ? 2 : 1); ++n) {
        if (!p) return;
        QMouseEvent press(presses[n], pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(p, &press);
        if (!p) return;
        QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(p, &release);
    }
}

// A click (or double click) on the list item with a text; "-" is the empty
// area below the last item. False when there is no such item or area.
bool click_list_item(WINDOW& target, const std::string& args, bool twice) {
    const auto blank = args.find(' ');
    if (blank == std::string::npos) return false;
    auto* box = dynamic_cast<LISTBOX*>(target.control_by_name(args.substr(0, blank)));
    QListWidget* l = box ? box->list() : nullptr;
    if (!l || !l->isEnabled()) return false;
    const std::string text = args.substr(blank + 1);
    QWidget* vp = l->viewport();
    QPoint at;
    if (text == "-") {
        const int below = l->count() ? l->visualItemRect(l->item(l->count() - 1)).bottom() + 2 : 2;
        if (below >= vp->height()) return false;
        at = QPoint(4, below);
    } else {
        long no = 0;
        for (long i = 1; i <= box->ITEMCOUNT() && no == 0; ++i)
            if (box->GETITEM(i) == text) no = i;
        if (no == 0) return false;
        QListWidgetItem* it = l->item(static_cast<int>(no - 1));
        l->scrollToItem(it);
        at = l->visualItemRect(it).center();
    }
    click_at(vp, at, l, twice);
    return true;
}

class Player : public QObject {
public:
    Player(const std::shared_ptr<SHELLWINDOW>& shell, std::vector<std::string> steps, std::string log)
        : shell_(shell), steps_(std::move(steps)), log_(std::move(log)) {
        if (steps_.empty()) steps_.push_back("script");
        const char* real = std::getenv("KORVAN_REALINPUT");
        real_ = real && std::string(real) == "1";
        // Without the window system's input the run would test nothing of it.
        if (real_ && !realinput::available()) steps_.insert(steps_.begin(), "realinput unavailable");
        if (auto* d = QAbstractEventDispatcher::instance())
            connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] { idle(); });
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { idle(); });
    }
    int exit_code() const { return exit_code_; }

protected:
    // Stamps each top-level window with the order of its showing ("target CLASS" takes the newest).
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::Show && obj->isWidgetType() && static_cast<QWidget*>(obj)->isWindow())
            obj->setProperty(kShownOrder, ++shown_);
        return false;
    }

private:
    // The event loop in charge (the outermost or a nested modal one) has
    // nothing left to do: the next step runs from a fresh zero timer, so
    // that a step which opens a modal loop lets the following steps run
    // inside that loop.
    void idle() {
        if (scheduled_ || done_ || (next_ >= steps_.size() && !popup_wait_ && phases_.empty())) return;
        scheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            scheduled_ = false;
            if (popup_wait_) choose_popup_item();
            else if (!phases_.empty()) {
                if (settled()) gui::event_guard([&] { run_phase(); });
                else wake_later();
            } else if (!done_ && next_ < steps_.size() && settled()) {
                const std::string step = steps_[next_];
                const Readiness ready = step_ready(step);
                if (ready == Readiness::Wait) return wake_later();
                ++next_;
                gui::event_guard([&] {
                    trace(step);
                    if (ready == Readiness::Ready) run(step);
                    else fail(step);
                });
            } else {
                wake_later();
            }
        });
    }

    // While a window or the program's work is awaited, the loop is woken a
    // little later to look again. The wake-up itself runs nothing: steps run
    // only when the loop in charge is about to wait (idle), never inside the
    // event processing of a long operation's feedback.
    void wake_later() {
        QTimer::singleShot(10, this, [] {});
    }

    // With KORVAN_SCRIPTTRACE=1 each step is told on stderr with the
    // window it goes to and where Qt has the focus, for reading a run.
    static bool tracing() {
        static const bool on = [] {
            const char* v = std::getenv("KORVAN_SCRIPTTRACE");
            return v && std::string(v) == "1";
        }();
        return on;
    }
    void trace(const std::string& step) {
        if (!tracing()) return;
        WINDOW* t = script_target(shell());
        QWidget* active = QApplication::activeWindow();
        QWidget* focus = QApplication::focusWidget();
        std::string focus_name = focus ? focus->metaObject()->className() : "-";
        if (t && focus)
            for (CONTROL* c : t->controls())
                if (c->HANDLE() && (c->HANDLE() == focus || c->HANDLE()->isAncestorOf(focus))) focus_name = control_name(*c);
        const gui::KeyboardFocus kf = gui::keyboard_focus();
        std::fprintf(stderr, "korvan: step %s: target %s, active %s, focus %s, input pending %ld, keyboard %s (0x%lx)\n",
                     step.c_str(), t ? t->class_name() : "-", active ? active->metaObject()->className() : "-",
                     focus_name.c_str(), realinput::releases_pending(), keyboard_holder_text().c_str(), kf.window);
    }

    // The next click of a step that takes several (a menu, a drop-down
    // list): it waits, a bounded while, for what it clicks to be shown.
    void run_phase() {
        // Taken off first, so that a phase may put further ones in front.
        std::function<bool()> phase = std::move(phases_.front());
        phases_.pop_front();
        if (phase()) {
            phase_since_.invalidate();
            return;
        }
        phases_.push_front(std::move(phase));
        if (!phase_since_.isValid()) phase_since_.start();
        note_wait(phase_since_, [&] { return phase_step_ + ": what its next click goes to is not shown yet"; });
        wake_later();
    }

    // Says once on stderr what a step has waited for long (kReadyNoteMs),
    // so that the output of a run ended from outside names it.
    template <class What> void note_wait(const QElapsedTimer& since, What what_of) {
        if (since.elapsed() <= kReadyNoteMs) return;
        const std::string what = what_of();
        if (noted_ == what) return;
        noted_ = what;
        std::fprintf(stderr, "korvan: script step %s (waiting for more than %lld s)\n", what.c_str(),
                     kReadyNoteMs / 1000);
    }

    enum class Readiness { Ready, Wait, Failed };

    // Whether the next step can act now: "wait FILE" once the file is
    // there; every other step once its window is ready.
    Readiness step_ready(const std::string& step) {
        if (step.rfind("wait ", 0) == 0) {
            if (std::filesystem::exists(std::filesystem::u8path(step.substr(5)))) {
                wait_since_.invalidate();
                return Readiness::Ready;
            }
            if (!wait_since_.isValid()) wait_since_.start();
            note_wait(wait_since_, [&] { return step + ": the file is not there yet"; });
            return Readiness::Wait;
        }
        // Steps that act on no window (without the window system the
        // player activates the target itself, as before every step).
        const std::string word = step.substr(0, step.find(' '));
        if (real_ && (word == "target" || word == "copy")) return Readiness::Ready;
        if (real_) return real_target_ready(step);
        return target_ready() ? Readiness::Ready : Readiness::Wait;
    }

    // A window that has just been shown (a modal dialog entering its loop)
    // is activated a moment later, and only then has its focus: the step
    // waits for that, a bounded while, so that keys and snaps see what a
    // user would.
    bool target_ready() {
        WINDOW* t = script_target(shell());
        QWidget* top = t && t->HANDLE() ? t->HANDLE()->window() : nullptr;
        if (!top || QApplication::activeWindow() == top) {
            awaited_ = nullptr;
            return true;
        }
        if (top != awaited_.data()) {
            awaited_ = top;
            since_.start();
            // After a window or popup closed, platforms without a window
            // manager (the offscreen one) leave no window active, or the
            // closed one: activate the target's window as a manager would.
            QWidget* active = QApplication::activeWindow();
            if (!active || !active->isVisible() || active->windowType() == Qt::Popup) top->activateWindow();
        }
        return since_.elapsed() > kSettleWaitMs;
    }

    // Through the window system, the window the next step acts on (ours or
    // a box) is shown where the server has it (a window manager places and
    // frames a new window a moment after it is shown), and it is the active
    // one: a step that types needs that, as keys go where the server sends
    // them. Other steps act on a window that is not active when another
    // program holds the keyboard (a click gives it back as a user's does);
    // while the activation is on its way they wait for it, so that a snap
    // sees the focus a user would. The wait lasts as long as the window
    // system takes (see kReadyNoteMs), but keys while another program holds
    // the keyboard fail the step, with both windows named, once the window
    // manager has had its while (kKeyboardBoundMs).
    Readiness real_target_ready(const std::string& step) {
        WINDOW* t = script_target(shell());
        QWidget* top = t && t->HANDLE() ? t->HANDLE()->window() : gui::running_modal();
        if (!top || !top->isVisible()) {
            awaited_ = nullptr;
            return Readiness::Ready;
        }
        const bool placed = top->windowHandle() && top->windowHandle()->isExposed() &&
                            realinput::to_screen(static_cast<unsigned long>(top->winId()), QPoint(0, 0)) ==
                                top->mapToGlobal(QPoint(0, 0));
        const bool keys = types_keys(step);
        const bool active = QApplication::activeWindow() == top;
        // Keys go where the server has the keyboard, not where Qt last
        // heard it was: after a box closed, a window manager may keep it in
        // no window for a moment before handing it back (Qt already calls
        // the window beneath active), and keys then would reach no one.
        const gui::KeyboardFocus held = gui::keyboard_focus();
        const bool holds_keyboard = held.holder == gui::KeyboardHolder::Unknown ||
                                    (held.holder == gui::KeyboardHolder::Ours && held.ours == top);
        if (placed && ((active && (!keys || holds_keyboard)) || (!keys && held.holder == gui::KeyboardHolder::Other))) {
            awaited_ = nullptr;
            return Readiness::Ready;
        }
        if (top != awaited_.data()) {
            awaited_ = top;
            marked_ = false;
            since_.start();
        }
        // The server has given the window the keyboard and Qt has not made
        // it active: a mark sent through the server comes after every event
        // the server sent before it (the activation among them), and the
        // step waits for it (settled()). If Qt has still not made it active
        // then, it never will (on a busy machine the activation can come
        // while Qt still takes the window for blocked by a closing dialog),
        // and the keyboard is where the step needs it.
        if (placed) {
            const gui::KeyboardFocus kf = gui::keyboard_focus();
            if (kf.holder == gui::KeyboardHolder::Ours && kf.ours == top) {
                if (marked_) {
                    awaited_ = nullptr;
                    return Readiness::Ready;
                }
                marked_ = realinput::mark(static_cast<unsigned long>(top->winId()));
                return Readiness::Wait;
            }
            marked_ = false;
        }
        if (!placed || !keys || !gui::keyboard_elsewhere()) {
            elsewhere_since_.invalidate();
            note_wait(since_, [&] {
                return step + ": " + window_text(top) + (placed ? " is not active yet" : " is not shown in place yet") +
                       "; the keyboard is with " + keyboard_holder_text();
            });
            return Readiness::Wait;
        }
        if (!elsewhere_since_.isValid()) elsewhere_since_.start();
        if (elsewhere_since_.elapsed() <= kKeyboardBoundMs) return Readiness::Wait;
        awaited_ = nullptr;
        elsewhere_since_.invalidate();
        std::fprintf(stderr, "korvan: script step %s: %s did not take the keyboard within %lld s; it is with %s\n",
                     step.c_str(), window_text(top).c_str(), kKeyboardBoundMs / 1000, keyboard_holder_text().c_str());
        return Readiness::Failed;
    }

    // Steps whose input goes where the keyboard is.
    static bool types_keys(const std::string& step) {
        const std::string word = step.substr(0, step.find(' '));
        return word == "type" || word == "key";
    }

    // Queued work of the libraries (busy checks) is done, or has been waited
    // for long enough.
    bool settled() {
        if (real_ && !real_input_arrived()) {
            wake_later();
            return false;
        }
        if (!script_busy()) {
            busy_since_.invalidate();
            return true;
        }
        if (!busy_since_.isValid()) busy_since_.start();
        if (busy_since_.elapsed() > kSettleWaitMs) {
            busy_since_.invalidate();
            return true;
        }
        wake_later();
        return false;
    }

    SHELLWINDOW* shell() const { return shell_.lock().get(); }

    void write(const std::vector<std::string>& lines) {
        if (log_.empty()) return;
        if (std::FILE* f = std::fopen(log_.c_str(), "ab")) {
            for (const auto& l : lines) {
                std::fwrite(l.data(), 1, l.size(), f);
                std::fputc('\n', f);
            }
            std::fclose(f);
        }
    }

    void fail(const std::string& step) {
        write({"error " + step});
        // Where the step went, for whoever reads the run's output.
        WINDOW* t = script_target(shell());
        QWidget* active = QApplication::activeWindow();
        std::fprintf(stderr, "korvan: script step failed: %s (target %s, active window %s)\n", step.c_str(),
                     t ? t->class_name() : "-", active ? active->metaObject()->className() : "-");
        exit_code_ = 3;
        phases_.clear();
        halt();
    }

    // The input given through the window system has reached the program
    // (each release it sent to a window of ours), however long a busy
    // machine takes to deliver it, and a moment has passed for what a
    // window manager does in reply.
    bool real_input_arrived() {
        if (realinput::releases_pending() > 0) {
            if (!input_since_.isValid()) input_since_.start();
            note_wait(input_since_, [&] {
                return (next_ > 0 ? steps_[next_ - 1] : std::string("script")) + ": its input has not arrived yet";
            });
            return false;
        }
        input_since_.invalidate();
        return !last_input_.isValid() || last_input_.elapsed() >= kInputSettleMs;
    }

    // "quit": the end as a user asks for it, the closing question included.
    // Through the window system the window gets the close request and the
    // following steps answer the question; otherwise the player answers it
    // Yes, and a program still running afterwards (a window that kept a
    // change) is an error, as the run would otherwise never end.
    void quit_step(const std::string& step) {
        auto s = shell_.lock();
        QWidget* top = s && s->is_open() && s->HANDLE() ? s->HANDLE()->window() : nullptr;
        if (!top) return halt();
        if (real_) {
            if (!request_close(top)) fail(step);
            note_input();
            return;
        }
        answer_box_once("Programm wirklich beenden", kIdYes);
        QPointer<QWidget> p(top);
        p->close();
        if (p && p->isVisible()) fail(step);
    }

    void note_input() { last_input_.start(); }

    // "halt": the end at once, as after the closing question answered Yes:
    // the shell's close path (the children's close paths, tables closed).
    // A change begun in a window is abandoned first, as a signal's end does.
    void halt() {
        done_ = true;
        discard_pending_changes();
        auto s = shell_.lock();
        if (!s || !s->is_open()) {
            if (APPLICATION* app = APPLICATION::current()) app->QUIT();
            return;
        }
        EVENT e(WM_CLOSE, 0, 0, s.get());
        s->CLOSE(e);
        s->DESTROY();
    }

    void run(const std::string& step) {
        const auto blank = step.find(' ');
        const std::string word = step.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : step.substr(blank + 1);
        const std::string arg = utf8_to_cp1252(rest);
        if (word == "quit") return quit_step(step);
        if (word == "halt") return halt();
        // (the file it waited for is there)
        if (word == "wait") return;
        if (word == "realinput") return fail(step);
        if (word == "target") return target_step(step, arg);
        // A file step needs no window: it runs while a message box stands, too.
        if (word == "copy") return copy_step(step, rest);
        WINDOW* target = script_target(shell());
        if (real_ && real_step(step, word, rest, arg, target)) return;
        if (!target || !target->is_open()) return fail(step);
        if (word == "snap") return write(snap_block(*target, shell()));
        if (word == "menu") return menu_step(step, *target, arg);
        if (word == "click") {
            CONTROL* c = target->control_by_name(arg);
            auto* b = c ? qobject_cast<QAbstractButton*>(c->HANDLE()) : nullptr;
            if (!b) return fail(step);
            return click_widget(b);
        }
        if (word == "focus") {
            // "left" and "right" put the caret of an edit at that end, as a click there does.
            const auto blank = arg.find(' ');
            const std::string where = blank == std::string::npos ? std::string() : arg.substr(blank + 1);
            CONTROL* c = target->control_by_name(arg.substr(0, blank));
            if (!c || !c->HANDLE() || (!where.empty() && where != "left" && where != "right")) return fail(step);
            c->HANDLE()->setFocus(where.empty() ? Qt::OtherFocusReason : Qt::MouseFocusReason);
            if (auto* le = qobject_cast<QLineEdit*>(c->HANDLE()); le && !where.empty()) {
                if (where == "left") le->home(false);
                else le->end(false);
            }
            return;
        }
        if (word == "type") return type_step(*target, QString::fromUtf8(rest.data(), static_cast<int>(rest.size())));
        if (word == "key") {
            KeyPress k;
            if (!key_by_name(rest, k)) return fail(step);
            QWidget* w = QApplication::focusWidget();
            return send_key_press(w ? w : target->HANDLE(), k);
        }
        if (word == "close") return close_step(*target);
        if (word == "combo") return combo_step(step, rest);
        if (word == "select") return select_step(step, *target, arg);
        if (word == "open") return open_step(step, arg);
        if (word == "context") return context_step(step, *target, arg);
        if (word == "dblclick") return click_list_item(*target, arg, true) ? void() : fail(step);
        if (word == "shot") return shot_step(step, *target, rest);
        if (word == "drop") return drop_step(step, *target, rest);
        if (word == "toolbar") return write(toolbar_lines(*target, shell()));
        if (word == "accessible") return write(accessible_lines(*target));
        if (word == "fit") return write(fit_lines(*target));
        auto added = added_steps().find(word);
        if (added != added_steps().end() && added->second(*target, rest)) return;
        fail(step);
    }

    // The steps that act through the window system when the run gives real
    // input: true when the step was taken (or failed), false for a step
    // that runs as in any run.
    bool real_step(const std::string& step, const std::string& word, const std::string& rest, const std::string& arg,
                   WINDOW* target) {
        const QString text = QString::fromUtf8(rest.data(), static_cast<int>(rest.size()));
        if (word == "type") {
            for (QChar ch : text)
                if (!realinput::type(ch)) return fail(step), true;
            note_input();
            return true;
        }
        if (word == "key") {
            KeyPress k;
            if (!key_by_name(rest, k) || !realinput::key(k.key, k.mods)) fail(step);
            note_input();
            return true;
        }
        if (word == "keys") {
            if (!real_key_strokes(rest)) fail(step);
            note_input();
            return true;
        }
        const bool ours = target && target->is_open();
        if (word == "snap" && !ours) return write(foreign_snap(foreign_window())), true;
        if (word == "click") {
            CONTROL* c = ours ? target->control_by_name(arg) : nullptr;
            QWidget* w = c ? c->HANDLE() : nullptr;
            if (!w) w = button_by_caption(ours ? target->HANDLE()->window() : foreign_window(), text);
            if (!w && ours) w = button_by_caption(foreign_window(), text);
            if (!w) return fail(step), true;
            real_click(w, click_point(w).toPoint());
            return true;
        }
        if (word == "focus" && !ours) {
            // A control of a file or print dialog, by the name its snap gives.
            QWidget* w = control_by_object_name(foreign_window(), text);
            if (!w) return fail(step), true;
            real_click(w, w->rect().center());
            return true;
        }
        if (word == "close" && !ours) {
            // The window system's close request to a message box or a file dialog.
            if (!request_close(foreign_window())) fail(step);
            note_input();
            return true;
        }
        if (!ours) return false;
        if (word == "focus") {
            // "focus NAME left" and "focus NAME right" click near that end of the control.
            const auto blank = arg.find(' ');
            const std::string where = blank == std::string::npos ? std::string() : arg.substr(blank + 1);
            CONTROL* c = target->control_by_name(arg.substr(0, blank));
            if (!c || !c->HANDLE() || (!where.empty() && where != "left" && where != "right"))
                return fail(step), true;
            const QRect r = c->HANDLE()->rect();
            QPoint at = r.center();
            if (where == "left") at.setX(r.left() + 3);
            if (where == "right") at.setX(r.right() - 3);
            real_click(c->HANDLE(), at);
            return true;
        }
        if (word == "midclick") {
            // The middle button on the control's middle: under X it pastes the selection.
            QWidget* w = pointed_widget(*target, arg);
            if (!w) return fail(step), true;
            real_click(w, w->rect().center(), Qt::MiddleButton);
            return true;
        }
        if (word == "hover") {
            // The pointer over the control's middle, nothing pressed: where a test drops from outside.
            QWidget* w = pointed_widget(*target, arg);
            if (!w) return fail(step), true;
            realinput::move(screen_point(w));
            note_input();
            return true;
        }
        if (word == "dblclick" || word == "select") return real_list_step(step, word, *target, arg), true;
        if (word == "combo") {
            COMBOBOX* box = order_box(shell());
            QComboBox* cb = box ? box->combo() : nullptr;
            const int n = std::atoi(rest.c_str());
            if (!cb || n < 1 || n > cb->count() || rest != std::to_string(n)) return fail(step), true;
            if (!cb->isEnabled()) return write({"disabled combo " + rest}), true;
            real_combo_choice(step, cb, n - 1);
            return true;
        }
        if (word == "menu") {
            auto menu = menu_of(*target, shell());
            const unsigned id = menu && !arg.empty() ? menu->id_of(Symbol(arg)) : 0;
            QAction* a = id ? menu->action(id) : nullptr;
            if (!a || a->menu()) return fail(step), true;
            if (!menu->ISENABLED(id) || !a->isEnabled()) return write({"disabled " + cp1252_to_utf8(arg)}), true;
            add_phases(step, menu_clicks(a, false));
            if (phases_.empty()) fail(step);
            return true;
        }
        if (word == "context") return real_context_step(step, *target, arg), true;
        if (word == "wheel") return real_wheel_step(step, *target, arg), true;
        if (word == "drag") return real_drag_step(step, *target, arg), true;
        if (word == "close") {
            QWidget* w = target->HANDLE();
            QMdiSubWindow* sub = nullptr;
            for (QWidget* p = w; p && !sub; p = p->parentWidget()) sub = qobject_cast<QMdiSubWindow*>(p);
            if (sub) real_click(sub, sub_close_box(sub));
            else if (!request_close(w)) fail(step);
            note_input();
            return true;
        }
        return false;
    }

    // The control of that name, or for "-" the widget that has the keyboard
    // (a grid's open cell editor has no name of its own).
    static QWidget* pointed_widget(WINDOW& target, const std::string& name) {
        if (name == "-") return QApplication::focusWidget();
        CONTROL* c = target.control_by_name(name);
        return c ? c->HANDLE() : nullptr;
    }

    // A click where the screen shows the control's window, as a user clicks
    // what is on the screen: while another window still lies over the point
    // (the frame of a box that has just closed, which the window manager
    // takes away in its own time) or the window is not mapped there yet, the
    // click waits, and it would otherwise land on that other window.
    void real_click(QWidget* w, QPoint local, Qt::MouseButton button = Qt::LeftButton, int count = 1) {
        QPointer<QWidget> p(w);
        const std::string step = next_ > 0 ? steps_[next_ - 1] : std::string("script");
        auto give = [this, p, local, button, count, step] {
            if (!p) {
                fail(step);
                return true;
            }
            const QPoint at = screen_point(p, local);
            QWidget* top = p->window();
            if (!realinput::shows(static_cast<unsigned long>(top->winId()), at)) {
                if (!covered_since_.isValid()) {
                    covered_since_.start();
                    if (tracing())
                        std::fprintf(stderr, "korvan: step %s: its click waits, (%d, %d) is covered by %s\n", step.c_str(),
                                     at.x(), at.y(), covering_text(at).c_str());
                }
                if (covered_since_.elapsed() <= kCoveredBoundMs) return false;
                covered_since_.invalidate();
                std::fprintf(stderr, "korvan: script step %s: the point (%d, %d) of %s is still covered after %lld s by %s\n",
                             step.c_str(), at.x(), at.y(), window_text(top).c_str(), kCoveredBoundMs / 1000,
                             covering_text(at).c_str());
                fail(step);
                return true;
            }
            covered_since_.invalidate();
            realinput::click(at, button, count);
            note_input();
            return true;
        };
        if (give()) return;
        phase_step_ = step;
        phases_.push_back(std::move(give));
    }

    // The window that lies over a point: one of ours by its class and title,
    // else another program's (a window manager's frame among them) by its id.
    static std::string covering_text(QPoint at) {
        const unsigned long over = realinput::window_at(at);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->internalWinId() && static_cast<unsigned long>(top->internalWinId()) == over) return window_text(top);
        if (!over) return "no window";
        char id[40];
        std::snprintf(id, sizeof id, "window 0x%lx", over);
        return std::string(id) + " \"" + realinput::title_of(over) + "\" of another program";
    }

    void add_phases(const std::string& step, std::vector<std::function<bool()>> clicks) {
        phase_step_ = step;
        for (auto& c : clicks)
            phases_.push_back([this, c] {
                if (!c()) return false;
                note_input();
                return true;
            });
    }

    // The close box in the title bar of an MDI child.
    static QPoint sub_close_box(QMdiSubWindow* sub) {
        QStyleOptionTitleBar opt;
        opt.initFrom(sub);
        opt.subControls = QStyle::SC_TitleBarCloseButton;
        opt.titleBarFlags = sub->windowFlags();
        opt.titleBarState = sub->windowState();
        opt.text = sub->windowTitle();
        const int h = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub);
        opt.rect = QRect(0, 0, sub->width(), h);
        const QRect r = sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton, sub);
        return r.isValid() ? r.center() : QPoint(sub->width() - h / 2, h / 2);
    }

    // "select NAME TEXT" / "dblclick NAME TEXT" on a list: the item clicked
    // where it is shown; on a combo box: its list opened, the item clicked.
    void real_list_step(const std::string& step, const std::string& word, WINDOW& target, const std::string& args) {
        const auto blank = args.find(' ');
        if (blank == std::string::npos) return fail(step);
        const std::string name = args.substr(0, blank), text = args.substr(blank + 1);
        CONTROL* c = target.control_by_name(name);
        if (auto* b = dynamic_cast<COMBOBOX*>(c); b && word == "select") {
            long no = 0;
            for (long i = 1; i <= b->ITEMCOUNT() && !no; ++i)
                if (b->GETITEM(i) == text) no = i;
            if (!no || !b->combo()) return fail(step);
            if (!b->combo()->isEnabled()) return write({"disabled select " + cp1252_to_utf8(name)});
            return real_combo_choice(step, b->combo(), static_cast<int>(no - 1));
        }
        auto* box = dynamic_cast<LISTBOX*>(c);
        QListWidget* l = box ? box->list() : nullptr;
        if (!l) return fail(step);
        if (!l->isEnabled()) return write({"disabled " + word + " " + cp1252_to_utf8(name)});
        QPoint at;
        if (text == "-" && word == "dblclick") {
            const int below = l->count() ? l->visualItemRect(l->item(l->count() - 1)).bottom() + 2 : 2;
            if (below >= l->viewport()->height()) return fail(step);
            at = QPoint(4, below);
        } else {
            long no = 0;
            for (long i = 1; i <= box->ITEMCOUNT() && !no; ++i)
                if (box->GETITEM(i) == text) no = i;
            if (!no) return fail(step);
            QListWidgetItem* it = l->item(static_cast<int>(no - 1));
            l->scrollToItem(it);
            at = l->visualItemRect(it).center();
        }
        real_click(l->viewport(), at, Qt::LeftButton, word == "dblclick" ? 2 : 1);
    }

    // A combo box's entry as a user picks it: a click opens the list, a
    // click on the entry chooses it.
    void real_combo_choice(const std::string& step, QComboBox* cb, int index) {
        real_click(cb, cb->rect().center());
        QPointer<QComboBox> p(cb);
        add_phases(step, {[p, index] {
            if (!p || !p->view() || !p->view()->isVisible()) return false;
            QAbstractItemView* v = p->view();
            const QModelIndex mi = p->model()->index(index, p->modelColumn(), p->rootModelIndex());
            v->scrollTo(mi);
            const QRect r = v->visualRect(mi);
            if (!r.isValid()) return false;
            // The drop-down list is mapped a moment after Qt shows it.
            const QPoint at = screen_point(v->viewport(), r.center());
            if (!realinput::shows(static_cast<unsigned long>(v->window()->winId()), at)) return false;
            realinput::click(at, Qt::LeftButton);
            return true;
        }});
    }

    // The control and the context-menu item a "context NAME EVENT" step
    // names: false after the step failed or wrote that the item is disabled.
    struct ContextItem {
        WINDOW* control = nullptr;
        QWidget* widget = nullptr;
        QAction* action = nullptr;
    };
    bool context_item(const std::string& step, WINDOW& target, const std::string& args, ContextItem& item) {
        const auto blank = args.find(' ');
        if (blank == std::string::npos) {
            fail(step);
            return false;
        }
        const std::string name = args.substr(0, blank), event = args.substr(blank + 1);
        WINDOW* w = &target;
        if (name != "-") w = target.control_by_name(name);
        auto menu = w ? w->CONTEXTMENU() : nullptr;
        const unsigned id = menu && !event.empty() ? menu->id_of(Symbol(event)) : 0;
        QAction* a = id ? menu->action(id) : nullptr;
        QWidget* widget = w ? w->HANDLE() : nullptr;
        if (!a || a->menu() || !widget) {
            fail(step);
            return false;
        }
        if (!menu->ISENABLED(id) || !a->isEnabled()) {
            write({"disabled " + cp1252_to_utf8(event)});
            return false;
        }
        item = {w, widget, a};
        return true;
    }

    // "context NAME EVENT": a right click on the control (or "-": the
    // window), then the item clicked in the popup that opens.
    void real_context_step(const std::string& step, WINDOW& target, const std::string& args) {
        ContextItem item;
        if (!context_item(step, target, args, item)) return;
        QWidget* widget = item.widget;
        QPointer<QAction> a = item.action;
        real_click(widget, widget->rect().center(), Qt::RightButton);
        phase_step_ = step;
        phases_.push_back([this, a, step] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup || !a) return false;
            std::vector<std::function<bool()>> clicks = menu_clicks(a, true);
            if (clicks.empty()) return false;
            // The clicks inside the popup come next.
            std::deque<std::function<bool()>> rest;
            std::swap(rest, phases_);
            add_phases(step, std::move(clicks));
            for (auto& r : rest) phases_.push_back(std::move(r));
            return true;
        });
    }

    // "wheel NAME N" (N notches, positive away from the user) over a
    // control ("-": the target window's middle); "wheel NAME N shift" with Shift.
    void real_wheel_step(const std::string& step, WINDOW& target, const std::string& args) {
        std::istringstream in(args);
        std::string name, mod;
        int notches = 0;
        if (!(in >> name >> notches) || notches == 0) return fail(step);
        in >> mod;
        QWidget* w = name == "-" ? target.HANDLE() : nullptr;
        if (!w) {
            CONTROL* c = target.control_by_name(name);
            w = c ? c->HANDLE() : nullptr;
        }
        if (!w || (!mod.empty() && mod != "shift")) return fail(step);
        realinput::wheel(screen_point(w), notches, mod == "shift");
        note_input();
    }

    // "drag NAME X1 Y1 X2 Y2": a left press at one point of the control, the
    // move, and the release at the other (points from the control's top left).
    void real_drag_step(const std::string& step, WINDOW& target, const std::string& args) {
        std::istringstream in(args);
        std::string name;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!(in >> name >> x1 >> y1 >> x2 >> y2)) return fail(step);
        CONTROL* c = target.control_by_name(name);
        QWidget* w = c ? c->HANDLE() : nullptr;
        if (!w) return fail(step);
        realinput::drag(screen_point(w, QPoint(x1, y1)), screen_point(w, QPoint(x2, y2)));
        note_input();
    }

    // "copy FROM TO": keeps a work file the program removes at its end.
    void copy_step(const std::string& step, const std::string& rest) {
        const auto blank = rest.find(' ');
        std::error_code ec;
        if (blank != std::string::npos)
            std::filesystem::copy_file(std::filesystem::path(rest.substr(0, blank)),
                                       std::filesystem::path(rest.substr(blank + 1)),
                                       std::filesystem::copy_options::overwrite_existing, ec);
        if (blank == std::string::npos || ec) fail(step);
    }

    // "shot FILE" writes a PNG of the target's top-level window; "shot FILE
    // screen" one of the whole screen (a platform that cannot grab it gives
    // the window).
    void shot_step(const std::string& step, WINDOW& target, const std::string& rest) {
        QString file = QString::fromUtf8(rest.data(), static_cast<int>(rest.size()));
        const bool whole = file.endsWith(QLatin1String(" screen"));
        if (whole) file.chop(7);
        QPointer<QWidget> top = target.HANDLE() ? target.HANDLE()->window() : nullptr;
        if (file.isEmpty() || !top) return fail(step);
        // A window system maps and paints a new window a moment later; no
        // further step runs meanwhile.
        scheduled_ = true;
        QElapsedTimer t;
        t.start();
        while (whole && t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        scheduled_ = false;
        if (!top) return fail(step);
        QPixmap pm;
        if (QScreen* screen = top->screen(); whole && screen) pm = screen->grabWindow(0);
        if (pm.isNull()) pm = top->grab();
        if (!pm.save(file, "PNG")) fail(step);
    }

    // A close request as the window's close box or Ctrl+F4 gives it: the
    // window may refuse it.
    void close_step(WINDOW& target) {
        QWidget* w = target.HANDLE();
        if (!w) return;
        for (QWidget* p = w; p; p = p->parentWidget())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) {
                sub->close();
                return;
            }
        w->window()->close();
    }

    // "target CLASS": the newest shown window of that class takes the steps
    // (a running modal dialog still comes first); "target -" gives them back.
    // The chosen window is activated, as a user's click on it would.
    void target_step(const std::string& step, const std::string& cls) {
        if (cls == "-") {
            g_chosen_target = nullptr;
        } else {
            QWidget* top = newest_shown(cls);
            if (!top) top = shown_mdi_child(cls);
            if (!top) return fail(step);
            g_chosen_target = top;
        }
        WINDOW* t = script_target(shell());
        QWidget* top = t && t->HANDLE() ? t->HANDLE()->window() : nullptr;
        if (top && QApplication::activeWindow() != top) top->activateWindow();
    }

    // A shown MDI child of that class (the newest), made the active child:
    // in the shell's MDI area, else in another top-level window's (a frame window).
    QWidget* shown_mdi_child(const std::string& cls) {
        std::vector<QMdiArea*> areas;
        if (QMdiArea* mdi = shell() ? shell()->mdi_area() : nullptr) areas.push_back(mdi);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                for (QMdiArea* a : top->findChildren<QMdiArea*>())
                    if (std::find(areas.begin(), areas.end(), a) == areas.end()) areas.push_back(a);
        const QString wanted = QString::fromStdString(cls).toUpper();
        for (QMdiArea* mdi : areas) {
            const QList<QMdiSubWindow*> subs = mdi->subWindowList(QMdiArea::CreationOrder);
            for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
                WINDOW* w = mdi_child_of(*it);
                if (!w || !(*it)->isVisible() || !w->HANDLE() || QString::fromLatin1(w->class_name()).toUpper() != wanted)
                    continue;
                mdi->setActiveSubWindow(*it);
                return w->HANDLE();
            }
        }
        return nullptr;
    }

    // "drop FILE ...": the files dragged from the desktop and dropped on the
    // target's window, as the window system delivers them.
    void drop_step(const std::string& step, WINDOW& target, const std::string& rest) {
        QWidget* top = target.HANDLE() ? target.HANDLE()->window() : nullptr;
        QList<QUrl> urls;
        for (const QString& f : QString::fromUtf8(rest.data(), static_cast<int>(rest.size())).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            urls.push_back(QUrl::fromLocalFile(f));
        if (!top || urls.isEmpty()) return fail(step);
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at = top->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(top, &enter);
        if (!enter.isAccepted()) return fail(step);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(top, &drop);
    }

    void menu_step(const std::string& step, WINDOW& target, const std::string& event) {
        auto menu = menu_of(target, shell());
        const unsigned id = menu && !event.empty() ? menu->id_of(Symbol(event)) : 0;
        QAction* a = id ? menu->action(id) : nullptr;
        if (!a || a->menu()) return fail(step);
        if (!menu->ISENABLED(id) || !a->isEnabled()) return write({"disabled " + cp1252_to_utf8(event)});
        a->trigger();
    }

    void type_step(WINDOW& target, const QString& text) {
        QWidget* w = QApplication::focusWidget();
        if (!w) w = target.HANDLE();
        // An edit's text is selected first, so the typing replaces it.
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
        else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->selectAll();
        else if (auto* e = qobject_cast<QTextEdit*>(w)) e->selectAll();
        else if (auto* e = qobject_cast<QAbstractSpinBox*>(w)) e->selectAll();
        else if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) c->lineEdit()->selectAll();
        for (QChar ch : text) {
            // Each key goes where the focus is now (a full field may have moved it on).
            QWidget* to = QApplication::focusWidget();
            if (!to) to = target.HANDLE();
            if (!to) return;
            int key = ch.toUpper().unicode();
            Qt::KeyboardModifiers mods = ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
            if (ch == QLatin1Char(' ')) key = Qt::Key_Space;
            send_key(to, key, mods, QString(ch));
        }
    }

    void combo_step(const std::string& step, const std::string& number) {
        COMBOBOX* box = order_box(shell());
        QComboBox* cb = box ? box->combo() : nullptr;
        const int n = std::atoi(number.c_str());
        if (!cb || n < 1 || n > cb->count() || number != std::to_string(n)) return fail(step);
        if (!cb->isEnabled()) return write({"disabled combo " + number});
        choose_combo_item(cb, n - 1);
    }

    // What the box itself does when the user picks an entry from its list.
    static void choose_combo_item(QComboBox* cb, int index) {
        QPointer<QComboBox> p(cb);
        cb->setCurrentIndex(index);
        if (p) emit cb->activated(index);
        if (p) emit cb->textActivated(cb->itemText(index));
    }

    // A list or combo box item chosen by its text: a click on the list's
    // item, or the box's choice from its drop-down list.
    void select_step(const std::string& step, WINDOW& target, const std::string& args) {
        const auto blank = args.find(' ');
        if (blank == std::string::npos) return fail(step);
        const std::string name = args.substr(0, blank), text = args.substr(blank + 1);
        CONTROL* c = target.control_by_name(name);
        if (auto* l = dynamic_cast<LISTBOX*>(c)) {
            long no = 0;
            for (long i = 1; i <= l->ITEMCOUNT() && !no; ++i)
                if (l->GETITEM(i) == text) no = i;
            QListWidget* lw = l->list();
            if (!no || !lw) return fail(step);
            if (!lw->isEnabled()) return write({"disabled select " + cp1252_to_utf8(name)});
            QListWidgetItem* item = lw->item(static_cast<int>(no - 1));
            lw->scrollToItem(item);
            const QRect r = lw->visualItemRect(item);
            if (!r.isValid()) return fail(step);
            return click_at(lw->viewport(), QRectF(r).center(), lw);
        }
        if (auto* b = dynamic_cast<COMBOBOX*>(c)) {
            QComboBox* cb = b->combo();
            long no = 0;
            for (long i = 1; i <= b->ITEMCOUNT() && !no; ++i)
                if (b->GETITEM(i) == text) no = i;
            if (!no || !cb) return fail(step);
            if (!cb->isEnabled()) return write({"disabled select " + cp1252_to_utf8(name)});
            return choose_combo_item(cb, static_cast<int>(no - 1));
        }
        fail(step);
    }

    // A registered window class made with the shell as its owner and shown.
    void open_step(const std::string& step, const std::string& cls) {
        auto s = shell_.lock();
        if (cls.empty() || !class_creatable(cls)) return fail(step);
        ObjectPtr obj = create_instance(cls, Array{Usual(ObjectPtr(s))});
        auto win = std::dynamic_pointer_cast<WINDOW>(obj);
        if (!win) return fail(step);
        win->SHOW();
    }

    void context_step(const std::string& step, WINDOW& target, const std::string& args) {
        ContextItem item;
        if (!context_item(step, target, args, item)) return;
        WINDOW* w = item.control;
        QWidget* widget = item.widget;
        QAction* a = item.action;
        // A right click: the focus as Qt gives it, then the context-menu
        // event; the item is chosen once the popup runs its loop.
        QPointer<QWidget> p(widget);
        if (w != &target) take_click_focus(widget);
        if (!p) return fail(step);
        const QPoint pos = widget->rect().center();
        popup_wait_ = true;
        popup_action_ = a;
        QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
        QApplication::sendEvent(widget, &ev);
        if (popup_wait_) {
            // No popup came up.
            popup_wait_ = false;
            return fail(step);
        }
    }

    void choose_popup_item() {
        popup_wait_ = false;
        QPointer<QAction> a = popup_action_;
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup || !a) {
            if (popup) popup->close();
            return;
        }
        if (popup->actions().contains(a.data())) {
            // Highlighted and Return, as the keyboard chooses it.
            popup->setActiveAction(a);
            send_key(popup, Qt::Key_Return, Qt::NoModifier);
        } else {
            // An item of a sub-menu of the popup.
            a->trigger();
            if (QApplication::activePopupWidget() == popup) popup->close();
        }
    }

    std::weak_ptr<SHELLWINDOW> shell_;
    std::vector<std::string> steps_;
    std::string log_;
    std::size_t next_ = 0;
    bool scheduled_ = false;
    bool done_ = false;
    bool popup_wait_ = false;
    QPointer<QAction> popup_action_;
    QPointer<QWidget> awaited_;
    // A mark went to the awaited window (see real_target_ready).
    bool marked_ = false;
    QElapsedTimer since_;
    int exit_code_ = 0;
    long long shown_ = 0;
    QElapsedTimer busy_since_;
    // Input through the window system (KORVAN_REALINPUT=1).
    bool real_ = false;
    std::deque<std::function<bool()>> phases_;
    std::string phase_step_;
    QElapsedTimer phase_since_, input_since_, last_input_, wait_since_, elsewhere_since_, covered_since_;
    // The last long wait told on stderr.
    std::string noted_;
};

Player* g_player = nullptr;

// The steps of the file; an unreadable or empty file gives no steps, and
// the player then fails at once instead of leaving the program running.
std::vector<std::string> read_steps(const char* file) {
    std::vector<std::string> steps;
    QFile f(QString::fromLocal8Bit(file));
    if (!f.open(QIODevice::ReadOnly)) return steps;
    for (QByteArray line : f.readAll().split('\n')) {
        while (!line.isEmpty() && (line.endsWith('\r'))) line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
        steps.push_back(line.toStdString());
    }
    return steps;
}

} // namespace

void click_widget(QWidget* w, const QPointF* at) { click_at(w, at ? *at : click_point(w), w); }

void start_script_player(const std::shared_ptr<SHELLWINDOW>& shell) {
    const char* file = std::getenv("KORVAN_SCRIPT");
    if (!file || !*file) return;
    delete g_player;
    const char* log = std::getenv("KORVAN_SNAPLOG");
    std::vector<std::string> steps = read_steps(file);
    g_player = new Player(shell, std::move(steps), log ? log : "");
    // Owned by the application object, so it goes with it.
    g_player->setParent(QCoreApplication::instance());
    QObject::connect(g_player, &QObject::destroyed, [] { g_player = nullptr; });
}

int script_exit_code() { return g_player ? g_player->exit_code() : 0; }

void write_script_lines(const std::vector<std::string>& lines) {
    const char* log = std::getenv("KORVAN_SNAPLOG");
    if (!log || !*log) return;
    if (std::FILE* f = std::fopen(log, "ab")) {
        for (const auto& l : lines) {
            std::fwrite(l.data(), 1, l.size(), f);
            std::fputc('\n', f);
        }
        std::fclose(f);
    }
}

} // namespace kv
