/*
 * Shows the find point of the current record on its map sheet, without letting the user pick one.
 * INIT does all the work in one pass: it reads the coordinates, finds the sheet, and draws the
 * picture and the mark. The sheet table stays open until ENDDIALOG releases it.
 */
#include "maps/dlgdbcanz.h"

#include "data/tables/dbkarten.h"
#include "geo/funquadr.h"
#include "maps/mapobjects.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {
// Differs from the name DLGDBCAD uses, so the two dialogs do not draw into the same scratch file.
constexpr const char* kScratch = "dbcanzei";
}

DLGDBCANZ::DLGDBCANZ(ObjectPtr owner) : MapSheetDialog(owner, Variant::Display) {}

std::shared_ptr<DLGDBCANZ> DLGDBCANZ::create(ObjectPtr owner) {
    auto d = std::make_shared<DLGDBCANZ>(owner);
    d->INIT();
    return d;
}

void DLGDBCANZ::INIT() {
    KV_ROUTINE("DLGDBCANZ:INIT");
    copy_globals();
    CAPTION("Fundpunktanzeige");
    if (pshmtb()) pshmtb()->DISABLE();
    if (pshfundpkt()) pshfundpkt()->HIDE();
    if (pshschliessen()) pshschliessen()->CAPTION("Schliessen");
    register_with_owner();
    take_slot("OKARTENANZ");
    open_sheet_table();

    std::string square;
    if (ObjectPtr server = entry_form_server(OWNER())) {
        gk_h_ = whole_part(field_get(*server, "GK_H").num());
        gk_r_ = whole_part(field_get(*server, "GK_R").num());
        square = field_get(*server, "QUADR").str();
    }
    // The search starts from the overview record, wherever the fresh table stands.
    if (!seek_overview()) return;
    // Both coordinates go in as tens of metres, with the record's grid square as a further
    // argument. If no sheet is found, the dialog stays without picture and mark.
    const std::string sheet = KARTESUCHEN(static_cast<double>(gk_r_ / 10), static_cast<double>(gk_h_ / 10), square);
    if (!seek_sheet(sheet)) return;
    ckartenname_.clear();
    show_picture();
    show_point(std::to_string(gk_r_), std::to_string(gk_h_));
    DBCAD* c = cad();
    if (!c) return;
    c->devsetautoregen(50);
    delete_scratch(kScratch);
    // The mark is drawn 25 times larger on the overview than on a single sheet, 50 against 2.
    const double scale = sheet == kOverviewSheet ? 50 : 2;
    c->devgrcreate(scratch(kScratch), 30);
    BLOCK();
    zoom_to(static_cast<double>(gk_r_), static_cast<double>(gk_h_));
    c->devgrcmdinsert("", "KRS30_1", static_cast<double>(gk_r_), static_cast<double>(gk_h_), scale, scale, 0, "");
    c->devgrdisplay();
    c->devuse("");
}

void DLGDBCANZ::PSHSCHLIESSEN() {
    KV_ROUTINE("DLGDBCANZ:PSHSCHLIESSEN");
    auto keep = shared_from_this();
    // No holder is left with a dead window.
    leave_slot("OKARTENANZ");
    ENDDIALOG();
}

void DLGDBCANZ::ENDDIALOG(long result) {
    KV_ROUTINE("DLGDBCANZ:ENDDIALOG");
    release_sheet_table();
    MapSheetDialog::ENDDIALOG(result);
}

} // namespace kv
