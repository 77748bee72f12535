#include "platform/runtime/numentry.h"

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
    long at_pos = std::clamp<long>(p, 1, static_cast<long>(t.size()) + 1);
    t.insert(static_cast<std::size_t>(at_pos - 1), 1, c);
    return t;
}
bool is_sep(char c, const std::string& sep) { return c != '\0' && sep.size() == 1 && c == sep[0]; }
long len(const std::string& t) { return static_cast<long>(t.size()); }
long lead(const std::string& t) { return len(t) - len(LTRIM(t)) + 1; }
std::string remove_all(std::string t, const std::string& what) {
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
        char c = at(t, len(t) - d);
        if (c != '\0') CDECIMALSEP(std::string(1, c));
    }
    if (european(CEDITPICTURE()) && CTHOUSANDSEP().empty())
        CTHOUSANDSEP(std::string(1, TRANSFORM(9999.99, "@E 9,999.99")[1]));
}

std::string NumEntryHost::UNFORMATNUMVALUE(const std::string& text) const {
    std::string t = text;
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
        if (f == len(t)) t += std::string(static_cast<std::size_t>(d), '0');
        else if (f == 0) t += "." + std::string(static_cast<std::size_t>(d), '0');
        else if (g < d) t += std::string(static_cast<std::size_t>(d - g), '0');
        // More decimal digits than the picture has (after a paste): the
        // number is read as it stands and rounded to the picture's places.
    }
    APPTEXTVALUE(TRANSFORM(VAL(t), CEDITPICTURE()));
    return *this;
}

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
    const long D = d > 0 ? AT(dsep, t) : 0;
    const long F = lead(t);
    // Removes the character at p: a sign character goes with the prefix; in
    // the integer part the digits close up, a decimal place becomes zero.
    // Returns the prefix and whether a decimal place was zeroed.
    auto remove_at = [&](long p, std::string& prefix) {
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
        long p = s + 1;
        if (eur && is_sep(at(t, p), tsep)) ++p;
        else if (d > 0 && is_sep(at(t, p), dsep)) ++p;
        else if (p < F) p = F;
        const std::string before = t;
        std::string prefix;
        remove_at(p, prefix);
        show(prefix, number_of(t));
        if (eur && is_sep(at(before, p + 1), tsep)) ++p;
        set_caret(p);
        return 1;
    }
    if (key != VK_BACK_KEY) return 0;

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

// What every step of a typed digit reads and changes: the shown text t
// without its sign prefix, the position p (from 1) and the fixed places.
struct NumEntryHost::Typing {
    std::string t, prefix, picture, dsep, tsep;
    long p = 0;
    long L = 0;    // the picture's width
    long d = 0;    // decimals of the field
    long D = 0;    // position of the decimal separator, 0 without one
    long F = 0;    // first non-blank position
    long k = 0;    // characters in use
    long plen = 0; // length of the prefix
    bool eur = false;
    char ch = 0;
};

bool NumEntryHost::clipboard_key(unsigned char c) {
    const long s = selection_start(), e = selection_end();
    switch (c) {
    case 24: // Ctrl+X
        if (s != e) {
            CUT();
            REFORMATVALUE();
        }
        return true;
    case 3: // Ctrl+C
        if (s != e) COPY();
        return true;
    case 22: // Ctrl+V
        PASTE();
        REFORMATVALUE();
        return true;
    case 26: // Ctrl+Z: the edit's key-down handler undoes
        return true;
    default:
        return false;
    }
}

// Right before the decimal separator: the digit joins the integer part
// when the field has room (true: shown), else it replaces the last integer digit.
bool NumEntryHost::digit_before_point(Typing& k) {
    if (k.k < k.L) {
        const std::string S = TRANSFORM(number_of(inserted(k.t, k.p, k.ch)), k.picture);
        if (k.plen + len(LTRIM(S)) <= k.L) {
            APPTEXTVALUE(k.prefix + S);
            set_caret(k.p - 1);
            return true;
        }
    }
    put_at(k.t, k.p - 1, k.ch);
    return false;
}

// Overwrite mode; true when the text is already shown.
bool NumEntryHost::overwrite_digit(Typing& k) {
    if (k.p < k.F) k.p = k.F;
    if (k.d > 0 && k.p == k.D) {
        if (digit_before_point(k)) return true;
    } else if (k.eur && is_sep(at(k.t, k.p), k.tsep)) {
        put_at(k.t, k.p + 1, k.ch);
        ++k.p;
    } else if (k.p == k.L + 1) {
        if (k.D > 0) put_at(k.t, k.p - 1, k.ch);
        else if (k.k < k.L) k.t += k.ch;
        else put_at(k.t, k.p - 1, k.ch);
    } else {
        put_at(k.t, k.p, k.ch);
    }
    if (k.p != k.D && k.p <= k.L) ++k.p;
    return false;
}

// Insert mode; true when the text is already shown.
bool NumEntryHost::insert_digit(Typing& k) {
    if (k.p < k.F) {
        const std::string first(1, at(k.t, k.F));
        if (VAL(first) == 0 && first != " " && (k.D == 0 || k.F == k.D - 1) && is_digit_cp(first[0])) {
            k.p = k.F;
            put_at(k.t, k.p, k.ch);
            show(k.prefix, number_of(k.t));
            set_caret(k.p);
            return true;
        }
        k.p = k.F;
    }
    if (k.d > 0 && k.p == k.D) return digit_before_point(k);
    if (k.p == k.L + 1) {
        put_at(k.t, k.p - 1, k.ch);
        return false;
    }
    if (k.D == 0 || k.p < k.D) return insert_into_integer_part(k);
    k.t = LEFT(inserted(k.t, k.p, k.ch), k.L);
    if (k.p <= k.L) ++k.p;
    return false;
}

// Inserting left of the decimal separator: the integer part grows while the
// picture has room, else its leftmost digits give way.
bool NumEntryHost::insert_into_integer_part(Typing& k) {
    if (k.eur && is_sep(at(k.t, k.p), k.tsep)) ++k.p;
    const std::string I = k.D == 0 ? k.t : LEFT(k.t, k.D - 1);
    const std::string R = k.D == 0 ? std::string() : SUBSTR(k.t, k.D);
    if (k.k < k.L) {
        const std::string S = TRANSFORM(number_of(inserted(I, k.p, k.ch) + R), k.picture);
        if (k.plen + len(LTRIM(S)) <= k.L) {
            APPTEXTVALUE(k.prefix + S);
            set_caret(k.p - 1);
            return true;
        }
        const long n = k.plen + len(LTRIM(UNFORMATNUMVALUE(S))) - 1 - (k.d + 1);
        k.t = LEFT(std::string(static_cast<std::size_t>(k.plen), ' ') + LTRIM(UNFORMATNUMVALUE(inserted(I, k.p, k.ch))),
                   std::max(0L, n)) +
              R;
    } else {
        const long n = k.plen + len(LTRIM(UNFORMATNUMVALUE(k.t)));
        const std::string u = UNFORMATNUMVALUE(inserted(I, k.p, k.ch));
        k.t = LEFT(u, std::max(0L, k.d > 0 ? n - k.d - 1 : n)) + R;
    }
    if ((k.D > 0 && k.p < k.D) || (k.D == 0 && k.p <= k.L)) ++k.p;
    return false;
}

long NumEntryHost::TRANSVALUEADD(unsigned char c) {
    const long s = selection_start();
    const bool insert = insert_toggle();
    const bool numeric = numeric_kind();
    if (numeric) find_separators();
    if (ctrl_down() && clipboard_key(c)) return 1;
    if (!numeric) return 0;

    Typing k;
    k.p = s + 1;
    k.picture = CEDITPICTURE();
    k.eur = european(k.picture);
    k.d = field_decimals();
    k.L = static_cast<long>(picture_template(k.picture).size());
    k.dsep = CDECIMALSEP();
    k.tsep = CTHOUSANDSEP();
    const bool is_float = SYVALUEKIND() == "FLOAT";
    const bool digit = c >= '0' && c <= '9';
    const bool sign = c == '+' || c == '-';
    const bool point = is_float && (c == '.' || is_sep(static_cast<char>(c), k.dsep));
    if (!digit && !sign && !point) {
        FRAMEWORKBEEP();
        return 1;
    }
    k.t = CURRENTTEXT();
    if (k.d > 0 && (c == '.' || is_sep(static_cast<char>(c), k.dsep))) {
        set_caret(AT(k.dsep, k.t));
        return 1;
    }
    k.prefix = take_prefix(k.t);
    if (sign) {
        show(std::string(1, static_cast<char>(c)), number_of(k.t));
        set_caret(s);
        return 1;
    }
    k.D = k.d > 0 ? AT(k.dsep, k.t) : 0;
    k.F = lead(k.t);
    k.k = len(k.prefix) + len(LTRIM(k.t));
    k.ch = static_cast<char>(c);
    k.plen = len(k.prefix);

    if (insert ? insert_digit(k) : overwrite_digit(k)) return 1;

    // Final step.
    const std::string S = TRANSFORM(number_of(k.t), k.picture);
    APPTEXTVALUE(k.prefix + S);
    if (k.eur && is_sep(at(S, k.p), k.tsep)) ++k.p;
    set_caret(std::max(0L, k.p - 1));
    return 1;
}

MemoryNumEntryHost::MemoryNumEntryHost(std::string picture, long decimals, Symbol kind)
    : picture_(std::move(picture)), decimals_(decimals), kind_(kind) {}

void MemoryNumEntryHost::set_selection(long start, long end) {
    const long n = static_cast<long>(text_.size());
    sel_start_ = std::clamp(std::min(start, end), 0L, n);
    sel_end_ = std::clamp(std::max(start, end), 0L, n);
}

void MemoryNumEntryHost::APPTEXTVALUE(const std::string& text) {
    text_ = text;
    set_caret(static_cast<long>(text_.size()));
}

void MemoryNumEntryHost::CUT() {
    if (sel_start_ == sel_end_) return;
    COPY();
    text_.erase(static_cast<std::size_t>(sel_start_), static_cast<std::size_t>(sel_end_ - sel_start_));
    set_caret(sel_start_);
}

void MemoryNumEntryHost::COPY() {
    if (sel_start_ != sel_end_)
        clipboard = text_.substr(static_cast<std::size_t>(sel_start_), static_cast<std::size_t>(sel_end_ - sel_start_));
}

void MemoryNumEntryHost::PASTE() {
    text_.replace(static_cast<std::size_t>(sel_start_), static_cast<std::size_t>(sel_end_ - sel_start_), clipboard);
    set_caret(sel_start_ + static_cast<long>(clipboard.size()));
}

} // namespace kv
