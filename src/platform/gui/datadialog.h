#pragma once
// The data dialog: a data window as a top-level dialog with its own menu
// bar, toolbar and accelerators; modal (SHOW returns once it has closed) or
// modeless.
#include "platform/gui/datawindow.h"

namespace kv {

class DATADIALOG : public DATAWINDOW {
public:
    DATADIALOG(ObjectPtr owner = nullptr, const std::string& resource = {}, bool modal = true);
    const char* class_name() const override { return "DATADIALOG"; }

    // Modal: shows and waits until the dialog has closed. Modeless: shows and returns.
    void SHOW(int state = SHOWNORMAL) override;
    void MENU(std::shared_ptr<kv::MENU> menu) override;
    using DATAWINDOW::MENU;
    bool ISMODAL() const { return modal_; }

protected:
    void on_closed() override;

private:
    bool modal_;
    bool running_ = false;
};
using DataDialogPtr = std::shared_ptr<DATADIALOG>;

} // namespace kv
