/*
 * Sets up a grid over a literature table with ten columns, two sort orders and a delete button.
 * INIT attaches the caller's server, adds and sizes the columns, then forces order 1 and marks the
 * matching column. PSHINDEX switches between the two orders, and PSHLOESCHEN composes the question
 * that delete_current is given. The sort order lives in the server, not in the dialog, so each
 * step reads it back with INDEXORD.
 */
#include "refs/dlgreflit.h"

#include "data/tables/dbadressdbf.h"
#include "platform/gui/control.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "refs/dlgreferenz.h"

namespace kv {

namespace {

// The ids differ from those of dlgReferenz_fm: here 100 is the delete button and the grid is 101.
const DIALOGTEMPLATE& literature_template() {
    static const DIALOGTEMPLATE t{
        "DLGLITREFERENZ_FM",
        452,
        183,
        {
            {101, "CUSTOMCONTROL", "", "TBC1", WS_CHILD | WS_BORDER | WS_TABSTOP, 4, 4, 444, 155},
            {102, "PUSHBUTTON", "Ok", "PSHOK", WS_TABSTOP, 40, 165, 60, 14},
            {103, "PUSHBUTTON", "Index:", "PSHINDEX", WS_TABSTOP, 130, 165, 120, 14},
            {100, "PUSHBUTTON", "Löschen"_cp, "PSHLOESCHEN", WS_TABSTOP, 280, 165, 60, 14},
            {104, "PUSHBUTTON", "Abbrechen", "PSHABBRECHEN", WS_TABSTOP, 370, 165, 60, 14},
        }};
    return t;
}

struct LitColumn {
    const char* heading;
    const char* field;
    long width;   // characters; 0: the field's width
};
// The sequence matters: order 1 sorts by AUTOR in column 2 and order 2 by TITEL in column 3, and
// the code below finds the column as order + 1. Moving either entry breaks the highlight.
constexpr LitColumn kColumns[] = {{"RefNr", "LIT", 5},           {"Autor", "AUTOR", 25},  {"Titel", "TITEL", 35},
                                  {"Jahr", "JAHR", 0},           {"Zeitschrift", "ZEITSCHR", 0},
                                  {"Nummer", "NUMMER", 0},       {"Seiten", "SEITEN", 0}, {"Auflage", "AUFLAGE", 0},
                                  {"Erscheinungsort", "ERSCHORT", 0}, {"Verlag", "VERLAG", 0}};

// Null also serves as the test for an order this picker doesn't handle.
const char* order_caption(long order) {
    return order == 1 ? "Index: Autor" : order == 2 ? "Index: Titel" : nullptr;
}

} // namespace

DLGLITREFERENZ_FM::DLGLITREFERENZ_FM(ObjectPtr owner) : DeletingPicker(std::move(owner), literature_template()) {}

DLGLITREFERENZ& DLGLITREFERENZ::INIT(const ObjectPtr& owner, const Usual& server, bool close, long kind) {
    KV_ROUTINE("DLGLITREFERENZ:INIT");
    INIT_BASE(owner, server, close, kind);
    return *this;
}

DLGREFLIT& DLGREFLIT::INIT(const ObjectPtr& owner, const Usual& server, const Usual&, const std::string& caption) {
    KV_ROUTINE("DLGREFLIT:INIT");
    // The grid must not close the server, which belongs to the caller.
    LDBCLOSE = false;
    DLGLITREFERENZ::INIT(owner, server, LDBCLOSE);
    if (!grid_) return *this;
    for (const LitColumn& c : kColumns) grid_->ADDCOLUMN(NEWTBFIELDCOLUMN(Usual(c.heading), Usual(), c.field, true));
    grid_->BUILDCOLUMNS();
    // Grid columns count from 1 and the table from 0: i = 2 is Autor, kColumns[1], and gets 25
    // characters. A width of 0 leaves the column as BUILDCOLUMNS made it.
    for (long i = 1; i <= static_cast<long>(std::size(kColumns)); ++i)
        if (TbColumnPtr col = grid_->GETCOLUMN(i); col && kColumns[i - 1].width > 0) col->CHARCOUNT = kColumns[i - 1].width;
    define_highlight_spec(*grid_);
    grid_->SETSTYLE(Usual(3L), Usual(false));
    CAPTION(caption);
    grid_->ENABLESEARCH(Usual(true));
    DBSERVER* s = table();
    if (s) s->SETORDER(Usual(1L));
    // Read back rather than assumed to be 1; without a server it is 0 and no column is marked.
    const long order = s ? s->INDEXORD() : 0;
    if (const char* c = order_caption(order)) show_order(c, order + 1);
    grid_->CONFIGURE();
    return *this;
}

void DLGREFLIT::PSHABBRECHEN() {
    KV_ROUTINE("DLGREFLIT:PSHABBRECHEN");
    // The flag is cleared before the dialog ends, and only if the owner has such an assign, since
    // other windows may open this picker too.
    if (ObjectPtr o = OWNER(); o && has_assign(*o, "LFOCUS")) ivar_put(*o, "LFOCUS", Usual(false));
    DLGLITREFERENZ::PSHABBRECHEN();
}

void DLGREFLIT::PSHINDEX() {
    KV_ROUTINE("DLGREFLIT:PSHINDEX");
    DBSERVER* s = table();
    if (!s || !grid_) return;
    const long order = s->INDEXORD();
    // An order without a caption is left alone, so the button does nothing then.
    if (!order_caption(order)) return;
    const long next = order == 1 ? 2 : 1;
    s->SETORDER(Usual(next));
    // The old column is reset before the new one is marked. From order 1, column 2 goes plain,
    // then column 3 is marked under "Index: Titel".
    reset_column(*grid_, order + 1);
    show_order(order_caption(next), next + 1);
    grid_->CONFIGURE();
}

void DLGREFLIT::PSHLOESCHEN() {
    KV_ROUTINE("DLGREFLIT:PSHLOESCHEN");
    DBSERVER* s = table();
    if (!s || s->EOF_()) return;
    const Usual title = s->FIELDGET(Usual("TITEL"));
    // Only the first 20 characters of the title go into the question, trimmed; a value that isn't
    // a string gives an empty title.
    const std::string part = ALLTRIM(LEFT(title.is_string() ? title.str() : std::string(), 20));
    // The server's class decides which list is meant, and with it the warning shown.
    const bool master = dynamic_cast<DBHAUPTLITDBF*>(s) != nullptr;
    // The wording stays as the users know it, slip of the pen included.
    const std::string rest =
        master ? "...    wirklich aus der Hauptliteraturliste löschen? Diese Literaturqulle steht dann nicht mehr zur "_cp
                 "Auswahl zur Verfügung!"_cp
               : "...    wirklich aus der aktiven Literaturliste löschen? Es können noch Verknüpfungen mit anderen "_cp
                 "Datensätzen bestehen!"_cp;
    delete_current("Literaturquelle:  " + part + rest);
}

} // namespace kv
