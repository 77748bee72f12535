// Collecting the keys of a group of orders: the table read once, on this
// thread or in blocks of records shared out to worker threads.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/xbase/orderbuild.h"

namespace kv::xbase {

bool OrderList::Pending::take_record(RawRecord& rec, std::string_view raw, uint32_t r, bool cdx, bool oem,
                                     std::string& scratch) {
    const OrderCondition& cond = req.cond;
    try {
        if (cond.while_block && !cond.while_block({}).logic()) {
            stopped = true;
            return false;
        }
        if (!cond.for_block) add_key(*key, forx.get(), rec, raw, r, cdx, oem, keys, scratch);
        else if (cond.for_block({}).logic()) add_key(*key, nullptr, rec, raw, r, cdx, oem, keys, scratch);
    } catch (const KeyExprError& e) {
        failed = true;
        error = e.message;
        return false;
    }
    if (cond.eval_block && cond.every > 0 && r % uint32_t(cond.every) == 0) {
        // The record reached: the table is not moved while it is read in blocks.
        Usual go = cond.eval_block({Usual(long(r))});
        if (go.is_logic() && !go.logic()) {
            stopped = true;
            return false;
        }
    }
    return true;
}

// The fault to report for a record the pass could not read; false.
bool OrderList::unreadable(TableReader& in, uint32_t recno) {
    read_error_ = in.in.last_error();
    read_fault_ = "Satz " + std::to_string(recno) + " der Tabelle kann nicht gelesen werden";
    return false;
}

// Reads the table once and evaluates the keys of every order of the group,
// each into its own buffer. Records are read in blocks; the table is
// positioned only for an order with blocks, which read the current record
// (such an order is collected alone). With more than one thread the blocks
// of records are shared out (collect_parallel).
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
        for (Pending* o : group)
            if (!o->stopped && !o->failed && !o->take_record(rec, raw, r, cdx, oem, k)) --active;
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
            got.release();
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
    try {
        pool.reserve(workers);
        for (unsigned w = 0; w < workers && w < pk.blocks_n; ++w) pool.emplace_back([&pk] { pk.work(); });
    } catch (...) {
        // No more threads to be had: those started do the work. With none
        // the pass is given up, and the build goes on one thread.
        if (pool.empty()) throw;
    }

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

} // namespace kv::xbase
