/*
 * Builds the form shared by the map dialogs from a fixed template and draws the arrow icons for
 * its pan buttons. The constructor creates the controls from the template, looks them up by id
 * into typed members, and only then adjusts them. The ids in the template and in those lookups
 * must therefore agree. The map control is made last, in a step of its own.
 */
#include "maps/dlgdbcad_fm.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include "platform/gui/radiobuttongroup.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"

namespace kv {

// One left-pointing arrow serves all four directions by turning it in quarter steps. Qt turns
// clockwise for positive angles, so with direction 1 the tip at (-6, 0) moves to (0, -6), which is
// up.
QIcon ARROWICON::icon() const {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Puts the origin at the centre of the 16 by 16 picture, so the turn keeps the arrow inside
    // it.
    p.translate(8, 8);
    p.rotate(90.0 * direction_);
    // Pointing left before the turn.
    QPainterPath head;
    head.moveTo(-6, 0);
    head.lineTo(1, -6);
    head.lineTo(1, 6);
    head.closeSubpath();
    p.fillPath(head, QColor(0, 0, 128));
    p.fillRect(QRectF(1, -2.5, 6, 5), QColor(0, 0, 128));
    return QIcon(pm);
}

const DIALOGTEMPLATE& dlgdbcad_template() {
    // Built on the first call and kept for the program's lifetime, so the returned reference stays
    // valid. The map spans 4 to 440 across, which leaves the strip from 447 on for the groups and
    // buttons.
    static const DIALOGTEMPLATE t{
        "dlgDbCad_fm",
        525,
        316,
        {
            {100, "PUSHBUTTON", "Übersichtskarte"_cp, "PSHMTB", WS_TABSTOP, 455, 157, 62, 13},
            {101, "PUSHBUTTON", "Fundpunkte ", "PSHFUNDPKT", WS_TABSTOP, 456, 268, 62, 13},
            {102, "PUSHBUTTON", "Koord. speichern", "PSHSCHLIESSEN", WS_TABSTOP, 456, 297, 62, 13},
            {103, "GROUPBOX", "Kartenauswahl", "FRM1", 0, 448, 142, 74, 110},
            {104, "PUSHBUTTON", "", "PSHOBEN", WS_TABSTOP, 477, 179, 18, 17},
            {105, "PUSHBUTTON", "", "PSHLINKS", WS_TABSTOP, 458, 196, 18, 17},
            {106, "PUSHBUTTON", "", "PSHRECHTS", WS_TABSTOP, 496, 196, 18, 17},
            {107, "PUSHBUTTON", "", "PSHUNTEN", WS_TABSTOP, 477, 214, 18, 17},
            {108, "SINGLELINEEDIT", "", "SLEKARTENNR", ES_READONLY, 464, 236, 45, 12},
            {109, "SINGLELINEEDIT", "", "SLEGK_R", ES_READONLY | WS_TABSTOP, 474, 34, 42, 12},
            {110, "SINGLELINEEDIT", "", "SLEGK_H", ES_READONLY | WS_TABSTOP, 474, 51, 42, 12},
            {111, "FIXEDTEXT", "GK-R:", "TXTGK_R", 0, 453, 36, 20, 12},
            {112, "FIXEDTEXT", "GK-H:", "TXTGK_H", 0, 453, 54, 18, 12},
            {113, "GROUPBOX", "Fundpunkt", "FRM2", 0, 447, 23, 75, 46},
            {114, "DBCAD", "", "DBCAD", 0, 4, 3, 436, 310},
        }};
    return t;
}

namespace {
// The arrow buttons have no caption in the template, so the accessible name is the only text that
// tells them apart. A missing button or widget is skipped.
void arrow(const std::shared_ptr<PUSHBUTTON>& b, const ARROWICON& icon, const char* name) {
    if (!b || !b->button()) return;
    b->button()->setIcon(icon.icon());
    b->button()->setAccessibleName(QString::fromLatin1(name));
}
} // namespace

DLGDBCAD_FM::DLGDBCAD_FM(ObjectPtr owner) : DIALOGWINDOW(owner, "dlgDbCad_fm", false) {
    KV_ROUTINE("DLGDBCAD_FM:INIT");
    HYPERLABEL(make_hyperlabel("DLGDBCAD_FM", "Koordinatenerfassung", {}, "Koordinaten"));
    CAPTION("Koordinatenerfassung");
    set_close_box(false);
    const DIALOGTEMPLATE& t = dlgdbcad_template();
    // all_ keeps every control built here, including the labels 111 and 112, which get no member
    // of their own.
    all_ = build_from_template(*this, t);
    pshmtb_ = built_as<PUSHBUTTON>(all_, 100);
    pshfundpkt_ = built_as<PUSHBUTTON>(all_, 101);
    pshschliessen_ = built_as<PUSHBUTTON>(all_, 102);
    frm1_ = built_as<GROUPBOX>(all_, 103);
    pshoben_ = built_as<PUSHBUTTON>(all_, 104);
    pshlinks_ = built_as<PUSHBUTTON>(all_, 105);
    pshrechts_ = built_as<PUSHBUTTON>(all_, 106);
    pshunten_ = built_as<PUSHBUTTON>(all_, 107);
    slekartennr_ = built_as<SINGLELINEEDIT>(all_, 108);
    slegk_r_ = built_as<SINGLELINEEDIT>(all_, 109);
    slegk_h_ = built_as<SINGLELINEEDIT>(all_, 110);
    frm2_ = built_as<GROUPBOX>(all_, 113);
    for (SINGLELINEEDIT* e : {slekartennr_.get(), slegk_r_.get(), slegk_h_.get()})
        if (e) e->READONLY(true);
    // The group frames lie behind what they hold, so clicks reach the buttons.
    for (GROUPBOX* g : {frm1_.get(), frm2_.get()})
        if (g && g->HANDLE()) g->HANDLE()->lower();
    arrow(pshlinks_, LINKS(), "Links");
    arrow(pshoben_, OBEN(), "Oben");
    arrow(pshrechts_, RECHTS(), "Rechts");
    arrow(pshunten_, UNTEN(), "Unten");
    // Made from row 114 with its own hyperlabel, and not fetched from all_ like the others.
    cad_ = make_from_item<DBCAD>(*this, t, 114, make_hyperlabel("DBCAD", "Karte"));
    if (cad_ && cad_->HANDLE()) cad_->HANDLE()->setAccessibleName(QStringLiteral("Karte"));
}

} // namespace kv
