#pragma once
// MARK_TBCWIN: the browse grid with a mark column. The user marks rows
// (Space, a click into the mark column, a click on the current cell, a
// double click); AMARK lists the marked rows' identities (record numbers,
// or array positions for an array) in marking order, the single 0 when
// nothing is marked. Mode 1 keeps one mark that cannot be removed, mode 2
// one that can, mode 3 (the default) any number.
#include <array>

#include "grid/basetbrowse.h"
#include "platform/gui/resources.h"

namespace kv {

class MARK_TBCWIN : public TBROWSECONTROL {
public:
    MARK_TBCWIN(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                const Usual& marker = Usual());
    const char* class_name() const override { return "MARK_TBCWIN"; }

    bool LMARKCOLPENDING = true;
    bool CECKASBMP_ = true;     // CECKASBMP (the access and assign below)
    long NMARKMODE = 3;
    std::array<ObjectPtr, 2> ABITMAPS;
    Array AMARK{Usual(0L)};

    void EXPOSE(EVENT& e) override;
    void SHOW(int state = SHOWNORMAL) override { SHOW(Usual(state), Usual()); }
    void SHOW(const Usual& state, const Usual& force);
    void DESTROY() override;
    // Marks or unmarks the current row by the mode; mode 3 moves down unless the argument is FALSE.
    long MARKREC(const Usual& move_down = Usual());
    bool ISRECMARKED() const;
    // The mode before the call; 1 to 3 become the new mode.
    long MARKMODE(const Usual& mode = Usual());
    bool CECKASBMP() const { return CECKASBMP_; }
    void CECKASBMP(const Usual& on) { CECKASBMP_ = on.is_logic() && on.logic(); }
    ObjectPtr BMPCHECKED() const { return ABITMAPS[0]; }
    void BMPCHECKED(const Usual& bmp);
    ObjectPtr BMPUNCHECKED() const { return ABITMAPS[1]; }
    void BMPUNCHECKED(const Usual& bmp);

    // The grid's lines, then "  marks 3,1" (the marked identities in marking order) or "  marks none".
    std::vector<std::string> snap_lines() const override;

    // The identity of the current row: the record number, or the array position.
    long current_identity() const { return identity(); }
    bool is_marked(long id) const;

private:
    // The mark column, made at the first paint.
    void set_up_mark_column();
};
using MarkTbcWinPtr = std::shared_ptr<MARK_TBCWIN>;

// The marking key handler (the grid's built-in handler): grid, key code,
// kind (0 key, 1 click on the current cell, 2 double click); 0 when the
// grid does nothing more.
long MARKKEYHANDLER(BASETBROWSE& grid, long key, long kind);
// Draws a mark picture into the mark cell of the row being painted (nothing while the flag is TRUE).
Usual DRAWMARKBITMAP(bool marked, BASETBROWSE& grid, const Usual& flag);
// The two mark pictures, 24 x 16: a sunken white box with a tick, a raised empty box.
std::shared_ptr<BITMAP> mark_picture(bool checked);

void register_mark_grid();

} // namespace kv
