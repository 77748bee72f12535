/*
 * Decides whether a find record meets the criteria of the search dialog. There are two routes:
 * DATENSUCHE reads the dialog again for each record and counts the hit, while SearchPredicate
 * reads it once and then tests many records without counting. Both go through the text table, the
 * number table and the date in that order and stop at the first failure, so a rule changed in one
 * route must be changed in the other. The coordinate window is a separate test that neither route
 * calls.
 */
#include "search/datensuche.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "core/strfuncs.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/runtime/cp1252.h"
#include "platform/xbase/dataserver.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

// In the order of testing, with the width of each text criterion's prefill of "*".
constexpr TextCriterion kTexts[] = {
    {"ART", "CHKART", 4},          {"ARTCODE", "CHKARTCODE", 7},    {"RL_KAT", "CHKRL", 1},
    {"ORTSNAME", "CHKORTSNAME", 35}, {"ORTLOKAL", "CHKORTLOKAL", 50}, {"KREIS", "CHKKREIS", 3},
    {"SCHU_GEB", "CHKSCHUGEB", 10}, {"BIOTOP", "CHKBIOTOP", 8},      {"ANZSPEZ", "CHKANZSPEZ", 3},
    {"VERH", "CHKVERH", 3},         {"NACHWEIS", "CHKNACHWEIS", 5},  {"QUELLE", "CHKQUELLE", 2},
    {"QUADR", "CHKQUADR", 7},       {"TOLERANZ", "CHKTOLERANZ", 1},  {"IMPORT", "CHKIMPORT", 1},
    {"JAHRESBER", "CHKJAHRESBER", 1}, {"BEOBACHT", "CHKBEOBACHT", 6}, {"UHRZEIT", "CHKUHRZEIT", 9},
    {"LIT", "CHKLIT", 6},           {"SPERR", "CHKSPERR", 3},
};

// The first name of a row serves twice, as the dialog's edit and as the table's field, so the two
// must stay named alike.
constexpr NumCriterion kNumbers[] = {
    {"HOEHE", "CHKHOEHE", "SLEHOEHEVORZ"},    {"ANZAHL", "CHKANZAHL", "SLEANZAHLVORZ"},
    {"MAENNL", "CHKMAENNL", "SLEMAENNLVORZ"}, {"WEIBL", "CHKWEIBL", "SLEWEIBLVORZ"},
    {"ADULT", "CHKADULT", "SLEADULTVORZ"},    {"IMMAT", "CHKIMMAT", "SLEIMMATVORZ"},
};

// The empty mask of a date edit, or nothing but blanks and points.
bool empty_date_text(std::string_view t) {
    // An empty text passes as well, since all_of holds for an empty range.
    return std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '.'; });
}

// The part of the free find date that a range is judged by.
std::string comparison_text(std::string_view datum) {
    const std::string trimmed = RTRIM(datum);
    const auto dashes = std::count(trimmed.begin(), trimmed.end(), '-');
    std::string r;
    // With one dash, "01.05.1990-" and "-01.05.1990" both give "01.05.1990", and
    // "01.05.1990-10.05.1990" gives "10.05.1990". A lone "-" meets the first condition and stays
    // "-".
    if (dashes == 1) {
        const std::size_t at = trimmed.find('-');
        if (at + 1 == trimmed.size()) r = trimmed.substr(0, 10);   // open end "d-"
        else if (at == 0) r = trimmed.substr(1, 10);                // open start "-d"
        else r = trimmed.substr(at + 1);                             // a range: its end date
    } else {
        // No dash, or more than one: the first ten characters count, so "1990-05-10" stays whole.
        r = trimmed.substr(0, 10);
    }
    // Trailing blanks count for nothing, as for every criterion.
    return RTRIM(r);
}

// A value that is no string counts as empty text instead of failing.
std::string text_of(const Usual& v) { return v.is_string() ? v.str() : std::string(); }

Usual criterion(Object& dialog, const char* name) { return ivar_get(dialog, name); }

} // namespace

std::span<const TextCriterion> text_criteria() { return kTexts; }
std::span<const NumCriterion> number_criteria() { return kNumbers; }

bool ZEICHENSUCHE(std::string_view criterion, bool negate, std::string_view record) {
    const bool match = WILDCARD(RTRIM(criterion), RTRIM(record));
    return negate ? !match : match;
}

// Negating ">" gives "<" and not "<=", so an equal value fails either way: criterion 5 and record
// 5 give false for ">" with and without negate. The operator "*" ignores negate.
bool NUMSUCHE(double criterion, bool negate, double record, std::string_view op) {
    if (op == "*") return true;
    if (op == "=") return negate ? record != criterion : record == criterion;
    if (op == ">") return negate ? record < criterion : record > criterion;
    if (op == "<") return negate ? record > criterion : record < criterion;
    return false;
}

// Without any date the record passes even when negated. In the other cases negate gives the exact
// opposite, because the ends belong to the range: from 1 May on includes 1 May, and negated it
// starts at 30 April and runs back.
bool DATUMSUCHE(Date from, Date to, bool negate, Date record) {
    const bool f = !from.empty(), t = !to.empty();
    if (!f && !t) return true;
    if (from == to) return negate ? record != from : record == from;
    if (!t) return negate ? record < from : record >= from;
    if (!f) return negate ? record > to : record <= to;
    return negate ? (record < from || record > to) : (from <= record && record <= to);
}

bool BEODATSUCHE(std::string_view from_text, std::string_view to_text, bool negate, std::string_view record) {
    const std::string from = empty_date_text(from_text) ? std::string() : RTRIM(from_text);
    const std::string to = empty_date_text(to_text) ? std::string() : RTRIM(to_text);
    const std::string r = comparison_text(record);
    // Must come before the comparison of equal texts: two empty ends are equal too, and would
    // there accept only records without a date.
    if (from.empty() && to.empty()) return true;
    // The same text at both ends compares as text.
    if (from == to) return negate ? r != from : r == from;
    // Else as dates; an unreadable one is the empty date, before every date.
    const Date rd = CTOD(r), fd = CTOD(from), td = CTOD(to);
    // A span is judged by its end date: "28.04.1990-03.05.1990" passes a start of 01.05.1990
    // although it began earlier. With one readable limit, a record that is no date fails a lone
    // start and passes a lone end.
    if (to.empty()) return negate ? rd < fd : rd >= fd;
    if (from.empty()) return negate ? rd > td : rd <= td;
    return negate ? (rd < fd || rd > td) : (fd <= rd && rd <= td);
}

// The empty mask is accepted first, because CTOD answers with the empty date for it as for
// unreadable text.
bool date_criterion_readable(std::string_view text) { return empty_date_text(text) || !CTOD(RTRIM(text)).empty(); }

bool BEO_IN_RECHTECK(double lo_r, double lo_h, double ru_r, double ru_h, double gk_r, double gk_h) {
    if (lo_r == 0 || lo_h == 0 || ru_r == 0 || ru_h == 0) return true;
    // Whole metres, cut.
    const double r1 = std::trunc(lo_r), r2 = std::trunc(ru_r), h1 = std::trunc(lo_h), h2 = std::trunc(ru_h);
    // Sorting the edges lets the corners come in either order. Only the corners were cut, not the
    // record's values: corners 10.9 and 5.2 give the range 5 to 10, and a record at 10.4 lies
    // outside.
    const double left = std::min(r1, r2), right = std::max(r1, r2);
    const double bottom = std::min(h1, h2), top = std::max(h1, h2);
    return left <= gk_r && gk_r <= right && bottom <= gk_h && gk_h <= top;
}

bool BEO_IN_RECHTECK(double lo_r, double lo_h, double ru_r, double ru_h, DATASERVER& source) {
    return BEO_IN_RECHTECK(lo_r, lo_h, ru_r, ru_h, source.FIELDGET(Usual("GK_R")).num(),
                           source.FIELDGET(Usual("GK_H")).num());
}

// Looks the field up once, so that test() need not search by name for each record. FIELDPOS counts
// from 1 and the raw index from 0: position 3 gives index 2. A field the table lacks keeps its
// name as key and is asked for through FIELDGET.
SearchPredicate::Field SearchPredicate::field_of(DATASERVER& source, const char* name) const {
    const long pos = source.FIELDPOS(Usual(name));
    if (pos <= 0) return {Usual(name), -1};
    return {Usual(pos), raw_ ? static_cast<int>(pos - 1) : -1};
}

// The view returned may point into the table's record or into scratch. Use it up before the record
// moves or scratch is filled again.
std::string_view SearchPredicate::text(DATASERVER& source, const Field& f, std::string& scratch) const {
    if (f.index >= 0) {
        // The cast holds because an index of 0 or more is given out only when the source is
        // exactly a DBSERVER; test() must therefore get the source the predicate was made for.
        const xbase::DbfTable& t = static_cast<DBSERVER&>(source).table();
        const std::string_view raw = t.raw_field(t.record(), f.index);
        if (!t.oem()) return raw;
        // An OEM table is converted to cp1252 before matching; other raw text goes out without a
        // copy.
        scratch = cp850_to_cp1252(raw);
    } else {
        scratch = text_of(source.FIELDGET(f.key));
    }
    return scratch;
}

// typeid asks for the exact class: a server derived from DBSERVER may answer FIELDGET in its own
// way, so it is read through FIELDGET and not from the raw record.
SearchPredicate::SearchPredicate(Object& dialog, DATASERVER& source) : raw_(typeid(source) == typeid(DBSERVER)) {
    for (const TextCriterion& c : kTexts) {
        const std::string wanted = RTRIM(text_of(criterion(dialog, c.field)));
        const bool negate = criterion(dialog, c.negation).logic();
        // A pattern of "*" alone takes every text.
        if (!negate && !wanted.empty() && wanted.find_first_not_of('*') == std::string::npos) continue;
        // A negated "*" is kept, as it turns every record away.
        texts_.push_back({field_of(source, c.field), wildcard_pattern(wanted), negate});
    }
    for (const NumCriterion& c : kNumbers) {
        const std::string op = text_of(criterion(dialog, c.op));
        // NUMSUCHE accepts every value for "*", negated or not, so the criterion can go. An
        // unknown operator stays and fails each record.
        if (op == "*") continue;
        numbers_.push_back({field_of(source, c.field), criterion(dialog, c.field).num(),
                            criterion(dialog, c.negation).logic(), op});
    }
    from_ = text_of(criterion(dialog, "SLEDATUMVON"));
    to_ = text_of(criterion(dialog, "SLEDATUMBIS"));
    date_negate_ = criterion(dialog, "CHKDATUM").logic();
    // One filled end is enough to need the date test. date_field_ is set only then, and test()
    // asks dates_ before it uses the field.
    dates_ = !(empty_date_text(from_) && empty_date_text(to_));
    if (dates_) date_field_ = field_of(source, "DATUM");
}

bool SearchPredicate::test(DATASERVER& source) const {
    std::string scratch;
    for (const Text& t : texts_) {
        std::string_view value = text(source, t.field, scratch);
        // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, which
        // leaves an empty view.
        value = value.substr(0, value.find_last_not_of(' ') + 1);
        // Equal flags mean failure: no match on a plain criterion, or a match on a negated one.
        if (wildcard_match(t.pattern, value) == t.negate) return false;
    }
    for (const Number& n : numbers_)
        if (!NUMSUCHE(n.value, n.negate, source.FIELDGET(n.field.key).num(), n.op)) return false;
    return !dates_ || BEODATSUCHE(from_, to_, date_negate_, text(source, date_field_, scratch));
}

// Since the dialog is read on each call, a criterion changed between two records takes effect at
// the next one, unlike in SearchPredicate.
bool DATENSUCHE(DATASERVER& source, Object& dialog) {
    // Each criterion is read in turn: none behind the first failure.
    for (const TextCriterion& c : kTexts) {
        const std::string wanted = text_of(criterion(dialog, c.field));
        const bool negate = criterion(dialog, c.negation).logic();
        if (!ZEICHENSUCHE(wanted, negate, text_of(source.FIELDGET(Usual(c.field))))) return false;
    }
    for (const NumCriterion& c : kNumbers) {
        const double wanted = criterion(dialog, c.field).num();
        const bool negate = criterion(dialog, c.negation).logic();
        const std::string op = text_of(criterion(dialog, c.op));
        if (!NUMSUCHE(wanted, negate, source.FIELDGET(Usual(c.field)).num(), op)) return false;
    }
    const std::string from = text_of(criterion(dialog, "SLEDATUMVON"));
    const std::string to = text_of(criterion(dialog, "SLEDATUMBIS"));
    const bool negate = criterion(dialog, "CHKDATUM").logic();
    if (!BEODATSUCHE(from, to, negate, text_of(source.FIELDGET(Usual("DATUM"))))) return false;
    // Reached only when all criteria have passed, so the counter holds hits and not records
    // tested.
    ivar_put(dialog, "NZAEHLER", Usual(criterion(dialog, "NZAEHLER").num() + 1));
    return true;
}

} // namespace kv
