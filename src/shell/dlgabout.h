#pragma once
// The about box: title and version, a short description, the program icon,
// the edition, credit lines, and the free memory and resources at the
// moment it opens. Modal; "&Ok" ends it.
#include <memory>
#include <string>

#include "core/dlgwindow.h"
#include "platform/gui/control.h"

namespace kv {

// Designer class of the template "dlgAbout_fm".
class DLGABOUT_FM : public DIALOGWINDOW {
public:
    explicit DLGABOUT_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGABOUT_FM"; }

    FIXEDTEXT* TXTTITEL() const { return txttitel_.get(); }
    FIXEDTEXT* TXTTEXT1() const { return txttext1_.get(); }
    FIXEDTEXT* TXTTEXT2() const { return txttext2_.get(); }
    FIXEDTEXT* TXTSPEICHER() const { return txtspeicher_.get(); }
    FIXEDTEXT* TXTRESOURCEN() const { return txtresourcen_.get(); }
    FIXEDTEXT* TXTVERSION() const { return txtversion_.get(); }
    FIXEDTEXT* TXTVERS2() const { return txtvers2_.get(); }
    FIXEDTEXT* TXTVERS3() const { return txtvers3_.get(); }
    PUSHBUTTON* PSHOK_BUTTON() const { return pshok_.get(); }

private:
    std::shared_ptr<FIXEDTEXT> make_text(unsigned id, const char* name, int x, int y, int w, int h,
                                         const std::string& text, long style = SS_LEFT);
    std::vector<std::shared_ptr<CONTROL>> all_;
    std::shared_ptr<FIXEDTEXT> txttitel_, txttext1_, txttext2_, txtspeicher_, txtresourcen_, txtversion_,
        txtvers2_, txtvers3_;
    std::shared_ptr<PUSHBUTTON> pshok_;
};

class DLGABOUT : public DLGABOUT_FM {
public:
    explicit DLGABOUT(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGABOUT"; }
    void PSHOK();
    void ENDDIALOG(long result = 0) override { DLGABOUT_FM::ENDDIALOG(result); }
    // Escape presses the only button, as Return does.
    long DISPATCH(EVENT& e) override;
};

// Free memory in KB as the box shows it: German grouping, right-aligned in
// at least eight characters (a larger figure is never cut), then " KB".
std::string about_memory_text(unsigned long kb);
// Free resources in percent, right-aligned in two characters, then "% frei".
std::string about_resources_text(int percent);
// The free share of the system's memory in percent (0 to 99).
int free_resources_percent();

} // namespace kv
