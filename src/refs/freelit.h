#pragma once
// The free literature number of a set literature list: the lowest positive
// whole number that no LIT value uses, right-aligned in six characters.
#include <string>
#include <vector>

namespace kv {

class DATASERVER;

// From the LIT values (each read as a number; 0 or less, and what is no
// whole number, takes no part).
std::string free_literature_number(const std::vector<std::string>& lit_values);
// The LIT values of every live record of a table server, read from its first record on.
std::vector<std::string> literature_numbers(DATASERVER& set_list);

} // namespace kv
