/*
 * Splits a picture once, at construction, into function flags and a template, then tests, types,
 * erases and formats texts against them. accept decides which character may stand at a position,
 * and both typing and formatting go through it. A template with literals takes its own branch in
 * type and format: the text has the template's length and literals are stepped over. Without
 * literals the text is free up to the template's length. Text and caret belong to the caller, and
 * type changes them only when it takes the character.
 */
#include "platform/runtime/picture.h"

#include <algorithm>

#include "platform/runtime/text.h"

namespace kv {

namespace {
constexpr std::string_view kPlaceholders = "!X9#ANLY";
bool placeholder_char(char t) { return kPlaceholders.find(t) != std::string_view::npos; }
} // namespace

Picture::Picture(std::string_view picture) : picture_(picture) {
    std::string_view rest = picture;
    if (!rest.empty() && rest[0] == '@') {
        std::size_t end = rest.find(' ');
        // The functions run up to the first blank: "@D 99.99.9999" gives "D" and the template
        // "99.99.9999". Without a blank all of it is functions and the template stays empty.
        std::string_view functions = rest.substr(1, end == std::string_view::npos ? rest.size() - 1 : end - 1);
        for (char f : functions) {
            char u = upper_char(f);
            if (u == '!') upper_all_ = true;
            if (u == 'D' || u == 'E') date_ = true;
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    template_ = std::string(rest);
    // Must come before fixed_ is worked out: the points of this default are what give a bare "@D"
    // its fixed layout.
    if (date_ && template_.empty()) template_ = "99.99.9999";
    fixed_ = std::any_of(template_.begin(), template_.end(), [](char t) { return !placeholder_char(t); });
}

bool Picture::is_placeholder(std::size_t pos) const {
    // With an empty template every position is a place; otherwise positions past the end are none.
    return pos < template_.size() ? placeholder_char(template_[pos]) : template_.empty();
}

char Picture::accept(std::size_t pos, char c) const {
    // The cast matters where char is signed: cp1252 letters from 0x80 up would be negative and be
    // refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return 0;
    if (template_.empty()) return upper_all_ ? upper_char(c) : c;
    if (pos >= template_.size()) return 0;
    const char u = upper_char(c);
    const bool digit = c >= '0' && c <= '9';
    switch (template_[pos]) {
    case '!': return u;
    case 'X': return upper_all_ ? u : c;
    case '9': return digit ? c : 0;
    case '#': return digit || c == ' ' || c == '+' || c == '-' ? c : 0;
    case 'A': return is_alpha_cp(c) ? (upper_all_ ? u : c) : 0;
    case 'N': return is_alpha_cp(c) || digit ? (upper_all_ ? u : c) : 0;
    case 'L': return std::string_view("TFYNJ").find(u) != std::string_view::npos ? u : 0;
    case 'Y': return std::string_view("YNJ").find(u) != std::string_view::npos ? u : 0;
    default: return 0;
    }
}

std::string Picture::blank() const {
    std::string s = template_;
    for (char& c : s)
        if (placeholder_char(c)) c = ' ';
    return s;
}

namespace {

// A literal typed in a part of digits (a date's point) ends that part: its
// digits go to the right, zeros before them, and the caret to the next part.
// Typed at the start of a blank part, it is the literal the caret passed.
bool end_part(const Picture& pic, std::string& text, int& caret, char c) {
    const std::string& tmpl = pic.tmpl();
    std::size_t p = std::min(static_cast<std::size_t>(std::max(caret, 0)), tmpl.size());
    std::size_t next = p;
    while (next < tmpl.size() && pic.is_placeholder(next)) ++next;
    if (next >= tmpl.size() || tmpl[next] != c) return false;
    std::size_t start = p;
    while (start > 0 && pic.is_placeholder(start - 1)) --start;
    std::string t = text;
    t.resize(tmpl.size(), ' ');
    // After "01" the caret already stands behind the point, so a point typed now is taken without
    // changing anything.
    if (ALLTRIM(t.substr(start, next - start)).empty()) return start > 0 && start == p && tmpl[start - 1] == c;
    const std::string digits = ALLTRIM(t.substr(start, p - start));
    const std::size_t width = next - start;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    if (tmpl.substr(start, width).find_first_not_of('9') != std::string::npos) return false;
    // For "99.99.9999" with "1" typed and the caret at 1, the part is 0 to 2, so "1" becomes "01"
    // and the caret goes to 3.
    t.replace(start, width, std::string(width - digits.size(), '0') + digits);
    std::size_t q = next;
    while (q < t.size() && !pic.is_placeholder(q)) ++q;
    text = t;
    caret = static_cast<int>(q);
    return true;
}

} // namespace

bool Picture::type(std::string& text, int& caret, char c, bool overwrite) const {
    if (fixed_) {
        // In a date a point ends the day or the month: 1.6. is 01.06.
        if (date_ && !placeholder_char(c) && end_part(*this, text, caret, c)) return true;
        std::string t = text;
        t.resize(template_.size(), ' ');
        std::size_t p = static_cast<std::size_t>(std::max(caret, 0));
        while (p < t.size() && !is_placeholder(p)) ++p;
        // No place is left at or after the caret, as when the last one has just been filled.
        if (p >= t.size()) return false;
        char ch = accept(p, c);
        if (!ch) return false;
        t[p] = ch;
        // Steps over literals at once: in "99.99" a digit typed at 1 leaves the caret at 3.
        ++p;
        while (p < t.size() && !is_placeholder(p)) ++p;
        text = t;
        caret = static_cast<int>(p);
        return true;
    }
    std::string t = text;
    std::size_t p = std::min(static_cast<std::size_t>(std::max(caret, 0)), t.size());
    if (overwrite && p < t.size()) t[p] = c;
    else t.insert(t.begin() + static_cast<std::ptrdiff_t>(p), c);
    if (limit() && t.size() > limit()) return false;
    // Each character must suit the place it stands in after the change.
    for (std::size_t i = 0; i < t.size(); ++i) {
        // An insert shifts the tail, so all characters are tested again: with "A99", a "2" put
        // before "B1" is refused because "2" falls on the letter's place.
        char ch = accept(i, t[i]);
        if (!ch) return false;
        t[i] = ch;
    }
    text = t;
    caret = static_cast<int>(p + 1);
    return true;
}

void Picture::erase(std::string& text, int& caret, bool backspace) const {
    text.resize(template_.size(), ' ');
    // Backspace looks left past literals: in "01.06.2024" with the caret at 3 it skips the point,
    // blanks the "1" and leaves the caret at 1.
    int p = backspace ? caret - 1 : caret;
    if (backspace)
        while (p >= 0 && !is_placeholder(static_cast<std::size_t>(p))) --p;
    else
        while (p < static_cast<int>(text.size()) && !is_placeholder(static_cast<std::size_t>(p))) ++p;
    if (p < 0 || p >= static_cast<int>(text.size())) return;
    text[static_cast<std::size_t>(p)] = ' ';
    if (backspace) caret = p;
}

void Picture::clear_range(std::string& text, int from, int to) const {
    text.resize(template_.size(), ' ');
    for (int i = std::max(from, 0); i < to && i < static_cast<int>(text.size()); ++i)
        if (is_placeholder(static_cast<std::size_t>(i))) text[static_cast<std::size_t>(i)] = ' ';
}

std::string Picture::format(std::string_view text) const {
    if (empty()) return std::string(text);
    if (fixed_) {
        const std::string b = blank();
        // A text already in the template's layout keeps it.
        bool same_layout = text.size() == template_.size();
        for (std::size_t i = 0; same_layout && i < text.size(); ++i)
            if (!is_placeholder(i) && text[i] != template_[i]) same_layout = false;
        std::string out = b;
        if (same_layout) {
            for (std::size_t i = 0; i < text.size(); ++i)
                if (is_placeholder(i)) out[i] = accept(i, text[i]) ? accept(i, text[i]) : ' ';
            return out;
        }
        // Otherwise its characters fill the places in order.
        std::size_t p = 0;
        for (char c : text) {
            while (p < out.size() && !is_placeholder(p)) ++p;
            if (p >= out.size()) break;
            // A refused character is dropped and uses no place: "01062024" becomes "01.06.2024"
            // under "99.99.9999", while "1/6" fills only the day, as "16".
            if (char ch = accept(p, c)) out[p++] = ch;
        }
        return out;
    }
    std::string out(text);
    if (limit() && out.size() > limit()) out.resize(limit());
    // Unlike in type, a character the template refuses stays as it is; accepted ones may only
    // change to upper case.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (char ch = accept(i, out[i])) out[i] = ch;
    return out;
}

} // namespace kv
