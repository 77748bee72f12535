#pragma once
// Paths as the program writes them (Windows notation, any case) mapped onto
// the file system. On Linux names are matched case-insensitively against
// what exists: an existing file in any case wins.
#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

namespace fs = std::filesystem;

// Backslashes become separators; on systems without drives a leading "X:" is
// dropped (the rest is taken from the root). No lookup on disk.
fs::path native_path(std::string_view windows_path);

// Full path of a file as the program names it: relative names are taken from
// the runtime's default directory (or base when given), each existing component
// is matched case-insensitively; components that do not exist keep their spelling.
fs::path resolve_path(std::string_view name, const fs::path& base = {});

// The same lookup for a path that is already the file system's (from the
// command line, the environment or native_path): no conversion again.
fs::path resolve_native(const fs::path& path, const fs::path& base = {});

// The runtime's default directory followed by a backslash, as the program
// joins names to it ("" when none is set).
std::string GETDEFAULT();

// True when a file (any case) exists at the name.
bool file_exists(std::string_view name);

// Converts a native path back to the program's notation with backslashes
// (drive-less on Linux), for texts the program compares.
std::string program_path(const fs::path& p);
// A path of the program's notation as the user's system writes it, with the
// name in the case it has on disk: for texts the program shows (cp1252).
std::string shown_path(std::string_view name);

// Program-notation helpers on strings: the folder part with its trailing
// separator, the file name, the base name without extension, the extension with dot.
std::string path_folder(std::string_view p);
std::string path_file(std::string_view p);
std::string path_stem(std::string_view p);
std::string path_ext(std::string_view p);

} // namespace kv
