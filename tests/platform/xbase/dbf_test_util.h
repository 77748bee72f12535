#pragma once
// Helpers shared by the table-engine tests.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/error.h"
#include "platform/xbase/dbftable.h"

namespace dbftest {

// Records every raised error and answers FALSE (the default result), as the
// application's handler does for sharing conflicts.
struct ErrorLog {
    std::vector<kv::ErrorPtr> errors;
    ErrorLog();
    ~ErrorLog();
    long last_gencode() const { return errors.empty() ? 0 : errors.back()->GENCODE; }
    long last_oscode() const { return errors.empty() ? 0 : errors.back()->OSCODE; }
};

// Every record as "recno TAB mark TAB field..." in the form of dbfread_dump.py.
std::string our_dump(kv::xbase::DbfTable& t);
std::string our_dump(const std::filesystem::path& table);
// The same lines read by Python's dbfread; empty when python3-dbfread is missing.
std::string dbfread_dump(const std::filesystem::path& table, const std::string& encoding = "");
bool have_dbfread();

std::string fixture(const std::string& name);

} // namespace dbftest
