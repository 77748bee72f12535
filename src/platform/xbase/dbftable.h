#pragma once
// DbfTable: one open DBF table with its FPT or DBT memo file. It reads and
// writes records, keeps the record buffer, moves in record order or along a
// controlling order, takes the sharing and record locks, and raises its
// failures through the runtime's error object (kv::raise_error), so the
// installed handler decides between a default result and a retry.
//
// How index orders plug in (the CDX and NTX files live elsewhere):
//
//  * Navigation. Every move (go_top, go_bottom, skip, and the skip after a
//    seek) goes through one seam: the controlling order. With none set the
//    table walks record numbers; with set_controlling_order(order) it asks the
//    order for first()/last() and next()/prev() of the current record (record
//    number and its raw bytes as stored). A record number 0 means "none":
//    EOF going forward, BOF going back. The table reads each record the order
//    names and walks on past deleted records while runtime().deleted_hidden,
//    which it reads at every move. A seek is the order's own business: it finds
//    the record number and calls position(recno, found), or position(0, false)
//    for EOF; found() then reports the outcome.
//
//  * Key maintenance. Every write of a record (commit of a changed buffer,
//    append of a blank record, DELETE, RECALL, append_from) calls the attached
//    RecordObservers: before_write(recno, old, new) just before the bytes reach
//    the file and after_write(recno, old, new) right after (write_failed(recno,
//    ...) instead when they could not be written). old and new are the whole
//    raw record (deleted flag first, in the table's own code page); old is
//    empty for an append. after_write answers Keys::failed when the keys could
//    not follow; the next COMMIT then answers FALSE. An observer that cannot
//    take the write (before_write false) or one of whose own writes failed
//    (after_write Keys::taken_back) has its files as they were: the table then
//    puts the record back as it was (an append is cut off again), discards
//    the change and tells every observer write_failed(recno, true) (false when
//    the record could not be put back), after which they raise the error.
//    settled() tells that every record written so far is in the file with
//    its count (an exclusive handle writes appended records later). PACK and
//    ZAP call table_changing() before the table's file changes, and
//    table_rebuilt() when done (also when they stopped before any change).
//    The calls happen while the writer still holds its record or append lock.
//
//  * Raw access for key evaluation: record() is the current raw record,
//    raw_field()/value_of() read one field out of any record bytes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/error.h"
#include "platform/runtime/usual.h"
#include "platform/xbase/memofile.h"
#include "platform/xbase/osfile.h"

namespace kv::xbase {

namespace fs = std::filesystem;

// One field of a table: name (upper case), type letter C N D L M, width, decimals.
struct FieldDef {
    std::string name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
    int offset = 0; // position in the record (1 = right after the deleted flag)
};
using Layout = std::vector<FieldDef>;

// The controlling-order seam; see the comment at the top.
class ControllingOrder {
public:
    virtual ~ControllingOrder() = default;
    virtual uint32_t first() = 0;
    virtual uint32_t last() = 0;
    virtual uint32_t next(uint32_t recno, std::string_view record) = 0;
    virtual uint32_t prev(uint32_t recno, std::string_view record) = 0;
};

// The key-maintenance hook; see the comment at the top.
class RecordObserver {
public:
    enum class Keys { followed, failed, taken_back };
    virtual ~RecordObserver() = default;
    virtual bool before_write(uint32_t recno, std::string_view old_record, std::string_view new_record) { return true; }
    virtual Keys after_write(uint32_t recno, std::string_view old_record, std::string_view new_record) {
        return Keys::followed;
    }
    // record_as_before: the table holds the record as before the write.
    // Files that cannot go back with it are left marked, to be built anew,
    // and the observer raises its error.
    virtual void write_failed(uint32_t recno, bool record_as_before) {}
    virtual void settled() {}
    // A write the table holds (DbfTable::hold_write): after_write leaves the
    // files' change open, to be taken back by write_failed(recno, true) or
    // ended by release_change() (false when its files could not follow).
    virtual void hold_change(bool on) {}
    virtual bool release_change() { return true; }
    // PACK and ZAP, before the table changes: the observer takes its index
    // files out of use (removed, their folders' entries on the disk), so that
    // a command cut off midway never leaves a changed table beside an index
    // of its old records. False when that failed (its error raised).
    virtual bool table_changing() { return true; }
    // ... and after: the orders built anew from the records left (a file not
    // removed is opened again as it was). False when the observer could not
    // follow (its error is raised already).
    virtual bool table_rebuilt() { return true; }
};

struct OpenOptions {
    bool shared = true;
    bool read_only = false;
    std::string driver = "DBFCDX"; // "DBFCDX" (FPT memo) or "DBFNTX" (DBT memo)
};

class DbfTable {
public:
    DbfTable();
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    // ---- files ---------------------------------------------------------
    // Opens a table (".DBF" added when the name has no extension). On failure
    // the error is raised (sharing: GENCODE 21, OSCODE 32, NetErr set; missing
    // file: OSCODE 2; damaged file: GENCODE 32); a TRUE answer of the handler
    // retries. Returns whether the table is open.
    bool open(const fs::path& path, const OpenOptions& opt = {});
    // Creates an empty table (and its memo file when the layout has M fields)
    // with the driver's memo kind; replaces existing files unless another
    // handle has them open. The ANSI setting decides the code-page mark.
    static bool create(const fs::path& path, const Layout& layout, const std::string& driver = "DBFCDX");
    void close();
    bool is_open() const;

    const fs::path& path() const { return path_; }
    const fs::path& memo_path() const;
    const std::string& driver() const { return driver_; }
    MemoKind memo_kind() const;
    bool shared() const { return shared_; }
    bool read_only() const { return read_only_; }
    bool oem() const { return oem_; }     // code page 850 table
    int header_length() const { return header_len_; }
    int record_length() const { return record_len_; }

    // ---- structure -----------------------------------------------------
    const Layout& layout() const { return fields_; }
    int field_count() const { return static_cast<int>(fields_.size()); }
    int field_index(std::string_view name) const; // 0-based, -1 when absent; any case

    // ---- navigation ----------------------------------------------------
    uint32_t record_count();        // LASTREC; re-reads the header in shared mode
    uint32_t recno() const { return recno_; }
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool found() const { return found_; }
    bool go_to(uint32_t recno);     // positions even on a deleted record
    bool go_top();
    bool go_bottom();
    bool skip(long n = 1);
    // Used by orders after a seek: 0 means EOF.
    bool position(uint32_t recno, bool found);
    void set_controlling_order(ControllingOrder* order) { order_ = order; }
    ControllingOrder* controlling_order() const { return order_; }

    // ---- the current record --------------------------------------------
    std::string_view record() const { return buf_; }
    // The current record as last read or written, without changes not yet written.
    std::string_view stored_record() const { return orig_; }
    bool deleted() const { return !buf_.empty() && buf_[0] == '*'; }
    // Whether a field of the current record holds nothing but blanks (a number that reads 0).
    bool field_blank(int field) const;
    Usual get(int field);           // the field's value (cp1252 text)
    // Puts a value: C cut or padded; an N value too wide raises the data-width
    // error and changes nothing; wrong types raise the data-type error.
    bool put(int field, const Usual& value);
    // Puts a field's stored bytes as they are (a memo field: its block
    // pointer, which drops a text put but not yet written); the width must
    // match. Raises as put does.
    bool put_stored(int field, std::string_view bytes);
    // The text put into a memo field and not yet written (cp1252), if any.
    const std::optional<std::string>& pending_memo(int field) const {
        return memo_pending_.at(static_cast<std::size_t>(field));
    }
    bool delete_record();
    bool recall();
    bool append();                  // blank record at the end, current and locked
    // As append, but the record reaches the file (and the index files) only
    // with its first write, after its memo texts: a write that fails there,
    // or a refresh, drops it and leaves the table as it was. The append lock
    // is held until then.
    bool append_unwritten();
    // Takes the deleted mark off in the record buffer: written with the record.
    bool recall_unwritten();
    // Writes a changed buffer and flushes. A write that fails (the record,
    // or a memo text, whose error names the memo file) takes the change
    // back: nothing of it is written later.
    bool commit();
    bool refresh();                 // re-reads the record, dropping unwritten changes
    // A record write that goes with another table's (stored as one): after
    // hold_write() the next write of a record keeps what it replaced, its
    // index files' change open and its record lock, until release_write()
    // makes it final (false when its index files could not follow, their
    // error raised) or take_back_write() puts the table and its index files
    // back as they were, an appended record cut off again (false when
    // nothing was written, or when a byte of the table could not go back,
    // its error raised). An index file whose bytes cannot all go back is
    // left marked, to be built anew at its next opening, and its error is
    // raised; the answer still says where the record stands. A write taken back
    // leaves the record current as it was, still locked; an append's
    // record is unlocked. Memo texts such a write put stay in the memo file.
    void hold_write();
    bool write_held() const { return held_.on; }
    bool release_write();
    bool take_back_write();
    bool flush_record();            // writes a changed buffer
    bool dirty() const { return dirty_; }

    // ---- locks ---------------------------------------------------------
    bool lock_record(uint32_t recno);
    bool unlock_record(uint32_t recno);
    void unlock_all();
    bool lock_file();
    // Holds the append lock across several writes (so that a number drawn
    // from the table and the record that carries it go in as one step);
    // appends made while it is held keep it. Holds nest; waits and reports
    // like append. Released by the last release_append_lock() or the close.
    bool hold_append_lock();
    void release_append_lock();
    bool record_locked(uint32_t recno) const;
    bool file_locked() const { return file_locked_; }
    std::vector<uint32_t> locked_records() const { return locks_; }

    // ---- whole-table operations ----------------------------------------
    bool pack();                    // exclusive only
    bool zap();                     // exclusive only
    // Removes what a PACK cut off left beside the table (NAME.KV$: the packed
    // copy, or the old table after the swap) unless a handle holds it; PACK,
    // ZAP and index builds call it. False when one stays, with why in
    // os_code (32: a handle holds it).
    bool remove_leftovers(long* os_code = nullptr);
    bool copy_structure(const fs::path& target) const; // replaces target and its memo
    // Appends every record of source (visible ones while deleted are hidden),
    // fields matched by name. Returns the number of records appended or -1.
    long append_from(DbfTable& source);

    // ---- index hooks ---------------------------------------------------
    void add_observer(RecordObserver* o);
    void remove_observer(RecordObserver* o);

    // ---- raw helpers ---------------------------------------------------
    std::string_view raw_field(std::string_view record, int field) const;
    // A field's value out of any raw record (memo fields give their text).
    Usual value_of(std::string_view record, int field);
    // Blank value of a field type.
    static Usual empty_value(char type);

    // Raises an engine error with the table's file name and driver; returns
    // the handler's answer (TRUE: retry).
    bool raise(long gencode, long oscode, const std::string& operation, const std::string& description,
               bool can_default = true, long subcode = 0) const;
    // The same about another file of the table (an index file): the error names that file.
    bool raise_about(const fs::path& file, long gencode, long oscode, const std::string& operation,
                     const std::string& description, bool can_default = true, long subcode = 0) const;
    // The last error this table raised (null after a successful open).
    const ErrorPtr& last_error() const { return last_error_; }

private:
    struct Impl;
    bool open_once(const fs::path& path, const OpenOptions& opt, ErrorPtr& err);
    ErrorPtr open_error(long gencode, long oscode, const std::string& desc, const fs::path& file, long subcode = 0) const;
    ErrorPtr open_and_lock();
    ErrorPtr read_header(unsigned char (&h)[32]);
    ErrorPtr read_fields(const std::string& hdr);
    ErrorPtr open_memo(unsigned char ver);
    void reset_after_open();
    bool read_header_count(uint32_t& n);
    bool write_header_count();
    // An exclusive handle's count written; when that fails, the records
    // appended since the last count on the disk are cut off and raised as lost.
    bool settle_header();
    bool read_record(uint32_t n);
    bool load_bytes(uint32_t n, char* dst);
    bool store_bytes(uint32_t n, const char* src);
    bool flush_tail();
    void load_phantom();
    bool write_buffer(bool is_append);
    bool reserve_append();
    bool place_append();
    void drop_unwritten();
    // Tells the observers the record went out; what became of its keys.
    RecordObserver::Keys notify_written(uint32_t n, std::string_view old);
    bool observers_take(uint32_t n, std::string_view old);
    // A write that failed or was taken back: the record's bytes as they were
    // in the file go back; whether the record reads as before.
    bool put_back_record(uint32_t n, std::string_view before);
    // The observers told, and the change no longer in the buffer.
    void write_undone(uint32_t n, bool record_as_before);
    // The record's buffer as last read or written, its memo texts not put.
    void discard_change();
    void notify_settled();
    // PACK and ZAP: the observers take their index files out of use; a
    // failure is raised as `refused` with the observer's words.
    bool retire_orders(const char* op, const std::string& refused);
    // ... and build their orders anew; a failure is raised as what is done
    // (done) and that the index is not.
    bool rebuild_orders(const char* op, const std::string& done);
    // Asks every observer, their errors held back; the first is raised with `said` before its words.
    bool ask_observers(const char* op, const std::string& said, bool (RecordObserver::*ask)());
    bool visible() const;
    bool can_write(uint32_t n, const char* op);
    uint32_t step_forward();
    uint32_t step_back();
    bool skip_hidden_forward();
    bool skip_hidden_back();
    std::string encode_value(const FieldDef& f, const Usual& v, bool& ok, long& gencode);

    std::unique_ptr<Impl> d_;
    fs::path path_;
    std::string driver_;
    bool shared_ = true;
    bool read_only_ = false;
    bool oem_ = false;
    int header_len_ = 0;
    int record_len_ = 0;
    Layout fields_;
    uint32_t count_ = 0;
    uint32_t recno_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    bool found_ = false;
    bool dirty_ = false;
    bool unwritten_ = false;       // the current record is an append not yet written
    bool header_dirty_ = false;
    bool keys_failed_ = false;     // an observer could not follow a write: the next commit says so
    bool tail_lost_ = false;       // appended records could not be written: the next commit says so
    bool appends_failed_ = false;  // ... and no further appends are taken
    std::string buf_;
    std::string orig_;
    std::vector<std::optional<std::string>> memo_pending_;
    std::vector<uint32_t> locks_;
    bool file_locked_ = false;
    int append_holds_ = 0;
    ControllingOrder* order_ = nullptr;
    std::vector<RecordObserver*> observers_;
    mutable ErrorPtr last_error_;
    int close_hook_ = 0;
    bool rebuilding_ = false;   // PACK or ZAP builds the orders (their old table may lie beside)
    // The write hold_write() keeps open, and what taking it back needs.
    struct HeldWrite {
        bool on = false;
        bool written = false;
        bool append = false;
        bool unlock = false;          // its record's unlock waits for the end of the hold
        bool header_dirty = false;    // before the write
        uint32_t recno = 0;
        std::string before;           // a changed record's bytes as they were in the file
        uint64_t length = 0;          // an append: the file's length before it
        bool end_read = false;
        char end_byte = 0;
        bool head_read = false;
        unsigned char head[7] = {};
        uint32_t count_before = 0;
        bool only_collected = false;  // an exclusive append: the only record collected for one write
    };
    HeldWrite held_;
    // A write that went out while one was to be held.
    void held_change(uint32_t n, std::string_view before);
    // An appended record taken out of the file again: the header's date and
    // count (when read) back, then the file cut to its length and its end
    // byte at off put back. Whether all of it went.
    bool cut_to(uint64_t length, uint64_t off, bool end_read, char end_byte, bool head_read, const unsigned char* head);
};

// Deletes a table, memo or index file; fails (FALSE, os code 32 in os_code)
// while any handle of any process has it open, as on Windows.
bool delete_file(const fs::path& p, long* os_code = nullptr);
// Where the files are after a replacement.
enum class Placed {
    Done,      // the new file has the place, its folder's entries are on the disk; the old one is gone
    OldKept,   // failed: the old file (or none) in its place, the new one under its own name
    NewOnly,   // failed after the move: the new file in the place, its own name free, no old one left
    Swapped,   // failed, and so did the swap back: the new file in the place, the old one under the new one's name
};
// Whether the new file has the place (also when its folder could not be written).
inline bool in_place(Placed p) { return p != Placed::OldKept; }

// Moves from over to (replacing it); fails while either is open anywhere.
// The file's data reach the disk before the move and the folder's entry
// after it, so that a replaced file lasts over a crash or a power cut. Until
// then the old file keeps a name, and a failed step (also a sync) takes the
// move back: OldKept, the cause in os_code. Where the move cannot be taken
// back, NewOnly or Swapped say where each file is; nothing is removed then.
// Done with the old file left under from's name (it could not be removed):
// the cause in os_code, which is 0 otherwise.
Placed replace_file(const fs::path& from, const fs::path& to, long* os_code = nullptr);
// Puts a file back in its place after a replacement failed (an old file
// laid aside, a new one taken back): its data to the disk, then a move over
// to, whatever was there, that a failed write of the folders' entries does
// not take back, the file being better in its place than beside it. Done;
// OldKept when the file stays where it is (either file open anywhere, its
// data not written, the move refused); NewOnly when the folders' entries
// failed after the move. The cause of a failure in os_code.
Placed put_back_file(const fs::path& from, const fs::path& to, long* os_code = nullptr);
// True while a handle of any process has the file open through the engine.
bool file_in_use(const fs::path& p);

// The value of a numeric field's bytes (blanks and garbage read 0), without allocating.
double parse_number(std::string_view field);

// What a field of a copied record carries into the field of another table
// (each with its table's code-page mark): the source's stored bytes where
// both fields hold them alike (same type, width and decimals; a text in the
// same code page), a blank as a blank of the target's width (a number, date
// or logical read as a value would be 0, the empty date or false); nothing
// where the value is to be copied (other types or widths, memo fields).
std::optional<std::string> carried_bytes(const FieldDef& to, bool to_oem, const FieldDef& from, bool from_oem,
                                         std::string_view stored);

// The memo file that belongs to a table path (existing one in any case first).
fs::path memo_path_for(const fs::path& table, MemoKind kind);

} // namespace kv::xbase
