// Fuzz target over the DBF reader and the FPT and DBT memo readers.
// Input: one flag byte (bit 0: DBT memo with the DBFNTX driver, else FPT with
// DBFCDX; bit 1: hide deleted records), a 4-byte little-endian length of the
// DBF part, the DBF bytes, then the memo bytes. Every record and every field
// is read forwards and backwards; errors must come back as errors.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_files.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbftable.h"

namespace fs = std::filesystem;

namespace {

using kvfuzz::put;

const fs::path& work_dir() { return kvfuzz::work_dir("dbf"); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    static const bool init = [] {
        kv::set_error_handler([](const kv::ErrorPtr&) { return kv::Usual(false); });
        return true;
    }();
    (void)init;
    const uint8_t flags = data[0];
    uint32_t dbf_len;
    std::memcpy(&dbf_len, data + 1, 4);
    data += 5;
    size -= 5;
    if (dbf_len > size) dbf_len = static_cast<uint32_t>(size);
    const bool dbt = flags & 1;
    kv::runtime().deleted_hidden = flags & 2;

    const fs::path table = work_dir() / "F.DBF";
    put(table, data, dbf_len);
    put(work_dir() / (dbt ? "F.DBT" : "F.FPT"), data + dbf_len, size - dbf_len);
    std::error_code ec;
    fs::remove(work_dir() / (dbt ? "F.FPT" : "F.DBT"), ec);

    kv::xbase::DbfTable t;
    kv::xbase::OpenOptions o;
    o.read_only = true;
    o.driver = dbt ? "DBFNTX" : "DBFCDX";
    if (!t.open(table, o)) return 0;
    std::size_t sum = 0;
    int guard = 0;
    for (t.go_top(); !t.eof() && guard < 5000; t.skip(1), ++guard)
        for (int i = 0; i < t.field_count(); ++i) sum += t.get(i).str().size();
    for (t.go_bottom(); !t.bof() && guard < 10000; t.skip(-1), ++guard)
        for (int i = 0; i < t.field_count(); ++i) sum += t.get(i).str().size();
    t.go_to(t.record_count() + 3);
    for (int i = 0; i < t.field_count(); ++i) sum += t.get(i).str().size();
    t.close();
    return sum == 0xFFFFFFFF ? 1 : 0;
}
