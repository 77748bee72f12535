/*
 * Draws a strip of tabs on the owner's surface, in the area of a hidden placeholder, and shows the
 * control of the active page while hiding the others. Registration fills the page table; REFRESH
 * then computes the tab corners, switches the page controls, evaluates the change callback and
 * draws frame and tabs anew. SKIP, PUSHTABPAGE and TABPAGEENABLE refresh by themselves, whereas
 * the two active-page assigns and the settings only store a value that shows at the next REFRESH.
 * The pens, the font and the drawing position are shared by all drawing steps, so the order of
 * those steps matters.
 */
#include "controls/apptabcontrol.h"

#include <QWidget>

#include "forms/appdatawindow.h"
#include "forms/appform.h"
#include "platform/gui/datawindow.h"
#include "platform/gui/drawlist.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

const COLOR kLightGrey(192, 192, 192);

} // namespace

APPTABCONTROL::APPTABCONTROL(ObjectPtr owner, unsigned placeholder) : WINDOW(owner) {
    auto owner_window = std::dynamic_pointer_cast<WINDOW>(owner);
    std::shared_ptr<WINDOW> surface = owner_window;
    // A data window draws on its form surface where it has one; any other owner window is itself
    // the surface.
    if (auto* dw = dynamic_cast<DATAWINDOW*>(owner.get()))
        if (auto s = dw->GETFORMSURFACE__()) surface = s;
    OSURFACE = surface;
    make_pens(false);
    if (surface) {
        // The placeholder the form's template made, or an empty one in its stead.
        if (CONTROL* c = surface->control_by_id(placeholder))
            OPLACEHOLDER = std::dynamic_pointer_cast<CONTROL>(c->weak_from_this().lock());
        if (!OPLACEHOLDER) OPLACEHOLDER = std::make_shared<FIXEDTEXT>(surface.get(), placeholder, POINT{}, DIMENSION{});
    }
    if (OPLACEHOLDER) {
        const POINT o = OPLACEHOLDER->ORIGIN();
        NLEFTX = o.x;
        NRIGHTX = o.x + OPLACEHOLDER->SIZE().width;
        OPLACEHOLDER->HIDE();
        // The control's window lies on the placeholder, so that a point taken
        // in it is the placeholder's.
        if (QWidget* ph = OPLACEHOLDER->HANDLE()) {
            auto* w = new QWidget(ph);
            w->setGeometry(0, 0, ph->width(), ph->height());
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
            w->hide();
            set_widget(w);
        }
    }
    font_ = std::make_shared<kv::FONT>(0, 8, "ARIAL");
    OBACKBRUSH = std::make_shared<BRUSH>(kLightGrey);
    ATABCOLORS = {std::make_shared<COLOR>(COLORBLACK), std::make_shared<COLOR>(COLORWHITE),
                  std::make_shared<COLOR>(128, 128, 128)};
    if (owner_window) HELPDISPLAY(owner_window->HELPDISPLAY());
}

APPTABCONTROL::~APPTABCONTROL() {
    // The surface is held weakly and may be gone before the control. If it is still there, the
    // entries drawn under this control's key are taken off its list.
    if (auto s = OSURFACE.lock())
        if (DrawList* dl = DrawList::of(*s)) dl->CLEAR(this);
}

void APPTABCONTROL::make_pens(bool hidden) {
    // This pen is what move_to draws with, so it is needed in the hidden state as well.
    pen_invisible_ = std::make_shared<PEN>(COLOR(COLORWHITE), LINENULL, 1);
    pen_lightgrey_ = std::make_shared<PEN>(kLightGrey);
    pen_widelightgrey_ = std::make_shared<PEN>(kLightGrey, LINESOLID, 2);
    if (hidden) {
        // Every line in the background colour.
        pen_black_ = pen_darkgrey_ = pen_white_ = pen_lightgrey_;
        return;
    }
    pen_black_ = std::make_shared<PEN>(COLOR(0, 0, 0));
    pen_darkgrey_ = std::make_shared<PEN>(COLOR(128, 128, 128));
    pen_white_ = std::make_shared<PEN>(COLOR(255, 255, 255));
}

// ---- pages

long APPTABCONTROL::page_of(const Usual& symbol) const {
    // Page numbers count from 1, so 0 is free to mean an unknown or empty symbol. If two pages
    // share a symbol, the first one registered is found.
    const Symbol s = form::symbol_of(symbol);
    if (s.null() || s.name().empty()) return 0;
    for (std::size_t i = 0; i < APAGES.size(); ++i)
        if (APAGES[i].symbol == s) return static_cast<long>(i) + 1;
    return 0;
}

APPTABCONTROL& APPTABCONTROL::REGISTERTABPAGE(const Usual& symbol, const Usual& caption, const Usual& control,
                                              const Usual& enabled) {
    Page page;
    page.enabled = enabled.is_logic() ? enabled.logic() : true;
    // The count rises before the name is made, so a third page without a symbol becomes TAB3.
    ++NTABPAGES;
    page.symbol = form::symbol_of(symbol);
    if (page.symbol.null() || page.symbol.name().empty()) page.symbol = Symbol("TAB" + std::to_string(NTABPAGES));
    page.caption = caption.str();
    page.control = control.is_object() ? control.object() : nullptr;
    APAGES.push_back(std::move(page));
    // Each registration divides the whole width anew and so replaces a width set by TABPAGEWIDTH,
    // which has to come after the last page. The division drops the remainder: 300 for 7 pages
    // gives 42 and leaves 6 over at the right.
    tab_width_ = (NRIGHTX - NLEFTX) / NTABPAGES;
    return *this;
}

void APPTABCONTROL::show_control(const ObjectPtr& c, bool show) {
    if (!c) return;
    // A window is called directly; another object gets the message by name, and only if it has
    // such a method.
    if (auto* w = dynamic_cast<WINDOW*>(c.get())) {
        if (show) w->SHOW();
        else w->HIDE();
    } else if (has_method(*c, show ? "SHOW" : "HIDE")) {
        send(*c, show ? "SHOW" : "HIDE");
    }
}

void APPTABCONTROL::REFRESH() {
    if (NTABPAGES == 0) return;
    // Holds the control for the whole refresh, since the callback runs foreign code that may let
    // go of it, and serves as the callback's first argument.
    auto keep = weak_from_this().lock();
    CALCTABPAGES();
    drawn_.clear();
    if (auto s = OSURFACE.lock())
        if (DrawList* dl = DrawList::of(*s)) dl->BEGIN(this);
    if (!LTABSHIDDEN) {
        // These stay null unless the active page's symbol differs from the one remembered at the
        // last refresh. Going from page A to page B gives now = B and before = A; a mere redraw
        // gives NIL for both.
        Symbol now, before;
        for (long i = 1; i <= NTABPAGES; ++i) {
            const Page& p = APAGES[static_cast<std::size_t>(i - 1)];
            if (i == active_) {
                if (!(p.symbol == SYMACTIVETABPAGE_)) now = p.symbol;
                show_control(p.control, true);
            } else {
                if (p.symbol == SYMACTIVETABPAGE_) before = p.symbol;
                show_control(p.control, false);
            }
        }
        // The new symbol is stored before the callback runs, so a REFRESH called from inside it
        // does not report the same change again.
        if (!now.null()) SYMACTIVETABPAGE_ = now;
        if (BTABCHANGED.is_block()) {
            const Usual n = now.null() ? Usual() : Usual(now);
            const Usual b = before.null() ? Usual() : Usual(before);
            BTABCHANGED.eval({Usual(keep), n, b});
        }
    }
    // The frame has to come before the tabs, because the active tab paints over the piece of frame
    // edge beneath it.
    DRAW3DBOX();
    for (long i = 1; i <= NTABPAGES && i <= static_cast<long>(APAGES.size()); ++i)
        DRAWTABPAGE(i, i == active_, APAGES[static_cast<std::size_t>(i - 1)].enabled);
}

void APPTABCONTROL::SKIP(long n) {
    if (NTABPAGES == 0) return;
    // Only the direction counts: a larger step would never come round again.
    const long step = n > 0 ? 1 : n < 0 ? -1 : 0;
    // With a step of 0 the search is skipped and the current page is just refreshed.
    long p = active_;
    if (step != 0) {
        for (long tries = 0;; ++tries) {
            // Normally the search ends on an enabled page or back at the active one. This cap ends
            // it when active_ is no valid page number and no page is enabled.
            if (tries > NTABPAGES + 1) return;
            p += step;
            if (step > 0 && p > NTABPAGES) {
                // Wrapping takes a round of its own: from page 3 of 3 a forward step gives 4, is
                // set to 0 here, and the next round reaches page 1.
                p = 0;
                continue;
            }
            if (step < 0 && p <= 0) {
                p = NTABPAGES + 1;
                continue;
            }
            if (p == active_) return;
            if (APAGES[static_cast<std::size_t>(p - 1)].enabled) break;
        }
    }
    active_ = p;
    REFRESH();
}

bool APPTABCONTROL::INTABPAGEAREA(POINT p) const {
    return p.x >= 0 && p.x <= SIZE().width && p.y >= 0 && p.y <= NTABHEIGHT;
}

void APPTABCONTROL::PUSHTABPAGE(POINT p) {
    // Also keeps the division below from a zero width.
    if (tab_width_ <= 0 || NTABPAGES == 0) return;
    // Rounds up, so with a width of 50 the x values 1 to 50 give page 1 and 51 gives page 2. An x
    // of 0 or less gives 0 or a negative number, which matches no page.
    const long k = p.x > 0 ? (p.x + tab_width_ - 1) / tab_width_ : -((-p.x) / tab_width_);
    if (k >= 1 && k <= NTABPAGES) {
        if (k != active_ && APAGES[static_cast<std::size_t>(k - 1)].enabled) {
            active_ = k;
            REFRESH();
        }
    } else if (k > NTABPAGES && right_align_ && p.x < NRIGHTX - NLEFTX) {
        // The part of the strip that the last tab took over.
        if (APAGES.back().enabled) {
            // For example, 7 tabs of width 42 end at 294 in a strip of 300: x = 297 gives k = 8,
            // which still belongs to the stretched last tab.
            active_ = NTABPAGES;
            REFRESH();
        }
    }
}

std::string APPTABCONTROL::TABPAGECAPTION(const Usual& symbol, const Usual& caption) {
    const long p = page_of(symbol);
    if (p == 0) return {};
    Page& page = APAGES[static_cast<std::size_t>(p - 1)];
    // A copy, so that the former caption outlives the assignment below and can be returned.
    std::string before = page.caption;
    // NIL only asks for the caption: nothing is changed or redrawn.
    if (!caption.is_nil()) {
        page.caption = caption.str();
        REFRESH();
    }
    return before;
}

bool APPTABCONTROL::TABPAGEENABLE(const Usual& symbol, const Usual& flag) {
    const long p = page_of(symbol);
    if (p == 0) return false;
    Page& page = APAGES[static_cast<std::size_t>(p - 1)];
    const bool before = page.enabled;
    // A flag that is not a logic makes the call a query, which neither changes nor redraws
    // anything.
    if (!flag.is_logic()) return before;
    long first = 0;
    for (std::size_t i = 0; i < APAGES.size() && !first; ++i)
        if (APAGES[i].enabled) first = static_cast<long>(i) + 1;
    page.enabled = flag.logic();
    if (first) active_ = first;
    // With no page enabled before, the page just enabled becomes the active one.
    else if (page.enabled) active_ = p;
    else return before;
    REFRESH();
    return before;
}

ObjectPtr APPTABCONTROL::SYMTABPAGECONTROL(const Usual& symbol) const {
    const long p = page_of(symbol);
    return p ? APAGES[static_cast<std::size_t>(p - 1)].control : nullptr;
}

ObjectPtr APPTABCONTROL::ACTIVETABPAGECONTROL() const {
    if (active_ < 1 || active_ > static_cast<long>(APAGES.size())) return nullptr;
    return APAGES[static_cast<std::size_t>(active_ - 1)].control;
}

// Takes a page number or a symbol. A number outside 1 to NTABPAGES or an unknown symbol leaves the
// active page as it is, and the page controls do not switch until REFRESH.
void APPTABCONTROL::ACTIVETABPAGENO(const Usual& page) {
    if (page.is_number()) {
        const long n = static_cast<long>(page.integer());
        if (n >= 1 && n <= NTABPAGES) active_ = n;
    } else if (const long p = page_of(page)) {
        active_ = p;
    }
}

void APPTABCONTROL::SYMACTIVETABPAGE(const Usual& symbol) {
    if (const long p = page_of(symbol)) active_ = p;
}

// ---- visibility

void APPTABCONTROL::HIDE() {
    LTABSHIDDEN = true;
    make_pens(true);
    // REFRESH leaves the page controls alone while the tabs are hidden, so they are hidden here.
    // It then only redraws the strip, without captions and with the background-coloured pens set
    // above.
    for (const Page& p : APAGES) show_control(p.control, false);
    REFRESH();
}

void APPTABCONTROL::SHOW(int) {
    make_pens(false);
    // A strip already visible gets fresh pens but no redraw, and so no callback.
    if (!LTABSHIDDEN) return;
    LTABSHIDDEN = false;
    REFRESH();
}

// ---- geometry and drawing

POINT APPTABCONTROL::ORIGIN() const { return OPLACEHOLDER ? OPLACEHOLDER->ORIGIN() : POINT{}; }
// Position and size are asked of the placeholder at every call; once it is released they fall back
// to default values.
DIMENSION APPTABCONTROL::SIZE() const { return OPLACEHOLDER ? OPLACEHOLDER->SIZE() : DIMENSION{}; }
long APPTABCONTROL::placeholder_handle() const { return OPLACEHOLDER ? OPLACEHOLDER->hwnd() : 0; }

void APPTABCONTROL::CALCTABPAGES() {
    ATABPOINTS.clear();
    if (NTABPAGES == 0) return;
    const POINT o = ORIGIN();
    const long top = o.y + SIZE().height, th = NTABHEIGHT, w = tab_width_;
    for (long i = 1; i <= NTABPAGES; ++i) {
        const long xl = o.x + (i - 1) * w, xr = o.x + i * w;
        // Six corners run from the lower left over the top to the lower right, with y growing
        // upwards. With origin (10, 20), height 200, tab height 20, width 50 and both roundings 2,
        // page 2 gets (60, 200), (60, 218), (62, 220), (108, 220), (110, 218) and (110, 200).
        ATABPOINTS.push_back({POINT{xl, top - th}, POINT{xl, top - left_round_}, POINT{xl + left_round_, top},
                              POINT{xr - right_round_, top}, POINT{xr, top - right_round_}, POINT{xr, top - th}});
    }
    if (right_align_) {
        // Only the three right-hand corners of the last tab move, which closes the gap left by the
        // division in REGISTERTABPAGE.
        auto& last = ATABPOINTS.back();
        last[3].x = NRIGHTX - right_round_;
        last[4].x = NRIGHTX;
        last[5].x = NRIGHTX;
    }
}

// A move is a line in the invisible pen: it is recorded like the others and carries pos_ to the
// next starting point.
void APPTABCONTROL::move_to(POINT p) { line_to(p, pen_invisible_); }

void APPTABCONTROL::line_to(POINT p, const std::shared_ptr<PEN>& pen) {
    // Every stroke is kept in drawn_ even without a surface, and goes to the draw list as well if
    // there is one.
    Primitive prim;
    prim.kind = Primitive::Line;
    prim.from = pos_;
    prim.to = p;
    prim.pen_style = pen->LINESTYLE();
    prim.pen_width = pen->WIDTH();
    prim.pen_color = pen->color();
    drawn_.push_back(prim);
    if (auto s = OSURFACE.lock())
        if (DrawList* dl = DrawList::of(*s)) {
            // The list's position is set from pos_ each time, so the stroke does not depend on
            // where other drawing ended.
            dl->MOVETO(pos_);
            dl->LINETO(this, p, *pen);
        }
    pos_ = p;
}

void APPTABCONTROL::fill(BOUNDINGBOX box) {
    Primitive prim;
    prim.kind = Primitive::Rectangle;
    prim.box = box;
    prim.pen_color = pen_lightgrey_->color();
    prim.color = OBACKBRUSH->color();
    drawn_.push_back(prim);
    if (auto s = OSURFACE.lock())
        if (DrawList* dl = DrawList::of(*s)) dl->RECTANGLE(this, box, *pen_lightgrey_, *OBACKBRUSH);
}

void APPTABCONTROL::text(POINT p, const std::string& caption, const COLOR& color) {
    Primitive prim;
    prim.kind = Primitive::Text;
    prim.from = p;
    prim.text = caption;
    // The weight is read from the font at this moment, so the caller must set it before drawing
    // the caption.
    prim.bold = font_->BOLD();
    prim.light = font_->LIGHT();
    prim.color = color.qcolor();
    drawn_.push_back(prim);
    if (auto s = OSURFACE.lock())
        if (DrawList* dl = DrawList::of(*s)) dl->TEXT(this, p, caption, *font_, color);
}

void APPTABCONTROL::DRAW3DBOX() {
    const POINT o = ORIGIN();
    const DIMENSION d = SIZE();
    // The last column belongs to the box: origin 10 and width 300 give x1 = 309. The frame stops
    // at yt, below the tab strip.
    const long x0 = o.x, y0 = o.y, x1 = o.x + d.width - 1, yt = o.y + d.height - NTABHEIGHT;
    move_to({x1, yt});
    line_to({x1, y0}, pen_black_);
    line_to({x0, y0}, pen_black_);
    line_to({x0, yt}, pen_white_);
    line_to({x1, yt}, pen_white_);
    // A second line, one pixel further in, shades the right and lower sides.
    move_to({x1 - 1, yt - 1});
    line_to({x1 - 1, y0 + 1}, pen_darkgrey_);
    line_to({x0 + 1, y0 + 1}, pen_darkgrey_);
}

void APPTABCONTROL::DRAWTABPAGE(long n, bool active, bool enabled) {
    if (n < 1 || n > static_cast<long>(ATABPOINTS.size()) || n > static_cast<long>(APAGES.size())) return;
    const auto& pt = ATABPOINTS[static_cast<std::size_t>(n - 1)];
    const POINT p1 = pt[0], p2 = pt[1], p3 = pt[2], p4 = pt[3], p5 = pt[4], p6 = pt[5];
    // Inactive tabs have their upper outline lowered by right_round_, so the active tab stands out
    // above them.
    const long th = NTABHEIGHT, d = active ? 0 : right_round_;
    // 1. The tab's cell.
    fill({{p1.x + 1, p1.y + 1}, {p6.x - p1.x, th - 1}});
    // 2. Caption style on the shared font.
    std::shared_ptr<COLOR> colour;
    // All tabs share one font object, so each sets its weight again. With bold on, the active tab
    // is bold and the others normal; with bold off, they are normal and light.
    if (active) {
        if (bold_) font_->BOLD(true);
        else font_->NORMAL(true);
        colour = ATABCOLORS[1];
    } else {
        if (bold_) font_->NORMAL(true);
        else font_->LIGHT(true);
        colour = enabled ? ATABCOLORS[0] : ATABCOLORS[2];
    }
    // 3. The caption.
    if (!LTABSHIDDEN)
        text({p1.x + 6 + (active ? 1 : 0), p1.y + 3}, APAGES[static_cast<std::size_t>(n - 1)].caption,
             colour ? *colour : COLOR(COLORBLACK));
    // 4. A strip along the right edge.
    fill({{p5.x - 3, p1.y + 1}, {3, th - 1}});
    // 5. An inactive tab: the taller outline of before goes.
    if (!active) {
        move_to({p1.x, p1.y + 1});
        for (POINT q : {p2, p3, p4, p5, POINT{p6.x, p6.y + 1}, POINT{p6.x - 1, p6.y + 1}, POINT{p5.x - 1, p5.y}, p4})
            line_to(q, pen_lightgrey_);
    }
    // 6. The outline.
    move_to({p1.x, active ? p1.y : p1.y + 1});
    line_to({p2.x, p2.y - d}, pen_white_);
    line_to({p3.x, p3.y - d}, pen_white_);
    line_to({p4.x, p4.y - d}, pen_white_);
    line_to({p5.x, p5.y - d}, pen_black_);
    // The right side is drawn in two columns, black outside and dark grey just inside it.
    move_to({p5.x - 1, p5.y - d});
    line_to({p6.x - 1, active ? p6.y - 1 : p6.y + 1}, pen_black_);
    move_to({p6.x - 2, active ? p6.y : p6.y + 1});
    line_to({p5.x - 2, p5.y - d}, pen_darkgrey_);
    line_to({p4.x, p4.y - d}, pen_darkgrey_);
    // 7. The active tab joins its page: the frame's top edge under it goes.
    if (active) {
        // The ends stay 3 and 2 pixels inside the tab, so the two-pixel pen spares the side
        // outlines.
        move_to({p6.x - 3, p6.y});
        line_to({p1.x + 2, p1.y}, pen_widelightgrey_);
    }
}

// ---- help and teardown

void APPTABCONTROL::HELPREQUEST(HELPREQUESTEVENT& e) {
    ObjectPtr help = HELPDISPLAY();
    if (help && help->is_instance_of("APPHELPDISPLAY")) {
        // The topic is the hyperlabel's help context or, if that is empty, its name; without a
        // hyperlabel an empty topic is sent.
        const HyperLabelPtr hl = e.HYPERLABEL();
        std::string topic = hl ? hl->HELPCONTEXT() : std::string();
        if (topic.empty() && hl) topic = hl->NAME();
        send(*help, "SHOW", {Usual(topic)});
        return;
    }
    // Any other kind of help display on this control is passed over in favour of the owner
    // window's, which gets the event's own context.
    auto owner = owner_window();
    ObjectPtr other = owner ? owner->HELPDISPLAY() : nullptr;
    if (other && has_method(*other, "SHOW")) send(*other, "SHOW", {Usual(e.HELPCONTEXT())});
}

void APPTABCONTROL::DESTROY() {
    // The form gives up its reference below, which could be the last one; this keeps the object
    // alive until the end.
    auto keep = weak_from_this().lock();
    for (Page& p : APAGES) {
        auto* w = dynamic_cast<WINDOW*>(p.control.get());
        // A page control that has already been closed is not destroyed a second time, only
        // released.
        if (w && w->is_open()) w->DESTROY();
        p.control = nullptr;
    }
    const ObjectPtr owner = OWNER();
    if (auto* form = dynamic_cast<APPDATAWINDOW*>(owner.get())) form->TABCONTROL(nullptr);
    // The strip goes from the surface; the surface itself and the colours
    // stay, they are the owner's and the caller's.
    if (auto s = OSURFACE.lock())
        if (DrawList* dl = DrawList::of(*s)) {
            dl->CLEAR(this);
            dl->REPAINT();
        }
    APAGES.clear();
    ATABPOINTS.clear();
    for (auto* pen : {&pen_invisible_, &pen_black_, &pen_darkgrey_, &pen_lightgrey_, &pen_widelightgrey_, &pen_white_}) {
        if (*pen) (*pen)->DESTROY();
        pen->reset();
    }
    if (OBACKBRUSH) OBACKBRUSH->DESTROY();
    OBACKBRUSH.reset();
    for (auto& c : ATABCOLORS) c.reset();
    // With the count at 0, REFRESH, SKIP and PUSHTABPAGE return at once and do not touch the
    // released pens.
    NTABPAGES = 0;
    WINDOW::DESTROY();
    // The control's widget is a child of the placeholder's, so the placeholder is given up only
    // after the control's own window.
    if (OPLACEHOLDER) {
        if (WINDOW* w = OPLACEHOLDER->owner()) w->release_control(*OPLACEHOLDER);
        OPLACEHOLDER->DESTROY();
        OPLACEHOLDER.reset();
    }
    OSURFACE.reset();
    set_owner(nullptr);
}

// ---- settings

bool APPTABCONTROL::ENABLEBOLD(const Usual& on) {
    const bool before = bold_;
    if (on.is_logic()) bold_ = on.logic();
    return before;
}

void APPTABCONTROL::TABPAGECOLOR(int entry, const Usual& color) {
    // Entry 0 colours the captions of enabled inactive tabs, 1 the active tab and 2 disabled tabs.
    if (entry < 0 || entry > 2) return;
    if (auto c = color.as<COLOR>()) ATABCOLORS[static_cast<std::size_t>(entry)] = c;
}

void APPTABCONTROL::RIGHTALIGN(const Usual& on) {
    if (on.is_logic()) right_align_ = on.logic();
}

void APPTABCONTROL::LEFTROUNDSIZE(const Usual& size) {
    // Sizes outside 0 to 10 are ignored, not clipped: 12 leaves the former rounding in place.
    if (size.is_number() && size.num() >= 0 && size.num() <= 10) left_round_ = static_cast<long>(size.integer());
}

void APPTABCONTROL::RIGHTROUNDSIZE(const Usual& size) {
    if (size.is_number() && size.num() >= 0 && size.num() <= 10) right_round_ = static_cast<long>(size.integer());
}

void APPTABCONTROL::TABPAGEWIDTH(const Usual& width) {
    // A width of 0 or less makes PUSHTABPAGE ignore every point.
    if (width.is_number()) tab_width_ = static_cast<long>(width.integer());
}

void APPTABCONTROL::FONT(const Usual& font) {
    // A weight set on the font beforehand does not last, as DRAWTABPAGE chooses one for each
    // caption.
    if (auto f = font.as<kv::FONT>()) font_ = f;
}

} // namespace kv
