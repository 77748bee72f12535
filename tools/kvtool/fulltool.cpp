// The light tool hands every command it does not have to the full tool, which
// lies beside it under the name "kvtool-full".
#include <filesystem>
#include <iostream>

#include "kvtool.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kvtool {

namespace {

std::filesystem::path own_path(const char* argv0) {
#ifdef _WIN32
    wchar_t buf[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    if (n > 0 && n < std::size(buf)) return std::filesystem::path(std::wstring(buf, n));
#else
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self;
#endif
    return std::filesystem::absolute(argv0);
}

} // namespace

int run_full_tool(char** argv) {
    const std::filesystem::path full = own_path(argv[0]).parent_path() /
#ifdef _WIN32
                                       "kvtool-full.exe";
#else
                                       "kvtool-full";
#endif
    const std::string file = full.string();
    std::cout.flush();
#ifdef _WIN32
    const intptr_t rc = _spawnv(_P_WAIT, file.c_str(), argv);
    if (rc >= 0) return static_cast<int>(rc);
#else
    execv(file.c_str(), argv);
#endif
    std::cerr << "kvtool: " << file << " fehlt\n";
    return 2;
}

} // namespace kvtool
