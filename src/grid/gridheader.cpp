// The grid's header strip and footer: the header buttons made by the
// column walk, their drawing with the grid's pens, the focus look, the
// header methods by column name or place, and the footings.
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "forms/menustrings.h"
#include "grid/headbutton.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/runtime/transform.h"
#include "platform/xbase/orderinfo.h"

namespace kv {

namespace {

std::string value_text(const Usual& v) { return v.is_string() ? v.str() : TRANSFORM(v, ""); }

// Takes a pen colour from either a colour or a brush object; null or another class gives black.
QColor color_of(const ObjectPtr& o) {
    if (auto c = std::dynamic_pointer_cast<COLOR>(o)) return c->qcolor();
    if (auto b = std::dynamic_pointer_cast<BRUSH>(o)) return b->qbrush().color();
    return QColor(Qt::black);
}

// A path of MoveToEx/LineTo: every point but the last one is drawn.
void polyline(QPainter& dc, const std::shared_ptr<kv::PEN>& pen, std::initializer_list<QPoint> points) {
    // Without a pen the painter's current one is used, which WRITEFOOT relies on for its lines.
    if (pen) dc.setPen(pen->qpen());
    const QPoint* prev = nullptr;
    for (const QPoint& p : points) {
        if (prev && *prev != p) {
            // QPainter draws both end points of a line, so the end is pulled back by one pixel on
            // each axis that moves. From (0,0) to (5,0) the step is (1,0) and pixels 0 to 4 are
            // drawn. Equal neighbouring points draw nothing.
            const QPoint step((p.x() > prev->x()) - (p.x() < prev->x()), (p.y() > prev->y()) - (p.y() < prev->y()));
            dc.drawLine(*prev, p - step);
        }
        prev = &p;
    }
}

QRect device_rect(long left, long top, long right, long bottom) {
    // The right and bottom edges passed in are exclusive while QRect's corner points are
    // inclusive, hence the two subtractions: 0, 0, 10, 5 gives a rectangle 10 wide and 5 high.
    return QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
                 QPoint(static_cast<int>(right) - 1, static_cast<int>(bottom) - 1));
}

// The button face the captions are drawn on.
QColor face_color() { return rgb_color(system_color_value(15)); }

// Contrast of two colours as the accessibility guidelines measure it (1 to 21).
double contrast_ratio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        // The channels are made linear before they are weighted, as luminance is defined on linear
        // light. Black against white then gives 1.05 / 0.05 = 21 and two equal colours give 1, in
        // whichever order they are passed.
        auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Below this ratio letter_color gives up the heading colour for the letters, and DRAWHEADBUTTON
// shows it as a bar instead.
constexpr double kReadableContrast = 3.0;

} // namespace

// ---- HEADBUTTON

HEADBUTTON::HEADBUTTON(BASETBROWSE& grid, long n, POINT at, DIMENSION size, const std::string& caption,
                       const TbColumnPtr& column)
    : NCOLUMN(n), caption_(caption) {
    // The grid measures y upwards and the painter downwards. With a canvas 400 high and at.y 380,
    // ORIGIN.y is 20, the button's lower edge on the painter. Drawing uses ORIGIN, while hit tests
    // and repaint requests use BUTTONAREA in the grid's own direction.
    ORIGIN = {at.x, grid.CANVASAREA().height() - at.y};
    SIZE = size;
    BUTTONAREA = {at, size};
    // The grid must already be owned by a shared pointer, or shared_from_this throws; buttons
    // therefore cannot be made in the grid's constructor.
    owner_ = std::static_pointer_cast<BASETBROWSE>(grid.shared_from_this());
    // The button keeps its own list, so the column's colour put into slot 0 below does not change
    // the other buttons.
    ACOLORS.assign(grid.AHEADCOLOR__.begin(), grid.AHEADCOLOR__.end());
    font_ = grid.FONT();
    if (column) {
        OCOLUMN = column;
        LFROZEN = column->FREEZED();
        if (auto c = column->HEADCOLOR.as<COLOR>()) {
            ACOLORS[0] = c;
            LOWNCOLOR = true;
        }
        udf_ = column->HEADERUDF();
    }
}

// Tests in the grid's upward coordinates with the edges counted as inside, so a point on the
// border shared by two touching areas lies in both.
bool HEADBUTTON::POINTINSIDE(POINT p) const {
    return p.x >= BUTTONAREA.left() && p.x <= BUTTONAREA.right() && p.y >= BUTTONAREA.bottom() &&
           p.y <= BUTTONAREA.top();
}

void HEADBUTTON::press(bool down) {
    // A disabled or frozen button cannot change its pressed state, nor does it ask for a repaint.
    if (LDISABLED || LFROZEN) return;
    if (auto g = OWNER()) {
        g->LHEADREDRAW = true;
        g->REPAINTBOUNDINGBOX(BUTTONAREA);
    }
    // LSHOW picks this button out when DRAWHEADER is not told to draw them all; LHEADREDRAW above
    // concerns the header as a whole.
    LSHOW = true;
    LPRESSED = down;
}

void HEADBUTTON::ACTIVATE() { press(true); }
void HEADBUTTON::DEACTIVATE() { press(false); }

void HEADBUTTON::DISABLE() {
    // Besides blocking presses and refreshes this greys the caption, unless the button has a
    // colour of its own.
    LDISABLED = true;
    LSHOW = true;
    if (auto g = OWNER()) g->REPAINTBOUNDINGBOX(BUTTONAREA);
}

void HEADBUTTON::ENABLE() {
    LDISABLED = false;
    LSHOW = true;
    if (auto g = OWNER()) g->REPAINTBOUNDINGBOX(BUTTONAREA);
}

void HEADBUTTON::REFRESH() {
    // A disabled button ignores the request, so HEADREFRESH over the whole header passes it by.
    if (LDISABLED) return;
    if (auto g = OWNER()) {
        g->LHEADREDRAW = true;
        g->REPAINTBOUNDINGBOX(BUTTONAREA);
    }
    LSHOW = true;
}

void HEADBUTTON::CAPTION(const Usual& v) {
    if (v.is_nil()) return;
    caption_ = value_text(v);
    // The text is stored in the column too, because make_head_button takes the caption from there
    // when the buttons are built anew.
    if (OCOLUMN) OCOLUMN->HEADING(Usual(caption_));
}

void HEADBUTTON::HEADCOLOR(const Usual& v) {
    auto c = v.as<COLOR>();
    // A value that is not a colour is ignored, so nil can be passed to read the colour without
    // changing it.
    if (!c || ACOLORS.empty()) return;
    ACOLORS[0] = c;
    LOWNCOLOR = true;
    // Stored in the column as well: mark_drawn copies the column's colour back to the button, and
    // would otherwise undo this one at the next drawing.
    if (OCOLUMN) OCOLUMN->HEADCOLOR = v;
}

void HEADBUTTON::HEADERUDF(const Usual& v) {
    // Only a code block is accepted, so an existing one cannot be removed by passing nil.
    if (!v.is_block()) return;
    udf_ = v;
    if (OCOLUMN) OCOLUMN->HEADERUDF(v);
}

QColor HEADBUTTON::caption_color() const {
    // Slot 1 holds the grey look, slot 0 the normal one. A disabled button with its own colour
    // keeps slot 0 while focused, but losing the focus greys it too. With fewer than two colours
    // the caption is black.
    const bool grey = (LDISABLED && !LOWNCOLOR) || !LFOCUSED;
    return color_of(ACOLORS.size() > 1 ? ACOLORS[grey ? 1 : 0] : nullptr);
}

QColor HEADBUTTON::letter_color() const {
    const QColor c = caption_color(), face = face_color();
    // On a white face, for example, pure yellow reaches only 1.05 / 0.98, about 1.07. That is
    // below 3, so the letters turn black, which has the better contrast there; on a dark face
    // white would win.
    if (contrast_ratio(c, face) >= kReadableContrast) return c;
    const QColor black(Qt::black), white(Qt::white);
    return contrast_ratio(black, face) >= contrast_ratio(white, face) ? black : white;
}

std::vector<HEADBUTTON::Line> HEADBUTTON::caption_lines(long x, long yb) const {
    std::vector<Line> out;
    auto g = OWNER();
    if (!g) return out;
    // yb is the lower edge in painter coordinates, so the first line starts three pixels below the
    // button's upper edge.
    long y = yb - g->NHEADHEIGHT + 3;
    for (long i = 1; i <= g->NHEADLINES; ++i) {
        // The caption is split at semicolons, counted from 1. Parts beyond NHEADLINES are not
        // shown, and a missing part gives an empty line that still takes up its height.
        std::string text = TOKENOF(caption_, ";", static_cast<uint32_t>(i));
        long w = g->SIZETEXT(Usual(text)).width;
        // Text is cut from the end and measured again until it fits the button; the test for empty
        // text ends the loop even when nothing fits.
        while (!text.empty() && w > BUTTONAREA.width()) {
            text.pop_back();
            w = g->SIZETEXT(Usual(text)).width;
        }
        // Centred in the button and shifted by 2: with a width of 100 and a text of 40 the line
        // starts at x + 32.
        out.push_back({text, x + (SIZE.width - w) / 2 + 2, y});
        y += g->FONTHEIGHT;
    }
    return out;
}

void HEADBUTTON::DRAWCAPTION(QPainter& dc, long x, long y) {
    auto g = OWNER();
    if (!g) return;
    for (const Line& l : caption_lines(x, y)) {
        if (l.text.empty()) continue;
        const QString t = to_qstring(l.text);
        // The rectangle is one pixel wider than the measured advance, leaving the last letter some
        // room.
        const QRect r(static_cast<int>(l.x), static_cast<int>(l.y), dc.fontMetrics().horizontalAdvance(t) + 1,
                      static_cast<int>(g->FONTHEIGHT));
        dc.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, t);
    }
}

// Settles the button's state as if it had just been drawn. draw_header_in also calls it for
// buttons outside the damaged region, so they do not stay marked for drawing.
void HEADBUTTON::mark_drawn() {
    LSHOW = false;
    if (!OWNER()) return;
    if (OCOLUMN && !ACOLORS.empty()) {
        // Picks up a colour set on the column since the button was made, for example by
        // choose_head_color.
        if (auto c = OCOLUMN->HEADCOLOR.as<COLOR>(); c && c != ACOLORS[0]) ACOLORS[0] = c;
    }
}

void HEADBUTTON::DRAWHEADBUTTON(QPainter& dc, bool caption_only) {
    auto g = OWNER();
    // Done before the owner is tested, so the mark is cleared even when the grid is gone.
    mark_drawn();
    if (!g) return;
    const long X = ORIGIN.x, Yb = ORIGIN.y, W = SIZE.width, H = SIZE.height;
    if (!caption_only) {
        auto face = ACOLORS.size() > 2 ? std::dynamic_pointer_cast<BRUSH>(ACOLORS[2]) : nullptr;
        // The third colour slot is the face brush; light grey stands in when it is absent or not a
        // brush.
        const QBrush brush = face ? face->qbrush() : QBrush(QColor(Qt::lightGray));
        const long canvas_right = g->CANVASAREA().right();
        if (canvas_right > g->NRIGHT) dc.fillRect(device_rect(g->NRIGHT, 0, canvas_right, Yb), brush);
        dc.fillRect(device_rect(BUTTONAREA.left(), 0, BUTTONAREA.right(), Yb), brush);
        auto q = [](long x, long y) { return QPoint(static_cast<int>(x), static_cast<int>(y)); };
        // Exchanging the light and dark pens is what makes a pressed button look sunken. The
        // frame's shape stays the same.
        const auto& light = LPRESSED ? g->PENBORDER : g->PENSHADOW;
        const auto& dark = LPRESSED ? g->PENSHADOW : g->PENBORDER;
        // Each of the three paths leaves out its last point. The black outline comes last, over
        // the two inner edges.
        polyline(dc, light, {q(X + 1, Yb - 1), q(X + W - 2, Yb - 1), q(X + W - 2, Yb - H)});
        polyline(dc, dark, {q(X + W - 2, Yb - H), q(X, Yb - H), q(X, Yb)});
        polyline(dc, g->PENBLACK, {q(X, Yb), q(X + W - 1, Yb), q(X + W - 1, Yb - H - 1)});
    }
    // The filler button right of the last column has only a face and a frame, so it ends here.
    if (!LCOLUMN) return;
    const QColor colour = caption_color(), letters = letter_color();
    dc.setPen(letters);
    QFont f = font_ ? font_->qfont() : QFont();
    // Exact caption colours, as the system draws them.
    f.setStyleStrategy(QFont::NoAntialias);
    dc.setFont(f);
    // The letters are drawn on a filled background in the system's face colour, the colour
    // letter_color measured against, whatever brush filled the button.
    dc.setBackgroundMode(Qt::OpaqueMode);
    dc.setBackground(face_color());
    DRAWCAPTION(dc, X, Yb);
    dc.setBackgroundMode(Qt::TransparentMode);
    // Equal colours mean the heading colour was readable and the letters already show it, so no
    // bar is needed.
    if (letters == colour) return;
    // An unreadable heading colour shows as a bar under the caption (in the
    // three rows between the text and the frame), edged in the letters' colour.
    long left = X + W, right = X;
    for (const Line& l : caption_lines(X, Yb)) {
        if (l.text.empty()) continue;
        left = std::min(left, l.x);
        right = std::max(right, l.x + static_cast<long>(dc.fontMetrics().horizontalAdvance(to_qstring(l.text))));
    }
    if (right <= left) return;
    const int x = static_cast<int>(left), w = static_cast<int>(right - left), y = static_cast<int>(Yb);
    // With the lower edge at 20, row 16 takes the letters' colour and rows 17 and 18 the heading
    // colour; rows 19 and 20 belong to the frame.
    dc.fillRect(QRect(x, y - 4, w, 1), letters);
    dc.fillRect(QRect(x, y - 3, w, 2), colour);
}

HeadButtonPtr head_button(const BASETBROWSE& grid, long place) {
    // Places count from 1. Place 0, which head_place gives for an unusable argument, and places
    // past the end yield null, so the header methods need only one test.
    if (place < 1 || place > static_cast<long>(grid.AHEADBUTTONS.size())) return nullptr;
    return grid.AHEADBUTTONS[static_cast<std::size_t>(place - 1)].as<HEADBUTTON>();
}

// ---- the header walk

BOUNDINGBOX BASETBROWSE::header_strip() const { return {ODATAORIGIN, {NRIGHT - NLEFT + 1, NHEADHEIGHT + 1}}; }

void BASETBROWSE::choose_head_color(TBCOLUMN& c, long) {
    const bool frozen = c.FREEZED();
    // Frozen columns use a set of their own. In either set slot 0 is for a column without an
    // order, 1 for an order that is not active and 2 for the active one.
    const auto& colors = frozen ? AFROZENHEADCOLOR : AORDERHEADCOLOR;
    if (!c.COLORDER().empty() && c.WSRVTYPE != 0) {
        bool active = false;
        if (c.WSRVTYPE == 1) {
            if (auto* s = dynamic_cast<DBSERVER*>(c.SERVER.get())) {
                const Usual& order = c.COLORDER();
                if (order.is_string() || order.is_symbol()) {
                    const std::string want = UPPER(ALLTRIM(order.is_symbol() ? order.symbol().name() : order.str()));
                    const std::string name = ORDERINFO(*s, 5, Usual(), Usual()).str();
                    // Names are compared without outer blanks and in upper case, so " name "
                    // matches "NAME". An empty order name from the server never counts as active.
                    active = !name.empty() && UPPER(ALLTRIM(name)) == want;
                } else if (order.is_number()) {
                    active = order.integer() == s->INDEXORD();
                }
            }
        } else {
            // With the other server types the column itself says whether its order is active, and
            // the grid then takes over that column's browse and key values.
            active = c.LACTIVORDER;
            if (active) {
                BROWVALUE = c.BROWVALUE;
                BKEYVALUE = c.BKEYVALUE;
            }
        }
        // This replaces the column's earlier colour whenever it has an order and a server. A
        // colour set through HEADCOLOR lasts only on the remaining columns, where slot 0 is used
        // just if none is set.
        c.HEADCOLOR = Usual(ObjectPtr(colors[active ? 2 : 1]));
        // CALLHEADERUDF reads this flag to decide between switching the order and running the
        // block.
        c.LACTIVORDER = active;
    }
    if (c.HEADCOLOR.is_nil()) c.HEADCOLOR = Usual(ObjectPtr(colors[0]));
}

void BASETBROWSE::make_head_button(TBCOLUMN& c, long n, bool first) {
    // No button is made without headings or when the header's origin is not above the grid's lower
    // edge.
    if (!LHASHEADINGS || ODATAORIGIN.y <= NBOTTOM) return;
    const long m = NCOLSPACING / 2;
    long left, width;
    if (first) {
        left = ODATAORIGIN.x;
        // With a spacing of 10 and an XWIDTH of 50 the first button is 58 wide, but 53 if WIDTH_
        // is larger, because the column is then cut off and gets no half gap.
        width = c.XWIDTH + 3 + (c.XWIDTH < c.WIDTH_ ? 0 : m);
    } else {
        // Later buttons begin in the middle of the gap before their column: X 100 and spacing 10
        // give 96. The width of 60 is cut at the grid's right edge, so NRIGHT 140 leaves 44.
        left = c.X - m + 1;
        width = std::min(c.XWIDTH + NCOLSPACING, NRIGHT - left);
    }
    auto b = std::make_shared<HEADBUTTON>(*this, n, POINT{left, ODATAORIGIN.y}, DIMENSION{width, NHEADHEIGHT},
                                          c.HEADING().is_string() ? c.HEADING().str() : std::string(),
                                          std::static_pointer_cast<TBCOLUMN>(c.shared_from_this()));
    AHEADBUTTONS.emplace_back(ObjectPtr(b));
    // The column being dragged appears pressed. This must come before the DISABLE below, since a
    // disabled button ignores ACTIVATE.
    if (n == NDRAGCOLUMN) b->ACTIVATE();
    b->SHOW();
    if (n <= FREEZE) b->DISABLE();
}

void BASETBROWSE::make_filler_button(long n, long x) {
    if (LHASHEADINGS && x < NRIGHT && ODATAORIGIN.y > NBOTTOM) {
        // Starts where the next column's button would: x 250 and spacing 10 give 246, and with
        // NRIGHT 300 the filler is 54 wide.
        const long left = x - NCOLSPACING / 2 + 1;
        auto b = std::make_shared<HEADBUTTON>(*this, n, POINT{left, ODATAORIGIN.y}, DIMENSION{NRIGHT - left, NHEADHEIGHT},
                                              std::string(), nullptr);
        // Together with the null column this keeps DRAWHEADBUTTON from drawing a caption.
        b->LCOLUMN = false;
        AHEADBUTTONS.emplace_back(ObjectPtr(b));
        b->SHOW();
    }
    // Set even when no filler was needed, as the column buttons made before it are still to be
    // drawn.
    LHEADREDRAW = true;
    // The header is drawn by the next paint: ask for the strip.
    if (LHASHEADINGS) CUSTOMCONTROL::INVALIDATE(header_strip());
}

// ---- drawing and focus

BASETBROWSE& BASETBROWSE::DRAWHEADER(QPainter* dc, bool all, bool caption_only) {
    // A null painter leaves the marks in place, so the buttons are still due at the next real
    // paint.
    if (!dc || !LHASHEADINGS || AHEADBUTTONS.empty()) return *this;
    dc->save();
    for (const Usual& u : AHEADBUTTONS) {
        auto b = u.as<HEADBUTTON>();
        // Unless all buttons are wanted, only those marked by LSHOW are drawn; drawing clears the
        // mark.
        if (!b || (!all && !b->LSHOW)) continue;
        b->SETFOCUS(LHASFOCUS);
        b->DRAWHEADBUTTON(*dc, caption_only);
    }
    dc->restore();
    LHEADREDRAW = false;
    return *this;
}

void BASETBROWSE::draw_header_in(QPainter* dc, const QRegion& dirty) {
    if (!dc || !LHASHEADINGS || AHEADBUTTONS.empty()) return;
    // Every button fills the strip right of the columns as well: the last one's fill stays.
    const long canvas_right = CANVASAREA().right();
    // The lowest edge among the buttons, which bounds the strip at the right that their fills
    // cover.
    long floor = 0;
    for (const Usual& u : AHEADBUTTONS)
        if (auto b = u.as<HEADBUTTON>()) floor = std::max(floor, b->ORIGIN.y);
    const bool right_dirty = canvas_right > NRIGHT &&
                             dirty.intersects(QRect(QPoint(static_cast<int>(NRIGHT), 0),
                                                    QPoint(static_cast<int>(canvas_right), static_cast<int>(floor))));
    dc->save();
    for (std::size_t i = 0; i < AHEADBUTTONS.size(); ++i) {
        auto b = AHEADBUTTONS[i].as<HEADBUTTON>();
        if (!b) continue;
        b->SETFOCUS(LHASFOCUS);
        // The area is the union of the hit area and the drawn frame, since either may reach
        // further than the other.
        const long left = std::min(b->BUTTONAREA.left(), b->ORIGIN.x);
        const long right = std::max(b->BUTTONAREA.right(), b->ORIGIN.x + b->SIZE.width);
        // Its face, frame and caption: down to the frame's lower line on its lower edge.
        const QRect area(QPoint(static_cast<int>(left), 0), QPoint(static_cast<int>(right), static_cast<int>(b->ORIGIN.y)));
        // Damage in the right-hand strip alone still redraws the last button, because its fill is
        // the one that remains there.
        if (dirty.intersects(area) || (right_dirty && i + 1 == AHEADBUTTONS.size())) b->DRAWHEADBUTTON(*dc, false);
        else b->mark_drawn();
    }
    dc->restore();
    LHEADREDRAW = false;
}

bool BASETBROWSE::HEADERFOCUS(bool on) {
    if (on == LHASFOCUS) return false;
    // Returns before LHASFOCUS is changed, so the same call takes effect later once there are
    // buttons to tell.
    if (AHEADBUTTONS.empty() || !LHASHEADINGS) return false;
    for (const Usual& u : AHEADBUTTONS)
        if (auto b = u.as<HEADBUTTON>()) b->SETFOCUS(on);
    LHASFOCUS = on;
    LHEADREDRAW = true;
    CUSTOMCONTROL::INVALIDATE(header_strip());
    return true;
}

BASETBROWSE& BASETBROWSE::CALLHEADERUDF(const ObjectPtr& button, const TbColumnPtr& column, long n) {
    // The order change or the block may release the grid, so it is held until the method returns.
    auto keep = shared_from_this();
    // A click on a column whose order is not active only switches the order; its block does not
    // run. Once the order is active, the next click reaches the block.
    if (column && !column->COLORDER().empty() && !column->LACTIVORDER) {
        CHANGEBROWSEORDER(Usual(ObjectPtr(column)));
        return *this;
    }
    auto b = std::dynamic_pointer_cast<HEADBUTTON>(button);
    if (b && b->HEADERUDF().is_block())
        b->HEADERUDF().eval({Usual(keep), column ? Usual(ObjectPtr(column)) : Usual(), Usual(n)});
    return *this;
}

// ---- the header methods

namespace {
long head_place(const BASETBROWSE& g, const Usual& column) {
    // A symbol is looked up as a column name and a number is taken as the place itself. Anything
    // else, a plain string included, gives 0 and so finds no button.
    if (column.is_symbol()) return g.GETRELCOLUMNPOS(column);
    if (column.is_number()) return static_cast<long>(column.integer());
    return 0;
}
} // namespace

Usual BASETBROWSE::HEADCAPTION(const Usual& column, const Usual& text) {
    auto b = head_button(*this, head_place(*this, column));
    // The grid itself is returned when there is no such button, so a caller can tell this from an
    // earlier caption.
    if (!b) return Usual(shared_from_this());
    Usual prev(b->CAPTION());
    // A nil text is passed on unchanged because the button ignores it, which lets the method be
    // used just to read the caption.
    b->CAPTION(text.is_nil() ? text : Usual(value_text(text)));
    return prev;
}

Usual BASETBROWSE::HEADCOLOR(const Usual& column, const Usual& colour) {
    auto b = head_button(*this, head_place(*this, column));
    if (!b) return Usual(shared_from_this());
    Usual prev = b->HEADCOLOR();
    b->HEADCOLOR(colour);
    return prev;
}

Usual BASETBROWSE::HEADUDF(const Usual& column, const Usual& block) {
    auto b = head_button(*this, head_place(*this, column));
    if (!b) return Usual(shared_from_this());
    // Read before the new block is stored, so the caller can put the earlier one back. Passing nil
    // only reads it.
    Usual prev = b->HEADERUDF();
    b->HEADERUDF(block);
    return prev;
}

BASETBROWSE& BASETBROWSE::HEADDOWN(const Usual& column) {
    // A missing, disabled or frozen button is passed over silently, and the grid is returned
    // either way.
    if (auto b = head_button(*this, head_place(*this, column))) b->ACTIVATE();
    return *this;
}

BASETBROWSE& BASETBROWSE::HEADUP(const Usual& column) {
    if (auto b = head_button(*this, head_place(*this, column))) b->DEACTIVATE();
    return *this;
}

BASETBROWSE& BASETBROWSE::HEADENABLE(const Usual& column) {
    if (auto b = head_button(*this, head_place(*this, column))) b->ENABLE();
    return *this;
}

BASETBROWSE& BASETBROWSE::HEADDISABLE(const Usual& column) {
    if (auto b = head_button(*this, head_place(*this, column))) b->DISABLE();
    return *this;
}

BASETBROWSE& BASETBROWSE::HEADREFRESH(const Usual& column) {
    if (auto b = head_button(*this, head_place(*this, column))) {
        b->REFRESH();
        return *this;
    }
    // Without a matching button, as when no column is given, the request goes to the whole header.
    for (const Usual& u : AHEADBUTTONS)
        if (auto b = u.as<HEADBUTTON>()) b->REFRESH();
    return *this;
}

// ---- footer

void BASETBROWSE::WRITEFOOT(QPainter* dc, long first, long last) {
    if (!dc) return;
    std::vector<long> columns;
    // Zero in either limit selects the visible columns. An explicit range may name columns that do
    // not exist; GETCOLUMN's null is skipped below.
    if (first != 0 && last != 0) {
        for (long n = first; n <= last; ++n) columns.push_back(n);
    } else {
        columns = AVISCOLUMNS;
    }
    // The footer needs one full row of height within the grid.
    if (NTOP < NBOTTOM + ROWHEIGHT) return;
    const long H = CANVASAREA().height();
    // Converted to the painter's downward y: a height of 400, NBOTTOM 20 and ROWHEIGHT 18 give
    // 362, and the cells reach from there down to 380.
    const long top = H - NBOTTOM - ROWHEIGHT;
    auto spec_number = [](const Array& choice) {
        // Only the first entry of a colour choice matters here, as it gives the background;
        // without a number there, colour 1 is used.
        return !choice.empty() && choice[0].is_number() ? static_cast<long>(choice[0].integer()) : 1;
    };
    if (const ColorSpec* s = color_spec(spec_number(ADEFCOLOR)); s && s->back)
        dc->fillRect(device_rect(NLEFT, top, NRIGHT, top + 4), s->back->qbrush());
    const QPen pen = dc->pen();
    auto hline = [&](long y, long from, long to) {
        polyline(*dc, nullptr, {QPoint(static_cast<int>(from), static_cast<int>(y)), QPoint(static_cast<int>(to), static_cast<int>(y))});
    };
    if (FOOTSEP == 2 || FOOTSEP == 3) hline(H - (NBOTTOM + ROWHEIGHT + 1), NLEFT, NRIGHT);
    // Drawn from right to left, two pixels above the first line. As polyline leaves out the last
    // point, this line lacks the pixel at NLEFT and the first one the pixel at NRIGHT.
    if (FOOTSEP == 3) hline(H - (NBOTTOM + ROWHEIGHT + 3), NRIGHT, NLEFT);
    for (long n : columns) {
        TbColumnPtr c = GETCOLUMN(n);
        if (!c || c->FOOTING.is_nil()) continue;
        // A column that runs past the grid's right edge has its cell cut there.
        const long width = std::min(c->WIDTH_, NRIGHT - c->X);
        // The column's own pair of colours comes before the grid's default, and the result of a
        // colour block below replaces either. A block may return an array or a single value, which
        // is wrapped in one.
        Array choice = c->DEFCOLOR.size() == 2 ? c->DEFCOLOR : ADEFCOLOR;
        if (c->COLORBLOCK.is_block()) {
            Usual r = c->COLORBLOCK.eval({c->FOOTING, Usual(shared_from_this()), Usual(ObjectPtr(c))});
            choice = r.is_array() ? *r.array() : Array{r};
        }
        std::string text = value_text(c->FOOTING);
        // An explicit logic setting decides the alignment; otherwise numbers go to the right and
        // other values to the left. The value is tested, not the text made from it.
        const bool right = c->RIGHTALIGN.is_logic() ? c->RIGHTALIGN.logic() : c->FOOTING.is_number();
        if (right) text = LTRIM(text);
        const QRect cell = device_rect(c->X, top, c->X + width, H - NBOTTOM);
        if (const ColorSpec* s = color_spec(spec_number(choice)); s && s->back) dc->fillRect(cell, s->back->qbrush());
        dc->save();
        // A footing without its own colour uses the pen the painter had on entry. The save and
        // restore around each cell keep one column's pen and font from reaching the next.
        if (auto fc = c->FOOTCOLOR.as<COLOR>()) dc->setPen(fc->qcolor());
        else dc->setPen(pen);
        dc->setFont(FONT() ? FONT()->qfont() : QFont());
        dc->drawText(cell, Qt::TextSingleLine | Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft),
                     to_qstring(text));
        dc->restore();
    }
    dc->setPen(pen);
}

namespace {
// A missing argument reads as nil, so the members below can be called with fewer arguments than
// they take.
Usual arg_of(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
Usual grid_of(BASETBROWSE& g) { return Usual(g.shared_from_this()); }
Usual painter_call(BASETBROWSE& g, const Array& a, bool foot);
} // namespace

void register_header_members(ClassDef& c) {
    using G = BASETBROWSE;
    using B = HEADBUTTON;
    ClassDef& b = define_class("HEADBUTTON");
    // Registers reading and assignment of a bool member under one name. A value that is not logic
    // is ignored and leaves the flag as it was.
    auto flag = [&b](std::string_view name, bool B::*m) {
        b.access<B>(name, [m](B& o, const Array&) { return Usual(o.*m); });
        b.assign<B>(name, [m](B& o, const Array& a) {
            if (arg_of(a, 0).is_logic()) o.*m = arg_of(a, 0).logic();
        });
    };
    flag("LDISABLED", &B::LDISABLED);
    flag("LFROZEN", &B::LFROZEN);
    flag("LFOCUSED", &B::LFOCUSED);
    flag("LPRESSED", &B::LPRESSED);
    flag("LOWNCOLOR", &B::LOWNCOLOR);
    flag("LSHOW", &B::LSHOW);
    flag("LCOLUMN", &B::LCOLUMN);
    b.access<B>("ACOLORS", [](B& o, const Array&) {
         Array out;
         for (const auto& x : o.ACOLORS) {
             // An entry is added first and filled only if the colour exists, so a null one stays
             // nil and the later ones keep their places.
             out.emplace_back();
             if (x) out.back() = Usual(x);
         }
         return Usual(std::move(out));
     })
        .access<B>("OCOLUMN", [](B& o, const Array&) { return o.OCOLUMN ? Usual(ObjectPtr(o.OCOLUMN)) : Usual(); })
        .access<B>("ORIGIN", [](B& o, const Array&) { return Usual(Array{Usual(o.ORIGIN.x), Usual(o.ORIGIN.y)}); })
        .access<B>("SIZE", [](B& o, const Array&) { return Usual(Array{Usual(o.SIZE.width), Usual(o.SIZE.height)}); })
        .access<B>("BUTTONAREA", [](B& o, const Array&) {
            const BOUNDINGBOX& x = o.BUTTONAREA;
            // Given as left, bottom, width and height in the grid's upward coordinates, whereas
            // ORIGIN is in the painter's.
            return Usual(Array{Usual(x.left()), Usual(x.bottom()), Usual(x.width()), Usual(x.height())});
        })
        .method<B>("POINTINSIDE", [](B& o, const Array& a) {
            const Usual p = arg_of(a, 0);
            // Anything but an array of at least two elements counts as outside, before its
            // elements are read.
            if (!p.is_array() || p.array()->size() < 2) return Usual(false);
            return Usual(o.POINTINSIDE({static_cast<long>((*p.array())[0].integer()), static_cast<long>((*p.array())[1].integer())}));
        })
        .method<B>("ACTIVATE", [](B& o, const Array&) { o.ACTIVATE(); return Usual(); })
        .method<B>("DEACTIVATE", [](B& o, const Array&) { o.DEACTIVATE(); return Usual(); })
        .method<B>("DISABLE", [](B& o, const Array&) { o.DISABLE(); return Usual(); })
        .method<B>("ENABLE", [](B& o, const Array&) { o.ENABLE(); return Usual(); })
        .method<B>("REFRESH", [](B& o, const Array&) { o.REFRESH(); return Usual(); })
        .method<B>("SETFOCUS", [](B& o, const Array& a) { o.SETFOCUS(arg_of(a, 0).logic()); return Usual(); })
        .method<B>("SHOW", [](B& o, const Array&) { o.SHOW(); return Usual(); })
        .access<B>("FONT", [](B& o, const Array&) { return o.FONT() ? Usual(ObjectPtr(o.FONT())) : Usual(); })
        .assign<B>("FONT", [](B& o, const Array& a) {
            if (auto f = arg_of(a, 0).as<kv::FONT>()) o.FONT(f);
        })
        .access<B>("CAPTION", [](B& o, const Array&) { return Usual(o.CAPTION()); })
        .assign<B>("CAPTION", [](B& o, const Array& a) { o.CAPTION(arg_of(a, 0)); })
        .access<B>("HASFOCUS", [](B& o, const Array&) { return Usual(o.HASFOCUS()); })
        .access<B>("HEADCOLOR", [](B& o, const Array&) { return o.HEADCOLOR(); })
        .assign<B>("HEADCOLOR", [](B& o, const Array& a) { o.HEADCOLOR(arg_of(a, 0)); })
        .access<B>("HEADERUDF", [](B& o, const Array&) { return o.HEADERUDF(); })
        .assign<B>("HEADERUDF", [](B& o, const Array& a) { o.HEADERUDF(arg_of(a, 0)); })
        .access<B>("OWNER", [](B& o, const Array&) { return o.OWNER() ? Usual(ObjectPtr(o.OWNER())) : Usual(); });

    c.method<G>("HEADERFOCUS", [](G& g, const Array& a) { return Usual(g.HEADERFOCUS(arg_of(a, 0).logic())); })
        .method<G>("CALLHEADERUDF", [](G& g, const Array& a) {
            g.CALLHEADERUDF(arg_of(a, 0).object(), arg_of(a, 1).as<TBCOLUMN>(),
                            arg_of(a, 2).is_number() ? static_cast<long>(arg_of(a, 2).integer()) : 0);
            return grid_of(g);
        })
        .method<G>("HEADCAPTION", [](G& g, const Array& a) { return g.HEADCAPTION(arg_of(a, 0), arg_of(a, 1)); })
        .method<G>("HEADCOLOR", [](G& g, const Array& a) { return g.HEADCOLOR(arg_of(a, 0), arg_of(a, 1)); })
        .method<G>("HEADUDF", [](G& g, const Array& a) { return g.HEADUDF(arg_of(a, 0), arg_of(a, 1)); })
        .method<G>("HEADDOWN", [](G& g, const Array& a) { return grid_of(g.HEADDOWN(arg_of(a, 0))); })
        .method<G>("HEADUP", [](G& g, const Array& a) { return grid_of(g.HEADUP(arg_of(a, 0))); })
        .method<G>("HEADENABLE", [](G& g, const Array& a) { return grid_of(g.HEADENABLE(arg_of(a, 0))); })
        .method<G>("HEADDISABLE", [](G& g, const Array& a) { return grid_of(g.HEADDISABLE(arg_of(a, 0))); })
        .method<G>("HEADREFRESH", [](G& g, const Array& a) { return grid_of(g.HEADREFRESH(arg_of(a, 0))); })
        .method<G>("DRAWHEADER", [](G& g, const Array& a) { return painter_call(g, a, false); })
        .method<G>("WRITEFOOT", [](G& g, const Array& a) { return painter_call(g, a, true); });
}

namespace {
// By name the drawing methods draw on the painter of the paint being delivered.
Usual painter_call(BASETBROWSE& g, const Array& a, bool foot) {
    // Missing or non-numeric limits become 0, which WRITEFOOT takes as the visible columns.
    auto n = [&a](std::size_t i) { return i < a.size() && a[i].is_number() ? static_cast<long>(a[i].integer()) : 0L; };
    auto logic = [&a](std::size_t i) { return i < a.size() && a[i].is_logic() && a[i].logic(); };
    // Argument 0 is not read, because the painter comes from the grid. For the header, arguments 1
    // and 2 are the switches for all buttons and for captions only. Both methods return at once on
    // a null painter.
    if (foot) g.WRITEFOOT(g.painter(), n(1), n(2));
    else g.DRAWHEADER(g.painter(), logic(1), logic(2));
    return grid_of(g);
}
} // namespace

} // namespace kv
