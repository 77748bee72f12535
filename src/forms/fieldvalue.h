#pragma once
// The value a form writes into a field for the text a control shows, by the
// type letter and decimals of the control's field spec (the text branch of
// the forms' control write).
#include <string>

#include "platform/runtime/usual.h"

namespace kv {

// "D": the text read as a date (dd.mm.yyyy); "N": a number, where the last
// "." or "," followed by at most `decimals` digits (decimals > 0) is the
// decimal separator and every other "." and "," a thousands separator; "L":
// TRUE when the upper-cased text begins with "T", ".T.", "Y" or "J"; any
// other type: the text unchanged.
Usual field_value_of_text(const std::string& text, const std::string& type, long decimals);

} // namespace kv
