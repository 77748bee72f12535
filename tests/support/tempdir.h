#pragma once
// A temporary folder for one test, removed afterwards.
#include <filesystem>
#include <string>

namespace kvtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string str() const { return path_.string(); }
private:
    std::filesystem::path path_;
};

// Writes bytes to a file (creating folders).
void write_file(const std::filesystem::path& p, const std::string& bytes);
std::string read_file(const std::filesystem::path& p);

// Runs a command line through the shell; returns its exit code and its stdout.
struct RunResult {
    int exit_code = -1;
    std::string out;
};
RunResult run(const std::string& command_line);

// A path in single quotes for such a command line.
inline std::string shell_quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

} // namespace kvtest
