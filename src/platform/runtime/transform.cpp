/*
 * Lays numbers into a picture's template and sends other values to the formatter for their type. A
 * picture is split into its function, from "@" to the first blank, and the template after it. For
 * a number, decimal_digits first yields the rounded digits; the integer places are then filled
 * from right to left, the sign is set and the decimals are filled from left to right. The template
 * is always written with "." and ","; the European function only swaps the characters put out.
 */
#include "platform/runtime/transform.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/runtime/picture.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"

namespace kv {

std::string_view picture_template(std::string_view picture) {
    std::string_view t = picture;
    if (!t.empty() && t[0] == '@') {
        std::size_t blank = t.find(' ');
        // Without a blank the whole picture is a function, so "@E" has an empty template.
        t = blank == std::string_view::npos ? std::string_view() : t.substr(blank);
    }
    std::size_t first = t.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : t.substr(first);
}

bool picture_european(std::string_view picture) {
    if (picture.empty() || picture[0] != '@') return false;
    // The count excludes the "@": in "@E 999" the blank is at 2, which leaves one character, "E".
    // Letters in the template are thus not taken for functions.
    std::string_view fn = picture.substr(1, picture.find(' ') == std::string_view::npos ? std::string_view::npos
                                                                                        : picture.find(' ') - 1);
    return fn.find_first_of("Ee") != std::string_view::npos;
}

int picture_decimals(std::string_view picture) {
    std::string_view t = picture_template(picture);
    std::size_t dot = t.find('.');
    if (dot == std::string_view::npos) return 0;
    int n = 0;
    for (std::size_t i = dot + 1; i < t.size(); ++i)
        if (t[i] == '9') ++n;
    return n;
}

namespace {

// The magnitude's integer and decimal digits, rounded half away from zero to
// dec places on the shortest decimal text that reads back as the same double.
void decimal_digits(double magnitude, int dec, std::string& int_part, std::string& dec_part) {
    // Room for any finite double in fixed notation: the largest has 309 integer digits. The caller
    // has already turned away infinity and NaN.
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed);
    std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
    std::size_t dot = s.find('.');
    int_part = dot == std::string::npos ? s : s.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    // The first dropped digit decides. 1.005 is stored slightly below its text, yet its digits
    // "005" round up at two places and give 1.01.
    bool up = static_cast<int>(frac.size()) > dec && frac[static_cast<std::size_t>(dec)] >= '5';
    frac.resize(static_cast<std::size_t>(dec), '0');
    // Integer and decimal digits are joined so that a carry can cross the point: 9.99 to one place
    // is "99", turns to "00" and gets a leading 1, and "100" splits into "10" and "0".
    std::string digits = int_part + frac;
    if (up) {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i)] = '0';
            else { ++digits[static_cast<std::size_t>(i)]; break; }
        }
        if (i < 0) digits.insert(digits.begin(), '1');
    }
    int_part = digits.substr(0, digits.size() - static_cast<std::size_t>(dec));
    dec_part = digits.substr(digits.size() - static_cast<std::size_t>(dec));
    // A zero integer part comes back empty, and the caller decides whether a "0" is shown.
    std::size_t nz = int_part.find_first_not_of('0');
    int_part = nz == std::string::npos ? std::string() : int_part.substr(nz);
}

} // namespace

std::string TRANSFORM(double value, std::string_view picture) {
    const std::string_view tmpl = picture_template(picture);
    const bool european = picture_european(picture);
    const char point = european ? ',' : '.';
    const char group = european ? '.' : ',';
    const std::size_t width = tmpl.size();
    const std::size_t dot = tmpl.find('.');
    const int dec = picture_decimals(picture);
    if (!std::isfinite(value)) return std::string(width, '*');

    std::string int_digits, dec_digits;
    decimal_digits(std::fabs(value), dec, int_digits, dec_digits);
    // Tested on the rounded digits, so -0.004 in "9.99" gives "0.00" without a sign.
    const bool negative = value < 0 && (!int_digits.empty() || dec_digits.find_first_not_of('0') != std::string::npos);

    std::string out(width, ' ');
    const std::size_t int_end = dot == std::string_view::npos ? width : dot;
    // Places of the integer part, right to left; a lone zero when it has no digits.
    std::string digits = int_digits.empty() ? std::string("0") : int_digits;
    // The lone zero needs a place to stand in. In ".99" the value 0.5 gives ".50"; a zero left in
    // digits would count as overflow.
    bool has_int_place = false;
    for (std::size_t i = 0; i < int_end; ++i)
        if (tmpl[i] == '9') has_int_place = true;
    if (int_digits.empty() && !has_int_place) digits.clear();
    std::size_t next = digits.size();
    std::size_t first = int_end; // position of the leftmost digit written
    // 1234.5 in "99,999.99" puts 4, 3, 2, the grouping mark and 1, then stops at the leftmost
    // place, which gives " 1,234.50".
    for (std::size_t i = int_end; i-- > 0;) {
        char t = tmpl[i];
        if (t == '9') {
            if (next == 0) break;
            out[i] = digits[--next];
            first = i;
        } else if (t == ',') {
            if (next == 0) break;
            out[i] = group;
        } else {
            out[i] = t;
        }
    }
    // The loop stops at the first place left of the digits, so grouping
    // marks in the leading blanks stay blank.
    if (next > 0) return std::string(width, '*');
    if (negative) {
        // The sign needs a column before the first digit: -123 fills "999" with stars but fits
        // "9,999" as " -123", where it takes the place of the unused comma.
        if (first == 0) return std::string(width, '*');
        out[first - 1] = '-';
    }
    if (dot != std::string_view::npos) {
        out[dot] = point;
        // dec_digits holds one digit for each "9" after the point, as picture_decimals counted
        // them.
        std::size_t d = 0;
        for (std::size_t i = dot + 1; i < width; ++i) {
            if (tmpl[i] == '9') out[i] = d < dec_digits.size() ? dec_digits[d++] : '0';
            else out[i] = tmpl[i] == ',' ? group : tmpl[i];
        }
    }
    return out;
}

std::string TRANSFORM(const Usual& value, std::string_view picture) {
    switch (value.type()) {
    case UsualType::String: return Picture(picture).format(value.str());
    case UsualType::Number:
        // A picture with only a function also comes here. Whole numbers get no decimals and width
        // 10, others two decimals and width 13.
        if (picture_template(picture).empty())
            return STR(value.num(), -1, value.num() == std::floor(value.num()) ? 0 : 2);
        return TRANSFORM(value.num(), picture);
    case UsualType::Date: return DTOC(value.date());
    case UsualType::Logic: {
        const bool yes_no = !picture.empty() && picture[0] == '@' &&
                            picture.substr(0, picture.find(' ')).find_first_of("Yy") != std::string_view::npos;
        if (yes_no) return value.logic() ? "Y" : "N";
        return value.logic() ? "T" : "F";
    }
    // Arrays, objects, symbols and blocks give the empty text, as NIL does.
    default: return {};
    }
}

} // namespace kv
