/*
 * Sets up a grid over the caller's place table with ten columns and a button that steps through
 * four sort orders. INIT adds the columns and marks the one for the order the server already
 * stands in. PSHINDEX moves on to the next order and shifts the mark, and PSHLOESCHEN hands a
 * question with the place name to delete_current. The current order is kept only in the server.
 */
#include "refs/dlgrefort.h"

#include "platform/gui/control.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "refs/dlgreferenz.h"

namespace kv {

namespace {

const DIALOGTEMPLATE& place_template() {
    static const DIALOGTEMPLATE t{
        "DLGORTREFERENZ_FM",
        300,
        183,
        {
            {101, "CUSTOMCONTROL", "", "TBC1", WS_CHILD | WS_BORDER | WS_TABSTOP, 4, 4, 292, 155},
            {102, "PUSHBUTTON", "Ok", "PSHOK", WS_TABSTOP, 6, 165, 50, 14},
            {103, "PUSHBUTTON", "Index:", "PSHINDEX", WS_TABSTOP, 62, 165, 104, 14},
            {100, "PUSHBUTTON", "Löschen"_cp, "PSHLOESCHEN", WS_TABSTOP, 172, 165, 56, 14},
            {104, "PUSHBUTTON", "Abbrechen", "PSHABBRECHEN", WS_TABSTOP, 234, 165, 60, 14},
        }};
    return t;
}

// The first four entries stand in the sequence of orders 1 to 4, so an order's number is also its
// column number. Keep them in step with the captions in order_caption.
const std::vector<std::pair<std::string, const char*>>& columns() {
    static const std::vector<std::pair<std::string, const char*>> c = {
        {"Ortsname", "ORT_NAME"}, {"Beo.- Ort", "ORT_LOCAL"}, {"Quadrant", "ORT_QUADR"},  {"Kreis", "ORT_KREIS"},
        {"GK-R", "ORT_GK_R"},     {"GK-H", "ORT_GK_H"},       {"Schu-Geb", "ORT_SCHUG"},  {"Biotop", "ORT_BIOTOP"},
        {"Höhe"_cp, "ORT_HOEHE"}, {"Toleranz", "ORT_TOL"}};
    return c;
}

const char* order_caption(long order) {
    static const char* const captions[] = {"Index: Ortsname", "Index: Beo-Ort", "Index: Quadrant", "Index: Kreis"};
    // Any order outside 1 to 4, including 0 for no order, gives null, which callers take as
    // nothing to mark.
    return order >= 1 && order <= 4 ? captions[order - 1] : nullptr;
}

} // namespace

DLGORTREFERENZ_FM::DLGORTREFERENZ_FM(ObjectPtr owner) : DeletingPicker(std::move(owner), place_template()) {}

DLGORTREFERENZ& DLGORTREFERENZ::INIT(const ObjectPtr& owner, const Usual& server, bool close, long kind) {
    KV_ROUTINE("DLGORTREFERENZ:INIT");
    INIT_BASE(owner, server, close, kind);
    return *this;
}

DLGREFORT& DLGREFORT::INIT(const ObjectPtr& owner, const Usual& server) {
    KV_ROUTINE("DLGREFORT:INIT");
    // The grid must leave the caller's server open.
    LDBCLOSE = false;
    DLGORTREFERENZ::INIT(owner, server, LDBCLOSE);
    if (!grid_) return *this;
    for (const auto& [heading, field] : columns())
        grid_->ADDCOLUMN(NEWTBFIELDCOLUMN(Usual(heading), Usual(), field, true));
    // Comes after all ADDCOLUMN calls and before the marking below, which needs existing columns.
    grid_->BUILDCOLUMNS();
    define_highlight_spec(*grid_);
    grid_->SETSTYLE(Usual(3L), Usual(false));
    grid_->ENABLESEARCH(Usual(true));
    CAPTION("Orts - Referenzliste");
    // The caller's order is kept, unlike in the literature picker, which always sets order 1.
    const long order = table() ? table()->INDEXORD() : 0;
    if (const char* c = order_caption(order)) show_order(c, order);
    return *this;
}

void DLGREFORT::PSHINDEX() {
    KV_ROUTINE("DLGREFORT:PSHINDEX");
    DBSERVER* s = table();
    if (!s || !grid_) return;
    const long order = s->INDEXORD();
    if (!order_caption(order)) return;
    // Steps round in a circle: 1 gives 2, 3 gives 4, and 4 gives 4 % 4 + 1 = 1.
    const long next = order % 4 + 1;
    s->SETORDER(Usual(next));
    // Leaving the second order also resets the first column, as the list always did.
    if (order == 2) reset_column(*grid_, 1);
    // The old mark goes before the new one is set. From order 2, columns 1 and 2 are reset and
    // column 3 is marked as "Index: Quadrant".
    reset_column(*grid_, order);
    show_order(order_caption(next), next);
    grid_->CONFIGURE();
}

void DLGREFORT::PSHLOESCHEN() {
    KV_ROUTINE("DLGREFORT:PSHLOESCHEN");
    DBSERVER* s = table();
    // Past the end there is no record to name or delete, so no question is asked.
    if (!s || s->EOF_()) return;
    const Usual name = s->FIELDGET(Usual("ORT_NAME"));
    delete_current("Ortsreferenz von " + ALLTRIM(name.is_string() ? name.str() : std::string()) +
                   " wirklich löschen ?"_cp);
}

} // namespace kv
