#pragma once
// A record's stored bytes read from the table file itself, apart from the
// program's own engine: what another DBF reader finds there.
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/tempdir.h"

namespace kvtest {

// The number of records in the table's header; 0 when the file is no table.
inline unsigned long dbf_record_count(const std::filesystem::path& table) {
    const std::string b = read_file(table);
    if (b.size() < 32) return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned long>(static_cast<std::uint8_t>(b[i])); };
    return byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
}

// Where record recno (from 1) holds the field in the table's bytes, and its
// width; false when the record or the field is not there.
inline bool dbf_field_at(const std::string& b, unsigned long recno, const std::string& field, std::size_t& at,
                         std::size_t& width) {
    if (b.size() < 32 || recno == 0) return false;
    auto word = [&](std::size_t i) {
        return static_cast<std::size_t>(static_cast<std::uint8_t>(b[i]) | static_cast<std::uint8_t>(b[i + 1]) << 8);
    };
    const std::size_t header = word(8), length = word(10);
    std::size_t offset = 1;  // past the deletion mark
    for (std::size_t d = 32; d + 32 <= header && b[d] != '\r'; d += 32) {
        std::string name = b.substr(d, 11);
        name = name.substr(0, name.find('\0'));
        width = static_cast<std::uint8_t>(b[d + 16]);
        if (name == field) {
            at = header + (recno - 1) * length + offset;
            return at + width <= b.size();
        }
        offset += width;
    }
    return false;
}

// The bytes record recno (from 1) holds for the field, exactly as stored;
// "" when the table, the record or the field is not there.
inline std::string dbf_stored(const std::filesystem::path& table, unsigned long recno, const std::string& field) {
    const std::string b = read_file(table);
    std::size_t at = 0, width = 0;
    if (recno > dbf_record_count(table) || !dbf_field_at(b, recno, field, at, width)) return {};
    return b.substr(at, width);
}

// Writes the bytes (padded or cut to the field's width) into the field of
// every record, as another program would; false when the field is not there.
inline bool dbf_store_everywhere(const std::filesystem::path& table, const std::string& field, std::string bytes) {
    std::string b = read_file(table);
    const unsigned long n = dbf_record_count(table);
    for (unsigned long r = 1; r <= n; ++r) {
        std::size_t at = 0, width = 0;
        if (!dbf_field_at(b, r, field, at, width)) return false;
        bytes.resize(width, ' ');
        b.replace(at, width, bytes);
    }
    write_file(table, b);
    return true;
}

// The text the table's FPT memo file holds for a record's memo field, read
// as another reader does (the block number in digits, or in four bytes);
// "" when the field points at no block or the block is not there.
inline std::string fpt_text(const std::filesystem::path& table, unsigned long recno, const std::string& field) {
    const std::string pointer = dbf_stored(table, recno, field);
    auto byte = [](const std::string& s, std::size_t i) { return static_cast<unsigned long>(static_cast<std::uint8_t>(s[i])); };
    unsigned long block = 0;
    if (pointer.size() == 4) {
        block = byte(pointer, 0) | byte(pointer, 1) << 8 | byte(pointer, 2) << 16 | byte(pointer, 3) << 24;
    } else {
        for (char c : pointer)
            if (c >= '0' && c <= '9') block = block * 10 + static_cast<unsigned long>(c - '0');
    }
    std::filesystem::path memo = table;
    memo.replace_extension(".FPT");
    const std::string m = block ? read_file(memo) : std::string();
    if (m.size() < 8) return {};
    const std::size_t at = block * (byte(m, 6) << 8 | byte(m, 7));
    if (at + 8 > m.size()) return {};
    const std::size_t length = byte(m, at + 4) << 24 | byte(m, at + 5) << 16 | byte(m, at + 6) << 8 | byte(m, at + 7);
    return at + 8 + length <= m.size() ? m.substr(at + 8, length) : std::string();
}

} // namespace kvtest
