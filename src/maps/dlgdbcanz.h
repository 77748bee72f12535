#pragma once
// DLGDBCANZ ("Fundpunktanzeige"): shows the current find record of the
// entry form on the sheet its grid square names (else the sheet that holds
// its point), zoomed around the point and marked with the find-point
// symbol. Panning works; nothing is written.
#include "maps/mapsheetdialog.h"

namespace kv {

class DLGDBCANZ : public MapSheetDialog {
public:
    explicit DLGDBCANZ(ObjectPtr owner);
    const char* class_name() const override { return "DLGDBCANZ"; }

    void INIT();
    static std::shared_ptr<DLGDBCANZ> create(ObjectPtr owner);

    // "Schliessen".
    void PSHSCHLIESSEN();
    void ENDDIALOG(long result = 0) override;

    // The record's point and grid square read at set-up.
    long record_easting() const { return gk_r_; }
    long record_northing() const { return gk_h_; }

private:
    long gk_r_ = 0, gk_h_ = 0;
};

} // namespace kv
