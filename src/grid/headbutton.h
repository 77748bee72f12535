#pragma once
// HEADBUTTON: one button of the grid's header strip. The buttons are made
// anew at every header rebuild, one per column on screen and a filler
// right of the last; each keeps its look (raised or pressed, disabled,
// focused) and draws itself with the grid's pens when the header is painted.
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "grid/basetbrowse.h"
#include "platform/runtime/dispatch.h"

namespace kv {

class HEADBUTTON : public Object {
public:
    // grid, column number, lower-left point (canvas), size, caption, column (null for the filler).
    HEADBUTTON(BASETBROWSE& grid, long n, POINT at, DIMENSION size, const std::string& caption,
               const TbColumnPtr& column);
    const char* class_name() const override { return "HEADBUTTON"; }

    bool LDISABLED = false;
    bool LFROZEN = false;
    bool LFOCUSED = true;
    bool LPRESSED = false;
    bool LOWNCOLOR = false;
    // Caption colour, grey caption colour, face brush (and the rest of the grid's head colours).
    std::vector<ObjectPtr> ACOLORS;
    TbColumnPtr OCOLUMN;
    POINT ORIGIN;          // x the left edge, y the device row of the lower edge
    DIMENSION SIZE;
    BOUNDINGBOX BUTTONAREA;
    bool LSHOW = true;
    bool LCOLUMN = true;
    long NCOLUMN = 0;      // the column number it was made with

    bool POINTINSIDE(POINT p) const;
    void DRAWHEADBUTTON(QPainter& dc, bool caption_only);
    void DRAWCAPTION(QPainter& dc, long x, long y);
    void ACTIVATE();
    void DEACTIVATE();
    void DISABLE();
    void ENABLE();
    void REFRESH();
    void SETFOCUS(bool on) { LFOCUSED = on; LSHOW = true; }
    // What a draw does to the button's state, for a paint that leaves the header alone.
    void mark_drawn();
    void SHOW() { LSHOW = true; }

    std::shared_ptr<kv::FONT> FONT() const { return font_; }
    void FONT(std::shared_ptr<kv::FONT> f) { font_ = std::move(f); }
    const std::string& CAPTION() const { return caption_; }
    void CAPTION(const Usual& v);
    bool HASFOCUS() const { return LFOCUSED; }
    Usual HEADCOLOR() const { return ACOLORS.empty() ? Usual() : Usual(ACOLORS[0]); }
    void HEADCOLOR(const Usual& v);
    const Usual& HEADERUDF() const { return udf_; }
    void HEADERUDF(const Usual& v);
    std::shared_ptr<BASETBROWSE> OWNER() const { return owner_.lock(); }

    // A caption line as it is drawn: text (cut to the button), left x and top device row.
    struct Line {
        std::string text;
        long x;
        long y;
    };
    std::vector<Line> caption_lines(long x, long yb) const;
    // The colour the caption is drawn in now.
    QColor caption_color() const;
    // The colour of the caption's letters: the caption colour where it reads
    // on the button face (contrast 3:1 or more), else black or white, and the
    // caption colour goes to a bar under the text.
    QColor letter_color() const;

private:
    void press(bool down);
    std::weak_ptr<BASETBROWSE> owner_;
    std::string caption_;
    Usual udf_;
    std::shared_ptr<kv::FONT> font_;
};
using HeadButtonPtr = std::shared_ptr<HEADBUTTON>;

// The header button at a place of AHEADBUTTONS (1-based), null outside.
HeadButtonPtr head_button(const BASETBROWSE& grid, long place);

// Registers HEADBUTTON and the grid's header and column-move members by name.
void register_header_members(ClassDef& grid);
void register_column_moves(ClassDef& grid);

} // namespace kv
