/*
 * Adds to the browse grid what it needs as a control on a form: creation from a dialog template
 * item, registration with the owning form, and a delayed first display. The grid talks to its
 * owner by method and variable name through send, ivar_get and ivar_put, so it first checks the
 * form's class or asks whether the member exists. A grid without a server only notes that it
 * should be shown; USE or a forced SHOW does the showing later with the noted state.
 */
#include "grid/basetbrowse.h"

#include "platform/gui/datawindow.h"
#include "platform/gui/dialogwindow.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
bool is_form_base(const ObjectPtr& o) {
    return o && (o->is_instance_of("APPDATAWINDOW") || o->is_instance_of("APPDIALOGWINDOW"));
}
} // namespace

TBROWSECONTROL::TBROWSECONTROL(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const Usual&)
    : BASETBROWSE(owner, id, origin, size, style), creation_origin_(origin), creation_size_(size) {}

std::shared_ptr<TBROWSECONTROL> TBROWSECONTROL::from_item(WINDOW& owner, const DIALOGTEMPLATE& tmpl, unsigned id,
                                                          const Usual& marker) {
    // An id without a template item yields null before the owner is touched, so an existing
    // control under that id survives.
    const TEMPLATEITEM* row = tmpl.item(id);
    if (!row) return nullptr;
    if (CONTROL* old = owner.control_by_id(id)) {
        // The control already holding this id is destroyed and released first, so that the grid
        // can take its place.
        old->DESTROY();
        owner.release_control(*old);
    }
    if (marker.is_string() && !marker.str().empty())
        return make_grid<TBROWSECONTROL>(&owner, id, item_placement(owner, *row).first, item_placement(owner, *row).second,
                                         static_cast<long>(row->style), marker);
    // Without the marker: the place of a fixed text built from the item and destroyed again.
    POINT origin;
    DIMENSION size;
    unsigned control_id = id;
    {
        // The probe must be read before DESTROY, and it is released from the owner so that the id
        // is free again for the grid. The item's own style is not used on this path; the grid gets
        // a plain border.
        auto [o, s] = item_placement(owner, *row);
        auto probe = std::make_shared<FIXEDTEXT>(&owner, id, o, s, row->text);
        origin = probe->ORIGIN();
        size = probe->SIZE();
        control_id = probe->CONTROLID();
        probe->DESTROY();
        owner.release_control(*probe);
    }
    return make_grid<TBROWSECONTROL>(&owner, control_id, origin, size, static_cast<long>(WS_CHILD | WS_BORDER), Usual());
}

// Needs a shared owner of the grid, because weak_from_this yields null inside the constructor; it
// therefore cannot be called from there.
void TBROWSECONTROL::register_with_owner() {
    ObjectPtr form = OWNER();
    ObjectPtr self = weak_from_this().lock();
    if (is_form_base(form)) {
        send(*form, "REGISTERTBROWSE", {Usual(self)});
        send(*form, "REGISTERRESIZECTRL", {Usual(self)});
        // The order number is the count of the form's other controls. With three entries, one of
        // them this grid, it becomes 2; without a list it is 0.
        long n = 0;
        if (has_access(*form, "ACONTROLS")) {
            Usual list = ivar_get(*form, "ACONTROLS");
            if (list.is_array())
                for (const Usual& c : *list.array())
                    if (c.object() != self) ++n;   // the list the grid joins, without the grid itself
        }
        CTRLORDER__ = static_cast<int16_t>(n);
    }
    if (form && has_method(*form, "__SETUPDATACONTROL")) send(*form, "__SETUPDATACONTROL", {Usual(self)});
    if (form && has_method(*form, "__GETFORMSURFACE")) SURFACE = send(*form, "__GETFORMSURFACE").object();
    else SURFACE = form;
    // On a dialog window the grid asks to be shown at once, which is merely noted while it has no
    // server.
    if (form && form->is_instance_of("DIALOGWINDOW")) SHOW();
}

// Without force, a grid lacking a server keeps the requested state in USHOWSTATE and stays as it
// is. With force, a noted request is carried out with that kept state, and the state passed in is
// ignored.
void TBROWSECONTROL::SHOW(const Usual& state, const Usual& force) {
    const bool forced = force.is_logic() && force.logic();
    const int st = state.is_number() ? static_cast<int>(state.integer()) : SHOWNORMAL;
    if (!forced) {
        if (SERVER().empty()) {
            LSHOWDEFERRED = true;
            USHOWSTATE = state;
            return;
        }
        BASETBROWSE::SHOW(st);
        return;
    }
    if (LSHOWDEFERRED) {
        LSHOWDEFERRED = false;
        if (auto frame = owner_window(); frame && has_access(*frame, "TOOLBAR")) {
            // The grid moves up by the toolbar's height, measured from its creation origin and not
            // from its present place: y 60 with a toolbar 28 high gives 32.
            if (auto bar = std::dynamic_pointer_cast<WINDOW>(ivar_get(*frame, "TOOLBAR").object()))
                ORIGIN(POINT{creation_origin_.x, creation_origin_.y - bar->SIZE().height});
        }
        BASETBROWSE::SHOW(USHOWSTATE.is_number() ? static_cast<int>(USHOWSTATE.integer()) : SHOWNORMAL);
        return;
    }
    BASETBROWSE::SHOW(st);
}

BASETBROWSE& TBROWSECONTROL::USE(const Usual& source, const Usual& close, const Usual& kind) {
    BASETBROWSE::USE(source, close, kind);
    if (ObjectPtr form = OWNER(); is_form_base(form)) ivar_put(*form, "TBSERVER", source);
    // The base SHOW is called directly, so the server test in this class's SHOW cannot defer the
    // request again.
    if (LSHOWDEFERRED)
        BASETBROWSE::SHOW(USHOWSTATE.is_number() ? static_cast<int>(USHOWSTATE.integer()) : SHOWNORMAL);
    return *this;
}

TBROWSECONTROL& TBROWSECONTROL::VIEWFORM(const Usual& owner_arg, const Usual& a, const Usual& b) {
    Usual form_owner = owner_arg.is_object() ? owner_arg : Usual(OWNER());
    open_edit_form({form_owner, Usual(weak_from_this().lock()), a, b});
    return *this;
}

TBROWSECONTROL& TBROWSECONTROL::SETCOLSEP(const Usual& style) {
    // An assign named COLSEP takes the style unchecked; without one, only 2 and 3 are accepted.
    // CONFIGURE follows in either case, even when the style was refused.
    if (has_assign(*this, "COLSEP")) ivar_put(*this, "COLSEP", style);
    else if (style.is_number() && (style.num() == 2 || style.num() == 3)) COLSEP = static_cast<long>(style.integer());
    if (has_method(*this, "CONFIGURE")) send(*this, "CONFIGURE");
    return *this;
}

void TBROWSECONTROL::RESIZEENABLE(const Usual& on) {
    ObjectPtr form = OWNER();
    // The empty second argument keeps the anchor's position in the call, which RESIZEORIGIN fills,
    // so that the switch arrives third.
    if (is_form_base(form)) send(*form, "REGISTERRESIZECTRL", {Usual(weak_from_this().lock()), Usual(), on});
}

void TBROWSECONTROL::RESIZEORIGIN(const Usual& anchor) {
    ObjectPtr form = OWNER();
    if (is_form_base(form)) send(*form, "REGISTERRESIZECTRL", {Usual(weak_from_this().lock()), anchor});
}

TBROWSECONTROL& TBROWSECONTROL::TBRESIZEABLE(const Usual& on) {
    if (on.is_logic()) LTBRESIZEABLE = on.logic();
    return *this;
}

} // namespace kv
