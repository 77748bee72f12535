#pragma once
// Coding of CDX pages: interior pages hold full keys with their record and
// child; compact leaves hold each key's bytes past the prefix it shares with
// the key before and before its trailing fill bytes, stored from the page's
// end down, and per entry the record number and both counts packed into a
// few info bytes from the start.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/xbase/cdxinternal.h"

namespace kv::xbase::cdx {

// How a leaf packs an entry's info bytes: record number, shared prefix and trailing count.
struct LeafLayout {
    int rec_bits, dup_bits, bytes;
};

// The narrowest layout for record numbers up to max_rec and keys of kl bytes.
LeafLayout leaf_layout(uint32_t max_rec, int kl);
// The mask of the record number bits.
uint32_t rec_mask(const LeafLayout& L);
// The largest record number of a page (at least 1).
uint32_t max_rec(const CdxPage& p);
// Fill bytes at the key's end.
int trailing(std::string_view k, char fill);
int common_prefix(std::string_view a, std::string_view b);
// The bytes a page's entries take, its head included.
int used_bytes(const CdxPage& p, int kl, char fill);
// Whether the page's entries fit one page.
bool fits(const CdxPage& p, int kl, char fill);
// Entries an interior page holds.
uint32_t children_per_page(int kl);

// The page's attributes, key count and siblings.
void put_page_head(uint8_t* b, uint16_t attr, uint32_t n, uint32_t left, uint32_t right);
// One entry of a compact leaf: its key bytes stored from the page's end
// down, its record number and counts in the info bytes from the start.
void put_leaf_entry(uint8_t* b, int& pos, int& info, const char* k, int kl, int dup, int tr, uint32_t rec,
                    const LeafLayout& L, uint32_t rmask);
// The leaf's free space and bit layout.
void put_leaf_layout(uint8_t* b, int pos, int info, const LeafLayout& L, uint32_t rmask);
// False (and nothing written) for a page its entries do not fit.
bool encode(const CdxPage& p, int kl, char fill, uint8_t* b);
// A leaf's key count from its first kLeafData bytes; a count the page
// cannot hold is reported as damage of `file`, as decode reports it.
int leaf_count(const uint8_t* b, const std::filesystem::path& file);
// Reads the page's entries from its bytes, its key length and fill byte set
// beforehand; a page that cannot be read is reported as damage of `file`.
void decode(CdxPage& p, const uint8_t* b, const std::filesystem::path& file);

// Splits an over-full page into pieces that each fit: balanced, or, for a
// leaf whose entry came at the end of the last leaf (records appended in
// key order), with the first piece as full as it can be.
void split_page(const CdxPage& p, int kl, char fill, std::vector<CdxPage>& out, bool fill_first = false);

// Shares the entries of `all` (the entries of neighbouring pages, in order)
// out over `m` pages of at most `limit` bytes each, the fullest as empty as
// it can be; false when they do not fit.
bool share_out(const CdxPage& all, int kl, char fill, int m, int limit, std::vector<CdxPage>& out);

} // namespace kv::xbase::cdx
