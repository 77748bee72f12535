/*
 * Turns clicks on two buttons and arrow keys in the client into steps of one position. Both inputs
 * meet in step(), which works out the next value, passes it to POSITION() and then sends the owner
 * a scroll event. POSITION() stores the clamped value before it dispatches UDM_SETPOS, and
 * DISPATCH clamps and stores the message's value again.
 */
#include "platform/gui/spinner.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <algorithm>

#include "platform/gui/eventloop.h"

namespace kv {

namespace {

// Up and Down in the client step the spinner (UDS_ARROWKEYS).
class SpinKeyFilter : public QObject {
public:
    SpinKeyFilter(QObject* parent, std::weak_ptr<Object> spinner) : QObject(parent), spinner_(std::move(spinner)) {}
    bool eventFilter(QObject*, QEvent* ev) override {
        if (ev->type() != QEvent::KeyPress) return false;
        auto* ke = static_cast<QKeyEvent*>(ev);
        if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        if (ke->key() != Qt::Key_Up && ke->key() != Qt::Key_Down) return false;
        auto s = std::dynamic_pointer_cast<SPINNER>(spinner_.lock());
        // The filter belongs to the client's widget and can outlive the spinner, hence the weak
        // reference; without an enabled spinner the key goes on to the client.
        if (!s || !s->HANDLE() || !s->HANDLE()->isEnabled()) return false;
        gui::event_guard([&] { s->step(ke->key() == Qt::Key_Up ? 1 : -1); });
        return true;
    }

private:
    std::weak_ptr<Object> spinner_;
};

QToolButton* arrow(Qt::ArrowType type, const char* name) {
    auto* b = new QToolButton;
    b->setArrowType(type);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAccessibleName(QString::fromLatin1(name));
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return b;
}

} // namespace

SPINNER::SPINNER(bool vertical, WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style,
                 const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl), vertical_(vertical), style_(style) {
    auto* w = new QWidget;
    w->setFocusPolicy(Qt::NoFocus);
    QBoxLayout* lay = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(w)) : new QHBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    QToolButton* up = arrow(vertical ? Qt::UpArrow : Qt::RightArrow, vertical ? "Nach oben" : "Nach rechts");
    QToolButton* down = arrow(vertical ? Qt::DownArrow : Qt::LeftArrow, vertical ? "Nach unten" : "Nach links");
    if (vertical) {
        lay->addWidget(up);
        lay->addWidget(down);
    } else {
        lay->addWidget(down);
        lay->addWidget(up);
    }
    QObject::connect(up, &QToolButton::clicked, signal_receiver(), [this] { gui::event_guard([&] { step(1); }); });
    QObject::connect(down, &QToolButton::clicked, signal_receiver(), [this] { gui::event_guard([&] { step(-1); }); });
    attach(w, origin, size);
    // Read by the label of the value it turns, as a spin box.
    w->setAccessibleDescription(QStringLiteral("Drehfeld"));
}

void SPINNER::CLIENT(const std::shared_ptr<CONTROL>& c) {
    // Without this the previous client's arrow keys would go on stepping the spinner. The QPointer
    // is already null if that client's widget took the filter with it.
    if (key_filter_) delete key_filter_.data();
    client_ = c;
    if (c && c->HANDLE() && (style_ & UDS_ARROWKEYS)) {
        auto* f = new SpinKeyFilter(c->HANDLE(), weak_from_this());
        c->HANDLE()->installEventFilter(f);
        key_filter_ = f;
    }
}

long SPINNER::clamp(long p) const {
    // The ends may come in either order, but std::clamp needs lo <= hi: with RANGE(10, 0), 12
    // becomes 10.
    const long lo = std::min(min_, max_), hi = std::max(min_, max_);
    return std::clamp(p, lo, hi);
}

void SPINNER::RANGE(long min, long max) {
    min_ = min;
    max_ = max;
    pos_ = clamp(pos_);
}

void SPINNER::POSITION(long p) {
    // Whoever sees the message finds the new position already in place.
    pos_ = clamp(p);
    // The message carries p unclamped: in 0..100, POSITION(150) stores 100 and sends 150, which
    // DISPATCH clamps to 100 again.
    EVENT e(UDM_SETPOS, 0, p, this);
    dispatch_event(e);
}

long SPINNER::DISPATCH(EVENT& e) {
    if (e.MESSAGE() == UDM_SETPOS) {
        pos_ = clamp(e.LPARAM());
        return EVENTRETURNVALUE;
    }
    return CONTROL::DISPATCH(e);
}

void SPINNER::step(int direction) {
    // Handlers run below may drop the last outside reference; this one keeps the spinner alive
    // until the step ends.
    auto keep = weak_from_this().lock();
    const long lo = std::min(min_, max_), hi = std::max(min_, max_);
    const long old = pos_;
    long next = pos_ + direction;
    // At 100 in 0..100 a step up gives 101, which becomes 0 with UDS_WRAP and otherwise 100, so
    // nothing is sent.
    if (next > hi) next = (style_ & UDS_WRAP) ? lo : hi;
    if (next < lo) next = (style_ & UDS_WRAP) ? hi : lo;
    if (next == old) return;
    POSITION(next);
    WINDOW* to = owner();
    // Handling UDM_SETPOS may have taken away the owner or the widget, so both are looked up only
    // now.
    if (!to || !HANDLE()) return;
    EVENT base(vertical_ ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<unsigned>(pos_)), hwnd(), to);
    base.control = this;
    SPINNEREVENT se(base, pos_, old, this);
    to->dispatch_event(se);
}

} // namespace kv
