/*
 * Converts text between UTF-8, cp1252 and cp850, with Unicode code points as the link. One table
 * gives the code point of each cp1252 byte; the two cp850 tables are built on first use by
 * matching characters of both code pages. What cannot be expressed is treated differently:
 * utf8_to_cp1252 writes '?', while names_to_cp1252 and the cp850 conversions keep the byte.
 */
#include "platform/runtime/cp1252.h"

namespace kv {

const std::array<char16_t, 256> cp1252_to_unicode_table = [] {
    std::array<char16_t, 256> t{};
    // Outside 0x80..0x9F a cp1252 byte equals its code point, so just those 32 entries are
    // replaced below.
    for (int i = 0; i < 256; ++i) t[i] = static_cast<char16_t>(i);
    // The five bytes cp1252 leaves unassigned, such as 0x81, map to themselves, so they are not
    // lost on the way to Unicode.
    const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int i = 0; i < 32; ++i) t[0x80 + i] = high[i];
    return t;
}();

namespace {
// Decodes one UTF-8 sequence; returns the code point, or 0xFFFD on a bad sequence.
char32_t next_utf8(std::string_view s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    // Counts the continuation bytes after the lead byte, not the whole sequence.
    int len = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (len < 0) return 0xFFFD;
    // Keeps the payload bits of the lead byte: for C3 A4 the mask is 0x1F, which leaves 3, and the
    // loop makes (3 << 6) | 0x24 = 0xE4.
    char32_t cp = c & (0x3F >> len);
    for (int k = 0; k < len; ++k) {
        // The offending byte is not consumed and starts the next call; the lead byte is already
        // taken, so a caller's loop still moves forward.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

// Three bytes are enough because the code points come from a char16_t table: 0x20AC becomes E2 82
// AC.
void put_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// cp850 code of each byte 0x80..0xFF expressed as the cp1252 byte with the same character.
// Built from the Unicode mapping of both code pages; characters cp1252 lacks keep their byte.
constexpr char16_t cp850_unicode[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

struct OemTables {
    std::array<unsigned char, 256> to_ansi{};
    std::array<unsigned char, 256> to_oem{};
    OemTables() {
        for (int i = 0; i < 256; ++i) { to_ansi[i] = static_cast<unsigned char>(i); to_oem[i] = static_cast<unsigned char>(i); }
        for (int i = 0; i < 128; ++i) {
            int a = unicode_to_cp1252(cp850_unicode[i]);
            // Both directions are filled together: cp850 0x84 is U+00E4, so to_ansi[0x84] becomes
            // 0xE4 and to_oem[0xE4] becomes 0x84. Bytes without a partner keep the identity set
            // above, so a round trip can change them: the shade character 0xB0 stays 0xB0, which
            // is the degree sign in cp1252 and goes back as 0xF8.
            if (a >= 0x80) { to_ansi[0x80 + i] = static_cast<unsigned char>(a); to_oem[a] = static_cast<unsigned char>(0x80 + i); }
        }
    }
};
const OemTables& oem_tables() { static const OemTables t; return t; }
} // namespace

std::string utf8_to_cp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        int b = unicode_to_cp1252(next_utf8(utf8, i));
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

// Malformed UTF-8 also counts as not fitting, since it decodes to 0xFFFD; empty text fits.
bool utf8_fits_cp1252(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();)
        if (unicode_to_cp1252(next_utf8(utf8, i)) < 0) return false;
    return true;
}

// Accepts text that mixes UTF-8 and cp1252: C3 A4 becomes E4, while an E4 followed by a plain
// letter is no whole sequence and stays. Bytes that happen to form a valid sequence are taken as
// UTF-8.
std::string names_to_cp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Here n is the full length including the lead byte; 0 marks a byte that cannot start a
        // sequence.
        const std::size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        bool whole = n > 0 && i + n <= text.size();
        char32_t cp = whole ? static_cast<char32_t>(b & (0xFF >> (n + 1))) : 0;
        for (std::size_t k = 1; whole && k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            whole = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        const int mapped = whole ? unicode_to_cp1252(cp) : -1;
        if (mapped >= 0x80) {
            out += static_cast<char>(mapped);
            i += n;
        } else {
            // Advances by one byte only, so the bytes after a rejected lead are each examined
            // afresh.
            out += text[i++];
        }
    }
    return out;
}

std::string cp1252_to_utf8(std::string_view cp) {
    std::string out;
    out.reserve(cp.size() + cp.size() / 8);
    // Without the cast, a byte above 0x7F would be a negative index where char is signed.
    for (char c : cp) put_utf8(out, cp1252_to_unicode_table[static_cast<unsigned char>(c)]);
    return out;
}

unsigned char cp850_to_cp1252(unsigned char c) { return oem_tables().to_ansi[c]; }
unsigned char cp1252_to_cp850(unsigned char c) { return oem_tables().to_oem[c]; }

std::string cp850_to_cp1252(std::string_view oem) {
    std::string out(oem);
    for (auto& c : out) c = static_cast<char>(cp850_to_cp1252(static_cast<unsigned char>(c)));
    return out;
}
std::string cp1252_to_cp850(std::string_view ansi) {
    std::string out(ansi);
    for (auto& c : out) c = static_cast<char>(cp1252_to_cp850(static_cast<unsigned char>(c)));
    return out;
}

} // namespace kv
