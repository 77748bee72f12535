#include "platform/xbase/cdxpages.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace kv::xbase::cdx {

namespace {

int bits_for(uint32_t v) {
    int b = 1;
    while (b < 32 && (v >> b) != 0) ++b;
    return b;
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

// The entries from..to-1 of a page as a page of their own.
CdxPage piece_of(const CdxPage& p, int kl, int from, int to) {
    CdxPage q;
    q.attr = uint16_t(p.attr & 2);
    q.n = to - from;
    q.keys = p.keys.substr(std::size_t(from) * kl, std::size_t(to - from) * kl);
    q.rec.assign(p.rec.begin() + from, p.rec.begin() + to);
    if (!p.leaf()) q.child.assign(p.child.begin() + from, p.child.begin() + to);
    return q;
}

} // namespace

LeafLayout leaf_layout(uint32_t max_rec, int kl) {
    int d = bits_for(uint32_t(kl));
    int need = bits_for(max_rec) + 2 * d;
    int bytes = std::max(3, (need + 7) / 8);
    return {bytes * 8 - 2 * d, d, bytes};
}

uint32_t rec_mask(const LeafLayout& L) { return L.rec_bits >= 32 ? 0xFFFFFFFFu : (1u << L.rec_bits) - 1; }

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

uint32_t max_rec(const CdxPage& p) {
    uint32_t m = 1;
    for (uint32_t r : p.rec) m = std::max(m, r);
    return m;
}

int used_bytes(const CdxPage& p, int kl, char fill) {
    if (p.leaf()) return kLeafData + p.n * leaf_layout(max_rec(p), kl).bytes + leaf_key_bytes(p, kl, fill);
    return 12 + p.n * (kl + 8);
}

bool fits(const CdxPage& p, int kl, char fill) { return used_bytes(p, kl, fill) <= int(kPage); }

uint32_t children_per_page(int kl) { return uint32_t(std::max(2, int((kPage - 12) / uint32_t(kl + 8)))); }

void put_page_head(uint8_t* b, uint16_t attr, uint32_t n, uint32_t left, uint32_t right) {
    put16(b, attr);
    put16(b + 2, uint16_t(n));
    put32(b + 4, left);
    put32(b + 8, right);
}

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

bool encode(const CdxPage& p, int kl, char fill, uint8_t* b) {
    if (!fits(p, kl, fill)) return false;
    std::memset(b, 0, kPage);
    put_page_head(b, p.attr, uint32_t(p.n), p.left, p.right);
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
    uint32_t rmask = rec_mask(L);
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

int leaf_count(const uint8_t* b, const std::filesystem::path& file) {
    const int n = get16(b + 2);
    const int rbits = b[20], dbits = b[21], tbits = b[22], nb = b[23];
    if (nb < 1 || nb > 8 || rbits + dbits + tbits > nb * 8 || kLeafData + n * nb > int(kPage))
        damaged(file, "Blattseite");
    return n;
}

void decode(CdxPage& p, const uint8_t* b, const std::filesystem::path& file) {
    const int kl = p.kl;
    const char fill = p.fill;
    p.attr = get16(b);
    p.n = get16(b + 2);
    p.left = get32(b + 4);
    p.right = get32(b + 8);
    if (!p.leaf()) {
        if (12 + p.n * (kl + 8) > int(kPage)) damaged(file, "Schluesselzahl");
        p.keys.assign(reinterpret_cast<const char*>(b), 0);
        p.keys.reserve(std::size_t(p.n) * kl);
        const uint8_t* q = b + 12;
        for (int i = 0; i < p.n; ++i) {
            p.keys.append(reinterpret_cast<const char*>(q), std::size_t(kl));
            p.rec.push_back(get32be(q + kl));
            p.child.push_back(get32be(q + kl + 4));
            q += kl + 8;
        }
        return;
    }
    leaf_count(b, file);
    uint32_t rmask = get32(b + 14);
    // b[22], the trail count's bit width, follows from the trail mask.
    int dmask = b[18], tmask = b[19], rbits = b[20], dbits = b[21], nb = b[23];
    int pos = int(kPage);
    std::string prev(std::size_t(kl), fill);
    p.keys.reserve(std::size_t(p.n) * kl);
    for (int i = 0; i < p.n; ++i) {
        uint64_t v = 0;
        for (int j = 0; j < nb; ++j) v |= uint64_t(b[kLeafData + i * nb + j]) << (8 * j);
        uint32_t r = uint32_t(v) & rmask;
        int dup = int(v >> rbits) & dmask;
        int tr = int(v >> (rbits + dbits)) & tmask;
        int st = kl - dup - tr;
        if (st < 0 || pos - st < kLeafData + p.n * nb) damaged(file, "Blattschluessel");
        pos -= st;
        std::string k = prev.substr(0, std::size_t(dup));
        k.append(reinterpret_cast<const char*>(b + pos), std::size_t(st));
        k.append(std::size_t(tr), fill);
        p.keys += k;
        p.rec.push_back(r);
        prev = std::move(k);
    }
}

namespace {
// Each leaf entry's bytes, its info bytes as the largest record of the page
// needs them: after[i] after entry i-1, alone[i] at the start of a page.
void leaf_entry_bytes(const CdxPage& p, int kl, char fill, std::vector<int>& after, std::vector<int>& alone) {
    const int info = leaf_layout(max_rec(p), kl).bytes;
    after.assign(std::size_t(p.n), 0);
    alone.assign(std::size_t(p.n), 0);
    for (int i = 0; i < p.n; ++i) {
        std::string_view k = p.key(i, kl);
        const int tr = trailing(k, fill);
        const int dup = i ? common_prefix(k, p.key(i - 1, kl)) : 0;
        after[std::size_t(i)] = info + kl - dup - std::min(tr, kl - dup);
        alone[std::size_t(i)] = info + kl - std::min(tr, kl);
    }
}
} // namespace

// Leaf entries compress very differently (a repeated key costs a few bytes,
// a distinct one nearly its width), so leaves are cut where the encoded
// bytes balance, and a piece that still does not fit is cut again; interior
// entries all cost the same.
void split_page(const CdxPage& p, int kl, char fill, std::vector<CdxPage>& out, bool fill_first) {
    int cut = p.n / 2;
    if (p.leaf()) {
        std::vector<int> after, alone;
        leaf_entry_bytes(p, kl, fill, after, alone);
        // sum[h]: the bytes of entries 0 .. h-1 on one page.
        std::vector<int> sum(std::size_t(p.n) + 1, 0);
        for (int i = 0; i < p.n; ++i) sum[std::size_t(i) + 1] = sum[std::size_t(i)] + after[std::size_t(i)];
        int best = -1;
        for (int h = 1; h < p.n; ++h) {
            int left = sum[std::size_t(h)];
            if (fill_first) {
                // The most entries that fit before the cut.
                if (kLeafData + left <= int(kPage)) cut = h;
                continue;
            }
            int right = alone[std::size_t(h)] + sum[std::size_t(p.n)] - sum[std::size_t(h) + 1];
            int worst = std::max(left, right);
            if (best < 0 || worst < best) {
                best = worst;
                cut = h;
            }
        }
    }
    for (CdxPage q : {piece_of(p, kl, 0, cut), piece_of(p, kl, cut, p.n)}) {
        if (fits(q, kl, fill) || q.n < 2) out.push_back(std::move(q));
        else split_page(q, kl, fill, out);
    }
}

bool share_out(const CdxPage& all, int kl, char fill, int m, int limit, std::vector<CdxPage>& out) {
    const int n = all.n;
    if (m < 1 || n < m) return false;
    // Each entry's bytes after the one before it and at the start of a
    // page; a leaf's info bytes as the largest record of all needs them, so
    // that a piece takes at most the bytes reckoned.
    const int head = all.leaf() ? kLeafData : 12;
    std::vector<int> after, alone;
    if (all.leaf()) leaf_entry_bytes(all, kl, fill, after, alone);
    else after = alone = std::vector<int>(static_cast<std::size_t>(n), kl + 8);
    // The pieces pages of `cap` bytes filled in turn give: where each begins.
    auto cut = [&](int cap, std::vector<int>& starts) {
        starts.assign(1, 0);
        int used = head + alone[0];
        if (used > cap) return false;
        for (int i = 1; i < n; ++i) {
            if (used + after[std::size_t(i)] <= cap) {
                used += after[std::size_t(i)];
                continue;
            }
            used = head + alone[std::size_t(i)];
            if (used > cap || int(starts.size()) == m) return false;
            starts.push_back(i);
        }
        return true;
    };
    std::vector<int> starts;
    if (!cut(limit, starts)) return false;
    // The smallest page size that still takes every entry in m pieces.
    int lo = head, hi = limit;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (cut(mid, starts)) hi = mid;
        else lo = mid + 1;
    }
    cut(lo, starts);
    // Fewer pieces than pages (a few large entries): the longest pieces are halved.
    while (int(starts.size()) < m) {
        std::size_t widest = 0;
        int most = 0;
        for (std::size_t j = 0; j < starts.size(); ++j) {
            const int len = (j + 1 < starts.size() ? starts[j + 1] : n) - starts[j];
            if (len > most) {
                most = len;
                widest = j;
            }
        }
        starts.insert(starts.begin() + std::ptrdiff_t(widest) + 1, starts[widest] + most / 2);
    }
    out.clear();
    for (std::size_t j = 0; j < starts.size(); ++j) {
        CdxPage q = piece_of(all, kl, starts[j], j + 1 < starts.size() ? starts[j + 1] : n);
        if (used_bytes(q, kl, fill) > limit) return false;
        out.push_back(std::move(q));
    }
    return true;
}

} // namespace kv::xbase::cdx
