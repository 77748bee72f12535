#pragma once
// The species picker: the species list of the active group in four columns
// (name, abbreviation, genus, species epithet), incremental search in the
// active order, and the "Index:" button cycling ART, UPPERKURZ, GATTUNG and
// GATT_SPEC. Free of any one caller: the entry form, the table view, the
// searches and the map evaluation open it with (owner, species-list server).
#include "refs/dlgreferenz.h"

namespace kv {

class DLGREFART : public DLGREFERENZ {
public:
    explicit DLGREFART(ObjectPtr owner);
    const char* class_name() const override { return "DLGREFART"; }
    // Owner and the open species-list server, standing in the start order.
    DLGREFART& INIT(const ObjectPtr& owner, const Usual& server);
    // The next order of the cycle; in any other order nothing.
    void PSHINDEX() override;
};

} // namespace kv
