#pragma once
// The scripted run of the real program on the demo data: korvan offscreen
// with a script, its snap log and box log, and helpers to read the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/demosuite.h"
#include "support/korvanrun.h"

// The lines of a box log whose box asks nothing (its style has no buttons
// but OK): the failures and notices.
inline std::vector<std::string> told(const std::string& boxes) {
    std::vector<std::string> out;
    for (const std::string& line : kvtest::text_lines(boxes)) {
        const unsigned long style = std::strtoul(line.substr(line.rfind('\t') + 1).c_str(), nullptr, 10);
        if ((style & 0xF) == 0) out.push_back(line);
    }
    return out;
}

class ScriptRun : public kvtest::DemoSuite {
protected:
    using Outcome = kvtest::KorvanRun;
    // Runs korvan offscreen on the demo data with the script; waits for its end.
    // env: further variables (a value "" removes one); home: the data directory (the demo's by default).
    Outcome play(const std::string& script, const std::map<std::string, std::string>& env_extra = {},
                 const std::filesystem::path& home = {}) {
        return kvtest::run_korvan(home.empty() ? data() : home, script, {env_extra.begin(), env_extra.end()});
    }
    // The snap blocks of a log, each as its lines (the closing "." left out).
    static std::vector<std::vector<std::string>> blocks(const std::string& log) { return kvtest::snap_blocks(log); }
    static bool has_line(const std::vector<std::string>& block, const std::string& line) {
        return std::find(block.begin(), block.end(), line) != block.end();
    }
    static std::string line_starting(const std::vector<std::string>& block, const std::string& start) {
        for (const auto& l : block)
            if (l.rfind(start, 0) == 0) return l;
        return {};
    }
};
