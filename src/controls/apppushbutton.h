#pragma once
// APPPUSHBUTTON: a push button in the form's Return and Tab handling.
// Without Return navigation a released Return presses it (once: the
// window's default action does not press it again on the key-down); with
// it, Return and Tab move the focus. APPFIXEDTEXT and APPGROUPBOX: the
// library's fixed text and group box in the form's resize rows.
#include "controls/fieldbound.h"
#include "platform/gui/radiobuttongroup.h"

namespace kv {

class APPPUSHBUTTON : public FormControl<PUSHBUTTON> {
public:
    using FormControl<PUSHBUTTON>::FormControl;
    const char* class_name() const override { return "APPPUSHBUTTON"; }

    long DISPATCH(EVENT& e) override;
    bool takes_return_itself() const override { return true; }

protected:
    long dialog_code() const override { return ENABLERETURNKEY() ? DLGC_WANTTAB | DLGC_HASSETSEL : DLGC_WANTTAB; }
    unsigned init_steps() const override { return INIT_REGISTER_ON_DIALOG; }
    // The button keeps FALSE until its own assign.
    void copy_return_key(bool) override {}
};

class APPFIXEDTEXT : public FormPlaced<FIXEDTEXT> {
public:
    using FormPlaced<FIXEDTEXT>::FormPlaced;
    const char* class_name() const override { return "APPFIXEDTEXT"; }
};

class APPGROUPBOX : public FormPlaced<GROUPBOX> {
public:
    using FormPlaced<GROUPBOX>::FormPlaced;
    const char* class_name() const override { return "APPGROUPBOX"; }
};

} // namespace kv
