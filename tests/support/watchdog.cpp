#include "support/watchdog.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kvtest {

namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
    std::mutex mx;
    std::condition_variable cv;
    Clock::time_point since = Clock::now();
    char what[512] = "the start of the program";
    unsigned long long stretch = 0;
};

// Never destroyed: the watching thread outlives main.
Watch& watch() {
    static Watch* w = new Watch;
    return *w;
}

void begin(const std::string& what) {
    Watch& w = watch();
    {
        std::lock_guard<std::mutex> lock(w.mx);
        std::snprintf(w.what, sizeof w.what, "%s", what.c_str());
        w.since = Clock::now();
        ++w.stretch;
    }
    w.cv.notify_one();
}

// Allocates nothing: tests count the malloc arenas of the process, which a
// thread's first allocation would add to.
[[noreturn]] void keep_watch(int seconds) {
    Watch& w = watch();
    std::unique_lock<std::mutex> lock(w.mx);
    for (;;) {
        const unsigned long long stretch = w.stretch;
        if (w.cv.wait_until(lock, w.since + std::chrono::seconds(seconds), [&] { return w.stretch != stretch; }))
            continue;
        char line[640];
        const int n = std::snprintf(line, sizeof line, "\n%s has run for more than %d s and is taken for hung\n",
                                    w.what, seconds);
        if (n > 0) (void)!::write(STDERR_FILENO, line, std::size_t(n) < sizeof line ? std::size_t(n) : sizeof line - 1);
        std::_Exit(1);
    }
}

class Stretches : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& t) override {
        begin(std::string(t.test_suite_name()) + "." + t.name());
    }
    void OnTestEnd(const ::testing::TestInfo& t) override {
        begin(std::string("the stretch after ") + t.test_suite_name() + "." + t.name());
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { begin("the end of the program"); }
};

// The group of the tests' process, for the signals passed on to it.
volatile sig_atomic_t g_tests = 0;

void pass_on(int sig) {
    if (g_tests > 0) ::kill(-pid_t(g_tests), sig);
}

// This process's children as /proc lists them (orphans it has taken in among them).
std::vector<pid_t> children() {
    std::vector<pid_t> out;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    while (const dirent* e = ::readdir(proc)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        char path[64], line[512];
        std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
        FILE* f = std::fopen(path, "r");
        if (!f) continue;
        const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = 0;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const char* close = std::strrchr(line, ')');
        char state = 0;
        int ppid = 0;
        if (close && std::sscanf(close + 1, " %c %d", &state, &ppid) == 2 && ppid == self) out.push_back(pid);
    }
    ::closedir(proc);
    return out;
}

// Ends what the tests left running: their process group, and every process
// that has left it and lost its parent (a daemon's double start), which
// this process takes in. A process that does not end on a request within a
// while is killed; the X server removes its lock and socket on the request.
void end_leftovers(pid_t group) {
    ::kill(-group, SIGTERM);
    const auto hard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::set<pid_t> asked;
    bool killed = false;
    for (;;) {
        const pid_t p = ::waitpid(-1, nullptr, WNOHANG);
        if (p > 0) continue;
        if (p < 0 && errno == ECHILD) return;
        const bool now_hard = !killed && std::chrono::steady_clock::now() > hard;
        if (now_hard) {
            ::kill(-group, SIGKILL);
            killed = true;
        }
        for (const pid_t c : children())
            if (now_hard) ::kill(c, SIGKILL);
            else if (asked.insert(c).second) ::kill(c, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The tests run in a child that leads a process group of its own; this
// process waits for it, passes on the signals it gets (a Ctrl+C), ends what
// the tests left (an X server, a window manager, the program under test, a
// message bus it started), also after the watchdog ended a hung test, and
// ends as the child did. Returns in the child.
void run_tests_apart() {
    // Orphans of the tests' processes come here, not to init.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return;
    if (child == 0) {
        ::setpgid(0, 0);
        // A parent killed outright ends the tests too.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) std::_Exit(1);
        return;
    }
    ::setpgid(child, child);
    g_tests = child;
    struct sigaction sa {};
    sa.sa_handler = pass_on;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
    int status = 0;
    bool ended = false;
    while (!ended) {
        const pid_t p = ::waitpid(-1, &status, 0);
        ended = p == child;
        if (p < 0 && errno != EINTR) break;
    }
    end_leftovers(child);
    if (ended && WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    std::_Exit(ended && WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace

void watch_tests(int seconds) {
    if (const char* limit = std::getenv("KV_TEST_LIMIT")) seconds = std::atoi(limit);
    if (seconds <= 0) return;
    run_tests_apart();
    watch();
    // Signals sent to the process go to the tests' threads, never to this one.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    std::thread(keep_watch, seconds).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Stretches);
}

} // namespace kvtest
