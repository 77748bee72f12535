#pragma once
// The runtime's date: a day number or the empty date.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

class Date {
public:
    Date() = default;                        // the empty date
    static Date from_ymd(int y, int m, int d); // empty when not a valid date
    static Date from_julian(int32_t jd) { Date r; r.jd_ = jd; return r; }
    static Date today();

    bool empty() const { return jd_ == 0; }
    int32_t julian() const { return jd_; }   // 0 for the empty date
    int year() const;
    int month() const;
    int day() const;
    int weekday() const;                     // 1 = Sunday ... 7 = Saturday (xBase DOW)

    Date operator+(int days) const { return empty() ? Date() : from_julian(jd_ + days); }
    Date operator-(int days) const { return *this + (-days); }
    int operator-(Date o) const { return jd_ - o.jd_; }
    auto operator<=>(const Date&) const = default;

private:
    int32_t jd_ = 0;
};

// German conventions, set once at start-up: "dd.mm.yyyy", century on, epoch.
int date_epoch();                 // first year of a two-digit year's century window
void set_date_epoch(int year);
// The start-up rule: 2000 when today is after 31.12.1999, else 1900.
int epoch_for_today(Date today);

// The date format DTOC writes and CTOD reads.
std::string GETDATEFORMAT();      // "dd.mm.yyyy"
std::string DTOC(Date d);         // "dd.mm.yyyy", empty date "  .  .    "
Date CTOD(std::string_view text); // empty date when the text is not a valid date
std::string DTOS(Date d);         // "yyyymmdd", empty date 8 blanks
Date STOD(std::string_view text); // empty when not valid
std::string TIME_();              // "hh:mm:ss" now

} // namespace kv
