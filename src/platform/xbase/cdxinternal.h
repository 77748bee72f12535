#pragma once
// Internals shared by the parts of the CDX code: the layout's sizes, little-
// and big-endian fields, the page as held in memory, and the damage report.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/cp1252.h"
#include "platform/xbase/indextag.h"

namespace kv::xbase {

namespace cdx {

constexpr uint32_t kPage = 512;
constexpr uint32_t kHeader = 1024;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int kLeafData = 24;
constexpr int kMaxDepth = 48;
constexpr int kDirKeyLen = 10;

inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint32_t get32be(const uint8_t* p) { return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24; }
inline void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
inline void put32be(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[3 - i] = uint8_t(v >> (8 * i)); }

[[noreturn]] inline void damaged(const std::filesystem::path& p, const char* what) {
    throw IndexDamage("Indexdatei " + p.filename().string() + " ist beschädigt ("_cp + what + ")");
}

} // namespace cdx

struct CdxPage {
    uint32_t off = 0;
    uint16_t attr = 0;  // 1 root, 2 leaf
    uint32_t left = cdx::kNone;
    uint32_t right = cdx::kNone;
    int n = 0;
    std::string keys;   // n * key length
    std::vector<uint32_t> rec;
    std::vector<uint32_t> child;  // interior pages only
    // The tag (header offset, 0 for the directory) and key length the page was read for.
    uint32_t owner = 0;
    int kl = 0;
    char fill = ' ';   // of a leaf: the byte its compressed keys were padded with
    bool in_order = false;   // its entries were seen to rise (pages changed here keep them so)
    bool leaf() const { return attr & 2; }
    std::string_view key(int i, int kl) const { return std::string_view(keys).substr(std::size_t(i) * kl, kl); }
};

namespace cdx {

// Whether each entry of the page lies above the one before it.
inline bool entries_rise(const CdxPage& p, int kl) {
    for (int i = 1; i < p.n; ++i)
        if (compare_entry(p.key(i - 1, kl), p.rec[std::size_t(i - 1)], p.key(i, kl), p.rec[std::size_t(i)]) >= 0)
            return false;
    return true;
}

// Whether entries from first to last lie outside what the parent's entry idx
// stands for: the parent's key is its child's last, and the child's first
// lies above the key before it.
inline bool outside_entry(const CdxPage& parent, int idx, int kl, std::string_view first, uint32_t first_rec,
                          std::string_view last, uint32_t last_rec) {
    const std::size_t i = std::size_t(idx);
    return compare_entry(last, last_rec, parent.key(idx, kl), parent.rec[i]) > 0 ||
           (idx > 0 && compare_entry(first, first_rec, parent.key(idx - 1, kl), parent.rec[i - 1]) <= 0);
}

} // namespace cdx

} // namespace kv::xbase
