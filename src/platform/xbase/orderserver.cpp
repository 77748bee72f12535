// DBSERVER's index members: they hand the work to the table's order list.
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/orderinfo.h"
#include "platform/xbase/order.h"

namespace kv {

namespace {
// Lets a table server open, choose, build, search and walk index orders by way of one OrderList,
// made when orders() is first called. Members that only ask look at orders_ directly and, where
// there is no list or no controlling order, answer from record order or with an empty value.
// Actions check first that the table is open. Successful builds call arrive_record and then
// announce a file change, and moves of the record run inside move. Arguments come as Usual values;
// text_of makes anything but a string or symbol an empty text.
std::string text_of(const Usual& v) {
    if (v.is_string()) return v.str();
    if (v.is_symbol()) return v.symbol().name();
    return {};
}
// The returned function holds its own copy of the value, so the block can be called after the
// argument is gone. Anything but a block gives an empty CodeBlock.
CodeBlock block_of(const Usual& v) {
    if (!v.is_block()) return {};
    return [v](const Array& args) { return v.eval(args); };
}
} // namespace

xbase::OrderList& DBSERVER::orders() {
    // Const members cannot make the list, so they test orders_ themselves.
    if (!orders_) {
        orders_ = std::make_unique<xbase::OrderList>(table_);
        // The list belongs to the server and goes before it.
        orders_->set_damage_handler(
            [this](const std::filesystem::path& file, const std::string& text) { return index_damage(file, text); });
    }
    return *orders_;
}

// Reached through the handler set in orders(); the answer is Raise whichever file is damaged.
xbase::DamageAction DBSERVER::index_damage(const std::filesystem::path&, const std::string&) {
    return xbase::DamageAction::Raise;
}

bool DBSERVER::SETINDEX(const Usual& file) {
    if (!table_.is_open()) return false;
    // Read before the index is opened, since only the step from no active order to an active one
    // counts as a change here. If order 2 was active before, nothing is announced.
    long before = INDEXORD();
    bool ok = orders().set_index(text_of(file));
    if (ok && before == 0 && INDEXORD() != 0) {
        arrive_record();
        NOTIFY(NOTIFYFILECHANGE);
    }
    return ok;
}

bool DBSERVER::CLEARINDEX() {
    if (!table_.is_open()) return false;
    // orders() makes the list if there was none, so clearing with no index open also answers true.
    orders().clear_index();
    return true;
}

bool DBSERVER::SETORDER(const Usual& order, const Usual& file) {
    if (!table_.is_open()) return false;
    // A refused order returns before the notification, so listeners hear only of a change that
    // took place.
    if (!orders().set_order(order)) return false;
    NOTIFY(NOTIFYFILECHANGE);
    return true;
}

long DBSERVER::INDEXORD() const { return orders_ ? orders_->order_number() : 0; }

// Hands the condition to the order list ahead of CREATEORDER, which takes no condition among its
// own arguments.
bool DBSERVER::SETORDERCONDITION(const Usual& for_text, const Usual& for_block, const Usual& all,
                                 const Usual& while_block, const Usual& eval_block, const Usual& step,
                                 const Usual& start, const Usual& next, const Usual& record, const Usual& rest,
                                 const Usual& descend, const Usual& additive) {
    if (!table_.is_open()) return false;
    xbase::OrderCondition c;
    c.for_text = text_of(for_text);
    c.for_block = block_of(for_block);
    c.while_block = block_of(while_block);
    c.eval_block = block_of(eval_block);
    // The interval is cut to a whole number and is never below 1: 2.7 gives 2, while 0.5, 0 or a
    // value that is no number gives 1.
    c.every = step.is_number() && step.num() >= 1 ? long(step.num()) : 1;
    c.descending = descend.logic();
    c.additive = additive.logic();
    orders().set_condition(c);
    return true;
}

bool DBSERVER::CREATEORDER(const Usual& tag, const Usual& file, const Usual& key_text, const Usual& key_block,
                           const Usual& unique) {
    if (!table_.is_open()) return false;
    // Held until the method returns, so arrive_record and the notification run within it too.
    const CalloutScope progress;   // the build runs the caller's progress block
    std::string name = text_of(tag);
    bool ok = orders().create_order(name, text_of(file), text_of(key_text), unique.logic());
    if (ok) {
        arrive_record();
        NOTIFY(NOTIFYFILECHANGE);
    }
    return ok;
}

// Makes several orders in one call to the list. Each row gives two texts and a logical, in the
// order of OrderRequest's first members. The conditions carry just the progress block and its
// interval, with no FOR or WHILE.
bool DBSERVER::create_orders(const Usual& file, const std::vector<std::array<Usual, 3>>& rows,
                             const Usual& eval_block, const Usual& step, bool anew) {
    if (!table_.is_open()) return false;
    const CalloutScope progress;   // the build runs the caller's progress block
    std::vector<xbase::OrderRequest> reqs;
    for (const auto& row : rows) {
        // A fresh condition for each row, because it is moved into the request below.
        xbase::OrderCondition c;
        c.eval_block = block_of(eval_block);
        c.every = step.is_number() && step.num() >= 1 ? long(step.num()) : 1;
        reqs.push_back({text_of(row[0]), text_of(row[1]), row[2].logic(), std::move(c)});
    }
    bool ok = orders().create_orders(text_of(file), std::move(reqs), 0, anew);
    if (ok) {
        arrive_record();
        NOTIFY(NOTIFYFILECHANGE);
    }
    return ok;
}

bool DBSERVER::CREATEINDEX(const Usual& file, const Usual& key_text, const Usual& key_block, const Usual& unique) {
    if (!table_.is_open()) return false;
    const CalloutScope progress;   // the build runs the caller's progress block
    bool ok = orders().create_index(text_of(file), text_of(key_text), unique.logic());
    if (ok) {
        arrive_record();
        NOTIFY(NOTIFYFILECHANGE);
    }
    return ok;
}

bool DBSERVER::SEEK(const Usual& value, const Usual& soft) {
    if (!table_.is_open()) return false;
    move(NOTIFYRECORDCHANGE, [&] { return orders().seek(value, soft.logic()); });
    // The answer is the table's found flag and not the result of move, so coming to rest on a
    // record is not in itself a hit.
    return table_.found();
}

Usual DBSERVER::ORDERSCOPE(long which) const {
    xbase::Order* o = orders_ ? orders_->controlling() : nullptr;
    return o ? o->scope(int(which)) : Usual();
}

Usual DBSERVER::ORDERSCOPE(long which, const Usual& value) {
    xbase::Order* o = orders_ ? orders_->controlling() : nullptr;
    if (!o) return Usual();
    // Read before set_scope replaces it, as the caller gets the earlier scope back.
    Usual old = o->scope(int(which));
    o->set_scope(int(which), value);
    return old;
}

long DBSERVER::ORDERKEYCOUNT() {
    xbase::Order* o = orders_ ? orders_->controlling() : nullptr;
    if (!o) return LASTREC();
    return long(o->key_count());
}

long DBSERVER::ORDERKEYNO() {
    xbase::Order* o = orders_ ? orders_->controlling() : nullptr;
    // Tested before the fallback to RECNO(), so the end of the file gives 0 with or without an
    // order.
    if (table_.eof()) return 0;
    if (!o) return RECNO();
    return long(o->key_no(table_.recno(), table_.record()));
}

bool DBSERVER::ORDERKEYGOTO(long n) {
    // A place below 1 is refused before move is entered.
    if (!table_.is_open() || n < 1) return false;
    return move(NOTIFYRECORDCHANGE, [&] {
        xbase::Order* o = orders_ ? orders_->controlling() : nullptr;
        // Without a controlling order, n is taken as a record number.
        if (!o) return table_.go_to(uint32_t(n));
        xbase::IndexEntry e;
        bool ok = o->t_first(e);
        // Orders are walked entry by entry from the first key, so the cost grows with n: for n = 3
        // there is one t_first and two t_next. The walk stops early when the keys run out.
        for (long i = 1; ok && i < n; ++i) {
            // A copy, because t_next writes the next entry into e while it reads the current one.
            xbase::IndexEntry cur = e;
            ok = o->t_next(cur, e);
        }
        // Record 0 is passed when the order has fewer than n keys.
        return table_.position(ok ? e.recno : 0, false);
    });
}

Usual DBSERVER::ORDERINFO(long request) const {
    // Request 8 gives the index file extension; other requests give NIL.
    if (request == 8) return Usual(INDEXEXT());
    return Usual();
}

// Driver names are compared in upper case: one containing "ntx" gives .NTX, any other .CDX.
std::string DBSERVER::INDEXEXT() const { return UPPER(RDDNAME()).find("NTX") != std::string::npos ? ".NTX" : ".CDX"; }

Array DBSERVER::order_list() const {
    Array out;
    if (!orders_) return out;
    // One row for each order: name, key text and FOR text. Without a list the result is an empty
    // array.
    for (xbase::Order* o : orders_->orders())
        out.emplace_back(Array{Usual(o->name()), Usual(o->key_text()), Usual(o->for_text())});
    return out;
}

long DBSERVER::COUNT() {
    if (!table_.is_open()) return 0;
    // Counting moves the table's own position, so the record number is kept and gone back to
    // afterwards.
    const uint32_t saved = table_.recno();
    long n = 0;
    for (table_.go_top(); !table_.eof(); table_.skip(1)) ++n;
    table_.go_to(saved);
    return n;
}

Usual ORDERINFO(DBSERVER& server, long request, const Usual& /*file*/, const Usual& order) {
    if (request != 2 && request != 3 && request != 5 && request != 24) return server.ORDERINFO(request);
    xbase::OrderList& list = server.orders();
    // This goes through orders(), so even a mere question makes the list. The result may be null,
    // which each request below answers in its own way.
    xbase::Order* o = order.is_nil() ? list.controlling() : list.order(order);
    if (request == 3) {
        // With NIL, a missing active order falls back to the record number in ORDERKEYNO; an order
        // that was named but not found gives 0 instead.
        if (order.is_nil()) return Usual(server.ORDERKEYNO());
        xbase::DbfTable& t = server.table();
        if (!o || t.eof()) return Usual(0);
        return Usual(static_cast<long>(o->key_no(t.recno(), t.record())));
    }
    if (request == 5) return Usual(o ? o->name() : std::string());
    if (request == 2) return Usual(o ? o->key_text() : std::string());
    // No order gives key type 0, which differs from the 1 given for character and logical keys.
    if (!o) return Usual(0);
    switch (o->tag().key_type()) {
    case 'D': return Usual(2);
    case 'N': return Usual(3);
    default: return Usual(1);
    }
}

} // namespace kv
