#pragma once
// Literature entries carried from one file set into another keep pointing at
// the same entry: two entries are compared, an equal entry is looked up in
// the target's literature table, and a free number is given there. The
// target table is named by its full path (it may lie in any folder); each
// lookup opens its own shared server on it and closes it again, so it sees
// what the caller has committed.
#include <string>

#include "platform/runtime/usual.h"

namespace kv {

// TRUE when a and b differ at any position from 1 to the length of a; a value
// of blanks only counts as the empty text, otherwise texts compare exactly.
bool DATENARRAYABGLEICH(const Array& a, const Array& b);

// The LIT (as a number) of the first live record of the target table whose
// fields 2 to the last equal the source values at the same positions; 0 when
// none does.
long LITSATZABGLEICH(const Array& source, const std::string& target_file);

// The lowest free literature number of the target table, right-aligned in six characters.
std::string NEUELITREF(const std::string& target_file);

// A literature number as the tables keep it: right-aligned in six characters.
std::string literature_number_text(long n);

} // namespace kv
