#include "platform/xbase/memofile.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/cp1252.h"

namespace kv::xbase {

namespace {
constexpr uint32_t header_size = 512;

uint32_t be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint32_t le32(const unsigned char* p) { return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]; }
void put_be32(unsigned char* p, uint32_t v) { p[0] = v >> 24; p[1] = v >> 16; p[2] = v >> 8; p[3] = v; }
void put_le32(unsigned char* p, uint32_t v) { p[3] = v >> 24; p[2] = v >> 16; p[1] = v >> 8; p[0] = v; }
constexpr int lock_wait_ms = 5000;
} // namespace

bool MemoFile::create(const fs::path& p, MemoKind kind, long& os_code) {
    OsFile f;
    if (!f.create(p)) { os_code = f.last_error(); return false; }
    unsigned char h[header_size] = {};
    if (kind == MemoKind::Fpt) {
        put_be32(h, header_size / default_fpt_block);
        h[6] = static_cast<unsigned char>(default_fpt_block >> 8);
        h[7] = static_cast<unsigned char>(default_fpt_block & 0xFF);
    } else {
        put_le32(h, 1);
        h[16] = 0x03; // dBASE III memo
    }
    if (!f.write_at(0, h, sizeof h)) { os_code = f.last_error(); return false; }
    return true;
}

bool MemoFile::open(const fs::path& p, MemoKind kind, bool writable, std::string& error, long& os_code) {
    close();
    path_ = p;
    kind_ = kind;
    if (!file_.open(p, writable)) {
        os_code = file_.last_error();
        error = "Memodatei kann nicht geöffnet werden"_cp;
        return false;
    }
    unsigned char h[8] = {};
    if (file_.size() < header_size || !file_.read_at(0, h, sizeof h)) {
        error = "Memodatei beschädigt: Kopf zu kurz"_cp;
        file_.close();
        return false;
    }
    if (kind == MemoKind::Fpt) {
        block_size_ = (uint32_t(h[6]) << 8) | h[7];
        if (block_size_ == 0) {
            error = "Memodatei beschädigt: Blockgröße 0"_cp;
            file_.close();
            return false;
        }
    } else {
        block_size_ = dbt_block;
    }
    next_cached_ = false;
    pointer_known_ = false;
    size_ = file_.size();
    return true;
}

void MemoFile::close() {
    file_.close();
    next_cached_ = false;
    pointer_known_ = false;
}

bool MemoFile::read(uint32_t block, std::string& out, std::string& error) {
    out.clear();
    if (block == 0) return true;
    const uint64_t off = uint64_t(block) * block_size_;
    // The size is looked up again only when a pointer seems to lie beyond it (others may append).
    if (off + 8 > size_) size_ = file_.size();
    const uint64_t size = size_;
    if (off < header_size || off >= size) {
        error = "Memozeiger " + std::to_string(block) + " liegt außerhalb der Memodatei"_cp;
        return false;
    }
    if (kind_ == MemoKind::Fpt) {
        // Block header and a short text come in one read.
        unsigned char first[512];
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(sizeof first, size - off));
        if (want < 8 || file_.read_some_at(off, first, want) != want) {
            error = "Memoblock " + std::to_string(block) + " ist abgeschnitten";
            return false;
        }
        const unsigned char* bh = first;
        const uint32_t len = be32(bh + 4);
        if (off + 8 + uint64_t(len) > size && off + 8 + uint64_t(len) > (size_ = file_.size())) {
            error = "Memo in Block " + std::to_string(block) + " reicht über das Dateiende"_cp;
            return false;
        }
        if (8 + std::size_t(len) <= want) {
            out.assign(reinterpret_cast<const char*>(first) + 8, len);
            return true;
        }
        out.resize(len);
        if (len && !file_.read_at(off + 8, out.data(), len)) {
            out.clear();
            error = "Memo in Block " + std::to_string(block) + " nicht lesbar";
            return false;
        }
        return true;
    }
    // DBT: text up to the first 0x1A, never past the end of the file.
    char chunk[dbt_block];
    uint64_t pos = off;
    const uint64_t dbt_size = std::max(size, size_ = file_.size());
    while (pos < dbt_size) {
        std::size_t n = file_.read_some_at(pos, chunk, static_cast<std::size_t>(std::min<uint64_t>(sizeof chunk, dbt_size - pos)));
        if (n == 0) break;
        const char* end = static_cast<const char*>(std::memchr(chunk, 0x1A, n));
        if (end) { out.append(chunk, static_cast<std::size_t>(end - chunk)); return true; }
        out.append(chunk, n);
        pos += n;
    }
    return true; // unterminated: the rest of the file, as other readers do
}

bool MemoFile::read_next_free(uint32_t& next) {
    if (next_cached_) { next = next_free_; return true; }
    unsigned char h[4];
    if (!file_.read_at(0, h, 4)) return false;
    next = kind_ == MemoKind::Fpt ? be32(h) : le32(h);
    // Never hand out blocks that already hold data, whatever the header says.
    const uint64_t size = file_.size();
    size_ = size;
    const uint32_t used = static_cast<uint32_t>((std::max<uint64_t>(size, header_size) + block_size_ - 1) / block_size_);
    next = std::max(next, used);
    if (exclusive_) { next_free_ = next; next_cached_ = true; }
    return true;
}

bool MemoFile::write_next_free(uint32_t next) {
    // Written with the text, never later: a text whose pointer failed is no text.
    unsigned char h[4];
    if (kind_ == MemoKind::Fpt) put_be32(h, next); else put_le32(h, next);
    if (!file_.write_at(0, h, 4)) return false;
    if (exclusive_) {
        next_free_ = next;
        next_cached_ = true;
        std::memcpy(pointer_, h, sizeof pointer_);
        pointer_known_ = true;
    }
    return true;
}

bool MemoFile::write(uint32_t old_block, std::string_view text, uint32_t& block, std::string& error) {
    block = 0;
    if (text.empty()) return true;
    const uint64_t need = kind_ == MemoKind::Fpt ? 8 + text.size() : text.size() + 2;
    const uint32_t blocks = static_cast<uint32_t>((need + block_size_ - 1) / block_size_);

    std::string data(static_cast<std::size_t>(blocks) * block_size_, '\0');
    if (kind_ == MemoKind::Fpt) {
        put_be32(reinterpret_cast<unsigned char*>(data.data()), 1); // text memo
        put_be32(reinterpret_cast<unsigned char*>(data.data()) + 4, static_cast<uint32_t>(text.size()));
        std::memcpy(data.data() + 8, text.data(), text.size());
    } else {
        std::memcpy(data.data(), text.data(), text.size());
        data[text.size()] = 0x1A;
        data[text.size() + 1] = 0x1A;
    }

    // An unchanged text keeps its blocks. A changed one never overwrites the
    // old: that text stays whole until the record points elsewhere.
    if (old_block != 0) {
        std::string old, ignored;
        if (read(old_block, old, ignored) && old == text) {
            block = old_block;
            return true;
        }
    }

    const bool locked = exclusive_ || held_ || file_.lock_wait(lockpos::memo, 1, true, lock_wait_ms);
    if (!locked) { error = "Memodatei ist gesperrt"; return false; }
    uint32_t next = 0;
    bool ok = read_next_free(next);
    const uint64_t length = ok ? file_.size() : 0;
    // The first text of a record held: the file as it was before it.
    if (ok && held_ && !held_known_) {
        held_size_ = length;
        if (pointer_known_) std::memcpy(held_pointer_, pointer_, sizeof pointer_);
        else ok = file_.read_at(0, held_pointer_, sizeof held_pointer_);
        held_known_ = ok;
    }
    if (ok) ok = file_.write_at(uint64_t(next) * block_size_, data.data(), data.size());
    // The pointer to the free blocks goes out with the text.
    if (ok) ok = write_next_free(next + blocks);
    if (ok) size_ = std::max<uint64_t>(size_, uint64_t(next + blocks) * block_size_);
    // What part of the text got out (a full disk, or the pointer refused)
    // goes again: the file ends where it did, and nothing of it is written later.
    else if (length && file_.size() > length) file_.truncate(length);
    if (!exclusive_ && !held_) file_.unlock(lockpos::memo, 1);
    if (!ok) { error = "Memo kann nicht geschrieben werden"; return false; }
    block = next;
    return true;
}

bool MemoFile::hold(std::string& error) {
    if (held_) return true;
    if (!exclusive_ && !file_.lock_wait(lockpos::memo, 1, true, lock_wait_ms)) {
        error = "Memodatei ist gesperrt";
        return false;
    }
    held_ = true;
    held_known_ = false;
    return true;
}

void MemoFile::release(bool keep) {
    if (!held_) return;
    held_ = false;
    if (!keep && held_known_ && file_.size() > held_size_) {
        // Cut behind the header's pointer first, which is then put back.
        file_.truncate(held_size_);
        const bool put_back = file_.write_at(0, held_pointer_, sizeof held_pointer_);
        pointer_known_ = exclusive_ && put_back;
        if (pointer_known_) std::memcpy(pointer_, held_pointer_, sizeof pointer_);
        next_cached_ = false;
        size_ = file_.size();
    }
    if (!exclusive_) file_.unlock(lockpos::memo, 1);
}

bool MemoFile::reset() {
    unsigned char h[header_size] = {};
    if (kind_ == MemoKind::Fpt) {
        put_be32(h, (header_size + block_size_ - 1) / block_size_);
        h[6] = static_cast<unsigned char>(block_size_ >> 8);
        h[7] = static_cast<unsigned char>(block_size_ & 0xFF);
    } else {
        put_le32(h, 1);
        h[16] = 0x03;
    }
    next_cached_ = false;
    pointer_known_ = false;
    // The new header over the old one before the file is cut: a failure
    // leaves a file that opens (the blocks behind the header never given out twice).
    if (!file_.write_at(0, h, sizeof h) || !file_.truncate(header_size)) {
        size_ = file_.size();
        return false;
    }
    size_ = header_size;
    return true;
}

} // namespace kv::xbase
