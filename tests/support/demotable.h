#pragma once
// A table of the demo data made by kvtool from demo/tables (only for test
// programs, which know where kvtool lies).
#include <filesystem>
#include <string>

#include "support/tempdir.h"

namespace kvtest {

// dir/TABLE from its layout rows and CSV file; the path, "" when kvtool failed.
inline std::string make_demo_table(const std::filesystem::path& dir, const std::string& table) {
    const std::string demo = std::string(KV_FIXTURES) + "/../../demo/tables/";
    const std::string stem = table.substr(0, table.find('.'));
    const std::string path = (dir / table).string();
    const RunResult made = run(std::string(KV_KVTOOL) + " dbf make " + demo + "layouts.csv " + table + " " + demo + stem +
                               ".csv " + path + " 2>&1");
    return made.exit_code == 0 ? path : std::string();
}

} // namespace kvtest
