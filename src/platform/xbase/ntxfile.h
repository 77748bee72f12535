#pragma once
// NTX single-order index files in the Clipper layout: a 1024-byte header and
// 1024-byte B-tree pages whose items carry child page, record number and key.
// The order is small in this system (data-dictionary tables), so a handle
// reads it whole into a list in file order and writes the file anew on a change,
// under the file's operation lock; the version word tells other handles.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/usual.h"
#include "platform/xbase/indextag.h"

namespace kv::xbase {

struct NtxSpec {
    std::string key_expr;
    std::string for_expr;
    int key_len = 0;
    int key_dec = 0;
    char key_type = 'C';
    bool unique = false;
    bool descending = false;
};

class NtxFile : public IndexFileBase, public IndexTag {
public:
    static std::unique_ptr<NtxFile> open(const std::filesystem::path& p, bool shared, bool read_only,
                                         long* os_code = nullptr);
    // Writes a new file (replacing an old one) from its entries in any
    // order; staged, beside p until place() (IndexFileBase::create_file).
    static std::unique_ptr<NtxFile> create(const std::filesystem::path& p, const NtxSpec& spec,
                                           std::vector<IndexEntry> entries, const std::string& table_mark,
                                           bool shared, long* os_code = nullptr, bool staged = false);
    std::string table_mark();
    int key_dec() const { return key_dec_; }

    bool first(IndexEntry& out) override;
    bool last(IndexEntry& out) override;
    bool next(const IndexEntry& cur, IndexEntry& out) override;
    bool prev(const IndexEntry& cur, IndexEntry& out) override;
    bool seek(std::string_view key, uint32_t recno, IndexEntry& out) override;
    void insert(std::string_view key, uint32_t recno) override;
    bool remove(std::string_view key, uint32_t recno) override;
    uint64_t count() override;
    uint64_t rank(std::string_view key, uint32_t recno) override;
    IndexFileBase& file() override { return *this; }

protected:
    uint64_t counter_offset() const override { return 2; }
    int counter_bytes() const override { return 2; }
    uint64_t change_mark_offset() const override { return 760; }   // just before our table mark
    void drop_cache() override { loaded_ = false; }

private:
    NtxFile() = default;
    void load();
    void write_all();
    const IndexEntry& at(std::size_t v) const;
    std::pair<std::size_t, std::size_t> run(std::string_view key) const;
    std::size_t vpos(std::string_view key, uint32_t recno, bool* found) const;

    std::vector<IndexEntry> entries_;   // in file order
    bool loaded_ = false;
    int key_dec_ = 0;
    std::string mark_;
};

// Key bytes of a value as NTX stores them: C cut or padded; N as STR(len, dec)
// with leading zeros, negative values complemented; D as DTOS; L as "T" or "F".
std::string ntx_key(const Usual& v, char type, int len, int dec);

} // namespace kv::xbase
