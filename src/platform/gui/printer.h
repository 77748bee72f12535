#pragma once
// The printer device over QPrinter. Coordinates are in 0.1 mm with the
// origin at the bottom left of the printable area and y upwards; a text is
// printed with its top left corner at the point given. START runs the pages:
// PRINTEREXPOSE (or the page callback) prints one page and answers whether
// another follows.
// A job starts on the printer or PDF file chosen last in the print dialog
// of this run, else on the default printer, else on a PDF file named after
// the job in the default folder. With KORVAN_PRINTPDF=<file> the pages go
// to that PDF file: the first job of a run writes NAME.pdf, every later job
// NAME-2.pdf, NAME-3.pdf, ...; a job takes its number when it begins, and an
// aborted job gives it back.
//
// The print dialog (choose) asks where a job goes: a printer, or a PDF file
// at a place the user picks; the orientation and the paper. Its seams, in
// this order:
//   the in-process answerer (set_print_answerer)
//   KORVAN_PRINTANSWER=<list>  each dialog takes the next entry: "" cancels,
//                              "Querformat" or "Hochformat" accepts with that
//                              orientation, anything else as offered
//   KORVAN_PRINTPDF, or a platform without a screen: accepted as offered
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
#include <optional>
#include <string>

#include "platform/gui/geometry.h"
#include "platform/runtime/usual.h"

class QPainter;
class QPrinter;

namespace kv {

class FONT;
class WINDOW;

// Where the print dialog sent a job, kept for the jobs of one command (the
// map prints ask once for several). Jobs that share a setup and write a
// chosen PDF file number it like the PDF seam: NAME.pdf, NAME-2.pdf, ...
class PrintSetup {
public:
    const std::string& job_name() const { return job_name_; }
    bool landscape() const { return landscape_; }
    void landscape(bool on) { landscape_ = on; }
    // The printer by name; "" when the job writes a PDF file.
    const std::string& printer() const { return printer_; }
    // The PDF file the first job writes (UTF-8); "" when a printer prints.
    const std::string& pdf_file() const { return pdf_file_; }
    // Sends the jobs to this PDF file (UTF-8 path) in place of what was offered.
    void choose_pdf(const std::string& file) {
        printer_.clear();
        pdf_file_ = file;
        pdf_chosen_ = true;
    }

private:
    friend class PRINTER;
    std::string job_name_, printer_, pdf_file_;
    bool landscape_ = false;
    // The file was chosen (dialog or answerer), not left to the seam or the default.
    bool pdf_chosen_ = false;
    int copies_ = 1;
    bool collate_ = true;
    int colour_ = -1, duplex_ = -1, paper_ = -1;
    std::shared_ptr<int> jobs_ = std::make_shared<int>(0);
};

class PRINTER : public Object {
public:
    explicit PRINTER(const std::string& job_name = {}, ObjectPtr device = nullptr);
    ~PRINTER() override;
    const char* class_name() const override { return "PRINTER"; }

    bool ISVALID() const;
    // The print dialog for this job (owner: the window it stands over), or
    // its seams; false when it was cancelled. The job then goes where it chose.
    bool choose(WINDOW* owner);
    // Where the job goes, for jobs still to come; use sends this job there.
    PrintSetup setup() const;
    void use(const PrintSetup& setup);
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
    // Sends the job to this PDF file (UTF-8 path, A4 without margins)
    // whatever KORVAN_PRINTPDF or the printers say; false while a session is open.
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
    void write_pdf(const std::string& file, std::shared_ptr<int> series);

    std::string job_name_;
    std::unique_ptr<QPrinter> printer_;
    QPainter* painter_ = nullptr;
    int page_ = 0;
    // PDF output: the file named (the first of its series), the file the job
    // ends in, and the job's number in the series (KORVAN_PRINTPDF's, or a
    // chosen file's that several jobs share).
    std::string pdf_base_, pdf_target_;
    std::shared_ptr<int> pdf_series_;
    bool pdf_from_seam_ = false;
    int job_number_ = 0;
    std::shared_ptr<kv::FONT> font_;
    PageCallback page_callback_;
};
using PrinterPtr = std::shared_ptr<PRINTER>;

// The print dialog for jobs still to come (job_name: what they print,
// landscape: the orientation offered); nothing when it was cancelled.
std::optional<PrintSetup> choose_print_setup(WINDOW* owner, const std::string& job_name, bool landscape);

// In-process seam: the answerer gets what the dialog offers, may change it
// and answers true to accept (an empty function: the other seams again).
void set_print_answerer(std::function<bool(PrintSetup&)> fn);

// After a print into a PDF file failed: "Die Datei ... kann nicht geschrieben
// werden." with the cause the system gives for a write at the file's place
// (a folder that takes no file, a full disk). The file, cut short or empty,
// is removed: a failed print leaves no broken PDF. file: a UTF-8 path.
std::string pdf_file_failure(const std::string& file);

} // namespace kv
