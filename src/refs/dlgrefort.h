#pragma once
// The place-preset picker: DLGORTREFERENZ_FM is its dialog (grid, "Ok",
// "Index:", "Löschen", "Abbrechen"), DLGORTREFERENZ the base over the
// caller's server, DLGREFORT the ten place columns with the four orders
// ORTSNAME, ORT_LOCAL, ORTQUADR and ORTKREIS.
#include "refs/deletingpicker.h"

namespace kv {

class DLGORTREFERENZ_FM : public DeletingPicker {
public:
    explicit DLGORTREFERENZ_FM(ObjectPtr owner);
    const char* class_name() const override { return "DLGORTREFERENZ_FM"; }
};

class DLGORTREFERENZ : public DLGORTREFERENZ_FM {
public:
    using DLGORTREFERENZ_FM::DLGORTREFERENZ_FM;
    const char* class_name() const override { return "DLGORTREFERENZ"; }
    DLGORTREFERENZ& INIT(const ObjectPtr& owner, const Usual& server, bool close, long kind = 1);
};

class DLGREFORT : public DLGORTREFERENZ {
public:
    using DLGORTREFERENZ::DLGORTREFERENZ;
    const char* class_name() const override { return "DLGREFORT"; }
    // Owner and the place-preset server (a third argument is not used).
    DLGREFORT& INIT(const ObjectPtr& owner, const Usual& server);
    // The next of the four orders, with its caption and highlight.
    void PSHINDEX() override;
    // "Ortsreferenz von NAME wirklich löschen ?"; on Yes the preset goes.
    void PSHLOESCHEN() override;
};

} // namespace kv
