/*
 * Finds the executable's path and derives from it, unless KORVAN_HOME is set, the folder against
 * which a relative data directory is resolved.
 */
#include "core/programdirs.h"

#include <cstdlib>
#include <system_error>

#include <QCoreApplication>

#include "platform/runtime/paths.h"

namespace fs = std::filesystem;

namespace kv {

std::string GETEXENAME() {
    // Qt knows the path only once the application object exists; before that, Linux falls back to
    // the process link.
    if (QCoreApplication::instance()) {
        const QString p = QCoreApplication::applicationFilePath();
        if (!p.isEmpty()) return fs::path(p.toStdU16String()).string();
    }
    std::error_code ec;
#if defined(__linux__)
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return p.string();
#endif
    return std::string();
}

fs::path ini_folder() {
    const char* home = std::getenv("KORVAN_HOME");
    if (home && *home) return fs::path(home);
    return fs::path(GETEXENAME()).parent_path();
}

fs::path data_dir_native(const std::string& datadir) {
    // An empty setting stays empty instead of resolving to the INI folder.
    if (datadir.empty()) return {};
    return resolve_path(datadir, ini_folder());
}

} // namespace kv
