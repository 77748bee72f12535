#pragma once
// The shell's four small modal dialogs, each a designer pair: the species-
// group choice, the file-set picker, the new file-set name and the start
// settings. This header only holds what they share.
#include "platform/gui/control.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/dialogwindow.h"

namespace kv {

// Escape (the cancel command) presses the dialog's cancel button, as the
// user's click would; true when the event was taken.
bool cancel_by_escape(DIALOGWINDOW& dlg, EVENT& e, PUSHBUTTON* cancel);

// The controls built from a template, kept by the dialog, found by id.
template <class T>
std::shared_ptr<T> built_control(const std::vector<ControlPtr>& built, unsigned id) {
    for (const ControlPtr& c : built)
        if (c && c->CONTROLID() == id) return std::dynamic_pointer_cast<T>(c);
    return nullptr;
}

// Registers the four dialogs' classes by name (creatable with the owner;
// shelldialogclasses.cpp).
void register_shell_dialog_classes();

} // namespace kv
