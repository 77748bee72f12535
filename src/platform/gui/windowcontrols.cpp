// A window's controls: finding them, the keys on their way from a control
// to its window, the tab order and the focus moves among them.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

#include "platform/gui/control.h"
#include "platform/gui/eventloop.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/gui/window.h"
#include "platform/runtime/cp1252.h"

namespace kv {

namespace {
// The key event a control has seen (its window sees it again as it travels
// up), and whether the control kept it.
const QEvent* g_control_key = nullptr;
bool g_control_kept = false;
} // namespace

CONTROL* WINDOW::control_by_id(unsigned id) const {
    for (CONTROL* c : controls_)
        if (c->CONTROLID() == id) return c;
    return nullptr;
}

void WINDOW::release_control(CONTROL& c) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), &c), controls_.end());
    c.owner_window_ = nullptr;
}

CONTROL* WINDOW::control_by_name(std::string_view name) const {
    Symbol s(name);
    for (CONTROL* c : controls_)
        if (c->NAMESYM() == s) return c;
    return nullptr;
}

bool WINDOW::focus_goes_to(std::string_view name) const {
    const CONTROL* c = control_by_name(name);
    return c && c->HANDLE() && gui::focus_change_to() == c->HANDLE();
}

void WINDOW::orphan_controls() {
    for (CONTROL* c : controls_) c->owner_window_ = nullptr;
}

void WINDOW::forget_control_widgets() {
    for (CONTROL* c : controls_) c->widget_.clear();
}

void WINDOW::control_notification(EVENT& e) {
    CONTROLEVENT ce(e);
    switch (ce.NOTIFICATION()) {
    case BN_CLICKED:
        if (e.control->is_instance_of("PUSHBUTTON")) BUTTONCLICK(ce);
        break;
    case LBN_SELCHANGE:
        // A list or combo box's selection (LBN_SELCHANGE and CBN_SELCHANGE share the code).
        if (e.control->is_instance_of("LISTBOX") || e.control->is_instance_of("COMBOBOX")) LISTBOXSELECT(ce);
        break;
    case LBN_DBLCLK: LISTBOXCLICK(ce); break;
    case EN_KILLFOCUS: case EN_SETFOCUS: EDITFOCUSCHANGE(ce); break;
    default: break;
    }
}

bool WINDOW::key_press(QKeyEvent* ke) {
    auto* self_control = dynamic_cast<CONTROL*>(this);
    const bool ctrl = ke->modifiers() & Qt::ControlModifier;
    const bool shift = ke->modifiers() & Qt::ShiftModifier;
    const bool alt = ke->modifiers() & Qt::AltModifier;
    if (!self_control && ke == g_control_key) {
        // A key a control has had travels up to its window: a key the control
        // kept is not the window's; Return left to the window is.
        if (g_control_kept) return true;
        const int k = ke->key();
        // Return and Escape the control had are not the dialog's to act on again.
        return keys_are_commands() && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape);
    }
    if (self_control) {
        g_control_key = ke;
        g_control_kept = false;
    }
    if (ke->key() == Qt::Key_F1 && !ctrl) {
        EVENT e(WM_HELP, 0, 0, this);
        dispatch_event(e);
        return true;
    }
    if (ke->key() == Qt::Key_F6 && ctrl) {
        EVENT e(WM_SYSCOMMAND, shift ? SC_PREVWINDOW : SC_NEXTWINDOW, 0, this);
        dispatch_event(e);
        return true;
    }
    const unsigned vk = gui::virtual_key(ke->key());
    const bool nav = !ctrl && !alt &&
                     (vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE || (vk >= VK_LEFT && vk <= VK_DOWN));
    if (nav && self_control) {
        // The control says which of these keys it keeps; the others are the window's.
        EVENT q(WM_GETDLGCODE, vk, 0, this);
        const long code = dispatch_event(q);
        const bool wanted = (code & DLGC_WANTALLKEYS) || (vk == VK_TAB && (code & DLGC_WANTTAB)) ||
                            (vk >= VK_LEFT && vk <= VK_DOWN && (code & DLGC_WANTARROWS));
        // A control that acts on Return itself (on its key-up) keeps it from the window's default action.
        const bool own_return = vk == VK_RETURN && self_control->takes_return_itself();
        if (wanted || own_return) {
            g_control_kept = vk != VK_ESCAPE || (code & DLGC_WANTALLKEYS);
            if (own_return) {
                EVENT down(WM_KEYDOWN, vk, 0, this);
                down.keycode = vk;
                down.shift = shift;
                dispatch_event(down);
                return true;
            }
        } else if (auto* radio = dynamic_cast<RADIOBUTTON*>(self_control); radio && vk >= VK_LEFT && vk <= VK_DOWN) {
            // The arrows choose within the button's group; they never leave it.
            if (WINDOW* w = radio->owner()) w->next_radio(*radio, vk == VK_LEFT || vk == VK_UP);
            return true;
        } else if (vk == VK_RETURN && dynamic_cast<PUSHBUTTON*>(self_control)) {
            // Return on a focused button presses it, as Space does.
            if (!ke->isAutoRepeat()) static_cast<PUSHBUTTON*>(self_control)->click();
            return true;
        } else if (WINDOW* w = self_control->owner(); w && w->dialog_key(ke)) {
            return true;
        }
    } else if (nav && !self_control && dialog_key(ke)) {
        return true;
    }
    // F10 (121) arrives as a system key, as Windows reports it. LPARAM
    // carries the key's character (cp1252, 0 without one; Qt's control
    // character for Ctrl+letter).
    const long character = ke->text().isEmpty() ? 0 : std::max(0, unicode_to_cp1252(ke->text().at(0).unicode()));
    EVENT e(alt || vk == 121 ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, character, this);
    e.keycode = vk;
    e.shift = shift;
    e.ctrl = ctrl;
    e.alt = alt;
    // A DISPATCH that answers the key (or its character) consumes it.
    if (dispatch_event(e) != 0) return true;
    const QString text = ke->text();
    if (!text.isEmpty() && !alt && !ctrl) {
        int b = unicode_to_cp1252(text.at(0).unicode());
        if (b > 0) {
            EVENT c(WM_CHAR, static_cast<unsigned long>(b), 0, this);
            c.keycode = vk;
            c.shift = shift;
            if (dispatch_event(c) != 0) return true;
        }
    }
    // Alt with a character is a mnemonic: one that no enabled control and no
    // menu took is refused with a beep, never typed into the control.
    if (self_control && alt && !ctrl && !text.isEmpty() && text.at(0).isPrint()) {
        if (!ke->isAutoRepeat()) beep();
        return true;
    }
    if (key_input(ke)) return true;
    // A kept Tab stays with the control: Qt's focus chain must not take it.
    return g_control_kept && vk == VK_TAB;
}

bool WINDOW::dialog_key(QKeyEvent* ke) {
    const bool plain = !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (keys_are_commands() && plain &&
        (ke->key() == Qt::Key_Escape || ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
        EVENT e(WM_COMMAND, ke->key() == Qt::Key_Escape ? IDCANCEL : IDOK, 0, this);
        dispatch_event(e);
        return true;
    }
    return false;
}

bool WINDOW::key_release(QKeyEvent* ke) {
    if (ke == g_control_key && !dynamic_cast<CONTROL*>(this)) return false;
    unsigned vk = gui::virtual_key(ke->key());
    EVENT e(WM_KEYUP, vk, 0, this);
    e.keycode = vk;
    // The key-up of Tab or Return moves the focus the way its press said,
    // whether Shift was let go before it or pressed since.
    e.shift = vk == VK_TAB || vk == VK_RETURN ? pressed_with_shift(vk) : bool(ke->modifiers() & Qt::ShiftModifier);
    e.ctrl = ke->modifiers() & Qt::ControlModifier;
    e.alt = ke->modifiers() & Qt::AltModifier;
    if (dynamic_cast<CONTROL*>(this)) g_control_key = ke;
    return dispatch_event(e) != 0;
}

CONTROL* WINDOW::focused_control() const {
    QWidget* c = canvas();
    if (!c) return nullptr;
    QWidget* top = c->window();
    QWidget* f = QApplication::focusWidget();
    if (!f || f->window() != top) f = top->focusWidget();
    for (; f; f = f->parentWidget())
        for (CONTROL* ctl : controls_)
            if (ctl->HANDLE() == f) return ctl;
    return nullptr;
}

namespace {
// A read-only edit shows no focus and takes no typing: Tab passes it by
// while it is read-only (a click still gives it the keyboard, for copying).
bool is_tab_stop(const CONTROL* c) {
    const QWidget* w = c->HANDLE();
    return w && w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus) &&
           !w->property("readOnly").toBool();
}

RADIOBUTTONGROUP* group_of(const CONTROL* c) {
    const auto* r = dynamic_cast<const RADIOBUTTON*>(c);
    return r ? r->group() : nullptr;
}

// The focus entering a group of radio buttons goes to its pressed button, as
// desktop dialogs do; a group without one (or with a disabled one) keeps the stop.
CONTROL* group_focus(CONTROL* c) {
    RADIOBUTTONGROUP* g = group_of(c);
    if (!g || static_cast<RADIOBUTTON*>(c)->PRESSED()) return c;
    for (const auto& [b, v] : g->buttons())
        if (b->PRESSED() && is_tab_stop(b.get())) return b.get();
    return c;
}

// The buttons the arrow keys walk from a radio button, in the window's
// order: those of its group box, else the run of radio buttons it stands
// in (a button with WS_GROUP begins a new run, any other control ends one).
std::vector<RADIOBUTTON*> radio_run(const std::vector<CONTROL*>& controls, RADIOBUTTON* from) {
    std::vector<RADIOBUTTON*> out;
    if (RADIOBUTTONGROUP* g = from->group()) {
        for (CONTROL* c : controls)
            if (group_of(c) == g) out.push_back(static_cast<RADIOBUTTON*>(c));
        return out;
    }
    const auto at = std::find(controls.begin(), controls.end(), from);
    if (at == controls.end()) return {from};
    const auto loose = [](const CONTROL* c) {
        const auto* r = dynamic_cast<const RADIOBUTTON*>(c);
        return r && !r->group();
    };
    const auto opens_group = [](const CONTROL* c) { return (c->STYLE() & WS_GROUP) != 0; };
    auto first = at;
    while (!opens_group(*first) && first != controls.begin() && loose(*(first - 1))) --first;
    auto last = at + 1;
    while (last != controls.end() && loose(*last) && !opens_group(*last)) ++last;
    for (auto it = first; it != last; ++it) out.push_back(static_cast<RADIOBUTTON*>(*it));
    return out;
}
} // namespace

void WINDOW::next_radio(RADIOBUTTON& from, bool previous) {
    const std::vector<RADIOBUTTON*> run = radio_run(controls_, &from);
    const auto at = std::find(run.begin(), run.end(), &from);
    if (at == run.end()) return;
    const std::size_t n = run.size(), i = static_cast<std::size_t>(at - run.begin());
    for (std::size_t step = 1; step < n; ++step) {
        RADIOBUTTON* to = run[previous ? (i + n - step) % n : (i + step) % n];
        const QWidget* w = to->HANDLE();
        if (!w || !w->isEnabled() || w->isHidden()) continue;
        to->SETFOCUS();
        // An automatic radio button is pressed by moving onto it, as by a click.
        if (QAbstractButton* b = to->button(); b && b->isEnabled()) b->click();
        return;
    }
}

void WINDOW::next_control(bool previous, CONTROL* from) {
    CONTROL* current = from ? from : focused_control();
    // Counted from the control's place in the order, which need not be a
    // stop itself (a read-only edit the program put the focus in).
    const std::size_t n = controls_.size();
    const auto it = std::find(controls_.begin(), controls_.end(), current);
    std::size_t at = it == controls_.end() ? (previous ? 0 : n - 1) : static_cast<std::size_t>(it - controls_.begin());
    CONTROL* to = nullptr;
    for (std::size_t step = 1; step <= n && !to; ++step) {
        CONTROL* c = controls_[previous ? (at + n - step) % n : (at + step) % n];
        if (is_tab_stop(c)) to = c;
    }
    if (!to) return;
    // Within a group the keys walk its buttons.
    if (!current || !group_of(to) || group_of(to) != group_of(current)) to = group_focus(to);
    to->SETFOCUS();
}

void WINDOW::prepare_first_focus() {
    QWidget* top = widget_.data();
    if (!top || top->focusWidget()) return;
    for (CONTROL* c : controls_) {
        if (!is_tab_stop(c)) continue;
        // Only noted: the window gives it the focus when it becomes active.
        if (CONTROL* to = group_focus(c); to != c) to->HANDLE()->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void WINDOW::place_control(CONTROL& c, const CONTROL* after) {
    auto it = std::find(controls_.begin(), controls_.end(), &c);
    if (it == controls_.end() || after == &c) return;
    controls_.erase(it);
    auto at = controls_.begin();
    if (after) {
        at = std::find(controls_.begin(), controls_.end(), after);
        if (at == controls_.end()) at = controls_.begin();
        else ++at;
    }
    at = controls_.insert(at, &c);
    // Qt's own chain follows, so that focus moves Qt makes agree (Qt links
    // no widget that never takes the focus, such as a label).
    QWidget* prev = nullptr;
    for (CONTROL* k : controls_) {
        QWidget* w = k->HANDLE();
        if (!w || w->focusPolicy() == Qt::NoFocus) continue;
        if (prev) QWidget::setTabOrder(prev, w);
        prev = w;
    }
}

} // namespace kv
