/*
 * Lets the user pick a find point on a map and writes it into the entry form's record. INIT opens
 * the sheet table and prepares the scratch drawing; SHOW then starts the overview pick or, if a
 * sheet is already current, the point pick. The picked point stays in nfundrw_ and nfundhw_, where
 * two zeros mean that none is held, until PSHSCHLIESSEN stores it and hides the dialog. Picks wait
 * for the user, so the dialog holds a reference to itself and checks afterwards whether it is
 * still open.
 */
#include "maps/dlgdbcad.h"

#include "data/tables/dbkarten.h"
#include "geo/funquadr.h"
#include "maps/mapobjects.h"
#include "platform/geodll/trans.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {
constexpr const char* kScratch = "dbcaufna";

// A coordinate as the point edits show it: whole metres.
std::string metres(double v) { return std::to_string(whole_part(v)); }
} // namespace

DLGDBCAD::DLGDBCAD(ObjectPtr owner) : MapSheetDialog(owner, Variant::Capture) {}

// INIT runs after make_shared because the object has no shared owner inside its constructor. The
// dialog is returned even when the set-up failed; LRETURN tells the two apart.
std::shared_ptr<DLGDBCAD> DLGDBCAD::create(ObjectPtr owner, bool lpunkt, double easting, double northing) {
    auto d = std::make_shared<DLGDBCAD>(owner);
    d->INIT(lpunkt, easting, northing);
    return d;
}

void DLGDBCAD::INIT(bool lpunkt, double easting, double northing) {
    KV_ROUTINE("DLGDBCAD:INIT");
    copy_globals();
    register_with_owner();
    take_slot("OKARTEN");
    if (pshfundpkt()) pshfundpkt()->CAPTION("Fundpkt. korrektur");
    lfundpktaktiv_ = false;
    build_buttons();
    open_sheet_table();
    DBCAD* c = cad();
    if (lpunkt) {
        // The search starts from the overview record, wherever the fresh table stands.
        if (!seek_overview()) {
            lreturn_ = false;
            return;
        }
        // The search works in tens of metres: an easting of 3456780 is looked up as 345678.
        const std::string sheet = KARTESUCHEN(easting / 10, northing / 10);
        if (sheet.empty()) {
            lreturn_ = false;
            return;
        }
        ckartenname_ = sheet;
        seek_sheet(sheet);
        show_picture();
        show_point(metres(easting), metres(northing));
        if (c) {
            c->devsetautoregen(50);
            c->devgrcreate(scratch(kScratch), 30);
        }
        BLOCK();
        zoom_to(easting, northing);
        lreturn_ = true;
        return;
    }
    if (!seek_overview()) {
        lreturn_ = false;
        return;
    }
    // An empty sheet name makes SHOW start with the overview pick, while the branch above leaves a
    // name and so leads straight to the point pick.
    ckartenname_.clear();
    loverview_ = false;
    delete_scratch(kScratch);
    show_picture();
    if (c) {
        c->devsetautoregen(50);
        c->devgrcreate(scratch(kScratch), 30);
    }
    BLOCK();
    if (c) c->devuse("");
    lreturn_ = true;
}

void DLGDBCAD::SHOW(int state) {
    KV_ROUTINE("DLGDBCAD:SHOW");
    auto keep = shared_from_this();
    MapSheetDialog::SHOW(state);
    // Without the map-set table (overview missing at set-up) no pick starts.
    if (!table_open()) return;
    if (ckartenname_.empty()) PSHMTB(true);
    else PSHFUNDPKT();
}

void DLGDBCAD::PSHMTB(bool lauto) {
    KV_ROUTINE("DLGDBCAD:PSHMTB");
    auto keep = shared_from_this();
    DBCAD* c = cad();
    if (!table_open() || !c) return;
    BUTTONDISABLE();
    okartendb_->SETORDER(Usual("KARTEN_NR"));
    if (!ckartenname_.empty()) {
        if (!show_overview()) {
            BUTTONENABLE();
            return;
        }
        ckartenname_ = kOverviewSheet;
    }
    double e = 0, n = 0;
    // Repeats until the search names a sheet other than the overview; a click that finds no sheet
    // simply asks again.
    while (ckartenname_ == kOverviewSheet || ckartenname_.empty()) {
        double x = 0, y = 0;
        c->devgetpoint("Karte auswählen: "_cp, x, y);
        // The dialog may be closed while this waits, so nothing of it may be used before the
        // is_open test.
        if (!is_open()) return;
        // Key code 13 means that a point was taken; another code cancels and clears the sheet
        // name, so the next SHOW starts with the overview pick again.
        if (c->devlastkey() != 13) {
            ckartenname_.clear();
            BUTTONENABLE();
            return;
        }
        trans(x, y, 2, 0, 0, &e, &n, 2, 0, 0, 0);
        ckartenname_ = TRIM(KARTESUCHEN(static_cast<double>(whole_part(e / 10)), static_cast<double>(whole_part(n / 10))));
        if (!table_open()) return;
    }
    if (seek_sheet(ckartenname_)) {
        show_picture();
        zoom_to(e, n);
    }
    // The buttons are released before the point pick, which locks them again itself and releases
    // them at its end.
    BUTTONENABLE();
    if (lauto && !lfundpktaktiv_) PSHFUNDPKT();
}

void DLGDBCAD::PSHFUNDPKT() {
    KV_ROUTINE("DLGDBCAD:PSHFUNDPKT");
    auto keep = shared_from_this();
    DBCAD* c = cad();
    if (!table_open() || !c) return;
    c->devgrclear(0);
    c->devselect(1);
    c->devuse(scratch(kScratch));
    c->devreindex();
    c->devseek("V102");
    // If the seek succeeds, the last record is deleted and packed away before the new pick begins.
    if (c->devfound() != 0) {
        c->devgrcmddelete("E", "1");
        c->devgobottom();
        c->devdelete();
        c->devpack();
    }
    lfundpktaktiv_ = true;
    BUTTONDISABLE();
    const char* prompt = "linke Taste Fundpunkt / rechte Taste Abbruch:";
    c->devgetpoint(prompt, nfundrw_, nfundhw_);
    // An easting of 0 counts as no point and is asked for once more, but only once.
    if (is_open() && nfundrw_ == 0) c->devgetpoint(prompt, nfundrw_, nfundhw_);
    if (!is_open()) {
        lfundpktaktiv_ = false;
        return;
    }
    if (c->devlastkey() == 13) {
        show_point(metres(nfundrw_), metres(nfundhw_));
        c->devgrcmdinsert("", "KRS30_1", nfundrw_, nfundhw_, 2, 2, 0, "");
        c->devgrdisplay();
    } else {
        // A cancelled pick also drops a point held from before, so saving afterwards leaves the
        // record's coordinates unchanged.
        nfundrw_ = 0;
        nfundhw_ = 0;
        show_point("0", "0");
    }
    c->devuse(scratch(kScratch));
    lfundpktaktiv_ = false;
    if (slegk_r()) slegk_r()->SETFOCUS();
    BUTTONENABLE();
}

void DLGDBCAD::PSHSCHLIESSEN() {
    KV_ROUTINE("DLGDBCAD:PSHSCHLIESSEN");
    auto keep = shared_from_this();
    ObjectPtr form = entry_form(OWNER());
    // Without a point held (none picked, or the pick cancelled) the record keeps its coordinates.
    if (nfundrw_ != 0 || nfundhw_ != 0) {
        const long r = whole_part(nfundrw_), h = whole_part(nfundhw_);
        if (ObjectPtr server = entry_form_server(OWNER())) {
            // The record gets whole metres, and the grid square is cut to its first 7 characters.
            field_put(*server, "GK_H", Usual(h));
            field_put(*server, "GK_R", Usual(r));
            field_put(*server, "QUADR", Usual(QUA_STRING(r, h).substr(0, 7)));
        }
        // Clearing the point after saving keeps a second press from writing it into whichever
        // record is then current.
        nfundrw_ = 0;
        nfundhw_ = 0;
        show_point("0", "0");
    }
    HIDE();
    if (form) {
        if (auto old = member(*form, "OLDCONTROL").as<WINDOW>()) old->SETFOCUS();
    }
}

void DLGDBCAD::ENDDIALOG(long result) {
    KV_ROUTINE("DLGDBCAD:ENDDIALOG");
    release_sheet_table();
    abuttons_.clear();
    MapSheetDialog::ENDDIALOG(result);
}

} // namespace kv
