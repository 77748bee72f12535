/*
 * Implements the map control: a picture, a calibration tying picture positions to world metres, a
 * fitted view, modal point picks, named scratch graphics and printing. World points pass through
 * calibration_ to picture positions and through view_transform to the canvas; clicks take the way
 * back. The devgrcmd methods build the current graphics, and devgrdisplay copies them to shown_,
 * which is what screen, grab and print draw. A pick blocks in run_pick until end_pick quits its
 * loop. Printing starts with a non-zero devsetdevice or devsetdeviceext, and output members go
 * through print_page_ready before they draw.
 */
#include "platform/cad/dbcad.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/gui/messagebox.h"
#include "platform/gui/printer.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// Points per inch of the print page units.
constexpr double kPointsPerInch = 72.0;
// Width of a thin line on paper, in points.
constexpr double kPrintLinePoints = 0.5;

// The map is a local static, built on first use, so loaders can be registered without depending on
// static initialisation order. Keys are upper-case extensions without the dot.
std::map<std::string, CadDrawingLoader>& loaders() {
    static std::map<std::string, CadDrawingLoader> map;
    return map;
}

// Makes different spellings of a name meet in one entry: " maps/a " and "MAPS\A" give the same
// key.
std::string graphics_key(const std::string& name) {
    std::string k = UPPER(ALLTRIM(name));
    for (char& c : k)
        if (c == '/') c = '\\';
    return k;
}

// Goes through UTF-16, so characters outside the local narrow encoding survive.
QString native_qstring(const fs::path& p) { return QString::fromStdU16String(p.u16string()); }

std::string num_text(double v) {
    char buf[64];
    // Whole numbers print without decimals, 3.0 as "3"; others get up to ten significant digits,
    // 12.50 as "12.5". Huge and non-finite values take the second form.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", v);
    else std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

std::string quoted(const std::string& cp) { return "\"" + cp1252_to_utf8(cp) + "\""; }

// A print log line: the member's name and its numbers.
std::string call_line(const char* name, std::initializer_list<double> numbers) {
    std::string line = name;
    // Each number brings its own leading space, so an empty name yields a tail that can be
    // appended to another line, as devsetfont does.
    for (double v : numbers) line += " " + num_text(v);
    return line;
}

// A value as devsay prints it: numbers unpadded, dates dd.mm.yyyy.
std::string say_text(const Usual& v) {
    if (v.is_number()) return num_text(v.num());
    if (v.is_date()) return DTOC(v.date());
    if (v.is_logic()) return v.logic() ? "T" : "F";
    if (v.is_string()) return v.str();
    return {};
}

// Swallows the deferred deletion of the pick's window (its owner ends it
// while the pick's loop runs) and answers Escape for the pick.
class PickFilter : public QObject {
public:
    PickFilter(QWidget* canvas, std::function<void()> cancel) : canvas_(canvas), cancel_(std::move(cancel)) {}
    // Objects whose deletion was held back; run_pick asks for it again after its loop. QPointer
    // turns null if one of them is destroyed in the meantime.
    std::vector<QPointer<QObject>> deferred;

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::DeferredDelete && canvas_) {
            auto* w = qobject_cast<QWidget*>(o);
            // Deleting an ancestor would delete the canvas with it, so both cases are held back.
            // Other widgets are deleted as usual.
            if (w && (w == canvas_ || w->isAncestorOf(canvas_))) {
                deferred.push_back(o);
                return true;
            }
        }
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && canvas_) {
            auto* w = qobject_cast<QWidget*>(o);
            // Escape counts only in the canvas's own window, so a message box opened meanwhile
            // keeps its Escape key.
            if (w && w->window() == canvas_->window()) {
                cancel_();
                return true;
            }
        }
        return false;
    }

private:
    // Turns null if the canvas dies, after which the filter lets every event pass.
    QPointer<QWidget> canvas_;
    std::function<void()> cancel_;
};

} // namespace

// The extension comes without a dot, since devdraw strips it before the lookup. Registering one
// again replaces its loader.
void register_cad_drawing_loader(const std::string& extension, CadDrawingLoader loader) {
    loaders()[UPPER(extension)] = std::move(loader);
}

// ---------------------------------------------------------------- calibration

std::optional<CadCalibration> CadCalibration::make(double px1, double py1, double rx1, double ry1, double px2,
                                                   double py2, double rx2, double ry2) {
    for (double v : {px1, py1, rx1, ry1, px2, py2, rx2, ry2})
        if (!std::isfinite(v)) return std::nullopt;
    // The two reference points must differ on both axes, in the picture and in the world: equal
    // picture values would divide by zero here, equal world values would give a zero scale that
    // to_picture divides by.
    if (px1 == px2 || py1 == py2 || rx1 == rx2 || ry1 == ry2) return std::nullopt;
    CadCalibration c;
    c.px1 = px1;
    c.py1 = py1;
    c.rx1 = rx1;
    c.ry1 = ry1;
    // World metres per picture unit. Picture 0 to 1000 for east 5000 to 7000 gives sx = 2; sy is
    // negative when north points up, as picture y grows downwards.
    c.sx = (rx2 - rx1) / (px2 - px1);
    c.sy = (ry2 - ry1) / (py2 - py1);
    return c;
}

// Converts in place and extrapolates beyond the reference points. With px1 = 0, rx1 = 5000 and sx
// = 2, x = 100 becomes 5200.
void CadCalibration::to_world(double& x, double& y) const {
    x = rx1 + (x - px1) * sx;
    y = ry1 + (y - py1) * sy;
}

void CadCalibration::to_picture(double& x, double& y) const {
    x = px1 + (x - rx1) / sx;
    y = py1 + (y - ry1) / sy;
}

CadTransform CadCalibration::transform() const {
    // Picture position c is the centre of pixel c, at image coordinate c - 0.5.
    CadTransform t;
    // With px1 = 0, rx1 = 5000 and sx = 2, kx is 0.5 and ox is -2500.5, so east 5200 lands at
    // image coordinate 99.5, the centre of pixel 100.
    t.kx = 1.0 / sx;
    t.ky = 1.0 / sy;
    t.ox = px1 - 0.5 - rx1 * t.kx;
    t.oy = py1 - 0.5 - ry1 * t.ky;
    return t;
}

// ---------------------------------------------------------------- pick state

struct DBCAD::Pick {
    // The nested loop that run_pick blocks in; end_pick quits it.
    QEventLoop loop;
    bool drag = false;
    // The fixed corner of the drag rectangle, in world coordinates.
    double ax = 0, ay = 0;
    bool accepted = false;
    double x = 0, y = 0;
    // 13 for the left button, 27 for the right one or a cancelled pick. Starting at 27 makes a
    // loop that ends without end_pick count as cancelled.
    long key = 27;
    bool has_mouse = false;
    // Last mouse position in canvas pixels; has_mouse tells whether there is one, so no rectangle
    // is drawn before the first move.
    QPointF mouse;
};

// ---------------------------------------------------------------- canvas

CadCanvas::CadCanvas(DBCAD& cad) : cad_(&cad) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent has to fill the whole widget in both its
    // branches.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Karte"));
    prompt_ = new QLabel(this);
    prompt_->setAutoFillBackground(true);
    prompt_->setMargin(2);
    prompt_->setAccessibleName(QStringLiteral("Eingabeaufforderung"));
    prompt_->hide();
}

void CadCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (cad_) cad_->paint(p, rect());
    else p.fillRect(rect(), Qt::white);
}

void CadCanvas::mousePressEvent(QMouseEvent* e) {
    if (!cad_ || !cad_->pick_) return QWidget::mousePressEvent(e);
    // Other buttons are swallowed during a pick and leave it waiting.
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    double x = 0, y = 0;
    cad_->world_of(e->position(), x, y);
    // A right click is accepted as well and delivers its point; only the key tells the caller
    // which button it was.
    cad_->end_pick(true, x, y, e->button() == Qt::LeftButton ? 13 : 27);
}

void CadCanvas::mouseMoveEvent(QMouseEvent* e) {
    // Moves without a pressed button arrive only because run_pick switches mouse tracking on.
    if (cad_ && cad_->pick_ && cad_->pick_->drag) {
        cad_->pick_->has_mouse = true;
        cad_->pick_->mouse = e->position();
        update();
    }
    QWidget::mouseMoveEvent(e);
}

// Home shows the whole picture again, and the signal is emitted after the view has changed, so
// listeners see the new one.
void CadCanvas::keyPressEvent(QKeyEvent* e) {
    if (cad_ && e->key() == Qt::Key_Home) {
        cad_->devoverview();
        emit overview();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CadCanvas::hideEvent(QHideEvent* e) {
    // A hidden canvas can no longer be clicked, so the pick is cancelled rather than left waiting.
    if (cad_ && cad_->pick_) cad_->end_pick(false, 0, 0, 27);
    QWidget::hideEvent(e);
}

void CadCanvas::resizeEvent(QResizeEvent* e) {
    if (cad_) cad_->fit_view(cad_->asked_view_);
    prompt_->setGeometry(0, 0, width(), prompt_->sizeHint().height());
    QWidget::resizeEvent(e);
}

// ---------------------------------------------------------------- control

DBCAD::DBCAD(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    auto* c = new CadCanvas(*this);
    canvas_ = c;
    attach(c, origin, size);
    // Without an owner (kvtool, benchmarks) the widget keeps the size given.
    if (!owner) c->resize(static_cast<int>(size.width), static_cast<int>(size.height));
}

DBCAD::~DBCAD() {
    // Cancels a waiting pick first, then detaches the canvas, whose handlers check cad_ before
    // they use the control.
    if (pick_) end_pick(false, 0, 0, 27);
    if (canvas_) canvas_->detach();
}

void DBCAD::DESTROY() {
    if (pick_) end_pick(false, 0, 0, 27);
    // An unfinished print job is aborted, not ended, before the base class takes the window down.
    if (printer_) printer_->ABORT();
    printer_.reset();
    CONTROL::DESTROY();
}

void DBCAD::raise(const std::string& message, const std::string& file) {
    error_ = message;
    auto e = std::make_shared<Error>();
    // An error without a file is reported as a bad argument, one with a file as a failed open. The
    // callers return false afterwards, so they are ready for raise_error to come back.
    e->GENCODE = file.empty() ? EG_ARG : EG_OPEN;
    e->SUBSYSTEM = "DBCAD";
    e->DESCRIPTION = message;
    e->FILENAME = file;
    e->CANDEFAULT = true;
    raise_error(e);
}

// A loaded picture's real size wins; picture_size_, as set by devdisplayxy, counts only without
// one.
QSizeF DBCAD::picture_size() const {
    if (picture_ && !picture_->isNull()) return picture_->size();
    return picture_size_;
}

bool DBCAD::devdisplay(const std::string& file) {
    error_.clear();
    // The old picture goes before the new one is read, so a failed load leaves the map without a
    // picture.
    picture_.reset();
    picture_file_ = file;
    // A blank name removes the picture and counts as success; the last picture size and the view
    // stay.
    if (ALLTRIM(file).empty()) {
        picture_file_.clear();
        if (canvas_) canvas_->update();
        return true;
    }
    const fs::path path = resolve_path(file);
    QImageReader reader(native_qstring(path));
    QImage img = reader.read();
    if (img.isNull()) {
        picture_file_.clear();
        if (canvas_) canvas_->update();
        raise("Die Karte " + file + " kann nicht gelesen werden.", file);
        return false;
    }
    picture_ = std::make_shared<QImage>(std::move(img));
    // Must be set before devoverview, which fits the view to the picture size.
    picture_size_ = picture_->size();
    devoverview();
    return true;
}

void DBCAD::devdisplayxy(long width, long height) {
    // Negative sizes count as 0, and devoverview then falls back to a unit rectangle.
    picture_size_ = QSizeF(std::max(0L, width), std::max(0L, height));
    devoverview();
}

bool DBCAD::devdraw(const std::string& file, double, double, double, double) {
    error_.clear();
    const std::string ext = UPPER(path_ext(file));
    // path_ext's result starts with the dot, which is cut off to match the loader keys. The four
    // numbers of the call are not used.
    auto it = loaders().find(ext.empty() ? std::string() : ext.substr(1));
    if (it == loaders().end()) {
        raise("Zeichnungen " + (ext.empty() ? std::string("ohne Endung") : "im Format " + ext.substr(1)) +
                  " kann die Karte nicht laden.",
              file);
        return false;
    }
    QSize size = picture_size().toSize();
    // Without a known picture size the loader draws on a white sheet of 1000 by 800.
    if (size.isEmpty()) size = QSize(1000, 800);
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    std::string message;
    // The loader draws into a separate image, so on failure the picture shown before stays in
    // place, unlike in devdisplay.
    if (!it->second(file, img, message)) {
        if (canvas_) canvas_->update();
        raise(message.empty() ? "Die Zeichnung " + file + " kann nicht gelesen werden." : message, file);
        return false;
    }
    picture_ = std::make_shared<QImage>(std::move(img));
    picture_file_ = file;
    picture_size_ = picture_->size();
    devoverview();
    return true;
}

bool DBCAD::devcalibrate(double px1, double py1, double rx1, double ry1, double px2, double py2, double rx2,
                         double ry2) {
    error_.clear();
    auto c = CadCalibration::make(px1, py1, rx1, ry1, px2, py2, rx2, ry2);
    // A refused calibration leaves the earlier one in force.
    if (!c) {
        raise("Die Kalibrierung der Karte ist ungültig."_cp);
        return false;
    }
    calibration_ = *c;
    if (canvas_) canvas_->update();
    return true;
}

void DBCAD::devftor(double& x, double& y) const { calibration_.to_world(x, y); }

QRectF DBCAD::picture_rect_of_world(double x1, double y1, double x2, double y2) const {
    const CadTransform t = calibration_.transform();
    // With north up the y values come out swapped, which would give a negative height; normalized
    // turns the rectangle the right way round.
    return QRectF(QPointF(t.px(x1), t.py(y1)), QPointF(t.px(x2), t.py(y2))).normalized();
}

void DBCAD::devzoomw(double left, double top, double right, double bottom) {
    QRectF r = picture_rect_of_world(left, top, right, bottom);
    // An empty window is ignored and the present view kept.
    if (r.width() <= 0 || r.height() <= 0) return;
    fit_view(r);
}

void DBCAD::devoverview() {
    QSizeF s = picture_size();
    // The unit rectangle stands in for an empty picture, as fit_view would reject a rectangle
    // without area.
    fit_view(QRectF(QPointF(0, 0), s.isEmpty() ? QSizeF(1, 1) : s));
}

void DBCAD::fit_view(QRectF r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    // A resize fits the window asked for again, not the widened one.
    asked_view_ = r;
    if (canvas_ && canvas_->width() > 0 && canvas_->height() > 0) {
        // Widen the window to the widget's aspect around its centre.
        const double aspect = double(canvas_->width()) / canvas_->height();
        const QPointF c = r.center();
        // On an 800 by 400 canvas the aspect is 2, so a 300 by 300 window becomes 600 by 300. The
        // window only grows, so all that was asked for stays visible.
        if (r.width() / r.height() < aspect) r.setWidth(r.height() * aspect);
        else r.setHeight(r.width() / aspect);
        // setWidth and setHeight keep the top left corner, so the centre has to be put back.
        r.moveCenter(c);
    }
    view_ = r;
    if (canvas_) canvas_->update();
}

QTransform DBCAD::view_transform() const {
    QSizeF w = canvas_ ? QSizeF(canvas_->size()) : picture_size();
    if (view_.width() <= 0 || view_.height() <= 0 || w.isEmpty()) return {};
    // One scale for both axes keeps the picture undistorted, and any space left over is split
    // evenly. A view starting at 100 and 400 wide on an 800 wide canvas gives s = 2 and tx = -200,
    // so picture x 100 falls on canvas x 0.
    const double s = std::min(w.width() / view_.width(), w.height() / view_.height());
    const double tx = (w.width() - view_.width() * s) / 2 - view_.left() * s;
    const double ty = (w.height() - view_.height() * s) / 2 - view_.top() * s;
    return QTransform(s, 0, 0, s, tx, ty);
}

void DBCAD::world_of(QPointF pos, double& x, double& y) const {
    const QPointF img = view_transform().inverted().map(pos);
    // Image coordinate c - 0.5 is the centre of picture position c, so the half is added before
    // calibrating; canvas_point takes it off again and is the exact inverse.
    x = img.x() + 0.5;
    y = img.y() + 0.5;
    calibration_.to_world(x, y);
}

QPointF DBCAD::canvas_point(double x, double y) const {
    calibration_.to_picture(x, y);
    return view_transform().map(QPointF(x - 0.5, y - 0.5));
}

// Draws a part of the picture with its graphics into target, for print and grab. The two axes
// scale separately, so a target of another aspect stretches the map.
void DBCAD::render_map(QPainter& p, const QRectF& picture_rect, const QRectF& target, double line_px,
                       double text_px) const {
    if (picture_rect.width() <= 0 || picture_rect.height() <= 0) return;
    p.save();
    // The clip is set before the transform because target is in the painter's outer units. It cuts
    // off the picture and entities that reach beyond the wanted part.
    p.setClipRect(target);
    const double kx = target.width() / picture_rect.width(), ky = target.height() / picture_rect.height();
    // The final true combines this with the transform already on the painter instead of replacing
    // it.
    p.setTransform(QTransform(kx, 0, 0, ky, target.left() - picture_rect.left() * kx,
                              target.top() - picture_rect.top() * ky),
                   true);
    if (picture_) p.drawImage(QPointF(0, 0), *picture_);
    paint_graphics(p, shown_, calibration_.transform(), line_px, text_px);
    p.restore();
}

void DBCAD::paint(QPainter& p, const QRectF& target) const {
    p.fillRect(target, Qt::white);
    p.save();
    p.setTransform(view_transform());
    if (picture_) p.drawImage(QPointF(0, 0), *picture_);
    paint_graphics(p, shown_, calibration_.transform(), 1.0, kTextUnitPixels);
    p.restore();
    // Drawn after restore, in canvas pixels, because the mouse position is kept in them; the world
    // anchor is converted to match.
    if (pick_ && pick_->drag && pick_->has_mouse) {
        double ax = pick_->ax, ay = pick_->ay;
        calibration_.to_picture(ax, ay);
        const QPointF anchor = view_transform().map(QPointF(ax - 0.5, ay - 0.5));
        QPen pen(Qt::black);
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(anchor, pick_->mouse).normalized());
    }
}

QImage DBCAD::grab_picture() const {
    QSize size = picture_size().toSize();
    if (size.isEmpty()) size = QSize(1, 1);
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Source and target are the same rectangle, so the image has one pixel per picture unit
    // whatever the current view shows.
    render_map(p, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)), 1.0, kTextUnitPixels);
    return img;
}

long DBCAD::shown_symbols() const {
    long n = 0;
    // Counts the displayed copy, so edits made since the last devgrdisplay do not show up.
    for (const auto& e : shown_.entities)
        if (!e.deleted) ++n;
    return n;
}

std::vector<std::string> DBCAD::snap_lines() const {
    // The halves turn image coordinates into picture positions, as in world_of. The line reports
    // the view's corners as left, top, right and bottom in whole world units.
    double l = view_.left() + 0.5, t = view_.top() + 0.5, r = view_.right() + 0.5, b = view_.bottom() + 0.5;
    calibration_.to_world(l, t);
    calibration_.to_world(r, b);
    auto n = [](double v) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return std::string(buf);
    };
    return {"DBCAD " + quoted(path_file(picture_file_)) + " view " + n(l) + " " + n(t) + " " + n(r) + " " + n(b) +
            " prompt " + quoted(prompt_text_) + " symbols " + std::to_string(shown_symbols())};
}

// ---------------------------------------------------------------- picks

void DBCAD::devgetpoint(const std::string& prompt, double& x, double& y) { run_pick(prompt, x, y, false, 0, 0); }

void DBCAD::devgetpointdrag(const std::string& prompt, double& x, double& y, double ax, double ay, long) {
    run_pick(prompt, x, y, true, ax, ay);
}

void DBCAD::run_pick(const std::string& prompt, double& x, double& y, bool drag, double ax, double ay) {
    QPointer<CadCanvas> c = canvas_;
    // Only one pick can run at a time, and it needs a visible canvas. Otherwise x and y stay
    // untouched and the key reads as cancelled.
    if (pick_ || !c || !c->isVisible()) {
        last_key_ = 27;
        return;
    }
    // The owner may let go of this control while the loop runs.
    auto keep = weak_from_this().lock();
    Pick pick;
    pick.drag = drag;
    pick.ax = ax;
    pick.ay = ay;
    // From here the canvas handlers, answer_pick and end_pick see a waiting pick. The object lives
    // on this stack frame, so the pointer must not outlast it.
    pick_ = &pick;
    prompt_text_ = prompt;
    c->prompt_->setText(to_qstring(prompt));
    c->prompt_->setGeometry(0, 0, c->width(), c->prompt_->sizeHint().height());
    c->prompt_->show();
    c->prompt_->raise();
    c->setMouseTracking(true);
    c->setCursor(Qt::CrossCursor);
    PickFilter filter(c, [this] { end_pick(false, 0, 0, 27); });
    // Installed on the application, since the events to catch go to other objects too, such as the
    // window around the canvas.
    qApp->installEventFilter(&filter);
    // If the canvas is destroyed anyway, no click could end the loop, so its end cancels the pick.
    QObject::connect(c.data(), &QObject::destroyed, &pick.loop, [this] { end_pick(false, 0, 0, 27); });
    pick.loop.exec();
    qApp->removeEventFilter(&filter);
    // Cleared as soon as the loop is over, before other code can reach the finished pick through
    // it.
    pick_ = nullptr;
    prompt_text_.clear();
    // The canvas may have gone during the loop; the QPointer is then null and there is nothing to
    // tidy up.
    if (c) {
        QObject::disconnect(c.data(), &QObject::destroyed, &pick.loop, nullptr);
        c->prompt_->hide();
        c->setMouseTracking(false);
        c->unsetCursor();
        c->update();
    }
    // A cancelled pick leaves the caller's x and y as they were.
    if (pick.accepted) {
        x = pick.x;
        y = pick.y;
    }
    last_key_ = pick.key;
    // Windows ended during the pick go once the caller has returned to the outer loop.
    for (auto& o : filter.deferred)
        if (o) o->deleteLater();
}

// Only stores the result and asks the loop to quit; run_pick cleans up once exec has returned.
// Without a waiting pick it does nothing.
void DBCAD::end_pick(bool accepted, double x, double y, long key) {
    if (!pick_) return;
    pick_->accepted = accepted;
    pick_->x = x;
    pick_->y = y;
    pick_->key = key;
    pick_->loop.quit();
}

// Answers the pick as a click at this world point would, and returns false when none is waiting.
bool DBCAD::answer_pick(double x, double y, bool right) {
    if (!pick_) return false;
    end_pick(true, x, y, right ? 27 : 13);
    return true;
}

// ---------------------------------------------------------------- scratch graphics

void DBCAD::devgrcreate(const std::string& name, long text_length) {
    current_ = graphics_key(name);
    CadGraphics& g = graphics_[current_];
    // Creating an existing name again empties it, blocks, layers and styles included. What is on
    // display stays until the next devgrdisplay.
    g = CadGraphics{};
    g.text_length = text_length;
}

void DBCAD::devuse(const std::string& name) { current_ = graphics_key(name); }

void DBCAD::devgrclear(long) {
    if (auto* g = current()) g->clear_drawing();
}

long DBCAD::devseek(const std::string& key) {
    auto* g = current();
    return g && g->seek(key) ? 1 : 0;
}

long DBCAD::devfound() const {
    // Looks the name up with find, because operator[] would create an entry for an unknown name.
    auto it = current_.empty() ? graphics_.end() : graphics_.find(current_);
    return it != graphics_.end() && it->second.found ? 1 : 0;
}

void DBCAD::devgobottom() {
    if (auto* g = current()) g->go_bottom();
}

void DBCAD::devdelete() {
    if (auto* g = current()) g->delete_current();
}

void DBCAD::devpack() {
    if (auto* g = current()) g->pack();
}

void DBCAD::devgrdisplay() {
    // A copy, so later additions and deletions stay invisible until this is called again. Without
    // current graphics the old display remains.
    if (auto* g = current()) shown_ = *g;
    if (canvas_) canvas_->update();
}

void DBCAD::devgrcmdblock(const std::string& name) {
    if (auto* g = current()) {
        g->open_block = UPPER(ALLTRIM(name));
        // Defining a block again replaces its items. Until devgrcmdendblock, add files new
        // entities under this name.
        g->blocks[g->open_block].clear();
    }
}

void DBCAD::devgrcmdendblock() {
    if (auto* g = current()) g->open_block.clear();
}

void DBCAD::devgrcmdelineset(long style) {
    // Raised to at least 1 because 0 in an entity means "take the current line".
    if (auto* g = current()) g->line = style < 1 ? 1 : static_cast<int>(style);
}

void DBCAD::devgrcmdecolorset(long colour) {
    if (auto* g = current()) g->colour = static_cast<int>(colour);
}

// Builds the common part of an entity and lets fill set the rest. fill runs before this returns,
// so callers can capture their arguments by reference. Colour, line, layer and style stay unset
// for add to supply.
void DBCAD::add_entity(CadEntity::Kind kind, const std::string& id, double x, double y,
                       const std::function<void(CadEntity&)>& fill) {
    auto* g = current();
    if (!g) return;
    CadEntity e;
    e.kind = kind;
    e.id = id;
    e.x = x;
    e.y = y;
    fill(e);
    g->add(std::move(e));
}

void DBCAD::devgrcmdcircle(const std::string& id, double x, double y, double radius) {
    add_entity(CadEntity::Circle, id, x, y, [&](CadEntity& e) { e.radius = radius; });
}

void DBCAD::devgrcmdline(const std::string& id, double x1, double y1, double x2, double y2) {
    add_entity(CadEntity::Line, id, x1, y1, [&](CadEntity& e) {
        e.x2 = x2;
        e.y2 = y2;
    });
}

void DBCAD::devgrcmdtext(const std::string& id, double x, double y, const std::string& just, double height,
                         double width, double angle, const std::string& text) {
    add_entity(CadEntity::Text, id, x, y, [&](CadEntity& e) {
        e.just = just;
        e.height = height;
        e.width = width;
        e.angle = angle;
        e.text = text;
    });
}

void DBCAD::devgrcmdlayerdef(const std::string& name, long colour, long line) {
    // Entities hold only the layer's name and look it up when painted, so a new definition also
    // recolours those drawn earlier, from the next devgrdisplay on.
    if (auto* g = current()) g->layers[UPPER(ALLTRIM(name))] = CadLayer{static_cast<int>(colour), static_cast<int>(line)};
}

void DBCAD::devgrcmdstyledef(const std::string& name, const std::string& font, long weight, long flags,
                             double width_factor) {
    if (auto* g = current())
        g->styles[UPPER(ALLTRIM(name))] = CadStyle{ALLTRIM(font), static_cast<int>(weight), static_cast<int>(flags),
                                                   width_factor};
}

void DBCAD::devgrcmdstyleset(const std::string& name) {
    // Takes effect for texts added afterwards; the style's font and width are looked up when
    // painting.
    if (auto* g = current()) g->style = ALLTRIM(name);
}

void DBCAD::devgrcmdinsert(const std::string& id, const std::string& block, double x, double y, double xscale,
                           double yscale, double rotation, const std::string&) {
    auto* g = current();
    if (!g) return;
    // Inside a block definition the insert belongs to the drawing all the same.
    std::string open = std::move(g->open_block);
    // A moved-from string has no guaranteed content, so it is emptied explicitly; add then files
    // the insert in the drawing.
    g->open_block.clear();
    add_entity(CadEntity::Insert, id, x, y, [&](CadEntity& e) {
        // Only the name is stored, so the block may be defined after the insert. A block still
        // unknown when painting draws nothing.
        e.block = ALLTRIM(block);
        e.xscale = xscale;
        e.yscale = yscale;
        e.angle = rotation;
    });
    g->open_block = std::move(open);
}

void DBCAD::devgrcmddelete(const std::string& type, const std::string& id) {
    if (auto* g = current()) g->delete_entities(type, id);
}

// ---------------------------------------------------------------- printing

void DBCAD::log_print(const std::string& line) const {
    const char* file = std::getenv("KORVAN_PRINTLOG");
    if (!file || !*file) return;
    // Opened and closed for each line, so what was logged stays in the file if a later step fails.
    // Binary mode keeps the line end a plain newline.
    if (std::FILE* f = std::fopen(file, "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

double DBCAD::page_px() const {
    QPainter* p = printer_ ? printer_->painter() : nullptr;
    // Device pixels per point: 600 dpi gives about 8.33. It needs the painter of a running job,
    // otherwise it falls back to 1, so output members call it after print_page_ready.
    return p && p->device() ? p->device()->logicalDpiY() / kPointsPerInch : 1.0;
}

// Gate for the output members: false without a running job. It carries out a page break left
// pending by deveject and notes that the job has output, which decides in devsetdevice between END
// and ABORT.
bool DBCAD::print_page_ready() {
    if (!printer_ || !printer_->in_session()) return false;
    if (eject_pending_) {
        eject_pending_ = false;
        printer_->NEWPAGE();
    }
    output_ = true;
    return true;
}

bool DBCAD::devsetdevice(long device) {
    log_print(call_line("devsetdevice", {double(device)}));
    if (device != 0) return start_print();
    if (!printer_) return true;
    // Output switched on and off with nothing put on the page prints nothing.
    if (!output_) {
        printer_->ABORT();
        printer_.reset();
        return true;
    }
    // The file name is fetched while the printer still exists, as the message for a failed END
    // needs it after the reset.
    const std::string pdf = utf8_to_cp1252(printer_->pdf_file());
    const bool ok = printer_->END();
    printer_.reset();
    if (!ok) print_failed("Die Druckausgabe der Karte konnte nicht abgeschlossen werden.", pdf);
    return ok;
}

bool DBCAD::devsetdeviceext(long device, long mode) {
    log_print(call_line("devsetdeviceext", {double(device), double(mode)}));
    if (device != 0) return start_print();
    // Leaves print output with nothing printed.
    if (printer_) printer_->ABORT();
    printer_.reset();
    return true;
}

bool DBCAD::start_print() {
    // Switching print output on twice keeps the running job and its page.
    if (printer_) return true;
    error_.clear();
    printer_ = std::make_unique<PRINTER>("Karte");
    // A setup chosen before (the map prints ask first, then print) is used as it is.
    const std::optional<PrintSetup> setup = std::exchange(next_setup_, std::nullopt);
    // std::exchange has already emptied next_setup_, so a prepared setup serves one job and the
    // next one asks again.
    if (setup) {
        printer_->use(*setup);
    } else if (!printer_->choose(this)) {
        // Without a printer the output members only log their calls, so a caller that goes on
        // after this prints nothing.
        printer_.reset();
        return false;
    }
    eject_pending_ = false;
    output_ = false;
    // A new job starts with fresh page state; devrow gives 0 until a map has been printed.
    row_ = 0;
    if (!printer_->BEGIN()) {
        const std::string pdf = utf8_to_cp1252(printer_->pdf_file());
        printer_.reset();
        print_failed("Der Drucker kann nicht benutzt werden.", pdf);
        return false;
    }
    return true;
}

// A print that fails ends the job with a message; the window goes on.
void DBCAD::print_failed(const std::string& message, const std::string& pdf_file) {
    error_ = message;
    std::string text = message;
    // The file name arrives in cp1252, as both callers convert it, and is turned back into UTF-8
    // for pdf_file_failure.
    if (!pdf_file.empty()) text += "\r\n" + pdf_file_failure(cp1252_to_utf8(pdf_file));
    message_box(this, "Drucken", text, MB_OK | MB_ICONEXCLAMATION);
}

// Writes the print log only; the mode changes nothing in the output.
void DBCAD::devsetcoord(long mode) { log_print(call_line("devsetcoord", {double(mode)})); }

void DBCAD::devsetregen(long on) { log_print(call_line("devsetregen", {double(on)})); }

void DBCAD::devtoprint(long top, long left, long bottom, long right, double rx1, double ry1, double rx2, double ry2,
                       long recalc) {
    log_print(call_line("devtoprint", {double(top), double(left), double(bottom), double(right), rx1, ry1, rx2, ry2,
                                       double(recalc)}));
    // The call is logged first, so the log also shows calls made without a running job.
    if (!print_page_ready()) return;
    QRectF page = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
    // No map rectangle (all four 0, as the sheets' print values have it): the whole picture.
    const bool whole = rx1 == 0 && ry1 == 0 && rx2 == 0 && ry2 == 0;
    QRectF pic = whole ? QRectF(QPointF(0, 0), picture_size()) : picture_rect_of_world(rx1, ry1, rx2, ry2);
    if (page.isEmpty() || pic.isEmpty()) return;
    // A page area of 500 by 400 points and a picture part of 1000 by 1000 give s = 0.4, thus 400
    // by 400. With recalc 0 the map is stretched to fill the area.
    if (recalc != 0) {
        // Keep the map's aspect inside the page area, from its top left.
        const double s = std::min(page.width() / pic.width(), page.height() / pic.height());
        page.setSize(QSizeF(pic.width() * s, pic.height() * s));
    }
    const double k = page_px();
    render_map(*printer_->painter(), pic, QRectF(page.topLeft() * k, page.size() * k), kPrintLinePoints * k,
               kTextUnitPoints * k);
    // Bottom edge in points, after any shrinking, so devrow tells the caller where the map ends.
    row_ = page.bottom();
}

void DBCAD::devtoprintscaled(long top, long left, double x1, double y1, double x2, double y2, double unit,
                             double scale) {
    log_print(call_line("devtoprintscaled", {double(top), double(left), x1, y1, x2, y2, unit, scale}));
    if (!print_page_ready() || scale <= 0 || unit <= 0) return;
    QRectF pic = picture_rect_of_world(x1, y1, x2, y2);
    if (pic.isEmpty()) return;
    // Metres on paper at 1:scale, reduced by unit / 600 (the evaluation's reduction
    // factor), in points: 600 prints true to scale, 750 a sheet quadrant on A4.
    const double points_per_metre = kPointsPerInch / 0.0254;
    // 1000 metres at 1:10000 are 0.1 metres on paper, about 283.5 points with unit 600 and 226.8
    // with unit 750. The size comes from world distances, not from the picture's pixels.
    const double w = std::fabs(x2 - x1) / scale * 600.0 / unit * points_per_metre;
    const double h = std::fabs(y2 - y1) / scale * 600.0 / unit * points_per_metre;
    const QRectF page(left, top, w, h);
    const double k = page_px();
    render_map(*printer_->painter(), pic, QRectF(page.topLeft() * k, page.size() * k), kPrintLinePoints * k,
               kTextUnitPoints * k);
    row_ = page.bottom();
}

double DBCAD::print_type_points(const std::string& font, const std::string& text, double height) {
    const TextInk ink = text_ink(font, text);
    // Type size in points whose ink is as high as a map text of this height. Height 8 asks for 4.8
    // points of ink; at 0.7 ink per unit that is a size of about 6.86. Text without ink gives 0.
    return ink.height > 0 ? height * kTextUnitPoints / ink.height : 0;
}

long DBCAD::devrow() {
    log_print(call_line("devrow", {}));
    // Only the two map prints move this row; devsay and devbox leave it alone.
    return std::lround(row_);
}

void DBCAD::devsetfont(const std::string& font, double height, double width) {
    log_print("devsetfont " + quoted(font) + call_line("", {height, width}));
    font_name_ = ALLTRIM(font);
    // A height of zero or less falls back to 10 points. The font applies to the devsay calls that
    // follow.
    font_height_ = height > 0 ? height : 10;
    font_width_ = width;
}

void DBCAD::devsay(double row, double column, const Usual& value) {
    const std::string text = say_text(value);
    log_print(call_line("devsay", {row, column}) + " " + quoted(text));
    if (!print_page_ready()) return;
    QPainter& p = *printer_->painter();
    const double k = page_px();
    QFont f(to_qstring(font_name_));
    // Points become whole device pixels: height 10 at 600 dpi is 83. Qt does not accept a pixel
    // size of 0, hence the minimum.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(font_height_ * k))));
    p.save();
    p.setFont(f);
    p.setPen(Qt::black);
    // Measured for the print device, so the ascent fits the resolution the text is drawn in.
    QFontMetricsF fm(f, p.device());
    // row is the top of the type, while drawText wants the baseline, so the ascent is added.
    p.drawText(QPointF(column * k, row * k + fm.ascent()), to_qstring(text));
    p.restore();
}

void DBCAD::devbox(double top, double left, double bottom, double right, long line) {
    log_print(call_line("devbox", {top, left, bottom, right, double(line)}));
    if (!print_page_ready()) return;
    QPainter& p = *printer_->painter();
    const double k = page_px();
    p.save();
    QPen pen(Qt::black);
    // line counts in thin lines of half a point: 2 gives one point, and anything below 1 counts as
    // 1.
    pen.setWidthF(std::max(1L, line) * kPrintLinePoints * k);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(QPointF(left * k, top * k), QPointF(right * k, bottom * k)).normalized());
    p.restore();
}

void DBCAD::deveject() {
    log_print(call_line("deveject", {}));
    // The break is made by the next output, so an eject at the end leaves no empty page.
    if (printer_) eject_pending_ = true;
}

} // namespace kv
