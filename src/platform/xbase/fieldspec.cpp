/*
 * Puts the type letter into upper case and runs a value through an ordered chain of checks that
 * stops at the first failure. A failing check leaves through fail(), which stores the label for
 * STATUS and returns false, so result and message are set together. The order matters: the width
 * checks read the value as text or number only after the type check has passed.
 */
#include "platform/xbase/fieldspec.h"

#include <cmath>
#include <cstdio>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/text.h"

namespace kv {

FIELDSPEC::FIELDSPEC(HyperLabelPtr label, std::string type, long length, long decimals)
    : label_(std::move(label)), type_(UPPER(type)), length_(length), decimals_(decimals) {
    if (type_.empty()) type_ = "C";
}

void FIELDSPEC::SETTYPE(const std::string& type) {
    type_ = UPPER(type);
    if (type_.empty()) type_ = "C";
}

FIELDSPEC::FIELDSPEC(std::string_view name, std::string type, long length, long decimals)
    : FIELDSPEC(make_hyperlabel(name, std::string(name)), std::move(type), length, decimals) {}

bool FIELDSPEC::fail(const HyperLabelPtr& own, const std::string& text) {
    // A label set for the rule wins and the standard text is then dropped.
    if (own) status_ = own;
    else {
        std::string caption = label_ && !label_->CAPTION().empty() ? label_->CAPTION() : NAME();
        status_ = make_hyperlabel("FIELDSPEC", caption, caption + ": " + text);
    }
    return false;
}

bool FIELDSPEC::PERFORMVALIDATIONS(const Usual& value, const Usual& control) {
    status_.reset();
    const bool empty = value.is_nil() || value.empty();
    // NIL passes when the field is not required; an empty value that is not NIL goes on through
    // the checks below.
    if (required_ && empty) return fail(required_msg_, "Eingabe erforderlich");
    if (value.is_nil()) return true;

    // Type.
    const std::string vt = VALTYPE();
    // Memo values are compared as "C", but the width check below tests type_ itself, so a memo has
    // no length limit.
    bool type_ok = (vt == "C" && value.is_string()) || (vt == "N" && value.is_number()) ||
                   (vt == "D" && value.is_date()) || (vt == "L" && value.is_logic());
    if (!type_ok) return fail(wrong_type_msg_, "Falscher Datentyp");

    // Width and decimals.
    if (type_ == "C" && length_ > 0 && static_cast<long>(value.str().size()) > length_)
        return fail(wrong_length_msg_, "Eingabe zu lang (höchstens "_cp + std::to_string(length_) + " Zeichen)");
    if (type_ == "N" && length_ > 0) {
        // The number is measured as it would be written: 1234.567 with 2 decimals becomes
        // "1234.57", 7 characters, which fits length 7 but not 6. Point and minus sign count.
        double p = std::pow(10.0, static_cast<double>(decimals_));
        double r = std::round(value.num() * p) / p;
        char tmp[64];
        // snprintf returns the full length even when tmp is too small, so huge numbers are still
        // measured correctly.
        int n = std::snprintf(tmp, sizeof tmp, "%.*f", static_cast<int>(decimals_), r);
        if (!std::isfinite(value.num()) || n < 0 || n > length_)
            return fail(wrong_length_msg_, "Zahl zu groß für das Feld"_cp);
    }

    // Optional rules.
    if (min_length_ > 0 && value.is_string() && static_cast<long>(RTRIM(value.str()).size()) < min_length_)
        return fail(min_length_msg_, "Eingabe zu kurz (mindestens "_cp + std::to_string(min_length_) + " Zeichen)");
    // Both bounds are inclusive, and a bound whose type differs from the value's is ignored.
    if (!min_.is_nil() || !max_.is_nil()) {
        bool below = false, above = false;
        if (value.is_number()) {
            below = min_.is_number() && value.num() < min_.num();
            above = max_.is_number() && value.num() > max_.num();
        } else if (value.is_date()) {
            below = min_.is_date() && value.date() < min_.date();
            above = max_.is_date() && value.date() > max_.date();
        } else if (value.is_string()) {
            below = min_.is_string() && value.str() < min_.str();
            above = max_.is_string() && value.str() > max_.str();
        }
        if (below || above) return fail(range_msg_, "Wert außerhalb des erlaubten Bereichs"_cp);
    }
    if (validation_.is_block()) {
        Usual r = validation_.eval({value, control});
        // Only a logical false rejects; a block returning NIL or another type lets the value pass.
        if (r.is_logic() && !r.logic()) return fail(validation_msg_, "Eingabe ungültig"_cp);
    }
    return true;
}

} // namespace kv
