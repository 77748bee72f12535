#include "platform/runtime/safewrite.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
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

std::FILE* open_new(const fs::path& p) {
#ifdef _WIN32
    return ::_wfopen(p.c_str(), L"wb");
#else
    return std::fopen(p.c_str(), "wb");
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

} // namespace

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
    if (existed) {
        // Refused as the platform refuses it: a file we may not write.
        errno = 0;
#ifdef _WIN32
        std::FILE* probe = ::_wfopen(target.c_str(), L"r+b");
#else
        std::FILE* probe = std::fopen(target.c_str(), "r+b");
#endif
        if (!probe) return errno ? errno : EACCES;
        std::fclose(probe);
    }
    fs::path part = target;
    part += ".~" + std::to_string(process_id());
    const auto failed = [&](int cause) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return cause ? cause : EIO;
    };

    errno = 0;
    std::FILE* out = open_new(part);
    if (!out) return failed(errno);
    kill_at("open", target);
    const std::size_t half = bytes.size() / 2;
    int cause = 0;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, half, out) != half || std::fflush(out) != 0) cause = errno ? errno : EIO;
    if (!cause) kill_at("half", target);
    errno = 0;
    if (!cause && (std::fwrite(bytes.data() + half, 1, bytes.size() - half, out) != bytes.size() - half ||
                   std::fflush(out) != 0))
        cause = errno ? errno : EIO;
    if (!cause) kill_at("written", target);
    if (!cause) cause = sync_file_data(out, part);
    if (!cause) kill_at("synced", target);
    errno = 0;
    if (std::fclose(out) != 0 && !cause) cause = errno ? errno : EIO;
    if (cause) return failed(cause);

    if (existed) {
        const auto perms = fs::status(target, ec).permissions();
        if (!ec) fs::permissions(part, perms, ec);
    }
    if (const int e = replace_name(part, target)) return failed(e);
    kill_at("renamed", target);
    const int e = sync_folder_entries(target.parent_path());
    if (!e) kill_at("done", target);
    return e;
}

} // namespace kv
