/*
 * Draws a Windows metafile onto a Qt picture, stretching the file's logical window over the whole
 * picture. The file entry point reads all bytes and passes them to the in-memory one, which checks
 * the header, then walks the records and hands each to a player. The player keeps the drawing
 * state (window, current pen, brush, font, colours, position and object table) that records change
 * and later records rely on, so they must be played in file order. Reads go through bounds-checked
 * spans that throw on overrun. That exception is caught at one place, where the half-drawn copy is
 * dropped and an error text is set.
 */
#include "platform/cad/wmf.h"

#include <QBrush>
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <variant>
#include <vector>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"

namespace kv {

namespace {

// When these are the first four bytes, a 22-byte header with the drawing's bounds precedes the
// standard header.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

// Record functions read here.
enum : uint16_t {
    META_EOF = 0x0000,
    META_SETBKCOLOR = 0x0201,
    META_SETBKMODE = 0x0102,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_MOVETO = 0x0214,
    META_LINETO = 0x0213,
    META_POLYLINE = 0x0325,
    META_POLYGON = 0x0324,
    META_POLYPOLYGON = 0x0538,
    META_RECTANGLE = 0x041B,
    META_ELLIPSE = 0x0418,
    META_TEXTOUT = 0x0521,
    META_EXTTEXTOUT = 0x0A32,
    META_SELECTOBJECT = 0x012D,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_STRETCHDIB = 0x0F43,
    // Objects that take a slot of the object table without being drawn with here.
    META_CREATEPALETTE = 0x00F7,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_CREATEREGION = 0x06FF,
};

// Thrown from any depth of record reading and caught in draw_wmf_bytes, so the readers need no
// error returns.
struct Damaged {};

// Little-endian reads inside one span; a read past its end is damage.
class Span {
public:
    Span(const unsigned char* p, std::size_t n) : p_(p), n_(n) {}
    std::size_t size() const { return n_; }
    uint16_t u16(std::size_t at) const {
        need(at, 2);
        return static_cast<uint16_t>(p_[at] | (p_[at + 1] << 8));
    }
    int16_t s16(std::size_t at) const { return static_cast<int16_t>(u16(at)); }
    uint32_t u32(std::size_t at) const { return u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16); }
    uint8_t u8(std::size_t at) const {
        need(at, 1);
        return p_[at];
    }
    Span sub(std::size_t at, std::size_t n) const {
        need(at, n);
        return Span(p_ + at, n);
    }
    const unsigned char* data() const { return p_; }

private:
    void need(std::size_t at, std::size_t n) const {
        // Tests at first, then compares n with what remains, because at + n could wrap around for
        // huge values and pass.
        if (at > n_ || n > n_ - at) throw Damaged{};
    }
    const unsigned char* p_;
    std::size_t n_;
};

// Colours are stored as red, green, blue; a fourth byte, where the record has one, is not read.
QColor colour(const Span& s, std::size_t at) { return QColor(s.u8(at), s.u8(at + 1), s.u8(at + 2)); }

struct PenObject {
    QPen pen;
    // Kept unscaled, because a later window record may change the scale; current_pen() converts it
    // at each drawing.
    double width = 0;  // logical units; 0: one pixel
};
struct BrushObject {
    QBrush brush;
};
struct FontObject {
    double height = 0;  // logical units, sign as stored
    int weight = 400;
    bool italic = false, underline = false, strike = false;
    std::string face;
};
// Fills a slot so that the objects created after it get the indexes the file uses for them.
// Selecting one changes nothing.
struct OtherObject {};
using GdiObject = std::variant<std::monostate, PenObject, BrushObject, FontObject, OtherObject>;

// Plays records into the picture through one painter that stays open as long as the player lives.
// Coordinates are kept in logical units and mapped only when something is drawn, so window records
// take effect from the next drawing on.
class Player {
public:
    Player(QImage& picture, const std::optional<QRectF>& bounds) : picture_(picture), painter_(&picture) {
        painter_.setRenderHint(QPainter::Antialiasing, false);
        if (bounds) {
            // Width and height may be negative here, which flips the axis. With top 1000, bottom 0
            // and a picture 500 high, y = 800 maps to (800 - 1000) * 500 / -1000 = 100.
            org_ = bounds->topLeft();
            ext_ = QPointF(bounds->width(), bounds->height());
        } else {
            // Without bounds one logical unit is one pixel until a window record says otherwise.
            ext_ = QPointF(picture.width(), picture.height());
        }
        pen_.pen = QPen(Qt::black);
        brush_.brush = QBrush(Qt::white);
    }

    // Must run before the first play(): add() only fills existing slots, so with an empty table
    // the first create record counts as damage.
    void objects(std::size_t n) { table_.assign(n, GdiObject{}); }

    // One record: its function and its parameters.
    void play(uint16_t fn, const Span& p) {
        switch (fn) {
        // Parameters are stored last one first, so y comes before x here and in the move, line and
        // rectangle records. Point arrays in points() hold x first.
        case META_SETWINDOWORG: org_ = QPointF(p.s16(2), p.s16(0)); break;
        case META_SETWINDOWEXT: ext_ = QPointF(p.s16(2), p.s16(0)); break;
        case META_SETBKMODE: opaque_ = p.u16(0) == 2; break;
        case META_SETBKCOLOR: bk_ = colour(p, 0); break;
        case META_SETTEXTCOLOR: text_ = colour(p, 0); break;
        case META_SETPOLYFILLMODE: fill_ = p.u16(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
        case META_MOVETO: at_ = QPointF(p.s16(2), p.s16(0)); break;
        case META_LINETO: line_to(p); break;
        case META_POLYLINE: {
            const QPolygonF poly = points(p, 2, p.s16(0));
            stroke([&] { painter_.drawPolyline(poly); });
            break;
        }
        case META_POLYGON: {
            const QPolygonF poly = points(p, 2, p.s16(0));
            shape([&] { painter_.drawPolygon(poly, fill_); });
            break;
        }
        case META_POLYPOLYGON: poly_polygon(p); break;
        case META_RECTANGLE: {
            const QRectF r = box(p);
            shape([&] { painter_.drawRect(r); });
            break;
        }
        case META_ELLIPSE: {
            const QRectF r = box(p);
            shape([&] { painter_.drawEllipse(r); });
            break;
        }
        case META_TEXTOUT: text_out(p); break;
        case META_EXTTEXTOUT: ext_text_out(p); break;
        case META_SELECTOBJECT: select_object(p.u16(0)); break;
        case META_DELETEOBJECT: {
            const std::size_t i = p.u16(0);
            // Frees the slot for the next create record. A pen, brush or font still in use is
            // unaffected, since select_object() copied it.
            if (i < table_.size()) table_[i] = std::monostate{};
            break;
        }
        case META_CREATEPENINDIRECT: add(pen_of(p)); break;
        case META_CREATEBRUSHINDIRECT: add(brush_of(p)); break;
        case META_CREATEFONTINDIRECT: add(font_of(p)); break;
        case META_CREATEPALETTE:
        case META_CREATEPATTERNBRUSH:
        case META_DIBCREATEPATTERNBRUSH:
        case META_CREATEREGION: add(OtherObject{}); break;
        case META_STRETCHDIB: stretch_dib(p); break;
        default: break;  // not needed for a map: skipped
        }
    }

private:
    void line_to(const Span& p) {
        const QPointF to(p.s16(2), p.s16(0));
        // Both ends are mapped with the current window, then the end becomes the start of the next
        // line even if the pen draws nothing.
        stroke([&] { painter_.drawLine(map(at_), map(to)); });
        at_ = to;
    }

    void poly_polygon(const Span& p) {
        const int n = p.u16(0);
        // The point counts of all polygons come first, then all points. With n = 2 the points
        // start at byte 6; if the first polygon has 4 points, the second starts at 22.
        std::size_t at = 2 + 2 * static_cast<std::size_t>(n);
        QPainterPath path;
        path.setFillRule(fill_);
        for (int i = 0; i < n; ++i) {
            const int count = p.u16(2 + 2 * static_cast<std::size_t>(i));
            QPolygonF poly = points(p, at, count);
            at += 4 * static_cast<std::size_t>(count);
            if (!poly.isEmpty()) {
                // A painter path leaves polygons open, so the first point is repeated to close the
                // outline. All rings go into one path, because the fill rule can cut holes only
                // between rings of the same path.
                poly << poly.first();
                path.addPolygon(poly);
            }
        }
        shape([&] { painter_.drawPath(path); });
    }

    void text_out(const Span& p) {
        const int len = p.s16(0);
        if (len < 0) throw Damaged{};
        // The text is padded to an even length and the position follows it: with 5 characters the
        // padding ends at 6, so y is at byte 8 and x at byte 10.
        const std::size_t padded = (static_cast<std::size_t>(len) + 1) & ~std::size_t(1);
        const Span s = p.sub(2, static_cast<std::size_t>(len));
        text(QPointF(p.s16(2 + padded + 2), p.s16(2 + padded)), s);
    }

    void ext_text_out(const Span& p) {
        const QPointF where(p.s16(2), p.s16(0));
        const int len = p.s16(4);
        if (len < 0) throw Damaged{};
        const uint16_t options = p.u16(6);
        // ETO_OPAQUE and ETO_CLIPPED carry a rectangle before the text.
        const std::size_t at = (options & 0x0006) ? 16 : 8;
        text(where, p.sub(at, static_cast<std::size_t>(len)));
    }

    void select_object(std::size_t i) {
        // An index outside the table is ignored, as is a free slot; the current objects then stay
        // selected.
        if (i >= table_.size()) return;
        if (auto* pen = std::get_if<PenObject>(&table_[i])) pen_ = *pen;
        else if (auto* brush = std::get_if<BrushObject>(&table_[i])) brush_ = *brush;
        else if (auto* font = std::get_if<FontObject>(&table_[i])) font_ = *font;
    }

    static PenObject pen_of(const Span& p) {
        PenObject o;
        const uint16_t style = p.u16(0);
        // Only the x part of the stored width is used; the y part at byte 4 is skipped.
        o.width = std::abs(static_cast<double>(p.s16(2)));
        QPen pen(colour(p, 6));
        switch (style & 0x000F) {
        case 1: pen.setStyle(Qt::DashLine); break;
        case 2: pen.setStyle(Qt::DotLine); break;
        case 3: pen.setStyle(Qt::DashDotLine); break;
        case 4: pen.setStyle(Qt::DashDotDotLine); break;
        case 5: pen.setStyle(Qt::NoPen); break;
        default: pen.setStyle(Qt::SolidLine); break;
        }
        o.pen = pen;
        return o;
    }

    static BrushObject brush_of(const Span& p) {
        BrushObject o;
        const uint16_t style = p.u16(0);
        const QColor c = colour(p, 2);
        if (style == 1) {
            o.brush = QBrush(Qt::NoBrush);
        } else if (style == 2) {
            static constexpr Qt::BrushStyle hatch[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                       Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
            const uint16_t h = p.u16(6);
            // A hatch number beyond the table falls back to a solid fill instead of reading past
            // the array.
            o.brush = QBrush(c, h < 6 ? hatch[h] : Qt::SolidPattern);
        } else {
            o.brush = QBrush(c);
        }
        return o;
    }

    static FontObject font_of(const Span& p) {
        FontObject o;
        o.height = p.s16(0);
        o.weight = p.s16(8);
        o.italic = p.u8(10) != 0;
        o.underline = p.u8(11) != 0;
        o.strike = p.u8(12) != 0;
        const std::size_t face_at = 18;
        // The name ends at a zero byte, after 32 bytes or at the end of the record, so a record
        // cut short after the name is accepted.
        for (std::size_t i = 0; i < 32 && face_at + i < p.size(); ++i) {
            const char ch = static_cast<char>(p.u8(face_at + i));
            if (ch == 0) break;
            o.face += ch;
        }
        return o;
    }

    // Logical to picture coordinates. With origin 100, extent 4000 and a picture 800 wide, x = 600
    // gives (600 - 100) * 800 / 4000 = 100.
    QPointF map(const QPointF& logical) const {
        return QPointF((logical.x() - org_.x()) * sx(), (logical.y() - org_.y()) * sy());
    }
    // A zero extent yields scale 0, which avoids a division by zero and collapses the drawing onto
    // the edge.
    double sx() const { return ext_.x() != 0 ? picture_.width() / ext_.x() : 0; }
    double sy() const { return ext_.y() != 0 ? picture_.height() / ext_.y() : 0; }
    QPolygonF points(const Span& p, std::size_t at, int count) const {
        if (count < 0) throw Damaged{};
        const Span s = p.sub(at, 4 * static_cast<std::size_t>(count));
        QPolygonF poly;
        poly.reserve(count);
        for (int i = 0; i < count; ++i)
            poly << map(QPointF(s.s16(4 * static_cast<std::size_t>(i)), s.s16(4 * static_cast<std::size_t>(i) + 2)));
        return poly;
    }
    QRectF box(const Span& p) const {
        const QPointF a = map(QPointF(p.s16(6), p.s16(4))), b = map(QPointF(p.s16(2), p.s16(0)));
        // Flipped axes or swapped corners would give a negative size, hence the normalizing.
        return QRectF(a, b).normalized();
    }
    QPen current_pen() const {
        QPen pen = pen_.pen;
        const double w = pen_.width * std::abs(sx());
        // Width 0 is Qt's cosmetic pen, one pixel wide at any scale. At 0.2 pixels per unit, a
        // width of 20 becomes 4 pixels, while 3 would be 0.6 and uses the cosmetic pen, so thin
        // lines do not vanish.
        pen.setWidthF(pen_.width == 0 || w < 1 ? 0 : w);
        return pen;
    }
    template <class F> void stroke(F draw) {
        painter_.setPen(current_pen());
        painter_.setBrush(Qt::NoBrush);
        draw();
    }
    template <class F> void shape(F draw) {
        painter_.setPen(current_pen());
        painter_.setBrush(brush_.brush);
        draw();
    }
    // Takes the lowest free slot. Files refer to objects by this index without storing it, so any
    // other choice would make later select and delete records hit the wrong object.
    template <class T> void add(const T& o) {
        for (GdiObject& slot : table_)
            if (std::holds_alternative<std::monostate>(slot)) {
                slot = o;
                return;
            }
        // More objects than the header promised: the file is not what it claims.
        throw Damaged{};
    }
    void text(const QPointF& where, const Span& s) {
        std::string bytes(reinterpret_cast<const char*>(s.data()), s.size());
        const QString t = QString::fromUtf8(cp1252_to_utf8(bytes));
        QFont f(QString::fromUtf8(cp1252_to_utf8(font_.face.empty() ? std::string("Arial") : font_.face)));
        const double px = std::abs(font_.height * sy());
        // Height 0, also the state before any font is selected, gives 12 pixels; very small text
        // is held at 1 because Qt rejects a pixel size of 0.
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(px > 0 ? px : 12))));
        f.setWeight(font_.weight >= 600 ? QFont::Bold : QFont::Normal);
        f.setItalic(font_.italic);
        f.setUnderline(font_.underline);
        f.setStrikeOut(font_.strike);
        painter_.setFont(f);
        const QFontMetricsF m(f);
        const QPointF top_left = map(where);
        // The background must be filled before the text is drawn, or it would cover it.
        if (opaque_) painter_.fillRect(QRectF(top_left, QSizeF(m.horizontalAdvance(t), m.height())), bk_);
        painter_.setPen(text_);
        // The record gives the top left corner, but Qt draws from the baseline, so the ascent is
        // added.
        painter_.drawText(top_left + QPointF(0, m.ascent()), t);
    }
    void stretch_dib(const Span& p) {
        const int dest_h = p.s16(14), dest_w = p.s16(16), y = p.s16(18), x = p.s16(20);
        const Span dib = p.sub(22, p.size() < 22 ? 0 : p.size() - 22);
        const uint32_t header = dib.u32(0);
        if (header < 12 || header > dib.size()) throw Damaged{};
        // A file header in front turns the device-independent bitmap into a BMP file for Qt's reader.
        uint32_t colours = 0;
        if (header >= 40) {
            const uint16_t bits = dib.u16(14);
            colours = dib.u32(32);
            // A zero count means the full palette for up to 8 bits per pixel, such as 256 entries
            // for 8 bits.
            if (colours == 0 && bits <= 8) colours = 1u << bits;
            if (dib.u32(16) == 3) colours += 3;  // bit-field masks
        }
        // Where the pixels start in the built file: a 40-byte header with 256 colours gives 14 +
        // 40 + 1024 = 1078. Computed in 64 bits, as a damaged colour count times four could
        // overflow 32.
        const uint64_t offset = 14ull + header + 4ull * colours;
        if (offset > 14ull + dib.size()) throw Damaged{};
        QByteArray file("BM");
        const uint32_t total = static_cast<uint32_t>(14 + dib.size());
        // The rest of the 14-byte file header, little-endian: total size, a reserved zero and the
        // pixel offset.
        for (uint32_t v : {total, 0u, static_cast<uint32_t>(offset)}) {
            for (int i = 0; i < 4; ++i) file.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
        file.append(reinterpret_cast<const char*>(dib.data()), static_cast<qsizetype>(dib.size()));
        QImage img;
        if (!img.loadFromData(file, "BMP")) return;  // a picture Qt cannot read is left out
        painter_.drawImage(QRectF(map(QPointF(x, y)), map(QPointF(x + dest_w, y + dest_h))).normalized(), img);
    }

    QImage& picture_;
    QPainter painter_;
    QPointF org_, ext_, at_;
    bool opaque_ = true;
    QColor bk_ = Qt::white, text_ = Qt::black;
    Qt::FillRule fill_ = Qt::OddEvenFill;
    PenObject pen_;
    BrushObject brush_;
    FontObject font_;
    std::vector<GdiObject> table_;
};

const std::string& damaged_text() {
    static const std::string text = "Die Zeichnung ist beschädigt oder keine Windows-Metadatei."_cp;
    return text;
}

} // namespace

bool draw_wmf_bytes(std::string_view bytes, QImage& picture, std::string& error) {
    error.clear();
    const Span file(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    try {
        std::size_t at = 0;
        std::optional<QRectF> bounds;
        if (file.size() >= 4 && file.u32(0) == kPlaceableKey) {
            const int left = file.s16(6), top = file.s16(8), right = file.s16(10), bottom = file.s16(12);
            bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
            // Continues behind the placeable header; its remaining fields are not read.
            at = 22;
        }
        const Span header = file.sub(at, 18);
        if ((header.u16(0) != 1 && header.u16(0) != 2) || header.u16(2) != 9) throw Damaged{};
        // The size the header gives (in words) must be there.
        const uint64_t words = header.u32(6);
        // Sizes count 16-bit words, and the header alone has 9. The 64-bit product cannot wrap;
        // bytes after the stated size are ignored.
        if (words < 9 || 2 * words > file.size() - at) throw Damaged{};
        const std::size_t end = at + static_cast<std::size_t>(2 * words);
        // Drawn into a copy first: a damaged file leaves the picture as it was.
        QImage out = picture.copy();
        bool ended = false;
        {
            // The inner block ends the player, and with it the painter on out, before out is moved
            // into the caller's picture.
            Player player(out, bounds);
            player.objects(header.u16(10));
            std::size_t r = at + 18;
            while (r < end) {
                const Span head = file.sub(r, 6);
                const uint64_t size = head.u32(0);
                const uint16_t fn = head.u16(4);
                // A record's size includes its own 6-byte head, so 3 words is the least. A smaller
                // value would wrap the parameter length below, and 0 would never advance the loop.
                // A line record has 5 words: 10 bytes, 4 of them parameters.
                if (size < 3 || 2 * size > end - r) throw Damaged{};
                if (fn == META_EOF) {
                    ended = true;
                    break;
                }
                player.play(fn, file.sub(r + 6, static_cast<std::size_t>(2 * size - 6)));
                r += static_cast<std::size_t>(2 * size);
            }
        }
        // Running out of records without an end record counts as damage, even if each record was
        // readable.
        if (!ended) throw Damaged{};
        picture = std::move(out);
        return true;
    } catch (const Damaged&) {
        error = damaged_text();
        return false;
    }
}

// On failure the picture is unchanged and error holds a message for the user; an unreadable file
// is reported under the name as given, not the resolved path.
bool draw_wmf(const std::string& file, QImage& picture, std::string& error) {
    std::ifstream in(resolve_path(file), std::ios::binary);
    if (!in) {
        error = "Die Zeichnung " + file + " kann nicht gelesen werden.";
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return draw_wmf_bytes(bytes, picture, error);
}

} // namespace kv
