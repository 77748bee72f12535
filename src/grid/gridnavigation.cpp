// The grid's row moves: one row, a page, the top and the bottom of the
// scope, a given record, and the skipper under the conditions. Each move
// suspends the server's notifications while it walks, records a paint
// reason for the next paint and ends with one notification of all clients.
#include <QWidget>

#include "forms/fwfunctions.h"
#include "forms/scopedmoves.h"
#include "grid/basetbrowse.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/sqlselect.h"

namespace kv {

namespace {
// The answer of a top or bottom block: anything but a logic FALSE counts as done.
bool block_done(const Usual& r) { return !(r.is_logic() && !r.logic()); }
} // namespace

// ---- busy test, permission, identity

bool BASETBROWSE::busy(bool top_protocol) const {
    // Status 2 passes only under the top protocol. EXPOSE sets it before it runs the top block on
    // the first paint, so a GOTOP made by that block is not queued as busy. Status 115 passes only
    // under the other test.
    const long s = WSTATUS__;
    if (top_protocol) return !(s == 0 || s == 2 || s == 6 || s == 54);
    return !(s == 0 || s == 54 || s == 6 || s == 115);
}

// Without LCHECKINTENT or without a server there is nobody to ask, and the move goes ahead. The
// row and page moves ask before they suspend notifications, so a refusal there leaves no level to
// release.
bool BASETBROWSE::may_move() {
    if (!LCHECKINTENT || !server_) return true;
    const Usual r = server_->NOTIFY(NOTIFYINTENTTOMOVE);
    return block_done(r);
}

// DOWN_ and UP_ compare this number before and after a move to see whether the source changed its
// record. A server of neither class answers 0 both times and so looks unmoved.
long BASETBROWSE::identity() const {
    if (SERVERTYPE_ == 0) return static_cast<long>(XPTR.integer());
    if (auto* db = dynamic_cast<DBSERVER*>(server_.get())) return db->RECNO();
    if (auto* sql = dynamic_cast<SQLSELECT*>(server_.get())) return static_cast<long>(sql->RECNO().integer());
    return 0;
}

// Puts the source on the record kept for screen row r and makes r the current row. A row outside
// AROWREC is ignored and ROWPOS stays as it was, so callers must not assume that it changed.
void BASETBROWSE::goto_row(long r) {
    if (r < 1 || r > static_cast<long>(AROWREC.size())) return;
    const long rec = AROWREC[static_cast<std::size_t>(r - 1)];
    switch (SERVERTYPE_) {
    case 0: XPTR = Usual(rec); break;
    case 1:
        if (auto* db = dynamic_cast<DBSERVER*>(server_.get())) db->GOTO(rec);
        break;
    // The distance is taken from the old ROWPOS, so ROWPOS may change only after the switch. From
    // row 5 to row 2 the cursor is asked for -3.
    default:
        // A query cursor moves relatively from the row it stands on.
        if (r != ROWPOS) DEFSKIPPER(r - ROWPOS);
        break;
    }
    ROWPOS = r;
}

// ---- notification suspension

long BASETBROWSE::FORCENOTIFY() {
    // The count is copied first, so the number of releases is fixed whatever TBRESETNOTIFY does to
    // it. The result is meant for RESETNOTIFY, which suspends the same number of levels again.
    const long n = NSUSPENDCOUNT;
    for (long i = 0; i < n; ++i) TBRESETNOTIFY();
    return n;
}

BASETBROWSE& BASETBROWSE::RESETNOTIFY(long levels) {
    for (long i = 0; i < levels; ++i) TBSUSPENDNOTIFY();
    return *this;
}

// Makes the server announce the row it already stands on. With force, all suspended levels are
// lifted for that time and put back afterwards; otherwise a caller's own suspension still applies.
BASETBROWSE& BASETBROWSE::REFRESHSKIP(bool force) {
    const long status = WSTATUS__;
    const long released = force ? FORCENOTIFY() : 0;
    if (auto* db = dynamic_cast<DBSERVER*>(server_.get()); db && SERVERTYPE_ == 1) {
        db->SKIP(0);
    } else if (auto* sql = dynamic_cast<SQLSELECT*>(server_.get()); sql && SERVERTYPE_ >= 2) {
        // One step away unheard, the step back heard: away backwards on the last row.
        TBSUSPENDNOTIFY();
        const bool forward = sql->SKIP(1) && !sql->EOF_();
        // On the last of ten rows SKIP(1) runs past the end, the first SKIP(-1) returns to row 10
        // and the second goes to row 9. The heard SKIP(1) below then lands on row 10 again.
        if (!forward) {
            if (sql->EOF_()) sql->SKIP(-1);
            sql->SKIP(-1);
        }
        TBRESETNOTIFY();
        sql->SKIP(forward ? -1 : 1);
    }
    RESETNOTIFY(released);
    // Clients that hear the step may change the status. A paint reason above 100 is put back,
    // while a lower status stays as they left it.
    if (status > 100) WSTATUS__ = status;
    return *this;
}

// ---- status on reaching an end

namespace {
// Sets the hit flag; the owner's block runs, else the status line shows the message.
void hit(BASETBROWSE& g, bool& flag, const Usual& block, long message) {
    // The flag is set before the block runs, so the block already sees it. A block replaces the
    // message altogether.
    flag = true;
    if (block.is_block()) {
        block.eval({Usual(g.weak_from_this().lock())});
        return;
    }
    g.SAYSTATUS(Usual(FRAMEWORKMESSAGE(message)));
    g.SHOWSTATUS();
}
} // namespace

BASETBROWSE& BASETBROWSE::HITTOP__() {
    hit(*this, HITTOP, HITTOPBLOCK, 6);
    return *this;
}

BASETBROWSE& BASETBROWSE::HITBOTTOM__() {
    hit(*this, HITBOTTOM, HITBOTTOMBLOCK, 7);
    return *this;
}

// SAYSTATUS puts the search prompt in place of an empty text while the search is on.
void BASETBROWSE::reset_hit_status() { SAYSTATUS(Usual(std::string())); }

// The status text is reset only if the grid stood at that end, so a move from elsewhere leaves
// another text alone.
void BASETBROWSE::leave_hit(bool& flag) {
    if (!flag) return;
    reset_hit_status();
    flag = false;
}

// TRUE means that the caller must return without moving. The name waits in ACALLBUFFER, and EXPOSE
// posts WM_TBCALLBUFFER once a paint is over and the buffer is not empty.
bool BASETBROWSE::queued_when_busy(const char* name, bool top_protocol) {
    if (!busy(top_protocol)) return false;
    ACALLBUFFER.emplace_back(name);
    LVSCROLLED = false;
    return true;
}

// Any argument that is not a logic switches the search on. The answer is the state before the
// call, and PRESEARCH is replaced only when switching on with a string.
bool BASETBROWSE::ENABLESEARCH(const Usual& on, const Usual& text) {
    const bool before = LSEARCH;
    LSEARCH = on.is_logic() ? on.logic() : true;
    if (LSEARCH) {
        SAYSTATUS(Usual(FRAMEWORKMESSAGE(1)));
        if (text.is_string()) PRESEARCH = text.str();
    }
    return before;
}

// ---- the skipper

long BASETBROWSE::SKIP(long n) {
    auto* db = dynamic_cast<DBSERVER*>(server_.get());
    auto* sql = dynamic_cast<SQLSELECT*>(server_.get());
    long result = 0;
    if (SERVERTYPE_ >= 2) {
        if (!sql) return 0;
        if (n == 0) {
            sql->REFRESH();
            return 0;
        }
        const long d = n > 0 ? 1 : -1;
        // The step that fails or runs onto an end is not counted. With two rows left below, a
        // request for 5 answers 2.
        for (long i = 0; i != n; i += d) {
            if (!sql->SKIP(d) || (d > 0 ? sql->EOF_() : sql->BOF())) break;
            result += d;
        }
        return result;
    }
    if (!db) return 0;
    if (n == 0) {
        db->REFRESH();
        return 0;
    }
    const auto while_ok = [this] { return INCONDITION(Usual(1)); };
    const auto for_ok = [this] { return INCONDITION(Usual(2)); };
    const bool drag = WSTATUS__ == 97;
    // A drag that leaves the data or the scope ends in the bottom or top protocol.
    const auto to_bottom = [this] {
        // SETGOBOTTOM has to come before the block because it sets LMOVESERVER. A GOBOTTOM called
        // from inside the block then only positions the server and does not start the whole
        // protocol again.
        if (!SETGOBOTTOM()) return;
        GOBOTTOMBLOCK.eval({Usual(weak_from_this().lock())});
        PREPGOBOTTOM();
    };
    const auto to_top = [this] {
        if (!SETGOTOP()) return;
        GOTOPBLOCK.eval({Usual(weak_from_this().lock())});
        PREPGOTOP();
    };
    if (n > 0 && drag) {
        // A drag jumps n records in one call, so records that fail the for-condition are part of
        // the distance. Only the landing record is tested, which spares a test for each record
        // passed.
        db->SKIP(n);
        if (db->EOF_() || !while_ok()) {
            to_bottom();
            return 0;
        }
        result = n;
        // A landing record outside the for-condition sends the walk back towards the nearest one
        // that meets it. If the data or the scope ends first, the bottom protocol takes over and
        // the answer is 0.
        while (!db->EOF_() && !for_ok() && while_ok()) {
            db->SKIP(-1);
            if (db->BOF()) break;
            if (for_ok()) {
                --result;
                break;
            }
        }
        if (!for_ok() || !while_ok()) {
            to_bottom();
            result = 0;
        }
        return result;
    }
    if (drag) {
        db->SKIP(n);
        if (db->BOF() || !while_ok()) {
            to_top();
            return 0;
        }
        result = n;
        while (!db->BOF() && !for_ok() && while_ok()) {
            db->SKIP(-1);
            if (db->BOF() || for_ok()) break;
        }
        if (!for_ok() || !while_ok()) {
            to_top();
            result = 0;
        }
        return result;
    }
    // One record at a time, counting those of the for-condition. At the end of
    // the data or the scope the skip ends on the last record counted, not on a
    // record the for-condition passed over.
    const long d = n > 0 ? 1 : -1;
    long counted = db->RECNO();
    // Take n = 3 on record 10, where 11 and 13 meet the for-condition, 12 does not and 13 is the
    // last. The result grows to 2, n falls to 1, and the next step hits the end. The server goes
    // back to 13 and the answer is 2.
    while (n != 0) {
        db->SKIP(d);
        if ((d > 0 ? db->EOF_() : db->BOF()) || !while_ok()) break;
        if (for_ok()) {
            n -= d;
            result += d;
            counted = db->RECNO();
        }
    }
    if (db->RECNO() != counted) db->GOTO(counted);
    return result;
}

// ---- one row

BASETBROWSE& BASETBROWSE::DOWN_() {
    // Holds the grid alive until the method returns, because blocks and notified clients run in
    // between and may drop their references to it.
    auto keep = weak_from_this().lock();
    if (queued_when_busy("_DOWN", false)) return *this;
    if (!may_move() || ROWCOUNT < 1) return *this;
    const long old_id = identity();
    TBSUSPENDNOTIFY();
    // Releases the suspension itself before APPEND or the hit block runs. A path that calls it
    // must therefore return at once and not release a second time.
    const auto at_end = [this] {
        TBRESETNOTIFY();
        if (ASTYLE[0]) APPEND();
        else HITBOTTOM__();
        SETVTHUMBPOS(Usual(), Usual(true));
    };
    if (ROWPOS < ROWCOUNT) {
        // Index ROWPOS is the row below the current one, since rows count from 1 and the vector
        // from 0. A 0 there marks a screen row without a record, so the data ends here.
        if (static_cast<long>(AROWREC.size()) <= ROWPOS || AROWREC[static_cast<std::size_t>(ROWPOS)] == 0) {
            at_end();
            return *this;
        }
        REPAINTMOVE(Usual(1));
        if (SERVERTYPE_ >= 2) {
            DEFSKIPPER(1);
            ++ROWPOS;
        } else {
            goto_row(ROWPOS + 1);
        }
        REPAINTMOVE(Usual(1));
        DEFSKIPPER(0);
        reset_hit_status();
        WSTATUS__ = 105;
        // With no region waiting, no paint would come to clear the status. Left at 105 it would
        // make busy() answer TRUE, and later moves would be queued or dropped.
        if (!has_update_region()) {
            WSTATUS__ = 0;
            TBRESETNOTIFY();
            NOTIFYSERVER(false);
            return *this;
        }
    } else {
        if (DEFSKIPPER(1, Usual(1)) == 0) {
            at_end();
            return *this;
        }
        // On the last screen row the window moves and ROWPOS stays. Records 11, 12, 13 become 12,
        // 13, 0, and WRITEROWREC fills the free last place from the row the skipper has just
        // reached.
        AROWREC.erase(AROWREC.begin());
        AROWREC.push_back(0);
        AROWMARK.erase(AROWMARK.begin());
        AROWMARK.push_back(1);
        WRITEROWREC(ROWCOUNT);
        AROWMARK.back() = WBLOCKCNT;
        REPAINTMOVE(Usual(1));
        if (!LSCROLLWINDOW) {
            ASHIFT(1);
            REFRESHALL(Usual(true));
            WSTATUS__ = 117;
        } else if (ROWCOUNT == 1) {
            WSTATUS__ = 12;
            REPAINTDATA();
        } else {
            // The columns' buffers must shift along with AROWREC, or texts and records would no
            // longer match. Reason 106 then rereads only the last two rows, the same two that are
            // repainted here, while the others keep their moved pixels.
            ASHIFT(1);
            WSTATUS__ = 106;
            scroll_strip(-ROWHEIGHT);
            REPAINTROW(ROWCOUNT - 1, Usual(true));
            REPAINTROW(ROWCOUNT, Usual(true));
        }
    }
    TBRESETNOTIFY();
    NOTIFYSERVER(true);
    leave_hit(HITTOP);
    // If the record is the same as before, the move led nowhere and the thumb stays where it is.
    if (SERVERTYPE_ < 3 && identity() == old_id) {
        LVSCROLLED = false;
        return *this;
    }
    SETVTHUMBPOS(Usual(1));
    LVSCROLLED = false;
    return *this;
}

BASETBROWSE& BASETBROWSE::UP_() {
    auto keep = weak_from_this().lock();
    // Unlike DOWN_, a busy grid drops this move and does not queue it.
    if (busy(false)) {
        LVSCROLLED = false;
        return *this;
    }
    if (!may_move() || ROWCOUNT < 1) return *this;
    const long old_id = identity();
    TBSUSPENDNOTIFY();
    if (ROWPOS > 1) {
        REPAINTMOVE(Usual(-1));
        if (SERVERTYPE_ >= 2) {
            DEFSKIPPER(-1);
            --ROWPOS;
        } else {
            goto_row(ROWPOS - 1);
        }
        REPAINTMOVE(Usual(-1));
        DEFSKIPPER(0);
        reset_hit_status();
        WSTATUS__ = 104;
        if (!has_update_region()) {
            WSTATUS__ = 0;
            TBRESETNOTIFY();
            NOTIFYSERVER(false);
            return *this;
        }
    } else {
        if (DEFSKIPPER(-1, Usual(1)) == 0) {
            SETVTHUMBPOS(Usual(), Usual(), Usual(true));
            HITTOP__();
            TBRESETNOTIFY();
            return *this;
        }
        // The mirror of the shift in DOWN_: records 11, 12, 13 become 0, 11, 12 and row 1 is
        // filled from the new record. Reason 107 then treats row 1 as current and row 2 as the row
        // left.
        AROWREC.insert(AROWREC.begin(), 0);
        AROWREC.pop_back();
        AROWMARK.insert(AROWMARK.begin(), 1);
        AROWMARK.pop_back();
        WRITEROWREC(1);
        AROWMARK.front() = WBLOCKCNT;
        REPAINTMOVE(Usual(-1));
        if (!LSCROLLWINDOW) {
            ASHIFT(-1);
            REFRESHALL(Usual(true));
            WSTATUS__ = 117;
        } else if (ROWCOUNT == 1) {
            WSTATUS__ = 12;
            REPAINTDATA();
        } else {
            ASHIFT(-1);
            WSTATUS__ = 107;
            scroll_strip(ROWHEIGHT);
            REPAINTROW(1, Usual(true));
            REPAINTROW(2, Usual(true));
        }
    }
    TBRESETNOTIFY();
    NOTIFYSERVER(true);
    if (SERVERTYPE_ < 3 && identity() == old_id) {
        LVSCROLLED = false;
        return *this;
    }
    SETVTHUMBPOS(Usual(-1));
    LVSCROLLED = false;
    leave_hit(HITBOTTOM);
    return *this;
}

// ---- pages

BASETBROWSE& BASETBROWSE::PAGEDOWN() {
    auto keep = weak_from_this().lock();
    if (queued_when_busy("PAGEDOWN", false)) return *this;
    if (!may_move()) return *this;
    TBSUSPENDNOTIFY();
    // The skipper's count decides. With 20 rows, 0 means the end was already reached, 20 is a full
    // page with ROWPOS unchanged, and 7 means the data ran out, so the bottom protocol shows the
    // last page.
    const long n = DEFSKIPPER(ROWCOUNT, Usual(0));
    if (n == 0) {
        SETVTHUMBPOS(Usual(), Usual(true));
        HITBOTTOM__();
        TBRESETNOTIFY();
        return *this;
    }
    if (n == ROWCOUNT) {
        TBRESETNOTIFY();
        NOTIFYSERVER(true);
        // The reason is set after the notification, so nothing a client does on hearing it can
        // replace the reason.
        WSTATUS__ = 103;
        SETVTHUMBPOS(Usual(n));
        REPAINTDATA();
        LVSCROLLED = false;
    } else {
        SETVTHUMBPOS(Usual(n));
        if (SETGOBOTTOM()) {
            GOBOTTOMBLOCK.eval({Usual(keep)});
            PREPGOBOTTOM();
            DEFSKIPPER(0);
            TBRESETNOTIFY();
        } else {
            DEFSKIPPER(0);
            TBRESETNOTIFY();
            NOTIFYSERVER(true);
            REPAINTDATA();
        }
    }
    leave_hit(HITTOP);
    return *this;
}

BASETBROWSE& BASETBROWSE::PAGEUP() {
    auto keep = weak_from_this().lock();
    if (queued_when_busy("PAGEUP", false)) return *this;
    if (!may_move()) return *this;
    TBSUSPENDNOTIFY();
    const long n = DEFSKIPPER(-ROWCOUNT, Usual(0));
    if (n == 0) {
        SETVTHUMBPOS(Usual(), Usual(), Usual(true));
        HITTOP__();
        TBRESETNOTIFY();
        return *this;
    }
    if (n == -ROWCOUNT) {
        TBRESETNOTIFY();
        // The forced form lifts every suspended level, so the new position is heard even if a
        // caller of PAGEUP has suspended too.
        REFRESHSKIP(true);
        WSTATUS__ = 102;
        SETVTHUMBPOS(Usual(n));
        REPAINTDATA();
        LVSCROLLED = false;
        leave_hit(HITBOTTOM);
        return *this;
    }
    SETVTHUMBPOS(Usual(n));
    if (SETGOTOP()) {
        GOTOPBLOCK.eval({Usual(keep)});
        PREPGOTOP();
    }
    leave_hit(HITBOTTOM);
    DEFSKIPPER(0);
    TBRESETNOTIFY();
    NOTIFYSERVER(true);
    return *this;
}

// ---- top and bottom

bool BASETBROWSE::SETGOTOP() {
    // A busy grid is not refused here; only LVSCROLLED is cleared. GOTOP and the pages test for it
    // beforehand and queue their call. On success LMOVESERVER is set, and PREPGOTOP has to clear
    // it again.
    if (busy(true)) LVSCROLLED = false;
    if (!may_move()) return false;
    WSTATUS__ = 111;
    LMOVESERVER = true;
    WBLOCKCNT = 1;
    return true;
}

bool BASETBROWSE::SETGOBOTTOM() {
    if (busy(false)) LVSCROLLED = false;
    if (!may_move()) return false;
    LMOVESERVER = true;
    WSTATUS__ = 112;
    return true;
}

BASETBROWSE& BASETBROWSE::PREPGOTOP() {
    ROWPOS = 1;
    REPAINTDATA();
    SETVTHUMBPOS(Usual(), Usual(), Usual(true));
    LMOVESERVER = false;
    LVSCROLLED = false;
    leave_hit(HITBOTTOM);
    return *this;
}

// ROWPOS is not set here, unlike in PREPGOTOP. The paint for reason 112 works it out from the
// number of rows it can step back.
BASETBROWSE& BASETBROWSE::PREPGOBOTTOM() {
    LMOVESERVER = false;
    REPAINTDATA();
    SETVTHUMBPOS(Usual(), Usual(true));
    return *this;
}

bool BASETBROWSE::GOTOP() {
    auto keep = weak_from_this().lock();
    // LMOVESERVER means that the call comes from a block inside a running protocol. Starting the
    // protocol again would evaluate the same block without end.
    if (LMOVESERVER) return gotop_in_block();
    if (queued_when_busy("GOTOP", true)) return false;
    if (!SETGOTOP()) return false;
    TBSUSPENDNOTIFY();
    const Usual r = GOTOPBLOCK.eval({Usual(keep)});
    TBRESETNOTIFY();
    PREPGOTOP();
    // An empty scope answers FALSE, as the block did.
    return block_done(r);
}

bool BASETBROWSE::GOBOTTOM() {
    auto keep = weak_from_this().lock();
    if (LMOVESERVER) return gobottom_in_block();
    if (queued_when_busy("GOBOTTOM", false)) return false;
    if (!SETGOBOTTOM()) return false;
    const Usual r = GOBOTTOMBLOCK.eval({Usual(keep)});
    bool iconic = false;
    if (auto w = owner_window(); w && w->HANDLE()) iconic = w->HANDLE()->window()->isMinimized();
    // A minimized window skips the repaint and the thumb. The flag must still be cleared, or the
    // next GOBOTTOM would take itself for a call from inside the block.
    if (!iconic) PREPGOBOTTOM();
    else LMOVESERVER = false;
    return block_done(r);
}

bool BASETBROWSE::gotop_in_block() {
    TBSUSPENDNOTIFY();
    bool ok = true;
    auto* db = dynamic_cast<DBSERVER*>(server_.get());
    const auto while_ok = [this] { return INCONDITION(Usual(1)); };
    const auto for_ok = [this] { return INCONDITION(Usual(2)); };
    if (SERVERTYPE_ >= 2) {
        if (auto* sql = dynamic_cast<SQLSELECT*>(server_.get())) sql->GOTOP();
    } else if (SERVERTYPE_ == 1 && db) {
        if (DBCONDITION[0].empty()) {
            db->GOTOP();
            while (!db->EOF_() && !for_ok()) db->SKIP(1);
            if (!for_ok() || db->EOF_()) ok = false;
        } else {
            db->SEEK(GETTOPKEY(), Usual(true));
            if (!while_ok() || db->EOF_()) {
                ok = false;
            } else {
                while (!db->EOF_() && !for_ok() && while_ok()) db->SKIP(1);
                if (!for_ok() || db->EOF_() || !while_ok()) ok = false;
            }
        }
        // Record 0 puts the server past the end. The walking paint tests for that and shows no
        // rows for an empty scope.
        if (!ok) db->GOTO(0);
    }
    TBRESETNOTIFY();
    NOTIFYSERVER(true);
    return ok;
}

bool BASETBROWSE::gobottom_in_block() {
    TBSUSPENDNOTIFY();
    bool ok = true;
    auto* db = dynamic_cast<DBSERVER*>(server_.get());
    const auto while_ok = [this] { return INCONDITION(Usual(1)); };
    const auto for_ok = [this] { return INCONDITION(Usual(2)); };
    if (SERVERTYPE_ >= 2) {
        if (auto* sql = dynamic_cast<SQLSELECT*>(server_.get())) sql->GOBOTTOM();
    } else if (SERVERTYPE_ == 1 && db) {
        if (DBCONDITION[1].empty()) {
            db->GOBOTTOM();
            while (!db->BOF() && !for_ok()) db->SKIP(-1);
            if (!for_ok() || db->BOF()) ok = false;
        } else {
            // The successor of the bottom key, then one back: the last record of the scope.
            const Usual k = GETBOTTOMKEY();
            // For a numeric key 41 the seek goes to 42 and the step back reaches the last record
            // with 41. A date moves on by one day. The loop then goes further back over records
            // that fail the for-condition.
            Usual next;
            if (k.is_string()) next = Usual(NEXTKEYSTRING(k.str()));
            else if (k.is_number()) next = Usual(k.num() + 1);
            else if (k.is_date()) next = Usual(k.date() + 1);
            db->SEEK(next, Usual(true));
            db->SKIP(-1);
            while (!db->BOF() && !for_ok() && while_ok()) db->SKIP(-1);
            if (!for_ok() || db->BOF() || !while_ok()) ok = false;
        }
        if (!ok) db->GOTO(0);
    }
    TBRESETNOTIFY();
    NOTIFYSERVER(true);
    return ok;
}

// ---- a given record

bool BASETBROWSE::GOTO(long record) {
    if (SERVERTYPE_ == 0 || SERVERTYPE_ == 3 || !may_move()) return false;
    auto* db = dynamic_cast<DBSERVER*>(server_.get());
    TBSUSPENDNOTIFY();
    if (db) db->GOTO(record);
    else try_send(*server_, "GOTO", {Usual(record)});
    // A record outside the scope is given up for the one of the current row. The method still
    // repaints and answers TRUE, so TRUE does not prove that the wanted record was reached.
    if (!INCONDITION() && ROWPOS >= 1 && ROWPOS <= static_cast<long>(AROWREC.size())) {
        const long back = AROWREC[static_cast<std::size_t>(ROWPOS - 1)];
        if (db) db->GOTO(back);
        else try_send(*server_, "GOTO", {Usual(back)});
    }
    TBRESETNOTIFY();
    NOTIFYSERVER(true);
    WSTATUS__ = 101;
    SETVTHUMBPOS();
    REPAINTDATA();
    return true;
}

} // namespace kv
