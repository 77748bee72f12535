// The grid's mouse: clicks move the cell cursor or reach the key handler,
// a right click on a sortable heading switches the order, one elsewhere
// opens the owner form's context menu, and a left drag on a heading moves
// the column (or, on the heading's right edge, sizes it).
//
// The drag goes by the positions of the mouse events, not by the screen
// cursor: offscreen and on Wayland the cursor position says nothing. The
// drag's box keeps that position inside the header and the data area, and
// the pointer is warped only where the platform lets a program move it.
#include "grid/gridmouse.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "forms/appform.h"
#include "grid/headbutton.h"
#include "platform/gui/application.h"
#include "platform/gui/menu.h"
#include "platform/gui/popupmenu.h"
#include "platform/gui/qtext.h"
#include "platform/gui/window.h"

namespace kv {

// ---- hit tests

namespace {

// The column under x: the first visible column whose cell spans x, edges included.
long column_at(const BASETBROWSE& g, long x) {
    for (long c : g.AVISCOLUMNS)
        if (TbColumnPtr col = g.GETCOLUMN(c); col && col->X <= x && x <= col->X + col->WIDTH_) return c;
    return 0;
}

// The screen row under y: a click counts from two pixels above the row's
// base, a double click from the base itself.
long row_at(const BASETBROWSE& g, long y, bool double_click) {
    for (long r = 1; r <= g.ROWCOUNT && r <= static_cast<long>(g.AROWPOINT.size()); ++r) {
        const long b = g.AROWPOINT[static_cast<std::size_t>(r - 1)].y;
        if (double_click ? (b <= y && y <= b + g.ROWHEIGHT) : (b + 2 < y && y <= b + g.ROWHEIGHT + 2)) return r;
    }
    return 0;
}

long record_of_row(const BASETBROWSE& g, long row) {
    return row >= 1 && row <= static_cast<long>(g.AROWREC.size()) ? g.AROWREC[static_cast<std::size_t>(row - 1)] : 0;
}

// The header button whose area holds the point (a click).
long button_at(const BASETBROWSE& g, POINT p) {
    for (std::size_t i = 0; i < g.AHEADBUTTONS.size(); ++i)
        if (auto b = g.AHEADBUTTONS[i].as<HEADBUTTON>(); b && b->POINTINSIDE(p)) return static_cast<long>(i + 1);
    return 0;
}

// The header button under x (a drop and the drag tracking): its left edge included, its right one not.
long drop_button_at(const BASETBROWSE& g, long x) {
    for (std::size_t i = 0; i < g.AHEADBUTTONS.size(); ++i)
        if (auto b = g.AHEADBUTTONS[i].as<HEADBUTTON>(); b && b->ORIGIN.x <= x && x < b->ORIGIN.x + b->SIZE.width)
            return static_cast<long>(i + 1);
    return 0;
}

// A hit on the current cell; a frozen column the cursor may not enter
// stands for the current row, and so does any column under a line cursor
// for a double click.
bool current_cell(const BASETBROWSE& g, long row, long column, bool double_click) {
    if (row != g.ROWPOS) return false;
    return column == g.COLPOS || (column <= g.FREEZE && g.DISABLEFREEZE) || (double_click && g.LINECURSOR);
}

// What a key handler left to be redrawn.
void pending_refresh(BASETBROWSE& g) {
    if (g.NREFRESH == 1) g.REFRESHCURRENT(Usual(true));
    else if (g.NREFRESH == 2) g.REPAINTDATA();
}

Usual event_value(const MOUSEEVENT& e) { return Usual(std::make_shared<MOUSEEVENT>(e)); }

bool column_on_screen(const BASETBROWSE& g, long column) {
    return std::find(g.AVISCOLUMNS.begin(), g.AVISCOLUMNS.end(), column) != g.AVISCOLUMNS.end();
}

// The owner form's text-defined window menu, or null.
std::shared_ptr<WINDOW> owner_with_winmenu(const BASETBROWSE& g) {
    auto w = std::dynamic_pointer_cast<WINDOW>(g.OWNER());
    if (!w || !w->MENU() || !w->MENU()->is_instance_of("DD_WINMENU")) return nullptr;
    return w;
}

// Moves the screen pointer to a canvas point where the platform allows a
// program to do so.
void warp_pointer(BASETBROWSE& g, POINT to) {
    static const bool allowed = [] {
        const QString p = QGuiApplication::platformName();
        return p != QLatin1String("offscreen") && p != QLatin1String("minimal") && !p.startsWith(QLatin1String("wayland"));
    }();
    QWidget* w = g.HANDLE();
    if (allowed && w && w->isVisible()) QCursor::setPos(w->mapToGlobal(g.to_qt(to)));
}

} // namespace

std::pair<long, long> BASETBROWSE::GETMROWCOL(POINT p) {
    const long column = column_at(*this, p.x);
    if (column == 0) return {ROWPOS, COLPOS};
    if (row_at(*this, p.y, true) == ROWPOS) ISACTROWPRINT = true;
    return {ROWPOS, column};
}

bool BASETBROWSE::MOUSEINTBCOL(const MOUSEEVENT& e) const {
    const long c = column_at(*this, e.POSITION().x);
    return c != 0 && c == COLPOS;
}

bool BASETBROWSE::MOUSEINTBROW(const MOUSEEVENT& e) const {
    const long r = row_at(*this, e.POSITION().y, true);
    return r != 0 && r == ROWPOS;
}

long BASETBROWSE::MOUSEINHEADER(const MOUSEEVENT& e) const { return button_at(*this, e.POSITION()); }

// ---- capture

BASETBROWSE& BASETBROWSE::MOUSETRAPON() {
    // While the button is held Qt sends every mouse event to the grid
    // already; an explicit grab of another widget is remembered and given back.
    QWidget* before = QWidget::mouseGrabber();
    HCAPTURE = before && before != HANDLE() ? gui::handle_of(before) : 0;
    return *this;
}

BASETBROWSE& BASETBROWSE::MOUSETRAPOFF() {
    QWidget* w = HANDLE();
    if (w && QWidget::mouseGrabber() == w) w->releaseMouse();
    if (HCAPTURE != 0) {
        if (QWidget* back = gui::widget_of_handle(HCAPTURE); back && back->isVisible()) back->grabMouse();
        HCAPTURE = 0;
    }
    return *this;
}

void BASETBROWSE::cancel_heading_drag() {
    MOUSETRAPOFF();
    POINTER(ODEFAULTPOINTER);
    if (auto b = head_button(*this, NHEADBUTTONDOWN)) b->DEACTIVATE();
    LDRAGMOVED = LCOLSIZING = LMOUSEDOWN = LCOLDRAGSHOWN = false;
    NHEADBUTTONDOWN = NDRAGCOLUMN = 0;
}

// ---- button down

void BASETBROWSE::MOUSEBUTTONDOWN(MOUSEEVENT& e) {
    auto keep = shared_from_this();
    const POINT p = e.POSITION();

    // A click ends the edit first, with its text written: an editor whose
    // value could not be stored keeps its cell and its text.
    if (EDITMODE) {
        if (!settle_cell_edit()) return;
        const auto [row, column] = GETMROWCOL(p);
        MOVEINSIDE(row, column, true);
        // The row is drawn from its record: a click back on the stored cell
        // would only repaint the text it showed before the edit.
        REFRESHCURRENT();
        return;
    }

    if (e.ISRIGHTBUTTON()) {
        // A heading with a sort order (or its own block) switches the order.
        for (std::size_t i = 0; i < AHEADBUTTONS.size(); ++i) {
            auto b = AHEADBUTTONS[i].as<HEADBUTTON>();
            if (!b || !b->POINTINSIDE(p)) continue;
            const long n = static_cast<long>(i + 1);
            const long c = n <= FREEZE ? n : LEFTVISIBLE + n - FREEZE - 1;
            if (c > COLCOUNT) break;
            TbColumnPtr column = GETCOLUMN(c);
            if (column && (!column->COLORDER().empty() || (b->HEADERUDF().is_block() && column->ENABLEHEADERUDF()))) {
                CALLHEADERUDF(b, column, c);
                if (ObjectPtr form = owner_object(); form && has_method(*form, "INDEXSELECT")) send(*form, "INDEXSELECT");
                return;
            }
            break;
        }
        long code = 0;
        const long r = CALLKEYHANDLER(code, 3, event_value(e));
        if (r == 2) return;
        if (r == 1) pending_refresh(*this);
        if (auto form = owner_with_winmenu(*this)) TBSHOWPOPUPMENU(*form, static_cast<EVENT&>(e));
        return;
    }

    if (!LHASFOCUS) {
        HEADERFOCUS(true);
        SETFOCUS();
    }
    if (WSTATUS__ != 0) return;

    // A press on a heading never moves the cell cursor; it may start a drag.
    if (const long n = button_at(*this, p); n != 0) {
        auto b = head_button(*this, n);
        if (!EDITMODE && (ASTYLE[2] || ASTYLE[3]) && b && b->LCOLUMN && n <= static_cast<long>(AVISCOLUMNS.size())) {
            NDRAGCOLUMN = AVISCOLUMNS[static_cast<std::size_t>(n - 1)];
            NHEADBUTTONDOWN = n;
            TbColumnPtr column = GETCOLUMN(NDRAGCOLUMN);
            const bool can_move = ASTYLE[2] && column && column->ASTYLE[1];
            const bool can_size = ASTYLE[3] && column && column->ASTYLE[2];
            bool started = false;
            if (p.x < b->ORIGIN.x + 15 && NDRAGCOLUMN == COLCOUNT) {
                // The left part of the last heading moves, however narrow it is.
                if (can_move) {
                    POINTER(OCOLMOVEPOINTER);
                    started = true;
                }
            } else if (can_size && p.x > b->ORIGIN.x + b->SIZE.width - 15) {
                LCOLSIZING = true;
                POINTER(OCOLSIZEPOINTER);
                started = true;
            } else if (can_move && NDRAGCOLUMN > FREEZE) {
                POINTER(OCOLMOVEPOINTER);
                started = true;
            }
            if (started) {
                b->ACTIVATE();
                MOUSETRAPON();
                LMOUSEDOWN = true;
                drag_point_ = p;
            } else {
                // No drag: the heading must not be drawn pressed at the next header rebuild.
                NDRAGCOLUMN = NHEADBUTTONDOWN = 0;
            }
            return;
        }
        CUSTOMCONTROL::MOUSEBUTTONDOWN(e);
        return;
    }

    const long column = column_at(*this, p.x);
    const long row = column != 0 ? row_at(*this, p.y, false) : 0;
    if (column == 1 && row != 0 && is_instance_of("MARK_TBCWIN")) {
        MOVEINSIDE(row, 1, true);
    } else if (row != 0 && current_cell(*this, row, column, false)) {
        long code = 0;
        const long r = CALLKEYHANDLER(code, 1, event_value(e));
        if (r == 2) return;
        if (r == 1) pending_refresh(*this);
    } else if (row != 0 && column != 0 && record_of_row(*this, row) != 0) {
        MOVEINSIDE(row, column, true);
    }
    CUSTOMCONTROL::MOUSEBUTTONDOWN(e);
}

// ---- button up: the drop

void BASETBROWSE::MOUSEBUTTONUP(MOUSEEVENT& e) {
    if (!LMOUSEDOWN) return;
    auto keep = shared_from_this();
    MOUSETRAPOFF();
    LMOUSEDOWN = false;
    POINTER(ODEFAULTPOINTER);
    const POINT p = e.POSITION();
    if (column_on_screen(*this, NDRAGCOLUMN))
        if (auto b = head_button(*this, NHEADBUTTONDOWN)) b->DEACTIVATE();
    const bool in_band = p.y >= ODATAORIGIN.y && p.y <= ODATAORIGIN.y + OHEADSIZE.height + 20;
    long i = in_band ? drop_button_at(*this, p.x) : 0;
    if (i != 0 && !LCOLSIZING) {
        // The filler right of the last heading counts as the last heading.
        if (auto b = head_button(*this, i); b && !b->LCOLUMN) --i;
        const auto visible = static_cast<long>(AVISCOLUMNS.size());
        if (i >= 1 && i <= visible && AVISCOLUMNS[static_cast<std::size_t>(i - 1)] != NDRAGCOLUMN) {
            long target = AVISCOLUMNS[static_cast<std::size_t>(i - 1)];
            bool drop = true;
            // Frozen columns keep their places: the column lands right of them.
            if (target <= FREEZE) {
                if (FREEZE < static_cast<long>(AHEADBUTTONS.size()) && FREEZE < visible) target = AVISCOLUMNS[static_cast<std::size_t>(FREEZE)];
                else drop = false;
            }
            TbColumnPtr column = GETCOLUMN(NDRAGCOLUMN);
            if (drop && column && target != NDRAGCOLUMN) {
                DELCOLUMN(NDRAGCOLUMN);
                INSCOLUMN(target, column);
                NHEADBUTTONDOWN = NDRAGCOLUMN = 0;
                CONFIGURE();
            }
        }
    } else if (i != 0 && i >= NHEADBUTTONDOWN && NHEADBUTTONDOWN >= 1 &&
               NHEADBUTTONDOWN <= static_cast<long>(AVISCOLUMNS.size())) {
        if (TbColumnPtr column = GETCOLUMN(AVISCOLUMNS[static_cast<std::size_t>(NHEADBUTTONDOWN - 1)])) {
            // The tracking keeps a column at least 10 pixels wide; so does a
            // drop that came without tracking.
            long left = column->X;
            if (auto b = head_button(*this, NHEADBUTTONDOWN)) left = b->ORIGIN.x;
            const long w = std::max(p.x, left + 10) - column->X;
            column->WIDTH_ = w;
            column->WIDTH0_ = w;
            if (column->AVECHARWIDTH > 0) column->CHARCOUNT = w / column->AVECHARWIDTH;
            NHEADBUTTONDOWN = NDRAGCOLUMN = 0;
            CONFIGURE();
        }
    }
    LMOUSEDOWN = LCOLSIZING = LDRAGMOVED = LCOLDRAGSHOWN = false;
    NHEADBUTTONDOWN = NDRAGCOLUMN = 0;
}

// ---- the drag tracking

BASETBROWSE& BASETBROWSE::CHECKMOUSEDRAG() {
    auto b = head_button(*this, NHEADBUTTONDOWN);
    if (!b) return *this;
    long left = ODATAORIGIN.x;
    if (LCOLSIZING) left = b->ORIGIN.x;
    else if (TbColumnPtr frozen = FREEZE > 0 ? GETCOLUMN(FREEZE) : nullptr) left = frozen->X + frozen->WIDTH_;
    const long top = ODATAORIGIN.y + OHEADSIZE.height, right = ODATAORIGIN.x + OHEADSIZE.width, bottom = NDATABOTTOM;
    const POINT c = drag_point_;
    POINT to = c;
    to.y = std::max(std::min(c.y, top), std::min(bottom, top));
    if (LCOLSIZING) {
        to.x = c.x < left + 10 ? left + 10 : c.x > right ? right : c.x;
        if (to.x != c.x || to.y != c.y) {
            drag_point_ = to;
            warp_pointer(*this, to);
        }
        return *this;
    }

    bool no_drop = false, scroll_left = false, scroll_right = false;
    const bool in_band = c.y >= ODATAORIGIN.y && c.y <= ODATAORIGIN.y + OHEADSIZE.height + 20;
    auto first = head_button(*this, 1);
    auto last = head_button(*this, static_cast<long>(AHEADBUTTONS.size()));
    const long headings_end = last ? (last->LCOLUMN ? last->ORIGIN.x + last->SIZE.width : last->ORIGIN.x) : right;
    if (!in_band) no_drop = true;
    else if (c.x + 30 >= headings_end) scroll_right = true;
    else if (first && c.x <= first->ORIGIN.x) scroll_left = true;
    else if (drop_button_at(*this, c.x) == 0) no_drop = true;
    if (no_drop && !LCOLDRAGSHOWN) {
        POINTER(ONODRAGPOINTER);
        LCOLDRAGSHOWN = true;
    } else if (!no_drop && LCOLDRAGSHOWN) {
        POINTER(OCOLMOVEPOINTER);
        LCOLDRAGSHOWN = false;
    }
    if (c.x <= left) {
        to.x = left;
        scroll_left = true;
    } else if (c.x >= right) {
        to.x = right;
    }
    if (to.x != c.x || to.y != c.y) {
        drag_point_ = to;
        warp_pointer(*this, to);
    }
    if (!LCOLDRAGSHOWN && WSTATUS__ == 0) {
        if (scroll_left) {
            LDRAGMOVED = true;
            PANLEFT();
        } else if (scroll_right) {
            LDRAGMOVED = true;
            PANRIGHT();
        }
    }
    return *this;
}

// ---- double click

void BASETBROWSE::MOUSEBUTTONDOUBLECLICK(MOUSEEVENT& e) {
    auto keep = shared_from_this();
    // An editor whose value could not be stored is not given up by a double click.
    if (EDITMODE && OCELLEDITOR && cell_write_failed_) return;
    if (LMOUSEDOWN) {
        WSTATUS__ = 0;
        return;
    }
    if (WSTATUS__ != 0) return;
    const POINT p = e.POSITION();
    const long column = e.ISRIGHTBUTTON() ? 0 : column_at(*this, p.x);
    const long row = column != 0 ? row_at(*this, p.y, true) : 0;
    if (column == 0 || row == 0 || record_of_row(*this, row) == 0) {
        if (EDITMODE) try_send(*this, "DESTROYCELLEDIT", {Usual(true)});
        return;
    }
    if (!current_cell(*this, row, column, true)) {
        if (EDITMODE) try_send(*this, "DESTROYCELLEDIT", {Usual(true)});
        return;
    }
    if (EDITMODE && !KEYEVENTBLOCK.is_block()) {
        try_send(*this, "ENDCELLEDIT", {Usual(column)});
        return;
    }
    long code = 0;
    const long r = CALLKEYHANDLER(code, 2, event_value(e));
    if (r == 2) return;
    if (r == 1) pending_refresh(*this);
    TbColumnPtr c = GETCOLUMN(column);
    if ((ASTYLE[1] || (c && c->ASTYLE[0])) && !EDITMODE && !KEYEVENTBLOCK.is_block())
        try_send(*this, "PREPCELLEDIT", {Usual(column), Usual(false)});
}

// ---- the wheel

bool BASETBROWSE::wheel(int delta, bool horizontal) {
    // An open cell editor keeps its cell, and a heading drag its place.
    if (EDITMODE || LMOUSEDOWN) return true;
    const int k = horizontal ? 1 : 0;
    wheel_rest_[k] += delta;
    const int notches = wheel_rest_[k] / 120;
    wheel_rest_[k] %= 120;
    // A notch moves the rows a desktop wheel scrolls, sideways one column.
    wheel_steps_[k] += notches * (horizontal ? 1 : std::max(1, QApplication::wheelScrollLines()));
    wheel_step();
    return true;
}

namespace {
// The view one row on (d < 0: towards the top); FALSE at the end, where there is nothing more to show.
bool scroll_view_rows(BASETBROWSE& g, long d) {
    if (g.ROWCOUNT < 1 || g.AROWREC.empty() || g.AROWREC.front() == 0) return false;
    auto keep = g.weak_from_this().lock();
    // Is there a record beyond the row that comes into view? The walk comes back unheard.
    g.TBSUSPENDNOTIFY();
    const long reach = d < 0 ? -g.ROWPOS : g.ROWCOUNT - g.ROWPOS + 1;
    const long got = g.DEFSKIPPER(reach, Usual(1));
    if (got != 0) g.DEFSKIPPER(-got, Usual(1));
    g.TBRESETNOTIFY();
    if (got != reach) return false;
    // The current record keeps its place while it stays in view; at the edge it goes along.
    const bool edge = d < 0 ? g.ROWPOS >= g.ROWCOUNT : g.ROWPOS <= 1;
    if (!edge) {
        g.ROWPOS -= d;
        g.REFRESHALL(Usual(true));
        return true;
    }
    g.TBSUSPENDNOTIFY();
    const long moved = g.DEFSKIPPER(d, Usual(1));
    if (moved == 0) {
        g.TBRESETNOTIFY();
        return false;
    }
    // The rows shift with the view, so that the move's own notification finds the record in its row.
    if (d > 0) {
        g.AROWREC.erase(g.AROWREC.begin());
        g.AROWREC.push_back(0);
        if (!g.AROWMARK.empty()) g.AROWMARK.erase(g.AROWMARK.begin());
        g.AROWMARK.push_back(1);
    } else {
        g.AROWREC.insert(g.AROWREC.begin(), 0);
        g.AROWREC.pop_back();
        g.AROWMARK.insert(g.AROWMARK.begin(), 1);
        g.AROWMARK.pop_back();
    }
    g.REFRESHALL(Usual(true));
    g.TBRESETNOTIFY();
    g.NOTIFYSERVER(true);
    g.SETVTHUMBPOS(Usual(moved));
    return true;
}

// The view one column on (d < 0: to the left); FALSE at the end.
bool scroll_view_columns(BASETBROWSE& g, long d) {
    if (g.COLCOUNT < 1 || g.AVISCOLUMNS.empty()) return false;
    if (d > 0 ? g.FULLRVISIBLE >= g.COLCOUNT : g.LEFTVISIBLE <= g.FREEZE + 1) return false;
    g.LEFTVISIBLE += d;
    g.WRITEHEADER();
    // The current column stays while it is in view, else it is the nearest one that is.
    if (g.COLPOS > g.FREEZE && !column_on_screen(g, g.COLPOS))
        g.COLPOS = g.COLPOS < g.LEFTVISIBLE ? g.LEFTVISIBLE : std::max(g.FULLRVISIBLE, g.LEFTVISIBLE);
    g.WSTATUS__ = d > 0 ? 9 : 8;
    g.AMOVECOL = {Usual(g.LEFTVISIBLE), Usual(g.RIGHTVISIBLE)};
    g.REPAINT();
    g.set_hthumb(g.COLPOS);
    return true;
}
} // namespace

// Each step scrolls the view by one row or column, taken once the grid has drawn the one before.
void BASETBROWSE::wheel_step() {
    if (wheel_scheduled_ || !wheel_pending() || !HANDLE()) return;
    // An edit begun meanwhile ends the turn.
    if (EDITMODE) {
        wheel_steps_[0] = wheel_steps_[1] = 0;
        return;
    }
    if (STABLE() && ACALLBUFFER.empty() && !has_update_region()) {
        const int k = wheel_steps_[0] ? 0 : 1;
        const bool back = wheel_steps_[k] > 0;
        wheel_steps_[k] += back ? -1 : 1;
        const bool moved = k ? scroll_view_columns(*this, back ? -1 : 1) : scroll_view_rows(*this, back ? -1 : 1);
        // At an end the rest of the turn has nothing to show.
        if (!moved) wheel_steps_[k] = 0;
        if (!wheel_pending()) return;
    }
    std::weak_ptr<Object> weak = weak_from_this();
    wheel_scheduled_ = true;
    QTimer::singleShot(0, HANDLE(), [weak] {
        auto g = std::dynamic_pointer_cast<BASETBROWSE>(weak.lock());
        if (!g) return;
        g->wheel_scheduled_ = false;
        gui::event_guard([&] { g->wheel_step(); });
    });
}

// ---- the context menu

namespace {
bool key_message(unsigned m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_CHAR; }
bool mouse_message(unsigned m) { return m >= WM_MOUSEMOVE && m <= WM_RBUTTONDBLCLK; }
} // namespace

bool TBSHOWPOPUPMENU(Object& window, EVENT& e) {
    auto* w = dynamic_cast<WINDOW*>(&window);
    std::shared_ptr<MENU> menu = w ? w->MENU() : nullptr;
    if (!menu || !menu->is_instance_of("DD_WINMENU")) return false;
    QPoint at;
    if (key_message(e.MESSAGE())) {
        const Usual key = ivar_get(*menu, "SIPOPUPKEY");
        const long popup_key = key.is_number() ? static_cast<long>(key.integer()) : 116;
        const long vk = static_cast<long>(e.keycode ? e.keycode : e.WPARAM());
        if (vk != popup_key) return false;
        QWidget* client = w->canvas() ? w->canvas() : w->HANDLE();
        at = client ? client->mapToGlobal(QPoint(50, 100)) : QPoint(50, 100);
    } else if (mouse_message(e.MESSAGE())) {
        if (!e.right_button) return false;
        // The position is the receiving window's: the grid's for the grid's own event.
        WINDOW* from = e.window() ? e.window() : w;
        const QPoint client(static_cast<int>(e.position.x), static_cast<int>(from->canvas_height() - e.position.y));
        at = from->HANDLE() ? from->HANDLE()->mapToGlobal(client) : client;
    } else {
        return true;
    }
    const Usual rows = ivar_get(*menu, "APOPUP");
    if (!rows.is_array() || rows.array()->empty()) return false;

    auto popup = std::make_shared<MENU>(true);
    QMenu* shown = popup->popup_menu();
    const Symbol first_popup("1");
    for (const Usual& row : *rows.array()) {
        if (!row.is_array() || row.array()->size() < 7) break;
        const Array& item = *row.array();
        if (!item[0].is_symbol() || !(item[0].symbol() == first_popup)) break;
        const long state = item[6].is_number() ? static_cast<long>(item[6].integer()) : 1;
        const QString text = to_qstring(item[5].is_string() ? item[5].str() : std::string());
        if (auto sub = item[2].as<MENU>()) {
            // The submenu's own items, shown under a heading of this popup.
            QMenu* under = shown->addMenu(text);
            QWidget* from = sub->popup_menu() ? static_cast<QWidget*>(sub->popup_menu()) : static_cast<QWidget*>(sub->menubar());
            if (from) under->addActions(from->actions());
            if (state == 0) under->menuAction()->setEnabled(false);
        } else if (state == 2) {
            popup->APPENDSEPARATOR();
        } else {
            const auto id = static_cast<unsigned>(item[4].integer());
            // The window's name for the item, so that its command reaches the right handler.
            if (HyperLabelPtr hl = menu->HYPERLABEL(id)) popup->REGISTERITEM(id, hl);
            if (QAction* a = popup->APPENDITEM(id, item[5].is_string() ? item[5].str() : std::string())) a->setText(text);
            if (state == 0) popup->DISABLEITEM(id);
        }
    }
    if (!shown->actions().isEmpty()) track_popup_menu(*popup, shown, at, TPM_LEFTBUTTON, *w);
    return true;
}

bool grid_popup_key(BASETBROWSE& g, KEYEVENT& e) {
    auto form = owner_with_winmenu(g);
    if (!form || !form->is_instance_of("APPDATAWINDOW")) return false;
    const Usual key = ivar_get(*form->MENU(), "SIPOPUPKEY");
    if (!key.is_number() || static_cast<long>(key.integer()) != static_cast<long>(e.KEYCODE())) return false;
    TBSHOWPOPUPMENU(*form, static_cast<EVENT&>(e));
    return true;
}

// ---- the points and events of tests and scripts

bool grid_cell_point(const BASETBROWSE& g, long row, long place, POINT& at) {
    if (row < 1 || row > static_cast<long>(g.AROWPOINT.size()) || place < 1 ||
        place > static_cast<long>(g.AVISCOLUMNS.size()))
        return false;
    TbColumnPtr c = g.GETCOLUMN(g.AVISCOLUMNS[static_cast<std::size_t>(place - 1)]);
    if (!c) return false;
    at = {c->X + c->WIDTH_ / 2, g.AROWPOINT[static_cast<std::size_t>(row - 1)].y + 2 + g.ROWHEIGHT / 2};
    return true;
}

bool grid_heading_point(const BASETBROWSE& g, long place, POINT& at) {
    auto b = head_button(g, place);
    if (!b) return false;
    at = {b->BUTTONAREA.left() + b->BUTTONAREA.width() / 2, b->BUTTONAREA.bottom() + b->BUTTONAREA.height() / 2};
    return true;
}

bool grid_grip_point(const BASETBROWSE& g, long place, POINT& at) {
    auto b = head_button(g, place);
    if (!b) return false;
    at = {b->ORIGIN.x + b->SIZE.width - 5, b->BUTTONAREA.bottom() + b->BUTTONAREA.height() / 2};
    return true;
}

namespace {
void send_mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held) {
    if (!w) return;
    QMouseEvent ev(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

// The focus a press gives the widget before the press itself arrives, as Qt gives it.
void click_focus(QWidget* w) {
    if (w && (w->focusPolicy() & Qt::ClickFocus) && !w->hasFocus()) gui::give_focus(w, Qt::MouseFocusReason);
}
} // namespace

void grid_mouse(BASETBROWSE& g, GridMouse kind, POINT at) {
    QPointer<QWidget> w = g.HANDLE();
    if (!w) return;
    const QPointF pos = g.to_qt(at);
    const Qt::MouseButton button = kind == GridMouse::RightClick ? Qt::RightButton : Qt::LeftButton;
    click_focus(w);
    send_mouse(w, QEvent::MouseButtonPress, pos, button, button);
    send_mouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
    if (kind == GridMouse::DoubleClick) {
        // A hand's second press comes after the first one's move was drawn:
        // a grid still busy with it would drop the double click.
        for (int i = 0; i < 500 && w && !g.STABLE(); ++i) QApplication::processEvents();
        if (!w) return;
        send_mouse(w, QEvent::MouseButtonDblClick, pos, button, button);
        send_mouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
    }
}

void grid_wheel(BASETBROWSE& g, int delta, bool shift) {
    QPointer<QWidget> w = g.HANDLE();
    if (!w) return;
    // Over the middle of the grid, where a hand turns it.
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                  shift ? Qt::ShiftModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

void grid_drag(BASETBROWSE& g, POINT from, POINT to) {
    QPointer<QWidget> w = g.HANDLE();
    if (!w) return;
    click_focus(w);
    send_mouse(w, QEvent::MouseButtonPress, g.to_qt(from), Qt::LeftButton, Qt::LeftButton);
    // A few steps on the way, as a hand moves.
    for (int i = 1; i <= 4; ++i) {
        const POINT p{from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4};
        send_mouse(w, QEvent::MouseMove, g.to_qt(p), Qt::NoButton, Qt::LeftButton);
    }
    send_mouse(w, QEvent::MouseButtonRelease, g.to_qt(to), Qt::LeftButton, Qt::NoButton);
}

bool grid_mouse_step(BASETBROWSE& g, const std::string& kind, const std::string& numbers) {
    std::vector<long> n;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = numbers.find(',', at);
        const std::string part = numbers.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        const long v = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || !end || *end) return false;
        n.push_back(v);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    POINT from, to;
    if (kind == "rclick-heading") {
        if (n.size() != 1 || !grid_heading_point(g, n[0], from)) return false;
        grid_mouse(g, GridMouse::RightClick, from);
        return true;
    }
    if (kind == "wheel" || kind == "shift-wheel") {
        if (n.size() != 1) return false;
        grid_wheel(g, static_cast<int>(n[0]), kind == "shift-wheel");
        return true;
    }
    if (n.size() != 2) return false;
    if (kind == "drag-heading") {
        if (!grid_heading_point(g, n[0], from) || !grid_heading_point(g, n[1], to)) return false;
        grid_drag(g, from, to);
    } else if (kind == "size-heading") {
        if (!grid_grip_point(g, n[0], from)) return false;
        grid_drag(g, from, POINT{n[1], from.y});
    } else if (kind == "click" || kind == "dblclick" || kind == "rclick") {
        if (!grid_cell_point(g, n[0], n[1], from)) return false;
        grid_mouse(g, kind == "click" ? GridMouse::Click : kind == "dblclick" ? GridMouse::DoubleClick : GridMouse::RightClick,
                   from);
    } else {
        return false;
    }
    return true;
}

// ---- by name

void register_mouse_members(ClassDef& c) {
    using G = BASETBROWSE;
    auto arg = [](const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); };
    auto mouse = [arg](const Array& a) { return dynamic_cast<MOUSEEVENT*>(arg(a, 0).object().get()); };
    auto point = [arg](const Array& a) {
        const Usual p = arg(a, 0);
        if (!p.is_array() || p.array()->size() < 2) return POINT{};
        return POINT{static_cast<long>((*p.array())[0].integer()), static_cast<long>((*p.array())[1].integer())};
    };
    auto grid = [](G& g) { return Usual(g.weak_from_this().lock()); };
    c.method<G>("MOUSEBUTTONDOWN", [mouse, grid](G& g, const Array& a) {
         if (auto* e = mouse(a)) g.MOUSEBUTTONDOWN(*e);
         return grid(g);
     })
        .method<G>("MOUSEBUTTONUP", [mouse, grid](G& g, const Array& a) {
            if (auto* e = mouse(a)) g.MOUSEBUTTONUP(*e);
            return grid(g);
        })
        .method<G>("MOUSEBUTTONDOUBLECLICK", [mouse, grid](G& g, const Array& a) {
            if (auto* e = mouse(a)) g.MOUSEBUTTONDOUBLECLICK(*e);
            return grid(g);
        })
        .method<G>("CHECKMOUSEDRAG", [grid](G& g, const Array&) { g.CHECKMOUSEDRAG(); return grid(g); })
        .method<G>("GETMROWCOL", [point](G& g, const Array& a) {
            const auto [row, column] = g.GETMROWCOL(point(a));
            return Usual(Array{Usual(row), Usual(column)});
        })
        .method<G>("MOUSEINTBCOL", [mouse](G& g, const Array& a) {
            auto* e = mouse(a);
            return Usual(e ? g.MOUSEINTBCOL(*e) : false);
        })
        .method<G>("MOUSEINTBROW", [mouse](G& g, const Array& a) {
            auto* e = mouse(a);
            return Usual(e ? g.MOUSEINTBROW(*e) : false);
        })
        .method<G>("MOUSEINHEADER", [mouse](G& g, const Array& a) {
            auto* e = mouse(a);
            return Usual(e ? g.MOUSEINHEADER(*e) : 0L);
        })
        .method<G>("MOUSETRAPON", [grid](G& g, const Array&) { g.MOUSETRAPON(); return grid(g); })
        .method<G>("MOUSETRAPOFF", [grid](G& g, const Array&) { g.MOUSETRAPOFF(); return grid(g); });
    for (const char* name : {"COLMOVE", "COLSIZE", "NODRAG"}) define_class(name, "POINTER");
    // The form bases reach the context menu through their hook.
    set_tbshowpopupmenu_hook([](Object& form, MOUSEEVENT& e) { return TBSHOWPOPUPMENU(form, static_cast<EVENT&>(e)); });
}

} // namespace kv
