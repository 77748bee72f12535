#include "platform/report/reportpages.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/gui/drawing.h"
#include "platform/gui/printer.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/text.h"

namespace kv::report {

namespace {

// Texts are measured on one device for every output, so that the preview,
// the printer and the PDF break lines and pages alike.
constexpr double kMeasureDpi = 1200;
constexpr double kMeasurePxPerMm = kMeasureDpi / 25.4;

const QImage& measuring_device() {
    static const QImage image = [] {
        QImage i(8, 8, QImage::Format_ARGB32);
        const int dpm = static_cast<int>(std::lround(kMeasureDpi / 0.0254));
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return image;
}

QFontMetricsF metrics(const Font& f) { return QFontMetricsF(qfont_of(f), &measuring_device()); }

double text_width_mm(const QFontMetricsF& fm, const QString& s) { return fm.horizontalAdvance(s) / kMeasurePxPerMm; }

constexpr double kEps = 1e-6;

} // namespace

QFont qfont_of(const Font& f) {
    // The Windows faces the GUI layer knows by kind; any other face by name.
    const std::string face = UPPER(ALLTRIM(f.name));
    int kind = 0;
    if (face == "COURIER NEW" || face == "COURIER") kind = 2;
    else if (face == "TIMES NEW ROMAN" || face == "TIMES") kind = 3;
    const FONT base(kind, 0, kind == 0 && face != "ARIAL" ? f.name : std::string());
    QFont q = base.qfont();
    q.setPointSizeF(f.size > 0 ? f.size : 10);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    return q;
}

double line_height_mm(const Font& f) { return metrics(f).height() / kMeasurePxPerMm; }

namespace {

// The longest start of a text no wider than the width (at least one
// character): widened in steps, then halved in, so a line costs a few
// measurements of about its own length however long the text is.
std::size_t fitting_prefix(const QFontMetricsF& fm, const std::string& s, double width_mm) {
    auto fits = [&](std::size_t n) { return text_width_mm(fm, to_qstring(s.substr(0, n))) <= width_mm + kEps; };
    std::size_t good = 0, bad = std::min<std::size_t>(s.size(), 16);
    while (fits(bad)) {
        good = bad;
        if (bad == s.size()) return good;
        bad = std::min(s.size(), bad * 2);
    }
    while (bad - good > 1) {
        const std::size_t mid = good + (bad - good) / 2;
        (fits(mid) ? good : bad) = mid;
    }
    return std::max<std::size_t>(good, 1);
}

} // namespace

double text_width_mm(const Font& f, const std::string& text) { return text_width_mm(metrics(f), to_qstring(text)); }

std::string cut_text(const std::string& text, const Font& f, double width_mm) {
    const QFontMetricsF fm = metrics(f);
    std::string s = text.substr(0, fitting_prefix(fm, text, width_mm));
    if (text_width_mm(fm, to_qstring(s)) > width_mm + kEps) s.clear();  // not even one character fits
    return s;
}

std::vector<std::string> wrap_text(const std::string& text, const Font& f, double width_mm) {
    const QFontMetricsF fm = metrics(f);
    std::vector<std::string> out;
    // A soft line end of a memo editor (0x8D LF) is a blank; CR LF and LF end a paragraph.
    std::string t;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\x8D' && i + 1 < text.size() && text[i + 1] == '\n') {
            t += ' ';
            ++i;
        } else if (c != '\r') {
            t += c;
        }
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = t.find('\n', start);
        const std::string para = t.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        std::string line;
        std::size_t p = 0;
        auto fits = [&](const std::string& s) { return text_width_mm(fm, to_qstring(s)) <= width_mm + kEps; };
        bool any = false;
        while (p < para.size()) {
            std::size_t e = para.find(' ', p);
            if (e == std::string::npos) e = para.size();
            std::string word = para.substr(p, e - p);
            p = e + 1;
            const std::string candidate = line.empty() ? word : line + " " + word;
            if (fits(candidate)) {
                line = candidate;
                continue;
            }
            if (!line.empty()) {
                out.push_back(line);
                any = true;
                line.clear();
            }
            // A word wider than the line is broken where it must be.
            while (!word.empty()) {
                const std::size_t n = fitting_prefix(fm, word, width_mm);
                if (n >= word.size()) break;
                out.push_back(word.substr(0, n));
                any = true;
                word.erase(0, n);
            }
            line = word;
        }
        if (!line.empty() || !any) out.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    while (out.size() > 1 && RTRIM(out.back()).empty()) out.pop_back();
    return out;
}

namespace {

// Which page number an item shows once the pages are counted.
enum class Fill { None, Page, Pages };

struct Placed {
    PageItem item;
    Fill fill = Fill::None;
};

// One band laid out from its top: items in mm, x from the paper's left.
struct BandLayout {
    std::vector<Placed> items;
    double height = 0;
};

// Every text keeps to its rectangle, which ends at the printable area's
// right edge: it wraps where the object may grow its band, and is cut at the
// right edge where it may not, or where the band's room is fixed (`band_grows`
// false: the bands that stand on every page, the page footer, the page
// header and the group headers repeated at a page's top; grown, they could
// leave a page no room for anything else).
BandLayout lay_out_band(const BandOut& b, double left, double content_width, bool band_grows) {
    BandLayout out;
    if (!b.band) return out;
    struct TextBlock {
        std::vector<std::string> lines;
        double x = 0, width = 0, height = 0, line = 0;  // height: the one line (or the memo's room) it always has
    };
    struct Stretch {
        double bottom, extra;
    };
    // First pass: each text's lines, and how far each pushes what lies below it.
    std::vector<TextBlock> blocks(b.band->objects.size());
    std::vector<Stretch> stretches;
    std::size_t t = 0;
    for (std::size_t i = 0; i < b.band->objects.size(); ++i) {
        const ReportObject& o = b.band->objects[i];
        if (o.kind == ObjectKind::Line || o.kind == ObjectKind::Box) continue;
        const std::string text = t < b.texts.size() ? b.texts[t] : std::string();
        ++t;
        TextBlock& k = blocks[i];
        k.x = std::max(0.0, o.x);
        k.width = std::min(content_width, o.width > 0 ? o.x + o.width : content_width) - k.x;
        if (k.width <= kEps) continue;
        k.line = line_height_mm(o.font);
        const bool memo = o.kind == ObjectKind::Memo;
        const bool grows = o.stretch && band_grows;
        k.height = std::max(o.height, k.line);
        if (o.wrap && (grows || memo)) k.lines = wrap_text(text, o.font, k.width);
        else k.lines = {text};
        if (!grows) {
            const auto fit = memo ? static_cast<std::size_t>(std::max(1.0, std::floor((o.height + kEps) / k.line))) : 1;
            if (k.lines.size() > fit) k.lines.resize(fit);
        }
        for (std::string& l : k.lines) l = cut_text(l, o.font, k.width);
        const double need = static_cast<double>(k.lines.size()) * k.line;
        if (need > k.height + kEps) stretches.push_back({o.y + k.height, need - k.height});
    }
    auto shift_of = [&](double y) {
        double s = 0;
        for (const Stretch& st : stretches)
            if (y >= st.bottom - kEps) s = std::max(s, st.extra);
        return s;
    };
    double bottom = b.band->height;
    for (std::size_t i = 0; i < b.band->objects.size(); ++i) {
        const ReportObject& o = b.band->objects[i];
        const double y = o.y + shift_of(o.y);
        Placed p;
        p.item.font = o.font;
        p.item.align = o.align;
        if (o.kind == ObjectKind::Line || o.kind == ObjectKind::Box) {
            p.item.kind = o.kind == ObjectKind::Line ? PageItem::Kind::Line : PageItem::Kind::Box;
            p.item.x = left + o.x;
            p.item.width = o.width;
            p.item.y = y;
            p.item.height = o.height;
            out.items.push_back(p);
            bottom = std::max(bottom, y + o.height);
            continue;
        }
        const TextBlock& k = blocks[i];
        if (k.lines.empty()) continue;
        p.item.x = left + k.x;
        p.item.width = k.width;
        if (o.kind == ObjectKind::System && (o.text == "page" || o.text == "pages"))
            p.fill = o.text == "page" ? Fill::Page : Fill::Pages;
        for (std::size_t n = 0; n < k.lines.size(); ++n) {
            Placed line = p;
            line.item.text = k.lines[n];
            line.item.y = y + static_cast<double>(n) * k.line;
            line.item.height = k.lines.size() == 1 && o.kind != ObjectKind::Memo ? k.height : k.line;
            out.items.push_back(line);
        }
        bottom = std::max(bottom, y + std::max(k.height, static_cast<double>(k.lines.size()) * k.line));
    }
    std::stable_sort(out.items.begin(), out.items.end(), [](const Placed& a, const Placed& b) { return a.item.y < b.item.y; });
    out.height = bottom;
    return out;
}

// Fills pages with bands as the walk produces them.
class Paginator {
public:
    Paginator(BandSource& r, ReportPages& out) : r_(r), out_(out), def_(r.definition()) {
        const Page& pg = def_.page;
        const auto [w, h] = paper_mm(pg);
        out_.paper_width = w;
        out_.paper_height = h;
        left_ = pg.left;
        width_ = std::max(10.0, w - pg.left - pg.right);
        top_ = pg.top;
        // The page footer's room is kept free on every page.
        BandOut probe{BandKind::PageFooter, 0, &def_.page_footer, {}};
        for (const ReportObject& o : def_.page_footer.objects)
            if (o.kind != ObjectKind::Line && o.kind != ObjectKind::Box) probe.texts.push_back("0");
        footer_height_ = def_.page_footer.present ? lay_out_band(probe, left_, width_, false).height : 0;
        bottom_ = std::max(top_ + 10, h - pg.bottom - footer_height_);
        open_headers_.resize(def_.groups.size());
        group_seen_.resize(def_.groups.size());
    }

    void receive(const BandOut& b) {
        // The title stands first on its page, the page header below it.
        if (!page_open_) start_page(b.kind != BandKind::Title);
        if (b.kind == BandKind::GroupHeader) {
            // A new group ends the repeating of the headers of its level and below.
            const std::size_t level = static_cast<std::size_t>(b.number - 1);
            for (std::size_t l = level; l < open_headers_.size(); ++l) open_headers_[l].reset();
            // A group's new page comes before every group of its level but the first.
            if (level < def_.groups.size() && def_.groups[level].new_page && group_seen_[level] && body_) {
                end_page();
                start_page();
            }
            if (level < group_seen_.size()) group_seen_[level] = true;
        }
        place(b);
        if (header_due_) put_page_header();
        if (b.kind == BandKind::GroupHeader) {
            const std::size_t level = static_cast<std::size_t>(b.number - 1);
            if (level < open_headers_.size() && b.band->repeat) open_headers_[level] = b;
        } else if (b.kind == BandKind::GroupFooter) {
            for (std::size_t l = static_cast<std::size_t>(b.number - 1); l < open_headers_.size(); ++l) open_headers_[l].reset();
        }
    }

    void finish() {
        if (!page_open_) start_page();
        end_page();
        const int total = static_cast<int>(out_.pages.size());
        for (std::size_t p = 0; p < out_.pages.size(); ++p)
            for (const auto& [index, fill] : fills_[p])
                out_.pages[p].items[index].text = std::to_string(fill == Fill::Page ? static_cast<int>(p) + 1 : total);
    }

private:
    // header: the page header and the repeated group headers now; else after the band placed next.
    void start_page(bool header = true) {
        out_.pages.emplace_back();
        fills_.emplace_back();
        page_open_ = true;
        body_ = false;
        y_ = top_;
        r_.begin_page(static_cast<int>(out_.pages.size()));
        header_due_ = !header;
        if (header) put_page_header();
    }

    void put_page_header() {
        header_due_ = false;
        BandOut head;
        if (r_.evaluate(def_.page_header, BandKind::PageHeader, 0, head)) put(lay_out_band(head, left_, width_, false));
        for (const auto& h : open_headers_)
            if (h) put(lay_out_band(*h, left_, width_, false));
    }

    void end_page() {
        BandOut foot;
        if (r_.evaluate(def_.page_footer, BandKind::PageFooter, 0, foot)) {
            const double y = y_;
            y_ = bottom_;
            put(lay_out_band(foot, left_, width_, false));
            y_ = y;
        }
        page_open_ = false;
    }

    // A band that fits, at the current position, without a page break.
    void put(const BandLayout& band) {
        for (const Placed& p : band.items) add_item(p, y_);
        y_ += band.height;
    }

    void add_item(const Placed& p, double shift) {
        PageOut& page = out_.pages.back();
        page.items.push_back(p.item);
        page.items.back().y += shift;
        if (p.fill != Fill::None) fills_.back().emplace_back(page.items.size() - 1, p.fill);
    }

    void place(const BandOut& b) {
        const BandLayout band = lay_out_band(b, left_, width_, true);
        if (y_ + band.height <= bottom_ + kEps) {
            put(band);
            body_ = true;
            return;
        }
        // A band that cannot be split, or is to be kept together, goes to the
        // next page whole when it fits there.
        const bool splits = std::any_of(b.band->objects.begin(), b.band->objects.end(),
                                        [](const ReportObject& o) { return o.kind == ObjectKind::Memo; });
        if (body_ && (!splits || b.band->keep_together)) {
            end_page();
            start_page();
            if (y_ + band.height <= bottom_ + kEps) {
                put(band);
                body_ = true;
                return;
            }
        }
        // Line by line: what does not fit carries on at the top of the next page.
        double shift = y_;
        double end = y_;
        for (const Placed& p : band.items) {
            const double top = p.item.y + shift;
            if (top + p.item.height > bottom_ + kEps && (body_ || end > y_ + kEps)) {
                end_page();
                start_page();
                shift = y_ - p.item.y;
                end = y_;
            }
            add_item(p, shift);
            end = std::max(end, p.item.y + shift + p.item.height);
        }
        y_ = std::max(end, band.height + shift);
        body_ = true;
    }

    BandSource& r_;
    ReportPages& out_;
    const Definition& def_;
    double left_ = 0, width_ = 0, top_ = 0, bottom_ = 0, footer_height_ = 0, y_ = 0;
    bool page_open_ = false, body_ = false, header_due_ = false;
    std::vector<std::optional<BandOut>> open_headers_;
    std::vector<bool> group_seen_;  // per level: a group of it was placed
    std::vector<std::vector<std::pair<std::size_t, Fill>>> fills_;
};

bool uses_page_count(const Definition& d) {
    auto in_band = [](const Band& b) {
        for (const ReportObject& o : b.objects) {
            if (o.kind == ObjectKind::System && o.text == "pages") continue;  // filled afterwards
            if (o.expr && UPPER(o.expr->text()).find("PAGECOUNT") != std::string::npos) return true;
        }
        return b.print_when && UPPER(b.print_when->text()).find("PAGECOUNT") != std::string::npos;
    };
    bool any = false;
    for (const Band* b : {&d.title, &d.page_header, &d.detail, &d.summary, &d.page_footer}) any = any || in_band(*b);
    for (const Group& g : d.groups) any = any || in_band(g.header) || in_band(g.footer);
    for (const Relation& r : d.relations) any = any || in_band(r.band);
    return any;
}

} // namespace

bool lay_out(BandSource& report, ReportPages& out, std::string* reason) {
    // Expressions that print the page count need it before it is known:
    // a first pass counts the pages, a second prints them.
    const int passes = uses_page_count(report.definition()) ? 2 : 1;
    report.set_page_count(0);
    for (int pass = 0; pass < passes; ++pass) {
        out = ReportPages{};
        Paginator pages(report, out);
        if (!report.walk([&](const BandOut& b) { pages.receive(b); }, reason)) return false;
        pages.finish();
        report.set_page_count(static_cast<int>(out.pages.size()));
    }
    report.begin_page(0);
    return true;
}

void set_up_printer(PRINTER& printer, const ReportPages& pages) {
    if (QPrinter* q = printer.qprinter()) {
        q->setFullPage(true);  // the items stand on the paper, not on the printable area
        q->setPageOrientation(pages.paper_width > pages.paper_height ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
}

bool print_pages(PRINTER& printer, const ReportPages& pages) {
    set_up_printer(printer, pages);
    if (!printer.BEGIN()) return false;
    const double px_per_mm = printer.units_to_px() * 10;
    for (std::size_t i = 0; i < pages.pages.size(); ++i) {
        if (i > 0 && !printer.NEWPAGE()) {
            printer.ABORT();
            return false;
        }
        draw_page(*printer.painter(), pages.pages[i], px_per_mm);
    }
    return printer.END();
}

void draw_page(QPainter& painter, const PageOut& page, double px_per_mm) {
    painter.save();
    QPen pen(Qt::black);
    pen.setWidthF(0.25 * px_per_mm);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const PageItem& it : page.items) {
        const QRectF r(it.x * px_per_mm, it.y * px_per_mm, it.width * px_per_mm, it.height * px_per_mm);
        switch (it.kind) {
        case PageItem::Kind::Line: painter.drawLine(r.topLeft(), r.bottomRight()); break;
        case PageItem::Kind::Box: painter.drawRect(r); break;
        case PageItem::Kind::Text: {
            if (it.text.empty()) break;
            painter.setFont(qfont_of(it.font));
            const int align = it.align == Align::Right ? Qt::AlignRight : it.align == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft;
            // Clipped at the sides (another device may measure a hair wider), never below the line.
            const QRectF line(r.x(), r.y(), r.width(), std::max(r.height(), painter.fontMetrics().height() * 1.0));
            painter.drawText(line, align | Qt::AlignTop | Qt::TextSingleLine, to_qstring(it.text));
            break;
        }
        }
    }
    painter.restore();
}

} // namespace kv::report
