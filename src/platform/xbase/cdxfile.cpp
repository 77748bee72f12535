#include "platform/xbase/cdxfile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <cstring>
#include <numeric>
#include <unordered_set>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/text.h"
#include "platform/runtime/usual.h"

namespace kv::xbase {

namespace {

constexpr uint32_t kPage = 512;
constexpr uint32_t kHeader = 1024;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int kLeafData = 24;
constexpr int kMaxDepth = 48;
constexpr int kDirKeyLen = 10;
constexpr int kMarkOffset = 64;   // our table mark in the directory header's reserved bytes
constexpr int kMarkMax = 400;
constexpr int kChangeMarkOffset = 480;   // after the table mark, before the directory's expression pool

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t get32be(const uint8_t* p) { return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24; }
void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void put32be(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[3 - i] = uint8_t(v >> (8 * i)); }

int bits_for(uint32_t v) {
    int b = 1;
    while (b < 32 && (v >> b) != 0) ++b;
    return b;
}

[[noreturn]] void damaged(const std::filesystem::path& p, const char* what) {
    throw IndexError("Indexdatei " + p.filename().string() + " ist beschädigt ("_cp + what + ")");
}

} // namespace

struct CdxPage {
    uint32_t off = 0;
    uint16_t attr = 0;  // 1 root, 2 leaf
    uint32_t left = kNone;
    uint32_t right = kNone;
    int n = 0;
    std::string keys;   // n * key length
    std::vector<uint32_t> rec;
    std::vector<uint32_t> child;  // interior pages only
    // The tag (header offset, 0 for the directory) and key length the page was read for.
    uint32_t owner = 0;
    int kl = 0;
    char fill = ' ';   // of a leaf: the byte its compressed keys were padded with
    bool leaf() const { return attr & 2; }
    std::string_view key(int i, int kl) const { return std::string_view(keys).substr(std::size_t(i) * kl, kl); }
};

// ---------------------------------------------------------------- key encoding

char key_type_of(const Usual& v) {
    if (v.is_number()) return 'N';
    if (v.is_date()) return 'D';
    if (v.is_logic()) return 'L';
    return 'C';
}

int cdx_key_len(const Usual& v) {
    switch (key_type_of(v)) {
    case 'N':
    case 'D': return 8;
    case 'L': return 1;
    default: return static_cast<int>(v.str().size());
    }
}

std::string cdx_key(const Usual& v, char type, int len) {
    std::string s;
    append_cdx_key(s, v, type, len);
    return s;
}

namespace {
template <class Bytes>
void append_key(Bytes& out, const Usual& v, char type, int len) {
    if (type == 'C') {
        const std::size_t n = std::size_t(std::max(0, len));
        std::string_view s = v.is_string() ? std::string_view(v.str()) : std::string_view();
        s = s.substr(0, n);
        out.append(s);
        out.append(n - s.size(), ' ');
        return;
    }
    if (type == 'L') {
        out += v.logic() ? 'T' : 'F';
        return;
    }
    double d = type == 'D' ? static_cast<double>(v.date().julian()) : v.num();
    if (d == 0) d = 0; // no negative zero
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    // Ordered double: positive numbers get the sign bit, negative ones are inverted.
    bits = (bits >> 63) ? ~bits : bits | (1ull << 63);
    char b[8];
    for (int i = 0; i < 8; ++i) b[i] = char(bits >> (56 - 8 * i));
    out.append(b, 8);
}
} // namespace

void append_cdx_key(std::string& out, const Usual& v, char type, int len) { append_key(out, v, type, len); }
void append_cdx_key(BuildBytes& out, const Usual& v, char type, int len) { append_key(out, v, type, len); }

// ---------------------------------------------------------------- pages

namespace {

struct LeafLayout {
    int rec_bits, dup_bits, bytes;
};

LeafLayout leaf_layout(uint32_t max_rec, int kl) {
    int d = bits_for(uint32_t(kl));
    int need = bits_for(max_rec) + 2 * d;
    int bytes = std::max(3, (need + 7) / 8);
    return {bytes * 8 - 2 * d, d, bytes};
}

int trailing(std::string_view k, char fill) {
    int t = 0;
    for (std::size_t i = k.size(); i > 0 && k[i - 1] == fill; --i) ++t;
    return t;
}

int common_prefix(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size()), i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return int(i);
}

// Bytes a leaf needs for its key data (without the info bytes).
int leaf_key_bytes(const CdxPage& p, int kl, char fill) {
    int total = 0;
    for (int i = 0; i < p.n; ++i) {
        std::string_view k = p.key(i, kl);
        int dup = i ? common_prefix(k, p.key(i - 1, kl)) : 0;
        int tr = std::min(trailing(k, fill), kl - dup);
        total += kl - dup - tr;
    }
    return total;
}

uint32_t max_rec(const CdxPage& p) {
    uint32_t m = 1;
    for (uint32_t r : p.rec) m = std::max(m, r);
    return m;
}

bool fits(const CdxPage& p, int kl, char fill) {
    if (p.leaf()) {
        LeafLayout L = leaf_layout(max_rec(p), kl);
        return kLeafData + p.n * L.bytes + leaf_key_bytes(p, kl, fill) <= int(kPage);
    }
    return 12 + p.n * (kl + 8) <= int(kPage);
}

// One entry of a compact leaf: its key bytes stored from the page's end
// down, its record number and counts in the info bytes from the start.
void put_leaf_entry(uint8_t* b, int& pos, int& info, const char* k, int kl, int dup, int tr, uint32_t rec,
                    const LeafLayout& L, uint32_t rmask) {
    const int st = kl - dup - tr;
    pos -= st;
    std::memcpy(b + pos, k + dup, std::size_t(st));
    uint64_t v = uint64_t(rec & rmask) | uint64_t(dup) << L.rec_bits | uint64_t(tr) << (L.rec_bits + L.dup_bits);
    if (std::endian::native == std::endian::little && info + 8 <= pos) {
        // One store; the bytes past the entry are free space and stay zero.
        std::memcpy(b + info, &v, 8);
    } else {
        for (int j = 0; j < L.bytes; ++j) b[info + j] = uint8_t(v >> (8 * j));
    }
    info += L.bytes;
}

// The leaf's free space and bit layout.
void put_leaf_layout(uint8_t* b, int pos, int info, const LeafLayout& L, uint32_t rmask) {
    const uint32_t dmask = (1u << L.dup_bits) - 1;
    put16(b + 12, uint16_t(pos - info));
    put32(b + 14, rmask);
    b[18] = uint8_t(dmask);
    b[19] = uint8_t(dmask);
    b[20] = uint8_t(L.rec_bits);
    b[21] = uint8_t(L.dup_bits);
    b[22] = uint8_t(L.dup_bits);
    b[23] = uint8_t(L.bytes);
}

// False (and nothing written) for a page its entries do not fit.
bool encode(const CdxPage& p, int kl, char fill, uint8_t* b) {
    if (!fits(p, kl, fill)) return false;
    std::memset(b, 0, kPage);
    put16(b, p.attr);
    put16(b + 2, uint16_t(p.n));
    put32(b + 4, p.left);
    put32(b + 8, p.right);
    if (!p.leaf()) {
        uint8_t* q = b + 12;
        for (int i = 0; i < p.n; ++i) {
            std::memcpy(q, p.keys.data() + std::size_t(i) * kl, std::size_t(kl));
            put32be(q + kl, p.rec[std::size_t(i)]);
            put32be(q + kl + 4, p.child[std::size_t(i)]);
            q += kl + 8;
        }
        return true;
    }
    LeafLayout L = leaf_layout(max_rec(p), kl);
    uint32_t rmask = L.rec_bits >= 32 ? 0xFFFFFFFFu : (1u << L.rec_bits) - 1;
    int pos = int(kPage);
    int info = kLeafData;
    for (int i = 0; i < p.n; ++i) {
        std::string_view k = p.key(i, kl);
        int dup = i ? common_prefix(k, p.key(i - 1, kl)) : 0;
        int tr = std::min(trailing(k, fill), kl - dup);
        put_leaf_entry(b, pos, info, k.data(), kl, dup, tr, p.rec[std::size_t(i)], L, rmask);
    }
    put_leaf_layout(b, pos, info, L, rmask);
    return true;
}

} // namespace

// ---------------------------------------------------------------- file

CdxFile::~CdxFile() = default;

std::unique_ptr<CdxFile> CdxFile::open(const std::filesystem::path& p, bool shared, bool read_only, long* os_code) {
    std::unique_ptr<CdxFile> f(new CdxFile());
    if (!f->open_file(p, shared, read_only)) {
        if (os_code) *os_code = f->file_.last_error();
        return nullptr;
    }
    IndexOp op(*f, false);
    f->load_directory();
    return f;
}

std::unique_ptr<CdxFile> CdxFile::create(const std::filesystem::path& p, const std::string& mark, bool shared,
                                         long* os_code) {
    std::unique_ptr<CdxFile> f(new CdxFile());
    if (!f->create_file(p)) {
        if (os_code) *os_code = f->file_.last_error();
        return nullptr;
    }
    f->shared_ = shared;
    std::vector<uint8_t> b(kHeader + kPage, 0);
    put32(b.data(), kHeader);
    put16(b.data() + 12, kDirKeyLen);
    b[14] = 0xE0;
    b[15] = 1;
    put16(b.data() + 16, uint16_t(kHeader));
    put16(b.data() + 18, uint16_t(kPage));
    std::string m = std::string(kTableMark) + mark.substr(0, kMarkMax);
    std::memcpy(b.data() + kMarkOffset, m.data(), m.size());
    // Empty key and FOR expressions of the directory.
    put16(b.data() + 504, 1);
    put16(b.data() + 506, 1);
    put16(b.data() + 508, 0);
    put16(b.data() + 510, 1);
    CdxPage root;
    root.off = kHeader;
    root.attr = 3;
    encode(root, kDirKeyLen, ' ', b.data() + kHeader);
    f->size_ = 0;
    f->begin(true);
    try {
        f->write_exact(0, b.data(), b.size());
    } catch (...) {
        f->end(true);
        throw;
    }
    f->end(true);
    f->map_head();
    IndexOp op(*f, false);
    f->load_directory();
    return f;
}

uint64_t CdxFile::change_mark_offset() const { return kChangeMarkOffset; }

void CdxFile::drop_cache() {
    cache_.clear();
    dir_loaded_ = false;
    ++gen_;
    ++reloads_;
    for (auto& t : tags_) t->loaded_ = false;
}

std::shared_ptr<CdxPage> CdxFile::load_page(uint32_t off, int kl, char fill, uint32_t owner) {
    auto it = cache_.find(off);
    if (it != cache_.end()) {
        // A page belongs to one tag: reached from another, a pointer is damaged.
        if (it->second->owner != owner || it->second->kl != kl) damaged(path_, "Seitenzeiger");
        if (!it->second->leaf() || it->second->fill == fill) return it->second;
    }
    if (off < kPage || off % kPage != 0 || !within(uint64_t(off) + kPage)) damaged(path_, "Seitenzeiger");
    uint8_t b[kPage];
    read_exact(off, b, kPage);
    return decode_page(off, kl, fill, owner, b);
}

std::shared_ptr<CdxPage> CdxFile::decode_page(uint32_t off, int kl, char fill, uint32_t owner, const uint8_t* b) {
    auto p = std::make_shared<CdxPage>();
    p->off = off;
    p->owner = owner;
    p->kl = kl;
    p->fill = fill;
    p->attr = get16(b);
    p->n = get16(b + 2);
    p->left = get32(b + 4);
    p->right = get32(b + 8);
    if (!p->leaf()) {
        if (12 + p->n * (kl + 8) > int(kPage)) damaged(path_, "Schluesselzahl");
        p->keys.assign(reinterpret_cast<const char*>(b), 0);
        p->keys.reserve(std::size_t(p->n) * kl);
        const uint8_t* q = b + 12;
        for (int i = 0; i < p->n; ++i) {
            p->keys.append(reinterpret_cast<const char*>(q), std::size_t(kl));
            p->rec.push_back(get32be(q + kl));
            p->child.push_back(get32be(q + kl + 4));
            q += kl + 8;
        }
    } else {
        uint32_t rmask = get32(b + 14);
        int dmask = b[18], tmask = b[19], rbits = b[20], dbits = b[21], tbits = b[22], nb = b[23];
        if (nb < 1 || nb > 8 || rbits + dbits + tbits > nb * 8 || kLeafData + p->n * nb > int(kPage))
            damaged(path_, "Blattseite");
        int pos = int(kPage);
        std::string prev(std::size_t(kl), fill);
        p->keys.reserve(std::size_t(p->n) * kl);
        for (int i = 0; i < p->n; ++i) {
            uint64_t v = 0;
            for (int j = 0; j < nb; ++j) v |= uint64_t(b[kLeafData + i * nb + j]) << (8 * j);
            uint32_t r = uint32_t(v) & rmask;
            int dup = int(v >> rbits) & dmask;
            int tr = int(v >> (rbits + dbits)) & tmask;
            int st = kl - dup - tr;
            if (st < 0 || pos - st < kLeafData + p->n * nb) damaged(path_, "Blattschluessel");
            pos -= st;
            std::string k = prev.substr(0, std::size_t(dup));
            k.append(reinterpret_cast<const char*>(b + pos), std::size_t(st));
            k.append(std::size_t(tr), fill);
            p->keys += k;
            p->rec.push_back(r);
            prev = std::move(k);
        }
    }
    cache_[off] = p;
    return p;
}

void CdxFile::page_head(uint32_t off, uint16_t& attr, int& n) {
    if (auto it = cache_.find(off); it != cache_.end()) {
        attr = it->second->attr;
        n = it->second->n;
        return;
    }
    if (off < kPage || off % kPage != 0 || !within(uint64_t(off) + kPage)) damaged(path_, "Seitenzeiger");
    uint8_t b[4];
    read_exact(off, b, 4);
    attr = get16(b);
    n = get16(b + 2);
}

void CdxFile::write_page(CdxPage& p, int kl, char fill) {
    uint8_t b[kPage];
    if (!encode(p, kl, fill, b)) damaged(path_, "Seite zu voll");
    write_exact(p.off, b, kPage);
    ++gen_;
}

uint32_t CdxFile::alloc_page() {
    uint64_t off = (size_ + kPage - 1) / kPage * kPage;
    size_ = off + kPage;
    return uint32_t(off);
}

void CdxFile::load_directory() {
    if (dir_loaded_) return;
    uint8_t h[kPage];
    read_exact(0, h, kPage);
    dir_root_ = get32(h);
    if (get16(h + 12) != kDirKeyLen) damaged(path_, "Tag-Verzeichnis");
    // Walk the directory's leaves.
    std::vector<std::pair<std::string, uint32_t>> found;
    uint32_t off = dir_root_;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) damaged(path_, "Tag-Verzeichnis");
        auto p = load_page(off, kDirKeyLen, ' ', 0);
        if (p->leaf()) break;
        if (p->n == 0) damaged(path_, "Tag-Verzeichnis");
        off = p->child[0];
    }
    for (int guard = 0; off != kNone; ++guard) {
        if (guard > 100000) damaged(path_, "Tag-Verzeichnis");
        auto p = load_page(off, kDirKeyLen, ' ', 0);
        for (int i = 0; i < p->n; ++i) {
            std::string name = RTRIM(p->key(i, kDirKeyLen));
            while (!name.empty() && name.back() == '\0') name.pop_back();
            found.emplace_back(name, p->rec[std::size_t(i)]);
        }
        off = p->right;
    }
    // Creation order is the order of the tag headers in the file.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::unique_ptr<CdxTag>> next;
    for (auto& [name, hdr] : found) {
        if (hdr < kPage || !within(uint64_t(hdr) + kHeader)) damaged(path_, "Tag-Kopf");
        std::unique_ptr<CdxTag> t;
        for (auto& old : tags_)
            if (old && old->name_ == name) t = std::move(old);
        if (!t) t = std::make_unique<CdxTag>(*this, name, hdr);
        t->hdr_ = hdr;
        t->loaded_ = false;
        t->load_header();
        next.push_back(std::move(t));
    }
    // Tags that vanished stay as empty shells so that pointers held elsewhere stay valid.
    for (auto& old : tags_)
        if (old) {
            old->hdr_ = 0;
            retired_.push_back(std::move(old));
        }
    tags_ = std::move(next);
    dir_loaded_ = true;
}

std::vector<CdxTag*> CdxFile::tags() {
    return read_op([&]() -> std::vector<CdxTag*> {
        load_directory();
        std::vector<CdxTag*> r;
        for (auto& t : tags_) r.push_back(t.get());
        return r;
    });
}

CdxTag* CdxFile::tag(std::string_view name) {
    return read_op([&]() -> CdxTag* {
        load_directory();
        // Tag names are stored with at most ten characters; a longer name finds its stored form.
        std::string u = UPPER(name).substr(0, kDirKeyLen);
        for (auto& t : tags_)
            if (t->name_ == u) return t.get();
        return nullptr;
    });
}

std::string CdxFile::table_mark() {
    return read_op([&]() -> std::string {
        uint8_t b[kMarkMax + 8] = {};
        read_exact(kMarkOffset, b, sizeof b);
        if (std::memcmp(b, kTableMark, 4) != 0) return {};
        std::string s(reinterpret_cast<const char*>(b + 4), kMarkMax);
        s.resize(std::strlen(s.c_str()));
        return s;
    });
}

void CdxFile::write_directory(const std::vector<std::pair<std::string, uint32_t>>& entries) {
    CdxPage p;
    p.off = kHeader;
    p.attr = 3;
    auto sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    for (auto& [name, hdr] : sorted) {
        std::string k = name;
        k.resize(kDirKeyLen, ' ');
        p.keys += k;
        p.rec.push_back(hdr);
        ++p.n;
    }
    if (!fits(p, kDirKeyLen, ' ')) throw IndexError("Zu viele Tags in " + path_.filename().string());
    // A directory another engine spread over several pages is replaced by one leaf at its usual place.
    uint8_t h[4];
    put32(h, kHeader);
    write_exact(0, h, 4);
    write_page(p, kDirKeyLen, ' ');
    cache_.erase(kHeader);
    dir_root_ = kHeader;
    dir_loaded_ = false;
}

// ---------------------------------------------------------------- bulk build

void CdxTagKeys::add(std::string_view key, uint32_t recno) {
    const std::size_t kl = std::size_t(std::max(0, spec.key_len));
    const std::size_t n = std::min(kl, key.size());
    keys.append(key.data(), n);
    if (n < kl) keys.append(kl - n, spec.key_type == 'C' ? ' ' : '\0');
    recs.push_back(recno);
}

namespace {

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
        if (x != w) break;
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

void sort_and_plan(TagPlan& t, SortScratch& s) {
    const int kl = t.kl;
    const char* K = t.in->keys.data();
    const auto& R = t.in->recs;
    const uint32_t n = uint32_t(R.size());
    if (s.items.size() < n) {
        s.items.resize(n);
        s.tmp.resize(n);
        s.heads.resize(n);
        s.tail.resize(n);
    }
    uint64_t* heads = s.heads.data();   // the first eight key bytes of each position
    SortItem* items = s.items.data();
    // Blank or zero bytes at the end of each key, counted while the keys are
    // read in their stored order rather than later in sorted order.
    uint8_t* tail = s.tail.data();
    {
        for (uint32_t i = 0; i < n; ++i) {
            const char* key = K + std::size_t(i) * std::size_t(kl);
            items[i] = {head_at(key, kl, 0), R[i], i};
            tail[i] = uint8_t(trailing_fill(key, kl, t.fill));
        }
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
        bool heads_kept = false;
        if (std::is_sorted(items, items + n, full_less)) {
            // Already in key order (a key that follows the record number).
        } else if (!std::is_sorted(R.begin(), R.end())) {
            std::sort(items, items + n, full_less);
        } else {
            // Entries come in record order (as a table pass gives them): the
            // stable radix sort keeps that order among equal heads, and only
            // runs of equal heads of longer keys need sorting further.
            radix_by_head(items, s.tmp.data(), n);
            for (uint32_t i = 0; i < n; ++i) heads[i] = items[i].head;
            heads_kept = true;
            if (rest)
                for (uint32_t i = 0; i < n;) {
                    uint32_t j = i + 1;
                    while (j < n && items[j].head == items[i].head) ++j;
                    if (j - i > 1) sort_run(items + i, s.tmp.data(), j - i, K, kl, 8);
                    i = j;
                }
        }
        t.order.resize(n);
        for (uint32_t i = 0; i < n; ++i) t.order[i] = items[i].idx;
        // Runs sorted further changed their items' heads, not the runs' first eight bytes.
        if (!heads_kept)
            for (uint32_t i = 0; i < n; ++i) heads[i] = items[i].head;
    }
    // A unique tag keeps the first record of each key.
    if (t.in->spec.unique && n > 1) {
        std::size_t w = 1;
        for (std::size_t i = 1; i < t.order.size(); ++i)
            if (std::memcmp(K + std::size_t(t.order[w - 1]) * kl, K + std::size_t(t.order[i]) * kl, std::size_t(kl)) != 0) {
                heads[w] = heads[i];
                t.order[w++] = t.order[i];
            }
        t.order.resize(w);
    }

    // Leaves filled greedily, with the record field sized for the largest record number.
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

    // Interior levels up to a single root.
    const uint32_t per = uint32_t(std::max(2, int((kPage - 12) / uint32_t(kl + 8))));
    t.level_count.push_back(uint32_t(t.leaf_end.size()));
    while (t.level_count.back() > 1) t.level_count.push_back((t.level_count.back() + per - 1) / per);
    t.pages = 0;
    for (uint32_t c : t.level_count) t.pages += c;
}

// Encodes the tag's header and pages, in file order, and writes them in large blocks.
void write_tag(TagPlan& t, OsFile& file) {
    const int kl = t.kl;
    const char* K = t.in->keys.data();
    const auto& R = t.in->recs;
    const CdxTagSpec& spec = t.in->spec;
    const uint32_t per = uint32_t(std::max(2, int((kPage - 12) / uint32_t(kl + 8))));

    constexpr std::size_t kBlock = 128 * 1024;
    std::vector<uint8_t> buf;
    buf.reserve(kBlock);
    uint64_t buf_off = t.hdr;
    auto flush = [&] {
        if (!buf.empty() && !t.write_failed && !file.write_at(buf_off, buf.data(), buf.size())) {
            t.write_failed = true;
            t.os_error = file.last_error();
        }
        buf_off += buf.size();
        buf.clear();
    };
    auto next_page = [&]() -> uint8_t* {
        if (buf.size() + kPage > kBlock) flush();
        buf.resize(buf.size() + kPage);
        uint8_t* b = buf.data() + buf.size() - kPage;
        std::memset(b, 0, kPage);
        return b;
    };

    // Page offsets of each level, leaves first.
    std::vector<uint32_t> level_off;
    uint32_t off = t.hdr + kHeader;
    for (uint32_t c : t.level_count) {
        level_off.push_back(off);
        off += c * kPage;
    }
    const std::size_t top = t.level_count.size() - 1;
    t.root = level_off[top];

    // Header.
    buf.resize(kHeader, 0);
    uint8_t* h = buf.data();
    put32(h, t.root);
    put16(h + 12, uint16_t(kl));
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

    // Leaves; each remembers its last position for the level above.
    std::vector<uint32_t> last;   // last position under each page of the level just written
    const uint32_t leaves = t.level_count[0];
    last.reserve(leaves);
    uint32_t begin = 0;
    for (uint32_t j = 0; j < leaves; ++j) {
        const uint32_t end = t.leaf_end[j];
        uint8_t* b = next_page();
        uint32_t maxr = 1;
        for (uint32_t pos = begin; pos < end; ++pos) maxr = std::max(maxr, R[t.order[pos]]);
        const LeafLayout L = leaf_layout(maxr, kl);
        const uint32_t rmask = L.rec_bits >= 32 ? 0xFFFFFFFFu : (1u << L.rec_bits) - 1;
        put16(b, uint16_t(top == 0 ? 3 : 2));
        put16(b + 2, uint16_t(end - begin));
        put32(b + 4, j ? level_off[0] + (j - 1) * kPage : kNone);
        put32(b + 8, j + 1 < leaves ? level_off[0] + (j + 1) * kPage : kNone);
        int pos_k = int(kPage);
        int info = kLeafData;
        for (uint32_t pos = begin; pos < end; ++pos) {
            const uint32_t e = t.order[pos];
            put_leaf_entry(b, pos_k, info, K + std::size_t(e) * kl, kl, t.dup[pos], t.trail[pos], R[e], L, rmask);
        }
        put_leaf_layout(b, pos_k, info, L, rmask);
        if (end > begin) last.push_back(end - 1);
        begin = end;
    }

    // Interior levels: each entry is the last key of a child with its record and offset.
    for (std::size_t lv = 1; lv <= top; ++lv) {
        const uint32_t cnt = t.level_count[lv];
        const uint32_t below = t.level_count[lv - 1];
        std::vector<uint32_t> up;
        up.reserve(cnt);
        for (uint32_t j = 0; j < cnt; ++j) {
            uint8_t* b = next_page();
            const uint32_t c0 = j * per, c1 = std::min(below, c0 + per);
            put16(b, uint16_t(lv == top ? 1 : 0));
            put16(b + 2, uint16_t(c1 - c0));
            put32(b + 4, j ? level_off[lv] + (j - 1) * kPage : kNone);
            put32(b + 8, j + 1 < cnt ? level_off[lv] + (j + 1) * kPage : kNone);
            uint8_t* q = b + 12;
            for (uint32_t c = c0; c < c1; ++c) {
                const uint32_t e = t.order[last[c]];
                std::memcpy(q, K + std::size_t(e) * kl, std::size_t(kl));
                put32be(q + kl, R[e]);
                put32be(q + kl + 4, level_off[lv - 1] + c * kPage);
                q += kl + 8;
            }
            up.push_back(last[c1 - 1]);
        }
        last.swap(up);
    }
    flush();
}

// Runs f(0, w) .. f(n-1, w) on up to `threads` threads, the calling one
// among them, w the number of the thread (0 .. threads-1); the first
// exception is passed on after all have finished.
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
                std::lock_guard<std::mutex> g(error_mutex);
                if (!error) error = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads && t < n; ++t) pool.emplace_back(work, t);
    work(0);
    for (auto& t : pool) t.join();
    if (error) std::rethrow_exception(error);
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
double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
} // namespace

std::vector<CdxTag*> CdxFile::add_tags(std::vector<CdxTagKeys>& tags, unsigned threads, IndexBuildTimes* times) {
    std::vector<TagPlan> plans(tags.size());
    std::size_t largest = 0;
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
        largest = std::max(largest, tags[i].size());
    }
    // Threads: one per tag up to the cores there are, and no more than the
    // working memory allows: a thread sorting the largest tag needs about 48
    // bytes an entry (two item arrays, heads, trailing counts and the plan) and a
    // write block; all threads together stay within 24 MB besides the keys
    // themselves.
    constexpr std::size_t kThreadMemory = 24u << 20;
    const std::size_t per_thread = largest * 48 + (256u << 10);
    unsigned cap = unsigned(std::max<std::size_t>(1, kThreadMemory / per_thread));
    unsigned want = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
    const unsigned use = std::min({want, cap, unsigned(std::max<std::size_t>(1, tags.size()))});

    std::vector<SortScratch> scratch(use);
    for_each_parallel(plans.size(), use, [&](std::size_t i, unsigned w) {
        const auto t0 = std::chrono::steady_clock::now();
        sort_and_plan(plans[i], scratch[w]);
        plans[i].sort_ms = ms_since(t0);
    });

    IndexOp op(*this, true);
    load_directory();
    uint64_t base = (size_ + kPage - 1) / kPage * kPage;
    for (TagPlan& t : plans) {
        t.hdr = uint32_t(base);
        base += kHeader + uint64_t(t.pages) * kPage;
        if (base > 0xFFFFFFFFull) throw IndexError("Indexdatei " + path_.filename().string() + " wird zu groß"_cp);
    }
    // Marks the change for other handles, and gives the file its new length,
    // before the threads write the pages.
    if (!plans.empty()) {
        uint8_t zero[4] = {};
        write_exact(base - 4, zero, 4);
    }
    scratch.clear();
    for_each_parallel(plans.size(), use, [&](std::size_t i, unsigned) {
        const auto t0 = std::chrono::steady_clock::now();
        write_tag(plans[i], file_);
        plans[i].write_ms = ms_since(t0);
    });
    const auto dir_start = std::chrono::steady_clock::now();
    for (const TagPlan& t : plans)
        if (t.write_failed)
            throw IndexError("Indexdatei " + path_.filename().string() + " kann nicht geschrieben werden");
    if (base > size_) size_ = base;

    std::vector<std::string> names;
    for (const CdxTagKeys& k : tags) names.push_back(UPPER(k.spec.name).substr(0, kDirKeyLen));
    std::vector<std::pair<std::string, uint32_t>> dir;
    for (auto& t : tags_)
        if (std::find(names.begin(), names.end(), t->name_) == names.end()) dir.emplace_back(t->name_, t->hdr_);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // A name given twice: the later build wins.
        if (std::find(names.begin() + std::ptrdiff_t(i) + 1, names.end(), names[i]) != names.end()) continue;
        dir.emplace_back(names[i], plans[i].hdr);
    }
    write_directory(dir);
    drop_cache();
    load_directory();
    std::vector<CdxTag*> out;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        CdxTag* found = nullptr;
        for (auto& t : tags_)
            if (t->name_ == names[i]) found = t.get();
        if (found) found->set_key_type(tags[i].spec.key_type);
        out.push_back(found);
    }
    for (CdxTagKeys& k : tags) {
        BuildBytes().swap(k.keys);
        BuildVector<uint32_t>().swap(k.recs);
    }
    if (times) {
        times->write += ms_since(dir_start);
        for (const TagPlan& t : plans) {
            times->sort += t.sort_ms;
            times->write += t.write_ms;
        }
    }
    return out;
}

// ---------------------------------------------------------------- tag

CdxTag::CdxTag(CdxFile& f, std::string name, uint32_t header) : f_(f), hdr_(header) { name_ = std::move(name); }

IndexFileBase& CdxTag::file() { return f_; }

void CdxTag::set_key_type(char t) {
    key_type_ = t;
    type_known_ = true;
    cur_leaf_.reset();
}

void CdxTag::load_header() {
    if (loaded_) return;
    if (hdr_ == 0) throw IndexError("Tag " + name_ + " gibt es nicht mehr");
    uint8_t h[kHeader];
    f_.read_exact(hdr_, h, kHeader);
    root_ = get32(h);
    key_len_ = get16(h + 12);
    if (key_len_ < 1 || key_len_ > 240) damaged(f_.path_, "Schluessellaenge");
    unique_ = h[14] & 0x01;
    descending_ = get16(h + 502) != 0;
    auto pool = [&](int pos, int len) {
        if (pos < 0 || len < 0 || pos + len > 512) return std::string();
        std::string s(reinterpret_cast<const char*>(h + 512 + pos), std::size_t(len));
        s.resize(std::strlen(s.c_str()));
        return s;
    };
    int fpos = get16(h + 504), flen = get16(h + 506), kpos = get16(h + 508), klen = get16(h + 510);
    key_expr_ = pool(kpos, klen);
    for_expr_ = (h[14] & 0x08) ? pool(fpos, flen) : std::string();
    loaded_ = true;
}

CdxTag::PagePtr CdxTag::page(uint32_t off) { return f_.load_page(off, key_len_, fill(), hdr_); }

void CdxTag::set_root(uint32_t off) {
    uint8_t b[4];
    put32(b, off);
    f_.write_exact(hdr_, b, 4);
    root_ = off;
}

CdxTag::PagePtr CdxTag::find_leaf(std::string_view key, uint32_t recno, std::vector<PathStep>* path) {
    load_header();
    uint32_t off = root_;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) damaged(f_.path_, "Baumtiefe");
        PagePtr p = page(off);
        if (p->leaf()) return p;
        if (p->n == 0) damaged(f_.path_, "leere Innenseite");
        int lo = 0, hi = p->n;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (compare_entry(p->key(mid, key_len_), p->rec[std::size_t(mid)], key, recno) < 0) lo = mid + 1;
            else hi = mid;
        }
        if (lo == p->n) lo = p->n - 1;
        if (path) path->push_back({p, lo});
        off = p->child[std::size_t(lo)];
    }
}

namespace {
int lower(const CdxPage& p, int kl, std::string_view key, uint32_t recno) {
    int lo = 0, hi = p.n;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (compare_entry(p.key(mid, kl), p.rec[std::size_t(mid)], key, recno) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}
} // namespace

bool CdxTag::entry_at(const PagePtr& leaf, int idx, IndexEntry& out) {
    out.key.assign(leaf->key(idx, key_len_));
    out.recno = leaf->rec[std::size_t(idx)];
    remember(leaf, idx);
    return true;
}

void CdxTag::remember(const PagePtr& leaf, int idx) {
    cur_leaf_ = leaf;
    cur_idx_ = idx;
    cur_gen_ = f_.gen_;
}

// Moving to a sibling page the entries must keep rising (falling going back):
// a damaged chain that loops or jumps is reported instead of walked forever.
bool CdxTag::step_forward(PagePtr& leaf, int& idx) {
    ++idx;
    if (idx < leaf->n) return true;
    PagePtr from = leaf;
    int from_idx = leaf->n - 1;
    for (uint64_t guard = 0; idx >= leaf->n; ++guard) {
        if (leaf->right == kNone) return false;
        if (guard > f_.size_ / kPage) damaged(f_.path_, "Blattkette");
        leaf = page(leaf->right);
        idx = 0;
    }
    if (from_idx >= 0 && compare_entry(leaf->key(0, key_len_), leaf->rec[0], from->key(from_idx, key_len_),
                                       from->rec[std::size_t(from_idx)]) <= 0)
        damaged(f_.path_, "Blattkette");
    return true;
}

bool CdxTag::step_back(PagePtr& leaf, int& idx) {
    --idx;
    if (idx >= 0) return true;
    PagePtr from = leaf;
    bool had = leaf->n > 0;
    for (uint64_t guard = 0; idx < 0; ++guard) {
        if (leaf->left == kNone) return false;
        if (guard > f_.size_ / kPage) damaged(f_.path_, "Blattkette");
        leaf = page(leaf->left);
        idx = leaf->n - 1;
    }
    if (had && compare_entry(leaf->key(idx, key_len_), leaf->rec[std::size_t(idx)], from->key(0, key_len_),
                             from->rec[0]) >= 0)
        damaged(f_.path_, "Blattkette");
    return true;
}

bool CdxTag::seek_pos(std::string_view key, uint32_t recno, PagePtr& leaf, int& idx) {
    leaf = find_leaf(key, recno, nullptr);
    idx = lower(*leaf, key_len_, key, recno);
    if (idx < leaf->n) return true;
    idx = leaf->n - 1;
    return step_forward(leaf, idx);
}

bool CdxTag::first(IndexEntry& out) {
    return f_.read_op([&]() -> bool {
        load_header();
        uint32_t off = root_;
        PagePtr p;
        for (int depth = 0;; ++depth) {
            if (depth > kMaxDepth) damaged(f_.path_, "Baumtiefe");
            p = page(off);
            if (p->leaf()) break;
            if (p->n == 0) damaged(f_.path_, "leere Innenseite");
            off = p->child[0];
        }
        int idx = -1;
        if (!step_forward(p, idx)) return false;
        return entry_at(p, idx, out);
    });
}

bool CdxTag::last(IndexEntry& out) {
    return f_.read_op([&]() -> bool {
        load_header();
        uint32_t off = root_;
        PagePtr p;
        for (int depth = 0;; ++depth) {
            if (depth > kMaxDepth) damaged(f_.path_, "Baumtiefe");
            p = page(off);
            if (p->leaf()) break;
            if (p->n == 0) damaged(f_.path_, "leere Innenseite");
            off = p->child[std::size_t(p->n - 1)];
        }
        int idx = p->n;
        if (!step_back(p, idx)) return false;
        return entry_at(p, idx, out);
    });
}

bool CdxTag::at_remembered(const IndexEntry& cur) const {
    return cur_leaf_ && cur_gen_ == f_.gen_ && cur_idx_ < cur_leaf_->n && cur_leaf_->rec[std::size_t(cur_idx_)] == cur.recno &&
           cur_leaf_->key(cur_idx_, key_len_) == cur.key;
}

bool CdxTag::next(const IndexEntry& cur, IndexEntry& out) {
    return f_.read_op([&]() -> bool {
        PagePtr leaf;
        int idx;
        if (at_remembered(cur)) {
            leaf = cur_leaf_;
            idx = cur_idx_;
            if (!step_forward(leaf, idx)) return false;
            return entry_at(leaf, idx, out);
        }
        if (cur.recno == kNone) return false;
        if (!seek_pos(cur.key, cur.recno + 1, leaf, idx)) return false;
        return entry_at(leaf, idx, out);
    });
}

bool CdxTag::prev(const IndexEntry& cur, IndexEntry& out) {
    return f_.read_op([&]() -> bool {
        PagePtr leaf;
        int idx;
        if (at_remembered(cur)) {
            leaf = cur_leaf_;
            idx = cur_idx_;
        } else if (!seek_pos(cur.key, cur.recno, leaf, idx)) {
            return last(out);
        }
        if (!step_back(leaf, idx)) return false;
        return entry_at(leaf, idx, out);
    });
}

bool CdxTag::seek(std::string_view key, uint32_t recno, IndexEntry& out) {
    return f_.read_op([&]() -> bool {
        PagePtr leaf;
        int idx;
        if (!seek_pos(key, recno, leaf, idx)) return false;
        return entry_at(leaf, idx, out);
    });
}

uint64_t CdxTag::subtree_count(uint32_t off, int depth) {
    if (depth > kMaxDepth) damaged(f_.path_, "Baumtiefe");
    if (auto it = counts_.find(off); it != counts_.end()) return it->second;
    uint16_t attr = 0;
    int keys = 0;
    f_.page_head(off, attr, keys);
    uint64_t n = 0;
    if (attr & 2) {
        n = uint64_t(keys);
    } else {
        PagePtr p = page(off);
        if (p->n == 0) damaged(f_.path_, "leere Innenseite");
        for (uint32_t c : p->child) n += subtree_count(c, depth + 1);
    }
    counts_[off] = n;
    return n;
}

void CdxTag::count_all() {
    load_header();
    counts_.clear();
    counts_gen_ = f_.reloads_;
    std::vector<uint32_t> level{root_};
    std::vector<PagePtr> interior;   // top down, level by level
    std::unordered_set<uint32_t> reached;
    std::vector<uint8_t> block;
    constexpr uint32_t kRun = 128;   // pages read at once
    for (int depth = 0; !level.empty(); ++depth) {
        if (depth > kMaxDepth) damaged(f_.path_, "Baumtiefe");
        std::vector<uint32_t> sorted = level;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t first = interior.size();
        auto take = [&](const PagePtr& p) {
            interior.push_back(p);
            if (p->n == 0) damaged(f_.path_, "leere Innenseite");
        };
        for (std::size_t i = 0; i < sorted.size();) {
            const uint32_t off = sorted[i];
            if (!reached.insert(off).second) damaged(f_.path_, "Seite doppelt verwendet");
            if (auto it = f_.cache_.find(off); it != f_.cache_.end()) {
                if (it->second->owner != hdr_ || it->second->kl != key_len_) damaged(f_.path_, "Seitenzeiger");
                if (it->second->leaf()) counts_[off] = uint64_t(it->second->n);
                else take(it->second);
                ++i;
                continue;
            }
            // A run of neighbouring pages nobody has read yet, read in one go.
            std::size_t j = i + 1;
            while (j < sorted.size() && j - i < kRun && sorted[j] == sorted[j - 1] + kPage &&
                   !f_.cache_.count(sorted[j]))
                ++j;
            const uint64_t end = uint64_t(sorted[j - 1]) + kPage;
            if (off < kPage || off % kPage != 0 || !f_.within(end)) damaged(f_.path_, "Seitenzeiger");
            block.resize(std::size_t(end - off));
            f_.read_exact(off, block.data(), block.size());
            for (std::size_t k = i; k < j; ++k) {
                if (k > i && !reached.insert(sorted[k]).second) damaged(f_.path_, "Seite doppelt verwendet");
                const uint8_t* b = block.data() + (sorted[k] - off);
                if (get16(b) & 2) counts_[sorted[k]] = get16(b + 2);
                else take(f_.decode_page(sorted[k], key_len_, fill(), hdr_, b));
            }
            i = j;
        }
        // The children of this level's interior pages make the next level.
        level.clear();
        for (std::size_t k = first; k < interior.size(); ++k)
            level.insert(level.end(), interior[k]->child.begin(), interior[k]->child.end());
    }
    for (std::size_t k = interior.size(); k-- > 0;) {
        uint64_t n = 0;
        for (uint32_t c : interior[k]->child) {
            auto it = counts_.find(c);
            if (it == counts_.end()) damaged(f_.path_, "Seitenzeiger");
            n += it->second;
        }
        counts_[interior[k]->off] = n;
    }
}

bool CdxTag::counts_known() const { return counts_gen_ == f_.reloads_ && !counts_.empty(); }

void CdxTag::adjust_counts(const std::vector<PathStep>& path, const PagePtr& leaf, int delta) {
    if (!counts_known()) return;
    auto add = [&](uint32_t off) {
        if (auto it = counts_.find(off); it != counts_.end()) it->second += uint64_t(int64_t(delta));
    };
    for (const PathStep& s : path) add(s.page->off);
    add(leaf->off);
}

// Both count by subtrees: a leaf tells its keys in its header, and an
// interior page's sum is kept. All sums are made at once, from large reads,
// so that the first count or rank costs the same wherever the key lies; this
// handle's own changes then adjust the sums along their path, and only
// another handle's change has them made again. A rank is a walk down the
// tree adding the sums left of it.
uint64_t CdxTag::count() {
    IndexOp op(f_, false);
    load_header();
    if (!counts_known()) count_all();
    return subtree_count(root_, 0);
}

uint64_t CdxTag::rank(std::string_view key, uint32_t recno) {
    IndexOp op(f_, false);
    load_header();
    if (!counts_known()) count_all();
    std::vector<PathStep> path;
    PagePtr leaf = find_leaf(key, recno, &path);
    uint64_t n = uint64_t(lower(*leaf, key_len_, key, recno));
    for (std::size_t d = 0; d < path.size(); ++d)
        for (int i = 0; i < path[d].index; ++i) n += subtree_count(path[d].page->child[std::size_t(i)], int(d) + 1);
    return n;
}

namespace {

// Splits an over-full page into pieces that each fit. Leaf entries compress
// very differently (a repeated key costs a few bytes, a distinct one nearly
// its width), so leaves are cut where the encoded bytes balance, and a piece
// that still does not fit is cut again; interior entries all cost the same.
void split_page(const CdxPage& p, int kl, char fill, std::vector<CdxPage>& out) {
    auto piece = [&](int from, int to) {
        CdxPage q;
        q.attr = uint16_t(p.attr & 2);
        q.n = to - from;
        q.keys = p.keys.substr(std::size_t(from) * kl, std::size_t(to - from) * kl);
        q.rec.assign(p.rec.begin() + from, p.rec.begin() + to);
        if (!p.leaf()) q.child.assign(p.child.begin() + from, p.child.begin() + to);
        return q;
    };
    int cut = p.n / 2;
    if (p.leaf()) {
        // cost[i]: the entry's bytes after entry i-1; alone[i]: its bytes at the start of a page.
        const int info = leaf_layout(max_rec(p), kl).bytes;
        std::vector<int> sum(std::size_t(p.n) + 1, 0), alone(std::size_t(p.n));
        for (int i = 0; i < p.n; ++i) {
            std::string_view k = p.key(i, kl);
            int dup = i ? common_prefix(k, p.key(i - 1, kl)) : 0;
            sum[std::size_t(i) + 1] = sum[std::size_t(i)] + info + kl - dup - std::min(trailing(k, fill), kl - dup);
            alone[std::size_t(i)] = info + kl - std::min(trailing(k, fill), kl);
        }
        int best = -1;
        for (int h = 1; h < p.n; ++h) {
            int left = sum[std::size_t(h)];
            int right = alone[std::size_t(h)] + sum[std::size_t(p.n)] - sum[std::size_t(h) + 1];
            int worst = std::max(left, right);
            if (best < 0 || worst < best) {
                best = worst;
                cut = h;
            }
        }
    }
    for (CdxPage q : {piece(0, cut), piece(cut, p.n)}) {
        if (fits(q, kl, fill) || q.n < 2) out.push_back(std::move(q));
        else split_page(q, kl, fill, out);
    }
}

} // namespace

// Writes a changed page; splits it when it overflows and carries the change
// (new last key, new siblings) up to the parents. New pages are written
// before anything points at them, so an interrupted split leaves no pointer
// to a page that was never written.
void CdxTag::store(std::vector<PathStep>& path, const PagePtr& p) {
    const int kl = key_len_;
    std::vector<PagePtr> added;   // new right siblings of p, in order
    const bool was_root = p->attr & 1;
    if (!fits(*p, kl, fill())) {
        std::vector<CdxPage> parts;
        split_page(*p, kl, fill(), parts);
        const uint32_t old_right = p->right;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            auto r = std::make_shared<CdxPage>(std::move(parts[i]));
            r->off = f_.alloc_page();
            r->owner = hdr_;
            r->kl = kl;
            r->fill = fill();
            added.push_back(r);
        }
        counts_.erase(p->off);   // its keys are shared out; the parent's sum stays
        p->n = parts[0].n;
        p->keys = std::move(parts[0].keys);
        p->rec = std::move(parts[0].rec);
        p->child = std::move(parts[0].child);
        p->attr &= uint16_t(~1u);
        uint32_t left = p->off;
        for (std::size_t i = 0; i < added.size(); ++i) {
            added[i]->left = left;
            added[i]->right = i + 1 < added.size() ? added[i + 1]->off : old_right;
            left = added[i]->off;
        }
        for (auto& r : added) {
            f_.write_page(*r, kl, fill());
            f_.cache_[r->off] = r;
        }
        p->right = added.front()->off;
        f_.write_page(*p, kl, fill());
        if (old_right != kNone) {
            PagePtr nb = page(old_right);
            nb->left = added.back()->off;
            f_.write_page(*nb, kl, fill());
        }
    } else {
        f_.write_page(*p, kl, fill());
    }
    if (path.empty()) {
        if (!added.empty() && was_root) {
            auto root = std::make_shared<CdxPage>();
            root->attr = 1;
            root->off = f_.alloc_page();
            root->owner = hdr_;
            root->kl = kl;
            root->fill = fill();
            added.insert(added.begin(), p);
            for (const PagePtr& c : added) {
                root->keys.append(c->key(c->n - 1, kl));
                root->rec.push_back(c->rec.back());
                root->child.push_back(c->off);
                ++root->n;
            }
            f_.cache_[root->off] = root;
            // Stored (and split again when too many children came up) before the header points at it.
            store(path, root);
            if (root->attr & 1) set_root(root->off);
        }
        return;
    }
    PathStep up = path.back();
    path.pop_back();
    CdxPage& par = *up.page;
    bool changed = false;
    if (p->n > 0) {
        std::string_view mk = p->key(p->n - 1, kl);
        if (par.key(up.index, kl) != mk || par.rec[std::size_t(up.index)] != p->rec.back()) {
            std::memcpy(par.keys.data() + std::size_t(up.index) * kl, mk.data(), std::size_t(kl));
            par.rec[std::size_t(up.index)] = p->rec.back();
            changed = true;
        }
    }
    int at = up.index + 1;
    for (const PagePtr& r : added) {
        par.keys.insert(std::size_t(at) * kl, r->key(r->n - 1, kl));
        par.rec.insert(par.rec.begin() + at, r->rec.back());
        par.child.insert(par.child.begin() + at, r->off);
        ++par.n;
        ++at;
        changed = true;
    }
    if (changed) store(path, up.page);
}

void CdxTag::unlink_empty(std::vector<PathStep>& path, const PagePtr& p) {
    const int kl = key_len_;
    if (path.empty()) {
        // The root emptied: it becomes an empty leaf.
        p->attr = 3;
        p->n = 0;
        p->keys.clear();
        p->rec.clear();
        p->child.clear();
        f_.write_page(*p, kl, fill());
        return;
    }
    if (p->left != kNone) {
        PagePtr l = page(p->left);
        l->right = p->right;
        f_.write_page(*l, kl, fill());
    }
    if (p->right != kNone) {
        PagePtr r = page(p->right);
        r->left = p->left;
        f_.write_page(*r, kl, fill());
    }
    f_.cache_.erase(p->off);
    counts_.erase(p->off);
    PathStep up = path.back();
    path.pop_back();
    CdxPage& par = *up.page;
    par.keys.erase(std::size_t(up.index) * kl, std::size_t(kl));
    par.rec.erase(par.rec.begin() + up.index);
    par.child.erase(par.child.begin() + up.index);
    --par.n;
    if (par.n == 0) unlink_empty(path, up.page);
    else store(path, up.page);
}

void CdxTag::insert(std::string_view key, uint32_t recno) {
    IndexOp op(f_, true);
    if (unique_) {
        PagePtr leaf;
        int idx;
        if (seek_pos(key, 0, leaf, idx) && leaf->key(idx, key_len_) == key) return;
    }
    std::vector<PathStep> path;
    PagePtr leaf = find_leaf(key, recno, &path);
    int idx = lower(*leaf, key_len_, key, recno);
    if (idx < leaf->n && leaf->rec[std::size_t(idx)] == recno && leaf->key(idx, key_len_) == key) return;
    std::string k(key.substr(0, std::size_t(key_len_)));
    k.resize(std::size_t(key_len_), fill());
    leaf->keys.insert(std::size_t(idx) * key_len_, k);
    leaf->rec.insert(leaf->rec.begin() + idx, recno);
    ++leaf->n;
    cur_leaf_.reset();
    adjust_counts(path, leaf, 1);
    try {
        store(path, leaf);
    } catch (...) {
        counts_.clear();
        throw;
    }
}

bool CdxTag::remove(std::string_view key, uint32_t recno) {
    IndexOp op(f_, true);
    std::vector<PathStep> path;
    PagePtr leaf = find_leaf(key, recno, &path);
    int idx = lower(*leaf, key_len_, key, recno);
    if (idx >= leaf->n || leaf->rec[std::size_t(idx)] != recno || leaf->key(idx, key_len_) != key) return false;
    leaf->keys.erase(std::size_t(idx) * key_len_, std::size_t(key_len_));
    leaf->rec.erase(leaf->rec.begin() + idx);
    --leaf->n;
    cur_leaf_.reset();
    adjust_counts(path, leaf, -1);
    try {
        if (leaf->n == 0) unlink_empty(path, leaf);
        else store(path, leaf);
    } catch (...) {
        counts_.clear();
        throw;
    }
    return true;
}

} // namespace kv::xbase

// ---------------------------------------------------------------- structural check

namespace kv::xbase {

std::vector<std::string> CdxFile::faults() {
    return read_op([&]() -> std::vector<std::string> {
        std::vector<std::string> out;
        std::unordered_map<uint32_t, int> seen;
        try {
            load_directory();
            auto mark = [&](uint32_t off) {
                if (seen[off]++) damaged(path_, "Seite doppelt verwendet");
            };
            mark(0);
            mark(kPage);
            uint32_t off = dir_root_;
            for (int depth = 0;; ++depth) {
                if (depth > kMaxDepth) damaged(path_, "Tag-Verzeichnis");
                auto p = load_page(off, kDirKeyLen, ' ', 0);
                if (p->leaf()) break;
                mark(off);
                if (p->n == 0) damaged(path_, "Tag-Verzeichnis");
                off = p->child[0];
            }
            for (; off != kNone;) {
                mark(off);
                off = load_page(off, kDirKeyLen, ' ', 0)->right;
            }
            for (auto& t : tags_) {
                mark(t->hdr_);
                mark(t->hdr_ + kPage);
            }
        } catch (const IndexError& e) {
            out.push_back(e.what());
            return out;
        }
        for (auto& t : tags_) t->check(seen, out);
        return out;
    });
}

void CdxFile::check() {
    std::vector<std::string> f = faults();
    if (!f.empty()) throw IndexError(f.front());
}

void CdxTag::check(std::unordered_map<uint32_t, int>& seen, std::vector<std::string>& faults) {
    const auto before = seen;
    std::vector<std::string> found;
    check_with(seen, fill(), found);
    // Without its table a tag's key type is not known, and numeric and date
    // keys are padded with zero bytes, not blanks: such a tag is sound when
    // its keys are in order read either way.
    if (!found.empty() && !type_known_ && key_len_ > 1) {
        auto again = before;
        std::vector<std::string> zero;
        check_with(again, '\0', zero);
        if (zero.empty()) {
            seen = std::move(again);
            found.clear();
        }
    }
    faults.insert(faults.end(), found.begin(), found.end());
}

void CdxTag::check_with(std::unordered_map<uint32_t, int>& seen, char fill, std::vector<std::string>& faults) {
    // Faults of the keys are listed (a few per tag) and the walk goes on;
    // a page that cannot be read ends the tag's check.
    constexpr std::size_t kMaxFaults = 20;
    const std::size_t first_fault = faults.size();
    auto fault = [&](uint32_t off, const char* what) {
        if (faults.size() - first_fault < kMaxFaults)
            faults.push_back("Tag " + name_ + ": Indexdatei " + f_.path_.filename().string() + " ist beschädigt ("_cp +
                             what + ", Seite " + std::to_string(off) + ")");
    };
    try {
        load_header();
        const int kl = key_len_;
        auto read = [&](uint32_t off) { return f_.load_page(off, kl, fill, hdr_); };
        struct Span {
            std::string first_key, last_key;
            uint32_t first_rec = 0, last_rec = 0;
            bool any = false;
        };
        std::vector<uint32_t> leaves;
        int leaf_depth = -1;
        auto visit = [&](auto&& self, uint32_t off, int depth) -> Span {
            if (depth > kMaxDepth) damaged(f_.path_, "Baumtiefe");
            if (seen[off]++) damaged(f_.path_, "Seite doppelt verwendet");
            PagePtr p = read(off);
            for (int i = 1; i < p->n; ++i)
                if (compare_entry(p->key(i - 1, kl), p->rec[std::size_t(i - 1)], p->key(i, kl), p->rec[std::size_t(i)]) >= 0) {
                    fault(off, "Schluesselfolge");
                    break;
                }
            Span s;
            if (p->leaf()) {
                if (leaf_depth < 0) leaf_depth = depth;
                else if (leaf_depth != depth) fault(off, "Blatttiefe");
                leaves.push_back(off);
                if (p->n == 0) return s;
                s = {std::string(p->key(0, kl)), std::string(p->key(p->n - 1, kl)), p->rec.front(), p->rec.back(), true};
                return s;
            }
            if (p->n == 0) damaged(f_.path_, "leere Innenseite");
            for (int i = 0; i < p->n; ++i) {
                const uint32_t child = p->child[std::size_t(i)];
                Span c = self(self, child, depth + 1);
                if (!c.any) {
                    fault(child, "leere Blattseite");
                    continue;
                }
                // The parent's key is its child's last key; the next child starts above it.
                if (compare_entry(c.last_key, c.last_rec, p->key(i, kl), p->rec[std::size_t(i)]) > 0 ||
                    (i > 0 && compare_entry(c.first_key, c.first_rec, p->key(i - 1, kl), p->rec[std::size_t(i - 1)]) <= 0))
                    fault(child, "Innenschluessel");
                if (!s.any) {
                    s.first_key = c.first_key;
                    s.first_rec = c.first_rec;
                    s.any = true;
                }
                s.last_key = c.last_key;
                s.last_rec = c.last_rec;
            }
            return s;
        };
        visit(visit, root_, 0);
        // The leaf chain runs through the leaves in tree order, and keys rise along it.
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            PagePtr p = read(leaves[i]);
            if (p->left != (i ? leaves[i - 1] : kNone) || p->right != (i + 1 < leaves.size() ? leaves[i + 1] : kNone))
                fault(leaves[i], "Blattkette");
            else if (i && p->n > 0) {
                PagePtr q = read(leaves[i - 1]);
                if (q->n > 0 && compare_entry(q->key(q->n - 1, kl), q->rec.back(), p->key(0, kl), p->rec.front()) >= 0)
                    fault(leaves[i], "Blattkette");
            }
        }
    } catch (const IndexError& e) {
        faults.push_back("Tag " + name_ + ": " + e.what());
    }
}

} // namespace kv::xbase
