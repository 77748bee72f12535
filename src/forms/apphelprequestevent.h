#pragma once
// The help request the forms, the framework's controls and the grid raise
// on the help key: the library's help-request event with an assignable
// hyperlabel, whose help context or name is the receiver's help key.
#include "platform/gui/event.h"

namespace kv {

class APPHELPREQUESTEVENT : public HELPREQUESTEVENT {
public:
    // Window handle, message, help kind (1 a control, 2 a form), item handle, window.
    APPHELPREQUESTEVENT(long window_handle, unsigned message, unsigned long help_kind, long item_handle, WINDOW* window);
    const char* class_name() const override { return "APPHELPREQUESTEVENT"; }

    long window_handle() const { return window_handle_; }
    // The assigned hyperlabel (the window's until one is assigned).
    HyperLabelPtr HYPERLABEL() const override;
    // Only a hyperlabel is taken.
    void HYPERLABEL(const ObjectPtr& hl);

private:
    long window_handle_;
    HyperLabelPtr hyperlabel_;
};

} // namespace kv
