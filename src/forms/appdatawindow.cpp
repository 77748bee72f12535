/*
 * Runs a data entry form on top of DATAWINDOW: how it is placed, shown, kept modal, validated and
 * taken down together with its views and server. Construction works out the owner first and
 * registers the form with the frame window later, from the event loop. SHOW blocks for a modal
 * form in MESSAGEPUMP, whose event filter holds input back from the frame window until DESTROY
 * clears LMODALLOOP. Window messages come through DISPATCH, which serves the tab control, help,
 * the modal position and focus validation before the base class. NLASTHEIGHT and NLASTWIDTH carry
 * the surface size the row layout starts from; 0 means none taken yet.
 */
#include "forms/appdatawindow.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <array>

#include "forms/apphelprequestevent.h"
#include "forms/fwfunctions.h"
#include "platform/gui/eventloop.h"
#include "platform/gui/menu.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
// A by-name logic field of another form (FALSE when it has none).
bool logic_field(const ObjectPtr& o, std::string_view name) {
    return o && has_access(*o, name) && ivar_get(*o, name).logic();
}

// The widget of a window object reached by name from another (the frame's toolbar).
long handle_by_name(const ObjectPtr& o, std::string_view name) {
    // The access is looked up before it is read, so an object without it gives 0, as does one
    // whose value is not a window; within() takes 0 as matching nothing.
    if (!o || !has_access(*o, name)) return 0;
    auto* w = dynamic_cast<WINDOW*>(ivar_get(*o, name).object().get());
    return w ? w->hwnd() : 0;
}

// True for the widget itself and for anything nested in it, so a button on the toolbar counts as
// the toolbar. Receivers that are not widgets never match.
bool within(QObject* receiver, long handle) {
    QWidget* w = handle ? gui::widget_of_handle(handle) : nullptr;
    if (!w || !receiver->isWidgetType()) return false;
    auto* r = static_cast<QWidget*>(receiver);
    return r == w || w->isAncestorOf(r);
}

// Qt sends a double click in place of the second press, so it has to count as a press too. Each
// type listed here arrives as a QMouseEvent, which the casts in ModalFilter rely on.
bool is_press(QEvent::Type t) {
    return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick || t == QEvent::NonClientAreaMouseButtonPress ||
           t == QEvent::NonClientAreaMouseButtonDblClick;
}

// Whatever is not listed here passes the modal filter untouched (timers, resizing, focus changes),
// so a new kind of input to be blocked must be added here before refused() gets to see it.
bool is_input(QEvent::Type t) {
    switch (t) {
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress: case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick: case QEvent::Wheel: case QEvent::KeyPress: case QEvent::KeyRelease:
    case QEvent::Shortcut: case QEvent::ShortcutOverride: case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// The message filter of the private modal loop. Rule 1: nothing reaches the
// frame window's toolbar or status bar. Rule 2: no menu opens by keyboard
// (Alt, F10, a menu mnemonic) or by a press on a menu bar. Rule 3: clicks on
// the frame window are refused (with the modal style only inside its client
// part, so that it can still be moved). Paint events always pass; a refused
// left button press beeps.
class ModalFilter : public QObject {
public:
    // Slots of info as the filter reads them: 0 the frame window, 1 its toolbar, 2 its status bar,
    // 3 the caption height, 5 and 6 the border width and height. MESSAGEPUMP fills them in that
    // order.
    ModalFilter(const std::array<long, 7>& info, bool modal_style) : info_(info), modal_style_(modal_style) {}
    // Installed on the application, so it sees the events of every object in the GUI thread before
    // they are delivered. Returning true swallows the event, false lets it go on.
    bool eventFilter(QObject* obj, QEvent* ev) override {
        const QEvent::Type t = ev->type();
        if (t == QEvent::Paint || t == QEvent::UpdateRequest || !is_input(t)) return false;
        if (!refused(obj, ev)) return false;
        if (is_press(t) && static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton) FRAMEWORKBEEP();
        return true;
    }

private:
    bool refused(QObject* obj, QEvent* ev) const {
        const QEvent::Type t = ev->type();
        if (within(obj, info_[1]) || within(obj, info_[2])) return true;
        // Releases and wheel turns on a menu bar still pass; a press, a mnemonic or a key is what
        // would open a menu.
        if (qobject_cast<QMenuBar*>(obj) && (is_press(t) || t == QEvent::Shortcut || t == QEvent::KeyPress)) return true;
        if (t == QEvent::KeyPress || t == QEvent::KeyRelease) {
            auto* ke = static_cast<QKeyEvent*>(ev);
            // With Ctrl or Shift held the key goes through: Shift+F10 passes, F10 alone is
            // refused.
            if ((ke->key() == Qt::Key_Alt || ke->key() == Qt::Key_F10) &&
                !(ke->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
                return true;
        }
        QWidget* frame = info_[0] ? gui::widget_of_handle(info_[0]) : nullptr;
        // Compared by identity: a press delivered to a child widget of the frame window is not
        // judged by this rule.
        if (frame && obj == frame && is_press(t)) {
            if (!modal_style_) return true;
            const QPoint p = static_cast<QMouseEvent*>(ev)->globalPosition().toPoint();
            const QRect r = frame->frameGeometry();
            const long caption = info_[3], border_w = info_[5], border_h = info_[6];
            // Strictly inside the caption and borders is refused. With the frame at top 100,
            // height 600, caption 20 and border 4, presses at y 121 to 695 are refused, while one
            // at y 110 reaches the caption and can start a move.
            return p.y() > r.top() + caption && p.y() < r.top() + r.height() - border_h && p.x() > r.left() + border_w &&
                   p.x() < r.left() + r.width() - border_w;
        }
        return false;
    }
    std::array<long, 7> info_;
    bool modal_style_;
};
} // namespace

// Worked out before the base class is built, since its constructor already needs the library
// owner. Without a parent view the owner passed in is used as it is and left and top go unread.
APPDATAWINDOW::Placement APPDATAWINDOW::placement_of(const ObjectPtr& owner) {
    Placement p;
    p.library_owner = owner;
    const ObjectPtr frame = FRAMEWINDOWOBJECT();
    // A child view over its parent form is a child of the frame window.
    if (frame && owner && owner->is_instance_of("APPDATAWINDOW") && has_access(*owner, "APPCURRENTVIEW")) {
        const Usual view = ivar_get(*owner, "APPCURRENTVIEW");
        if (view.is_symbol() && view.symbol() == "PARENTVIEW") {
            p.parent_view = owner;
            if (auto* w = dynamic_cast<WINDOW*>(owner.get())) {
                p.left = w->ORIGIN().x;
                // Window origins are the lower left corner with y growing upwards, so origin plus
                // height is the parent's top edge.
                p.top = w->ORIGIN().y + w->SIZE().height;
            }
            p.library_owner = frame;
        }
    }
    return p;
}

APPDATAWINDOW::APPDATAWINDOW(ObjectPtr owner, const std::string& resource, unsigned control_id)
    : APPDATAWINDOW(placement_of(owner), owner, resource, control_id) {}

// oparent_ keeps the owner as the caller gave it, even where the base class was handed the frame
// window instead.
APPDATAWINDOW::APPDATAWINDOW(const Placement& p, ObjectPtr owner, const std::string& resource, unsigned control_id)
    : APPFORM<DATAWINDOW>(p.library_owner, resource, control_id) {
    register_form_classes();
    oparent_ = owner;
    init_common();
    if (FRAMEWINDOWOBJECT()) {
        // The object can hand itself out only once its construction is over:
        // the frame window registers it as soon as the events run.
        QTimer::singleShot(0, &guard_, [this] {
            // Both ends are looked up when the timer fires, not captured: by then the frame window
            // may be gone or the form released. guard_ is the timer's context, so Qt drops the
            // call once guard_ is destroyed.
            const ObjectPtr frame = FRAMEWINDOWOBJECT();
            if (auto self = weak_from_this().lock(); self && frame)
                gui::event_guard([&] { send(*frame, "REGISTERCHILD", {Usual(self)}); });
        });
    }
    // Only over a hidden parent form; beside a visible one the form keeps the position it was
    // created with.
    if (p.parent_view && logic_field(p.parent_view, "LHIDDEN")) {
        // Both top edges align.
        const long y = p.top - SIZE().height;
        // A parent top of 500 and a form 300 high give y 200. A form as high as that top or higher
        // would start at or below 0 and is left where it is.
        if (y > 0) ORIGIN({p.left, y});
    }
    DATAWINDOW::OVERRIDE();
}

// The list holds shared references, so a control removed while a caller walks the list stays alive
// until the walk ends. Controls not owned by a shared pointer are left out.
std::vector<ObjectPtr> APPDATAWINDOW::form_controls() const {
    std::vector<ObjectPtr> out;
    for (CONTROL* c : controls())
        if (auto o = c->weak_from_this().lock()) out.push_back(o);
    return out;
}

// May be called repeatedly for the same control: one already among the radio groups or data
// controls is not set up again. An object that is no control is ignored.
APPDATAWINDOW& APPDATAWINDOW::REGISTERCONTROL(const ObjectPtr& control) {
    auto* c = dynamic_cast<CONTROL*>(control.get());
    if (!c) return *this;
    bool known;
    if (auto* g = dynamic_cast<RADIOBUTTONGROUP*>(c))
        known = std::find(radio_groups().begin(), radio_groups().end(), g) != radio_groups().end();
    else
        known = std::find(data_controls().begin(), data_controls().end(), c) != data_controls().end();
    if (!known) SETUPDATACONTROL__(*c);
    return *this;
}

// True says that a tab control was there to be told, not that it accepted the page.
bool APPDATAWINDOW::REGISTERTABPAGE(const Usual& page, const Usual& caption, const Usual& control, const Usual& enabled) {
    if (!OTABCONTROL) return false;
    send(*OTABCONTROL, "REGISTERTABPAGE", {page, caption, control, enabled});
    return true;
}

void APPDATAWINDOW::SHOW(int state) {
    if (!HANDLE()) return;
    if (LCENTER) CENTER(Usual());
    DATAWINDOW::SHOW(state);
    const std::vector<ObjectPtr> list = form_controls();
    place_grids(list, true);
    focus_and_colour(list);
    PREPARE();
    // For a modal form the call returns only after the loop has ended. The flag is set before the
    // loop starts, so a further SHOW while it runs does not start a second loop inside it.
    if (LMODAL && !LMODALLOOP) {
        LMODALLOOP = true;
        const auto surface = SURFACE();
        MESSAGEPUMP(hwnd(), surface ? surface->hwnd() : 0);
    }
}

void APPDATAWINDOW::ACTIVATE(EVENT& e) {
    DATAWINDOW::ACTIVATE(e);
    PREPARE();
}

long APPDATAWINDOW::DISPATCH(EVENT& e) {
    // Taken at the first message that finds the surface open, so that a starting size exists
    // before later resizing; RESIZE does the same should it come first.
    if (const auto surface = SURFACE(); surface && surface->is_open() && NLASTHEIGHT == 0) {
        const DIMENSION d = surface->SIZE();
        NLASTHEIGHT = d.height;
        NLASTWIDTH = d.width;
    }
    const unsigned message = e.MESSAGE();
    if (OTABCONTROL) {
        if (message == WM_LBUTTONDOWN) MOUSEDOWN();
        if (message == WM_SYSCOMMAND) {
            // Windows uses the low four bits of a WM_SYSCOMMAND parameter itself, so they are
            // masked off before comparing: 0xF042 becomes 0xF040.
            const unsigned long sc = e.WPARAM() & 0xFFF0u;
            if (sc == SC_NEXTWINDOW || sc == SC_PREVWINDOW) {
                const ObjectPtr tab = OTABCONTROL;
                send(*tab, "SKIP", {Usual(sc == SC_NEXTWINDOW ? 1 : -1)});
                EVENTRETURNVALUE = 0;
                return 0;
            }
        }
    }
    long answer = 0;
    // A true result means the message is dealt with and answer holds the reply; neither help,
    // validation nor the base class sees it then.
    if (sub_dispatch(e, answer)) return answer;
    // The request goes to the owner window, labelled with this form's hyperlabel. The message
    // counts as answered even without an owner; a form without a hyperlabel leaves it to the base
    // class.
    if (message == WM_HELP && HYPERLABEL()) {
        APPHELPREQUESTEVENT help(hwnd(), message, 2, hwnd(), this);
        help.HYPERLABEL(HYPERLABEL());
        if (auto owner = owner_window()) owner->HELPREQUEST(help);
        EVENTRETURNVALUE = 1;
        return 1;
    }
    if (message == WM_MOVE && LMODAL) {
        CHECKMODALPOS();
    } else if (message == WM_COMMAND && !LVALIDMODE && HIWORD(e.WPARAM()) == EN_KILLFOCUS && e.LPARAM() != 0) {
        // The control that lost the focus, by its window handle; not twice in a row.
        for (const ObjectPtr& o : form_controls()) {
            auto* c = dynamic_cast<CONTROL*>(o.get());
            if (!c || c->hwnd() != e.LPARAM()) continue;
            // The control is remembered before it is validated, so another loss of its focus
            // during the validation is passed over. Validation comes round again once a different
            // control has lost the focus in between.
            if (o != OLASTCTRL) {
                OLASTCTRL = o;
                VALIDATEBYFIELDSPEC(*c, false);
            }
            break;
        }
    }
    return DATAWINDOW::DISPATCH(e);
}

void APPDATAWINDOW::MOUSEBUTTONDOWN(MOUSEEVENT& e) {
    if (TBSHOWPOPUPMENU(*this, e)) return;
    DATAWINDOW::MOUSEBUTTONDOWN(e);
}

// Uses the cursor's position at the time of the call, not the one in the message, converted to the
// tab control's own coordinates. Only a point in its page area switches the page.
void APPDATAWINDOW::MOUSEDOWN() {
    const ObjectPtr tab = OTABCONTROL;
    auto* w = dynamic_cast<WINDOW*>(tab.get());
    if (!w || !w->HANDLE()) return;
    const QPoint p = w->HANDLE()->mapFromGlobal(QCursor::pos());
    const Usual point = form::point_value({p.x(), p.y()});
    if (send(*tab, "INTABPAGEAREA", {point}).logic()) send(*tab, "PUSHTABPAGE", {point});
}

void APPDATAWINDOW::EXPOSE(EVENT& e) {
    DATAWINDOW::EXPOSE(e);
    LFIRSTEXPOSE = false;
    if (const ObjectPtr tab = OTABCONTROL) send(*tab, "REFRESH");
}

void APPDATAWINDOW::RESIZE(EVENT& e) {
    DATAWINDOW::RESIZE(e);
    const auto surface = SURFACE();
    if (!surface || !surface->is_open()) return;
    // PREPARE runs before the surface size is read, so the layout works with the size as it stands
    // afterwards.
    if (LPREPARE) PREPARE();
    const DIMENSION d = surface->SIZE();
    if (NLASTHEIGHT == 0) {
        NLASTHEIGHT = d.height;
        NLASTWIDTH = d.width;
    }
    layout_rows(d.height, d.width, true);
}

void APPDATAWINDOW::CALCNULLPOS() {
    const auto surface = SURFACE();
    if (!surface || !surface->is_open()) return;
    const DIMENSION d = surface->SIZE();
    record_rows(d.height, d.width);
}

void APPDATAWINDOW::CENTER(const Usual& reference) { center_over(reference, PARENT(), false); }

// The two handles passed in are not used; the windows to shield are found through the frame window
// object. Without one, slots 0 to 2 stay 0 and the rules for the frame and its bars match nothing.
void APPDATAWINDOW::MESSAGEPUMP(long, long) {
    std::array<long, 7> info{};
    if (const ObjectPtr frame = FRAMEWINDOWOBJECT()) {
        if (auto* w = dynamic_cast<WINDOW*>(frame.get())) info[0] = w->hwnd();
        info[1] = handle_by_name(frame, "TOOLBAR");
        info[2] = handle_by_name(frame, "STATUSBAR");
    }
    info[3] = GETSYSTEMMETRICS(4);
    info[4] = GETSYSTEMMETRICS(15);
    info[5] = GETSYSTEMMETRICS(32);
    info[6] = GETSYSTEMMETRICS(33);
    // DESTROY may run inside the loop and drop the last outside reference; this one keeps the form
    // alive, since the loop's condition still reads LMODALLOOP.
    auto keep = weak_from_this().lock();
    ModalFilter filter(info, LMODALSTYLE);
    QCoreApplication::instance()->installEventFilter(&filter);
    // A program quit ends this loop and every loop around it.
    gui::run_loop([this] { return !LMODALLOOP; });
    QCoreApplication::instance()->removeEventFilter(&filter);
}

// A null rectangle means there is no owner window to measure against; CHECKMODALPOS then leaves
// the form alone.
QRect APPDATAWINDOW::owner_screen_rect() const {
    auto owner = owner_window();
    QWidget* w = owner && owner->HANDLE() ? owner->HANDLE()->window() : nullptr;
    return w ? w->frameGeometry() : QRect();
}

QRect APPDATAWINDOW::form_screen_rect() const {
    QWidget* w = HANDLE();
    if (!w) return {};
    // A top-level window is measured with its frame; a form embedded in another widget is measured
    // by its own area, mapped to the screen.
    if (w->isWindow()) return w->frameGeometry();
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

long APPDATAWINDOW::owner_toolbar_height() const {
    auto owner = owner_window();
    QWidget* w = owner ? owner->HANDLE() : nullptr;
    const auto* bar = w ? w->findChild<QToolBar*>() : nullptr;
    return bar && bar->isVisible() ? bar->height() : 0;
}

long APPDATAWINDOW::owner_statusbar_height() const {
    auto owner = owner_window();
    QWidget* w = owner ? owner->HANDLE() : nullptr;
    const auto* bar = w ? w->findChild<QStatusBar*>() : nullptr;
    return bar && bar->isVisible() ? bar->height() + 2 : 0;
}

// Inverse of the mapping in move_window, apart from the toolbar, which the callers subtract. With
// the window's client area at screen y 100, a menu 22 high and a toolbar 30 high, screen y 300
// becomes 178 here and 148 after the toolbar; move_window turns 148 back into 300.
QPoint APPDATAWINDOW::owner_screen_to_client(QPoint p) const {
    auto owner = owner_window();
    QWidget* w = owner && owner->HANDLE() ? owner->HANDLE()->window() : nullptr;
    if (!w) return p;
    QPoint c = w->mapFromGlobal(p);
    // The menu bar lies outside the client area, as a window menu does.
    if (auto* main = qobject_cast<QMainWindow*>(w); main && main->menuWidget()) c.ry() -= main->menuWidget()->height();
    return c;
}

// width and height apply to an MDI subwindow only; a top-level form is just moved and keeps its
// size.
void APPDATAWINDOW::move_window(long left, long top, long width, long height) {
    QWidget* w = HANDLE();
    if (!w) return;
    if (QMdiSubWindow* sub = subwindow()) {
        // Client coordinates below the toolbar are those of the MDI area.
        sub->setGeometry(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height));
        return;
    }
    auto owner = owner_window();
    QWidget* o = owner && owner->HANDLE() ? owner->HANDLE()->window() : nullptr;
    QPoint at(static_cast<int>(left), static_cast<int>(top + owner_toolbar_height()));
    if (o) {
        at = o->mapToGlobal(at);
        if (auto* main = qobject_cast<QMainWindow*>(o); main && main->menuWidget()) at.ry() += main->menuWidget()->height();
    }
    w->move(at);
}

// Brings a modal form back when it was moved past the left, lower or right edge of its owner. The
// tests use screen coordinates; the new position is in the owner's client coordinates below the
// toolbar, as move_window expects.
void APPDATAWINDOW::CHECKMODALPOS() {
    if (!HANDLE()) return;
    const QRect o = owner_screen_rect();
    if (o.isNull()) return;
    const QRect f = form_screen_rect();
    const long tb = owner_toolbar_height();
    const long sb = owner_statusbar_height();
    const DIMENSION size = SIZE();
    const long w = size.width, h = size.height;
    const long o_left = o.x(), o_top = o.y(), o_right = o.x() + o.width(), o_bottom = o.y() + o.height();
    const long f_left = f.x(), f_top = f.y(), f_right = f.x() + f.width(), f_bottom = f.y() + f.height();
    long n_left = f_left, n_top = f_top;
    bool move = false;
    if (f_left < o_left) {
        const QPoint p = owner_screen_to_client(QPoint(0, static_cast<int>(f_top)));
        n_left = 0;
        n_top = p.y() - tb;
        move = true;
    }
    // The form is set just above the status bar: owner bottom 800, form height 300 and status bar
    // 22 put its top at 478 and its end at 778. A form whose top is already at or above the
    // toolbar's lower edge is not pushed further up.
    if (f_bottom > o_bottom && f_top > o_top + tb) {
        const QPoint p = owner_screen_to_client(QPoint(static_cast<int>(f_left), static_cast<int>(o_bottom - h - sb)));
        n_left = p.x();
        n_top = p.y() - tb;
        move = true;
    }
    // Ten pixels of overhang are tolerated. With the owner's right edge at 1000 and a form 400
    // wide, a left edge of 605 stays, while 620 ends at 1020 and is set back to 600.
    if (f_right > o_right + 10 && f_left > o_left) {
        const QPoint p = owner_screen_to_client(QPoint(static_cast<int>(o_right - w), static_cast<int>(f_top)));
        n_left = p.x();
        n_top = p.y() - tb;
        move = true;
    }
    if (move) move_window(n_left, n_top, w, h);
}

// The result is stored before the window ends, so it is there when the modal SHOW returns.
// Anything but a number leaves NRESULT as it was.
void APPDATAWINDOW::ENDDIALOG(const Usual& result) {
    if (result.is_number()) NRESULT = static_cast<unsigned long>(result.integer());
    ENDWINDOW(Usual());
}

// Takes the form apart from the outside in: modal loop, views, grids and controls, owner, server,
// menu, parent, and the window itself last. Both flags count as true unless a logic value is
// given.
void APPDATAWINDOW::DESTROY(const Usual& destroy_parent_flag, const Usual& unregister_flag) {
    if (!HANDLE()) return;
    // Telling the owner to remove this child may release the last other reference; this one holds
    // the object until the function ends.
    auto keep = weak_from_this().lock();
    const ObjectPtr frame = FRAMEWINDOWOBJECT();
    const std::size_t grids = form::count(ATBROWSERS);
    if (LMODAL && LMODALLOOP) {
        // Cleared before the loops are woken, because the condition in MESSAGEPUMP is tested again
        // on waking and must find it false.
        LMODALLOOP = false;
        gui::wake_loops();
        // The windows the modal mode disabled take input again.
        for (WINDOW* w : level_windows()) {
            auto* dw = dynamic_cast<DATAWINDOW*>(w);
            if (!dw || CMODALPROP.empty()) continue;
            const Usual mark = dw->get_property(CMODALPROP);
            // Only windows carrying this form's mark are enabled; one that was disabled for
            // another reason stays so.
            if (mark.is_number() && mark.integer() == 1) {
                dw->ENABLE();
                dw->remove_property(CMODALPROP);
            }
        }
    }
    bool destroy_parent = destroy_parent_flag.is_logic() ? destroy_parent_flag.logic() : true;
    const bool unregister = unregister_flag.is_logic() ? unregister_flag.logic() : true;
    if (form::count(AREGISTERVIEW) > 0) {
        UNREGISTERVIEW(Usual(), Usual(true));
        AREGISTERVIEW = nullptr;
    }
    destroy_grids(grids);
    destroy_row_controls();
    OLASTCTRL = nullptr;
    ATBROWSERS = nullptr;
    ARESIZECTRL = nullptr;
    const ObjectPtr owner = OWNER();
    if (owner && frame && owner->is_instance_of("FRAMEWINDOW")) send(*frame, "REMOVECHILD", {Usual(keep)});
    else if (owner && has_method(*owner, "REMOVECHILD")) send(*owner, "REMOVECHILD", {Usual(keep)});
    if (const DataServerPtr server = SERVER()) {
        // The form leaves the server's clients before closing it, so the closing no longer finds
        // it registered. With LDBCLOSE false the server stays open for whoever else uses it.
        server->UNREGISTERCLIENT(keep, LDBCLOSE);
        if (LDBCLOSE) server->CLOSE();
    }
    TBSERVER = Usual();
    if (auto m = MENU()) {
        m->DESTROY();
        MENU(nullptr);
    }
    CLOSEDBCONTAINER();
    if (OTABCONTROL) OTABCONTROL->DESTROY();
    const ObjectPtr parent = OPARENTWIN__;
    // A parent that is still visible outlives this form, whatever the flag says; only a hidden one
    // is taken down with it.
    if (parent && !logic_field(parent, "LHIDDEN")) destroy_parent = false;
    auto* parent_form = dynamic_cast<APPDATAWINDOW*>(parent.get());
    if (destroy_parent && parent) {
        if (parent_form) {
            // Unregistered first, so the parent no longer lists this form when it is destroyed
            // itself. The false passed on keeps the parent from destroying its own parent in turn.
            parent_form->UNREGISTERVIEW(Usual(NAMESYM()), Usual(true));
            parent_form->DESTROY(Usual(false), Usual());
        } else {
            send(*parent, "UNREGISTERVIEW", {Usual(NAMESYM()), Usual(true)});
            send(*parent, "DESTROY", {Usual(false)});
        }
    } else if (parent) {
        if (unregister) {
            if (parent_form) parent_form->UNREGISTERVIEW(Usual(NAMESYM()));
            else send(*parent, "UNREGISTERVIEW", {Usual(NAMESYM())});
        }
        OPARENTWIN__ = nullptr;
    }
    DATAWINDOW::DESTROY();
    // What the form held is freed here: its references were dropped above.
}

// Anything that is not a data server is ignored and the present server stays. Unless close is
// given as false, DESTROY will close the server.
APPDATAWINDOW& APPDATAWINDOW::USE(const Usual& server, const Usual& close) {
    auto data = server.is_object() ? std::dynamic_pointer_cast<DATASERVER>(server.object()) : nullptr;
    if (!data) return *this;
    LDBCLOSE = close.is_logic() ? close.logic() : true;
    DATAWINDOW::USE(data);
    return *this;
}

bool APPDATAWINDOW::DOVALIDATE__(CONTROL* c) {
    // Updating or validating a control can lead back here; such a nested call answers true at once
    // and leaves the verdict to the outer one. Reset clears the flag on every way out, an
    // exception included.
    if (!c || validating_) return true;
    validating_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{validating_};
    if (auto* button = dynamic_cast<RADIOBUTTON*>(c)) {
        // A radio button is judged through its group: the button is updated first, then the group
        // takes its place in the checks below.
        for (RADIOBUTTONGROUP* g : radio_groups()) {
            if (button->group() != g) continue;
            button->UPDATE__();
            c = g;
            break;
        }
    }
    bool valid = true;
    // Validation runs only when the update really changed the value; an untouched control, or one
    // edited back to its old value, counts as valid.
    if (c->MODIFIED()) {
        c->UPDATE__();
        if (c->VALUECHANGED()) {
            if (!c->PERFORMVALIDATIONS()) {
                STATUS(c->STATUS());
                UPDATESTATUS__();
                valid = false;
            }
            PREVALIDATE();
            // Set again after PREVALIDATE whether or not the validation passed.
            c->VALUECHANGED(true);
        }
    }
    return valid;
}

// Only marks the form and takes away its size boxes; the blocking itself begins in SHOW, so this
// has to be called before it.
void APPDATAWINDOW::SETMODAL(bool on) {
    // A modal data window cannot be made modeless again.
    if (!on) return;
    LMODAL = true;
    ENABLEMINBOX(false);
    ENABLEMAXBOX(false);
}

// A number means true only when it is exactly 1; 1.5 gives false. Other types leave the setting
// alone. MESSAGEPUMP hands the value to its filter at the start, so a change during the loop does
// not affect the filter in place.
void APPDATAWINDOW::SETMODALSTYLE(const Usual& style) {
    if (style.is_logic()) LMODALSTYLE = style.logic();
    else if (style.is_number()) LMODALSTYLE = style.integer() == 1 && style.num() == 1.0;
}

} // namespace kv
