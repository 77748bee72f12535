#include "core/dlgwindow.h"

#include <QWidget>

#include "core/menuhelpers.h"
#include "platform/runtime/dispatch.h"

DLGWINDOW::DLGWINDOW(kv::ObjectPtr owner, const std::string& resource, bool modal)
    : kv::DIALOGWINDOW(owner, resource, modal) {
    register_dialog_classes();
}

kv::WINDOW& DLGWINDOW::CENTER() {
    long W = 0, H = 0;
    auto owner = owner_window();
    kv::DIMENSION self = SIZE();
    if (owner && owner->is_open()) {
        kv::DIMENSION o = owner->SIZE();
        // A minimised owner counts as small, as its iconic rectangle would.
        bool iconic = owner->HANDLE() && owner->HANDLE()->isMinimized();
        if (iconic || o.width < self.width || o.height < self.height) {
            owner->SHOW(kv::SHOWNORMAL);
            o = owner->SIZE();
        }
        W = o.width;
        H = o.height;
    } else {
        W = GETSCREENX();
        H = GETSCREENY();
    }
    // A dialog larger than its owner is centred all the same (negative origin).
    ORIGIN({(W - self.width) / 2, (H - self.height) / 2});
    return *this;
}

void DLGWINDOW::ENDDIALOG(long result) {
    if (!valid_) return;
    kv::DIALOGWINDOW::ENDDIALOG(result);
}

long DLGWINDOW::DISPATCH(kv::EVENT& e) {
    if (e.MESSAGE() == kv::WM_COMMAND && e.WPARAM() == kv::IDCANCEL) {
        if (kv::has_method(*this, "PSHCANCEL")) kv::send(*this, "PSHCANCEL");
        else ENDDIALOG(kv::IDCANCEL);
    }
    return kv::DIALOGWINDOW::DISPATCH(e);
}

void DLGWINDOW::MENUINIT(kv::EVENT&) { close_entry_enabled_ = valid_; }

bool DLGWINDOW::system_menu_enabled(int position) const { return position != 1 || close_entry_enabled_; }

bool DLGWINDOW::QUERYCLOSE(kv::EVENT& e) {
    kv::EVENT init(kv::WM_INITMENU, 0, 0, this);
    MENUINIT(init);
    return close_entry_enabled_;
}

DLGWINDOW& DLGWINDOW::SETKEY(const kv::Usual& key, const kv::Usual& action) {
    keys_->push_back(kv::Usual(kv::Array{key, action}));
    return *this;
}
