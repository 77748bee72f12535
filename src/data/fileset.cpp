/*
 * Builds the paths and index names of a file set's tables and reads table values at engine level.
 * The search for the highest reference number moves the server, then puts its order, record and
 * notification state back. The key helpers read fields past a subclass's override, so a pending
 * append's buffer does not enter the key.
 */
#include "data/fileset.h"

#include <algorithm>

#include "core/globals.h"
#include "data/indexkeys.h"

namespace kv {

// Nothing is put between OPENPATH and the file name, so OPENPATH must bring its own trailing
// separator.
std::string fileset_table_path(const std::string& file) {
    const Usual openpath = GETGLOBAL("OPENPATH");
    if (openpath.is_string()) return openpath.str() + file;
    const Usual datenpath = GETGLOBAL("DATENPATH");
    return (datenpath.is_string() ? datenpath.str() : std::string()) + "\\DATEN\\" + file;
}

std::string index_base_name(const std::string& file) {
    const auto dot = file.find('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

long highest_refnr(DBSERVER& s) {
    if (!s.USED()) return 0;
    const long field = s.FIELDPOS(Usual("REFNR"));
    if (field == 0) return 0;
    const long old_order = s.INDEXORD();
    const long old_recno = s.RECNO();
    const bool old_eof = s.EOF_();
    const bool quiet = s.notifications_suspended();
    if (!quiet) s.SUSPENDNOTIFICATION();
    // The engine's own value, past any edit buffer of a subclass.
    auto value = [&] { return static_cast<long>(s.DBSERVER::FIELDGET(Usual(field)).integer()); };
    long best = 0;
    if (s.SETORDER(Usual("REFNR"))) {
        s.GOBOTTOM();
        if (!s.EOF_()) best = value();
    } else {
        // No such order (index file missing or incomplete): look at every record.
        s.SETORDER(Usual(0L));
        for (s.GOTOP(); !s.EOF_(); s.SKIP(1)) best = std::max(best, value());
    }
    s.SETORDER(Usual(old_order));
    // Past the end there is no record to go back to: the last record plus one skip restores that
    // state.
    if (old_eof) {
        s.GOBOTTOM();
        s.SKIP(1);
    } else {
        s.GOTO(old_recno);
    }
    // A suspension the caller had already made stays in force.
    if (!quiet) s.RESETNOTIFICATION();
    return best;
}

void ensure_index_key_functions() {
    static const bool done = [] {
        register_index_key_functions();
        return true;
    }();
    (void)done;
}

} // namespace kv

namespace kv {

Usual key_block(DBSERVER& server, std::function<Usual(DBSERVER&)> key) {
    // Held weakly, so the block does not prolong the server's life.
    std::weak_ptr<Object> weak = server.weak_from_this();
    return Usual(CodeBlock([weak, key = std::move(key)](const Array&) -> Usual {
        auto s = std::dynamic_pointer_cast<DBSERVER>(weak.lock());
        return s ? key(*s) : Usual();
    }));
}

Usual engine_field(DBSERVER& server, std::string_view field) {
    return server.DBSERVER::FIELDGET(Usual(Symbol(field)));
}

} // namespace kv
