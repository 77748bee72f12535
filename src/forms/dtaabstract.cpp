/*
 * Gives data windows over a database table their shared behaviour: a read-only and an edit look
 * for the controls, a modal state, popup menu commands and refreshing by table file. A right click
 * opens the popup menu, and the chosen item's name is then looked up as a method, on the form
 * first and on its owner second. A refresh reduces the calling form's table to one resolved path
 * and compares this form and its sub-forms with it. The validity flag is both the answer to a
 * close query and the result of ending the window.
 */
#include "forms/dtaabstract.h"

#include <filesystem>

#include "core/globals.h"
#include "core/menuhelpers.h"
#include "platform/gui/drawing.h"
#include "platform/gui/popupmenu.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

// The full path of a data window's table file as the path layer resolves it;
// empty without a table server.
std::filesystem::path server_file(const DataServerPtr& server) {
    auto db = std::dynamic_pointer_cast<DBSERVER>(server);
    if (!db || !db->FILESPEC()) return {};
    std::error_code ec;
    std::filesystem::path p = db->FILESPEC()->native();
    // weakly_canonical accepts a path whose tail does not exist, and with ec it reports failure
    // instead of throwing. The fallback is purely textual: a/../b.dbf becomes b.dbf, but links
    // stay unresolved.
    std::filesystem::path canon = std::filesystem::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : canon;
}

// Refreshes the form's server (form view) or its browser (table view)
// when it shows the file.
void refresh_if_same(DATAWINDOW& form, const std::filesystem::path& file) {
    DataServerPtr server = form.SERVER();
    if (!server || server_file(server) != file) return;
    // Only the view on show is refreshed. Outside the form view that is the browser, and without
    // one nothing happens.
    if (form.CURRENTVIEW() == Symbol("FORMVIEW")) {
        if (auto db = std::dynamic_pointer_cast<DBSERVER>(server)) db->REFRESH();
        else try_send(*server, "REFRESH", {});
    } else if (ObjectPtr browser = form.BROWSER()) {
        try_send(*browser, "REFRESH", {});
    }
}

} // namespace

bool is_edit_control(const CONTROL& c) {
    return dynamic_cast<const SINGLELINEEDIT*>(&c) || dynamic_cast<const MULTILINEEDIT*>(&c) ||
           c.is_instance_of("SINGLELINEEDIT") || c.is_instance_of("MULTILINEEDIT");
}

DTAABSTRACT::DTAABSTRACT(ObjectPtr owner, const std::string& resource, unsigned control_id)
    : DATAWINDOW(std::move(owner), resource, control_id) {
    valid_ = true;
    keys_ = std::make_shared<Array>();
}

DTAABSTRACT& DTAABSTRACT::SETKEY(const Usual& key, const Usual& action) {
    // Entries are only appended, so a key set twice has two entries, in the order of the calls.
    keys_->push_back(Usual(Array{key, action}));
    return *this;
}

namespace {
// Read-only or edit look of the form's controls.
void switch_controls(DATAWINDOW& form, bool readonly) {
    const Usual brush = GETGLOBAL(readonly ? "BRUSHNOTFOCUS" : "BRUSHGOTFOCUS");
    const int text_colour = readonly ? COLORBLACK : COLORWHITE;
    for (CONTROL* c : form.controls()) {
        // Edits are never disabled here: a read-only edit can still take the focus and have its
        // text selected, a disabled one cannot.
        if (!is_edit_control(*c)) {
            if (readonly) c->DISABLE();
            else c->ENABLE();
            continue;
        }
        if (auto* sle = dynamic_cast<SINGLELINEEDIT*>(c)) sle->READONLY(readonly);
        else if (auto* mle = dynamic_cast<MULTILINEEDIT*>(c)) mle->READONLY(readonly);
        else try_send(*c, "READONLY", Array{Usual(readonly)});
        c->BACKGROUND(brush.as<BRUSH>());
        c->TEXTCOLOR(std::make_shared<COLOR>(text_colour));
    }
}
} // namespace

DTAABSTRACT& DTAABSTRACT::SETREADONLY() {
    KV_ROUTINE("DTAABSTRACT:SETREADONLY");
    readonly_ = true;
    switch_controls(*this, true);
    return *this;
}

DTAABSTRACT& DTAABSTRACT::SETREADWRITE() {
    KV_ROUTINE("DTAABSTRACT:SETREADWRITE");
    readonly_ = false;
    switch_controls(*this, false);
    return *this;
}

DTAABSTRACT& DTAABSTRACT::SETMODAL(bool modal) {
    KV_ROUTINE("DTAABSTRACT:SETMODAL");
    for (WINDOW* w : level_windows()) {
        if (modal) w->DISABLE();
        else w->ENABLE();
    }
    // Must follow the loop: if the level's windows include this form, it has just been disabled
    // with them and could take no input.
    ENABLE();
    modal_set_ = true;
    return *this;
}

void DTAABSTRACT::SHOW(int state) { DATAWINDOW::SHOW(state); }

void DTAABSTRACT::CLOSE(EVENT& e) {
    // The siblings are enabled before the form goes, because Windows passes activation over
    // disabled windows and could otherwise bring another program to the front.
    if (modal_set_) SETMODAL(false);
    DATAWINDOW::CLOSE(e);
}

bool DTAABSTRACT::end_window(bool send_now) {
    // Ending the window may release the last outside reference to the form; this one keeps valid_
    // readable for the return.
    auto keep = weak_from_this().lock();
    DATAWINDOW::ENDWINDOW(send_now);
    return valid_;
}

void DTAABSTRACT::MOUSEBUTTONDOWN(MOUSEEVENT& e) {
    DATAWINDOW::MOUSEBUTTONDOWN(e);
    if (e.ISRIGHTBUTTON() && popup_menu_) SHOWPOPUP();
}

DTAABSTRACT& DTAABSTRACT::SHOWPOPUP() {
    KV_ROUTINE("DTAABSTRACT:SHOWPOPUP");
    if (!popup_menu_) return *this;
    const QPoint at = cursor_position();
    QMenu* sub = popup_menu_->GETSUBMENU(static_cast<int>(popup_menu_no_));
    // A command chosen from the menu can close the form, so it is held until the tracking call is
    // back.
    auto keep = weak_from_this().lock();
    track_popup_menu(*popup_menu_, sub, at, TPM_RIGHTBUTTON, *this);
    return *this;
}

void DTAABSTRACT::MENUCOMMAND(MENUCOMMANDEVENT& e) {
    KV_ROUTINE("DTAABSTRACT:MENUCOMMAND");
    if (!popup_menu_) return;
    const Symbol name = popup_menu_->NAMEOF(e.ITEMID());
    if (name.null()) return;
    // The form's own method hides one of the same name on the owner. A name that neither has is
    // dropped silently.
    if (has_method(*this, name.name())) {
        send(*this, name.name());
        return;
    }
    if (ObjectPtr owner = OWNER(); owner && has_method(*owner, name.name())) send(*owner, name.name());
}

void DTAABSTRACT::HELPREQUEST(HELPREQUESTEVENT& e) {
    KV_ROUTINE("DTAABSTRACT:HELPREQUEST");
    DATAWINDOW::HELPREQUEST(e);
    // A help context already in the event wins; the form's hyperlabel is only the fallback.
    if (!e.HELPCONTEXT().empty()) return;
    HyperLabelPtr hl = HYPERLABEL();
    if (!hl || hl->HELPCONTEXT().empty()) return;
    if (auto shell = GETSHELL(*this))
        if (ObjectPtr help = shell->HELPDISPLAY()) try_send(*help, "SHOW", Array{Usual(hl->HELPCONTEXT())});
}

DTAABSTRACT& DTAABSTRACT::REFRESH(const ObjectPtr& caller) {
    KV_ROUTINE("DTAABSTRACT:REFRESH");
    auto form = std::dynamic_pointer_cast<DATAWINDOW>(caller);
    if (!form || !form->SERVER()) return *this;
    const std::filesystem::path file = server_file(form->SERVER());
    // Without this check, windows lacking a table server would also yield an empty path, compare
    // equal and be refreshed.
    if (file.empty()) return *this;
    refresh_if_same(*this, file);
    for (const ObjectPtr& sub : SUBFORMS())
        if (auto w = std::dynamic_pointer_cast<DATAWINDOW>(sub)) refresh_if_same(*w, file);
    return *this;
}

} // namespace kv
