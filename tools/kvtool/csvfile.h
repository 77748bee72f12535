#pragma once
// CSV input of kvtool's make commands: UTF-8, comma separated, '"' quoting.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/xbase/dbftable.h"

namespace kvtool {

// Bad input of a make command; message is UTF-8 German text for the user.
struct InputError {
    std::string message;
};
[[noreturn]] void input_error(const std::string& message);

using CsvRow = std::vector<std::string>;
// Every row with the line it starts on. Line breaks inside quotes stay in the
// cell; a text that cp1252 cannot hold is an InputError.
std::vector<std::pair<int, CsvRow>> read_csv(const std::filesystem::path& file);

// Writes OUT from the CSV (first row: the field names in stored order) with
// the driver's memo kind; with deleted_column a last column DELETED marks
// deleted records with "*". Bad input is an InputError and leaves no table.
int write_table(const kv::xbase::Layout& layout, const std::filesystem::path& csv, const std::filesystem::path& out,
                const std::string& driver, bool deleted_column);

} // namespace kvtool
