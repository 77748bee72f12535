/*
 * Turns text into index keys: umlauts become two letters within an unchanged length, and a
 * free-text date or range becomes one date. Registration wraps both functions for the key
 * evaluator, where a missing or non-text first argument raises KeyExprError. Existing index files
 * hold these results, so a changed rule no longer matches their keys.
 */
#include "data/indexkeys.h"

#include "platform/xbase/keyexpr.h"

#include <cstdint>
#include <cstring>

namespace kv {

namespace {
// What UMLAUT makes of each byte: one or two characters.
struct UmlautTable {
    struct Entry {
        char a, b;
        bool pair;
    };
    Entry e[256];
    UmlautTable() {
        for (int c = 0; c < 256; ++c) e[c] = {static_cast<char>(c >= 128 ? c - 128 : c), 0, false};  // 127 kept as it is
        // Must run after the loop above, whose single-character entries it overwrites.
        auto pair = [&](std::initializer_list<int> codes, const char* two) {
            for (int c : codes) e[c] = {two[0], two[1], true};
        };
        pair({228, 132}, "ae");
        pair({196, 142}, "AE");
        pair({246, 148}, "oe");
        pair({214, 153}, "OE");
        pair({252, 129}, "ue");
        pair({220, 154}, "UE");
        pair({223, 225}, "ss");
    }
};
} // namespace

std::string UMLAUT(std::string_view text) {
    static const UmlautTable table;
    // Each pair pushes one character off the end: the result keeps the length.
    const std::size_t n = text.size();
    std::string out(n, ' ');
    char* o = out.data();
    char* const end = o + n;
    std::size_t i = 0;
    while (i < n && o < end) {
        // Bytes below 128 stay as they are: eight at a time where all are.
        if (n - i >= 8 && end - o >= 8) {
            uint64_t w;
            std::memcpy(&w, text.data() + i, 8);
            // A set top bit in one of the eight bytes sends the next byte through the table
            // instead.
            if ((w & 0x8080808080808080ull) == 0) {
                std::memcpy(o, &w, 8);
                o += 8;
                i += 8;
                continue;
            }
        }
        const UmlautTable::Entry& x = table.e[static_cast<unsigned char>(text[i++])];
        *o++ = x.a;
        // The second letter is dropped once the result is full: byte 252 alone gives "u".
        if (x.pair && o < end) *o++ = x.b;
    }
    return out;
}

Date DATUMINDEX(std::string_view text) {
    std::size_t hyphens = 0;
    for (char c : text) hyphens += c == '-';
    std::string_view piece = text.substr(0, 10);
    // One hyphen means a range: "01.05.1990-03.05.1990" gives "03.05.1990", and "01.05.1990-"
    // gives "01.05.1990". It also proves the text is not empty, so its first and last characters
    // can be read.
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
