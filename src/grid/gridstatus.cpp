// The grid's status line: a stored text drawn by the next paint, with an
// optional permanent text in front of it in a colour of its own.
#include <QPainter>

#include "forms/fwfunctions.h"
#include "grid/basetbrowse.h"
#include "platform/gui/qtext.h"

namespace kv {

namespace {
QColor pen_color(const Usual& v) {
    auto p = v.as<kv::PEN>();
    return p ? p->color() : QColor(Qt::black);
}
} // namespace

// ASTATUSLINE holds the on switch, the permanent text and its pen, the text to draw and its pen,
// and the drawn mark, in slots 0 to 5. The result is the line's earlier text, or the new permanent
// text when one is set. A text that is no string makes the call a read.
std::string BASETBROWSE::SAYSTATUS(const Usual& text, const Usual& show, const Usual& colour, const Usual& permanent) {
    if (ASTATUSLINE.size() < 6) ASTATUSLINE.resize(6);
    std::string result = ASTATUSLINE[3].str();
    if (!text.is_string()) return result;
    auto new_pen = [](const Usual& c) {
        auto col = c.as<COLOR>();
        return col ? Usual(std::make_shared<kv::PEN>(*col, LINESOLID, 1)) : Usual();
    };
    if (permanent.is_logic() && permanent.logic()) {
        ASTATUSLINE[1] = text;
        // Without a colour the earlier pen stays, so a new text keeps the colour of the last one.
        if (Usual pen = new_pen(colour); !pen.is_nil()) {
            if (auto old = ASTATUSLINE[2].as<kv::PEN>()) old->DESTROY();
            ASTATUSLINE[2] = pen;
        }
        result = text.str();
    } else {
        ASTATUSLINE[3] = text;
        if (Usual pen = new_pen(colour); !pen.is_nil()) {
            if (auto old = ASTATUSLINE[4].as<kv::PEN>()) old->DESTROY();
            ASTATUSLINE[4] = pen;
        }
    }
    if (ASTATUSLINE[3].str().empty() && LSEARCH) ASTATUSLINE[3] = Usual(FRAMEWORKMESSAGE(1));
    // Slot 3 holds the whole line: a permanent "Find: " and the text "abc" are stored as "Find:
    // abc". SAYSTATUS_ relies on this when it draws the permanent part a second time.
    if (!ASTATUSLINE[1].str().empty()) ASTATUSLINE[3] = Usual(ASTATUSLINE[1].str() + ASTATUSLINE[3].str());
    if (show.is_logic() && show.logic()) SHOWSTATUS();
    // Clears the drawn mark, so that the next SAYSTATUS_ draws even without force.
    ASTATUSLINE[5] = Usual(false);
    return result;
}

std::string BASETBROWSE::SAYPERMANENTSTATUS(const Usual& text, const Usual& colour) {
    if (ASTATUSLINE.size() < 6) ASTATUSLINE.resize(6);
    // The old line must go first, because SAYSTATUS puts the permanent text in front of whatever
    // slot 3 holds.
    ASTATUSLINE[3] = Usual(std::string());
    return SAYSTATUS(text, Usual(true), colour, Usual(true));
}

// Draws nothing itself: it asks for a repaint of the strip, and only when the bar is switched on.
BASETBROWSE& BASETBROWSE::SHOWSTATUS() {
    if (ASTATUSLINE.empty() || !ASTATUSLINE[0].logic()) return *this;
    REPAINTBOUNDINGBOX({{NLEFT + 2, AGRIDAREA[3] + 3}, {AGRIDAREA[2] - 4 - NLEFT, NSTATUSHEIGHT}});
    if (has_update_region()) WSTATUS__ = 54;
    return *this;
}

// Draws the strip during a paint. Without a painter, or when the line is already drawn and force
// is false, it does nothing.
BASETBROWSE& BASETBROWSE::SAYSTATUS_(bool force) {
    QPainter* p = painter();
    if (!p || ASTATUSLINE.size() < 6) return *this;
    if (ASTATUSLINE[5].logic() && !force) return *this;
    p->save();
    const long H = CANVASAREA().height();
    // Turns the strip's upper edge into a device row: a canvas height of 300, AGRIDAREA[3] of 10
    // and a status height of 20 give t = 270.
    const long t = H - (AGRIDAREA[3] + NSTATUSHEIGHT);
    const QRect back = L3D ? QRect(QPoint(NLEFT + 2, t), QPoint(AGRIDAREA[2] - NLEFT - 1, t + NSTATUSHEIGHT - 3))
                           : QRect(QPoint(NLEFT, t), QPoint(AGRIDAREA[2] - NLEFT - 1, t + NSTATUSHEIGHT));
    if (auto brush = std::dynamic_pointer_cast<BRUSH>(AHEADCOLOR__[2])) p->fillRect(back, brush->qbrush());
    // The groove above the strip; lines leave out their end point.
    if (PENSHADOW) {
        p->setPen(PENSHADOW->qpen());
        p->drawLine(QPoint(NLEFT, t - 1), QPoint(AGRIDAREA[2] - 1, t - 1));
    }
    if (PENBORDER) {
        p->setPen(PENBORDER->qpen());
        p->drawLine(QPoint(NLEFT, t), QPoint(AGRIDAREA[2] - 1, t));
    }
    QRect text_rect = back;
    text_rect.setLeft(NLEFT + 5);
    p->setFont(FONT() ? FONT()->qfont() : QFont());
    p->setPen(pen_color(ASTATUSLINE[4]));
    p->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, to_qstring(ASTATUSLINE[3].str()));
    // The permanent text is drawn again over the start of the full line, from the same left edge
    // and in the same font, so only its colour changes.
    if (!ASTATUSLINE[1].str().empty()) {
        p->setPen(pen_color(ASTATUSLINE[2]));
        p->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, to_qstring(ASTATUSLINE[1].str()));
    }
    ASTATUSLINE[5] = Usual(true);
    p->restore();
    return *this;
}

} // namespace kv
