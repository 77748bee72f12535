// Building orders: the keys of the table's records collected in one pass
// (on several threads where they can be), then sorted and written as CDX
// tags or NTX files, with the faults of the table and of memory reported.
#include "platform/xbase/order.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/ntxfile.h"

namespace kv::xbase {

namespace {
bool is_ntx_path(const std::filesystem::path& p) { return UPPER(p.extension().string()) == ".NTX"; }
} // namespace

bool OrderList::create_order(const std::string& tag, const std::string& file, const std::string& key_text, bool unique) {
    std::vector<OrderRequest> one(1);
    one[0] = {tag, key_text, unique, has_cond_ ? cond_ : OrderCondition()};
    has_cond_ = false;
    return build(order_file_path(file), one, true);
}

bool OrderList::create_orders(const std::string& file, std::vector<OrderRequest> reqs, unsigned threads) {
    has_cond_ = false;
    return build(order_file_path(file), reqs, true, threads);
}

std::filesystem::path OrderList::order_file_path(const std::string& file) const {
    // Without a file name the index lies beside the table, named like it.
    std::string f = file.empty() ? program_path(std::filesystem::path(t_.path()).replace_extension()) : file;
    if (path_ext(f).empty()) f += ".CDX";
    return resolve_path(f);
}

bool OrderList::create_index(const std::string& file, const std::string& key_text, bool unique) {
    auto p = index_path(file);
    std::vector<OrderRequest> one(1);
    one[0] = {UPPER(path_stem(p.string())).substr(0, 10), key_text, unique, has_cond_ ? cond_ : OrderCondition()};
    has_cond_ = false;
    return build(p, one, !is_ntx_path(p));
}

// An order on its way: compiled expressions, key type and length, and the keys collected.
struct OrderList::Pending {
    OrderRequest req;
    KeyExprPtr key, forx;
    char type = 'C';
    int key_len = 0, key_dec = 0;
    CdxTagKeys keys;
    // A key made from the record's bytes without evaluating: its kind, and the places of its bytes.
    enum class Direct { None, Bytes, Number, Recno, Deleted } direct = Direct::None;
    std::vector<std::pair<std::size_t, std::size_t>> raw;
    bool stopped = false;   // its progress block said stop: it keeps the keys it has
    bool failed = false;
    std::string error;      // why it failed, reported once the build is done
    bool reported = false;  // its failure was reported: it is not collected again
    bool built = false;     // its tag or file is written
    bool positioned() const { return bool(req.cond.for_block) || bool(req.cond.while_block); }

    // No keys yet: before the first collection, and before one made again.
    void restart() {
        const OrderCondition& c = req.cond;
        keys = CdxTagKeys();
        keys.spec = {req.tag, req.key_text, c.for_text, key_len, type, req.unique, c.descending};
        stopped = failed = false;
        error.clear();
    }

    // Appends the record's key through the given expressions (the order's,
    // or a worker thread's own copies) to `out`; nothing when the FOR
    // expression leaves the record out. Throws KeyExprError.
    void add_key(const KeyExpr& key_expr, const KeyExpr* for_expr, RawRecord& rec, std::string_view raw, uint32_t r,
                 bool cdx, bool oem, CdxTagKeys& out, std::string& scratch) const {
        if (for_expr && !for_expr->eval_logic(rec)) return;
        switch (direct) {
        case Direct::Bytes:
            for (auto [at, len] : this->raw) {
                std::string_view f = at + len <= raw.size() ? raw.substr(at, len) : std::string_view();
                out.keys.append(f);
                out.keys.append(len - f.size(), ' ');
            }
            out.recs.push_back(r);
            return;
        case Direct::Number:
        case Direct::Recno: {
            double d = double(r);
            if (direct == Direct::Number) {
                auto [at, len] = this->raw.front();
                d = parse_number(at + len <= raw.size() ? raw.substr(at, len) : std::string_view());
            }
            append_cdx_key(out.keys, Usual(d), 'N', key_len);
            out.recs.push_back(r);
            return;
        }
        case Direct::Deleted:
            out.keys += !raw.empty() && raw[0] == '*' ? 'T' : 'F';
            out.recs.push_back(r);
            return;
        case Direct::None: break;
        }
        Usual v = key_expr.eval(rec);
        if (cdx && !(type == 'C' && oem)) {
            append_cdx_key(out.keys, v, type, key_len);
            out.recs.push_back(r);
            return;
        }
        scratch = cdx ? cdx_key(v, type, key_len) : ntx_key(v, type, key_len, key_dec);
        if (type == 'C' && oem) scratch = cp1252_to_cp850(scratch);
        out.add(scratch, r);
    }
};

bool OrderList::prepare(Pending& o, bool cdx) {
    const std::string& key_text = o.req.key_text;
    try {
        o.key = KeyExpr::parse(key_text);
        if (!o.req.cond.for_text.empty()) o.forx = KeyExpr::parse(o.req.cond.for_text);
    } catch (const KeyExprError& e) {
        fail(EG_SYNTAX, 0, "ORDCREATE", e.message);
        return false;
    }
    RawRecord rec(t_);
    std::string blank(std::size_t(std::max(1, t_.record_length())), ' ');
    rec.set(blank, 0);
    Usual bv;
    try {
        bv = o.key->eval(rec);
    } catch (const KeyExprError& e) {
        fail(EG_SYNTAX, 0, "ORDCREATE", e.message);
        return false;
    }
    o.type = key_type_of(bv);
    o.key_len = cdx_key_len(bv);
    if (!cdx && o.type == 'N') {
        o.key_len = 10;
        int fi = t_.field_index(ALLTRIM(key_text));
        if (fi >= 0 && t_.layout()[std::size_t(fi)].type == 'N') {
            o.key_len = t_.layout()[std::size_t(fi)].width;
            o.key_dec = t_.layout()[std::size_t(fi)].decimals;
        }
    }
    if (o.key_len < 1 || o.key_len > 240) {
        fail(EG_DATAWIDTH, 0, "ORDCREATE", "Unzulässige Schlüssellänge im Ausdruck "_cp + key_text);
        return false;
    }
    o.restart();
    raw_key_fields(o, cdx);
    return true;
}

// Keys that are the record's bytes, made without evaluating anything: one
// character field, a SUBSTR or LEFT of one with numbers for its place, or
// several of these joined with "+" (not for OEM tables, whose keys are
// converted); for a CDX also one numeric field, RECNO() and DELETED().
void OrderList::raw_key_fields(Pending& o, bool cdx) {
    std::string_view text = o.req.key_text;
    auto is_name = [](const std::string& name) {
        return !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
            return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
        });
    };
    const std::string whole = UPPER(ALLTRIM(std::string(text)));
    if (cdx && (o.type == 'N' || o.type == 'L')) {
        std::string compact;
        for (char ch : whole)
            if (ch != ' ') compact += ch;
        if (o.type == 'N' && compact == "RECNO()") o.direct = Pending::Direct::Recno;
        if (o.type == 'L' && compact == "DELETED()") o.direct = Pending::Direct::Deleted;
        if (o.type == 'N' && is_name(whole)) {
            int fi = t_.field_index(whole);
            if (fi >= 0 && t_.layout()[std::size_t(fi)].type == 'N') {
                const FieldDef& f = t_.layout()[std::size_t(fi)];
                o.raw.emplace_back(std::size_t(f.offset), std::size_t(f.width));
                o.direct = Pending::Direct::Number;
            }
        }
        return;
    }
    if (o.type != 'C' || t_.oem()) return;
    // One term: FIELD, SUBSTR(FIELD, start, count) or LEFT(FIELD, count), whole inside the field.
    auto term = [&](std::string t, std::pair<std::size_t, std::size_t>& part) {
        t = ALLTRIM(t);
        long start = 1, count = -1;
        const std::size_t open = t.find('(');
        if (open != std::string::npos) {
            if (t.back() != ')') return false;
            const std::string fn = UPPER(ALLTRIM(t.substr(0, open)));
            std::vector<std::string> args;
            std::string inner = t.substr(open + 1, t.size() - open - 2);
            for (std::size_t at = 0;;) {
                std::size_t comma = inner.find(',', at);
                args.push_back(ALLTRIM(inner.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
            auto number = [](const std::string& a, long& v) {
                if (a.empty() || a.size() > 4 || !std::all_of(a.begin(), a.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
                    return false;
                v = std::stol(a);
                return true;
            };
            if (fn == "SUBSTR" && args.size() == 3) {
                if (!number(args[1], start) || !number(args[2], count)) return false;
            } else if (fn == "LEFT" && args.size() == 2) {
                if (!number(args[1], count)) return false;
            } else {
                return false;
            }
            t = args[0];
        }
        if (!is_name(t)) return false;
        int fi = t_.field_index(t);
        if (fi < 0) return false;
        const FieldDef& f = t_.layout()[std::size_t(fi)];
        if (f.type != 'C') return false;
        if (count < 0) count = f.width;
        if (start < 1 || count < 1 || start - 1 + count > f.width) return false;
        part = {std::size_t(f.offset) + std::size_t(start - 1), std::size_t(count)};
        return true;
    };
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::size_t total = 0;
    while (true) {
        std::size_t plus = text.find('+');
        std::pair<std::size_t, std::size_t> part;
        if (!term(std::string(text.substr(0, plus)), part)) return;
        parts.push_back(part);
        total += part.second;
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
    if (total == std::size_t(o.key_len)) {
        o.raw = std::move(parts);
        o.direct = Pending::Direct::Bytes;
    }
}

// The table's file as the key collection reads it: opened once for all
// passes of a build, read in blocks of records.
struct OrderList::TableReader {
    OsFile in;
    uint64_t header = 0;
    std::size_t rl = 1;

    // Before each pass. False when the file cannot be opened.
    bool start(const DbfTable& t) {
        if (!in.is_open() && !in.open(t.path(), false)) return false;
        header = uint64_t(t.header_length());
        rl = std::max<std::size_t>(1, std::size_t(t.record_length()));
        return true;
    }
    // Records first .. first + count - 1, whole ones only: fewer where the file ends early.
    std::string_view block(uint32_t first, uint32_t count, BuildVector<char>& buf) {
        buf.resize(rl * count);
        const std::size_t got = in.read_some_at(header + uint64_t(first - 1) * rl, buf.data(), buf.size());
        return {buf.data(), got / rl * rl};
    }
};

// Reads the table once and evaluates the keys of every order of the group,
// each into its own buffer. Records are read in blocks; the table is
// positioned only for an order with blocks, which read the current record
// (such an order is collected alone). With more than one thread the blocks
// of records are shared out (collect_parallel).
bool OrderList::unreadable(TableReader& in, uint32_t recno) {
    read_error_ = in.in.last_error();
    read_fault_ = "Satz " + std::to_string(recno) + " der Tabelle kann nicht gelesen werden";
    return false;
}

bool OrderList::collect(std::vector<Pending*>& group, bool cdx, unsigned threads, TableReader& in) {
    const bool positioned = group.size() == 1 && group[0]->positioned();
    const uint32_t n = t_.record_count();
    const uint32_t saved = t_.recno();
    const std::size_t rl = std::size_t(t_.record_length());
    const uint32_t per_chunk = uint32_t(std::max<std::size_t>(1, (256u << 10) / std::max<std::size_t>(rl, 1)));
    for (Pending* o : group) {
        o->keys.keys.reserve(std::size_t(n) * std::size_t(o->key_len));
        o->keys.recs.reserve(n);
    }
    if (!positioned && !in.start(t_)) {
        read_error_ = in.in.last_error();
        read_fault_ = "Tabelle kann nicht gelesen werden";
        return false;
    }
    // Fewer keys than this are made faster on this thread than handed out
    // (and on a busy machine a late worker would hold the others up).
    constexpr std::size_t kParallelKeys = 200000;
    const unsigned want = threads ? threads : usable_cores();
    if (want > 1 && n > per_chunk && std::size_t(n) * group.size() >= kParallelKeys && parallel_safe(group))
        return collect_parallel(group, cdx, want - 1, per_chunk, in);
    RawRecord rec(t_);
    const bool oem = t_.oem();
    BuildVector<char> buf;
    std::string k;
    std::string_view chunk;
    uint32_t chunk_first = 0, chunk_count = 0;
    std::size_t active = group.size();
    for (uint32_t r = 1; r <= n && active > 0; ++r) {
        std::string_view raw;
        if (positioned) {
            // A record that cannot be read is reported by the table.
            if (!t_.go_to(r)) {
                read_fault_.clear();
                t_.go_to(saved);
                return false;
            }
            raw = t_.record();
        } else {
            if (r >= chunk_first + chunk_count) {
                chunk_first = r;
                chunk = in.block(r, std::min(per_chunk, n - r + 1), buf);
                chunk_count = uint32_t(chunk.size() / rl);
                // The records before are taken; a short index would pass for a whole one.
                if (chunk_count == 0) return unreadable(in, r);
            }
            raw = chunk.substr(std::size_t(r - chunk_first) * rl, rl);
        }
        rec.set(raw, r);
        for (Pending* o : group) {
            if (o->stopped || o->failed) continue;
            const OrderCondition& cond = o->req.cond;
            try {
                if (cond.while_block && !cond.while_block({}).logic()) {
                    o->stopped = true;
                    --active;
                    continue;
                }
                if (!cond.for_block) o->add_key(*o->key, o->forx.get(), rec, raw, r, cdx, oem, o->keys, k);
                else if (cond.for_block({}).logic()) o->add_key(*o->key, nullptr, rec, raw, r, cdx, oem, o->keys, k);
            } catch (const KeyExprError& e) {
                o->failed = true;
                o->error = e.message;
                --active;
                continue;
            }
            if (cond.eval_block && cond.every > 0 && r % uint32_t(cond.every) == 0) {
                // The record reached: the table is not moved while it is read in blocks.
                Usual go = cond.eval_block({Usual(long(r))});
                if (go.is_logic() && !go.logic()) {
                    o->stopped = true;
                    --active;
                }
            }
        }
    }
    if (positioned) t_.go_to(saved);
    return true;
}

// Keys can be made on other threads when no order has blocks (which run
// program code) and every field they read is a plain field of the record
// (a memo is read through the table's memo file). The key functions are
// functions of their arguments alone.
bool OrderList::parallel_safe(const std::vector<Pending*>& group) {
    RawRecord rec(t_);
    for (const Pending* o : group) {
        if (o->positioned()) return false;
        for (const KeyExpr* e : {o->key.get(), o->forx.get()}) {
            if (!e) continue;
            for (int f : e->fields(rec)) {
                if (f < 0) return false;
                const char type = t_.layout()[std::size_t(f)].type;
                if (type != 'C' && type != 'N' && type != 'D' && type != 'L') return false;
            }
        }
    }
    return true;
}

// Worker threads read the table in blocks of records and make every order's
// keys of their block with their own copies of the expressions; this thread
// takes the blocks' keys in record order and runs the progress blocks, so
// that the orders' keys and the progress calls are those of a single pass.
struct OrderList::ParallelKeys {
    struct Block {
        std::vector<CdxTagKeys> keys;        // per order
        std::vector<uint32_t> failed_at;     // per order: the first record whose key failed, 0 for none
        std::vector<std::string> error;
        uint32_t records = 0;                // records read
        bool done = false;
    };

    ParallelKeys(OrderList& list, std::vector<Pending*>& orders, bool cdx_file, unsigned workers, uint32_t per,
                 TableReader& reader)
        : ol(list), group(orders), cdx(cdx_file), per_chunk(per), n(list.t_.record_count()),
          rl(std::size_t(list.t_.record_length())), m(orders.size()),
          oem(list.t_.oem()), blocks_n((n + per - 1) / per), in(reader), blocks(blocks_n), window(4 * workers) {}

    OrderList& ol;
    std::vector<Pending*>& group;
    const bool cdx;
    const uint32_t per_chunk;
    const uint32_t n;
    const std::size_t rl;
    const std::size_t m;
    const bool oem;
    const uint32_t blocks_n;
    TableReader& in;
    std::vector<Block> blocks;
    std::mutex mx;
    std::condition_variable cv;
    uint32_t taken = 0;   // blocks the building thread has taken
    bool cancel = false;
    std::exception_ptr worker_error;
    std::atomic<uint32_t> next{0};
    // Blocks ahead of the one taken next, so that a slow progress block does not let them pile up.
    const uint32_t window;
    // Orders without a FOR condition have one key a record: the workers put
    // their keys straight at the record's place in the order's buffer, and
    // the building thread only counts the records taken (`upto`).
    std::vector<char> placed;
    std::vector<uint32_t> upto;
    bool ended = false;   // a block came short: the file ends there
    uint32_t short_at = 0;   // the first record that could not be read

    // Before the workers start: room for every record's key in the placed orders.
    void make_room() {
        placed.assign(m, 0);
        upto.assign(m, 0);
        for (std::size_t i = 0; i < m; ++i) {
            Pending& o = *group[i];
            if (o.forx) continue;
            placed[i] = 1;
            o.keys.keys.resize(std::size_t(n) * std::size_t(o.key_len));
            o.keys.recs.resize(n);
        }
    }

    // After the workers have stopped: the placed orders cut to the records taken.
    void cut_to_taken() {
        for (std::size_t i = 0; i < m; ++i) {
            if (!placed[i]) continue;
            Pending& o = *group[i];
            o.keys.keys.resize(std::size_t(upto[i]) * std::size_t(o.key_len));
            o.keys.recs.resize(upto[i]);
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mx);
            cancel = true;
        }
        cv.notify_all();
    }

    // One worker: blocks taken in turn until none is left.
    void work() {
        try {
            std::vector<KeyExprPtr> key(m), forx(m);
            for (std::size_t i = 0; i < m; ++i) {
                key[i] = KeyExpr::parse(group[i]->req.key_text);
                if (group[i]->forx) forx[i] = KeyExpr::parse(group[i]->req.cond.for_text);
            }
            RawRecord rec(ol.t_);
            BuildVector<char> chunk;
            std::string scratch;
            for (uint32_t c; (c = next.fetch_add(1)) < blocks_n;) {
                {
                    std::unique_lock<std::mutex> lock(mx);
                    cv.wait(lock, [&] { return cancel || c < taken + window; });
                    if (cancel) return;
                }
                make_keys(blocks[c], c, key, forx, rec, chunk, scratch);
                {
                    std::lock_guard<std::mutex> lock(mx);
                    blocks[c].done = true;
                }
                cv.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mx);
                if (!worker_error) worker_error = std::current_exception();
            }
            stop();
        }
    }

    // Reads block c and makes every order's keys of its records.
    void make_keys(Block& b, uint32_t c, const std::vector<KeyExprPtr>& key, const std::vector<KeyExprPtr>& forx,
                   RawRecord& rec, BuildVector<char>& chunk, std::string& scratch) {
        b.keys.resize(m);
        b.failed_at.assign(m, 0);
        b.error.resize(m);
        const uint32_t first = c * per_chunk + 1;
        const uint32_t count = std::min(per_chunk, n - first + 1);
        const std::string_view records = in.block(first, count, chunk);
        b.records = uint32_t(records.size() / rl);
        for (std::size_t i = 0; i < m; ++i) {
            b.keys[i].spec.key_len = group[i]->key_len;
            b.keys[i].spec.key_type = group[i]->type;
            b.keys[i].keys.reserve(std::size_t(b.records) * std::size_t(group[i]->key_len));
            b.keys[i].recs.reserve(b.records);
        }
        for (uint32_t k = 0; k < b.records; ++k) {
            const uint32_t r = first + k;
            const std::string_view raw = records.substr(std::size_t(k) * rl, rl);
            rec.set(raw, r);
            for (std::size_t i = 0; i < m; ++i) {
                if (b.failed_at[i]) continue;
                try {
                    group[i]->add_key(*key[i], forx[i].get(), rec, raw, r, cdx, oem, b.keys[i], scratch);
                } catch (const KeyExprError& e) {
                    b.failed_at[i] = r;
                    b.error[i] = e.message;
                }
            }
        }
        // The keys before a failure of a placed order go to their places while they are in the cache.
        for (std::size_t i = 0; i < m; ++i) {
            if (!placed[i]) continue;
            CdxTagKeys& got = b.keys[i];
            CdxTagKeys& to = group[i]->keys;
            const std::size_t kl = std::size_t(group[i]->key_len);
            if (!got.recs.empty()) {
                std::memcpy(to.keys.data() + std::size_t(first - 1) * kl, got.keys.data(), got.keys.size());
                std::memcpy(to.recs.data() + (first - 1), got.recs.data(), got.recs.size() * sizeof(uint32_t));
            }
            got = CdxTagKeys();
        }
    }

    // Appends block c's keys to the orders, running their progress blocks;
    // `active` counts the orders still collecting.
    void take(uint32_t c, std::size_t& active) {
        Block& b = blocks[c];
        const uint32_t first = c * per_chunk + 1;
        for (std::size_t i = 0; i < m; ++i) {
            Pending& o = *group[i];
            if (o.stopped || o.failed) continue;
            const CdxTagKeys& got = b.keys[i];
            const std::size_t kl = std::size_t(o.key_len);
            std::size_t pos = 0;
            auto take_upto = [&](uint32_t last) {
                if (placed[i]) {
                    if (!ended) upto[i] = std::max(upto[i], std::min(last, first + b.records - 1));
                    return;
                }
                std::size_t e = pos;
                while (e < got.recs.size() && got.recs[e] <= last) ++e;
                o.keys.keys.append(got.keys, pos * kl, (e - pos) * kl);
                o.keys.recs.insert(o.keys.recs.end(), got.recs.begin() + long(pos), got.recs.begin() + long(e));
                pos = e;
            };
            // Up to the record before a failed key, as a single pass stops there.
            const uint32_t end = b.failed_at[i] ? b.failed_at[i] - 1 : first + b.records - 1;
            const OrderCondition& cond = o.req.cond;
            if (cond.eval_block && cond.every > 0) {
                const uint32_t every = uint32_t(cond.every);
                for (uint32_t r = (first + every - 1) / every * every; r <= end && r >= first; r += every) {
                    take_upto(r);
                    Usual go = cond.eval_block({Usual(long(r))});
                    if (go.is_logic() && !go.logic()) {
                        o.stopped = true;
                        break;
                    }
                }
            }
            if (o.stopped) {
                --active;
                continue;
            }
            take_upto(end);
            if (b.failed_at[i]) {
                o.failed = true;
                o.error = b.error[i];
                --active;
            }
        }
        if (b.records < std::min(per_chunk, n - first + 1)) {
            ended = true;
            short_at = first + b.records;
        }
        b = Block();
        {
            std::lock_guard<std::mutex> lock(mx);
            taken = c + 1;
        }
        cv.notify_all();
    }
};

bool OrderList::collect_parallel(std::vector<Pending*>& group, bool cdx, unsigned workers, uint32_t per_chunk,
                                 TableReader& in) {
    ParallelKeys pk(*this, group, cdx, workers, per_chunk, in);
    pk.make_room();
    std::vector<std::thread> pool;
    struct Join {
        std::vector<std::thread>& pool;
        ParallelKeys& pk;
        ~Join() {
            pk.stop();
            for (auto& t : pool) t.join();
        }
    } join{pool, pk};
    for (unsigned w = 0; w < workers && w < pk.blocks_n; ++w) pool.emplace_back([&pk] { pk.work(); });

    std::size_t active = group.size();
    for (uint32_t c = 0; c < pk.blocks_n && active > 0 && !pk.ended; ++c) {
        {
            std::unique_lock<std::mutex> lock(pk.mx);
            pk.cv.wait(lock, [&] { return pk.blocks[c].done || pk.worker_error; });
            if (pk.worker_error) break;
        }
        pk.take(c, active);
    }
    pk.stop();
    for (auto& t : pool) t.join();
    pool.clear();
    pk.cut_to_taken();
    if (pk.worker_error) std::rethrow_exception(pk.worker_error);
    if (pk.ended && active > 0) return unreadable(in, pk.short_at);
    return true;
}

// The index file for the orders: the open one, an existing one of ours for
// this table, or a new one.
OrderList::Bag* OrderList::cdx_bag(const std::filesystem::path& p, bool additive) {
    const std::string fname = p.filename().string();
    Bag* b = bag_of(p);
    if (b) return b;
    if (!additive) clear_index();
    if (std::filesystem::exists(p)) {
        auto nb = std::make_unique<Bag>();
        nb->path = p;
        bool reuse = false;
        try {
            nb->cdx = CdxFile::open(p, t_.shared(), false);
            if (nb->cdx) {
                std::string m = nb->cdx->table_mark();
                reuse = table_mark_matches(m, t_, p);
            }
        } catch (const IndexError&) {
            reuse = false;
        }
        if (reuse) {
            bags_.push_back(std::move(nb));
            return bags_.back().get();
        }
        nb.reset();
        if (file_in_use(p)) {
            fail(EG_CREATE, OS_SHARING_VIOLATION, "ORDCREATE",
                 "Indexdatei " + fname + " ist von einem anderen Benutzer geöffnet"_cp);
            return nullptr;
        }
    }
    auto nb = std::make_unique<Bag>();
    nb->path = p;
    long os = 0;
    nb->cdx = CdxFile::create(p, mark(p), t_.shared(), &os);
    if (!nb->cdx) {
        fail(EG_CREATE, os, "ORDCREATE", "Indexdatei " + fname + " kann nicht angelegt werden");
        return nullptr;
    }
    bags_.push_back(std::move(nb));
    return bags_.back().get();
}

// Closes and deletes an index file a build began and could not finish.
void OrderList::drop_file(const std::filesystem::path& p) {
    auto it = std::find_if(bags_.begin(), bags_.end(), [&](auto& x) { return x->path == p; });
    if (it != bags_.end()) {
        if (current_ && current_->bag() == p) set_current(nullptr);
        bags_.erase(it);
    }
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

// One build of several orders into one index file: the orders still to be
// read, the file they go to, and the builder thread at work on the group before.
struct OrderList::Builder {
    Builder(OrderList& list, const std::filesystem::path& path, bool cdx_file, unsigned thread_count, bool add)
        : ol(list), p(path), fname(path.filename().string()), cdx(cdx_file), threads(thread_count), additive(add) {}

    OrderList& ol;
    std::filesystem::path p;
    std::string fname;
    bool cdx;
    unsigned threads;
    bool additive;
    bool lean = false;   // after running out of memory: one order a pass, on this thread
    Order* last_built = nullptr;
    bool built_any = false;
    bool all = true;
    Bag* bag = nullptr;
    TableReader table;

    struct Job {
        std::vector<Pending*> orders;
        std::vector<CdxTagKeys> keys;
        std::vector<CdxTag*> tags;
        IndexBuildTimes times;
        std::exception_ptr error;
        std::thread worker;
        ~Job() {
            if (worker.joinable()) worker.join();
        }
    };
    std::unique_ptr<Job> job;

    // The next group from `i` on: orders read together in one pass, in their
    // given order, as long as their keys stay within 64 MB (the thirteen
    // orders of 100 000 find records take one pass of 35 MB; a pass costs
    // more than the memory). With one thread the keys of a group stay within
    // 2 MB instead: sorted while they are still in the processor's cache,
    // they cost less than the passes saved. An order with blocks is read alone.
    std::vector<Pending*> next_group(const std::vector<Pending*>& pending, std::size_t& i) const {
        const std::size_t kKeyBudget = threads == 1 ? (2u << 20) : (64u << 20);
        const std::size_t n = ol.t_.record_count();
        std::vector<Pending*> group{pending[i]};
        std::size_t bytes = n * std::size_t(pending[i]->key_len + 4);
        std::size_t j = i + 1;
        if (cdx && !lean && !pending[i]->positioned())
            for (; j < pending.size() && !pending[j]->positioned(); ++j) {
                std::size_t more = n * std::size_t(pending[j]->key_len + 4);
                if (bytes + more > kKeyBudget) break;
                bytes += more;
                group.push_back(pending[j]);
            }
        i = j;
        return group;
    }

    // Waits for the builder; false when its group could not be written
    // (reported). Memory running out there is passed on.
    bool finish() {
        if (!job) return true;
        if (job->worker.joinable()) job->worker.join();
        std::unique_ptr<Job> done = std::move(job);
        ol.times_.sort += done->times.sort;
        ol.times_.write += done->times.write;
        if (done->error) {
            try {
                std::rethrow_exception(done->error);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::system_error&) {
                throw;
            } catch (const IndexError& e) {
                ol.fail(EG_CREATE, 0, "ORDCREATE", e.what());
            } catch (const std::exception& e) {
                ol.fail(EG_CREATE, 0, "ORDCREATE", "Indexdatei " + fname + ": " + e.what());
            }
            return false;
        }
        for (Pending* o : done->orders) o->built = true;
        ol.sync_bag(*bag);
        for (auto& o : bag->orders)
            if (!done->tags.empty() && &o->tag() == done->tags.back()) last_built = o.get();
        built_any = true;
        return true;
    }

    // The orders of the group whose keys could all be made; the others are reported.
    std::vector<Pending*> usable(const std::vector<Pending*>& group) {
        std::vector<Pending*> ok;
        for (Pending* o : group) {
            if (!o->failed) {
                ok.push_back(o);
                continue;
            }
            all = false;
            o->reported = true;
            ol.fail(EG_SYNTAX, 0, "ORDCREATE", o->error);
        }
        return ok;
    }

    // Hands the group's keys to a builder thread, so that the next group's
    // keys are made meanwhile and at most two groups' keys are held at once;
    // with one thread, or for the last group, builds them here.
    bool start_cdx(const std::vector<Pending*>& ok, bool last) {
        if (!bag) bag = ol.cdx_bag(p, built_any || additive);
        if (!bag) return false;
        job = std::make_unique<Job>();
        job->orders = ok;
        for (Pending* o : ok) job->keys.push_back(std::move(o->keys));
        auto run = [cdxf = bag->cdx.get(), j = job.get(), t = threads] {
            try {
                j->tags = cdxf->add_tags(j->keys, t, &j->times);
            } catch (...) {
                j->error = std::current_exception();
            }
        };
        if (threads == 1 || last) {
            run();
            return true;
        }
        try {
            job->worker = std::thread(run);
        } catch (const std::system_error&) {
            run();   // no thread to be had: written here
        }
        return true;
    }

    // A single-order NTX file, replacing an open one of the same name.
    bool write_ntx(Pending& o) {
        Bag* b = ol.bag_of(p);
        if (!b && !additive) ol.clear_index();
        if (b) {
            if (ol.current_ && ol.current_->bag() == p) ol.set_current(nullptr);
            ol.bags_.erase(std::find_if(ol.bags_.begin(), ol.bags_.end(), [&](auto& x) { return x.get() == b; }));
        }
        if (std::filesystem::exists(p) && file_in_use(p)) {
            ol.fail(EG_CREATE, OS_SHARING_VIOLATION, "ORDCREATE",
                    "Indexdatei " + fname + " ist von einem anderen Benutzer geöffnet"_cp);
            return false;
        }
        std::vector<IndexEntry> entries(o.keys.size());
        const std::size_t kl = std::size_t(o.key_len);
        for (std::size_t e = 0; e < entries.size(); ++e)
            entries[e] = {std::string(std::string_view(o.keys.keys).substr(e * kl, kl)), o.keys.recs[e]};
        o.keys = CdxTagKeys();
        auto nb = std::make_unique<Bag>();
        nb->path = p;
        long os = 0;
        const OrderCondition& c = o.req.cond;
        NtxSpec spec{o.req.key_text, c.for_text, o.key_len, o.key_dec, o.type, o.req.unique, c.descending};
        nb->ntx = NtxFile::create(p, spec, std::move(entries), ol.mark(p), ol.t_.shared(), &os);
        if (!nb->ntx) {
            ol.fail(EG_CREATE, os, "ORDCREATE", "Indexdatei " + fname + " kann nicht angelegt werden");
            return false;
        }
        nb->orders.push_back(std::make_unique<Order>(ol, *nb->ntx, p, true));
        nb->orders.back()->compile();
        ol.bags_.push_back(std::move(nb));
        last_built = ol.bags_.back()->orders.back().get();
        built_any = true;
        o.built = true;
        return true;
    }

    // Reads the table once per group and builds the group's orders.
    bool run(const std::vector<Pending*>& pending) {
        for (std::size_t i = 0; i < pending.size();) {
            std::vector<Pending*> group = next_group(pending, i);
            // Blocks that read the table's record run with no builder at work.
            if (group.front()->positioned() && !finish()) return false;
            const auto keys_start = std::chrono::steady_clock::now();
            const bool collected = ol.collect(group, cdx, threads, table);
            ol.times_.keys += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - keys_start).count();
            if (!collected) {
                finish();
                if (!ol.read_fault_.empty()) ol.fail(EG_READ, ol.read_error_, "ORDCREATE", ol.read_fault_);
                return false;
            }
            if (!finish()) return false;
            std::vector<Pending*> ok = usable(group);
            if (ok.empty()) continue;
            if (!(cdx ? start_cdx(ok, i >= pending.size()) : write_ntx(*ok.front()))) return false;
        }
        return finish();
    }

    enum class Outcome { Done, Failed, NoMemory };

    // A run that ran out of memory, or found no thread to start, is
    // abandoned whole: the builder thread is waited for, and what it wrote
    // counts as built.
    Outcome attempt(const std::vector<Pending*>& pending) {
        try {
            return run(pending) ? Outcome::Done : Outcome::Failed;
        } catch (const std::bad_alloc&) {
        } catch (const std::system_error&) {
        }
        try {
            finish();
        } catch (const std::bad_alloc&) {
        } catch (const std::system_error&) {
        }
        return Outcome::NoMemory;
    }

    // The orders still to be built: neither written nor reported.
    static std::vector<Pending*> remaining(std::vector<std::unique_ptr<Pending>>& pending) {
        std::vector<Pending*> out;
        for (auto& o : pending)
            if (!o->built && !o->reported) {
                o->restart();
                out.push_back(o.get());
            }
        return out;
    }
};

bool OrderList::build(const std::filesystem::path& p, std::vector<OrderRequest>& reqs, bool cdx, unsigned threads) {
    if (!t_.is_open()) return false;
    if (t_.read_only()) {
        fail(EG_READONLY, 0, "ORDCREATE", "Die Tabelle ist schreibgeschützt"_cp);
        return false;
    }
    if (reqs.empty()) return true;
    times_ = {};
    const BuildMemoryScope memory;
    if (threads == 0) threads = usable_cores();
    std::error_code ec;
    const bool existed = std::filesystem::exists(p, ec);
    Builder b(*this, p, cdx, threads, reqs.front().cond.additive);
    std::vector<std::unique_ptr<Pending>> pending;
    for (OrderRequest& r : reqs) {
        auto o = std::make_unique<Pending>();
        o->req = std::move(r);
        if (prepare(*o, cdx)) pending.push_back(std::move(o));
        else b.all = false;
    }
    t_.commit();   // records still held in memory reach the file we read below
    if (pending.empty()) return false;
    try {
        Builder::Outcome done = b.attempt(Builder::remaining(pending));
        if (done == Builder::Outcome::NoMemory) {
            // Once more with the least memory: one thread, one order a pass.
            b.threads = 1;
            b.lean = true;
            give_back_build_memory();
            done = b.attempt(Builder::remaining(pending));
        }
        if (done == Builder::Outcome::NoMemory) {
            // A file this build began is not left half made.
            if (!existed) drop_file(p);
            fail(EG_MEM, 0, "ORDCREATE", "Indexdatei " + p.filename().string() +
                                             " kann nicht erstellt werden: zu wenig Arbeitsspeicher");
            return false;
        }
        if (done == Builder::Outcome::Failed) return false;
    } catch (const IndexError& e) {
        fail(EG_CREATE, 0, "ORDCREATE", e.what());
        return false;
    } catch (const KeyExprError& e) {
        fail(EG_SYNTAX, 0, "ORDCREATE", e.message);
        return false;
    }
    if (b.last_built) set_current(b.last_built);
    if (b.built_any) t_.go_top();
    return b.all && b.built_any;
}

} // namespace kv::xbase
