#include "core/dlgwindow.h"

#include <QWidget>
#include <mutex>

#include "core/dlgfeedback.h"
#include "core/dlgprogress.h"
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

void register_dialog_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        kv::register_gui_classes();
        kv::define_class("DLGWINDOW", "DIALOGWINDOW")
            .factory([](const kv::Array& a) {
                return std::make_shared<DLGWINDOW>(a.empty() ? nullptr : a[0].object(), a.size() > 1 ? a[1].str() : "",
                                                   a.size() > 2 && a[2].logic());
            })
            .method<DLGWINDOW>("CENTER", [](DLGWINDOW& d, const kv::Array&) { d.CENTER(); })
            .method<DLGWINDOW>("ENDDIALOG", [](DLGWINDOW& d, const kv::Array& a) {
                d.ENDDIALOG(a.empty() ? 0 : static_cast<long>(a[0].integer()));
            })
            .access<DLGWINDOW>("VALID", [](DLGWINDOW& d, const kv::Array&) { return kv::Usual(d.VALID()); })
            .assign<DLGWINDOW>("VALID", [](DLGWINDOW& d, const kv::Array& a) { return kv::Usual(d.VALID(!a.empty() && a[0].logic())); })
            .access<DLGWINDOW>("CURRENTCONTROL", [](DLGWINDOW& d, const kv::Array&) { return d.CURRENTCONTROL(); })
            .assign<DLGWINDOW>("CURRENTCONTROL", [](DLGWINDOW& d, const kv::Array& a) {
                return d.CURRENTCONTROL(a.empty() ? kv::Usual() : a[0]);
            })
            .method<DLGWINDOW>("SETKEY", [](DLGWINDOW& d, const kv::Array& a) {
                d.SETKEY(a.empty() ? kv::Usual() : a[0], a.size() > 1 ? a[1] : kv::Usual());
            })
            .access<DLGWINDOW>("SETKEY", [](DLGWINDOW& d, const kv::Array&) { return kv::Usual(d.SETKEY()); });
        kv::define_class("DLGFEEDBACK_FM", "DLGWINDOW");
        kv::define_class("DLGFEEDBACK", "DLGFEEDBACK_FM")
            .factory([](const kv::Array& a) { return std::make_shared<DLGFEEDBACK>(a.empty() ? nullptr : a[0].object()); })
            .method<DLGFEEDBACK>("PSHCANCEL", [](DLGFEEDBACK& d, const kv::Array&) { d.PSHCANCEL(); })
            .method<DLGFEEDBACK>("ENDDIALOG", [](DLGFEEDBACK& d, const kv::Array&) { d.ENDDIALOG(); })
            .method<DLGFEEDBACK>("UPDATETEXT", [](DLGFEEDBACK& d, const kv::Array& a) {
                return kv::Usual(d.UPDATETEXT(a.empty() ? std::string() : a[0].str()));
            })
            .method<DLGFEEDBACK>("UPDATEBAR", [](DLGFEEDBACK& d, const kv::Array& a) {
                return kv::Usual(d.UPDATEBAR(a.empty() ? 0.0 : a[0].num()));
            })
            .method<DLGFEEDBACK>("UPDATE", [](DLGFEEDBACK& d, const kv::Array& a) {
                return kv::Usual(d.UPDATE(a.empty() ? 0.0 : a[0].num(), a.size() > 1 ? a[1] : kv::Usual()));
            })
            .access<DLGFEEDBACK>("CANCEL", [](DLGFEEDBACK& d, const kv::Array&) { return kv::Usual(d.CANCEL()); })
            .assign<DLGFEEDBACK>("CANCEL", [](DLGFEEDBACK& d, const kv::Array& a) { d.CANCEL(!a.empty() && a[0].logic()); })
            .access<DLGFEEDBACK>("COUNT", [](DLGFEEDBACK& d, const kv::Array&) { return kv::Usual(static_cast<double>(d.COUNT())); })
            .assign<DLGFEEDBACK>("COUNT", [](DLGFEEDBACK& d, const kv::Array& a) {
                return kv::Usual(static_cast<double>(d.COUNT(a.empty() ? 0.0 : a[0].num())));
            })
            .access<DLGFEEDBACK>("PERCENT", [](DLGFEEDBACK& d, const kv::Array&) { return kv::Usual(d.PERCENT()); })
            .assign<DLGFEEDBACK>("PERCENT", [](DLGFEEDBACK& d, const kv::Array& a) { return kv::Usual(d.PERCENT(!a.empty() && a[0].logic())); });
        kv::define_class("DLGPROGRESS_FM", "DLGWINDOW");
        kv::define_class("DLGPROGRESS", "DLGPROGRESS_FM")
            .factory([](const kv::Array& a) { return std::make_shared<DLGPROGRESS>(a.empty() ? nullptr : a[0].object()); })
            .method<DLGPROGRESS>("PSHCANCEL", [](DLGPROGRESS& d, const kv::Array&) { d.PSHCANCEL(); })
            .method<DLGPROGRESS>("ENDDIALOG", [](DLGPROGRESS& d, const kv::Array&) { d.ENDDIALOG(); });
    });
}
