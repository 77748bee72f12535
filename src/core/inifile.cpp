/*
 * Reads and writes INI entries through the profile functions and converts values on the way:
 * letter case, code page, logic words and a per-position character shift. The text getters build
 * on GETSTRING and the text writers on WRITESTRING. Writers return the object for chaining, so a
 * failure is kept by note_write until take_write_failure collects it. The shift key comes from
 * scrambler_key, which caches one parsed key by file name, time and size; CRYPT and DECRYPT
 * without a key argument ask for it at each call.
 */
#include "core/inifile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/globals.h"
#include "core/strfuncs.h"
#include "platform/profile/profile.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/osfile.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kv {

// ---------------------------------------------------------------- INIFILE

namespace {
// The class chain, so is_instance_of knows the subclasses.
const bool registered = [] {
    define_class("FILESPEC");
    define_class("INIFILE", "FILESPEC");
    define_class("WININIFILE", "INIFILE");
    return true;
}();
} // namespace

void INIFILE::INIT(std::string_view file_name) {
    std::string name(file_name);
    if (name.find('.') == std::string::npos) name += ".INI";
    FULLPATH(name);
    // The name is set first so that DRIVE and PATH can be asked for its parts. With the current
    // directory C:\DATA, "SETUP" becomes "SETUP.INI" and then "C:\DATA\SETUP.INI".
    if (DRIVE().empty() && PATH().empty()) {
        // Taken once: a later change of the current directory does not move the file.
        std::error_code ec;
        std::string dir = program_path(std::filesystem::current_path(ec));
        if (dir.empty() || dir.back() != '\\') dir += '\\';
        FULLPATH(dir + name);
    }
}

// A missing key and an empty value look the same to the caller, since "" is passed as the default.
std::string INIFILE::GETSTRING(std::string_view section, std::string_view key) const {
    return RTRIM(profile_get_string(FULLPATH(), section, key, ""));
}

std::string INIFILE::GETSTRINGUPPER(std::string_view section, std::string_view key) const {
    return UPPER(GETSTRING(section, key));
}

std::string INIFILE::GETSTRINGPROPER(std::string_view section, std::string_view key) const {
    return proper_case(GETSTRING(section, key));
}

std::string INIFILE::GETSTRINGOEM(std::string_view section, std::string_view key) const {
    return cp850_to_cp1252(GETSTRING(section, key));
}

// The key comes from the INI file held in the global OINI, not from this object's own file.
std::string INIFILE::GETSTRINGCRYPT(std::string_view section, std::string_view key) const {
    return DECRYPT(GETSTRING(section, key));
}

std::uint32_t INIFILE::GETINT(std::string_view section, std::string_view key) const {
    return profile_get_int(FULLPATH(), section, key, 0);
}

bool INIFILE::GETLOGIC(std::string_view section, std::string_view key) const {
    return USUAL2LOGIC(Usual(GETSTRING(section, key)));
}

std::vector<std::string> INIFILE::GETSECTION(std::string_view section) const {
    auto list = profile_get_keys(FULLPATH(), section);
    // Must leave early: count is unsigned in effect, and count - 1 below needs at least one
    // character.
    if (list.count == 0) return {};
    // Key names are separated by zero characters, and count - 1 drops the one after the last name:
    // "A", zero, "BC", zero has count 5, and the first 4 characters split into "A" and "BC". The
    // separator needs its explicit length 1, as a plain "\0" literal would give an empty view.
    return STRING2ARRAY(std::string_view(list.buffer).substr(0, list.count - 1), std::string_view("\0", 1));
}

std::vector<std::pair<std::string, std::string>> INIFILE::GETARRAY(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> pairs;
    auto list = profile_get_keys(FULLPATH(), section);
    if (list.count == 0) return pairs;
    std::string rest = list.buffer.substr(0, list.count - 1);
    for (;;) {
        // The search starts at 1 because a name has at least one character. From "A", zero, "BC"
        // the first turn finds position 1, takes "A" and erases two characters; "BC" has no zero
        // left and is picked up after the loop.
        auto z = rest.find('\0', 1);
        if (z == std::string::npos) break;
        std::string name = rest.substr(0, z);
        pairs.emplace_back(name, GETSTRING(section, name));
        rest.erase(0, z + 1);
    }
    if (!rest.empty()) {
        std::string name = RTRIM(rest);
        pairs.emplace_back(name, GETSTRING(section, name));
    }
    return pairs;
}

void INIFILE::note_write(bool written) {
    // errno still 0: a name the file could not hold was refused, nothing failed on disk.
    const int cause = errno;
    // The first failure is kept until it is collected, so later writes in a chain cannot hide the
    // original cause. Callers set errno to 0 just before the write; otherwise an old value would
    // be taken for the cause.
    if (written || cause == 0 || write_failure_) return;
    auto e = std::make_shared<Error>();
    e->GENCODE = EG_WRITE;
    e->OSCODE = xbase::os_code_from_errno(cause);
    e->DESCRIPTION = gencode_text(EG_WRITE);
    e->FILENAME = utf8_to_cp1252(resolve_path(FULLPATH()).string());
    e->OPERATION = "WRITEPROFILESTRING";
    e->SUBSYSTEM = "KORVAN";
    e->CANDEFAULT = true;
    write_failure_ = e;
}

// Hands the error over and empties the slot, so that the next failing write is recorded again.
ErrorPtr INIFILE::take_write_failure() {
    ErrorPtr e = std::move(write_failure_);
    write_failure_.reset();
    return e;
}

INIFILE& INIFILE::WRITESTRING(std::string_view section, std::string_view key, std::string_view value) {
    errno = 0;
    note_write(profile_write_string(FULLPATH(), section, key, value));  // a failed write leaves the old value
    return *this;
}

INIFILE& INIFILE::write_strings(std::string_view section,
                                const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<ProfileEdit> edits;
    // Bound by reference, so the views point at the strings in pairs, which outlive the write, and
    // not at copies that end with each turn.
    for (const auto& [key, value] : pairs) edits.push_back({std::string_view(key), std::string_view(value)});
    errno = 0;
    note_write(profile_write_strings(FULLPATH(), section, edits));
    return *this;
}

INIFILE& INIFILE::WRITESTRINGUPPER(std::string_view section, std::string_view key, std::string_view value) {
    return WRITESTRING(section, key, UPPER(value));
}

INIFILE& INIFILE::WRITESTRINGPROPER(std::string_view section, std::string_view key, std::string_view value) {
    return WRITESTRING(section, key, proper_case(value));
}

INIFILE& INIFILE::WRITESTRINGOEM(std::string_view section, std::string_view key, std::string_view value) {
    return WRITESTRING(section, key, cp1252_to_cp850(value));
}

// Uses the same key source as GETSTRINGCRYPT. Entries written under one key do not read back
// correctly after the key settings change.
INIFILE& INIFILE::WRITESTRINGCRYPT(std::string_view section, std::string_view key, std::string_view value) {
    return WRITESTRING(section, key, CRYPT(value));
}

INIFILE& INIFILE::WRITEINT(std::string_view section, std::string_view key, long long number) {
    errno = 0;
    note_write(profile_write_string(FULLPATH(), section, key, std::to_string(number)));
    return *this;
}

INIFILE& INIFILE::WRITELOGIC(std::string_view section, std::string_view key, bool value) {
    errno = 0;
    // GETLOGIC reads both back: "TRUE" matches a word in USUAL2LOGIC after lowering, "FALSE"
    // matches none.
    note_write(profile_write_string(FULLPATH(), section, key, value ? "TRUE" : "FALSE"));
    return *this;
}

INIFILE& INIFILE::DELETEENTRY(std::string_view section, std::string_view key) {
    errno = 0;
    // An absent value asks for removal of the key, unlike "", which stores an empty value.
    note_write(profile_write_string(FULLPATH(), section, key, std::nullopt));
    return *this;
}

INIFILE& INIFILE::DELETESECTION(std::string_view section) {
    errno = 0;
    // With the key absent too, the request covers the whole section.
    note_write(profile_write_string(FULLPATH(), section, std::nullopt, std::nullopt));
    return *this;
}

// ---------------------------------------------------------------- WININIFILE

namespace {
std::string windows_directory() {
#ifdef _WIN32
    char buf[2048] = {};
    UINT n = GetWindowsDirectoryA(buf, sizeof buf);
    // On success n is the length without the terminator; when the buffer is too small it is the
    // size needed. In that case, and on failure (0), the result is empty.
    return RTRIM(std::string(buf, n < sizeof buf ? n : 0));
#else
    const char* w = std::getenv("WINDIR");
    return RTRIM(w && *w ? std::string(w) : std::string("C:\\WINDOWS"));
#endif
}
} // namespace

// Sets the full path directly; INIT, with its extension and current-directory rules, is not run.
WININIFILE::WININIFILE() { FULLPATH(windows_directory() + "\\win.ini"); }


// ---------------------------------------------------------------- helpers

bool USUAL2LOGIC(const Usual& value) {
    if (value.is_logic()) return value.logic();
    if (value.is_number()) return value.num() == 1;
    if (!value.is_string()) return false;
    // The whole value must be one of the words; "ja ja" or "/" are not.
    static const char* const words[] = {"ein", "on", "ja", "yes", "true", "j", "y", "1"};
    // Blanks are not trimmed here, so "yes " is false; GETLOGIC passes text already trimmed on the
    // right.
    const std::string v = LOWER(value.str());
    for (const char* w : words)
        if (v == w) return true;
    return false;
}

// Any character that is not a letter starts a new word, digits and apostrophes included: "o'neil
// 2nd" becomes "O'Neil 2Nd".
std::string proper_case(std::string_view text) {
    std::string r(text);
    bool word_start = true;
    for (auto& c : r) {
        if (is_alpha_cp(c)) {
            c = word_start ? upper_char(c) : lower_char(c);
            word_start = false;
        } else {
            word_start = true;
        }
    }
    return r;
}

// ---------------------------------------------------------------- scrambler

const ScramblerKey& default_scrambler_key() {
    static const ScramblerKey key{{3, 7, 1, 6, 4, 8, 2, 5}, 255};
    return key;
}

namespace {
// Parses a shift list and wrap amount; false when either is unusable.
bool parse_key(std::string_view shifts, std::string_view wrap, ScramblerKey& key) {
    // The key arrives holding the defaults, and an empty setting leaves its part as it is. On
    // false the key may be half filled, so the caller must discard it.
    if (!shifts.empty()) {
        key.shifts.clear();
        for (const auto& piece : STRING2ARRAY(shifts, ",")) {
            if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos) return false;
            int s = std::atoi(piece.c_str());
            if (piece.size() > 3 || s < 1 || s > 255) return false;
            key.shifts.push_back(s);
        }
    }
    if (!wrap.empty()) {
        const std::string w(wrap);
        // Only these two amounts pass. A code plus a shift is at most 255 + 255 = 510, and taking
        // off either amount brings it back into one byte.
        if (w != "255" && w != "256") return false;
        key.wrap = std::atoi(w.c_str());
    }
    return !key.shifts.empty();
}
} // namespace

ScramblerKey scrambler_key(const INIFILE* ini) {
    static const Symbol oini("OINI");
    std::shared_ptr<INIFILE> global;
    if (!ini) {
        // The shared pointer lives to the end of the function, which keeps the object behind the
        // raw pointer alive.
        global = GETGLOBAL(oini).as<INIFILE>();
        ini = global.get();
    }
    if (!ini) return default_scrambler_key();

    // The map-sheet accessors unscramble many values in one evaluation: parse
    // the file again only when its name, time stamp or size has changed.
    struct Cache {
        std::string name;
        std::filesystem::path file;
        std::filesystem::file_time_type time;
        std::uintmax_t size = 0;
        ScramblerKey key;
    };
    // Holds one file only, so calls that alternate between two files parse each time.
    static Cache cache;
    std::error_code ec1, ec2;
    std::string name = ini->FULLPATH();
    const std::filesystem::path cwd = std::filesystem::current_path(ec1);
    // A relative name means another file once the current directory changes, so the directory
    // becomes part of the cache name.
    if (native_path(name).is_relative()) name += "|" + cwd.string();
    if (!cache.name.empty() && cache.name == name) {
        const auto time = std::filesystem::last_write_time(cache.file, ec1);
        const auto size = std::filesystem::file_size(cache.file, ec2);
        if (!ec1 && !ec2 && time == cache.time && size == cache.size) return cache.key;
    }
    // Time and size are taken before the settings are read. If the file changes in between, the
    // cache holds the older stamp and the next call parses again.
    const auto file = ini->native(cwd);
    const auto time = std::filesystem::last_write_time(file, ec1);
    const auto size = std::filesystem::file_size(file, ec2);

    ScramblerKey key = default_scrambler_key();
    // Read with plain GETSTRING, because GETSTRINGCRYPT would call back into this function through
    // DECRYPT.
    if (!parse_key(ini->GETSTRING("Setup", "CryptShift"), ini->GETSTRING("Setup", "CryptWrap"), key))
        key = default_scrambler_key();
    // Without a readable time and size a change could not be noticed, so the empty name forces a
    // parse at the next call.
    if (!ec1 && !ec2) cache = Cache{name, file, time, size, key};
    else cache.name.clear();
    return key;
}

std::string CRYPT(std::string_view text, const ScramblerKey& key) {
    std::string r(text);
    if (key.shifts.empty()) return r;
    for (std::size_t i = 0; i < r.size(); ++i) {
        // The cast keeps codes above 127 positive. With the default key, code 250 at index 1 gets
        // shift 7: 257 is above 255, so 255 comes off and 2 is stored.
        int c = static_cast<unsigned char>(r[i]) + key.shifts[i % key.shifts.size()];
        if (c > 255) c -= key.wrap;
        r[i] = static_cast<char>(c);
    }
    return r;
}

std::string DECRYPT(std::string_view text, const ScramblerKey& key) {
    std::string r(text);
    if (key.shifts.empty()) return r;
    for (std::size_t i = 0; i < r.size(); ++i) {
        // Reverses CRYPT with the same index and shift: at index 1, code 2 gives 2 - 7 = -5, and
        // adding 255 restores 250. Code 255 was stored as 7 there, gives 0 here and also gets 255
        // added.
        int c = static_cast<unsigned char>(r[i]) - key.shifts[i % key.shifts.size()];
        // With the wrap amount 255 a difference of 0 comes from code 255
        // (a text holds no zero characters), so it is taken back as well.
        if (c < 0 || (c == 0 && key.wrap < 256)) c += key.wrap;
        r[i] = static_cast<char>(c);
    }
    return r;
}

std::string CRYPT(std::string_view text) { return CRYPT(text, scrambler_key()); }
std::string DECRYPT(std::string_view text) { return DECRYPT(text, scrambler_key()); }

} // namespace kv
