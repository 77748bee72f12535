#pragma once
// The printer device over QPrinter. Coordinates are in 0.1 mm with the
// origin at the bottom left of the printable area and y upwards; a text is
// printed with its top left corner at the point given. START runs the pages:
// PRINTEREXPOSE (or the page callback) prints one page and answers whether
// another follows.
// Without a printer, or when KORVAN_PRINTPDF=<file> is set, the pages go to a
// PDF file (that file, else "<job name>.pdf" in the default folder). With
// KORVAN_PRINTPDF=NAME.pdf the first job of a run writes NAME.pdf, every
// later job NAME-2.pdf, NAME-3.pdf, ...; a job takes its number when it
// begins, and an aborted job gives it back.
//
// Page session, for callers that drive the pages themselves (the map
// control, the report pages) instead of answering PRINTEREXPOSE:
//   if (!p.BEGIN()) ...;              // page 1 is open
//   p.TEXTPRINT(...); p.painter()->...  // draw on the open page
//   p.NEWPAGE();                        // page 2 is open
//   p.END();                            // the job is written
// or p.ABORT() at any point: nothing is written (a PDF goes to a temporary
// file beside the target, renamed into place only by END). Destroying a
// printer whose session is open aborts it. START uses the same session.
#include <QFont>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/geometry.h"
#include "platform/runtime/usual.h"

class QPainter;
class QPrinter;

namespace kv {

class FONT;

class PRINTER : public Object {
public:
    explicit PRINTER(const std::string& job_name = {}, ObjectPtr device = nullptr);
    ~PRINTER() override;
    const char* class_name() const override { return "PRINTER"; }

    bool ISVALID() const;
    // Prints every page; false when the device could not be used.
    bool START();

    // Page session (see above). BEGIN is false when the device cannot be
    // used or a session is already open; NEWPAGE and END are false outside
    // a session; END is false when the file could not be put in place.
    bool BEGIN();
    bool NEWPAGE();
    bool END();
    void ABORT();
    bool in_session() const { return painter_ != nullptr; }
    // Page open in the session, from 1 (0 outside one).
    int page() const { return page_; }
    // Painter of the open page in device pixels (null outside a session);
    // units_to_px converts 0.1 mm to those pixels.
    QPainter* painter() const { return painter_; }
    double units_to_px() const { return px_per_unit(); }
    // Sends the job to this PDF file (UTF-8 path) whatever KORVAN_PRINTPDF or
    // the printers say; false while a session is open.
    bool set_pdf_file(const std::string& file);
    // The Qt printer, for a printer dialog and the paper set-up of a job.
    QPrinter* qprinter() const { return printer_.get(); }
    // Prints one page (numbered from 1); true asks for another page.
    virtual bool PRINTEREXPOSE(int page);
    using PageCallback = std::function<bool(PRINTER&, int page)>;
    void set_page_callback(PageCallback cb) { page_callback_ = std::move(cb); }

    void TEXTPRINT(const std::string& text, POINT p);
    DIMENSION SIZETEXT(const std::string& text) const;
    void FONT(const std::shared_ptr<kv::FONT>& f);
    std::shared_ptr<kv::FONT> FONT() const { return font_; }
    // Printable area in 0.1 mm.
    BOUNDINGBOX CANVASAREA() const;
    void DESTROY() override;

    const std::string& JOBNAME() const { return job_name_; }
    // The PDF file the pages go to ("" when a real printer prints).
    std::string pdf_file() const;

private:
    double px_per_unit() const;
    void give_back_number();
    QFont device_font() const;

    std::string job_name_;
    std::unique_ptr<QPrinter> printer_;
    QPainter* painter_ = nullptr;
    int page_ = 0;
    // PDF output: the file the job ends in, the temporary file it is
    // written to, and the job number taken from KORVAN_PRINTPDF's series.
    std::string pdf_target_;
    std::string pdf_env_;
    int job_number_ = 0;
    std::shared_ptr<kv::FONT> font_;
    PageCallback page_callback_;
};
using PrinterPtr = std::shared_ptr<PRINTER>;

} // namespace kv
