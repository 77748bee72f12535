/*
 * Holds what the map sheet dialogs share: the sheet table, the picture shown from it, and the link
 * to the owner. The table's current record is the central state: seek_sheet moves it, and
 * show_picture, zoom_to and pan read the sheet from it. open_sheet_table has to succeed first;
 * while the table is closed, these steps do nothing. Dialogs also enter themselves in a member of
 * their owner, so that a second one replaces the first.
 */
#include "maps/mapsheetdialog.h"

#include <QWidget>
#include <system_error>

#include "core/globals.h"
#include "data/tables/dbkarten.h"
#include "platform/gui/messagebox.h"
#include "platform/script/scriptrun.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/filespec.h"

namespace kv {

// The overview signal is connected with the control's signal receiver as context: Qt drops the
// connection when that object is destroyed, and the captured this is not called afterwards.
MapSheetDialog::MapSheetDialog(ObjectPtr owner, Variant variant) : DLGDBCAD_FM(owner), variant_(variant) {
    // The script player drives this modeless dialog while it is the active window.
    mark_script_target(*this);
    // The control's whole-picture key: later sheets are shown whole as well.
    if (cad() && cad()->canvas())
        QObject::connect(cad()->canvas(), &CadCanvas::overview, cad()->signal_receiver(), [this] { DBCADOVERVIEW(); });
}

MapSheetDialog::~MapSheetDialog() { release_sheet_table(); }

void MapSheetDialog::SHOW(int state) {
    DLGDBCAD_FM::SHOW(state);
    // The window is activated explicitly because the script player addresses this dialog only
    // while it is the active window.
    if (QWidget* w = HANDLE()) w->activateWindow();
}

// Takes copies: a later change of the globals has no effect here until this runs again.
void MapSheetDialog::copy_globals() {
    ckartenpath_ = GETGLOBAL("KARTENPATH").str();
    cdatenpath_ = GETGLOBAL("DATENPATH").str();
    cgrafikext_ = GETGLOBAL("GRAFIKEXT").str();
}

// shared_from_this needs a dialog already held by a shared_ptr, so this cannot be called from a
// constructor.
void MapSheetDialog::register_with_owner() {
    ObjectPtr owner = OWNER();
    if (owner && has_method(*owner, "REGISTERCHILD")) send(*owner, "REGISTERCHILD", {Usual(shared_from_this())});
}

void MapSheetDialog::unregister_from_owner() {
    ObjectPtr owner = OWNER();
    if (owner && has_method(*owner, "UNREGISTERCHILD")) send(*owner, "UNREGISTERCHILD", {Usual(shared_from_this())});
}

// Makes this dialog the one held in the owner's named member. A different dialog found there is
// unregistered and ended first; the member is written last, so nothing done while that one ends
// can clear the new entry.
void MapSheetDialog::take_slot(const char* slot) {
    ObjectPtr owner = OWNER();
    if (!owner || !has_access(*owner, slot) || !has_assign(*owner, slot)) return;
    ObjectPtr self = shared_from_this();
    ObjectPtr held = ivar_get(*owner, slot).object();
    if (held && held != self) {
        if (has_method(*owner, "UNREGISTERCHILD")) send(*owner, "UNREGISTERCHILD", {Usual(held)});
        try_send(*held, "ENDDIALOG", {});
    }
    ivar_put(*owner, slot, Usual(self));
}

void MapSheetDialog::leave_slot(const char* slot) {
    unregister_from_owner();
    ObjectPtr owner = OWNER();
    if (!owner || !has_access(*owner, slot) || !has_assign(*owner, slot)) return;
    // Cleared only while it still holds this dialog; a successor that has already taken the slot
    // stays.
    if (ivar_get(*owner, slot).object() == shared_from_this()) ivar_put(*owner, slot, Usual());
}

// The file comes from the owner's OFSKARTEN. okartendb_ is set only once the table is open and
// ordered by KARTEN_NR; every earlier exit returns false and leaves it as it was.
bool MapSheetDialog::open_sheet_table() {
    KV_ROUTINE("DLGDBCAD:OPENKARTEN");
    ObjectPtr owner = OWNER();
    std::string file;
    if (owner && has_access(*owner, "OFSKARTEN")) {
        if (auto spec = ivar_get(*owner, "OFSKARTEN").as<FILESPEC>()) file = spec->FILENAME() + spec->EXTENSION();
    }
    if (file.empty()) return false;
    // A missing table would end in the error handler: it is simply not there.
    std::error_code ec;
    if (!fs::is_regular_file(resolve_path(file), ec)) return false;
    auto db = std::make_shared<DBKARTEN>();
    if (!db->INIT(Usual(file)) || !db->USED()) return false;
    // If the order is missing, INDEXSERVER is called and the order tried once more before giving
    // up.
    if (!db->SETORDER(Usual("KARTEN_NR"))) {
        db->INDEXSERVER();
        if (!db->SETORDER(Usual("KARTEN_NR"))) {
            db->CLOSE();
            return false;
        }
    }
    okartendb_ = db;
    return true;
}

void MapSheetDialog::release_sheet_table() {
    if (okartendb_) okartendb_->CLOSE();
    okartendb_.reset();
}

bool MapSheetDialog::table_open() const { return okartendb_ && okartendb_->USED(); }

bool MapSheetDialog::seek_sheet(const std::string& number) {
    if (!table_open()) return false;
    const long here = okartendb_->RECNO();
    okartendb_->SETORDER(Usual("KARTEN_NR"));
    // The number passes through CRYPTSTRING with the table's key before the seek. The field is
    // then compared in full, because an index seek can also stop at a longer key that merely
    // begins with the one sought. Pass the number trimmed, as the field is trimmed too.
    if (okartendb_->SEEK(Usual(CRYPTSTRING(Usual(number), okartendb_->key()))) && okartendb_->FOUND() &&
        TRIM(okartendb_->KARTEN_NR()) == number)
        return true;
    // Back to the former record, so the sheet on display remains the starting point for the next
    // pan.
    okartendb_->GOTO(here);
    return false;
}

bool MapSheetDialog::picture_exists(const std::string& number, const std::string& extension) const {
    return !sheet_picture(ckartenpath_, number, extension).empty();
}

void MapSheetDialog::info(const std::string& text) { message_box(this, "Kartenanzeige", text, MB_ICONASTERISK); }

std::string MapSheetDialog::KARTESUCHEN(double easting, double northing, const std::string& grid_square) {
    KV_ROUTINE("DLGDBCAD:KARTESUCHEN");
    if (!table_open()) return {};
    const SheetSearchVariant& v = variant_ == Variant::Capture   ? kCaptureSearch
                                  : variant_ == Variant::Display ? kDisplaySearch
                                                                 : kRectangleSearch;
    // The rectangle variant looks for .BMP pictures whatever the configured extension is; the
    // other two use the GRAFIKEXT copy.
    const std::string ext = variant_ == Variant::Rectangle ? std::string(".BMP") : cgrafikext_;
    std::string message;
    std::string sheet = find_map_sheet(
        *okartendb_, easting, northing, grid_square, v, [&](const std::string& nr) { return picture_exists(nr, ext); },
        message);
    if (!message.empty()) info(message);
    return sheet;
}

// Shows the sheet of the current record, so the seek must come first. Two points tie picture
// positions to map coordinates.
void MapSheetDialog::show_picture() {
    KV_ROUTINE("DLGDBCAD:SHOWPICTURE");
    DBCAD* c = cad();
    if (!c || !table_open()) return;
    DBKARTEN& db = *okartendb_;
    const std::string number = TRIM(db.KARTEN_NR());
    // Rows of the calibration points count from the table's constant 379.
    const double px1 = static_cast<double>(db.P2_MX()), py1 = 379.0 - static_cast<double>(db.P2_MY());
    // Stored coordinates are in tens: 350012 becomes 3500120. Rows are flipped: a stored 100 gives
    // 379 - 100 = 279.
    const double rx1 = 10.0 * static_cast<double>(db.P2_RW()), ry1 = 10.0 * static_cast<double>(db.P2_HW());
    const double px2 = static_cast<double>(db.P3_MX()), py2 = 379.0 - static_cast<double>(db.P3_MY());
    const double rx2 = 10.0 * static_cast<double>(db.P3_RW()), ry2 = 10.0 * static_cast<double>(db.P3_HW());
    const std::string file = sheet_picture(ckartenpath_, number, cgrafikext_);
    if (file.empty()) {
        // Without a picture the display is emptied, but calibration and sheet number are still set
        // from the record.
        c->devdisplay("");
        info("Karte " + number + " nicht gefunden!");
    } else {
        c->devdisplay(file);
    }
    c->devcalibrate(px1, py1, rx1, ry1, px2, py2, rx2, ry2);
    if (slekartennr()) slekartennr()->TEXTVALUE(number);
}

// devftor overwrites its arguments, turning picture positions into map coordinates, so the sheet
// must have been calibrated by show_picture before. The height is y1 - yw, not yw - y1, because
// northings fall as picture rows increase.
void MapSheetDialog::zoom_to(double e, double n) {
    DBCAD* c = cad();
    if (!c || !table_open()) return;
    double x1 = 1, y1 = 1;
    c->devftor(x1, y1);
    double x2 = static_cast<double>(okartendb_->BILDBREITE()), y2 = static_cast<double>(okartendb_->BILDHOEHE());
    c->devftor(x2, y2);
    double xw = 324, yw = 252;
    c->devftor(xw, yw);
    shown_window_ = view_window(x1, y1, x2, y2, xw - x1, y1 - yw, e, n);
    c->devzoomw(shown_window_.left, shown_window_.top, shown_window_.right, shown_window_.bottom);
}

bool MapSheetDialog::seek_overview() {
    if (!table_open()) return false;
    if (seek_sheet(kOverviewSheet)) return true;
    info("Übersichtskarte nicht gefunden!"_cp);
    // Closing the table switches off searching and panning as well, since both check table_open.
    release_sheet_table();
    return false;
}

bool MapSheetDialog::show_overview() {
    if (!seek_overview()) return false;
    show_picture();
    return true;
}

void MapSheetDialog::pan(int which) {
    KV_ROUTINE("DLGDBCAD:PAN");
    // With the table closed (overview missing at set-up) the arrows do nothing.
    if (!table_open()) return;
    DBKARTEN& db = *okartendb_;
    // 0 is left, 1 right, 2 up, anything else down; the neighbour's number is read from the
    // current record.
    const std::string number = TRIM(which == 0 ? db.LINKS() : which == 1 ? db.RECHTS() : which == 2 ? db.OBEN() : db.UNTEN());
    // The picture is checked before the seek, so the record moves only to a sheet that can be
    // shown.
    if (number.empty() || !picture_exists(number, cgrafikext_) || !seek_sheet(number)) {
        info("Karte nicht gefunden!");
        return;
    }
    show_picture();
    if (loverview_ && cad()) cad()->devoverview();
    ckartenname_ = number;
}

// Defines the drawing block Krs30_1 as four circles around one centre. Line and colour settings
// apply to the circles after them, so radii 16, 7 and 25 share one pair and 35 has another.
void MapSheetDialog::BLOCK() {
    DBCAD* c = cad();
    if (!c) return;
    c->devgrcmdblock("Krs30_1");
    c->devgrcmdelineset(2);
    c->devgrcmdecolorset(1);
    for (double r : {16.0, 7.0, 25.0}) c->devgrcmdcircle("", 0, 0, r);
    c->devgrcmdelineset(1);
    c->devgrcmdecolorset(7);
    c->devgrcmdcircle("", 0, 0, 35);
    c->devgrcmdendblock();
}

// Collects plain pointers without ownership, skipping buttons a dialog lacks. Until this has run,
// BUTTONDISABLE and BUTTONENABLE have nothing to act on.
void MapSheetDialog::build_buttons() {
    abuttons_.clear();
    for (PUSHBUTTON* b : {pshlinks(), pshrechts(), pshoben(), pshunten(), pshfundpkt(), pshmtb(), pshschliessen()})
        if (b) abuttons_.push_back(b);
}

void MapSheetDialog::BUTTONDISABLE() {
    for (PUSHBUTTON* b : abuttons_) b->DISABLE();
}

void MapSheetDialog::BUTTONENABLE() {
    for (PUSHBUTTON* b : abuttons_) b->ENABLE();
}

void MapSheetDialog::delete_scratch(const std::string& name) const {
    for (const char* ext : {".dbf", ".ndx"}) {
        // With an error code, remove does not throw, so an absent or locked file does not stop the
        // second one from being deleted.
        std::error_code ec;
        fs::remove(resolve_path(scratch(name) + ext), ec);
    }
}

void MapSheetDialog::show_point(const std::string& easting, const std::string& northing) {
    if (slegk_r()) slegk_r()->TEXTVALUE(easting);
    if (slegk_h()) slegk_h()->TEXTVALUE(northing);
}

} // namespace kv
