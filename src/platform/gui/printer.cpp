/*
 * Prints text pages through a QPrinter and a QPainter, onto a real printer or into a PDF file. A
 * PRINTER settles its destination when it is built; choose, use and set_pdf_file can change it
 * only while no job is open. A job then runs from BEGIN over NEWPAGE to END or ABORT, and a
 * non-null painter_ marks it as open. PDF jobs are written to a ".part" file that END renames to
 * the target, so an aborted job leaves an earlier target as it was. Printers share the last dialog
 * choice and, per seam value, a job counter that numbers the PDF files.
 */
#include "platform/gui/printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/gui/boxseam.h"
#include "platform/gui/drawing.h"
#include "platform/gui/eventloop.h"
#include "platform/gui/keyboardholder.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/qtext.h"
#include "platform/gui/window.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/oserror.h"
#include "platform/xbase/osfile.h"

namespace kv {

namespace {

std::function<bool(PrintSetup&)> g_print_answerer;

// The series of jobs per KORVAN_PRINTPDF value in this run.
std::shared_ptr<int> seam_series(const std::string& env) {
    static std::map<std::string, std::shared_ptr<int>> series;
    // A new key yields a null pointer, filled below; printers with the same value then hold the
    // same counter and continue one numbering.
    auto& s = series[env];
    if (!s) s = std::make_shared<int>(0);
    return s;
}

// What the user chose last in a print dialog of this run: the next jobs start there.
struct LastChoice {
    QString printer;     // a printer by name
    QString pdf_folder;  // else a PDF file in this folder
};
LastChoice& last_choice() {
    static LastChoice last;
    return last;
}

// NAME.pdf for the first job, NAME-2.pdf for the second, ...
QString numbered_pdf(const QString& name, int number) {
    if (number <= 1) return name;
    // Only a dot inside the file name counts as the start of the extension: "out/a.pdf" with 2
    // gives "out/a-2.pdf", but "out.d/a" gives "out.d/a-2" and ".pdf" gives ".pdf-2".
    qsizetype slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    qsizetype dot = name.lastIndexOf('.');
    QString suffix = QStringLiteral("-%1").arg(number);
    if (dot <= slash + 1) return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

QString part_file(const QString& target) { return target + QStringLiteral(".part"); }

QString utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string utf8(const QString& s) { return s.toStdString(); }

// The folder a PDF file is proposed in when none was chosen yet: the data
// directory, never the working folder.
QString default_pdf_folder() {
    if (!last_choice().pdf_folder.isEmpty()) return last_choice().pdf_folder;
    return QString::fromStdU16String(file_dialog_start({}).folder.u16string());
}

// With zero margins the paint rectangle is the whole sheet, so CANVASAREA measures the full A4
// page.
void pdf_page(QPrinter& q) {
    q.setPageSize(QPageSize(QPageSize::A4));
    q.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

void set_print_answerer(std::function<bool(PrintSetup&)> fn) { g_print_answerer = std::move(fn); }

// The destination is taken in this order: the seam's PDF file, the printer chosen last if it still
// exists, a PDF file when a PDF was chosen last or there is no printer, else Qt's default printer.
PRINTER::PRINTER(const std::string& job_name, ObjectPtr device) : job_name_(job_name) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setDocName(to_qstring(job_name));
    const char* pdf = std::getenv("KORVAN_PRINTPDF");
    const LastChoice& last = last_choice();
    if (pdf && *pdf) {
        pdf_from_seam_ = true;
        write_pdf(pdf, seam_series(pdf));
    } else if (!last.printer.isEmpty() && !QPrinterInfo::printerInfo(last.printer).isNull()) {
        printer_->setPrinterName(last.printer);
    } else if (!last.pdf_folder.isEmpty() || QPrinterInfo::availablePrinters().isEmpty()) {
        const QString name = (job_name.empty() ? QStringLiteral("druck") : to_qstring(job_name)) + QStringLiteral(".pdf");
        write_pdf(utf8(QDir(default_pdf_folder()).filePath(name)), nullptr);
    }
    if (printer_->outputFormat() == QPrinter::PdfFormat) pdf_page(*printer_);
}

PRINTER::~PRINTER() { DESTROY(); }

// Without a series each job of this printer writes the same file. With one, BEGIN derives the
// target from pdf_base_ and the counter; job_number_ 0 means that no number is held yet.
void PRINTER::write_pdf(const std::string& file, std::shared_ptr<int> series) {
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(utf8(file));
    pdf_base_ = pdf_target_ = file;
    pdf_series_ = std::move(series);
    job_number_ = 0;
}

bool PRINTER::set_pdf_file(const std::string& file) {
    if (painter_ || !printer_) return false;
    pdf_from_seam_ = false;
    write_pdf(file, nullptr);
    pdf_page(*printer_);
    return true;
}

// True means print with the settings as they now stand, false means cancelled. The answerer comes
// first, then the environment's answers, then the real dialog.
bool PRINTER::choose(WINDOW* owner) {
    if (!printer_ || painter_) return false;
    if (g_print_answerer) {
        PrintSetup s = setup();
        if (!g_print_answerer(s)) return false;
        use(s);
        return true;
    }
    std::string answer;
    if (next_seam_answer("KORVAN_PRINTANSWER", &answer)) {
        // An empty answer cancels; one that is neither orientation word accepts the settings
        // unchanged.
        if (answer.empty()) return false;
        if (answer == "Querformat") printer_->setPageOrientation(QPageLayout::Landscape);
        if (answer == "Hochformat") printer_->setPageOrientation(QPageLayout::Portrait);
        return true;
    }
    if (pdf_from_seam_ || !screen_available()) return true;
    // While the program ends nothing is printed.
    if (gui::quitting()) return false;

    QWidget* parent = owner && owner->HANDLE() ? owner->HANDLE()->window() : nullptr;
    QPrintDialog dialog(printer_.get(), parent);
    dialog.setWindowTitle(QStringLiteral("Drucken"));
    // The jobs print every page: no range to offer.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    if (gui::run_modal(dialog) != QDialog::Accepted) return false;
    LastChoice& last = last_choice();
    // The dialog may have switched between printer and PDF, so the PDF fields are brought into
    // line with the format. pdf_from_seam_ needs no reset, since a seam printer has returned
    // above.
    if (printer_->outputFormat() == QPrinter::PdfFormat) {
        const QString file = printer_->outputFileName();
        write_pdf(utf8(file), nullptr);
        printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        // The printer name is emptied because the constructor looks at it first; an old name would
        // win over the folder.
        last = {QString(), QFileInfo(file).absolutePath()};
    } else {
        pdf_base_.clear();
        pdf_target_.clear();
        pdf_series_.reset();
        last = {printer_->printerName(), QString()};
    }
    return true;
}

// For a PDF the setup carries the base name without a job number. A seam file leaves pdf_chosen_
// false, so use() does not impose it on another printer.
PrintSetup PRINTER::setup() const {
    PrintSetup s;
    s.job_name_ = job_name_;
    if (!printer_) return s;
    s.landscape_ = printer_->pageLayout().orientation() == QPageLayout::Landscape;
    if (printer_->outputFormat() == QPrinter::PdfFormat) s.pdf_file_ = pdf_base_;
    else s.printer_ = utf8(printer_->printerName());
    // The seam keeps its own series; a file of the dialog is the setup's.
    s.pdf_chosen_ = printer_->outputFormat() == QPrinter::PdfFormat && !pdf_from_seam_;
    s.copies_ = printer_->copyCount();
    s.collate_ = printer_->collateCopies();
    s.colour_ = printer_->colorMode();
    s.duplex_ = printer_->duplex();
    s.paper_ = printer_->pageLayout().pageSize().id();
    return s;
}

// A printer name wins over a chosen PDF file; with neither, the present destination stays. The
// setup's counter is handed on, so printers given the same one number their files in one series.
// Negative paper, colour or duplex values leave that setting alone.
void PRINTER::use(const PrintSetup& s) {
    if (!printer_ || painter_) return;
    if (!s.printer_.empty()) {
        printer_->setOutputFormat(QPrinter::NativeFormat);
        printer_->setPrinterName(utf8(s.printer_));
        pdf_base_.clear();
        pdf_target_.clear();
        pdf_series_.reset();
        pdf_from_seam_ = false;
    } else if (s.pdf_chosen_ && !s.pdf_file_.empty()) {
        pdf_from_seam_ = false;
        write_pdf(s.pdf_file_, s.jobs_);
    }
    if (s.paper_ >= 0) printer_->setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(s.paper_)));
    printer_->setPageOrientation(s.landscape_ ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (printer_->outputFormat() == QPrinter::PdfFormat)
        printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer_->setCopyCount(s.copies_);
    printer_->setCollateCopies(s.collate_);
    if (s.colour_ >= 0) printer_->setColorMode(static_cast<QPrinter::ColorMode>(s.colour_));
    if (s.duplex_ >= 0) printer_->setDuplex(static_cast<QPrinter::DuplexMode>(s.duplex_));
}

// The temporary printer only collects settings and never begins a job. The orientation is set
// before choose so that the dialog or answerer starts from it.
std::optional<PrintSetup> choose_print_setup(WINDOW* owner, const std::string& job_name, bool landscape) {
    PRINTER printer(job_name);
    if (QPrinter* q = printer.qprinter())
        q->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (!printer.choose(owner)) return std::nullopt;
    return printer.setup();
}

void PRINTER::DESTROY() { ABORT(); }

std::string PRINTER::pdf_file() const {
    if (!printer_ || printer_->outputFormat() != QPrinter::PdfFormat) return {};
    // Before a job this previews the next name: with the counter at 2 it is NAME-3.pdf. Once BEGIN
    // has taken a number, and still after END, pdf_target_ names the job's own file.
    if (pdf_series_ && job_number_ == 0) return utf8(numbered_pdf(utf8(pdf_base_), *pdf_series_ + 1));
    return pdf_target_;
}

bool PRINTER::ISVALID() const {
    if (!printer_) return false;
    return printer_->outputFormat() == QPrinter::PdfFormat || printer_->isValid();
}

// Pixels per tenth of a millimetre, as an inch has 254 of them: 1200 dpi gives about 4.72.
double PRINTER::px_per_unit() const { return printer_ ? printer_->resolution() / 254.0 : 1.0; }

// The kv:: is needed because the method FONT hides the class inside PRINTER.
QFont PRINTER::device_font() const { return font_ ? font_->qfont() : kv::FONT(0).qfont(); }

BOUNDINGBOX PRINTER::CANVASAREA() const {
    if (!printer_) return {};
    QRectF r = printer_->pageLayout().paintRectPixels(printer_->resolution());
    double k = px_per_unit();
    return {{0, 0}, {static_cast<long>(r.width() / k), static_cast<long>(r.height() / k)}};
}

bool PRINTER::BEGIN() {
    if (painter_ || !ISVALID()) return false;
    bool pdf = printer_->outputFormat() == QPrinter::PdfFormat;
    if (pdf && pdf_series_) {
        // The number is taken before painting starts, so another printer of the series gets the
        // next one meanwhile. With the counter at 1 this job is 2 and writes NAME-2.pdf.part.
        job_number_ = ++*pdf_series_;
        pdf_target_ = utf8(numbered_pdf(utf8(pdf_base_), job_number_));
    }
    if (pdf) {
        QString part = part_file(utf8(pdf_target_));
        QFile::remove(part);
        printer_->setOutputFileName(part);
    }
    painter_ = new QPainter;
    if (!painter_->begin(printer_.get())) {
        delete painter_;
        painter_ = nullptr;
        if (pdf) QFile::remove(part_file(utf8(pdf_target_)));
        give_back_number();
        return false;
    }
    page_ = 1;
    // QPainter::begin resets the painter's settings, so the font can only be set after it.
    painter_->setFont(device_font());
    return true;
}

bool PRINTER::NEWPAGE() {
    if (!painter_ || !printer_->newPage()) return false;
    ++page_;
    painter_->setFont(device_font());
    return true;
}

bool PRINTER::END() {
    if (!painter_) return false;
    bool ok = painter_->end();
    delete painter_;
    painter_ = nullptr;
    page_ = 0;
    if (printer_->outputFormat() != QPrinter::PdfFormat) return ok;
    QString target = utf8(pdf_target_);
    QString part = part_file(target);
    if (ok) {
        // QFile::rename does not overwrite, so the old target must go first; that happens only
        // once the painter has ended successfully.
        QFile::remove(target);
        ok = QFile::rename(part, target);
    }
    if (!ok) QFile::remove(part);
    return ok;
}

// Does nothing without an open job, so the destructor can call it after END too.
void PRINTER::ABORT() {
    if (!painter_) return;
    bool pdf = printer_->outputFormat() == QPrinter::PdfFormat;
    // A real printer must be told before the painter ends, or ending it would complete the job.
    if (!pdf) printer_->abort();
    painter_->end();
    delete painter_;
    painter_ = nullptr;
    page_ = 0;
    if (pdf) QFile::remove(part_file(utf8(pdf_target_)));
    give_back_number();
}

void PRINTER::give_back_number() {
    // Only the latest number can go back. If job 3 aborts after another printer took 4, the
    // counter stays at 4, so that 4 is not given out twice.
    if (job_number_ && pdf_series_ && *pdf_series_ == job_number_) --*pdf_series_;
    job_number_ = 0;
}

// PRINTEREXPOSE draws the page and answers whether another follows; NEWPAGE comes only after a
// yes, so no blank page trails. The limit of 10000 pages ends a callback that never says no.
bool PRINTER::START() {
    if (!BEGIN()) return false;
    for (int page = 1;; ++page) {
        bool more = PRINTEREXPOSE(page);
        if (!more || page >= 10000) break;
        NEWPAGE();
    }
    return END();
}

bool PRINTER::PRINTEREXPOSE(int page) { return page_callback_ ? page_callback_(*this, page) : false; }

void PRINTER::FONT(const std::shared_ptr<kv::FONT>& f) {
    font_ = f;
    if (painter_) painter_->setFont(device_font());
}

void PRINTER::TEXTPRINT(const std::string& text, POINT p) {
    if (!painter_) return;
    double k = px_per_unit();
    double height_px = CANVASAREA().extent.height * k;
    QFontMetricsF fm(painter_->font(), printer_.get());
    // p.y counts upwards from the bottom edge and names the top of the text, while Qt counts
    // downwards and draws from the baseline. At 1 pixel per unit, height 2970 and y 2900 give a
    // top of 70, plus the ascent.
    double top = height_px - p.y * k;
    painter_->drawText(QPointF(p.x * k, top + fm.ascent()), to_qstring(text));
}

// Works without an open job, then with the font BEGIN would set. Adding 0.5 before the cast rounds
// to the nearest unit: 12.6 becomes 13.
DIMENSION PRINTER::SIZETEXT(const std::string& text) const {
    QFontMetricsF fm(painter_ ? painter_->font() : device_font(), printer_.get());
    double k = px_per_unit();
    return {static_cast<long>(fm.horizontalAdvance(to_qstring(text)) / k + 0.5),
            static_cast<long>(fm.height() / k + 0.5)};
}

std::string pdf_file_failure(const std::string& file) {
    const std::filesystem::path p(file);
    // The cause is what the system answers to a write at the file's end now.
    long os_code = 0;
    errno = 0;
    // Append mode keeps existing bytes and creates a missing file, so a bad path or missing right
    // shows here.
    if (std::FILE* h = std::fopen(p.c_str(), "ab")) {
        const std::vector<char> block(std::size_t(1) << 16, 0);
        errno = 0;
        // The flush forces buffered bytes out to the system, where a full disk is reported; errno
        // is read before fclose can change it.
        if (std::fwrite(block.data(), 1, block.size(), h) != block.size() || std::fflush(h) != 0)
            os_code = xbase::os_code_from_errno(errno);
        std::fclose(h);
    } else {
        os_code = xbase::os_code_from_errno(errno);
    }
    std::error_code ec;
    // Whatever stood at this path is deleted along with the test bytes, so only the file of a
    // failed job may be passed in. The error code form keeps a failed removal from throwing.
    std::filesystem::remove(p, ec);
    std::string text = "Die Datei " + utf8_to_cp1252(p.string()) + " kann nicht geschrieben werden.";
    if (os_code != 0) text += "\r\n" + oscode_text(os_code);
    return text;
}

} // namespace kv
