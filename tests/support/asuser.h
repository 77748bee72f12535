#pragma once
// Work done in a child process as another user (tests that need root to
// act as two users of one group).
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/tempdir.h"

namespace kvtest {

namespace asuser_detail {

// In a child: into the folder (opened before the user changes, so that the
// folders above need not let that user through), then the user with its
// groups. The step that failed (1 folder, 2 groups, 3 group, 4 user) with
// errno, or 0.
inline int become(uid_t uid, const std::vector<gid_t>& groups, const std::filesystem::path& folder, int& err) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int step = 0;
    if (dir < 0 || ::fchdir(dir) != 0) step = 1;
    else if (::setgroups(groups.size(), groups.data()) != 0) step = 2;
    else if (::setresgid(groups[0], groups[0], groups[0]) != 0) step = 3;
    else if (::setresuid(uid, uid, uid) != 0) step = 4;
    err = step ? errno : 0;
    return step;
}

inline std::string step_text(int step) {
    switch (step) {
    case 1: return "cannot enter the test's folder";
    case 2: return "cannot take the groups";
    case 3: return "cannot take the group";
    default: return "cannot become the user";
    }
}

} // namespace asuser_detail

// Runs work in a child process as the user uid with the groups given (the
// first its own group), in folder (see become above). The work's result, or
// -1 when the child could not become that user or did not end normally.
inline int as_user(uid_t uid, const std::vector<gid_t>& groups, const std::filesystem::path& folder,
                   const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int err = 0;
        if (asuser_detail::become(uid, groups, folder, err) != 0) ::_exit(250);
        ::_exit(work());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 250) return -1;
    return WEXITSTATUS(status);
}

// A shell command line run so, with what it writes to stdout and stderr:
// its exit code (128 + the signal that ended it), -1 with the reason as its
// words when the child could not become the user.
inline RunResult run_as_user(uid_t uid, const std::vector<gid_t>& groups, const std::filesystem::path& folder,
                             const std::string& command) {
    RunResult r;
    int out[2], said[2];
    if (::pipe(out) != 0) return r;
    if (::pipe2(said, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        ::close(said[0]);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        int fail[2] = {0, 0};
        fail[0] = asuser_detail::become(uid, groups, folder, fail[1]);
        if (fail[0] == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            fail[0] = 5;
            fail[1] = errno;
        }
        (void)!::write(said[1], fail, sizeof fail);
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(said[1]);
    char buf[4096];
    ssize_t n;
    while (pid > 0 && ((n = ::read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0) r.out.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int fail[2] = {0, 0};
    const bool failed = pid > 0 && ::read(said[0], fail, sizeof fail) == static_cast<ssize_t>(sizeof fail);
    ::close(said[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return r;
    if (failed) {
        r.out += (fail[0] == 5 ? std::string("cannot start /bin/sh") : asuser_detail::step_text(fail[0])) + ": " +
                 std::strerror(fail[1]);
        return r;
    }
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return r;
}

// Why a test cannot act as the user in folder (see as_user), tried as that
// user in a child: becoming it, and reaching each path (a relative one in
// folder) with the access mode given (X_OK: starting a program), every
// folder on the way entered. Empty when nothing is in the way; otherwise a
// reason for GTEST_SKIP, such as a checkout below a folder only its owner
// may enter.
inline std::string unreachable_for(uid_t uid, const std::vector<gid_t>& groups, const std::filesystem::path& folder,
                                   const std::vector<std::pair<std::filesystem::path, int>>& needs) {
    // Each folder on the way first, then the path itself, with the need it
    // serves; made before the fork.
    struct Step {
        std::string path;
        int mode;
        std::size_t need;
    };
    std::vector<Step> steps;
    for (std::size_t k = 0; k < needs.size(); ++k) {
        const std::filesystem::path& p = needs[k].first;
        std::filesystem::path on_the_way;
        for (auto part = p.begin(); part != p.end(); ++part) {
            on_the_way /= *part;
            if (std::next(part) != p.end()) steps.push_back({on_the_way.string(), X_OK, k});
        }
        steps.push_back({p.string(), needs[k].second, k});
    }
    int said[2];
    if (::pipe2(said, O_CLOEXEC) != 0) return "no pipe to learn what user " + std::to_string(uid) + " may reach";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(said[0]);
        int fail[3] = {0, 0, 0};   // the step of becoming the user, the path's number, errno
        fail[0] = asuser_detail::become(uid, groups, folder, fail[2]);
        for (std::size_t i = 0; fail[0] == 0 && i < steps.size(); ++i)
            if (::access(steps[i].path.c_str(), steps[i].mode) != 0) {
                fail[1] = static_cast<int>(i) + 1;
                fail[2] = errno;
                break;
            }
        (void)!::write(said[1], fail, sizeof fail);
        ::_exit(0);
    }
    ::close(said[1]);
    int fail[3] = {0, 0, 0};
    const bool told = pid > 0 && ::read(said[0], fail, sizeof fail) == static_cast<ssize_t>(sizeof fail);
    ::close(said[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    const std::string who = "user " + std::to_string(uid);
    if (!told) return "could not learn what " + who + " may reach";
    if (fail[0] != 0) return who + ": " + asuser_detail::step_text(fail[0]) + " (" + std::strerror(fail[2]) + ")";
    if (fail[1] == 0) return {};
    const Step& s = steps[static_cast<std::size_t>(fail[1]) - 1];
    const std::string need = needs[s.need].first.string();
    const bool folder_on_the_way = s.path != need;
    const std::string what = folder_on_the_way ? "enter" : s.mode == X_OK ? "start" : s.mode & W_OK ? "write" : "read";
    const auto shown = [&](const std::string& p) { return (folder / p).string(); };   // a relative one is in folder
    return who + " may not " + what + " " + shown(s.path) + " (" + std::strerror(fail[2]) + ")" +
           (folder_on_the_way ? ", on the way to " + shown(need) : std::string());
}

} // namespace kvtest
