/*
 * Shows progress like the plain feedback dialog, but with a small animation that runs on its own
 * timer. The operation sets COUNT and calls the updates, which first process waiting events, so
 * the animation moves and a cancel request gets in only as often as the operation calls them.
 * Percentages go through bar_value and show_position, and the updates return false once cancelling
 * was requested. ENDDIALOG also disposes of the animation widget.
 */
#include "core/dlgprogress.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "core/dlgfeedback.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// Sheets flying from one folder to another, drawn by the dialog itself.
class CopyAnimation : public QWidget {
public:
    explicit CopyAnimation(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        // The timer is a child of the widget, so it is deleted along with it and cannot fire into
        // a destroyed object.
        auto* t = new QTimer(this);
        connect(t, &QTimer::timeout, this, [this] {
            // Twenty frames at 60 ms make one flight last 1.2 seconds, after which it starts again
            // at the left.
            frame_ = (frame_ + 1) % 20;
            update();
        });
        t->start(60);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int h = height(), w = width();
        // Folder sizes shrink with the widget: a width of 150 gives folders 30 wide, and from 200
        // on they stay at 40.
        const int fw = std::min(40, w / 5), fh = std::min(28, h - 4);
        QRectF left(4, h - fh - 2, fw, fh), right(w - fw - 4, h - fh - 2, fw, fh);
        p.setPen(QPen(QColor(120, 90, 20), 1));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(left);
        p.drawRect(right);
        // Dividing by 19, the last frame number, lets t run from exactly 0 to exactly 1, so the
        // sheet starts over the left folder and arrives over the right one.
        double t = frame_ / 19.0;
        double x = left.center().x() + (right.center().x() - left.center().x()) * t;
        // Half a sine wave makes the arc: no lift at either end, and half the widget's height in
        // the middle. Subtracting moves up, as y grows downwards.
        double y = left.top() - std::sin(t * 3.14159) * (h * 0.5);
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(x - 6, y - 8, 12, 15));
    }

private:
    int frame_ = 0;
};

long bar_value(double value, unsigned long count) {
    if (value <= 0) return 0;
    // The count must not be 0; the updates return before calling this. 50 of 200 gives 25, and 250
    // of 200 gives 125, which is held at 100.
    long double v = std::floor(static_cast<long double>(value) * 100.0L / count);
    return v > 100.0L ? 100 : static_cast<long>(v);
}

} // namespace

DLGPROGRESS_FM::DLGPROGRESS_FM(ObjectPtr owner, const Usual&) : DLGWINDOW(owner, "dlgProgress_fm", false) {
    // The close box is visible here, yet QUERYCLOSE refuses the request, so the dialog still ends
    // only through ENDDIALOG.
    set_close_box(true);
    set_template_size(203, 74);
    auto [o0, s0] = template_rect(8, 2, 186, 33);
    txtavi_ = std::make_shared<FIXEDTEXT>(this, 100, o0, s0, "", SS_LEFT, make_hyperlabel("TXTAVI"));
    auto [o1, s1] = template_rect(8, 41, 105, 10);
    txtfeedback_ = std::make_shared<FIXEDTEXT>(this, 101, o1, s1, "...", SS_LEFT, make_hyperlabel("TXTFEEDBACK", "..."));
    auto [o2, s2] = template_rect(118, 41, 21, 10);
    txtpercent_ = std::make_shared<FIXEDTEXT>(this, 102, o2, s2, "99 %", SS_RIGHT, make_hyperlabel("TXTPERCENT", "99 %"));
    auto [o3, s3] = template_rect(8, 54, 131, 8);
    barfeedback_ = std::make_shared<PROGRESSBAR>(this, 103, o3, s3, make_hyperlabel("BARFEEDBACK"));
    barfeedback_->TOOLTIPTEXT("Laufbalken 1-100%");
    auto [o4, s4] = template_rect(152, 51, 42, 11);
    pshcancel_ = std::make_shared<PUSHBUTTON>(this, 104, o4, s4, "&Abbruch", make_hyperlabel("PSHCANCEL", "&Abbruch"));
    pshcancel_->TOOLTIPTEXT("Abbruch des Prozesses [Esc]");
    CAPTION("Feedback");
    HYPERLABEL(make_hyperlabel("DLGPROGRESS_FM", "Feedback"));
}

DLGPROGRESS::DLGPROGRESS(ObjectPtr owner) : DLGPROGRESS_FM(owner) {
    BARFEEDBACK()->RANGE(1, 100);
    // TXTAVI only marks the place. The animation gets the same parent, so the label's geometry can
    // be taken over unchanged, and that parent owns it. Without a widget behind TXTAVI there is no
    // animation and animation_ stays null.
    if (QWidget* avi = TXTAVI()->HANDLE()) {
        avi->hide();
        auto* anim = new CopyAnimation(avi->parentWidget());
        anim->setGeometry(avi->geometry());
        // Qt does not show a child by itself when it is added to a parent that is already visible.
        anim->show();
        animation_ = anim;
    }
}

unsigned long DLGPROGRESS::COUNT(double n) {
    // Negative counts become 0, fractions are cut, and only the low 32 bits are kept.
    count_ = n <= 0 ? 0 : static_cast<unsigned long>(static_cast<unsigned long long>(n) & 0xFFFFFFFFull);
    return count_;
}

DLGPROGRESS& DLGPROGRESS::CANCEL(bool allowed) {
    cancel_allowed_ = allowed;
    // The button is greyed for the user, while cancel_allowed_ also stops requests that come by
    // Esc.
    if (!allowed) PSHCANCEL_BUTTON()->DISABLE();
    return *this;
}

bool DLGPROGRESS::UPDATETEXT(const std::string& text) {
    // Events run before the new text is set, so a cancel click already waiting is reflected in
    // this call's return value.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    TXTFEEDBACK()->CAPTION(text);
    feedback_log("text", text);
    return !cancel_requested_;
}

void DLGPROGRESS::show_position(long pos, const Usual& text) {
    BARFEEDBACK()->POSITION(pos);
    // The label is capped separately, as it follows the position the bar reports and not the value
    // passed in.
    long shown = std::min(100L, BARFEEDBACK()->POSITION());
    // An unchanged percentage leaves label and text alone: with a count of 500, values 50 and 54
    // both give 10, and the second text is dropped.
    if (shown != last_position_) {
        last_position_ = shown;
        if (text.is_string()) {
            TXTFEEDBACK()->CAPTION(text.str());
            feedback_log("text", text.str());
        }
        if (percent_) TXTPERCENT()->CAPTION(ALLTRIM(STR(static_cast<double>(shown))) + " %");
    }
}

bool DLGPROGRESS::UPDATEBAR(double value) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (count_ == 0) return true;
    // The value is on the same scale as in UPDATE, without the tenfold weight DLGFEEDBACK gives
    // its steps; only the text is left out.
    show_position(bar_value(std::floor(value), count_), Usual());
    return !cancel_requested_;
}

bool DLGPROGRESS::UPDATE(double value, const Usual& text) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (count_ == 0) return true;
    show_position(bar_value(std::floor(value), count_), text);
    return !cancel_requested_;
}

void DLGPROGRESS::PSHCANCEL() {
    if (cancel_allowed_) cancel_requested_ = true;
}

long DLGPROGRESS::DISPATCH(EVENT& e) {
    if (e.MESSAGE() == WM_COMMAND && e.WPARAM() == IDCANCEL) PSHCANCEL();
    return DLGPROGRESS_FM::DISPATCH(e);
}

void DLGPROGRESS::ENDDIALOG(long) {
    if (RESULT() == 99) return;
    // Deletion waits for the event loop, as the widget may still have events under way. animation_
    // is a QPointer and turns null once the widget is gone, also when its parent deletes it first.
    if (animation_) animation_->deleteLater();
    DLGPROGRESS_FM::ENDDIALOG(99);
}

} // namespace kv
