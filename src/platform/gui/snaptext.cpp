/*
 * CR and LF are escaped before the UTF-8 conversion, so a text with line breaks stays on one line.
 */
#include "platform/gui/snaptext.h"

#include "platform/runtime/cp1252.h"

namespace kv {

std::string snap_quoted(const std::string& cp) {
    std::string s;
    for (char ch : cp) {
        if (ch == '\r') s += "\\r";
        else if (ch == '\n') s += "\\n";
        else s += ch;
    }
    return "\"" + cp1252_to_utf8(s) + "\"";
}

} // namespace kv
