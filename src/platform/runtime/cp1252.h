#pragma once
// Text inside the program is Windows-1252 bytes, one character per byte.
// These helpers convert at the edges: UTF-8/UTF-16 for Qt and the console,
// code page 850 for OEM tables of the predecessor program.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// Unicode code point of each cp1252 byte. The five unassigned codes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value,
// so every byte survives a round trip.
extern const std::array<char16_t, 256> cp1252_to_unicode_table;

// cp1252 byte for a code point, or -1 when cp1252 cannot hold it.
constexpr int unicode_to_cp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    switch (cp) {
    case 0x20AC: return 0x80; case 0x201A: return 0x82; case 0x0192: return 0x83;
    case 0x201E: return 0x84; case 0x2026: return 0x85; case 0x2020: return 0x86;
    case 0x2021: return 0x87; case 0x02C6: return 0x88; case 0x2030: return 0x89;
    case 0x0160: return 0x8A; case 0x2039: return 0x8B; case 0x0152: return 0x8C;
    case 0x017D: return 0x8E; case 0x2018: return 0x91; case 0x2019: return 0x92;
    case 0x201C: return 0x93; case 0x201D: return 0x94; case 0x2022: return 0x95;
    case 0x2013: return 0x96; case 0x2014: return 0x97; case 0x02DC: return 0x98;
    case 0x2122: return 0x99; case 0x0161: return 0x9A; case 0x203A: return 0x9B;
    case 0x0153: return 0x9C; case 0x017E: return 0x9E; case 0x0178: return 0x9F;
    case 0x81: case 0x8D: case 0x8F: case 0x90: case 0x9D: return static_cast<int>(cp);
    default: return -1;
    }
}

// UTF-8 -> cp1252. Characters cp1252 cannot hold become '?'.
std::string utf8_to_cp1252(std::string_view utf8);
// cp1252 -> UTF-8.
std::string cp1252_to_utf8(std::string_view cp);
// Strict check: true when every character of the UTF-8 text fits cp1252.
bool utf8_fits_cp1252(std::string_view utf8);
// A cp1252 text that may carry file names as the file system spells them
// (UTF-8): each well-formed UTF-8 sequence of a character cp1252 holds
// becomes that character, every other byte stays as it is.
std::string names_to_cp1252(std::string_view text);

// OEM code page 850 <-> cp1252 (characters without a counterpart keep their byte).
std::string cp850_to_cp1252(std::string_view oem);
std::string cp1252_to_cp850(std::string_view ansi);
unsigned char cp850_to_cp1252(unsigned char c);
unsigned char cp1252_to_cp850(unsigned char c);

namespace detail {
template <std::size_t N>
struct Utf8Literal {
    char data[N]{};
    constexpr Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) data[i] = s[i];
    }
};

template <Utf8Literal L>
struct Cp1252Literal {
    static constexpr auto convert() {
        std::array<char, sizeof(L.data)> out{};
        std::size_t o = 0;
        for (std::size_t i = 0; i + 1 < sizeof(L.data);) {
            unsigned char c = static_cast<unsigned char>(L.data[i]);
            char32_t cp;
            int len;
            if (c < 0x80) { cp = c; len = 1; }
            else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
            else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
            else { cp = c & 0x07; len = 4; }
            for (int k = 1; k < len; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(L.data[i + k]) & 0x3F);
            int b = unicode_to_cp1252(cp);
            if (b < 0) throw "character not in cp1252"; // compile-time error
            out[o++] = static_cast<char>(b);
            i += static_cast<std::size_t>(len);
        }
        return std::pair{out, o};
    }
    static constexpr auto result = convert();
    static constexpr std::string_view view{result.first.data(), result.second};
};
} // namespace detail

// "Gelöscht"_cp: a UTF-8 source literal as a cp1252 std::string, converted at compile time.
#if defined(__clang__)
// clang 14 crashes on a literal of class type in some initialiser lists;
// the form with a character pack (an extension of clang and gcc) serves it.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-string-literal-operator-template"
template <typename C, C... Cs>
inline std::string operator""_cp() {
    static constexpr char text[] = {Cs..., 0};
    return std::string(detail::Cp1252Literal<detail::Utf8Literal<sizeof...(Cs) + 1>(text)>::view);
}
#pragma clang diagnostic pop
#else
template <detail::Utf8Literal L>
inline std::string operator""_cp() {
    return std::string(detail::Cp1252Literal<L>::view);
}
#endif

} // namespace kv
