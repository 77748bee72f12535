#include "support/xsession.h"
#include "support/processes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace kvtest {

namespace {

bool on_path(const char* program) {
    return run(std::string("command -v ") + program + " >/dev/null 2>&1").exit_code == 0;
}

// Starts a program with extra environment entries; its output goes to log.
int spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::filesystem::path& log, int keep_fd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    // Only the display pipe stays open in the child.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keep_fd) close(fd);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// The server removes its lock and socket in the system's temporary folder
// on a normal end, however long a busy machine takes for it: the end is
// waited for (a server that never ends is the test's watchdog's to end).
void stop(int& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

// The test command (scripts/test.sh) learns of every X server the tests
// start, the one program of theirs that puts files into the system's
// temporary folder whatever TMPDIR says (its lock and socket): a line
// "<pid> <start> <display>" in a file of its own in the folder that
// KV_TEST_STARTED names, so that it holds exactly these against the run.
void note_server(int pid, const std::string& display) {
    const char* folder = std::getenv("KV_TEST_STARTED");
    ProcessStat st;
    if (!folder || !*folder || pid <= 0 || !process_stat(pid, st)) return;
    const std::string id = std::to_string(pid) + "-" + std::to_string(st.start);
    std::ofstream(std::filesystem::path(folder) / ("xserver-" + id))
        << pid << ' ' << st.start << ' ' << (display.empty() ? "-" : display) << '\n';
}

// Whether a window manager has announced itself on the display's root window.
bool wm_running(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                               &data) == Success &&
            n == 1)
            found = true;
        if (data) XFree(data);
    }
    XCloseDisplay(d);
    return found;
}

} // namespace

bool xsession_possible() { return on_path("Xvfb") && on_path("openbox"); }

XSession::XSession(bool with_wm) {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "no pipe";
        return;
    }
    // The server picks a free display and writes its number into the pipe.
    server_pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1200x24", "-nolisten",
                         "tcp", "-noreset"},
                        {}, dir_ / "xvfb.log", fds[1]);
    close(fds[1]);
    note_server(server_pid_, "");
    // Until the number or the server's end (the pipe's end with it).
    std::string number;
    while (number.find('\n') == std::string::npos) {
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        error_ = "Xvfb did not start: " + read_file(dir_ / "xvfb.log");
        return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    note_server(server_pid_, display_);
    if (!with_wm) return;
    const std::string home = (dir_ / "wm").string();
    std::filesystem::create_directories(home);
    wm_pid_ = spawn({"openbox", "--sm-disable"},
                    {{"DISPLAY", display_}, {"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"},
                     {"XDG_CACHE_HOME", home + "/cache"}, {"XDG_DATA_HOME", home + "/data"}},
                    dir_ / "openbox.log");
    while (!wm_running(display_)) {
        if (waitpid(wm_pid_, nullptr, WNOHANG) == wm_pid_) {
            wm_pid_ = -1;
            error_ = "openbox did not start: " + read_file(dir_ / "openbox.log");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

XSession::~XSession() {
    stop(wm_pid_);
    stop(server_pid_);
}

} // namespace kvtest
