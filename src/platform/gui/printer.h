#pragma once
// The printer device over QPrinter. Coordinates are in 0.1 mm with the
// origin at the bottom left of the printable area and y upwards; a text is
// printed with its top left corner at the point given. START runs the pages:
// PRINTEREXPOSE (or the page callback) prints one page and answers whether
// another follows.
// Without a printer, or when KORVAN_PRINTPDF=<file> is set, the pages go to a
// PDF file (that file, else "<job name>.pdf" in the default folder).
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
    QFont device_font() const;

    std::string job_name_;
    std::unique_ptr<QPrinter> printer_;
    QPainter* painter_ = nullptr;
    std::shared_ptr<kv::FONT> font_;
    PageCallback page_callback_;
};
using PrinterPtr = std::shared_ptr<PRINTER>;

} // namespace kv
