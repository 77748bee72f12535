// The table view's cell writes: the code, species and date checks of the
// checked columns and the formatted write of the place and observer columns.
#include <string_view>

#include "data/dbartref.h"
#include "data/mydbserver.h"
#include "forms/fwfunctions.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/runtime/transform.h"
#include "records/codelookups.h"
#include "records/datetexts.h"
#include "records/dtaartbrowse.h"
#include "refs/dlgrefart.h"
#include "refs/dlgreferenz.h"

namespace kv {

namespace {

// A cell value as text (the checked columns are all character fields).
std::string text_of(const Usual& v) { return v.is_string() ? v.str() : v.is_nil() ? std::string() : v.str(); }

// Closes a lookup server when the check leaves.
struct CloseAtEnd {
    std::shared_ptr<MYDBSERVER> s;
    ~CloseAtEnd() {
        // An empty pointer or a server that is already closed is passed over, so this runs
        // unharmed on every return path, early ones included.
        if (s && s->USED()) s->CLOSE();
    }
};

// True means an exact hit. With soft set, a miss leaves the record pointer at the next higher key
// while FOUND() stays false, and the callers below use that position without looking at the
// result.
bool seek(DBSERVER& s, const std::string& key, bool soft) { return s.SEEK(Usual(key), Usual(soft)) && s.FOUND(); }

} // namespace

// Each path answers false, because the value has either been written here already or is dropped on
// purpose. The branch is chosen by the column's field name in capitals: ART, then DATUM, then the
// fields with a code check, and the rest are stored as they came.
Usual DTAARTBROWSE::REFCHECK(const Usual& value, const Usual&, const Usual&, TBCOLUMN& column) {
    KV_ROUTINE("DTAARTBROWSE:REFCHECK");
    // Holds the view for the whole call, as a check may show a picker and the last outside
    // reference could go while it is open.
    auto keep = weak_from_this().lock();
    const std::string field = UPPER(column.FIELDNAME);
    const std::string text = text_of(value);
    // The species check writes its three fields itself.
    if (field == "ART") {
        ARTCHECK(false, text);
        return Usual(false);
    }
    Usual store = value;
    if (field == "DATUM") {
        bool valid = true;
        const std::string date = DTAARTBROWSE_DATUMVALID(text, shell(), &valid);
        // A wrong date is reported and not stored: the cell shows the stored text again.
        if (!valid) return Usual(false);
        store = Usual(date);
    } else if (const CodeCheck* def = code_check_of_field(field); def && field != "SPERR") {
        // With force false a code that is in the table passes without a picker. SPERR is left out
        // of this branch although a check may exist for it, so its value is stored as typed.
        store = Usual(code_cell_check(def->check, false, text));
    }
    // A column whose server is missing or is no DBSERVER writes nothing. The field position is
    // preferred, and a position of 0 or less falls back to the field name.
    if (auto* db = dynamic_cast<DBSERVER*>(column.SERVER.get()))
        FIELDPUTLOCKED(*db, column.FIELDPOS > 0 ? Usual(column.FIELDPOS) : Usual(field), store);
    return Usual(false);
}

// Answers nil when the column is not one of the three known fields or has no server, otherwise the
// result of the locked write.
Usual DTAARTBROWSE::WRITECOLUMN(const Usual& value, const Usual&, const Usual&, TBCOLUMN& column) {
    KV_ROUTINE("DTAARTBROWSE:WRITECOLUMN");
    const std::string field = UPPER(column.FIELDNAME);
    std::string picture;
    // In a picture "!" makes a capital and "X" takes the character as it is, so this one covers 1
    // + 34 = 35 characters and "berlin" gets a capital B. In "!XX!XX" the first and fourth
    // characters become capitals: "abcdef" is stored as "AbcDef".
    if (field == "ORTSNAME") picture = "!" + std::string(34, 'X');
    else if (field == "ORTLOKAL") picture = "!" + std::string(49, 'X');
    else if (field == "BEOBACHT") picture = "!XX!XX";
    else return Usual();
    auto* db = dynamic_cast<DBSERVER*>(column.SERVER.get());
    if (!db) return Usual();
    return FIELDPUTLOCKED(*db, Usual(field), Usual(TRANSFORM(Usual(text_of(value)), picture)));
}

// Looks the text up by exact key first, then positions softly, and shows the picker when there is
// no usable hit. The answer is the code as the table spells it, a row of blanks after a cancelled
// picker, or the text itself when there is no such check or table.
std::string DTAARTBROWSE::code_cell_check(const char* check, bool force, const std::string& value) {
    const CodeCheck* def = code_check(check);
    if (!def) return value;
    auto keep = weak_from_this().lock();
    // Built before the first return that follows it, so the lookup table is closed on each way
    // out.
    CloseAtEnd close{open_code_lookup(check)};
    MYDBSERVER& server = *close.s;
    // Closing is left to CloseAtEnd: the picker works on this same server, and its row is still
    // read after SHOW.
    server.AUTOCLOSE(false);
    // A table that cannot be opened leaves the text as typed.
    if (!server.USED()) return value;
    server.SETORDER(Usual("CODE"));
    // The key is brought to the width of the code, since an exact seek compares the blanks too:
    // with a width of 3, "A" is sought as "A" and two blanks.
    bool found = seek(server, PADR(value, def->code_width), false);
    // Only positions the picker near the text.
    if (!found) seek(server, UPPER(value), true);
    // A forced call forgets the hit but not the position, so the picker starts from the row that
    // was found.
    if (force) found = false;
    // Blank text does not count as a hit even if the table holds a blank code; it leads to the
    // picker.
    if (found && !ALLTRIM(value).empty()) return server.FIELDGET(Usual(def->code_field)).str();
    auto picker = make_code_picker(check, keep, Usual(ObjectPtr(close.s)));
    picker->SHOW();
    // Cancelling answers blanks over the full code width, which REFCHECK then stores as an empty
    // code.
    std::string result(static_cast<std::size_t>(def->code_width), ' ');
    if (picker->RESULT() == 1) result = server.FIELDGET(Usual(def->code_field)).str();
    picker->DESTROYDIALOG();
    return result;
}

// This wrapper and the six below differ only in the name of their check. REFCHECK does not pass
// through them but calls code_cell_check with the name from the field's definition.
std::string DTAARTBROWSE::ANZSPEZCHECK(bool force, const std::string& value) {
    KV_ROUTINE("DTAARTBROWSE:ANZSPEZCHECK");
    return code_cell_check("ANZSPEZCHECK", force, value);
}
std::string DTAARTBROWSE::VERHCHECK(bool force, const std::string& value) {
    KV_ROUTINE("DTAARTBROWSE:VERHCHECK");
    return code_cell_check("VERHCHECK", force, value);
}
std::string DTAARTBROWSE::KREISCHECK(bool force, const std::string& value) {
    KV_ROUTINE("DTAARTBROWSE:KREISCHECK");
    return code_cell_check("KREISCHECK", force, value);
}
std::string DTAARTBROWSE::SCHUCHECK(bool force, const std::string& value) {
    KV_ROUTINE("DTAARTBROWSE:SCHUCHECK");
    return code_cell_check("SCHUCHECK", force, value);
}
std::string DTAARTBROWSE::BIOCHECK(bool force, const std::string& value) {
    KV_ROUTINE("DTAARTBROWSE:BIOCHECK");
    return code_cell_check("BIOCHECK", force, value);
}
std::string DTAARTBROWSE::NACHWCHECK(bool force, const std::string& value) {
    KV_ROUTINE("DTAARTBROWSE:NACHWCHECK");
    return code_cell_check("NACHWCHECK", force, value);
}
std::string DTAARTBROWSE::QUELLCHECK(bool force, const std::string& value) {
    KV_ROUTINE("DTAARTBROWSE:QUELLCHECK");
    return code_cell_check("QUELLCHECK", force, value);
}

std::string DTAARTBROWSE::ARTCHECK(bool force, const std::string& value) {
    KV_ROUTINE("DTAARTBROWSE:ARTCHECK");
    auto keep = weak_from_this().lock();
    auto record = melvos();
    // Read first, because it is the answer for the exits that write nothing.
    const std::string stored = record ? record->FIELDGET(Usual("ART")).str() : std::string();
    auto list = std::make_shared<DBARTREF>();
    list->INIT(Usual(), Usual(entry_form()));
    list->AUTOCLOSE(false);
    CloseAtEnd close{list};
    if (!list->USED() || !record) return stored;
    // Abbreviations only: the first letter a capital, four characters.
    const std::string formatted = TRANSFORM(Usual(value), "!XXX");
    bool found = false;
    if (RTRIM(formatted).size() <= 4) {
        found = seek(*list, PADR(formatted, 4), false);
        if (!found) seek(*list, formatted, true);
    }
    if (force) found = false;
    bool chosen = found && !ALLTRIM(formatted).empty();
    if (!chosen) {
        // The seeks above ran in the order the list opened with; the order is changed for the
        // picker alone, and the record they reached stays current.
        list->SETORDER(Usual("UPPERKURZ"));
        auto picker = make_picker<DLGREFART>(keep, Usual(ObjectPtr(list)));
        picker->SHOW();
        chosen = picker->RESULT() == 1;
        picker->DESTROYDIALOG();
    }
    // A cancelled picker leaves the record's species as it was.
    if (!chosen) return stored;
    // The list now stands on the sought or the picked row, and all three values come from that one
    // row, so code and category match the species.
    const Usual abbreviation = list->FIELDGET(Usual("ARTK_K"));
    fields_put_locked(*record, {{Usual("ART"), abbreviation},
                                {Usual("ARTCODE"), list->FIELDGET(Usual("SYS_CO"))},
                                {Usual("RL_KAT"), list->FIELDGET(Usual("RL_KR"))}});
    // Read back from the record instead of answering the abbreviation, so the result is what the
    // record really holds after the write.
    return record->FIELDGET(Usual("ART")).str();
}

// Does not ask for the valid flag. REFCHECK needs it and therefore calls the free function
// directly.
std::string DTAARTBROWSE::DATUMVALID(const std::string& text) {
    KV_ROUTINE("DTAARTBROWSE:DATUMVALID");
    return DTAARTBROWSE_DATUMVALID(text, shell());
}

} // namespace kv
