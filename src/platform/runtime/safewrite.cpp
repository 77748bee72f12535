#include "platform/runtime/safewrite.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/runtime/text.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

std::function<int(const fs::path&)>& sync_fault() {
    static std::function<int(const fs::path&)> f;
    return f;
}

// ---- the operating system's part

long process_id() {
#ifdef _WIN32
    return static_cast<long>(::_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}

// A handle's data (a folder's: its entries) to the disk; 0 or the errno.
int flush_handle(int fd) {
#ifdef _WIN32
    return ::_commit(fd) == 0 ? 0 : errno;
#else
    if (::fsync(fd) == 0) return 0;
    const int e = errno;
    return e == EINVAL || e == ENOTSUP || e == EOPNOTSUPP ? 0 : e;
#endif
}

int flush_folder(const fs::path& dir) {
#ifdef _WIN32
    (void)dir;
    return 0;
#else
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int e = flush_handle(fd);
    ::close(fd);
    return e;
#endif
}

// from takes the name to, replacing the file there in one step.
int replace_name(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return std::error_code(static_cast<int>(::GetLastError()), std::system_category()).default_error_condition().value();
#else
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec.value();
#endif
}

// A new file of that name, never an existing one nor through a link there;
// -1 with errno when none can be made. private_mode: readable by the owner
// only until the old file's marks are given to it.
int open_exclusive(const fs::path& p, bool private_mode) {
#ifdef _WIN32
    (void)private_mode;  // the mode is the old file's read-only mark only
    return ::_wopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, private_mode ? 0600 : 0666);
#endif
}

// An existing file to read, or to read and write; null with errno.
std::FILE* open_existing(const fs::path& p, bool writing) {
#ifdef _WIN32
    return ::_wfopen(p.c_str(), writing ? L"r+b" : L"rb");
#else
    return std::fopen(p.c_str(), writing ? "r+b" : "rb");
#endif
}

// The old file itself, for a write in place.
int open_in_place(const fs::path& p) {
#ifdef _WIN32
    return ::_wopen(p.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
#else
    return ::open(p.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
#endif
}

int close_handle(int fd) {
#ifdef _WIN32
    return ::_close(fd) == 0 ? 0 : (errno ? errno : EIO);
#else
    return ::close(fd) == 0 ? 0 : (errno ? errno : EIO);
#endif
}

// All the bytes at the handle's position; 0 or the errno.
int write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
#ifdef _WIN32
        const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
        const int n = ::_write(fd, data, chunk);
#else
        const ssize_t n = ::write(fd, data, size);
#endif
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 && errno ? errno : EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Back to the file's start and cut to size: 0 or the errno.
int rewind_handle(int fd) {
#ifdef _WIN32
    return ::_lseeki64(fd, 0, SEEK_SET) == 0 ? 0 : errno;
#else
    return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
#endif
}

int cut_to(int fd, std::size_t size) {
#ifdef _WIN32
    return ::_chsize_s(fd, static_cast<long long>(size));
#else
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
#endif
}

// What decides who may write a file: its owner, group and mode bits.
struct Marks {
    long owner = -1, group = -1;
    unsigned mode = 0;
};

// The marks of the file at p; false with errno when it cannot be asked.
bool marks_of(const fs::path& p, Marks& m) {
#ifdef _WIN32
    struct _stat64 st {};
    if (::_wstat64(p.c_str(), &st) != 0) return false;
    m.mode = static_cast<unsigned>(st.st_mode) & 0777u;
#else
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    m.owner = static_cast<long>(st.st_uid);
    m.group = static_cast<long>(st.st_gid);
    m.mode = static_cast<unsigned>(st.st_mode) & 07777u;
#endif
    return true;
}

// Gives the new file the old one's owner, group and mode: 0 when it has
// them, EPERM when this process may not give them (the new file then cannot
// stand in for the old one), else the errno.
int give_marks(int fd, const fs::path& part, const Marks& want) {
#ifdef _WIN32
    (void)fd;
    std::error_code ec;
    fs::permissions(part, static_cast<fs::perms>(want.mode), ec);
    return ec.value();
#else
    (void)part;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    const bool owner_differs = static_cast<long>(st.st_uid) != want.owner;
    const bool group_differs = static_cast<long>(st.st_gid) != want.group;
    // Only root may give a file away; a member of the group may give it its group.
    if ((owner_differs || group_differs) &&
        ::fchown(fd, owner_differs ? static_cast<uid_t>(want.owner) : static_cast<uid_t>(-1),
                 group_differs ? static_cast<gid_t>(want.group) : static_cast<gid_t>(-1)) != 0)
        return errno == EPERM || errno == EACCES || errno == EINVAL ? EPERM : errno;
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(fd, static_cast<mode_t>(want.mode)) != 0) return errno == EPERM ? EPERM : errno;
    // The system may drop a bit silently (setgid for a group the writer is not in).
    if (::fstat(fd, &st) != 0) return errno;
    if (static_cast<long>(st.st_uid) != want.owner || static_cast<long>(st.st_gid) != want.group ||
        (static_cast<unsigned>(st.st_mode) & 07777u) != want.mode)
        return EPERM;
    return 0;
#endif
}

// While the temporary file is written it is held, so that another process
// cleaning up leftovers can tell it from one a killed writer left.
void hold_while_written(int fd) {
#ifdef _WIN32
    (void)fd;  // Windows keeps an open file from being removed.
#elif defined(F_OFD_SETLK)
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    (void)::fcntl(fd, F_OFD_SETLK, &l);  // a file system without locks: the process check decides
#else
    (void)fd;
#endif
}

// Whether a leftover temporary file is still being written: held by its
// writer, or its writer runs on this computer and it is recent.
bool leftover_in_use(const fs::path& p, long pid) {
    std::error_code ec;
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(p, ec);
    if (ec) return true;
    // A writer takes a moment; one older than this was ended before its rename
    // (or its number is another process's by now).
    const bool old = age > std::chrono::minutes(10);
#ifdef _WIN32
    if (old) return false;
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h) return false;
    const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return running;
#else
    if (held_by_a_handle(p)) return true;
    if (old) return false;
    return pid != process_id() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
#endif
}

[[noreturn]] void kill_self() {
#ifdef _WIN32
    ::TerminateProcess(::GetCurrentProcess(), 137);
#else
    ::raise(SIGKILL);
#endif
    std::_Exit(137);
}

// ---- the test seam

void kill_at(const char* step, const fs::path& file) {
    const char* v = std::getenv("KORVAN_WRITEKILL");
    if (!v || !*v) return;
    const std::string want(v);
    const auto colon = want.find(':');
    if (want.substr(0, colon) != step) return;
    if (colon != std::string::npos && UPPER(want.substr(colon + 1)) != UPPER(file.filename().string())) return;
    kill_self();
}

// The bytes to the handle in two halves (the test seam stops between them); 0 or the errno.
int write_halves(int fd, std::string_view bytes, const fs::path& target) {
    const std::size_t half = bytes.size() / 2;
    if (const int e = write_all(fd, bytes.data(), half)) return e;
    kill_at("half", target);
    if (const int e = write_all(fd, bytes.data() + half, bytes.size() - half)) return e;
    kill_at("written", target);
    return 0;
}

int sync_handle(int fd, const fs::path& name) {
    if (const int e = sync_fault_for(name)) return e;
    return flush_handle(fd);
}

// The file rewritten in its own place, where no new file can stand in for
// it: a crash meanwhile can leave it cut, so this is the way out only. A
// failed write puts the old bytes back.
int write_in_place(const fs::path& target, std::string_view bytes) {
    std::string old;
    {
        errno = 0;
        std::FILE* in = open_existing(target, false);
        if (!in) return errno ? errno : EIO;
        char buf[8192];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) old.append(buf, n);
        const bool bad = std::ferror(in) != 0;
        std::fclose(in);
        if (bad) return EIO;
    }
    errno = 0;
    const int fd = open_in_place(target);
    if (fd < 0) return errno ? errno : EIO;
    kill_at("open", target);
    int cause = write_halves(fd, bytes, target);
    if (!cause) cause = cut_to(fd, bytes.size());
    if (!cause) cause = sync_handle(fd, target);
    if (cause) {
        // Best effort: the old bytes back; the failure is what is reported.
        if (rewind_handle(fd) == 0 && write_all(fd, old.data(), old.size()) == 0 && cut_to(fd, old.size()) == 0)
            (void)flush_handle(fd);
        (void)close_handle(fd);
        return cause;
    }
    kill_at("synced", target);
    if (const int e = close_handle(fd)) return e;
    kill_at("done", target);
    return 0;
}

// A temporary file that cannot be made beside the old file (a folder the
// user may not write, a name taken by something else): the file is written
// in place.
bool no_file_beside(int cause) { return cause == EACCES || cause == EPERM || cause == EEXIST || cause == ELOOP; }

} // namespace

bool held_by_a_handle(const fs::path& p) {
#if !defined(_WIN32) && defined(F_OFD_GETLK)
    const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    const bool asked = ::fcntl(fd, F_OFD_GETLK, &l) == 0;
    ::close(fd);
    return asked && l.l_type != F_UNLCK;
#else
    (void)p;
    return false;
#endif
}

// The temporary files of earlier writes of this file that were ended before
// their rename ("NAME.~<process number>"): removed, unless one is still being
// written. Only plain files of that name are touched.
namespace {

// The files "NAME.~<process number>" of a folder that no writer holds any
// more, removed: of one NAME (target given), or of every NAME beginning
// with prefix. Only plain files are touched.
void remove_parts(const fs::path& dir, const std::string& prefix, bool one_name) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::size_t mark = one_name ? prefix.size() - 2 : name.rfind(".~");
        if (mark == std::string::npos || mark == 0 || mark + 2 < prefix.size() || name.compare(mark, 2, ".~") != 0) continue;
        const std::string number = name.substr(mark + 2);
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code e2;
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        if (leftover_in_use(it->path(), std::stol(number))) continue;
        fs::remove(it->path(), e2);
    }
}

} // namespace

void remove_leftovers(const fs::path& target) {
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    remove_parts(dir, target.filename().string() + ".~", true);
}

void remove_cut_leftovers(const fs::path& dir, const std::string& prefix) { remove_parts(dir, prefix, false); }

fs::path part_path(const fs::path& target) {
    fs::path part = target;
    part += ".~" + std::to_string(process_id());
    return part;
}


void set_sync_fault(std::function<int(const fs::path&)> fault) { sync_fault() = std::move(fault); }
bool sync_fault_set() { return static_cast<bool>(sync_fault()); }
int sync_fault_for(const fs::path& p) { return sync_fault() ? sync_fault()(p) : 0; }

int sync_file_data(std::FILE* file, const fs::path& name) {
    if (const int e = sync_fault_for(name)) return e;
    if (std::fflush(file) != 0) return errno ? errno : EIO;
#ifdef _WIN32
    return flush_handle(::_fileno(file));
#else
    return flush_handle(::fileno(file));
#endif
}

int sync_folder_entries(const fs::path& dir) {
    const fs::path d = dir.empty() ? fs::path(".") : dir;
    if (const int e = sync_fault_for(d)) return e;
    return flush_folder(d);
}

int write_file_safely(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    fs::path target = file;
    // Through a link the file it names is replaced, not the link.
    if (fs::is_symlink(target, ec)) {
        target = fs::canonical(file, ec);
        if (ec) return ec.value();
    }
    const bool existed = fs::exists(target, ec);
    Marks marks;
    if (existed) {
        // Refused as the platform refuses it: a file we may not write.
        errno = 0;
        std::FILE* probe = open_existing(target, true);
        if (!probe) return errno ? errno : EACCES;
        std::fclose(probe);
        errno = 0;
        if (!marks_of(target, marks)) return errno ? errno : EIO;
    }
    remove_leftovers(target);
    const fs::path part = part_path(target);

    errno = 0;
    const int fd = open_exclusive(part, existed);
    if (fd < 0) {
        const int cause = errno ? errno : EIO;
        return existed && no_file_beside(cause) ? write_in_place(target, bytes) : cause;
    }
    hold_while_written(fd);
    const auto failed = [&](int cause) {
        (void)close_handle(fd);
        std::error_code ignored;
        fs::remove(part, ignored);
        return cause ? cause : EIO;
    };
    kill_at("open", target);
    if (existed) {
        // Whoever could write the old file must be able to write the new one.
        if (const int e = give_marks(fd, part, marks)) {
            if (e != EPERM) return failed(e);
            (void)failed(e);
            return write_in_place(target, bytes);
        }
    }
    if (const int e = write_halves(fd, bytes, target)) return failed(e);
    if (const int e = sync_handle(fd, part)) return failed(e);
    kill_at("synced", target);
    if (const int e = replace_name(part, target)) return failed(e);
    kill_at("renamed", target);
    // Held until the name is the old file's; the data are on the disk already.
    const int closed = close_handle(fd);
    const int e = sync_folder_entries(target.parent_path());
    if (!e && !closed) kill_at("done", target);
    return e ? e : closed;
}

} // namespace kv
