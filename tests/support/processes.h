#pragma once
// What /proc tells of a process: its parent, its state and its start.
#include <sys/types.h>

#include <cstdio>
#include <cstring>

namespace kvtest {

struct ProcessStat {
    pid_t ppid = 0;
    char state = 0;                 // 'Z' (or 'X'): ended, waiting to be reaped
    unsigned long long start = 0;   // clock ticks after boot: a number given again never has the same
    bool ended() const { return state == 'Z' || state == 'X'; }
};

// False when there is no such process. Allocates nothing.
inline bool process_stat(pid_t pid, ProcessStat& st) {
    char path[64], line[1024];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    // "pid (name) state ppid ...": the name may hold blanks and brackets.
    const char* close = std::strrchr(line, ')');
    int parent = 0;
    if (!close || std::sscanf(close + 1, " %c %d", &st.state, &parent) != 2) return false;
    st.ppid = parent;
    // The start is the 22nd field; the blank after the name stands before the 3rd.
    const char* at = close + 1;
    for (int field = 3; field < 22 && at; ++field) at = std::strchr(at + 1, ' ');
    return at && std::sscanf(at, " %llu", &st.start) == 1;
}

} // namespace kvtest
