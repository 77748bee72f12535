/*
 * Connects record forms to their owner window, routes the commands that reach a form's surface,
 * and makes the form classes available by name. A form is constructed first and registered with
 * its owner afterwards; from then on activation, deactivation and destruction each send the owner
 * a message. Commands pass through the surface first, which offers them to the context menu, then
 * filters Enter and Escape, and hands the rest to the base dispatch. The by-name table wraps the
 * same C++ methods, filling in missing arguments with NIL.
 */
#include "forms/dtawindow.h"

#include <algorithm>

#include "core/menuhelpers.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"

namespace kv {

DTAWINDOW::DTAWINDOW(ObjectPtr owner, const std::string& resource, unsigned control_id)
    : DTAABSTRACT(std::move(owner), resource, control_id) {
    // The MDI child's "next window" entry and the separator before it.
    window_menu().delete_by_position(8);
    // The higher position has to go first: deleting 7 before 8 would move the old entry 8 to 7,
    // and the second call would hit the entry after it. Position 6, which MENUINIT uses, is not
    // shifted by either.
    window_menu().delete_by_position(7);
    refresh_window_menu();
}

void DTAWINDOW::register_with_owner() {
    KV_ROUTINE("DTAWINDOW:INIT");
    ObjectPtr owner = OWNER();
    // The owner receives a shared pointer, which does not exist while the constructor runs; called
    // from there, lock() would give null. An owner without REGISTERCHILD is simply left alone.
    if (owner && has_method(*owner, "REGISTERCHILD")) send(*owner, "REGISTERCHILD", Array{Usual(weak_from_this().lock())});
}

void DTAWINDOW::ACTIVATE(EVENT& e) {
    KV_ROUTINE("DTAWINDOW:ACTIVATE");
    DTAABSTRACT::ACTIVATE(e);
    // Sent without asking has_method, unlike the registration, so an owner of these forms is
    // expected to answer SETCHILD.
    if (ObjectPtr owner = OWNER()) send(*owner, "SETCHILD", Array{Usual(weak_from_this().lock())});
}

void DTAWINDOW::DEACTIVATE(EVENT& e) {
    KV_ROUTINE("DTAWINDOW:DEACTIVATE");
    DTAABSTRACT::DEACTIVATE(e);
    // NIL in place of a form tells the owner that no child is current.
    if (ObjectPtr owner = OWNER()) send(*owner, "SETCHILD", Array{Usual()});
}

void DTAWINDOW::DESTROY() {
    KV_ROUTINE("DTAWINDOW:DESTROY");
    // Holds the form through the rest of the method, since the owner may drop its reference on
    // UNREGISTERCHILD. The message goes out before the base destroys the window, while the owner
    // link is still there.
    auto self = weak_from_this().lock();
    if (ObjectPtr owner = OWNER(); owner && self && has_method(*owner, "UNREGISTERCHILD"))
        send(*owner, "UNREGISTERCHILD", Array{Usual(self)});
    DTAABSTRACT::DESTROY();
}

void DTAWINDOW::MENUINIT(EVENT&) {
    // Evaluated anew whenever the menu is about to open, so a change of VALID needs no menu update
    // of its own. MF_BYPOSITION without MF_GRAYED enables the entry.
    window_menu().enable_by_position(6, VALID() ? MF_BYPOSITION : MF_BYPOSITION | MF_GRAYED);
}

DTAWINDOW& DTAWINDOW::CENTER() {
    KV_ROUTINE("DTAWINDOW:CENTER");
    const DIMENSION form = SIZE();
    DIMENSION area;
    if (auto owner = owner_window()) {
        area = owner->SIZE();
        if (area.width < form.width || area.height < form.height) {
            owner->SHOW(SHOWNORMAL);
            // Showing the owner in its normal state can change its size, for instance from
            // minimised, so the size is read again.
            area = owner->SIZE();
        }
    } else {
        area = {GETSCREENX(), GETSCREENY()};
    }
    // A form larger than its owner starts at the owner's corner, not off-screen.
    ORIGIN({std::max(0L, (area.width - form.width) / 2), std::max(0L, (area.height - form.height) / 2)});
    return *this;
}

DTAWINDOW& DTAWINDOW::SETNONRESIZE(bool on) {
    BORDER(on ? 1 : 2);
    ENABLEMAXBOX(on);
    return *this;
}

long ProgramFormSurface::DISPATCH(EVENT& e) {
    if (e.MESSAGE() != WM_COMMAND) return FORMDIALOGWINDOW__::DISPATCH(e);
    DATAWINDOW* dw = data_window();
    // The command may close the form, and dw is still used after it; this reference keeps it alive
    // until the dispatch ends.
    ObjectPtr keep = dw ? dw->weak_from_this().lock() : nullptr;
    // A menu command carries no control; a button click carries its handle.
    if (dw && HIWORD(e.WPARAM()) == 0 && e.LPARAM() == 0) {
        if (MenuPtr m = dw->CONTEXTMENU()) {
            MENUCOMMANDEVENT me(e);
            me.set_window(dw);
            me.SETMENU_(m.get());
            // The write comes before the command, so that a menu action on the record does not run
            // ahead of the current control's input.
            if (m->has_item(me.ITEMID())) dw->write_current();
            dw->PREMENUCOMMAND__(me);
        }
    }
    // Only commands and clicks: an edit's notifications carry a code in the high word.
    if (HIWORD(e.WPARAM()) == 0) {
        const unsigned id = LOWORD(e.WPARAM());
        // Enter never presses a default button on a data window.
        if (id == IDOK) return 0;
        if (id == IDCANCEL) {
            // The context-menu command above may already have closed the form; a second close
            // request is then not sent.
            if (!dw || !dw->is_open()) return 0;
            // Looked up by name, so a form class takes over Escape by having a PSHCANCEL method.
            // Otherwise WM_CLOSE takes the usual close path, where QUERYCLOSE can refuse.
            if (has_method(*dw, "PSHCANCEL")) send(*dw, "PSHCANCEL");
            else gui::send_message(dw, WM_CLOSE, 0, 0);
            return 0;
        }
    }
    return FORMDIALOGWINDOW__::DISPATCH(e);
}

namespace {

const Usual& arg(const Array& a, std::size_t i) {
    // Static because a reference is returned: it must outlive the call when the argument is
    // missing.
    static const Usual nil;
    return i < a.size() ? a[i] : nil;
}

ObjectPtr owner_arg(const Array& a) { return arg(a, 0).object(); }
std::string resource_arg(const Array& a) {
    const Usual& r = arg(a, 1);
    return r.is_symbol() ? r.symbol().name() : r.str();
}
unsigned id_arg(const Array& a) { return static_cast<unsigned>(arg(a, 2).integer()); }

} // namespace

void register_record_form_classes() {
    define_class("DTAABSTRACT", "DATAWINDOW")
        .factory([](const Array& a) -> ObjectPtr {
            return std::make_shared<DTAABSTRACT>(owner_arg(a), resource_arg(a), id_arg(a));
        })
        .access<DTAABSTRACT>("READONLY", [](DTAABSTRACT& f, const Array&) { return f.READONLY(); })
        .assign<DTAABSTRACT>("READONLY", [](DTAABSTRACT& f, const Array& a) {
            f.READONLY(arg(a, 0).logic());
            return f.READONLY();
        })
        .access<DTAABSTRACT>("EDIT", [](DTAABSTRACT& f, const Array&) { return f.EDIT(); })
        .assign<DTAABSTRACT>("EDIT", [](DTAABSTRACT& f, const Array& a) {
            f.EDIT(arg(a, 0).logic());
            return f.READONLY();
        })
        .access<DTAABSTRACT>("VALID", [](DTAABSTRACT& f, const Array&) { return f.VALID(); })
        .assign<DTAABSTRACT>("VALID", [](DTAABSTRACT& f, const Array& a) {
            f.VALID(arg(a, 0).logic());
            return f.VALID();
        })
        .access<DTAABSTRACT>("POPUPMENU", [](DTAABSTRACT& f, const Array&) { return Usual(ObjectPtr(f.POPUPMENU())); })
        .assign<DTAABSTRACT>("POPUPMENU", [](DTAABSTRACT& f, const Array& a) -> Usual {
            auto menu = arg(a, 0).as<MENU>();
            if (!menu) {
                raise_type_error("POPUPMENU", "MENU");
                // The rejected value is not stored; the form keeps its previous menu and the
                // assign answers that one.
                return Usual(ObjectPtr(f.POPUPMENU()));
            }
            f.POPUPMENU(menu);
            return Usual(ObjectPtr(menu));
        })
        .access<DTAABSTRACT>("POPUPMENUNO", [](DTAABSTRACT& f, const Array&) { return Usual(f.POPUPMENUNO()); })
        .assign<DTAABSTRACT>("POPUPMENUNO", [](DTAABSTRACT& f, const Array& a) {
            f.POPUPMENUNO(static_cast<std::uint32_t>(arg(a, 0).integer()));
            return Usual(f.POPUPMENUNO());
        })
        .method<DTAABSTRACT>("SETKEY", [](DTAABSTRACT& f, const Array& a) {
            f.SETKEY(arg(a, 0), arg(a, 1));
            return Usual(f.weak_from_this().lock());
        })
        .access<DTAABSTRACT>("SETKEY", [](DTAABSTRACT& f, const Array&) { return Usual(f.SETKEY()); })
        .access<DTAABSTRACT>("SUBFORMS", [](DTAABSTRACT& f, const Array&) {
            // A new array is built on each access, so adding to or removing from it leaves the
            // form's own list of sub-forms as it was.
            Array list;
            for (const ObjectPtr& o : f.SUBFORMS()) list.push_back(Usual(o));
            return Usual(list);
        })
        .method<DTAABSTRACT>("SETREADONLY", [](DTAABSTRACT& f, const Array&) { f.SETREADONLY(); })
        .method<DTAABSTRACT>("SETREADWRITE", [](DTAABSTRACT& f, const Array&) { f.SETREADWRITE(); })
        .method<DTAABSTRACT>("SETMODAL", [](DTAABSTRACT& f, const Array& a) {
            // A missing argument counts as TRUE, matching the default of the C++ method.
            f.SETMODAL(arg(a, 0).is_nil() || arg(a, 0).logic());
        })
        .method<DTAABSTRACT>("SHOWPOPUP", [](DTAABSTRACT& f, const Array&) { f.SHOWPOPUP(); })
        .method<DTAABSTRACT>("REFRESH", [](DTAABSTRACT& f, const Array& a) { f.REFRESH(arg(a, 0).object()); })
        .method<DTAABSTRACT>("ENDWINDOW", [](DTAABSTRACT& f, const Array& a) {
            return f.end_window(arg(a, 0).is_nil() || arg(a, 0).logic());
        })
        .method<DTAABSTRACT>("QUERYCLOSE", [](DTAABSTRACT& f, const Array&) {
            // Callers by name pass no event, but QUERYCLOSE takes one, so a close event for this
            // form is made up here.
            EVENT e(WM_CLOSE, 0, 0, &f);
            return f.QUERYCLOSE(e);
        })
        .method<DTAABSTRACT>("__AUTOLAYOUT", [](DTAABSTRACT& f, const Array&) { f.AUTOLAYOUT__(); });
    define_class("DTAWINDOW", "DTAABSTRACT")
        .factory([](const Array& a) -> ObjectPtr { return make_form<DTAWINDOW>(owner_arg(a), resource_arg(a), id_arg(a)); })
        .method<DTAWINDOW>("CENTER", [](DTAWINDOW& f, const Array&) { f.CENTER(); })
        .method<DTAWINDOW>("SETNONRESIZE", [](DTAWINDOW& f, const Array& a) { f.SETNONRESIZE(arg(a, 0).logic()); });
    FORMDIALOGWINDOW__::register_class([](FORMFRAME& frame) { return std::make_shared<ProgramFormSurface>(frame); });
}

} // namespace kv
