#include "shell/toolbarimages.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSvgRenderer>

#include "platform/gui/menu.h"

// The resource file lives in this static library: its initialiser must be
// called by name, from the global namespace.
static void init_toolbar_resources() { Q_INIT_RESOURCE(toolbar); }

namespace kv {

namespace {

// Rendered at each size the toolbar asks for, so that it stays crisp.
QIcon svg_icon(const char* name) {
    QSvgRenderer svg(QStringLiteral(":/toolbar/") + QLatin1String(name));
    if (!svg.isValid()) return {};
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        svg.render(&p);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon standard_icon(QStyle::StandardPixmap sp) {
    QStyle* style = QApplication::style();
    return style ? style->standardIcon(sp) : QIcon();
}

} // namespace

QIcon toolbar_picture(int image) {
    switch (image) {
    case 3: return svg_icon("close_file.svg");       // folder with an arrow
    case 5: return svg_icon("printer.svg");
    case 36: return svg_icon("search_plus.svg");     // magnifier with a plus
    case 46: return svg_icon("camera.svg");
    case 116: return svg_icon("search.svg");         // magnifier
    case 117: return standard_icon(QStyle::SP_ArrowLeft);            // previous record
    case 118: return standard_icon(QStyle::SP_ArrowRight);           // next record
    case 119: return standard_icon(QStyle::SP_MediaSkipBackward);    // first record
    case 120: return standard_icon(QStyle::SP_MediaSkipForward);     // last record
    case 121: return svg_icon("table.svg");
    case 122: return svg_icon("form.svg");
    case 123: return svg_icon("set1.svg");           // 1 to 5 in circles
    case 124: return svg_icon("set2.svg");
    case 125: return svg_icon("set3.svg");
    case 126: return svg_icon("set4.svg");
    case 127: return svg_icon("set5.svg");
    default: return {};
    }
}

void install_toolbar_pictures() {
    static const bool done = [] {
        init_toolbar_resources();
        set_toolbar_images([](int image) { return toolbar_picture(image); });
        return true;
    }();
    (void)done;
}

} // namespace kv
