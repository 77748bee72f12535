/*
 * Turns calendar dates into day numbers and back, reads and writes them as text, and reads the
 * local clock. Dates built from a year, month and day go through from_ymd, which checks the ranges
 * before jdn computes the number; the accessors and formatters go the other way through ymd. The
 * parsers return the empty date for text they cannot use instead of raising an error. The century
 * window in g_epoch is shared state that only CTOD consults, so it has to be set before two-digit
 * years are read.
 */
#include "platform/runtime/date.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kv {

namespace {
int g_epoch = 1900;

// Julian day number of a Gregorian date (valid for all years >= 1).
int32_t jdn(int y, int m, int d) {
    // January and February count as months 10 and 11 of the previous year, so the leap day falls
    // at the end of the counted year. For 1.1.2000: a = 1, yy = 6799, mm = 10, and the sum is 1 +
    // 306 + 2481635 + 1699 - 67 + 16 - 32045 = 2451545.
    int a = (14 - m) / 12;
    int yy = y + 4800 - a;
    int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// Inverse of jdn: splits off centuries (b), years within the century (dd) and days within a year
// starting in March (e). 2451545 gives b = 67, dd = 99, e = 306, mm = 10, and from these 1.1.2000.
// The integer divisions truncate on purpose, so the terms must not be regrouped.
void ymd(int32_t j, int& y, int& m, int& d) {
    int a = j + 32044;
    int b = (4 * a + 3) / 146097;
    int c = a - 146097 * b / 4;
    int dd = (4 * c + 3) / 1461;
    int e = c - 1461 * dd / 4;
    int mm = (5 * e + 2) / 153;
    d = e - (153 * mm + 2) / 5 + 1;
    m = mm + 3 - 12 * (mm / 10);
    y = 100 * b + dd - 4800 + mm / 10;
}

std::tm now_local() {
    std::time_t t = std::time(nullptr);
    // The conversion fills this local struct instead of the C library's shared buffer. The two
    // platform functions take their arguments in opposite order.
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int days_in(int y, int m) {
    static const int t[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table unchecked, so callers must have made sure it is 1 to 12.
    return m == 2 && leap(y) ? 29 : t[m - 1];
}

bool all_digits(std::string_view s) {
    // Empty text counts as not numeric, which makes a date with a missing field invalid.
    if (s.empty()) return false;
    for (char c : s) if (c < '0' || c > '9') return false;
    return true;
}

// The value of a few digits (checked by all_digits).
int digits_value(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

void put_digits(char* out, int v, int n) {
    // Fills exactly n places from the right, with leading zeros: 7 in two places gives "07".
    // Digits beyond n are dropped and a negative value gives no digits, hence the year check in
    // date_parts.
    for (int i = n - 1; i >= 0; --i, v /= 10) out[i] = char('0' + v % 10);
}

// Dates are formatted for every index key built from one: without printf.
// True when the year has the four digits the formats give.
bool date_parts(Date d, int& y, int& m, int& day) {
    ymd(d.julian(), y, m, day);
    return y >= 0 && y <= 9999;
}
} // namespace

Date Date::from_ymd(int y, int m, int d) {
    // The month is tested before days_in uses it as an index. The earliest accepted date,
    // 1.1.0001, has day number 1721426, so a valid date never collides with 0, the empty date.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > days_in(y, m)) return Date();
    return from_julian(jdn(y, m, d));
}

Date Date::today() {
    const std::tm tm = now_local();
    return from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int Date::year() const { int y, m, d; if (empty()) return 0; ymd(jd_, y, m, d); return y; }
int Date::month() const { int y, m, d; if (empty()) return 0; ymd(jd_, y, m, d); return m; }
int Date::day() const { int y, m, d; if (empty()) return 0; ymd(jd_, y, m, d); return d; }
// Day 2451545 gives 2451546 % 7 + 1 = 7, a Saturday.
int Date::weekday() const { return empty() ? 0 : (jd_ + 1) % 7 + 1; }

int date_epoch() { return g_epoch; }
void set_date_epoch(int year) { g_epoch = year; }
// An empty date compares as day 0 and therefore gives 1900.
int epoch_for_today(Date today) { return today > Date::from_ymd(1999, 12, 31) ? 2000 : 1900; }

std::string DTOC(Date d) {
    if (d.empty()) return "  .  .    ";
    int y, m, day;
    // Day arithmetic can leave the years 0 to 9999; the fixed-width path below would cut such a
    // year, so printf writes it at its full width.
    if (!date_parts(d, y, m, day)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", day, m, y);
        return buf;
    }
    std::string s(10, '.');
    put_digits(s.data(), day, 2);
    put_digits(s.data() + 3, m, 2);
    put_digits(s.data() + 6, y, 4);
    return s;
}

std::string GETDATEFORMAT() { return "dd.mm.yyyy"; }

Date CTOD(std::string_view text) {
    // dd.mm.yyyy or dd.mm.yy; surrounding blanks allowed, fields must be digits.
    auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    // Shortcut for the form DTOC writes. Text that fails here, even at the same length, still gets
    // the tolerant parse below.
    if (text.size() == 10 && text[2] == '.' && text[5] == '.' && digit(0) && digit(1) && digit(3) && digit(4) &&
        digit(6) && digit(7) && digit(8) && digit(9))
        return Date::from_ymd(digits_value(text.substr(6, 4)), digits_value(text.substr(3, 2)),
                              digits_value(text.substr(0, 2)));
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return Date();
    std::size_t e = text.find_last_not_of(' ');
    text = text.substr(b, e - b + 1);
    std::size_t p1 = text.find('.');
    if (p1 == std::string_view::npos) return Date();
    std::size_t p2 = text.find('.', p1 + 1);
    if (p2 == std::string_view::npos) return Date();
    auto sd = text.substr(0, p1), sm = text.substr(p1 + 1, p2 - p1 - 1), sy = text.substr(p2 + 1);
    auto trim = [](std::string_view s) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        return s;
    };
    sd = trim(sd); sm = trim(sm); sy = trim(sy);
    // A third dot would end up in the year field and is refused here. The length limits also keep
    // digits_value far from overflow. DTOC's blank form has empty fields and so reads back as the
    // empty date.
    if (!all_digits(sd) || !all_digits(sm) || !all_digits(sy) || sd.size() > 2 || sm.size() > 2 || sy.size() > 4)
        return Date();
    int d = digits_value(sd), m = digits_value(sm), y = digits_value(sy);
    // The number of digits decides, not the value: "50" is placed in the window, "0050" stays year
    // 50. With an epoch of 1950 the base is 1900, so 50 becomes 1950, while 49 gives 1949, lies
    // before the epoch and moves to 2049.
    if (sy.size() <= 2) {
        int base = g_epoch - g_epoch % 100;
        y += base;
        if (y < g_epoch) y += 100;
    }
    return Date::from_ymd(y, m, d);
}

std::string DTOS(Date d) {
    // Blanks sort before digits, so as a key the empty date comes ahead of dates with a four-digit
    // year, which themselves sort in calendar order.
    if (d.empty()) return "        ";
    int y, m, day;
    if (!date_parts(d, y, m, day)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, day);
        return buf;
    }
    std::string s(8, '0');
    put_digits(s.data(), y, 4);
    put_digits(s.data() + 4, m, 2);
    put_digits(s.data() + 6, day, 2);
    return s;
}

Date STOD(std::string_view t) {
    // Unlike CTOD this trims nothing: exactly eight digits or the empty date.
    if (t.size() != 8 || !all_digits(t)) return Date();
    return Date::from_ymd(digits_value(t.substr(0, 4)), digits_value(t.substr(4, 2)), digits_value(t.substr(6, 2)));
}

std::string TIME_() {
    const std::tm tm = now_local();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

} // namespace kv
