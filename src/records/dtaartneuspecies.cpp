// The entry form's species check against the group's species list and its
// tolerance check against the twelve tolerance codes.
#include "data/dbartref.h"
#include "data/mydbserver.h"
#include "platform/gui/control.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "records/dtaartneu.h"
#include "refs/dlgrefart.h"
#include "refs/dlgreftol.h"

namespace kv {

namespace {

// The tolerance codes and their texts, as the picker shows them.
Array tolerance_rows() {
    // Element 0 of a row is the code that TOLCHECK compares and stores, element 1 only the text
    // shown. The blank code comes first, so a blank or empty field counts as an exact place.
    const std::pair<const char*, const char*> rows[] = {
        {" ", "    Genauer Fundort"},     {"1", "    100m um H/R-Wert"},   {"2", "    250m um H/R-Wert"},
        {"3", "    500m um H/R-Wert"},    {"4", "  1000m um H/R-Wert"},   {"5", "  2500m um H/R-Wert"},
        {"6", "  5000m um H/R-Wert"},     {"7", " 10000m um H/R-Wert"},   {"M", "        MTB        "},
        {"Q", "        MTBQ       "},     {"S", "        MTB16      "},   {"N", "        NSG        "}};
    Array out;
    for (const auto& [code, text] : rows) out.push_back(Usual(Array{Usual(code), Usual(text)}));
    return out;
}

// True only for a real hit. On a miss, a soft seek still leaves the cursor at the next higher key,
// so callers ignore its result and use it just to place the picker's list.
bool seek(DBSERVER& s, const std::string& key, bool soft = false) {
    return s.SEEK(Usual(key), Usual(soft)) && s.FOUND();
}

} // namespace

// Returns true on every path, so the outcome shows in the form's fields and not in the result. A
// hit fills them at once; a miss, an empty text or force opens the picker.
bool DTAARTNEU::ARTCHECK(bool force) {
    KV_ROUTINE("DTAARTNEU:ARTCHECK");
    auto keep = weak_from_this().lock();
    auto server = std::make_shared<DBARTREF>();
    server->INIT(Usual(), Usual(keep));
    server->AUTOCLOSE(false);
    // Closes the server on each way out, the early returns included.
    struct Close {
        std::shared_ptr<DBARTREF>& s;
        ~Close() {
            if (s->USED()) s->CLOSE();
        }
    } close{server};
    CONTROL* edit = control("SLEARTBEZ");
    if (!edit || !server->USED()) return true;
    const std::string text = edit->TEXTVALUE();
    const std::string t = RTRIM(text);
    const long len = static_cast<long>(t.size());
    bool found = false;
    if (len <= 4) {
        // The server opens in ARTKURZ: a shorter text finds the first abbreviation beginning with it.
        found = seek(*server, LEFT(t, 4));
        if (!found) seek(*server, LEFT(t, 4), true);
    } else if (len == 7 && t[3] == ' ') {
        server->SETORDER(Usual("GATT_SPEC"));
        // The blank at index 3 is dropped and the rest upper-cased: "Tur mer" is sought as
        // "TURMER".
        const std::string key = UPPER(t.substr(0, 3) + t.substr(4));
        found = seek(*server, key);
        if (!found) seek(*server, key, true);
    } else {
        // A hit under GATTUNG skips the search under ART. Only when both miss does the soft seek
        // move the cursor near the typed text.
        server->SETORDER(Usual("GATTUNG"));
        found = seek(*server, t);
        server->SETORDER(Usual("ART"));
        if (!found) {
            found = seek(*server, t);
            if (!found) seek(*server, t, true);
        }
    }
    // Only the verdict is dropped; the cursor stays where the search put it, and the picker gets
    // the same server.
    if (force) found = false;
    // Reads the server's current record, so nothing may move the cursor between the hit or the
    // choice and this call.
    auto fill = [&] {
        DBSERVER& s = *server;
        auto field = [&](const char* name) { return s.FIELDGET(Usual(name)).str(); };
        if (CONTROL* c = control("SLEARTBEZ")) c->VALUE(Usual(field("ART")));
        put_edit_value("ART", field("ARTK_K"));
        if (CONTROL* c = control("SLEWISS")) c->VALUE(Usual(RTRIM(field("GATTUNG")) + " " + field("SPECIES")));
        if (CONTROL* c = control("SLERL")) c->VALUE(Usual(field("RL_KR")));
        if (auto record = melvos()) {
            record->FIELDPUT(Usual("RL_KAT"), Usual(field("RL_KR")));
            record->FIELDPUT(Usual("ARTCODE"), Usual(field("SYS_CO")));
        }
    };
    if (found && !t.empty()) {
        fill();
        return true;
    }
    // Chosen by length alone, replacing whatever order the search left: a seven-character
    // abbreviation is also listed by ART.
    server->SETORDER(Usual(len > 4 ? "ART" : "UPPERKURZ"));
    auto picker = make_picker<DLGREFART>(keep, Usual(ObjectPtr(server)));
    picker->SHOW();
    if (picker->RESULT() == 1) fill();
    picker->DESTROYDIALOG();
    if (CONTROL* next = control("ANZAHL")) next->SETFOCUS();
    return true;
}

// A text passes if some code begins with it: "M" fits, "12" does not, because it is longer than
// the code "1".
bool DTAARTNEU::TOLCHECK(bool force) {
    KV_ROUTINE("DTAARTNEU:TOLCHECK");
    auto keep = weak_from_this().lock();
    const Array rows = tolerance_rows();
    CONTROL* edit = control("TOLERANZ");
    if (!edit) return true;
    const std::string text = edit->TEXTVALUE();
    bool matched = false;
    // The xBase comparison stops at the text's length: the empty text matches the first row.
    for (const Usual& row : rows)
        if ((*row.array())[0].str().compare(0, text.size(), text) == 0) {
            matched = true;
            break;
        }
    if (matched && !force) return true;
    auto list = std::make_shared<Array>(rows);
    auto picker = std::make_shared<DLGREFTOL>(keep);
    picker->INIT(keep, Usual(list), Usual(1L));
    picker->SHOW();
    // The row under the cursor, however the picker ended.
    if (TBROWSECONTROL* grid = picker->TBC1()) {
        const long ptr = static_cast<long>(grid->XPTR.integer());
        // The cursor position counts from 1: position 9 reads index 8, the code "M". Anything
        // outside the list leaves the field as it was.
        if (ptr >= 1 && ptr <= static_cast<long>(list->size()))
            put_edit_value("TOLERANZ", (*(*list)[static_cast<std::size_t>(ptr - 1)].array())[0].str());
    }
    picker->DESTROYDIALOG();
    if (CONTROL* next = control("NACHWEIS")) next->SETFOCUS();
    return true;
}

} // namespace kv
