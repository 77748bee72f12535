/*
 * Translates between the program's cp1252 path names and the file system's own paths. A name first
 * becomes a native path, is then completed with a base folder and matched against the disk part by
 * part ignoring case, and can be turned back into program text. The splitting helpers at the end
 * work on the text alone and never touch the disk.
 */
#include "platform/runtime/paths.h"

#include <system_error>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"

namespace kv {

fs::path native_path(std::string_view wp) {
    std::string s(wp);
#ifdef _WIN32
    std::wstring w;
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    for (char c : s) w += static_cast<wchar_t>(cp1252_to_unicode_table[static_cast<unsigned char>(c)]);
    return fs::path(w);
#else
    // Without drives the letter is dropped: "C:\DATA\A.DBF" becomes "/DATA/A.DBF", but "C:A.DBF"
    // becomes the relative "A.DBF".
    if (s.size() >= 2 && s[1] == ':' && is_alpha_cp(s[0])) s.erase(0, 2);
    for (auto& c : s) if (c == '\\') c = '/';
    // The program's names are cp1252; the file system's are UTF-8.
    return fs::path(cp1252_to_utf8(s));
#endif
}

namespace {
// Finds an entry of dir whose name equals name ignoring case; exact match first.
bool match_in(const fs::path& dir, const std::string& name, fs::path& out) {
    std::error_code ec;
    if (fs::exists(dir / name, ec)) { out = dir / name; return true; }
    const std::string up = UPPER(utf8_to_cp1252(name));
    // An empty dir means the walk of a relative path has just begun. A folder that can't be read
    // counts as no match instead of throwing.
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (UPPER(utf8_to_cp1252(n)) == up) { out = dir / n; return true; }
    }
    return false;
}
} // namespace

fs::path resolve_path(std::string_view name, const fs::path& base) { return resolve_native(native_path(name), base); }

fs::path resolve_native(const fs::path& path, const fs::path& base) {
    fs::path p = path;
    if (p.is_relative()) {
        fs::path b = base.empty() ? native_path(runtime().default_dir) : base;
        if (!b.empty()) p = b / p;
    }
    p = p.lexically_normal();
    fs::path cur = p.root_path();
    bool exists_so_far = true;
    for (const auto& part : p.relative_path()) {
        std::string s = part.string();
        if (s.empty() || s == ".") continue;
        fs::path next;
        // After the first part not found, the rest is appended as written, so a new file keeps its
        // own spelling below the folders' real one: "/data/NEW.DBF" gives "/Data/NEW.DBF" where
        // "/Data" exists.
        if (exists_so_far && s != ".." && match_in(cur, s, next)) cur = next;
        else { cur /= part; exists_so_far = false; }
    }
    return cur;
}

std::string GETDEFAULT() {
    std::string d = runtime().default_dir;
    // A bare "C:" stays as it is, since a backslash would turn the drive's current folder into its
    // root.
    if (!d.empty() && d.back() != '\\' && d.back() != '/' && d.back() != ':') d += '\\';
    return d;
}

bool file_exists(std::string_view name) {
    std::error_code ec;
    return fs::exists(resolve_path(name), ec);
}

std::string program_path(const fs::path& p) {
#ifdef _WIN32
    auto u = p.u8string();
    return utf8_to_cp1252(std::string(u.begin(), u.end()));
#else
    std::string s = utf8_to_cp1252(p.string());
    for (auto& c : s) if (c == '/') c = '\\';
    return s;
#endif
}

std::string shown_path(std::string_view name) {
#ifdef _WIN32
    return program_path(resolve_path(name));
#else
    return utf8_to_cp1252(resolve_path(name).string());
#endif
}

namespace {
std::size_t last_sep(std::string_view p) {
    auto a = p.find_last_of("\\/");
    // The colon counts only as a drive's, and only without a slash: "C:A.DBF" splits into "C:" and
    // "A.DBF".
    auto c = p.find(':') == 1 ? std::size_t(1) : std::string_view::npos;
    if (a == std::string_view::npos) return c;
    return a;
}
} // namespace

std::string path_folder(std::string_view p) {
    auto s = last_sep(p);
    return s == std::string_view::npos ? std::string() : std::string(p.substr(0, s + 1));
}
std::string path_file(std::string_view p) {
    auto s = last_sep(p);
    return s == std::string_view::npos ? std::string(p) : std::string(p.substr(s + 1));
}
std::string path_stem(std::string_view p) {
    std::string f = path_file(p);
    // Searching the file part alone keeps a dot in a folder name from counting; "A.B.DBF" gives
    // "A.B".
    auto d = f.rfind('.');
    return d == std::string::npos ? f : f.substr(0, d);
}
std::string path_ext(std::string_view p) {
    std::string f = path_file(p);
    auto d = f.rfind('.');
    return d == std::string::npos ? std::string() : f.substr(d);
}

} // namespace kv
