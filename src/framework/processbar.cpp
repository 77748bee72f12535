#include "framework/processbar.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <mutex>

#include "forms/fwfunctions.h"
#include "platform/gui/application.h"
#include "platform/gui/customcontrol.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"

namespace kv {

namespace {

void register_progress_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_gui_classes();
        define_class("FMPROCESSBAR", "DIALOGWINDOW");
        define_class("PROCESSBAR", "FMPROCESSBAR");
        define_class("FMPROCESSMSG", "DIALOGWINDOW");
        define_class("PROCESSMSG", "FMPROCESSMSG");
    });
}

// The empty bar's brush and the filled bar's colour.
QColor empty_bar_color() { return QColor(192, 192, 192); }

// Calls a function on the first show event of a widget.
class FirstShowWatch : public QObject {
public:
    FirstShowWatch(QWidget* w, std::function<void()> fn) : QObject(w), fn_(std::move(fn)) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::Show && fn_) {
            auto fn = std::move(fn_);
            fn_ = nullptr;
            fn();
        }
        return QObject::eventFilter(obj, ev);
    }

private:
    std::function<void()> fn_;
};

// The painted layers of the bar, over the bar's frame button. Later layers
// paint over earlier ones; a layer hidden by a later one is dropped.
class SliderSurface : public QWidget {
public:
    explicit SliderSurface(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void add(const QRect& r, const QColor& c) {
        layers_.erase(std::remove_if(layers_.begin(), layers_.end(),
                                     [&](const auto& l) { return r.contains(l.first); }),
                      layers_.end());
        layers_.emplace_back(r, c);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (const auto& [r, c] : layers_) p.fillRect(r, c);
    }

private:
    std::vector<std::pair<QRect, QColor>> layers_;
};

std::shared_ptr<FIXEDTEXT> make_text(DIALOGWINDOW& d, unsigned id, const char* name, int x, int y, int w, int h,
                                     const std::string& text, long style = SS_LEFT) {
    auto [o, s] = d.template_rect(x, y, w, h);
    return std::make_shared<FIXEDTEXT>(&d, id, o, s, text, style, name ? make_hyperlabel(name, text) : nullptr);
}

std::shared_ptr<PUSHBUTTON> make_button(DIALOGWINDOW& d, unsigned id, const char* name, int x, int y, int w, int h,
                                        const std::string& text) {
    auto [o, s] = d.template_rect(x, y, w, h);
    return std::make_shared<PUSHBUTTON>(&d, id, o, s, text, make_hyperlabel(name, text));
}

int g_turn_counter = 0;

// The step is an unsigned 16-bit number: outside 0..65535 a numeric overflow error.
void set_step(const Usual& step, unsigned short& out) {
    const double v = step.num();
    if (v < 0 || v > 65535) {
        auto e = std::make_shared<Error>();
        e->GENCODE = EG_NUMOVERFLOW;
        e->SUBSYSTEM = "BASE";
        e->DESCRIPTION = gencode_text(EG_NUMOVERFLOW);
        e->OPERATION = "PROCESSSTEP";
        e->ARG = std::to_string(step.integer());
        raise_error(e);
        return;
    }
    out = static_cast<unsigned short>(v);
}

} // namespace

// ---- designers

FMPROCESSBAR::FMPROCESSBAR(ObjectPtr owner, const Usual&) : DIALOGWINDOW(owner, "fmProcessBar", true) {
    register_progress_classes();
    set_close_box(false);
    set_template_size(197, 101);
    animation_area_ = make_text(*this, 100, "FIXEDTEXT2", 10, 5, 176, 22, "Animation");
    title_ = make_text(*this, 101, "SLIDERTITLE", 10, 36, 176, 10, "");
    marks_.push_back(make_text(*this, 102, nullptr, 12, 50, 7, 10, "0", SS_LEFT));
    marks_.push_back(make_text(*this, 103, nullptr, 96, 50, 7, 10, "50", SS_CENTER));
    marks_.push_back(make_text(*this, 104, nullptr, 173, 50, 15, 10, "100", SS_RIGHT));
    slider_ = make_button(*this, 105, "SLIDER", 10, 60, 176, 14, "");
    slider_->DISABLE();
    cancel_ = make_button(*this, 106, "PBCANCEL", 79, 83, 40, 11, "&Cancel");
    CAPTION("");
    HYPERLABEL(make_hyperlabel("FMPROCESSBAR"));
}

FMPROCESSMSG::FMPROCESSMSG(ObjectPtr owner, const Usual&) : DIALOGWINDOW(owner, "fmProcessMsg", true) {
    register_progress_classes();
    set_close_box(false);
    set_template_size(197, 93);
    animation_area_ = make_text(*this, 100, "FIXEDTEXT2", 5, 7, 186, 23, "Animation");
    {
        auto [o, s] = template_rect(5, 39, 186, 27);
        frame_ = std::make_shared<GROUPBOX>(this, 101, o, s, std::string(), 0, make_hyperlabel("GRB"));
    }
    blink1_ = make_text(*this, 102, "BLINK1", 10, 49, 4, 10, "(");
    blink_ = make_text(*this, 103, "BLINK", 14, 49, 5, 10, "/");
    blink2_ = make_text(*this, 104, "BLINK2", 19, 49, 3, 10, ")");
    title_ = make_text(*this, 105, "SLIDERTITLE", 24, 49, 161, 10, "");
    cancel_ = make_button(*this, 106, "PBCANCEL", 78, 73, 40, 11, "&Cancel");
    CAPTION("Processing...");
    HYPERLABEL(make_hyperlabel("FMPROCESSMSG", "Processing..."));
}

void CENTERONOWNER(WINDOW& window) {
    auto owner = window.owner_window();
    if (!owner || !owner->is_open()) return;
    const DIMENSION o = owner->WINDOWAREA().extent, s = window.WINDOWAREA().extent;
    // An owner smaller than the window puts that edge on the owner's.
    const long x = o.width > s.width ? (o.width - s.width) / 2 : 0;
    const long y = o.height > s.height ? (o.height - s.height) / 2 : 0;
    window.ORIGIN({x, y});
}

// ---- the shared run

template <class Designer>
ProcessWindow<Designer>::ProcessWindow(const Usual& owner, const Usual& func)
    : Designer(owner.is_object() ? owner.object() : nullptr) {
    OWINDOW(owner);
    PROCESSFUNC(func);
    this->CAPTION(FRAMEWORKMESSAGE(38));
    if (PUSHBUTTON* b = this->PBCANCEL_BUTTON()) b->CAPTION(FRAMEWORKMESSAGE(34));
    start_animation();
    watch_first_show();
}

template <class Designer>
ProcessWindow<Designer>::~ProcessWindow() {
    if (animation_) delete animation_.data();
}

template <class Designer>
void ProcessWindow<Designer>::watch_first_show() {
    QWidget* w = this->HANDLE();
    if (!w) return;
    // The object is not yet owned by a shared pointer here: look it up when the show comes.
    WINDOW* self = this;
    show_watch_ = new FirstShowWatch(w, [w, self] {
        const long handle = gui::handle_of(w);
        // Queued, so that the window is on the screen before the work starts.
        QTimer::singleShot(0, w, [handle, self] {
            if (WINDOW::from_handle(handle) != self) return;
            gui::event_guard([&] {
                EVENT e(WM_PAINT, 0, 0, self);
                self->dispatch_event(e);
            });
        });
    });
}

template <class Designer>
void ProcessWindow<Designer>::start_animation() {
    FIXEDTEXT* area = this->FIXEDTEXT2();
    QWidget* a = area ? area->HANDLE() : nullptr;
    if (!a || !a->parentWidget()) return;
    // A busy bar of our own at the place and size of the animation area.
    auto* busy = new QProgressBar(a->parentWidget());
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setAccessibleName(QStringLiteral("Animation"));
    busy->setGeometry(a->geometry());
    a->hide();
    busy->show();
    animation_ = busy;
}

template <class Designer>
void ProcessWindow<Designer>::stop_animation() {
    if (animation_) delete animation_.data();
}

template <class Designer>
void ProcessWindow<Designer>::PROCESSFUNC(const Usual& func) {
    if (func.is_block()) func_ = func;
}

template <class Designer>
void ProcessWindow<Designer>::OWINDOW(const Usual& window) {
    if (auto w = window.as<WINDOW>()) owner_window_ = w;
}

template <class Designer>
void ProcessWindow<Designer>::MESSAGE(const std::string& text) {
    if (FIXEDTEXT* t = this->SLIDERTITLE()) t->CAPTION(text);
    message_log_.push_back(text);
}

template <class Designer>
void ProcessWindow<Designer>::EXPOSE(EVENT& e) {
    Designer::EXPOSE(e);
    if (!start_pending_ || running_) return;
    if (PUSHBUTTON* b = this->PBCANCEL_BUTTON(); b && (modal_ || !cancel_enabled_)) b->DISABLE();
    CENTERONOWNER(*this);
    STARTPROCESS();
    start_pending_ = false;
}

template <class Designer>
ProcessWindow<Designer>& ProcessWindow<Designer>::STARTPROCESS() {
    auto keep = this->weak_from_this().lock();
    running_ = true;
    before_run();
    // The owner shows the busy pointer during the run.
    QPointer<QWidget> pointed = owner_window_ ? owner_window_->HANDLE() : nullptr;
    const bool had_cursor = pointed && pointed->testAttribute(Qt::WA_SetCursor);
    const QCursor old_cursor = pointed ? pointed->cursor() : QCursor();
    if (pointed) pointed->setCursor(POINTER(3).cursor());
    bool finished = false;
    auto cleanup = [&] {
        stop_animation();
        after_run();
        if (pointed) {
            if (had_cursor) pointed->setCursor(old_cursor);
            else pointed->unsetCursor();
        }
        running_ = false;
    };
    try {
        if (func_.is_block()) CARGO = func_.eval(Array{Usual(keep)});
        else if (has_run_process()) CARGO = RUNPROCESS();
        finished = true;
    } catch (...) {
        // A run broken off by an error still gives the owner back its
        // pointer and ends the window, with result 0.
        cleanup();
        this->ENDDIALOG(0);
        throw;
    }
    cleanup();
    if (finished) this->ENDDIALOG(1);
    return *this;
}

template <class Designer>
bool ProcessWindow<Designer>::report_events() {
    if (!modal_ || start_pending_) {
        start_pending_ = false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return !cancel_pressed_;
}

template <class Designer>
ProcessWindow<Designer>& ProcessWindow<Designer>::PBCANCEL() {
    cancel_pressed_ = true;
    return *this;
}

template <class Designer>
void ProcessWindow<Designer>::BUTTONCLICK(CONTROLEVENT& e) {
    if (e.NAMESYM() == Symbol("PBCANCEL")) {
        PBCANCEL();
        return;
    }
    Designer::BUTTONCLICK(e);
}

template <class Designer>
long ProcessWindow<Designer>::DISPATCH(EVENT& e) {
    // Escape presses the cancel button (when it may be pressed).
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 && e.WPARAM() == IDCANCEL) {
        if (PUSHBUTTON* b = this->PBCANCEL_BUTTON(); b && b->ISENABLED()) b->click();
        return this->EVENTRETURNVALUE;
    }
    return Designer::DISPATCH(e);
}

template class ProcessWindow<FMPROCESSBAR>;
template class ProcessWindow<FMPROCESSMSG>;

// ---- the bar

namespace {
ObjectPtr application_of(const Usual& app) {
    if (auto a = app.as<APPLICATION>()) return a;
    if (auto frame = std::dynamic_pointer_cast<WINDOW>(FRAMEWINDOWOBJECT())) return frame->OWNER();
    return nullptr;
}
} // namespace

PROCESSBAR::PROCESSBAR(const Usual& app, const Usual& owner, const Usual& func, const Usual& max)
    : ProcessWindow<FMPROCESSBAR>(owner, func) {
    application_ = application_of(app);
    if (!max.is_nil()) max_ = max;
    step_ = 10;
    foreground_ = std::make_shared<BRUSH>(COLOR(COLORBLACK));
    if (PUSHBUTTON* frame = SLIDER(); frame && frame->HANDLE() && frame->HANDLE()->parentWidget()) {
        auto* s = new SliderSurface(frame->HANDLE()->parentWidget());
        s->setGeometry(frame->HANDLE()->geometry());
        s->raise();
        s->show();
        surface_ = s;
    }
}

void PROCESSBAR::PROCESSSTEP(const Usual& step) { set_step(step, step_); }

long PROCESSBAR::bar_width(double fraction) const {
    QWidget* f = SLIDER() ? SLIDER()->HANDLE() : nullptr;
    if (!f) return 0;
    return std::max(0L, static_cast<long>((f->width() - 9) * fraction));
}

void PROCESSBAR::paint_bar(double fraction, long report) {
    QWidget* f = SLIDER() ? SLIDER()->HANDLE() : nullptr;
    if (!f) return;
    const long width = bar_width(fraction);
    const QColor color = foreground_ ? foreground_->color() : QColor(Qt::black);
    draws_.push_back({report, width, color});
    if (auto* s = static_cast<SliderSurface*>(surface_.data())) {
        s->setGeometry(f->geometry());
        s->add(QRect(4, 5, static_cast<int>(width), f->height() - 10), color);
    }
}

void PROCESSBAR::before_run() {
    saved_foreground_ = foreground_;
    if (max_.is_number() && max_.num() == 0) max_ = Usual(1);
    foreground_ = std::make_shared<BRUSH>(COLOR(empty_bar_color().red(), empty_bar_color().green(),
                                                empty_bar_color().blue()));
    report_ = -1;
    SHOWSLIDER(max_.num());
    foreground_ = std::make_shared<BRUSH>(COLOR(COLORGREEN));
}

void PROCESSBAR::after_run() { foreground_ = saved_foreground_; }

bool PROCESSBAR::SHOWSLIDER(double value) {
    ++report_;
    if (!report_events()) return false;
    if (step_ > 0) {
        ++step_counter_;
        if (step_counter_ != 1) {
            if (step_counter_ >= step_) step_counter_ = 0;
            return true;
        }
    }
    const double max = max_.is_number() ? max_.num() : 0.0;
    // A maximum of 0 (or none) counts as a full bar rather than a division by zero.
    double fraction = max == 0 ? 1.0 : value / max;
    if (fraction > 1.0) fraction = 1.0;
    paint_bar(fraction, report_);
    return true;
}

PROCESSBAR& PROCESSBAR::CLEARSLIDER() {
    BrushPtr keep = foreground_;
    foreground_ = std::make_shared<BRUSH>(COLOR(empty_bar_color().red(), empty_bar_color().green(),
                                                empty_bar_color().blue()));
    paint_bar(1.0, -1);
    foreground_ = keep;
    return *this;
}

// ---- the turning sign

PROCESSMSG::PROCESSMSG(const Usual& app, const Usual& owner, const Usual& func, const Usual&)
    : ProcessWindow<FMPROCESSMSG>(owner, func) {
    application_ = app.is_object() ? app.object() : nullptr;
}

void PROCESSMSG::PROCESSSTEP(const Usual& step) { set_step(step, step_); }

int PROCESSMSG::turn_counter() { return g_turn_counter; }
void PROCESSMSG::set_turn_counter(int n) { g_turn_counter = n; }

bool PROCESSMSG::SHOWSLIDER() {
    if (!report_events()) return false;
    g_turn_counter = g_turn_counter >= 3 ? 1 : g_turn_counter + 1;
    static const char* const signs[] = {"\\", "/", "-"};
    if (FIXEDTEXT* b = BLINK()) b->CAPTION(signs[g_turn_counter - 1]);
    return true;
}

} // namespace kv
