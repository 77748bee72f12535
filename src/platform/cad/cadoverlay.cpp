/*
 * Keeps a map's scratch graphics and paints them. Entities enter through add, which fills unset
 * attributes from the current drawing state and files them in the open block or the drawing; the
 * record methods then find, mark and remove them. paint_graphics sets up a world frame for an
 * entity and hands it to Painter, which draws lines and circles in that frame but texts directly
 * in device pixels. Blocks, layers and styles are looked up by trimmed upper-case name, so their
 * map keys must be stored that way.
 */
#include "platform/cad/cadoverlay.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "platform/gui/qtext.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

std::string key_of(const std::string& name) { return UPPER(ALLTRIM(name)); }

} // namespace

void CadGraphics::add(CadEntity e) {
    // A colour still 0 after this, because the current colour is 0 too, is resolved to the layer's
    // colour only when painting.
    if (e.colour == 0) e.colour = colour;
    if (e.line == 0) e.line = line;
    if (e.layer.empty()) e.layer = layer;
    if (e.kind == CadEntity::Text && e.style.empty()) e.style = style;
    if (!open_block.empty()) blocks[open_block].push_back(std::move(e));
    else entities.push_back(std::move(e));
}

void CadGraphics::clear_drawing() {
    entities.clear();
    record = -1;
    found = false;
}

// Linear search that skips deleted entities and stops at the first match. On a miss found turns
// false but record keeps its old place.
bool CadGraphics::seek(const std::string& key) {
    const std::string k = key_of(key);
    found = false;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (!entities[i].deleted && key_of(entities[i].id) == k) {
            record = static_cast<long>(i);
            found = true;
            break;
        }
    }
    return found;
}

void CadGraphics::go_bottom() { record = static_cast<long>(entities.size()) - 1; }

// Only marks the entity, so indices stay valid until pack; an out-of-range record, such as -1 on
// an empty drawing, is ignored.
void CadGraphics::delete_current() {
    if (record >= 0 && record < static_cast<long>(entities.size())) entities[record].deleted = true;
}

void CadGraphics::pack() {
    entities.erase(std::remove_if(entities.begin(), entities.end(), [](const CadEntity& e) { return e.deleted; }),
                   entities.end());
    // The record stays an index and is only clamped: with record 4 and three entities left it
    // becomes 2, with none left -1.
    record = entities.empty() ? -1 : std::min<long>(record, static_cast<long>(entities.size()) - 1);
}

void CadGraphics::delete_entities(const std::string& type, const std::string& id) {
    const std::string t = key_of(type), k = key_of(id);
    // Indexed by CadEntity::Kind, so the letters must keep the order of that enum.
    static const char kinds[] = {'C', 'L', 'T', 'I'};
    for (auto& e : entities) {
        // An empty type matches like "E"; otherwise only the first letter counts.
        bool type_ok = t.empty() || t == "E" || t[0] == kinds[e.kind];
        if (type_ok && key_of(e.id) == k) e.deleted = true;
    }
}

QColor cad_colour(int number, int layer_colour) {
    switch (number) {
    case 1: return QColor(255, 0, 0);
    case 2: return QColor(255, 255, 0);
    case 3: return QColor(0, 255, 0);
    case 4: return QColor(0, 255, 255);
    case 5: return QColor(0, 0, 255);
    case 6: return QColor(255, 0, 255);
    case 7: return QColor(0, 0, 0);
    case 8: return QColor(128, 0, 0);
    case 9: return QColor(128, 128, 0);
    case 10: return QColor(0, 128, 0);
    case 11: return QColor(0, 128, 128);
    case 12: return QColor(0, 0, 128);
    case 13: return QColor(128, 0, 128);
    case 14: return QColor(255, 255, 255);
    default:
        // The nested call passes a number from 1 to 14, which hits a case above, so the recursion
        // ends after one step. Anything else gives black.
        return layer_colour > 0 && layer_colour < 15 && layer_colour != 0 ? cad_colour(layer_colour) : QColor(0, 0, 0);
    }
}

namespace {

// Type of 100 px in which texts are measured and then scaled to their height.
constexpr double kMeasurePixels = 100.0;

QFont measuring_font(const std::string& family, bool bold) {
    QFont font;
    if (!family.empty()) font.setFamily(to_qstring(family));
    font.setBold(bold);
    // A fixed size lets callers scale the measured outline linearly to the height they need.
    font.setPixelSize(static_cast<int>(kMeasurePixels));
    return font;
}

// The ink of a text relative to its origin (baseline left), from the glyphs'
// outlines: the font's own tight box may reach the baseline or beyond.
QRectF ink_rect(const QFont& font, const QString& s) {
    QPainterPath path;
    path.addText(0, 0, font, s);
    return path.boundingRect();
}

struct Painter {
    QPainter& p;
    const CadGraphics& g;
    double line_px, text_px;

    QColor colour_of(const CadEntity& e, int inherited) const {
        int c = e.colour;
        // Resolution order is the entity's own colour, then the insert's (0 for entities drawn
        // directly), then the colour of the entity's layer; an undefined layer counts as colour 7.
        if (c == 0 || c == 15) c = inherited;
        if (c == 0 || c == 15) {
            auto it = g.layers.find(key_of(e.layer));
            return cad_colour(it != g.layers.end() ? it->second.colour : 7);
        }
        return cad_colour(c);
    }

    void set_pen(const CadEntity& e, int inherited) {
        QPen pen(colour_of(e, inherited));
        // A cosmetic pen keeps its width in device pixels; otherwise the world or block scale on
        // the painter would also scale the line.
        pen.setCosmetic(true);
        pen.setWidthF(std::max(1, e.line) * line_px);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    }

    // Draws e in the painter's current frame, whose unit is `unit` metres
    // for positions and radii (x right, y up when flipped). Texts take their
    // height times text_scale (x, y) in device units, turned by turn degrees more.
    void shape(const CadEntity& e, double size_unit, int inherited, QPointF text_scale = {1, 1}, double turn = 0) {
        switch (e.kind) {
        case CadEntity::Circle:
            set_pen(e, inherited);
            // size_unit is kCadUnit for direct entities, so radius 2 is 20 metres. Block items get
            // 1.0 because their frame is already scaled by kCadUnit.
            p.drawEllipse(QPointF(e.x, e.y), e.radius * size_unit, e.radius * size_unit);
            break;
        case CadEntity::Line:
            set_pen(e, inherited);
            p.drawLine(QPointF(e.x, e.y), QPointF(e.x2, e.y2));
            break;
        case CadEntity::Text: text(e, inherited, text_scale, turn); break;
        // An insert inside a block draws nothing; blocks are expanded one level deep, by
        // paint_graphics.
        case CadEntity::Insert: break;
        }
    }

    // Texts are drawn upright on the device around their anchor, the ink
    // (not the type) as high as the text's height.
    void text(const CadEntity& e, int inherited, QPointF text_scale, double turn) {
        const double h = e.height * text_px * std::fabs(text_scale.y());
        if (h <= 0 || e.text.empty()) return;
        auto st = g.styles.find(key_of(e.style));
        double width = e.width > 0 ? e.width : 1;
        std::string family;
        bool bold = false;
        if (st != g.styles.end()) {
            family = st->second.font;
            bold = st->second.weight >= 700;
            if (st->second.width > 0) width *= st->second.width;
        }
        // k below already carries the y scale, so the width takes only the ratio: scales 3 and 1.5
        // stretch the text by 2.
        if (text_scale.y() != 0) width *= std::fabs(text_scale.x() / text_scale.y());
        const QFont font = measuring_font(family, bold);
        const QString s = to_qstring(e.text);
        QFontMetricsF fm(font);
        const QRectF tight = ink_rect(font, s);
        if (tight.height() <= 0) return;
        const double adv = fm.horizontalAdvance(s);
        const std::string j = LOWER(e.just);
        double dx = 0, dy = 0;  // offset of the text origin (baseline left) in the measuring type
        // Letters may be combined, as in "cm". Without any, the anchor is the left end of the
        // baseline. Centring uses the ink, right alignment the advance width.
        if (j.find('c') != std::string::npos) dx = -(tight.left() + tight.width() / 2);
        else if (j.find('r') != std::string::npos) dx = -adv;
        if (j.find('m') != std::string::npos) dy = -(tight.top() + tight.height() / 2);
        else if (j.find('t') != std::string::npos) dy = -tight.top();
        // The anchor must be mapped before resetTransform drops the world frame.
        const QPointF anchor = p.transform().map(QPointF(e.x, e.y));
        // A height of 8 at y scale 1.5 and text_px 1 gives h = 12; if the ink measures 60, k is
        // 0.2.
        const double k = h / tight.height();
        p.save();
        p.resetTransform();
        p.translate(anchor);
        // Device y points down, where Qt turns clockwise, so the minus makes positive angles run
        // anticlockwise.
        p.rotate(-(e.angle + turn));
        p.scale(k * width, k);
        p.setFont(font);
        p.setPen(colour_of(e, inherited));
        p.drawText(QPointF(dx, dy), s);
        p.restore();
    }
};

} // namespace

TextInk text_ink(const std::string& font, const std::string& text) {
    const QFont f = measuring_font(ALLTRIM(font), false);
    QFontMetricsF fm(f);
    const QRectF tight = ink_rect(f, to_qstring(text));
    TextInk ink;
    ink.height = tight.height() / kMeasurePixels;
    // tight.top() is negative above the baseline: ascent 90, top -70 and ink height 70 give 55,
    // thus 0.55 per unit of type size.
    ink.middle = (fm.ascent() + tight.top() + tight.height() / 2) / kMeasurePixels;
    return ink;
}

void paint_graphics(QPainter& p, const CadGraphics& g, const CadTransform& t, double line_px, double text_px) {
    Painter pt{p, g, line_px, text_px};
    for (const CadEntity& e : g.entities) {
        if (e.deleted) continue;
        // Saved and restored per entity, so one insert's shift, turn and scale cannot leak into
        // the next entity.
        p.save();
        // World metres, y up.
        p.translate(t.ox, t.oy);
        p.scale(t.kx, t.ky);
        if (e.kind != CadEntity::Insert) {
            pt.shape(e, kCadUnit, 0);
        } else if (auto it = g.blocks.find(key_of(e.block)); it != g.blocks.end()) {
            p.translate(e.x, e.y);
            p.rotate(e.angle);
            // Applied last, so items are scaled around the block's origin first, then turned, then
            // moved to the insert point. Texts leave this frame, which is why shape also gets the
            // scales and the angle.
            p.scale(kCadUnit * e.xscale, kCadUnit * e.yscale);
            for (const CadEntity& item : it->second)
                pt.shape(item, 1.0, e.colour, QPointF(e.xscale, e.yscale), e.angle);
        }
        p.restore();
    }
}

} // namespace kv
