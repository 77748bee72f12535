#pragma once
// Memo files of a DBF table: FPT (FoxPro layout, block size from the header,
// big-endian block headers) and DBT (dBASE III / Clipper, 512-byte blocks,
// text ended by 0x1A). Bytes are handed through unchanged; code-page
// conversion belongs to the table.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xbase/osfile.h"

namespace kv::xbase {

enum class MemoKind { None, Fpt, Dbt };

class MemoFile {
public:
    static constexpr uint32_t default_fpt_block = 64;
    static constexpr uint32_t dbt_block = 512;

    // Creates an empty memo file (replacing an old one).
    static bool create(const fs::path& p, MemoKind kind, long& os_code);

    // Opens and checks the header; false with a German text in error.
    bool open(const fs::path& p, MemoKind kind, bool writable, std::string& error, long& os_code);
    void close();
    bool is_open() const { return file_.is_open(); }
    MemoKind kind() const { return kind_; }
    uint32_t block_size() const { return block_size_; }
    OsFile& file() { return file_; }
    const fs::path& path() const { return path_; }

    // While we hold the table exclusively the pointer to the free blocks is
    // read once; it is written with each text all the same.
    void set_exclusive(bool on) { exclusive_ = on; }

    // Reads the text at a block; block 0 is the empty memo. False with a
    // German text in error for a pointer or length outside the file.
    bool read(uint32_t block, std::string& out, std::string& error);
    // Writes a text and gives its block (0 for an empty text): new blocks for
    // a text that differs from the one at old_block, old_block for the same.
    // The text and the pointer to the free blocks behind it go out at once;
    // when either fails the file ends where it did.
    bool write(uint32_t old_block, std::string_view text, uint32_t& block, std::string& error);
    // The texts of one record: from hold() on, the texts written stay under
    // the memo lock until release(); release(false) cuts them off again (the
    // record could not be written), the file ending where it did and its
    // pointer as it was. False when the lock is not had.
    bool hold(std::string& error);
    void release(bool keep);
    // Empties the file (ZAP).
    bool reset();

private:
    bool read_next_free(uint32_t& next);
    bool write_next_free(uint32_t next);

    OsFile file_;
    fs::path path_;
    MemoKind kind_ = MemoKind::None;
    uint32_t block_size_ = 0;
    bool exclusive_ = false;
    bool next_cached_ = false;
    bool held_ = false;
    bool held_known_ = false;      // the file's length and pointer before the record's first text
    uint64_t held_size_ = 0;
    unsigned char held_pointer_[4] = {};
    // The pointer's bytes in the file, known to a handle that holds the table exclusively.
    bool pointer_known_ = false;
    unsigned char pointer_[4] = {};
    uint32_t next_free_ = 0;
    uint64_t size_ = 0;
};

} // namespace kv::xbase
