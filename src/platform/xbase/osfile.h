#pragma once
// The operating-system part of the table engine: one open file with
// positioned reads and writes and byte-range locks that exclude other
// processes AND other handles of this process (open-file-description locks
// on Linux). Everything else in the engine is portable.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/runtime/safewrite.h"

namespace kv::xbase {

namespace fs = std::filesystem;

// The folder a file lies in ("." for a bare name), for its group access.
fs::path folder_of(const fs::path& p);

class OsFile {
public:
    OsFile() = default;
    ~OsFile();
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;
    OsFile(OsFile&& o) noexcept;
    OsFile& operator=(OsFile&& o) noexcept;

    // Opens an existing file (write access when writable); create makes a new
    // empty file, replacing an old one. False on failure; last_error() then
    // holds the Windows-numbered os code (2 missing, 3 path, 5 denied).
    // A file that create, claim or create_new makes new (an emptied one keeps
    // its own access) gets the folder's group access (share_with_folder_group).
    bool open(const fs::path& p, bool writable);
    bool create(const fs::path& p);
    // Makes a new empty file, or empties an old one, only when no handle of
    // any process has it open: the file is held exclusively (the open-mode
    // lock) while it is emptied, then shared as any open one. False with
    // code 32 when another handle holds it; it is then left as it was.
    bool claim(const fs::path& p);
    // Makes a new file that was not there (false, code 183, when one is),
    // held as an open one (the shared open-mode lock) from the start. The
    // file can be moved to another name while it is open (move_new,
    // rename_file), as a build moves the file it wrote into place; on
    // Windows that asks for a handle that shares deletion.
    bool create_new(const fs::path& p);
    // As create_new, but the file has the folder's group access from the
    // moment it has its name: it is made under another name beside it
    // first. Asks no test seam.
    bool create_new_shared(const fs::path& p);
    void close();
    bool is_open() const { return fd_ >= 0; }
    bool writable() const { return writable_; }
    long last_error() const { return last_error_; }

    // Whole-length reads: false when fewer bytes were there.
    bool read_at(uint64_t off, void* buf, std::size_t n);
    std::size_t read_some_at(uint64_t off, void* buf, std::size_t n);
    // Like read_at, but through a read-only shared mapping of the file where
    // one can be had: other processes' writes show at once through the page
    // cache, without a system call per read. Never touches a byte past the end
    // the last size check saw; falls back to read_at when mapping fails.
    bool read_mapped(uint64_t off, void* buf, std::size_t n);
    bool write_at(uint64_t off, const void* buf, std::size_t n);
    // Whether the file holds these bytes at off. A write putting bytes back
    // that a full disk cut short went as far as it got, and past that nothing
    // was written: the file may hold them all the same.
    bool holds(uint64_t off, std::string_view bytes);
    uint64_t size();                // also refreshes the end read_mapped trusts
    bool truncate(uint64_t n);
    // The file's data to the disk; false (the cause in last_error()) when the
    // system could not write them. A file system without such writes counts as done.
    bool sync();

    // Byte-range locks; never wait. exclusive=false takes a shared lock.
    bool lock(uint64_t off, uint64_t len, bool exclusive);
    // Waits up to the given milliseconds for a lock (short internal lock phases).
    bool lock_wait(uint64_t off, uint64_t len, bool exclusive, int timeout_ms);
    void unlock(uint64_t off, uint64_t len);

    // True when path still names the file this handle has open (a file
    // deleted or replaced since our open gives false).
    bool same_file_as(const fs::path& p);
    // A new file in a folder the group may write gets the folder's group and
    // the group's read and write access, so that another user of the folder
    // can work with it as with the folder's tables. Where the system refuses
    // that, the file keeps what it has.
    void share_with_folder_group(const fs::path& dir);
    // A file made to take another's place (a copy, a list written anew)
    // gets the access of the file at like: its owner where this process may
    // give a file away, its group where the user is in it, and its mode (the
    // group's bits only with its group). Where like names no file, the
    // folder's group access as above. Only the access bits (mode & 0777)
    // are taken. False (last_error() says why) when the file's access could
    // not be set: the group might be shut out of it.
    bool share_like(const fs::path& like);
    // Opens a file to move or remove it, held so that no handle of the
    // engine opens it meanwhile: with write access by the exclusive
    // open-mode lock. A user who may only read the file (the folder lets it
    // go all the same, as another user's file in a group folder) holds it
    // by the shared lock, and no other handle may hold it. False with code
    // 32 when another handle holds it, else with the open's code.
    bool hold_alone(const fs::path& p);
    // Whether a handle other than this one holds the file (any lock of the
    // open-mode byte); false where the system cannot tell.
    bool held_elsewhere();
    // The same for the byte at off: any lock another handle has there, also
    // a shared one (asked with a handle that may only read).
    bool held_elsewhere_at(uint64_t off);

private:
    bool remap(uint64_t need);
    void unmap();

    int fd_ = -1;
    bool writable_ = false;
    long last_error_ = 0;
    char* map_ = nullptr;       // read-only view of [0, map_len_)
    uint64_t map_len_ = 0;
    uint64_t known_end_ = 0;    // file size at the last check; reads stay below it
    bool map_failed_ = false;   // mapping refused once: read_at from then on
};

// Lock offsets shared by every handle of the engine (far beyond any file's
// data, so they never block plain readers).
namespace lockpos {
constexpr uint64_t open_mode = 0x7FFF'FF00'0000'0000ull;  // shared: open; exclusive: exclusive use
constexpr uint64_t append = open_mode + 1;                // the append (header) lock
constexpr uint64_t memo = open_mode + 2;                  // memo allocation
constexpr uint64_t staging = open_mode + 3;               // a staged table being moved into place
constexpr uint64_t deciding = open_mode + 4;              // a command's journal or hold while it looks for others
constexpr uint64_t senior = open_mode + 5;                // one whose command already holds a set
constexpr uint64_t reading = open_mode + 6;               // a set's table held by a command that reads the set
constexpr uint64_t record_base = open_mode + 0x1'0000'0000ull; // + record number
constexpr uint64_t record_span = 0x1'0000'0000ull;        // the whole file lock
} // namespace lockpos

// The Windows os code of the last failed system call.
long os_code_from_errno(int e);

// Writes a folder's entries to the disk, as sync() a file's data; false with
// the cause in os_code when that fails.
bool sync_folder(const fs::path& dir, long* os_code = nullptr);

// Whether two paths name one file (the same path, or one file on the disk).
bool same_file(const fs::path& a, const fs::path& b);

// Swaps the names of two files in one step; 0 when done, else the errno
// (EINVAL, ENOSYS, ENOTSUP: the file system cannot swap names).
int exchange_names(const fs::path& a, const fs::path& b);
bool cannot_exchange(int err);
// Test seam: asked before each swap of names with the two paths; a non-zero
// errno fails that swap as the system would. An empty function asks nothing.
void set_exchange_fault(std::function<int(const fs::path&, const fs::path&)> fault);

// Test seam: the syncs of a file's data and of a folder's entries fail as
// the one of the files the program writes whole (platform/runtime/safewrite.h).
using kv::set_sync_fault;

// Test seam for a full disk: asked before each write that makes a file
// longer, with the file's path and the bytes the write adds; a non-zero
// errno (ENOSPC) fails the write as the system would, after the part within
// the file's old length went in. Writes within a file's length are not
// asked: a full disk takes them. An empty function asks nothing. Until one
// is set, the environment variable KORVAN_DISKFULL=<folder> gives one that
// answers ENOSPC for every file in that folder or below it.
void set_write_fault(std::function<int(const fs::path&, uint64_t)> fault);

// Test seam for a failing disk: asked before each write of a file, each sync
// of a file's data or of a folder's entries and each move of a file by the
// engine, and each removal of a file by remove_file (with the file, and for
// a move the name it goes to); a non-zero errno fails the call as the system
// would, before anything is done. An empty function asks nothing. Until one
// is set, the environment variable
// KORVAN_IOFAULT=<write|sync|rename|remove>:<n>[:<file name>] gives one that fails
// the n-th call of that kind (counted from the start, only those on a file
// of that name in any letter case, when one is given, or on the file
// "NAME.~<number>" written beside it to take its place) with an I/O error.
// KORVAN_IOKILL takes the same form and ends the process with SIGKILL right
// after the call chosen is done, as a power cut would stop it there.
// KORVAN_IOCOUNT=<file> notes each call asked about in that file, one line a call.
enum class IoCall { write, sync, rename, remove };
void set_io_fault(std::function<int(IoCall, const fs::path&, const fs::path&)> fault);

// Moves a file to another name (replacing one there) as rename() does; 0
// or the errno. Asks the seam above.
int rename_file(const fs::path& from, const fs::path& to);
// Removes a file's name as unlink does; 0 or the errno. Asks the seam above.
int remove_file(const fs::path& p);
// Removes the file p that f holds (OsFile::hold_alone), asking the seam as
// remove_file. Held only to read, a handle opening it after the question
// would not be seen: its name goes first (to "NAME.~<process number>"; a
// handle of the engine gives up a file whose name it lost), and only when
// no other handle holds it then is it removed, else it gets its name back
// (EBUSY). 0 or the errno.
int remove_held_file(OsFile& f, const fs::path& p);
// The name of the user who owns the file at p (the number where the system
// knows no name); empty when it cannot be asked.
std::string owner_of(const fs::path& p);
// Whether the file p names was made by this process (OsFile::create_new or
// claim, under whatever name it has now): a failed command takes back only
// what it made, never another user's file placed meanwhile.
bool made_by_this_process(const fs::path& p);
// A file this process made is removed: its number may serve another user's file next.
void forget_made_by_this_process(const fs::path& p);
// Moves a file to a name that is free: 0, EEXIST when a file has the name
// (nothing moved), or the errno. Two processes placing a file at one name
// never replace each other's (on Windows a move without replacing, which
// also refuses a name an open file has). Asks the seam above as a move.
int move_new(const fs::path& from, const fs::path& to);

// Memory for the big working buffers of an index build, filled once and
// thrown away. Where each page fault is dear (as in a virtual machine) small
// pages cost more than the work in them, so a buffer of 4 KB or more lies
// on large pages (one under a megabyte cut from a shared one), and a buffer
// given back while a BuildMemoryScope lives is kept (up to 64 MB) for the
// next one instead of being faulted in and cleared again.
void* build_memory(std::size_t bytes);
void release_build_memory(void* p, std::size_t bytes) noexcept;

// Memory has run out: the buffers kept for the next ones are given back
// now, and none is kept until the last build ends.
void give_back_build_memory() noexcept;

// For tests: build memory requests `from` .. `from + count - 1`, counted
// from 1 after the call over all threads, are refused with std::bad_alloc
// as an exhausted address space refuses them (count 0: none). Returns how
// many the previous setting refused.
uint64_t refuse_build_memory(uint64_t from, uint64_t count);

// The span of a build: when the last scope ends, the buffers kept beyond 32 MB are given back.
class BuildMemoryScope {
public:
    BuildMemoryScope();
    ~BuildMemoryScope();
    BuildMemoryScope(const BuildMemoryScope&) = delete;
    BuildMemoryScope& operator=(const BuildMemoryScope&) = delete;
};

// The cores this process may run on (its affinity), at least one: threads
// beyond them only take turns.
unsigned usable_cores();

// Called before a build starts its threads. Under a limit on the address
// space (or on data) the threads share one malloc arena: glibc gives each
// thread an arena of its own, reserving 64 MB, and a thread that finds no
// room for one maps and unmaps each of its allocations on its own, which
// draws a build of a second out to minutes.
void share_arena_when_limited();

template <class T>
struct BuildAllocator {
    using value_type = T;
    BuildAllocator() = default;
    template <class U>
    BuildAllocator(const BuildAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(build_memory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { release_build_memory(p, n * sizeof(T)); }
    // A vector grown by resize() is written in full afterwards: not zeroed first.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    template <class U>
    bool operator==(const BuildAllocator<U>&) const noexcept { return true; }
};
using BuildBytes = std::basic_string<char, std::char_traits<char>, BuildAllocator<char>>;
template <class T>
using BuildVector = std::vector<T, BuildAllocator<T>>;

} // namespace kv::xbase
