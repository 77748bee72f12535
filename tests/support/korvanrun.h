#pragma once
// A scripted run of the real program: korvan offscreen on a data folder
// with a script, its snap and box logs collected. Header only: the program's
// path comes from the test program's definitions.
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QProcessEnvironment>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#include "support/tempdir.h"
#include "support/waits.h"

namespace kvtest {

struct KorvanRun {
    int exit_code = -1;
    std::string snaps, boxes, stderr_text;
};

// In a child about to start a program: the program keeps to the files'
// permissions (a folder without write permission refuses it) also when the
// tests run as root, whose rights to pass over them are dropped here.
inline void keep_to_permissions() {
#ifdef __linux__
    if (::geteuid() != 0) return;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
#endif
}

// Whether a program started with keep_to_permissions() is refused a new file in the folder.
inline bool folder_refuses_programs(const std::filesystem::path& folder) {
    QProcess sh;
    sh.setWorkingDirectory(QString::fromStdString(folder.string()));
    sh.setChildProcessModifier([] { keep_to_permissions(); });
    sh.start("/bin/sh", {"-c", ": > kvprobe"});
    const bool refused = sh.waitForFinished(kvtest::kProcessWaitMs) && sh.exitCode() != 0;
    std::error_code ec;
    std::filesystem::remove(folder / "kvprobe", ec);
    return refused;
}

// Starts korvan offscreen with KORVAN_HOME = home and the script, in the
// folder work (script.txt, snap.log, boxes.log and the runtime folder run).
// extra: environment entries (name, value), e.g. KORVAN_BOXANSWER; an empty value removes one.
// file_limit: when set, a nearly full disk: no file the program writes may
// grow past that many bytes (RLIMIT_FSIZE; the signal ignored, so such a
// write fails with an error). The logs then go through the program's own
// output channels, which no limit on files holds back: the snaps to stdout,
// the boxes to stderr (run_korvan sorts them out again).
// permissions: the program keeps to the files' permissions, as
// keep_to_permissions() says.
inline void start_korvan(QProcess& korvan, const std::filesystem::path& home, const std::filesystem::path& work,
                         const std::string& script,
                         const std::vector<std::pair<std::string, std::string>>& extra = {},
                         unsigned long long file_limit = 0, bool permissions = false) {
    namespace fs = std::filesystem;
    fs::create_directories(work / "run");
    fs::permissions(work / "run", fs::perms::owner_all);
    write_file(work / "script.txt", script);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVAN_HOME", QString::fromStdString(home.string()));
    env.insert("KORVAN_SCRIPT", QString::fromStdString((work / "script.txt").string()));
    env.insert("KORVAN_SNAPLOG", file_limit > 0 ? QString("/dev/stdout")
                                                : QString::fromStdString((work / "snap.log").string()));
    env.insert("KORVAN_BOXLOG", file_limit > 0 ? QString("/dev/stderr")
                                               : QString::fromStdString((work / "boxes.log").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((work / "run").string()));
    env.remove("KORVAN_BOXANSWER");
    env.remove("KORVAN_READYFILE");
    env.remove("KORVAN_PRINTANSWER");
    for (const auto& [name, value] : extra) {
        if (value.empty()) env.remove(QString::fromStdString(name));
        else env.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    korvan.setProcessEnvironment(env);
    korvan.setWorkingDirectory(QString::fromStdString(work.string()));
    if (file_limit > 0 || permissions)
        korvan.setChildProcessModifier([file_limit, permissions] {
            if (file_limit > 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{static_cast<rlim_t>(file_limit), static_cast<rlim_t>(file_limit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (permissions) keep_to_permissions();
        });
    korvan.start(KV_KORVAN, {});
}

// Runs korvan as start_korvan does, in a temporary folder; waits for its end.
inline KorvanRun run_korvan(const std::filesystem::path& home, const std::string& script,
                            const std::vector<std::pair<std::string, std::string>>& extra = {},
                            unsigned long long file_limit = 0, bool permissions = false) {
    TempDir tmp;
    QProcess korvan;
    start_korvan(korvan, home, tmp.path(), script, extra, file_limit, permissions);
    KorvanRun o;
    if (!korvan.waitForStarted(kvtest::kProcessWaitMs)) return o;
    if (!korvan.waitForFinished(kvtest::kProcessWaitMs)) {
        korvan.kill();
        korvan.waitForFinished(kvtest::kProcessWaitMs);
    } else if (korvan.exitStatus() == QProcess::NormalExit) {
        o.exit_code = korvan.exitCode();
    }
    o.stderr_text = korvan.readAllStandardError().toStdString();
    if (file_limit == 0) {
        o.snaps = read_file(tmp / "snap.log");
        o.boxes = read_file(tmp / "boxes.log");
        return o;
    }
    o.snaps = korvan.readAllStandardOutput().toStdString();
    // A box's line: caption, text and style, apart by tabs, the style a number.
    std::string rest;
    for (std::size_t at = 0; at < o.stderr_text.size();) {
        std::size_t nl = o.stderr_text.find('\n', at);
        if (nl == std::string::npos) nl = o.stderr_text.size();
        const std::string line = o.stderr_text.substr(at, nl - at);
        at = nl + 1;
        const std::size_t tab = line.rfind('\t');
        const bool box = tab != std::string::npos && tab > line.find('\t') && tab + 1 < line.size() &&
                         line.find_first_not_of("0123456789", tab + 1) == std::string::npos;
        (box ? o.boxes : rest) += line + "\n";
    }
    o.stderr_text = rest;
    return o;
}

// Waits, while korvan runs, until its snap log holds a snap block (or the
// "error" line of a failed step); returns the log as it then stands.
inline std::string wait_for_snap(const QProcess& korvan, const std::filesystem::path& log) {
    QElapsedTimer waited;
    waited.start();
    std::string snaps;
    while (waited.elapsed() < kProcessWaitMs && korvan.state() == QProcess::Running) {
        if (std::filesystem::exists(log)) snaps = read_file(log);
        if (snaps.find("\n.\n") != std::string::npos || snaps.rfind("error ", 0) == 0) break;
        QThread::msleep(20);
    }
    return snaps;
}

// The snap blocks of a log, each as its lines (the closing "." left out).
inline std::vector<std::vector<std::string>> snap_blocks(const std::string& log) {
    std::vector<std::vector<std::string>> out(1);
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t nl = log.find('\n', at);
        if (nl == std::string::npos) nl = log.size();
        std::string line = log.substr(at, nl - at);
        at = nl + 1;
        if (line == ".") out.emplace_back();
        else out.back().push_back(line);
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

} // namespace kvtest
