// Start-up of kvtool, whole process: spawn, run, exit.
//   ini:       "kvtool ini get" on a small INI file (the light tool alone)
//   dbfstruct: "kvtool dbf struct" on a small table (the light tool alone)
//   usage:     kvtool without a command (handed on to the full tool)
//   floor:     /bin/true, what any process start costs on this machine
// Tests and the demo build call kvtool hundreds of times; the commands over
// tables and INI files are expected to start in well under 20 ms.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "benchmain.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path dir() { return fs::temp_directory_path() / ("kv_bench_kvtool_" + std::to_string(::getpid())); }

const fs::path& ini() {
    static const fs::path p = [] {
        fs::create_directories(dir());
        std::ofstream(dir() / "K.INI") << "[Setup]\r\nDataDir=C:\\DATEN\r\n";
        return dir() / "K.INI";
    }();
    return p;
}

int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&quiet);
    return status;
}

int run_kvtool(std::vector<std::string> args) {
    args.insert(args.begin(), KV_KVTOOL);
    return run(std::move(args));
}

void BM_Ini(benchmark::State& state) {
    const std::string file = ini().string();
    for (auto _ : state) benchmark::DoNotOptimize(run_kvtool({"ini", "get", file, "Setup", "DataDir"}));
}
BENCHMARK(BM_Ini)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DbfStruct(benchmark::State& state) {
    const std::string table = (fs::path(KV_FIXTURES) / "xbase" / "PRED.DBF").string();
    for (auto _ : state) benchmark::DoNotOptimize(run_kvtool({"dbf", "struct", table}));
}
BENCHMARK(BM_DbfStruct)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Usage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(run_kvtool({}));
}
BENCHMARK(BM_Usage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessFloor(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(run({"/bin/true"}));
}
BENCHMARK(BM_ProcessFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return kvbench::run(argc, argv, dir); }
