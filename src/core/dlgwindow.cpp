/*
 * Supplies the behaviour the program's dialogs share: placing, cancelling and refusing to close.
 * The valid_ flag governs the last of these: while it is false, ENDDIALOG does nothing and a close
 * request is turned down. Cancel commands go to the dialog's own PSHCANCEL if it has one.
 */
#include "core/dlgwindow.h"

#include <QWidget>

#include "core/menuhelpers.h"
#include "platform/runtime/dispatch.h"

namespace kv {

DLGWINDOW::DLGWINDOW(ObjectPtr owner, const std::string& resource, bool modal)
    : DIALOGWINDOW(owner, resource, modal) {
    register_dialog_classes();
}

WINDOW& DLGWINDOW::CENTER() {
    long W = 0, H = 0;
    auto owner = owner_window();
    DIMENSION self = SIZE();
    if (owner && owner->is_open()) {
        DIMENSION o = owner->SIZE();
        // A minimised owner counts as small, as its iconic rectangle would.
        bool iconic = owner->HANDLE() && owner->HANDLE()->isMinimized();
        // An owner that is minimised or smaller than the dialog is restored first and measured
        // again, since its old size would give a useless centre.
        if (iconic || o.width < self.width || o.height < self.height) {
            owner->SHOW(SHOWNORMAL);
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
    DIALOGWINDOW::ENDDIALOG(result);
}

long DLGWINDOW::DISPATCH(EVENT& e) {
    if (e.MESSAGE() == WM_COMMAND && e.WPARAM() == IDCANCEL) {
        // The method is looked up by name at run time, so a derived dialog can take over
        // cancelling without a virtual function here.
        if (has_method(*this, "PSHCANCEL")) send(*this, "PSHCANCEL");
        else ENDDIALOG(IDCANCEL);
    }
    return DIALOGWINDOW::DISPATCH(e);
}

void DLGWINDOW::MENUINIT(EVENT&) { close_entry_enabled_ = valid_; }

bool DLGWINDOW::system_menu_enabled(int position) const { return position != 1 || close_entry_enabled_; }

bool DLGWINDOW::QUERYCLOSE(EVENT& e) {
    // The menu set-up is run by hand, so the answer rests on the present valid_ and not on when
    // the menu was last opened.
    EVENT init(WM_INITMENU, 0, 0, this);
    MENUINIT(init);
    return close_entry_enabled_;
}

DLGWINDOW& DLGWINDOW::SETKEY(const Usual& key, const Usual& action) {
    keys_->push_back(Usual(Array{key, action}));
    return *this;
}

} // namespace kv
