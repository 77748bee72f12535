#include "platform/gui/printer.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdlib>
#include <map>

#include "platform/gui/drawing.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/settings.h"

namespace kv {

namespace {

// Jobs begun so far per KORVAN_PRINTPDF value in this run.
std::map<std::string, int>& pdf_jobs() {
    static std::map<std::string, int> jobs;
    return jobs;
}

// NAME.pdf for the first job, NAME-2.pdf for the second, ...
QString numbered_pdf(const std::string& env, int number) {
    QString name = QString::fromUtf8(env);
    if (number <= 1) return name;
    qsizetype slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    qsizetype dot = name.lastIndexOf('.');
    QString suffix = QStringLiteral("-%1").arg(number);
    if (dot <= slash + 1) return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

QString part_file(const QString& target) { return target + QStringLiteral(".part"); }

} // namespace

PRINTER::PRINTER(const std::string& job_name, ObjectPtr device) : job_name_(job_name) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setDocName(to_qstring(job_name));
    const char* pdf = std::getenv("KORVAN_PRINTPDF");
    bool to_pdf = (pdf && *pdf) || QPrinterInfo::availablePrinters().isEmpty();
    if (to_pdf) {
        QString file;
        if (pdf && *pdf) {
            pdf_env_ = pdf;
            file = numbered_pdf(pdf_env_, pdf_jobs()[pdf_env_] + 1);
        } else {
            QString dir = runtime().default_dir.empty() ? QDir::currentPath() : to_qstring(runtime().default_dir);
            file = QDir(dir).filePath((job_name.empty() ? QStringLiteral("druck") : to_qstring(job_name)) +
                                     QStringLiteral(".pdf"));
        }
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(file);
        pdf_target_ = file.toStdString();
        printer_->setPageSize(QPageSize(QPageSize::A4));
        printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
}

PRINTER::~PRINTER() { DESTROY(); }

bool PRINTER::set_pdf_file(const std::string& file) {
    if (painter_ || !printer_) return false;
    pdf_env_.clear();
    job_number_ = 0;
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromStdString(file));
    pdf_target_ = file;
    printer_->setPageSize(QPageSize(QPageSize::A4));
    printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return true;
}

void PRINTER::DESTROY() { ABORT(); }

std::string PRINTER::pdf_file() const {
    if (!printer_ || printer_->outputFormat() != QPrinter::PdfFormat) return {};
    if (!pdf_env_.empty() && job_number_ == 0)
        return numbered_pdf(pdf_env_, pdf_jobs()[pdf_env_] + 1).toStdString();
    return pdf_target_;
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

bool PRINTER::BEGIN() {
    if (painter_ || !ISVALID()) return false;
    bool pdf = printer_->outputFormat() == QPrinter::PdfFormat;
    if (pdf && !pdf_env_.empty()) {
        job_number_ = ++pdf_jobs()[pdf_env_];
        pdf_target_ = numbered_pdf(pdf_env_, job_number_).toStdString();
    }
    if (pdf) {
        QString part = part_file(QString::fromStdString(pdf_target_));
        QFile::remove(part);
        printer_->setOutputFileName(part);
    }
    painter_ = new QPainter;
    if (!painter_->begin(printer_.get())) {
        delete painter_;
        painter_ = nullptr;
        if (pdf) QFile::remove(part_file(QString::fromStdString(pdf_target_)));
        give_back_number();
        return false;
    }
    page_ = 1;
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
    QString target = QString::fromStdString(pdf_target_);
    QString part = part_file(target);
    if (ok) {
        QFile::remove(target);
        ok = QFile::rename(part, target);
    }
    if (!ok) QFile::remove(part);
    return ok;
}

void PRINTER::ABORT() {
    if (!painter_) return;
    bool pdf = printer_->outputFormat() == QPrinter::PdfFormat;
    if (!pdf) printer_->abort();
    painter_->end();
    delete painter_;
    painter_ = nullptr;
    page_ = 0;
    if (pdf) QFile::remove(part_file(QString::fromStdString(pdf_target_)));
    give_back_number();
}

void PRINTER::give_back_number() {
    if (job_number_ && pdf_jobs()[pdf_env_] == job_number_) --pdf_jobs()[pdf_env_];
    job_number_ = 0;
}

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
