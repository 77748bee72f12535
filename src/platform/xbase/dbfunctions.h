#pragma once
// Table operations by file name, as the maintenance commands use them:
// create a table from a structure-extended table (and write one), append
// all records of one table to another. Failures go through the runtime's error handler.
#include <string>

#include "platform/runtime/usual.h"

namespace kv {

// Creates target (".DBF" added when missing) from the records of a
// structure-extended table: FIELD_NAME, FIELD_TYPE, FIELD_LEN, FIELD_DEC.
bool dbcreate_from(const std::string& target, const std::string& structure_file, const std::string& driver = "DBFCDX");

// Writes target as a structure-extended table (FIELD_NAME C 10, FIELD_TYPE
// C 1, FIELD_LEN N 3, FIELD_DEC N 3): one record per layout row
// {name, type, width, decimals}, in row order. An old target is replaced.
bool dbcreate_structure_file(const std::string& target, const Array& layout);

// Appends the records of source to target, fields matched by name (deleted
// records stay behind while the runtime hides them). Returns the number
// appended, or -1 when a table could not be opened.
long dbappend_from(const std::string& target, const std::string& source, const std::string& target_driver = "DBFCDX",
                   const std::string& source_driver = "DBFCDX");

} // namespace kv
