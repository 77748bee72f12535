// The grid's appearance settings: style flags, colour specifications,
// heading colours, fonts and the one-member accesses and assigns.
#include <QPainter>

#include "grid/basetbrowse.h"
#include "platform/gui/resources.h"
#include "platform/runtime/dispatch.h"

namespace kv {

// A value that is not logic leaves the flag alone, so a nil argument turns the call into a plain
// read. The result is the state after the call, while SETSTYLE returns the state before it.
bool BASETBROWSE::ENABLEAPPEND(const Usual& on) {
    if (on.is_logic()) ASTYLE[0] = on.logic();
    return ASTYLE[0];
}

// The two flags are set independently here, whereas SETSTYLE couples them. Only the edit flag is
// returned.
bool BASETBROWSE::ENABLEEDIT(const Usual& edit, const Usual& typing) {
    if (edit.is_logic()) ASTYLE[1] = edit.logic();
    if (typing.is_logic()) ASTYLE[4] = typing.logic();
    return ASTYLE[1];
}

// Flags are numbered from 1, so flag n lives in ASTYLE[n - 1]. Without a logic value in the second
// argument the call only reads; a flag that is no number or out of range gives false.
bool BASETBROWSE::SETSTYLE(const Usual& flag, const Usual& on) {
    if (!flag.is_number()) return false;
    const long n = static_cast<long>(flag.integer());
    // A flag outside the six would index past the list.
    if (n < 1 || n > 6) return false;
    const bool before = ASTYLE[static_cast<std::size_t>(n - 1)];
    if (!on.is_logic()) return before;
    ASTYLE[static_cast<std::size_t>(n - 1)] = on.logic();
    // Flag 5 carries flag 2 with it in both directions, and setting flag 2 clears flag 5 whichever
    // value it gets. So SETSTYLE(5, true) leaves both on, and SETSTYLE(2, true) after it leaves
    // only flag 2 on.
    if (n == 5) ASTYLE[1] = on.logic();
    else if (n == 2) ASTYLE[4] = false;
    return before;
}

bool BASETBROWSE::ENABLE3D(const Usual& on) {
    if (on.is_logic()) {
        // The look also selects the default colour pair: specifications 3 and 4 for 3D, 1 and 2
        // for flat. A pair set earlier through DEFCOLOR is replaced.
        DEFCOLOR(Usual(on.logic() ? Array{Usual(3), Usual(4)} : Array{Usual(1), Usual(2)}));
        // Both flags move together, so switching the grid's 3D look off also ends 3D cells.
        L3D = L3DCELL = on.logic();
    }
    return L3D;
}

bool BASETBROWSE::ENABLE3DCELL(const Usual& on) {
    if (on.is_logic()) {
        L3DCELL = on.logic();
        // 3D cells bring the 3D grid with them, colours included. Switching the cells off leaves
        // L3D as it is.
        if (on.logic()) ENABLE3D(Usual(true));
    }
    return L3DCELL;
}

bool BASETBROWSE::ENABLESTATUSBAR(const Usual& on) {
    const bool before = !ASTATUSLINE.empty() && ASTATUSLINE[0].logic();
    // Anything but an explicit false switches the bar on, nil included, so this call cannot be
    // used just to read the state. While ASTATUSLINE is empty nothing is stored and the result is
    // false.
    if (!ASTATUSLINE.empty()) ASTATUSLINE[0] = Usual(!(on.is_logic() && !on.logic()));
    return before;
}

BASETBROWSE& BASETBROWSE::SETCOLTYPE(const Usual& types) {
    if (types.is_array()) ACOLTYPE = *types.array();
    return *this;
}

// ACOLORSPEC and ACOLORSPECRGB run in parallel and must grow together, because DEFCOLOR takes its
// pen colour from the second list by specification number. An argument of another type leaves a
// null object and the colour value 0.
void BASETBROWSE::ADDCOLORSPEC(const Usual& text, const Usual& back) {
    auto c = text.as<COLOR>();
    auto b = back.as<BRUSH>();
    ACOLORSPEC.push_back({c, b});
    ACOLORSPECRGB.emplace_back(c ? color_value(c->qcolor()) : 0, b ? color_value(b->color()) : 0);
}

void BASETBROWSE::SETCOLORSPEC(const Usual& n_value, const Usual& text, const Usual& back) {
    if (!n_value.is_number()) return;
    const long n = static_cast<long>(n_value.integer());
    // The four system specifications stay.
    if (n <= 4) return;
    // Growing may open a gap: with five specifications present, n = 7 adds 6 and 7, and number 6
    // stays with null objects and zero colour values until it is set.
    if (n > COUNTCOLORSPEC()) {
        ACOLORSPEC.resize(static_cast<std::size_t>(n));
        ACOLORSPECRGB.resize(static_cast<std::size_t>(n), {0, 0});
    }
    auto& spec = ACOLORSPEC[static_cast<std::size_t>(n - 1)];
    auto& rgb = ACOLORSPECRGB[static_cast<std::size_t>(n - 1)];
    // Each half is replaced only when an object of the right type is given, so the text colour can
    // change while the background stays, and the reverse.
    if (auto c = text.as<COLOR>()) {
        spec.text = c;
        rgb.first = color_value(c->qcolor());
    }
    if (auto b = back.as<BRUSH>()) {
        spec.back = b;
        rgb.second = color_value(b->color());
    }
}

namespace {
// A missing half becomes nil, so callers do not receive an object value that wraps a null pointer.
Usual pair_value(const BASETBROWSE::ColorSpec& s) {
    return Usual(Array{s.text ? Usual(ObjectPtr(s.text)) : Usual(), s.back ? Usual(ObjectPtr(s.back)) : Usual()});
}
} // namespace

// A number in range gives one pair of text colour and brush. Any other argument, nil and
// out-of-range numbers included, gives the list of all pairs.
Usual BASETBROWSE::GETCOLORSPEC(const Usual& n_value) const {
    const long n = n_value.is_number() ? static_cast<long>(n_value.integer()) : 0;
    if (n >= 1 && n <= COUNTCOLORSPEC()) return pair_value(ACOLORSPEC[static_cast<std::size_t>(n - 1)]);
    Array all;
    for (const auto& s : ACOLORSPEC) all.push_back(pair_value(s));
    return Usual(std::move(all));
}

// Unlike GETCOLORSPEC, a number out of range gives an empty array here. Item 1 is the text colour,
// item 2 the brush, and any other item gives the pair.
Usual BASETBROWSE::GETCOLORSPECITEM(const Usual& n_value, const Usual& item) const {
    const long n = n_value.is_number() ? static_cast<long>(n_value.integer()) : 0;
    if (n < 1 || n > COUNTCOLORSPEC()) return Usual(Array{});
    const auto& s = ACOLORSPEC[static_cast<std::size_t>(n - 1)];
    const long i = item.is_number() ? static_cast<long>(item.integer()) : 0;
    if (i == 1) return s.text ? Usual(ObjectPtr(s.text)) : Usual();
    if (i == 2) return s.back ? Usual(ObjectPtr(s.back)) : Usual();
    return pair_value(s);
}

BASETBROWSE& BASETBROWSE::DEFAULTHEADCOLOR(const Usual& movable, const Usual& frozen) {
    // Replaces colours place by place: a short array or an element that is not a COLOR leaves the
    // colour already held there, and elements after the third are ignored.
    auto take = [](const Usual& from, std::array<std::shared_ptr<COLOR>, 3>& into) {
        if (!from.is_array()) return;
        const Array& a = *from.array();
        for (std::size_t i = 0; i < 3 && i < a.size(); ++i)
            if (auto c = a[i].as<COLOR>()) into[i] = c;
    };
    take(movable, AORDERHEADCOLOR);
    take(frozen, AFROZENHEADCOLOR);
    return *this;
}

// Types 1 to 4 have stored widths; everything else falls back to the grid's own font width.
long BASETBROWSE::GETFONTWIDTH(const Usual& type) const {
    const long t = type.is_number() ? static_cast<long>(type.integer()) : 0;
    if (t >= 1 && t <= 4) return AFONTWIDTH[static_cast<std::size_t>(t - 1)];
    return FONTWIDTH();
}

BASETBROWSE& BASETBROWSE::DRAWBITMAP(POINT at, DIMENSION size, const ObjectPtr& bitmap) {
    // A column that draws its own cells does so while the paint reads its
    // rows; the draw step paints over everything afterwards, so the picture
    // is kept in the row buffer and drawn with the row.
    if (TbColumnPtr c = GETCOLUMN(CURRENTCOLPRINT);
        c && !c->LSYSWRITE && ROWPOS >= 1 && ROWPOS <= ROWCOUNT && ROWPOS <= static_cast<long>(AROWPOINT.size())) {
        // The buffer gets one slot per grid row, so the index ROWPOS - 1 is valid after this.
        if (static_cast<long>(c->AVALUE.size()) < ROWCOUNT) c->AVALUE.resize(static_cast<std::size_t>(ROWCOUNT));
        // The position is kept relative to the column's X and the row's y. draw_cell_picture adds
        // the values current at its own time, so the picture follows when either has moved. It
        // also expects exactly these five elements in this order.
        const long base = AROWPOINT[static_cast<std::size_t>(ROWPOS - 1)].y;
        c->AVALUE[static_cast<std::size_t>(ROWPOS - 1)] =
            Usual(Array{Usual(bitmap), Usual(at.x - c->X), Usual(at.y - base), Usual(size.width), Usual(size.height)});
        return *this;
    }
    QPainter* p = painter();
    auto bmp = std::dynamic_pointer_cast<BITMAP>(bitmap);
    if (!p || !bmp || !bmp->valid()) return *this;
    const long h = CANVASAREA().height();
    // Grid points count upwards from the canvas's lower edge, device rows downwards from the top.
    // With h = 300, at.y = 100 and a height of 20, the target starts at row 181 and is 18 rows
    // high, covering rows 181 to 198.
    const QRect target(static_cast<int>(at.x), static_cast<int>(h - at.y - size.height + 1), static_cast<int>(size.width),
                       static_cast<int>(size.height - 2));
    p->drawPixmap(target, bmp->pixmap());
    return *this;
}

// Draws what DRAWBITMAP kept for a row, which counts from 1. Rows without a slot in AVALUE or
// without a point in AROWPOINT are skipped.
void BASETBROWSE::draw_cell_picture(QPainter& p, const TBCOLUMN& c, long row) const {
    if (row < 1 || row > static_cast<long>(c.AVALUE.size()) || row > static_cast<long>(AROWPOINT.size())) return;
    const Usual& kept = c.AVALUE[static_cast<std::size_t>(row - 1)];
    // A slot may hold some other value than a kept picture; only a five-element array starting
    // with a valid BITMAP is drawn.
    if (!kept.is_array() || kept.array()->size() != 5) return;
    const Array& v = *kept.array();
    auto bmp = v[0].as<BITMAP>();
    if (!bmp || !bmp->valid()) return;
    const long h = ACANVASAREA ? ACANVASAREA->height() : canvas_height();
    const long x = c.X + static_cast<long>(v[1].integer());
    const long y = AROWPOINT[static_cast<std::size_t>(row - 1)].y + static_cast<long>(v[2].integer());
    const QRect cell(static_cast<int>(x), static_cast<int>(h - y - v[4].integer() + 1), static_cast<int>(v[3].integer()),
                     static_cast<int>(v[4].integer() - 2));
    // At its own size in the middle of the cell, cut to the cell.
    const QPixmap& pm = bmp->pixmap();
    QRect target(QPoint(0, 0), pm.size());
    target.moveCenter(cell.center());
    // The clip is narrowed within the one already set on the painter, and save and restore keep it
    // from cutting what is drawn after this cell.
    p.save();
    p.setClipRect(cell, Qt::IntersectClip);
    p.drawPixmap(target, pm);
    p.restore();
}

// The switch is stored as a number, 2 for on and 0 for off; a value that is not logic changes
// nothing.
void BASETBROWSE::AUTOREFRESH(const Usual& v) {
    if (v.is_logic()) AUTOREFRESH_ = v.logic() ? 2 : 0;
}

// Stores the default pair and makes the line pen from the first entry's text colour. The array is
// stored even when its numbers do not fit, and the earlier pen then stays in use.
void BASETBROWSE::DEFCOLOR(const Usual& v) {
    if (!v.is_array()) return;
    ADEFCOLOR = *v.array();
    // The lower bound matters as much as the upper one, since the entry less 1 becomes an index
    // below.
    auto in_range = [this](std::size_t i) {
        return i < ADEFCOLOR.size() && ADEFCOLOR[i].is_number() && ADEFCOLOR[i].num() >= 1 &&
               ADEFCOLOR[i].num() <= COUNTCOLORSPEC();
    };
    if (in_range(0) && in_range(1)) {
        if (HDEFCOLORPEN) HDEFCOLORPEN->DESTROY();
        // Red sits in the lowest byte, then green, then blue: 0xFF8040 gives red 64, green 128 and
        // blue 255.
        const unsigned long rgb = ACOLORSPECRGB[static_cast<std::size_t>(ADEFCOLOR[0].integer() - 1)].first;
        HDEFCOLORPEN = std::make_shared<kv::PEN>(COLOR(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                                                       static_cast<int>((rgb >> 16) & 0xFF)),
                                                 LINESOLID, 1);
    }
}

// Only 2 and 3 are accepted; any other value leaves the present separator.
void BASETBROWSE::COLSEP_(const Usual& v) {
    if (v.is_number() && (v.num() == 2 || v.num() == 3)) COLSEP = static_cast<long>(v.integer());
}

void BASETBROWSE::FOOTSEP_(const Usual& v) {
    if (v.is_number() && (v.num() == 2 || v.num() == 3)) FOOTSEP = static_cast<long>(v.integer());
}

// Sets how many leading columns stay frozen, keeping FREEZE, the columns' LFREEZED__ marks and
// LEFTVISIBLE in step. A negative count becomes 0.
void BASETBROWSE::FREEZE_(const Usual& n_value) {
    if (!n_value.is_number()) return;
    long n = static_cast<long>(n_value.integer());
    if (n < 0) n = 0;
    if (!ACOLUMNS.empty()) {
        // The old marks are cleared while FREEZE still holds the old count; otherwise columns
        // beyond a smaller new count would keep theirs.
        for (long i = 1; i <= FREEZE && i <= static_cast<long>(ACOLUMNS.size()); ++i)
            if (auto& c = ACOLUMNS[static_cast<std::size_t>(i - 1)]) c->LFREEZED__ = false;
        // With five columns a request for 9 becomes 5, and LEFTVISIBLE ends at 6, one past the
        // last column.
        n = std::min(n, static_cast<long>(ACOLUMNS.size()));
        FREEZE = n;
        for (long i = 1; i <= FREEZE; ++i)
            if (auto& c = ACOLUMNS[static_cast<std::size_t>(i - 1)]) c->LFREEZED__ = true;
    } else {
        // With no columns yet there is nothing to limit or mark, so the count is kept as asked.
        FREEZE = n;
    }
    LEFTVISIBLE = FREEZE + 1;
}

// The height is also written to NROWHEIGHTSET; zero, negative and non-numeric values are ignored.
void BASETBROWSE::ROWHEIGHT_(const Usual& v) {
    if (v.is_number() && v.num() > 0) ROWHEIGHT = NROWHEIGHTSET = static_cast<long>(v.integer());
}

// The hyperlabel's name wins over the stored symbol, so a symbol assigned through the other
// overload is not returned while a label is attached.
Symbol BASETBROWSE::NAMESYM() const {
    if (HyperLabelPtr hl = HYPERLABEL()) return hl->NAMESYM();
    return NAMESYM_;
}

void BASETBROWSE::NAMESYM(const Usual& v) {
    if (v.is_symbol()) NAMESYM_ = v.symbol();
    else if (v.is_string()) NAMESYM_ = Symbol(v.str());
}

std::string BASETBROWSE::NAME() const {
    if (HyperLabelPtr hl = HYPERLABEL()) return hl->NAME();
    return NAMESYM_.null() ? std::string() : NAMESYM_.name();
}

void BASETBROWSE::HYPERLABEL(HyperLabelPtr hl) {
    // The name is copied before the label is moved on to the base class, because hl is empty
    // afterwards. A null label leaves the stored name alone.
    if (hl) NAMESYM_ = hl->NAMESYM();
    CUSTOMCONTROL::HYPERLABEL(std::move(hl));
}

// A null font is ignored, so HGRIDFONT and the base class's font change together or not at all.
void BASETBROWSE::FONT(std::shared_ptr<kv::FONT> font) {
    if (!font) return;
    HGRIDFONT = font;
    CUSTOMCONTROL::FONT(font);
}

} // namespace kv
