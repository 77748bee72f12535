/*
 * Keeps the shell's working lists: child windows, toolbar controls and the one current child.
 * Children enter and leave through REGISTERCHILD and UNREGISTERCHILD; the bulk operations then
 * walk that list, on a copy where a call into a child could change it. Ending the children and
 * settling them can both be refused by a window, and both stop at the first refusal with false.
 * Settling and destroying do not rely on registration alone: child_windows also gathers what it
 * finds in the MDI area and, on request, among the top-level widgets.
 */
#include "shell/winshell.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/menuhelpers.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"

namespace kv {

namespace {
bool same(const Usual& entry, const ObjectPtr& o) { return entry.is_object() && entry.object() == o; }

// Takes out one entry only, so an object registered twice stays listed once. The return right
// after erase matters, because the iterator is no longer valid then.
void erase_first(Array& list, const ObjectPtr& o) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (same(*it, o)) {
            list.erase(it);
            return;
        }
}

// The frame of a window: its MDI sub-window when it has one.
QWidget* frame_of(WINDOW& w) {
    QWidget* h = w.HANDLE();
    if (!h) return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(h->parentWidget())) return sub;
    return h;
}
} // namespace

WINSHELL::WINSHELL(ObjectPtr owner) : WINSHELLSERVER(owner) {
    KV_ROUTINE("WINSHELL:INIT");
    ENABLESTATUSBAR(true);
    // STATUSBAR() is asked only after the bar is switched on; with a null result the three
    // displays are left out.
    if (auto sb = STATUSBAR()) {
        sb->DISPLAYKEYBOARD();
        sb->DISPLAYMEMORY();
        sb->DISPLAYTIME();
    }
}

bool WINSHELL::CLOSEALLCHILDWINDOWS() {
    KV_ROUTINE("WINSHELL:CLOSEALLCHILDWINDOWS");
    // Ends the children front to back; a child that refuses its end (its
    // question answered "Abbrechen") stays open and registered, and stops the loop.
    while (!children_->empty()) {
        // This reference keeps the child alive through ENDWINDOW, so is_open and the comparison
        // below still have a valid object even if the child unregisters itself.
        ObjectPtr first = children_->front().object();
        auto w = std::dynamic_pointer_cast<WINDOW>(first);
        if (w) w->ENDWINDOW(true);
        if (w && w->is_open()) return false;
        // A child that ended but did not leave the list (or is no window) would be ended for ever.
        if (!children_->empty() && children_->front().object() == first) children_->erase(children_->begin());
    }
    return true;
}

WINSHELL& WINSHELL::QUERYBEENDEN() {
    KV_ROUTINE("WINSHELL:QUERYBEENDEN");
    // Holds the shell until the return, since ending the window may drop the last other reference
    // and *this would then dangle.
    auto keep = weak_from_this().lock();
    ENDWINDOW(true);
    return *this;
}

WINSHELL& WINSHELL::REGISTERCHILD(const ObjectPtr& window) {
    KV_ROUTINE("WINSHELL:REGISTERCHILD");
    children_->push_back(Usual(window));
    return *this;
}

WINSHELL& WINSHELL::UNREGISTERCHILD(const ObjectPtr& window) {
    KV_ROUTINE("WINSHELL:UNREGISTERCHILD");
    erase_first(*children_, window);
    return *this;
}

WINSHELL& WINSHELL::WINICONIZED() {
    KV_ROUTINE("WINSHELL:WINICONIZED");
    Array copy = *children_;
    for (const Usual& c : copy)
        if (auto w = c.as<WINDOW>()) w->SHOW(SHOWICONIZED);
    return *this;
}

WINSHELL& WINSHELL::REGISTERTOOLBARCONTROL(const ObjectPtr& control) {
    KV_ROUTINE("WINSHELL:REGISTERTOOLBARCONTROL");
    toolbar_controls_->push_back(Usual(control));
    return *this;
}

WINSHELL& WINSHELL::UNREGISTERTOOLBARCONTROL(const ObjectPtr& control) {
    KV_ROUTINE("WINSHELL:UNREGISTERTOOLBARCONTROL");
    erase_first(*toolbar_controls_, control);
    return *this;
}

WINSHELL& WINSHELL::UPDATEALL(const Usual& value) {
    KV_ROUTINE("WINSHELL:UPDATEALL");
    // The copy keeps the loop valid when a child registers or unregisters while it refreshes. A
    // child that leaves meanwhile is still held by the copy and still gets the request.
    Array copy = *children_;
    for (const Usual& c : copy) {
        const ObjectPtr& o = c.object();
        if (o && has_method(*o, "SHELLREQUEST")) send(*o, "SHELLREQUEST", Array{Usual("SERVERREFRESH"), value});
    }
    return *this;
}

// The class may come as a symbol, a string or an object whose class is taken; anything else, a
// null object included, alerts and yields null. The search does not stop at a hit: with two
// children A and B of the class both answering true, A is brought forward, then B, and B is
// returned.
ObjectPtr WINSHELL::WINDOWNOTOPEN(const Usual& window_class, const Usual& value) {
    KV_ROUTINE("WINSHELL:WINDOWNOTOPEN");
    Symbol name;
    if (window_class.is_symbol()) name = window_class.symbol();
    else if (window_class.is_string()) name = Symbol(window_class.str());
    else if (window_class.is_object() && window_class.object()) name = Symbol(class_name_of(*window_class.object()));
    else ALERT("WindowNotOpen => Unbekannter Parameter uWindow");

    ObjectPtr found;
    if (name.null()) return found;
    Array copy = *children_;
    for (const Usual& c : copy) {
        const ObjectPtr& o = c.object();
        if (!o || Symbol(class_name_of(*o)) != name) continue;
        if (has_method(*o, "SHELLREQUEST") &&
            send(*o, "SHELLREQUEST", Array{Usual("SERVERSTATUS"), value}).logic())
            found = o;
        if (auto w = std::dynamic_pointer_cast<WINDOW>(found)) {
            QWidget* f = frame_of(*w);
            if (f && f->isMinimized()) f->showNormal();
            else w->SETFOCUS();
        }
    }
    return found;
}

WINSHELL& WINSHELL::SETCHILD(const Usual& window) {
    KV_ROUTINE("WINSHELL:SETCHILD");
    if (window.empty() || (window.is_object() && !window.object())) {
        current_child_.reset();
        return *this;
    }
    // Classes derived from DATAWINDOW pass too. A wrong argument leaves the current child as it
    // was.
    if (!window.is_object() || !kv::is_instance_of(*window.object(), "DATAWINDOW")) {
        raise_type_error("SETCHILD", "DATAWINDOW");
        return *this;
    }
    current_child_ = window.object();
    return *this;
}

// Compares the exact class name, so a derived class does not match; of several, the one registered
// first is returned.
ObjectPtr WINSHELL::GETCHILD(Symbol cls) const {
    KV_ROUTINE("WINSHELL:GETCHILD");
    for (const Usual& c : *children_) {
        const ObjectPtr& o = c.object();
        if (o && Symbol(class_name_of(*o)) == cls) return o;
    }
    return NULL_OBJECT;
}

WINSHELL& WINSHELL::DISABLETOOLBARCONTROLS() {
    KV_ROUTINE("WINSHELL:DISABLETOOLBARCONTROLS");
    for (const Usual& c : *toolbar_controls_)
        if (auto w = c.as<WINDOW>()) w->DISABLE();
    return *this;
}

WINSHELL& WINSHELL::ENABLETOOLBARCONTROLS() {
    KV_ROUTINE("WINSHELL:ENABLETOOLBARCONTROLS");
    for (const Usual& c : *toolbar_controls_)
        if (auto w = c.as<WINDOW>()) w->ENABLE();
    return *this;
}

std::vector<std::shared_ptr<WINDOW>> WINSHELL::child_windows(bool top_level) const {
    std::vector<std::shared_ptr<WINDOW>> windows;
    auto add = [&](WINDOW* w) {
        if (!w || w == this) return;
        // Strong references let a caller go on through the list although one window's end may
        // release another. The comparison keeps a window that is both registered and in the MDI
        // area from being handled twice.
        auto p = std::dynamic_pointer_cast<WINDOW>(w->weak_from_this().lock());
        for (const auto& x : windows)
            if (x == p) return;
        if (p) windows.push_back(p);
    };
    for (const Usual& c : *children_) add(c.as<WINDOW>().get());
    if (QMdiArea* mdi = mdi_area()) {
        for (QMdiSubWindow* sub : mdi->subWindowList()) {
            // The WINDOW may be tied to the inner widget or to the sub-window itself, so both are
            // tried.
            WINDOW* w = WINDOW::from_widget(sub->widget());
            add(w ? w : WINDOW::from_widget(sub));
        }
    }
    if (top_level)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) add(WINDOW::from_widget(top));
    return windows;
}

void WINSHELL::destroy_children() {
    for (const auto& w : child_windows(false)) w->DESTROY();
}

bool WINSHELL::settle_children() {
    // Openness is tested at each window's turn, as settling one may close another. If the second
    // of three refuses, the first is already settled and the third is not asked.
    for (const auto& w : child_windows(true))
        if (w->is_open() && !w->settle_pending_change()) return false;
    return true;
}

} // namespace kv
