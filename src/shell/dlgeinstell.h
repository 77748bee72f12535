#pragma once
// The start settings: the species group and the map set with which the
// program starts, written to the program INI on OK.
#include <memory>
#include <string>

#include "forms/appdialogwindow.h"
#include "platform/gui/radiobuttongroup.h"
#include "shell/shelldialogs.h"

namespace kv {

// Designer class of the template "dlgEinstell_fm".
class DLGEINSTELL_FM : public APPDIALOGWINDOW {
public:
    explicit DLGEINSTELL_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGEINSTELL_FM"; }

    // The group buttons L, F, S, V (0 to 3) and the map-set buttons 1 to 5.
    RADIOBUTTON* group_button(int i) const { return group_[i].get(); }
    RADIOBUTTON* set_button(int n) const { return sets_[n - 1].get(); }
    PUSHBUTTON* PSHOK_CONTROL() const { return ok_.get(); }
    PUSHBUTTON* PSHABBRECHEN_CONTROL() const { return cancel_.get(); }

protected:
    std::vector<ControlPtr> all_;
    std::shared_ptr<RADIOBUTTON> group_[4], sets_[5];
    std::shared_ptr<PUSHBUTTON> ok_, cancel_;
};

class DLGEINSTELL : public DLGEINSTELL_FM {
public:
    explicit DLGEINSTELL(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGEINSTELL"; }

    void PSHOK();
    void PSHABBRECHEN();
    void HELPREQUEST(HELPREQUESTEVENT& e) override;
    long DISPATCH(EVENT& e) override;
};

} // namespace kv
