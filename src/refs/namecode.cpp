#include "refs/namecode.h"

#include <array>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/text.h"

namespace kv {

const char* const kNameCodeWarningCaption = "Adressdatei";

std::string namecode_warning_text() {
    return "Für die Bildung der Referenznummer müssen die Felder\r\n"_cp +
           "Name (min. 3 Zeichen) und Vorname (min.2 Zeichen) ausgefüllt sein !"_cp;
}

std::optional<std::string> namecode_prefix(const std::string& surname, const std::string& first_name) {
    if (RTRIM(surname).size() < 3 || RTRIM(first_name).size() < 2) return std::nullopt;
    return surname.substr(0, 3) + first_name.substr(0, 2);
}

std::optional<std::string> next_namecode(const std::string& prefix, const std::vector<std::string>& codes) {
    // Every suffix in use counts, not its place among the codes: a duplicate
    // or a "0" in front must not shift the walk onto a code that exists.
    std::array<bool, 256> used{};
    for (const std::string& code : codes) {
        if (code.size() < 6 || ALLTRIM(code).empty() || code.compare(0, 5, prefix) != 0) continue;
        used[static_cast<unsigned char>(code[5])] = true;
    }
    for (int c = '1'; c < 256; ++c)
        if (!used[static_cast<std::size_t>(c)]) return prefix + static_cast<char>(c);
    return std::nullopt;
}

} // namespace kv
