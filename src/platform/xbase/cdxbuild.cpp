// Building tags from collected keys: the keys sorted and laid out in leaves
// and interior levels on several threads, then the pages of each tag
// encoded and written in large blocks, and the tags entered in the directory.
#include "platform/xbase/cdxfile.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/text.h"
#include "platform/xbase/cdxinternal.h"
#include "platform/xbase/cdxpages.h"

namespace kv::xbase {

using namespace cdx;

void CdxTagKeys::add(std::string_view key, uint32_t recno) {
    const std::size_t kl = std::size_t(std::max(0, spec.key_len));
    const std::size_t n = std::min(kl, key.size());
    keys.append(key.data(), n);
    if (n < kl) keys.append(kl - n, spec.key_type == 'C' ? ' ' : '\0');
    recs.push_back(recno);
}

void CdxTagKeys::release() {
    BuildBytes().swap(keys);
    BuildVector<uint32_t>().swap(recs);
}

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Equal leading bytes of two keys, compared a word at a time.
int prefix_len(const char* a, const char* b, int n) {
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return i + std::countr_zero(x ^ y) / 8;
        }
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

int trailing_fill(const char* k, int n, char fill) {
    int i = n;
    uint64_t w;
    std::memset(&w, fill, 8);
    while (i >= 8) {
        uint64_t x;
        std::memcpy(&x, k + i - 8, 8);
        if (x != w) {
            // The fill bytes at the word's end are its high bytes.
            if constexpr (std::endian::native == std::endian::little) return n - i + std::countl_zero(x ^ w) / 8;
            break;
        }
        i -= 8;
    }
    while (i > 0 && k[i - 1] == fill) --i;
    return n - i;
}

// One tag on its way to the file: the sorted entries, how they fall into
// leaves, and where its pages go.
struct TagPlan {
    CdxTagKeys* in = nullptr;
    int kl = 0;
    char fill = ' ';
    BuildVector<uint32_t> order;       // entry numbers in key order
    BuildVector<uint8_t> dup, trail;   // compression of each position against the one before in its leaf
    std::vector<uint32_t> leaf_end;    // one past the last position of each leaf
    std::vector<uint32_t> level_count; // pages per level, leaves first
    uint32_t pages = 0;
    uint32_t hdr = 0;
    std::vector<uint32_t> at;          // where each page goes, level by level, leaves first
    uint32_t root = 0;
    bool write_failed = false;
    long os_error = 0;
    double sort_ms = 0, write_ms = 0;
};

// Eight key bytes from `at` as one big-endian number, zeros past the key's end.
uint64_t head_at(const char* key, int kl, int at) {
    const int n = std::min(8, kl - at);
    uint64_t h = 0;
    if (n == 8) {
        std::memcpy(&h, key + at, 8);
        if constexpr (std::endian::native == std::endian::little) h = __builtin_bswap64(h);
        return h;
    }
    for (int j = 0; j < n; ++j) h = h << 8 | uint8_t(key[at + j]);
    return n > 0 ? h << (8 * (8 - n)) : 0;
}

// A sort entry: eight key bytes as one number, so that most comparisons and
// the radix passes never touch the keys, with the entry's record and number.
struct SortItem {
    uint64_t head;
    uint32_t rec, idx;
};

// Working memory of one sorting thread, kept from tag to tag.
struct SortScratch {
    BuildVector<SortItem> items, tmp;
    BuildVector<uint64_t> heads;
    BuildVector<uint8_t> tail;

    // Room for n entries in every array. Each grows on its own: memory
    // running out midway leaves the others as large as they are.
    void make_room(uint32_t n) {
        if (items.size() < n) items.resize(n);
        if (tmp.size() < n) tmp.resize(n);
        if (heads.size() < n) heads.resize(n);
        if (tail.size() < n) tail.resize(n);
    }
};

// Stable radix sort of items by their heads, a byte at a time from the
// lowest; a byte that is the same in all items costs no pass.
void radix_by_head(SortItem* items, SortItem* tmp, uint32_t n) {
    if (n < 2) return;
    uint32_t count[8][256] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t h = items[i].head;
        for (int b = 0; b < 8; ++b) ++count[b][(h >> (8 * b)) & 0xFF];
    }
    SortItem* from = items;
    SortItem* to = tmp;
    for (int b = 0; b < 8; ++b) {
        uint32_t* c = count[b];
        if (c[(from[0].head >> (8 * b)) & 0xFF] == n) continue;   // one value: nothing to move
        uint32_t sum = 0;
        for (int v = 0; v < 256; ++v) {
            const uint32_t x = c[v];
            c[v] = sum;
            sum += x;
        }
        for (uint32_t i = 0; i < n; ++i) to[c[(from[i].head >> (8 * b)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != items) std::memcpy(items, from, sizeof(SortItem) * n);
}

// Items of equal heads (the key bytes before `at` are equal), in record
// order: sorted further by the key bytes from `at`. Long runs go by radix
// passes on the next eight bytes, short ones by comparison.
void sort_run(SortItem* items, SortItem* tmp, uint32_t n, const char* K, int kl, int at) {
    if (n < 2 || at >= kl) return;
    if (n <= 256) {
        const std::size_t rest = std::size_t(kl - at);
        std::sort(items, items + n, [&](const SortItem& a, const SortItem& b) {
            int c = std::memcmp(K + std::size_t(a.idx) * kl + at, K + std::size_t(b.idx) * kl + at, rest);
            return c != 0 ? c < 0 : a.rec < b.rec;
        });
        return;
    }
    for (uint32_t i = 0; i < n; ++i) items[i].head = head_at(K + std::size_t(items[i].idx) * kl, kl, at);
    radix_by_head(items, tmp, n);
    for (uint32_t i = 0; i < n;) {
        uint32_t j = i + 1;
        while (j < n && items[j].head == items[i].head) ++j;
        if (j - i > 1) sort_run(items + i, tmp, j - i, K, kl, at + 8);
        i = j;
    }
}

// The scratch arrays made large enough, each entry read into a sort item
// with its blank or zero bytes at the end counted, while the keys are read
// in their stored order rather than later in sorted order.
void load_items(const TagPlan& t, SortScratch& s) {
    const int kl = t.kl;
    const char* K = t.in->keys.data();
    const auto& R = t.in->recs;
    const uint32_t n = uint32_t(R.size());
    s.make_room(n);
    for (uint32_t i = 0; i < n; ++i) {
        const char* key = K + std::size_t(i) * std::size_t(kl);
        s.items[i] = {head_at(key, kl, 0), R[i], i};
        s.tail[i] = uint8_t(trailing_fill(key, kl, t.fill));
    }
}

// Puts the items in key order and keeps the first eight key bytes of each
// position in the scratch heads.
void sort_items(const TagPlan& t, SortScratch& s) {
    const int kl = t.kl;
    const char* K = t.in->keys.data();
    const auto& R = t.in->recs;
    const uint32_t n = uint32_t(R.size());
    SortItem* items = s.items.data();
    uint64_t* heads = s.heads.data();
    const std::size_t rest = kl > 8 ? std::size_t(kl - 8) : 0;
    auto full_less = [&](const SortItem& a, const SortItem& b) {
        if (a.head != b.head) return a.head < b.head;
        if (rest) {
            int c = std::memcmp(K + std::size_t(a.idx) * std::size_t(kl) + 8,
                                K + std::size_t(b.idx) * std::size_t(kl) + 8, rest);
            if (c != 0) return c < 0;
        }
        return a.rec < b.rec;
    };
    if (std::is_sorted(items, items + n, full_less)) {
        // Already in key order (a key that follows the record number).
    } else if (!std::is_sorted(R.begin(), R.end())) {
        std::sort(items, items + n, full_less);
    } else {
        // Entries come in record order (as a table pass gives them): the
        // stable radix sort keeps that order among equal heads, and only
        // runs of equal heads of longer keys need sorting further.
        radix_by_head(items, s.tmp.data(), n);
        // Taken now: runs sorted further change their items' heads, not the runs' first eight bytes.
        for (uint32_t i = 0; i < n; ++i) heads[i] = items[i].head;
        if (rest)
            for (uint32_t i = 0; i < n;) {
                uint32_t j = i + 1;
                while (j < n && items[j].head == items[i].head) ++j;
                if (j - i > 1) sort_run(items + i, s.tmp.data(), j - i, K, kl, 8);
                i = j;
            }
        return;
    }
    for (uint32_t i = 0; i < n; ++i) heads[i] = items[i].head;
}

// The entry numbers in key order.
void sort_keys(TagPlan& t, SortScratch& s) {
    load_items(t, s);
    sort_items(t, s);
    const uint32_t n = uint32_t(t.in->recs.size());
    t.order.resize(n);
    for (uint32_t i = 0; i < n; ++i) t.order[i] = s.items[i].idx;
}

// A unique tag keeps the first record of each key.
void drop_duplicates(TagPlan& t, uint64_t* heads) {
    const int kl = t.kl;
    const char* K = t.in->keys.data();
    if (!t.in->spec.unique || t.in->recs.size() <= 1) return;
    std::size_t w = 1;
    for (std::size_t i = 1; i < t.order.size(); ++i)
        if (std::memcmp(K + std::size_t(t.order[w - 1]) * kl, K + std::size_t(t.order[i]) * kl, std::size_t(kl)) != 0) {
            heads[w] = heads[i];
            t.order[w++] = t.order[i];
        }
    t.order.resize(w);
}

// Leaves filled greedily, with the record field sized for the largest record number.
void lay_out_leaves(TagPlan& t, const uint64_t* heads, const uint8_t* tail) {
    const int kl = t.kl;
    const char* K = t.in->keys.data();
    const auto& R = t.in->recs;
    const uint32_t m = uint32_t(t.order.size());
    uint32_t maxr = 1;
    for (uint32_t i : t.order) maxr = std::max(maxr, R[i]);
    const LeafLayout L = leaf_layout(maxr, kl);
    t.dup.resize(m);
    t.trail.resize(m);
    int used = kLeafData;
    uint32_t in_leaf = 0;
    const char* prev = nullptr;
    uint64_t prev_head = 0;
    for (uint32_t pos = 0; pos < m; ++pos) {
        const char* k = K + std::size_t(t.order[pos]) * kl;
        const int tr_all = tail[t.order[pos]];
        const uint64_t head = heads[pos];
        // Keys whose first eight bytes differ share no more than the heads
        // show; only the others are compared byte by byte.
        int dup = 0;
        if (in_leaf) {
            const uint64_t x = head ^ prev_head;
            dup = x ? std::min(kl, std::countl_zero(x) / 8) : prefix_len(k, prev, kl);
        }
        int tr = std::min(tr_all, kl - dup);
        int need = L.bytes + kl - dup - tr;
        if (in_leaf && used + need > int(kPage)) {
            t.leaf_end.push_back(pos);
            used = kLeafData;
            in_leaf = 0;
            dup = 0;
            tr = tr_all;
            need = L.bytes + kl - tr;
        }
        t.dup[pos] = uint8_t(dup);
        t.trail[pos] = uint8_t(tr);
        used += need;
        ++in_leaf;
        prev = k;
        prev_head = head;
    }
    if (in_leaf || t.leaf_end.empty()) t.leaf_end.push_back(m);
}

// Interior levels up to a single root.
void plan_levels(TagPlan& t) {
    const uint32_t per = children_per_page(t.kl);
    t.level_count.push_back(uint32_t(t.leaf_end.size()));
    while (t.level_count.back() > 1) t.level_count.push_back((t.level_count.back() + per - 1) / per);
    t.pages = 0;
    for (uint32_t c : t.level_count) t.pages += c;
}

void sort_and_plan(TagPlan& t, SortScratch& s) {
    sort_keys(t, s);
    drop_duplicates(t, s.heads.data());
    lay_out_leaves(t, s.heads.data(), s.tail.data());
    plan_levels(t);
}

// Collects a tag's pages in large blocks of neighbouring pages and writes
// each block at its place.
class BlockWriter {
public:
    BlockWriter(TagPlan& t, OsFile& file) : t_(t), file_(file), off_(t.hdr) { buf_.reserve(kBlock); }
    // The tag's header, zeroed.
    uint8_t* header() { return next(t_.hdr, kHeader); }
    // The page at `off`, zeroed.
    uint8_t* next_page(uint32_t off) { return next(off, kPage); }
    void flush() {
        if (!buf_.empty() && !t_.write_failed && !file_.write_at(off_, buf_.data(), buf_.size())) {
            t_.write_failed = true;
            t_.os_error = file_.last_error();
        }
        buf_.clear();
    }

private:
    uint8_t* next(uint64_t off, std::size_t len) {
        if (!buf_.empty() && (off != off_ + buf_.size() || buf_.size() + len > kBlock)) flush();
        if (buf_.empty()) off_ = off;
        buf_.resize(buf_.size() + len);
        uint8_t* b = buf_.data() + buf_.size() - len;
        std::memset(b, 0, len);
        return b;
    }
    static constexpr std::size_t kBlock = 128 * 1024;
    TagPlan& t_;
    OsFile& file_;
    uint64_t off_;
    BuildVector<uint8_t> buf_;
};

// Where each level's pages start in the plan's list of places, leaves first.
std::vector<uint32_t> level_offsets(const TagPlan& t) {
    std::vector<uint32_t> level_at;
    uint32_t i = 0;
    for (uint32_t c : t.level_count) {
        level_at.push_back(i);
        i += c;
    }
    return level_at;
}

void encode_header(const TagPlan& t, uint8_t* h) {
    const CdxTagSpec& spec = t.in->spec;
    put32(h, t.root);
    put16(h + 12, uint16_t(t.kl));
    h[14] = uint8_t(0x60 | (spec.unique ? 0x01 : 0) | (spec.for_expr.empty() ? 0 : 0x08));
    h[15] = 1;
    put16(h + 16, uint16_t(kHeader));
    put16(h + 18, uint16_t(kPage));
    put16(h + 502, spec.descending ? 1 : 0);
    uint16_t klen = uint16_t(spec.key_expr.size() + 1);
    put16(h + 504, klen);
    put16(h + 506, uint16_t(spec.for_expr.size() + 1));
    put16(h + 508, 0);
    put16(h + 510, klen);
    std::memcpy(h + 512, spec.key_expr.data(), spec.key_expr.size());
    std::memcpy(h + 512 + klen, spec.for_expr.data(), spec.for_expr.size());
}

// How many entries ahead the key of a later entry is fetched.
constexpr uint32_t kAhead = 16;

inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Returns the last position under each leaf, for the level above.
std::vector<uint32_t> encode_leaves(const TagPlan& t, const std::vector<uint32_t>& level_at, BlockWriter& w) {
    const int kl = t.kl;
    const char* K = t.in->keys.data();
    const auto& R = t.in->recs;
    const bool only = t.level_count.size() == 1;   // the leaf is the root
    std::vector<uint32_t> last;
    const uint32_t leaves = t.level_count[0];
    last.reserve(leaves);
    uint32_t begin = 0;
    for (uint32_t j = 0; j < leaves; ++j) {
        const uint32_t end = t.leaf_end[j];
        uint8_t* b = w.next_page(t.at[level_at[0] + j]);
        uint32_t maxr = 1;
        for (uint32_t pos = begin; pos < end; ++pos) maxr = std::max(maxr, R[t.order[pos]]);
        const LeafLayout L = leaf_layout(maxr, kl);
        const uint32_t rmask = rec_mask(L);
        put_page_head(b, uint16_t(only ? 3 : 2), end - begin, j ? t.at[level_at[0] + j - 1] : kNone,
                      j + 1 < leaves ? t.at[level_at[0] + j + 1] : kNone);
        int pos_k = int(kPage);
        int info = kLeafData;
        for (uint32_t pos = begin; pos < end; ++pos) {
            const uint32_t e = t.order[pos];
            // The keys are read in sorted order, scattered over the key buffer.
            if (pos + kAhead < end) prefetch(K + std::size_t(t.order[pos + kAhead]) * kl);
            put_leaf_entry(b, pos_k, info, K + std::size_t(e) * kl, kl, t.dup[pos], t.trail[pos], R[e], L, rmask);
        }
        put_leaf_layout(b, pos_k, info, L, rmask);
        if (end > begin) last.push_back(end - 1);
        begin = end;
    }
    return last;
}

// Each entry is the last key of a child with its record and offset.
void encode_interior(const TagPlan& t, const std::vector<uint32_t>& level_at, std::vector<uint32_t> last,
                     BlockWriter& w) {
    const int kl = t.kl;
    const char* K = t.in->keys.data();
    const auto& R = t.in->recs;
    const uint32_t per = children_per_page(kl);
    const std::size_t top = t.level_count.size() - 1;
    for (std::size_t lv = 1; lv <= top; ++lv) {
        const uint32_t cnt = t.level_count[lv];
        const uint32_t below = t.level_count[lv - 1];
        std::vector<uint32_t> up;
        up.reserve(cnt);
        for (uint32_t j = 0; j < cnt; ++j) {
            uint8_t* b = w.next_page(t.at[level_at[lv] + j]);
            const uint32_t c0 = j * per, c1 = std::min(below, c0 + per);
            put_page_head(b, uint16_t(lv == top ? 1 : 0), c1 - c0, j ? t.at[level_at[lv] + j - 1] : kNone,
                          j + 1 < cnt ? t.at[level_at[lv] + j + 1] : kNone);
            uint8_t* q = b + 12;
            for (uint32_t c = c0; c < c1; ++c) {
                const uint32_t e = t.order[last[c]];
                std::memcpy(q, K + std::size_t(e) * kl, std::size_t(kl));
                put32be(q + kl, R[e]);
                put32be(q + kl + 4, t.at[level_at[lv - 1] + c]);
                q += kl + 8;
            }
            up.push_back(last[c1 - 1]);
        }
        last.swap(up);
    }
}

// Encodes the tag's header and pages, in file order, and writes them in large blocks.
void write_tag(TagPlan& t, OsFile& file) {
    const std::vector<uint32_t> level_at = level_offsets(t);
    t.root = t.at.back();
    BlockWriter w(t, file);
    encode_header(t, w.header());
    std::vector<uint32_t> last = encode_leaves(t, level_at, w);
    encode_interior(t, level_at, std::move(last), w);
    w.flush();
}

// Runs f(0, w) .. f(n-1, w) on up to `threads` threads, the calling one
// among them, w the number of the thread (0 .. threads-1). After the first
// exception no further call begins; it is passed on once all have finished.
template <class F>
void for_each_parallel(std::size_t n, unsigned threads, F&& f) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr error;
    std::mutex error_mutex;
    auto work = [&](unsigned worker) {
        for (std::size_t i; (i = next.fetch_add(1)) < n;) {
            try {
                f(i, worker);
            } catch (...) {
                next.store(n);
                std::lock_guard<std::mutex> g(error_mutex);
                if (!error) error = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    try {
        pool.reserve(std::min<std::size_t>(threads, n));
        for (unsigned t = 1; t < threads && t < n; ++t) pool.emplace_back(work, t);
    } catch (...) {
        // No more threads to be had (no room for a stack or for the
        // thread's state): those started and this one do the work.
    }
    work(0);
    for (auto& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

// Sorts the keys of every tag and lays out its pages, on up to `threads`
// threads, each with working memory of its own.
void sort_all(std::vector<TagPlan>& plans, unsigned threads) {
    std::vector<SortScratch> scratch(threads);
    for_each_parallel(plans.size(), threads, [&](std::size_t i, unsigned w) {
        const auto t0 = std::chrono::steady_clock::now();
        sort_and_plan(plans[i], scratch[w]);
        plans[i].sort_ms = ms_since(t0);
    });
}

} // namespace

CdxTag* CdxFile::add_tag(const CdxTagSpec& spec, std::vector<IndexEntry>& entries) {
    std::vector<CdxTagKeys> one(1);
    one[0].spec = spec;
    if (spec.key_len >= 1 && spec.key_len <= 240) {
        one[0].keys.reserve(entries.size() * std::size_t(spec.key_len));
        one[0].recs.reserve(entries.size());
        for (const IndexEntry& e : entries) one[0].add(e.key, e.recno);
    }
    return add_tags(one, 1).front();
}

namespace {

// The plans of the tags to build; a tag that cannot be built is refused
// before any work is done.
std::vector<TagPlan> plans_for(std::vector<CdxTagKeys>& tags) {
    std::vector<TagPlan> plans(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const CdxTagSpec& spec = tags[i].spec;
        std::string name = UPPER(spec.name).substr(0, kDirKeyLen);
        if (spec.key_len < 1 || spec.key_len > 240) throw IndexError("Unzulässige Schlüssellänge für Tag "_cp + name);
        if (spec.key_expr.size() + spec.for_expr.size() + 2 > 512)
            throw IndexError("Schlüsselausdruck zu lang für Tag "_cp + name);
        if (tags[i].keys.size() != tags[i].recs.size() * std::size_t(spec.key_len))
            throw IndexError("Schlüssel passen nicht zur Schlüssellänge für Tag "_cp + name);
        plans[i].in = &tags[i];
        plans[i].kl = spec.key_len;
        plans[i].fill = spec.key_type == 'C' ? ' ' : '\0';
    }
    return plans;
}

// Threads: one per tag up to the cores there are, and no more than the
// working memory allows: a thread sorting the largest tag needs about 48
// bytes an entry (two item arrays, heads, trailing counts and the plan) and a
// write block; all threads together stay within 24 MB besides the keys
// themselves.
unsigned build_threads(const std::vector<CdxTagKeys>& tags, unsigned threads) {
    std::size_t largest = 0;
    for (const CdxTagKeys& k : tags) largest = std::max(largest, k.size());
    constexpr std::size_t kThreadMemory = 24u << 20;
    const std::size_t per_thread = largest * 48 + (256u << 10);
    unsigned cap = unsigned(std::max<std::size_t>(1, kThreadMemory / per_thread));
    unsigned want = threads ? threads : usable_cores();
    return std::min({want, cap, unsigned(std::max<std::size_t>(1, tags.size()))});
}

// Where the pages of new tags go: the free pages first, lowest first, then
// new pages at the file's end.
struct PagePlaces {
    std::set<uint32_t> free;
    uint64_t end = 0;
    const std::filesystem::path& file;

    uint32_t page() {
        if (free.empty()) return at_end(1);
        const uint32_t off = *free.begin();
        free.erase(free.begin());
        return off;
    }
    uint32_t at_end(uint32_t pages) {
        const uint64_t off = end;
        end += uint64_t(pages) * kPage;
        if (end > 0xFFFFFFFFull) throw IndexError("Indexdatei " + file.filename().string() + " wird zu groß"_cp);
        return uint32_t(off);
    }
};

void add_times(IndexBuildTimes& times, const std::vector<TagPlan>& plans, std::chrono::steady_clock::time_point dir_start) {
    times.write += ms_since(dir_start);
    for (const TagPlan& t : plans) {
        times.sort += t.sort_ms;
        times.write += t.write_ms;
    }
}

} // namespace

// The file's side of a build of tags: where the new tags' pages go, the
// directory and free list they leave, and the writing, undone when it fails.
// The old tags stay in the file, and in its directory, until the new ones
// are written; then their pages join the free list. New pages come from that
// list before the file grows, so that a tag built again and again takes no
// more room than twice its own.
struct CdxFile::TagWrite {
    CdxFile& f;
    std::vector<std::string> names;                      // of the new tags, as the directory holds them
    std::vector<std::pair<std::string, uint32_t>> dir;   // the directory once they are written
    std::vector<uint32_t> released;                      // pages free once they are written
    std::vector<uint32_t> free_before;                   // the free list before
    bool list_sound = true;
    std::vector<uint32_t> kept;                          // the headers of the tags kept, in directory order
    std::vector<uint32_t> headers;                       // where the kept and the new tags' headers go
    std::vector<uint32_t> left_free;                     // the free pages the new tags leave
    uint64_t old_end = 0, new_end = 0;

    TagWrite(CdxFile& file, const std::vector<CdxTagKeys>& tags) : f(file) {
        for (const CdxTagKeys& k : tags) names.push_back(UPPER(k.spec.name).substr(0, kDirKeyLen));
    }

    // Whether the new tags take pages from the free list.
    bool took_free() const { return left_free.size() != free_before.size(); }

    bool replaced(const std::string& name) const { return std::find(names.begin(), names.end(), name) != names.end(); }

    // The cause: the first failed page write's, else the file's last.
    IndexWriteError write_failed(const std::vector<TagPlan>& plans) const {
        IndexWriteError e = f.write_refused();
        for (const TagPlan& t : plans)
            if (t.write_failed && t.os_error) {
                e.os_code = t.os_error;
                break;
            }
        return e;
    }

    // Everything decided before the file changes: the pages of each new
    // tag, the directory and the pages released.
    void plan(std::vector<TagPlan>& plans) {
        f.load_directory();
        for (auto& t : f.tags_) {
            if (!replaced(t->name_)) {
                kept.push_back(t->hdr_);
                continue;
            }
            std::vector<uint32_t> pages = f.tag_pages(*t);
            released.insert(released.end(), pages.begin(), pages.end());
        }
        list_sound = f.free_list(free_before);
        if (!list_sound) free_before.clear();   // a damaged list is not used
        place(plans);
        for (auto& t : f.tags_)
            if (!replaced(t->name_)) dir.emplace_back(t->name_, headers[dir.size()]);
        for (std::size_t i = 0; i < plans.size(); ++i) {
            // A name given twice: the later build wins, and the earlier one's pages are free again.
            if (std::find(names.begin() + std::ptrdiff_t(i) + 1, names.end(), names[i]) != names.end()) {
                released.push_back(plans[i].hdr);
                released.push_back(plans[i].hdr + kPage);
                released.insert(released.end(), plans[i].at.begin(), plans[i].at.end());
                continue;
            }
            dir.emplace_back(names[i], plans[i].hdr);
        }
    }

    // The headers of all tags, kept and new, in tag order, each in the lowest
    // free pair above the one before; the new tags' pages from the free list.
    void place(std::vector<TagPlan>& plans) {
        old_end = f.size_;
        PagePlaces places{{free_before.begin(), free_before.end()}, (f.size_ + kPage - 1) / kPage * kPage, f.path_};
        headers = f.header_places(places.free, kept, plans.size());
        for (std::size_t i = 0; i < plans.size(); ++i) plans[i].hdr = headers[kept.size() + i];
        for (TagPlan& t : plans) {
            if (t.hdr == 0) t.hdr = places.at_end(2);
            t.at.resize(t.pages);
            for (uint32_t& off : t.at) off = places.page();
        }
        new_end = places.end;
        left_free.assign(places.free.begin(), places.free.end());
    }

    // The file's new length first: on a full disk the build ends there, and
    // the file stays as it was. Then the pages and the directory; a failure
    // on the way gives the file back its length and free list.
    void write(std::vector<TagPlan>& plans, unsigned threads) {
        if (new_end > old_end) {
            const uint8_t zero[4] = {};
            if (!f.file_.write_at(new_end - 4, zero, 4)) {
                f.file_.truncate(old_end);
                throw write_failed(plans);
            }
        }
        try {
            take_free_pages();
            for_each_parallel(plans.size(), threads, [&](std::size_t i, unsigned) {
                const auto t0 = std::chrono::steady_clock::now();
                write_tag(plans[i], f.file_);
                plans[i].write_ms = ms_since(t0);
            });
            if (std::any_of(plans.begin(), plans.end(), [](const TagPlan& t) { return t.write_failed; }) ||
                !f.move_headers(kept, headers, released))
                throw write_failed(plans);
            if (new_end > f.size_) f.size_ = new_end;
            f.write_directory(dir);
        } catch (...) {
            undo();
            throw;
        }
    }

    // The free pages taken leave the list before they are written: the list
    // then holds those left, and its head moves past them (which also marks
    // the change for other handles).
    void take_free_pages() {
        if (!took_free()) return;
        const bool left_are_tail = std::equal(left_free.begin(), left_free.end(),
                                              free_before.end() - std::ptrdiff_t(left_free.size()));
        if (left_are_tail) f.set_free_head(left_free.empty() ? 0 : left_free.front());
        else f.write_free_list(left_free, 0);
    }

    // Nothing names the pages written: the free list gets back the pages taken, the file its length.
    void undo() {
        if (took_free()) f.write_free_list(free_before, 0);
        if (new_end > old_end) f.file_.truncate(old_end);
        f.size_ = old_end;
    }

    // The new tags are in the directory: the pages they replace join the free list.
    void release() {
        // A page of a replaced tag that a damaged file also lists as free stays where the list has it.
        std::sort(released.begin(), released.end());
        released.erase(std::unique(released.begin(), released.end()), released.end());
        std::vector<uint32_t> listed = free_before;
        std::sort(listed.begin(), listed.end());
        std::erase_if(released, [&](uint32_t off) { return std::binary_search(listed.begin(), listed.end(), off); });
        if (!released.empty()) f.write_free_list(released, list_sound ? (left_free.empty() ? 0 : left_free.front()) : 0);
        f.drop_cache();
        f.load_directory();
    }

    std::vector<CdxTag*> built(const std::vector<CdxTagKeys>& tags) const {
        std::vector<CdxTag*> out;
        for (std::size_t i = 0; i < names.size(); ++i) {
            CdxTag* found = nullptr;
            for (auto& t : f.tags_)
                if (t->name_ == names[i]) found = t.get();
            if (found) found->set_key_type(tags[i].spec.key_type);
            out.push_back(found);
        }
        return out;
    }
};

std::vector<CdxTag*> CdxFile::add_tags(std::vector<CdxTagKeys>& tags, unsigned threads, IndexBuildTimes* times) {
    std::vector<TagPlan> plans = plans_for(tags);
    const unsigned use = build_threads(tags, threads);
    sort_all(plans, use);

    std::vector<CdxTag*> out;
    {
        IndexOp op(*this, true);
        TagWrite w(*this, tags);
        w.plan(plans);
        w.write(plans, use);
        const auto dir_start = std::chrono::steady_clock::now();
        w.release();
        out = w.built(tags);
        for (CdxTagKeys& k : tags) k.release();
        if (times) add_times(*times, plans, dir_start);
    }
    // The head's change counter, written as the operation ended, failed: the tags are not usable.
    if (write_failed()) throw write_refused();
    return out;
}

} // namespace kv::xbase
