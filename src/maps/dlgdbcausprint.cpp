// The print commands of the map-evaluation window: the whole map, a picked
// section, the quadrants of a sheet, one map per species of the find file,
// and the legends they print under the map.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/dlgfeedback.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/strfuncs.h"
#include "data/dbartref.h"
#include "data/dbmelvos.h"
#include "maps/dlgdbcaus.h"
#include "maps/optiondialogs.h"
#include "platform/cad/dbcad.h"
#include "platform/geodll/trans.h"
#include "platform/gui/messagebox.h"
#include "platform/script/scriptrun.h"
#include "platform/report/ptrdevice.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/filespec.h"

namespace kv {

namespace {
constexpr const char* kTitle = "Fundpunktauswertung";

// Positions of one legend layout, added to the base row or column.
struct LegendLayout {
    // The rows and step count downwards from the base row, the three columns from the base column.
    // The symbol column 45 and the date columns from 220 on are fixed in the drawing methods and
    // are the same for both layouts.
    long symbol_row, heading_row, count_row, from_column, to_label_column, to_column, step;
};
// With base row 100 the heading stands at 150 and the counts at 170, 186, 202; the compact layout
// below gives 135 and 147, 159, 171.
constexpr LegendLayout kSheetLayout{65, 50, 70, 70, 100, 120, 16};
constexpr LegendLayout kCompactLayout{44, 35, 47, 65, 95, 115, 12};
// Type of the legend's symbols before anything is drawn, and of its texts.
constexpr double kLegendSymbolPoints = 12;
// Font and size serve both to measure the middle of a count line and to print it. Using others in
// one of the two places would shift the symbols against their counts.
constexpr const char* kCountFont = "Arial";
constexpr double kCountPoints = 9;

// Runs of the species maps going on: scripted runs wait for their end before the next step.
int g_species_runs = 0;

// True for "KRN" and "KRNQUA" alike, as it tests the beginning of the key; callers that must tell
// the two apart compare the full name.
bool list_map_key(const std::string& key) { return key.rfind("KRN", 0) == 0; }

// An empty result also stands for a missing ini object, so callers test the text and need no
// second check.
std::string read_layout(const std::string& section, const std::string& key) {
    auto ini = GETGLOBAL("OINIKART").as<INIFILE>();
    return ini ? ini->GETSTRING(section, key) : std::string();
}
} // namespace

// Tokens count from 1, array places from 0, hence i + 1. whole_map_page takes places 0 to 3 and 8
// as whole numbers and 4 to 7 with their fractions, so the order in the ini entry matters.
PrintValues print_values(const std::string& text) {
    PrintValues v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = VAL(TOKEN2(text, ",", i + 1));
    return v;
}

// The first number is the lift above the map's end row, the second the column shift: "50,20"
// becomes {50, 20}.
std::pair<long, long> legend_position(const std::string& text) {
    return {whole_part(VAL(TOKEN2(text, ",", 1))), whole_part(VAL(TOKEN2(text, ",", 2)))};
}

std::string colour_name(long colour) {
    for (const auto& [name, number] : map_colour_list())
        if (number == colour) return name;
    // A number outside the colour list leaves the name blank in the legend; the row itself is
    // still printed.
    return {};
}

// ---- legends

void DLGDBCAUS::DRULEGANZAHL(long row, long column, bool sheet) {
    // Works in two passes, symbols first and texts second, because they need different fonts. Both
    // passes skip the same rows and move on by the same step, which keeps a symbol beside its
    // counts.
    KV_ROUTINE("DLGDBCAUS:DRULEGANZAHL");
    DBCAD* c = cad();
    if (!c) return;
    const LegendLayout& l = sheet ? kSheetLayout : kCompactLayout;
    const std::string font = TRIM(cfont_);
    double type = 0;
    // After a drawing each symbol is printed as large as on the map, its
    // middle level with the middle of its count line.
    const double count_middle = text_ink(kCountFont, "0").middle * kCountPoints;
    // Two rows run side by side: y places symbols of the default size, counts is the line that
    // measured symbols are centred on.
    long y = row + l.symbol_row, counts = row + l.count_row;
    for (const CountClassRow& r : anztab_) {
        // A class without a symbol takes no line, so the legend closes up instead of leaving a
        // gap.
        if (r.symbol.empty()) continue;
        // Zero means no size could be taken from a drawing, and the default of 12 points is used
        // instead.
        const double points = drawn_scale_ > 0 ? DBCAD::print_type_points(font, r.symbol, r.height * drawn_scale_) : 0;
        const double wanted = points > 0 ? points : kLegendSymbolPoints;
        // The font is set only when the size changes. Since type starts at 0 and wanted is above
        // 0, the first symbol always sets it; the assignment inside the call remembers the size.
        if (wanted != type) c->devsetfont(font, type = wanted, 0);
        if (points > 0) {
            const double middle = text_ink(font, r.symbol).middle * points;
            // With counts at 170, a count middle of 3 and a symbol middle of 5, the symbol is
            // printed at row 168, so that both middles meet at 173.
            c->devsay(std::round(counts + count_middle - middle), column + 45, Usual(r.symbol));
        } else {
            c->devsay(y, column + 45, Usual(r.symbol));
        }
        y += l.step;
        counts += l.step;
    }
    // The symbol font is still set here, so the heading and counts need this change before they
    // are printed.
    c->devsetfont(kCountFont, kCountPoints, 0);
    c->devsay(row + l.heading_row, column + 45, Usual("Legende: Anzahl"));
    // Starts again at the first count line, the same row the symbols were centred on.
    y = row + l.count_row;
    for (const CountClassRow& r : anztab_) {
        if (r.symbol.empty()) continue;
        c->devsay(y, column + l.from_column, Usual(r.lowest));
        c->devsay(y, column + l.to_label_column, Usual("bis"));
        c->devsay(y, column + l.to_column, Usual(r.highest));
        y += l.step;
    }
}

void DLGDBCAUS::DRULEGANZDAT(long row, long column, bool sheet) {
    KV_ROUTINE("DLGDBCAUS:DRULEGANZDAT");
    // Must come first: besides printing the counts it leaves the count font set, and the date
    // texts below are printed in it.
    DRULEGANZAHL(row, column, sheet);
    DBCAD* c = cad();
    if (!c) return;
    const LegendLayout& l = sheet ? kSheetLayout : kCompactLayout;
    c->devsay(row + l.heading_row, column + 220, Usual("Zeitzuordnung"));
    long y = row + l.count_row;
    for (const DateClassRow& r : datumtab_) {
        // Colour 0 leaves the class out and keeps the row for the next one.
        if (r.colour == 0) continue;
        c->devsay(y, column + 220, Usual(r.first));
        c->devsay(y, column + 275, Usual("-"));
        c->devsay(y, column + 290, Usual(r.last));
        c->devsay(y, column + 360, Usual(colour_name(r.colour)));
        y += l.step;
    }
}

// Mode "AN" prints the counts, "AD" the counts with the dates beside them, and other modes no
// legend.
void DLGDBCAUS::mode_legend(long row, long column, bool sheet) {
    if (cmodus_ == "AN") DRULEGANZAHL(row, column, sheet);
    if (cmodus_ == "AD") DRULEGANZDAT(row, column, sheet);
}

// ---- shared pieces

std::optional<PrintSetup> DLGDBCAUS::printer_orientation_fits() {
    // The printer's settings are the ones of the print dialog, which offers the map's orientation.
    PTRDEVICE device(shared_from_this());
    if (!device.choose("Karte", llandscape_)) return std::nullopt;
    // A setup is handed back only when the chosen orientation equals the map's. In the other cases
    // the caller gets nullopt and stops before it touches the print device.
    if (device.LANDSCAPE() == llandscape_) return device.setup();
    info(kTitle, "Sie müssen in der Druckervoreinstellung die Seitenausrichtung in '"_cp +
                     (llandscape_ ? std::string("Querformat") : std::string("Hochformat")) + "' ändern!"_cp);
    return std::nullopt;
}

// Blanks alone count as no species, and so does a missing edit.
bool DLGDBCAUS::species_given() const { return SLEART() && !ALLTRIM(SLEART()->TEXTVALUE()).empty(); }

// The blanks separate the two names; whole maps use five, sections and quadrants four.
std::string DLGDBCAUS::species_line(int blanks) const {
    return cartname_ + std::string(static_cast<std::size_t>(blanks), ' ') + cwissname_;
}

void DLGDBCAUS::whole_map_page(const PrintValues& v, std::pair<long, long> position, const std::string& heading,
                               bool sheet, bool with_species, int legend) {
    DBCAD* c = cad();
    if (!c) return;
    // The map has to go out before devrow is read, as the texts hang on the row where it ended.
    // With devrow 700 and a lift of 50 the base row is 650 and the heading lands at 655.
    c->devtoprint(whole_part(v[0]), whole_part(v[1]), whole_part(v[2]), whole_part(v[3]), v[4], v[5], v[6], v[7],
                  whole_part(v[8]));
    c->devsetfont("Arial", 11, 0);
    // A lift beyond the map's row would put the texts above the page.
    const long r = std::max(0L, c->devrow() - position.first);
    const long col = position.second;
    c->devsay(r + 5, col + 45, Usual(heading));
    if (sheet) c->devsay(r + 5, 400, Usual("Meßtischblatt: "_cp + ckartenname_));
    // The species line stays above the legend heading, which follows at r + 50 on a sheet and at r
    // + 35 in the compact layout.
    if (with_species) c->devsay(sheet ? r + 30 : r + 20, col + 45, Usual(species_line(5)));
    // 1 asks for counts, 2 for counts with dates, 0 for no legend.
    if (legend == 1) DRULEGANZAHL(r, col, sheet);
    if (legend == 2) DRULEGANZDAT(r, col, sheet);
}

// ---- the whole map

void DLGDBCAUS::PSHGESKART() {
    KV_ROUTINE("DLGDBCAUS:PSHGESKART");
    // Holds the window alive while the dialogs below run, even if it is closed meanwhile.
    auto keep = shared_from_this();
    DBCAD* c = cad();
    if (!c) return;
    const std::optional<PrintSetup> setup = printer_orientation_fits();
    if (!setup) return;
    c->use_print_setup(*setup);
    c->devsetdeviceext(1, 1);
    c->devsetcoord(0);
    c->devsetregen(1);
    auto format = std::make_shared<DLGKARTFORMAT>(keep);
    format->SHOW();
    // Giving up the format dialog takes back the device setting made above, and nothing is
    // printed.
    if (format->RESULT() == 0) {
        c->devsetdeviceext(0, 0);
        return;
    }
    const std::string heading = format->CUEBER(), paper = format->CKARTFORMAT();
    // A sheet is whatever is none of the three special keys, so a new kind of map must be excluded
    // here or it will read the "MTB" layouts.
    const bool overview = ckartenname_ == kOverviewSheet, list = ckartenname_ == "KRN",
               quadrant = ckartenname_ == "KRNQUA", sheet = !overview && !list && !quadrant;
    std::string values, position;
    if (list || quadrant) {
        // The two list maps differ in the key of the print values but share the legend position.
        values = read_layout(clistkarte_, (quadrant ? "QuadrantPrint_" : "Print_") + paper);
        position = read_layout(clistkarte_, "LegPos_" + paper);
    } else if (overview) {
        values = read_layout("Landeskarte", "Print_" + paper);
        position = read_layout("Landeskarte", "LegPos_" + paper);
    } else {
        values = read_layout("MTB", "Print_" + paper);
        // Sheets keep one legend position for all paper formats, so this key has no paper name.
        position = read_layout("MTB", "LegPos");
    }
    bool print = true;
    // Without a list key nothing is printed and no message appears; the empty values of a known
    // list do bring one.
    if ((list || quadrant) && clistkarte_.empty()) {
        print = false;
    } else if ((list || quadrant) && values.empty()) {
        info(kTitle, "Karte nicht gefunden oder falsche Parameter!");
        print = false;
    } else if (sheet && values.empty()) {
        info(kTitle, "Falsche Parameter!");
        print = false;
    }
    if (print) {
        // The quadrant list never gets a legend; for the other maps the mode decides as in
        // mode_legend.
        const int legend = quadrant ? 0 : cmodus_ == "AN" ? 1 : cmodus_ == "AD" ? 2 : 0;
        whole_map_page(print_values(values), legend_position(position), heading, sheet, species_given(), legend);
    }
    // Reached whether or not a page was printed, so the device set up before the dialog is always
    // left again.
    c->devsetdevice(0);
}

// ---- a section

void DLGDBCAUS::PSHAUSSCHNITT() {
    KV_ROUTINE("DLGDBCAUS:PSHAUSSCHNITT");
    auto keep = shared_from_this();
    DBCAD* c = cad();
    if (!c) return;
    // Without a map (the overview map was missing) the scale is unset and the page would be empty.
    if (ckartenname_.empty()) {
        overview_maps_only();
        return;
    }
    // The factor from the edit enlarges the unit: 1.5 gives 900.
    const double unit = 600.0 * VAL(SLEVFAKTOR() ? SLEVFAKTOR()->TEXTVALUE() : std::string());
    // Keeps other commands from starting while the two corners are being picked; the buttons
    // return at the end.
    BUTTONDISABLE();
    double x1 = 0, y1 = 0;
    c->devgetpoint("Erste Ecke oben links:", x1, y1);
    // The window closed during the pick: nothing is left to print for.
    if (!is_open() || ended_) return;
    // The second corner starts at the first, which is also passed along as the fixed end of the
    // drag.
    double x2 = x1, y2 = y1;
    c->devgetpointdrag("Zweite Ecke, unten rechts:", x2, y2, x1, y1, 2);
    if (!is_open() || ended_) return;
    c->devsetdeviceext(1, 1);
    c->devsetcoord(0);
    c->devsetregen(1);
    // List maps are printed at 1:250000 with the compact legend, sheets at 1:25000 with the wide
    // one.
    const bool list = list_map_key(ckartenname_);
    c->devsetfont("Arial", list ? 11 : 12, 0);
    c->devtoprintscaled(40, 40, x1, y1, x2, y2, unit, list ? 250000 : 25000);
    const long r = c->devrow();
    if (list) c->devsay(r + 5, 45, Usual("Ausschnitt: " + clistkarte_));
    else c->devsay(r + 15, 45, Usual("Ausschnitt aus Meßtischblatt: "_cp + ckartenname_));
    if (species_given()) c->devsay(list ? r + 20 : r + 30, 45, Usual(species_line(4)));
    mode_legend(r, 0, !list);
    c->devsetdevice(0);
    BUTTONENABLE();
}

// ---- the quadrants of a sheet

void DLGDBCAUS::PSHDRUCKMTBQ() {
    KV_ROUTINE("DLGDBCAUS:PSHDRUCKMTBQ");
    auto keep = shared_from_this();
    DBCAD* c = cad();
    if (!c) return;
    double x1 = 1, y1 = 1, x2 = nbildbreite_ - 1, y2 = nbildhoehe_ - 1;
    // Each call overwrites its pair of image corners, and the quadrants are computed from the
    // results, so both calls must precede the middle below.
    c->devftor(x1, y1);
    c->devftor(x2, y2);
    if (ckartenname_ == kOverviewSheet || list_map_key(ckartenname_)) {
        c->devsetdevice(0);
        info(kTitle, "Quadrantdruck nur beim Meßtischblatt möglich!"_cp);
        return;
    }
    c->devsetdeviceext(1, 1);
    c->devsetcoord(0);
    c->devsetregen(1);
    const double mx = x1 + (x2 - x1) / 2, my = y1 + (y2 - y1) / 2;
    // Row n - 1 belongs to box n. Quadrants 1 and 2 share the half from y1 to my, 3 and 4 the half
    // from my to y2; 1 and 3 lie on the x1 side. With x from 0 to 100, quadrant 2 covers 50 to
    // 100.
    const double corners[4][4] = {{x1, y1, mx, my}, {mx, y1, x2, my}, {x1, my, mx, y2}, {mx, my, x2, y2}};
    bool printed = false;
    for (int q = 1; q <= 4; ++q) {
        if (!CKBQ(q) || !CKBQ(q)->CHECKED()) continue;
        // Ejects between pages, not after them: with boxes 2 and 4 checked there is one eject,
        // before quadrant 4, and no empty page.
        if (printed) c->deveject();
        printed = true;
        const double* k = corners[q - 1];
        // Set again for each page, because the legend of the page before leaves its own smaller
        // font.
        c->devsetfont("Arial", 12, 0);
        c->devtoprintscaled(40, 40, k[0], k[1], k[2], k[3], 750, 25000);
        const long r = c->devrow();
        c->devsay(r + 15, 45, Usual("Meßtischblattquadrant: "_cp + ckartenname_ + "-" + std::to_string(q)));
        if (species_given()) c->devsay(r + 30, 45, Usual(species_line(4)));
        mode_legend(r, 0, true);
    }
    c->devsetdevice(0);
}

// ---- one map per species

void DLGDBCAUS::build_work_order(DBSERVER& finds, const std::string& index, const std::string& tag,
                                 const std::string& key, bool unique) {
    BUTTONDISABLE();
    auto dlg = std::make_shared<DLGFEEDBACK>(shared_from_this());
    dlg->CAPTION("Erzeuge fehlende Indexe...");
    dlg->CANCEL(false);
    dlg->COUNT(static_cast<double>(finds.LASTREC()));
    dlg->SHOW(SHOWCENTERED);
    // The block holds copies of what it captures and may not change them, so the running number
    // sits behind a shared pointer.
    auto counter = std::make_shared<long>(0);
    Usual progress(CodeBlock([dlg, counter](const Array&) { return Usual(dlg->UPDATEBAR(++*counter)); }));
    const std::string alias = finds.FILESPEC() ? finds.FILESPEC()->FILENAME() : std::string();
    dlg->UPDATETEXT("Datei: " + alias);
    // The condition carries the progress block and applies to the order created next, so it has to
    // stand before CREATEORDER.
    finds.SETORDERCONDITION(Usual(), Usual(), Usual(), Usual(), progress, Usual(10));
    finds.CREATEORDER(Usual(tag), Usual(index), Usual(key), Usual(), Usual(unique));
    dlg->ENDDIALOG();
    BUTTONENABLE();
}

// The sheet's finds in the order of sheet and species, built when missing.
void DLGDBCAUS::narrow_to_sheet(DBSERVER& finds) {
    const std::string index = cdatenpath_ + "\\INDEX\\Kartausw.cdx";
    // An existing index is only opened. A new one joins the first four characters of QUADR with
    // the padded species: "12345" and "AB" give "1234AB" and two blanks.
    if (file_exists(index)) finds.SETINDEX(Usual(index));
    else build_work_order(finds, index, "QuadArt", "substr(QUADR,1,4) + Padr(ART,4)", false);
    // build_work_order enables the buttons at its end, but the species run is still going on, so
    // they are disabled again.
    BUTTONDISABLE();
    finds.SETORDER(Usual("QUADART"));
    // The same value as top and bottom keeps the finds whose key begins with this sheet. Within
    // them the species part sorts, which puts the finds of one species together.
    finds.ORDERSCOPE(0, Usual(ckartenname_));
    finds.ORDERSCOPE(1, Usual(ckartenname_));
}

// One symbol per find of the species from the current record on, by its count class.
void DLGDBCAUS::draw_species_finds(DBSERVER& finds, const std::string& code, bool list, double size,
                                   const std::function<void()>& advanced) {
    DBCAD* c = cad();
    // Relies on an order that groups the species: it stops at the first find of another one and
    // leaves the record there, where the caller's next map begins.
    while (!finds.EOF_() && PADR(finds.FIELDGET(Usual("ART")).str(), 4) == code) {
        const double r = finds.FIELDGET(Usual("GK_R")).num(), h = finds.FIELDGET(Usual("GK_H")).num();
        double x = r, y = h;
        if (list && !lorimeridian_) {
            // Coordinates are converted only for list maps without the meridian setting. An r of 0
            // is not converted and leaves the point at 0, 0.
            x = 0, y = 0;
            if (r != 0) trans(r, h, 2, 0, 0, &x, &y, 2, 0, 0, 3);
        }
        const int i = count_class(anztab_, nanzahl_, finds.FIELDGET(Usual("ANZAHL")).num());
        // Class 3 inserts block "b3"; a count that fits no class draws nothing.
        if (i > 0) c->devgrcmdinsert("", "b" + std::to_string(i), x, y, size, size, 0, "");
        // Moves on for finds without a symbol too, otherwise the loop would stay on them forever.
        finds.SKIP(1);
        advanced();
    }
}

// A species the list lacks gets empty names, not those of the species before.
void DLGDBCAUS::name_species(DBARTREF& species, const std::string& code) {
    cartname_.clear();
    cwissname_.clear();
    // The species table may have failed to open; the map is then printed with empty names.
    if (species.USED() && species.SEEK(Usual(code), Usual(false))) {
        cwissname_ = TRIM(species.GATTUNG().str()) + " " + TRIM(species.SPECIES().str());
        cartname_ = TRIM(species.ART().str());
    }
}

void DLGDBCAUS::print_species_map(bool list, const std::string& section, const std::string& values_key,
                                  const std::string& position_key, const std::string& heading) {
    const std::string values = read_layout(section, values_key), position = read_layout(section, position_key);
    if (list && clistkarte_.empty()) {
        // A list map without its key prints nothing.
    } else if (values.empty()) {
        info(kTitle, list ? "Karte nicht gefunden oder falsche Parameter!" : "Falsche Parameter!");
    } else {
        // Species maps always print the species line and the plain count legend, whatever the
        // window's mode is.
        whole_map_page(print_values(values), legend_position(position), heading, !list, true, 1);
    }
}

void DLGDBCAUS::PSHKARTGESDATEI() {
    KV_ROUTINE("DLGDBCAUS:PSHKARTGESDATEI");
    auto keep = shared_from_this();
    DBCAD* c = cad();
    // A run already going on in this window is not started a second time.
    if (!c || species_run_) return;
    // Nothing to print on the overview: no print dialog either.
    if (ckartenname_.empty() || ckartenname_ == kOverviewSheet) return;
    const std::optional<PrintSetup> setup = printer_orientation_fits();
    if (!setup) return;
    std::make_shared<DLGSYMFARBE>(keep)->SHOW();
    if (!is_open() || ended_) return;
    const bool list = ckartenname_ == "KRN" || ckartenname_ == "KRNQUA";
    // One value for both uses: f sizes the symbols on the map, drawn_scale_ lets the legend print
    // them equally large.
    const double f = drawn_scale_ = symbol_scale();

    // The feedback lets events run: nothing else may start, and the window stays, until the run ends.
    static std::once_flag busy_once;
    // Registered once for the whole program, so the test reads the shared number of runs and not a
    // single window.
    std::call_once(busy_once, [] { register_script_busy([] { return g_species_runs > 0; }); });
    species_run_ = true;
    ++g_species_runs;
    BUTTONDISABLE();
    // Ends the run on every way out, the early returns included. As run_end is declared after
    // keep, it is destroyed before it, so the window still exists when the destructor uses it.
    struct RunEnd {
        DLGDBCAUS& w;
        ~RunEnd() {
            --g_species_runs;
            w.species_run_ = false;
            if (!w.ended_) w.BUTTONENABLE();
        }
    } run_end{*this};

    auto feedback = std::make_shared<DLGFEEDBACK>(keep);
    feedback->CAPTION(kTitle);
    feedback->CANCEL(true);
    auto finds = std::make_shared<DBMELVOS>();
    auto species = std::make_shared<DBARTREF>();
    // For the exits before the first map; the normal end below also lifts the sheet's scope.
    auto close_all = [&] {
        feedback->ENDDIALOG();
        finds->CLOSE();
        species->CLOSE();
    };
    if (!finds->INIT(Usual(cfile_)) || !finds->USED()) {
        close_all();
        return;
    }
    // List maps go through the whole file in this order; for a sheet narrow_to_sheet replaces it.
    finds->SETORDER(Usual("ART"));
    finds->GOTOP();
    if (species->INIT(Usual("Art_ref" + cartgru_ + ".DBF")) && species->USED()) species->SETORDER(Usual("ARTKURZ"));
    auto format = std::make_shared<DLGKARTFORMAT>(keep);
    format->SHOW();
    if (format->RESULT() == 0) {
        close_all();
        return;
    }
    const std::string heading = format->CUEBER(), paper = format->CKARTFORMAT();

    if (!list) narrow_to_sheet(*finds);
    feedback->COUNT(static_cast<double>(list ? finds->LASTREC() : finds->COUNT()) * 10);
    feedback->SHOW(SHOWCENTERED);
    feedback->UPDATETEXT("Pro Art wird eine Karte gedruckt!");
    // The order and scope were changed after the first GOTOP, so the start has to be found again
    // within the sheet.
    if (!list) finds->GOTOP();
    long counter = 0;
    const std::string section = list ? clistkarte_ : std::string("MTB");
    const std::string values_key = "Print_" + paper, position_key = list ? "LegPos_" + paper : std::string("LegPos");
    // Cancelling or closing takes effect between species: a map already begun is still drawn and
    // printed.
    while (!finds->EOF_() && !feedback->CANCEL() && is_open() && !ended_) {
        // Must be padded to the same four characters as in draw_species_finds. If the two
        // differed, no find would match, the record would not move and this loop would not end.
        const std::string code = PADR(finds->FIELDGET(Usual("ART")).str(), 4);
        BLOCKANZAHL(static_cast<long>(nfarbe_));
        c->devselect(1);
        c->devuse(cdatenpath_ + "\\dbcauswe");
        // Clears the symbols of the species before, so each map shows a single species.
        c->devgrclear(0);
        draw_species_finds(*finds, code, list, f, [&] { feedback->UPDATEBAR(static_cast<double>(++counter)); });
        c->devgrdisplay();
        c->devuse("");
        // The device is left after every map, so the print setup, coordinates and regeneration are
        // set anew for the next one.
        c->use_print_setup(*setup);
        c->devsetdevice(1);
        c->devsetcoord(0);
        c->devsetregen(1);
        // Has to run before printing, as the species line is made from the names it stores.
        name_species(*species, code);
        print_species_map(list, section, values_key, position_key, heading);
        c->devsetdevice(0);
    }
    feedback->ENDDIALOG();
    if (!list) {
        // Empty values lift the limits set by narrow_to_sheet; list maps never had them.
        finds->ORDERSCOPE(0, Usual());
        finds->ORDERSCOPE(1, Usual());
    }
    finds->CLOSE();
    species->CLOSE();
}

} // namespace kv
