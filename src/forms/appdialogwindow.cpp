/*
 * Runs a dialog from its first show to its release, with a control list and a data server slot of
 * its own. USE fills the slot, makes the dialog a client of the server, then links and fills the
 * controls. From then on the server reaches the dialog through NOTIFY, which refills controls or
 * answers whether a move may go ahead. Showing, event handling, notices and unlinking read the
 * controls through form_controls, and DESTROYDIALOG takes everything apart in an order that
 * matters.
 */
#include "forms/appdialogwindow.h"

#include <algorithm>

#include "forms/appdatawindow.h"
#include "forms/fwfunctions.h"
#include "platform/gui/errorbox.h"
#include "platform/gui/menu.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/statusmessage.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/runtime/dispatch.h"

namespace kv {

APPDIALOGWINDOW::APPDIALOGWINDOW(ObjectPtr owner, const std::string& resource, bool modal)
    : APPFORM<DIALOGWINDOW>(owner, resource, modal) {
    register_form_classes();
    init_common();
    // The owner's help display is borrowed only when the dialog has none after the common setup.
    if (!HELPDISPLAY())
        if (auto o = owner_window()) HELPDISPLAY(o->HELPDISPLAY());
    // The library runs OVERRIDE once, before the first SHOW, where a
    // subclass's own hook is reached too.
}

// Builds a fresh vector of shared pointers, so a caller's loop does not depend on the list staying
// unchanged. Null slots left by UNREGISTERCONTROL are skipped, and a dropped list gives an empty
// result.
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
            // The array is adopted as it is, without a check for duplicates. Controls registered
            // later therefore also appear in the caller's array, and UNREGISTERCONTROL nulls its
            // slots too.
            ACONTROLS = x.array();
        } else {
            // With a and b registered, adding an array of b and c leaves a, b, c.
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
            // The extra reference keeps the control alive until its DESTROY has returned, even if
            // the slot is cleared meanwhile.
            ObjectPtr keep = c.object();
            keep->DESTROY();
        }
        c = Usual(ObjectPtr());
    }
    return *this;
}

void APPDIALOGWINDOW::SHOW(int state) {
    // The canvas size is recorded as the base for resizing on the first show only; a later SHOW
    // leaves it alone.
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
    // The count is taken before the library's handler runs, and the loop tests the current count
    // as well, so a list that shrank in between is not read past its end.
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
    // The high word of WPARAM is the notification and the low word the control identifier:
    // 0x02000065 is EN_KILLFOCUS (0x0200) from control 101. The outcome of the check is not used
    // here, so the message still reaches the library.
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
    // A height of zero means no size is recorded yet; a size that is already there is kept.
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
    // A result that is not a number ends the dialog with 0. CLOSEDIALOG, by contrast, releases
    // without this call.
    DIALOGWINDOW::ENDDIALOG(result.is_number() ? static_cast<long>(result.integer()) : 0);
    DESTROYDIALOG();
}

void APPDIALOGWINDOW::DESTROYDIALOG() {
    destroy_grids(form::count(ATBROWSERS));
    // Unlinking has to come before UNREGISTERCONTROL, because it finds the bound controls through
    // the list whose slots that call sets to null.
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

// Gives null both for an empty slot and for an object that is not a data server, so callers test
// only one case.
DataServerPtr APPDIALOGWINDOW::form_server() const { return std::dynamic_pointer_cast<DATASERVER>(OSERVER); }

bool APPDIALOGWINDOW::VERIFYDATASERVER__(const Usual& server) {
    if (server.is_string() || server.is_symbol()) {
        OSERVER = std::make_shared<DBSERVER>(Usual(server.is_symbol() ? server.symbol().name() : server.str()));
    } else if (server.is_object() && server.object() && server.object()->is_instance_of("DATASERVER")) {
        OSERVER = server.object();
    } else if (server.is_object() && server.object() && server.object()->is_instance_of("FILESPEC")) {
        OSERVER = std::make_shared<DBSERVER>(server);
    } else {
        return false;
    }
    const DataServerPtr data = form_server();
    if (!data) return false;
    // A table that carries an error status is refused, and the status is kept in OSTATUS for USE
    // to show.
    if (data->is_instance_of("DBSERVER") && data->STATUS()) {
        OSTATUS = data->STATUS();
        return false;
    }
    return true;
}

bool APPDIALOGWINDOW::USE(const Usual& server, const Usual& close) {
    // A null object is turned down without an error box and before OSERVER is touched.
    if (server.is_object() && !server.object()) return false;
    if (!VERIFYDATASERVER__(server)) {
        ERRORBOX(nullptr, OSTATUS);
        return false;
    }
    const DataServerPtr data = form_server();
    // The lock yields null while no shared pointer owns the dialog; it is then not registered as a
    // client, but linking and filling still go on.
    if (ObjectPtr self = weak_from_this().lock()) data->REGISTERCLIENT(self);
    REGISTERFIELDLINKS__(data);
    LDBCLOSE = close.is_logic() ? close.logic() : true;
    SCATTER__();
    return true;
}

Usual APPDIALOGWINDOW::NOTIFY(long code, const Usual& description) {
    switch (code) {
    case NOTIFYCOMPLETION:
    case NOTIFYFILECHANGE:
        SCATTER__();
        return Usual();
    case NOTIFYINTENTTOMOVE:
        // Without a server, or when the status check passes, the move is approved without asking.
        if (!form_server() || APPCHECKSTATUS()) return Usual(true);
        // The user decides: OK loses the edits and lets the server move, Cancel stays.
        return Usual(message_box(nullptr, "", FRAMEWORKMESSAGE(32), MB_ICONSTOP | MB_OKCANCEL) == BOXREPLY_OK);
    case NOTIFYFIELDCHANGE: {
        if (description.is_nil()) return Usual();
        // A text name is uppercased before the comparison, so "name" finds the control whose
        // symbol is NAME; a symbol is compared as given.
        const Symbol field = description.is_symbol() ? description.symbol() : Symbol(UPPER(description.str()));
        for (const ObjectPtr& c : form_controls()) {
            if (form::namesym_of(c) != field) continue;
            if (has_method(*c, "__SCATTER")) send(*c, "__SCATTER");
            break;
        }
        if (ATBROWSERS) {
            // The loop runs over a copy, so changes to the grid list during the calls cannot
            // disturb it.
            const Array grids = *ATBROWSERS;
            for (const Usual& g : grids) {
                if (!g.is_object() || !g.object() || !has_method(*g.object(), "GETCOLUMNPOS")) continue;
                const Usual pos = send(*g.object(), "GETCOLUMNPOS", {Usual(field)});
                // Only a position above zero counts as a column of this grid; other grids are left
                // alone.
                if (pos.is_number() && pos.integer() > 0) send(*g.object(), "REFRESHCELL", {pos, Usual(true)});
            }
        }
        return Usual();
    }
    case NOTIFYCLOSE:
        // Closing cannot be refused, so the box offers only OK and the unlinking follows in either
        // case.
        if (!APPCHECKSTATUS()) message_box(nullptr, "", FRAMEWORKMESSAGE(32), MB_ICONSTOP | MB_OK);
        UNLINK__();
        return Usual();
    case NOTIFYRECORDCHANGE:
    case NOTIFYGOBOTTOM:
    case NOTIFYGOTOP:
    case NOTIFYDELETE:
    case NOTIFYAPPEND: {
        // For a server that is not a DBSERVER the cast gives null, and the deleted mark is not
        // consulted.
        auto table = std::dynamic_pointer_cast<DBSERVER>(form_server());
        STATUSMESSAGE(table && table->DELETED() ? make_hyperlabel("DELETEDRECORD", "", FRAMEWORKMESSAGE(31))
                                                : std::make_shared<kv::HYPERLABEL>(),
                      1);
        OSTATUS = nullptr;
        SCATTER__();
        // Validation follows the refill, so after an append it sees the controls as filled from
        // the new record.
        if (code == NOTIFYAPPEND)
            for (const ObjectPtr& c : form_controls())
                if (has_method(*c, "PERFORMVALIDATIONS")) send(*c, "PERFORMVALIDATIONS");
        return Usual();
    }
    default:
        return Usual();
    }
}

bool APPDIALOGWINDOW::UNLINK__() {
    const DataServerPtr data = form_server();
    if (!data) return false;
    for (const ObjectPtr& c : form_controls()) {
        if (!form::window_exists(c) || !has_access(*c, "SERVER")) continue;
        const Usual bound = ivar_get(*c, "SERVER");
        // Each control is sent the server it is bound to itself, which need not be the dialog's.
        if (bound.is_object() && bound.object()) send(*c, "__UNLINK", {bound});
    }
    const bool close = LDBCLOSE;
    ObjectPtr self = weak_from_this().lock();
    // The slot is emptied before the server is told, while the local pointer keeps the server
    // alive for the call. A close notice arriving during it finds no server, and the nested
    // UNLINK__ returns FALSE at once.
    if (close) OSERVER = nullptr;
    if (self) data->UNREGISTERCLIENT(self, close);
    return true;
}

void APPDIALOGWINDOW::STATUSMESSAGE(const HyperLabelPtr& message, long kind) { shell_status_message(*this, message); }

} // namespace kv
