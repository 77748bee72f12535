#pragma once
// The owner-drawn tab control of the framework forms: a row of tabs drawn
// with a raised page frame on the owner's form surface over a hidden
// placeholder control, one page control shown per active tab.
//
// Coordinates of the drawing are the surface's (origin bottom left, y up).
// The points of clicks are the placeholder's client coordinates (x from its
// left edge, y down from its top), as the form base hands them over: the
// control's window is a hidden widget lying exactly on the placeholder.
#include <QColor>
#include <array>
#include <string>
#include <vector>

#include "platform/gui/control.h"
#include "platform/gui/drawing.h"

namespace kv {

class APPTABCONTROL : public WINDOW {
public:
    // owner: a data window (drawn on its form surface) or another window;
    // placeholder: the identifier of the static text that marks the rectangle.
    APPTABCONTROL(ObjectPtr owner, unsigned placeholder);
    ~APPTABCONTROL() override;
    const char* class_name() const override { return "APPTABCONTROL"; }

    struct Page {
        Symbol symbol;
        std::string caption;
        ObjectPtr control;
        bool enabled = true;
    };
    // What the last refresh drew, in the surface's coordinates.
    struct Primitive {
        enum Kind { Line, Rectangle, Text } kind = Line;
        POINT from, to;        // a line; a text's position in from
        BOUNDINGBOX box;       // a filled rectangle
        int pen_style = LINESOLID;
        int pen_width = 1;
        QColor pen_color;
        std::string text;
        bool bold = false, light = false;
        QColor color;          // a text's colour
    };

    // ---- fields
    std::weak_ptr<WINDOW> OSURFACE;
    long NLEFTX = 0;
    long NRIGHTX = 0;
    BrushPtr OBACKBRUSH;
    std::vector<Page> APAGES;
    std::vector<std::array<POINT, 6>> ATABPOINTS;
    std::array<std::shared_ptr<COLOR>, 3> ATABCOLORS;
    long NTABPAGES = 0;
    bool LTABSHIDDEN = false;
    long NTABHEIGHT = 25;
    Symbol SYMACTIVETABPAGE_;
    std::shared_ptr<CONTROL> OPLACEHOLDER;
    Usual BTABCHANGED;

    // ---- pages
    APPTABCONTROL& REGISTERTABPAGE(const Usual& symbol, const Usual& caption, const Usual& control, const Usual& enabled);
    void REFRESH();
    void SKIP(long n = 1);
    // Points are {x, y} arrays in the placeholder's client coordinates.
    void PUSHTABPAGE(POINT p);
    bool INTABPAGEAREA(POINT p) const;
    // The caption before; a caption that is not NIL replaces it.
    std::string TABPAGECAPTION(const Usual& symbol, const Usual& caption = Usual());
    // The enabled flag before; a logic sets it.
    bool TABPAGEENABLE(const Usual& symbol, const Usual& flag = Usual());
    ObjectPtr SYMTABPAGECONTROL(const Usual& symbol) const;
    ObjectPtr ACTIVETABPAGECONTROL() const;
    long ACTIVETABPAGENO() const { return active_; }
    // A page number from 1 to NTABPAGES, or a page's symbol; anything else is ignored. No redraw.
    void ACTIVETABPAGENO(const Usual& page);
    Symbol SYMACTIVETABPAGE() const { return SYMACTIVETABPAGE_; }
    void SYMACTIVETABPAGE(const Usual& symbol);

    // ---- visibility
    void SHOW(int state = SHOWNORMAL) override;
    void HIDE() override;
    bool ISVISIBLE() const { return !LTABSHIDDEN; }

    // ---- geometry and drawing
    void CALCTABPAGES();
    void DRAW3DBOX();
    void DRAWTABPAGE(long n, bool active, bool enabled);
    const std::vector<Primitive>& drawn() const { return drawn_; }

    void HELPREQUEST(HELPREQUESTEVENT& e) override;
    void DESTROY() override;

    // The placeholder's.
    long placeholder_handle() const;
    POINT ORIGIN() const override;
    using WINDOW::ORIGIN;
    DIMENSION SIZE() const override;
    using WINDOW::SIZE;

    // ---- settings
    bool ENABLEBOLD(const Usual& on = Usual());
    std::shared_ptr<COLOR> STDTABPAGECOLOR() const { return ATABCOLORS[0]; }
    std::shared_ptr<COLOR> ENHTABPAGECOLOR() const { return ATABCOLORS[1]; }
    std::shared_ptr<COLOR> DISTABPAGECOLOR() const { return ATABCOLORS[2]; }
    void TABPAGECOLOR(int entry, const Usual& color);
    bool RIGHTALIGN() const { return right_align_; }
    void RIGHTALIGN(const Usual& on);
    long LEFTROUNDSIZE() const { return left_round_; }
    void LEFTROUNDSIZE(const Usual& size);
    long RIGHTROUNDSIZE() const { return right_round_; }
    void RIGHTROUNDSIZE(const Usual& size);
    long TABPAGEWIDTH() const { return tab_width_; }
    void TABPAGEWIDTH(const Usual& width);
    FontPtr FONT() const { return font_; }
    void FONT(const Usual& font);

private:
    long page_of(const Usual& symbol) const; // 0: none
    void make_pens(bool hidden);
    void move_to(POINT p);
    void line_to(POINT p, const std::shared_ptr<PEN>& pen);
    void fill(BOUNDINGBOX box);
    void text(POINT p, const std::string& caption, const COLOR& color);
    void show_control(const ObjectPtr& c, bool show);

    std::shared_ptr<PEN> pen_invisible_, pen_black_, pen_darkgrey_, pen_lightgrey_, pen_widelightgrey_, pen_white_;
    long active_ = 1;
    FontPtr font_;
    bool bold_ = true;
    bool right_align_ = true;
    long left_round_ = 3;
    long right_round_ = 2;
    long tab_width_ = 0;
    POINT pos_;
    std::vector<Primitive> drawn_;
};
using AppTabControlPtr = std::shared_ptr<APPTABCONTROL>;

} // namespace kv
