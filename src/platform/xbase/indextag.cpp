#include "platform/xbase/indextag.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "platform/runtime/cp1252.h"

namespace kv::xbase {

namespace {
// The operation lock of an index file (the in-use lock is lockpos::open_mode).
constexpr uint64_t kOpLock = lockpos::open_mode + 8;
constexpr int kOpLockWaitMs = 10000;
constexpr std::size_t kMapLen = 1024;   // every index file's head is at least this long
constexpr uint8_t kChangeMark[4] = {'K', 'V', 'C', 'H'};
} // namespace

IndexFileBase::~IndexFileBase() {
#if defined(__unix__)
    if (map_) ::munmap(const_cast<uint8_t*>(map_), kMapLen);
#endif
    if (staged()) discard();   // a build that never finished leaves nothing beside the place
}

// The change counter is read at every operation of a shared handle; reading it
// from a shared mapping of the file's head costs no system call.
void IndexFileBase::map_head() {
#if defined(__unix__)
    if (map_ || !shared_ || file_.size() < kMapLen) return;
    int fd = ::open((staged() ? staged_ : path_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    void* p = ::mmap(nullptr, kMapLen, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p != MAP_FAILED) map_ = static_cast<const volatile uint8_t*>(p);
#endif
}

int compare_entry(std::string_view key, uint32_t recno, std::string_view search, uint32_t search_recno) {
    std::size_t n = std::min(key.size(), search.size());
    int c = n ? std::memcmp(key.data(), search.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    if (key.size() < search.size()) return -1;
    if (recno != search_recno) return recno < search_recno ? -1 : 1;
    return 0;
}

bool IndexFileBase::open_file(const std::filesystem::path& p, bool shared, bool read_only) {
    path_ = p;
    shared_ = shared;
    read_only_ = read_only;
    if (!file_.open(p, !read_only)) return false;
    // Held while open: deleting the file elsewhere then fails, as on Windows.
    file_.lock(lockpos::open_mode, 1, false);
    map_head();
    return true;
}

bool IndexFileBase::create_file(const std::filesystem::path& p, bool staged) {
    path_ = p;
    // A file another handle has open (another user building it) is never emptied.
    if (!staged) return file_.claim(p);
    remove_build_leftovers(p);
    // Another handle of this process may be building the same file.
    for (int k = 0; k < 10; ++k) {
        std::filesystem::path part = part_path(p);
        if (k > 0) part += std::to_string(k);
        if (file_.create_new(part)) {
            // Whoever could write the index it replaces can write this one:
            // a file whose access cannot be set so is not made (the cause in last_error()).
            staged_ = part;
            if (file_.share_like(p)) return true;
            discard();   // the cause stays the handle's last error
            return false;
        }
        if (file_.last_error() != os_code_from_errno(EEXIST)) break;
    }
    return false;
}

int IndexFileBase::discard() {
    std::error_code ec;
    if (!staged()) {
        // Removed only while nobody else has it open: held exclusively meanwhile.
        if (file_.is_open() && file_.lock(lockpos::open_mode, 1, true)) {
            forget_made_by_this_process(path_);
            std::filesystem::remove(path_, ec);
        }
        file_.close();
        return ec ? ec.value() : 0;
    }
    file_.close();
    forget_made_by_this_process(staged_);
    int e = remove_file(staged_);
    if (e == ENOENT) e = 0;   // an opening elsewhere took it as a leftover
    staged_.clear();
    return e;
}

long IndexFileBase::drop_staged() {
    if (!staged()) return 0;
    const int e = discard();
    return e ? os_code_from_errno(e) : 0;
}

void remove_build_leftovers(const std::filesystem::path& p) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = folder_of(p);
    const std::string prefix = p.filename().string() + ".~";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
            continue;
        std::error_code e2;
        if (it->is_symlink(e2) || !it->is_regular_file(e2)) continue;
        OsFile f;
        if (f.open(it->path(), true) && f.lock(lockpos::open_mode, 1, true) && f.same_file_as(it->path()))
            remove_file(it->path());
    }
}

long IndexFileBase::place(bool replace) {
    if (!staged()) return 0;
    if (!file_.sync()) return file_.last_error();
    if (const int e = replace ? rename_file(staged_, path_) : move_new(staged_, path_)) return os_code_from_errno(e);
    // The folder's entry is left to the system: an index whose name a power
    // cut took is only missing, and built again at the next opening.
    staged_.clear();
    return 0;
}

void IndexFileBase::read_exact(uint64_t off, void* buf, std::size_t n) {
    if (!file_.read_at(off, buf, n))
        throw IndexDamage("Indexdatei " + path_.filename().string() + " ist beschädigt (zu kurz)"_cp);
}

void IndexFileBase::write_exact(uint64_t off, const void* buf, std::size_t n) {
    if (read_only_) throw IndexError("Indexdatei " + path_.filename().string() + " ist schreibgeschützt"_cp);
    bool written = true;
    if (shared_ && !changed_ && depth_ > 0) {
        // Odd while the change is under way, so that lock-free readers know.
        counter_ |= 1;
        written = write_counter(counter_);
    }
    if (written && journal_) keep_replaced(off, n);
    if (!written || !file_.write_at(off, buf, n)) {
        // Part of a change may be in the file: it stays marked as damaged (the
        // mark overwrites bytes that are there, so it goes in on a full disk),
        // and no page read before is trusted again. Within a change the mark
        // is there already, and undo_change() may still take it all back.
        if (journal_) change_failed_ = true;
        else if (!marked_ && file_.write_at(change_mark_offset(), kChangeMark, 4)) marked_ = true;
        broken_ = true;
        drop_cache();
        throw write_refused();
    }
    if (off + n > size_) size_ = off + n;
    changed_ = true;
}

IndexWriteError IndexFileBase::write_refused() const {
    return IndexWriteError("Indexdatei " + path_.filename().string() + " kann nicht geschrieben werden",
                           file_.last_error());
}

void IndexFileBase::keep_replaced(uint64_t off, std::size_t n) {
    // What lies past the file's end before the change goes with the cut at its undoing.
    if (off >= size_before_) return;
    Replaced r{off, std::string(std::size_t(std::min<uint64_t>(n, size_before_ - off)), '\0')};
    r.bytes.resize(file_.read_some_at(off, r.bytes.data(), r.bytes.size()));
    replaced_.push_back(std::move(r));
}

bool IndexFileBase::cut_file(uint64_t n) {
    if (journal_) {
        const uint64_t end = std::min(file_.size(), size_before_);
        if (n < end) keep_replaced(n, std::size_t(end - n));
    }
    if (!file_.truncate(n)) {
        if (journal_) change_failed_ = true;
        return false;
    }
    size_ = n;
    return true;
}

bool IndexFileBase::write_counter(uint32_t c) {
    const uint8_t b[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
    return file_.write_at(counter_offset(), b, std::size_t(counter_bytes()));
}

uint32_t IndexFileBase::read_counter() {
    uint8_t b[4] = {};
    std::size_t nb = std::size_t(counter_bytes());
    if (map_) {
        std::atomic_thread_fence(std::memory_order_acquire);
        for (std::size_t i = 0; i < nb; ++i) b[i] = map_[counter_offset() + i];
        std::atomic_thread_fence(std::memory_order_acquire);
    } else if (file_.read_some_at(counter_offset(), b, nb) != nb) {
        return counter_;
    }
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void IndexFileBase::fail_damaged(const char* what) {
    throw IndexDamage("Indexdatei " + path_.filename().string() + " ist beschädigt ("_cp + what + ")");
}

bool IndexFileBase::change_mark_found() {
    uint8_t b[4] = {};
    const uint64_t at = change_mark_offset();
    if (map_ && at + 4 <= kMapLen) {
        std::atomic_thread_fence(std::memory_order_acquire);
        for (std::size_t i = 0; i < 4; ++i) b[i] = map_[at + i];
    } else if (file_.read_some_at(at, b, 4) != 4) {
        return false;
    }
    return std::memcmp(b, kChangeMark, 4) == 0;
}

// Within an operation begun here: a failed write ends it before the error goes on.
void IndexFileBase::write_change_mark(bool on) {
    static const uint8_t none[4] = {};
    try {
        write_exact(change_mark_offset(), on ? kChangeMark : none, 4);
    } catch (...) {
        end(true);
        throw;
    }
    marked_ = on;
}

void IndexFileBase::keep_change_mark(uint8_t* head) const {
    if (marked_) std::memcpy(head + change_mark_offset(), kChangeMark, 4);
}

void IndexFileBase::begin(bool write) {
    if (depth_++ > 0) return;
    changed_ = false;
    if (shared_) {
        if (!file_.lock_wait(kOpLock, 1, write, kOpLockWaitMs)) {
            --depth_;
            throw IndexError("Indexdatei " + path_.filename().string() + " ist gesperrt");
        }
        uint32_t c = read_counter();
        if (c != counter_) {
            counter_ = c;
            drop_cache();
        }
        size_ = file_.size();
    } else if (size_ == 0) {
        size_ = file_.size();
    }
    // We hold the operation lock: a mark that is not ours was left by a writer that stopped midway.
    if (!reading_damaged_ && (broken_ || ((shared_ || !mark_checked_) && !marked_ && change_mark_found()))) {
        --depth_;
        if (shared_) file_.unlock(kOpLock, 1);
        fail_damaged(broken_ ? "Schreibfehler" : "Schreibvorgang unterbrochen");
    }
    if (!reading_damaged_) mark_checked_ = true;
}

void IndexFileBase::begin_change() {
    begin(true);
    if (!journal_) {
        journal_ = true;
        change_failed_ = false;
        replaced_.clear();
        size_before_ = file_.size();
        counter_before_ = counter_;
        marked_before_ = marked_;
    }
    if (marked_) return;
    try {
        write_exact(change_mark_offset(), kChangeMark, 4);
    } catch (...) {
        undo_change();
        throw;
    }
    marked_ = true;
}

void IndexFileBase::end_change(bool ok) {
    if (ok && !broken_ && depth_ == 1) {
        // The change's last writes (the mark cleared, the counter even again)
        // go while it can still be taken back: a failure throws with the
        // journal kept, and undo_change() is the way out.
        // An exclusive handle's change is complete when its table settles.
        if (shared_ && marked_) {
            static const uint8_t none[4] = {};
            write_exact(change_mark_offset(), none, 4);
            marked_ = false;
        }
        if (changed_) {
            uint32_t even = (counter_ | 1) + 1;
            if (counter_bytes() == 2) even &= 0xFFFF;
            if (!write_counter(even)) {
                change_failed_ = broken_ = true;
                throw write_refused();
            }
            counter_ = even;
            changed_ = false;
        }
    }
    journal_ = change_failed_ = false;
    replaced_.clear();
    if (!ok) broken_ = true;
    end(true);
}

bool IndexFileBase::undo_change() {
    if (!journal_) {
        end_change(false);
        return false;
    }
    // The mark this change set stays in the file until every other byte is
    // back: a take-back that fails, or is cut off, at any of its writes
    // leaves the file marked, to be built anew at its next opening.
    const uint64_t mark_at = change_mark_offset();
    const bool keep_mark = marked_ && !marked_before_;
    // The mark's bytes before the change: what the first write over them kept
    // (the writes go back last to first, so the first one's bytes stay here).
    std::string mark_was(4, '\0');
    bool mark_replaced = false;
    bool ok = true;
    undo_error_ = 0;
    const auto failed = [&] {
        if (ok) undo_error_ = file_.last_error();
        ok = false;
    };
    for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) {
        std::string bytes = it->bytes;
        if (keep_mark)
            for (uint64_t i = 0; i < 4; ++i)
                if (mark_at + i >= it->off && mark_at + i < it->off + bytes.size()) {
                    mark_was[std::size_t(i)] = bytes[std::size_t(mark_at + i - it->off)];
                    mark_replaced = true;
                    bytes[std::size_t(mark_at + i - it->off)] = char(kChangeMark[i]);
                }
        if (!file_.write_at(it->off, bytes.data(), bytes.size()) && !file_.holds(it->off, bytes)) failed();
    }
    if (file_.size() > size_before_ && !file_.truncate(size_before_)) failed();
    // The counter as it was: the file is, and other handles' pages are good.
    if (ok && shared_ && !write_counter(counter_before_)) failed();
    // Last, the mark goes as it was before the change.
    if (ok && mark_replaced && !file_.write_at(mark_at, mark_was.data(), 4) && !file_.holds(mark_at, mark_was)) failed();
    journal_ = change_failed_ = false;
    replaced_.clear();
    drop_cache();
    size_ = file_.size();
    if (ok) {
        broken_ = false;
        marked_ = marked_before_;
        counter_ = counter_before_;
        changed_ = false;
    } else {
        broken_ = true;
        if (!marked_ && file_.write_at(change_mark_offset(), kChangeMark, 4)) marked_ = true;
    }
    end(true);
    return ok;
}

void IndexFileBase::settle() {
    if (!marked_ || broken_ || depth_ > 0) return;
    begin(true);
    write_change_mark(false);
    end(true);
    // The head's change counter, written as the operation ended, failed.
    if (broken_) throw write_refused();
}

void IndexFileBase::end(bool write) {
    if (--depth_ > 0) return;
    if (write && changed_) {
        // Even again: the change is complete.
        counter_ = (counter_ | 1) + 1;
        if (counter_bytes() == 2) counter_ &= 0xFFFF;
        if (!write_counter(counter_)) {
            // Not trusted again before it is built anew; a file being made is dropped.
            broken_ = true;
            if (!marked_ && file_.write_at(change_mark_offset(), kChangeMark, 4)) marked_ = true;
            drop_cache();
        }
        changed_ = false;
    }
    if (shared_) file_.unlock(kOpLock, 1);
}

void IndexFileBase::begin_read(bool lock) {
    if (broken_ && !reading_damaged_) fail_damaged("Schreibfehler");
    ++depth_;
    read_locked_ = false;
    uint32_t c = read_counter();
    if (lock || (c & 1)) {
        // A writer is at work (or a read failed): wait for it under the read lock.
        if (!file_.lock_wait(kOpLock, 1, false, kOpLockWaitMs)) {
            --depth_;
            throw IndexError("Indexdatei " + path_.filename().string() + " ist gesperrt");
        }
        read_locked_ = true;
        c = read_counter();
        if (!marked_ && !reading_damaged_ && change_mark_found()) {
            --depth_;
            file_.unlock(kOpLock, 1);
            read_locked_ = false;
            fail_damaged("Schreibvorgang unterbrochen");
        }
    }
    if (c != counter_) {
        counter_ = c;
        drop_cache();
    }
    read_start_ = c;
}

bool IndexFileBase::end_read() {
    --depth_;
    if (read_locked_) {
        file_.unlock(kOpLock, 1);
        read_locked_ = false;
        return true;
    }
    return read_counter() == read_start_;
}

} // namespace kv::xbase
