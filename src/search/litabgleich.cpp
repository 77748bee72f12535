#include "search/litabgleich.h"

#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "refs/freelit.h"

namespace kv {

namespace {

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

bool same_value(const Usual& a, const Usual& b) {
    if (a.is_string() && b.is_string()) {
        const bool ea = blank(a.str()), eb = blank(b.str());
        if (ea || eb) return ea && eb;
        return a.str() == b.str();
    }
    return a == b;
}

// A plain shared server on the table in record order; none when it cannot be opened.
std::unique_ptr<DBSERVER> open_plain(const std::string& file) {
    auto s = std::make_unique<DBSERVER>(Usual(file), Usual(true), Usual(false), Usual("DBFCDX"));
    if (!s->USED()) return nullptr;
    s->SETORDER(Usual(0L));
    return s;
}

} // namespace

bool DATENARRAYABGLEICH(const Array& a, const Array& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i >= b.size() || !same_value(a[i], b[i])) return true;
    }
    return false;
}

long LITSATZABGLEICH(const Array& source, const std::string& target_file) {
    auto s = open_plain(target_file);
    if (!s) return 0;
    const long n = s->FCOUNT();
    long result = 0;
    for (s->GOTOP(); !s->EOF_(); s->SKIP(1)) {
        if (s->DELETED()) continue;
        bool equal = true;
        for (long pos = 2; pos <= n && equal; ++pos) {
            const std::size_t i = static_cast<std::size_t>(pos - 1);
            equal = i < source.size() && same_value(s->FIELDGET(Usual(pos)), source[i]);
        }
        if (equal) {
            const Usual lit = s->FIELDGET(Usual(1L));
            result = lit.is_string() ? static_cast<long>(VAL(lit.str())) : static_cast<long>(lit.num());
            break;
        }
    }
    s->CLOSE();
    return result;
}

std::string literature_number_text(long n) { return PADL(std::to_string(n), 6); }

// The text-sorted walk of the numbers can name a number in use when a number
// is held twice, blank or left-aligned: the lowest number no entry holds is
// the same for well-formed tables and safe for the others.
std::string NEUELITREF(const std::string& target_file) {
    auto s = open_plain(target_file);
    if (!s) return free_literature_number(std::vector<std::string>{});
    const std::vector<std::string> numbers = literature_numbers(*s);
    s->CLOSE();
    return free_literature_number(numbers);
}

} // namespace kv
