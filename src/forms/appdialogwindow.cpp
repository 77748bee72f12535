#include "forms/appdialogwindow.h"

#include <algorithm>

#include "forms/appdatawindow.h"
#include "forms/fwfunctions.h"
#include "platform/gui/menu.h"
#include "platform/runtime/dispatch.h"

namespace kv {

APPDIALOGWINDOW::APPDIALOGWINDOW(ObjectPtr owner, const std::string& resource, bool modal)
    : APPFORM<DIALOGWINDOW>(owner, resource, modal) {
    register_form_classes();
    init_common();
    if (!HELPDISPLAY())
        if (auto o = owner_window()) HELPDISPLAY(o->HELPDISPLAY());
    // The library runs OVERRIDE once, before the first SHOW, where a
    // subclass's own hook is reached too.
}

std::vector<ObjectPtr> APPDIALOGWINDOW::form_controls() const {
    std::vector<ObjectPtr> out;
    if (!ACONTROLS) return out;
    for (const Usual& c : *ACONTROLS)
        if (c.is_object() && c.object()) out.push_back(c.object());
    return out;
}

APPDIALOGWINDOW& APPDIALOGWINDOW::REGISTERCONTROL(const Usual& x) {
    if (!ACONTROLS) ACONTROLS = std::make_shared<Array>();
    if (x.is_object()) {
        const ObjectPtr& o = x.object();
        const bool known = std::any_of(ACONTROLS->begin(), ACONTROLS->end(),
                                       [&](const Usual& c) { return c.is_object() && c.object() == o; });
        if (o && !known) ACONTROLS->push_back(x);
    } else if (x.is_array() && x.array()) {
        if (ACONTROLS->empty()) {
            ACONTROLS = x.array();
        } else {
            const Array add = *x.array();
            for (const Usual& c : add)
                if (std::find(ACONTROLS->begin(), ACONTROLS->end(), c) == ACONTROLS->end()) ACONTROLS->push_back(c);
        }
    }
    return *this;
}

APPDIALOGWINDOW& APPDIALOGWINDOW::UNREGISTERCONTROL() {
    if (!ACONTROLS) return *this;
    for (Usual& c : *ACONTROLS) {
        if (!c.is_object()) continue;
        if (form::window_exists(c.object())) {
            ObjectPtr keep = c.object();
            keep->DESTROY();
        }
        c = Usual(ObjectPtr());
    }
    return *this;
}

void APPDIALOGWINDOW::SHOW(int state) {
    if (LFIRST) {
        LFIRST = false;
        const BOUNDINGBOX canvas = CANVASAREA();
        record_rows(canvas.height(), canvas.width());
    }
    const std::vector<ObjectPtr> list = form_controls();
    place_grids(list, false);
    focus_and_colour(list);
    if (LCENTER) CENTER(Usual());
    DIALOGWINDOW::SHOW(state);
}

void APPDIALOGWINDOW::ACTIVATE(EVENT& e) {
    const std::size_t n = form::count(ATBROWSE());
    DIALOGWINDOW::ACTIVATE(e);
    // Header and rows of every grid are drawn again.
    for (std::size_t i = 0; i < n && i < form::count(ATBROWSERS); ++i) {
        const ObjectPtr g = (*ATBROWSERS)[i].object();
        if (!g) continue;
        ivar_put(*g, "__LHEADDRAW", Usual(true));
        send(*g, "REFRESHALL", {Usual(true)});
    }
}

long APPDIALOGWINDOW::DISPATCH(EVENT& e) {
    long answer = 0;
    if (sub_dispatch(e, answer)) return answer;
    if (e.MESSAGE() == WM_COMMAND && !LVALIDMODE && HIWORD(e.WPARAM()) == EN_KILLFOCUS) {
        const unsigned id = LOWORD(e.WPARAM());
        for (const ObjectPtr& o : form_controls()) {
            auto* c = dynamic_cast<CONTROL*>(o.get());
            if (!c || c->CONTROLID() != id) continue;
            if (o->is_instance_of("BASEAPPSLE")) VALIDATEBYFIELDSPEC(*c, false);
            break;
        }
    }
    return DIALOGWINDOW::DISPATCH(e);
}

void APPDIALOGWINDOW::MOUSEBUTTONDOWN(MOUSEEVENT& e) {
    const auto menu = MENU();
    if (e.ISRIGHTBUTTON() && menu && menu->is_instance_of("DD_WINMENU")) TBSHOWPOPUPMENU(*this, e);
}

void APPDIALOGWINDOW::EXPOSE(EVENT& e) {
    DIALOGWINDOW::EXPOSE(e);
    LFIRSTEXPOSE = false;
    if (NLASTHEIGHT == 0) {
        const BOUNDINGBOX canvas = CANVASAREA();
        NLASTHEIGHT = canvas.height();
        NLASTWIDTH = canvas.width();
    }
}

void APPDIALOGWINDOW::RESIZE(EVENT& e) {
    DIALOGWINDOW::RESIZE(e);
    const BOUNDINGBOX canvas = CANVASAREA();
    layout_rows(canvas.height(), canvas.width(), false);
}

void APPDIALOGWINDOW::CENTER(const Usual& reference) { center_over(reference, OWNER(), true); }

void APPDIALOGWINDOW::ENDWINDOW(const Usual& result) {
    DIALOGWINDOW::ENDDIALOG(result.is_number() ? static_cast<long>(result.integer()) : 0);
    DESTROYDIALOG();
}

void APPDIALOGWINDOW::DESTROYDIALOG() {
    destroy_grids(form::count(ATBROWSERS));
    UNLINK__();
    UNREGISTERCONTROL();
    destroy_row_controls();
    CLOSEDBCONTAINER();
    OLASTCTRL = nullptr;
    ATBROWSERS = nullptr;
    ARESIZECTRL = nullptr;
    ACONTROLS = nullptr;
    TBSERVER = Usual();
    OPARENTWIN__ = nullptr;
    // What the dialog held is freed here: its references were dropped above.
}

} // namespace kv
