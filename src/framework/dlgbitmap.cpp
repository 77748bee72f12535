/*
 * Shows an image file stretched over a dialog window whose frame is chosen by a resource number.
 * The constructor takes the frame from a table and installs a filter that turns the widget's paint
 * events into EXPOSE calls, and EXPOSE draws the picture. BITMAP only stores the name; the file is
 * read while painting, so DRAWBITMAP has to follow to make a new name visible at once.
 */
#include "framework/dlgbitmap.h"

#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QPainter>
#include <QSizeGrip>
#include <functional>

#include "platform/gui/qtext.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

struct Shape {
    int x, y, width, height;   // dialog units
    bool caption, sizable, frame;
};
// Indexed with the resource number less 1001, so the order of the rows is fixed: 1004 takes the
// fourth row. resource_number keeps the index within these five.
const Shape kShapes[] = {
    {240, 3, 147, 136, true, true, true},    // 1001
    {240, 3, 147, 136, true, false, true},   // 1002
    {4, 5, 174, 116, false, true, true},     // 1003
    {4, 5, 173, 115, false, false, true},    // 1004
    {4, 5, 174, 116, false, false, false},   // 1005
};

// Sends the window's paints to its EXPOSE, inside the paint, before the
// widget paints (a dialog paints nothing over its background).
class PaintHook : public QObject {
public:
    // The target becomes the hook's parent, so the hook goes away with the widget if the window
    // has not deleted it before.
    PaintHook(QWidget* target, std::function<void()> expose) : QObject(target), expose_(std::move(expose)) {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject* obj, QEvent* ev) override {
        // Qt lets a QPainter work on a widget only during its paint event, and the filter runs
        // within that event. Returning FALSE afterwards lets the widget handle the event as usual.
        if (ev->type() == QEvent::Paint && obj == parent()) expose_();
        return false;
    }

private:
    std::function<void()> expose_;
};

// A fraction is not rounded to a shape: 1003.5 is cut to 1003, differs from the given value and so
// gives 1001, as 1006 does.
long resource_number(const Usual& r) {
    if (!r.is_number()) return 1001;
    const long n = static_cast<long>(r.integer());
    return n < 1001 || n > 1005 || static_cast<double>(n) != r.num() ? 1001 : n;
}

} // namespace

DLGBITMAP::DLGBITMAP(ObjectPtr owner, const Usual& resource, const Usual& x, const Usual& y, const Usual& width,
                     const Usual& height)
    : DIALOGWINDOW(owner, std::to_string(resource_number(resource)), false), resource_(resource_number(resource)) {
    KV_ROUTINE("DLGBITMAP:INIT");
    const Shape& s = kShapes[resource_ - 1001];
    QWidget* w = HANDLE();
    if (w) {
        Qt::WindowFlags f = Qt::Dialog;
        if (s.caption)
            f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        else
            f |= Qt::FramelessWindowHint;
        // Qt hides a widget when its window flags change, so this belongs here, before the window
        // is shown.
        w->setWindowFlags(f);
        w->setWindowTitle(s.caption ? QStringLiteral("Dialog Caption") : QString());
        w->setAccessibleName(QStringLiteral("Bild"));
        const QRect r = dialog_units_to_pixels(w->font(), s.x, s.y, s.width, s.height);
        w->resize(r.size());
        // The resource's place is taken from the owner's client area.
        auto ow = std::dynamic_pointer_cast<WINDOW>(owner);
        QWidget* area = ow ? ow->canvas() : nullptr;
        w->move(area ? area->mapToGlobal(r.topLeft()) : r.topLeft());
        if (!s.caption && s.sizable) {
            // Without a title bar the corner grip is the sizing border.
            auto* grid = new QGridLayout(w);
            grid->setContentsMargins(0, 0, 0, 0);
            grid->addWidget(new QSizeGrip(w), 1, 1, Qt::AlignBottom | Qt::AlignRight);
            grid->setRowStretch(0, 1);
            grid->setColumnStretch(0, 1);
        }
        // The hook calls back into this object, which is why the destructor has to remove it.
        paint_hook_ = new PaintHook(w, [this] {
            EVENT e(WM_PAINT, 0, 0, this);
            EXPOSE(e);
        });
    }
    // Given numbers replace the place and size from the table; if one of the four is missing, all
    // are ignored.
    if (x.is_number() && y.is_number() && width.is_number() && height.is_number()) {
        ORIGIN({static_cast<long>(x.integer()), static_cast<long>(y.integer())});
        SIZE({static_cast<long>(width.integer()), static_cast<long>(height.integer())});
    }
    // Must come last: it freezes the size reached so far, and a fixed size set earlier would hold
    // against the SIZE call above.
    if (w && !s.sizable) w->setFixedSize(w->size());
}

// Stops paints from reaching a half-destroyed object should the widget live longer. If the widget
// went first, the QPointer is already null and the delete does nothing.
DLGBITMAP::~DLGBITMAP() { delete paint_hook_.data(); }

void DLGBITMAP::BITMAP(const Usual& file) { bitmap_ = file.is_string() ? RTRIM(file.str()) : std::string(); }

DLGBITMAP& DLGBITMAP::DRAWBITMAP() {
    if (QWidget* w = HANDLE(); w && !w->isMinimized()) w->update();
    return *this;
}

void DLGBITMAP::EXPOSE(EVENT& e) {
    DIALOGWINDOW::EXPOSE(e);
    draw_picture();
}

void DLGBITMAP::draw_picture() {
    QWidget* w = HANDLE();
    if (!w) return;
    const Shape& s = kShapes[resource_ - 1001];
    QPainter p(w);
    if (!bitmap_.empty()) {
        const QString path = QString::fromStdString(resolve_path(bitmap_).string());
        const QFileInfo info(path);
        if (info.isFile()) {
            const qint64 stamp = info.lastModified().toMSecsSinceEpoch();
            // Reads the file again only when its name or time stamp changed, so a file overwritten
            // under the same name appears at the next paint. An unreadable image is remembered too
            // and is not tried again until one of the two changes.
            if (loaded_file_ != bitmap_ || loaded_stamp_ != stamp) {
                picture_ = QImage(path);
                loaded_file_ = bitmap_;
                loaded_stamp_ = stamp;
            }
            if (!picture_.isNull()) p.drawImage(w->rect(), picture_);
        }
    }
    // A dialog frame without a title bar: a plain border.
    if (!s.caption && s.frame && !s.sizable) {
        p.setPen(w->palette().color(QPalette::Dark));
        // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle's size;
        // for a window of 100 by 50 the reduced 99 by 49 keeps them at x 99 and y 49, inside the
        // widget.
        p.drawRect(w->rect().adjusted(0, 0, -1, -1));
    }
}

void DLGBITMAP::RESIZE(EVENT& e) {
    DIALOGWINDOW::RESIZE(e);
    // Hands the focus back to the owner after each resize, so the picture window does not keep it.
    if (auto o = std::dynamic_pointer_cast<WINDOW>(OWNER())) o->SETFOCUS();
}

} // namespace kv
