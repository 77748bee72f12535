#pragma once
// Work done in a child process as another user (tests that need root to
// act as two users of one group).
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kvtest {

// Runs work in a child process as the user uid with the groups given (the
// first its own group), in folder (opened before the user changes, so that
// the folders above need not let that user through). The work's result, or
// -1 when the child could not become that user or did not end normally.
inline int as_user(uid_t uid, const std::vector<gid_t>& groups, const std::filesystem::path& folder,
                   const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (dir < 0 || ::fchdir(dir) != 0 || ::setgroups(groups.size(), groups.data()) != 0 ||
            ::setresgid(groups[0], groups[0], groups[0]) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(250);
        ::_exit(work());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 250) return -1;
    return WEXITSTATUS(status);
}

// Why the user cannot reach each of the paths, folders and programs (every
// folder above it let through, the path read and entered or run), or empty
// when it can:
// a checkout below a home folder of mode 0700 keeps another user from the
// build and from a test folder there. A test acting as that user skips with it.
inline std::string unreachable_for(uid_t uid, const std::vector<gid_t>& groups,
                                   const std::vector<std::filesystem::path>& paths) {
    const int rc = as_user(uid, groups, "/", [&] {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (::access(paths[i].c_str(), R_OK | X_OK) != 0) return static_cast<int>(i) + 1;
        }
        return 0;
    });
    if (rc == 0) return {};
    if (rc < 0 || rc > static_cast<int>(paths.size()))
        return "cannot act as user " + std::to_string(uid) + " here";
    return "user " + std::to_string(uid) + " cannot reach " + paths[static_cast<std::size_t>(rc) - 1].string() +
           " (a folder above it is closed to other users)";
}

} // namespace kvtest
