/*
 * Supplies reference field layouts by name and tests whether a table on disk matches one of them.
 * Three layouts are built from the constants here, and the fourth comes from KORVAN_KVL.
 * CHECKDBSTRUCTURE reads the table's structure through one driver, then through another if that
 * fails, with the error handler exchanged for the duration. It then brings both lists into Field
 * form and compares them position by position, so the order of the rows in the constants is part
 * of each layout.
 */
#include "files/basestruct.h"

#include <memory>

#include "core/errorhandler.h"
#include "data/dbmelvos.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbfilespec.h"

namespace kv {

namespace {

// decimals defaults to 0, so only a row with decimal places has to name them, as N_HOEHE does with
// 5, 2.
struct Row {
    const char* name;
    const char* type;
    long width;
    long decimals = 0;
};

// The predecessor's find table.
const Row kMelvos[] = {
    {"ART", "C", 4},      {"CODE", "C", 4},     {"DATUM", "D", 8},    {"UHRZEIT", "C", 9},  {"SCHU_GEB", "C", 7},
    {"ORTSNAME", "C", 15}, {"ORTLOKAL", "C", 30}, {"RL_KAT", "C", 1},  {"GK_R", "N", 6},     {"GK_H", "N", 6},
    {"QUADR", "C", 7},    {"TOLERANZ", "C", 1}, {"ANZAHL", "N", 6},   {"MAENNL", "N", 4},   {"WEIBL", "N", 4},
    {"ADULT", "N", 2},    {"IMMAT", "N", 2},    {"ANZSPEZ", "C", 3},  {"VERH", "C", 3},     {"BIOTOP", "C", 7},
    {"KOMMENT", "M", 10}, {"BEOBACHT", "C", 20}, {"HOEHE", "N", 4},   {"NACHWEIS", "C", 5}, {"QUELLE", "C", 2},
    {"MARKE", "C", 1},
};

// The system's older find table.
const Row kKorvan[] = {
    {"ART", "C", 4},       {"ARTCODE", "C", 7},   {"DATUM", "D", 8},    {"UHRZEIT", "C", 9},   {"SCHU_GEB", "C", 10},
    {"ORTSNAME", "C", 35}, {"ORTLOKAL", "C", 30}, {"RL_KAT", "C", 1},   {"GK_R", "N", 7},      {"GK_H", "N", 7},
    {"QUADR", "C", 7},     {"TOLERANZ", "C", 1},  {"ANZAHL", "N", 6},   {"MAENNL", "N", 4},    {"WEIBL", "N", 4},
    {"ADULT", "N", 4},     {"IMMAT", "N", 4},     {"ANZSPEZ", "C", 3},  {"VERH", "C", 3},      {"BIOTOP", "C", 8},
    {"KOMMENT", "M", 10},  {"BEOBACHT", "C", 20}, {"HOEHE", "N", 4},    {"NACHWEIS", "C", 5},  {"QUELLE", "C", 2},
    {"MARKE", "C", 1},     {"KREIS", "C", 3},     {"WEITERGABE", "C", 1}, {"SENS", "C", 1},    {"KONTROLLE", "C", 1},
    {"IMPORT", "C", 1},    {"JAHRESBER", "C", 1}, {"REFNR", "N", 7},
};

// The predecessor's nest card, up to its six visit groups.
const Row kNestHead[] = {
    {"REF", "C", 24},     {"PAAR_NR", "C", 6},  {"M_RING", "C", 10},   {"W_RING", "C", 10},
    {"STANDORT", "C", 42}, {"NESTMAT", "C", 42}, {"ERBAUER", "C", 4},  {"N_HOEHE", "N", 5, 2},
    {"STAT_N", "C", 1},   {"VOLLGELEGE", "N", 2}, {"GESCHLUE", "N", 2}, {"AUSGEFLOG", "N", 2},
};

Usual row(std::string name, const char* type, long width, long decimals) {
    return Usual(Array{Usual(std::move(name)), Usual(type), Usual(width), Usual(decimals)});
}

// The array length is deduced from the argument, so a row added to a constant is picked up without
// a count to adjust.
template <std::size_t N> void add_rows(Array& out, const Row (&rows)[N]) {
    for (const Row& r : rows) out.push_back(row(r.name, r.type, r.width, r.decimals));
}

// The 12 head fields, six groups of four and two closing fields make 38. The groups run DAT1, EI1,
// JUV1, BEM1, then DAT2 and so on; gathering all DAT fields first would break the match by
// position.
Array nestkarte() {
    Array out;
    add_rows(out, kNestHead);
    for (int n = 1; n <= 6; ++n) {
        const std::string k = std::to_string(n);
        out.push_back(row("DAT" + k, "D", 8, 0));
        out.push_back(row("EI" + k, "N", 2, 0));
        out.push_back(row("JUV" + k, "N", 2, 0));
        out.push_back(row("BEM" + k, "C", 20, 0));
    }
    out.push_back(row("FREI1", "C", 42, 0));
    out.push_back(row("FREI2", "C", 42, 0));
    return out;
}

// The rows' values: name, type, width, decimals.
struct Field {
    std::string name, type;
    long long width = 0, decimals = 0;
};

// Brings a row from either source into one comparable form. A value that holds no array gives an
// empty Field, and an element beyond a short row is read as NIL rather than past the end.
Field field_of(const Usual& r) {
    Field f;
    const ArrayPtr& a = r.array();
    if (!a) return f;
    auto at = [&](std::size_t i) { return i < a->size() ? (*a)[i] : Usual(); };
    // The name may be held as a symbol or as a string; both become plain text here.
    f.name = at(0).is_symbol() ? at(0).symbol().name() : at(0).str();
    f.type = at(1).str();
    f.width = at(2).integer();
    f.decimals = at(3).integer();
    return f;
}

// Puts the caller's error block back on every way out.
class KeepErrorBlock {
public:
    KeepErrorBlock() : saved_(error_handler()) {}
    ~KeepErrorBlock() { set_error_handler(saved_); }
    // A copy would put the saved handler back a second time, at a moment of its own, so copying is
    // ruled out.
    KeepErrorBlock(const KeepErrorBlock&) = delete;
    KeepErrorBlock& operator=(const KeepErrorBlock&) = delete;

private:
    ErrorHandler saved_;
};

// The table's rows through one driver; false when the driver cannot read it.
bool read_struct(const std::string& path, const char* driver, Array& rows) {
    std::shared_ptr<DBFILESPEC> spec;
    // guarded reports an error raised during construction as false, which lets the caller go on to
    // the next driver.
    if (!guarded([&] { spec = std::make_shared<DBFILESPEC>(path, driver); })) return false;
    if (!spec || !spec->VALID()) return false;
    // rows is assigned only on success, so a failed first driver leaves the array untouched for
    // the second.
    rows = spec->DBSTRUCT();
    return true;
}


} // namespace

// The array is built anew on each call, so a caller that changes its rows does not alter the
// constants.
Usual GETBASESTRUCT(std::string_view name) {
    Array out;
    if (name == "MELVOS") add_rows(out, kMelvos);
    else if (name == "NESTKARTE") out = nestkarte();
    else if (name == "KORVAN") add_rows(out, kKorvan);
    else if (name == "KORVAN_KVL") out = KORVAN_KVL();  // the find-record server's own list
    else return Usual();
    return Usual(std::move(out));
}

long CHECKDBSTRUCTURE(const std::string& path, std::string_view name) {
    Array table;
    {
        // Declared before the handler is exchanged, so that it saves the caller's handler. The
        // enclosing block ends its life, so the comparison below already runs with that handler
        // back in force.
        KeepErrorBlock keep;
        set_error_handler([](const ErrorPtr& e) { return MYHANDLER(e, true); });
        // Predecessor tables read through the NTX driver; the system's own
        // (FPT memo) through the CDX driver. A file neither can read is no
        // table of any layout.
        if (!read_struct(path, "DBFNTX", table) && !read_struct(path, "DBFCDX", table)) return 0;
    }
    const Usual ref = GETBASESTRUCT(name);
    // An unknown name gives NIL and ends here. The equal sizes tested here also allow one index to
    // serve both arrays in the loop.
    if (!ref.is_array() || ref.array()->size() != table.size()) return 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Field t = field_of(table[i]), r = field_of((*ref.array())[i]);
        // A table in the KORVAN layout checked against MELVOS passes ART, then fails at the second
        // field, where ARTCODE C 7 meets CODE C 4. Only names ignore letter case; the type must
        // match exactly.
        if (UPPER(t.name) != UPPER(r.name) || t.type != r.type || t.width != r.width || t.decimals != r.decimals)
            return 0;
    }
    // A match with MELVOS returns 26, and one with KORVAN returns 33.
    return static_cast<long>(table.size());
}

} // namespace kv
