#pragma once
// The about box: title and version, a short description, the program icon,
// the edition, credit lines, and the free memory and resources at the
// moment it opens. Modal; "&Ok" ends it.
#include <memory>
#include <string>

#include "core/dlgwindow.h"
#include "platform/gui/control.h"

// Designer class of the template "dlgAbout_fm".
class DLGABOUT_FM : public kv::DIALOGWINDOW {
public:
    explicit DLGABOUT_FM(kv::ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGABOUT_FM"; }

    kv::FIXEDTEXT* TXTTITEL() const { return txttitel_.get(); }
    kv::FIXEDTEXT* TXTTEXT1() const { return txttext1_.get(); }
    kv::FIXEDTEXT* TXTTEXT2() const { return txttext2_.get(); }
    kv::FIXEDTEXT* TXTSPEICHER() const { return txtspeicher_.get(); }
    kv::FIXEDTEXT* TXTRESOURCEN() const { return txtresourcen_.get(); }
    kv::FIXEDTEXT* TXTVERSION() const { return txtversion_.get(); }
    kv::FIXEDTEXT* TXTVERS2() const { return txtvers2_.get(); }
    kv::FIXEDTEXT* TXTVERS3() const { return txtvers3_.get(); }
    kv::PUSHBUTTON* PSHOK_BUTTON() const { return pshok_.get(); }

private:
    std::shared_ptr<kv::FIXEDTEXT> make_text(unsigned id, const char* name, int x, int y, int w, int h,
                                             const std::string& text, long style = kv::SS_LEFT);
    std::vector<std::shared_ptr<kv::CONTROL>> all_;
    std::shared_ptr<kv::FIXEDTEXT> txttitel_, txttext1_, txttext2_, txtspeicher_, txtresourcen_, txtversion_,
        txtvers2_, txtvers3_;
    std::shared_ptr<kv::PUSHBUTTON> pshok_;
};

class DLGABOUT : public DLGABOUT_FM {
public:
    explicit DLGABOUT(kv::ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGABOUT"; }
    void PSHOK();
    void ENDDIALOG(long result = 0) override { DLGABOUT_FM::ENDDIALOG(result); }
    // Escape presses the only button, as Return does.
    long DISPATCH(kv::EVENT& e) override;
};

// Free memory in KB as the box shows it: German grouping, right-aligned in
// at least eight characters (a larger figure is never cut), then " KB".
std::string about_memory_text(unsigned long kb);
// Free resources in percent, right-aligned in two characters, then "% frei".
std::string about_resources_text(int percent);
// The free share of the system's memory in percent (0 to 99).
int free_resources_percent();
