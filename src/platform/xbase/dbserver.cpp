/*
 * Puts a notifying, lock-keeping server on top of one DBF table and registers it with the
 * runtime's dynamic dispatch. A move asks the clients, settles the record being left through
 * leave_record, lets the engine move, settles the new record through arrive_record and then tells
 * the clients. Changes first obtain the lock that the concurrency mode demands. The shared thread
 * through this is auto_lock_, the number of the record the server locked on its own account, 0 for
 * none; locks the caller asked for are kept out of it so that moves leave them alone.
 */
#include "platform/xbase/dbserver.h"

#include <algorithm>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {
// An argument the caller left out reads as NIL, so the handlers below need no length checks of
// their own.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

// The lambda runs while this unit's statics are initialised, which registers the class without an
// explicit call. SKIP without a number moves one record forward.
const bool registered = [] {
    using S = DBSERVER;
    define_class("DBSERVER", "DATASERVER")
        .method<S>("GOTOP", [](S& s, const Array&) { return s.GOTOP(); })
        .method<S>("GOBOTTOM", [](S& s, const Array&) { return s.GOBOTTOM(); })
        .method<S>("GOTO", [](S& s, const Array& a) { return s.GOTO(static_cast<long>(arg(a, 0).integer())); })
        .method<S>("SKIP", [](S& s, const Array& a) { return s.SKIP(arg(a, 0).is_number() ? static_cast<long>(arg(a, 0).integer()) : 1); })
        .method<S>("APPEND", [](S& s, const Array& a) { return s.APPEND(arg(a, 0).logic()); })
        .method<S>("DELETE", [](S& s, const Array&) { return s.DELETE_(); })
        .method<S>("RECALL", [](S& s, const Array&) { return s.RECALL(); })
        .method<S>("COMMIT", [](S& s, const Array&) { return s.COMMIT(); })
        .method<S>("REFRESH", [](S& s, const Array&) { return s.REFRESH(); })
        .method<S>("RLOCK", [](S& s, const Array& a) { return s.RLOCK(arg(a, 0)); })
        .method<S>("UNLOCK", [](S& s, const Array& a) { return s.UNLOCK(arg(a, 0)); })
        .method<S>("FLOCK", [](S& s, const Array&) { return s.FLOCK(); })
        .method<S>("RECORDINFO", [](S& s, const Array& a) { return s.RECORDINFO(static_cast<long>(arg(a, 0).integer())); })
        .method<S>("PACK", [](S& s, const Array&) { return s.PACK(); })
        .method<S>("ZAP", [](S& s, const Array&) { return s.ZAP(); })
        .method<S>("COPYSTRUCTURE", [](S& s, const Array& a) { return s.COPYSTRUCTURE(arg(a, 0)); })
        .access<S>("EOF", [](S& s, const Array&) { return s.EOF_(); })
        .access<S>("BOF", [](S& s, const Array&) { return s.BOF(); })
        .access<S>("FOUND", [](S& s, const Array&) { return s.FOUND(); })
        .access<S>("RECNO", [](S& s, const Array&) { return s.RECNO(); })
        .access<S>("LASTREC", [](S& s, const Array&) { return s.LASTREC(); })
        .access<S>("RECCOUNT", [](S& s, const Array&) { return s.RECCOUNT(); })
        .access<S>("DELETED", [](S& s, const Array&) { return s.DELETED(); })
        .access<S>("RDDNAME", [](S& s, const Array&) { return s.RDDNAME(); })
        .access<S>("DBSTRUCT", [](S& s, const Array&) { return s.DBSTRUCT(); })
        .access<S>("USED", [](S& s, const Array&) { return s.USED(); })
        .access<S>("FILESPEC", [](S& s, const Array&) { return s.FILESPEC() ? Usual(s.FILESPEC()) : Usual(); });
    return true;
}();

// Any other kind of value, or a null FILESPEC, gives an empty text, which INIT and COPYSTRUCTURE
// treat as failure.
std::string text_of_file(const Usual& file) {
    if (file.is_string()) return file.str();
    if (auto fs = file.as<kv::FILESPEC>()) return fs->FULLPATH();
    return {};
}

void raise_arg(const std::string& op, const std::string& desc) {
    auto e = std::make_shared<Error>();
    e->GENCODE = EG_ARG;
    e->SUBSYSTEM = "DBSERVER";
    e->OPERATION = op;
    e->DESCRIPTION = desc;
    e->CANDEFAULT = true;
    raise_error(e);
}
} // namespace

namespace {
std::string g_default_driver = "DBFNTX";
// A static inside the function is built on first use, so a server constructed during static
// initialisation of another unit still finds a ready list. The pointers are not owned;
// constructors add them and forget removes them.
std::vector<DBSERVER*>& all_servers() {
    static std::vector<DBSERVER*> servers;
    return servers;
}
void forget(DBSERVER* s) {
    auto& all = all_servers();
    all.erase(std::remove(all.begin(), all.end(), s), all.end());
}
} // namespace

std::string RDDSETDEFAULT() { return g_default_driver; }
// An empty name changes nothing and just reads the current default. A server copies the default
// into driver_ when it is constructed, so a later change reaches only servers made after it.
std::string RDDSETDEFAULT(const std::string& driver) {
    std::string old = g_default_driver;
    if (!driver.empty()) g_default_driver = UPPER(driver);
    return old;
}

// The list holds servers in order of construction, closed ones included, hence the filter. The
// result is a snapshot of bare pointers that does not keep the servers alive.
std::vector<DBSERVER*> DBSERVER::open_servers() {
    std::vector<DBSERVER*> out;
    for (DBSERVER* s : all_servers())
        if (s->USED()) out.push_back(s);
    return out;
}

DBSERVER::DBSERVER() { all_servers().push_back(this); }

// Registration comes before INIT, so code running during the open can already see this server. The
// virtual call made here reaches DBSERVER::INIT even for a derived class, whose part is not built
// yet.
DBSERVER::DBSERVER(const Usual& file, const Usual& shared, const Usual& read_only, const Usual& driver) {
    all_servers().push_back(this);
    try {
        INIT(file, shared, read_only, driver);
    } catch (...) {
        // An error handler that breaks out of the open (the open-error
        // dialog's "Abbruch") leaves the constructor, and no destructor runs.
        forget(this);
        throw;
    }
}

DBSERVER::~DBSERVER() {
    forget(this);
    // Writes the pending record and gives up the server's own lock, but sends no NOTIFYCLOSE,
    // unlike CLOSE. Exceptions stop here because one leaving a destructor would end the process.
    try { if (table_.is_open()) { leave_record(); table_.close(); } } catch (...) {}
}

// Can be called again on an open server, which is closed first. An unusable driver argument leaves
// driver_ as it was, so a reopened server keeps its former driver. Field names and descriptions
// are cleared before the open, so after a failure none of the previous table's remain.
bool DBSERVER::INIT(const Usual& file, const Usual& shared, const Usual& read_only, const Usual& driver) {
    if (table_.is_open()) CLOSE();
    if (driver.is_string() && !driver.str().empty()) driver_ = UPPER(driver.str());
    else if (driver.is_array() && driver.array() && !driver.array()->empty() && (*driver.array())[0].is_string())
        driver_ = UPPER((*driver.array())[0].str());
    std::string name = text_of_file(file);
    filespec_ = std::make_shared<kv::FILESPEC>(name);
    xbase::OpenOptions opt;
    opt.shared = shared.is_logic() ? shared.logic() : !runtime().exclusive;
    opt.read_only = read_only.is_logic() && read_only.logic();
    opt.driver = driver_;
    STATUS(nullptr);
    symbols_.clear();
    datafields_.clear();
    // An empty name never reaches the engine. The fixed text covers the case where the engine has
    // no error to report, so the status has a message either way.
    if (name.empty() || !table_.open(native_path(name), opt)) {
        const auto& e = table_.last_error();
        set_failed(e ? e->DESCRIPTION : std::string("Keine Tabelle angegeben"));
        return false;
    }
    // Replaces the name as given by the path the table reports after opening.
    filespec_ = std::make_shared<kv::FILESPEC>(program_path(table_.path()));
    for (const auto& f : table_.layout()) {
        symbols_.emplace_back(f.name);
        auto spec = std::make_shared<kv::FIELDSPEC>(make_hyperlabel(f.name, f.name), std::string(1, f.type), f.width, f.decimals);
        datafields_.push_back(std::make_shared<kv::DATAFIELD>(make_hyperlabel(f.name, f.name), spec));
    }
    // A label that is already set is kept; otherwise the file name supplies one.
    if (!HYPERLABEL()) HYPERLABEL(make_hyperlabel(UPPER(filespec_->FILENAME()), filespec_->FILENAME()));
    if (CONCURRENCYCONTROL() == CCFILE) table_.lock_file();
    arrive_record();
    return true;
}

// The order matters: the pending record is written first, clients hear of the close while the
// table can still be read, and the orders go before the table they belong to. On a closed server
// it returns false and notifies nobody.
bool DBSERVER::CLOSE() {
    if (!table_.is_open()) return false;
    leave_record();
    NOTIFY(NOTIFYCLOSE);
    orders_.reset();
    table_.close();
    auto_lock_ = 0;
    return true;
}

Array DBSERVER::DBSTRUCT() const {
    Array out;
    for (const auto& f : table_.layout())
        out.emplace_back(Array{Usual(f.name), Usual(std::string(1, f.type)), Usual(f.width), Usual(f.decimals)});
    return out;
}

// Positions count from 1 and the vector from 0: position 3 reads symbols_[2]. Anything outside 1
// to the field count gives an empty symbol.
Symbol DBSERVER::FIELDSYM(long pos) const {
    if (pos < 1 || pos > static_cast<long>(symbols_.size())) return Symbol();
    return symbols_[static_cast<std::size_t>(pos - 1)];
}

// A symbol is looked up in symbols_, a text by the engine, whose index counts from 0; index 2
// becomes position 3. For a symbol, 0 means not found.
long DBSERVER::FIELDPOS(const Usual& name) const {
    if (name.is_symbol()) {
        for (std::size_t i = 0; i < symbols_.size(); ++i)
            if (symbols_[i] == name.symbol()) return static_cast<long>(i + 1);
        return 0;
    }
    return table_.field_index(name.str()) + 1;
}

long DBSERVER::field_position(const Usual& field) const { return position_of(field); }

Usual DBSERVER::FIELDGET(const Usual& field) {
    long pos = field_position(field);
    // An unknown field raises an error only while the table is open; on a closed server the answer
    // is a quiet NIL.
    if (pos == 0) {
        if (table_.is_open()) raise_arg("FIELDGET", "Feld nicht vorhanden");
        return Usual();
    }
    return table_.get(static_cast<int>(pos - 1));
}

Usual DBSERVER::FIELDPUT(const Usual& field, const Usual& value) {
    long pos = field_position(field);
    if (pos == 0) {
        if (table_.is_open()) raise_arg("FIELDPUT", "Feld nicht vorhanden");
        return Usual();
    }
    // There is no record to write to at the end of the table, so the put ends with NIL before a
    // lock is tried.
    if (table_.eof()) return Usual();
    if (!lock_for_change("FIELDPUT")) return Usual();
    if (!table_.put(static_cast<int>(pos - 1), value)) return Usual();
    // Sent after the put, so a client that reads the field on this notice gets the new value.
    NOTIFY(NOTIFYFIELDCHANGE, Usual(FIELDSYM(pos)));
    return value;
}

// A lock is needed only on a shared table, outside CCNONE, and when the record is not locked yet.
// One taken here is noted in auto_lock_ for later release; one found already in place is not
// noted, so an explicit RLOCK survives the change.
bool DBSERVER::lock_for_change(const char* operation) {
    const uint32_t rec = table_.recno();
    if (CONCURRENCYCONTROL() != CCNONE && table_.shared() && !table_.record_locked(rec)) {
        if (!table_.lock_record(rec)) {
            table_.raise(EG_LOCK, OS_LOCK_VIOLATION, operation, "Satz " + std::to_string(rec) + " ist von einem anderen Benutzer gesperrt");
            return false;
        }
        auto_lock_ = rec;
    }
    return true;
}

// Returns a copy of the bytes, so the text stays valid when the record is changed or left.
std::optional<std::string> DBSERVER::field_stored(long pos) {
    if (!table_.is_open() || pos < 1 || pos > FCOUNT()) return std::nullopt;
    return std::string(table_.raw_field(table_.record(), static_cast<int>(pos - 1)));
}

// Follows the steps of FIELDPUT without converting a value: end check, lock, put, notice. Unlike
// FIELDPUT it raises no error of its own for a bad position.
bool DBSERVER::put_field_stored(long pos, std::string_view bytes) {
    if (!table_.is_open() || pos < 1 || pos > FCOUNT() || table_.eof()) return false;
    if (!lock_for_change("FIELDPUT")) return false;
    if (!table_.put_stored(static_cast<int>(pos - 1), bytes)) return false;
    NOTIFY(NOTIFYFIELDCHANGE, Usual(FIELDSYM(pos)));
    return true;
}

bool copy_fields(DBSERVER& source, DBSERVER& target, long first, long last) {
    const long n = std::min(source.FCOUNT(), target.FCOUNT());
    // The shorter table sets the limit: with 5 source fields, 3 target fields, first 2 and last 0,
    // positions 2 and 3 are copied.
    if (last <= 0 || last > n) last = n;
    const xbase::DbfTable& from = source.table();
    const xbase::DbfTable& to = target.table();
    bool ok = true;
    for (long pos = std::max(1L, first); pos <= last; ++pos) {
        const auto i = static_cast<std::size_t>(pos - 1);
        const std::optional<std::string> stored = source.field_stored(pos);
        std::optional<std::string> bytes;
        if (stored) bytes = xbase::carried_bytes(to.layout()[i], to.oem(), from.layout()[i], from.oem(), *stored);
        // The put stands before "&& ok", so after one failed field the remaining ones are still
        // tried. The value path counts a NIL from FIELDPUT as a failure.
        if (bytes) ok = target.put_field_stored(pos, *bytes) && ok;
        else ok = !target.FIELDPUT(Usual(pos), source.FIELDGET(Usual(pos))).is_nil() && ok;
    }
    return ok;
}

// Called before the record pointer moves or the table closes. The flush comes before the unlock,
// otherwise another user could lock the record and read it without the pending change. In modes
// other than CCOPTIMISTIC and CCSTABLE the number is forgotten but the lock itself stays.
void DBSERVER::leave_record() {
    if (!table_.is_open()) return;
    table_.flush_record();
    const long cc = CONCURRENCYCONTROL();
    if (auto_lock_ && (cc == CCOPTIMISTIC || cc == CCSTABLE)) table_.unlock_record(auto_lock_);
    auto_lock_ = 0;
}

// CCSTABLE notes the lock it takes, so leave_record releases it on the next move. CCREPEATABLE
// leaves it out of auto_lock_, so the locks of visited records add up until they are released
// explicitly. A record that cannot be locked raises no error here, and the move stands.
void DBSERVER::arrive_record() {
    const long cc = CONCURRENCYCONTROL();
    if ((cc == CCSTABLE || cc == CCREPEATABLE) && !table_.eof() && table_.shared()) {
        const uint32_t rec = table_.recno();
        if (!table_.record_locked(rec) && table_.lock_record(rec) && cc == CCSTABLE) auto_lock_ = rec;
    }
}

bool DBSERVER::move(long notice, const std::function<bool()>& step) {
    if (!table_.is_open()) return false;
    if (!notifications_suspended()) {
        Usual ok = NOTIFY(NOTIFYINTENTTOMOVE);
        // Only a logical false stops the move; NIL or any other answer lets it go on.
        if (ok.is_logic() && !ok.logic()) return false;
    }
    leave_record();
    // The result of the step is dropped: true from a move says that it was carried out, not that
    // it arrived at a record. Callers check EOF_ or BOF for that.
    step();
    arrive_record();
    NOTIFY(notice);
    return true;
}

Array DBSERVER::GETLOOKUPTABLE(long max, const Usual& field1, const Usual& field2) {
    Array rows;
    if (!table_.is_open()) return rows;
    const long p1 = field1.is_nil() ? 1 : field_position(field1);
    // In a table with one field the default second column falls back to field 1, so both columns
    // show the same value.
    const long p2 = field2.is_nil() ? std::min(2L, FCOUNT()) : field_position(field2);
    if (p1 <= 0 || p2 <= 0 || p1 > FCOUNT()) {
        raise_arg("GETLOOKUPTABLE", "Feld nicht vorhanden");
        return rows;
    }
    // The pending record is settled before the walk takes the engine off it. The walk uses the
    // engine directly instead of SKIP, which would notify the clients for each record.
    leave_record();
    const uint32_t keep = table_.recno();
    for (table_.go_top(); !table_.eof() && (max <= 0 || static_cast<long>(rows.size()) < max); table_.skip(1))
        rows.push_back(Usual(Array{table_.get(static_cast<int>(p1 - 1)), table_.get(static_cast<int>(p2 - 1))}));
    table_.go_to(keep);
    return rows;
}

bool DBSERVER::GOTOP() { return move(NOTIFYGOTOP, [this] { return table_.go_top(); }); }
bool DBSERVER::GOBOTTOM() { return move(NOTIFYGOBOTTOM, [this] { return table_.go_bottom(); }); }
bool DBSERVER::GOTO(long recno) {
    // A negative number is turned into 0, since the cast to unsigned would make it a huge record
    // number.
    return move(NOTIFYRECORDCHANGE, [this, recno] { return table_.go_to(recno < 0 ? 0u : static_cast<uint32_t>(recno)); });
}
bool DBSERVER::SKIP(long n) { return move(NOTIFYRECORDCHANGE, [this, n] { return table_.skip(n); }); }

bool DBSERVER::APPEND(bool release_locks) { return append_record(release_locks, appends_unwritten_); }

// Locks are dropped only after leave_record has written the pending changes, so those are still
// covered while they go out. A veto or a failed append returns false without NOTIFYAPPEND.
bool DBSERVER::append_record(bool release_locks, bool unwritten) {
    if (!table_.is_open()) return false;
    if (!notifications_suspended()) {
        Usual ok = NOTIFY(NOTIFYINTENTTOMOVE);
        if (ok.is_logic() && !ok.logic()) return false;
    }
    leave_record();
    if (release_locks) table_.unlock_all();
    if (!(unwritten ? table_.append_unwritten() : table_.append())) return false;
    // The new record counts as locked by the server, so leaving it releases the lock; in
    // CCOPTIMISTIC a COMMIT does so too.
    if (CONCURRENCYCONTROL() == CCOPTIMISTIC || CONCURRENCYCONTROL() == CCSTABLE) auto_lock_ = table_.recno();
    NOTIFY(NOTIFYAPPEND);
    return true;
}

// Applies the same lock rule as lock_for_change, with "DELETE" as the operation in the error. The
// notice goes out only when the engine has marked the record.
bool DBSERVER::DELETE_() {
    if (!table_.is_open() || table_.eof()) return false;
    const uint32_t rec = table_.recno();
    if (CONCURRENCYCONTROL() != CCNONE && table_.shared() && !table_.record_locked(rec)) {
        if (!table_.lock_record(rec)) {
            table_.raise(EG_LOCK, OS_LOCK_VIOLATION, "DELETE", "Satz " + std::to_string(rec) + " ist von einem anderen Benutzer gesperrt");
            return false;
        }
        auto_lock_ = rec;
    }
    if (!table_.delete_record()) return false;
    NOTIFY(NOTIFYDELETE);
    return true;
}

// Mirrors DELETE_ but reports with NOTIFYCOMPLETION, so clients cannot tell it from a REFRESH by
// the notice alone.
bool DBSERVER::RECALL() {
    if (!table_.is_open() || table_.eof()) return false;
    const uint32_t rec = table_.recno();
    if (CONCURRENCYCONTROL() != CCNONE && table_.shared() && !table_.record_locked(rec)) {
        if (!table_.lock_record(rec)) {
            table_.raise(EG_LOCK, OS_LOCK_VIOLATION, "RECALL", "Satz " + std::to_string(rec) + " ist von einem anderen Benutzer gesperrt");
            return false;
        }
        auto_lock_ = rec;
    }
    if (!table_.recall()) return false;
    NOTIFY(NOTIFYCOMPLETION);
    return true;
}

bool DBSERVER::COMMIT() {
    if (!table_.is_open()) return false;
    bool ok = table_.commit();
    // CCOPTIMISTIC holds its lock only until the change is written. CCSTABLE keeps it until the
    // record is left, so auto_lock_ stays set there.
    if (auto_lock_ && CONCURRENCYCONTROL() == CCOPTIMISTIC) {
        table_.unlock_record(auto_lock_);
        auto_lock_ = 0;
    }
    return ok;
}

bool DBSERVER::REFRESH() {
    if (!table_.is_open()) return false;
    bool ok = table_.refresh();
    NOTIFY(NOTIFYCOMPLETION);
    return ok;
}

bool DBSERVER::PACK() {
    if (!table_.is_open()) return false;
    // The count from before is compared afterwards to detect a change despite a failure: 10
    // records before and 7 after still notify the clients.
    const uint32_t before = table_.record_count();
    bool ok = table_.pack();
    // A pack whose folder failed to reach the disk has still dropped the deleted records.
    if (ok || table_.record_count() != before) NOTIFY(NOTIFYFILECHANGE);
    return ok;
}

bool DBSERVER::ZAP() {
    if (!table_.is_open()) return false;
    const uint32_t before = table_.record_count();
    bool ok = table_.zap();
    // A ZAP that failed after the table was emptied has emptied it all the same.
    if (ok || table_.record_count() != before) NOTIFY(NOTIFYFILECHANGE);
    return ok;
}

bool DBSERVER::COPYSTRUCTURE(const Usual& target) {
    if (!table_.is_open()) return false;
    std::string name = text_of_file(target);
    if (name.empty()) return false;
    return table_.copy_structure(native_path(name));
}

bool DBSERVER::APPENDFROM(DBSERVER& source) {
    if (!table_.is_open() || !source.table_.is_open()) return false;
    // Writes this server's pending record before the engine adds others behind it.
    leave_record();
    long n = table_.append_from(source.table_);
    NOTIFY(NOTIFYFILECHANGE);
    // Zero appended records, as from an empty source, is a success; only a negative count means
    // failure.
    return n >= 0;
}

bool DBSERVER::RLOCK(const Usual& recno) {
    if (!table_.is_open()) return false;
    // Without a number the current record is meant; a negative one becomes 0 before the unsigned
    // cast.
    uint32_t n = recno.is_number() ? static_cast<uint32_t>(std::max<long long>(0, recno.integer())) : table_.recno();
    if (!table_.lock_record(n)) return false;
    // Asked for explicitly, the lock is the caller's: moves no longer release it.
    if (n == auto_lock_) auto_lock_ = 0;
    return true;
}

Usual DBSERVER::RECORDINFO(long item) const {
    if (item != DBRI_LOCKED) return Usual();
    if (!table_.is_open() || table_.eof()) return Usual(false);
    return Usual(table_.record_locked(table_.recno()));
}

bool DBSERVER::UNLOCK(const Usual& recno) {
    if (!table_.is_open()) return false;
    if (recno.is_number()) {
        uint32_t n = static_cast<uint32_t>(std::max<long long>(0, recno.integer()));
        // Forgetting the number keeps leave_record from later unlocking a record the caller may
        // have locked again in the meantime.
        if (n == auto_lock_) auto_lock_ = 0;
        return table_.unlock_record(n);
    }
    table_.unlock_all();
    auto_lock_ = 0;
    return true;
}

bool DBSERVER::FLOCK() { return table_.is_open() && table_.lock_file(); }

// On a closed server the mode is only stored, and INIT acts on it at the next open. On an open
// one, leaving CCFILE drops every lock, entering it locks the file, and CCNONE gives back the
// server's own record lock while explicit ones stay.
void DBSERVER::CONCURRENCYCONTROL(long mode) {
    const long old = DATASERVER::CONCURRENCYCONTROL();
    DATASERVER::CONCURRENCYCONTROL(mode);
    if (!table_.is_open()) return;
    if (old == CCFILE && mode != CCFILE) table_.unlock_all();
    if (mode == CCFILE) table_.lock_file();
    if (mode == CCNONE && auto_lock_) { table_.unlock_record(auto_lock_); auto_lock_ = 0; }
}

xbase::Layout layout_from_array(const Array& rows) {
    xbase::Layout out;
    for (const auto& r : rows) {
        // Entries that are not arrays or have fewer than three elements are skipped without an
        // error, so the layout can come out shorter than rows.
        if (!r.is_array() || !r.array() || r.array()->size() < 3) continue;
        const Array& a = *r.array();
        xbase::FieldDef f;
        f.name = a[0].is_symbol() ? a[0].symbol().name() : a[0].str();
        // {"NAME", "c", 20} gives type 'C', width 20 and, with the fourth element absent, 0
        // decimals; an empty type also becomes 'C'.
        f.type = a[1].str().empty() ? 'C' : upper_char(a[1].str()[0]);
        f.width = static_cast<int>(a[2].integer());
        f.decimals = a.size() > 3 ? static_cast<int>(a[3].integer()) : 0;
        out.push_back(f);
    }
    return out;
}

bool DBCREATE(const std::string& file, const Array& layout, const std::string& driver) {
    return xbase::DbfTable::create(native_path(file), layout_from_array(layout), driver);
}

} // namespace kv
