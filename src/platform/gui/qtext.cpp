/*
 * Converts text between cp1252 bytes and UTF-16 one unit at a time, through a table one way and a
 * lookup the other.
 */
#include "platform/gui/qtext.h"

#include "platform/runtime/cp1252.h"

namespace kv {

QString to_qstring(std::string_view cp) {
    QString out;
    out.resize(static_cast<qsizetype>(cp.size()));
    QChar* d = out.data();
    for (std::size_t i = 0; i < cp.size(); ++i)
        d[i] = QChar(cp1252_to_unicode_table[static_cast<unsigned char>(cp[i])]);
    return out;
}

std::string from_qstring(const QString& s) {
    std::string out;
    out.reserve(static_cast<std::size_t>(s.size()));
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t cp = s.at(i).unicode();
        // A character beyond U+FFFF takes two units, so the second is skipped and the pair gives a
        // single '?', not two.
        if (QChar::isHighSurrogate(cp) && i + 1 < s.size()) {
            out.push_back('?');
            ++i;
            continue;
        }
        int b = unicode_to_cp1252(cp);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

bool qstring_fits_cp1252(const QString& s) {
    for (QChar c : s)
        if (unicode_to_cp1252(c.unicode()) < 0) return false;
    return true;
}

} // namespace kv
