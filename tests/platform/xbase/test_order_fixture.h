/*
 * Parses text listings of index orders into ExpectedOrder values and turns those into build
 * requests, so a test can build an index and check its record sequence from one description.
 * MiniDbf decodes a DBF image held in memory: go() picks the record, and the KeyRecord overrides
 * then answer for it. EngineSettings limits changes to process-wide runtime state to one test, and
 * write_big_finds makes a larger table by repeating fixture records.
 */
#pragma once
// Shared by the index tests: the expected orders of the reference files, and a
// minimal read-only DBF record source for evaluating keys without the table.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/runtime/date.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/keyexpr.h"
#include "platform/xbase/order.h"
#include "support/cdxdamage.h"
#include "support/tempdir.h"

namespace kvtest {

// Every table test decides itself whether deleted records are hidden and
// whether an error dialog would appear (the handler takes the default).
struct EngineSettings {
    bool hidden = kv::runtime().deleted_hidden;
    EngineSettings() {
        kv::set_error_handler([](const kv::ErrorPtr&) { return kv::Usual(false); });
    }
    ~EngineSettings() {
        kv::runtime().deleted_hidden = hidden;
        kv::set_error_handler({});
    }
};

inline std::string fixture(const std::string& name) { return std::string(KV_FIXTURES) + "/xbase/" + name; }

struct ExpectedOrder {
    std::string tag, key, cond;
    bool unique = false, descend = false;
    std::vector<uint32_t> order;
};

// A tag line starts an entry and the lines after it fill that entry, so text before the first tag
// is skipped. A file that cannot be opened gives an empty list.
inline std::vector<ExpectedOrder> read_orders(const std::string& file) {
    std::ifstream in(file);
    std::vector<ExpectedOrder> r;
    std::string line;
    while (std::getline(in, line)) {
        // The length test matters for a bare "for" line: substr(4) on three characters would
        // throw, while this gives an empty condition.
        auto rest = [&](std::size_t n) { return line.size() > n ? line.substr(n) : std::string(); };
        if (line.rfind("tag ", 0) == 0) r.push_back({rest(4)});
        else if (r.empty()) continue;
        else if (line.rfind("key ", 0) == 0) r.back().key = rest(4);
        else if (line.rfind("for", 0) == 0) r.back().cond = rest(4);
        else if (line.rfind("unique ", 0) == 0) {
            // Both flags are read by position: the character after "unique " and the last one on
            // the line. A trailing blank or carriage return would turn descend off.
            r.back().unique = line[7] == 'T';
            r.back().descend = line.back() == 'T';
        } else if (line.rfind("order", 0) == 0) {
            std::istringstream is(rest(6));
            uint32_t n;
            while (is >> n) r.back().order.push_back(n);
        }
    }
    return r;
}

// The condition an expected order was built with.
inline kv::xbase::OrderCondition condition_of(const ExpectedOrder& x) {
    kv::xbase::OrderCondition c;
    c.for_text = x.cond;
    c.descending = x.descend;
    return c;
}

// The expected orders as one build's requests.
inline std::vector<kv::xbase::OrderRequest> order_requests(const std::vector<ExpectedOrder>& orders) {
    std::vector<kv::xbase::OrderRequest> reqs;
    for (const auto& x : orders) reqs.push_back({x.tag, x.key, x.unique, condition_of(x)});
    return reqs;
}

// FINDS.DBF in dir: the find fixture's first 2 000 records `times` over.
inline void write_big_finds(const std::filesystem::path& dir, std::size_t times) {
    const std::string finds = read_file(fixture("FINDS.DBF"));
    const std::size_t header = 418, length = 121, records = 2000;
    std::string big = finds.substr(0, header);
    for (std::size_t i = 0; i < times; ++i) big += finds.substr(header, records * length);
    big += '\x1A';
    const auto n = static_cast<uint32_t>(records * times);
    // The copied header still holds the fixture's record count, so bytes 4 to 7 are overwritten,
    // low byte first: three repeats give 6000, 0x1770, stored as 70 17 00 00.
    for (int b = 0; b < 4; ++b) big[4 + std::size_t(b)] = char(n >> (8 * b));
    write_file(dir / "FINDS.DBF", big);
}

// Offset of a CDX tag's first leaf, read from the file's bytes.
inline uint32_t first_leaf(const std::string& b, uint32_t header, int kl) { return cdx_leaves(b, header, kl).front(); }

// Reads a DBF file whole; records are addressed 1-based.
class MiniDbf : public kv::xbase::KeyRecord {
public:
    explicit MiniDbf(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        data_.assign(std::istreambuf_iterator<char>(in), {});
        auto u = [&](std::size_t o) { return uint8_t(data_[o]); };
        // The top byte is widened before its shift because a value of 0x80 or more would not fit a
        // signed int.
        count_ = u(4) | u(5) << 8 | u(6) << 16 | uint32_t(u(7)) << 24;
        hlen_ = u(8) | u(9) << 8;
        rlen_ = u(10) | u(11) << 8;
        // Byte 0 of a record is the deletion flag, so fields start at 1; lengths 10 and 4 give
        // offsets 1 and 11.
        int off = 1;
        for (std::size_t p = 32; p + 32 <= hlen_ && data_[p] != 0x0D; p += 32) {
            Field f;
            f.name = std::string(data_.data() + p, strnlen(data_.data() + p, 11));
            f.type = data_[p + 11];
            f.len = u(p + 16);
            f.dec = u(p + 17);
            f.off = off;
            off += f.len;
            fields_.push_back(f);
        }
    }
    uint32_t count() const { return count_; }
    void go(uint32_t r) { rec_ = r; }
    // Only the requested name is upper-cased, so a header name matches only if it is stored in
    // capitals.
    int field_index(std::string_view name) const override {
        std::string u = kv::UPPER(name);
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].name == u) return int(i);
        return -1;
    }
    kv::Usual field_value(int i) const override {
        const Field& f = fields_[std::size_t(i)];
        // With a 418-byte header and 121-byte records, the field at offset 1 of record 3 starts at
        // 418 + 2 * 121 + 1 = 661. Outside 1 to count_ the field reads as blanks of its full
        // width, so character values keep their length.
        std::string raw = rec_ >= 1 && rec_ <= count_ ? data_.substr(hlen_ + (rec_ - 1) * rlen_ + std::size_t(f.off), std::size_t(f.len))
                                                      : std::string(std::size_t(f.len), ' ');
        switch (f.type) {
        case 'N': return kv::Usual(kv::VAL(raw));
        case 'D': return kv::Usual(kv::STOD(raw));
        case 'L': return kv::Usual(raw == "T" || raw == "t" || raw == "Y" || raw == "y");
        case 'M': return kv::Usual(std::string());
        default: return kv::Usual(raw);
        }
    }
    long recno() const override { return long(rec_); }
    bool deleted() const override { return rec_ >= 1 && rec_ <= count_ && data_[hlen_ + (rec_ - 1) * rlen_] == '*'; }

private:
    struct Field {
        std::string name;
        char type;
        int len, dec, off;
    };
    std::string data_;
    uint32_t count_ = 0, rec_ = 0;
    std::size_t hlen_ = 0, rlen_ = 0;
    std::vector<Field> fields_;
};

} // namespace kvtest
