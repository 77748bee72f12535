#pragma once
// What CDX tags and NTX files have in common: one sorted list of
// (key bytes, record number) entries in a B-tree on disk, read through a page
// cache that is dropped when another handle or process changed the file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/osfile.h"

namespace kv::xbase {

// A damaged or unreadable index file; the message is German text.
struct IndexError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file's bytes are damaged (as opposed to a file that is locked, read
// only or cannot be written): building it again from its table mends it.
struct IndexDamage : IndexError {
    using IndexError::IndexError;
};

// A write the system refused (a full disk, a failing device); os_code says why.
struct IndexWriteError : IndexError {
    IndexWriteError(const std::string& what, long os) : IndexError(what), os_code(os) {}
    long os_code;
};

// The SUBCODE of a damage error whose index file the table's owner builds
// again: the operation that met it ends with its default result.
constexpr long kIndexRebuiltSubcode = 1032;

struct IndexEntry {
    std::string key;
    uint32_t recno = 0;
};

// Byte order of the key, then record number. A search key may be shorter than
// the stored keys: it is compared with their leading part.
int compare_entry(std::string_view key, uint32_t recno, std::string_view search, uint32_t search_recno);

// The open index file with its locks: a shared "in use" lock for as long as it
// is open (so that deleting it elsewhere fails), a read/write lock around each
// operation in shared mode, and the change counter that tells a handle its
// cached pages are stale.
class IndexFileBase {
public:
    virtual ~IndexFileBase();
    const std::filesystem::path& path() const { return path_; }
    bool shared() const { return shared_; }

    // Brackets one operation; reloads caches when the counter moved.
    void begin(bool write);
    void end(bool write);

    // A record write with its key changes, as one change of the file: the
    // write lock is held and the file marked "change under way" from before
    // the record is written until its last key is changed. A handle that
    // finds the mark while nobody holds the write lock (a writer killed
    // midway) reports the file as damaged, so it is rebuilt. An exclusive
    // handle keeps its mark until settle(): its appended records reach the
    // table later. A failed write leaves the mark, and the handle refuses
    // every further operation.
    void begin_change();
    void end_change(bool ok);
    void settle();
    bool change_marked() const { return marked_; }
    // The bytes each write of a change replaces are kept until it ends, so
    // that a change whose record could not be written, or one of whose
    // writes failed (a full disk), can be taken back whole: undo_change()
    // puts them back, cuts the file to its length before the change, and
    // ends the change as if it had not begun. When a byte cannot be put
    // back the file stays marked as end_change(false) leaves it; false then,
    // and undo_error() is the os code of the step that failed.
    bool undo_change();
    long undo_error() const { return undo_error_; }
    // A write of the change under way failed: undo_change() is its way out.
    bool change_failed() const { return change_failed_; }
    // A write of this handle failed: the file is not trusted again before it is built anew.
    bool write_failed() const { return broken_; }

    // A file made by create_file lies under a name of its own beside its
    // place until place() moves it there: whether it still does.
    bool staged() const { return !staged_.empty(); }
    const std::filesystem::path& staged_path() const { return staged_; }
    // A staged file not wanted (another user's whole file took the place):
    // closed and removed. 0, or the os code of a removal that failed; the
    // file then lies beside its place until an opening or a build removes it.
    long drop_staged();
    // Moves a staged file, whole, into its place: its data to the disk, then
    // the move (a name a power cut takes leaves the index missing, to be
    // built again). Without replace, a file there (another user's build) stays: code 183 and the
    // file stays staged. 0 when done; otherwise the os code of the step
    // that failed, the file still staged.
    long place(bool replace);

    // Runs a reading operation. In shared mode it takes no lock: a writer
    // marks the counter odd while it writes, and a read that saw the counter
    // move is done again under the read lock.
    template <class F>
    auto read_op(F&& f) -> decltype(f()) {
        if (depth_ > 0 || !shared_) {
            struct Scope {
                IndexFileBase& b;
                Scope(IndexFileBase& x) : b(x) { b.begin(false); }
                ~Scope() { b.end(false); }
            } scope(*this);
            return f();
        }
        for (int attempt = 0;; ++attempt) {
            const bool lock = attempt > 0;
            begin_read(lock);
            try {
                auto r = f();
                if (end_read()) return r;
            } catch (const IndexError&) {
                if (end_read() || lock) throw;
            }
            drop_cache();
        }
    }

protected:
    bool open_file(const std::filesystem::path& p, bool shared, bool read_only);
    // Makes the file for p new. Staged, under a name of its own beside it
    // (see staged()): no other handle reads it before it is whole and
    // placed. Otherwise at p, where a file another handle has open (another
    // user building it) is never emptied.
    bool create_file(const std::filesystem::path& p, bool staged);
    // Closes a file made by create_file that could not be written and
    // removes it: one still staged, or one at its place while no other
    // handle holds it (a later opening then finds none, rather than one it
    // takes as damaged). The errno of a removal that failed, or 0.
    int discard();
    virtual uint64_t counter_offset() const = 0;
    virtual int counter_bytes() const { return 4; }
    // Where the "change under way" mark lies: four bytes in the file's head that other engines leave alone.
    virtual uint64_t change_mark_offset() const = 0;
    // Puts the mark into a head about to be written whole, while this handle has it set.
    void keep_change_mark(uint8_t* head) const;
    virtual void drop_cache() = 0;
    void read_exact(uint64_t off, void* buf, std::size_t n);
    void begin_read(bool lock);
    bool end_read();
    uint32_t read_counter();
    // True when the file reaches the offset (its size is looked up again when needed).
    bool within(uint64_t end) {
        if (end <= size_) return true;
        size_ = file_.size();
        return end <= size_;
    }
    void write_exact(uint64_t off, const void* buf, std::size_t n);
    // The error of a write of this file that the system refused (its cause in the os code).
    IndexWriteError write_refused() const;
    // Cuts the file to n bytes; within a change the bytes cut off are kept to be put back.
    bool cut_file(uint64_t n);
    [[noreturn]] void fail_damaged(const char* what);
    bool change_mark_found();
    void write_change_mark(bool on);

    OsFile file_;
    std::filesystem::path path_;
    std::filesystem::path staged_;   // where a file made by create_file lies until it is placed
    bool shared_ = false;
    bool read_only_ = false;
    uint32_t counter_ = 0;
    int depth_ = 0;
    bool changed_ = false;
    uint64_t size_ = 0;   // file size, known during an operation
    uint32_t read_start_ = 0;
    const volatile uint8_t* map_ = nullptr;   // the file's first bytes, shared with other processes
    void map_head();
    bool read_locked_ = false;
    bool marked_ = false;   // this handle set the "change under way" mark
    bool broken_ = false;   // a write failed: the file is damaged for this handle
    bool mark_checked_ = false;
    // Reads go on although a write failed or the change mark is found (a check of the file as it stands).
    bool reading_damaged_ = false;

private:
    // The change under way: the bytes its writes replaced, in the order written.
    struct Replaced {
        uint64_t off;
        std::string bytes;
    };
    void keep_replaced(uint64_t off, std::size_t n);
    // Writes c as the file's change counter; false when the write failed.
    bool write_counter(uint32_t c);
    std::vector<Replaced> replaced_;
    bool journal_ = false;        // a change's replaced bytes are being kept
    bool change_failed_ = false;
    uint64_t size_before_ = 0;    // the file's length when the change began
    uint32_t counter_before_ = 0;
    bool marked_before_ = false;
    long undo_error_ = 0;
};

// Removes what builds of the index file p left beside it (files
// "NAME.~<number>" that create_file made) that no handle holds: a build
// holds its file from its making until it has its place. Each is held
// exclusively while it goes, so that one made meanwhile is never taken.
// Openings and builds of p call it.
void remove_build_leftovers(const std::filesystem::path& p);

class IndexTag {
public:
    virtual ~IndexTag() = default;
    const std::string& name() const { return name_; }
    const std::string& key_expr() const { return key_expr_; }
    const std::string& for_expr() const { return for_expr_; }
    int key_len() const { return key_len_; }
    bool unique() const { return unique_; }
    bool descending() const { return descending_; }
    // C, N, D or L: decides the fill byte of compressed keys; set from the key expression.
    char key_type() const { return key_type_; }
    virtual void set_key_type(char t) { key_type_ = t; }

    // Navigation in stored order. Each returns false at the end.
    virtual bool first(IndexEntry& out) = 0;
    virtual bool last(IndexEntry& out) = 0;
    // The entry after / before the given one (which need not exist any more).
    virtual bool next(const IndexEntry& cur, IndexEntry& out) = 0;
    virtual bool prev(const IndexEntry& cur, IndexEntry& out) = 0;
    // First entry not less than (key, recno).
    virtual bool seek(std::string_view key, uint32_t recno, IndexEntry& out) = 0;
    virtual void insert(std::string_view key, uint32_t recno) = 0;
    virtual bool remove(std::string_view key, uint32_t recno) = 0;
    virtual uint64_t count() = 0;
    // Number of entries before (key, recno).
    virtual uint64_t rank(std::string_view key, uint32_t recno) = 0;
    virtual IndexFileBase& file() = 0;

protected:
    std::string name_;
    std::string key_expr_;
    std::string for_expr_;
    int key_len_ = 0;
    bool unique_ = false;
    bool descending_ = false;
    char key_type_ = 'C';
};

// Scoped operation bracket.
class IndexOp {
public:
    IndexOp(IndexFileBase& f, bool write) : f_(f), write_(write) { f_.begin(write_); }
    ~IndexOp() { f_.end(write_); }
    IndexOp(const IndexOp&) = delete;
    IndexOp& operator=(const IndexOp&) = delete;
private:
    IndexFileBase& f_;
    bool write_;
};

// Where every index file we write names the table it was built for.
constexpr const char* kTableMark = "KVTB";

} // namespace kv::xbase
