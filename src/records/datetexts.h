#pragma once
// Date texts of the find records' DATUM field: a day, a partial date (a year,
// a month of a year) or a range, expanded by DATUMTEST into dd.mm.yyyy texts
// and checked against the allowed bounds (31.12.1399 to today).
#include <functional>
#include <optional>
#include <string>

#include "platform/runtime/date.h"
#include "platform/runtime/usual.h"

namespace kv {

// The clock the date checks read today from (the system date unless set).
void set_date_clock(std::function<Date()> clock);
Date date_today();

// Expands a date part by its length: with start TRUE a partial date gives
// its first and last day joined by a hyphen, with FALSE only its last day.
// nullopt for a layout the length does not accept; the empty text for a
// length outside 2 to 10.
std::optional<std::string> DATUMTEST(const std::string& part, long len, bool start = true);

// The text when it is a valid date, else with the day 30, 29, 28 in turn;
// else the blank date text.
std::string LASTDATE(const std::string& date);

// The messages of a failed date check.
inline constexpr const char* kDateWrong = "Datum falsch!";
inline constexpr const char* kDateOutOfBounds = "Datum liegt nicht im erlaubten Bereich!";
inline constexpr const char* kDateRangeWrong = "Datumsbereich ist fehlerhaft!";

struct DateCheck {
    bool valid = true;
    std::string text;      // the normalised text (empty for an empty input)
    std::string message;   // the first error met, empty when valid
};

// The check both date fields run: trailing blanks off, slashes to full
// stops, then a range (one hyphen) or a single date part.
DateCheck check_date_text(const std::string& typed);

// Puts a date check's message into the status bar of a shell window (as its error text).
void show_date_error(const ObjectPtr& window, const std::string& message);

// The table view's twin of the entry form's date check: the text to store
// (the normalised one, or the argument unchanged when it is empty or wrong);
// valid says which. An error's message goes to the status bar of status_owner.
std::string DTAARTBROWSE_DATUMVALID(const std::string& text, const ObjectPtr& status_owner = nullptr,
                                    bool* valid = nullptr);

} // namespace kv
