#pragma once
// Argument texts of menu actions as values, and the tooltip of a toolbar button.
#include <string>

#include "platform/runtime/usual.h"

namespace kv {

class TOOLBAR;

// One argument text of a menu action: "text" or 'text' (quotes removed), .T.
// or .F., a date in the runtime's date format, else a number (0 for a word).
Usual ARGUMENTVALUEOF(const std::string& text);
// row: {position, item id, bitmap number, caption without "&", separator, custom, description}.
// Gives the button the caption as its tip; the toolbar's answer.
bool ADDTOOLBARTIP(TOOLBAR& toolbar, long button, const Array& row);

} // namespace kv
