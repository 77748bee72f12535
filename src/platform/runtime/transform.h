#pragma once
// The runtime's formatting of a value through a picture.
#include <string>
#include <string_view>

#include "platform/runtime/usual.h"

namespace kv {

// TRANSFORM of a number: the picture's template of "9" (a digit), "." (the
// decimal point) and "," (grouping), optionally led by a function ("@E":
// comma for decimals, full stop for grouping) and a blank. The result is
// right-aligned in the template's width; grouping characters in the leading
// blanks become blanks, a minus sign stands right before the first digit,
// decimals are rounded half away from zero on the number's decimal digits
// (12.345 to two places gives 12.35), and a number too wide for the template
// fills it with "*" like STR. Other template characters stay in place.
std::string TRANSFORM(double value, std::string_view picture);

// TRANSFORM of any value. Texts go through the text picture (Picture: "@!",
// templates of "!", "X", "9" and literals, "@D"), numbers through the numeric
// picture above (STR without a template), dates as DTOC, logic values as
// "T"/"F" ("Y"/"N" with the function "Y"), NIL as the empty text.
std::string TRANSFORM(const Usual& value, std::string_view picture);

// The template of a picture: without its function and the blanks after it.
std::string_view picture_template(std::string_view picture);
// Whether the picture's function holds "E" (European separators).
bool picture_european(std::string_view picture);
// Digit places after the template's decimal point (0 without one).
int picture_decimals(std::string_view picture);

} // namespace kv
