/*
 * Turns a typed day, partial date or range into dd.mm.yyyy text and checks it against the earliest
 * allowed day and today. check_date_text cleans the input, splits it at a single hyphen, and has
 * each part expanded by DATUMTEST before the bounds are tested. Today comes from one replaceable
 * clock, which serves both the upper bound and the end of an open range.
 */
#include "records/datetexts.h"

#include "platform/gui/shellwindow.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// A static inside the function exists from its first use, so the clock can be set during start-up
// too.
std::function<Date()>& clock_slot() {
    static std::function<Date()> clock;
    return clock;
}

// The century digits of a two-digit year: those of the runtime's date epoch.
std::string century() {
    // The two digits are made separately to keep a leading zero. An epoch of 1950 gives 19, and a
    // typed 03 then means 1903.
    const int c = date_epoch() / 100;
    return std::to_string(c / 10) + std::to_string(c % 10);
}

// Positions count from 1, as AT counts them; one past the end is no dot.
bool dot_at(const std::string& s, std::size_t pos) { return pos >= 1 && pos <= s.size() && s[pos - 1] == '.'; }

std::string sub(const std::string& s, std::size_t from, std::size_t len) {
    if (from < 1 || from > s.size()) return {};
    return s.substr(from - 1, len);
}

std::string with_start(bool start, const std::string& first, const std::string& last) {
    return start ? first + "-" + last : last;
}

// Only the first ten characters are tested, so an expanded range passes by its first day. The
// current year is accepted although 31.12. may lie ahead.
bool in_bounds(const std::string& date) {
    const Date d = CTOD(date.substr(0, 10));
    return !d.empty() && d >= Date::from_ymd(1399, 12, 31) && d <= date_today();
}

long count_of(const std::string& s, char ch) {
    long n = 0;
    for (char c : s) n += c == ch;
    return n;
}

} // namespace

void set_date_clock(std::function<Date()> clock) { clock_slot() = std::move(clock); }

Date date_today() {
    const auto& clock = clock_slot();
    return clock ? clock() : Date::today();
}

// 31.02.2024 fails with 31 and 30 and comes back as 29.02.2024. A month of 13 fails with each day
// and gives the blank date.
std::string LASTDATE(const std::string& date) {
    if (!CTOD(date).empty()) return date;
    const std::string rest = date.size() > 2 ? date.substr(2) : std::string();
    for (const char* day : {"30", "29", "28"}) {
        const std::string t = day + rest;
        if (!CTOD(t).empty()) return t;
    }
    return "  .  .    ";
}

// The length picks the possible layouts and the dots decide between them. Digits are mostly not
// checked here; callers find a bad date through in_bounds.
std::optional<std::string> DATUMTEST(const std::string& p, long len, bool start) {
    const std::string cc = century();
    // The last day of a month: L of the layout table.
    auto last = [](const std::string& mm, const std::string& yyyy) { return LASTDATE("31." + mm + "." + yyyy); };
    switch (len) {
    case 2: {
        const std::string y = cc + p.substr(0, 2);
        return with_start(start, "01.01." + y, "31.12." + y);
    }
    case 3: return std::nullopt;
    case 4:
        // With century 19, 5.99 becomes 01.05.1999-31.05.1999.
        if (static_cast<std::size_t>(AT(".", p)) == 2) {
            const std::string m = "0" + sub(p, 1, 1), y = cc + sub(p, 3, 2);
            return with_start(start, "01." + m + "." + y, last(m, y));
        }
        if (CTOD("01.01." + p.substr(0, 4)).empty()) return std::nullopt;
        return with_start(start, "01.01." + p.substr(0, 4), "31.12." + p.substr(0, 4));
    case 5: {
        if (AT(".", p) != 3) return std::nullopt;
        const std::string m = sub(p, 1, 2), y = cc + sub(p, 4, 2);
        return with_start(start, "01." + m + "." + y, last(m, y));
    }
    case 6:
        // Two dots are tested before one, since 1.5.99 and 5.1999 both have a dot at position 2.
        // The first is a day, the second a whole month.
        if (dot_at(p, 2) && dot_at(p, 4)) return "0" + sub(p, 1, 1) + ".0" + sub(p, 3, 1) + "." + cc + sub(p, 5, 2);
        if (dot_at(p, 2)) {
            const std::string m = "0" + sub(p, 1, 1), y = sub(p, 3, 4);
            return with_start(start, "01." + m + "." + y, last(m, y));
        }
        return std::nullopt;
    case 7:
        if (dot_at(p, 2) && dot_at(p, 5)) return "0" + sub(p, 1, 1) + "." + sub(p, 3, 2) + "." + cc + sub(p, 6, 2);
        if (dot_at(p, 3) && dot_at(p, 5)) return sub(p, 1, 2) + ".0" + sub(p, 4, 1) + "." + cc + sub(p, 6, 2);
        if (dot_at(p, 3)) {
            const std::string m = sub(p, 1, 2), y = sub(p, 4, 4);
            return with_start(start, "01." + m + "." + y, last(m, y));
        }
        return std::nullopt;
    case 8:
        if (dot_at(p, 2) && dot_at(p, 4)) return "0" + sub(p, 1, 1) + ".0" + sub(p, 3, 1) + "." + sub(p, 5, 4);
        if (dot_at(p, 3) && dot_at(p, 6)) return sub(p, 1, 2) + "." + sub(p, 4, 2) + "." + cc + sub(p, 7, 2);
        return std::nullopt;
    case 9:
        if (dot_at(p, 2) && dot_at(p, 5)) return "0" + sub(p, 1, 1) + "." + sub(p, 3, 2) + "." + sub(p, 6, 4);
        if (dot_at(p, 3) && dot_at(p, 5)) return sub(p, 1, 2) + ".0" + sub(p, 4, 1) + "." + sub(p, 6, 4);
        return std::nullopt;
    case 10:
        if (dot_at(p, 3) && dot_at(p, 6)) return p.substr(0, 10);
        return std::nullopt;
    // An empty text is not nullopt, so check_date_text reports such a length as out of bounds, not
    // as a wrong date.
    default: return std::string();
    }
}

DateCheck check_date_text(const std::string& typed) {
    DateCheck r;
    std::string text = RTRIM(typed);
    for (char& c : text)
        if (c == '/') c = '.';
    if (text.empty()) return r;
    auto fail = [&](const char* message) {
        r.valid = false;
        r.message = message;
        r.text.clear();
        return r;
    };
    auto test = [](const std::string& part, bool start) {
        return DATUMTEST(part, static_cast<long>(part.size()), start);
    };
    // Exactly one hyphen makes a range; with more, the text goes to the single-part test below.
    if (count_of(text, '-') == 1) {
        const std::size_t h = text.find('-');
        // An open end is filled with today: 1999- gives 01.01.1999 to today. A lone hyphen also
        // lands here and fails the bounds test.
        if (h == text.size() - 1) {
            const auto from = test(text.substr(0, h), true);
            if (!from) return fail(kDateWrong);
            const std::string first = from->substr(0, 10);
            if (!in_bounds(first)) return fail(kDateOutOfBounds);
            r.text = first + "-" + DTOC(date_today());
            return r;
        }
        // An open start stays open: -1999 gives -31.12.1999.
        if (h == 0) {
            const auto to = test(text.substr(1), false);
            if (!to) return fail(kDateWrong);
            const std::string end = to->substr(0, 10);
            if (!in_bounds(end)) return fail(kDateOutOfBounds);
            r.text = "-" + end;
            return r;
        }
        // The start takes the first day of its part and the end the last: 1998-1999 gives
        // 01.01.1998-31.12.1999.
        const auto from = test(text.substr(0, h), true);
        if (!from) return fail(kDateWrong);
        const std::string first = from->substr(0, 10);
        if (!in_bounds(first)) return fail(kDateOutOfBounds);
        const auto to = test(text.substr(h + 1), false);
        if (!to) return fail(kDateWrong);
        const std::string end = to->substr(0, 10);
        if (!in_bounds(end)) return fail(kDateOutOfBounds);
        // Equal days pass as a range.
        if (CTOD(end) < CTOD(first)) return fail(kDateRangeWrong);
        r.text = first + "-" + end;
        return r;
    }
    const auto whole = test(text, true);
    if (!whole) return fail(kDateWrong);
    if (!in_bounds(*whole)) return fail(kDateOutOfBounds);
    r.text = *whole;
    return r;
}

void show_date_error(const ObjectPtr& window, const std::string& message) {
    // A window that is no shell, or has no status bar, drops the message silently.
    auto* shell = dynamic_cast<SHELLWINDOW*>(window.get());
    if (shell && shell->STATUSBAR()) shell->STATUSBAR()->ERRORTEXT(message);
}

std::string DTAARTBROWSE_DATUMVALID(const std::string& text, const ObjectPtr& status_owner, bool* valid) {
    const DateCheck c = check_date_text(text);
    if (valid) *valid = c.valid;
    if (!c.valid) {
        show_date_error(status_owner, c.message);
        return text;
    }
    return c.text.empty() ? text : c.text;
}

} // namespace kv
