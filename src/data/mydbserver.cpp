#include "data/mydbserver.h"

#include "core/commanderrors.h"
#include "core/menuhelpers.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/settings.h"

namespace kv {

namespace {

const bool registered = [] {
    define_class("MYDBSERVER", "DBSHELLSERVER")
        .method<MYDBSERVER>("RECORDLOCK", [](MYDBSERVER& s, const Array& a) { return s.RECORDLOCK(a.empty() ? Usual() : a[0]); })
        .method<MYDBSERVER>("RECORDUNLOCK", [](MYDBSERVER& s, const Array& a) { return s.RECORDUNLOCK(a.empty() ? Usual() : a[0]); })
        .method<MYDBSERVER>("CANCEL", [](MYDBSERVER& s, const Array&) { return s.CANCEL(); })
        .method<MYDBSERVER>("UNDOALL", [](MYDBSERVER& s, const Array&) { return s.UNDOALL(); })
        .method<MYDBSERVER>("EDITREC", [](MYDBSERVER& s, const Array&) { s.EDITREC(); return Usual(s.shared_from_this()); })
        .method<MYDBSERVER>("PERFORMPENDINGAPPEND", [](MYDBSERVER& s, const Array&) { return s.PERFORMPENDINGAPPEND(); })
        .method<MYDBSERVER>("DEFAULTVALUE", [](MYDBSERVER& s, const Array& a) { return s.DEFAULTVALUE(a.empty() ? Usual() : a[0]); })
        .method<MYDBSERVER>("FIELDGETORI", [](MYDBSERVER& s, const Array& a) { return s.FIELDGETORI(a.empty() ? Usual() : a[0]); })
        .method<MYDBSERVER>("FIELDPUTORI", [](MYDBSERVER& s, const Array& a) {
            return s.FIELDPUTORI(a.empty() ? Usual() : a[0], a.size() > 1 ? a[1] : Usual());
        })
        .method<MYDBSERVER>("ISCHANGED", [](MYDBSERVER& s, const Array& a) { return s.ISCHANGED(a.empty() ? Usual() : a[0]); })
        .access<MYDBSERVER>("ISPENDINGAPPEND", [](MYDBSERVER& s, const Array&) { return s.ISPENDINGAPPEND(); })
        .access<MYDBSERVER>("ISRECORDLOCK", [](MYDBSERVER& s, const Array&) { return s.ISRECORDLOCK(); })
        .access<MYDBSERVER>("PERIODE", [](MYDBSERVER& s, const Array&) { return s.PERIODE(); })
        .assign<MYDBSERVER>("PERIODE", [](MYDBSERVER& s, const Array& a) { s.PERIODE(a.empty() ? Usual() : a[0]); return s.PERIODE(); })
        .access<MYDBSERVER>("PATH", [](MYDBSERVER& s, const Array&) { return s.PATH(); })
        .assign<MYDBSERVER>("PATH", [](MYDBSERVER& s, const Array& a) { s.PATH(a.empty() ? Usual() : a[0]); return s.PATH(); })
        .access<MYDBSERVER>("NOTIFYBLOCK", [](MYDBSERVER& s, const Array&) { return s.NOTIFYBLOCK(); })
        .assign<MYDBSERVER>("NOTIFYBLOCK", [](MYDBSERVER& s, const Array& a) { s.NOTIFYBLOCK(a.empty() ? Usual() : a[0]); return s.NOTIFYBLOCK(); })
        .access<MYDBSERVER>("NOTIFYOWNER", [](MYDBSERVER& s, const Array&) { return s.NOTIFYOWNER(); })
        .assign<MYDBSERVER>("NOTIFYOWNER", [](MYDBSERVER& s, const Array& a) { s.NOTIFYOWNER(a.empty() ? Usual() : a[0]); return s.NOTIFYOWNER(); })
        .access<MYDBSERVER>("SKIPBLOCK", [](MYDBSERVER& s, const Array&) { return s.SKIPBLOCK(); })
        .assign<MYDBSERVER>("SKIPBLOCK", [](MYDBSERVER& s, const Array& a) { s.SKIPBLOCK(a.empty() ? Usual() : a[0]); return s.SKIPBLOCK(); })
        .access<MYDBSERVER>("SKIPOWNER", [](MYDBSERVER& s, const Array&) { return s.SKIPOWNER(); })
        .assign<MYDBSERVER>("SKIPOWNER", [](MYDBSERVER& s, const Array& a) { s.SKIPOWNER(a.empty() ? Usual() : a[0]); return s.SKIPOWNER(); });
    return true;
}();

Usual true_block() {
    return Usual(CodeBlock([](const Array&) { return Usual(true); }));
}

void trace(const std::string& text) { DEBUGTEXTOUT(text); }

} // namespace

bool MYDBSERVER::INIT(const Usual& file, const Usual& shared, const Usual& read_only, const Usual& driver,
                      const Usual& /*extra*/) {
    KV_ROUTINE("MYDBSERVER:INIT");
    // A text becomes a file spec; the shell server gets its full path.
    Usual path = file;
    if (file.is_string()) path = Usual(kv::FILESPEC(file.str()).FULLPATH());
    else if (auto fs = file.as<kv::FILESPEC>()) path = Usual(fs->FULLPATH());
    bool ok = DBSHELLSERVER::INIT(path, shared, read_only, driver);
    // Every lock comes from RECORDLOCK or the engine's append.
    CONCURRENCYCONTROL(CCNONE);
    const long n = FCOUNT();
    defaults_.clear();
    for (long i = 1; i <= n; ++i) defaults_.push_back(DEFAULTVALUE(Usual(i)));
    forget_snapshot();
    changed_.assign(static_cast<std::size_t>(n), false);
    buffer_.clear();
    buffer_stored_.clear();
    pending_ = false;
    remembered_ = 0;
    path_.clear();
    periode_ = "0000";
    skipblock_ = true_block();
    notifyblock_ = true_block();
    skipowner_ = Usual();
    notifyowner_ = Usual();
    return ok;
}

long MYDBSERVER::buffer_pos(const Usual& field) const {
    long pos = position_of(field);
    return pos >= 1 && pos <= static_cast<long>(buffer_.size()) ? pos : 0;
}

void MYDBSERVER::failure_box(const std::string& caption, const std::string& text) {
    // A file failure the command's guard took is said once, in its box.
    if (command_failure_pending()) return;
    BOXACTION(nullptr, caption, text, 0);
}

bool MYDBSERVER::RECORDLOCK(const Usual& record) {
    KV_ROUTINE("MYDBSERVER:RECORDLOCK");
    const long n = record.is_number() ? static_cast<long>(record.integer()) : RECNO();
    for (;;) {
        if (RLOCK(Usual(n))) {
            isrecordlock_ = true;
            return true;
        }
        const unsigned reply = message_box(nullptr, "Satzsperre", "Satzsperre fehlgeschlagen. Neuer Versuch ?",
                                           MB_RETRYCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (reply != BOXREPLY_RETRY) {
            isrecordlock_ = false;
            return false;
        }
    }
}

bool MYDBSERVER::RECORDUNLOCK(const Usual& record) {
    KV_ROUTINE("MYDBSERVER:RECORDUNLOCK");
    const long n = record.is_number() ? static_cast<long>(record.integer()) : RECNO();
    isrecordlock_ = UNLOCK(Usual(n));
    return isrecordlock_;
}

void MYDBSERVER::notify_record_change() {
    for (const auto& c : CLIENTS()) {
        const ObjectPtr& obj = c.object();
        if (!obj || obj->is_instance_of("DATABROWSER")) continue;
        if (auto* dc = dynamic_cast<DataClient*>(obj.get())) dc->NOTIFY(NOTIFYRECORDCHANGE, Usual());
        else if (has_method(*obj, "NOTIFY")) send(*obj, "NOTIFY", {Usual(long(NOTIFYRECORDCHANGE)), Usual()});
    }
}

bool MYDBSERVER::APPEND(bool) {
    KV_ROUTINE("MYDBSERVER:APPEND");
    trace("MyDbServer:Append() => Start");
    Usual ok = NOTIFY(NOTIFYINTENTTOMOVE);
    if (ok.is_logic() && !ok.logic()) return false;
    trace("MyDbServer:Append() => Now Appending");
    remembered_ = RECNO();
    SUSPENDNOTIFICATION();
    DBSHELLSERVER::GOBOTTOM();
    DBSHELLSERVER::SKIP(1);
    RESETNOTIFICATION();
    pending_ = true;
    start_buffer(defaults_);
    notify_record_change();
    return true;
}

void MYDBSERVER::start_buffer(Array values) {
    buffer_ = std::move(values);
    buffer_stored_.assign(buffer_.size(), std::nullopt);
}

bool MYDBSERVER::COPYAPPEND(const std::shared_ptr<DATASERVER>& source) {
    KV_ROUTINE("MYDBSERVER:COPYAPPEND");
    Usual ok = NOTIFY(NOTIFYINTENTTOMOVE);
    if (ok.is_logic() && !ok.logic()) return false;
    Array values = defaults_;
    std::vector<std::optional<std::string>> stored(values.size());
    // A table source carries its stored bytes where the fields hold them alike (a blank stays blank).
    DBSERVER* from = source ? dynamic_cast<DBSERVER*>(source.get()) : this;
    for (long i = 1; i <= static_cast<long>(values.size()); ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        if (!source) values[k] = FIELDGETORI(Usual(i));
        // By position; a source with fewer fields leaves the rest at their defaults.
        else if (i <= source->FCOUNT()) values[k] = source->FIELDGET(Usual(i));
        else continue;
        // The current record itself is read from the table, as FIELDGETORI reads it.
        const std::optional<std::string> bytes =
            !source ? DBSHELLSERVER::field_stored(i) : from ? from->field_stored(i) : std::nullopt;
        if (bytes)
            stored[k] = xbase::carried_bytes(table_.layout()[k], table_.oem(), from->table().layout()[k],
                                             from->table().oem(), *bytes);
    }
    remembered_ = RECNO();
    SUSPENDNOTIFICATION();
    DBSHELLSERVER::GOBOTTOM();
    DBSHELLSERVER::SKIP(1);
    RESETNOTIFICATION();
    pending_ = true;
    buffer_ = std::move(values);
    buffer_stored_ = std::move(stored);
    notify_record_change();
    return true;
}

Usual MYDBSERVER::FIELDGET(const Usual& field) {
    if (pending_) {
        long pos = buffer_pos(field);
        return pos ? buffer_[static_cast<std::size_t>(pos - 1)] : Usual();
    }
    return DBSHELLSERVER::FIELDGET(field);
}

Usual MYDBSERVER::FIELDPUT(const Usual& field, const Usual& value) {
    if (pending_) {
        long pos = buffer_pos(field);
        if (!pos) return Usual();
        buffer_[static_cast<std::size_t>(pos - 1)] = value;
        if (static_cast<std::size_t>(pos) <= buffer_stored_.size()) buffer_stored_[static_cast<std::size_t>(pos - 1)].reset();
        NOTIFY(NOTIFYFIELDCHANGE, Usual(FIELDSYM(pos)));
        return value;
    }
    Usual r = DBSHELLSERVER::FIELDPUT(field, value);
    long pos = position_of(field);
    if (pos >= 1 && pos <= static_cast<long>(changed_.size())) changed_[static_cast<std::size_t>(pos - 1)] = true;
    return r;
}

std::optional<std::string> MYDBSERVER::field_stored(long pos) {
    if (!pending_) return DBSHELLSERVER::field_stored(pos);
    // A buffered value has no stored form yet: it is copied as a value.
    if (pos < 1 || static_cast<std::size_t>(pos) > buffer_stored_.size()) return std::nullopt;
    return buffer_stored_[static_cast<std::size_t>(pos - 1)];
}

bool MYDBSERVER::put_field_stored(long pos, std::string_view bytes) {
    if (!pending_) {
        if (!DBSHELLSERVER::put_field_stored(pos, bytes)) return false;
        if (pos <= static_cast<long>(changed_.size())) changed_[static_cast<std::size_t>(pos - 1)] = true;
        return true;
    }
    if (pos < 1 || pos > static_cast<long>(buffer_.size()) || pos > FCOUNT()) return false;
    const xbase::FieldDef& f = table_.layout()[static_cast<std::size_t>(pos - 1)];
    if (f.type == 'M' || bytes.size() != static_cast<std::size_t>(f.width)) return false;
    // The buffer reads the value the bytes stand for (a blank number 0), as the table would.
    std::string record(table_.record_length(), ' ');
    record.replace(static_cast<std::size_t>(f.offset), bytes.size(), bytes);
    const auto k = static_cast<std::size_t>(pos - 1);
    buffer_[k] = table_.value_of(record, static_cast<int>(pos - 1));
    buffer_stored_[k] = std::string(bytes);
    NOTIFY(NOTIFYFIELDCHANGE, Usual(FIELDSYM(pos)));
    return true;
}

bool MYDBSERVER::CLOSE() {
    KV_ROUTINE("MYDBSERVER:CLOSE");
    pending_ = false;
    return DBSHELLSERVER::CLOSE();
}

bool MYDBSERVER::CANCEL() {
    KV_ROUTINE("MYDBSERVER:CANCEL");
    if (!pending_) return false;
    trace("MyDbServer:delete() => append canceled");
    pending_ = false;
    GOTO(remembered_);
    return true;
}

bool MYDBSERVER::DELETE_() { return delete_with({}); }

bool MYDBSERVER::delete_with(const std::function<bool()>& with) {
    KV_ROUTINE("MYDBSERVER:DELETE_");
    if (pending_) return CANCEL();
    // Past the end there is no record to delete.
    if (EOF_()) return false;
    const long rec = RECNO();
    if (!RECORDLOCK(Usual(rec))) return false;
    trace("MyDbServer:delete() => Satz wird gelöscht"_cp);
    // The windows hear of the deletion once it is written: a failed write
    // leaves them on the record as it still is.
    SUSPENDNOTIFICATION();
    for (long i = 1; i <= FCOUNT(); ++i) FIELDPUT(Usual(i), DEFAULTVALUE(Usual(i)));
    if (with) table_.hold_write();
    const bool marked = engine_delete();
    RESETNOTIFICATION();
    bool result = marked && COMMIT();
    if (with) {
        // The other part failing puts the record back as it was; one that
        // cannot be put back stays deleted, and its failure has been said.
        if (result && !with()) result = !table_.take_back_write();
        else if (!result) (void)table_.take_back_write();
        // Done (or left deleted): the index files' change goes through.
        if (table_.write_held()) (void)table_.release_write();
    }
    if (result) {
        NOTIFY(NOTIFYDELETE);
    } else {
        // Refused or not written: drop the blanks before the lock goes, so
        // they never reach the file, and show the record as it is.
        DBSHELLSERVER::REFRESH();
        RECORDUNLOCK(Usual(rec));
    }
    trace("MyDbServer:delete() => Satz wurde gelöscht"_cp);
    return result;
}

bool MYDBSERVER::PERFORMPENDINGAPPEND() {
    KV_ROUTINE("MYDBSERVER:PERFORMPENDINGAPPEND");
    trace("MyDbServer:PerformPendingAppend() => Start");
    runtime().deleted_hidden = false;
    // Deleted records are hidden again afterwards, also when an error breaks off the save.
    struct HideDeleted {
        ~HideDeleted() { runtime().deleted_hidden = true; }
    } hide_again;
    std::string failure;
    bool placed = false;
    DBSHELLSERVER::GOBOTTOM();
    if (!EOF_() && DELETED()) {
        trace("MyDbServer:PerformPendingAppend() => Recall");
        const long rec = RECNO();
        if (!RECORDLOCK(Usual(rec))) {
            failure = "Recall->RecordLock fehlgeschlagen";
        } else {
            // The record was chosen before the lock: read it again, another user may have reused it.
            table_.refresh();
            if (!DELETED()) {
                RECORDUNLOCK(Usual(rec));
            } else if (!table_.recall_unwritten()) {
                // The mark goes with the record's one write at COMMIT: a failed save leaves it deleted.
                failure = "Recall fehlgeschlagen";
                RECORDUNLOCK(Usual(rec));
            } else {
                placed = true;
            }
        }
    }
    if (!placed && failure.empty()) {
        trace("MyDbServer:PerformPendingAppend() => Append");
        // The engine's append hands the new record over locked; it reaches the
        // file at COMMIT, after its memo texts, or not at all.
        if (!append_record(false, true)) failure = "Append fehlgeschlagen";
        else if (!RECORDLOCK(Usual(RECNO()))) failure = "Append->RecordLock fehlgeschlagen";
        else placed = true;
    }
    runtime().deleted_hidden = true;
    if (!placed) {
        failure_box("System (PerformPendigAppend)", failure + " (Satznummer " + std::to_string(RECNO()) + ")");
        GOTO(remembered_);
        return false;
    }
    trace("MyDbServer:PerformPendingAppend() => Now Writing");
    pending_ = false;
    SUSPENDNOTIFICATION();
    for (long i = 1; i <= static_cast<long>(buffer_.size()) && i <= FCOUNT(); ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        // Bytes a copy put stay as they were (a blank number is no 0).
        if (k < buffer_stored_.size() && buffer_stored_[k]) table_.put_stored(static_cast<int>(k), *buffer_stored_[k]);
        else DBSHELLSERVER::FIELDPUT(Usual(i), buffer_[k]);
    }
    RESETNOTIFICATION();
    // The windows hear of the new record once COMMIT has written it and its
    // keys: a list read before would place it by keys the index lacks yet.
    trace("MyDbServer:PerformPendingAppend() => Ende");
    return true;
}

bool MYDBSERVER::COMMIT() {
    KV_ROUTINE("MYDBSERVER:COMMIT");
    std::string failure;
    bool written = false;
    if (pending_) {
        if (!PERFORMPENDINGAPPEND()) {
            failure = "PerformPendingAppend fehlgeschlagen";
        } else if (const long rec = RECNO(); !DBSHELLSERVER::COMMIT()) {
            failure = "Super:Commit bei Append fehlgeschlagen";
            // Not written at all (a memo text that did not fit): nothing of it
            // stays, and a reused deleted record the write took back is deleted still.
            if (table_.eof() || table_.dirty() || table_.deleted()) resume_pending(rec);
        } else {
            written = true;
            if (!RECORDUNLOCK()) failure = "self:RecordUnlock bei Append fehlgeschlagen";
            NOTIFY(NOTIFYAPPEND);
        }
    } else {
        if (!DBSHELLSERVER::COMMIT()) {
            failure = "Super:Commit bei Edit fehlgeschlagen";
        } else {
            written = true;
            if (!RECORDUNLOCK()) failure = "self:RecordUnlock bei Edit fehlgeschlagen";
        }
    }
    // Once anything is saved no later undo may put an older record back,
    // whichever record the snapshot came from. A save that wrote nothing
    // leaves the change under way, and its undo still needs the snapshot.
    if (written && !table_.write_held()) forget_snapshot();
    if (!failure.empty()) failure_box("System (Commit)", failure);
    return failure.empty();
}

void MYDBSERVER::resume_pending(long rec) {
    // A reused deleted record keeps its mark: its changed buffer goes unwritten.
    table_.refresh();
    RECORDUNLOCK(Usual(rec));
    SUSPENDNOTIFICATION();
    DBSHELLSERVER::GOBOTTOM();
    DBSHELLSERVER::SKIP(1);
    RESETNOTIFICATION();
    pending_ = true;
    notify_record_change();
}

MYDBSERVER::UnsavedChange MYDBSERVER::unsaved_change() const {
    UnsavedChange change;
    const xbase::DbfTable& t = table_;
    if (pending_ || !t.is_open() || t.eof() || !t.dirty()) return change;
    change.recno = static_cast<long>(t.recno());
    change.stored = std::string(t.stored_record());
    change.record = std::string(t.record());
    for (int i = 0; i < t.field_count(); ++i) change.memos.push_back(t.pending_memo(i));
    return change;
}

bool MYDBSERVER::resume_change(const UnsavedChange& change) {
    xbase::DbfTable& t = table_;
    // Only a change taken back whole: a record written meanwhile, or one
    // still holding its change, keeps what it has.
    if (change.recno == 0 || pending_ || !t.is_open() || t.eof() || t.dirty() ||
        static_cast<long>(t.recno()) != change.recno || t.stored_record() != change.stored)
        return false;
    bool ok = true;
    for (int i = 0; ok && i < t.field_count(); ++i) {
        const std::string_view typed = t.raw_field(change.record, i);
        if (t.raw_field(t.record(), i) != typed) ok = t.put_stored(i, typed);
        const auto& memo = change.memos[static_cast<std::size_t>(i)];
        if (ok && memo) ok = t.put(i, Usual(*memo));
    }
    // Refused (the engine has said why): nothing half put back stays.
    if (!ok) t.refresh();
    notify_record_change();
    return ok;
}

bool MYDBSERVER::commit_keeping(const std::function<void(bool saved)>& then) {
    const UnsavedChange typed = unsaved_change();
    if (table_.write_held()) held_typed_ = typed;
    const bool saved = COMMIT();
    if (then) then(saved);
    if (!saved) resume_change(typed);
    return saved;
}

void MYDBSERVER::hold_save() {
    held_typed_ = UnsavedChange();
    held_pending_ = pending_;
    table_.hold_write();
}

bool MYDBSERVER::release_save() {
    if (!table_.write_held()) return true;
    const bool ok = table_.release_write();
    // Saved for good: no later undo may put the older record back.
    forget_snapshot();
    return ok;
}

bool MYDBSERVER::take_back_save() {
    if (!table_.write_held()) return false;
    const long rec = RECNO();
    const bool taken = table_.take_back_write();
    if (!taken) return false;
    if (held_pending_) resume_pending(rec);
    else resume_change(held_typed_);
    return true;
}

Usual MYDBSERVER::DEFAULTVALUE(const Usual& field) const {
    long pos = position_of(field);
    if (pos < 1) return Usual();
    const Array st = DBSTRUCT();
    if (pos > static_cast<long>(st.size())) return Usual();
    const std::string& type = (*st[static_cast<std::size_t>(pos - 1)].array())[1].str();
    if (type == "C" || type == "M") return Usual(std::string());
    if (type == "N") return Usual(0);
    if (type == "L") return Usual(false);
    if (type == "D") return Usual(Date());
    return Usual();
}

bool MYDBSERVER::UNDOALL() {
    KV_ROUTINE("MYDBSERVER:UNDOALL");
    if (pending_) {
        trace("MyDbServer:UndoAll() => AppendMode");
        start_buffer(defaults_);
    } else {
        restore_snapshot();
        trace("MyDbServer:UndoAll() => EditMode");
    }
    // Undone once is undone: a second undo must not put this record back
    // over what is saved after it.
    forget_snapshot();
    return DBSHELLSERVER::REFRESH();
}

void MYDBSERVER::restore_snapshot() {
    xbase::DbfTable& t = table_;
    if (!t.is_open()) return;
    // Changes not yet written are dropped; those a move or a partial write
    // already put into the file are undone field by field below.
    t.refresh();
    if (snapshot_recno_ == 0) return;
    const uint32_t here = t.recno();
    const uint32_t rec = static_cast<uint32_t>(snapshot_recno_);
    if (here != rec && !t.go_to(rec)) return;
    bool differs = false;
    for (int i = 0; i < t.field_count(); ++i) {
        const std::string_view then = t.raw_field(snapshot_, i);
        if (t.raw_field(t.stored_record(), i) == then) continue;
        differs = true;
        if (!t.put_stored(i, then)) {
            // Refused (the engine has said why): nothing half restored is written.
            t.refresh();
            differs = false;
            break;
        }
    }
    // The indexes follow the write.
    if (differs) t.commit();
    if (here != rec) t.go_to(here);
}

void MYDBSERVER::forget_snapshot() {
    snapshot_.clear();
    snapshot_recno_ = 0;
}

MYDBSERVER& MYDBSERVER::EDITREC() {
    KV_ROUTINE("MYDBSERVER:EDITREC");
    forget_snapshot();
    if (!EOF_()) {
        snapshot_ = std::string(table_.stored_record());
        snapshot_recno_ = RECNO();
    }
    return *this;
}

bool MYDBSERVER::ISCHANGED(const Usual& field) {
    long pos = position_of(field);
    if (pos < 1 || pos > static_cast<long>(changed_.size())) return false;
    const bool changed = changed_[static_cast<std::size_t>(pos - 1)];
    if (changed) {
        TRANSACT();
        GOTO(RECNO());
    }
    return changed;
}

void MYDBSERVER::TRANSACT() {
    KV_ROUTINE("MYDBSERVER:TRANSACT");
    // Would copy GEBIET into the records of related child servers; the
    // engine's server keeps no related servers, so there is nothing to walk.
}

Array GETALLFIELDS(DATASERVER& server) {
    Array out;
    const long n = server.FCOUNT();
    for (long i = 1; i <= n; ++i) out.push_back(server.FIELDGET(Usual(i)));
    return out;
}

Array GETALLFIELDS(const Usual& server) {
    auto s = server.as<DATASERVER>();
    return s ? GETALLFIELDS(*s) : Array();
}

} // namespace kv
