#pragma once
// What the reference-table servers share: the data directory and the
// configured table names, layout and order rows as their INIT sets them,
// key blocks that compute a key text for the current record.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/usual.h"

namespace kv {

class DBSERVER;

// One field of a table layout.
struct FieldRow {
    const char* name;
    const char* type;
    long length;
    long decimals = 0;
};

// One order: caption, index-file base name, tag, key text, unique.
struct OrderRow {
    std::string caption;
    std::string tag;
    std::string key;
    bool unique = false;
    bool has_unique = false;   // the row carries its sixth element
};

// The data directory (named global DATENPATH), without a trailing backslash.
std::string data_directory();
// Entry n (1 to 8) of the configured reference tables, "" when there is none.
std::string reflist_entry(int n);
// The part of a file name before its first ".", the whole name without one.
std::string name_before_dot(std::string_view file);

Array layout_array(const std::vector<FieldRow>& fields);
// Order rows {caption, index file, tag, key text, key block[, unique]}; the
// blocks evaluate the key over the server's current record.
Array order_array(const std::vector<OrderRow>& orders, const std::string& index_file,
                  const std::weak_ptr<DBSERVER>& server);
// A block that evaluates the key text over the server's current record (NIL once the server is gone).
Usual key_block(const std::string& key_text, const std::weak_ptr<DBSERVER>& server);

} // namespace kv
