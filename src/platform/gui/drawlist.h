#pragma once
// Drawing on a window's canvas. Qt paints only inside paint events, so the
// canvas keeps a list of what was drawn on it and paints the list under its
// controls each time it is painted. Every item belongs to a drawer (any
// object that draws, such as a tab control): BEGIN drops that drawer's old
// items, so a drawer that draws again replaces what it drew before.
//
// Coordinates are the library's: origin at the bottom left of the canvas,
// y upwards, pixel row 0 at the bottom. Lines follow the move-to/line-to
// model with a current position; a line leaves out its end point, and a
// line in the null pen (line style 5) only moves the position.
//
// Drawing outside a paint asks for an update of the drawn area; drawing
// during a paint (from an EXPOSE) is painted in that same paint.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/drawing.h"
#include "platform/gui/geometry.h"

namespace kv {

class WINDOW;

struct DrawItem {
    enum Kind { Line, Rectangle, Text };
    Kind kind = Line;
    const void* drawer = nullptr;
    POINT from, to;        // a line (the end point left out)
    BOUNDINGBOX box;       // a filled rectangle
    QPen pen;              // outline of lines and rectangles (NoPen for the null pen)
    QBrush brush;          // fill of rectangles
    std::string text;      // cp1252; drawn with its box's bottom left at from
    QFont font;
    QColor color;
};

class DrawList : public QObject {
public:
    // The list of a window's canvas (made at first use; it lives with the canvas widget).
    // Null when the window has no canvas.
    static DrawList* of(WINDOW& w);
    static DrawList* of_widget(QWidget* canvas);

    // A drawer starts drawing: its earlier items go.
    void BEGIN(const void* drawer);
    // Removes a drawer's items (a drawer that goes away).
    void CLEAR(const void* drawer);

    POINT position() const { return pos_; }
    void MOVETO(POINT p) { pos_ = p; }
    // A line from the current position to p in the pen; p becomes the position.
    void LINETO(const void* drawer, POINT p, const PEN& pen);
    // A rectangle filled with the brush and outlined with the pen.
    void RECTANGLE(const void* drawer, BOUNDINGBOX box, const PEN& pen, const BRUSH& brush);
    // A text whose box has its bottom left corner at p.
    void TEXT(const void* drawer, POINT p, const std::string& text, const FONT& font, const COLOR& color);
    // Paints the whole canvas again.
    void REPAINT();

    const std::vector<DrawItem>& items() const { return items_; }
    // Called at the start of every paint of the canvas, before the list is
    // painted (the data window raises its EXPOSE here).
    void set_before_paint(std::function<void(const QRect&)> fn) { before_paint_ = std::move(fn); }
    bool painting() const { return painting_; }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    explicit DrawList(QWidget* canvas);
    void add(DrawItem item);
    QRect qt_rect(const DrawItem& item) const;
    void paint(QWidget* w);

    QPointer<QWidget> canvas_;
    std::vector<DrawItem> items_;
    POINT pos_;
    bool painting_ = false;
    std::function<void(const QRect&)> before_paint_;
};

} // namespace kv
