#pragma once
// The start settings: the species group and the map set with which the
// program starts, written to the program INI on OK.
#include <memory>
#include <string>

#include "forms/appdialogwindow.h"
#include "platform/gui/radiobuttongroup.h"
#include "shell/shelldialogs.h"

// Designer class of the template "dlgEinstell_fm".
class DLGEINSTELL_FM : public kv::APPDIALOGWINDOW {
public:
    explicit DLGEINSTELL_FM(kv::ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGEINSTELL_FM"; }

    // The group buttons L, F, S, V (0 to 3) and the map-set buttons 1 to 5.
    kv::RADIOBUTTON* group_button(int i) const { return group_[i].get(); }
    kv::RADIOBUTTON* set_button(int n) const { return sets_[n - 1].get(); }
    kv::PUSHBUTTON* PSHOK_CONTROL() const { return ok_.get(); }
    kv::PUSHBUTTON* PSHABBRECHEN_CONTROL() const { return cancel_.get(); }

protected:
    std::vector<kv::ControlPtr> all_;
    std::shared_ptr<kv::RADIOBUTTON> group_[4], sets_[5];
    std::shared_ptr<kv::PUSHBUTTON> ok_, cancel_;
};

class DLGEINSTELL : public DLGEINSTELL_FM {
public:
    explicit DLGEINSTELL(kv::ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGEINSTELL"; }

    void PSHOK();
    void PSHABBRECHEN();
    void HELPREQUEST(kv::HELPREQUESTEVENT& e) override;
    long DISPATCH(kv::EVENT& e) override;
};
