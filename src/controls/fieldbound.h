#pragma once
// What the framework's controls share, in three layers over a library control:
// - FormPlaced: registration with the owner form at creation and the
//   RESIZEORIGIN assign (fixed text, group box, radio-button group);
// - FormControl: the Return-key flag, help requests with the control's
//   hyperlabel and the tooltip from its description (push button);
// - FieldBound: binding to a server field, scatter, gather under a record
//   lock, undo, the modified flag and its owner notice, key navigation and
//   the focus colours (check box, radio button, combo box, list box).
#include <memory>

#include "controls/controlfunctions.h"
#include "forms/apphelprequestevent.h"
#include "forms/fwfunctions.h"
#include "forms/menustrings.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dataserver.h"
#include "platform/xbase/dbserver.h"

namespace kv {

// What a class's INIT does with its owner form beyond the library's construction.
enum FormInitStep : unsigned {
    INIT_REGISTER_ON_DIALOG = 1,   // REGISTERCONTROL on a dialog-window owner
    INIT_COPY_RETURN_KEY = 2,      // the form's ENABLERETURNKEY becomes the control's
    INIT_REGISTER_ON_EITHER = 4,   // REGISTERCONTROL on either form, after the resize row
    INIT_SHOW = 8,                 // SHOW to itself at the end
};

template <class Base>
class FormPlaced : public Base {
public:
    using Base::Base;

    // The INIT steps after the library's construction (make_app_control runs it).
    void init_form() {
        WINDOW* owner = this->owner();
        const ObjectPtr self = this->weak_from_this().lock();
        const unsigned steps = init_steps();
        if (auto* dlg = dynamic_cast<APPDIALOGWINDOW*>(owner); dlg && (steps & INIT_REGISTER_ON_DIALOG))
            dlg->REGISTERCONTROL(Usual(self));
        visit_form(owner, [&](auto& form) {
            if (steps & INIT_COPY_RETURN_KEY) copy_return_key(form.ENABLERETURNKEY());
            form.REGISTERRESIZECTRL(self);
        });
        if (steps & INIT_REGISTER_ON_EITHER) {
            if (auto* dw = dynamic_cast<APPDATAWINDOW*>(owner)) dw->REGISTERCONTROL(self);
            else if (auto* dlg = dynamic_cast<APPDIALOGWINDOW*>(owner)) dlg->REGISTERCONTROL(Usual(self));
        }
        if (steps & INIT_SHOW) this->SHOW();
    }

    // Registers the control with the form's resize rows under an anchor.
    void RESIZEORIGIN(const Usual& anchor) {
        const ObjectPtr self = this->weak_from_this().lock();
        visit_form(this->owner(), [&](auto& form) { form.REGISTERRESIZECTRL(self, anchor); });
    }

protected:
    virtual unsigned init_steps() const { return 0; }
    virtual void copy_return_key(bool on) {}
};

template <class Base>
class FormControl : public FormPlaced<Base> {
public:
    using FormPlaced<Base>::FormPlaced;

    bool ENABLERETURNKEY() const { return enable_return_; }
    void ENABLERETURNKEY(bool on) { enable_return_ = on; }

    // With the framework's tooltip switch on, the description becomes the tooltip.
    void HYPERLABEL(HyperLabelPtr hl) override {
        if (hl && !hl->DESCRIPTION().empty() && SETTOOLTIPSDEFAULT()) CONTROLTOOLTIP(*this, hl->DESCRIPTION());
        Base::HYPERLABEL(std::move(hl));
    }
    using Base::HYPERLABEL;

protected:
    void copy_return_key(bool on) override { enable_return_ = on; }
    // The help key on a control with a hyperlabel asks the owner, with the control's hyperlabel.
    bool help_request(const EVENT& e) {
        if (e.MESSAGE() != WM_HELP || !this->HYPERLABEL()) return false;
        const long h = this->hwnd();
        APPHELPREQUESTEVENT request(h, WM_HELP, 1, h, this);
        request.HYPERLABEL(this->HYPERLABEL());
        if (WINDOW* owner = this->owner()) owner->HELPREQUEST(request);
        this->EVENTRETURNVALUE = 1;
        return true;
    }

private:
    bool enable_return_ = false;
};

template <class Base>
class FieldBound : public FormControl<Base> {
public:
    using FormControl<Base>::FormControl;

    // The value last given to VALUE, before any mapping (UNDO gives it back).
    Usual UORGVALUE;

    bool LMODIFIED() const { return modified_; }
    void LMODIFIED(bool on) { modified_ = on; }
    FieldSpecPtr APPFIELDSPEC() const { return this->FIELDSPEC(); }
    void APPFIELDSPEC(FieldSpecPtr fs) { this->FIELDSPEC(std::move(fs)); }

    // The field the control is bound to: the field spec hyperlabel's name, else its own name.
    Symbol bound_name() const { return bound_field_name(*this); }

    // Links the control to its field of the server; a field the server lacks leaves it unbound.
    std::shared_ptr<DATASERVER> SERVER() const { return Base::SERVER(); }
    void SERVER(std::shared_ptr<DATASERVER> server) {
        if (!server) {
            Base::SERVER(nullptr);
            return;
        }
        const Symbol name = bound_name();
        const long pos = name.null() ? 0 : server->FIELDPOS(Usual(name));
        if (pos <= 0) return;
        this->LINKDF(server, pos);
        linked(*server, pos);
    }

    void VALUE(const Usual& v) override {
        UORGVALUE = v;
        Base::VALUE(v);
    }
    using Base::VALUE;

    void SCATTER__() override {
        if (const auto server = SERVER()) VALUE(server->FIELDGET(Usual(bound_name())));
        this->VALUECHANGED(false);
        modified_ = false;
    }

    // Writes a changed control into its field; a record not yet locked is
    // locked for this one write (a declined retry writes nothing). FALSE
    // when nothing was written: the flags stay, so the change is not lost.
    bool GATHER__() override {
        const auto server = SERVER();
        if (!server || !modified_) return true;
        auto* db = dynamic_cast<DBSERVER*>(server.get());
        bool took_lock = false;
        long recno = 0;
        if (db && !ISRECORDLOCKED(*db)) {
            if (!LOCKRECORDWITHRETRY(*db, true, false)) return false;
            took_lock = true;
            recno = db->RECNO();
        }
        // The server answers NIL for a value it refused (a logic into a date field).
        const Usual value = gather_value();
        const bool written = !server->FIELDPUT(Usual(bound_name()), value).is_nil() || value.is_nil();
        if (written) {
            this->MODIFIED(false);
            this->VALUECHANGED(false);
        }
        if (took_lock) {
            // The record reaches the file while the lock is still held.
            if (written) db->COMMIT();
            db->UNLOCK(Usual(recno));
        }
        return written;
    }

    void UNDO() override { VALUE(UORGVALUE); }

    // A Return that brings the focus here is not evaluated again on its key-up.
    void SETFOCUS() override {
        WINDOW* owner = this->owner();
        if (owner && this->ENABLERETURNKEY() && key_down(VK_RETURN) && has_assign(*owner, "__LNORETURNEVAL"))
            ivar_put(*owner, "__LNORETURNEVAL", Usual(true));
        Base::SETFOCUS();
    }

    void FOCUSCHANGE(EVENT& e) override { CONTROLFOCUSCHANGE(e, *this); }

    void KEYUP(KEYEVENT& e) override {
        if (CONTROLKEYNAVIGATION(*this, e)) return;
        if (marks_on_space_up() && e.WPARAM() == 32) MARK();
        Base::KEYUP(e);
    }

    void MOUSEBUTTONDOWN(MOUSEEVENT& e) override {
        if (marks_on_click() && e.ISLEFTBUTTON()) MARK();
        Base::MOUSEBUTTONDOWN(e);
    }

    long DISPATCH(EVENT& e) override {
        if (this->help_request(e)) return 1;
        return Base::DISPATCH(e);
    }

    // The user changed the control: the flag, then the owner's EDITMODIFIED when it has one.
    void MARK() {
        modified_ = true;
        WINDOW* owner = this->owner();
        if (owner && has_method(*owner, "EDITMODIFIED"))
            send(*owner, "EDITMODIFIED", {Usual(this->weak_from_this().lock())});
    }

protected:
    // Every field-bound class asks for Tab: the form's navigation, not the dialog manager, moves the focus.
    long dialog_code() const override { return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_HASSETSEL | DLGC_WANTCHARS; }
    // What GATHER__ writes (the check box and the radio button map their state back).
    virtual Usual gather_value() { return this->VALUE(); }
    // After a SERVER assign found the field.
    virtual void linked(DATASERVER& server, long pos) {}
    virtual bool marks_on_space_up() const { return false; }
    virtual bool marks_on_click() const { return false; }
    unsigned init_steps() const override { return INIT_REGISTER_ON_DIALOG | INIT_COPY_RETURN_KEY; }

private:
    bool modified_ = false;
};

} // namespace kv
