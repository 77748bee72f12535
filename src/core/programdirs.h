#pragma once
// Where the program runs from and where its data lives; below the
// application object, so the error handler can find the data folder too.
#include <filesystem>
#include <string>

namespace kv {

// Full path of the running executable (no length limit).
std::string GETEXENAME();
// Folder that holds KORVAN.INI and the two layout files: KORVAN_HOME when
// set, else the executable's folder.
std::filesystem::path ini_folder();
// The data directory as a native folder; a relative DataDir is taken
// relative to the INI file's folder.
std::filesystem::path data_dir_native(const std::string& datadir);

} // namespace kv
