/*
 * Keeps a grid's list of marked rows and shows it in an additional first column. AMARK is the
 * state everything shares: MARKREC changes it, and the column's block looks up each row in it
 * while that row is painted. Keys and clicks come in through BEDITSTARTBLOCK and MARKKEYHANDLER,
 * which calls MARKREC and may end the owner's dialog. The column is not made in the constructor
 * but by the first EXPOSE, so pictures, mode and marks set before then take part in its set-up.
 */
#include "grid/mark_tbcwin.h"

#include <QPainter>
#include <algorithm>

#include "grid/gridkeys.h"
#include "platform/gui/dialogwindow.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

// Anything that is no number reads as 0, the value that stands for no mark in AMARK.
long number_of(const Usual& v) { return v.is_number() ? static_cast<long>(v.integer()) : 0; }

// The owner gets ENDDIALOG(1) when it is a dialog window.
void end_owner_dialog(BASETBROWSE& g) {
    if (auto d = std::dynamic_pointer_cast<DIALOGWINDOW>(g.OWNER())) d->ENDDIALOG(1);
}

} // namespace

// ---- the pictures

std::shared_ptr<BITMAP> mark_picture(bool checked) {
    QPixmap pm(24, 16);
    pm.fill(QColor(192, 192, 192));
    QPainter p(&pm);
    // With Qt's inclusive edges the box runs from 6 to 17 across and from 2 to 13 down. The face
    // filled below is one pixel smaller on each side, which leaves room for the edge lines.
    const QRect box(6, 2, 12, 12);
    const QColor dark(128, 128, 128), light(255, 255, 255), black(0, 0, 0);
    if (checked) {
        // Sunken: dark upper and left edges, light lower and right ones, a white face with a tick.
        p.fillRect(box.adjusted(1, 1, -1, -1), light);
        p.setPen(dark);
        p.drawLine(box.topLeft(), box.topRight());
        p.drawLine(box.topLeft(), box.bottomLeft());
        p.setPen(light);
        // The light lines come second and so also colour the two corners they share with the dark
        // ones; the order decides how those corners look.
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomRight());
        p.setPen(QPen(black, 2));
        p.drawLine(QPoint(9, 8), QPoint(11, 10));
        p.drawLine(QPoint(11, 10), QPoint(15, 5));
    } else {
        // Raised: light upper and left edges, dark lower and right ones, an empty grey face.
        p.setPen(light);
        p.drawLine(box.topLeft(), box.topRight());
        p.drawLine(box.topLeft(), box.bottomLeft());
        p.setPen(dark);
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomRight());
    }
    // The painter has to let go of the pixmap before it is handed on, since a pixmap should not be
    // copied while a painter is active on it.
    p.end();
    return std::make_shared<BITMAP>(checked ? 1 : 2, pm);
}

// Returns an empty text in every case, because the picture is drawn as a side effect of evaluating
// the column's block. When column 1 has no origin or size at the moment, nothing is drawn.
Usual DRAWMARKBITMAP(bool marked, BASETBROWSE& grid, const Usual& flag) {
    if (flag.is_logic() && flag.logic()) return Usual(std::string());
    auto* m = dynamic_cast<MARK_TBCWIN*>(&grid);
    const auto at = grid.TBCELLORIGINOF(1);
    const auto size = grid.TBCELLSIZEOF(1);
    if (m && at && size) grid.DRAWBITMAP(*at, *size, marked ? m->BMPCHECKED() : m->BMPUNCHECKED());
    return Usual(std::string());
}

// ---- the grid

MARK_TBCWIN::MARK_TBCWIN(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const Usual& marker)
    : TBROWSECONTROL(owner, id, origin, size, style, marker) {
    // The block takes the grid from its arguments instead of capturing it, so the block stored in
    // the grid holds no reference back to it. The key may come as a plain number or in a holder
    // array; without a grid the answer is 1, the same as for a key that is not handled.
    BEDITSTARTBLOCK = Usual(CodeBlock([](const Array& a) {
        auto g = a.empty() ? nullptr : a[0].as<BASETBROWSE>();
        if (!g) return Usual(1L);
        const long key = a.size() > 1 ? key_code_of(a[1]) : 0;
        const long kind = a.size() > 2 ? number_of(a[2]) : 0;
        return Usual(MARKKEYHANDLER(*g, key, kind));
    }));
}

// The is_number test matters for id 0: number_of turns foreign entries into 0, and they would
// match it otherwise.
bool MARK_TBCWIN::is_marked(long id) const {
    return std::any_of(AMARK.begin(), AMARK.end(), [id](const Usual& v) { return v.is_number() && number_of(v) == id; });
}

// Builds the mark column as pictures or as text, inserts it as column 1 and freezes it there. Both
// variants ask row_marked at paint time, so a changed AMARK shows as soon as the cell is painted
// again.
void MARK_TBCWIN::set_up_mark_column() {
    auto keep = shared_from_this();
    if (COLCOUNT == 0 && SERVERTYPE_ != 0) CHECKCOLUMN();
    const bool on_array = SERVERTYPE_ == 0 && SERVER().is_array();
    // The identity of the row being read: the block runs while the source stands on it.
    auto row_marked = [on_array](MARK_TBCWIN& g) {
        return g.is_marked(on_array ? number_of(g.XPTR) : g.current_identity());
    };
    const Usual server = on_array || !server_ ? Usual() : Usual(ObjectPtr(server_));
    TbColumnPtr column;
    if (CECKASBMP_) {
        // Only empty places are filled, so a picture set through BMPCHECKED or BMPUNCHECKED before
        // the first paint is kept.
        for (std::size_t i = 0; i < 2; ++i)
            if (!ABITMAPS[i]) ABITMAPS[i] = mark_picture(i == 0);
    }
    if (CECKASBMP_ && ABITMAPS[0] && ABITMAPS[1]) {
        column = NEWTBCOLUMN(Usual(" M "), Usual(CodeBlock([row_marked](const Array& a) {
                                 auto g = a.empty() ? nullptr : a[0].as<MARK_TBCWIN>();
                                 if (!g) return Usual(std::string());
                                 return DRAWMARKBITMAP(row_marked(*g), *g, a.size() > 1 ? a[1] : Usual());
                             })),
                             server);
        column->ENABLESYSWRITE(Usual(false));
        column->COLSEP(Usual(1L));
        column->SETSTYLE(Usual(3L), Usual(false));
    } else {
        column = NEWTBCOLUMN(Usual(" M "), Usual(CodeBlock([row_marked](const Array& a) {
                                 auto g = a.empty() ? nullptr : a[0].as<MARK_TBCWIN>();
                                 return Usual(std::string(g && row_marked(*g) ? " >> " : "   "));
                             })),
                             server);
        column->COLSEP(Usual(3L));
    }
    // AMARK can be assigned by name and may arrive empty; the single 0 is restored because
    // AMARK[0] is read below.
    if (AMARK.empty()) AMARK = {Usual(0L)};
    INSCOLUMN(1, column);
    FREEZE_(Usual(1L));
    DISABLEFREEZE = true;
    // Cleared so that the next paint does not insert a second mark column.
    LMARKCOLPENDING = false;
    // Mode 1 needs exactly one mark: {5, 9} is cut to {5}, and {0} on a current row with identity
    // 7 becomes {7}.
    if (NMARKMODE == 1) {
        AMARK.resize(1);
        if (number_of(AMARK[0]) == 0) AMARK[0] = Usual(current_identity());
    }
}

void MARK_TBCWIN::EXPOSE(EVENT& e) {
    // Runs before the inherited painting, so the first paint already includes the mark column.
    if (LMARKCOLPENDING) set_up_mark_column();
    TBROWSECONTROL::EXPOSE(e);
}

void MARK_TBCWIN::SHOW(const Usual& state, const Usual& force) {
    // Before the first paint the source is placed on the first mark: with AMARK {12, 4} a server
    // goes to record 12, an array grid to position 12. Without a mark it starts at the top. Later
    // calls leave the position alone.
    if (LMARKCOLPENDING) {
        const long first = AMARK.empty() ? 0 : number_of(AMARK[0]);
        if (SERVERTYPE_ != 0 && server_) {
            if (first != 0) try_send(*server_, "GOTO", {Usual(first)});
            else try_send(*server_, "GOTOP", {});
        } else {
            XPTR = Usual(first != 0 ? first : 1L);
        }
    }
    TBROWSECONTROL::SHOW(state, force);
}

void MARK_TBCWIN::DESTROY() {
    // Pictures handed in through BMPCHECKED or BMPUNCHECKED are destroyed along with the grid's
    // own, so a caller must not go on using them after this.
    for (auto& b : ABITMAPS)
        if (b) b->DESTROY();
    TBROWSECONTROL::DESTROY();
}

// The result depends on the mode. In modes 1 and 2 it is 1 for a new mark, 0 for a removed one and
// 2 when mode 1 keeps the mark it already has. In mode 3 it is the length of AMARK, which is still
// 1 after the last mark goes, because the single 0 remains.
long MARK_TBCWIN::MARKREC(const Usual& move_down) {
    auto keep = shared_from_this();
    const long c = current_identity();
    if (AMARK.empty()) AMARK = {Usual(0L)};
    const long first = number_of(AMARK[0]);
    if (NMARKMODE == 1 || NMARKMODE == 2) {
        if (first == c) {
            if (NMARKMODE == 1) return 2;
            AMARK = {Usual(0L)};
            REFRESHCELL(Usual(1L), Usual(true));
            return 0;
        }
        // The row that loses its mark needs its cell redrawn too, but only if it is on the page.
        // AROWREC is searched for it, and 1 is added because rows count from 1.
        if (first > 0) {
            const auto at = std::find(AROWREC.begin(), AROWREC.end(), first);
            if (at != AROWREC.end())
                REFRESHSPECIAL(Usual(static_cast<long>(at - AROWREC.begin()) + 1), Usual(1L), Usual(true));
        }
        AMARK = {Usual(c)};
        REFRESHCELL(Usual(1L), Usual(true));
        return 1;
    }
    // Mode 3 toggles: on row 1, {3, 1} becomes {3} and {1} becomes {0}; on row 5, {0} becomes {5}
    // and {3} becomes {3, 5}. The 0 is replaced and not appended to, so it never stands beside a
    // real mark made here.
    const auto at = std::find_if(AMARK.begin(), AMARK.end(), [c](const Usual& v) { return v.is_number() && number_of(v) == c; });
    if (at != AMARK.end()) {
        if (AMARK.size() == 1) AMARK = {Usual(0L)};
        else AMARK.erase(at);
    } else if (first == 0) {
        AMARK[0] = Usual(c);
    } else {
        AMARK.emplace_back(c);
    }
    REFRESHCELL(Usual(1L), Usual(true));
    // Only an explicit FALSE keeps the cursor in place; a missing or non-logic argument moves it
    // down.
    if (!move_down.is_logic() || move_down.logic()) DOWN_();
    return static_cast<long>(AMARK.size());
}

std::vector<std::string> MARK_TBCWIN::snap_lines() const {
    std::vector<std::string> lines = TBROWSECONTROL::snap_lines();
    std::string marks;
    for (const Usual& v : AMARK)
        if (v.is_number() && number_of(v) > 0) marks += (marks.empty() ? "" : ",") + std::to_string(number_of(v));
    lines.push_back("  marks " + (marks.empty() ? std::string("none") : marks));
    return lines;
}

bool MARK_TBCWIN::ISRECMARKED() const { return is_marked(current_identity()); }

long MARK_TBCWIN::MARKMODE(const Usual& mode) {
    const long before = NMARKMODE;
    // Values outside 1 to 3 are ignored, so a call without an argument just asks for the mode.
    // AMARK is not trimmed here: after a change from mode 3 to 2 with {3, 5}, the next MARKREC on
    // row 5 compares with the first entry, 3, and sets {5}.
    if (mode.is_number() && mode.num() >= 1 && mode.num() <= 3) NMARKMODE = static_cast<long>(mode.integer());
    return before;
}

void MARK_TBCWIN::BMPCHECKED(const Usual& bmp) {
    if (bmp.is_object() && bmp.object()) ABITMAPS[0] = bmp.object();
}

void MARK_TBCWIN::BMPUNCHECKED(const Usual& bmp) {
    if (bmp.is_object() && bmp.object()) ABITMAPS[1] = bmp.object();
}

// Returns 0 when the key or click was used for marking and 1 when the grid shall go on with it. A
// grid of another class always gets 1.
long MARKKEYHANDLER(BASETBROWSE& grid, long key, long kind) {
    auto* m = dynamic_cast<MARK_TBCWIN*>(&grid);
    if (!m) return 1;
    // The mode is tested beside the result 2 because in mode 3 a 2 just means that AMARK has two
    // entries.
    if (key == 32 || kind == 1 || kind == 2) {
        // The marked row chosen again in mode 1 is the choice of a dialog.
        if (m->MARKREC() == 2 && m->NMARKMODE == 1) end_owner_dialog(grid);
        return 0;
    }
    // Enter ends a dialog owner and still answers 1, so the grid carries on with the key as well.
    if (key == 13) {
        end_owner_dialog(grid);
        return 1;
    }
    return 1;
}

// ---- by name

void register_mark_grid() {
    using M = MARK_TBCWIN;
    // Arguments left out by the caller read as empty values, so the entries below need no length
    // checks of their own.
    auto arg = [](const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); };
    auto grid = [](M& g) { return Usual(g.weak_from_this().lock()); };
    auto point = [arg](const Array& a, std::size_t i) {
        const Usual p = arg(a, i);
        if (!p.is_array() || p.array()->size() < 2) return POINT{};
        return POINT{number_of((*p.array())[0]), number_of((*p.array())[1])};
    };
    define_class("MARK_TBCWIN", "TBROWSECONTROL")
        .factory([arg, point](const Array& a) -> ObjectPtr {
            auto* owner = dynamic_cast<WINDOW*>(arg(a, 0).object().get());
            // The size comes as a two-entry array like the origin and is read as a point first;
            // its x becomes the width and its y the height.
            const POINT size = point(a, 3);
            return make_grid<M>(owner, static_cast<unsigned>(number_of(arg(a, 1))), point(a, 2), DIMENSION{size.x, size.y},
                                number_of(arg(a, 4)), arg(a, 5));
        })
        .access<M>("LMARKCOLPENDING", [](M& g, const Array&) { return Usual(g.LMARKCOLPENDING); })
        .access<M>("NMARKMODE", [](M& g, const Array&) { return Usual(g.NMARKMODE); })
        .access<M>("AMARK", [](M& g, const Array&) { return Usual(g.AMARK); })
        .assign<M>("AMARK", [arg](M& g, const Array& a) {
            // The entries are copied into the grid's own list, and anything but an array is
            // ignored. An empty array is accepted, which is why MARKREC and the column set-up
            // restore the single 0.
            if (arg(a, 0).is_array()) g.AMARK = *arg(a, 0).array();
        })
        .access<M>("ABITMAPS", [](M& g, const Array&) {
            return Usual(Array{g.ABITMAPS[0] ? Usual(g.ABITMAPS[0]) : Usual(), g.ABITMAPS[1] ? Usual(g.ABITMAPS[1]) : Usual()});
        })
        .access<M>("CECKASBMP", [](M& g, const Array&) { return Usual(g.CECKASBMP()); })
        .assign<M>("CECKASBMP", [arg](M& g, const Array& a) { g.CECKASBMP(arg(a, 0)); })
        .access<M>("BMPCHECKED", [](M& g, const Array&) { return g.BMPCHECKED() ? Usual(g.BMPCHECKED()) : Usual(); })
        .assign<M>("BMPCHECKED", [arg](M& g, const Array& a) { g.BMPCHECKED(arg(a, 0)); })
        .access<M>("BMPUNCHECKED", [](M& g, const Array&) { return g.BMPUNCHECKED() ? Usual(g.BMPUNCHECKED()) : Usual(); })
        .assign<M>("BMPUNCHECKED", [arg](M& g, const Array& a) { g.BMPUNCHECKED(arg(a, 0)); })
        .method<M>("MARKREC", [arg](M& g, const Array& a) { return Usual(g.MARKREC(arg(a, 0))); })
        .method<M>("ISRECMARKED", [](M& g, const Array&) { return Usual(g.ISRECMARKED()); })
        .method<M>("MARKMODE", [arg](M& g, const Array& a) { return Usual(g.MARKMODE(arg(a, 0))); })
        .method<M>("SHOW", [arg, grid](M& g, const Array& a) { g.SHOW(arg(a, 0), arg(a, 1)); return grid(g); })
        .method<M>("DESTROY", [grid](M& g, const Array&) { g.DESTROY(); return grid(g); });
}

} // namespace kv
