/*
 * Declares the heading dialog in two layers: the _FM class creates and owns the controls, and the
 * derived class adds the button actions, the Escape handling and the result. The result outlives
 * ENDDIALOG because it is held in the object and not in the edit.
 */
#pragma once
// The heading dialog: one line the report prints as its heading.
#include <memory>
#include <string>

#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/singlelineedit.h"

namespace kv {

// The controls are held by shared_ptr for the life of the window; the accessors hand out plain
// pointers that must not be kept beyond it.
class DLGKOPFREPO_FM : public DIALOGWINDOW {
public:
    explicit DLGKOPFREPO_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGKOPFREPO_FM"; }
    SINGLELINEEDIT* SLEUEBER() const { return sleueber_.get(); }
    PUSHBUTTON* PSHABBRECHEN_BUTTON() const { return pshabbrechen_.get(); }

private:
    std::shared_ptr<FIXEDTEXT> txtueber_;
    std::shared_ptr<SINGLELINEEDIT> sleueber_;
    std::shared_ptr<PUSHBUTTON> pshok_, pshabbrechen_;
};

class DLGKOPFREPO : public DLGKOPFREPO_FM {
public:
    explicit DLGKOPFREPO(ObjectPtr owner = nullptr) : DLGKOPFREPO_FM(std::move(owner)) {}
    const char* class_name() const override { return "DLGKOPFREPO"; }
    // The heading; no value until OK.
    const Usual& CUEBER() const { return cueber_; }
    void PSHOK();
    void PSHABBRECHEN() { ENDDIALOG(0); }
    long DISPATCH(EVENT& e) override;

private:
    // Written by PSHOK alone.
    Usual cueber_;
};

} // namespace kv
