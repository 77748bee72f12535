// The evaluations of the map-evaluation window: the symbol blocks of the
// legends, the distribution map of one species and the grid-square evaluation.
#include <system_error>

#include "core/commanderrors.h"
#include "core/dlgfeedback.h"
#include "data/dbmelvos.h"
#include "data/tables/dblegende.h"
#include "geo/funquadr.h"
#include "maps/dlgdbcaus.h"
#include "maps/dlghinweis.h"
#include "maps/optiondialogs.h"
#include "platform/geodll/trans.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {
// Base name shared by the overlay drawing and its .dbf and .ndx files: read_count_legend removes
// and recreates them, and both evaluations open the overlay again by this name.
constexpr const char* kOverlayName = "dbcauswe";

std::string number_text(long n) { return std::to_string(n); }
} // namespace

// Returns the number of the first class that holds the count, starting at 1, or 0 when none does.
// Both bounds belong to the class, so with classes 1 to 5 and 5 to 10 a count of 5 gives 1. With
// classes 1 to 2 and 3 to 5 a count of 2.5 falls in the gap and gives 0.
int count_class(const CountClasses& rows, unsigned long n, double count) {
    for (unsigned long i = 0; i < n && i < rows.size(); ++i)
        if (rows[i].lowest <= count && count <= rows[i].highest) return static_cast<int>(i + 1);
    return 0;
}

// Starts a fresh overlay and loads the count classes of the legend clegende_. The old files go
// first, so that the drawing is created anew. When the legend table can't be opened, nanzahl_
// stays 0: define_blocks then makes no blocks and count_class finds no class.
void DLGDBCAUS::read_count_legend() {
    remove_files({std::string(kOverlayName) + ".dbf", std::string(kOverlayName) + ".ndx"});
    DBCAD* c = cad();
    if (c) {
        c->devselect(1);
        c->devgrcreate(cdatenpath_ + "\\" + kOverlayName, 30);
        c->devgrcmdlayerdef("0", 7, 1);
    }
    // Emptied before the table is opened, so that a failed open can't leave the classes of an
    // earlier legend behind.
    anztab_ = {};
    cfont_.clear();
    nanzahl_ = 0;
    auto t = std::make_shared<DBLEGENDE>();
    if (!t->INIT() || !t->USED()) return;
    // The legend's own rows by its exact name; a legend holds ten classes at most.
    for (long rec : t->legend_rows(clegende_)) {
        if (nanzahl_ >= anztab_.size() || !t->GOTO(rec)) break;
        // The first row's font serves the whole legend, because the callers define a single style,
        // font1, from cfont_.
        if (nanzahl_ == 0) cfont_ = TRIM(t->FIELDGET(Usual("FONT")).str());
        CountClassRow& r = anztab_[nanzahl_++];
        r.symbol = t->FIELDGET(Usual("SYM")).str();
        r.lowest = t->FIELDGET(Usual("ANZ_VON")).num();
        r.highest = t->FIELDGET(Usual("ANZ_BIS")).num();
        r.height = t->FIELDGET(Usual("SYM_GROE")).num();
    }
    t->CLOSE();
}

// Makes one block per count class, named "b", class number, suffix. Class 3 with suffix "2"
// becomes "b32", and PSHFUNDPKT builds the same name when it inserts a symbol, so the two must
// change together.
void DLGDBCAUS::define_blocks(long colour, const std::string& suffix) {
    DBCAD* c = cad();
    if (!c) return;
    for (unsigned long i = 0; i < nanzahl_; ++i) {
        c->devgrcmdblock("b" + number_text(static_cast<long>(i + 1)) + suffix);
        c->devgrcmdecolorset(colour);
        c->devgrcmdtext("", 0, 0, "cm", anztab_[i].height, 1, 0, anztab_[i].symbol);
        c->devgrcmdendblock();
    }
}

// The factor for both directions of a symbol: an entry of 2 gives 3. Without the edit control VAL
// sees an empty text and the factor is 0.
double DLGDBCAUS::symbol_scale() const {
    return 1.5 * VAL(SLESYMGR() ? SLESYMGR()->TEXTVALUE() : std::string());
}

void DLGDBCAUS::BLOCKANZAHL(long colour) {
    KV_ROUTINE("DLGDBCAUS:BLOCKANZAHL");
    read_count_legend();
    DBCAD* c = cad();
    if (!c) return;
    // The style can be defined only now, because read_count_legend has just filled cfont_.
    c->devgrcmdstyledef("font1", cfont_, 0, 0, 1);
    c->devgrcmdstyleset("font1");
    define_blocks(colour, {});
    c->devgrclear(0);
    c->devuse("");
}

// Makes a block for every pair of count class and date class: the colour tells the date, the
// symbol the count. Ten count classes and five date classes give 50 blocks. The last digit of a
// name is the date class, so "b101" is count class 10 with date class 1.
void DLGDBCAUS::BLOCKANZDAT() {
    KV_ROUTINE("DLGDBCAUS:BLOCKANZDAT");
    read_count_legend();
    datumtab_ = {};
    auto t = std::make_shared<DBLEGDAT>();
    if (t->INIT() && t->USED()) {
        std::size_t k = 0;
        // Five date classes at most, by the legend's exact name.
        for (long rec : t->legend_rows(clegdatum_)) {
            if (k >= datumtab_.size() || !t->GOTO(rec)) break;
            DateClassRow& r = datumtab_[k++];
            r.first = t->FIELDGET(Usual("DAT_VON")).date();
            r.last = t->FIELDGET(Usual("DAT_BIS")).date();
            r.colour = static_cast<long>(t->FIELDGET(Usual("SYM_FARB")).num());
        }
        t->CLOSE();
    }
    DBCAD* c = cad();
    if (!c) return;
    c->devgrcmdstyledef("font1", cfont_, 0, 0, 1);
    c->devgrcmdstyleset("font1");
    // Runs over the whole of datumtab_, so date classes the legend leaves unfilled get blocks too.
    for (std::size_t k = 0; k < datumtab_.size(); ++k)
        define_blocks(datumtab_[k].colour, number_text(static_cast<long>(k + 1)));
    c->devgrclear(0);
    c->devuse("");
}

// Creates the empty result table with the fields of the find file and opens it. Returns null when
// the copy or the opening fails; the evaluations then still draw but record nothing.
std::shared_ptr<DBSERVER> DLGDBCAUS::new_result_table(DBSERVER& finds) {
    const std::string path = cdatenpath_ + "\\DBCTABEL.DBF";
    // The result table is written in the OEM set, as the find files are.
    const bool ansi = runtime().ansi;
    runtime().ansi = false;
    std::shared_ptr<DBSERVER> result;
    if (finds.COPYSTRUCTURE(Usual(path))) {
        result = std::make_shared<DBSERVER>(Usual(path), Usual(false), Usual(false), Usual("DBFCDX"));
        if (!result->USED()) result.reset();
    }
    // Put back whether or not the table could be made, since the setting belongs to the runtime
    // and not to this table.
    runtime().ansi = ansi;
    return result;
}

namespace {

// Copies the find the server stands on into the result table, field by field
// (as stored: a count left blank stays blank).
void copy_find(DBSERVER& finds, DBSERVER* result, long fields) {
    // Without a table or a new record the find is passed over here, while its symbol stays on the
    // map.
    if (!result || !result->APPEND()) return;
    copy_fields(finds, *result, 1, fields);
}

} // namespace

// Draws the finds of one species, or of all after a question, and copies those inside the picture
// to the result table. The legend blocks must exist before the first insert, so BLOCKANZAHL or
// BLOCKANZDAT runs first. In any other mode no find is visited and the result table stays empty.
void DLGDBCAUS::PSHFUNDPKT() {
    KV_ROUTINE("DLGDBCAUS:PSHFUNDPKT");
    // Keeps the window object alive through the dialogs below, during which it may be closed;
    // is_open() is then asked on a living object.
    auto keep = shared_from_this();
    DBCAD* c = cad();
    if (!c) return;
    const std::string species = SLEART() ? SLEART()->TEXTVALUE() : std::string();
    const bool all = ALLTRIM(species).empty();
    if (all && message_box(this, "Fundpunktauswertung",
                           "Sie haben keine Art ausgewählt!\r\nMöchten Sie die Auswertung fortsetzen ?"_cp,
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    std::make_shared<DLGAUSMOD>(keep)->SHOW();
    if (!is_open() || ended_) return;
    // The result table and the overlay are work files: one that cannot be
    // written (a full disk) is said in one box, and the window goes on.
    CommandErrors errors(this, "Fundpunktauswertung");
    auto notice = std::make_shared<DLGHINWEIS>(keep, "Bitte warten!", "Fundpunktauswertung");
    notice->SHOW();
    const bool by_count = cmodus_ == "AN", by_date = cmodus_ == "AD";
    if (by_count) BLOCKANZAHL();
    if (by_date) BLOCKANZDAT();
    // The block methods have ended with their own devuse call, so the overlay is opened again for
    // the inserts.
    c->devselect(1);
    c->devuse(cdatenpath_ + "\\" + kOverlayName);
    c->devgrclear(0);

    auto finds = std::make_shared<DBMELVOS>();
    if (finds->INIT(Usual(cfile_)) && finds->USED()) {
        finds->GOTOP();
        const long fields = finds->FCOUNT();
        auto result = new_result_table(*finds);
        // Two opposite picture corners, one unit inside the edge, are turned into map coordinates
        // in place: a width of 800 gives 799 for the second. The first corner has the larger
        // northing, which is why visit tests n2 <= y <= n1.
        double e1 = 1, n1 = 1, e2 = nbildbreite_ - 1, n2 = nbildhoehe_ - 1;
        c->devftor(e1, n1);
        c->devftor(e2, n2);
        // PSHQUADRAUSW leaves "KRNQUA" behind; under the name "KRN" the map is again taken as
        // small-scale below.
        if (ckartenname_ == "KRNQUA") ckartenname_ = "KRN";
        const bool small_scale = ckartenname_ == "KRN" || ckartenname_ == kOverviewSheet;
        const double f = drawn_scale_ = symbol_scale();
        // Handles the find the server stands on, at map point x, y. Outside the picture it is
        // neither drawn nor copied. Inside it is copied even when no class fits its count or date
        // and so no symbol is drawn.
        auto visit = [&](double x, double y) {
            if (!(e1 <= x && x <= e2 && n2 <= y && y <= n1)) return;
            const int i = count_class(anztab_, nanzahl_, finds->FIELDGET(Usual("ANZAHL")).num());
            std::string block;
            if (i > 0 && by_count) block = "b" + number_text(i);
            if (i > 0 && by_date) {
                // "0" means that no date class fits. Count class 3 with date class "2" inserts
                // "b32".
                const std::string k = DATUMTEST(finds->FIELDGET(Usual("DATUM")).str());
                if (k != "0") block = "b" + number_text(i) + k;
            }
            if (!block.empty()) c->devgrcmdinsert("", block, x, y, f, f, 0, "");
            copy_find(*finds, result.get(), fields);
        };
        if (by_count || by_date) {
            const std::string code = PADR(species.substr(0, 4), 4);
            if (!small_scale) {
                // A sheet: the finds of its eastings, in their own strip.
                finds->SETORDER(Usual("GK_R"));
                // The order covers only the eastings, so species and northing are tested record by
                // record in the loop. GOTOP has to follow the scopes to start at the first record
                // inside them.
                finds->ORDERSCOPE(0, Usual(e1));
                finds->ORDERSCOPE(1, Usual(e2));
                for (finds->GOTOP(); !finds->EOF_(); finds->SKIP(1)) {
                    const double y = finds->FIELDGET(Usual("GK_H")).num();
                    if ((all || finds->FIELDGET(Usual("ART")).str() == code) && n2 <= y && y <= n1)
                        visit(finds->FIELDGET(Usual("GK_R")).num(), y);
                }
            } else {
                finds->SETORDER(Usual("ART"));
                // The species padded as the sheets take it, so "Erd" does not take every "Erd?".
                if (!all) {
                    finds->ORDERSCOPE(0, Usual(code));
                    finds->ORDERSCOPE(1, Usual(code));
                }
                // The overview lies in the records' own strip; list maps in it or in the 3rd.
                const bool overview = ckartenname_ == kOverviewSheet;
                for (finds->GOTOP(); !finds->EOF_(); finds->SKIP(1)) {
                    const double r = finds->FIELDGET(Usual("GK_R")).num(), h = finds->FIELDGET(Usual("GK_H")).num();
                    // A find with easting 0 isn't converted and reaches visit as 0, 0, where the
                    // picture test drops it unless the picture covers that point.
                    double x = 0, y = 0;
                    if (!overview && lorimeridian_) {
                        x = r;
                        y = h;
                    } else if (r != 0) {
                        trans(r, h, 2, 0, 0, &x, &y, 2, 0, 0, overview ? 0 : 3);
                    }
                    visit(x, y);
                }
            }
        }
        if (result) result->CLOSE();
    }
    finds->CLOSE();
    // Drops the classes of this run; the block methods read the legend afresh at the next one.
    nanzahl_ = 0;
    c->devgrdisplay();
    c->devuse("");
    notice->ENDDIALOG();
}

void DLGDBCAUS::overview_maps_only() {
    message_box(this, "Quadrantenauswertung", "Die Quadrantauswertung erfolgt nur auf den Übersichtskarten!"_cp,
                MB_OK | MB_ICONSTOP);
}

// Marks the centre of the grid square of each find of one species with the block "b1", whatever
// the count. Finds of the same square are drawn on top of each other, yet each gets its own record
// in the result table.
void DLGDBCAUS::PSHQUADRAUSW() {
    KV_ROUTINE("DLGDBCAUS:PSHQUADRAUSW");
    auto keep = shared_from_this();
    DBCAD* c = cad();
    if (!c) return;
    cmodus_.clear();
    const std::string species = SLEART() ? SLEART()->TEXTVALUE() : std::string();
    if (ALLTRIM(species).empty()) {
        message_box(this, "Quadrantenauswertung", "Sie haben keine Art ausgewählt!"_cp, MB_OK | MB_ICONSTOP);
        return;
    }
    if (ckartenname_ != "KRNQUA" && ckartenname_ != "KRN" && ckartenname_ != kOverviewSheet) {
        overview_maps_only();
        return;
    }
    std::make_shared<DLGAUSQUADR>(keep)->SHOW();
    if (!is_open() || ended_) return;
    CommandErrors errors(this, "Quadrantenauswertung");
    // Defines the blocks of all classes in the colour nfarbe_, though only "b1" is inserted here.
    // That one exists when the legend has at least one row.
    BLOCKANZAHL(static_cast<long>(nfarbe_));
    ckartenname_ = "KRNQUA";
    const double f = drawn_scale_ = symbol_scale();
    c->devselect(1);
    c->devuse(cdatenpath_ + "\\" + kOverlayName);
    c->devgrclear(0);

    auto finds = std::make_shared<DBMELVOS>();
    // Made only once the find file is open, hence the test before it is ended.
    std::shared_ptr<DLGHINWEIS> notice;
    if (finds->INIT(Usual(cfile_)) && finds->USED()) {
        const std::string index = cdatenpath_ + "\\INDEX\\Quadausw.cdx";
        // An index file already there is taken as it is; it is built only when the file is
        // missing.
        if (file_exists(index)) {
            finds->SETINDEX(Usual(index));
        } else {
            build_work_order(*finds, index, "ArtQuad", "Padr(ART,4)+QUADR", true);
        }
        notice = std::make_shared<DLGHINWEIS>(keep, "Bitte warten!", "Quadrantenauswertung");
        notice->SHOW();
        finds->SETORDER(Usual("ARTQUAD"));
        const std::string code = PADR(species.substr(0, 4), 4);
        // The key is four characters of species and seven of square. For "Erd" the scope runs from
        // "Erd " with seven blanks to "Erd 9999-44"; blanks sort before digits, so finds without a
        // square are inside it too.
        finds->ORDERSCOPE(0, Usual(code + std::string(7, ' ')));
        finds->ORDERSCOPE(1, Usual(code + "9999-44"));
        finds->GOTOP();
        const long fields = finds->FCOUNT();
        auto result = new_result_table(*finds);
        for (; !finds->EOF_(); finds->SKIP(1)) {
            MTBMITGK(finds->FIELDGET(Usual("QUADR")).str(), cquadr_, *this);
            double x = nrw_, y = nhw_;
            // The centre comes in the strip nearest the square: into the map's strip.
            trans(nrw_, nhw_, 2, 0, 0, &x, &y, 2, 0, 0, lorimeridian_ ? 0 : 3);
            c->devgrcmdinsert("", "b1", x, y, f, f, 0, "");
            // There is no picture test here, so finds whose square lies outside the visible part
            // are recorded as well.
            copy_find(*finds, result.get(), fields);
        }
        if (result) result->CLOSE();
    }
    finds->CLOSE();
    c->devgrdisplay();
    c->devuse("");
    if (notice) notice->ENDDIALOG();
}

} // namespace kv
