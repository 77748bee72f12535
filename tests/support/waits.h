#pragma once
// The one upper bound of every wait on another process: far above what a
// loaded machine needs and below the test timeout, so a hang still fails
// with its own message and a busy machine never does.
#include <chrono>

namespace kvtest {

inline constexpr int kProcessWaitMs = 180000;
inline constexpr std::chrono::milliseconds kProcessWait{kProcessWaitMs};

} // namespace kvtest
