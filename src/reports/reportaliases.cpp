/*
 * Derives table paths, report paths and the record filter from a data directory and a file name by
 * string work alone, without touching the disk. The companion tables of a data file are found by
 * its first six characters plus a two-letter ending.
 */
#include "reports/reportaliases.h"

#include <filesystem>

#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

std::string daten(const std::string& d) { return d + "/DATEN/"; }

// The file name without folder and extension, either separator.
std::string base_name(const std::string& path) { return path_stem(path); }

} // namespace

// For V12345AV.DBF the stem is V12345AV and the prefix V12345, so the companions become V12345AD,
// V12345LI and V12345NK under DATEN. DB_ADRES and DB_LITER are the exceptions: each is bound to
// the table in the data directory itself.
AliasPairs standard_alias_map(const std::string& d, const std::string& chosen) {
    const std::string n = base_name(chosen);
    const std::string s = n.substr(0, 6);
    const std::string set_file = daten(d) + n;
    return {
        {"VBASISAV", set_file},
        {"VLEHRGAV", set_file},
        {"VBASISAD", n == "DB_ADRES" ? d + "/DB_ADRES" : daten(d) + s + "AD"},
        {"VBASISLI", n == "DB_LITER" ? d + "/DB_LITER" : daten(d) + s + "LI"},
        {"ART_REF", d + "/ART_REF.DBF"},
        {"DB_ANZSP", d + "/DB_ANZSP.DBF"},
        {"DB_VERH", d + "/DB_VERH.DBF"},
        {"VBASISNK", daten(d) + s + "NK"},
        {"VLEHRGNK", daten(d) + s + "NK"},
    };
}

std::string record_report_file(const std::string& d, const std::string& group) {
    return d + "/REPORT/" + (group == "V" ? "stdrep20.rp1" : "stdrep11.rp1");
}

AliasPairs record_alias_map(const std::string& d, const std::string& group, const std::string& file) {
    AliasPairs out = {{"VBASISAV", daten(d) + file}, {"ART_REF", d + "/ART_REF.DBF"}};
    // The prefix is cut from the name as passed in, so a folder in front would spoil it.
    // V12345AV.DBF gives V12345NK.
    if (group == "V") out.emplace_back("VBASISNK", daten(d) + file.substr(0, 6) + "NK");
    return out;
}

std::string record_filter(long recno) { return " Recno() = " + std::to_string(recno); }

bool file_in_folder(const std::string& folder_name, const std::string& file) {
    namespace fs = std::filesystem;
    // Normalizing removes "." and ".." parts textually; links are not resolved and the folders
    // need not exist.
    const fs::path folder = native_path(path_folder(file)).lexically_normal();
    const fs::path want = native_path(folder_name).lexically_normal();
    auto text = [](const fs::path& p) {
        // Trailing slashes are dropped so that "D/DATEN/" equals "D/DATEN"; the length test keeps
        // a lone root "/".
        std::string s = p.generic_string();
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return UPPER(s);
    };
    // The whole folder is compared, not a prefix, so a file in DATEN/ALT does not count as lying
    // in DATEN.
    return text(folder) == text(want);
}

} // namespace kv
