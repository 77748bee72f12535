#pragma once
// DLGDBCAUS: the map-evaluation window. It draws the finds of one find-record
// file on the overview map, a sheet or a list map; this class holds the state
// the evaluation commands share (map-sheet table, current map, legends, mode,
// grid-square level, colour, the count and date classes), opens on the
// overview map, checks the species code, classes a find's date, builds the
// missing orders of its tables and removes its work files at the end.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geo/funquadr.h"
#include "maps/dlgdbcaus_fm.h"
#include "maps/mapsheets.h"
#include "platform/gui/printer.h"
#include "platform/runtime/date.h"

namespace kv {

class DBARTREF;
class DBKARTEN;
class DBSERVER;
class DBSHELLSERVER;

// One row of the date classes: first and last date, colour (0: row unused).
struct DateClassRow {
    Date first, last;
    long colour = 0;
};
using DateClasses = std::array<DateClassRow, 5>;

// One row of the count classes: symbol character, count range, symbol height.
struct CountClassRow {
    std::string symbol;
    double lowest = 0, highest = 0, height = 0;
};
using CountClasses = std::array<CountClassRow, 10>;

// The count class of a count among the first n rows: the first row whose
// range holds it (both bounds inside), 0 for none.
int count_class(const CountClasses& rows, unsigned long n, double count);

// The date class of a find's free-text date: "1" to "5", "0" for none.
// Rows with a colour reach from 01.01.1000 and up to today where their dates are empty.
std::string date_class(const DateClasses& rows, const std::string& date_text, Date today);

// Print values of the map layout file: nine numbers, the n-th value the n-th
// comma-separated run (empty runs separate nothing), missing ones 0.
using PrintValues = std::array<double, 9>;
PrintValues print_values(const std::string& text);
// Legend position: row lift and column offset, whole numbers, missing ones 0.
std::pair<long, long> legend_position(const std::string& text);
// The printed name of a colour number ("" for one without a name).
std::string colour_name(long colour);

// The file names the window removes at its end, under the data directory.
const std::vector<std::string>& evaluation_work_files();

class DLGDBCAUS : public DLGDBCAUS_FM, public GridCentreTarget {
public:
    explicit DLGDBCAUS(ObjectPtr owner);
    ~DLGDBCAUS() override;
    const char* class_name() const override { return "DLGDBCAUS"; }

    // Makes the window and runs the opening for a find file (base name) of a group.
    static std::shared_ptr<DLGDBCAUS> create(ObjectPtr owner, const std::string& file, const std::string& group);
    void INIT(const std::string& file, const std::string& group);

    // ---- the shared state
    const std::string& CLEGENDE() const { return clegende_; }
    const std::string& CLEGENDE(const std::string& v) { return clegende_ = v; }
    const std::string& CLEGDATUM() const { return clegdatum_; }
    const std::string& CLEGDATUM(const std::string& v) { return clegdatum_ = v; }
    const std::string& CMODUS() const { return cmodus_; }
    const std::string& CMODUS(const std::string& v) { return cmodus_ = v; }
    const std::string& CQUADR() const { return cquadr_; }
    const std::string& CQUADR(const std::string& v) { return cquadr_ = v; }
    unsigned long NFARBE() const { return nfarbe_; }
    unsigned long NFARBE(double v);
    long NRW() const override { return nrw_; }
    long NRW(double easting) override;
    long NHW() const override { return nhw_; }
    long NHW(double northing) override;

    const std::shared_ptr<DBKARTEN>& OKARTENDB() const { return okartendb_; }
    bool sheet_table_open() const;
    const std::string& find_file() const { return cfile_; }
    const std::string& group() const { return cartgru_; }
    const std::string& data_path() const { return cdatenpath_; }
    const std::string& picture_folder() const { return ckartenpath_; }
    const std::string& picture_extension() const { return cgrafikext_; }
    const std::string& current_map() const { return ckartenname_; }
    void current_map(const std::string& key) { ckartenname_ = key; }
    const std::string& list_map() const { return clistkarte_; }
    bool own_strip() const { return lorimeridian_; }
    bool landscape() const { return llandscape_; }
    double picture_width() const { return nbildbreite_; }
    double picture_height() const { return nbildhoehe_; }
    const std::string& species_name() const { return cartname_; }
    const std::string& scientific_name() const { return cwissname_; }
    DateClasses& date_classes() { return datumtab_; }
    const std::vector<PUSHBUTTON*>& ABUTTONS() const { return abuttons_; }

    // ---- the maps
    // Overview and sheet in turn; the sheet of a point picked on the overview.
    void PSHMTB();
    // A list map of the map layout file.
    void PSHLDKARTE();
    // The sheet holding a point (10-m units); on failure the overview's number, told in a box.
    std::string KARTESUCHEN(double easting, double northing);
    // The window last zoomed to (metres).
    const ViewWindow& shown_window() const { return shown_window_; }

    // ---- the evaluations
    // Symbol blocks "b1".. of the count legend in a colour; "b" + i + k by count and date.
    void BLOCKANZAHL(long colour = 1);
    void BLOCKANZDAT();
    // The distribution map of the species in SLEART (or of all species).
    void PSHFUNDPKT();
    // The grid squares of the species on the overview map or a list map.
    void PSHQUADRAUSW();
    const CountClasses& count_classes() const { return anztab_; }
    const std::string& count_font() const { return cfont_; }
    unsigned long count_class_number() const { return nanzahl_; }

    // ---- printing
    // The whole map, a picked section, the ticked quadrants of a sheet.
    void PSHGESKART();
    void PSHAUSSCHNITT();
    void PSHDRUCKMTBQ();
    // One printed map per species of the find file.
    void PSHKARTGESDATEI();
    // The count legend, and the count and date legend, at a base row and column.
    void DRULEGANZAHL(long row, long column, bool sheet);
    void DRULEGANZDAT(long row, long column, bool sheet);
    bool species_maps_running() const { return species_run_; }

    // ---- operations
    bool ARTCHECK();
    void EDITFOCUSCHANGE(CONTROLEVENT& e) override;
    void VERTICALSPIN(SPINNEREVENT& e);
    long DISPATCH(EVENT& e) override;
    std::string DATUMTEST(const std::string& date_text) const;
    DLGDBCAUS& SETUPINDEX(DBSHELLSERVER& server);
    void BUTTONDISABLE();
    void BUTTONENABLE();
    void PSHTAB();
    void PSHLEGENDE();
    void PSHSCHLIESSEN();
    void ENDDIALOG(long result = 0) override;
    // Shown as the active window with the focus where the opening put it.
    void SHOW(int state = SHOWNORMAL) override;

private:
    void open_sheet_table();
    void show_overview_at_opening();
    // Calibrates from the map-sheet record the table stands on and shows the picture of a number.
    void show_sheet_record(const std::string& number);
    void zoom_to(double easting, double northing);
    // The caption of the opening: the first 41 characters.
    std::string base_caption() const;
    void info(const std::string& caption, const std::string& text);
    // The stop box of the grid-square evaluation when no overview map is shown.
    void overview_maps_only();
    // Reads the count legend into the count classes and starts the overlay with its layer.
    void read_count_legend();
    // Defines the symbol blocks of the count classes in a colour, with a suffix to the name.
    void define_blocks(long colour, const std::string& suffix);
    // The result table made anew from the find file's structure and opened; null when it cannot be.
    std::shared_ptr<DBSERVER> new_result_table(DBSERVER& finds);
    void remove_files(const std::vector<std::string>& relative) const;
    // The work files and an index this window built for a find file outside
    // DATEN: removed however the window ends, also with the program.
    void remove_work_files();
    void on_closed() override;
    // Builds a missing work order of the find file under its own feedback dialog.
    void build_work_order(DBSERVER& finds, const std::string& index, const std::string& tag,
                          const std::string& key, bool unique);
    // The whole-file species maps: the sheet's finds, each species' symbols, its names, its page.
    void narrow_to_sheet(DBSERVER& finds);
    void draw_species_finds(DBSERVER& finds, const std::string& code, bool list, double size,
                            const std::function<void()>& advanced);
    void name_species(DBARTREF& species, const std::string& code);
    void print_species_map(bool list, const std::string& section, const std::string& values_key,
                           const std::string& position_key, const std::string& heading);
    // The print dialog, then the printer's orientation against the map's:
    // where the map's jobs go; nothing when the dialog was cancelled or the
    // orientation is not the map's (told in a box).
    std::optional<PrintSetup> printer_orientation_fits();
    // The map by its print values, the heading, the species line and a legend (0 none, 1 count, 2 with dates).
    void whole_map_page(const PrintValues& values, std::pair<long, long> position, const std::string& heading,
                        bool sheet, bool with_species, int legend);
    // The species name, blanks and the scientific name.
    std::string species_line(int blanks) const;
    bool species_given() const;
    // The legend CMODUS asks for.
    void mode_legend(long row, long column, bool sheet);
    // The scale of every symbol insert: 1.5 times the symbol-size field, on
    // every map alike, as the control draws symbol heights at a device size.
    double symbol_scale() const;

    std::shared_ptr<DBKARTEN> okartendb_;
    std::string cfile_, cartgru_, cdatenpath_, ckartenpath_, cgrafikext_;
    std::string ckartenname_, clistkarte_;
    bool lorimeridian_ = false;
    bool llandscape_ = true;
    double nbildbreite_ = 0, nbildhoehe_ = 0;
    std::string cartname_, cwissname_;
    std::string clegende_, clegdatum_, cmodus_, cquadr_;
    unsigned long nfarbe_ = 0;
    long nrw_ = 0, nhw_ = 0;
    CountClasses anztab_{};
    std::string cfont_;
    unsigned long nanzahl_ = 0;
    // Scale of the symbols drawn last (0 before any): the printed legend draws its symbols at it.
    double drawn_scale_ = 0;
    DateClasses datumtab_{};
    std::vector<PUSHBUTTON*> abuttons_;
    bool ended_ = false;
    bool species_run_ = false;
    // The find file's index under INDEX when the file lies outside DATEN: that
    // name belongs to the set of the same name in DATEN.
    std::string foreign_index_;
    int close_hook_ = 0;
    ViewWindow shown_window_;
};

// A list map's file under the data directory (found case-insensitively); ""
// when it is missing or its name leaves the directory.
std::string list_map_file(const std::string& data_path, const std::string& name);

// Makes DLGDBCAUS_FM, DLGDBCAUS and the option dialogs known by name (once).
void register_evaluation_classes();

} // namespace kv
