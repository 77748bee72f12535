#pragma once
// Work done in a child process as another user (tests that need root to
// act as two users of one group).
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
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

} // namespace kvtest
