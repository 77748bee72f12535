#pragma once
// Private-profile (INI) files with the rules of the Windows functions:
// section and key names compare without regard to case, values are read
// without the blanks around them and without one pair of enclosing quotes,
// a missing file, section or key reads as the default, writes create what
// is missing and change only the line concerned. Files are cp1252 with CR LF.
// File names are in the program's notation; a relative name is taken from the
// current directory.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The read buffer of the callers: one value, or one section's key-name list.
inline constexpr std::size_t profile_buffer_size = 4096;

// The value of key in section, else def (without its trailing blanks); at most
// size - 1 characters, a longer value is cut.
std::string profile_get_string(std::string_view file, std::string_view section, std::string_view key,
                               std::string_view def = {}, std::size_t size = profile_buffer_size);

// The key names of a section as the platform hands them over.
struct ProfileKeyList {
    // Every name ended by a zero character, one more zero character after the last.
    // When the names do not fit into size characters, the list is cut to size - 2
    // characters (the last name may be incomplete) and two zero characters follow.
    std::string buffer;
    // Characters copied without the closing zero: 0 for a missing or empty section.
    std::size_t count = 0;
};
ProfileKeyList profile_get_keys(std::string_view file, std::string_view section,
                                std::size_t size = profile_buffer_size);

// The value as an unsigned 32-bit number from its leading decimal digits
// (0 when it has none); def when the key is missing.
std::uint32_t profile_get_int(std::string_view file, std::string_view section, std::string_view key,
                              std::uint32_t def = 0);

// Writes key = value into section: creates file, section and key as needed and
// replaces an existing value in its own line; every other line stays byte for byte.
// No value (nullopt) removes the key; no key removes the whole section.
// The file is written whole, as platform/runtime/safewrite.h says: a crash
// leaves the old file or the new one. Returns false when nothing could be
// written (folder missing, file read-only, or a name or value holding a line
// break, a name that could not be read back), and when the folder's entry
// could not be written to the disk after the new file took the old one's name.
bool profile_write_string(std::string_view file, std::string_view section,
                          std::optional<std::string_view> key, std::optional<std::string_view> value);

// Why a write of these names and value would be refused (a name that could
// not be read back as itself, a value holding a line break), as a German
// sentence (cp1252); "" when it can be written.
std::string profile_refusal(std::string_view section, std::optional<std::string_view> key,
                            std::optional<std::string_view> value);

// Several edits of one section written at once: all of them or, when the
// file cannot be written, none. A failed write leaves errno set to its cause.
struct ProfileEdit {
    std::optional<std::string_view> key, value;
};
bool profile_write_strings(std::string_view file, std::string_view section, const std::vector<ProfileEdit>& edits);

} // namespace kv
