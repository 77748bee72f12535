/*
 * Connects controls with the form that owns them: it moves the focus on navigation keys, validates
 * and colours controls on focus changes, and resolves field names, field specs and tooltips. The
 * form is found through the control's owner, and the focus code does nothing when that owner is
 * not a framework form. A focus loss stores the control in the form's OLASTCTRL, and the next
 * focus gain reads it to decide whether to validate. Optional members are looked up by name and
 * tested before they are read.
 */
#include "controls/controlfunctions.h"

#include <algorithm>

#include "forms/fwfunctions.h"
#include "forms/menustrings.h"
#include "platform/gui/controlwindow.h"
#include "platform/gui/drawing.h"
#include "platform/runtime/dispatch.h"

namespace kv {

long COUNTOCCURRENCES(const std::string& search, const std::string& text) {
    // Without this exit the loop would not end: an empty search matches everywhere and the step
    // below would be 0.
    if (search.empty()) return 0;
    long n = 0;
    // Stepping by the whole search length rules out overlaps: "aa" in "aaaaa" is found at 0 and 2,
    // the search from 4 fails, and the result is 2.
    for (std::size_t at = text.find(search); at != std::string::npos; at = text.find(search, at + search.size())) ++n;
    return n;
}

namespace {
Usual member(Object& o, std::string_view name) { return has_access(o, name) ? ivar_get(o, name) : Usual(); }
long number(const Usual& v) { return v.is_number() ? static_cast<long>(v.integer()) : 0; }
} // namespace

FieldSpecPtr FIELDSPECFROMCONTROL(Object& source) {
    const auto label = std::dynamic_pointer_cast<HYPERLABEL>(member(source, "HYPERLABEL").object());
    const Usual type = member(source, "VALTYPE");
    // A source without a string VALTYPE is treated as type "C", and a length or decimals value
    // that is not numeric becomes 0.
    auto spec = std::make_shared<FIELDSPEC>(label, type.is_string() ? type.str() : std::string("C"),
                                            number(member(source, "LENGTH")), number(member(source, "DECIMALS")));
    spec->SETVALIDATION(member(source, "VALIDATION"));
    spec->SETREQUIRED(member(source, "REQUIRED").logic());
    spec->SETMINLENGTH(number(member(source, "MINLENGTH")));
    spec->SETRANGE(member(source, "MINIMUM"), member(source, "MAXIMUM"));
    return spec;
}

// The control's own name is used when there is no field spec, when the spec has no hyperlabel, or
// when that hyperlabel's name is null.
Symbol bound_field_name(const CONTROL& control) {
    const FieldSpecPtr fs = control.FIELDSPEC();
    const Symbol name = fs && fs->HYPERLABEL() ? fs->NAMESYM() : Symbol();
    return name.null() ? control.NAMESYM() : name;
}

WINDOW* form_message_window(WINDOW* w) {
    if (auto* d = dynamic_cast<APPDATAWINDOW*>(w); d && d->SURFACE()) return d->SURFACE().get();
    return w;
}

bool CONTROLKEYNAVIGATION(CONTROL& control, const EVENT& e) {
    WINDOW* owner = control.owner();
    if (!is_framework_form(owner)) return false;
    const unsigned long key = e.WPARAM();
    const bool return_moves = has_access(control, "ENABLERETURNKEY") && ivar_get(control, "ENABLERETURNKEY").logic();
    // Other keys leave before the pending flag is looked at, so only a navigation key can use it
    // up.
    if (!(key == VK_TAB || (key == VK_RETURN && return_moves))) return false;
    // A Return whose key-down already acted: this key-up is used up.
    if (has_assign(*owner, "__LNORETURNEVAL") && ivar_get(*owner, "__LNORETURNEVAL").logic()) {
        ivar_put(*owner, "__LNORETURNEVAL", Usual(false));
        return false;
    }
    // The direction of the press (the key-up carries it).
    const bool back = e.shift;
    gui::send_message(form_message_window(owner), WM_NEXTDLGCTL, back ? 1 : 0, 0);
    return true;
}

// The first match wins: focus, then a required field, then a combo or list box, and last the
// owner's own background. A required list box without focus therefore gets entry 2, not entry 0.
void CONTROLFOCUSCOLOUR(bool got_focus, CONTROL& control) {
    WINDOW* owner = control.owner();
    visit_form(owner, [&](auto& form) {
        if (!form.ENABLESLECOLOR()) return;
        const auto& table = FOCUSCOLOURTABLE();
        if (got_focus) control.BACKGROUND(table[1]);
        else if (control.FIELDSPEC() && control.FIELDSPEC()->REQUIRED()) control.BACKGROUND(table[2]);
        else if (control.is_instance_of("COMBOBOX") || control.is_instance_of("LISTBOX")) control.BACKGROUND(table[0]);
        else control.BACKGROUND(owner->BACKGROUND());
    });
}

void CONTROLFOCUSCHANGE(const EVENT& e, CONTROL& control) {
    const bool got = e.MESSAGE() == WM_SETFOCUS;
    WINDOW* owner = control.owner();
    visit_form(owner, [&](auto& f) {
        const std::vector<ObjectPtr> list = f.form_controls();
        if (list.empty()) return;
        const ObjectPtr self = control.weak_from_this().lock();
        if (got) {
            // The first and last controls of the form are entered without validation, and so is a
            // control that regains the focus it lost itself. With controls A, B and C, going from
            // A to B validates, but going from B to C does not.
            const bool end = list.front() == self || list.back() == self;
            if (!end && f.OLASTCTRL && f.OLASTCTRL != self) VALIDATEBYFIELDSPEC(control, false);
        } else {
            f.OLASTCTRL = self;
        }
        CONTROLFOCUSCOLOUR(got, control);
    });
}

void CONTROLTOOLTIP(WINDOW& control, const std::string& text) {
    CONTROL* target = dynamic_cast<CONTROL*>(&control);
    // The cast result replaces the earlier one even when it is null, so a control window without a
    // control ends at the next check.
    if (auto* cw = dynamic_cast<CONTROLWINDOW*>(&control)) target = cw->CONTROL().get();
    if (!target) return;
    if (text.empty()) target->USEHLFORTOOLTIP(true);
    else target->TOOLTIPTEXT(text);
}

} // namespace kv
