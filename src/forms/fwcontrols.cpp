// Validation of a control through its field spec, the control's enabled
// state, the framework's frame window and its focus brushes.
#include "forms/fwfunctions.h"
#include "platform/gui/control.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/fieldspec.h"

namespace kv {

namespace {

std::weak_ptr<Object>& frame_slot() {
    static std::weak_ptr<Object> frame;
    return frame;
}

// Shows a failed validation's description in the frame window's status bar.
void show_error_text(const ObjectPtr& frame, const HyperLabelPtr& status) {
    if (!frame || !status || !has_access(*frame, "STATUSBAR")) return;
    Usual bar = ivar_get(*frame, "STATUSBAR");
    if (bar.is_object() && bar.object() && has_assign(*bar.object(), "ERRORTEXT"))
        ivar_put(*bar.object(), "ERRORTEXT", Usual(status->DESCRIPTION()));
}

// Sets a logic flag of the owner when the owner's class has that assign.
void set_owner_flag(const ObjectPtr& owner, std::string_view name, bool on) {
    if (owner && has_assign(*owner, name)) ivar_put(*owner, name, Usual(on));
}

} // namespace

bool ISCONTROLENABLED(const CONTROL& control) { return (control.STYLE() & WS_DISABLED) == 0; }

bool VALIDATEBYFIELDSPEC(CONTROL& control, bool force) {
    if (!ISCONTROLENABLED(control)) return true;
    const FieldSpecPtr spec = control.FIELDSPEC();
    if (!spec) return true;
    const ObjectPtr frame = FRAMEWINDOWOBJECT();
    if (spec->STATUS() && !force) {
        // The failure is reported once, then the control may be left.
        show_error_text(frame, spec->STATUS());
        spec->STATUS(nullptr);
        return true;
    }
    bool valid = true;
    const Usual value = control.VALUE();
    const ObjectPtr owner = control.OWNER();
    set_owner_flag(owner, "__SETVALIDMODE", true);
    if (!spec->VALIDATION().empty()) {
        ObjectPtr self = control.weak_from_this().lock();
        if (!spec->PERFORMVALIDATIONS(value, self ? Usual(self) : Usual())) {
            valid = false;
            show_error_text(frame, spec->STATUS());
        }
    }
    set_owner_flag(owner, "__SETVALIDMODE", false);
    // The Return that left the control is not the owner's default action as well.
    if (key_down(VK_RETURN)) set_owner_flag(owner, "__LNORETURNEVAL", true);
    if (!force) spec->STATUS(nullptr);
    return valid;
}

ObjectPtr FRAMEWINDOWOBJECT() { return frame_slot().lock(); }

void set_frame_window_object(const ObjectPtr& frame) { frame_slot() = frame; }

const std::array<BrushPtr, 4>& FOCUSCOLOURTABLE() {
    static const std::array<BrushPtr, 4> table{std::make_shared<BRUSH>(COLORWHITE), std::make_shared<BRUSH>(COLORGREEN),
                                               std::make_shared<BRUSH>(COLORYELLOW), std::make_shared<BRUSH>(COLORWHITE)};
    return table;
}

} // namespace kv
