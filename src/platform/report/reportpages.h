#pragma once
// The pages of a report: the walk's bands placed on pages once, in mm, so
// that the preview, the printer and the PDF show the same pages. Texts are
// broken into lines here, with one measuring device, and every line is its
// own item that keeps to its object's rectangle: a long memo or field
// stretches its band and carries on onto the next page, and the bands after
// it move down; where a band cannot grow, a text is cut at its right edge.
#include <QFont>
#include <string>
#include <vector>

#include "platform/report/bandsource.h"
#include "platform/report/reportfile.h"

class QPainter;

namespace kv {

class PRINTER;

namespace report {

struct PageItem {
    enum class Kind { Text, Line, Box } kind = Kind::Text;
    double x = 0, y = 0, width = 0, height = 0;  // mm from the paper's top left
    std::string text;
    Font font;
    Align align = Align::Left;
};

struct PageOut {
    std::vector<PageItem> items;
};

struct ReportPages {
    double paper_width = 210, paper_height = 297;  // mm
    std::vector<PageOut> pages;
};

// Walks the report and lays its bands out on pages; false with a German
// reason when the walk fails. A report that prints the page count is walked twice.
bool lay_out(BandSource& report, ReportPages& out, std::string* reason = nullptr);

// Sets the printer up for the pages: the report's orientation, items placed
// on the paper (before the print dialog, which then offers that orientation).
void set_up_printer(PRINTER& printer, const ReportPages& pages);

// Prints the pages through the printer's page session (paper coordinates,
// the report's orientation); false when the job could not be done.
bool print_pages(PRINTER& printer, const ReportPages& pages);

// Draws one page on a painter whose device has px_per_mm pixels per mm.
void draw_page(QPainter& painter, const PageOut& page, double px_per_mm);

// The screen and printer font for a report font (Windows face names as the GUI layer maps them).
QFont qfont_of(const Font& f);
// Height of one text line in the font, in mm.
double line_height_mm(const Font& f);
// Breaks a text into lines no wider than the width (mm) at blanks; a word
// longer than the width is broken where it must be. Line ends in the text are kept.
std::vector<std::string> wrap_text(const std::string& text, const Font& f, double width_mm);
// Width of a text in the font, in mm, as the layout measures it.
double text_width_mm(const Font& f, const std::string& text);
// The longest start of a text no wider than the width (mm).
std::string cut_text(const std::string& text, const Font& f, double width_mm);

} // namespace report
} // namespace kv
