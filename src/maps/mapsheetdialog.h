#pragma once
// The sheet handling the three map dialogs share: the map-set table, the
// sheet search, showing and calibrating a sheet picture, the view window,
// panning with the arrow buttons, the find-point symbol and the buttons
// disabled while a pick runs. Each dialog names its variant:
//
//   | variant   | sheet search            | picture test  | failure answers | symbol | button list |
//   | capture   | "1813" box              | set's ext.    | ""              | yes    | yes         |
//   | display   | grid square first       | set's ext.    | the overview    | yes    | no          |
//   | rectangle | "1813" box              | ".BMP"        | the overview    | no     | yes         |
#include <memory>
#include <string>
#include <vector>

#include "maps/dlgdbcad_fm.h"
#include "maps/mapsheets.h"

namespace kv {

class DBKARTEN;

class MapSheetDialog : public DLGDBCAD_FM {
public:
    enum class Variant { Capture, Display, Rectangle };
    MapSheetDialog(ObjectPtr owner, Variant variant);
    ~MapSheetDialog() override;
    const char* class_name() const override { return "DLGDBCAD_FM"; }

    // ---- the fields every map dialog has
    const std::shared_ptr<DBKARTEN>& OKARTENDB() const { return okartendb_; }
    const std::string& CKARTENPATH() const { return ckartenpath_; }
    const std::string& CGRAFIKEXT() const { return cgrafikext_; }
    const std::string& CDATENPATH() const { return cdatenpath_; }
    const std::string& CKARTENNAME() const { return ckartenname_; }
    bool LOVERVIEW() const { return loverview_; }
    const std::vector<PUSHBUTTON*>& ABUTTONS() const { return abuttons_; }

    // ---- shared operations
    // Easting and northing in 10-m units; the grid square only for the display variant.
    std::string KARTESUCHEN(double easting, double northing, const std::string& grid_square = {});
    void PSHLINKS() { pan(0); }
    void PSHRECHTS() { pan(1); }
    void PSHOBEN() { pan(2); }
    void PSHUNTEN() { pan(3); }
    void BLOCK();
    void DBCADOVERVIEW() { loverview_ = true; }
    void BUTTONDISABLE();
    void BUTTONENABLE();

    // Shown as the active window, so the user (and a script) works in it at once.
    void SHOW(int state = SHOWNORMAL) override;

    // The window last zoomed to (metres), for the program's checks.
    const ViewWindow& shown_window() const { return shown_window_; }

protected:
    // Takes the globals KARTENPATH, DATENPATH and GRAFIKEXT.
    void copy_globals();
    // Registers with the owner (the shell) as a child.
    void register_with_owner();
    void unregister_from_owner();
    // The owner's slot for this dialog (OKARTEN, OKARTENANZ, OKARTENRECHTECK):
    // take_slot ends another dialog held there (unregistered first) and puts
    // this one in; leave_slot unregisters this one and empties the slot
    // when it holds this one.
    void take_slot(const char* slot);
    void leave_slot(const char* slot);
    // Opens OKARTENDB on the owner's OFSKARTEN; its orders are built when missing.
    bool open_sheet_table();
    void release_sheet_table();
    bool table_open() const;
    // Seeks a sheet number in order "KARTEN_NR"; false (and back where it
    // stood) when the table has none.
    bool seek_sheet(const std::string& number);
    // Shows the picture of the record the table stands on, calibrated.
    void show_picture();
    // Zooms to the view window around a point (metres) on the shown picture.
    void zoom_to(double easting, double northing);
    void build_buttons();
    // Removes the control's scratch files of a name from the data directory.
    void delete_scratch(const std::string& name) const;
    std::string scratch(const std::string& name) const { return cdatenpath_ + "\\" + name; }
    void info(const std::string& text);
    bool picture_exists(const std::string& number, const std::string& extension) const;
    // The overview shown, as at set-up and by the overview buttons: false
    // after "Übersichtskarte nicht gefunden!" (the table is then closed).
    bool show_overview();
    // The same without showing it.
    bool seek_overview();
    // Both edits of the point show a value.
    void show_point(const std::string& easting, const std::string& northing);

    Variant variant_;
    std::shared_ptr<DBKARTEN> okartendb_;
    std::string ckartenpath_, cgrafikext_, cdatenpath_, ckartenname_;
    bool loverview_ = false;
    std::vector<PUSHBUTTON*> abuttons_;
    ViewWindow shown_window_;

private:
    void pan(int which);
};

} // namespace kv
