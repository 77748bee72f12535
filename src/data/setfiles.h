#pragma once
// The files of a file set as the file-set commands find them: names looked
// up in any letter case, names as the program writes them (cp1252).
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/xbase/dbftable.h"

namespace kv {

// A file or link of that name exists (a broken link too).
inline bool present(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// A file of a folder in any letter case; the spelled name when none exists.
inline std::filesystem::path file_in(const std::filesystem::path& folder, const std::string& name) {
    return resolve_native(folder / std::filesystem::path(cp1252_to_utf8(name)));
}

inline std::string native_name(const std::filesystem::path& p) { return utf8_to_cp1252(p.filename().string()); }
inline std::string native_stem(const std::filesystem::path& p) { return utf8_to_cp1252(p.stem().string()); }

// Two names of one file (links and "." resolved); false when either is missing.
inline bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec) && std::filesystem::equivalent(a, b, ec);
}

// The box text for a table another process holds or that cannot be read.
inline std::string cannot_open(const std::filesystem::path& p) {
    return "Datei " + native_name(p) + " kann nicht geöffnet werden!"_cp;
}
// The box text for a file of a set that another program or user has open.
inline std::string open_elsewhere(const std::filesystem::path& p) {
    return cannot_open(p) +
           "\r\nEin anderes Programm oder ein anderer Benutzer hat sie geöffnet."_cp +
           "\r\nBitte schließen Sie sie dort und versuchen Sie es erneut."_cp;
}

} // namespace kv
