#pragma once
// A command that writes files ends itself when one of its files fails, not
// the program. While the guard stands, the errors of files (a full disk, a
// file that cannot be made, opened or written) get the default result, so
// that the command takes its own way out and removes its work files on it;
// the first such error is said in one box when the command is over. Every
// other error goes to the handler that was installed before.
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/runtime/error.h"

namespace kv {

class WINDOW;

class CommandErrors {
public:
    // caption: the command's box caption; owner: the window the box belongs to.
    CommandErrors(WINDOW* owner, std::string caption);
    // Puts the handler back, then shows the box of the first failed file.
    ~CommandErrors();
    CommandErrors(const CommandErrors&) = delete;
    CommandErrors& operator=(const CommandErrors&) = delete;

    bool failed() const { return static_cast<bool>(first_); }
    const ErrorPtr& first() const { return first_; }
    // A failure the command met outside the engine (a copy, a settings file):
    // taken as the engine's are, the first one is said in the box.
    void note(const ErrorPtr& e);
    // The box's last line, when not "Der Vorgang wurde abgebrochen."
    void closing(std::string text) { closing_ = std::move(text); }
    // A work file of the command is named in the box as the user's file it stands for.
    void names(const std::filesystem::path& work, const std::filesystem::path& user);
    // A damaged file goes on to the handler installed before (its dialog,
    // or the rebuild of a damaged index), not into this guard's box.
    void leave_damage() { leave_damage_ = true; }

private:
    WINDOW* owner_;
    std::string caption_;
    ErrorHandler saved_;
    ErrorPtr first_;
    unsigned long full_before_;
    std::string closing_;
    bool leave_damage_ = false;
    std::vector<std::pair<std::string, std::string>> names_;
    CommandErrors* outer_;
};

// The files a command makes in a folder as it goes (index files of a set it
// opens): when the command failed, those that were not there before it are
// removed again on its way out. In an index folder (own_builds_only) only
// the files this process made go: another user may have placed a whole
// index there meanwhile.
class CommandFolder {
public:
    CommandFolder(const CommandErrors& errors, std::filesystem::path folder, bool own_builds_only = false);
    ~CommandFolder();
    CommandFolder(const CommandFolder&) = delete;
    CommandFolder& operator=(const CommandFolder&) = delete;

private:
    const CommandErrors& errors_;
    std::filesystem::path folder_;
    bool own_builds_only_;
    std::set<std::filesystem::path> before_;
};

// The error of a file operation done outside the engine: what failed
// (EG_CREATE, EG_WRITE, ...; the operation "DELETE" for a file that could
// not be deleted, "FOLDER" for a folder that takes no new file, "PLACE" for
// a replacement whose words say where each file lies, under its own name),
// the file, and the cause as the system's error or OS code.
ErrorPtr file_failure(long gencode, const std::filesystem::path& file, const std::error_code& why,
                      std::string operation);
ErrorPtr file_failure(long gencode, const std::filesystem::path& file, long os_code, std::string operation);

// True while the innermost standing guard has taken a file failure: its box
// will say it, so other boxes about the same failure are left out.
bool command_failure_pending();

// Whether the guard takes the error: a failure of a file that is no sharing
// conflict the handler answers quietly, or memory that ran out.
bool command_file_error(const Error& e);
// The box text for a failed file: what failed, the file, the cause (a full
// disk when disk_full), and that the command was ended (or closing).
std::string command_error_text(const Error& e, bool disk_full, const std::string& closing = {});

} // namespace kv
