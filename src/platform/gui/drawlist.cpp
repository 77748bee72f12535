/*
 * Keeps a list of drawn items for a canvas widget and replays it at each paint event. Drawers add
 * lines, boxes and texts under their own tag, and BEGIN or CLEAR removes what that tag has drawn.
 * Each change asks Qt to repaint just the area concerned, and the event filter then paints the
 * list before the widget handles the event itself. Item coordinates count upwards from the canvas
 * bottom, and qt_rect and paint flip them with the current height.
 */
#include "platform/gui/drawlist.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "platform/gui/eventloop.h"
#include "platform/gui/qtext.h"
#include "platform/gui/window.h"

namespace kv {

namespace {
int sign(long v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
} // namespace

// The canvas owns the list as a child object, and of_widget finds it again by this name, so a
// widget gets one list however often it is asked for.
DrawList::DrawList(QWidget* canvas) : QObject(canvas), canvas_(canvas) {
    setObjectName(QStringLiteral("kv_drawlist"));
    canvas->installEventFilter(this);
}

DrawList* DrawList::of_widget(QWidget* canvas) {
    if (!canvas) return nullptr;
    if (auto* d = canvas->findChild<DrawList*>(QStringLiteral("kv_drawlist"), Qt::FindDirectChildrenOnly)) return d;
    return new DrawList(canvas);
}

DrawList* DrawList::of(WINDOW& w) { return of_widget(w.canvas()); }

void DrawList::BEGIN(const void* drawer) {
    CLEAR(drawer);
}

void DrawList::CLEAR(const void* drawer) {
    const auto before = items_.size();
    // The area is gathered before the erase, while the items can still be measured.
    QRect area;
    for (const DrawItem& i : items_)
        if (i.drawer == drawer) area |= qt_rect(i);
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const DrawItem& i) { return i.drawer == drawer; }),
                 items_.end());
    // While painting_ is set no update is requested: a change made by before_paint_ is already in
    // the list when paint runs, and a request would cause another paint.
    if (items_.size() != before && canvas_ && !painting_) canvas_->update(area);
}

void DrawList::add(DrawItem item) {
    items_.push_back(std::move(item));
    if (canvas_ && !painting_) canvas_->update(qt_rect(items_.back()));
}

void DrawList::LINETO(const void* drawer, POINT p, const PEN& pen) {
    DrawItem item;
    item.kind = DrawItem::Line;
    item.drawer = drawer;
    // The position belongs to the list, not to a drawer, and CLEAR does not reset it. Even a null
    // pen moves it, though its item paints nothing.
    item.from = pos_;
    item.to = p;
    item.pen = pen.is_null() ? QPen(Qt::NoPen) : pen.qpen();
    pos_ = p;
    add(std::move(item));
}

void DrawList::RECTANGLE(const void* drawer, BOUNDINGBOX box, const PEN& pen, const BRUSH& brush) {
    DrawItem item;
    item.kind = DrawItem::Rectangle;
    item.drawer = drawer;
    item.box = box;
    item.pen = pen.is_null() ? QPen(Qt::NoPen) : pen.qpen();
    item.brush = brush.qbrush();
    add(std::move(item));
}

void DrawList::TEXT(const void* drawer, POINT p, const std::string& text, const FONT& font, const COLOR& color) {
    DrawItem item;
    item.kind = DrawItem::Text;
    item.drawer = drawer;
    item.from = p;
    item.text = text;
    item.font = font.qfont();
    item.color = color.qcolor();
    add(std::move(item));
}

void DrawList::REPAINT() {
    if (canvas_ && !painting_) canvas_->update();
}

QRect DrawList::qt_rect(const DrawItem& i) const {
    const long h = canvas_ ? canvas_->height() : 0;
    // Margin for the pen's thickness, at least one pixel, so that the update covers the whole
    // stroke.
    const int grow = std::max(1, i.pen.width());
    switch (i.kind) {
    case DrawItem::Line: {
        // A point names a pixel, hence the - 1: on a canvas 100 high, y 0 is row 99. A box is
        // bounded by edges, so a top of 30 begins at row 70.
        QPoint a(static_cast<int>(i.from.x), static_cast<int>(h - 1 - i.from.y));
        QPoint b(static_cast<int>(i.to.x), static_cast<int>(h - 1 - i.to.y));
        return QRect(a, b).normalized().adjusted(-grow, -grow, grow, grow);
    }
    case DrawItem::Rectangle:
        return QRect(static_cast<int>(i.box.left()), static_cast<int>(h - i.box.top()), static_cast<int>(i.box.width()),
                     static_cast<int>(i.box.height()))
            .adjusted(-grow, -grow, grow, grow);
    case DrawItem::Text: {
        QFontMetrics fm(i.font);
        QSize s = fm.size(Qt::TextSingleLine, to_qstring(i.text));
        // The origin is the text's lower left corner: height 100, y 10 and a text 15 high give a
        // top of 75.
        return QRect(static_cast<int>(i.from.x), static_cast<int>(h - i.from.y - s.height()), s.width() + 1, s.height());
    }
    }
    return {};
}

void DrawList::paint(QWidget* w) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing, false);
    const long h = w->height();
    // Painted in list order, so later items cover earlier ones.
    for (const DrawItem& i : items_) {
        switch (i.kind) {
        case DrawItem::Line: {
            if (i.pen.style() == Qt::NoPen || i.from == i.to) break;
            // The end point is left out: stop one pixel short along the longer axis.
            const long dx = i.to.x - i.from.x, dy = i.to.y - i.from.y;
            POINT end = i.to;
            // From (0, 0) to (10, 5) the end becomes x 9 and y 9 * 5 / 10 = 4, the division
            // dropping the fraction. Joined lines thus do not paint their shared point twice.
            if (std::labs(dx) >= std::labs(dy)) {
                end.x -= sign(dx);
                end.y = i.from.y + (dx ? (end.x - i.from.x) * dy / dx : 0);
            } else {
                end.y -= sign(dy);
                end.x = i.from.x + (dy ? (end.y - i.from.y) * dx / dy : 0);
            }
            QPen pen = i.pen;
            if (pen.width() <= 1) pen.setCosmetic(true);
            p.setPen(pen);
            const QPoint a(static_cast<int>(i.from.x), static_cast<int>(h - 1 - i.from.y));
            const QPoint b(static_cast<int>(end.x), static_cast<int>(h - 1 - end.y));
            // A line one pixel long has shrunk to its start, which is drawn as a point.
            if (a == b) p.drawPoint(a);
            else p.drawLine(a, b);
            break;
        }
        case DrawItem::Rectangle: {
            const QRect r(static_cast<int>(i.box.left()), static_cast<int>(h - i.box.top()), static_cast<int>(i.box.width()),
                          static_cast<int>(i.box.height()));
            p.fillRect(r, i.brush);
            if (i.pen.style() != Qt::NoPen) {
                p.setPen(i.pen);
                p.setBrush(Qt::NoBrush);
                // With a one pixel pen drawRect covers one column and one row more than the
                // rectangle's size, so it is shrunk to keep the frame on the filled area.
                p.drawRect(r.adjusted(0, 0, -1, -1));
            }
            break;
        }
        case DrawItem::Text:
            p.setFont(i.font);
            p.setPen(i.color);
            p.drawText(qt_rect(i), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, to_qstring(i.text));
            break;
        }
    }
}

bool DrawList::eventFilter(QObject* obj, QEvent* ev) {
    if (obj != canvas_.data() || ev->type() != QEvent::Paint) return false;
    painting_ = true;
    // Clears the flag on every way out of the filter, exceptions included; left set, it would stop
    // all further updates.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{painting_};
    gui::event_guard([&] {
        if (before_paint_) before_paint_(static_cast<QPaintEvent*>(ev)->rect());
        // Checked again, since before_paint_ may have deleted the canvas.
        if (canvas_) paint(canvas_.data());
    });
    // False lets the widget go on to its own painting, which lands on top of the list.
    return false;
}

} // namespace kv
