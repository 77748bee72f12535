#include "support/watchdog.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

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

} // namespace

void watch_tests(int seconds) {
    if (const char* limit = std::getenv("KV_TEST_LIMIT")) seconds = std::atoi(limit);
    if (seconds <= 0) return;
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
