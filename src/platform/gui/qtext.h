#pragma once
// The one place where program text (cp1252 bytes) meets Qt's UTF-16.
#include <QString>
#include <string>
#include <string_view>

namespace kv {

// cp1252 -> QString; every byte maps to one UTF-16 unit.
QString to_qstring(std::string_view cp);
// QString -> cp1252; characters cp1252 cannot hold become '?'.
std::string from_qstring(const QString& s);
// True when every character of the text fits cp1252.
bool qstring_fits_cp1252(const QString& s);

} // namespace kv
