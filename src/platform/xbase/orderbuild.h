#pragma once
// What the steps of an order build share: an order on its way from its
// request to its tag or file (compiled and given its keys in orderkeys.cpp),
// and the table's file as the key collection reads it (ordercollect.cpp).
// orderbuild.cpp runs the steps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xbase/cdxfile.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/keyexpr.h"
#include "platform/xbase/order.h"
#include "platform/xbase/osfile.h"

namespace kv::xbase {

// An order on its way: compiled expressions, key type and length, and the keys collected.
struct OrderList::Pending {
    OrderRequest req;
    KeyExprPtr key, forx;
    char type = 'C';
    int key_len = 0, key_dec = 0;
    CdxTagKeys keys;
    // A key made from the record's bytes without evaluating: its kind, and the places of its bytes.
    enum class Direct { None, Bytes, Number, Recno, Deleted } direct = Direct::None;
    std::vector<std::pair<std::size_t, std::size_t>> raw;
    bool stopped = false;   // its progress block said stop: it keeps the keys it has
    bool failed = false;
    std::string error;      // why it failed, reported once the build is done
    bool reported = false;  // its failure was reported: it is not collected again
    bool built = false;     // its tag or file is written
    bool positioned() const { return bool(req.cond.for_block) || bool(req.cond.while_block); }

    // No keys yet: before the first collection, and before one made again.
    void restart() {
        const OrderCondition& c = req.cond;
        keys.release();
        keys.spec = {req.tag, req.key_text, c.for_text, key_len, type, req.unique, c.descending};
        stopped = failed = false;
        error.clear();
    }

    // Appends the record's key through the given expressions (the order's,
    // or a worker thread's own copies) to `out`; nothing when the FOR
    // expression leaves the record out. Throws KeyExprError.
    void add_key(const KeyExpr& key_expr, const KeyExpr* for_expr, RawRecord& rec, std::string_view raw, uint32_t r,
                 bool cdx, bool oem, CdxTagKeys& out, std::string& scratch) const;

    // The record's key on the collecting thread, with the order's WHILE,
    // FOR and progress blocks; false once the order stops or fails here.
    bool take_record(RawRecord& rec, std::string_view raw, uint32_t r, bool cdx, bool oem, std::string& scratch);
};

// The table's file as the key collection reads it: opened once for all
// passes of a build, read in blocks of records.
struct OrderList::TableReader {
    OsFile in;
    uint64_t header = 0;
    std::size_t rl = 1;

    // Before each pass. False when the file cannot be opened.
    bool start(const DbfTable& t) {
        if (!in.is_open() && !in.open(t.path(), false)) return false;
        header = uint64_t(t.header_length());
        rl = std::max<std::size_t>(1, std::size_t(t.record_length()));
        return true;
    }
    // Records first .. first + count - 1, whole ones only: fewer where the file ends early.
    std::string_view block(uint32_t first, uint32_t count, BuildVector<char>& buf) {
        buf.resize(rl * count);
        const std::size_t got = in.read_some_at(header + uint64_t(first - 1) * rl, buf.data(), buf.size());
        return {buf.data(), got / rl * rl};
    }
};

} // namespace kv::xbase
