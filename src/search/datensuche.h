#pragma once
// The record test of the complex search: the twenty text, six numeric and
// one date criteria of the search dialog against the current record of
// the source table, and the coordinate window. Plain functions; the only
// state written is the dialog's hit counter.
#include <span>
#include <string_view>

#include "platform/runtime/date.h"
#include "platform/runtime/usual.h"

namespace kv {

class DATASERVER;

struct TextCriterion {
    const char* field;      // the find record's field and the dialog's edit
    const char* negation;   // the box that negates it
    int stars;              // its prefill: so many "*"
};
struct NumCriterion {
    const char* field;
    const char* negation;
    const char* op;         // the operator edit: "*", "=", ">" or "<"
};
// The twenty text and six numeric criteria in the order of testing.
std::span<const TextCriterion> text_criteria();
std::span<const NumCriterion> number_criteria();

// The criterion (wildcards "*" and "?", case counts) against the record's
// text, trailing blanks of both left out; negate turns the result.
bool ZEICHENSUCHE(std::string_view criterion, bool negate, std::string_view record);
// op "*" always; "=", ">", "<" compare (negated: unequal, less, greater); anything else never.
bool NUMSUCHE(double criterion, bool negate, double record, std::string_view op);
// The find date's comparison text against the range of the from and to edits
// (the empty mask counts as empty).
bool BEODATSUCHE(std::string_view from, std::string_view to, bool negate, std::string_view record);
// The same cases on date values.
bool DATUMSUCHE(Date from, Date to, bool negate, Date record);
// TRUE when a corner value is 0 (no window), else whether the record's
// GK_R and GK_H lie in the window, edges included, corners in either order.
bool BEO_IN_RECHTECK(double lo_r, double lo_h, double ru_r, double ru_h, double gk_r, double gk_h);
bool BEO_IN_RECHTECK(double lo_r, double lo_h, double ru_r, double ru_h, DATASERVER& source);
// All 27 criteria in their order, the first failure ending the test; a hit
// raises the dialog's NZAEHLER by one.
bool DATENSUCHE(DATASERVER& source, Object& dialog);

} // namespace kv
