/*
 * Prints list reports page by page: each page expose selects the base font, measures the page and
 * passes the position record to the page callback, whose answer decides whether another page
 * follows. The fonts live as long as the printer object and are destroyed before the printer
 * beneath them. The two library names are process-wide and belong to no printer.
 */
#include "platform/report/rptclass.h"

#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
const bool registered = [] {
    define_class("RPTCLASS", "PRINTER")
        .assign<RPTCLASS>("BASICSTYLE", [](RPTCLASS& r, const Array& a) {
            return Usual(static_cast<double>(r.BASICSTYLE(a.empty() ? 0 : static_cast<long>(a[0].integer()))));
        });
    return true;
}();

std::string g_language_library;
std::string g_export_language_library;
} // namespace

RPTCLASS::RPTCLASS(const std::string& job_name, ObjectPtr device, Array data, PageFn page_fn)
    : PRINTER(job_name, std::move(device)), data_(std::move(data)), page_fn_(std::move(page_fn)) {
    titelfont_ = std::make_shared<kv::FONT>(2);
    titelfont_->BOLD(true);
    titelfont_->UNDERLINE(true);
    datumfont_ = std::make_shared<kv::FONT>(1);
    colfont_ = std::make_shared<kv::FONT>(0);
    colfont_->UNDERLINE(true);
    listfont_ = std::make_shared<kv::FONT>(0);
}

PagePosition RPTCLASS::page_position() const {
    const BOUNDINGBOX area = CANVASAREA();
    const long h = SIZETEXT("TESTTEXT").height;
    // y grows upwards, so a printable height of 3000 starts the text at 2850.
    return {area.height() - 150, area.bottom(), h, area.width()};
}

bool RPTCLASS::PRINTEREXPOSE(int page) {
    PRINTER::PRINTEREXPOSE(page);
    // Selected before page_position, which measures the line height in the current font.
    PRINTER::FONT(basic_style_ != 0 ? datumfont_ : listfont_);
    PagePosition pos = page_position();
    // The callback gets page_, a count of exposes from 1, not the page argument; without a
    // callback the job ends after this page.
    const bool more = page_fn_ ? page_fn_(*this, data_, page_, pos) : false;
    ++page_;
    return more;
}

void RPTCLASS::DESTROY() {
    for (const auto& f : {titelfont_, datumfont_, colfont_, listfont_})
        if (f) f->DESTROY();
    PRINTER::DESTROY();
}

bool SETRPLANGDLL(const std::string& name) {
    if (name.empty()) return false;
    // Only the name is kept: the report engine here needs no language library.
    g_language_library = name;
    g_export_language_library.clear();
    return true;
}

const std::string& report_language_library() { return g_language_library; }
const std::string& report_export_language_library() { return g_export_language_library; }

} // namespace kv
