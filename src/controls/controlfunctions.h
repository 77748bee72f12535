#pragma once
// Free functions of the framework's controls: occurrence counting, field
// specs copied from any object with field-spec members, and what every
// field-bound control does with the form it sits on (key navigation, focus
// changes and colours, tooltips).
#include <memory>
#include <string>

#include "forms/appdatawindow.h"
#include "forms/appdialogwindow.h"
#include "platform/gui/control.h"
#include "platform/xbase/fieldspec.h"

namespace kv {

// How often search occurs in text, counted left to right without overlap; 0 for an empty search.
long COUNTOCCURRENCES(const std::string& search, const std::string& text);

// A new field spec from the source's HYPERLABEL, VALTYPE, LENGTH, DECIMALS,
// VALIDATION, REQUIRED, MINLENGTH, MINIMUM and MAXIMUM, read by name (a
// field spec, a grid column). The picture is not copied.
FieldSpecPtr FIELDSPECFROMCONTROL(Object& source);

// The field a control is bound to: its field spec hyperlabel's name, else its own name.
Symbol bound_field_name(const CONTROL& control);

// Tab, Shift+Tab and (with the control's ENABLERETURNKEY) Return on a
// control of a framework form: moves the focus to the next or previous tab
// stop at once and answers TRUE. A pending __LNORETURNEVAL of the form is
// used up instead (FALSE, nothing moves). FALSE for any other key or owner.
bool CONTROLKEYNAVIGATION(CONTROL& control, const EVENT& e);

// The shared focus change: validation of an entered middle control, the
// form's OLASTCTRL on focus loss, then the focus colour.
void CONTROLFOCUSCHANGE(const EVENT& e, CONTROL& control);
// The background by focus state, while the owner form's ENABLESLECOLOR is on.
void CONTROLFOCUSCOLOUR(bool got_focus, CONTROL& control);
// An empty text shows the hyperlabel's description, any other text itself.
// A control window passes it on to its control.
void CONTROLTOOLTIP(WINDOW& control, const std::string& text);

// Runs f with the framework form a window is (APPFORM<DATAWINDOW>& or
// APPFORM<DIALOGWINDOW>&); FALSE when it is neither form base.
template <class F>
bool visit_form(WINDOW* w, F&& f) {
    if (auto* d = dynamic_cast<APPDATAWINDOW*>(w)) {
        f(static_cast<APPFORM<DATAWINDOW>&>(*d));
        return true;
    }
    if (auto* d = dynamic_cast<APPDIALOGWINDOW*>(w)) {
        f(static_cast<APPFORM<DIALOGWINDOW>&>(*d));
        return true;
    }
    return false;
}
inline bool is_framework_form(WINDOW* w) {
    return dynamic_cast<APPDATAWINDOW*>(w) || dynamic_cast<APPDIALOGWINDOW*>(w);
}
// The window that takes a form's dialog messages: a data window's surface, else the window itself.
WINDOW* form_message_window(WINDOW* w);

// The field-bound controls register with their form once they are shared:
// create them through this (the classes' INIT steps run after construction).
template <class T, class... A>
std::shared_ptr<T> make_app_control(A&&... a) {
    auto c = std::make_shared<T>(std::forward<A>(a)...);
    c->init_form();
    return c;
}

} // namespace kv
