#pragma once
// Orders of one open table: the index files attached to it (CDX with all its
// tags, or NTX files), the controlling order the table navigates along, seeks
// and scopes, and the maintenance of every key when a record is written.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/usual.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/indextag.h"
#include "platform/xbase/keyexpr.h"

namespace kv::xbase {

class CdxFile;
class NtxFile;
class OrderList;

// The order condition for the next order created (SETORDERCONDITION); it is
// used up by that creation.
struct OrderCondition {
    std::string for_text;   // stored with the order
    CodeBlock for_block;    // used for the build when given (else the text)
    CodeBlock while_block;  // the build stops at the first record it rejects
    CodeBlock eval_block;   // run every `every` records; FALSE stops the build
    long every = 1;
    bool descending = false;
    bool additive = false;  // keep the other open index files
};

// One order of several created together (create_orders).
struct OrderRequest {
    std::string tag;
    std::string key_text;
    bool unique = false;
    OrderCondition cond;
};

// Evaluates keys over raw record bytes of the table.
class RawRecord : public KeyRecord {
public:
    explicit RawRecord(DbfTable& t) : t_(t) {}
    void set(std::string_view rec, uint32_t recno) { rec_ = rec; recno_ = recno; }
    int field_index(std::string_view name) const override { return t_.field_index(name); }
    Usual field_value(int i) const override { return t_.value_of(rec_, i); }
    long recno() const override { return long(recno_); }
    bool deleted() const override { return !rec_.empty() && rec_[0] == '*'; }
    const void* layout() const override { return &t_; }
private:
    DbfTable& t_;
    std::string_view rec_;
    uint32_t recno_ = 0;
};

// What the table's owner does about an index file found damaged. Raise:
// the error goes to the handler as any other. Rebuild: the owner builds the
// file again later; meanwhile its orders find nothing and are not kept up
// to date, and the error goes to the handler with kIndexRebuiltSubcode.
// RebuildSilently: the same without the error (the owner says it itself).
enum class DamageAction { Raise, Rebuild, RebuildSilently };
using DamageHandler = std::function<DamageAction(const std::filesystem::path& file, const std::string& text)>;

class Order : public ControllingOrder {
public:
    Order(OrderList& list, IndexTag& tag, std::filesystem::path bag, bool ntx);
    // Compiles the key and FOR texts. A text that cannot be compiled (an
    // unknown function) leaves the order unusable, not its file: it gives an
    // error when it is selected or a record is written through it.
    void compile();
    bool usable() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    const std::string& name() const { return tag_->name(); }
    const std::string& key_text() const { return tag_->key_expr(); }
    const std::string& for_text() const { return tag_->for_expr(); }
    bool unique() const { return tag_->unique(); }
    bool descending() const { return tag_->descending(); }
    const std::filesystem::path& bag() const { return bag_; }
    IndexTag& tag() { return *tag_; }

    // The key of a raw record; false when its FOR condition leaves it out.
    bool key_of(std::string_view record, uint32_t recno, std::string& key);
    // A seek or scope value as key bytes (cut to the key length); false for a wrong type.
    bool value_key(const Usual& v, std::string& key) const;

    // ControllingOrder: record numbers along the order within the scopes.
    uint32_t first() override;
    uint32_t last() override;
    uint32_t next(uint32_t recno, std::string_view record) override;
    uint32_t prev(uint32_t recno, std::string_view record) override;

    // Scopes: 0 top, 1 bottom; NIL clears.
    void set_scope(int which, const Usual& v);
    const Usual& scope(int which) const { return scope_val_[which & 1]; }
    // Keys inside the scopes, and the position of a record among them (1-based, 0 when not there).
    uint64_t key_count();
    uint64_t key_no(uint32_t recno, std::string_view record);

    // Traversal over entries (direction and scopes applied).
    bool t_first(IndexEntry& e);
    bool t_last(IndexEntry& e);
    bool t_next(const IndexEntry& cur, IndexEntry& e);
    bool t_prev(const IndexEntry& cur, IndexEntry& e);
    // First entry in traversal order at or after the value (prefix compare).
    bool t_seek(const std::string& v, IndexEntry& e);

private:
    bool in_scope(const IndexEntry& e) const;
    bool keep(bool ok, const IndexEntry& e);
    bool seek_entry(const std::string& v, IndexEntry& e);
    template <class F>
    auto guarded(const char* op, F&& f) -> decltype(f());
    uint64_t count_in_scope();
    bool stored_first(IndexEntry& e);
    bool stored_last(IndexEntry& e);
    uint32_t entry_for(uint32_t recno, std::string_view record, IndexEntry& e);

    OrderList& list_;
    IndexTag* tag_;
    std::filesystem::path bag_;
    bool ntx_;
    int key_len_ = 0;
    int key_dec_ = 0;
    char key_type_ = 'C';
    KeyExprPtr key_;
    KeyExprPtr for_;
    Usual scope_val_[2];
    std::string scope_key_[2];
    bool has_scope_[2] = {false, false};
    RawRecord rec_;
    std::string error_;   // why the key cannot be compiled
    std::string compiled_text_;
    IndexEntry last_;   // the entry handed out last
    bool given_up_ = false;   // its file was found damaged and is being built again
    friend class OrderList;
};

class OrderList : public RecordObserver {
public:
    explicit OrderList(DbfTable& t);
    ~OrderList() override;
    OrderList(const OrderList&) = delete;
    OrderList& operator=(const OrderList&) = delete;

    DbfTable& table() { return t_; }
    bool ntx_driver() const;
    std::string default_ext() const { return ntx_driver() ? ".NTX" : ".CDX"; }
    // Full path of an index file name: default extension added, resolved like table names.
    std::filesystem::path index_path(const std::string& file) const;

    // SETINDEX: opens an index file with all its orders; the first becomes
    // controlling when none was. FALSE (after the error handler) when it cannot be used.
    bool set_index(const std::string& file);
    void clear_index();
    void set_condition(OrderCondition c) { cond_ = std::move(c); has_cond_ = true; }
    // CREATEORDER: adds (or replaces) a tag in a CDX file, creating the file
    // when it is missing; CREATEINDEX: a file of its own (NTX with the NTX
    // driver). The new order becomes the controlling order, the table stands on its top.
    bool create_order(const std::string& tag, const std::string& file, const std::string& key_text, bool unique);
    bool create_index(const std::string& file, const std::string& key_text, bool unique);
    // CREATEORDER for several tags of one compound file, each with its own
    // condition: the table is read once for all of them (an order whose
    // condition has a FOR or WHILE block reads it alone), and the tags are
    // sorted and written on up to `threads` threads (0: as the machine has).
    // The file is the same as from creating them one after the other; an
    // order that cannot be built is reported and left out. Memory running
    // out (or a thread that cannot start) has the orders not yet written
    // built again on one thread, one a pass; when that fails too it is
    // reported, and a file the build began is deleted. A table that cannot
    // be read to its last record fails the build. TRUE when all were built.
    // A new file is written beside its place and takes it once it is whole;
    // `anew` builds one also where a file is there (a missing or damaged
    // index built by the program's rules): a whole file with the orders that
    // another user placed meanwhile is taken instead, one nobody holds is
    // replaced, and one another user holds is reported.
    bool create_orders(const std::string& file, std::vector<OrderRequest> orders, unsigned threads = 0,
                       bool anew = false);
    // Where the time of the last build of several orders went.
    const IndexBuildTimes& build_times() const { return times_; }

    // SETORDER by name (any case) or number (1-based; 0 or NIL: record order).
    // A name or number that does not exist gives FALSE and changes nothing.
    bool set_order(const Usual& which);
    Order* order(const Usual& which);
    Order* controlling() const { return current_; }
    long order_number() const;
    std::vector<Order*> orders() const;

    // SEEK along the controlling order; positions the table. Without an order: FALSE at EOF.
    bool seek(const Usual& value, bool soft);

    // RecordObserver
    bool before_write(uint32_t recno, std::string_view old_record, std::string_view new_record) override;
    Keys after_write(uint32_t recno, std::string_view old_record, std::string_view new_record) override;
    void write_failed(uint32_t recno, bool record_as_before) override;
    void settled() override;
    void hold_change(bool on) override { hold_ = on; }
    bool release_change() override;
    bool table_changing() override;
    bool table_rebuilt() override;

    // Raises an engine error; returns the handler's answer (TRUE: retry).
    bool fail(long gencode, long oscode, const std::string& op, const std::string& text) const;
    // The same about an index file: the error names it rather than the table.
    bool fail_in(const std::filesystem::path& file, long gencode, long oscode, const std::string& op,
                 const std::string& text) const;
    // A build into the file ended by the error: a file the build made goes
    // first (made), then the error is raised naming it; a write the system
    // refused as a write error with its cause.
    void build_failed(const std::filesystem::path& file, bool made, const IndexError& e);

    // Who decides about damaged index files (none: each damage is raised).
    void set_damage_handler(DamageHandler h) { damage_handler_ = std::move(h); }
    // Damage met in an index file: the handler's decision carried out (see
    // DamageAction); returns the error handler's answer (TRUE: retry).
    bool report_damage(const std::filesystem::path& file, long gencode, const std::string& op, const std::string& text);
    // Routes an index failure of the file: damage to report_damage, anything else to fail().
    bool index_failure(const std::filesystem::path& file, const IndexError& e, long gencode, const std::string& op);
    // The index files given up since they were found damaged (attached or not opened at all).
    std::vector<std::filesystem::path> given_up_files() const;
    // Lets go of an index file, remembering its place among the files, the
    // scopes of its orders and whether the controlling order is one of them
    // (the table then stands in record order). FALSE when it is not attached.
    bool detach_index(const std::filesystem::path& file);
    // Opens a detached (or given-up) file again in its place, with the
    // controlling order and scopes it had; the table is not moved. FALSE
    // when it cannot be opened (reported as at SETINDEX, a missing file quietly).
    bool reattach_index(const std::filesystem::path& file);
    // Whether the file is attached (path as index_path gives it).
    bool attached(const std::filesystem::path& file) const;

private:
    struct Bag;
    struct Pending;
    struct Builder;
    struct ParallelKeys;
    struct TableReader;
    bool open_bag(const std::filesystem::path& p, bool report_missing);
    Bag* bag_of(const std::filesystem::path& p);
    void sync_bag(Bag& b);
    // Whether writing new_record over old_record (empty: an append) moves a
    // key of the file's orders; a key that cannot be computed counts as moving.
    static bool keys_move(Bag& b, uint32_t recno, std::string_view old_record, std::string_view new_record);
    std::filesystem::path order_file_path(const std::string& file) const;
    bool build(const std::filesystem::path& p, std::vector<OrderRequest>& orders, bool cdx, unsigned threads = 0,
               bool anew = false);
    // Moves the file a build wrote beside p into its place (see create_orders);
    // the bag then holds the file in the place. False when reported.
    bool place_file(std::unique_ptr<Bag>& bag, const std::vector<std::string>& tags);
    bool prepare(Pending& o, bool cdx);
    void raw_key_fields(Pending& o, bool cdx);
    bool collect(std::vector<Pending*>& group, bool cdx, unsigned threads, TableReader& in);
    bool unreadable(TableReader& in, uint32_t recno);
    bool parallel_safe(const std::vector<Pending*>& group);
    bool collect_parallel(std::vector<Pending*>& group, bool cdx, unsigned workers, uint32_t per_chunk, TableReader& in);
    // made: set when the file is made anew here (none there, or one that cannot be used).
    Bag* cdx_bag(const std::filesystem::path& p, bool additive, bool anew, bool& made);
    void drop_file(const std::filesystem::path& p);
    void set_current(Order* o);
    std::string mark(const std::filesystem::path& index) const;
    void settle_before_close();
    void give_up(const std::filesystem::path& file);

    // A file let go of by detach_index (or given up before it was opened), to be attached again.
    struct Detached {
        std::filesystem::path path;
        std::size_t place = 0;
        std::string current;   // the controlling order's name, when it was one of the file's
        std::vector<std::pair<std::string, std::array<Usual, 2>>> scopes;
    };

    DbfTable& t_;
    std::vector<std::unique_ptr<Bag>> bags_;
    Order* current_ = nullptr;
    OrderCondition cond_;
    bool has_cond_ = false;
    // Why the last key collection could not read the table: the system's
    // code and the message still to be given (none where the table gave it).
    long read_error_ = 0;
    std::string read_fault_;
    IndexBuildTimes times_;
    DamageHandler damage_handler_;
    std::vector<std::filesystem::path> failed_opens_;   // given up when they were opened
    // The failure that has a record write taken back, raised once the files are as they were.
    bool hold_ = false;   // the next write's change stays open (hold_change)
    std::string undone_;
    long undone_os_ = 0;   // ... and its cause
    // Keeps an index file's failure that takes the record's write back, to be
    // raised then; its words name the file with its folder.
    void hold_back(const std::filesystem::path& file, const IndexError& e);
    std::vector<Detached> detached_;
    // The index files PACK or ZAP took out of use, in their order, with the
    // orders to build in them again (a file not removed is opened again).
    struct Retired {
        std::filesystem::path path;
        std::vector<OrderRequest> orders;
        bool removed = false;
    };
    std::vector<Retired> retired_;
    std::string retired_current_;   // the controlling order then, and its file
    std::filesystem::path retired_current_bag_;
};

// An open index file with its orders.
struct OrderList::Bag {
    std::filesystem::path path;
    std::unique_ptr<CdxFile> cdx;
    std::unique_ptr<NtxFile> ntx;
    std::vector<std::unique_ptr<Order>> orders;
    bool changing = false;   // a record write is under way (between before_write and after_write)
    bool given_up = false;   // found damaged: not read or written until it is attached again
    IndexFileBase& file();
};

// The table mark an index file carries: the table's file name, its record
// layout and where it lies seen from the index file's folder, not the folders' full names.
std::string table_mark_of(const DbfTable& t, const std::filesystem::path& index);
// Whether an index file's mark allows it for the table: no mark (another
// program's file), today's mark, or the older full-path mark of this path.
bool table_mark_matches(const std::string& mark, const DbfTable& t, const std::filesystem::path& index);

// The application's index check: FALSE when the file is missing, cannot be
// read, was built for another table, or lacks one of the listed tags (a CDX,
// which also needs at least one; for an NTX file the tag list is not consulted).
// `damage` (when given) gets the engine's words when the file is there but damaged.
bool index_file_usable(const std::filesystem::path& index, const DbfTable& table,
                       const std::vector<std::string>& tags = {}, std::string* damage = nullptr);

} // namespace kv::xbase
