#include "support/watchdog.h"
#include "support/processes.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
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

// The group of the tests' process, for the signals passed on to it; 0 once
// its leader has ended (the number may then name another group).
volatile sig_atomic_t g_tests = 0;

void pass_on(int sig) {
    if (g_tests > 0) ::kill(-pid_t(g_tests), sig);
}

// A process seen below this one: its number and its start (clock ticks
// after boot), which a process given the number later never shares.
struct Seen {
    pid_t pid = 0;
    unsigned long long start = 0;
    bool operator<(const Seen& o) const { return pid != o.pid ? pid < o.pid : start < o.start; }
};

// Every process below this one that has not ended: its children (the
// orphans of the tests' processes among them, which this subreaper takes
// in), theirs, and so on. Only these are the tests'.
std::vector<Seen> living_descendants() {
    struct Entry {
        Seen seen;
        pid_t ppid;
        bool ended;
    };
    std::vector<Entry> all;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* e = ::readdir(proc)) {
            Entry x{};
            x.seen.pid = std::atoi(e->d_name);
            ProcessStat st;
            if (x.seen.pid <= 0 || !process_stat(x.seen.pid, st)) continue;
            x.seen.start = st.start;
            x.ppid = st.ppid;
            x.ended = st.ended();
            all.push_back(x);
        }
        ::closedir(proc);
    }
    std::set<pid_t> below{::getpid()};
    std::vector<Seen> out;
    for (bool grew = true; grew;) {
        grew = false;
        for (const Entry& x : all)
            if (below.count(x.ppid) && below.insert(x.seen.pid).second) {
                grew = true;
                if (!x.ended) out.push_back(x.seen);
            }
    }
    return out;
}

// Sends the signal to the process seen, never to one given its number
// since: through a handle on the process, taken while its start is still the one seen.
// (The system calls by number: the C library's header of them cannot be
// included from C++ in some versions.)
void signal_seen(const Seen& s, int sig) {
    ProcessStat st;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, s.pid, 0));
    if (fd < 0) {
        if (errno == ENOSYS && process_stat(s.pid, st) && st.start == s.start) ::kill(s.pid, sig);
        return;
    }
    if (process_stat(s.pid, st) && st.start == s.start) ::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0);
    ::close(fd);
}

// Reaps the children that have ended; false once none is left.
bool reap_ended() {
    for (;;) {
        const pid_t p = ::waitpid(-1, nullptr, WNOHANG);
        if (p > 0) continue;
        return !(p < 0 && errno == ECHILD);
    }
}

// How long what the tests left has to end on the request before it is killed.
constexpr int kGraceSeconds = 10;

// Ends what the tests left running, known as this process's descendants
// (it never signals a process group: its leader is reaped by now). First
// each is asked (SIGTERM: the X server removes its lock and socket), also
// those appearing meanwhile, until none is left or the grace ends; then
// what is left is killed, and this process waits until it has reaped them
// all: each comes to it at its parent's end.
void end_leftovers() {
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &chld, nullptr);
    // A child's end wakes the waits below at once; one further below is seen at the next look.
    const timespec look{0, 20'000'000};
    const auto grace = Clock::now() + std::chrono::seconds(kGraceSeconds);
    std::set<Seen> asked;
    while (reap_ended()) {
        const std::vector<Seen> left = living_descendants();
        if (left.empty() || Clock::now() > grace) break;
        for (const Seen& s : left)
            if (asked.insert(s).second) signal_seen(s, SIGTERM);
        ::sigtimedwait(&chld, nullptr, &look);
    }
    // Killed at every look, so that none started or missed meanwhile stays.
    while (reap_ended()) {
        for (const Seen& s : living_descendants()) signal_seen(s, SIGKILL);
        ::sigtimedwait(&chld, nullptr, &look);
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
        // Seen ended before it is reaped: no signal goes to its group once its number is free.
        siginfo_t info{};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (info.si_pid == child) {
            g_tests = 0;
            ended = true;
        }
        ::waitpid(info.si_pid, ended ? &status : nullptr, 0);
    }
    g_tests = 0;
    end_leftovers();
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
