/*
 * Lets the user pick a map sheet on the overview and mark a rectangle, whose two corners go to the
 * complex search. INIT opens the sheet table and shows the overview; PSHMTB then switches between
 * overview and sheet, with ckartenname_ telling which of them is shown. PSHFUNDPKT takes the
 * corners and passes each to hand_over as soon as it is clicked. The picks wait for the user, so
 * the window may be closed meanwhile and is_open() is asked after each.
 */
#include "maps/dlgdbckom.h"

#include "data/tables/dbkarten.h"
#include "geo/funquadr.h"
#include "platform/geodll/trans.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {
constexpr const char* kScratch = "dbckompl";
}

DLGDBCKOM::DLGDBCKOM(ObjectPtr owner) : MapSheetDialog(owner, Variant::Rectangle) {}

std::shared_ptr<DLGDBCKOM> DLGDBCKOM::create(ObjectPtr owner, const ObjectPtr& komplex) {
    auto d = std::make_shared<DLGDBCKOM>(owner);
    d->INIT(komplex);
    return d;
}

void DLGDBCKOM::INIT(const ObjectPtr& komplex) {
    KV_ROUTINE("DLGDBCKOM:INIT");
    copy_globals();
    register_with_owner();
    take_slot("OKARTENRECHTECK");
    okomplex_ = komplex;
    if (frm2()) frm2()->CAPTION("Eckpunkte");
    if (pshmtb()) pshmtb()->CAPTION("Karte auswählen"_cp);
    if (pshfundpkt()) pshfundpkt()->CAPTION("Koord.-Quadrat");
    build_buttons();
    open_sheet_table();
    if (!seek_overview()) return;
    // An empty name counts as the overview in PSHMTB, so the first press of the button asks for a
    // sheet.
    ckartenname_.clear();
    loverview_ = false;
    delete_scratch(kScratch);
    show_picture();
    if (DBCAD* c = cad()) {
        c->devsetautoregen(50);
        c->devgrcreate(scratch(kScratch), 30);
        c->devuse("");
    }
}

void DLGDBCKOM::PSHMTB() {
    KV_ROUTINE("DLGDBCKOM:PSHMTB");
    auto keep = shared_from_this();
    DBCAD* c = cad();
    // With the table closed (overview missing at set-up) the button does nothing.
    if (!table_open() || !c) return;
    BUTTONDISABLE();
    okartendb_->SETORDER(Usual("KARTEN_NR"));
    if (!ckartenname_.empty() && ckartenname_ != kOverviewSheet) {
        if (pshmtb()) pshmtb()->CAPTION("Karte auswählen"_cp);
        if (!show_overview()) {
            BUTTONENABLE();
            return;
        }
        ckartenname_ = kOverviewSheet;
    } else {
        if (pshmtb()) pshmtb()->CAPTION("Übersichtskarte"_cp);
        double x = 0, y = 0, e = 0, n = 0;
        c->devgetpoint("Karte auswählen: "_cp, x, y);
        // The window is gone, so its buttons are not enabled again.
        if (!is_open()) return;
        trans(x, y, 2, 0, 0, &e, &n, 2, 0, 0, 0);
        // The sheet search takes the coordinates divided by ten: an easting of 3456780 goes in as
        // 345678.
        ckartenname_ =
            TRIM(KARTESUCHEN(static_cast<double>(whole_part(e / 10)), static_cast<double>(whole_part(n / 10))));
        if (!ckartenname_.empty() && seek_sheet(ckartenname_)) {
            show_picture();
            zoom_to(e, n);
        }
    }
    BUTTONENABLE();
}

void DLGDBCKOM::hand_over(const char* access_r, const char* access_h, double easting, double northing) {
    const long r = whole_part(easting), h = whole_part(northing);
    if (ObjectPtr komplex = okomplex_.lock()) {
        // A member is written only if the search object has an assign for it. The point is shown
        // in this window even when that object no longer exists.
        if (has_assign(*komplex, access_r)) ivar_put(*komplex, access_r, Usual(r));
        if (has_assign(*komplex, access_h)) ivar_put(*komplex, access_h, Usual(h));
    }
    show_point(std::to_string(r), std::to_string(h));
}

void DLGDBCKOM::PSHFUNDPKT() {
    KV_ROUTINE("DLGDBCKOM:PSHFUNDPKT");
    auto keep = shared_from_this();
    DBCAD* c = cad();
    if (!table_open() || !c) return;
    BUTTONDISABLE();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    c->devgetpoint("Erste Ecke oben links:", x1, y1);
    if (!is_open()) return;
    hand_over("NLOGK_R", "NLOGK_H", x1, y1);
    // The first corner anchors the dragged frame. It has already been handed over, so it stays in
    // the search if the window closes before the second click.
    c->devgetpointdrag("Zweite Ecke, unten rechts:", x2, y2, x1, y1, 2);
    if (!is_open()) return;
    hand_over("NRUGK_R", "NRUGK_H", x2, y2);
    BUTTONENABLE();
}

void DLGDBCKOM::PSHSCHLIESSEN() {
    KV_ROUTINE("DLGDBCKOM:PSHSCHLIESSEN");
    auto keep = shared_from_this();
    // Gives back the slot that INIT took under the same name.
    leave_slot("OKARTENRECHTECK");
    ENDDIALOG();
}

void DLGDBCKOM::ENDDIALOG(long result) {
    KV_ROUTINE("DLGDBCKOM:ENDDIALOG");
    release_sheet_table();
    abuttons_.clear();
    MapSheetDialog::ENDDIALOG(result);
}

} // namespace kv
