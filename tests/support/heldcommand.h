#pragma once
// A command of another process stopped right after one of its file steps
// (the engine's KORVAN_IOHOLD) until the test lets it go on, so that a test
// acts while it stands there: waits for that state, never for a clock.
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "support/tempdir.h"

namespace kvtest {

class HeldCommand {
public:
    // command: a shell command run in folder; step: as KORVAN_IOHOLD takes it
    // ("rename:3"); flag: a file name the test alone uses.
    HeldCommand(const std::filesystem::path& folder, const std::string& command, const std::string& step,
                std::filesystem::path flag)
        : flag_(std::move(flag)) {
        std::error_code ec;
        std::filesystem::remove(flag_, ec);
        const std::string line = "cd " + shell_quote(folder) + " && KORVAN_IOHOLD=" + step +
                                 " KORVAN_IOHOLD_FLAG=" + shell_quote(flag_) + " " + command;
        worker_ = std::thread([this, line] {
            result_ = run(line);
            done_ = true;
        });
        // Until it stands at that step, or ended without reaching it.
        while (!std::filesystem::exists(flag_) && !done_) std::this_thread::yield();
        held_ = std::filesystem::exists(flag_);
    }
    ~HeldCommand() { finish(); }
    HeldCommand(const HeldCommand&) = delete;
    HeldCommand& operator=(const HeldCommand&) = delete;

    // Whether it stands at the step (else it ended before it).
    bool held() const { return held_; }
    // Lets it go on and waits for its end.
    const RunResult& finish() {
        std::error_code ec;
        std::filesystem::remove(flag_, ec);
        if (worker_.joinable()) worker_.join();
        return result_;
    }

private:
    std::filesystem::path flag_;
    std::atomic<bool> done_{false};
    bool held_ = false;
    RunResult result_;
    std::thread worker_;
};

} // namespace kvtest
