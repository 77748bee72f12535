#pragma once
// What the report commands hand to the report engine, as pure functions:
// the alias maps, the record print's report file and the engine's
// arguments. Paths are built with "/" from the data directory d (no
// trailing separator).
#include <string>
#include <utility>
#include <vector>

namespace kv {

using AliasPairs = std::vector<std::pair<std::string, std::string>>;

// The nine pairs of the standard and user-defined reports for the chosen
// data file (any folder: only its base name counts).
AliasPairs standard_alias_map(const std::string& d, const std::string& chosen);
// The record print's report file: stdrep20.rp1 for birds ("V"), else stdrep11.rp1.
std::string record_report_file(const std::string& d, const std::string& group);
// The record print's pairs for the set's find file (stem plus "AV.DBF", no folder).
AliasPairs record_alias_map(const std::string& d, const std::string& group, const std::string& file);
// The record print's filter on one record number.
std::string record_filter(long recno);
// True when the file lies directly in the folder (names compared in any letter case).
bool file_in_folder(const std::string& folder, const std::string& file);

} // namespace kv
