#pragma once
// The records of a DBF file as the bytes it stores (the deleted flag first),
// read straight from the file: a record left unchanged has the same bytes,
// which a listing of values cannot tell (a blank number reads as 0).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace kvtest {

// Where a table's records lie: header length, record length, record count.
struct StoredLayout {
    std::size_t header = 0, length = 0, count = 0;
};
inline StoredLayout stored_layout(const std::string& b) {
    if (b.size() < 32) return {};
    auto byte = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(b[at])); };
    return {byte(8) | byte(9) << 8, byte(10) | byte(11) << 8, byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24};
}

inline std::vector<std::string> stored_records(const std::filesystem::path& table) {
    const std::string b = read_file(table);
    const StoredLayout l = stored_layout(b);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < l.count && l.length > 0 && l.header + (i + 1) * l.length <= b.size(); ++i)
        out.push_back(b.substr(l.header + i * l.length, l.length));
    return out;
}

// Writes bytes into a stored record (record from 1, offset from 0 = the
// deleted flag), as another program may have left it; false when the
// record is not there. Index files are not touched.
inline bool put_stored_bytes(const std::filesystem::path& table, std::size_t record, std::size_t offset,
                             const std::string& bytes) {
    std::string b = read_file(table);
    const StoredLayout l = stored_layout(b);
    if (record < 1 || record > l.count || offset + bytes.size() > l.length) return false;
    b.replace(l.header + (record - 1) * l.length + offset, bytes.size(), bytes);
    write_file(table, b);
    return true;
}

} // namespace kvtest
