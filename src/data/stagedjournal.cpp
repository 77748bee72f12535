#include "data/stagedshared.h"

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
#include "data/stagedfiles.h"

namespace kv {

namespace fs = std::filesystem;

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

namespace staged {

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

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool begins(const std::string& s, std::string_view with) { return s.compare(0, with.size(), with) == 0; }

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

namespace {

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

} // namespace

// The aside and work names of a place (text or path): the prefix before its name.
std::string derived(const std::string& place, const std::string& prefix) {
    const std::size_t cut = place.find_last_of('/');
    return cut == std::string::npos ? prefix + place : place.substr(0, cut + 1) + prefix + place.substr(cut + 1);
}
fs::path derived(const fs::path& place, const std::string& prefix) {
    return place.parent_path() / (prefix + place.filename().string());
}

namespace {

// The set a journal's own name gives: the six letters after "~kv" and its number.
std::string set_of_journal(const fs::path& journal) {
    std::string n = journal.stem().string();
    n = n.size() > 3 ? n.substr(3) : std::string();
    n.erase(0, n.find_first_not_of("0123456789"));
    return n.size() < 6 ? std::string() : upper(n.substr(0, 6));
}

} // namespace

// The name of a journal: after its first file with a copy (else its first
// file), so that one command of a set's files at a time can have it.
fs::path journal_path(const fs::path& dir, const fs::path& first, const std::string& tag) {
    return dir / ("~kv" + tag + first.stem().string() + ".KVJ");
}

// A step's line: its letter, its data and a checksum over both and the first part's.
std::string step_line(char phase, const std::string& data, const std::string& sum) {
    const std::string body = std::string(1, phase) + '\t' + data;
    return body + '\t' + crc_text(sum + body) + '\n';
}

std::string sum_text(uint64_t size, uint32_t crc) { return std::to_string(size) + ':' + hex8(crc); }

namespace {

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

} // namespace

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

namespace {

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
// takes a moment (on a slow disk a few), so a longer hold is a program that
// hangs. A wait longer than a moment is shown.
constexpr auto kListWait = std::chrono::seconds(10);

bool wait_for_list(xbase::OsFile& held) {
    WaitShown shown("Es wird auf die Liste " + named(list_file()) + " gewartet, die ein anderes Programm gesperrt hält …"_cp);
    const auto until = std::chrono::steady_clock::now() + kListWait;
    while (!held.lock(xbase::lockpos::staging, 1, true)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        shown.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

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
        // A folder taken off it can stay on it: only an addition waits longer than a moment.
        if (!held.lock(xbase::lockpos::staging, 1, true) &&
            !(adding ? wait_for_list(held) : held.lock_wait(xbase::lockpos::staging, 1, true, 250)))
            return OS_SHARING_VIOLATION;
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

} // namespace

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


} // namespace staged

using namespace staged;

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

} // namespace kv
