#pragma once
// The record test of the complex search: the twenty text, six numeric and
// one date criteria of the search dialog against the current record of
// the source table, and the coordinate window. Plain functions; the only
// state written is the dialog's hit counter.
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
// Whether a date edit's text takes part in BEODATSUCHE as what it shows:
// empty (blanks and points) or a real date. Any other text would be read as
// the empty date, before every date.
bool date_criterion_readable(std::string_view text);
// TRUE when a corner value is 0 (no window), else whether the record's
// GK_R and GK_H lie in the window, edges included, corners in either order.
bool BEO_IN_RECHTECK(double lo_r, double lo_h, double ru_r, double ru_h, double gk_r, double gk_h);
bool BEO_IN_RECHTECK(double lo_r, double lo_h, double ru_r, double ru_h, DATASERVER& source);
// All 27 criteria in their order, the first failure ending the test; a hit
// raises the dialog's NZAEHLER by one.
bool DATENSUCHE(DATASERVER& source, Object& dialog);

// The criteria of DATENSUCHE read from the dialog once, for a walk over many
// records of one table (the dialog's criteria do not change during it):
// test() answers what DATENSUCHE answers for the criteria as they stood when
// it was made, and raises no counter. Criteria
// that accept every record (a text of "*" only, the operator "*", no dates)
// are left out; the fields of a plain table server are read as stored.
class SearchPredicate {
public:
    SearchPredicate(Object& dialog, DATASERVER& source);
    // The current record of the table it was made for.
    bool test(DATASERVER& source) const;

private:
    struct Field {
        Usual key;       // position, or the name when the table lacks it
        int index = -1;  // 0-based in a plain table server's record, else -1
    };
    struct Text {
        Field field;
        std::string pattern;   // without trailing blanks, prepared for the match
        bool negate;
    };
    struct Number {
        Field field;
        double value;
        bool negate;
        std::string op;
    };
    Field field_of(DATASERVER& source, const char* name) const;
    std::string_view text(DATASERVER& source, const Field& f, std::string& scratch) const;

    bool raw_ = false;   // a plain table server: fields straight from the record
    std::vector<Text> texts_;
    std::vector<Number> numbers_;
    Field date_field_;
    std::string from_, to_;
    bool date_negate_ = false;
    bool dates_ = false;
};

} // namespace kv
