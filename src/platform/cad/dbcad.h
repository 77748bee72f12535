#pragma once
// The CAD/map control: a map picture with real-world coordinates, picks of
// points and frames, scratch graphics drawn over the map, and map printing.
// GUI thread only.
//
// Coordinates. A picture position (column, row) counts pixels from (1, 1),
// the upper-left pixel, rows down. Real-world coordinates are Gauss-Krueger
// metres, northing up. devcalibrate ties two picture positions to two
// real-world points: an axis-aligned affine map with its own scale per axis.
// Radii of the scratch graphics count in kCadUnit metres; text heights are
// device sizes (kTextUnitPixels on screen, kTextUnitPoints on paper).
//
// Print pages (devsetcoord 0): rows and columns are points (1/72 inch) from
// the top left of the printable area, rows down.
//
// KORVAN_PRINTLOG=<file>: every print member call appends a line with its
// name and arguments (texts UTF-8 in double quotes).
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/cad/cadoverlay.h"
#include "platform/gui/control.h"
#include "platform/gui/printer.h"

class QEventLoop;
class QImage;
class QLabel;

namespace kv {

class DBCAD;

// Picture position to real world and back.
struct CadCalibration {
    double px1 = 1, py1 = 1, rx1 = 1, ry1 = 1, sx = 1, sy = 1;
    // Empty when the two points do not span both axes or a value is not finite.
    static std::optional<CadCalibration> make(double px1, double py1, double rx1, double ry1, double px2, double py2,
                                              double rx2, double ry2);
    void to_world(double& x, double& y) const;
    void to_picture(double& x, double& y) const;
    // Real world to image coordinates (0 at the left edge of the first pixel).
    CadTransform transform() const;
};

// Loaders of drawing files for devdraw, by extension ("WMF", upper case):
// each draws the file over a picture of the given size, or returns false
// with a message.
using CadDrawingLoader = std::function<bool(const std::string& file, QImage& picture, std::string& error)>;
void register_cad_drawing_loader(const std::string& extension, CadDrawingLoader loader);

// The widget: picture, graphics, prompt strip and the rubber-band frame.
class CadCanvas : public QWidget {
    Q_OBJECT
public:
    explicit CadCanvas(DBCAD& cad);
    void detach() { cad_ = nullptr; }
signals:
    // The user asked for the whole picture (Home key).
    void overview();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void hideEvent(QHideEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    DBCAD* cad_;
    friend class DBCAD;
    QLabel* prompt_ = nullptr;
};

class DBCAD : public CONTROL {
public:
    DBCAD(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const HyperLabelPtr& hl = nullptr);
    ~DBCAD() override;
    const char* class_name() const override { return "DBCAD"; }

    // ---- view
    // Loads a picture (found case-insensitively); "" shows none. A missing
    // or unreadable file clears the background and raises the control's error.
    bool devdisplay(const std::string& file);
    // Size of the drawing area without a picture.
    void devdisplayxy(long width, long height);
    // Draws a drawing file through its loader; without one: the control's error.
    bool devdraw(const std::string& file, double a = 0, double b = 0, double c = 0, double d = 0);
    // Degenerate input raises the control's error and keeps the calibration.
    bool devcalibrate(double px1, double py1, double rx1, double ry1, double px2, double py2, double rx2, double ry2);
    void devftor(double& x, double& y) const;
    // Shows a real-world window (corners in any order), widened to the
    // widget's aspect.
    void devzoomw(double left, double top, double right, double bottom);
    void devoverview();
    void devsetautoregen(long delay) { autoregen_ = delay; }
    long autoregen() const { return autoregen_; }
    void devselect(long n) { selected_ = n; }
    long selected() const { return selected_; }

    // ---- picks
    // Waits for a click: left button 13, right button 27 (both give the
    // point); Escape, hiding or destroying the window: 27, x and y unchanged.
    void devgetpoint(const std::string& prompt, double& x, double& y);
    void devgetpointdrag(const std::string& prompt, double& x, double& y, double ax, double ay, long mode = 2);
    long devlastkey() const { return last_key_; }
    bool picking() const { return pick_ != nullptr; }
    // Answers the running pick as a click at a real-world point would.
    bool answer_pick(double x, double y, bool right);

    // ---- scratch graphics
    void devgrcreate(const std::string& name, long text_length = 30);
    void devuse(const std::string& name);
    void devgrclear(long mode = 0);
    void devreindex() {}
    long devseek(const std::string& key);
    long devfound() const;
    void devgobottom();
    void devdelete();
    void devpack();
    // Shows the scratch graphics as they are now.
    void devgrdisplay();

    void devgrcmdblock(const std::string& name);
    void devgrcmdendblock();
    void devgrcmdelineset(long style);
    void devgrcmdecolorset(long colour);
    void devgrcmdcircle(const std::string& id, double x, double y, double radius);
    void devgrcmdline(const std::string& id, double x1, double y1, double x2, double y2);
    void devgrcmdtext(const std::string& id, double x, double y, const std::string& just, double height,
                      double width, double angle, const std::string& text);
    void devgrcmdlayerdef(const std::string& name, long colour, long line);
    void devgrcmdstyledef(const std::string& name, const std::string& font, long weight, long flags,
                          double width_factor);
    void devgrcmdstyleset(const std::string& name);
    void devgrcmdinsert(const std::string& id, const std::string& block, double x, double y, double xscale,
                        double yscale, double rotation, const std::string& attributes = {});
    void devgrcmddelete(const std::string& type, const std::string& id);

    // ---- printing
    bool devsetdevice(long device);
    bool devsetdeviceext(long device, long mode);
    void devsetcoord(long mode);
    void devsetregen(long on);
    void devtoprint(long top, long left, long bottom, long right, double rx1, double ry1, double rx2, double ry2,
                    long recalc);
    void devtoprintscaled(long top, long left, double x1, double y1, double x2, double y2, double unit,
                          double scale);
    long devrow();
    void devsetfont(const std::string& font, double height, double width = 0);
    void devsay(double row, double column, const Usual& value);
    void devbox(double top, double left, double bottom, double right, long line);
    void deveject();
    // The type size (points) at which devsay prints text in font with its
    // ink as high as a drawn text of that height is printed; 0 for no ink.
    static double print_type_points(const std::string& font, const std::string& text, double height);
    bool printing() const { return printer_ != nullptr; }
    // The next print job (devsetdevice 1) goes where this setup says, without
    // a print dialog of its own; without one, each job asks in the dialog.
    void use_print_setup(const PrintSetup& setup) { next_setup_ = setup; }

    // ---- for the program and its tests
    // The map in picture space: one pixel per picture pixel, graphics drawn.
    QImage grab_picture() const;
    // Text of the last error of the control ("" when none since the last call that could fail).
    const std::string& last_error() const { return error_; }
    CadCanvas* canvas() const override { return canvas_.data(); }
    // Where a real-world point lies on the canvas now.
    QPointF canvas_point(double x, double y) const;
    const std::string& picture_file() const { return picture_file_; }
    QSizeF picture_size() const;
    // Shown window in image coordinates.
    QRectF view() const { return view_; }
    const std::string& prompt() const { return prompt_text_; }
    // Entities shown by the last devgrdisplay.
    long shown_symbols() const;
    const CadCalibration& calibration() const { return calibration_; }
    std::vector<std::string> snap_lines() const override;
    void DESTROY() override;

private:
    friend class CadCanvas;
    struct Pick;

    void raise(const std::string& message, const std::string& file = {});
    CadGraphics* current() { return current_.empty() ? nullptr : &graphics_[current_]; }
    QTransform view_transform() const;
    QRectF picture_rect_of_world(double x1, double y1, double x2, double y2) const;
    void fit_view(QRectF r);
    // Widget position to real world.
    void world_of(QPointF widget_pos, double& x, double& y) const;
    void paint(QPainter& p, const QRectF& target) const;
    void render_map(QPainter& p, const QRectF& picture_rect, const QRectF& page_rect, double line_px,
                    double text_px) const;
    void run_pick(const std::string& prompt, double& x, double& y, bool drag, double ax, double ay);
    void end_pick(bool accepted, double x, double y, long key);
    void log_print(const std::string& line) const;
    void add_entity(CadEntity::Kind kind, const std::string& id, double x, double y,
                    const std::function<void(CadEntity&)>& fill);
    bool print_page_ready();
    bool start_print();
    void print_failed(const std::string& message, const std::string& pdf_file);
    double page_px() const;

    QPointer<CadCanvas> canvas_;
    CadCalibration calibration_;
    std::shared_ptr<QImage> picture_;
    std::string picture_file_;
    QSizeF picture_size_{0, 0};
    QRectF view_, asked_view_;
    long autoregen_ = 0, selected_ = 0, last_key_ = 0;
    std::string error_;
    std::string prompt_text_;

    std::map<std::string, CadGraphics> graphics_;
    std::string current_;
    CadGraphics shown_;

    Pick* pick_ = nullptr;

    std::unique_ptr<PRINTER> printer_;
    std::optional<PrintSetup> next_setup_;
    bool eject_pending_ = false;
    // Something was put on a page of the job.
    bool output_ = false;
    double row_ = 0;
    std::string font_name_ = "Arial";
    double font_height_ = 10, font_width_ = 0;
};

// Registers the script steps of the map control ("pick", "mapgrab").
void register_cad_classes();

} // namespace kv
