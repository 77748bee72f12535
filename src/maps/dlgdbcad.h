#pragma once
// DLGDBCAD: the modeless map dialog in which the find point of the record
// being entered is picked. It starts on the overview map (or, given a
// point, on that point's sheet), lets the user choose and pan sheets and
// click the point, and "Koord. speichern" writes easting, northing and grid
// square into the entry form's record, then hides the dialog until the
// entry form shows it again.
#include "maps/mapsheetdialog.h"

namespace kv {

class DLGDBCAD : public MapSheetDialog {
public:
    explicit DLGDBCAD(ObjectPtr owner);
    const char* class_name() const override { return "DLGDBCAD"; }

    // The set-up: with a point (metres) on its sheet, else on the overview.
    void INIT(bool lpunkt = false, double easting = 0, double northing = 0);
    // Makes and sets up the dialog as the entry form does.
    static std::shared_ptr<DLGDBCAD> create(ObjectPtr owner, bool lpunkt = false, double easting = 0,
                                            double northing = 0);

    bool LRETURN() const { return lreturn_; }
    double NFUNDRW() const { return nfundrw_; }
    double NFUNDHW() const { return nfundhw_; }
    bool LFUNDPKTAKTIV() const { return lfundpktaktiv_; }

    // Shows the dialog and starts a pick: the overview pick while no sheet
    // is current, else the find-point pick.
    void SHOW(int state = SHOWNORMAL) override;
    // The overview pick; lAuto goes on with the find-point pick.
    void PSHMTB(bool lauto = false);
    void PSHFUNDPKT();
    // "Koord. speichern".
    void PSHSCHLIESSEN();
    void ENDDIALOG(long result = 0) override;

private:
    double nfundrw_ = 0, nfundhw_ = 0;
    bool lfundpktaktiv_ = false;
    bool lreturn_ = false;
};

} // namespace kv
