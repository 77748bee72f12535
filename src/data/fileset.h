#pragma once
// Rules shared by the tables of a file set: where a set's table lies, the
// base name of its index file, and the highest reference number in a table.
#include <functional>
#include <string>
#include <string_view>

#include "platform/xbase/dbserver.h"

namespace kv {

// The set's table path: OPENPATH followed by the file name while OPENPATH is
// set, else DATENPATH + "\DATEN\" + the file name.
std::string fileset_table_path(const std::string& file);

// The index file's base name: the file name up to its first "." (all of it without one).
std::string index_base_name(const std::string& file);

// The highest REFNR of the records not deleted, read afresh from the file:
// from the bottom of the order "REFNR" when the table has it, else by a scan.
// The server's order, record and notifications are as before afterwards; an
// unsaved change of the current record is written when the server moves, so
// call it while the server stands past the end (a pending append) or unchanged.
long highest_refnr(DBSERVER& server);

// The largest number the field REFNR holds (seven digits).
constexpr long refnr_max = 9'999'999;

// Makes sure the program's own key functions are known to the key evaluator.
void ensure_index_key_functions();

} // namespace kv

namespace kv {

// A key block for an order row: computes the key from the server's current
// record (the engine's values); NIL once the server is gone.
Usual key_block(DBSERVER& server, std::function<Usual(DBSERVER&)> key);
// The engine's value of a field of the current record, past any edit buffer.
Usual engine_field(DBSERVER& server, std::string_view field);

} // namespace kv
