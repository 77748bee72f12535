#pragma once
// The species-group choice: four radio buttons for the groups "L", "F",
// "S" and "V"; opened on the owner's group, OK takes the chosen one.
#include <memory>
#include <string>

#include "platform/gui/radiobuttongroup.h"
#include "shell/shelldialogs.h"

// Designer class of the template "dlgArtgruppe_fm".
class DLGARTGRUPPE_FM : public kv::DIALOGWINDOW {
public:
    explicit DLGARTGRUPPE_FM(kv::ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGARTGRUPPE_FM"; }

    kv::RADIOBUTTON* RDBLURCHEN() const { return rdb_[0].get(); }
    kv::RADIOBUTTON* RDBFISCHE() const { return rdb_[1].get(); }
    kv::RADIOBUTTON* RDBSAEUGETIERE() const { return rdb_[2].get(); }
    kv::RADIOBUTTON* RDBVOEGEL() const { return rdb_[3].get(); }
    kv::PUSHBUTTON* OKBUTTON_CONTROL() const { return ok_.get(); }
    kv::PUSHBUTTON* CANCELBUTTON_CONTROL() const { return cancel_.get(); }
    kv::RADIOBUTTONGROUP* RBGARTGRU() const { return group_.get(); }

protected:
    std::vector<kv::ControlPtr> all_;
    std::shared_ptr<kv::RADIOBUTTON> rdb_[4];
    std::shared_ptr<kv::PUSHBUTTON> ok_, cancel_;
    std::shared_ptr<kv::RADIOBUTTONGROUP> group_;
};

class DLGARTGRUPPE : public DLGARTGRUPPE_FM {
public:
    explicit DLGARTGRUPPE(kv::ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGARTGRUPPE"; }

    const std::string& CARTGRU() const { return cartgru_; }
    const std::string& CARTGRU(const std::string& v) { return cartgru_ = v; }
    void OKBUTTON();
    void CANCELBUTTON();
    long DISPATCH(kv::EVENT& e) override;

private:
    std::string cartgru_;
};
