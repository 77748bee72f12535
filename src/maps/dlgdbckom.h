#pragma once
// DLGDBCKOM: the coordinate window of the complex search drawn on a map.
// It starts on the overview map; "Karte auswählen" picks a sheet there and
// "Übersichtskarte" goes back; "Koord.-Quadrat" takes the upper-left corner
// by a click and the lower-right one by a dragged frame, and hands both at
// once to the complex search that opened it.
#include <memory>

#include "maps/mapsheetdialog.h"

namespace kv {

class DLGDBCKOM : public MapSheetDialog {
public:
    explicit DLGDBCKOM(ObjectPtr owner);
    const char* class_name() const override { return "DLGDBCKOM"; }

    // The complex search is held weakly: once it is gone the corners go nowhere.
    void INIT(const ObjectPtr& komplex);
    static std::shared_ptr<DLGDBCKOM> create(ObjectPtr owner, const ObjectPtr& komplex);

    ObjectPtr OKOMPLEX() const { return okomplex_.lock(); }

    // The toggle between choosing a sheet on the overview and the overview.
    void PSHMTB();
    // "Koord.-Quadrat": the corner pick.
    void PSHFUNDPKT();
    // "Koord. speichern": only closes.
    void PSHSCHLIESSEN();
    void ENDDIALOG(long result = 0) override;

private:
    // Writes a corner (whole metres) into the complex search and the edits.
    void hand_over(const char* access_r, const char* access_h, double easting, double northing);

    std::weak_ptr<Object> okomplex_;
};

} // namespace kv
