// Shared main of the benchmarks: runs the ones named on the command line,
// then removes the folder the run wrote into.
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>
#include <functional>
#include <system_error>

namespace kvbench {

using DataDir = std::function<std::filesystem::path()>;

inline int run(int& argc, char** argv, const DataDir& data_dir = {}, const std::function<void()>& after = {}) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (after) after();
    if (data_dir) {
        std::error_code ec;
        std::filesystem::remove_all(data_dir(), ec);
    }
    return 0;
}

// The same inside an application object (App: QApplication for widgets and
// dialogs, QGuiApplication for painting only), on the offscreen platform
// unless another one is set. `after` runs while the application still lives.
template <class App>
int run_in_app(int& argc, char** argv, const DataDir& data_dir = {}, const std::function<void()>& after = {}) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    App app(argc, argv);
    return run(argc, argv, data_dir, after);
}

} // namespace kvbench
