/*
 * Numbers a new source in two steps: literature_numbers collects the LIT texts and leaves the
 * table at its end, then free_literature_number picks the lowest gap.
 */
#include "refs/freelit.h"

#include <cmath>
#include <set>

#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"

namespace kv {

std::string free_literature_number(const std::vector<std::string>& lit_values) {
    std::set<long> used;
    for (const std::string& v : lit_values) {
        const double n = VAL(v);
        // The upper bound keeps the cast within a 32-bit long. Given 1, 2, 2.5 and 4, the result
        // is 3.
        if (n >= 1 && n < 1e9 && std::floor(n) == n) used.insert(static_cast<long>(n));
    }
    long free = 1;
    while (used.count(free)) ++free;
    std::string text = std::to_string(free);
    // 3 becomes five blanks and "3"; longer numbers stay uncut.
    if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
    return text;
}

std::vector<std::string> literature_numbers(DATASERVER& set_list) {
    std::vector<std::string> out;
    auto* db = dynamic_cast<DBSERVER*>(&set_list);
    if (!db || !db->USED()) return out;
    for (db->GOTOP(); !db->EOF_(); db->SKIP(1)) {
        // Also where deleted records are not hidden: a deleted entry holds no number.
        if (db->DELETED()) continue;
        const Usual v = db->FIELDGET(Usual("LIT"));
        out.push_back(v.is_string() ? v.str() : std::string());
    }
    return out;
}

} // namespace kv
