/*
 * Turns the text of a control into a typed value, chosen by the first letter of the type. Numbers
 * are first rewritten with a plain point as the decimal separator, then parsed.
 */
#include "forms/fieldvalue.h"

#include "platform/runtime/date.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Taking the character at length - n as the separator misread texts with
// fewer decimals ("1.5" became 0.5): the separator is the last "." or ","
// with at most n digits after it.
double number_of_text(const std::string& raw, long decimals) {
    const std::string text = ALLTRIM(raw);
    std::size_t sep = std::string::npos;
    if (decimals > 0) {
        const std::size_t last = text.find_last_of(".,");
        if (last != std::string::npos) {
            const std::size_t digits = text.size() - last - 1;
            bool all_digits = true;
            for (std::size_t i = last + 1; i < text.size(); ++i) all_digits = all_digits && is_digit(text[i]);
            // With 2 decimals "1.234,56" gives 1234.56, while "1.234" has three digits after the
            // point and gives 1234. With 3 decimals the same "1.234" gives 1.234.
            if (all_digits && digits <= static_cast<std::size_t>(decimals)) sep = last;
        }
    }
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == sep) plain += '.';
        else if (text[i] != '.' && text[i] != ',') plain += text[i];
    }
    return VAL(plain);
}

} // namespace

Usual field_value_of_text(const std::string& text, const std::string& type, long decimals) {
    // An empty type falls to the default branch, and only the first letter counts, in either case.
    const char t = type.empty() ? 'C' : static_cast<char>(UPPER(type.substr(0, 1))[0]);
    switch (t) {
    case 'D': return Usual(CTOD(ALLTRIM(text)));
    case 'N': return Usual(number_of_text(text, decimals));
    case 'L': {
        // Not trimmed, unlike dates and numbers: a leading blank makes the result FALSE.
        const std::string u = UPPER(text);
        for (const char* p : {"T", ".T.", "Y", "J"})
            if (u.rfind(p, 0) == 0) return Usual(true);
        return Usual(false);
    }
    default: return Usual(text);
    }
}

} // namespace kv
