#include "support/demodir.h"

#include <stdexcept>
#include <string>

#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace kvtest {

fs::path demo_master() { return fs::path(KV_DEMO_DATA); }

namespace {

bool is_picture_folder(const fs::path& relative) {
    return !relative.empty() && relative.begin()->string() == "KARTEN";
}

void link_or_copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to);
}

// Replaces the master's path by the copy's in KORVAN.INI, where make-demo
// wrote the data directory and the map folders as absolute paths.
void repoint_ini(const fs::path& ini, const std::string& from, const std::string& to) {
    std::string text = read_file(ini);
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        const std::size_t end = at + from.size();
        // Only whole path prefixes: the master's path followed by a separator or the line's end.
        if (end < text.size() && text[end] != '/' && text[end] != '\r' && text[end] != '\n') continue;
        text.replace(at, from.size(), to);
    }
    write_file(ini, text);
}

} // namespace

void copy_demo_files(const fs::path& from, const fs::path& to, bool pictures) {
    fs::create_directories(to.parent_path());
    fs::create_directory(to);
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = fs::relative(it->path(), from);
        const fs::path dest = to / rel;
        if (it->is_directory()) fs::create_directory(dest);
        else if (is_picture_folder(rel)) {
            if (pictures) link_or_copy(it->path(), dest);
        }
        else fs::copy_file(it->path(), dest);
    }
}

void copy_demo_data(const fs::path& target) {
    const fs::path master = demo_master();
    if (!fs::exists(master / "KORVAN.INI"))
        throw std::runtime_error("demo data missing: " + master.string() + " (build first)");
    copy_demo_files(master, target);
    repoint_ini(target / "KORVAN.INI", master.string(), fs::absolute(target).string());
}

} // namespace kvtest
