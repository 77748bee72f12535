#include "data/indexkeys.h"

#include "platform/xbase/keyexpr.h"

namespace kv {

std::string UMLAUT(std::string_view text) {
    const std::size_t n = text.size();
    std::string out;
    out.reserve(n + 8);
    for (std::size_t i = 0; i < n && out.size() < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        const char* pair = nullptr;
        switch (c) {
        case 228: case 132: pair = "ae"; break;
        case 196: case 142: pair = "AE"; break;
        case 246: case 148: pair = "oe"; break;
        case 214: case 153: pair = "OE"; break;
        case 252: case 129: pair = "ue"; break;
        case 220: case 154: pair = "UE"; break;
        case 223: case 225: pair = "ss"; break;
        default: break;
        }
        if (pair) out += pair;
        else if (c >= 128) out += static_cast<char>(c - 128);
        else out += static_cast<char>(c);  // 0..126 unchanged; 127 kept as it is
    }
    out.resize(n);  // each pair pushes one character off the end
    return out;
}

Date DATUMINDEX(std::string_view text) {
    std::size_t hyphens = 0;
    for (char c : text) hyphens += c == '-';
    std::string_view piece = text.substr(0, 10);
    if (hyphens == 1) {
        const std::size_t n = text.size();
        if (text[n - 1] == '-') piece = text.substr(0, 10);
        if (text[0] == '-') piece = text.substr(1, 10);
        if (text[0] != '-' && text[n - 1] != '-') piece = text.substr(text.find('-') + 1);
    }
    return CTOD(piece);
}

void register_index_key_functions() {
    using xbase::KeyExprError;
    xbase::register_key_function("UMLAUT", [](const Array& a) {
        if (a.empty() || !a[0].is_string()) throw KeyExprError("Argumentfehler in UMLAUT");
        return Usual(UMLAUT(a[0].str()));
    });
    xbase::register_key_function("DATUMINDEX", [](const Array& a) {
        if (a.empty() || !a[0].is_string()) throw KeyExprError("Argumentfehler in DATUMINDEX");
        return Usual(DATUMINDEX(a[0].str()));
    });
}

} // namespace kv
