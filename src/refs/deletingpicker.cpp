#include "refs/deletingpicker.h"

#include "core/commanderrors.h"
#include "platform/gui/control.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/event.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/xbase/dbserver.h"
#include "refs/dlgreferenz.h"

namespace kv {

DeletingPicker::DeletingPicker(ObjectPtr owner, const DIALOGTEMPLATE& tmpl)
    : APPDIALOGWINDOW(std::move(owner), tmpl.name, true), template_(tmpl) {
    // The buttons' methods are reached by name: known before the first click.
    register_deleting_picker_classes();
}

void DeletingPicker::INIT_FM() {
    PREINIT();
    HYPERLABEL(make_hyperlabel(class_name(), "Auswahldialog..."));
    all_ = build_from_template(*this, template_);
    delete_ = built_as<PUSHBUTTON>(all_, 100);
    ok_ = built_as<PUSHBUTTON>(all_, 102);
    index_ = built_as<PUSHBUTTON>(all_, 103);
    cancel_ = built_as<PUSHBUTTON>(all_, 104);
    for (const auto& b : {ok_, index_, delete_, cancel_})
        if (b) b->set_default(false);
    grid_ = TBROWSECONTROL::from_item(*this, template_, 101, Usual("APP32"));
    if (grid_) {
        grid_->HYPERLABEL(make_hyperlabel("TBC1", ""));
        grid_->ENABLE3D(Usual(true));
        grid_->LINECURSOR = true;
        grid_->ENABLEEDIT(Usual(false));
        // First in the tab order: the keyboard is in the grid when the picker comes up.
        place_control(*grid_, nullptr);
    }
    CAPTION("Auswahldialog...");
    POSTINIT();
}

void DeletingPicker::INIT_BASE(const ObjectPtr& owner, const Usual& server, bool close, long kind) {
    INIT_FM();
    owner_ = owner;
    TBSERVER = server;
    if (!grid_) return;
    grid_->USE(server, Usual(close), Usual(kind));
    std::weak_ptr<Object> self = weak_from_this();
    install_key_handler(*grid_, [self](BASETBROWSE& grid, long code, long kind) {
        auto picker = std::dynamic_pointer_cast<DeletingPicker>(self.lock());
        return picker ? picker->TBKEYHANDLER(grid, code, kind) : 1L;
    });
}

ObjectPtr DeletingPicker::OWNER() const {
    if (ObjectPtr o = owner_.lock()) return o;
    return APPDIALOGWINDOW::OWNER();
}

DBSERVER* DeletingPicker::table() const { return dynamic_cast<DBSERVER*>(TBSERVER.is_object() ? TBSERVER.object().get() : nullptr); }

void DeletingPicker::SHOW(int state) {
    show_nearest_rows(grid_.get(), table());
    APPDIALOGWINDOW::SHOW(state);
}

void DeletingPicker::PSHOK() {
    // No row under the cursor (an empty list): nothing to hand back.
    if (DBSERVER* s = table(); s && s->EOF_()) return ENDDIALOG(kNothingChosen);
    ENDDIALOG(1);
}

void DeletingPicker::PSHABBRECHEN() { ENDDIALOG(0); }

long DeletingPicker::TBKEYHANDLER(BASETBROWSE&, long code, long kind) {
    if (code == 13 || kind == 2) {
        PSHOK();
        return 0;
    }
    if (code == 4006) {
        // The short high tone that tells the user the list was left without a choice.
        beep();
        ENDDIALOG(kNoChoice);
        return 0;
    }
    if (code == 27) {
        ENDDIALOG(kNoChoice);
        return 0;
    }
    return 1;
}

long DeletingPicker::DISPATCH(EVENT& e) {
    if (picker_dialog_keys(e, grid_.get(), {ok_.get(), index_.get(), delete_.get(), cancel_.get()},
                           [this] { ENDDIALOG(kNoChoice); }))
        return EVENTRETURNVALUE;
    return APPDIALOGWINDOW::DISPATCH(e);
}

void DeletingPicker::delete_current(const std::string& question) {
    DBSERVER* s = table();
    // An empty list has nothing to delete.
    if (!s || s->EOF_()) return;
    auto keep = weak_from_this().lock();
    // Return on the question keeps the entry.
    if (message_box(this, "Löschen"_cp, question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != BOXREPLY_YES) return;
    CommandErrors errors(this, "Löschen"_cp);
    const long shown = s->RECNO();
    s->RLOCK();
    // An entry that could not be deleted stays the one chosen.
    if (!s->DELETE_()) {
        s->GOTO(shown);
    } else {
        s->SKIP(-1);
        if (s->BOF()) s->GOTOP();
    }
    if (grid_) {
        grid_->CONFIGURE();
        grid_->REFRESHALL();
    }
}

void DeletingPicker::show_order(const std::string& caption, long column) {
    if (index_) index_->CAPTION(caption);
    if (grid_) highlight_column(*grid_, column);
}

} // namespace kv
