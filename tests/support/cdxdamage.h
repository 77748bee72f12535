#pragma once
// Damage done to a CDX file's bytes, as a disk or another program leaves
// it: the leaves of a tag found from its header, keys overwritten in place
// (the page still decodes, in an order that makes no sense), a key count no
// page holds, and the change counter another handle's write moves on.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/xbase/cdxfile.h"

namespace kvtest {

inline uint32_t cdx_u32(const std::string& b, std::size_t at) {
    auto u = [&](std::size_t i) { return uint32_t(uint8_t(b[at + i])); };
    return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

// Where a tag's header lies and how long its keys are, read by the engine.
struct CdxTagPlace {
    uint32_t header = 0;
    int key_len = 0;
};
inline CdxTagPlace cdx_tag_place(const std::filesystem::path& file, const std::string& tag) {
    auto f = kv::xbase::CdxFile::open(file, true, true);
    kv::xbase::CdxTag* t = f ? f->tag(tag) : nullptr;
    return t ? CdxTagPlace{t->header_offset(), t->key_len()} : CdxTagPlace{};
}

// A tag's leaves in key order: down the first children, then along the chain.
inline std::vector<uint32_t> cdx_leaves(const std::string& b, uint32_t header, int kl) {
    uint32_t off = cdx_u32(b, header);
    while (!(uint8_t(b[off]) & 2)) {
        const std::size_t at = off + 12 + std::size_t(kl) + 4;   // child of the first entry, big-endian
        off = uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
              uint32_t(uint8_t(b[at + 3]));
    }
    std::vector<uint32_t> out;
    for (; off != 0xFFFFFFFFu && out.size() < b.size() / 512; off = cdx_u32(b, off + 8)) out.push_back(off);
    return out;
}
inline std::vector<uint32_t> cdx_leaves(const std::string& b, const CdxTagPlace& tag) {
    return cdx_leaves(b, tag.header, tag.key_len);
}

// Overwrites the key bytes each entry of a compact leaf stores, its head
// and entry bytes kept: each entry's bytes are a letter below the entry's
// before it, so the keys fall where they rose.
inline void scramble_leaf_keys(std::string& b, uint32_t leaf, int kl) {
    auto u = [&](std::size_t at) { return uint32_t(uint8_t(b[leaf + at])); };
    const int n = int(u(2) | u(3) << 8);
    const uint32_t dmask = u(18), tmask = u(19), rbits = u(20), dbits = u(21);
    const int nb = int(u(23));
    std::size_t pos = 512;
    for (int i = 0; i < n; ++i) {
        uint64_t v = 0;
        for (int j = 0; j < nb; ++j) v |= uint64_t(u(24 + std::size_t(i * nb + j))) << (8 * j);
        const int dup = int((v >> rbits) & dmask), tr = int((v >> (rbits + dbits)) & tmask);
        const int st = kl - dup - tr;
        if (st <= 0) continue;
        pos -= std::size_t(st);
        for (int k = 0; k < st; ++k) b[leaf + pos + std::size_t(k)] = char('z' - i % 25);
    }
}
inline void scramble_leaf_keys(std::string& b, uint32_t leaf, const CdxTagPlace& tag) {
    scramble_leaf_keys(b, leaf, tag.key_len);
}

// A leaf that claims more keys than its page holds.
inline void break_leaf_count(std::string& b, uint32_t leaf) {
    b[leaf + 2] = char(0x02);
    b[leaf + 3] = char(0x1B);
}

// The change counter of the file's head moved on, as another handle's
// write leaves it: open handles read their pages again.
inline void bump_change_counter(std::string& b) {
    const uint32_t c = cdx_u32(b, 8) + 2;
    for (int i = 0; i < 4; ++i) b[8 + std::size_t(i)] = char(c >> (8 * i));
}

} // namespace kvtest
