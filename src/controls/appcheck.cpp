/*
 * Reduces a field value of unknown type to a check state, testing for logic, number and text in
 * turn.
 */
#include "controls/appcheck.h"

#include "platform/runtime/text.h"

namespace kv {

bool checked_from_value(const Usual& v) {
    if (v.is_logic()) return v.logic();
    if (v.is_number()) return v.num() != 0;
    if (v.is_string()) {
        if (ALLTRIM(v.str()).empty()) return false;
        const std::string up = UPPER(v.str());
        return up != "F" && up != ".F.";
    }
    return false;
}

} // namespace kv
