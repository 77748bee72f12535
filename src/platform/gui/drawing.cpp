/*
 * Builds the Qt colours, pens and fonts behind the drawing objects from small numeric codes, with
 * a fallback for codes outside the known set.
 */
#include "platform/gui/drawing.h"

#include "platform/gui/qtext.h"

namespace kv {

COLOR::COLOR(int constant) {
    // Only the low three bits count: 6 is 4 + 2, red and green, giving (255, 255, 0), and 9 wraps
    // to 1, blue.
    int v = constant & 7;
    c_ = QColor(v & 4 ? 255 : 0, v & 2 ? 255 : 0, v & 1 ? 255 : 0);
    // Plain green of the palette is the darker one.
    if (v == COLORGREEN) c_ = QColor(0, 128, 0);
}

PEN::PEN(const COLOR& c, int line_style, int width) : p_(c.qcolor(), width), style_(line_style) {
    switch (line_style) {
    case LINEDASH: p_.setStyle(Qt::DashLine); break;
    case LINEDOT: p_.setStyle(Qt::DotLine); break;
    case LINEDASHDOT: p_.setStyle(Qt::DashDotLine); break;
    case LINEDASHDOTDOT: p_.setStyle(Qt::DashDotDotLine); break;
    case LINENULL: p_.setStyle(Qt::NoPen); break;
    // An unknown style draws solid, though style_ keeps the number given.
    default: break;
    }
}

FONT::FONT(int code, int points, const std::string& face) {
    switch (code) {
    case 2: f_ = QFont(QStringLiteral("Courier New")); f_.setStyleHint(QFont::TypeWriter); break;
    case 3: f_ = QFont(QStringLiteral("Times New Roman")); f_.setStyleHint(QFont::Serif); break;
    case 4: f_ = QFont(QStringLiteral("Script")); f_.setStyleHint(QFont::Cursive); break;
    case 1: f_ = QFont(QStringLiteral("Decorative")); f_.setStyleHint(QFont::Decorative); break;
    case 9: f_ = QFont(QStringLiteral("Courier New")); f_.setStyleHint(QFont::TypeWriter); f_.setPointSize(10); break;
    default: f_ = QFont(QStringLiteral("Arial")); f_.setStyleHint(QFont::SansSerif); break;
    }
    if (code != 9) f_.setPointSize(10);
    // A face replaces the family chosen by the code but leaves its style hint for font matching; a
    // positive point size likewise replaces the 10 set above.
    if (!face.empty()) f_.setFamily(to_qstring(face));
    if (points > 0) f_.setPointSize(points);
}

std::string FONT::FACENAME() const { return from_qstring(f_.family()); }

} // namespace kv
