/*
 * Turns Qt paint, mouse and slider activity into library events and sorts them to overridable
 * methods. The widget class finds its live control and passes Qt events to it; the control packs
 * them into an EVENT with canvas coordinates and dispatches it, and DISPATCH picks the method to
 * call. Scroll bars send their user actions to their owner instead, where the same DISPATCH
 * receives them. Qt counts y downwards and the canvas counts it upwards, so points and areas are
 * flipped by the canvas height wherever they cross over.
 */
#include "platform/gui/customcontrol.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

#include "platform/gui/eventloop.h"

namespace kv {

// The widget of a custom control: hands what the window bridge does not see
// (paints, releases, double clicks, moves) to the control.
class CustomControlWidget : public QWidget {
public:
    CustomControlWidget() {
        // Without tracking, Qt reports moves only while a button is held, and MOUSEMOVE would not
        // run for plain hovering.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
protected:
    void paintEvent(QPaintEvent* ev) override {
        QPainter p(this);
        if (auto* c = live()) gui::event_guard([&] { c->paint(p, ev->rect()); });
    }
    void mouseReleaseEvent(QMouseEvent* ev) override {
        // Qt has already removed the released button from buttons(), so it is passed separately
        // for mouse() to tell which side was let go.
        if (auto* c = live())
            c->mouse(ev->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP, ev->position().toPoint(), ev->button(),
                     ev->buttons());
    }
    void mouseDoubleClickEvent(QMouseEvent* ev) override {
        if (auto* c = live())
            c->mouse(ev->button() == Qt::RightButton ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK, ev->position().toPoint(),
                     ev->button(), ev->buttons());
    }
    void mouseMoveEvent(QMouseEvent* ev) override {
        if (auto* c = live()) c->mouse(WM_MOUSEMOVE, ev->position().toPoint(), Qt::NoButton, ev->buttons());
    }
    void wheelEvent(QWheelEvent* ev) override {
        const QPoint a = ev->angleDelta();
        // A vertical wheel turned with Shift held counts as horizontal but keeps its y delta: (0,
        // -120) with Shift gives delta -120, horizontal true.
        const bool horizontal = (a.x() != 0 && a.y() == 0) || (ev->modifiers() & Qt::ShiftModifier);
        const int delta = a.y() != 0 ? a.y() : a.x();
        bool taken = false;
        if (auto* c = live(); c && delta != 0) gui::event_guard([&] { taken = c->wheel(delta, horizontal); });
        // An ignored wheel event travels on to the parent widget, which can then scroll in place
        // of this control.
        if (!taken) ev->ignore();
    }

private:
    // The control while this is still its widget (the object may be gone before the widget).
    CUSTOMCONTROL* live() const { return dynamic_cast<CUSTOMCONTROL*>(WINDOW::from_handle(gui::handle_of(this))); }
};

POINTER::POINTER(int code) : cursor_(Qt::ArrowCursor) {
    switch (code) {
    case 1: cursor_ = QCursor(Qt::CrossCursor); break;
    case 2: cursor_ = QCursor(Qt::IBeamCursor); break;
    case 3: cursor_ = QCursor(Qt::WaitCursor); break;
    default: break;
    }
}

SCROLLEVENT::SCROLLEVENT(const EVENT& e, long type, long position, kv::SCROLLBAR* bar)
    : EVENT(e), type_(type), position_(position), bar_(bar) {
    // A negative type marks a plain event, whose values are unpacked from WPARAM: 0x00050002 gives
    // type 2 and position 5.
    if (type_ < 0) {
        type_ = static_cast<long>(LOWORD(e.WPARAM()));
        position_ = static_cast<long>(HIWORD(e.WPARAM()));
    }
    if (!bar_) bar_ = dynamic_cast<kv::SCROLLBAR*>(e.control);
}

// ---- custom control

CUSTOMCONTROL::CUSTOMCONTROL(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style,
                             const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    auto* w = new CustomControlWidget;
    w->setAutoFillBackground(true);
    attach(w, origin, size);
    if (style) STYLE(static_cast<unsigned long>(style) | WS_VISIBLE);
}

// Inverse of from_qt: with a canvas height of 100, canvas point (10, 30) is Qt point (10, 70).
QPoint CUSTOMCONTROL::to_qt(POINT p) const { return QPoint(static_cast<int>(p.x), static_cast<int>(canvas_height() - p.y)); }

POINT CUSTOMCONTROL::from_qt(QPoint p) const { return {p.x(), canvas_height() - p.y()}; }

void CUSTOMCONTROL::POINTER(PointerPtr p) {
    pointer_ = std::move(p);
    if (QWidget* w = HANDLE()) {
        if (pointer_) w->setCursor(pointer_->cursor());
        else w->unsetCursor();
    }
}

void CUSTOMCONTROL::REPAINT() {
    if (QWidget* w = HANDLE()) w->update();
}

// Qt wants the upper left corner, so the flip uses top(): with a canvas height of 200, an area
// with top 50 and height 30 covers Qt rows 150 to 179.
void CUSTOMCONTROL::INVALIDATE(BOUNDINGBOX area) {
    if (QWidget* w = HANDLE())
        w->update(QRect(static_cast<int>(area.left()), static_cast<int>(canvas_height() - area.top()),
                        static_cast<int>(area.width()), static_cast<int>(area.height())));
}

// False without a widget, and also for a hidden one, since Qt then reports an empty visible
// region.
bool CUSTOMCONTROL::area_visible(BOUNDINGBOX area) const {
    const QWidget* w = HANDLE();
    if (!w) return false;
    const QRect r(static_cast<int>(area.left()), static_cast<int>(canvas_height() - area.top()),
                  static_cast<int>(area.width()), static_cast<int>(area.height()));
    return w->visibleRegion().intersects(r);
}

void CUSTOMCONTROL::paint(QPainter& p, const QRect& r) {
    const long h = canvas_height();
    // The canvas area starts at its lower edge, so the height is added before flipping: with h
    // 100, a Qt rectangle at y 10 and 20 high starts at canvas y 70.
    EXPOSEEVENT e(EVENT(WM_PAINT, 0, 0, this), BOUNDINGBOX{{r.x(), h - (r.y() + r.height())}, {r.width(), r.height()}});
    painter_ = &p;
    // The painter is a local of paintEvent, so the pointer must be cleared on the way out, even
    // when a handler throws; otherwise painter() would return a dangling pointer.
    struct Reset {
        QPainter*& p;
        ~Reset() { p = nullptr; }
    } reset{painter_};
    dispatch_event(e);
}

void CUSTOMCONTROL::mouse(unsigned message, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons held) {
    unsigned long keys = 0;
    if (held & Qt::LeftButton) keys |= MK_LBUTTON;
    if (held & Qt::RightButton) keys |= MK_RBUTTON;
    // Each coordinate keeps just 16 bits here: (10, 20) packs to 0x0014000A, and an x of -1,
    // possible when dragging outside the widget, becomes 0xFFFF. The position set below is made
    // from the unmasked point.
    EVENT e(message, keys, static_cast<long>((pos.x() & 0xFFFF) | ((pos.y() & 0xFFFF) << 16)), this);
    // A move names no button, so the held ones decide: right alone counts as right, while left and
    // right together count as left.
    e.right_button = button == Qt::RightButton || (button == Qt::NoButton && !(held & Qt::LeftButton) && (held & Qt::RightButton));
    e.position = from_qt(pos);
    gui::event_guard([&] { dispatch_event(e); });
}

long CUSTOMCONTROL::DISPATCH(EVENT& e) {
    switch (e.MESSAGE()) {
    case WM_LBUTTONUP: case WM_RBUTTONUP: {
        MOUSEEVENT me(e);
        MOUSEBUTTONUP(me);
        return EVENTRETURNVALUE;
    }
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: {
        MOUSEEVENT me(e);
        MOUSEBUTTONDOUBLECLICK(me);
        return EVENTRETURNVALUE;
    }
    case WM_MOUSEMOVE: {
        MOUSEEVENT me(e);
        // Tests the held flags that mouse() put in WPARAM, so a move with just the middle button
        // down is a MOUSEMOVE.
        if (e.WPARAM() & (MK_LBUTTON | MK_RBUTTON)) MOUSEDRAG(me);
        else MOUSEMOVE(me);
        return EVENTRETURNVALUE;
    }
    case WM_VSCROLL: case WM_HSCROLL: {
        // A spinner's step is not a scroll bar's.
        if (e.control && !dynamic_cast<SCROLLBAR*>(e.control)) return CONTROL::DISPATCH(e);
        // An event from send_scroll is already a SCROLLEVENT and is handed on as it is, which
        // keeps its full position. A plain event is decoded from WPARAM into the local one.
        auto* given = dynamic_cast<SCROLLEVENT*>(&e);
        SCROLLEVENT own(e);
        SCROLLEVENT& se = given ? *given : own;
        if (e.MESSAGE() == WM_VSCROLL) VERTICALSCROLL(se);
        else HORIZONTALSCROLL(se);
        return EVENTRETURNVALUE;
    }
    default:
        return CONTROL::DISPATCH(e);
    }
}

// ---- scroll bars

namespace {

// A bar that paints again after a value change only when that changes its look:
// a grid sets the thumb at every row step, and over a long table the thumb
// mostly stays on its pixels.
class ThumbScrollBar : public QScrollBar {
public:
    explicit ThumbScrollBar(Qt::Orientation o) : QScrollBar(o) {}

protected:
    void sliderChange(SliderChange change) override {
        // Skipping the base call skips its repaint. Dragging and transient bars, which styles show
        // and fade on activity, take the normal path. On a long range one step may leave the thumb
        // on its pixels, yet going from 0 to 1 still repaints because the bar leaves its minimum.
        if (change == SliderValueChange && !isSliderDown() &&
            !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this) && look() == painted_)
            return;
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* e) override {
        // Recorded at paint time, not at value changes, so that later comparisons are made against
        // what was last drawn.
        painted_ = look();
        QScrollBar::paintEvent(e);
    }

private:
    // What a value change can alter: the thumb, and the arrows at either end.
    struct Look {
        QRect thumb;
        bool at_min = false, at_max = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    // No real thumb has this rectangle, so a value change before the first paint is not skipped.
    Look painted_{QRect(-1, -1, 0, 0)};
};

} // namespace

SCROLLBAR::SCROLLBAR(bool vertical, WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style,
                     const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl), vertical_(vertical) {
    auto* sb = new ThumbScrollBar(vertical ? Qt::Vertical : Qt::Horizontal);
    // The owner keeps the keyboard focus; the bar is worked with the mouse.
    sb->setFocusPolicy(Qt::NoFocus);
    // Qt emits this for user actions and not for setValue(), so an owner that sets THUMBPOSITION
    // while handling a scroll does not trigger another one.
    QObject::connect(sb, &QAbstractSlider::actionTriggered, signal_receiver(), [this, sb](int action) {
        long type;
        switch (action) {
        case QAbstractSlider::SliderPageStepAdd: type = SCROLLPAGEDOWN; break;
        case QAbstractSlider::SliderSingleStepAdd: type = SCROLLLINEDOWN; break;
        case QAbstractSlider::SliderMove: type = SCROLLTHUMBMOVING; break;
        case QAbstractSlider::SliderSingleStepSub: type = SCROLLLINEUP; break;
        case QAbstractSlider::SliderPageStepSub: type = SCROLLPAGEUP; break;
        case QAbstractSlider::SliderToMinimum: type = SCROLLTOTOP; break;
        case QAbstractSlider::SliderToMaximum: type = SCROLLTOBOTTOM; break;
        default: return;
        }
        // The value is not updated yet at this point, but the slider position is: from 10 with a
        // page step of 20, a page down reports 30 while value() is still 10.
        send_scroll(type, sb->sliderPosition());
    });
    QObject::connect(sb, &QAbstractSlider::sliderReleased, signal_receiver(),
                     [this, sb] { send_scroll(SCROLLTHUMBRELEASED, sb->sliderPosition()); });
    attach(sb, origin, size);
    if (style) STYLE(static_cast<unsigned long>(style) | WS_VISIBLE);
}

QScrollBar* SCROLLBAR::bar() const { return qobject_cast<QScrollBar*>(HANDLE()); }

// Sends nothing unless the bar has both an owner and a widget.
void SCROLLBAR::send_scroll(long type, long position) {
    WINDOW* to = owner();
    if (!to || !HANDLE()) return;
    gui::event_guard([&] {
        // Holds a reference during dispatch, so a shared bar outlives a handler that drops the
        // last other one.
        auto keep = weak_from_this().lock();
        EVENT base(vertical_ ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<unsigned>(type), static_cast<unsigned>(position)),
                   hwnd(), to);
        // The owner's DISPATCH checks this field to tell a scroll bar from a spinner.
        base.control = this;
        // Type and position are passed in full because WPARAM has 16 bits for each: position 70000
        // would come back as 4464.
        SCROLLEVENT e(base, type, position, this);
        to->dispatch_event(e);
    });
}

kv::RANGE SCROLLBAR::RANGE() const {
    if (auto* b = bar()) return kv::RANGE(b->minimum(), b->maximum());
    return kv::RANGE();
}

// A max below min collapses the range to one position: (5, 2) becomes 5 to 5.
void SCROLLBAR::RANGE(long min, long max) {
    if (auto* b = bar()) b->setRange(static_cast<int>(min), static_cast<int>(std::max(min, max)));
}

long SCROLLBAR::THUMBPOSITION() const { return bar() ? bar()->value() : 0; }

// Qt clamps the value to the current range, so set RANGE first: 150 in a range of 0 to 100 ends at
// 100.
void SCROLLBAR::THUMBPOSITION(long pos) {
    if (auto* b = bar()) b->setValue(static_cast<int>(pos));
}

long SCROLLBAR::PAGESIZE() const { return bar() ? bar()->pageStep() : 0; }

// Values below 1 are raised to 1, so a page click still moves the thumb.
void SCROLLBAR::PAGESIZE(long n) {
    if (auto* b = bar()) b->setPageStep(static_cast<int>(std::max(1L, n)));
}

long SCROLLBAR::UNITSIZE() const { return bar() ? bar()->singleStep() : 0; }

void SCROLLBAR::UNITSIZE(long n) {
    if (auto* b = bar()) b->setSingleStep(static_cast<int>(std::max(1L, n)));
}

} // namespace kv
