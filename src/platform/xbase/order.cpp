// The orders of an open table: moving along one within its scopes, the
// place and count of keys, the index files opened and kept in step with
// every record written. Building orders is in orderbuild.cpp.
#include "platform/xbase/order.h"

#include <algorithm>
#include <cstdio>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/ntxfile.h"
#include "platform/xbase/osfile.h"

namespace kv::xbase {

namespace {
constexpr uint32_t kMaxRec = 0xFFFFFFFFu;

bool is_ntx_path(const std::filesystem::path& p) { return UPPER(p.extension().string()) == ".NTX"; }

int prefix_cmp(const std::string& key, const std::string& v) {
    return key.compare(0, std::min(key.size(), v.size()), v) < 0 ? -1
           : key.compare(0, std::min(key.size(), v.size()), v) > 0 ? 1 : 0;
}
} // namespace

namespace {
uint64_t fnv_mix(uint64_t h, std::string_view s) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    h ^= 0xFF;
    h *= 1099511628211ull;
    return h;
}

std::string hex_of(uint64_t h) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

// Where the table lies seen from the index file's folder ("." beside it,
// "../DATEN" for a set's table under INDEX), or its folder when no relative
// way leads there (another drive).
std::string table_place(const std::filesystem::path& table, const std::filesystem::path& index) {
    std::error_code ec;
    const auto folder = [&](const std::filesystem::path& p) {
        return std::filesystem::absolute(p, ec).lexically_normal().parent_path();
    };
    const std::filesystem::path from = folder(index), to = folder(table);
    std::filesystem::path rel = to.lexically_relative(from);
    if (rel.empty()) rel = to;
    return UPPER(rel.generic_string());
}
} // namespace

// The table's file name, a hash of its record layout and a hash of where the
// table lies seen from the index file: the same wherever a data folder is
// reached from or copied to (a drive letter or a share name, a restored
// backup), and different for a table of another name or layout, or for a
// table of the same name in another folder (an index under INDEX built for a
// set outside DATEN does not serve the set of that name in DATEN).
std::string table_mark_of(const DbfTable& t, const std::filesystem::path& index) {
    uint64_t h = 1469598103934665603ull;   // FNV-1a
    for (const FieldDef& f : t.layout()) {
        h = fnv_mix(h, UPPER(f.name));
        h = fnv_mix(h, std::string(1, f.type) + std::to_string(f.width) + "." + std::to_string(f.decimals));
    }
    const uint64_t place = fnv_mix(1469598103934665603ull, table_place(t.path(), index));
    return "=" + UPPER(t.path().filename().string()) + ":" + hex_of(h) + ":" + hex_of(place);
}

bool table_mark_matches(const std::string& mark, const DbfTable& t, const std::filesystem::path& index) {
    if (mark.empty()) return true;   // another program's file names no table
    // Our marks without the table's place are not trusted: they cannot tell a
    // same-named table of another folder.
    if (mark[0] == '=') return mark == table_mark_of(t, index);
    // The older mark: the table's resolved full path.
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(t.path(), ec), ec);
    return mark == (ec ? t.path() : p).string();
}

// ---------------------------------------------------------------- Order

Order::Order(OrderList& list, IndexTag& tag, std::filesystem::path bag, bool ntx)
    : list_(list), tag_(&tag), bag_(std::move(bag)), ntx_(ntx), rec_(list.table()) {}

void Order::compile() {
    key_len_ = tag_->key_len();
    compiled_text_ = tag_->key_expr();
    error_.clear();
    try {
        key_ = KeyExpr::parse(tag_->key_expr());
        for_ = tag_->for_expr().empty() ? nullptr : KeyExpr::parse(tag_->for_expr());
        std::string blank(std::size_t(std::max(1, list_.table().record_length())), ' ');
        rec_.set(blank, 0);
        key_type_ = key_type_of(key_->eval(rec_));
    } catch (const KeyExprError& e) {
        key_.reset();
        for_.reset();
        error_ = "Index " + tag_->name() + ": " + e.message;
        return;
    }
    if (ntx_) key_dec_ = static_cast<NtxFile*>(tag_)->key_dec();
    tag_->set_key_type(key_type_);
}

bool Order::key_of(std::string_view record, uint32_t recno, std::string& key) {
    if (!key_) throw KeyExprError(error_);
    rec_.set(record, recno);
    if (for_ && !for_->eval_logic(rec_)) return false;
    Usual v = key_->eval(rec_);
    key = ntx_ ? ntx_key(v, key_type_, key_len_, key_dec_) : cdx_key(v, key_type_, key_len_);
    if (key_type_ == 'C' && list_.table().oem()) key = cp1252_to_cp850(key);
    return true;
}

// A value comes in the program's code page; it is turned into the one the
// keys are stored in here, once, as key_of does with a record's key.
bool Order::value_key(const Usual& v, std::string& key) const {
    if (!key_) return false;
    if (key_type_of(v) != key_type_ || v.is_nil()) return false;
    if (key_type_ == 'C') {
        key = v.str().substr(0, std::size_t(key_len_));
        if (list_.table().oem()) key = cp1252_to_cp850(key);
    } else {
        key = ntx_ ? ntx_key(v, key_type_, key_len_, key_dec_) : cdx_key(v, key_type_, key_len_);
    }
    return true;
}

void Order::set_scope(int which, const Usual& v) {
    which &= 1;
    scope_val_[which] = v;
    has_scope_[which] = !v.is_nil() && value_key(v, scope_key_[which]);
}

// Scope bounds in stored (ascending) order.
bool Order::in_scope(const IndexEntry& e) const {
    int lo = descending() ? 1 : 0, hi = 1 - lo;
    if (has_scope_[lo] && prefix_cmp(e.key, scope_key_[lo]) < 0) return false;
    if (has_scope_[hi] && prefix_cmp(e.key, scope_key_[hi]) > 0) return false;
    return true;
}

bool Order::stored_first(IndexEntry& e) {
    int lo = descending() ? 1 : 0;
    bool ok = has_scope_[lo] ? tag_->seek(scope_key_[lo], 0, e) : tag_->first(e);
    return ok && in_scope(e);
}

bool Order::stored_last(IndexEntry& e) {
    int hi = descending() ? 0 : 1;
    bool ok;
    IndexEntry x;
    if (has_scope_[hi] && tag_->seek(scope_key_[hi], kMaxRec, x)) ok = tag_->prev(x, e);
    else ok = tag_->last(e);
    return ok && in_scope(e);
}

bool Order::t_first(IndexEntry& e) { return keep(descending() ? stored_last(e) : stored_first(e), e); }
bool Order::t_last(IndexEntry& e) { return keep(descending() ? stored_first(e) : stored_last(e), e); }

bool Order::keep(bool ok, const IndexEntry& e) {
    if (ok) last_ = e;
    else last_.recno = 0;
    return ok;
}

bool Order::t_next(const IndexEntry& cur, IndexEntry& e) {
    bool ok = descending() ? tag_->prev(cur, e) : tag_->next(cur, e);
    return keep(ok && in_scope(e), e);
}

bool Order::t_prev(const IndexEntry& cur, IndexEntry& e) {
    bool ok = descending() ? tag_->next(cur, e) : tag_->prev(cur, e);
    return keep(ok && in_scope(e), e);
}

bool Order::t_seek(const std::string& v, IndexEntry& e) { return keep(seek_entry(v, e), e); }

bool Order::seek_entry(const std::string& v, IndexEntry& e) {
    if (!descending()) {
        if (!tag_->seek(v, 0, e)) return false;
        if (has_scope_[0] && prefix_cmp(e.key, scope_key_[0]) < 0) return stored_first(e);
        return in_scope(e);
    }
    IndexEntry x;
    bool ok = tag_->seek(v, kMaxRec, x) ? tag_->prev(x, e) : tag_->last(e);
    if (!ok) return false;
    if (has_scope_[0] && prefix_cmp(e.key, scope_key_[0]) > 0) return stored_last(e);
    return in_scope(e);
}

uint32_t Order::entry_for(uint32_t recno, std::string_view record, IndexEntry& e) {
    // The entry handed out last stands for the current record: its key is the
    // one stored, even where another engine computed it a little differently.
    if (last_.recno == recno && recno != 0) {
        e = last_;
        return recno;
    }
    e.recno = recno;
    if (!key_of(record, recno, e.key)) {
        // Not in the order (FOR): its key still tells where it would stand.
        Usual v = key_->eval(rec_);
        e.key = ntx_ ? ntx_key(v, key_type_, key_len_, key_dec_) : cdx_key(v, key_type_, key_len_);
    }
    return recno;
}

// A damaged index or a key that cannot be computed ends the operation (a
// move at EOF or BOF, a count or place of 0) after the error handler had its
// say. An order whose file was given up finds nothing until it is built again.
template <class F>
auto Order::guarded(const char* op, F&& f) -> decltype(f()) {
    if (given_up_) return {};
    try {
        return f();
    } catch (const IndexError& e) {
        list_.index_failure(bag_, e, EG_CORRUPTION, op);
    } catch (const KeyExprError& e) {
        list_.fail(EG_SYNTAX, 0, op, e.message);
    }
    return {};
}

uint32_t Order::first() {
    return guarded("DBGOTOP", [&] {
        IndexEntry e;
        return t_first(e) ? e.recno : 0u;
    });
}

uint32_t Order::last() {
    return guarded("DBGOBOTTOM", [&] {
        IndexEntry e;
        return t_last(e) ? e.recno : 0u;
    });
}

uint32_t Order::next(uint32_t recno, std::string_view record) {
    return guarded("DBSKIP", [&] {
        IndexEntry cur, e;
        entry_for(recno, record, cur);
        return t_next(cur, e) ? e.recno : 0u;
    });
}

uint32_t Order::prev(uint32_t recno, std::string_view record) {
    return guarded("DBSKIP", [&] {
        IndexEntry cur, e;
        entry_for(recno, record, cur);
        return t_prev(cur, e) ? e.recno : 0u;
    });
}

uint64_t Order::key_count() {
    return guarded("ORDKEYCOUNT", [&] { return count_in_scope(); });
}

uint64_t Order::count_in_scope() {
    IndexOp op(tag_->file(), false);
    if (!has_scope_[0] && !has_scope_[1]) return tag_->count();
    int lo = descending() ? 1 : 0, hi = 1 - lo;
    uint64_t a = has_scope_[lo] ? tag_->rank(scope_key_[lo], 0) : 0;
    uint64_t b = has_scope_[hi] ? tag_->rank(scope_key_[hi], kMaxRec) : tag_->count();
    return b > a ? b - a : 0;
}

uint64_t Order::key_no(uint32_t recno, std::string_view record) {
    return guarded("ORDKEYNO", [&]() -> uint64_t {
        IndexOp op(tag_->file(), false);
        IndexEntry cur, x;
        if (recno == 0 || !key_of(record, recno, cur.key)) return 0;
        cur.recno = recno;
        if (!tag_->seek(cur.key, recno, x) || x.recno != recno || x.key != cur.key || !in_scope(x)) return 0;
        int lo = descending() ? 1 : 0;
        uint64_t before = tag_->rank(cur.key, recno) - (has_scope_[lo] ? tag_->rank(scope_key_[lo], 0) : 0);
        return descending() ? count_in_scope() - before : before + 1;
    });
}

// ---------------------------------------------------------------- OrderList

IndexFileBase& OrderList::Bag::file() { return cdx ? static_cast<IndexFileBase&>(*cdx) : *ntx; }

OrderList::OrderList(DbfTable& t) : t_(t) { t_.add_observer(this); }

OrderList::~OrderList() {
    settle_before_close();
    if (t_.controlling_order() == current_) t_.set_controlling_order(nullptr);
    t_.remove_observer(this);
}

// An exclusive handle's index files stay marked until its appended records
// are in the table: they are written now, before the files are let go.
void OrderList::settle_before_close() {
    for (auto& b : bags_)
        if (b->file().change_marked() && t_.is_open() && !t_.read_only()) {
            t_.commit();
            return;
        }
}

bool OrderList::ntx_driver() const { return UPPER(t_.driver()).find("NTX") != std::string::npos; }

std::filesystem::path OrderList::index_path(const std::string& file) const {
    std::string name = file;
    if (path_ext(name).empty()) name += default_ext();
    return resolve_path(name);
}

bool OrderList::fail(long gencode, long oscode, const std::string& op, const std::string& text) const {
    return t_.raise(gencode, oscode, op, text, true);
}

bool OrderList::fail_in(const std::filesystem::path& file, long gencode, long oscode, const std::string& op,
                        const std::string& text) const {
    return t_.raise_about(file, gencode, oscode, op, text, true);
}

bool OrderList::index_failure(const std::filesystem::path& file, const IndexError& e, long gencode,
                              const std::string& op) {
    if (dynamic_cast<const IndexDamage*>(&e)) return report_damage(file, EG_CORRUPTION, op, e.what());
    const auto* refused = dynamic_cast<const IndexWriteError*>(&e);
    return fail_in(file, gencode, refused ? refused->os_code : 0, op, e.what());
}

bool OrderList::report_damage(const std::filesystem::path& file, long gencode, const std::string& op,
                              const std::string& text) {
    const DamageAction action = damage_handler_ ? damage_handler_(file, text) : DamageAction::Raise;
    if (action == DamageAction::Raise) return fail_in(file, gencode, 0, op, text);
    give_up(file);
    if (action == DamageAction::RebuildSilently) return false;
    t_.raise_about(file, gencode, 0, op, text, true, kIndexRebuiltSubcode);
    return false;   // nothing to try again: the file is not read until it is built anew
}

void OrderList::give_up(const std::filesystem::path& file) {
    Bag* b = bag_of(file);
    if (!b) {
        if (std::find(failed_opens_.begin(), failed_opens_.end(), file) == failed_opens_.end())
            failed_opens_.push_back(file);
        return;
    }
    b->given_up = true;
    for (auto& o : b->orders) {
        o->given_up_ = true;
        o->last_.recno = 0;
    }
}

std::vector<std::filesystem::path> OrderList::given_up_files() const {
    std::vector<std::filesystem::path> out = failed_opens_;
    for (auto& b : bags_)
        if (b->given_up) out.push_back(b->path);
    return out;
}

bool OrderList::attached(const std::filesystem::path& file) const {
    return std::any_of(bags_.begin(), bags_.end(), [&](const auto& b) { return same_file(b->path, file); });
}

bool OrderList::detach_index(const std::filesystem::path& file) {
    auto it = std::find_if(bags_.begin(), bags_.end(), [&](const auto& b) { return same_file(b->path, file); });
    if (it == bags_.end()) {
        // Given up when it was opened: attached again like a detached one, at the end.
        auto f = std::find_if(failed_opens_.begin(), failed_opens_.end(),
                              [&](const std::filesystem::path& x) { return same_file(x, file); });
        if (f == failed_opens_.end()) return false;
        detached_.push_back({*f, bags_.size(), {}, {}});
        failed_opens_.erase(f);
        return true;
    }
    Bag& b = **it;
    // As at closing: an exclusive handle's appended records reach the table before its file is let go.
    if (b.file().change_marked() && !b.given_up && t_.is_open() && !t_.read_only()) t_.commit();
    Detached d{b.path, std::size_t(it - bags_.begin()), {}, {}};
    for (auto& o : b.orders) {
        if (o.get() == current_) d.current = o->name();
        d.scopes.push_back({o->name(), {o->scope_val_[0], o->scope_val_[1]}});
    }
    if (current_ && current_->bag() == b.path) set_current(nullptr);
    bags_.erase(it);
    detached_.erase(std::remove_if(detached_.begin(), detached_.end(), [&](const Detached& x) { return x.path == d.path; }),
                    detached_.end());
    detached_.push_back(std::move(d));
    return true;
}

bool OrderList::reattach_index(const std::filesystem::path& file) {
    auto it = std::find_if(detached_.begin(), detached_.end(), [&](const Detached& x) { return same_file(x.path, file); });
    if (it == detached_.end()) return false;
    const Detached d = *it;
    detached_.erase(it);
    if (attached(d.path) || !open_bag(d.path, false)) return false;
    // open_bag put it last: back to its place among the files, so that order numbers stay.
    std::unique_ptr<Bag> b = std::move(bags_.back());
    bags_.pop_back();
    Bag& placed = **bags_.insert(bags_.begin() + std::ptrdiff_t(std::min(d.place, bags_.size())), std::move(b));
    for (auto& o : placed.orders) {
        for (const auto& [name, scope] : d.scopes)
            if (name == o->name())
                for (int w = 0; w < 2; ++w)
                    if (!scope[std::size_t(w)].is_nil()) o->set_scope(w, scope[std::size_t(w)]);
        if (!d.current.empty() && o->name() == d.current && o->usable()) set_current(o.get());
    }
    return true;
}

std::string OrderList::mark(const std::filesystem::path& index) const { return table_mark_of(t_, index); }

void OrderList::set_current(Order* o) {
    current_ = o;
    t_.set_controlling_order(o);
}

OrderList::Bag* OrderList::bag_of(const std::filesystem::path& p) {
    for (auto& b : bags_)
        if (b->path == p) return b.get();
    return nullptr;
}

std::vector<Order*> OrderList::orders() const {
    std::vector<Order*> r;
    for (auto& b : bags_)
        for (auto& o : b->orders) r.push_back(o.get());
    return r;
}

long OrderList::order_number() const {
    auto all = orders();
    auto it = std::find(all.begin(), all.end(), current_);
    return it == all.end() ? 0 : long(it - all.begin()) + 1;
}

Order* OrderList::order(const Usual& which) {
    auto all = orders();
    if (which.is_number()) {
        long n = long(which.num());
        return n >= 1 && n <= long(all.size()) ? all[std::size_t(n - 1)] : nullptr;
    }
    std::string name = which.is_symbol() ? which.symbol().name() : which.is_string() ? which.str() : std::string();
    name = UPPER(RTRIM(name));
    if (name.empty()) return nullptr;
    for (Order* o : all)
        if (o->name() == name) return o;
    // A compound file keeps ten characters of a tag name ("BEZEICHNUNG" is stored as "BEZEICHNUN").
    if (name.size() > 10)
        for (Order* o : all)
            if (o->name().size() == 10 && o->name() == name.substr(0, 10)) return o;
    return nullptr;
}

bool OrderList::set_order(const Usual& which) {
    if (which.is_nil() || (which.is_number() && which.num() == 0)) {
        set_current(nullptr);
        return true;
    }
    Order* o = order(which);
    if (!o) return false;
    if (!o->usable()) {
        fail(EG_SYNTAX, 0, "ORDSETFOCUS", o->error());
        return false;
    }
    set_current(o);
    return true;
}

// Brings the order list of a CDX bag in line with the file's tags (another
// handle may have added or replaced one).
void OrderList::sync_bag(Bag& b) {
    if (!b.cdx) return;
    auto tags = b.cdx->tags();
    bool same = tags.size() == b.orders.size();
    for (std::size_t i = 0; same && i < tags.size(); ++i)
        same = &b.orders[i]->tag() == tags[i] && b.orders[i]->compiled_text_ == tags[i]->key_expr();
    if (same) return;
    std::vector<std::unique_ptr<Order>> next;
    std::string cur_name = current_ && current_->bag() == b.path ? current_->name() : std::string();
    bool cur_here = !cur_name.empty();
    for (CdxTag* t : tags) {
        std::unique_ptr<Order> o;
        for (auto& old : b.orders)
            if (old && &old->tag() == t && old->compiled_text_ == t->key_expr()) o = std::move(old);
        if (!o) {
            o = std::make_unique<Order>(*this, *t, b.path, false);
            o->compile();
        }
        next.push_back(std::move(o));
    }
    b.orders = std::move(next);
    if (cur_here) {
        Order* found = nullptr;
        for (auto& o : b.orders)
            if (o->name() == cur_name) found = o.get();
        set_current(found);
    }
}

bool OrderList::open_bag(const std::filesystem::path& p, bool report_missing) {
    for (;;) {
        std::string fname = p.filename().string();
        if (!std::filesystem::exists(p)) {
            if (report_missing && fail_in(p, EG_OPEN, OS_FILE_NOT_FOUND, "SETINDEX", "Indexdatei " + fname + " nicht gefunden"))
                continue;
            return false;
        }
        // What builds of the file left beside it, no handle holding it, goes.
        if (!t_.read_only()) remove_build_leftovers(p);
        auto b = std::make_unique<Bag>();
        b->path = p;
        try {
            long os = 0;
            std::string m;
            if (is_ntx_path(p)) {
                b->ntx = NtxFile::open(p, t_.shared(), t_.read_only(), &os);
                if (b->ntx) m = b->ntx->table_mark();
            } else {
                b->cdx = CdxFile::open(p, t_.shared(), t_.read_only(), &os);
                if (b->cdx) m = b->cdx->table_mark();
            }
            if (!b->ntx && !b->cdx) {
                if (fail_in(p, EG_OPEN, os, "SETINDEX", "Indexdatei " + fname + " kann nicht geöffnet werden"_cp)) continue;
                return false;
            }
            if (!table_mark_matches(m, t_, p)) {
                if (fail_in(p, EG_CORRUPTION, 0, "SETINDEX", "Indexdatei " + fname + " gehört zu einer anderen Tabelle"_cp))
                    continue;
                return false;
            }
            if (b->ntx) {
                b->orders.push_back(std::make_unique<Order>(*this, *b->ntx, p, true));
                b->orders.back()->compile();
            } else {
                sync_bag(*b);
            }
        } catch (const IndexError& e) {
            const bool retry = index_failure(p, e, EG_CORRUPTION, "SETINDEX");
            if (retry && std::find(failed_opens_.begin(), failed_opens_.end(), p) == failed_opens_.end()) continue;
            return false;
        } catch (const KeyExprError& e) {
            if (fail_in(p, EG_SYNTAX, 0, "SETINDEX", "Indexdatei " + fname + ": " + e.message)) continue;
            return false;
        }
        bags_.push_back(std::move(b));
        return true;
    }
}

bool OrderList::set_index(const std::string& file) {
    auto p = index_path(file);
    if (bag_of(p)) return true;
    if (!open_bag(p, true)) return false;
    if (!current_ && !bags_.back()->orders.empty()) {
        Order* o = bags_.back()->orders.front().get();
        if (!o->usable()) {
            // The file is open; only its first order cannot be used.
            fail(EG_SYNTAX, 0, "SETINDEX", o->error());
            return true;
        }
        set_current(o);
        t_.go_top();
    }
    return true;
}

void OrderList::clear_index() {
    settle_before_close();
    set_current(nullptr);
    bags_.clear();
}

bool OrderList::seek(const Usual& value, bool soft) {
    Order* o = current_;
    std::string v;
    if (!o || o->given_up_ || !o->value_key(value, v)) {
        t_.position(0, false);
        return false;
    }
    try {
        IndexEntry e;
        bool ok = o->t_seek(v, e);
        const bool hide = runtime().deleted_hidden;
        while (ok) {
            bool match = e.key.compare(0, v.size(), v) == 0;
            if (!match && !soft) break;
            t_.position(e.recno, match);
            if (!hide || !t_.deleted()) return match;
            IndexEntry cur = e;
            ok = o->t_next(cur, e);
        }
    } catch (const IndexError& e) {
        index_failure(o->bag(), e, EG_CORRUPTION, "DBSEEK");
    } catch (const KeyExprError& e) {
        fail(EG_SYNTAX, 0, "DBSEEK", e.message);
    }
    t_.position(0, false);
    return false;
}

bool OrderList::keys_move(Bag& b, uint32_t recno, std::string_view old_record, std::string_view new_record) {
    for (auto& o : b.orders) {
        try {
            std::string ok, nk;
            const bool was = !old_record.empty() && o->key_of(old_record, recno, ok);
            const bool now = o->key_of(new_record, recno, nk);
            if (was != now || ok != nk) return true;
        } catch (const KeyExprError&) {
            return true;
        }
    }
    return false;
}

void OrderList::hold_back(const std::filesystem::path& file, const IndexError& e) {
    undone_ = e.what();
    // The error names the record's table; the words say where its index file lies.
    const std::string name = file.filename().string();
    if (const auto at = undone_.find(name); at != std::string::npos && !name.empty())
        undone_.replace(at, name.size(), file.string());
    const auto* refused = dynamic_cast<const IndexWriteError*>(&e);
    undone_os_ = refused ? refused->os_code : 0;
}

bool OrderList::before_write(uint32_t recno, std::string_view old_record, std::string_view new_record) {
    // Each file is marked "change under way" until its keys follow the record.
    // A file none of whose keys the write moves is left alone: a write that
    // then fails (a full disk) leaves it as it was.
    // The write locks are taken in one order (by path) in every handle.
    std::vector<Bag*> by_path;
    for (auto& b : bags_)
        if (!b->given_up && keys_move(*b, recno, old_record, new_record)) by_path.push_back(b.get());
    std::sort(by_path.begin(), by_path.end(), [](const Bag* x, const Bag* y) { return x->path < y->path; });
    for (Bag* b : by_path) {
        try {
            b->file().begin_change();
            b->changing = true;
        } catch (const IndexDamage& e) {
            // Built anew from the table, this record with it.
            index_failure(b->path, e, EG_WRITE, "ORDKEYADD");
        } catch (const IndexError& e) {
            // A file that cannot be marked (locked, or not writable) cannot follow: no write.
            hold_back(b->path, e);
            return false;
        }
    }
    return true;
}

void OrderList::write_failed(uint32_t, bool record_as_before) {
    hold_ = false;
    // A record as it was before has every file taken back with it; one whose
    // bytes are not known to be so leaves the files marked.
    const Bag* stuck = nullptr;   // the first file whose bytes could not go back: it stays marked
    long stuck_os = 0;
    for (auto& b : bags_)
        if (b->changing) {
            b->changing = false;
            try {
                if (!record_as_before) {
                    b->file().end_change(false);
                } else if (!b->file().undo_change() && !stuck) {
                    stuck = b.get();
                    stuck_os = b->file().undo_error();
                }
            } catch (const IndexError&) {
                // The file is not used again before it is built anew.
            }
        }
    if (!undone_.empty()) {
        const std::string text = std::move(undone_);
        undone_.clear();
        // The record's table is the file named, the index file in the words, with the cause.
        fail(EG_WRITE, undone_os_, "ORDKEYADD", text);
    } else if (stuck) {
        fail_in(stuck->path, EG_WRITE, stuck_os, "ORDKEYADD",
                "Indexdatei " + stuck->path.filename().string() + " kann nicht geschrieben werden");
    }
}

bool OrderList::release_change() {
    hold_ = false;
    bool ok = true;
    for (auto& b : bags_) {
        if (!b->changing) continue;
        b->changing = false;
        try {
            b->file().end_change(!b->given_up);
        } catch (const IndexError& e) {
            // The record stays written: its index file is built anew from the table.
            ok = false;
            index_failure(b->path, e, EG_WRITE, "ORDKEYADD");
        }
    }
    return ok;
}

void OrderList::settled() {
    for (auto& b : bags_) {
        if (b->given_up) continue;
        try {
            b->file().settle();
        } catch (const IndexError& e) {
            index_failure(b->path, e, EG_WRITE, "DBCOMMIT");
        }
    }
}

RecordObserver::Keys OrderList::after_write(uint32_t recno, std::string_view old_record, std::string_view new_record) {
    bool all = true;
    std::vector<std::pair<Bag*, bool>> done_bags;   // the files whose change ends here, and whether it is complete
    for (auto& b : bags_) {
        // A file given up is built anew from the table, this record with it.
        if (b->given_up) {
            if (b->changing) {
                b->changing = false;
                try {
                    b->file().end_change(false);
                } catch (const IndexError&) {
                    // The file is not used again before it is built anew.
                }
            }
            continue;
        }
        bool done = false;
        std::string bad;   // a key that cannot be computed spoils its own order only
        try {
            IndexOp op(b->file(), true);
            sync_bag(*b);
            for (auto& o : b->orders) {
                if (o->last_.recno == recno) o->last_.recno = 0;
                try {
                    std::string ok, nk;
                    bool was = !old_record.empty() && o->key_of(old_record, recno, ok);
                    bool now = o->key_of(new_record, recno, nk);
                    if ((was && now && ok == nk) || (!was && !now)) continue;
                    // A tag another handle added since the mark was left out: marked now.
                    if (!b->changing) {
                        try {
                            b->file().begin_change();
                        } catch (const IndexDamage&) {
                            throw;
                        } catch (const IndexError& e) {
                            // Not marked, so not changed: the record goes back instead.
                            hold_back(b->path, e);
                            return Keys::taken_back;
                        }
                        b->changing = true;
                    }
                    if (was) o->tag().remove(ok, recno);
                    if (now) o->tag().insert(nk, recno);
                } catch (const KeyExprError& e) {
                    if (bad.empty()) bad = e.message;
                }
            }
            done = true;
        } catch (const IndexError& e) {
            if (b->changing && b->file().change_failed()) {
                // A write of the file failed (a full disk): every file and the
                // record go back as they were, and the failure is said then.
                hold_back(b->path, e);
                return Keys::taken_back;
            }
            index_failure(b->path, e, EG_WRITE, "ORDKEYADD");
        } catch (const KeyExprError& e) {
            fail(EG_SYNTAX, 0, "ORDKEYADD", e.message);
        }
        if (!bad.empty()) fail(EG_SYNTAX, 0, "ORDKEYADD", bad);
        done_bags.emplace_back(b.get(), done);
    }
    for (auto& [b, done] : done_bags) {
        // A held write's files stay in their change, to be taken back or released.
        if (b->changing && hold_ && done && !b->given_up) continue;
        if (b->changing) {
            try {
                b->file().end_change(done && !b->given_up);
                b->changing = false;
            } catch (const IndexError& e) {
                if (b->file().change_failed()) {
                    // Its last writes failed: the files still changing and the record go back.
                    hold_back(b->path, e);
                    return Keys::taken_back;
                }
                b->changing = false;
                done = false;
                index_failure(b->path, e, EG_WRITE, "ORDKEYADD");
            }
        }
        all = all && (done || b->given_up);
    }
    return all ? Keys::followed : Keys::failed;
}

bool OrderList::table_changing() {
    retired_.clear();
    retired_current_ = current_ ? current_->name() : std::string();
    retired_current_bag_ = current_ ? current_->bag() : std::filesystem::path();
    for (auto& b : bags_) {
        Retired r;
        r.path = b->path;
        for (auto& o : b->orders) {
            OrderCondition c;
            c.for_text = o->for_text();
            c.descending = o->descending();
            c.additive = true;
            r.orders.push_back({o->name(), o->key_text(), o->unique(), c});
        }
        retired_.push_back(std::move(r));
    }
    set_current(nullptr);
    bags_.clear();   // closed, so that they can go
    std::vector<std::filesystem::path> folders;   // of the files removed, each named by one of them
    for (Retired& r : retired_) {
        // Builds of the file that a kill cut off, lying beside it.
        remove_build_leftovers(r.path);
        long os = 0;
        if (!delete_file(r.path, &os) && os != OS_FILE_NOT_FOUND) {
            fail_in(r.path, EG_WRITE, os, "DBPACK", "Indexdatei " + r.path.filename().string() + " kann nicht gelöscht werden"_cp);
            return false;
        }
        r.removed = true;
        if (std::none_of(folders.begin(), folders.end(),
                         [&](const auto& f) { return f.parent_path() == r.path.parent_path(); }))
            folders.push_back(r.path);
    }
    // Gone for good before the table changes: a power cut never brings an index back beside the changed table.
    for (const auto& file : folders) {
        long os = 0;
        if (!sync_folder(file.parent_path(), &os)) {
            fail_in(file, EG_WRITE, os, "DBPACK",
                    "Der Ordner der Indexdatei " + file.filename().string() + " kann nicht auf die Platte geschrieben werden");
            return false;
        }
    }
    return true;
}

bool OrderList::table_rebuilt() {
    // PACK and ZAP: every order taken out of use is built anew from the records left.
    bool ok = true;
    for (Retired& r : retired_) {
        if (!r.removed) {
            // Not removed: the file is as it was, and so is the table.
            if (!open_bag(r.path, true)) ok = false;
            continue;
        }
        // All tags of a compound file in one pass over the table.
        // A failed build has raised its error; the caller learns of it too.
        if (!build(r.path, r.orders, !is_ntx_path(r.path))) ok = false;
    }
    retired_.clear();
    set_current(nullptr);
    for (auto& b : bags_)
        if (b->path == retired_current_bag_)
            for (auto& o : b->orders)
                if (o->name() == retired_current_) set_current(o.get());
    return ok;
}

bool index_file_usable(const std::filesystem::path& index, const DbfTable& table, const std::vector<std::string>& tags,
                       std::string* damage) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(index, ec)) return false;
    try {
        std::string m;
        if (is_ntx_path(index)) {
            auto f = NtxFile::open(index, true, true);
            if (!f) return false;
            m = f->table_mark();
            f->count();
        } else {
            auto f = CdxFile::open(index, true, true);
            if (!f) return false;
            m = f->table_mark();
            // A compound file without tags is what a build that failed midway leaves.
            if (f->tags().empty()) return false;
            for (const auto& t : tags)
                if (!f->tag(t)) return false;
        }
        return table_mark_matches(m, table, index);
    } catch (const IndexDamage& e) {
        if (damage) *damage = e.what();
        return false;
    } catch (const IndexError&) {
        return false;
    }
}

} // namespace kv::xbase
