/*
 * Shows the species list in a four-column grid and cycles it through four orders. INIT builds the
 * columns and marks those of the order the server stands in; PSHINDEX moves server, button caption
 * and highlight on together. Both take caption and columns from art_order, so the columns to reset
 * follow from the old order number alone.
 */
#include "refs/dlgrefart.h"

#include "platform/gui/control.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

// The Index caption and the highlighted columns of each order (1 to 4).
struct ArtOrder {
    std::string caption;
    // Grid column numbers counted from 1, in the sequence INIT adds them: 3 is GATTUNG, 4 is
    // SPECIES.
    std::vector<long> columns;
};

// n must be 1 to 4; it is not checked here, so both callers test the order first.
const ArtOrder& art_order(long n) {
    static const ArtOrder orders[] = {{"Index: Art", {1}},
                                      {"Index: Abkürzung"_cp, {2}},
                                      {"Index: Gattung", {3}},
                                      {"Index: Gatt+Spez", {3, 4}}};
    return orders[n - 1];
}

} // namespace

DLGREFART::DLGREFART(ObjectPtr owner) : DLGREFERENZ(std::move(owner)) {}

DLGREFART& DLGREFART::INIT(const ObjectPtr& owner, const Usual& server) {
    KV_ROUTINE("DLGREFART:INIT");
    // The server belongs to the caller, so the grid is told not to close it.
    LDBCLOSE = false;
    DLGREFERENZ::INIT(owner, server, LDBCLOSE);
    if (!grid_) return *this;
    const std::pair<std::string, const char*> columns[] = {
        {"Art", "ART"}, {"Abkürzung"_cp, "ARTK_K"}, {"Gattung", "GATTUNG"}, {"Species", "SPECIES"}};
    for (const auto& [heading, field] : columns) grid_->ADDCOLUMN(NEWTBFIELDCOLUMN(Usual(heading), Usual(), field, true));
    grid_->BUILDCOLUMNS();
    define_highlight_spec(*grid_);
    grid_->SETSTYLE(Usual(3L), Usual(false));
    grid_->ENABLESEARCH(Usual(true));
    CAPTION("Art - Referenzliste");
    // Without a table, or in an order outside 1 to 4, caption and highlight stay as they are.
    const long order = table() ? table()->INDEXORD() : 0;
    if (order >= 1 && order <= 4) {
        if (index_) index_->CAPTION(art_order(order).caption);
        for (long c : art_order(order).columns) highlight_column(*grid_, c);
    }
    return *this;
}

void DLGREFART::PSHINDEX() {
    KV_ROUTINE("DLGREFART:PSHINDEX");
    DBSERVER* s = table();
    if (!s || !grid_) return;
    const long order = s->INDEXORD();
    if (order < 1 || order > 4) return;
    // Wraps around: 1 gives 2, 3 gives 4, and 4 gives 4 % 4 + 1 = 1.
    const long next = order % 4 + 1;
    s->SETORDER(Usual(next));
    if (index_) index_->CAPTION(art_order(next).caption);
    // From GATTUNG to GATT_SPEC the genus stays highlighted.
    for (long c : art_order(order).columns)
        if (!(order == 3 && c == 3)) reset_column(*grid_, c);
    // Follows the resets, so from 4 to 1 columns 3 and 4 are cleared before column 1 is marked.
    for (long c : art_order(next).columns) highlight_column(*grid_, c);
    grid_->CONFIGURE();
}

} // namespace kv
