// Fuzz target over the index files: CDX (every tag) and NTX, read and written.
// Input: one flag byte (bit 0: NTX, else CDX; bit 1: shared handle; bit 2:
// the CDX tags of eight-byte keys are numeric, as a table with numeric or
// date fields makes them), one byte n, n bytes of operations, then the
// index file. Every tag is walked
// forwards and backwards, sought and counted; then the operations insert and
// remove keys, and the tags are walked again (a CDX also gets the structural
// check). The key and condition texts go through the expression parser, as
// an order compiles them. A damaged file must come back as IndexError (a bad
// expression as KeyExprError), nothing else.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/keyexpr.h"
#include "platform/xbase/ntxfile.h"

namespace fs = std::filesystem;
using namespace kv::xbase;

namespace {

using kvfuzz::put;

const fs::path& work_dir() { return kvfuzz::work_dir("index"); }

// Walks a tag both ways (bounded) and keeps a few of its entries.
std::size_t walk(IndexTag& t, std::vector<IndexEntry>& seen) {
    std::size_t n = 0;
    IndexEntry e;
    for (bool ok = t.first(e); ok && n < 20000; ok = t.next(IndexEntry(e), e), ++n)
        if (seen.size() < 8) seen.push_back(e);
    for (bool ok = t.last(e); ok && n < 40000; ok = t.prev(IndexEntry(e), e), ++n) {}
    return n + t.count();
}

void exercise(IndexTag& t, const uint8_t* ops, std::size_t n_ops, std::size_t& sum) {
    std::vector<IndexEntry> seen;
    sum += walk(t, seen);
    for (const std::string& text : {t.key_expr(), t.for_expr()}) {
        try {
            if (!text.empty()) sum += KeyExpr::parse(text)->text().size();
        } catch (const KeyExprError&) {
        }
    }
    IndexEntry e;
    for (auto& s : seen) {
        if (t.seek(s.key, s.recno, e)) sum += e.recno;
        sum += t.rank(s.key, s.recno);
    }
    // Operations: insert a key made of the next bytes, or remove an entry seen.
    for (std::size_t i = 0; i + 2 < n_ops; i += 3) {
        const int kl = t.key_len();
        if (kl < 1 || kl > 256) break;
        if ((ops[i] & 1) && !seen.empty()) {
            const IndexEntry& r = seen[ops[i + 1] % seen.size()];
            t.remove(r.key, r.recno);
        } else {
            std::string k(static_cast<std::size_t>(kl), static_cast<char>(ops[i + 1]));
            if (!seen.empty() && (ops[i] & 2)) k = seen[ops[i + 1] % seen.size()].key;
            t.insert(k, uint32_t(ops[i + 2]) * 37 + 1);
        }
    }
    seen.clear();
    sum += walk(t, seen);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    std::size_t n_ops = data[1];
    data += 2;
    size -= 2;
    if (n_ops > size) n_ops = size;
    const uint8_t* ops = data;
    data += n_ops;
    size -= n_ops;
    const bool ntx = flags & 1, shared = flags & 2, numeric = flags & 4;
    const fs::path file = work_dir() / (ntx ? "F.NTX" : "F.CDX");
    put(file, data, size);
    std::size_t sum = 0;
    try {
        if (ntx) {
            auto f = NtxFile::open(file, shared, false);
            if (f) exercise(*f, ops, n_ops, sum);
        } else {
            auto f = CdxFile::open(file, shared, false);
            if (!f) return 0;
            sum += f->table_mark().size();
            for (CdxTag* t : f->tags()) {
                // The key type decides the byte compressed keys are padded with.
                if (numeric && t->key_len() == 8) t->set_key_type('N');
                exercise(*t, ops, n_ops, sum);
            }
            sum += f->faults().size();
        }
    } catch (const IndexError&) {
    }
    return sum == 0xFFFFFFFF ? 1 : 0;
}
