#pragma once
// The scripted run of the real program on the demo data: korvan offscreen
// with a script, its snap log and box log, and helpers to read the blocks.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/demosuite.h"

class ScriptRun : public kvtest::DemoSuite {
protected:
    struct Outcome {
        int exit_code = -1;
        std::string snaps, boxes, stderr_text;
    };
    // Runs korvan offscreen on the demo data with the script; waits for its end.
    // env: further variables (a value "" removes one); home: the data directory (the demo's by default).
    Outcome play(const std::string& script, const std::map<std::string, std::string>& env_extra = {},
                 const std::filesystem::path& home = {}) {
        kvtest::TempDir tmp;
        std::filesystem::create_directories(tmp / "run");
        std::filesystem::permissions(tmp / "run", std::filesystem::perms::owner_all);
        kvtest::write_file(tmp / "script.txt", script);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVAN_HOME", QString::fromStdString((home.empty() ? data() : home).string()));
        env.insert("KORVAN_SCRIPT", QString::fromStdString((tmp / "script.txt").string()));
        env.insert("KORVAN_SNAPLOG", QString::fromStdString((tmp / "snap.log").string()));
        env.insert("KORVAN_BOXLOG", QString::fromStdString((tmp / "boxes.log").string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((tmp / "run").string()));
        env.remove("KORVAN_BOXANSWER");
        env.remove("KORVAN_READYFILE");
        for (const auto& [k, v] : env_extra) {
            if (v.empty()) env.remove(QString::fromStdString(k));
            else env.insert(QString::fromStdString(k), QString::fromStdString(v));
        }
        QProcess korvan;
        korvan.setProcessEnvironment(env);
        korvan.setWorkingDirectory(QString::fromStdString(tmp.str()));
        korvan.start(KV_KORVAN, {});
        Outcome o;
        if (!korvan.waitForStarted(10000)) return o;
        if (!korvan.waitForFinished(60000)) {
            korvan.kill();
            korvan.waitForFinished(10000);
        } else if (korvan.exitStatus() == QProcess::NormalExit) {
            o.exit_code = korvan.exitCode();
        }
        o.snaps = kvtest::read_file(tmp / "snap.log");
        o.boxes = kvtest::read_file(tmp / "boxes.log");
        o.stderr_text = korvan.readAllStandardError().toStdString();
        return o;
    }
    // The snap blocks of a log, each as its lines (the closing "." left out).
    static std::vector<std::vector<std::string>> blocks(const std::string& log) {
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
    static bool has_line(const std::vector<std::string>& block, const std::string& line) {
        return std::find(block.begin(), block.end(), line) != block.end();
    }
    static std::string line_starting(const std::vector<std::string>& block, const std::string& start) {
        for (const auto& l : block)
            if (l.rfind(start, 0) == 0) return l;
        return {};
    }
};
