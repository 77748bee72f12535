/*
 * Keeps an index as one sorted vector of key and record number pairs in memory, and stores it as a
 * tree of 1024-byte pages behind a head page. Each public call first opens an operation (read_op
 * or IndexOp) and then calls load(), which walks the tree into entries_ unless loaded_ says it is
 * there already. Lookups go through run() and vpos(), which binary-search an ascending view of
 * entries_ whichever way the file is sorted. insert() and remove() change the vector and have
 * write_all() build the whole file anew, so no page is ever edited in place.
 */
#include "platform/xbase/ntxfile.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"

namespace kv::xbase {

namespace {

// Page size, and also the size of the head: tree pages begin at offset 1024 and stand at multiples
// of it.
constexpr uint32_t kPage = 1024;
// Room for an expression in the head, its closing zero included: the key expression fills 22 to
// 277 and ends right where the unique flag begins.
constexpr int kExprLen = 256;
constexpr int kKeyExprAt = 22;
constexpr int kUniqueAt = 278;
constexpr int kDescendAt = 280;
constexpr int kForExprAt = 282;
constexpr int kMarkAt = 768;   // our table mark, in bytes no xBase engine uses
// With the 4-byte tag before it the mark ends at 768 + 4 + 250 = 1022, still inside the head page.
constexpr int kMarkMax = 250;
constexpr int kMaxKey = 250;

// Numbers in the file are little-endian; going byte by byte keeps this independent of the host's
// byte order and of alignment.
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

// Stops at max when no zero byte comes, so a field filled to its end is not read past.
std::string cstr(const uint8_t* p, std::size_t max) {
    std::size_t n = 0;
    while (n < max && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Kept even, so that a split leaves two equal halves (the other engine's rule).
int max_items(int key_len) { return (int((kPage - 2) / uint32_t(key_len + 8 + 2)) - 1) & ~1; }

// Prefix compare of a stored key with a search key (which may be shorter).
int key_cmp(std::string_view stored, std::string_view search) {
    // Returns 0 when the search key is a prefix of the stored one: "AB " matches "A". A stored key
    // that runs out first counts as smaller.
    std::size_t n = std::min(stored.size(), search.size());
    int c = n ? std::memcmp(stored.data(), search.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return stored.size() < search.size() ? -1 : 0;
}

constexpr uint32_t kBeforeAll = 0;
constexpr uint32_t kAfterAll = 0xFFFFFFFFu;

} // namespace

// Turns a value into the bytes the file sorts by. Dates and logic values ignore len; character
// values are cut or filled with blanks to len, and a value that is no string gives all blanks.
std::string ntx_key(const Usual& v, char type, int len, int dec) {
    switch (type) {
    case 'N': {
        // Leading zeros; a negative value with every character complemented
        // (92 - c), so that byte order is numeric order.
        double n = v.num();
        // The sign is left out here and goes into the complement below: with len 3, 5 gives "005"
        // and -5 gives ",,'". Complemented digits lie between '#' and ',', all below '0', so
        // negative keys stand before positive ones; the decimal point (46) maps to itself.
        std::string s = STR(n < 0 ? -n : n, len, dec);
        for (char& c : s)
            if (c == ' ') c = '0';
        if (n < 0)
            for (char& c : s) c = char(92 - c);
        return s;
    }
    case 'D': return DTOS(v.date());
    case 'L': return v.logic() ? "T" : "F";
    default: {
        std::string s = v.is_string() ? v.str() : std::string();
        s.resize(std::size_t(len), ' ');
        return s;
    }
    }
}

// Gives nullptr with the system's code when the file can't be opened, but throws IndexDamage when
// its content doesn't hold together, since the tree is loaded at once.
std::unique_ptr<NtxFile> NtxFile::open(const std::filesystem::path& p, bool shared, bool read_only, long* os_code) {
    std::unique_ptr<NtxFile> f(new NtxFile());
    if (!f->open_file(p, shared, read_only)) {
        if (os_code) *os_code = f->file_.last_error();
        return nullptr;
    }
    f->name_ = UPPER(p.stem().string());
    IndexOp op(*f, false);
    f->load();
    return f;
}

// Builds a new index from entries in any order. A bad key length or an overlong expression throws
// before the file is created, a failed creation gives nullptr, and a failure while writing
// discards the file and throws.
std::unique_ptr<NtxFile> NtxFile::create(const std::filesystem::path& p, const NtxSpec& spec,
                                         std::vector<IndexEntry> entries, const std::string& mark, bool shared,
                                         long* os_code, bool staged) {
    if (spec.key_len < 1 || spec.key_len > kMaxKey) throw IndexError("Unzulässige Schlüssellänge"_cp);
    if (spec.key_expr.size() >= std::size_t(kExprLen) || spec.for_expr.size() >= std::size_t(kExprLen))
        throw IndexError("Schlüsselausdruck zu lang"_cp);
    std::unique_ptr<NtxFile> f(new NtxFile());
    if (!f->create_file(p, staged)) {
        if (os_code) *os_code = f->file_.last_error();
        return nullptr;
    }
    f->shared_ = shared;
    f->name_ = UPPER(p.stem().string());
    f->key_expr_ = spec.key_expr;
    f->for_expr_ = spec.for_expr;
    f->key_len_ = spec.key_len;
    f->key_dec_ = spec.key_dec;
    f->key_type_ = spec.key_type;
    f->unique_ = spec.unique;
    f->descending_ = spec.descending;
    f->mark_ = mark.substr(0, kMarkMax);
    // File order: keys ascending (descending for a descending order), equal
    // keys in record order as a build inserts them.
    const bool desc = spec.descending;
    std::sort(entries.begin(), entries.end(), [desc](const IndexEntry& a, const IndexEntry& b) {
        int c = a.key.compare(b.key);
        if (desc) c = -c;
        return c != 0 ? c < 0 : a.recno < b.recno;
    });
    // Needs the sort above: equal keys are neighbours with the lowest record number first, and
    // that is the one std::unique keeps.
    if (spec.unique) {
        auto e = std::unique(entries.begin(), entries.end(),
                             [](const IndexEntry& a, const IndexEntry& b) { return a.key == b.key; });
        entries.erase(e, entries.end());
    }
    f->entries_ = std::move(entries);
    // The vector is the truth now; without this flag load() would try to read a head that isn't
    // written yet.
    f->loaded_ = true;
    try {
        // The operation must end inside the try block, because its end writes the change counter
        // and write_failed() below asks for the result.
        IndexOp op(*f, true);
        f->write_all();
    } catch (...) {
        f->discard();
        throw;
    }
    // The head's change counter, written as the operation ends, failed: the file is not made.
    if (f->write_failed()) {
        const IndexWriteError e = f->write_refused();
        f->discard();
        throw e;
    }
    f->map_head();
    return f;
}

std::string NtxFile::table_mark() {
    return read_op([&]() -> std::string {
        load();
        return mark_;
    });
}

// Checks the head, then the tree, and sets entries_ and loaded_ only after the whole walk
// succeeded, so a damaged tree never passes for a loaded one.
void NtxFile::load() {
    if (loaded_) return;
    const std::string name = path_.filename().string();
    auto bad = [&](const char* what) -> IndexDamage {
        return IndexDamage("Indexdatei " + name + " ist beschädigt ("_cp + what + ")");
    };
    size_ = file_.size();
    uint8_t h[kPage];
    read_exact(0, h, kPage);
    uint16_t sig = get16(h);
    if ((sig & ~1) != 6) throw bad("Kennung");   // bit 0: the order has a condition
    uint32_t root = get32(h + 4);
    int item = get16(h + 12);
    key_len_ = get16(h + 14);
    key_dec_ = get16(h + 16);
    int maxi = get16(h + 18);
    // The last test makes sure that maxi + 1 offsets and as many items fit behind the 2-byte
    // count. With key length 10 an item has 18 bytes, and maxi 50 needs 2 + 102 + 918 = 1022 of
    // 1024.
    if (key_len_ < 1 || key_len_ > kMaxKey || item != key_len_ + 8 || maxi < 2 ||
        2 + 2 * (maxi + 1) + (maxi + 1) * item > int(kPage))
        throw bad("Kopf");
    key_expr_ = cstr(h + kKeyExprAt, kExprLen);
    unique_ = h[kUniqueAt] != 0;
    descending_ = h[kDescendAt] != 0;
    for_expr_ = cstr(h + kForExprAt, kExprLen);
    // Without the tag the bytes aren't ours, and the mark stays empty.
    mark_ = std::memcmp(h + kMarkAt, kTableMark, 4) == 0 ? cstr(h + kMarkAt + 4, kMarkMax) : std::string();

    std::vector<IndexEntry> out;
    uint64_t pages = size_ / kPage;
    uint64_t visited = 0;
    // In-order walk: child i, item i, ..., the last child.
    auto visit = [&](auto&& self, uint32_t off, int depth) -> void {
        // Each page may be visited once at most, so more visits than the file has pages means a
        // loop or a shared child; the depth limit bounds the recursion.
        if (depth > 32 || ++visited > pages) throw bad("Baum");
        // Offset 0 is the head and never a tree page; a pointer must hit a page start and the page
        // must lie wholly in the file.
        if (off < kPage || off % kPage || uint64_t(off) + kPage > size_) throw bad("Seitenzeiger");
        uint8_t p[kPage];
        read_exact(off, p, kPage);
        int n = get16(p);
        if (n > maxi) throw bad("Schluesselzahl");
        // A page with n keys has n + 1 items, the last one carrying only a child. Items are found
        // through the offset table, as their order in the page need not be that of the keys.
        for (int i = 0; i <= n; ++i) {
            int at = get16(p + 2 + 2 * i);
            if (at < 2 || at + item > int(kPage)) throw bad("Eintrag");
            uint32_t child = get32(p + at);
            if (child) self(self, child, depth + 1);
            if (i < n) out.push_back({std::string(reinterpret_cast<const char*>(p + at + 8), std::size_t(key_len_)),
                                      get32(p + at + 4)});
        }
    };
    if (root) visit(visit, root, 0);
    entries_ = std::move(out);
    loaded_ = true;
}

// Writes entries_, which must be in file order already, as a fresh tree with its head. Everything
// is put together in buf first and goes out in one write.
void NtxFile::write_all() {
    const int kl = key_len_;
    const int item = kl + 8;
    const int m = max_items(kl);
    if (m < 2) throw IndexError("Unzulässige Schlüssellänge"_cp);
    // The most keys a tree of height h holds, (m + 1)^h - 1: for m = 50 that is 50, then 2600. The
    // bound in the loop stops the product long before it could overflow.
    auto cap = [&](int h) {
        uint64_t c = 1;
        for (int i = 0; i < h && c < (1ull << 40); ++i) c *= uint64_t(m + 1);
        return c - 1;
    };
    const std::size_t n = entries_.size();
    // An empty index still gets height 1, that is one leaf with no keys as its root.
    int height = 1;
    while (cap(height) < n) ++height;

    std::vector<uint8_t> buf(kPage, 0);
    auto new_page = [&]() {
        // Pages are handed on as offsets, not pointers: the resize may move the buffer. The first
        // one lands at 1024, behind the head.
        uint32_t off = uint32_t(buf.size());
        buf.resize(buf.size() + kPage, 0);
        uint8_t* p = buf.data() + off;
        for (int j = 0; j <= m; ++j) put16(p + 2 + 2 * j, uint16_t(2 + 2 * (m + 1) + j * item));
        return off;
    };
    auto put_item = [&](uint32_t page, int j, uint32_t child, const IndexEntry* e) {
        uint8_t* p = buf.data() + page;
        uint8_t* it = p + 2 + 2 * (m + 1) + j * item;
        put32(it, child);
        if (e) {
            put32(it + 4, e->recno);
            std::memcpy(it + 8, e->key.data(), std::min<std::size_t>(e->key.size(), std::size_t(kl)));
        }
    };
    // Balanced bulk load: every leaf at the same depth.
    auto build = [&](auto&& self, std::size_t lo, std::size_t cnt, int h) -> uint32_t {
        uint32_t page = new_page();
        if (h == 1) {
            for (std::size_t j = 0; j < cnt; ++j) put_item(page, int(j), 0, &entries_[lo + j]);
            put16(buf.data() + page, uint16_t(cnt));
            return page;
        }
        uint64_t sub = cap(h - 1);
        // Smallest number of children that can take cnt keys with one key between neighbours. For
        // m = 50, cnt = 100, height 2: sub is 50, k = 151 / 51 = 2, leaving 99 keys for the
        // children, 50 and 49, with entry 50 between them in this page.
        std::size_t k = std::size_t((cnt + 1 + sub) / (sub + 1));
        k = std::max<std::size_t>(k, 2);
        std::size_t total = cnt - (k - 1), base = total / k, extra = total % k, cur = lo;
        for (std::size_t i = 0; i < k; ++i) {
            std::size_t sz = base + (i < extra ? 1 : 0);
            uint32_t child = self(self, cur, sz, h - 1);
            cur += sz;
            if (i + 1 < k) {
                // The entry right after a child's range separates it from the next child, which is
                // why cur moves on by one.
                put_item(page, int(i), child, &entries_[cur]);
                ++cur;
            } else {
                put_item(page, int(i), child, nullptr);
            }
        }
        put16(buf.data() + page, uint16_t(k - 1));
        return page;
    };
    uint32_t root = build(build, 0, n, height);

    // Taken only now, as building the tree could still move the buffer.
    uint8_t* h = buf.data();
    put16(h, for_expr_.empty() ? 6 : 7);
    put16(h + 2, uint16_t(counter_ | 1));   // odd until the change is complete
    put32(h + 4, root);
    put32(h + 8, 0);
    put16(h + 12, uint16_t(item));
    put16(h + 14, uint16_t(kl));
    put16(h + 16, uint16_t(key_dec_));
    put16(h + 18, uint16_t(m));
    put16(h + 20, uint16_t(m / 2));
    std::memcpy(h + kKeyExprAt, key_expr_.data(), std::min<std::size_t>(key_expr_.size(), kExprLen - 1));
    h[kUniqueAt] = unique_ ? 1 : 0;
    h[kDescendAt] = descending_ ? 1 : 0;
    std::memcpy(h + kForExprAt, for_expr_.data(), std::min<std::size_t>(for_expr_.size(), kExprLen - 1));
    std::memcpy(h + kMarkAt, kTableMark, 4);
    // No limit is applied here: create() and load() already keep the mark within kMarkMax.
    std::memcpy(h + kMarkAt + 4, mark_.data(), mark_.size());
    keep_change_mark(h);
    write_exact(0, buf.data(), buf.size());
    // After removals the tree may need fewer pages than before, so the old tail is cut off.
    if (!cut_file(buf.size())) throw write_refused();
    size_ = buf.size();
}

// Navigation works on an ascending view of the file: for a descending file
// (stored in descending key order) view position v is file position n-1-v.
// Equal keys stand in the order they were inserted, not by record number, so
// a record is found by key first, then within the run of equal keys.
const IndexEntry& NtxFile::at(std::size_t v) const {
    return entries_[descending_ ? entries_.size() - 1 - v : v];
}

// Gives the half-open range [a, b) of view positions whose keys match, a == b when there is none.
// A shorter key matches by prefix: among "AB", "AC", "B" the key "A" gives [0, 2), and an empty
// key gives the whole view.
std::pair<std::size_t, std::size_t> NtxFile::run(std::string_view key) const {
    std::size_t lo = 0, hi = entries_.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (key_cmp(at(mid).key, key) < 0) lo = mid + 1;
        else hi = mid;
    }
    std::size_t a = lo;
    hi = entries_.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (key_cmp(at(mid).key, key) <= 0) lo = mid + 1;
        else hi = mid;
    }
    return {a, lo};
}

// Turns key and record number into a view position. The run is scanned one by one, since equal
// keys aren't sorted by record number, so long runs cost time.
std::size_t NtxFile::vpos(std::string_view key, uint32_t recno, bool* found) const {
    auto [a, b] = run(key);
    if (found) *found = false;
    if (recno == kBeforeAll) return a;
    if (recno == kAfterAll) return b;
    for (std::size_t v = a; v < b; ++v)
        if (at(v).recno == recno) {
            if (found) *found = true;
            return v;
        }
    // A record not in the run stands where it would be inserted: after the
    // run in file order.
    return descending_ ? a : b;
}

bool NtxFile::first(IndexEntry& out) {
    return read_op([&]() -> bool {
        load();
        if (entries_.empty()) return false;
        out = at(0);
        return true;
    });
}

bool NtxFile::last(IndexEntry& out) {
    return read_op([&]() -> bool {
        load();
        if (entries_.empty()) return false;
        out = at(entries_.size() - 1);
        return true;
    });
}

bool NtxFile::next(const IndexEntry& cur, IndexEntry& out) {
    return read_op([&]() -> bool {
        load();
        bool found = false;
        std::size_t v = vpos(cur.key, cur.recno, &found);
        // When the current entry is gone, v already names its follower or its place, so no step is
        // made and nothing is skipped.
        if (found) ++v;
        if (v >= entries_.size()) return false;
        out = at(v);
        return true;
    });
}

bool NtxFile::prev(const IndexEntry& cur, IndexEntry& out) {
    return read_op([&]() -> bool {
        load();
        std::size_t v = vpos(cur.key, cur.recno, nullptr);
        // Guards the unsigned v - 1 below as well as the start of the view.
        if (v == 0) return false;
        out = at(v - 1);
        return true;
    });
}

// Gives the entry at the position found, even if its key differs: a missing key yields the next
// greater one, and the caller has to compare. False only behind the last entry.
bool NtxFile::seek(std::string_view key, uint32_t recno, IndexEntry& out) {
    return read_op([&]() -> bool {
        load();
        std::size_t v = vpos(key, recno, nullptr);
        if (v >= entries_.size()) return false;
        out = at(v);
        return true;
    });
}

// Cuts or fills the key to the index's length, then ignores a pair already there and, in a unique
// index, any key already there.
void NtxFile::insert(std::string_view key, uint32_t recno) {
    IndexOp op(*this, true);
    load();
    std::string k(key.substr(0, std::size_t(key_len_)));
    k.resize(std::size_t(key_len_), ' ');
    auto [a, b] = run(k);
    if (unique_ && a < b) return;
    for (std::size_t v = a; v < b; ++v)
        if (at(v).recno == recno) return;
    // After the run of equal keys in file order.
    std::size_t f = descending_ ? entries_.size() - a : b;
    // For a descending file the end of the run in file order is the start of the run in the view:
    // with 5 entries and the run at [1, 3), the file positions are 2 and 3, and 5 - 1 = 4 lies
    // just behind them.
    entries_.insert(entries_.begin() + long(f), IndexEntry{k, recno});
    write_all();
}

bool NtxFile::remove(std::string_view key, uint32_t recno) {
    IndexOp op(*this, true);
    load();
    bool found = false;
    std::size_t v = vpos(key, recno, &found);
    // vpos() also matches by prefix; this comparison demands the full stored key, so a shortened
    // one removes nothing.
    if (!found || at(v).key != key) return false;
    std::size_t f = descending_ ? entries_.size() - 1 - v : v;
    entries_.erase(entries_.begin() + long(f));
    write_all();
    return true;
}

uint64_t NtxFile::count() {
    IndexOp op(*this, false);
    load();
    return entries_.size();
}

// The number of entries before the pair in the ascending view, counted from 0; for a missing pair
// it is the place where it would stand.
uint64_t NtxFile::rank(std::string_view key, uint32_t recno) {
    IndexOp op(*this, false);
    load();
    return vpos(key, recno, nullptr);
}

} // namespace kv::xbase
