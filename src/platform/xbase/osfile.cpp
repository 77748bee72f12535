#include "platform/xbase/osfile.h"
#include "platform/runtime/oserror.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <memory>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <unordered_map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kv::xbase {

namespace {

// The files this process made, by device and inode: a file keeps them when it is moved.
// A file's identity: its device and number, and where the file system
// keeps it, its birth time, so that a number given again to a new file
// (another user's) never counts as the old one's.
using FileId = std::tuple<dev_t, ino_t, long long, long>;

bool file_id(int dirfd, const char* path, int flags, FileId& id) {
    struct statx sx {};
    if (::statx(dirfd, path, flags, STATX_INO | STATX_BTIME, &sx) != 0) return false;
    const bool born = sx.stx_mask & STATX_BTIME;
    id = {makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, born ? sx.stx_btime.tv_sec : 0,
          born ? long(sx.stx_btime.tv_nsec) : 0L};
    return true;
}

bool file_id(const fs::path& p, FileId& id) { return file_id(AT_FDCWD, p.c_str(), 0, id); }

struct MadeFiles {
    std::mutex lock;
    std::set<FileId> ids;
};

MadeFiles& made_files() {
    static MadeFiles m;
    return m;
}

void note_made(int fd) {
    FileId id;
    if (!file_id(fd, "", AT_EMPTY_PATH, id)) return;
    MadeFiles& m = made_files();
    const std::lock_guard<std::mutex> hold(m.lock);
    m.ids.insert(id);
}

} // namespace

bool made_by_this_process(const fs::path& p) {
    FileId id;
    if (!file_id(p, id)) return false;
    MadeFiles& m = made_files();
    const std::lock_guard<std::mutex> hold(m.lock);
    return m.ids.count(id) > 0;
}

void forget_made_by_this_process(const fs::path& p) {
    FileId id;
    if (!file_id(p, id)) return;
    MadeFiles& m = made_files();
    const std::lock_guard<std::mutex> hold(m.lock);
    m.ids.erase(id);
}

long os_code_from_errno(int e) {
    switch (e) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES: case EPERM: case EROFS: case EISDIR: return 5;
    case EXDEV: return 17;
    case EBUSY: case ETXTBSY: return 32;
    case EAGAIN: return 33;
    case EEXIST: case ENOTEMPTY: return 183;
    case EIO: return 1117;
    case ENOSPC: case EFBIG: case EDQUOT: note_disk_full(); return OS_DISK_FULL;
    default: return 31; // general failure
    }
}

OsFile::~OsFile() { close(); }

OsFile::OsFile(OsFile&& o) noexcept
    : fd_(o.fd_), writable_(o.writable_), last_error_(o.last_error_), map_(o.map_), map_len_(o.map_len_),
      known_end_(o.known_end_), map_failed_(o.map_failed_) {
    o.fd_ = -1;
    o.map_ = nullptr;
    o.map_len_ = o.known_end_ = 0;
}
OsFile& OsFile::operator=(OsFile&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_; writable_ = o.writable_; last_error_ = o.last_error_;
        map_ = o.map_; map_len_ = o.map_len_; known_end_ = o.known_end_; map_failed_ = o.map_failed_;
        o.fd_ = -1;
        o.map_ = nullptr;
        o.map_len_ = o.known_end_ = 0;
    }
    return *this;
}

bool OsFile::open(const fs::path& p, bool writable) {
    close();
    fd_ = ::open(p.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd_ < 0) { last_error_ = os_code_from_errno(errno); return false; }
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_); fd_ = -1; last_error_ = 5; return false;
    }
    writable_ = writable;
    return true;
}

fs::path folder_of(const fs::path& p) { return p.parent_path().empty() ? fs::path(".") : p.parent_path(); }

namespace {
// Opens p with flags, made new where it was not there: the descriptor (-1,
// errno set, on failure), and whether it was made.
int open_or_make(const fs::path& p, int flags, bool& made) {
    for (int k = 0; k < 8; ++k) {
        const int fd = ::open(p.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST) {
            made = fd >= 0;
            return fd;
        }
        const int old = ::open(p.c_str(), flags);
        if (old >= 0 || errno != ENOENT) {   // gone between the two: made anew
            made = false;
            return old;
        }
    }
    return -1;
}
} // namespace

bool OsFile::create(const fs::path& p) {
    close();
    bool made = false;
    fd_ = open_or_make(p, O_RDWR | O_TRUNC | O_CLOEXEC, made);
    if (fd_ < 0) { last_error_ = os_code_from_errno(errno); return false; }
    writable_ = true;
    if (made) share_with_folder_group(folder_of(p));
    return true;
}

bool OsFile::claim(const fs::path& p) {
    close();
    bool made = false;
    fd_ = open_or_make(p, O_RDWR | O_CLOEXEC, made);
    if (fd_ < 0) { last_error_ = os_code_from_errno(errno); return false; }
    writable_ = true;
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        last_error_ = 5;
        return false;
    }
    if (!lock(lockpos::open_mode, 1, true)) {
        close();
        last_error_ = 32;
        return false;
    }
    if (::ftruncate(fd_, 0) != 0) {
        const long e = os_code_from_errno(errno);
        close();
        last_error_ = e;
        return false;
    }
    lock(lockpos::open_mode, 1, false);   // from exclusive to shared, never let go in between
    if (made) share_with_folder_group(folder_of(p));
    note_made(fd_);
    return true;
}

bool OsFile::create_new(const fs::path& p) {
    // Made only once it is held under its name: a file that another
    // process's removal of leftovers took before the lock (it holds one
    // exclusively while it removes it) is made again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        close();
        fd_ = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0) { last_error_ = os_code_from_errno(errno); return false; }
        writable_ = true;
        const bool held = lock(lockpos::open_mode, 1, false);
        // Without such locks (some network file systems) it is made as it is.
        const bool taken = !held && (errno == EAGAIN || errno == EACCES);
        if (!taken && same_file_as(p)) {
            share_with_folder_group(folder_of(p));
            note_made(fd_);
            return true;
        }
    }
    close();
    last_error_ = 32;
    return false;
}

void OsFile::close() {
    unmap();
    known_end_ = 0;
    map_failed_ = false;
    if (fd_ >= 0) ::close(fd_); // drops every lock of this description
    fd_ = -1;
}

void OsFile::unmap() {
    if (map_) ::munmap(map_, static_cast<std::size_t>(map_len_));
    map_ = nullptr;
    map_len_ = 0;
}

bool OsFile::remap(uint64_t need) {
    unmap();
    // Room to grow, so that a table others append to is not remapped on every
    // new record; the part past the end is never touched (see read_mapped).
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    uint64_t len = need + std::max<uint64_t>(64 * 1024, need / 8);
    len = (len + page - 1) / page * page;
    if (len > static_cast<uint64_t>(SIZE_MAX)) { map_failed_ = true; return false; }
    void* p = ::mmap(nullptr, static_cast<std::size_t>(len), PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) { map_failed_ = true; return false; }
    map_ = static_cast<char*>(p);
    map_len_ = len;
    return true;
}

bool OsFile::read_mapped(uint64_t off, void* buf, std::size_t n) {
    if (fd_ < 0 || map_failed_) return read_at(off, buf, n);
    // Pages past the file's end fault (SIGBUS) when touched: anything beyond
    // the last size seen is checked afresh first. Only an exclusive handle
    // shrinks a file, and it never coexists with a shared one.
    if (n > known_end_ || off > known_end_ - n) {
        size();
        if (n > known_end_ || off > known_end_ - n) return read_at(off, buf, n); // reports the short read
    }
    if (off + n > map_len_ && !remap(known_end_)) return read_at(off, buf, n);
    std::memcpy(buf, map_ + off, n);
    return true;
}

std::size_t OsFile::read_some_at(uint64_t off, void* buf, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) { if (errno == EINTR) continue; last_error_ = os_code_from_errno(errno); break; }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

bool OsFile::read_at(uint64_t off, void* buf, std::size_t n) { return read_some_at(off, buf, n) == n; }

namespace {
bool refused_growth(int fd, uint64_t off, std::size_t& n, int& err);
int io_fault_for(IoCall call, int fd);
void kill_after(IoCall call, int fd);
} // namespace

bool OsFile::write_at(uint64_t off, const void* buf, std::size_t n) {
    if (const int e = io_fault_for(IoCall::write, fd_)) {
        last_error_ = os_code_from_errno(e);
        return false;
    }
    int refused = 0;
    if (refused_growth(fd_, off, n, refused) && n == 0) {
        last_error_ = os_code_from_errno(refused);
        return false;
    }
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) { if (errno == EINTR) continue; last_error_ = os_code_from_errno(errno); return false; }
        done += static_cast<std::size_t>(r);
    }
    kill_after(IoCall::write, fd_);
    if (refused == 0) return true;
    last_error_ = os_code_from_errno(refused);
    return false;
}

bool OsFile::holds(uint64_t off, std::string_view bytes) {
    std::string now(bytes.size(), '\0');
    return read_at(off, now.data(), now.size()) && now == bytes;
}

uint64_t OsFile::size() {
    struct stat st {};
    if (fstat(fd_, &st) != 0) { known_end_ = 0; return 0; }
    known_end_ = static_cast<uint64_t>(st.st_size);
    return known_end_;
}

bool OsFile::truncate(uint64_t n) {
    known_end_ = std::min(known_end_, n); // before the cut, so no read can reach the dropped pages
    if (::ftruncate(fd_, static_cast<off_t>(n)) == 0) return true;
    last_error_ = os_code_from_errno(errno);
    return false;
}
namespace {

fs::path path_of(int fd) {
    std::error_code ec;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
}

// A file system that keeps no writes of its own to force (EINVAL) has nothing to sync.
bool synced(int result) { return result == 0 || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP; }

} // namespace

namespace {

// Whether the folder holds the file, directly or below.
bool within_folder(const fs::path& file, const fs::path& folder) {
    auto f = file.begin();
    for (const fs::path& part : folder) {
        if (part.empty()) continue;   // a trailing separator
        if (f == file.end() || *f != part) return false;
        ++f;
    }
    return true;
}

std::function<int(const fs::path&, uint64_t)> fault_from_environment() {
    const char* folder = std::getenv("KORVAN_DISKFULL");
    if (!folder || !*folder) return {};
    std::error_code ec;
    fs::path full = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    return [full](const fs::path& file, uint64_t) { return within_folder(file, full) ? ENOSPC : 0; };
}

std::function<int(const fs::path&, uint64_t)>& write_fault() {
    static std::function<int(const fs::path&, uint64_t)> f = fault_from_environment();
    return f;
}

// With a write fault set: whether it refuses the write's growth of the file
// (err its errno); n is then cut to the part within the file's old length.
bool refused_growth(int fd, uint64_t off, std::size_t& n, int& err) {
    if (!write_fault()) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (off + n <= size) return false;
    err = write_fault()(path_of(fd), off + n - size);
    if (err == 0) return false;
    n = off < size ? static_cast<std::size_t>(size - off) : 0;
    return true;
}

} // namespace

void set_write_fault(std::function<int(const fs::path&, uint64_t)> fault) { write_fault() = std::move(fault); }

namespace {

using IoFault = std::function<int(IoCall, const fs::path&, const fs::path&)>;

// <call>:<n>[:<name>] (the form of KORVAN_IOFAULT and KORVAN_IOKILL): true
// for the n-th such call on a file of the name; empty when the variable is not set.
std::function<bool(IoCall, const fs::path&, const fs::path&)> nth_call_from_environment(const char* variable) {
    const char* spec = std::getenv(variable);
    if (!spec || !*spec) return {};
    const std::string s = spec;
    const std::size_t a = s.find(':');
    if (a == std::string::npos) return {};
    const std::size_t b = s.find(':', a + 1);
    const std::string kind = s.substr(0, a);
    const long nth = std::atol(s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1).c_str());
    const std::string name = b == std::string::npos ? std::string() : s.substr(b + 1);
    IoCall call;
    if (kind == "write") call = IoCall::write;
    else if (kind == "sync") call = IoCall::sync;
    else if (kind == "rename") call = IoCall::rename;
    else if (kind == "remove") call = IoCall::remove;
    else return {};
    if (nth < 1) return {};
    const auto named = [name](const fs::path& p) {
        // A file written beside its place under a name of its own counts as the file.
        std::string f = p.filename().string();
        if (const auto t = f.rfind(".~"); t != std::string::npos && t + 2 < f.size() &&
                                          f.find_first_not_of("0123456789", t + 2) == std::string::npos)
            f.resize(t);
        return f.size() == name.size() && std::equal(f.begin(), f.end(), name.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    auto seen = std::make_shared<std::atomic<long>>(0);
    return [=](IoCall c, const fs::path& p, const fs::path& other) {
        if (c != call || !(name.empty() || named(p) || (!other.empty() && named(other)))) return false;
        return seen->fetch_add(1) + 1 == nth;
    };
}

// KORVAN_IOFAULT: the call chosen fails with EIO.
IoFault io_fault_from_environment() {
    auto nth = nth_call_from_environment("KORVAN_IOFAULT");
    if (!nth) return {};
    return [nth](IoCall c, const fs::path& p, const fs::path& other) { return nth(c, p, other) ? EIO : 0; };
}

IoFault& io_fault() {
    static IoFault f = io_fault_from_environment();
    return f;
}

// KORVAN_IOCOUNT=<file>: each call the seam is asked about is noted there,
// one line a call ("write PATH", a move with " > NEW NAME"), so that a test
// learns how many calls of each kind a command makes, and on which files.
int count_file() {
    static const int fd = [] {
        const char* f = std::getenv("KORVAN_IOCOUNT");
        return f && *f ? ::open(f, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

void note_call(IoCall call, const fs::path& p, const fs::path& other) {
    static const char* const kinds[] = {"write", "sync", "rename", "remove"};
    std::string line = std::string(kinds[static_cast<int>(call)]) + " " + p.string();
    if (!other.empty()) line += " > " + other.string();
    line += '\n';
    (void)!::write(count_file(), line.data(), line.size());
}

int io_fault_for(IoCall call, const fs::path& p, const fs::path& other = {}) {
    if (count_file() >= 0) note_call(call, p, other);
    return io_fault() ? io_fault()(call, p, other) : 0;
}

int io_fault_for(IoCall call, int fd) {
    if (count_file() >= 0) note_call(call, path_of(fd), {});
    return io_fault() ? io_fault()(call, path_of(fd), fs::path()) : 0;
}

// KORVAN_IOKILL: the process ends with SIGKILL, as a power cut stops it,
// right after the call chosen is done (a moved file has its new name, the
// folder's entries are not yet written).
const std::function<bool(IoCall, const fs::path&, const fs::path&)>& io_kill() {
    static const auto nth = nth_call_from_environment("KORVAN_IOKILL");
    return nth;
}

// KORVAN_IOHOLD (with KORVAN_IOHOLD_FLAG=<file>): right after the call
// chosen is done the process makes that file and goes on only once it is
// gone, so that a test can act while a command stands at that step.
const std::function<bool(IoCall, const fs::path&, const fs::path&)>& io_hold() {
    static const auto nth = nth_call_from_environment("KORVAN_IOHOLD");
    return nth;
}

void hold_while_flagged() {
    const char* flag = std::getenv("KORVAN_IOHOLD_FLAG");
    if (!flag || !*flag) return;
    const int fd = ::open(flag, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ::close(fd);
    // Bounded, so that a test that died leaves no process waiting for good.
    for (int i = 0; i < 60000 && ::access(flag, F_OK) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void kill_after(IoCall call, const fs::path& p, const fs::path& other = {}) {
    if (io_kill() && io_kill()(call, p, other)) {
        ::raise(SIGKILL);
        std::_Exit(137);
    }
    if (io_hold() && io_hold()(call, p, other)) hold_while_flagged();
}

void kill_after(IoCall call, int fd) {
    if (io_kill() || io_hold()) kill_after(call, path_of(fd));
}

} // namespace

void set_io_fault(IoFault fault) { io_fault() = std::move(fault); }

int rename_file(const fs::path& from, const fs::path& to) {
    if (const int e = io_fault_for(IoCall::rename, from, to)) return e;
    if (std::rename(from.c_str(), to.c_str()) != 0) return errno;
    kill_after(IoCall::rename, from, to);
    return 0;
}

int remove_file(const fs::path& p) {
    if (const int e = io_fault_for(IoCall::remove, p)) return e;
    if (::unlink(p.c_str()) != 0) return errno;
    kill_after(IoCall::remove, p);
    return 0;
}

namespace {

int move_new_unchecked(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!cannot_exchange(errno)) return errno;
#endif
    // A file system that cannot refuse the replacement in the move: a second
    // name made only where none is, then the first one dropped.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST || !(errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS)) return errno;
    // Without links either (a FAT or SMB share): checked, then moved.
    std::error_code ec;
    if (fs::exists(to, ec)) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

int move_new(const fs::path& from, const fs::path& to) {
    if (const int e = io_fault_for(IoCall::rename, from, to)) return e;
    const int e = move_new_unchecked(from, to);
    if (e == 0) kill_after(IoCall::rename, from, to);
    return e;
}

bool OsFile::sync() {
    if (const int e = io_fault_for(IoCall::sync, fd_)) {
        last_error_ = os_code_from_errno(e);
        return false;
    }
    if (const int e = sync_fault_set() ? sync_fault_for(path_of(fd_)) : 0) {
        last_error_ = os_code_from_errno(e);
        return false;
    }
    if (synced(::fdatasync(fd_))) {
        kill_after(IoCall::sync, fd_);
        return true;
    }
    last_error_ = os_code_from_errno(errno);
    return false;
}

bool sync_folder(const fs::path& dir, long* os_code) {
    int e = io_fault_for(IoCall::sync, dir);
    if (e == 0) e = sync_folder_entries(dir);
    if (e == 0) kill_after(IoCall::sync, dir);
    if (e && os_code) *os_code = os_code_from_errno(e);
    return e == 0;
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return a == b || (fs::equivalent(a, b, ec) && !ec);
}

namespace {
std::function<int(const fs::path&, const fs::path&)>& exchange_fault() {
    static std::function<int(const fs::path&, const fs::path&)> f;
    return f;
}
} // namespace

void set_exchange_fault(std::function<int(const fs::path&, const fs::path&)> fault) {
    exchange_fault() = std::move(fault);
}

int exchange_names(const fs::path& a, const fs::path& b) {
    if (exchange_fault())
        if (const int e = exchange_fault()(a, b)) return e;
    if (const int e = io_fault_for(IoCall::rename, a, b)) return e;
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) return errno;
    kill_after(IoCall::rename, a, b);
    return 0;
#else
    (void)a;
    (void)b;
    return ENOSYS;
#endif
}

bool cannot_exchange(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

namespace {
bool ofd_lock(int fd, uint64_t off, uint64_t len, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}
} // namespace

bool OsFile::lock(uint64_t off, uint64_t len, bool exclusive) {
    // A shared lock on a write-only description is not possible; ours are never write-only.
    if (exclusive && !writable_) { last_error_ = 5; return false; }
    if (ofd_lock(fd_, off, len, exclusive ? F_WRLCK : F_RDLCK)) return true;
    last_error_ = 33;
    return false;
}

bool OsFile::lock_wait(uint64_t off, uint64_t len, bool exclusive, int timeout_ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (lock(off, len, exclusive)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void OsFile::unlock(uint64_t off, uint64_t len) { ofd_lock(fd_, off, len, F_UNLCK); }

bool OsFile::same_file_as(const fs::path& p) {
    struct stat a {}, b {};
    if (fstat(fd_, &a) != 0 || stat(p.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void OsFile::share_with_folder_group(const fs::path& dir) {
    struct stat d {}, f {};
    if (fd_ < 0 || ::stat(dir.c_str(), &d) != 0 || ::fstat(fd_, &f) != 0 || !(d.st_mode & S_IWGRP)) return;
    if (f.st_gid != d.st_gid && ::fchown(fd_, static_cast<uid_t>(-1), d.st_gid) != 0) return;
    (void)::fchmod(fd_, (f.st_mode & 07777) | S_IRGRP | S_IWGRP);
}

bool OsFile::create_new_shared(const fs::path& p) {
    const fs::path part = part_path(p);
    std::error_code ec;
    fs::remove(part, ec);   // this process's own, left by an earlier try
    if (!create_new(part)) return false;
    if (const int e = move_new_unchecked(part, p)) {
        close();
        fs::remove(part, ec);
        last_error_ = os_code_from_errno(e);
        return false;
    }
    return true;
}

bool OsFile::share_like(const fs::path& like) {
    struct stat o {}, f {};
    if (fd_ < 0) return true;
    if (::fstat(fd_, &f) != 0) {
        last_error_ = os_code_from_errno(errno);
        return false;
    }
    if (like.empty() || ::stat(like.c_str(), &o) != 0 || !S_ISREG(o.st_mode)) {
        share_with_folder_group(folder_of(like));
        return true;
    }
    // Each on its own: a user who may not give the file away may still give it the group.
    if (o.st_uid != f.st_uid) (void)::fchown(fd_, o.st_uid, static_cast<gid_t>(-1));
    if (o.st_gid != f.st_gid) (void)::fchown(fd_, static_cast<uid_t>(-1), o.st_gid);
    if (::fstat(fd_, &f) != 0) {
        last_error_ = os_code_from_errno(errno);
        return false;
    }
    // Only the access bits: a data file never runs, so it takes no set-user,
    // set-group or sticky bit from the file it replaces.
    mode_t mode = o.st_mode & 0777;
    // Another group keeps the bits it was made with: the old file's group's may not be meant for it.
    if (f.st_gid != o.st_gid) mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | (f.st_mode & S_IRWXG);
    if (::fchmod(fd_, mode) == 0) return true;
    last_error_ = os_code_from_errno(errno);
    return false;
}

bool OsFile::hold_alone(const fs::path& p) {
    if (open(p, true)) {
        if (lock(lockpos::open_mode, 1, true)) return true;
        close();
        last_error_ = 32;
        return false;
    }
    if (last_error_ != 5 || !open(p, false)) return false;
    if (!lock(lockpos::open_mode, 1, false) || held_elsewhere()) {
        close();
        last_error_ = 32;
        return false;
    }
    return true;
}

bool OsFile::held_elsewhere() { return held_elsewhere_at(lockpos::open_mode); }

bool OsFile::held_elsewhere_at(uint64_t off) {
    // Locks of this description never stand in the way of its own question.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = 1;
    return fd_ >= 0 && ::fcntl(fd_, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

int remove_held_file(OsFile& f, const fs::path& p) {
    if (f.writable()) return remove_file(p);   // the exclusive lock keeps every other handle out
    if (const int e = io_fault_for(IoCall::remove, p)) return e;
    const fs::path away = part_path(p);
    if (const int e = move_new_unchecked(p, away)) return e;
    if (f.held_elsewhere()) {
        (void)move_new_unchecked(away, p);
        return EBUSY;
    }
    if (::unlink(away.c_str()) != 0) {
        const int e = errno;
        (void)move_new_unchecked(away, p);
        return e;
    }
    kill_after(IoCall::remove, p);
    return 0;
}

std::string owner_of(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return {};
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(st.st_uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(st.st_uid);
}

unsigned usable_cores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {
// The address space this process may take (the lower of its limits on the
// address space and on data), 0 for none.
uint64_t address_space_limit() {
    uint64_t least = 0;
    for (int which : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit rl {};
        if (::getrlimit(which, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) continue;
        const uint64_t cur = uint64_t(rl.rlim_cur);
        if (least == 0 || cur < least) least = cur;
    }
    return least;
}
} // namespace

void share_arena_when_limited() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
    // Asked at each build, as a limit may come after the start (a forked
    // child's, say). glibc heeds it until it has made more than eight
    // arenas, which no process does before its first build's threads.
    if (address_space_limit() != 0) ::mallopt(M_ARENA_MAX, 1);
#endif
}

namespace {
struct RefusedRequests {
    std::atomic<uint64_t> seen{0}, from{0}, to{0}, refused{0};
};
RefusedRequests& refusing() {
    static RefusedRequests r;
    return r;
}
// Throws for a request the test seam refuses.
void refuse_if_asked() {
    RefusedRequests& r = refusing();
    if (r.to.load(std::memory_order_relaxed) == 0) return;
    const uint64_t n = r.seen.fetch_add(1) + 1;
    if (n >= r.from.load() && n < r.to.load()) {
        r.refused.fetch_add(1);
        throw std::bad_alloc();
    }
}
} // namespace

uint64_t refuse_build_memory(uint64_t from, uint64_t count) {
    RefusedRequests& r = refusing();
    r.to = 0;
    const uint64_t before = r.refused.exchange(0);
    r.seen = 0;
    r.from = from;
    r.to = count ? from + count : 0;
    return before;
}

#ifdef MADV_HUGEPAGE
namespace {
constexpr std::size_t kLargePage = std::size_t(2) << 20;
constexpr std::size_t kOwnMapping = std::size_t(4) << 10;    // from the pool from here
constexpr std::size_t kLargeFrom = std::size_t(1) << 20;     // on large pages from here
constexpr std::size_t kKeptInBuild = std::size_t(64) << 20;  // kept at most while a build runs
constexpr std::size_t kKeptAfter = std::size_t(32) << 20;    // and after the last build

std::size_t mapping_length(std::size_t bytes) {
    const std::size_t step = bytes >= kLargeFrom ? kLargePage : kOwnMapping;
    return (bytes + step - 1) / step * step;
}

// A mapping of whole large pages, aligned to them and asked to be backed by them.
void* map_large(std::size_t len) {
    // Mapped one large page longer, then cut to a large-page boundary.
    void* m = ::mmap(nullptr, len + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(m);
    const auto from = (at + kLargePage - 1) & ~(kLargePage - 1);
    if (from > at) ::munmap(m, from - at);
    if (at + len + kLargePage > from + len) ::munmap(reinterpret_cast<void*>(from + len), at + kLargePage - from);
    // Only advice: where the system says no, the pages stay small.
    ::madvise(reinterpret_cast<void*>(from), len, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(from);
}

// Mappings given out, and those given back while a build runs: kept for the
// build's next buffers instead of being faulted in and cleared again.
// Buffers under a megabyte are cut from shared large pages (each unmapped
// on its own when given back for good).
struct BuildPool {
    std::mutex mx;
    int scopes = 0;
    std::unordered_map<void*, std::size_t> length;   // every mapping given out or kept
    std::multimap<std::size_t, void*> kept;          // by length
    std::size_t kept_bytes = 0;
    char* slab = nullptr;                            // the rest of the large page being cut
    bool keep_none = false;                          // memory ran out: nothing is kept until the builds end
    std::size_t slab_left = 0;

    // Under the lock. Memory has run out: what is kept goes back, so that
    // the build can go on with less.
    void give_back_kept() noexcept {
        for (auto& [len, p] : kept) {
            length.erase(p);
            ::munmap(p, len);
        }
        kept.clear();
        kept_bytes = 0;
    }

    // Under the lock.
    void* map_or_give_back(std::size_t len) {
        try {
            return map_large(len);
        } catch (const std::bad_alloc&) {
            if (kept.empty()) throw;
            give_back_kept();
            return map_large(len);
        }
    }

    // Under the lock.
    void* cut(std::size_t len) {
        if (slab_left < len) {
            if (slab_left) ::munmap(slab, slab_left);
            slab_left = 0;
            slab = static_cast<char*>(map_or_give_back(kLargePage));
            slab_left = kLargePage;
        }
        void* p = slab;
        slab += len;
        slab_left -= len;
        return p;
    }
};
BuildPool& pool() {
    static BuildPool p;
    return p;
}
} // namespace

void* build_memory(std::size_t bytes) {
    refuse_if_asked();
    if (bytes < kOwnMapping) return ::operator new(bytes);
    const std::size_t len = mapping_length(bytes);
    BuildPool& bp = pool();
    {
        std::lock_guard<std::mutex> lock(bp.mx);
        // A kept mapping up to half as large again serves.
        auto it = bp.kept.lower_bound(len);
        if (it != bp.kept.end() && it->first <= len + len / 2) {
            void* p = it->second;
            bp.kept_bytes -= it->first;
            bp.kept.erase(it);
            return p;
        }
        if (len < kLargeFrom) {
            void* p = bp.cut(len);
            try {
                bp.length.emplace(p, len);
            } catch (...) {
                // The piece was the last one cut: back onto the slab.
                bp.slab = static_cast<char*>(p);
                bp.slab_left += len;
                throw;
            }
            return p;
        }
    }
    void* p = nullptr;
    try {
        p = map_large(len);
    } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> lock(bp.mx);
        p = bp.map_or_give_back(len);
    }
    try {
        std::lock_guard<std::mutex> lock(bp.mx);
        bp.length.emplace(p, len);
    } catch (...) {
        ::munmap(p, len);
        throw;
    }
    return p;
}

void release_build_memory(void* p, std::size_t bytes) noexcept {
    if (bytes < kOwnMapping) {
        ::operator delete(p);
        return;
    }
    BuildPool& bp = pool();
    std::size_t len = 0;
    {
        std::lock_guard<std::mutex> lock(bp.mx);
        auto it = bp.length.find(p);
        if (it == bp.length.end()) return;   // not ours: cannot happen
        len = it->second;
        // A build keeps up to 64 MB for its next buffers.
        if (bp.scopes > 0 && !bp.keep_none && bp.kept_bytes + len <= kKeptInBuild) {
            try {
                bp.kept.emplace(len, p);
                bp.kept_bytes += len;
                return;
            } catch (...) {
                // No room to keep it: given back below.
            }
        }
        bp.length.erase(it);
    }
    ::munmap(p, len);
}

void give_back_build_memory() noexcept {
    BuildPool& bp = pool();
    std::lock_guard<std::mutex> lock(bp.mx);
    bp.give_back_kept();
    bp.keep_none = bp.scopes > 0;
}

BuildMemoryScope::BuildMemoryScope() {
    std::lock_guard<std::mutex> lock(pool().mx);
    ++pool().scopes;
}

BuildMemoryScope::~BuildMemoryScope() {
    BuildPool& bp = pool();
    std::multimap<std::size_t, void*> out;
    {
        std::lock_guard<std::mutex> lock(bp.mx);
        if (--bp.scopes > 0) return;
        bp.keep_none = false;
        // The smallest kept up to 32 MB wait for the next build, as a heap
        // keeps what it was given back; the rest goes now.
        std::size_t keep = kKeptAfter;
        for (auto it = bp.kept.begin(); it != bp.kept.end();) {
            if (it->first <= keep) {
                keep -= it->first;
                ++it;
                continue;
            }
            bp.length.erase(it->second);
            bp.kept_bytes -= it->first;
            out.insert(bp.kept.extract(it++));   // moves the node: nothing to allocate here
        }
    }
    for (auto& [len, p] : out) ::munmap(p, len);
}
#else
void* build_memory(std::size_t bytes) {
    refuse_if_asked();
    return ::operator new(bytes);
}
void release_build_memory(void* p, std::size_t) noexcept { ::operator delete(p); }
void give_back_build_memory() noexcept {}
BuildMemoryScope::BuildMemoryScope() = default;
BuildMemoryScope::~BuildMemoryScope() = default;
#endif

} // namespace kv::xbase
