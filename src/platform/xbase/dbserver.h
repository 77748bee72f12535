#pragma once
// DBSERVER: the table server over one DBF table. It opens the table with a
// driver ("DBFCDX" or "DBFNTX"), moves, reads and writes fields as dynamic
// values, takes locks by its concurrency-control mode and tells its clients
// about every move and change. Failures go through the runtime's error
// handler; a failed open leaves the server closed with a non-empty STATUS.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/usual.h"
#include "platform/xbase/dataserver.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/filespec.h"
#include "platform/xbase/order.h"

namespace kv {

// Record information items.
inline constexpr long DBRI_LOCKED = 2;

// The driver a server takes when none is given ("DBFNTX" until set); the
// setter returns the previous one.
std::string RDDSETDEFAULT();
std::string RDDSETDEFAULT(const std::string& driver);

class DBSERVER : public DATASERVER {
public:
    DBSERVER();
    // Opens at once: file is a path text or a FILESPEC; shared NIL means "not
    // exclusive unless the runtime's exclusive setting is on"; driver NIL is
    // "DBFNTX", a list of drivers counts by its first element.
    explicit DBSERVER(const Usual& file, const Usual& shared = Usual(), const Usual& read_only = Usual(),
                      const Usual& driver = Usual());
    ~DBSERVER() override;

    const char* class_name() const override { return "DBSERVER"; }

    // Every server of the process whose table is open, oldest first.
    static std::vector<DBSERVER*> open_servers();

    virtual bool INIT(const Usual& file, const Usual& shared = Usual(), const Usual& read_only = Usual(),
                      const Usual& driver = Usual());
    bool CLOSE() override;
    bool USED() const { return table_.is_open(); }

    // ---- description
    std::shared_ptr<kv::FILESPEC> FILESPEC() const { return filespec_; }
    std::string RDDNAME() const { return table_.is_open() ? table_.driver() : driver_; }
    Array DBSTRUCT() const;
    long FCOUNT() const override { return table_.field_count(); }
    Symbol FIELDSYM(long pos) const override;
    long FIELDPOS(const Usual& name) const override;
    bool SHARED() const { return table_.shared(); }
    bool READONLY() const { return table_.read_only(); }

    // ---- fields
    Usual FIELDGET(const Usual& field) override;
    // Returns the value stored (NIL when nothing was stored).
    Usual FIELDPUT(const Usual& field, const Usual& value) override;

    // A field's stored bytes in the current record (a change put but not yet
    // written included); nothing when the field is not there.
    virtual std::optional<std::string> field_stored(long pos);
    // Puts a field's stored bytes (the width must match), as FIELDPUT puts a value.
    virtual bool put_field_stored(long pos, std::string_view bytes);

    // Rows {field1, field2} of the records in the current order (at most max
    // rows; 0 for all), fields 1 and 2 when none are named. The record
    // pointer stays where it was and no client hears of the walk.
    Array GETLOOKUPTABLE(long max = 0, const Usual& field1 = Usual(), const Usual& field2 = Usual());

    // ---- navigation (each move asks the clients first and tells them after)
    bool GOTOP();
    bool GOBOTTOM();
    bool GOTO(long recno);
    bool SKIP(long n = 1);
    bool EOF_() const { return table_.eof(); }
    bool BOF() const { return table_.bof(); }
    bool FOUND() const { return table_.found(); }
    long RECNO() const { return static_cast<long>(table_.recno()); }
    long LASTREC() { return static_cast<long>(table_.record_count()); }
    long RECCOUNT() { return LASTREC(); }
    bool DELETED() const { return table_.deleted(); }

    // ---- changes
    virtual bool APPEND(bool release_locks = false);
    // While on, APPEND's new record (for fields that follow at once) reaches
    // the file with its first write, after its memo texts, or not at all.
    void appends_unwritten(bool on) { appends_unwritten_ = on; }
    virtual bool DELETE_();
    bool RECALL();
    virtual bool COMMIT();
    bool REFRESH();
    bool PACK();
    bool ZAP();
    // Empty table with this structure at target (a text or a FILESPEC).
    bool COPYSTRUCTURE(const Usual& target);
    // Appends every record of another server, fields matched by name.
    bool APPENDFROM(DBSERVER& source);

    // ---- locks
    bool RLOCK(const Usual& recno = Usual());
    bool UNLOCK(const Usual& recno = Usual());   // NIL: every lock of this server
    bool FLOCK();
    // Record information: item 2 is whether the current record is locked; other items give NIL.
    Usual RECORDINFO(long item) const;
    void CONCURRENCYCONTROL(long mode) override;
    long CONCURRENCYCONTROL() const override { return DATASERVER::CONCURRENCYCONTROL(); }

    // ---- index orders (orderserver.cpp)
    // SETINDEX adds the default extension; a CDX opens with all its tags.
    bool SETINDEX(const Usual& file);
    bool CLEARINDEX();
    // By tag name (any case) or number; 0 or NIL: record order. FALSE for a missing one.
    bool SETORDER(const Usual& order, const Usual& file = Usual());
    long INDEXORD() const;
    // The condition for the next CREATEORDER or CREATEINDEX (used up by it).
    bool SETORDERCONDITION(const Usual& for_text = Usual(), const Usual& for_block = Usual(),
                           const Usual& all = Usual(), const Usual& while_block = Usual(),
                           const Usual& eval_block = Usual(), const Usual& step = Usual(),
                           const Usual& start = Usual(), const Usual& next = Usual(), const Usual& record = Usual(),
                           const Usual& rest = Usual(), const Usual& descend = Usual(),
                           const Usual& additive = Usual());
    // The key text is what is stored and evaluated; the block is not needed.
    bool CREATEORDER(const Usual& tag, const Usual& file, const Usual& key_text, const Usual& key_block = Usual(),
                     const Usual& unique = Usual());
    bool CREATEINDEX(const Usual& file, const Usual& key_text, const Usual& key_block = Usual(),
                     const Usual& unique = Usual());
    // CREATEORDER for several tags of one file, the table read once for all:
    // rows of {tag, key text, unique}. Every tag gets the progress block run
    // every `step` records, as SETORDERCONDITION before each CREATEORDER gives it.
    // `anew`: a new file also where one is there (see OrderList::create_orders).
    bool create_orders(const Usual& file, const std::vector<std::array<Usual, 3>>& rows,
                       const Usual& eval_block = Usual(), const Usual& step = Usual(), bool anew = false);
    bool SEEK(const Usual& value, const Usual& soft = Usual());
    // The top (0) or bottom (1) scope of the controlling order; with a value it
    // is set (NIL clears) and the old one returned.
    Usual ORDERSCOPE(long which) const;
    Usual ORDERSCOPE(long which, const Usual& value);
    long ORDERKEYCOUNT();
    long ORDERKEYNO();
    bool ORDERKEYGOTO(long n);
    Usual ORDERINFO(long request) const;   // 8: the driver's default index extension
    std::string INDEXEXT() const;
    // {tag, key text, condition text} of every open order, in order number.
    Array order_list() const;
    // Records in the controlling order's scopes (deleted ones not counted while hidden).
    long COUNT();
    xbase::OrderList& orders();

    // The engine underneath (for the index orders and the tools).
    xbase::DbfTable& table() { return table_; }
    const xbase::DbfTable& table() const { return table_; }

protected:
    // Runs a move: asks NOTIFYINTENTTOMOVE, settles the locks of the record
    // being left, moves, and sends the given notice.
    bool move(long notice, const std::function<bool()>& step);
    // APPEND; unwritten: the record reaches the file with its first write
    // (xbase::DbfTable::append_unwritten).
    bool append_record(bool release_locks, bool unwritten);
    // The lock a change of the current record needs in the server's
    // concurrency mode; false (the error raised) when another user holds it.
    bool lock_for_change(const char* operation);
    long field_position(const Usual& field) const;
    void leave_record();
    void arrive_record();
    // What becomes of an index file of the table found damaged: the plain
    // server lets the error go to the handler.
    virtual xbase::DamageAction index_damage(const std::filesystem::path& file, const std::string& text);

    xbase::DbfTable table_;
    std::unique_ptr<xbase::OrderList> orders_;   // after table_: closed before it
    std::shared_ptr<kv::FILESPEC> filespec_;
    std::string driver_ = RDDSETDEFAULT();
    uint32_t auto_lock_ = 0;   // record locked by the server itself (optimistic and stable modes)
    bool appends_unwritten_ = false;
    std::vector<Symbol> symbols_;
};
using DbServerPtr = std::shared_ptr<DBSERVER>;

// Copies fields first to last (0: to the end) of source's current record
// by position into target's current record, as far as both have fields:
// each as xbase::carried_bytes says (a blank stays blank, a field of the
// same kind keeps its stored bytes), else its value. False when a field
// could not be put.
bool copy_fields(DBSERVER& source, DBSERVER& target, long first = 1, long last = 0);

// Creates an empty table from a layout of rows {name, type, length, decimals}.
bool DBCREATE(const std::string& file, const Array& layout, const std::string& driver = "DBFNTX");
// The layout rows as the engine takes them.
xbase::Layout layout_from_array(const Array& rows);

} // namespace kv
