// The three pointers of a heading drag: 32 x 32 monochrome cursors drawn
// from lines.
#include "grid/dragpointers.h"

#include <QBitmap>
#include <QCursor>
#include <QPainter>
#include <functional>

namespace kv {

namespace {

// A 32 x 32 cursor from a drawing: black lines with a white rim so that it
// shows on any background.
QCursor drawn_cursor(const std::function<void(QPainter&)>& draw, int hot_x, int hot_y) {
    QBitmap shape(32, 32), mask(32, 32);
    shape.fill(Qt::color0);
    mask.fill(Qt::color0);
    {
        QPainter p(&shape);
        p.setPen(QPen(Qt::color1, 1));
        p.setBrush(Qt::NoBrush);
        draw(p);
    }
    {
        QPainter p(&mask);
        p.setPen(QPen(Qt::color1, 3));
        p.setBrush(Qt::NoBrush);
        draw(p);
    }
    return QCursor(shape, mask, hot_x, hot_y);
}

// A framed label above a horizontal double arrow.
void draw_move(QPainter& p) {
    p.drawRect(1, 1, 20, 8);
    p.drawLine(4, 5, 17, 5);
    p.drawLine(2, 15, 20, 15);
    p.drawLine(2, 15, 6, 11);
    p.drawLine(2, 15, 6, 19);
    p.drawLine(20, 15, 16, 11);
    p.drawLine(20, 15, 16, 19);
}

} // namespace

COLMOVE::COLMOVE() : POINTER(drawn_cursor(draw_move, 0, 0)) {}

// A vertical double line with a short arrow to the right; the hot spot on the lines.
COLSIZE::COLSIZE()
    : POINTER(drawn_cursor(
          [](QPainter& p) {
              p.drawLine(24, 1, 24, 24);
              p.drawLine(26, 1, 26, 24);
              p.drawLine(27, 12, 31, 12);
              p.drawLine(31, 12, 29, 10);
              p.drawLine(31, 12, 29, 14);
          },
          25, 0)) {}

// The move picture crossed out.
NODRAG::NODRAG()
    : POINTER(drawn_cursor(
          [](QPainter& p) {
              draw_move(p);
              p.drawLine(0, 0, 22, 22);
              p.drawLine(22, 0, 0, 22);
          },
          0, 0)) {}

} // namespace kv
