/*
 * Lists the files of one folder whose names match a wildcard mask. The path is split into folder
 * and mask, the folder is resolved, and each regular file's name is converted to cp1252 before
 * dos_name_match compares it, so "?" counts characters and not UTF-8 bytes.
 */
#include "platform/runtime/directory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"

namespace kv {

bool dos_name_match(std::string_view pattern, std::string_view name) {
    const std::string p = UPPER(pattern), n = UPPER(name);
    // Greedy match with one back-track point for the last "*".
    std::size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
    while (ni < n.size()) {
        // A dot is an ordinary character here: "*.*" needs a dot in the name.
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string::npos) {
            // On a mismatch the last "*" swallows one more character and the rest of the pattern
            // starts again. With "*.DB" and "A.X.DB" the first dot fails at "X", and the second
            // one matches.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

std::vector<std::string> list_directory(std::string_view pattern) {
    std::vector<std::string> names;
    const std::string folder = path_folder(pattern);
    const std::string mask = path_file(pattern);
    if (mask.empty()) return names;
    const fs::path dir = resolve_path(folder.empty() ? std::string(".") : folder);
    std::error_code ec;
    // A missing folder sets ec and leaves the list empty.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        // With its own error code, an unreadable entry is skipped without ending the loop.
        if (!it->is_regular_file(fe)) continue;
        std::string name = utf8_to_cp1252(it->path().filename().string());
        if (dos_name_match(mask, name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = UPPER(a), ub = UPPER(b);
        // Names differing only in case are ordered by their bytes, which keeps the result
        // independent of the directory order.
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

} // namespace kv
