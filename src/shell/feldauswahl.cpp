/*
 * Turns the INI section "Felder" into two lists of field names, lets the user move names between
 * them, and writes the result back. FELDAUSWAHL reads the choice, hands both lists to a chooser
 * created by class name and reads the same two members back once SHOW returns. The lists travel as
 * dynamic arrays, which rows_of and keys_of convert at either end. The INI file is written only
 * when the chooser's RESULT is 1.
 */
#include "shell/feldauswahl.h"

#include "core/commanderrors.h"
#include "core/inifile.h"
#include "core/globals.h"
#include "files/basestruct.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "shell/shlwindow.h"

namespace kv {

namespace {
// Fields that are never carried over, in the order they are taken out.
const char* const kNeverOffered[] = {"ARTCODE", "RL_KAT", "MARKE", "WEITERGABE", "SENS", "KONTROLLE", "REFNR"};
} // namespace

FieldChoice field_choice(std::vector<std::pair<std::string, std::string>> section) {
    if (section.empty()) {
        const Usual layout = GETBASESTRUCT("KORVAN_KVL");
        if (layout.is_array() && layout.array())
            for (const Usual& row : *layout.array()) section.emplace_back((*row.array())[0].str(), "False");
    }
    // At most one pair goes per name: with the keys "MARKE" and "MARKE2" in that order, the first
    // is erased and the second stays on offer.
    for (const char* name : kNeverOffered) {
        const std::string n = name;
        for (auto it = section.begin(); it != section.end(); ++it) {
            // The key begins with the name (for the layout's names: equality).
            if (it->first.compare(0, n.size(), n) == 0) {
                // Erasing invalidates the iterator, so the search has to stop here.
                section.erase(it);
                break;
            }
        }
    }
    FieldChoice choice;
    // Only the exact text "False" puts a field on the left; "false" or an empty value counts as
    // chosen.
    for (const auto& [key, value] : section) {
        (value == "False" ? choice.left : choice.right).push_back(key);
        choice.offered.push_back(key);
    }
    return choice;
}

FieldChoice field_choice(const INIFILE& ini) { return field_choice(ini.GETARRAY("Felder")); }

void write_field_choice(INIFILE& ini, const FieldChoice& choice) {
    // One write: a file that cannot take it keeps the whole old choice.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& k : choice.right) pairs.emplace_back(k, "True");
    for (const std::string& k : choice.left) pairs.emplace_back(k, "False");
    ini.write_strings("Felder", pairs);
}

namespace {
// The key fills both columns of its row, and keys_of later reads back the first.
Array rows_of(const std::vector<std::string>& keys) {
    Array rows;
    for (const std::string& k : keys) rows.push_back(Usual(Array{Usual(k), Usual(k)}));
    return rows;
}
// Takes rows that are arrays or bare strings. A table that is not an array gives an empty list,
// and other rows are skipped.
std::vector<std::string> keys_of(const Usual& table) {
    std::vector<std::string> keys;
    if (!table.is_array() || !table.array()) return keys;
    for (const Usual& r : *table.array()) {
        if (r.is_array() && r.array() && !r.array()->empty()) keys.push_back((*r.array())[0].str());
        else if (r.is_string()) keys.push_back(r.str());
    }
    return keys;
}
} // namespace

SHLWINDOW& SHLWINDOW::FELDAUSWAHL() {
    KV_ROUTINE("SHLWINDOW:FELDAUSWAHL");
    auto ini = GETGLOBAL("OINI").as<INIFILE>();
    if (!ini || !class_creatable("DLGSUBSETSELECTION")) return *this;
    const FieldChoice choice = field_choice(*ini);
    auto keep = weak_from_this().lock();
    ObjectPtr dlg = create_instance("DLGSUBSETSELECTION", Array{Usual(ObjectPtr(keep))});
    if (!dlg) return *this;
    if (auto* w = dynamic_cast<WINDOW*>(dlg.get())) w->CAPTION("Feldauswahl für die Übernahme von Datensatzinhalten"_cp);
    ivar_put(*dlg, "SOURCECAPTION", Usual("Verfügbare Felder"_cp));
    ivar_put(*dlg, "TARGETCAPTION", Usual("Gewählte Felder"_cp));
    ivar_put(*dlg, "SOURCELOOKUPTABLE", Usual(rows_of(choice.left)));
    ivar_put(*dlg, "TARGETLOOKUPTABLE", Usual(rows_of(choice.right)));
    send(*dlg, "SHOW");
    // Reading RESULT straight after SHOW relies on SHOW returning only when the dialog has ended.
    if (ivar_get(*dlg, "RESULT").integer() != 1) return *this;
    FieldChoice chosen;
    chosen.left = keys_of(ivar_get(*dlg, "SOURCELOOKUPTABLE"));
    chosen.right = keys_of(ivar_get(*dlg, "TARGETLOOKUPTABLE"));
    CommandErrors errors(this, "Feldauswahl");
    // Takes out a failure left by an earlier write, so that the one noted below belongs to this
    // write.
    ini->take_write_failure();
    write_field_choice(*ini, chosen);
    errors.note(ini->take_write_failure());
    return *this;
}

} // namespace kv
