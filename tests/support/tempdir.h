#pragma once
// A temporary folder for one test, removed afterwards.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

// run() as on a nearly full disk: no file the command writes may grow past
// `bytes` (RLIMIT_FSIZE; the signal ignored, so such a write fails with an error).
RunResult run_size_limited(const std::string& command_line, unsigned long long bytes);

// Every file under a folder by its relative path, with its bytes.
std::map<std::string, std::string> folder_contents(const std::filesystem::path& dir);

// The lines of a text, without their line breaks (no empty last line).
std::vector<std::string> text_lines(const std::string& text);

// A path in single quotes for such a command line.
inline std::string shell_quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

} // namespace kvtest
