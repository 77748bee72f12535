// The grid follows its table: the server's notifications (coalesced while a
// move of the grid is not painted yet), record-pointer moves made elsewhere,
// appending and deleting through the server, and the vertical scroll bar
// whose thumb shows where the current record lies.
#include <QWidget>

#include "grid/basetbrowse.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/orderinfo.h"
#include "platform/xbase/sqlselect.h"

namespace kv {

namespace {
// Both casts give null for an empty pointer and for an object of another class alike, so one test
// of the result covers both cases.
std::shared_ptr<SCROLLBAR> bar_of(const ObjectPtr& o) { return std::dynamic_pointer_cast<SCROLLBAR>(o); }
std::shared_ptr<RANGE> range_of(const ObjectPtr& o) { return std::dynamic_pointer_cast<RANGE>(o); }
} // namespace

// ---- appending and deleting

namespace {
// The steps APPEND and DELETE share; change is the server's action, step +1 or -1.
template <class F>
bool change_records(BASETBROWSE& g, long step, F change) {
    // Nothing is changed unless there is a server, ASTYLE[0] allows it and the column at COLPOS
    // has a data server. The change itself then goes to the grid's attached server, not to the
    // column's.
    if (g.SERVERTYPE() == 0 || !g.ASTYLE[0]) return false;
    TbColumnPtr c = g.GETCOLUMN(g.COLPOS);
    if (!c || !std::dynamic_pointer_cast<DATASERVER>(c->SERVER)) return false;
    DataServerPtr s = g.attached_server();
    if (!s) return false;
    // The server's own notice of the change reaches the grid too: the range
    // is taken before, so that it grows (or shrinks) by one, not by two.
    auto range = range_of(g.OVSCROLLRANGE);
    const long min = range ? range->MIN() : 0, max = range ? range->MAX() : 0;
    auto bar = bar_of(g.OVSCROLL);
    const long thumb = bar ? bar->THUMBPOSITION() : 0;
    // A refused or failed change returns before the refresh, so rows, range and thumb stay as they
    // were.
    if (!change(*s)) return false;
    g.DEFSKIPPER(0);
    g.REFRESHALL(Usual(true));
    if (g.LVSCROLL) {
        // The new end is computed from the value saved before the change. With a range of 1 to 50,
        // an append's notice may already have made it 51; writing 50 + 1 sets 51 again, where
        // adding to the current range would give 52.
        if (range) g.SETVSCROLLRANGE(min, max + step);
        if (bar) bar->THUMBPOSITION(thumb + step);
    }
    return true;
}
} // namespace

bool BASETBROWSE::APPEND() {
    return change_records(*this, 1, [](DATASERVER& s) {
        // A DBSERVER is called directly. Another server is sent the method by name, and the append
        // counts as done only if the send succeeds and the answer is true.
        if (auto* db = dynamic_cast<DBSERVER*>(&s)) return db->APPEND();
        Usual r;
        return try_send(s, "APPEND", {}, &r) && r.logic();
    });
}

bool BASETBROWSE::DELETE_() {
    return change_records(*this, -1, [](DATASERVER& s) {
        if (auto* db = dynamic_cast<DBSERVER*>(&s)) return db->DELETE_();
        Usual r;
        return try_send(s, "DELETE", {}, &r) && r.logic();
    });
}

// ---- the server's notifications

Usual BASETBROWSE::NOTIFY(long code, const Usual&) {
    // Holds the grid while the refreshes and moves below run, since they may release its last
    // other owner. Unlike shared_from_this, this gives null instead of throwing when no shared
    // pointer owns the grid.
    auto keep = weak_from_this().lock();
    const bool has_bar = LVSCROLL && OVSCROLL;
    // Moves only the upper end of the range; without a bar or a range object it does nothing.
    const auto widen = [this, has_bar](long by) {
        if (!has_bar) return;
        if (auto r = range_of(OVSCROLLRANGE)) SETVSCROLLRANGE(r->MIN(), r->MAX() + by);
    };
    // Answered before the pending test, so an intended move is allowed even while a paint is
    // outstanding.
    if (code == NOTIFYINTENTTOMOVE) return Usual(true);
    // While a paint is pending, further notices only keep the range right and start no second
    // refresh. Three appends in a row thus widen the range by three but share one repaint.
    if (LNOTIFYPENDING) {
        if (code == NOTIFYAPPEND) widen(1);
        if (code == NOTIFYDELETE) {
            if (!runtime().deleted_hidden) return Usual(true);
            widen(-1);
        }
        if (CURRENTVIEW == Symbol("FORMVIEW")) {
            NREFRESH = 2;
            // Only a status up to 100 is replaced here; a higher one is left for the move it
            // belongs to.
            if (WSTATUS__ <= 100) WSTATUS__ = 93;
        }
        return Usual(false);
    }
    switch (code) {
    case NOTIFYCOMPLETION:
        // The flag is set before the refresh is asked for, so that a notice arriving from then on
        // takes the short path above.
        LNOTIFYPENDING = true;
        if (EDITMODE && LEDITAUTOREFRESH) REFRESHALL(Usual(true));
        else REFRESHCURRENT(Usual(true));
        break;
    case NOTIFYFIELDCHANGE: break;
    case NOTIFYFILECHANGE:
        LNOTIFYPENDING = true;
        REFRESHALL(Usual(true));
        break;
    case NOTIFYGOBOTTOM:
    case NOTIFYGOTOP:
        LNOTIFYPENDING = true;
        // The server stands at that end already. A grid that cannot paint now
        // (hidden, or busy so that the move would wait in its call buffer)
        // would move the server there again later, over the moves made in
        // the meantime: it shows the record the server stands on then, in
        // place of a move's paint still to come (an open cell editor stays).
        if (!HANDLE() || !HANDLE()->isVisible() || (busy(code == NOTIFYGOTOP) && WSTATUS__ != 125)) {
            if (WSTATUS__ > 100) WSTATUS__ = 93;
            REFRESHALL(Usual(true));
        } else if (code == NOTIFYGOTOP) {
            GOTOP();
        } else {
            GOBOTTOM();
        }
        break;
    case NOTIFYDELETE:
        // Where deleted records are not hidden the row stays in the grid, so neither the range nor
        // the rows need to change.
        if (runtime().deleted_hidden) {
            widen(-1);
            LNOTIFYPENDING = true;
            REFRESHALL(Usual(true));
        }
        break;
    case NOTIFYAPPEND:
        widen(1);
        LNOTIFYPENDING = true;
        REFRESHALL(Usual(true));
        break;
    case NOTIFYCLOSE: break;
    default: UPDATEPOSITION(code); break;
    }
    return Usual(true);
}

// Follows a move of the record pointer made elsewhere. If the record is among the rows in AROWREC
// only the row position changes, otherwise the whole grid is refreshed.
BASETBROWSE& BASETBROWSE::UPDATEPOSITION(long code) {
    const long recno = identity();
    // ROWPOS counts from 1. The two bounds tests stand first so that the index is valid when
    // AROWREC is read; an empty grid leaves here as well.
    if (static_cast<long>(AROWREC.size()) < ROWPOS || ROWPOS < 1 || AROWREC[static_cast<std::size_t>(ROWPOS - 1)] == recno) {
        LNOTIFYPENDING = false;
        return *this;
    }
    if (code == NOTIFYAPPEND && LVSCROLL && OVSCROLL)
        if (auto r = range_of(OVSCROLLRANGE)) SETVSCROLLRANGE(r->MIN(), r->MAX() + 1);
    ++NPOSCOUNT;
    // From the second counted move on, or with server type 3, the search through the rows is
    // skipped and a full refresh is requested.
    if (NPOSCOUNT > 1 || SERVERTYPE_ == 3) {
        WSTATUS__ = 93;
        LNOTIFYPENDING = true;
        REFRESHALL();
        return *this;
    }
    long found = 0;
    for (std::size_t i = 0; i < AROWREC.size(); ++i)
        if (AROWREC[i] == recno && recno != 0) {
            found = static_cast<long>(i + 1);
            break;
        }
    // With AROWREC holding 10, 11, 12, ROWPOS 1 and the server on 12, found is 3: the thumb moves
    // by 2 and ROWPOS becomes 3. Status 93 is already set here, so no further paint is asked for.
    if (found != 0 && WSTATUS__ == 93) {
        SETVTHUMBPOS(Usual(found - ROWPOS));
        ROWPOS = found;
    } else if (found != 0) {
        const long old = ROWPOS;
        WSTATUS__ = 116;
        // Both rows are requested, the old one and the new one, by setting ROWPOS around the two
        // calls. ROWPOS then goes back to the old row, and the pair in AMOVECOL, such as 1 and 3,
        // records the step.
        AMOVECOL = {Usual(old), Usual(found)};
        LNOTIFYPENDING = true;
        REPAINTCURRENT();
        ROWPOS = found;
        REPAINTCURRENT();
        ROWPOS = old;
    } else {
        LNOTIFYPENDING = true;
        WSTATUS__ = 93;
        REFRESHALL(Usual(true));
    }
    return *this;
}

// ---- the vertical scroll bar

namespace {
// A logic FALSE switches a bar off: it is destroyed (paint reason 7).
bool switched_off(const Usual& on, ObjectPtr& bar, bool& flag, long& status) {
    flag = true;
    // Only a logic FALSE switches off; nil, a number or TRUE leaves the flag on and the bar
    // untouched.
    if (!on.is_logic() || on.logic()) return false;
    if (bar) {
        status = 7;
        bar->DESTROY();
        bar.reset();
    }
    flag = false;
    return true;
}
} // namespace

BASETBROWSE& BASETBROWSE::ENABLEVSCROLL(const Usual& on, const Usual& min, const Usual& max) {
    if (switched_off(on, OVSCROLL, LVSCROLL, WSTATUS__)) return *this;
    if (min.is_number() && max.is_number()) {
        OVSCROLLRANGE = std::make_shared<RANGE>(static_cast<long>(min.integer()), static_cast<long>(max.integer()));
        // Marks the range as given, not counted, which makes SETVTHUMBPOS move the thumb by steps.
        // The width becomes the amount by which the range grows later: 1 to 100 gives 99. An
        // existing bar receives the range only when it is rebuilt or SETVSCROLLRANGE is called.
        LVRANGESET = true;
        SQLSKIPRANGE = static_cast<long>(max.integer() - min.integer());
    }
    return *this;
}

BASETBROWSE& BASETBROWSE::ENABLEHSCROLL(const Usual& on, const Usual& min, const Usual& max) {
    if (switched_off(on, OHSCROLL, LHSCROLL, WSTATUS__)) return *this;
    if (min.is_number() && max.is_number())
        OHSCROLLRANGE = std::make_shared<RANGE>(static_cast<long>(min.integer()), static_cast<long>(max.integer()));
    return *this;
}

BASETBROWSE& BASETBROWSE::SETVSCROLLRANGE(long min, long max) {
    if (!LVSCROLL) return *this;
    // The range object is replaced, never altered in place, and the bar gets the same ends so that
    // the two agree.
    OVSCROLLRANGE = std::make_shared<RANGE>(min, max);
    if (auto bar = bar_of(OVSCROLL)) bar->RANGE(min, max);
    return *this;
}

// Replaces the bar with a new one at the grid's present size. The thumb position is lost with the
// old bar, so a caller that needs it must save it first, as vertical_range_step does.
BASETBROWSE& BASETBROWSE::DIMVSCROLLBAR() {
    if (!LVSCROLL) return *this;
    const long status = WSTATUS__;
    WSTATUS__ = 7;
    if (OVSCROLL) {
        OVSCROLL->DESTROY();
        OVSCROLL.reset();
    }
    auto bar = std::make_shared<VERTICALSCROLLBAR>(this, 1, POINT{NRIGHT + 1, NBOTTOM - 1},
                                                   DIMENSION{NVSCROLLWIDTH, NTOP - NBOTTOM + 4});
    if (auto r = range_of(OVSCROLLRANGE)) bar->RANGE(r->MIN(), r->MAX());
    if (bar->HANDLE()) bar->HANDLE()->setAccessibleName(QStringLiteral("Bildlauf senkrecht"));
    bar->SHOW();
    OVSCROLL = bar;
    WSTATUS__ = status;
    return *this;
}

void BASETBROWSE::vertical_range_step() {
    if (!LVSCROLL) return;
    if (!OVSCROLLRANGE) {
        long n = 0;
        if (auto* db = dynamic_cast<DBSERVER*>(server_.get()); db && SERVERTYPE_ == 1) {
            if (DBCONDITION[0].empty()) {
                n = db->LASTREC();
            } else {
                // Under a condition the record count would not match the rows shown, so the stored
                // width serves as an estimate and the thumb then moves by steps.
                n = SQLSKIPRANGE;
                LVRANGESET = true;
            }
        } else if (auto* sql = dynamic_cast<SQLSELECT*>(server_.get()); sql && SERVERTYPE_ >= 2) {
            n = sql->RECCOUNT();
            if (n <= 0) {
                n = SQLSKIPRANGE;
                LVRANGESET = true;
            }
        } else {
            // No count can be had from such a server, so the bar is switched off altogether.
            ENABLEVSCROLL(Usual(false));
            return;
        }
        SETVSCROLLRANGE(1, n);
    }
    const long saved = bar_of(OVSCROLL) ? bar_of(OVSCROLL)->THUMBPOSITION() : 0;
    DIMVSCROLLBAR();
    auto bar = bar_of(OVSCROLL);
    if (bar && saved > 0) bar->THUMBPOSITION(saved);
    else SETVTHUMBPOS();
}

// Places the thumb in one of three ways: at the absolute position, at an end of the range, or by a
// step from where it stands. Without a step or an end the last two leave it alone.
BASETBROWSE& BASETBROWSE::SETVTHUMBPOS(const Usual& skip, const Usual& bottom, const Usual& top) {
    auto bar = bar_of(OVSCROLL);
    if (!LVSCROLL || !bar) return *this;
    auto range = range_of(OVSCROLLRANGE);
    const long min = range ? range->MIN() : bar->RANGE().MIN();
    const long max = range ? range->MAX() : bar->RANGE().MAX();
    const bool to_bottom = bottom.is_logic() && bottom.logic();
    const bool to_top = top.is_logic() && top.logic();
    auto* db = dynamic_cast<DBSERVER*>(server_.get());
    if (SERVERTYPE_ == 1 && db && DBCONDITION[0].empty() && !LVRANGESET) {
        // The absolute position: in the active order, else the record number.
        bar->THUMBPOSITION(db->INDEXORD() > 0 ? static_cast<long>(ORDERINFO(*db, 3, Usual(), Usual()).integer()) : db->RECNO());
        return *this;
    }
    if (SERVERTYPE_ == 0) {
        bar->THUMBPOSITION(to_bottom ? max : to_top ? min : static_cast<long>(XPTR.integer()));
        return *this;
    }
    if (!skip.is_number()) {
        if (to_bottom) bar->THUMBPOSITION(max);
        else if (to_top) bar->THUMBPOSITION(min);
        return *this;
    }
    const long n = static_cast<long>(skip.integer());
    // A given range may be too short, so it grows before the thumb moves. With a range of 1 to
    // 100, SQLSKIPRANGE 99, the thumb at 95 and a step of 10, 105 passes 100: the range becomes 1
    // to 199 and the thumb 105.
    if (to_bottom || (LVRANGESET && bar->THUMBPOSITION() + n > max)) SETVSCROLLRANGE(1, max + SQLSKIPRANGE);
    bar->THUMBPOSITION(bar->THUMBPOSITION() + n);
    return *this;
}

void BASETBROWSE::VERTICALSCROLL(SCROLLEVENT& e) {
    auto keep = weak_from_this().lock();
    if (WSTATUS__ == 6) return;
    LVSCROLLED = true;
    const long type = e.TYPE();
    // Another record: the open cell's edit is stored first, or its editor stays on it.
    if (type != SCROLLTHUMBMOVING && EDITMODE && !settle_cell_edit()) {
        // The edit could not be settled, so a drag in progress is dropped and the thumb is placed
        // again for the record that stays current.
        LSCROLLBUSY = false;
        SETVTHUMBPOS();
        return;
    }
    switch (type) {
    case SCROLLPAGEUP: PAGEUP(); break;
    case SCROLLPAGEDOWN: PAGEDOWN(); break;
    case SCROLLLINEUP: UP_(); break;
    case SCROLLLINEDOWN: DOWN_(); break;
    case SCROLLTOTOP: GOTOP(); break;
    case SCROLLTOBOTTOM: GOBOTTOM(); break;
    case SCROLLTHUMBMOVING:
        // Only the first movement of a drag stores the starting position. The grid itself does not
        // move until the thumb is released.
        if (!LSCROLLBUSY) {
            LSCROLLBUSY = true;
            NTHUMBSTART = e.POSITION();
        }
        return;
    case SCROLLTHUMBRELEASED: {
        if (!LSCROLLBUSY) return;
        LSCROLLBUSY = false;
        const long p = e.POSITION();
        auto bar = bar_of(OVSCROLL);
        const long min = bar ? bar->RANGE().MIN() : 0;
        const long max = bar ? bar->RANGE().MAX() : 0;
        if (max == 0) return;
        if (p <= min) {
            WSTATUS__ = 0;
            GOTOP();
            return;
        }
        // The upper end of a given range need not be the last record, so there the release is
        // treated as a step instead.
        if (p >= max && !LVRANGESET) {
            WSTATUS__ = 0;
            GOBOTTOM();
            return;
        }
        // Status 97 is a marker: if another value stands there after DEFSKIPPER, the skip has set
        // a status of its own, which is kept below unless it is 0.
        WSTATUS__ = 97;
        const long d = p - NTHUMBSTART;
        // d is the distance asked for and g the distance achieved. Dragging from 10 to 35 asks for
        // 25: if g is 25 the thumb moves by 25 and the data is repainted, if g is 18 the table
        // ended early and the grid goes to the bottom.
        const long g = DEFSKIPPER(d, Usual(5));
        const long s = WSTATUS__;
        if (g == 0) {
            if (d < 0) SETVTHUMBPOS(Usual(), Usual(), Usual(true));
            else if (d > 0) {
                SETVTHUMBPOS(Usual(), Usual(true));
                WSTATUS__ = 1;
            } else {
                WSTATUS__ = 0;
            }
            if (s != 97 && s != 0) WSTATUS__ = s;
        } else if (d < 0 && g > d) {
            WSTATUS__ = 0;
            GOTOP();
        } else if (d > 0 && g < d) {
            WSTATUS__ = 0;
            GOBOTTOM();
        } else {
            // The whole step succeeded although the thumb was pulled to the end of a given range,
            // so more records may follow: passing the bottom flag with the step makes the range
            // grow.
            if (d == g && LVRANGESET && p >= max) SETVTHUMBPOS(Usual(g), Usual(true));
            else SETVTHUMBPOS(Usual(g));
            REPAINTDATA();
            WSTATUS__ = s != 97 && s != 0 ? s : 1;
        }
        return;
    }
    default: return;
    }
    // Reached after the page, line and end moves. The thumb is corrected here only if the move hit
    // an end.
    if (HITBOTTOM) SETVTHUMBPOS(Usual(), Usual(true));
    else if (HITTOP) SETVTHUMBPOS(Usual(), Usual(), Usual(true));
}

} // namespace kv
