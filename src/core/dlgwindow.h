#pragma once
// The program's dialog base: centring over the owner or the screen, the
// owner side of the edit controls' validation (VALID, CURRENTCONTROL), the
// cancel command (Esc), ending only while valid, and a key list.
#include <string>

#include "platform/gui/dialogwindow.h"

namespace kv {

class DLGWINDOW : public DIALOGWINDOW {
public:
    DLGWINDOW(ObjectPtr owner = nullptr, const std::string& resource = {}, bool modal = false);
    const char* class_name() const override { return "DLGWINDOW"; }

    WINDOW& CENTER() override;
    const Usual& CURRENTCONTROL() const { return current_control_; }
    const Usual& CURRENTCONTROL(const Usual& control) { return current_control_ = control; }
    bool VALID() const { return valid_; }
    bool VALID(bool on) { return valid_ = on; }
    // Ends the dialog only while it is valid.
    void ENDDIALOG(long result = 0) override;
    long DISPATCH(EVENT& e) override;
    void MENUINIT(EVENT& e) override;
    DLGWINDOW& SETKEY(const Usual& key, const Usual& action);
    const ArrayPtr& SETKEY() const { return keys_; }

    // The dialog's system menu by position: 0 move, 1 close.
    bool system_menu_enabled(int position) const;
    // A close request (close box, Alt+F4) is refused while the close entry is greyed.
    bool QUERYCLOSE(EVENT& e) override;

private:
    Usual current_control_;
    bool valid_ = true;
    ArrayPtr keys_ = std::make_shared<Array>();
    bool close_entry_enabled_ = true;
};

// Registers the dialog classes of the application core by name (dlgclasses.cpp).
void register_dialog_classes();

} // namespace kv
