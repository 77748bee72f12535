#include "data/stagedfiles.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data/setfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/safewrite.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr long kIoError = 1117;

} // namespace

namespace {

// CRC-32 (the one of zip files), for the journal and the copies it notes.
class Crc32 {
public:
    void add(const char* p, std::size_t n) {
        static const auto table = [] {
            std::array<uint32_t, 256> t{};
            for (uint32_t i = 0; i < 256; ++i) {
                uint32_t c = i;
                for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[i] = c;
            }
            return t;
        }();
        for (std::size_t i = 0; i < n; ++i) v_ = table[(v_ ^ static_cast<unsigned char>(p[i])) & 0xFF] ^ (v_ >> 8);
    }
    uint32_t value() const { return ~v_; }

private:
    uint32_t v_ = 0xFFFFFFFFu;
};

std::string hex8(uint32_t v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08x", static_cast<unsigned>(v));
    return b;
}

std::string crc_text(std::string_view bytes) {
    Crc32 c;
    c.add(bytes.data(), bytes.size());
    return hex8(c.value());
}

} // namespace

long copy_synced(const fs::path& from, const fs::path& to, const fs::path& replaces) {
    xbase::OsFile in, out;
    if (!in.open(from, false)) return in.last_error();
    // Made new, it has the folder's group access; emptied, its own.
    if (!out.create(to)) return out.last_error();
    // With only the user's umask it would shut the group out.
    // A copy whose access could not be set is no copy the group can use: failed, with the cause.
    if (!replaces.empty() && !out.share_like(replaces)) return out.last_error();
    const uint64_t size = in.size();
    std::vector<char> buffer(1 << 16);
    for (uint64_t off = 0; off < size;) {
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), size - off));
        if (!in.read_at(off, buffer.data(), n)) return in.last_error() ? in.last_error() : kIoError;
        if (!out.write_at(off, buffer.data(), n)) return out.last_error();
        off += n;
    }
    return out.sync() ? 0 : out.last_error();
}

namespace {

std::string named(const fs::path& p) { return utf8_to_cp1252(p.string()); }

// The system's words for a failure; where access was denied, also whose
// the file is (or, where it is not there, its folder's), so that the user
// knows whom to ask.
std::string cause_text(long os, const fs::path& file) {
    std::string t = oscode_text(os);
    if (os != OS_ACCESS_DENIED) return t;
    const bool there = present(file);
    const std::string owner = xbase::owner_of(there ? file : xbase::folder_of(file));
    if (owner.empty()) return t;
    return t + (there ? " (die Datei gehört dem Benutzer "_cp : " (der Ordner gehört dem Benutzer "_cp) +
           utf8_to_cp1252(owner) + ")";
}

bool readable(const fs::path& p) {
    xbase::OsFile f;
    return f.open(p, false);
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool begins(const std::string& s, std::string_view with) { return s.compare(0, with.size(), with) == 0; }

// The steps of a command as its journal notes them: the copies being made
// (no line yet, no file replaced), the files being replaced (with the
// lengths and checksums of the copies and of the old files), every copy in
// its place and the old files going, the old files being put back.
constexpr char kCopying = 'K', kReplacing = 'E', kFinishing = 'F', kPuttingBack = 'Z';
constexpr std::string_view kJournalHead = "KORVAN Ersetzen 3\t";
// A journal of the version before notes no old file's length and checksum:
// a file under its aside name is taken for the old one.
constexpr std::string_view kJournalHead2 = "KORVAN Ersetzen 2\t";
constexpr long kBadName = 123;   // a name the journal cannot hold
// A journal is small: a longer file is none of ours.
constexpr uint64_t kJournalMost = 1 << 20;

bool journal_name(const fs::path& p) {
    const std::string n = upper(p.filename().string());
    return n.size() > 7 && begins(n, "~KV") && n.compare(n.size() - 4, 4, ".KVJ") == 0;
}

// A hold is an empty file under the journal's name of the set's first file
// with the number 0, which no journal has, locked while its command works.
bool is_hold(const fs::path& p) { return begins(upper(p.filename().string()), "~KV0"); }

// What a journal may name: a plain file name, never a work or aside name of its own.
bool plain_name(const std::string& n) {
    if (n.empty() || n.size() > 255 || n == "." || n == ".." || begins(upper(n), "~KV")) return false;
    return std::none_of(n.begin(), n.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == ':';
    });
}

std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t at = s.find(by, from);
        parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// One folder, also one that does not exist (yet).
bool same_dir(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    std::error_code ea, eb;
    return fs::absolute(a, ea).lexically_normal() == fs::absolute(b, eb).lexically_normal() && !ea && !eb;
}

// A place as the journal holds it: its name beside the journal, or
// "../INDEX/<name>" in the index folder beside the journal's folder;
// empty where it is neither.
std::string place_text(const fs::path& place, const fs::path& folder) {
    std::error_code ec;
    const fs::path p = fs::absolute(place, ec).lexically_normal(), dir = fs::absolute(folder, ec).lexically_normal();
    const std::string name = p.filename().string();
    if (ec || !plain_name(name)) return {};
    if (same_dir(p.parent_path(), dir)) return name;
    const fs::path index = p.parent_path();
    const fs::path up = (dir.has_filename() ? dir : dir.parent_path()).parent_path();
    if (upper(index.filename().string()) == "INDEX" && plain_name(index.filename().string()) &&
        same_dir(index.parent_path(), up))
        return "../" + index.filename().string() + "/" + name;
    return {};
}

// The place a journal's text names, or nothing where it may not name it.
std::optional<fs::path> place_of(const std::string& text, const fs::path& dir) {
    std::string t = text;
    std::replace(t.begin(), t.end(), '\\', '/');
    const std::vector<std::string> parts = split(t, '/');
    if (parts.size() == 1 && plain_name(parts[0])) return dir / parts[0];
    if (parts.size() == 3 && parts[0] == ".." && upper(parts[1]) == "INDEX" && plain_name(parts[1]) && plain_name(parts[2]))
        return dir.parent_path() / parts[1] / parts[2];
    return std::nullopt;
}

// The aside and work names of a place (text or path): the prefix before its name.
std::string derived(const std::string& place, const std::string& prefix) {
    const std::size_t cut = place.find_last_of('/');
    return cut == std::string::npos ? prefix + place : place.substr(0, cut + 1) + prefix + place.substr(cut + 1);
}
fs::path derived(const fs::path& place, const std::string& prefix) {
    return place.parent_path() / (prefix + place.filename().string());
}

// The set a journal's own name gives: the six letters after "~kv" and its number.
std::string set_of_journal(const fs::path& journal) {
    std::string n = journal.stem().string();
    n = n.size() > 3 ? n.substr(3) : std::string();
    n.erase(0, n.find_first_not_of("0123456789"));
    return n.size() < 6 ? std::string() : upper(n.substr(0, 6));
}

// One file of a journal: its place, its old file's aside name, its copy's
// work name (none for a file that only goes), whether the place had a file,
// and, once the replacing is noted, the copy's length and checksum and
// those of the old file laid aside.
struct Noted {
    fs::path to, aside, work;
    bool had_old = false;
    uint64_t size = 0;
    uint32_t crc = 0;
    bool old_noted = false;
    uint64_t old_size = 0;
    uint32_t old_crc = 0;
};

struct Journal {
    int version = 3;
    std::string tag;
    std::vector<Noted> files;
    char phase = kCopying;
    std::string sum;   // the checksum of the first part
};

// The name of a journal: after its first file with a copy (else its first
// file), so that one command of a set's files at a time can have it.
fs::path journal_path(const fs::path& dir, const fs::path& first, const std::string& tag) {
    return dir / ("~kv" + tag + first.stem().string() + ".KVJ");
}

enum class JournalFault { None, Damaged, Cut, Name, Foreign };

// A step's line: its letter, its data and a checksum over both and the first part's.
std::string step_line(char phase, const std::string& data, const std::string& sum) {
    const std::string body = std::string(1, phase) + '\t' + data;
    return body + '\t' + crc_text(sum + body) + '\n';
}

std::string sum_text(uint64_t size, uint32_t crc) { return std::to_string(size) + ':' + hex8(crc); }

// "<length>:<checksum>" into its parts; false when it is not that.
bool read_sum(const std::string& s, uint64_t& size, uint32_t& crc) {
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 19 || s.size() != colon + 9 ||
        s.find_first_not_of("0123456789") != colon || s.find_first_not_of("0123456789abcdef", colon + 1) != std::string::npos)
        return false;
    size = std::stoull(s.substr(0, colon));
    crc = static_cast<uint32_t>(std::stoul(s.substr(colon + 1), nullptr, 16));
    return true;
}

// The journal's first part; empty when a place cannot be named in it.
std::string journal_text(const std::string& tag, const fs::path& dir, const std::vector<Noted>& files) {
    std::string t(kJournalHead);
    t += tag + '\n';
    for (const Noted& n : files) {
        const std::string to = place_text(n.to, dir);
        if (to.empty()) return {};
        t += to + '\t' + derived(to, "~kvalt" + tag) + '\t' + (n.work.empty() ? "" : derived(to, "~kv" + tag)) + '\t' +
             (n.had_old ? "1" : "0") + '\n';
    }
    return t + ".\t" + crc_text(t) + '\n';
}

// Reads a whole journal: its checksums right, every name one it may hold,
// its own name the one its first file gives. A last line cut short (a step
// being noted when the command stopped) is passed over: the step before it holds.
JournalFault read_journal(const std::string& bytes, const fs::path& journal, Journal& j) {
    const fs::path dir = journal.parent_path();
    std::size_t at = 0;
    std::vector<std::string> lines;
    for (;;) {
        const std::size_t eol = bytes.find('\n', at);
        if (eol == std::string::npos) break;
        lines.push_back(bytes.substr(at, eol - at));
        at = eol + 1;
    }
    if (!lines.empty() && begins(lines[0], kJournalHead2)) j.version = 2;
    else if (lines.empty() || !begins(lines[0], kJournalHead)) return at == bytes.size() ? JournalFault::Damaged : JournalFault::Cut;
    j.tag = lines[0].substr(kJournalHead.size());
    if (j.tag.size() > 4 || j.tag.find_first_not_of("0123456789") != std::string::npos) return JournalFault::Damaged;
    std::size_t first_len = lines[0].size() + 1, end_line = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (begins(lines[i], ".\t")) {
            end_line = i;
            break;
        }
        first_len += lines[i].size() + 1;
    }
    if (end_line == 0) return JournalFault::Cut;
    j.sum = lines[end_line].substr(2);
    if (j.sum != crc_text(std::string_view(bytes).substr(0, first_len))) return JournalFault::Damaged;
    for (std::size_t i = 1; i < end_line; ++i) {
        const std::vector<std::string> parts = split(lines[i], '\t');
        if (parts.size() != 4 || (parts[3] != "0" && parts[3] != "1")) return JournalFault::Damaged;
        const std::optional<fs::path> to = place_of(parts[0], dir);
        if (!to || parts[1] != derived(parts[0], "~kvalt" + j.tag) ||
            (!parts[2].empty() && parts[2] != derived(parts[0], "~kv" + j.tag)))
            return JournalFault::Name;
        for (const Noted& n : j.files)
            if (upper(n.to.string()) == upper(to->string())) return JournalFault::Name;
        Noted n;
        n.to = *to;
        n.aside = derived(*to, "~kvalt" + j.tag);
        if (!parts[2].empty()) n.work = derived(*to, "~kv" + j.tag);
        n.had_old = parts[3] == "1";
        j.files.push_back(std::move(n));
    }
    if (j.files.empty()) return JournalFault::Damaged;
    // A journal acts only on the files its name gives: one of another set
    // (copied under this name) is none of these files'.
    const auto first = std::find_if(j.files.begin(), j.files.end(), [](const Noted& n) { return !n.work.empty(); });
    const fs::path own = journal_path(dir, (first == j.files.end() ? j.files.front() : *first).to,
                                      j.version == 2 ? j.tag : std::string());
    // Read through all the same: its box checks what lies aside against what it notes.
    const bool foreign = upper(own.filename().string()) != upper(journal.filename().string());
    // The steps: the replacing first, with the sums of each copy (and of each
    // old file); then only finishing or only putting back.
    for (std::size_t i = end_line + 1; i < lines.size(); ++i) {
        const std::vector<std::string> parts = split(lines[i], '\t');
        if (parts.size() != 3 || parts[0].size() != 1 ||
            parts[2] != crc_text(j.sum + parts[0] + '\t' + parts[1]))
            return JournalFault::Damaged;
        const char step = parts[0][0];
        if (i == end_line + 1) {
            if (step != kReplacing) return JournalFault::Damaged;
            const std::vector<std::string> sums = split(parts[1], ' ');
            if (sums.size() != j.files.size()) return JournalFault::Damaged;
            for (std::size_t k = 0; k < sums.size(); ++k) {
                Noted& n = j.files[k];
                std::vector<std::string> both = {sums[k]};
                if (j.version != 2) {
                    both = split(sums[k], '/');
                    if (both.size() != 2) return JournalFault::Damaged;
                    if (both[1] != "-") {
                        if (!read_sum(both[1], n.old_size, n.old_crc)) return JournalFault::Damaged;
                        n.old_noted = true;
                    }
                }
                if (n.work.empty() ? both[0] != "-" : !read_sum(both[0], n.size, n.crc)) return JournalFault::Damaged;
            }
        } else if ((step != kFinishing && step != kPuttingBack) || (j.phase != kReplacing && j.phase != step)) {
            return JournalFault::Damaged;
        }
        j.phase = step;
    }
    return foreign ? JournalFault::Foreign : JournalFault::None;
}

// A file's length and checksum: 0, or the os code of a failed read.
long file_sum(const fs::path& p, uint64_t& size, uint32_t& crc) {
    xbase::OsFile f;
    if (!f.open(p, false)) return f.last_error();
    size = f.size();
    std::vector<char> buffer(1 << 16);
    Crc32 sum;
    for (uint64_t off = 0; off < size;) {
        const auto k = static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), size - off));
        if (!f.read_at(off, buffer.data(), k)) return f.last_error() ? f.last_error() : kIoError;
        sum.add(buffer.data(), k);
        off += k;
    }
    crc = sum.value();
    return 0;
}

bool holds_sum(const fs::path& p, uint64_t want_size, uint32_t want_crc) {
    uint64_t size = 0;
    uint32_t crc = 0;
    return present(p) && file_sum(p, size, crc) == 0 && size == want_size && crc == want_crc;
}

// Whether a file holds just the bytes the journal notes for a copy.
bool holds_copy(const fs::path& p, const Noted& n) { return !n.work.empty() && holds_sum(p, n.size, n.crc); }

// ---- the list of folders beside the settings

fs::path& list_file() {
    static fs::path file;
    return file;
}

// The folders a list's bytes name, each once; lines that name none are passed over.
std::vector<fs::path> list_lines(const std::string& bytes) {
    std::vector<fs::path> out;
    for (const std::string& line : split(bytes, '\n')) {
        if (line.empty() || std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            continue;
        const fs::path p(line);
        if (p.is_absolute() && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
    return out;
}

constexpr uint64_t kListMost = 65536;

bool read_held(xbase::OsFile& f, std::vector<fs::path>& folders) {
    const uint64_t size = f.size();
    if (size > kListMost) return false;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!f.read_at(0, bytes.data(), bytes.size())) return false;
    folders = list_lines(bytes);
    return true;
}

// The list is always replaced whole, so a reader needs no lock.
std::vector<fs::path> read_list() {
    std::vector<fs::path> out;
    xbase::OsFile f;
    if (list_file().empty() || !f.open(list_file(), false)) return out;
    (void)read_held(f, out);
    return out;
}

// Called while the list is held: written whole (the old list's access kept)
// or, with no folder left, removed; either way a part file that a writer
// killed on the way left goes. 0, or the os code of the failure.
long write_list(const std::vector<fs::path>& folders) {
    const fs::path file = list_file();
    if (folders.empty()) {
        remove_leftovers(file);
        std::error_code ec;
        if (fs::remove(file, ec)) (void)sync_folder_entries(file.parent_path());
        return 0;
    }
    std::string text;
    for (const fs::path& p : folders) text += p.string() + '\n';
    const int e = write_file_safely(file, text);
    return e ? xbase::os_code_from_errno(e) : 0;
}

// How long a change waits for the list another program holds: each change
// takes a moment, so a longer hold is a program that hangs.
constexpr int kListWaitMs = 1500;

// Changes the list under a lock, so that two users never drop each other's
// lines: change gets the folders listed and says whether to write them.
// The lock lies on the list itself; one replaced while it was waited for is
// read anew. Where there is no list, only an addition makes one, empty and
// with the folder's group access, to hold (the list written over it keeps
// that). A list the user may not write, or that cannot be held or read, is
// left as it is. 0, or the os code of why it could not be changed
// (OS_SHARING_VIOLATION: another program holds it).
long change_list(bool adding, const std::function<bool(std::vector<fs::path>&)>& change) {
    const fs::path file = list_file();
    if (file.empty()) return 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        xbase::OsFile held;
        if (!held.open(file, true)) {
            if (held.last_error() != OS_FILE_NOT_FOUND || !adding) return held.last_error();
            if (!held.create_new_shared(file)) {
                if (held.last_error() == 183) continue;   // made meanwhile by another
                return held.last_error();
            }
        }
        if (!held.lock_wait(xbase::lockpos::staging, 1, true, kListWaitMs)) return OS_SHARING_VIOLATION;
        if (!held.same_file_as(file)) continue;
        std::vector<fs::path> folders;
        if (!read_held(held, folders)) return held.last_error() ? held.last_error() : kIoError;
        return change(folders) ? write_list(folders) : 0;
    }
    return OS_SHARING_VIOLATION;
}

bool holds_journal(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        // A hold left there needs no start to find it: it stops nothing.
        if (journal_name(it->path()) && !is_hold(it->path())) return true;
    return false;
}

// A folder whose last journal went is taken off the list again.
void forget_folder(const fs::path& dir) {
    if (list_file().empty() || holds_journal(dir)) return;
    std::error_code ec;
    const fs::path abs = fs::absolute(dir, ec).lexically_normal();
    if (ec) return;
    // One left on the list only costs a look at the next start.
    (void)change_list(false, [&](std::vector<fs::path>& folders) {
        const auto at = std::find(folders.begin(), folders.end(), abs);
        if (at == folders.end()) return false;
        folders.erase(at);
        return true;
    });
}

// The folder noted before a journal is begun there; a list that cannot be
// written only leaves the folder to be found when a command or an opening
// goes there: 0, or the os code of why it could not be noted.
long note_folder(const fs::path& dir) {
    if (list_file().empty()) return 0;
    std::error_code ec;
    const fs::path abs = fs::absolute(dir, ec).lexically_normal();
    if (ec || abs.string().find('\n') != std::string::npos) return kBadName;
    return change_list(true, [&](std::vector<fs::path>& folders) {
        if (std::find(folders.begin(), folders.end(), abs) != folders.end()) return false;
        folders.push_back(abs);
        return true;
    });
}


std::string named_sets(const std::vector<std::string>& sets) {
    std::string t;
    for (const std::string& s : sets) t += (t.empty() ? "" : ", ") + s + "*";
    return t;
}

// "Die Dateien VBASIS* in <folder>"; a journal of no set names none.
std::string files_in(const std::vector<std::string>& sets, const fs::path& dir) {
    return "Die Dateien " + (sets.empty() ? std::string() : named_sets(sets) + " ") + "in\r\n" + named(dir);
}

std::string at_work_text(const fs::path& dir, const std::vector<std::string>& sets) {
    return files_in(sets, dir) +
           "\r\nwerden gerade von einem anderen Vorgang ersetzt.\r\nBitte versuchen Sie es erneut, wenn er beendet ist.";
}

// A journal's bytes as far as they can be read.
std::string journal_bytes(const fs::path& p) {
    xbase::OsFile f;
    if (!f.open(p, false)) return {};
    std::string bytes(static_cast<std::size_t>(std::min<uint64_t>(f.size(), kJournalMost)), '\0');
    if (!f.read_at(0, bytes.data(), bytes.size())) return {};
    return bytes;
}

// The sets a journal concerns, also one that cannot be used: those its name
// gives and those its lines name, read as far as they can be.
std::vector<std::string> sets_of_damaged(const fs::path& journal, const std::string& bytes) {
    std::vector<std::string> sets;
    const auto add = [&](const std::string& s) {
        if (!s.empty() && std::find(sets.begin(), sets.end(), s) == sets.end()) sets.push_back(s);
    };
    add(set_of_journal(journal));
    for (const std::string& line : split(bytes.substr(0, std::min<std::size_t>(bytes.size(), kJournalMost)), '\n')) {
        const std::vector<std::string> parts = split(line, '\t');
        if (parts.size() != 4) continue;
        std::string first = parts[0];
        std::replace(first.begin(), first.end(), '\\', '/');
        const std::string name = first.substr(first.find_last_of('/') == std::string::npos ? 0 : first.find_last_of('/') + 1);
        if (plain_name(name) && name.size() >= 6) add(upper(name.substr(0, 6)));
    }
    return sets;
}

// ---- holds: a set's files held by a command without a journal beside them

// The hold of a set's first file.
fs::path hold_path(const fs::path& first) { return journal_path(first.parent_path(), first, "0"); }

// The holds this thread's commands have taken: never taken for another's.
std::vector<fs::path>& own_holds() {
    thread_local std::vector<fs::path> holds;
    return holds;
}

bool own_hold(const fs::path& p) {
    return std::any_of(own_holds().begin(), own_holds().end(), [&](const fs::path& h) {
        return h.filename() == p.filename() && same_dir(h.parent_path(), p.parent_path());
    });
}

// A hold nobody holds (its command was killed) removed under its own lock,
// so that one taken again meanwhile stays. False when it could not be.
bool drop_stale_hold(const fs::path& p) {
    xbase::OsFile f;
    if (!f.open(p, true) && !f.open(p, false)) return false;
    if (!f.lock(xbase::lockpos::staging, 1, f.writable()) || !f.same_file_as(p)) return false;
    std::error_code ec;
    return fs::remove(p, ec);
}

// Whether a byte of a journal or hold is locked by its command.
bool marked(const fs::path& p, uint64_t pos) {
    xbase::OsFile f;
    if (!f.open(p, false)) return false;
    if (!f.lock(pos, 1, false)) return true;
    f.unlock(pos, 1);
    return false;
}

// Whether the command of a journal or hold is still looking for others,
// before it goes on or gives way.
bool still_looking(const fs::path& p) { return marked(p, xbase::lockpos::deciding); }

// Waits until the command of a journal or hold has looked for others
// (bounded: one stopped meanwhile counts as at work). False when it has not.
bool wait_until_decided(const fs::path& p) {
    xbase::OsFile f;
    if (!f.open(p, false)) return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!f.lock(xbase::lockpos::deciding, 1, false)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    f.unlock(xbase::lockpos::deciding, 1);
    return true;
}

// Of two commands that see each other still looking, the one whose journal
// or hold comes first in this order goes on, the other gives way: so that
// two begun together are never both refused. Both sides compute the same.
// A command that already holds a set (its journal marked so) comes first:
// one that looked for others before it began is refused by that hold.
std::string rank_of(const fs::path& p) {
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(fs::absolute(p.parent_path(), ec), ec);
    return (marked(p, xbase::lockpos::senior) ? "0" : "1") + upper(p.filename().string()) + '\n' +
           (ec ? p.parent_path() : dir).generic_string();
}

// Another command at work on files of these sets, or cut off on them: its journal or hold.
struct AtWork {
    fs::path journal;
    std::vector<std::string> sets;   // the sets it shares with the command looking
    bool held = false;               // its command at work (else cut off)
};

// The journals and holds of other commands in the folders of the files a
// command reads or replaces (mine: each file's folder and set). own: the
// command's own journal, passed over, as are the holds of this thread. A
// hold nobody holds is nothing: the next settling removes it. ranked: the
// command's own journal or hold, there and marked as looking; another one
// still looking gives way to it, or it to that one (rank_of). Without it
// (nothing of this command's there yet) one still looking is awaited.
std::optional<AtWork> other_command(const std::vector<std::pair<fs::path, std::string>>& mine, const fs::path& own,
                                    const fs::path& ranked = {}) {
    std::vector<fs::path> folders;
    for (const auto& [dir, set] : mine)
        if (std::none_of(folders.begin(), folders.end(), [&](const fs::path& f) { return same_dir(f, dir); }))
            folders.push_back(dir);
    for (const fs::path& dir : folders) {
        std::vector<fs::path> journals;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code st;
            if (journal_name(it->path()) && fs::is_regular_file(it->symlink_status(st)) && !st) journals.push_back(it->path());
        }
        for (const fs::path& j : journals) {
            if (!own.empty() && j.filename() == own.filename() && same_dir(dir, own.parent_path())) continue;
            if (own_hold(j)) continue;
            const std::string bytes = journal_bytes(j);
            std::vector<std::string> shared;
            for (const std::string& s : sets_of_damaged(j, bytes))
                for (const auto& [folder, set] : mine)
                    if (set == s && same_dir(folder, dir) && std::find(shared.begin(), shared.end(), s) == shared.end())
                        shared.push_back(s);
            if (shared.empty()) continue;
            // A command still looking for others goes on or gives way (taking
            // its journal or hold away) in a moment: awaited, unless this one
            // is looking too and gives way to it. Asked before whether it is
            // held: one that gave way has its journal gone before it stops looking.
            if (still_looking(j) && (ranked.empty() || rank_of(ranked) < rank_of(j)) && wait_until_decided(j) &&
                !present(j))
                continue;
            // Gone meanwhile: its command has ended.
            const bool held = held_by_a_handle(j);
            if ((!held && !present(j)) || (!held && is_hold(j))) continue;
            return AtWork{j, std::move(shared), held};
        }
    }
    return std::nullopt;
}

// The refusal's text: another command at work on the files, or one cut off that is to be put right first.
std::string at_work_refusal(const fs::path& journal, const std::vector<std::string>& sets, bool held) {
    const fs::path dir = journal.parent_path();
    if (held) return at_work_text(dir, sets);
    return files_in(sets, dir) + "\r\nsind nach einem abgebrochenen Vorgang noch nicht wieder in Ordnung (Notiz " +
           native_name(journal) + ").\r\nBitte versuchen Sie es erneut: dann werden sie zuerst in Ordnung gebracht.";
}

} // namespace

void set_replacement_list(const fs::path& file) { list_file() = file; }

std::vector<fs::path> listed_replacement_folders() {
    std::vector<fs::path> out;
    for (const fs::path& p : read_list()) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) out.push_back(p);
    }
    return out;
}

void prune_replacement_list() {
    (void)change_list(false, [](std::vector<fs::path>& folders) {
        const std::size_t listed = folders.size();
        folders.erase(std::remove_if(folders.begin(), folders.end(),
                                     [](const fs::path& p) {
                                         std::error_code ec;
                                         return !fs::is_directory(p, ec) || !holds_journal(p);
                                     }),
                      folders.end());
        // An empty list (one begun by a command killed on the way) goes too.
        return folders.size() != listed || folders.empty();
    });
}

bool replacements_settled_at_start(const fs::path& folder, const std::function<void(const std::string&, bool)>& say) {
    std::vector<fs::path> folders = {folder};
    for (const fs::path& p : listed_replacement_folders()) folders.push_back(p);
    const bool settled = replacements_settled(folders, say);
    prune_replacement_list();
    return settled;
}

std::string set_of(const fs::path& file) { return upper(file.filename().string().substr(0, 6)); }

std::vector<std::string> sets_with_journals(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!journal_name(it->path())) continue;
        for (const std::string& s : sets_of_damaged(it->path(), journal_bytes(it->path())))
            if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    }
    return out;
}

StagedFiles::StagedFiles(std::vector<Copy> copies, std::vector<fs::path> dropped) {
    // The dropped files go aside first: a folder that refuses that changes nothing.
    for (fs::path& p : dropped) entries_.push_back(Entry{{}, std::move(p), {}, {}, {}, {}});
    for (Copy& c : copies) {
        // A file the command makes counts as its own copy: it has a work name and a place.
        Entry e{c.made ? c.to : std::move(c.from), std::move(c.to), {}, {}, {}, {}};
        e.made = c.made;
        entries_.push_back(std::move(e));
    }
    // The journal lies beside the copies' places (of a deletion: beside its
    // first file), named after the first; a dropped file it cannot name goes
    // before the first move.
    const Entry* first = first_copy();
    if (first)
        for (Entry& e : entries_)
            e.early = e.from.empty() && place_text(e.to, first->to.parent_path()).empty();
    // Work names no file has: a file an earlier failure left under such a
    // name (and named in its box) may be the only copy of something. The
    // journal's name has no number: a second command of these files finds it taken.
    for (int n = 1;; ++n) {
        tag_ = n == 1 ? std::string() : std::to_string(n);
        bool free = true;
        for (Entry& e : entries_) {
            if (e.early) continue;
            e.work = e.from.empty() ? fs::path() : derived(e.to, "~kv" + tag_);
            e.aside = derived(e.to, "~kvalt" + tag_);
            free = free && (e.work.empty() || !present(e.work)) && !present(e.aside);
        }
        if (free || n == 1000) break;
    }
    if (first) journal_ = journal_path(first->to.parent_path(), first->to, {});
}

StagedFiles::~StagedFiles() {
    // Files out of place stay, with the journal, for the next start.
    if (phase_ == kReplacing || phase_ == kPuttingBack) return;
    for (const Entry& e : entries_)
        if (!e.new_at.empty() && e.new_at == e.work) xbase::delete_file(e.work);
    end_journal();
}

bool StagedFiles::other_at_work(bool own) {
    // The folder and set of each file this command reads or replaces.
    std::vector<std::pair<fs::path, std::string>> mine;
    for (const Entry& e : entries_)
        for (const fs::path* p : {&e.to, &e.from})
            if (!p->empty()) mine.emplace_back(p->parent_path(), set_of(*p));
    const std::optional<AtWork> other = other_command(mine, own ? journal_ : fs::path(), own ? journal_ : fs::path());
    if (!other) return false;
    busy_ = other->journal;
    busy_sets_ = other->sets;
    busy_held_ = other->held;
    return true;
}

bool StagedFiles::begin_journal() {
    if (journal_.empty()) return true;
    const fs::path dir = journal_.parent_path();
    std::vector<Noted> noted;
    for (const Entry& e : entries_)
        if (!e.early) noted.push_back({e.to, e.aside, e.work, present(e.to)});
    const std::string text = journal_text(tag_, dir, noted);
    step_ = Step::Journal;
    if (text.empty()) {
        os_code_ = kBadName;
        return false;
    }
    // Another command of these files, at work or cut off: nothing is touched.
    if (other_at_work(false)) {
        step_ = Step::Busy;
        return false;
    }
    // Noted beside the settings first, so that the next start looks there
    // too; where it cannot be, the command goes on and says so at its end.
    if (const long os = note_folder(dir)) {
        unnoted_code_ = os;
        unnoted_list_ = list_file();
    }
    // Written whole and locked under another name, and only then given its
    // own, never over another's: a settling elsewhere sees no journal, or a
    // whole one whose command is at work.
    remove_leftovers(journal_);
    const fs::path part = part_path(journal_);
    if (!journal_file_.create_new(part)) {
        os_code_ = journal_file_.last_error();
        // A folder that refuses the journal is not left on the list.
        forget_folder(dir);
        return false;
    }
    long os = 0;
    bool taken = false;
    std::error_code ec;
    // Marked as looking for others until this command goes on or gives way,
    // and as one that already holds a set.
    if (!journal_file_.lock(xbase::lockpos::deciding, 1, true) ||
        (!own_holds().empty() && !journal_file_.lock(xbase::lockpos::senior, 1, true)) ||
        !journal_file_.lock(xbase::lockpos::staging, 1, true)) {
        os = OS_SHARING_VIOLATION;
    } else if (!journal_file_.write_at(0, text.data(), text.size()) || !journal_file_.sync()) {
        os = journal_file_.last_error();
    } else if (const int e = xbase::move_new(part, journal_)) {
        // Another command of these files has the name.
        taken = e == EEXIST;
        os = taken ? OS_SHARING_VIOLATION : xbase::os_code_from_errno(e);
    } else if (!xbase::sync_folder(dir, &os)) {
        fs::remove(journal_, ec);
        journal_file_.close();
        os_code_ = os;
        forget_folder(dir);
        return false;
    }
    if (os) {
        fs::remove(part, ec);
        journal_file_.close();
        os_code_ = os;
        forget_folder(dir);
        if (taken) {
            busy_ = journal_;
            busy_sets_ = sets_of_damaged(journal_, journal_bytes(journal_));
            // Gone again at once: its command was at work until then.
            busy_held_ = held_by_a_handle(journal_) || !present(journal_);
            step_ = Step::Busy;
        }
        return false;
    }
    phase_ = kCopying;
    journal_end_ = text.size();
    journal_sum_ = text.substr(text.size() - 9, 8);
    // Two commands begun together, under journals of other names: each looks
    // once its own has its name, so that at least one of them sees the other.
    if (other_at_work(true)) {
        end_journal();
        step_ = Step::Busy;
        return false;
    }
    journal_file_.unlock(xbase::lockpos::deciding, 1);
    step_ = Step::None;
    return true;
}

bool StagedFiles::set_phase(char phase) {
    if (phase_ == 0) return true;
    std::string data;
    if (phase == kReplacing)
        for (const Entry& e : entries_) {
            if (e.early) continue;
            data += (data.empty() ? "" : " ") + (e.from.empty() ? std::string("-") : sum_text(e.size, e.crc)) + '/' +
                    (e.old_noted ? sum_text(e.old_size, e.old_crc) : std::string("-"));
        }
    const std::string line = step_line(phase, data, journal_sum_);
    if (!journal_file_.write_at(journal_end_, line.data(), line.size()) || !journal_file_.sync()) {
        os_code_ = journal_file_.last_error();
        return false;
    }
    journal_end_ += line.size();
    phase_ = phase;
    return true;
}

void StagedFiles::end_journal() {
    if (phase_ == 0) return;
    // Held by this handle, which the engine's delete would take for another user's.
    if (const int e = xbase::remove_file(journal_); e == 0) xbase::sync_folder(journal_.parent_path());
    else if (e != ENOENT) journal_code_ = xbase::os_code_from_errno(e);
    journal_file_.close();
    phase_ = 0;
    forget_folder(journal_.parent_path());
}

SetHold::SetHold(const fs::path& file) : file_(file), hold_(hold_path(file)) {}

SetHold::~SetHold() { release(); }

bool SetHold::take() {
    const fs::path dir = hold_.parent_path();
    const std::string set = set_of(file_);
    bool looked_only = false;
    for (int attempt = 0; attempt < 20 && !taken_ && !looked_only; ++attempt) {
        xbase::OsFile f;
        if (f.create_new(hold_)) {
            // Locked under its name, marked as looking for others first; one
            // a settling took for left over (and removed) is made again.
            if (f.lock(xbase::lockpos::deciding, 1, true) &&
                (own_holds().empty() || f.lock(xbase::lockpos::senior, 1, true)) &&
                f.lock(xbase::lockpos::staging, 1, true) && f.same_file_as(hold_)) {
                held_ = std::move(f);
                taken_ = true;
                own_holds().push_back(hold_);
            }
            continue;
        }
        const long os = f.last_error();
        if (os == 183) {
            // Another command's hold of the set: at work, or left by one killed.
            const std::string bytes = journal_bytes(hold_);
            const bool held = held_by_a_handle(hold_);
            if (!held && !present(hold_)) continue;   // gone meanwhile
            if (!held && is_hold(hold_)) {
                (void)drop_stale_hold(hold_);
                continue;
            }
            busy_ = hold_;
            busy_sets_ = sets_of_damaged(hold_, bytes);
            busy_held_ = held;
            release();
            return false;
        }
        // A folder this user may only read, or none: looked in all the same.
        looked_only = os == OS_ACCESS_DENIED || os == OS_PATH_NOT_FOUND || os == OS_FILE_NOT_FOUND;
        if (!looked_only) {
            os_code_ = os;
            release();
            return false;
        }
    }
    if (!taken_ && !looked_only) {
        // Made and taken away again and again: others are at work on the set.
        busy_ = hold_;
        busy_sets_ = {set};
        busy_held_ = true;
        release();
        return false;
    }
    if (const std::optional<AtWork> other = other_command({{dir, set}}, {}, taken_ ? hold_ : fs::path())) {
        busy_ = other->journal;
        busy_sets_ = other->sets;
        busy_held_ = other->held;
        release();
        return false;
    }
    if (taken_) held_.unlock(xbase::lockpos::deciding, 1);
    return true;
}

void SetHold::release() {
    if (taken_) {
        // Held by this handle, which the engine's delete would take for another user's.
        std::error_code ec;
        fs::remove(hold_, ec);
        held_.close();
        taken_ = false;
        auto& holds = own_holds();
        holds.erase(std::remove(holds.begin(), holds.end(), hold_), holds.end());
    }
}

std::string SetHold::failure_text(const std::string& closing) const {
    if (!busy_.empty()) return at_work_refusal(busy_, busy_sets_, busy_held_) + "\r\n" + closing;
    if (os_code_ == 0) return {};
    return files_in({set_of(file_)}, hold_.parent_path()) + "\r\nkonnten nicht für den Vorgang gehalten werden:\r\n"_cp +
           cause_text(os_code_, hold_) + "\r\n" + closing;
}

const StagedFiles::Entry* StagedFiles::first_copy() const {
    for (const Entry& e : entries_)
        if (!e.from.empty()) return &e;
    return entries_.empty() ? nullptr : &entries_.front();
}

fs::path StagedFiles::work_name(const fs::path& to) const {
    for (const Entry& e : entries_)
        if (!e.from.empty() && e.to == to) return e.work;
    return {};
}

bool StagedFiles::stage() {
    if (!begin_journal()) return false;
    for (Entry& e : entries_) {
        if (e.from.empty()) continue;
        e.new_at = e.work;
        if (e.made) continue;
        if (const long os = copy_synced(e.from, e.work, e.to)) {
            failed_ = &e;
            os_code_ = os;
            step_ = Step::Copy;
            roll_back();
            return false;
        }
    }
    return true;
}

bool StagedFiles::place() {
    long os = 0;
    const auto fail = [&](const Entry& e, Step step) {
        failed_ = &e;
        os_code_ = os;
        step_ = step;
        roll_back();
        return false;
    };
    // A table changed under its work name (a conversion) is noted as it is
    // now; an old file as it is laid aside, so that a settling puts back
    // only that file.
    for (Entry& e : entries_) {
        if (e.early) continue;
        if (!e.from.empty() && (os = file_sum(e.work, e.size, e.crc))) return fail(e, Step::Move);
        e.old_noted = present(e.to);
        if (e.old_noted && (os = file_sum(e.to, e.old_size, e.old_crc))) return fail(e, Step::Aside);
    }
    // Index files the journal cannot name go first; they are built again.
    for (Entry& e : entries_) {
        if (!e.early || !present(e.to)) continue;
        if (!xbase::delete_file(e.to, &os)) return fail(e, Step::Aside);
    }
    // Noted before the first file moves: a cut-off replacement is found and put right.
    if (phase_ == kCopying && !set_phase(kReplacing)) {
        os = os_code_;
        return fail(*first_copy(), Step::Note);
    }
    for (Entry& e : entries_) {
        if (e.early) continue;
        if (present(e.to)) {
            // A file come since the sums were taken is none this command may lay aside.
            if (!e.old_noted) {
                os = OS_SHARING_VIOLATION;
                return fail(e, Step::Aside);
            }
            e.old_at = e.to;
            // Held open anywhere, the file stays (a sharing violation): nothing is replaced then.
            const xbase::Placed p = xbase::replace_file(e.to, e.aside, &os);
            if (xbase::in_place(p)) e.old_at = e.aside;
            if (p != xbase::Placed::Done) return fail(e, Step::Aside);
        }
        if (e.from.empty()) continue;
        // The copy's data are on the disk since stage(); the move writes the folder's entry.
        const xbase::Placed p = xbase::replace_file(e.work, e.to, &os);
        if (xbase::in_place(p)) e.new_at = e.to;
        if (p != xbase::Placed::Done) return fail(e, Step::Move);
    }
    // Every copy has its place: noted so before the old files go (where it
    // cannot be, a settling finds every copy in its place all the same).
    // One that cannot be removed stays under its aside name, and is said.
    (void)set_phase(kFinishing);
    for (Entry& e : entries_) {
        long code = 0;
        if (e.old_at == e.aside && !e.aside.empty()) {
            if (xbase::delete_file(e.aside, &code)) e.old_at.clear();
            else if (!left_code_) left_code_ = code;
        }
    }
    end_journal();
    return true;
}

void StagedFiles::roll_back() {
    // Once files have moved, the journal says first that they go back: a
    // cut-off putting back is then finished so, never taken for a finished
    // replacement. Where that cannot be noted, the files stay as they are.
    if (phase_ == kReplacing) {
        const long cause = os_code_;
        const bool noted = set_phase(kPuttingBack);
        os_code_ = cause;
        if (!noted) return;
    }
    // Only this command's own copy is moved off a place: a file there that
    // is not the copy (another's) stays.
    const auto own_copy = [](const Entry& e) { return !e.from.empty() && holds_sum(e.to, e.size, e.crc); };
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        Entry& e = *it;
        if (!e.old_at.empty() && e.old_at == e.aside) {
            // Over the copy where it took the place; one that cannot go back
            // leaves the copy there, so that the name keeps a file.
            const bool free = e.new_at == e.to ? own_copy(e) : !present(e.to);
            if (free && xbase::in_place(xbase::put_back_file(e.aside, e.to))) {
                e.old_at = e.to;
                if (e.new_at == e.to) e.new_at.clear();
            }
        } else if (!e.new_at.empty() && e.new_at == e.to && own_copy(e) &&
                   xbase::in_place(xbase::put_back_file(e.to, e.work))) {
            e.new_at = e.work;   // a place that had no file before has none again
        }
    }
    for (Entry& e : entries_)
        if (!e.new_at.empty() && e.new_at == e.work && xbase::delete_file(e.work)) e.new_at.clear();
    // Not every file back: the journal stays, so that the next start puts them back.
    const bool back = std::none_of(entries_.begin(), entries_.end(), [](const Entry& e) {
        return (!e.old_at.empty() && e.old_at == e.aside) || (!e.from.empty() && !e.new_at.empty() && e.new_at == e.to);
    });
    if (back) end_journal();
}

std::string StagedFiles::failure_text(const std::string& heading) const {
    // A journal of a command that took everything back, left where it could
    // not be removed; a folder not noted beside the settings.
    const auto journal_tail = [this] {
        const std::string j = end_notes();
        return j.empty() ? j : "\r\n" + j;
    };
    if (!failed_ && step_ != Step::Journal && step_ != Step::Busy) return {};
    const bool replacing = std::any_of(entries_.begin(), entries_.end(),
                                       [](const Entry& e) { return !e.from.empty() && present(e.to); });
    const bool deleting = std::all_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.from.empty(); });
    const std::string nothing = deleting    ? " Es wurde keine Datei gelöscht."_cp
                                : replacing ? " Es wurde keine Datei ersetzt."
                                            : " Es wurde keine Datei angelegt.";
    if (step_ == Step::Busy) {
        std::string t = heading.empty() ? std::string() : heading + "\r\n";
        return t + at_work_refusal(busy_, busy_sets_, busy_held_) + "\r\nDer Vorgang wurde abgebrochen." + nothing +
               journal_tail();
    }
    if (step_ == Step::Journal) {
        // The journal's folder refused it (read-only, full): no file was touched.
        std::string t = heading.empty() ? (deleting ? "Das Löschen der Dateien in "_cp : "Das Ersetzen der Dateien in ") +
                                              named(journal_.parent_path()) + " konnte nicht begonnen werden!"
                                        : heading;
        // A deletion names the set's first file: the journal is no file of the user's.
        const fs::path& said = deleting && !entries_.empty() ? entries_.front().to : journal_;
        t += "\r\n" + named(said);
        if (os_code_) t += "\r\n" + cause_text(os_code_, said);
        return t + "\r\nDer Vorgang wurde abgebrochen." + nothing;
    }
    const Entry& f = *failed_;
    std::string t = "Die Datei ";
    if (!heading.empty()) t = heading;
    else if (step_ == Step::Copy) t += native_name(f.from) + " konnte nicht kopiert werden!";
    else if (step_ == Step::Aside && deleting) t += native_name(f.to) + " konnte nicht gelöscht werden!"_cp;
    else if (step_ == Step::Note) t = "Die Notiz " + native_name(journal_) + " konnte nicht geschrieben werden!";
    else if (step_ == Step::Aside) t += native_name(f.to) + (f.early ? " konnte nicht entfernt werden!" : " konnte nicht beiseitegelegt werden!");
    else t += native_name(f.to) + (f.old_at.empty() ? " konnte nicht angelegt werden!" : " konnte nicht ersetzt werden!");
    t += "\r\n" + named(step_ == Step::Note ? journal_ : f.to);
    // A copy refused: the file read or the folder written; any other step: the file named.
    const fs::path denied = step_ == Step::Note ? journal_ : step_ != Step::Copy ? f.to : readable(f.from) ? f.work : f.from;
    if (os_code_) t += "\r\n" + cause_text(os_code_, denied);
    t += "\r\nDer Vorgang wurde abgebrochen.";
    // One line for each file out of place.
    std::string astray;
    for (const Entry& e : entries_) {
        if (!e.old_at.empty() && e.old_at == e.aside)
            astray += "\r\n" + named(e.to) + ": die alte Datei liegt unter " + native_name(e.aside);
        if (!e.from.empty() && !e.new_at.empty() && e.new_at == e.to)
            astray += "\r\n" + named(e.to) + ": an ihrem Platz liegt die Kopie von " + named(e.from);
        else if (!e.from.empty() && !e.new_at.empty() && e.new_at == e.work && present(e.work))
            astray += "\r\n" + named(e.to) + ": die Kopie liegt noch unter " + native_name(e.work);
    }
    if (astray.empty()) return t + nothing + journal_tail();
    return t + " Nicht jede Datei ist wieder an ihrem Platz:" + astray + journal_tail();
}

std::string StagedFiles::journal_left_text() const {
    if (!journal_code_) return {};
    return "Die Notiz des Vorgangs konnte nicht entfernt werden; sie liegt unter\r\n" + named(journal_) + "\r\n" +
           cause_text(journal_code_, journal_) +
           "\r\nSie wird beim nächsten Vorgang in diesem Ordner entfernt und kann auch gelöscht werden."_cp;
}

std::string StagedFiles::end_notes() const {
    std::string t = journal_left_text();
    if (unnoted_code_)
        t += (t.empty() ? "" : "\r\n") + std::string("Der Ordner\r\n") + named(journal_.parent_path()) +
             "\r\nkonnte nicht in der Liste " + named(unnoted_list_) + " vermerkt werden: " +
             (unnoted_code_ == OS_SHARING_VIOLATION ? "ein anderes Programm hält sie gesperrt."_cp
                                                    : cause_text(unnoted_code_, unnoted_list_));
    return t;
}

std::string StagedFiles::leftover_text(const std::string& heading, const std::string& done) const {
    if (failed_ || step_ != Step::None) return {};
    const std::string journal = end_notes();
    std::string files;
    int count = 0;
    fs::path first;
    for (const Entry& e : entries_)
        if (!e.aside.empty() && e.old_at == e.aside && present(e.aside)) {
            files += "\r\n" + named(e.aside) + " (die alte Datei " + native_name(e.to) + ")";
            if (!count++) first = e.aside;
        }
    if (!count) return journal.empty() ? std::string() : (done.empty() ? "Der Vorgang ist zu Ende geführt."_cp : done) + "\r\n" + journal;
    std::string t = (heading.empty() ? "Die Dateien sind ersetzt, aber nicht jede alte Datei konnte entfernt werden:" : heading) +
                    files;
    if (left_code_) t += "\r\n" + cause_text(left_code_, first);
    t += count == 1 ? "\r\nSie wird nicht mehr gebraucht und kann gelöscht werden."_cp
                    : "\r\nSie werden nicht mehr gebraucht und können gelöscht werden."_cp;
    return journal.empty() ? t : t + "\r\n" + journal;
}

namespace {

// Whether a file under an aside (old) or work name is the one a journal
// notes there: its length and checksum as noted; a journal of the version
// before, which notes no old file's, takes the file under the aside name.
bool noted_file(const Journal& j, const fs::path& p, bool old) {
    for (const Noted& n : j.files) {
        const fs::path& name = old ? n.aside : n.work;
        if (name.empty() || upper(name.filename().string()) != upper(p.filename().string()) ||
            !same_dir(name.parent_path(), p.parent_path()))
            continue;
        if (!old) return j.phase != kCopying && holds_copy(p, n);
        return n.old_noted ? holds_sum(p, n.old_size, n.old_crc) : j.version == 2 && n.had_old && j.phase != kCopying;
    }
    return false;
}

// The work and aside files of the sets in a folder and the index folder
// beside it, one line for each with the place it belongs to: where a
// journal cannot be used, the box says where each file lies.
// noted: the journal's own notes, where they can be read; a file under an
// aside or work name that is not the one they note (its length and checksum)
// is said to be so, and sets stray.
std::vector<std::string> files_aside(const fs::path& dir, const std::vector<std::string>& sets, const Journal* noted,
                                     bool& stray) {
    std::vector<std::string> out;
    std::vector<fs::path> folders = {dir};
    std::error_code ec;
    for (fs::directory_iterator it(dir.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (upper(it->path().filename().string()) == "INDEX" && it->is_directory(ec) && !same_dir(it->path(), dir))
            folders.push_back(it->path());
    for (const fs::path& folder : folders) {
        std::vector<fs::path> names;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path());
        std::sort(names.begin(), names.end());
        for (const fs::path& p : names) {
            const std::string n = upper(p.filename().string());
            if (!begins(n, "~KV") || journal_name(p) || n.find(".KVJ.~") != std::string::npos) continue;
            const bool old = begins(n, "~KVALT");
            std::string rest = p.filename().string().substr(old ? 6 : 3);
            rest.erase(0, rest.find_first_not_of("0123456789"));
            if (rest.empty() || std::find(sets.begin(), sets.end(), set_of(rest)) == sets.end()) continue;
            const std::string place = same_dir(folder, dir) ? utf8_to_cp1252(rest) : named(folder / rest);
            if (noted && !noted_file(*noted, p, old)) {
                stray = true;
                out.push_back(place + ": unter " + native_name(p) + " liegt eine Datei, die nicht die notierte " +
                              (old ? "alte" : "neue") + " ist");
                continue;
            }
            out.push_back(place + (old ? ": die alte Datei liegt unter " : ": die neue Datei liegt unter ") + native_name(p));
        }
    }
    return out;
}

// What to do about files that could not be put right.
std::string put_back_by_hand(const fs::path& journal, const std::vector<std::string>& sets) {
    std::string t = "\r\nBitte legen Sie entweder alle alten oder alle neuen Dateien an ihren Platz und löschen Sie dann die Notiz "_cp +
                    native_name(journal) + ".";
    if (!sets.empty()) t += " Bis dahin werden die Dateien " + named_sets(sets) + " nicht bearbeitet.";
    return t;
}

// A journal that cannot be used: why (a sentence), and where each file lies; nothing moves.
SettledReplacement refused(const fs::path& journal, const std::string& why, std::vector<std::string> sets,
                           const Journal* noted = nullptr) {
    const fs::path dir = journal.parent_path();
    bool stray = false;
    const std::vector<std::string> aside = files_aside(dir, sets, noted, stray);
    std::string t = "Die Notiz " + native_name(journal) + " eines abgebrochenen Vorgangs in\r\n" + named(dir) +
                    "\r\nkann nicht verwendet werden. " + why + "\r\nDie Dateien " +
                    (sets.empty() ? std::string() : named_sets(sets) + " ") + "bleiben, wie sie sind.";
    if (aside.empty()) {
        t += " Es liegt keine Datei beiseite.\r\nBitte prüfen Sie die Dateien an ihrem Platz und löschen Sie dann die Notiz."_cp;
        if (!sets.empty()) t += " Bis dahin werden die Dateien " + named_sets(sets) + " nicht bearbeitet.";
    } else {
        t += " Beiseite liegen:";
        for (const std::string& line : aside) t += "\r\n" + line;
        // Following the advice with such a file would put a stranger in a set file's place.
        if (stray) t += "\r\nEine Datei, die nicht die notierte ist, gehört an keinen dieser Plätze."_cp;
        t += put_back_by_hand(journal, sets);
    }
    return SettledReplacement{t, false, std::move(sets)};
}

// What a name of a journal's file holds.
enum class Holds { Nothing, Old, New, Other };

struct Lies {
    Holds place = Holds::Nothing, aside = Holds::Nothing, work = Holds::Nothing;
    // The place's file is the copy, the old file, or both (their bytes alike).
    bool place_new = false, place_old = false;
};

// Where the old and the new version of a file lie, from their lengths and
// checksums. A journal of the version before noted no old file's: a file
// under the aside name is taken for it, and one in the place for it while
// none lies aside.
Lies lies_of(const Noted& n, const Journal& j) {
    Lies l;
    const bool old_kind = j.version == 2;
    if (present(n.to)) {
        l.place_new = holds_copy(n.to, n);
        l.place_old = old_kind ? n.had_old && !present(n.aside) && !l.place_new
                               : n.old_noted && holds_sum(n.to, n.old_size, n.old_crc);
        l.place = l.place_new ? Holds::New : l.place_old ? Holds::Old : Holds::Other;
    }
    if (present(n.aside))
        l.aside = old_kind || (n.old_noted && holds_sum(n.aside, n.old_size, n.old_crc)) ? Holds::Old : Holds::Other;
    if (!n.work.empty() && present(n.work)) l.work = holds_copy(n.work, n) ? Holds::New : Holds::Other;
    return l;
}

bool had_old(const Noted& n, const Journal& j) { return j.version == 2 ? n.had_old : n.old_noted; }

// One line: which version of the file lies where.
std::string lies_line(const Noted& n, const Lies& l, const Journal& j, const fs::path& dir) {
    std::string t = (same_dir(n.to.parent_path(), dir) ? native_name(n.to) : named(n.to)) + ": an ihrem Platz ";
    t += l.place == Holds::New ? "die neue Datei" : l.place == Holds::Old ? "die alte Datei" : l.place == Holds::Other ? "eine andere Datei" : "keine Datei";
    if (l.aside == Holds::Old) t += ", die alte unter " + native_name(n.aside);
    else if (l.aside == Holds::Other) t += ", unter " + native_name(n.aside) + " eine andere Datei";
    else if (had_old(n, j) && !l.place_old) t += ", die alte fehlt";
    if (l.work == Holds::New) t += ", die neue unter " + native_name(n.work);
    else if (l.work == Holds::Other) t += ", unter " + native_name(n.work) + " eine andere Datei";
    else if (!n.work.empty() && !l.place_new) t += ", die neue fehlt";
    return t;
}

// The first file a settling could not move or remove, with the cause; each
// later step is tried only while there is none.
struct FirstFailure {
    fs::path file;
    long os = 0;
    bool any() const { return !file.empty(); }
    void note(const fs::path& p, long code) {
        if (file.empty()) {
            file = p;
            os = code;
        }
    }
    void remove(const fs::path& p) {
        long code = 0;
        if (!xbase::delete_file(p, &code)) note(p, code);
    }
    void move(const fs::path& from, const fs::path& to) {
        long code = 0;
        if (!xbase::in_place(xbase::put_back_file(from, to, &code))) note(to, code);
    }
    // The journal goes last, its folder's entry on the disk. Removed while
    // held: the engine's delete would take the lock for another user's.
    void remove_journal(const fs::path& journal) {
        if (any()) return;
        long code = 0;
        if (const int e = xbase::remove_file(journal)) note(journal, xbase::os_code_from_errno(e));
        else if (!xbase::sync_folder(journal.parent_path(), &code)) note(journal, code);
    }
};

// ---- a deletion's journal: no copies, only files that go

// The files a deletion's journal notes as there, each with its folder:
// "A, B in\r\n<folder>", and the index files "\r\nund C, D in\r\n<INDEX>".
std::string deleted_files_where(const Journal& j, const fs::path& dir) {
    std::string here, index;
    fs::path index_dir;
    for (const Noted& n : j.files) {
        if (!n.had_old) continue;
        std::string& list = same_dir(n.to.parent_path(), dir) ? here : index;
        if (&list == &index) index_dir = n.to.parent_path();
        list += (list.empty() ? "" : ", ") + native_name(n.to);
    }
    const std::string in_index = index.empty() ? std::string() : index + " in\r\n" + named(index_dir.lexically_normal());
    if (here.empty() && !in_index.empty()) return in_index;
    return here + " in\r\n" + named(dir) + (in_index.empty() ? "" : "\r\nund " + in_index);
}

// A deletion cut off on the way is finished, the user having asked for it:
// the files laid aside and those not yet reached go. Only one that was
// being put back after a failure (said to the user then) is put back. A
// file under an aside name that is not the one laid aside (its length and
// checksum as noted) is never moved or removed: the journal then stays.
SettledReplacement settle_deletion(const fs::path& journal, const Journal& j, std::vector<std::string> sets) {
    const fs::path dir = journal.parent_path();
    const std::string list = deleted_files_where(j, dir);
    std::string t = "Ein abgebrochener Vorgang hat die Dateien " + list +
                    "\r\nnicht zu Ende gelöscht."_cp;
    FirstFailure failed;
    std::string why;
    // Every file checked before any goes: where one is not the file noted, nothing moves.
    for (const Noted& n : j.files) {
        if (failed.any()) break;
        if (lies_of(n, j).aside == Holds::Other) {
            failed.note(n.aside, 0);
            why = "Dort liegt eine andere Datei als die beiseitegelegte.";
        } else if (present(n.aside) && present(n.to)) {
            // A file come into the place of one laid aside.
            failed.note(n.to, 0);
            why = "Dort liegt schon wieder eine Datei.";
        } else if (j.phase != kPuttingBack && j.phase != kCopying && n.had_old && present(n.to) && !present(n.aside) &&
                   !lies_of(n, j).place_old) {
            // Before the first move no sums are noted: the file there is the one the user chose.
            failed.note(n.to, 0);
            why = "Dort liegt eine andere Datei als die, die gelöscht werden sollte."_cp;
        }
    }
    if (failed.any()) {
        // Nothing is moved.
    } else if (j.phase == kPuttingBack) {
        for (auto it = j.files.rbegin(); it != j.files.rend(); ++it) {
            if (!present(it->aside)) continue;
            if (present(it->to)) {
                failed.note(it->to, 0);
                why = "Dort liegt schon wieder eine Datei.";
            } else {
                failed.move(it->aside, it->to);
            }
        }
        t += "\r\nEs gelten wieder die alten Dateien, wie vor dem Vorgang.";
    } else {
        // Each try goes on from what is there: no step to note.
        for (const Noted& n : j.files) {
            // The file laid aside, or the one not yet reached in its place.
            if (present(n.aside)) failed.remove(n.aside);
            else if (n.had_old && present(n.to)) failed.remove(n.to);
        }
        t += "\r\nDas Löschen wurde zu Ende geführt: die Dateien sind gelöscht."_cp;
    }
    failed.remove_journal(journal);
    if (!failed.any()) return SettledReplacement{t, true, std::move(sets)};
    t = "Ein abgebrochener Vorgang hat die Dateien " + list +
        "\r\nnicht zu Ende gelöscht, und das konnte nicht nachgeholt werden:\r\n"_cp + named(failed.file) + "\r\n" +
        (why.empty() ? oscode_text(failed.os) : why);
    std::vector<std::string> left;
    for (const Noted& n : j.files) {
        if (present(n.aside)) left.push_back(named(n.to) + " liegt unter " + named(n.aside));
        else if (n.had_old && present(n.to)) left.push_back(named(n.to));
    }
    if (!left.empty()) t += "\r\nNoch nicht gelöscht:"_cp;
    for (const std::string& l : left) t += "\r\n" + l;
    return SettledReplacement{t, false, std::move(sets)};
}

// Settles one journal; no text when there was nothing to say.
std::optional<SettledReplacement> settle_journal(const fs::path& journal) {
    const fs::path dir = journal.parent_path();
    const std::string folder = named(dir);
    // Whoever may move the files may settle them: a journal this user may
    // only read is held by a shared lock, and its steps are not noted.
    xbase::OsFile f;
    if (!f.open(journal, true) && !f.open(journal, false)) {
        // Gone meanwhile: its command is through.
        if (!present(journal)) return std::nullopt;
        return refused(journal, "Sie kann nicht gelesen werden:\r\n" + cause_text(f.last_error(), journal),
                       sets_of_damaged(journal, {}));
    }
    const bool writable = f.writable();
    // Gone or replaced meanwhile: the next settling finds what is there then.
    if (!f.same_file_as(journal)) return std::nullopt;
    const uint64_t size = f.size();
    std::string bytes(static_cast<std::size_t>(std::min<uint64_t>(size, kJournalMost)), '\0');
    const bool read = f.read_at(0, bytes.data(), bytes.size());
    // Held: the command that wrote it is still at work; its files are left alone.
    if (!f.lock(xbase::lockpos::staging, 1, writable)) {
        // One still looking for others goes on or gives way in a moment.
        if (still_looking(journal)) (void)wait_until_decided(journal);
        if (!f.same_file_as(journal)) return std::nullopt;
        std::vector<std::string> sets = sets_of_damaged(journal, read ? bytes : std::string());
        return SettledReplacement{at_work_text(dir, sets), false, std::move(sets), true};
    }
    if (size > kJournalMost || !read || !f.same_file_as(journal)) {
        if (!f.same_file_as(journal)) return std::nullopt;
        return refused(journal, "Sie kann nicht gelesen werden.", sets_of_damaged(journal, bytes));
    }
    // Read again under the lock: the command may have noted a step meanwhile.
    bytes.assign(static_cast<std::size_t>(std::min<uint64_t>(f.size(), kJournalMost)), '\0');
    if (f.size() > kJournalMost || !f.read_at(0, bytes.data(), bytes.size()))
        return refused(journal, "Sie kann nicht gelesen werden.", sets_of_damaged(journal, bytes));
    // A hold its command left when it was killed: nothing was replaced, it only goes.
    if (is_hold(journal)) {
        std::error_code ec;
        if (fs::remove(journal, ec)) (void)xbase::sync_folder(dir);
        return std::nullopt;
    }
    Journal j;
    switch (read_journal(bytes, journal, j)) {
    case JournalFault::None:
        break;
    case JournalFault::Cut:
        return refused(journal, "Sie ist nicht vollständig."_cp, sets_of_damaged(journal, bytes));
    case JournalFault::Damaged:
        return refused(journal, "Sie ist beschädigt."_cp, sets_of_damaged(journal, bytes));
    case JournalFault::Name:
        return refused(journal, "Sie nennt eine Datei außerhalb ihrer Ordner oder unter einem falschen Namen."_cp,
                       sets_of_damaged(journal, bytes));
    case JournalFault::Foreign:
        return refused(journal, "Sie gehört zu anderen Dateien, als ihr Name sagt."_cp, sets_of_damaged(journal, bytes), &j);
    }
    std::vector<std::string> sets;
    for (const Noted& n : j.files)
        if (std::find(sets.begin(), sets.end(), set_of(n.to)) == sets.end()) sets.push_back(set_of(n.to));
    // No step noted: no file was moved. Files that say otherwise (a step's
    // line damaged at its end reads as one being noted) are left alone.
    if (j.phase == kCopying && std::any_of(j.files.begin(), j.files.end(), [](const Noted& n) {
            return present(n.aside) || n.had_old != present(n.to);
        }))
        return refused(journal, "Sie passt nicht zu den Dateien.", sets_of_damaged(journal, bytes));
    // Every step done (the finishing noted, no file left aside or under its
    // work name): only the journal stayed, its removal at the end having
    // failed (and said then). It goes without a word; the files in the
    // places may have changed since, the work on them going on.
    if (j.phase == kFinishing && std::none_of(j.files.begin(), j.files.end(), [](const Noted& n) {
            return present(n.aside) || (!n.work.empty() && present(n.work));
        })) {
        FirstFailure failed;
        failed.remove_journal(journal);
        if (!failed.any()) return std::nullopt;
        return SettledReplacement{"Die Notiz " + native_name(journal) + " eines zu Ende geführten Vorgangs in\r\n"_cp +
                                      folder + "\r\nkonnte nicht entfernt werden:\r\n" +
                                      cause_text(failed.os, journal) + "\r\nDie Dateien " + named_sets(sets) +
                                      " sind in Ordnung. Bitte löschen Sie die Notiz."_cp,
                                  true, sets};
    }
    if (std::all_of(j.files.begin(), j.files.end(), [](const Noted& n) { return n.work.empty(); }))
        return settle_deletion(journal, j, std::move(sets));
    std::string list;
    bool any_old = false;
    for (const Noted& n : j.files) {
        if (n.work.empty()) continue;
        list += (list.empty() ? "" : ", ") + native_name(n.to);
        any_old = any_old || n.had_old;
    }
    std::string t = "Ein abgebrochener Vorgang hat die Dateien " + list + " in\r\n" + folder + "\r\nnicht zu Ende ersetzt.";
    FirstFailure failed;
    std::string why;
    const auto add_step = [&](char step) {
        if (!writable) return;
        const std::string line = step_line(step, {}, j.sum);
        if (!f.write_at(f.size(), line.data(), line.size()) || !f.sync()) failed.note(journal, f.last_error());
    };
    if (j.phase == kCopying) {
        // The copies were being made: they go, nothing else was touched.
        for (const Noted& n : j.files)
            if (!n.work.empty() && present(n.work)) failed.remove(n.work);
        t += any_old ? "\r\nEs gelten wieder die alten Dateien, wie vor dem Vorgang."
                     : "\r\nDie angefangenen Dateien wurden wieder entfernt.";
    } else {
        std::vector<Lies> lies;
        for (const Noted& n : j.files) lies.push_back(lies_of(n, j));
        bool all_placed = true, back = true, forward = true;
        for (std::size_t i = 0; i < j.files.size(); ++i) {
            const Noted& n = j.files[i];
            const Lies& l = lies[i];
            const bool place_free = l.place == Holds::Nothing || l.place_new;
            // Placed: the copy in its place and no work copy beside it.
            if (!n.work.empty() && (!l.place_new || l.work != Holds::Nothing)) all_placed = false;
            // Back: each old file in its place or known aside, over nothing but the copy.
            back = back && (had_old(n, j) ? l.place_old || (l.aside == Holds::Old && place_free) : place_free);
            // Forward: each copy whole, in its place or beside it over nothing but the old file.
            const bool old_or_free = l.place == Holds::Nothing || l.place_old;
            forward = forward && (n.work.empty() ? old_or_free : l.place_new || (l.work == Holds::New && old_or_free));
        }
        enum class Way { Forward, Back, Neither } way = Way::Neither;
        if (j.phase == kFinishing || (j.phase == kReplacing && all_placed)) way = forward ? Way::Forward : Way::Neither;
        else if (back) way = Way::Back;
        else if (forward) way = Way::Forward;
        if (j.phase == kFinishing && way == Way::Neither)
            why = "Die Notiz sagt, das Ersetzen sei zu Ende geführt, aber nicht jede neue Datei ist an ihrem Platz."_cp;
        else if (way == Way::Neither)
            why = "Weder die alten noch die neuen Dateien sind alle vollständig da."_cp;
        if (way == Way::Neither) {
            failed.note(journal, 0);
        } else if (way == Way::Forward) {
            // Every new file whole: each takes its place, the old ones go.
            if (j.phase == kReplacing) add_step(kFinishing);
            if (!failed.any())
                for (std::size_t i = 0; i < j.files.size(); ++i) {
                    const Noted& n = j.files[i];
                    if (!n.work.empty() && !lies[i].place_new) failed.move(n.work, n.to);
                    else if (n.work.empty() && lies[i].place_old) failed.remove(n.to);
                }
            // The old files laid aside go, and a copy whose place already held its bytes.
            if (!failed.any())
                for (std::size_t i = 0; i < j.files.size(); ++i) {
                    const Noted& n = j.files[i];
                    if (lies[i].aside == Holds::Old) failed.remove(n.aside);
                    if (lies[i].work == Holds::New && present(n.work)) failed.remove(n.work);
                }
            t += all_placed ? "\r\nJede neue Datei war schon an ihrem Platz: das Ersetzen wurde zu Ende geführt."_cp
                            : "\r\nNicht jede alte Datei lag noch beiseite, aber jede neue war vollständig da: das Ersetzen wurde zu Ende geführt."_cp;
            t += "\r\nEs gelten die neuen Dateien.";
        } else {
            // The old files back over the copies; a copy in a place that had no file goes.
            if (j.phase == kReplacing) add_step(kPuttingBack);
            if (!failed.any())
                for (std::size_t k = j.files.size(); k-- > 0;) {
                    const Noted& n = j.files[k];
                    const Lies& l = lies[k];
                    if (had_old(n, j) && !l.place_old) failed.move(n.aside, n.to);
                    else if (!had_old(n, j) && l.place_new) failed.remove(n.to);
                }
            // The copies go, and an old file aside whose bytes its place holds already.
            if (!failed.any())
                for (std::size_t i = 0; i < j.files.size(); ++i) {
                    const Noted& n = j.files[i];
                    if (lies[i].work == Holds::New) failed.remove(n.work);
                    if (lies[i].place_old && lies[i].aside == Holds::Old) failed.remove(n.aside);
                }
            t += any_old ? "\r\nEs gelten wieder die alten Dateien, wie vor dem Vorgang."
                         : "\r\nDie angefangenen Dateien wurden wieder entfernt.";
        }
    }
    failed.remove_journal(journal);
    if (!failed.any()) return SettledReplacement{t, true, sets};
    // Said with which version lies where; nothing more is removed, the journal stays for the next try.
    t = "Ein abgebrochener Vorgang hat die Dateien " + list + " in\r\n" + folder +
        "\r\nnicht zu Ende ersetzt, und sie konnten nicht wieder in Ordnung gebracht werden:\r\n" +
        (why.empty() ? named(failed.file) + "\r\n" + cause_text(failed.os, failed.file) : why);
    if (j.phase != kCopying) {
        t += "\r\nEs liegen:";
        for (const Noted& n : j.files) t += "\r\n" + lies_line(n, lies_of(n, j), j, dir);
    }
    return SettledReplacement{t + put_back_by_hand(journal, sets) + "\r\nEs wurde keine Datei gelöscht."_cp, false, sets};
}

// The part and aside files "NAME.~<number>" that commands cut off on the
// way left in a folder and the index folder beside it (a file written
// aside, an index being built, a file being removed under that name):
// those no live process holds go.
void sweep_cut_leftovers(const fs::path& dir) {
    remove_cut_leftovers(dir);
    std::error_code ec;
    for (fs::directory_iterator it(dir.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (upper(it->path().filename().string()) == "INDEX" && it->is_directory(ec) && !same_dir(it->path(), dir))
            remove_cut_leftovers(it->path());
}

} // namespace

std::vector<SettledReplacement> settle_replacements(const fs::path& folder) {
    std::vector<fs::path> journals;
    // Named in the box as it is ("DATEN/." as DATEN).
    fs::path dir = folder.lexically_normal();
    if (!dir.has_filename() && dir.has_parent_path()) dir = dir.parent_path();
    sweep_cut_leftovers(dir);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code st;
        const std::string n = upper(it->path().filename().string());
        // A journal begun by a command that was stopped before it had its name.
        const std::size_t part = n.find(".KVJ.~");
        if (begins(n, "~KV") && part != std::string::npos) {
            remove_leftovers(it->path().parent_path() / it->path().filename().string().substr(0, part + 4));
            continue;
        }
        // The hold of this thread's own command is no other's.
        if (journal_name(it->path()) && fs::is_regular_file(it->symlink_status(st)) && !st && !own_hold(it->path()))
            journals.push_back(it->path());
    }
    std::sort(journals.begin(), journals.end());
    std::vector<SettledReplacement> out;
    for (const fs::path& j : journals)
        if (auto text = settle_journal(j)) out.push_back(std::move(*text));
    return out;
}

bool replacements_settled(const std::vector<fs::path>& folders,
                          const std::function<void(const std::string&, bool)>& say,
                          const std::vector<std::string>& sets) {
    std::vector<std::string> wanted;
    for (const std::string& s : sets) wanted.push_back(upper(s.substr(0, 6)));
    bool ok = true;
    std::vector<fs::path> seen;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        const fs::path key = fs::weakly_canonical(folder, ec);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        for (const SettledReplacement& s : settle_replacements(folder)) {
            // Another set's journal that cannot be used stops no work on these.
            const bool ours = wanted.empty() || std::any_of(s.sets.begin(), s.sets.end(), [&](const std::string& set) {
                                  return std::find(wanted.begin(), wanted.end(), set) != wanted.end();
                              });
            if (!s.put_right && !ours) continue;
            // A command at work on files of no set asked for is its own business.
            if (s.at_work && wanted.empty()) continue;
            if (say) say(s.text, s.put_right);
            ok = ok && s.put_right;
        }
    }
    return ok;
}

} // namespace kv
