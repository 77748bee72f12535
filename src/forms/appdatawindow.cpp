#include "forms/appdatawindow.h"

#include <QTimer>
#include <algorithm>

#include "forms/fwfunctions.h"
#include "platform/gui/application.h"
#include "platform/gui/menu.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
// A by-name logic field of another form (FALSE when it has none).
bool logic_field(const ObjectPtr& o, std::string_view name) {
    return o && has_access(*o, name) && ivar_get(*o, name).logic();
}
} // namespace

APPDATAWINDOW::Placement APPDATAWINDOW::placement_of(const ObjectPtr& owner) {
    Placement p;
    p.library_owner = owner;
    const ObjectPtr frame = FRAMEWINDOWOBJECT();
    // A child view over its parent form is a child of the frame window.
    if (frame && owner && owner->is_instance_of("APPDATAWINDOW") && has_access(*owner, "APPCURRENTVIEW")) {
        const Usual view = ivar_get(*owner, "APPCURRENTVIEW");
        if (view.is_symbol() && view.symbol() == "PARENTVIEW") {
            p.parent_view = owner;
            if (auto* w = dynamic_cast<WINDOW*>(owner.get())) {
                p.left = w->ORIGIN().x;
                p.top = w->ORIGIN().y + w->SIZE().height;
            }
            p.library_owner = frame;
        }
    }
    return p;
}

APPDATAWINDOW::APPDATAWINDOW(ObjectPtr owner, const std::string& resource, unsigned control_id)
    : APPDATAWINDOW(placement_of(owner), owner, resource, control_id) {}

APPDATAWINDOW::APPDATAWINDOW(const Placement& p, ObjectPtr owner, const std::string& resource, unsigned control_id)
    : APPFORM<DATAWINDOW>(p.library_owner, resource, control_id) {
    register_form_classes();
    oparent_ = owner;
    init_common();
    if (FRAMEWINDOWOBJECT()) {
        // The object can hand itself out only once its construction is over:
        // the frame window registers it as soon as the events run.
        QTimer::singleShot(0, &guard_, [this] {
            const ObjectPtr frame = FRAMEWINDOWOBJECT();
            if (auto self = weak_from_this().lock(); self && frame)
                gui::event_guard([&] { send(*frame, "REGISTERCHILD", {Usual(self)}); });
        });
    }
    if (p.parent_view && logic_field(p.parent_view, "LHIDDEN")) {
        // Both top edges align.
        const long y = p.top - SIZE().height;
        if (y > 0) ORIGIN({p.left, y});
    }
    DATAWINDOW::OVERRIDE();
}

std::vector<ObjectPtr> APPDATAWINDOW::form_controls() const {
    std::vector<ObjectPtr> out;
    for (CONTROL* c : controls())
        if (auto o = c->weak_from_this().lock()) out.push_back(o);
    return out;
}

APPDATAWINDOW& APPDATAWINDOW::REGISTERCONTROL(const ObjectPtr& control) {
    auto* c = dynamic_cast<CONTROL*>(control.get());
    if (!c) return *this;
    bool known;
    if (auto* g = dynamic_cast<RADIOBUTTONGROUP*>(c))
        known = std::find(radio_groups().begin(), radio_groups().end(), g) != radio_groups().end();
    else
        known = std::find(data_controls().begin(), data_controls().end(), c) != data_controls().end();
    if (!known) SETUPDATACONTROL__(*c);
    return *this;
}

bool APPDATAWINDOW::REGISTERTABPAGE(const Usual& page, const Usual& caption, const Usual& control, const Usual& enabled) {
    if (!OTABCONTROL) return false;
    send(*OTABCONTROL, "REGISTERTABPAGE", {page, caption, control, enabled});
    return true;
}

void APPDATAWINDOW::SHOW(int state) {
    if (!HANDLE()) return;
    if (LCENTER) CENTER(Usual());
    DATAWINDOW::SHOW(state);
    const std::vector<ObjectPtr> list = form_controls();
    place_grids(list, true);
    focus_and_colour(list);
    PREPARE();
    if (LMODAL && !LMODALLOOP) {
        LMODALLOOP = true;
        const auto surface = SURFACE();
        MESSAGEPUMP(hwnd(), surface ? surface->hwnd() : 0);
    }
}

void APPDATAWINDOW::ACTIVATE(EVENT& e) {
    DATAWINDOW::ACTIVATE(e);
    PREPARE();
}

void APPDATAWINDOW::ENDDIALOG(const Usual& result) {
    if (result.is_number()) NRESULT = static_cast<unsigned long>(result.integer());
    ENDWINDOW(Usual());
}

void APPDATAWINDOW::DESTROY(const Usual& destroy_parent_flag, const Usual& unregister_flag) {
    if (!HANDLE()) return;
    auto keep = weak_from_this().lock();
    const ObjectPtr frame = FRAMEWINDOWOBJECT();
    const std::size_t grids = form::count(ATBROWSERS);
    if (LMODAL && LMODALLOOP) {
        LMODALLOOP = false;
        // The windows the modal mode disabled take input again.
        for (WINDOW* w : level_windows()) {
            auto* dw = dynamic_cast<DATAWINDOW*>(w);
            if (!dw || CMODALPROP.empty()) continue;
            const Usual mark = dw->get_property(CMODALPROP);
            if (mark.is_number() && mark.integer() == 1) {
                dw->ENABLE();
                dw->remove_property(CMODALPROP);
            }
        }
    }
    bool destroy_parent = destroy_parent_flag.is_logic() ? destroy_parent_flag.logic() : true;
    const bool unregister = unregister_flag.is_logic() ? unregister_flag.logic() : true;
    if (form::count(AREGISTERVIEW) > 0) {
        UNREGISTERVIEW(Usual(), Usual(true));
        AREGISTERVIEW = nullptr;
    }
    destroy_grids(grids);
    destroy_row_controls();
    OLASTCTRL = nullptr;
    ATBROWSERS = nullptr;
    ARESIZECTRL = nullptr;
    const ObjectPtr owner = OWNER();
    if (owner && frame && owner->is_instance_of("FRAMEWINDOW")) send(*frame, "REMOVECHILD", {Usual(keep)});
    else if (owner && has_method(*owner, "REMOVECHILD")) send(*owner, "REMOVECHILD", {Usual(keep)});
    if (const DataServerPtr server = SERVER()) {
        server->UNREGISTERCLIENT(keep, LDBCLOSE);
        if (LDBCLOSE) server->CLOSE();
    }
    TBSERVER = Usual();
    if (auto m = MENU()) {
        m->DESTROY();
        MENU(nullptr);
    }
    CLOSEDBCONTAINER();
    if (OTABCONTROL) OTABCONTROL->DESTROY();
    const ObjectPtr parent = OPARENTWIN__;
    if (parent && !logic_field(parent, "LHIDDEN")) destroy_parent = false;
    auto* parent_form = dynamic_cast<APPDATAWINDOW*>(parent.get());
    if (destroy_parent && parent) {
        if (parent_form) {
            parent_form->UNREGISTERVIEW(Usual(NAMESYM()), Usual(true));
            parent_form->DESTROY(Usual(false), Usual());
        } else {
            send(*parent, "UNREGISTERVIEW", {Usual(NAMESYM()), Usual(true)});
            send(*parent, "DESTROY", {Usual(false)});
        }
    } else if (parent) {
        if (unregister) {
            if (parent_form) parent_form->UNREGISTERVIEW(Usual(NAMESYM()));
            else send(*parent, "UNREGISTERVIEW", {Usual(NAMESYM())});
        }
        OPARENTWIN__ = nullptr;
    }
    DATAWINDOW::DESTROY();
    // What the form held is freed here: its references were dropped above.
}

void APPDATAWINDOW::SETMODAL(bool on) {
    // A modal data window cannot be made modeless again.
    if (!on) return;
    LMODAL = true;
    ENABLEMINBOX(false);
    ENABLEMAXBOX(false);
}

void APPDATAWINDOW::SETMODALSTYLE(const Usual& style) {
    if (style.is_logic()) LMODALSTYLE = style.logic();
    else if (style.is_number()) LMODALSTYLE = style.integer() == 1 && style.num() == 1.0;
}

} // namespace kv
