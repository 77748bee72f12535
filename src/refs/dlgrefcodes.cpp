/*
 * Drives ten reference pickers from one table of definitions. code_picker_def finds a definition
 * by class name, the picker keeps a reference to it, INIT builds the grid from its columns, and
 * PSHINDEX toggles the server between orders 1 and 2. Server order, button caption and highlighted
 * column have to change together, because the next toggle works out the column to clear from the
 * server's order.
 */
#include "refs/dlgrefcodes.h"

#include "platform/gui/control.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

// The sequence of the column pairs is the sequence on screen. The first two must belong to orders
// 1 and 2, because the order number doubles as the number of the column to highlight: DLGREFGEMEIN
// in order 2 shows "Index: GK-R" and marks column 2, GK_R.
std::vector<CodePickerDef> make_defs() {
    // Shorthand for the two-column lists, code first and name second; search keeps its default,
    // false.
    auto code_list = [](const char* cls, const char* caption, const char* code, const char* name) {
        return CodePickerDef{cls, caption, {{"Code", code}, {"Bezeichnung", name}}, "Index: Code", "Index: Bezeichnung"};
    };
    return {
        code_list("DLGREFANZSP", "Anzspez - Referenzliste", "ANZS_COD", "ANZS_NAM"),
        code_list("DLGREFVERH", "Verhalten - Referenzliste", "VERH_COD", "VERH_NAM"),
        code_list("DLGREFSCHU", "Schutzgebiet - Referenzliste", "SCHU_COD", "SCHU_NAM"),
        code_list("DLGREFBIO", "Biotop - Referenzliste", "BIOCODE", "NAME"),
        code_list("DLGREFNACHW", "Nachweis - Referenzliste", "NACH_COD", "NACH_NAM"),
        code_list("DLGREFQUELL", "Quelle - Referenzliste", "QUEL_COD", "QUEL_NAM"),
        code_list("DLGREFKREIS", "Kreis - Referenzliste", "KZ", "KREIS"),
        code_list("DLGREFSPERR", "Sperrvermerk - Referenzliste", "SPERR_COD", "SPERR_NAM"),
        CodePickerDef{"DLGREFADR",
                      "Adress - Referenzliste",
                      {{"Code", "NAMECODE"},
                       {"Name", "NNAME"},
                       {"Vorname", "VORNAME"},
                       {"PLZ", "PLZ"},
                       {"Ort", "ORT"},
                       {"Strasse", "STRASSE"},
                       {"Telefon", "TEL"},
                       {"Firma", "FIRMA"},
                       {"Anrede", "ANREDE"}},
                      "Index: Code",
                      "Index: Name"},
        CodePickerDef{"DLGREFGEMEIN",
                      "Gemeinde - Referenzliste",
                      {{"Gemeinde", "GEMNAME"},
                       {"GK-R", "GK_R"},
                       {"GK-H", "GK_H"},
                       {"Nummer", "GEMNR"},
                       {"Kreis", "KREISKZ"},
                       {"RP", "RPKZ"}},
                      "Index: Gemeinde",
                      "Index: GK-R",
                      true},
    };
}

// Built on first use and not changed afterwards, so pointers and references to its entries stay
// valid while pickers use them.
const std::vector<CodePickerDef>& defs() {
    static const std::vector<CodePickerDef> all = make_defs();
    return all;
}

} // namespace

// Each class made by KV_CODE_PICKER dereferences the result for its own name without a test, so
// every such class needs an entry here with the same spelling.
const CodePickerDef* code_picker_def(std::string_view cls) {
    // Only the wanted name is converted, so "dlgrefadr" finds DLGREFADR, while an entry with a
    // lower-case cls would not be found.
    const std::string want = UPPER(std::string(cls));
    for (const CodePickerDef& d : defs())
        if (want == d.cls) return &d;
    return nullptr;
}

// Keeps a reference, not a copy: def has to outlive the picker, as the entries of defs() do.
CodeListPicker::CodeListPicker(ObjectPtr owner, const CodePickerDef& def) : DLGREFERENZ(std::move(owner)), def_(def) {}

CodeListPicker& CodeListPicker::INIT(const ObjectPtr& owner, const Usual& server) {
    KV_ROUTINE("DLGREFERENZ:INIT");
    // The grid must leave the caller's server open.
    LDBCLOSE = false;
    DLGREFERENZ::INIT(owner, server, LDBCLOSE);
    if (!grid_) return *this;
    for (const auto& [heading, field] : def_.columns)
        grid_->ADDCOLUMN(NEWTBFIELDCOLUMN(Usual(heading), Usual(), field, true));
    grid_->BUILDCOLUMNS();
    define_highlight_spec(*grid_);
    grid_->SETSTYLE(Usual(3L), Usual(false));
    // Set in the definition of DLGREFGEMEIN only.
    if (def_.search) grid_->ENABLESEARCH(Usual(true));
    CAPTION(def_.caption);
    // 0 stands for no table; like any order but 1 and 2 it leaves caption and highlight alone.
    const long order = table() ? table()->INDEXORD() : 0;
    if (order == 1 || order == 2) {
        if (index_) index_->CAPTION(order == 1 ? def_.order1 : def_.order2);
        highlight_column(*grid_, order);
    }
    return *this;
}

void CodeListPicker::PSHINDEX() {
    KV_ROUTINE("DLGREFERENZ:PSHINDEX");
    DBSERVER* s = table();
    if (!s || !grid_) return;
    const long order = s->INDEXORD();
    // Leaves before anything is changed, so an order without a caption and column of its own is
    // not switched away from.
    if (order != 1 && order != 2) return;
    const long next = order == 1 ? 2 : 1;
    s->SETORDER(Usual(next));
    if (index_) index_->CAPTION(next == 1 ? def_.order1 : def_.order2);
    // The old order is also the old column: going from 1 to 2 clears column 1 and marks column 2.
    reset_column(*grid_, order);
    highlight_column(*grid_, next);
    grid_->CONFIGURE();
}

} // namespace kv
