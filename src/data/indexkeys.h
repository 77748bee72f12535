#pragma once
// The program's own index-key functions, named inside stored key expressions
// ("UPPER(Umlaut(ORTSNAME))", "DatumIndex(DATUM)") and used for seeks and scopes.
#include <string>
#include <string_view>

#include "platform/runtime/date.h"

namespace kv {

// Folds umlauts (cp1252 and cp850 codes) into two letters and every other
// code above 127 into code - 128; the result keeps the argument's length.
std::string UMLAUT(std::string_view text);

// The date a free-text find date sorts under: the end of a range, the start of
// an open range written as "d-", else the date itself; the empty date otherwise.
Date DATUMINDEX(std::string_view text);

// Registers both with the key-expression evaluator; called once at start-up.
void register_index_key_functions();

} // namespace kv
