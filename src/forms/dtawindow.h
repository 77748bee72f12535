#pragma once
// DTAWINDOW: the record form's base (entry form, nest card). Ties the form
// to its owner, the shell: registered as a child window from its creation to
// its destruction and the shell's current child while it is active. Its
// window menu has no "next window" entry, and its Close entry is greyed
// while a field of the form is invalid.
#include <memory>
#include <utility>

#include "forms/dtaabstract.h"

namespace kv {

class DTAWINDOW : public DTAABSTRACT {
public:
    // INIT steps 1 and 2; step 3 (registration with the owner) needs the
    // finished object: create forms with make_form, which runs it.
    DTAWINDOW(ObjectPtr owner = nullptr, const std::string& resource = {}, unsigned control_id = 0);
    const char* class_name() const override { return "DTAWINDOW"; }

    // INIT step 3: REGISTERCHILD on an owner that has it.
    void register_with_owner();

    void ACTIVATE(EVENT& e) override;
    void DEACTIVATE(EVENT& e) override;
    void DESTROY() override;
    void MENUINIT(EVENT& e) override;
    // Centres on the owner (restored when it is smaller than the form) or on
    // the screen; an offset below 0 becomes 0.
    DTAWINDOW& CENTER() override;
    // TRUE: fixed border with a maximise box; FALSE: sizable border without one.
    DTAWINDOW& SETNONRESIZE(bool on = false);
};
using DtaWindowPtr = std::shared_ptr<DTAWINDOW>;

// Creates a record form and registers it with its owner (the end of its INIT).
template <class T, class... Args> std::shared_ptr<T> make_form(Args&&... args) {
    auto form = std::make_shared<T>(std::forward<Args>(args)...);
    form->register_with_owner();
    return form;
}

// The surface dispatch of every data window: context-menu commands to the
// data window, Return swallowed, Escape to PSHCANCEL or a close request.
class ProgramFormSurface : public FORMDIALOGWINDOW__ {
public:
    using FORMDIALOGWINDOW__::FORMDIALOGWINDOW__;
    long DISPATCH(EVENT& e) override;
};

// Registers DTAABSTRACT and DTAWINDOW by name and installs the surface dispatch.
void register_record_form_classes();

} // namespace kv
