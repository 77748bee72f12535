/*
 * Keeps a number formatted by its picture while it is typed, deleted or pasted. TRANSVALUEADD and
 * TRANSVALUEDEL take one key: they read the text and selection, learn the separators, change
 * characters in a working copy, then turn that copy into a number and format it anew with
 * TRANSFORM. They return 1 when the key is dealt with and 0 when they leave it. Carets count from
 * 0 and text positions from 1, so the character right of caret s is at s + 1. MemoryNumEntryHost
 * keeps text, selection and clipboard in plain members.
 */
#include "controls/numentry.h"

#include <algorithm>

#include "platform/runtime/text.h"
#include "platform/runtime/transform.h"

namespace kv {

namespace {

// Text positions count from 1; outside the text a position reads as no character.
char at(const std::string& t, long p) {
    return p >= 1 && p <= static_cast<long>(t.size()) ? t[static_cast<std::size_t>(p - 1)] : '\0';
}
void erase_at(std::string& t, long p) {
    if (p >= 1 && p <= static_cast<long>(t.size())) t.erase(static_cast<std::size_t>(p - 1), 1);
}
void put_at(std::string& t, long p, char c) {
    if (p >= 1 && p <= static_cast<long>(t.size())) t[static_cast<std::size_t>(p - 1)] = c;
}
std::string inserted(std::string t, long p, char c) {
    // A position out of range is pulled to the nearest end; size + 1 appends.
    long at_pos = std::clamp<long>(p, 1, static_cast<long>(t.size()) + 1);
    t.insert(static_cast<std::size_t>(at_pos - 1), 1, c);
    return t;
}
// A separator not yet learned is empty and matches nothing, nor does the '\0' that stands for a
// position outside the text.
bool is_sep(char c, const std::string& sep) { return c != '\0' && sep.size() == 1 && c == sep[0]; }
long len(const std::string& t) { return static_cast<long>(t.size()); }
// Position of the first character that is no blank: "  12" gives 3.
long lead(const std::string& t) { return len(t) - len(LTRIM(t)) + 1; }
std::string remove_all(std::string t, const std::string& what) {
    // An empty search text is found at every position, so the loop below would never end.
    if (what.empty()) return t;
    for (std::size_t i = t.find(what); i != std::string::npos; i = t.find(what, i)) t.erase(i, what.size());
    return t;
}

// The sign prefix: a leading "+" or "-" (after blanks); every occurrence of it
// in the text becomes a blank.
std::string take_prefix(std::string& t) {
    std::string s = LTRIM(t);
    if (s.empty() || (s[0] != '+' && s[0] != '-')) return {};
    const char sign = s[0];
    // Blanking instead of erasing keeps the length, so positions worked out from the caret still
    // fit.
    for (char& c : t)
        if (c == sign) c = ' ';
    return std::string(1, sign);
}

bool european(const std::string& picture) { return UPPER(LEFT(picture, 2)) == "@E"; }

} // namespace

bool NumEntryHost::numeric_kind() const {
    const Symbol kind = SYVALUEKIND();
    return kind == "NUMERIC" || kind == "FLOAT";
}

void NumEntryHost::find_separators() {
    const long d = field_decimals();
    const std::string t = CURRENTTEXT();
    if (d > 0 && CDECIMALSEP().empty()) {
        // With two decimals "12,50" has length 5, so position 3 is read: the comma. Once learned,
        // the separator is not read again.
        char c = at(t, len(t) - d);
        if (c != '\0') CDECIMALSEP(std::string(1, c));
    }
    // The shown number may be too small to contain a thousands separator, so it is taken from a
    // formatted sample, as the second character of "9.999,99".
    if (european(CEDITPICTURE()) && CTHOUSANDSEP().empty())
        CTHOUSANDSEP(std::string(1, TRANSFORM(9999.99, "@E 9,999.99")[1]));
}

std::string NumEntryHost::UNFORMATNUMVALUE(const std::string& text) const {
    std::string t = text;
    // The thousands separators must go first: in "1.234,50" the full stop would otherwise be
    // confused with the decimal point made from the comma. The result is "1234.50", which VAL can
    // read.
    if (european(CEDITPICTURE())) t = remove_all(t, CTHOUSANDSEP());
    const std::string dec = CDECIMALSEP();
    if (field_decimals() > 0 && dec.size() == 1 && dec != ".")
        for (char& c : t)
            if (c == dec[0]) c = '.';
    return t;
}

double NumEntryHost::number_of(const std::string& text) const { return VAL(UNFORMATNUMVALUE(text)); }

void NumEntryHost::show(const std::string& prefix, double value) {
    APPTEXTVALUE(prefix + TRANSFORM(value, CEDITPICTURE()));
}

NumEntryHost& NumEntryHost::REFORMATVALUE() {
    if (!numeric_kind()) return *this;
    std::string t = remove_all(CURRENTTEXT(), " ");
    if (european(CEDITPICTURE())) t = remove_all(t, CTHOUSANDSEP());
    const long d = field_decimals();
    if (d > 0) {
        const std::string dec = CDECIMALSEP();
        if (dec.size() == 1 && dec != ".")
            for (char& c : t)
                if (c == dec[0]) c = '.';
        t = ALLTRIM(t);
        const long f = AT(".", t);
        const long g = len(t) - f;
        // With two decimals "12." gets "00", "12" gets ".00" and "12.5" gets one zero. For an
        // empty text f and the length are both 0, so it becomes "00" and is shown as zero.
        if (f == len(t)) t += std::string(static_cast<std::size_t>(d), '0');
        else if (f == 0) t += "." + std::string(static_cast<std::size_t>(d), '0');
        else if (g < d) t += std::string(static_cast<std::size_t>(d - g), '0');
        // More decimal digits than the picture has (after a paste): the
        // number is read as it stands and rounded to the picture's places.
    }
    APPTEXTVALUE(TRANSFORM(VAL(t), CEDITPICTURE()));
    return *this;
}

// Delete on a selection cuts it for every value kind; the other rules apply to numeric kinds
// alone.
long NumEntryHost::TRANSVALUEDEL(unsigned key) {
    const bool numeric = numeric_kind();
    // The separators are read from the text as shown, before a cut changes it.
    if (numeric) find_separators();
    const long s = selection_start(), e = selection_end();
    if (s != e && key == VK_DELETE_KEY) {
        CUT();
        REFORMATVALUE();
        return 1;
    }
    if (!numeric) return 0;

    const std::string picture = CEDITPICTURE();
    const bool eur = european(picture);
    const long d = field_decimals();
    const std::string dsep = CDECIMALSEP(), tsep = CTHOUSANDSEP();
    std::string t = CURRENTTEXT();
    // D is the position of the decimal separator, 0 without decimals; F is where the number starts
    // behind its leading blanks.
    const long D = d > 0 ? AT(dsep, t) : 0;
    const long F = lead(t);
    // Removes the character at p: a sign character goes with the prefix; in
    // the integer part the digits close up, a decimal place becomes zero.
    // Returns the prefix and whether a decimal place was zeroed.
    auto remove_at = [&](long p, std::string& prefix) {
        // The prefix stays empty here, so deleting the sign shows the number without one.
        if (at(t, p) == '-' || at(t, p) == '+') {
            erase_at(t, p);
            return false;
        }
        prefix = take_prefix(t);
        if (D == 0 || p < D) {
            erase_at(t, p);
            return false;
        }
        put_at(t, p, '0');
        return true;
    };

    if (key == VK_DELETE_KEY) {
        // Delete works on the character right of the caret and steps over a separator. In "12,34"
        // with the caret at 2, p moves from the comma to 4; the text becomes "12,04" and the caret
        // 4.
        long p = s + 1;
        if (eur && is_sep(at(t, p), tsep)) ++p;
        else if (d > 0 && is_sep(at(t, p), dsep)) ++p;
        else if (p < F) p = F;
        const std::string before = t;
        std::string prefix;
        remove_at(p, prefix);
        show(prefix, number_of(t));
        // Digits left of a removed integer digit move one place right when the number is padded
        // again, so the caret moves along, and past a thousands separator that followed.
        if (eur && is_sep(at(before, p + 1), tsep)) ++p;
        set_caret(p);
        return 1;
    }
    if (key != VK_BACK_KEY) return 0;

    // Backspace works on the character left of the caret. In "12,34" with the caret at 4 the 3
    // becomes 0, p drops to 3, which is the comma, and then to 2: the caret ends before the
    // separator.
    long p = s;
    if (p == 0) return 1;
    if (eur && is_sep(at(t, p), tsep)) --p;
    else if (d > 0 && is_sep(at(t, p), dsep)) --p;
    else if (p < F) return 1;
    std::string prefix;
    if (remove_at(p, prefix)) --p;
    const std::string S = TRANSFORM(number_of(t), picture);
    APPTEXTVALUE(prefix + S);
    if ((eur && is_sep(at(S, p), tsep)) || (d > 0 && is_sep(at(S, p), dsep))) --p;
    set_caret(std::max(0L, p));
    return 1;
}

// The clipboard keys are served before the test for a numeric kind, so they work for every kind.
long NumEntryHost::TRANSVALUEADD(unsigned char c) {
    const long s = selection_start(), e = selection_end();
    const bool insert = insert_toggle();
    const bool numeric = numeric_kind();
    if (numeric) find_separators();

    if (ctrl_down()) {
        switch (c) {
        case 24: // Ctrl+X
            if (s != e) {
                CUT();
                REFORMATVALUE();
            }
            return 1;
        case 3: // Ctrl+C
            if (s != e) COPY();
            return 1;
        case 22: // Ctrl+V
            PASTE();
            REFORMATVALUE();
            return 1;
        case 26: // Ctrl+Z: the edit's key-down handler undoes
            return 1;
        default:
            break;
        }
    }

    long p = s + 1;
    if (!numeric) return 0;

    const std::string picture = CEDITPICTURE();
    const bool eur = european(picture);
    const long d = field_decimals();
    const long L = static_cast<long>(picture_template(picture).size());
    const std::string dsep = CDECIMALSEP(), tsep = CTHOUSANDSEP();
    const bool is_float = SYVALUEKIND() == "FLOAT";
    const bool digit = c >= '0' && c <= '9';
    const bool sign = c == '+' || c == '-';
    // Only a FLOAT takes the separator key; for other numeric kinds it beeps.
    const bool point = is_float && (c == '.' || is_sep(static_cast<char>(c), dsep));
    if (!digit && !sign && !point) {
        FRAMEWORKBEEP();
        return 1;
    }
    std::string t = CURRENTTEXT();
    if (d > 0 && (c == '.' || is_sep(static_cast<char>(c), dsep))) {
        // AT counts from 1, so its result used as a caret lies just behind the separator.
        set_caret(AT(dsep, t));
        return 1;
    }

    std::string prefix = take_prefix(t);
    if (sign) {
        // The old sign was taken out of t already, so the typed one replaces it and never adds a
        // second.
        show(std::string(1, static_cast<char>(c)), number_of(t));
        set_caret(s);
        return 1;
    }

    const long D = d > 0 ? AT(dsep, t) : 0;
    const long F = lead(t);
    // k is the length in use, sign included and leading blanks not; the field has room while k is
    // below the template length L.
    const long k = len(prefix) + len(LTRIM(t));
    const char ch = static_cast<char>(c);
    const long plen = len(prefix);

    // Right before the decimal separator: the digit joins the integer part
    // when the field has room, else it replaces the last integer digit.
    auto before_point = [&]() -> bool {
        if (k < L) {
            const std::string S = TRANSFORM(number_of(inserted(t, p, ch)), picture);
            // Formatting can add a thousands separator, so the length is tested again. With L = 8,
            // "-999,50" uses 7, but one more digit gives "-9.991,50" with 9 and is refused.
            if (plen + len(LTRIM(S)) <= L) {
                APPTEXTVALUE(prefix + S);
                set_caret(p - 1);
                return true;
            }
        }
        put_at(t, p - 1, ch);
        return false;
    };

    if (!insert) {
        if (p < F) p = F;
        if (d > 0 && p == D) {
            if (before_point()) return 1;
        } else if (eur && is_sep(at(t, p), tsep)) {
            put_at(t, p + 1, ch);
            ++p;
        } else if (p == L + 1) {
            // The caret is behind the last character: without decimals a digit is appended while
            // there is room, otherwise it replaces the last one.
            if (D > 0) put_at(t, p - 1, ch);
            else if (k < L) t += ch;
            else put_at(t, p - 1, ch);
        } else {
            put_at(t, p, ch);
        }
        // At the decimal separator p stays, so the next digit is again entered before it.
        if (p != D && p <= L) ++p;
    } else {
        if (p < F) {
            const std::string first(1, at(t, F));
            // A lone zero before the separator is a placeholder: 5 typed into the blanks of "
            // 0,00" gives "   5,00", not 50.
            if (VAL(first) == 0 && first != " " && (D == 0 || F == D - 1) && is_digit_cp(first[0])) {
                p = F;
                put_at(t, p, ch);
                show(prefix, number_of(t));
                set_caret(p);
                return 1;
            }
            p = F;
        }
        if (d > 0 && p == D) {
            if (before_point()) return 1;
        } else if (p == L + 1) {
            put_at(t, p - 1, ch);
        } else if (D == 0 || p < D) {
            if (eur && is_sep(at(t, p), tsep)) ++p;
            const std::string I = D == 0 ? t : LEFT(t, D - 1);
            const std::string R = D == 0 ? std::string() : SUBSTR(t, D);
            bool done = false;
            if (k < L) {
                const std::string S = TRANSFORM(number_of(inserted(I, p, ch) + R), picture);
                if (plen + len(LTRIM(S)) <= L) {
                    APPTEXTVALUE(prefix + S);
                    // The digits on the left moved one place left to make room, so p - 1 is just
                    // behind the new digit.
                    set_caret(p - 1);
                    return 1;
                }
                // No room after formatting: the new digit goes in and the last integer digit drops
                // out. With L = 8, typing 1 before the first 9 of "-999,50" gives n = 4, " 199"
                // with a blank for the sign, and so "-199,50".
                const long n = plen + len(LTRIM(UNFORMATNUMVALUE(S))) - 1 - (d + 1);
                t = LEFT(std::string(static_cast<std::size_t>(plen), ' ') + LTRIM(UNFORMATNUMVALUE(inserted(I, p, ch))),
                         std::max(0L, n)) +
                    R;
                done = true;
            }
            if (!done) {
                // The field is full, so the integer part keeps its number of digits: 9 typed
                // before "1.234,50" gives "91234", cut to "9123", shown as "9.123,50".
                const long n = plen + len(LTRIM(UNFORMATNUMVALUE(t)));
                const std::string u = UNFORMATNUMVALUE(inserted(I, p, ch));
                t = LEFT(u, std::max(0L, d > 0 ? n - d - 1 : n)) + R;
            }
            if ((D > 0 && p < D) || (D == 0 && p <= L)) ++p;
        } else {
            // Among the decimals the last one falls off: with L = 5, 9 typed behind the comma of
            // "12,34" gives "12,93".
            t = LEFT(inserted(t, p, ch), L);
            if (p <= L) ++p;
        }
    }

    // Final step.
    const std::string S = TRANSFORM(number_of(t), picture);
    APPTEXTVALUE(prefix + S);
    // Tested on the new text, since formatting may have moved the thousands separators.
    if (eur && is_sep(at(S, p), tsep)) ++p;
    set_caret(std::max(0L, p - 1));
    return 1;
}

MemoryNumEntryHost::MemoryNumEntryHost(std::string picture, long decimals, Symbol kind)
    : picture_(std::move(picture)), decimals_(decimals), kind_(kind) {}

// The ends may come in either order; sorting and clamping them keeps the erase, substr and replace
// calls below within the text.
void MemoryNumEntryHost::set_selection(long start, long end) {
    const long n = static_cast<long>(text_.size());
    sel_start_ = std::clamp(std::min(start, end), 0L, n);
    sel_end_ = std::clamp(std::max(start, end), 0L, n);
}

// The caret goes to the end, so the key handlers set theirs after the text.
void MemoryNumEntryHost::APPTEXTVALUE(const std::string& text) {
    text_ = text;
    set_caret(static_cast<long>(text_.size()));
}

void MemoryNumEntryHost::CUT() {
    if (sel_start_ == sel_end_) return;
    // Copied first, while the selected text still exists.
    COPY();
    text_.erase(static_cast<std::size_t>(sel_start_), static_cast<std::size_t>(sel_end_ - sel_start_));
    set_caret(sel_start_);
}

void MemoryNumEntryHost::COPY() {
    // Without a selection the clipboard keeps its content.
    if (sel_start_ != sel_end_)
        clipboard = text_.substr(static_cast<std::size_t>(sel_start_), static_cast<std::size_t>(sel_end_ - sel_start_));
}

void MemoryNumEntryHost::PASTE() {
    // An empty selection makes this a plain insertion at the caret.
    text_.replace(static_cast<std::size_t>(sel_start_), static_cast<std::size_t>(sel_end_ - sel_start_), clipboard);
    set_caret(sel_start_ + static_cast<long>(clipboard.size()));
}

} // namespace kv
