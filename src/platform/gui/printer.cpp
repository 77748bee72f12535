#include "platform/gui/printer.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdlib>

#include "platform/gui/drawing.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/settings.h"

namespace kv {

PRINTER::PRINTER(const std::string& job_name, ObjectPtr device) : job_name_(job_name) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setDocName(to_qstring(job_name));
    const char* pdf = std::getenv("KORVAN_PRINTPDF");
    bool to_pdf = (pdf && *pdf) || QPrinterInfo::availablePrinters().isEmpty();
    if (to_pdf) {
        QString file;
        if (pdf && *pdf) file = QString::fromUtf8(pdf);
        else {
            QString dir = runtime().default_dir.empty() ? QDir::currentPath() : to_qstring(runtime().default_dir);
            file = QDir(dir).filePath((job_name.empty() ? QStringLiteral("druck") : to_qstring(job_name)) +
                                     QStringLiteral(".pdf"));
        }
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(file);
        printer_->setPageSize(QPageSize(QPageSize::A4));
        printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
}

PRINTER::~PRINTER() { DESTROY(); }

void PRINTER::DESTROY() {
    if (painter_) {
        painter_->end();
        delete painter_;
        painter_ = nullptr;
    }
}

std::string PRINTER::pdf_file() const {
    if (!printer_ || printer_->outputFormat() != QPrinter::PdfFormat) return {};
    return printer_->outputFileName().toStdString();
}

bool PRINTER::ISVALID() const {
    if (!printer_) return false;
    return printer_->outputFormat() == QPrinter::PdfFormat || printer_->isValid();
}

double PRINTER::px_per_unit() const { return printer_ ? printer_->resolution() / 254.0 : 1.0; }

QFont PRINTER::device_font() const { return font_ ? font_->qfont() : kv::FONT(0).qfont(); }

BOUNDINGBOX PRINTER::CANVASAREA() const {
    if (!printer_) return {};
    QRectF r = printer_->pageLayout().paintRectPixels(printer_->resolution());
    double k = px_per_unit();
    return {{0, 0}, {static_cast<long>(r.width() / k), static_cast<long>(r.height() / k)}};
}

bool PRINTER::START() {
    if (!ISVALID()) return false;
    painter_ = new QPainter;
    if (!painter_->begin(printer_.get())) {
        delete painter_;
        painter_ = nullptr;
        return false;
    }
    for (int page = 1;; ++page) {
        painter_->setFont(device_font());
        bool more = PRINTEREXPOSE(page);
        if (!more || page >= 10000) break;
        printer_->newPage();
    }
    painter_->end();
    delete painter_;
    painter_ = nullptr;
    return true;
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
    double top = height_px - p.y * k;
    painter_->drawText(QPointF(p.x * k, top + fm.ascent()), to_qstring(text));
}

DIMENSION PRINTER::SIZETEXT(const std::string& text) const {
    QFontMetricsF fm(painter_ ? painter_->font() : device_font(), printer_.get());
    double k = px_per_unit();
    return {static_cast<long>(fm.horizontalAdvance(to_qstring(text)) / k + 0.5),
            static_cast<long>(fm.height() / k + 0.5)};
}

} // namespace kv
