/*
 * Maps case, trims, pads, cuts, searches and reads numbers in strings of single-byte characters.
 * The case functions look each byte up in one table object, built on first use and only read
 * afterwards, so a mapped text keeps its length. The others work on positions and blanks: only the
 * space character counts as a blank, and positions count from 1, which leaves 0 free to mean not
 * found.
 */
#include "platform/runtime/text.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace kv {

namespace {
struct CaseTables {
    std::array<unsigned char, 256> up{}, low{};
    std::array<bool, 256> alpha{};
    CaseTables() {
        // Every byte starts out mapped to itself, so digits, signs and letters without a partner
        // pass through both tables unchanged.
        for (int i = 0; i < 256; ++i) { up[i] = low[i] = static_cast<unsigned char>(i); }
        auto pair = [&](int l, int u) { up[l] = static_cast<unsigned char>(u); low[u] = static_cast<unsigned char>(l); alpha[l] = alpha[u] = true; };
        for (int c = 'a'; c <= 'z'; ++c) pair(c, c - 32);
        // Small letters lie 32 above their capitals: 0xE4 pairs with 0xC4. 0xF7 is the division
        // sign and 0xD7, 32 below it, the multiplication sign, so the pair is left out.
        for (int c = 0xE0; c <= 0xFE; ++c) if (c != 0xF7) pair(c, c - 32);
        pair(0x9A, 0x8A); pair(0x9C, 0x8C); pair(0x9E, 0x8E); pair(0xFF, 0x9F);
        // Letters without a case partner here: they count as alphabetic but keep their identity
        // mapping.
        alpha[0xDF] = true; alpha[0xAA] = true; alpha[0xBA] = true; alpha[0x83] = true;
    }
};
const CaseTables& tables() { static const CaseTables t; return t; }
} // namespace

// Where char is signed, 0xE4 is -28; the cast turns it back into the index 228.
char upper_char(char c) { return static_cast<char>(tables().up[static_cast<unsigned char>(c)]); }
char lower_char(char c) { return static_cast<char>(tables().low[static_cast<unsigned char>(c)]); }
bool is_alpha_cp(char c) { return tables().alpha[static_cast<unsigned char>(c)]; }
bool is_digit_cp(char c) { return c >= '0' && c <= '9'; }

std::string UPPER(std::string_view s) {
    std::string r(s);
    const auto& up = tables().up;
    for (auto& c : r) c = static_cast<char>(up[static_cast<unsigned char>(c)]);
    return r;
}
std::string LOWER(std::string_view s) {
    std::string r(s);
    const auto& low = tables().low;
    for (auto& c : r) c = static_cast<char>(low[static_cast<unsigned char>(c)]);
    return r;
}
std::string RTRIM(std::string_view s) {
    auto e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}
std::string LTRIM(std::string_view s) {
    auto b = s.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}
std::string ALLTRIM(std::string_view s) { return LTRIM(RTRIM(s)); }

std::string PADR(std::string_view s, long n, char fill) {
    if (n <= 0) return {};
    std::string r(s.substr(0, static_cast<std::size_t>(n)));
    r.resize(static_cast<std::size_t>(n), fill);
    return r;
}
std::string PADL(std::string_view s, long n, char fill) {
    if (n <= 0) return {};
    auto un = static_cast<std::size_t>(n);
    // A text that is too long loses its left end, whereas PADR cuts the right: "12345" to 3 gives
    // "345" here and "123" there.
    if (s.size() >= un) return std::string(s.substr(s.size() - un));
    return std::string(un - s.size(), fill) + std::string(s);
}
std::string SUBSTR(std::string_view s, long start, long len) {
    long n = static_cast<long>(s.size());
    // -1 is the last character: in "ABCDE" a start of -2 becomes 5 - 2 + 1 = 4, which gives "DE".
    if (start < 0) start = n + start + 1;
    if (start == 0) start = 1;
    if (start > n) return {};
    long avail = n - start + 1;
    if (len < 0 || len > avail) len = avail;
    return std::string(s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(len)));
}
std::string LEFT(std::string_view s, long n) { return n <= 0 ? std::string() : std::string(s.substr(0, static_cast<std::size_t>(n))); }
std::string RIGHT(std::string_view s, long n) {
    if (n <= 0) return {};
    auto un = static_cast<std::size_t>(n);
    return un >= s.size() ? std::string(s) : std::string(s.substr(s.size() - un));
}
std::string REPLICATE(std::string_view s, long n) {
    std::string r;
    for (long i = 0; i < n; ++i) r += s;
    return r;
}
std::string SPACE(long n) { return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string(); }
long AT(std::string_view needle, std::string_view hay) {
    // find would report an empty needle at offset 0, that is position 1; it counts as absent
    // instead.
    if (needle.empty()) return 0;
    auto p = hay.find(needle);
    return p == std::string_view::npos ? 0 : static_cast<long>(p) + 1;
}
long RAT(std::string_view needle, std::string_view hay) {
    if (needle.empty()) return 0;
    auto p = hay.rfind(needle);
    return p == std::string_view::npos ? 0 : static_cast<long>(p) + 1;
}

double VAL(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    // Only a sign, digits and one point are collected, so strtod never sees an exponent or a hex
    // prefix: "1e5" gives 1 and "0x1F" gives 0.
    std::string num;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) num += s[i++];
    bool digits = false, dot = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') { num += c; digits = true; }
        else if (c == '.' && !dot) { num += c; dot = true; }
        else break;
    }
    if (!digits) return 0.0;
    return std::strtod(num.c_str(), nullptr);
}

} // namespace kv
