#pragma once
// The report printer: a printer with the four fonts of the list reports, a
// data array and a page callback that prints one page from a position record.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/drawing.h"
#include "platform/gui/printer.h"
#include "platform/runtime/usual.h"

namespace kv {

// {current y (printable height - 150), lowest usable y, line height of the
// page font ("TESTTEXT"), page width}, in the printer's units; y grows upwards.
using PagePosition = std::array<long, 4>;

class RPTCLASS : public PRINTER {
public:
    // The callback draws one page and may change the metrics while it does.
    using PageFn = std::function<bool(RPTCLASS& printer, const Array& data, int page, PagePosition& pos)>;

    RPTCLASS(const std::string& job_name, ObjectPtr device, Array data, PageFn page_fn);
    const char* class_name() const override { return "RPTCLASS"; }

    const FontPtr& TITELFONT() const { return titelfont_; }
    const FontPtr& DATUMFONT() const { return datumfont_; }
    const FontPtr& COLFONT() const { return colfont_; }
    const FontPtr& LISTFONT() const { return listfont_; }
    int page_number() const { return page_; }
    // Not 0: pages start in DATUMFONT instead of LISTFONT.
    long BASICSTYLE(long style) { return basic_style_ = style; }
    long basic_style() const { return basic_style_; }

    // One page: the page font, the metrics, the callback; true asks for another page.
    bool PRINTEREXPOSE(int page) override;
    // Prints through the printer; reports may watch what goes to the page.
    virtual void TEXTPRINT(const std::string& text, POINT p) { PRINTER::TEXTPRINT(text, p); }
    // The position record for the current page and font.
    PagePosition page_position() const;
    // Destroys the four fonts, then the printer.
    void DESTROY() override;

private:
    Array data_;
    PageFn page_fn_;
    int page_ = 1;
    long basic_style_ = 0;
    FontPtr titelfont_, datumfont_, colfont_, listfont_;
};
using RptClassPtr = std::shared_ptr<RPTCLASS>;

// Tells the report engine its run-time language library (an empty name
// changes nothing); the export language library becomes none.
bool SETRPLANGDLL(const std::string& name);
// What the report engine was told.
const std::string& report_language_library();
const std::string& report_export_language_library();

} // namespace kv
