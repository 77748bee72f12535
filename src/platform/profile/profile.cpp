#include "platform/profile/profile.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/safewrite.h"
#include "platform/runtime/text.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view crlf = "\r\n";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_view(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_char(a[i]) != upper_char(b[i])) return false;
    return true;
}

enum class Kind { Blank, Comment, Section, Key };

struct Line {
    std::size_t begin = 0;  // first character
    std::size_t end = 0;    // just before the line break
    std::size_t next = 0;   // first character of the next line
    Kind kind = Kind::Blank;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed
};

// The lines of an INI text; lines end in LF or CR LF, the last one may have none.
std::vector<Line> parse(std::string_view text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        Line l;
        l.begin = pos;
        auto nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            l.end = l.next = text.size();
        } else {
            l.end = nl;
            l.next = nl + 1;
            if (l.end > l.begin && text[l.end - 1] == '\r') --l.end;
        }
        std::string_view t = trim_view(text.substr(l.begin, l.end - l.begin));
        if (t.empty()) {
            l.kind = Kind::Blank;
        } else if (t.front() == ';') {
            l.kind = Kind::Comment;
        } else if (t.front() == '[') {
            l.kind = Kind::Section;
            auto close = t.find(']');
            l.name = trim_view(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        } else {
            auto eq = t.find('=');
            l.name = trim_view(t.substr(0, eq));
            l.value = eq == std::string_view::npos ? std::string_view() : trim_view(t.substr(eq + 1));
            l.kind = l.name.empty() ? Kind::Comment : Kind::Key;
        }
        lines.push_back(l);
        pos = l.next;
    }
    return lines;
}

// Index range [first, last) of the lines belonging to a section (header excluded);
// header is the index of its header line, or -1 when the section is missing.
struct SectionRange {
    long header = -1;
    std::size_t first = 0, last = 0;
};

SectionRange find_section(const std::vector<Line>& lines, std::string_view section) {
    SectionRange r;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != Kind::Section || !same_name(lines[i].name, section)) continue;
        r.header = static_cast<long>(i);
        r.first = i + 1;
        r.last = r.first;
        while (r.last < lines.size() && lines[r.last].kind != Kind::Section) ++r.last;
        break;
    }
    return r;
}

long find_key(const std::vector<Line>& lines, const SectionRange& s, std::string_view key) {
    if (s.header < 0) return -1;
    for (std::size_t i = s.first; i < s.last; ++i)
        if (lines[i].kind == Kind::Key && same_name(lines[i].name, key)) return static_cast<long>(i);
    return -1;
}

// The file's bytes; nullopt when it does not exist or cannot be read.
std::optional<std::string> load(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;  // a folder of that name is no INI file
    try {
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return s;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

fs::path file_path(std::string_view file) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return resolve_path(file, cwd);
}

std::string_view strip_quotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::string cut(std::string_view v, std::size_t size) {
    if (size == 0) return {};
    return std::string(v.substr(0, size - 1));
}

// The new text through a temporary file that reaches the disk before it takes
// the old one's name: a write that fails before that, or a crash, leaves the
// old file whole. The cause of a failure stays in errno for the caller.
bool store(const fs::path& p, const std::string& text) {
    const int cause = write_file_safely(p, text);
    errno = cause;
    return cause == 0;
}

bool has_break(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

std::string profile_get_string(std::string_view file, std::string_view section, std::string_view key,
                               std::string_view def, std::size_t size) {
    auto text = load(file_path(file));
    if (text) {
        auto lines = parse(*text);
        long k = find_key(lines, find_section(lines, section), key);
        if (k >= 0) return cut(strip_quotes(lines[static_cast<std::size_t>(k)].value), size);
    }
    while (!def.empty() && def.back() == ' ') def.remove_suffix(1);
    return cut(def, size);
}

ProfileKeyList profile_get_keys(std::string_view file, std::string_view section, std::size_t size) {
    ProfileKeyList r;
    auto text = load(file_path(file));
    if (!text || size < 2) return r;
    auto lines = parse(*text);
    auto s = find_section(lines, section);
    if (s.header < 0) return r;
    std::string all;
    for (std::size_t i = s.first; i < s.last; ++i) {
        if (lines[i].kind != Kind::Key) continue;
        all.append(lines[i].name);
        all.push_back('\0');
    }
    if (all.empty()) {
        r.buffer.assign(2, '\0');
        return r;
    }
    if (all.size() + 1 <= size) {
        r.count = all.size();
        r.buffer = all + '\0';
    } else {
        r.count = size - 2;
        r.buffer = all.substr(0, size - 2) + std::string(2, '\0');
    }
    return r;
}

std::uint32_t profile_get_int(std::string_view file, std::string_view section, std::string_view key,
                              std::uint32_t def) {
    auto text = load(file_path(file));
    if (!text) return def;
    auto lines = parse(*text);
    long k = find_key(lines, find_section(lines, section), key);
    if (k < 0) return def;
    std::string_view v = strip_quotes(lines[static_cast<std::size_t>(k)].value);
    std::uint32_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') break;
        n = n * 10u + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

namespace {

// One edit of the text: the checks of a name, then the change in place;
// changed tells whether the file is to be written. False when a name or value
// could not be read back as itself.
bool edit_text(std::string& text, std::string_view sec, std::optional<std::string_view> key,
               std::optional<std::string_view> value, bool& changed) {
    if (!profile_refusal(sec, key, value).empty()) return false;
    const std::string_view k = key ? trim_view(*key) : std::string_view();
    auto lines = parse(text);
    auto s = find_section(lines, sec);

    if (!key) {  // remove the whole section
        if (s.header < 0) return true;
        std::size_t from = lines[static_cast<std::size_t>(s.header)].begin;
        std::size_t to = s.last < lines.size() ? lines[s.last].begin : text.size();
        text.erase(from, to - from);
        changed = true;
        return true;
    }
    long kl = find_key(lines, s, k);
    if (!value) {  // remove the key
        if (kl < 0) return true;
        const Line& l = lines[static_cast<std::size_t>(kl)];
        text.erase(l.begin, l.next - l.begin);
        changed = true;
        return true;
    }

    if (kl >= 0) {  // replace the value in its own line, keeping the key's spelling
        const Line& l = lines[static_cast<std::size_t>(kl)];
        std::string line = std::string(l.name) + "=" + std::string(*value);
        text.replace(l.begin, l.end - l.begin, line);
    } else if (s.header >= 0) {  // new key after the section's last non-blank line
        std::size_t after = static_cast<std::size_t>(s.header);
        for (std::size_t i = s.first; i < s.last; ++i)
            if (lines[i].kind != Kind::Blank) after = i;
        const Line& l = lines[after];
        std::string add = std::string(k) + "=" + std::string(*value) + std::string(crlf);
        if (l.next == l.end) add.insert(0, crlf);  // last line of the file without a break
        text.insert(l.next, add);
    } else {  // new section at the end
        if (!text.empty() && text.back() != '\n') text += crlf;
        text += "[" + std::string(sec) + "]" + std::string(crlf);
        text += std::string(k) + "=" + std::string(*value) + std::string(crlf);
    }
    changed = true;
    return true;
}

} // namespace

std::string profile_refusal(std::string_view section, std::optional<std::string_view> key,
                            std::optional<std::string_view> value) {
    // A name must read back as itself: no line breaks, no brackets or equals
    // signs that would end it, no blanks around it.
    const std::string_view sec = trim_view(section);
    if (sec.empty() || has_break(sec) || sec.find(']') != std::string_view::npos)
        return "Der Abschnittsname ist leer oder enthält einen Zeilenumbruch oder ]."_cp;
    if (key) {
        const std::string_view k = trim_view(*key);
        if (k.empty() || has_break(k) || k.find('=') != std::string_view::npos || k.front() == '[' ||
            k.front() == ';')
            return "Der Schlüssel ist leer, enthält einen Zeilenumbruch oder = oder beginnt mit [ oder ;."_cp;
    }
    if (value && has_break(*value)) return "Der Wert enthält einen Zeilenumbruch."_cp;
    return {};
}

bool profile_write_string(std::string_view file, std::string_view section,
                          std::optional<std::string_view> key, std::optional<std::string_view> value) {
    return profile_write_strings(file, section, {ProfileEdit{key, value}});
}

bool profile_write_strings(std::string_view file, std::string_view section, const std::vector<ProfileEdit>& edits) {
    const fs::path p = file_path(file);
    std::error_code ec;
    const bool existed = fs::exists(p, ec);
    std::string text;
    if (existed) {
        auto loaded = load(p);
        if (!loaded) return false;
        text = std::move(*loaded);
    }
    // Removing what is not there changes nothing and creates nothing.
    bool changed = false;
    for (const ProfileEdit& e : edits)
        if (!edit_text(text, trim_view(section), e.key, e.value, changed)) return false;
    return !changed || store(p, text);
}

} // namespace kv
