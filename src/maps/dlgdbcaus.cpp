/*
 * Runs the map-evaluation window from opening to end: it builds missing orders, switches between
 * overview, sheet and list map, resolves the species code and clears its files away. INIT needs a
 * window already held by a shared_ptr, which create provides; it prepares the tables first and
 * shows the overview last. The map commands share okartendb_, whose current record supplies the
 * calibration, and ckartenname_, which tells what is on display. After waiting for the user,
 * PSHMTB and PSHLDKARTE test is_open and ended_, because the window may have ended meanwhile.
 * ENDDIALOG, on_closed, the close hook and the destructor meet in remove_work_files.
 */
#include "maps/dlgdbcaus.h"

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "core/dlgfeedback.h"
#include "core/strfuncs.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "data/dbartref.h"
#include "data/dbmelvos.h"
#include "data/tables/dbkarten.h"
#include "grid/basetbrowse.h"
#include "maps/mapsheets.h"
#include "maps/optiondialogs.h"
#include "platform/gui/messagebox.h"
#include "platform/cad/wmf.h"
#include "platform/geodll/trans.h"
#include "platform/script/scriptrun.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/closehooks.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/filespec.h"

namespace kv {

namespace {
// These 29 characters count towards the fixed length that base_caption cuts at, so a change of
// wording here needs a change there.
constexpr const char* kCaption = "Fundpunktauswertung - Datei: ";

// Whether a table lies in the data directory's DATEN folder (any spelling of its path).
bool in_set_folder(const fs::path& table, const std::string& data_path) {
    // The error code keeps a missing folder from throwing. A comparison that fails answers false,
    // and INIT then treats the table as lying outside DATEN.
    std::error_code ec;
    const fs::path daten = resolve_path(data_path + "\\DATEN");
    return fs::equivalent(table.parent_path(), daten, ec) && !ec;
}
constexpr const char* kOverlay = "dbcauswe";
constexpr const char* kResultTable = "DBCTABEL.DBF";

// Spinner positions count tenths, since the spinner holds whole numbers: position 10 gives "1.0"
// and 15 gives "1.5".
std::string factor_text(long position) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(position) / 10.0);
    return buf;
}
} // namespace

// ---- the date class

std::string date_class(const DateClasses& rows, const std::string& date_text, Date today) {
    // Works on a copy, so the defaults filled in below never reach the caller's rows and an open
    // end moves along with the day passed in.
    DateClasses work = rows;
    for (DateClassRow& r : work) {
        if (r.colour == 0) continue;
        if (r.first.empty()) r.first = Date::from_ymd(1000, 1, 1);
        if (r.last.empty()) r.last = today;
    }
    // Trailing blanks must go first, or the test for a closing hyphen would miss it. Text without
    // a hyphen, or with more than one, is judged by its first ten characters.
    const std::string text = RTRIM(date_text);
    std::string part = text.substr(0, 10);
    const auto hyphen = text.find('-');
    if (hyphen != std::string::npos && text.find('-', hyphen + 1) == std::string::npos) {
        // back() and front() are allowed here because a hyphen was found, so the text is not
        // empty.
        const bool open_end = text.back() == '-', open_start = text.front() == '-';
        if (open_end) part = text.substr(0, 10);
        if (open_start) part = text.substr(1, 10);
        // A closed range is classed by its end: "01.05.1990-31.08.1995" leaves "31.08.1995". An
        // open range has just one date, so "-31.08.1995" gives that same date and "01.05.1990-"
        // gives "01.05.1990".
        if (!open_end && !open_start) part = text.substr(hyphen + 1);
    }
    const Date d = CTOD(part);
    // Both bounds belong to a row, and where rows overlap the lower one wins. The index is raised
    // by one, so a hit in the first row returns "1" and leaves "0" free for no class.
    for (std::size_t i = 0; i < work.size(); ++i)
        if (work[i].first <= d && d <= work[i].last) return std::to_string(i + 1);
    return "0";
}

const std::vector<std::string>& evaluation_work_files() {
    // The order matters: INIT takes the first two entries by position as the work indexes to
    // delete at opening, while the result table and its memo file stay until the window ends.
    static const std::vector<std::string> files{"INDEX\\Quadausw.cdx", "INDEX\\Kartausw.cdx", "DBCTABEL.DBF",
                                                "DBCTABEL.FPT"};
    return files;
}

// ---- the window

DLGDBCAUS::DLGDBCAUS(ObjectPtr owner) : DLGDBCAUS_FM(owner) {
    // Safe to repeat for every window, as the registration itself runs once per program.
    register_evaluation_classes();
    // The script player drives this modeless window while it is the active window.
    mark_script_target(*this);
}

// Last resort for a window that went without ENDDIALOG. The close hook holds a plain pointer to
// this object, so remove_work_files has to take it back before the object is gone.
DLGDBCAUS::~DLGDBCAUS() {
    if (okartendb_) okartendb_->CLOSE();
    remove_work_files();
}

// INIT calls shared_from_this, which works only once a shared_ptr owns the window; that is why the
// opening is not part of the constructor.
std::shared_ptr<DLGDBCAUS> DLGDBCAUS::create(ObjectPtr owner, const std::string& file, const std::string& group) {
    auto w = std::make_shared<DLGDBCAUS>(owner);
    w->INIT(file, group);
    return w;
}

void DLGDBCAUS::INIT(const std::string& file, const std::string& group) {
    KV_ROUTINE("DLGDBCAUS:INIT");
    auto keep = shared_from_this();
    ckartenpath_ = GETGLOBAL("KARTENPATH").str();
    cdatenpath_ = GETGLOBAL("DATENPATH").str();
    cgrafikext_ = GETGLOBAL("GRAFIKEXT").str();
    cfile_ = file;
    cartgru_ = group;
    // Work indexes left by a crash were built over another file.
    remove_files({evaluation_work_files()[0], evaluation_work_files()[1]});
    {
        auto finds = std::make_shared<DBMELVOS>();
        if (finds->INIT(Usual(cfile_)) && finds->USED()) {
            // Row 1, item 2 of the index array is the index file's path. It is noted before
            // SETUPINDEX runs, so that an index left by a build that breaks off is removed at the
            // end as well.
            if (!in_set_folder(finds->table().path(), cdatenpath_)) foreign_index_ = finds->row_item(1, 2).str();
            SETUPINDEX(*finds);
        }
        finds->CLOSE();
    }
    // The program may end with the window open, also through the error handler.
    if (close_hook_ == 0) close_hook_ = add_close_hook([this] { remove_work_files(); });
    {
        auto species = std::make_shared<DBARTREF>();
        if (species->INIT(Usual("ART_REF" + cartgru_ + ".DBF")) && species->USED()) SETUPINDEX(*species);
        species->CLOSE();
    }
    llandscape_ = true;
    // Without the settings file both legends keep the text they have, which is empty in a new
    // window.
    if (auto ini = GETGLOBAL("OINI").as<INIFILE>()) {
        clegende_ = ini->GETSTRING("Setup", "LegendeAnzahl");
        clegdatum_ = ini->GETSTRING("Setup", "LegendeDatum");
    }
    // Controls that do not exist are left out here, so BUTTONDISABLE and BUTTONENABLE can use each
    // pointer untested. The two SETUPINDEX calls above ran while a new window's list was still
    // empty; the one in open_sheet_table does lock the buttons.
    abuttons_.clear();
    for (PUSHBUTTON* b : {PSHMTB_CONTROL(), PSHLDKARTE_CONTROL(), PSHFUNDPKT_CONTROL(), PSHSCHLIESSEN_CONTROL(),
                          PSHAUSSCHNITT_CONTROL(), PSHGESKART_CONTROL(), PSHDRUCKMTBQ_CONTROL(),
                          PSHQUADRAUSW_CONTROL(), PSHKARTGESDATEI_CONTROL(), PSHTAB_CONTROL(), PSHLEGENDE_CONTROL()})
        if (b) abuttons_.push_back(b);
    if (ObjectPtr owner = OWNER(); owner && has_method(*owner, "REGISTERCHILD"))
        send(*owner, "REGISTERCHILD", {Usual(keep)});
    CAPTION(kCaption + UPPER(cfile_) + ".DBF");
    // The order is fixed: show_overview_at_opening needs the table this call opens, and returns at
    // once when there is none.
    open_sheet_table();
    show_overview_at_opening();
}

// Sets okartendb_ only after the table is open, its orders are there and the sheet-number order is
// selected. On each earlier return the pointer stays as it was, null in a new window, and the map
// commands then do nothing.
void DLGDBCAUS::open_sheet_table() {
    ObjectPtr owner = OWNER();
    std::string file;
    if (owner && has_access(*owner, "OFSKARTEN")) {
        if (auto spec = ivar_get(*owner, "OFSKARTEN").as<FILESPEC>()) file = spec->FILENAME() + spec->EXTENSION();
    }
    // A missing table would end in the error handler: it is simply not there.
    if (file.empty() || !file_exists(file)) return;
    auto db = std::make_shared<DBKARTEN>();
    if (!db->INIT(Usual(file)) || !db->USED()) return;
    SETUPINDEX(*db);
    // The searches by sheet number depend on this order; a table without it is of no use here and
    // is closed again.
    if (!db->SETORDER(Usual("KARTEN_NR"))) {
        db->CLOSE();
        return;
    }
    okartendb_ = db;
}

void DLGDBCAUS::show_overview_at_opening() {
    if (!okartendb_) return;
    DBKARTEN& db = *okartendb_;
    // The order holds encrypted numbers, so the search value is encrypted with the table's own
    // key. KARTEN_NR reads back in plain form, and the comparison admits only a record whose
    // number is exactly the overview's.
    if (!(db.SEEK(Usual(CRYPTSTRING(Usual(kOverviewSheet), db.key()))) && db.FOUND() &&
          TRIM(db.KARTEN_NR()) == kOverviewSheet)) {
        info("Kartenanzeige", "Übersichtskarte nicht gefunden!"_cp);
        // Dropping the table is what switches the map commands off for the rest of the window's
        // life, as they ask sheet_table_open first.
        db.CLOSE();
        okartendb_.reset();
        return;
    }
    if (SLESYMGR()) SLESYMGR()->TEXTVALUE("1.0");
    if (SLEVFAKTOR()) SLEVFAKTOR()->TEXTVALUE("1.0");
    // Position 10 is the spinner's form of the "1.0" just written to the fields; the two must
    // agree, or the first spin would jump.
    if (VSPSYMGR()) VSPSYMGR()->POSITION(10);
    if (VSPVFAKTOR()) VSPVFAKTOR()->POSITION(10);
    ckartenname_ = kOverviewSheet;
    remove_files({std::string(kOverlay) + ".dbf", std::string(kOverlay) + ".ndx"});
    show_sheet_record(kOverviewSheet);
    if (DBCAD* c = cad()) {
        c->devsetautoregen(50);
        c->devselect(1);
    }
}

// The number picks only the picture. Calibration and picture size come from the record the table
// stands on, so the caller must have found that sheet's record first.
void DLGDBCAUS::show_sheet_record(const std::string& number) {
    if (!sheet_table_open()) return;
    DBKARTEN& db = *okartendb_;
    // Rows of the calibration points count from the table's constant 379.
    const double px1 = static_cast<double>(db.P2_MX()), py1 = 379.0 - static_cast<double>(db.P2_MY());
    // The table keeps coordinates in units of 10 m and the control works in metres: a stored
    // 350000 becomes 3500000.
    const double rx1 = 10.0 * static_cast<double>(db.P2_RW()), ry1 = 10.0 * static_cast<double>(db.P2_HW());
    const double px2 = static_cast<double>(db.P3_MX()), py2 = 379.0 - static_cast<double>(db.P3_MY());
    const double rx2 = 10.0 * static_cast<double>(db.P3_RW()), ry2 = 10.0 * static_cast<double>(db.P3_HW());
    // Kept for zoom_to, which takes width and height as the picture's far corner.
    nbildbreite_ = static_cast<double>(db.BILDBREITE());
    nbildhoehe_ = static_cast<double>(db.BILDHOEHE());
    DBCAD* c = cad();
    if (!c) return;
    const std::string picture = sheet_picture(ckartenpath_, number, cgrafikext_);
    if (picture.empty()) {
        // The control would raise an error for a missing picture: told as the map dialogs tell it.
        c->devdisplay("");
        info("Kartenanzeige", "Karte " + number + " nicht gefunden!");
    } else {
        c->devdisplay(picture);
    }
    // Calibrated even when the picture is missing, so that points on the empty display still
    // convert by this sheet's record.
    c->devcalibrate(px1, py1, rx1, ry1, px2, py2, rx2, ry2);
}

void DLGDBCAUS::info(const std::string& caption, const std::string& text) {
    message_box(this, caption, text, MB_ICONASTERISK);
}

// With a file name of eight characters, the 29 of kCaption and 12 for name and ".DBF" make exactly
// 41, so a map name appended later falls away.
std::string DLGDBCAUS::base_caption() const { return CAPTION().substr(0, 41); }

// Centres the view on a point in metres. The control must be calibrated for the current picture
// beforehand, because the window is worked out in real coordinates.
void DLGDBCAUS::zoom_to(double e, double n) {
    DBCAD* c = cad();
    if (!c) return;
    double x1 = 1, y1 = 1;
    // devftor replaces its arguments in place, turning a picture position into metres; from here
    // on x1 and y1 are no longer pixels.
    c->devftor(x1, y1);
    double x2 = nbildbreite_, y2 = nbildhoehe_;
    c->devftor(x2, y2);
    double xw = 324, yw = 252;
    c->devftor(xw, yw);
    // The window's size is the ground covered from pixel (1,1) to (324,252). At 10 m a pixel that
    // is 323 * 10 = 3230 m wide and 251 * 10 = 2510 m high. Northing falls as the row grows, hence
    // y1 - yw.
    shown_window_ = view_window(x1, y1, x2, y2, xw - x1, y1 - yw, e, n);
    c->devzoomw(shown_window_.left, shown_window_.top, shown_window_.right, shown_window_.bottom);
}

// ---- the maps

std::string list_map_file(const std::string& data_path, const std::string& name) {
    std::string n = name;
    std::replace(n.begin(), n.end(), '/', '\\');
    // A leading backslash or a colon would make the name absolute or name a drive, and it would no
    // longer be relative to the data directory.
    if (n.empty() || n.front() == '\\' || n.find(':') != std::string::npos) return {};
    std::size_t at = 0;
    // The bound includes n.size() so that a closing backslash is seen: for "A\" the second round
    // starts at 2, finds an empty part and refuses the name. For "A\B" the position ends at 4 and
    // the loop stops.
    while (at <= n.size()) {
        const std::size_t end = std::min(n.find('\\', at), n.size());
        const std::string part = n.substr(at, end - at);
        if (part.empty() || part == "." || part == "..") return {};
        at = end + 1;
    }
    const std::string path = data_path + "\\" + n;
    std::error_code ec;
    // The path goes back as composed, not resolved. A folder of that name, or one that cannot be
    // read, counts as missing.
    return fs::is_regular_file(resolve_path(path), ec) ? path : std::string();
}

std::string DLGDBCAUS::KARTESUCHEN(double easting, double northing) {
    KV_ROUTINE("DLGDBCAUS:KARTESUCHEN");
    if (!sheet_table_open()) return {};
    // As the rectangle dialog searches: the Helgoland box, the overview's number on failure.
    static constexpr SheetSearchVariant kEvaluationSearch{false, true, true};
    std::string message;
    // The callback lets the search ask whether a sheet has a picture on disk. An empty result
    // comes from the closed table above; a failed search is told through the message.
    std::string sheet = find_map_sheet(
        *okartendb_, easting, northing, {}, kEvaluationSearch,
        [this](const std::string& nr) { return !sheet_picture(ckartenpath_, nr, cgrafikext_).empty(); }, message);
    if (!message.empty()) info("Kartenanzeige", message);
    return sheet;
}

// Works as a switch: from any other map it returns to the overview, and from the overview it waits
// for a pick and opens the sheet there. The button's caption names the map the next click leads
// to.
void DLGDBCAUS::PSHMTB() {
    KV_ROUTINE("DLGDBCAUS:PSHMTB");
    auto keep = shared_from_this();
    DBCAD* c = cad();
    // Without the map-set table (overview missing at opening) the map commands do nothing.
    if (!sheet_table_open() || !c) return;
    okartendb_->SETORDER(Usual("KARTEN_NR"));
    // Picking a point waits for the user while the window stays alive, so the other commands are
    // locked until the map has changed.
    BUTTONDISABLE();
    if (!ckartenname_.empty() && ckartenname_ != kOverviewSheet) {
        if (PSHMTB_CONTROL()) PSHMTB_CONTROL()->CAPTION("Meßtischblatt"_cp);
        DBKARTEN& db = *okartendb_;
        if (!(db.SEEK(Usual(CRYPTSTRING(Usual(kOverviewSheet), db.key()))) && db.FOUND())) {
            info("Kartenanzeige", "Übersichtskarte nicht gefunden!"_cp);
            db.CLOSE();
            okartendb_.reset();
            BUTTONENABLE();
            return;
        }
        show_sheet_record(kOverviewSheet);
        ckartenname_ = kOverviewSheet;
        llandscape_ = true;
        CAPTION(base_caption());
        BUTTONENABLE();
        return;
    }
    if (PSHMTB_CONTROL()) PSHMTB_CONTROL()->CAPTION("Übersichtskarte"_cp);
    double x = 0, y = 0;
    c->devgetpoint("Karte auswählen: "_cp, x, y);
    // An x of exactly 0 is taken as no point given, and the user is asked once more, not
    // endlessly.
    if (is_open() && !ended_ && x == 0) c->devgetpoint("Karte auswählen: "_cp, x, y);
    // The pick may have outlasted the window or its table, so both are tested again before either
    // is touched.
    if (!is_open() || ended_ || !sheet_table_open()) return;
    if (c->devlastkey() != 13) {
        // A pick broken off: the overview stays, as before the click.
        if (PSHMTB_CONTROL()) PSHMTB_CONTROL()->CAPTION("Meßtischblatt"_cp);
        BUTTONENABLE();
        return;
    }
    double e = 0, n = 0;
    trans(x, y, 2, 0, 0, &e, &n, 2, 0, 0, 0);
    // The search wants whole units of 10 m: an easting of 3567894 m goes in as 356789. The zoom
    // below still uses the unrounded metres.
    const std::string sheet = TRIM(KARTESUCHEN(static_cast<double>(whole_part(e / 10)), static_cast<double>(whole_part(n / 10))));
    if (!sheet_table_open()) return;
    // The search works on the same table object, so order and record are set anew;
    // show_sheet_record would otherwise calibrate from whatever record the search left.
    okartendb_->SETORDER(Usual("KARTEN_NR"));
    okartendb_->SEEK(Usual(CRYPTSTRING(Usual(sheet), okartendb_->key())));
    ckartenname_ = sheet;
    show_sheet_record(ckartenname_);
    CAPTION(base_caption() + "   Karte: " + ckartenname_);
    // Sheets print in portrait; the overview shown after a failed search keeps landscape.
    llandscape_ = ckartenname_ == kOverviewSheet;
    zoom_to(e, n);
    BUTTONENABLE();
}

void DLGDBCAUS::PSHLDKARTE() {
    KV_ROUTINE("DLGDBCAUS:PSHLDKARTE");
    auto keep = shared_from_this();
    DBCAD* c = cad();
    if (!c) return;
    auto list = std::make_shared<DLGLISTKARTE>();
    list->SHOW();
    // Read before DESTROY, while the dialog still holds the choice. An empty key means nothing was
    // chosen.
    const std::string key = list->CAUSWERT();
    list->DESTROY();
    if (!is_open() || ended_) return;
    // The layout file has a section "Karten" that leads from a map's key to its file name, and a
    // section named after the key with its size, calibration and flags. Without the file each
    // value reads as empty and the choice ends in the box below.
    auto ini = GETGLOBAL("OINIKART").as<INIFILE>();
    auto read = [&](const std::string& section, const std::string& name) {
        return ini ? ini->GETSTRING(section, name) : std::string();
    };
    const std::string map_file = key.empty() ? std::string() : read("Karten", key);
    const std::string path = list_map_file(cdatenpath_, map_file);
    const std::string dimension = read(key, "Dimension"), calib = read(key, "Calib");
    // Checked before anything changes: a stopped choice leaves the map shown and its state alone.
    if (key.empty() || path.empty()) {
        info("Fundpunktauswertung", "Karte nicht gefunden!");
        return;
    }
    if (dimension.empty() || calib.empty()) {
        info("Fundpunktauswertung", "Karte nicht gefunden oder falsche Parameter!");
        return;
    }
    const bool vector = UPPER(path_ext(path)) == ".WMF";
    if (vector) {
        // A damaged drawing is refused before anything changes: the control reports it, the map stays.
        QImage probe(1, 1, QImage::Format_RGB32);
        std::string error;
        // Drawing into a single pixel is enough to learn whether the file can be played, without
        // touching the display.
        if (!draw_wmf(path, probe, error)) {
            // "Abbruch" in the error box ends this choice, not the program.
            guarded([&] { c->devdraw(path, 0, 0, 0, 0); });
            return;
        }
    }
    // "KRN" stands for a list map in ckartenname_; which one it is can be read from clistkarte_.
    ckartenname_ = "KRN";
    clistkarte_ = key;
    // "Dimension" holds width and height with a comma between: "800,600" gives 800 and 600.
    nbildbreite_ = VAL(TOKEN2(dimension, ",", 1));
    nbildhoehe_ = VAL(TOKEN2(dimension, ",", 2));
    // Only the exact text TRUE switches a flag on; a missing entry or another spelling leaves it
    // off.
    lorimeridian_ = read(key, "OriMeridian") == "TRUE";
    llandscape_ = read(key, "Landscape") == "TRUE";
    CAPTION(base_caption() + "   Karte: " + key);
    double cal[8];
    // Eight values in the order show_sheet_record uses: picture x and y, then easting and
    // northing, for the first point and again for the second. TOKEN2 counts from 1, hence i + 1.
    for (unsigned i = 0; i < 8; ++i) cal[i] = std::round(VAL(TOKEN2(calib, ",", i + 1)));
    // The old picture goes first, then size and calibration are set, and the new map is drawn last
    // so that it meets its own scale.
    c->devdisplay("");
    c->devdisplayxy(static_cast<long>(std::lround(nbildbreite_)), static_cast<long>(std::lround(nbildhoehe_)));
    c->devcalibrate(cal[0], cal[1], cal[2], cal[3], cal[4], cal[5], cal[6], cal[7]);
    if (vector) c->devdraw(path, 0, 0, 0, 0);
    else c->devdisplay(path);
}

bool DLGDBCAUS::sheet_table_open() const { return okartendb_ && okartendb_->USED(); }

void DLGDBCAUS::SHOW(int state) {
    DLGDBCAUS_FM::SHOW(state);
    if (QWidget* w = HANDLE()) w->activateWindow();
    if (SLEART() && !ended_) SLEART()->SETFOCUS();
}

// A negative value becomes 0, because converting a negative double to an unsigned type is
// undefined in C++. Fractions are cut: 2.9 gives 2.
unsigned long DLGDBCAUS::NFARBE(double v) { return nfarbe_ = v > 0 ? static_cast<unsigned long>(v) : 0; }
long DLGDBCAUS::NRW(double easting) { return nrw_ = whole_part(easting); }
long DLGDBCAUS::NHW(double northing) { return nhw_ = whole_part(northing); }

// ---- species check

bool DLGDBCAUS::ARTCHECK() {
    KV_ROUTINE("DLGDBCAUS:ARTCHECK");
    auto keep = shared_from_this();
    auto species = std::make_shared<DBARTREF>();
    if (!species->INIT(Usual("Art_ref" + cartgru_ + ".DBF")) || !species->USED()) return true;
    // The picker is handed this same server, and take still reads from it after the picker is
    // done.
    species->AUTOCLOSE(false);
    // Codes are compared as four characters with a capital first letter: "a1" becomes "A1" and two
    // blanks.
    std::string code = SLEART() ? SLEART()->TEXTVALUE().substr(0, 4) : std::string();
    if (!code.empty()) code[0] = UPPER(code.substr(0, 1))[0];
    const Usual key(PADR(code, 4));
    bool found = species->SEEK(key, Usual(false));
    // The second try is the xBase soft seek, which stops at the next higher key when the code
    // itself is absent.
    if (!found) found = species->SEEK(key, Usual(true));
    // Reads the record the table stands on, whether a search or the picker put it there.
    auto take = [&] {
        if (SLEART()) SLEART()->TEXTVALUE(TRIM(species->ARTK_K().str()));
        cwissname_ = TRIM(species->GATTUNG().str()) + " " + TRIM(species->SPECIES().str());
        cartname_ = TRIM(species->ART().str());
    };
    if (found) {
        take();
    } else if (class_creatable("DLGREFART")) {
        species->SETORDER(Usual("UPPERKURZ"));
        if (ObjectPtr picker = create_instance("DLGREFART", Array{Usual(keep), Usual(ObjectPtr(species))})) {
            try_send(*picker, "SHOW", {});
            Usual result;
            if (has_access(*picker, "RESULT")) result = ivar_get(*picker, "RESULT");
            // A result of 1 is taken as the user's acceptance. The window may have closed while
            // the picker was up, so is_open is asked before the field is written.
            if (result.is_number() && result.num() == 1 && is_open()) take();
            try_send(*picker, "DESTROY", {});
        }
    }
    species->CLOSE();
    return true;
}

void DLGDBCAUS::EDITFOCUSCHANGE(CONTROLEVENT& e) {
    // Unlike shared_from_this, this does not throw when no shared_ptr owns the window; keep is
    // then simply null.
    auto keep = weak_from_this().lock();
    // ARTCHECK can open a picker, which takes the focus and may send this event again; the flag
    // stops a second check inside the first. Being static, it holds for all windows of this class
    // together.
    static bool checking = false;
    // Left for "Schliessen": the window closes unchecked.
    if (!ended_ && !checking && e.NOTIFICATION() == EN_KILLFOCUS && e.CONTROL() && e.CONTROL() == SLEART() &&
        !focus_goes_to("PSHSCHLIESSEN")) {
        checking = true;
        // The destructor resets the flag even if ARTCHECK throws; otherwise no later change of
        // focus would be checked.
        struct Clear {
            ~Clear() { checking = false; }
        } clear;
        ARTCHECK();
    }
    DLGDBCAUS_FM::EDITFOCUSCHANGE(e);
}

// ---- spinners

void DLGDBCAUS::VERTICALSPIN(SPINNEREVENT& e) {
    SPINNER* s = e.SPINNER();
    if (s && s == VSPSYMGR() && SLESYMGR()) SLESYMGR()->TEXTVALUE(factor_text(s->POSITION()));
    if (s && s == VSPVFAKTOR() && SLEVFAKTOR()) SLEVFAKTOR()->TEXTVALUE(factor_text(s->POSITION()));
}

// The base class handles a spinner event first, and VERTICALSPIN then copies the position it left
// into the text field. The base's result is returned unchanged.
long DLGDBCAUS::DISPATCH(EVENT& e) {
    if (auto* se = dynamic_cast<SPINNEREVENT*>(&e)) {
        const long r = DLGDBCAUS_FM::DISPATCH(e);
        VERTICALSPIN(*se);
        return r;
    }
    return DLGDBCAUS_FM::DISPATCH(e);
}

// ---- date class

std::string DLGDBCAUS::DATUMTEST(const std::string& date_text) const {
    return date_class(datumtab_, date_text, Date::today());
}

// ---- missing orders

DLGDBCAUS& DLGDBCAUS::SETUPINDEX(DBSHELLSERVER& server) {
    // Builds all orders of a table or none: only the file of the first row is looked for, and if
    // it exists the others are taken to be there. The server must already be open.
    KV_ROUTINE("DLGDBCAUS:SETUPINDEX");
    const Array& rows = server.INDEXARRAY();
    if (rows.empty() || file_exists(server.row_item(1, 2).str())) return *this;
    // Nothing else may start while the orders are built.
    BUTTONDISABLE();
    auto dlg = std::make_shared<DLGFEEDBACK>(shared_from_this());
    dlg->CAPTION("Erzeuge fehlende Indexe...");
    dlg->CANCEL(false);
    // The full bar is one step for each record in each order: 5000 records and 3 orders make
    // 15000.
    dlg->COUNT(static_cast<double>(server.LASTREC()) * static_cast<double>(rows.size()));
    dlg->SHOW(SHOWCENTERED);
    auto counter = std::make_shared<long>(0);
    // The block holds dialog and counter by shared_ptr copies, so both live as long as the server
    // may call it.
    Usual progress(CodeBlock([dlg, counter](const Array&) { return Usual(dlg->UPDATEBAR(++*counter)); }));
    const std::string alias = server.FILESPEC() ? server.FILESPEC()->FILENAME() : std::string();
    auto text = [&](long r) { dlg->UPDATETEXT("Datei: " + alias + ", " + "Index: " + server.row_item(r, 1).str()); };
    std::error_code ec;
    // The index folder may not exist yet. An error is not reported here; it shows when the index
    // is created.
    fs::create_directories(resolve_path(server.row_item(1, 2).str()).parent_path(), ec);
    // A CDX server builds its orders in one call; otherwise each row gets its own index, with the
    // progress block set anew before each.
    if (server.ISCDX()) {
        server.create_all_orders(progress, text);
    } else {
        for (long r = 1; r <= static_cast<long>(rows.size()); ++r) {
            text(r);
            server.SETORDERCONDITION(Usual(), Usual(), Usual(), Usual(), progress, Usual(10));
            server.CREATEINDEX(server.row_item(r, 2), server.row_item(r, 3), server.row_item(r, 4), server.row_item(r, 5));
        }
    }
    server.INDEXCHECK();
    // The new orders are opened at once, since open_sheet_table selects one by name right after
    // this call.
    server.INDEXOPEN();
    dlg->ENDDIALOG();
    // Enables the whole button list whatever its state was before, so a caller that had locked the
    // buttons finds them free again.
    BUTTONENABLE();
    return *this;
}

// ---- buttons

void DLGDBCAUS::BUTTONDISABLE() {
    for (PUSHBUTTON* b : abuttons_) b->DISABLE();
}

void DLGDBCAUS::BUTTONENABLE() {
    for (PUSHBUTTON* b : abuttons_) b->ENABLE();
}

// Does nothing until an evaluation has left a result table. A registered browse class gets only
// the path; the fallback grid uses the server opened here, which stays open until its modal dialog
// returns.
void DLGDBCAUS::PSHTAB() {
    KV_ROUTINE("DLGDBCAUS:PSHTAB");
    auto keep = shared_from_this();
    const std::string path = cdatenpath_ + "\\" + kResultTable;
    if (!file_exists(path)) return;
    auto server = std::make_shared<DBSERVER>(Usual(path), Usual(true), Usual(false), Usual("DBFCDX"));
    if (!server->USED()) return;
    server->GOTOP();
    if (class_creatable("DLGSERGEBNIS")) {
        if (ObjectPtr browse = create_instance("DLGSERGEBNIS", Array{Usual(keep), Usual(path)})) {
            if (auto* w = dynamic_cast<WINDOW*>(browse.get())) w->CAPTION("Ergebnis der Fundpunktauswertung");
            try_send(*browse, "SHOW", {});
            try_send(*browse, "DESTROY", {});
        }
    } else {
        // Until the result browse exists: a modal grid over the table.
        auto dlg = std::make_shared<DIALOGWINDOW>(keep, "DLGSERGEBNIS", true);
        dlg->HYPERLABEL(make_hyperlabel("DLGSERGEBNIS", "Ergebnis der Fundpunktauswertung"));
        dlg->CAPTION("Ergebnis der Fundpunktauswertung");
        dlg->set_template_size(400, 240);
        auto [origin, size] = dlg->template_rect(4, 4, 392, 232);
        auto grid = make_grid<TBROWSECONTROL>(dlg.get(), 100, origin, size);
        grid->USE(Usual(ObjectPtr(server)));
        // The columns come from the table in use, so USE has to come first.
        grid->BUILDCOLUMNS();
        grid->SHOW();
        dlg->SHOW();
    }
    server->CLOSE();
}

void DLGDBCAUS::PSHLEGENDE() {
    KV_ROUTINE("DLGDBCAUS:PSHLEGENDE");
    auto keep = shared_from_this();
    if (!class_creatable("DLGLEGENDE")) return;
    if (ObjectPtr editor = create_instance("DLGLEGENDE", Array{Usual(keep)})) try_send(*editor, "SHOW", {});
}

void DLGDBCAUS::PSHSCHLIESSEN() {
    KV_ROUTINE("DLGDBCAUS:PSHSCHLIESSEN");
    ENDDIALOG();
}

// Names are relative to the data directory. A file that cannot be removed, such as one still in
// use, is passed over silently.
void DLGDBCAUS::remove_files(const std::vector<std::string>& relative) const {
    for (const std::string& f : relative) {
        const std::string path = cdatenpath_ + "\\" + f;
        if (!file_exists(path)) continue;
        std::error_code ec;
        fs::remove(resolve_path(path), ec);
    }
}

// Several ways of ending lead here, so it must bear being called repeatedly: missing files are
// skipped, and the hook number is set to 0 once the hook is taken back.
void DLGDBCAUS::remove_work_files() {
    remove_files(evaluation_work_files());
    if (!foreign_index_.empty() && file_exists(foreign_index_)) {
        // Kept while a set of that name in DATEN has it open: then it is that set's own.
        if (xbase::delete_file(resolve_path(foreign_index_))) foreign_index_.clear();
    }
    if (close_hook_ != 0) remove_close_hook(close_hook_);
    close_hook_ = 0;
}

// Covers a window closed without ENDDIALOG.
void DLGDBCAUS::on_closed() {
    DLGDBCAUS_FM::on_closed();
    remove_work_files();
}

void DLGDBCAUS::ENDDIALOG(long result) {
    KV_ROUTINE("DLGDBCAUS:ENDDIALOG");
    auto keep = shared_from_this();
    // The maps of a whole file read the files removed here: the run ends first (its cancel is the way out).
    if (ended_ || species_run_) return;
    // Set before any clean-up, so that a nested call returns at once and a command still waiting
    // for the user sees that the window has ended.
    ended_ = true;
    remove_work_files();
    if (okartendb_) okartendb_->CLOSE();
    okartendb_.reset();
    anztab_ = {};
    nanzahl_ = 0;
    // The list holds plain pointers to the window's controls, which must not be used once the
    // window is gone.
    abuttons_.clear();
    // The owner may give up its reference here; keep holds the object alive until the base class
    // has finished.
    if (ObjectPtr owner = OWNER(); owner && has_method(*owner, "UNREGISTERCHILD"))
        send(*owner, "UNREGISTERCHILD", {Usual(keep)});
    DLGDBCAUS_FM::ENDDIALOG(result);
}

// ---- by name

namespace {
// A missing argument becomes an empty Usual, so callers by name may leave out trailing arguments.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
} // namespace

void register_evaluation_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_option_dialogs();
        // The base name is defined first because the next line refers to it.
        define_class("DLGDBCAUS_FM", "DIALOGWINDOW");
        auto& c = define_class("DLGDBCAUS", "DLGDBCAUS_FM");
        // Arguments by position are owner, find file and group; an owner that is not an object
        // counts as none.
        c.factory([](const Array& a) -> ObjectPtr {
            return DLGDBCAUS::create(arg(a, 0).is_object() ? arg(a, 0).object() : nullptr, arg(a, 1).str(),
                                     arg(a, 2).str());
        });
        using D = DLGDBCAUS;
        c.method<D>("ARTCHECK", [](D& d, const Array&) { return Usual(d.ARTCHECK()); })
            .method<D>("DATUMTEST", [](D& d, const Array& a) { return Usual(d.DATUMTEST(arg(a, 0).str())); })
            .method<D>("BUTTONDISABLE", [](D& d, const Array&) { d.BUTTONDISABLE(); })
            .method<D>("BUTTONENABLE", [](D& d, const Array&) { d.BUTTONENABLE(); })
            .method<D>("PSHTAB", [](D& d, const Array&) { d.PSHTAB(); })
            .method<D>("PSHFUNDPKT", [](D& d, const Array&) { d.PSHFUNDPKT(); })
            .method<D>("PSHQUADRAUSW", [](D& d, const Array&) { d.PSHQUADRAUSW(); })
            .method<D>("BLOCKANZAHL", [](D& d, const Array& a) { d.BLOCKANZAHL(a.empty() || a[0].is_nil() ? 1 : static_cast<long>(a[0].num())); })
            .method<D>("BLOCKANZDAT", [](D& d, const Array&) { d.BLOCKANZDAT(); })
            .method<D>("PSHMTB", [](D& d, const Array&) { d.PSHMTB(); })
            .method<D>("PSHLDKARTE", [](D& d, const Array&) { d.PSHLDKARTE(); })
            .method<D>("KARTESUCHEN",
                       [](D& d, const Array& a) { return Usual(d.KARTESUCHEN(arg(a, 0).num(), arg(a, 1).num())); })
            .method<D>("PSHLEGENDE", [](D& d, const Array&) { d.PSHLEGENDE(); })
            .method<D>("PSHGESKART", [](D& d, const Array&) { d.PSHGESKART(); })
            .method<D>("PSHAUSSCHNITT", [](D& d, const Array&) { d.PSHAUSSCHNITT(); })
            .method<D>("PSHDRUCKMTBQ", [](D& d, const Array&) { d.PSHDRUCKMTBQ(); })
            .method<D>("PSHKARTGESDATEI", [](D& d, const Array&) { d.PSHKARTGESDATEI(); })
            .method<D>("DRULEGANZAHL", [](D& d, const Array& a) {
                // Whole numbers for row and column; the sheet flag is true only for a logical
                // true, so a number or a missing argument gives false.
                d.DRULEGANZAHL(whole_part(arg(a, 0).num()), whole_part(arg(a, 1).num()), arg(a, 2).is_logic() && arg(a, 2).logic());
            })
            .method<D>("DRULEGANZDAT", [](D& d, const Array& a) {
                d.DRULEGANZDAT(whole_part(arg(a, 0).num()), whole_part(arg(a, 1).num()), arg(a, 2).is_logic() && arg(a, 2).logic());
            })
            .method<D>("PSHSCHLIESSEN", [](D& d, const Array&) { d.PSHSCHLIESSEN(); })
            .method<D>("ENDDIALOG", [](D& d, const Array&) { d.ENDDIALOG(); });
        // Getter and setter share one name, and the parameter types here select the right overload
        // from &D::CLEGENDE and its like. The inner lambdas copy the member pointers because they
        // outlive this call.
        auto text = [&c](const char* name, const std::string& (D::*get)() const,
                         const std::string& (D::*set)(const std::string&)) {
            c.access<D>(name, [get](D& d, const Array&) { return Usual((d.*get)()); });
            c.assign<D>(name, [set](D& d, const Array& a) { return Usual((d.*set)(arg(a, 0).str())); });
        };
        text("CLEGENDE", &D::CLEGENDE, &D::CLEGENDE);
        text("CLEGDATUM", &D::CLEGDATUM, &D::CLEGDATUM);
        text("CMODUS", &D::CMODUS, &D::CMODUS);
        text("CQUADR", &D::CQUADR, &D::CQUADR);
        // Numbers pass through Usual as double, and assignments go through the window's own
        // setters, so a negative colour set by name also ends as 0.
        c.access<D>("NFARBE", [](D& d, const Array&) { return Usual(static_cast<double>(d.NFARBE())); })
            .assign<D>("NFARBE", [](D& d, const Array& a) { return Usual(static_cast<double>(d.NFARBE(arg(a, 0).num()))); })
            .access<D>("NRW", [](D& d, const Array&) { return Usual(d.NRW()); })
            .assign<D>("NRW", [](D& d, const Array& a) { return Usual(d.NRW(arg(a, 0).num())); })
            .access<D>("NHW", [](D& d, const Array&) { return Usual(d.NHW()); })
            .assign<D>("NHW", [](D& d, const Array& a) { return Usual(d.NHW(arg(a, 0).num())); });
    });
}

} // namespace kv
