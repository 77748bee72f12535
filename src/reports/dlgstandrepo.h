#pragma once
// The standard-report chooser: twenty radio buttons, one per standard
// report; OK takes the first pressed in report-number order.
#include <array>
#include <memory>
#include <string>

#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/radiobuttongroup.h"

namespace kv {

// Designer class of the template: controls, captions and names.
class DLGSTANDREPO_FM : public DIALOGWINDOW {
public:
    explicit DLGSTANDREPO_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGSTANDREPO_FM"; }
    // The buttons in report-number order (RDBSTAND1 first, RDBSTAND21 last).
    static constexpr int kButtons = 20;
    RADIOBUTTON* button(int i) const { return buttons_[static_cast<std::size_t>(i)].get(); }
    PUSHBUTTON* PSHABBRECHEN_BUTTON() const { return pshabbrechen_.get(); }

private:
    std::array<std::shared_ptr<RADIOBUTTON>, kButtons> buttons_;
    std::shared_ptr<PUSHBUTTON> pshok_, pshabbrechen_;
};

class DLGSTANDREPO : public DLGSTANDREPO_FM {
public:
    explicit DLGSTANDREPO(ObjectPtr owner = nullptr) : DLGSTANDREPO_FM(std::move(owner)) {}
    const char* class_name() const override { return "DLGSTANDREPO"; }
    // The chosen report file ("STDREP01.RP1"); no value until OK with a choice.
    const Usual& CREPORT() const { return creport_; }
    void PSHOK();
    void PSHABBRECHEN() { ENDDIALOG(0); }
    long DISPATCH(EVENT& e) override;

private:
    Usual creport_;
};

// Escape in a report dialog presses its cancel button, which has no IDCANCEL
// id of its own; true when the event was that key.
bool escape_presses(EVENT& e, PUSHBUTTON* cancel);

// The report file of the chooser's button in report-number order (0 to 19).
std::string standard_report_file(int button);

} // namespace kv
