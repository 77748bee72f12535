#pragma once
// String functions of the runtime over cp1252 bytes. Positions count from 1.
#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// The longest character value: no function of the runtime or of an
// expression builds a longer one (an error instead), so no value can claim
// the memory of a whole machine.
inline constexpr std::size_t kMaxStringLength = 65535;

char upper_char(char c);   // cp1252 table: a-z, à-þ except ÷; š, œ, ž, ÿ; ß stays
char lower_char(char c);
bool is_alpha_cp(char c);  // letters of cp1252, umlauts included
bool is_digit_cp(char c);

std::string UPPER(std::string_view s);
std::string LOWER(std::string_view s);
std::string RTRIM(std::string_view s);   // also TRIM: trailing blanks
inline std::string TRIM(std::string_view s) { return RTRIM(s); }
std::string LTRIM(std::string_view s);
std::string ALLTRIM(std::string_view s);
std::string PADR(std::string_view s, long n, char fill = ' ');
std::string PADL(std::string_view s, long n, char fill = ' ');
std::string SUBSTR(std::string_view s, long start, long len = -1); // 1-based; start <= 0 counts from the end
std::string LEFT(std::string_view s, long n);
std::string RIGHT(std::string_view s, long n);
std::string REPLICATE(std::string_view s, long n);
std::string SPACE(long n);
long AT(std::string_view needle, std::string_view hay);   // 0 when absent
long RAT(std::string_view needle, std::string_view hay);

// VAL: leading blanks skipped, the leading number only, no digits give 0.
double VAL(std::string_view s);

} // namespace kv
