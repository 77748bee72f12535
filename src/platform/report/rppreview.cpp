/*
 * Shows the laid-out pages of a report one at a time as a picture in a modal dialog and sends them
 * all to a printer or a PDF file. Every change of page or zoom ends in show_page, which draws the
 * page anew at the current scale, so page_ and zoom_ are the whole view state. Both output buttons
 * set up a PRINTER and share send, which hands over the same pages the screen draws from.
 */
#include "platform/report/rppreview.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>

#include "platform/gui/event.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/printer.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/hyperlabel.h"
#include "platform/runtime/paths.h"

namespace kv {

namespace {

const bool registered = [] {
    define_class("RPPREVIEW", "DIALOGWINDOW")
        .method<RPPREVIEW>("PSHPRINT", [](RPPREVIEW& d, const Array&) { d.PSHPRINT(); })
        .method<RPPREVIEW>("PSHFILE", [](RPPREVIEW& d, const Array&) { d.PSHFILE(); })
        .method<RPPREVIEW>("PSHCLOSE", [](RPPREVIEW& d, const Array&) { d.PSHCLOSE(); })
        .method<RPPREVIEW>("PSHPREV", [](RPPREVIEW& d, const Array&) { d.PSHPREV(); })
        .method<RPPREVIEW>("PSHNEXT", [](RPPREVIEW& d, const Array&) { d.PSHNEXT(); })
        .method<RPPREVIEW>("PSHZOOMIN", [](RPPREVIEW& d, const Array&) { d.PSHZOOMIN(); })
        .method<RPPREVIEW>("PSHZOOMOUT", [](RPPREVIEW& d, const Array&) { d.PSHZOOMOUT(); });
    return true;
}();

// Screen pixels per mm at zoom 1.
constexpr double kScreenPxPerMm = 96 / 25.4;

} // namespace

// The pages are kept by reference, not copied, so the caller's ReportPages must outlive the
// dialog.
RPPREVIEW::RPPREVIEW(ObjectPtr owner, const report::ReportPages& pages, const std::string& job_name,
                     const std::string& print_file, const std::string& caption, const std::string& wait_text)
    : DIALOGWINDOW(owner, "RPPREVIEW", true), pages_(pages), job_(job_name), print_file_(print_file), wait_(wait_text) {
    set_template_size(420, 300);
    auto button = [this](unsigned id, int x, const char* name, const std::string& text, const std::string& tip) {
        auto [o, s] = template_rect(x, 282, 44, 13);
        return std::make_shared<PUSHBUTTON>(this, id, o, s, text, make_hyperlabel(name, text, tip));
    };
    prev_ = button(110, 4, "PSHPREV", "<", "Vorige Seite");
    next_ = button(111, 50, "PSHNEXT", ">", "Nächste Seite"_cp);
    zoom_out_ = button(112, 96, "PSHZOOMOUT", "-", "Verkleinern");
    zoom_in_ = button(113, 142, "PSHZOOMIN", "+", "Vergrößern"_cp);
    print_ = button(114, 234, "PSHPRINT", "&Drucken", "Drucken");
    file_ = button(115, 280, "PSHFILE", "&In Datei", "In eine Datei drucken");
    close_ = button(IDCANCEL, 372, "PSHCLOSE", "&Schließen"_cp, "Vorschau schließen"_cp);
    auto [po, ps] = template_rect(188, 284, 44, 10);
    page_text_ = std::make_shared<FIXEDTEXT>(this, 116, po, ps, "", SS_LEFT, make_hyperlabel("TXTPAGE"));
    page_text_->HANDLE()->setAccessibleName(QStringLiteral("Seite"));
    auto [wo, ws] = template_rect(4, 268, 412, 10);
    wait_text_ = std::make_shared<FIXEDTEXT>(this, 117, wo, ws, "", SS_LEFT, make_hyperlabel("TXTWAIT"));
    wait_text_->HANDLE()->setAccessibleName(QStringLiteral("Druckstatus"));
    auto [vo, vs] = template_rect(4, 4, 412, 262);
    view_ = std::make_shared<FIXEDTEXT>(this, 118, vo, vs, "", SS_LEFT, make_hyperlabel("TXTVIEW", "Seitenansicht"));
    // The page picture scrolls inside the view's place.
    if (QWidget* label = view_->HANDLE(); label && HANDLE()) {
        scroll_ = new QScrollArea(HANDLE());
        // The label's place is read before setWidget, which makes the label a child of the scroll
        // area and so changes what its geometry is relative to.
        scroll_->setGeometry(label->geometry());
        scroll_->setAccessibleName(QStringLiteral("Seitenansicht"));
        scroll_->setAlignment(Qt::AlignHCenter);
        scroll_->setWidget(label);
        scroll_->show();
    }
    CAPTION(caption);
    finish_construction();
    // Comes last because show_page touches the page text, both arrow buttons and the view, which
    // must exist by then.
    show_page(1);
}

void RPPREVIEW::show_page(int page) {
    const int count = static_cast<int>(pages_.pages.size());
    // Out-of-range pages are clamped, so the arrow handlers need no test of their own: with 3
    // pages, 0 becomes 1 and 4 becomes 3. Without pages the dialog stays on page 1, reads "Seite 1
    // von 0", disables both arrows and shows a white sheet.
    page_ = std::max(1, std::min(page, std::max(count, 1)));
    page_text_->CAPTION("Seite " + std::to_string(page_) + " von " + std::to_string(count));
    prev_->HANDLE()->setEnabled(page_ > 1);
    next_->HANDLE()->setEnabled(page_ < count);
    const double k = kScreenPxPerMm * zoom_;
    // Paper size is in mm: a 210 x 297 sheet at zoom 1 gives k = 3.78 and an image of 793 x 1122
    // pixels.
    QImage image(static_cast<int>(pages_.paper_width * k), static_cast<int>(pages_.paper_height * k), QImage::Format_RGB32);
    const int dpm = static_cast<int>(k * 1000);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    if (count > 0) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        report::draw_page(p, pages_.pages[static_cast<std::size_t>(page_ - 1)], k);
    }
    if (auto* label = qobject_cast<QLabel*>(view_->HANDLE())) {
        label->setPixmap(QPixmap::fromImage(image));
        label->resize(image.size());
    }
}

void RPPREVIEW::set_zoom(double zoom) {
    // Keeps the factor from 0.25 to 4, which also bounds the image size: six steps up from 1 reach
    // 3.81, the seventh would be 4.77 and stops at 4.
    zoom_ = std::max(0.25, std::min(zoom, 4.0));
    show_page(page_);
}

bool RPPREVIEW::send(PRINTER& printer) {
    wait_text_->CAPTION(wait_);
    // Lets the wait text be painted before print_pages takes over this thread.
    QApplication::processEvents();
    const bool ok = report::print_pages(printer, pages_);
    wait_text_->CAPTION("");
    return ok;
}

void RPPREVIEW::PSHPRINT() {
    PRINTER printer(job_);
    report::set_up_printer(printer, pages_);
    if (!printer.choose(this)) return;
    if (send(printer)) return;
    // A failed job that went to a PDF file gets the message for that file; an empty name gives the
    // general text.
    const std::string pdf = printer.pdf_file();
    message_box(this, "Drucken",
                pdf.empty() ? std::string("Der Report konnte nicht gedruckt werden.") : pdf_file_failure(pdf),
                MB_OK | MB_ICONEXCLAMATION);
}

std::string RPPREVIEW::print_file_path() const {
    // The pages are a PDF file: the print-file name with that extension, in the default folder.
    return GETDEFAULT() + path_stem(print_file_) + ".pdf";
}

void RPPREVIEW::PSHFILE() {
    std::string file = file_dialog(this, "In Datei drucken", print_file_path(), {{"*.PDF", "PDF-Dateien"}}, 1, true,
                                   nullptr, true);
    if (file.empty()) return;
    // A name typed without extension gets one, so "liste" is saved as "liste.pdf"; another
    // extension is left as typed.
    if (path_ext(file).empty()) file += ".pdf";
    PRINTER printer(job_);
    printer.set_pdf_file(resolve_path(file).string());
    if (!send(printer))
        message_box(this, "Drucken", pdf_file_failure(resolve_path(file).string()), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace kv
