#pragma once
// The species-group choice: four radio buttons for the groups "L", "F",
// "S" and "V"; opened on the owner's group, OK takes the chosen one.
#include <memory>
#include <string>

#include "platform/gui/radiobuttongroup.h"
#include "shell/shelldialogs.h"

namespace kv {

// Designer class of the template "dlgArtgruppe_fm".
class DLGARTGRUPPE_FM : public DIALOGWINDOW {
public:
    explicit DLGARTGRUPPE_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGARTGRUPPE_FM"; }

    RADIOBUTTON* RDBLURCHEN() const { return rdb_[0].get(); }
    RADIOBUTTON* RDBFISCHE() const { return rdb_[1].get(); }
    RADIOBUTTON* RDBSAEUGETIERE() const { return rdb_[2].get(); }
    RADIOBUTTON* RDBVOEGEL() const { return rdb_[3].get(); }
    PUSHBUTTON* OKBUTTON_CONTROL() const { return ok_.get(); }
    PUSHBUTTON* CANCELBUTTON_CONTROL() const { return cancel_.get(); }
    RADIOBUTTONGROUP* RBGARTGRU() const { return group_.get(); }

protected:
    std::vector<ControlPtr> all_;
    std::shared_ptr<RADIOBUTTON> rdb_[4];
    std::shared_ptr<PUSHBUTTON> ok_, cancel_;
    std::shared_ptr<RADIOBUTTONGROUP> group_;
};

class DLGARTGRUPPE : public DLGARTGRUPPE_FM {
public:
    explicit DLGARTGRUPPE(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGARTGRUPPE"; }

    const std::string& CARTGRU() const { return cartgru_; }
    const std::string& CARTGRU(const std::string& v) { return cartgru_ = v; }
    void OKBUTTON();
    void CANCELBUTTON();
    long DISPATCH(EVENT& e) override;

private:
    std::string cartgru_;
};

} // namespace kv
