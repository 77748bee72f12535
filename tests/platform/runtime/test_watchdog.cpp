// The test programs' own watchdog (tests/support/watchdog.h): what a test
// leaves running is ended when the tests' process ends, also processes
// that ignore the request to end, and the program then ends as its tests did.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/processes.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// A process's start (clock ticks after boot), empty once it is gone.
std::string start_of(pid_t pid) {
    kvtest::ProcessStat st;
    return kvtest::process_stat(pid, st) ? std::to_string(st.start) : std::string();
}

// In a child of the test: a process that ignores SIGTERM (and with stop,
// stops itself), its stdout and stderr on /dev/null so that nothing waits
// for it there. It notes its number and start in the folder, says so on the
// pipe and waits to be killed.
[[noreturn]] void linger(const fs::path& folder, const std::string& name, int said, bool stop) {
    ::signal(SIGTERM, SIG_IGN);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    {
        std::ofstream note(folder / name);
        note << ::getpid() << ' ' << start_of(::getpid()) << '\n';
    }
    (void)!::write(said, "x", 1);
    ::close(said);
    if (stop) ::raise(SIGSTOP);
    for (;;) ::pause();
}

} // namespace

// Run by the test below as a test program of its own: leaves four
// processes that ignore the request to end, each noted in the folder named
// by KV_WATCHDOG_CHILD: a child of the tests' process, one stopped, one
// that left the process group and lost its parent, and that one's child.
TEST(WatchdogChild, LeavesProcessesThatIgnoreTheRequestToEnd) {
    const char* folder = std::getenv("KV_WATCHDOG_CHILD");
    if (!folder) GTEST_SKIP();
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    for (const bool stop : {false, true})
        if (::fork() == 0) linger(folder, stop ? "stopped" : "child", said[1], stop);
    const pid_t parent = ::fork();
    if (parent == 0) {
        ::setsid();
        if (::fork() == 0) {
            if (::fork() == 0) linger(folder, "orphans-child", said[1], false);
            linger(folder, "orphan", said[1], false);
        }
        ::_exit(0);
    }
    ::waitpid(parent, nullptr, 0);
    ::close(said[1]);
    char c;
    int noted = 0;
    while (::read(said[0], &c, 1) == 1) ++noted;
    ::close(said[0]);
    EXPECT_EQ(noted, 4);
}

// The program ends with its test's result once the four processes are
// ended; none is left.
TEST(Watchdog, EndsWhatTheTestsLeftAlsoWhereTheRequestIsIgnored) {
    kvtest::TempDir dir;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const auto r = kvtest::run("KV_WATCHDOG_CHILD=" + kvtest::shell_quote(dir.path()) + " KV_TEST_LIMIT=600 '" + self +
                               "' --gtest_filter=WatchdogChild.* 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    for (const char* name : {"child", "stopped", "orphan", "orphans-child"}) {
        SCOPED_TRACE(name);
        std::istringstream note(kvtest::read_file(dir / name));
        pid_t pid = 0;
        std::string start;
        ASSERT_TRUE(note >> pid >> start);
        EXPECT_NE(start_of(pid), start) << "process " << pid << " still there";
    }
}
