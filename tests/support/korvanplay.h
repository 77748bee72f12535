#pragma once
// A scripted run of the real program on a data directory of its own: a copy
// of the demo data whose KORVAN.INI names that copy as its data directory.
// Header only: the tool paths come from the test program's definitions.
#include <filesystem>
#include <map>
#include <string>

#include "support/demodir.h"
#include "support/tempdir.h"
#include "support/waits.h"

namespace kvtest {

struct Played {
    int exit_code = -1;
    std::string out;           // stdout and stderr of the program
    std::string snaps, boxes;  // the snap log and the box log ("" when none was written)
};

// Copies the demo data directory demo into home and points its KORVAN.INI at the copy.
inline void copy_demo(const std::filesystem::path& demo, const std::filesystem::path& home) {
    copy_demo_files(demo, home);
    run(std::string("'") + KV_KVTOOL + "' ini set " + shell_quote(home / "KORVAN.INI") + " Setup DataDir " +
        shell_quote(home));
}

// Runs korvan offscreen with KORVAN_HOME home and the script; env adds
// variables (KORVAN_FILEANSWER, KORVAN_HELPLOG, ...). work is a folder for
// the script and the logs. file_limit: when set, a nearly full disk: no file
// the program writes may grow past that many bytes (the signal ignored, so
// such a write fails with an error); the logs then pass through pipes to
// writers of the test's, which no such limit holds back.
inline Played play_korvan(const std::filesystem::path& home, const std::filesystem::path& work,
                          const std::string& script, const std::map<std::string, std::string>& env = {},
                          unsigned long long file_limit = 0) {
    namespace fs = std::filesystem;
    write_file(work / "script.txt", script);
    fs::create_directories(work / "run");
    fs::permissions(work / "run", fs::perms::owner_all);
    for (const char* log : {"snap.log", "boxes.log", "snap.pipe", "boxes.pipe"}) fs::remove(work / log);
    const char* const snap_log = file_limit > 0 ? "snap.pipe" : "snap.log";
    const char* const box_log = file_limit > 0 ? "boxes.pipe" : "boxes.log";
    std::map<std::string, std::string> all = {{"KORVAN_HOME", home.string()},
                                              {"KORVAN_SCRIPT", (work / "script.txt").string()},
                                              {"KORVAN_SNAPLOG", (work / snap_log).string()},
                                              {"KORVAN_BOXLOG", (work / box_log).string()},
                                              {"QT_QPA_PLATFORM", "offscreen"},
                                              {"XDG_RUNTIME_DIR", (work / "run").string()}};
    for (const auto& [k, v] : env) all[k] = v;
    // No seam answers a box, a file or a print dialog unless the test sets one.
    std::string line = std::string(file_limit > 0 ? "trap '' XFSZ; " : "") + "cd " + shell_quote(work) + " && ";
    // Each pipe is held open for writing here, so that the program's closing
    // of its log after each line is no end for the reader.
    if (file_limit > 0)
        line += "mkfifo snap.pipe boxes.pipe && { cat snap.pipe > snap.log & cat boxes.pipe > boxes.log & "
                "exec 3<>snap.pipe 4<>boxes.pipe; } && ";
    line += "env -u KORVAN_BOXANSWER -u KORVAN_READYFILE -u KORVAN_FILEANSWER -u KORVAN_PRINTPDF -u KORVAN_PRINTANSWER";
    for (const auto& [k, v] : all) line += " " + k + "=" + shell_quote(v);
    // In the foreground: the program stays in the tests' process group, which ends with them.
    line += " timeout --foreground " + std::to_string(kvtest::kProcessWaitMs / 1000);
    if (file_limit > 0) line += " prlimit --fsize=" + std::to_string(file_limit);
    line += " '" + std::string(KV_KORVAN) + "' 2>&1";
    if (file_limit > 0) line += "; rc=$?; exec 3>&- 4>&-; wait; rm -f snap.pipe boxes.pipe; exit $rc";
    const RunResult r = run(line);
    Played p;
    p.exit_code = r.exit_code;
    p.out = r.out;
    if (fs::exists(work / "snap.log")) p.snaps = read_file(work / "snap.log");
    if (fs::exists(work / "boxes.log")) p.boxes = read_file(work / "boxes.log");
    return p;
}

} // namespace kvtest
