#pragma once
// What the fuzz targets share: a scratch folder of their own and writing the
// input's bytes into the files under test.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace kvfuzz {

inline const std::filesystem::path& work_dir(const std::string& name) {
    static std::filesystem::path d = [&] {
        auto p = std::filesystem::temp_directory_path() / ("kvfuzz-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        // A run that ends normally takes its scratch folder with it; the
        // name is kept apart, as d may be gone when the handler runs.
        static const auto* made = new std::filesystem::path(p);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*made, ec);
        });
        return p;
    }();
    return d;
}

inline void put(const std::filesystem::path& p, const uint8_t* data, std::size_t n) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

} // namespace kvfuzz
