// Field writes and appends under a record lock, with the retry question.
#include "forms/fwfunctions.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {
// Box types: question with Yes and No; question with OK only.
constexpr unsigned BOX_ASK = MB_ICONQUESTION | MB_YESNO;   // 36
constexpr unsigned BOX_TELL = MB_ICONQUESTION | MB_OK;     // 32
} // namespace

bool ISRECORDLOCKED(DBSERVER& server) { return server.RECORDINFO(DBRI_LOCKED).logic(); }

bool LOCKRECORDWITHRETRY(DBSERVER& server, bool ask, bool brk) {
    const long recno = server.RECNO();
    bool locked = false;
    for (;;) {
        if (server.RLOCK(Usual(recno))) {
            locked = true;
            break;
        }
        FRAMEWORKBEEP();
        const unsigned reply = message_box(nullptr, FRAMEWORKMESSAGE(13), FRAMEWORKMESSAGE(14), ask ? BOX_ASK : BOX_TELL);
        // Anything but Yes to the question gives up; an acknowledgement retries.
        if (ask && reply != BOXREPLY_YES) break;
    }
    // The break leaves the caller's operation; without a guarded scope to take it the caller gets FALSE.
    if (!locked && brk && can_break()) throw BreakException{};
    return locked;
}

namespace {

// APPENDRECORDLOCKED; unwritten: the record reaches the file with the
// first write of its fields (DBSERVER::appends_unwritten), so that a write
// that fails leaves no record behind. The clients hear of it without the
// move that would write it.
bool append_locked(DBSERVER& server, bool ask, bool unwritten) {
    if (ask) {
        FRAMEWORKBEEP();
        if (message_box(nullptr, FRAMEWORKMESSAGE(16), FRAMEWORKMESSAGE(17), BOX_ASK) != BOXREPLY_YES) return false;
    }
    server.SUSPENDNOTIFICATION();
    bool appended = false;
    {
        struct Unwritten {
            DBSERVER& s;
            ~Unwritten() { s.appends_unwritten(false); }
        } mode{server};
        server.appends_unwritten(unwritten);
        appended = server.APPEND();
    }
    if (appended) server.RLOCK();
    server.RESETNOTIFICATION();
    if (unwritten) server.NOTIFY(NOTIFYRECORDCHANGE);
    else server.SKIP(0);
    if (!appended) FRAMEWORKERRORBOX(nullptr, FRAMEWORKMESSAGE(21));
    return appended;
}

} // namespace

bool APPENDRECORDLOCKED(DBSERVER& server, bool ask) { return append_locked(server, ask, false); }

namespace {

// The fields written under a lock and one commit; the first field's FIELDPUT
// answer, or FALSE when nothing could be written or the commit failed
// (written says which, also where the value written is FALSE).
Usual put_locked(DBSERVER& server, const std::vector<std::pair<Usual, Usual>>& values, bool& written) {
    written = false;
    if (values.empty()) return Usual(false);
    const long recno = server.RECNO();
    const bool at_end = server.EOF_();
    bool unlock = false;
    long appended_no = 0;
    if (!at_end) {
        if (!ISRECORDLOCKED(server)) {
            if (!LOCKRECORDWITHRETRY(server, true, false)) return Usual(false);
            unlock = true;
        }
    } else {
        if (!append_locked(server, false, true)) return Usual(false);
        unlock = true;
        appended_no = server.RECNO();
    }
    Usual result = server.FIELDPUT(values.front().first, values.front().second);
    for (std::size_t i = 1; i < values.size(); ++i) server.FIELDPUT(values[i].first, values[i].second);
    // A commit that fails has written nothing: no value to report.
    written = server.COMMIT();
    if (!written) {
        result = Usual(false);
        // The record holds what is stored again; the clients that took the
        // values (a form beside a grid) show it too.
        if (!at_end)
            for (const auto& fv : values)
                if (const long pos = fv.first.is_number() ? static_cast<long>(fv.first.integer()) : server.FIELDPOS(fv.first);
                    pos > 0)
                    server.NOTIFY(NOTIFYFIELDCHANGE, Usual(server.FIELDSYM(pos)));
    }
    if (unlock && !at_end) {
        server.UNLOCK(Usual(recno));
    } else if (unlock) {
        // The number stood on at end of file is no record: the record written
        // may be a reused deleted one or follow another user's append. Release
        // the record current after the commit, and the one the append locked.
        const long written_no = server.RECNO();
        server.UNLOCK(Usual(written_no));
        if (appended_no != written_no) server.UNLOCK(Usual(appended_no));
    }
    return result;
}

} // namespace

Usual FIELDPUTLOCKED(DBSERVER& server, const Usual& field, const Usual& value) {
    bool written = false;
    return put_locked(server, {{field, value}}, written);
}

bool fields_put_locked(DBSERVER& server, const std::vector<std::pair<Usual, Usual>>& values) {
    bool written = false;
    put_locked(server, values, written);
    return written;
}

} // namespace kv
