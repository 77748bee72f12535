#pragma once
// The single-instance test. Other processes' window captions cannot be read
// on every platform, so a running instance holds a lock file in the user's
// runtime folder for its whole life; a second start finds it taken.
#include <memory>
#include <string>
#include <vector>

class QLockFile;

namespace kv {

// Title prefix that every shell window of the program begins with.
inline constexpr const char* INSTANCE_TITLE = "KORVAN - Wirbeltiere    Version 2.1";

// Position (from 1) of the first caption that begins with the title, exactly
// and case-sensitively; 0 when none does.
std::size_t GETPREVIOUSINSTANCE(const std::string& title, const std::vector<std::string>& captions);

class SingleInstanceLock {
public:
    // Path of the lock file in the user's runtime folder.
    static std::string lock_path();
    SingleInstanceLock();
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    // Takes the lock; false when another running instance holds it.
    bool acquire();
    bool held() const { return held_; }
private:
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

} // namespace kv
