/*
 * Runs dialog windows on top of QDialog, both modeless and modal. SHOW completes the construction,
 * fits the size once and, for a modal dialog, blocks in a nested loop until ended_ is set or the
 * window is no longer open. ENDDIALOG and on_closed set that flag and wake the loop, and SHOW
 * itself then destroys the window. Keys pass through dialog_key to the base class, and DISPATCH
 * turns the resulting OK and Cancel commands into button clicks.
 */
#include "platform/gui/dialogwindow.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTimer>

#include "platform/gui/application.h"
#include "platform/gui/control.h"
#include "platform/gui/formfit.h"
#include "platform/gui/keyboardholder.h"
#include "platform/gui/qtext.h"

namespace kv {

namespace {
DIALOGWINDOW::ModalHook g_modal_hook;

// Gives the top-level window around the owner's widget; an owner that is no WINDOW, or has no
// widget, yields a parentless dialog.
QWidget* parent_widget_of(const ObjectPtr& owner) {
    auto w = std::dynamic_pointer_cast<WINDOW>(owner);
    if (!w || !w->HANDLE()) return nullptr;
    return w->HANDLE()->window();
}
} // namespace

DIALOGWINDOW::DIALOGWINDOW(ObjectPtr owner, const std::string& resource, bool modal)
    : WINDOW(owner), resource_(resource), modal_(modal) {
    auto* d = new QDialog(parent_widget_of(owner));
    d->setObjectName(to_qstring(resource));
    // Set before any conversion, because set_template_size and template_rect measure dialog units
    // with the widget's own font.
    d->setFont(dialog_font());
    set_widget(d);
}

void DIALOGWINDOW::set_modal_hook(ModalHook hook) { g_modal_hook = std::move(hook); }

void DIALOGWINDOW::set_template_size(int width_du, int height_du) {
    if (QWidget* w = HANDLE()) {
        QRect r = dialog_units_to_pixels(w->font(), 0, 0, width_du, height_du);
        w->resize(r.width(), r.height());
    }
}

std::pair<POINT, DIMENSION> DIALOGWINDOW::template_rect(int x, int y, int w, int h) const {
    QWidget* d = HANDLE();
    QRect r = dialog_units_to_pixels(d ? d->font() : dialog_font(), x, y, w, h);
    long ch = canvas_height();
    return {POINT{r.x(), ch - (r.y() + r.height())}, DIMENSION{r.width(), r.height()}};
}

void DIALOGWINDOW::set_close_box(bool on) {
    QWidget* w = HANDLE();
    if (!w) return;
    Qt::WindowFlags f = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (on) f |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    // This replaces the whole set of flags, and Qt hides a visible widget when they change, so a
    // dialog already on screen must be shown again.
    w->setWindowFlags(f);
}

PUSHBUTTON* DIALOGWINDOW::default_button() const {
    for (CONTROL* c : controls())
        if (auto* b = dynamic_cast<PUSHBUTTON*>(c); b && b->is_default()) return b;
    return nullptr;
}

void DIALOGWINDOW::finish_construction() {
    if (overridden_) return;
    // Set before the call, so that an OVERRIDE which reaches SHOW does not run itself a second
    // time.
    overridden_ = true;
    OVERRIDE();
}

bool DIALOGWINDOW::dialog_key(QKeyEvent* ke) {
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    switch (ke->key()) {
    case Qt::Key_Tab: case Qt::Key_Backtab:
        next_control(ke->key() == Qt::Key_Backtab || (ke->modifiers() & Qt::ShiftModifier));
        return true;
    case Qt::Key_Return: case Qt::Key_Enter:
        // Returning false leaves Return to the focused control. Escape does not depend on this
        // flag.
        if (!key_handling_) return false;
        break;
    case Qt::Key_Escape: break;
    default: return false;
    }
    return WINDOW::dialog_key(ke);
}

// form_ is a QPointer: before a form exists, or after it is deleted, the dialog itself is the
// canvas.
QWidget* DIALOGWINDOW::canvas() const { return form_ ? form_.data() : HANDLE(); }

void DIALOGWINDOW::fit_first_size() {
    sized_ = true;
    QWidget* d = HANDLE();
    // A dialog laid out by Qt's layouts sizes itself.
    if (!d || d->layout()) return;
    const QSize need = gui::form_need(*d);
    const QRect room = gui::room_of(*d);
    // With no valid room, or enough of it, the dialog only grows: expandedTo never makes it
    // smaller than it was.
    if (!room.isValid() || (need.width() <= room.width() && need.height() <= room.height())) {
        d->resize(d->size().expandedTo(need));
        return;
    }
    // The controls move, in place, onto a form that scrolls inside the dialog.
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("__DIALOGFORM"));
    const QSize size = d->size().expandedTo(need);
    // A control loses the focus when it changes parents: it gets it back.
    QPointer<QWidget> focus = d->focusWidget();
    // Runs before the layout and scroll area are created, or the scroll area would be moved into
    // its own form. Child windows stay with the dialog.
    for (QWidget* c : d->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (c->isWindow()) continue;
        const QRect at = c->geometry();
        // Read before setParent, which hides the widget; without this, controls hidden on purpose
        // could not be told from the rest.
        const bool hidden = c->isHidden();
        c->setParent(form);
        c->setGeometry(at);
        if (!hidden) c->show();
    }
    form->setMinimumSize(size);
    form->resize(size);
    auto* lay = new QVBoxLayout(d);
    lay->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = gui::make_form_scroll(d);
    scroll->setWidget(form);
    lay->addWidget(scroll);
    form_ = form;
    // The form keeps its full size while the dialog is cut to the room: a need of 900 x 700 in a
    // room of 800 x 600 gives an 800 x 600 dialog that scrolls.
    d->resize(size.boundedTo(room.size()));
    if (focus && focus != d) focus->setFocus();
}

void DIALOGWINDOW::SHOW(int state) {
    QWidget* w = HANDLE();
    if (!w) return;
    finish_construction();
    if (!sized_) {
        fit_first_size();
        QPointer<QWidget> shown(w);
        // Put off to the event loop, after the show below. With w as context the timer lapses if
        // the widget is destroyed first.
        QTimer::singleShot(0, w, [shown] {
            if (shown && shown->isVisible()) gui::keep_in_room(*shown);
        });
    }
    prepare_first_focus();
    if (!modal_) {
        WINDOW::SHOW(state);
        return;
    }
    // A modal dialog already in its loop must not start a second one.
    if (running_) return;
    // Holds the dialog alive through the loop, where its last outside owner may let go; the code
    // after the loop still uses members.
    auto keep = weak_from_this().lock();
    ended_ = false;
    QPointer<QWidget> quiet = gui::prepare_modal(w) ? w : nullptr;
    WINDOW::SHOW(state == SHOWCENTERED ? SHOWCENTERED : SHOWNORMAL);
    if (quiet) gui::begin_quiet_modal(quiet);
    running_ = true;
    if (g_modal_hook) {
        // Weak, so that a waiting timer neither prolongs the dialog's life nor calls the hook on
        // one that is gone.
        std::weak_ptr<Object> weak = weak_from_this();
        QTimer::singleShot(0, w, [weak] {
            if (auto self = std::dynamic_pointer_cast<DIALOGWINDOW>(weak.lock()); self && g_modal_hook)
                gui::event_guard([&] { g_modal_hook(*self); });
        });
    }
    gui::run_loop([this] { return ended_ || !is_open(); });
    running_ = false;
    if (quiet) gui::end_quiet_modal(quiet);
    // The library closes the window of a modal dialog that has ended (or
    // whose loop the program's end broke off).
    DESTROY();
}

void DIALOGWINDOW::ENDDIALOG(long result) {
    // A second end keeps the first result.
    if (ended_) return;
    result_ = result;
    ended_ = true;
    // SHOW is still on the stack here, so the window is only hidden and SHOW destroys it after the
    // loop. Without a running loop it is destroyed at once.
    if (running_) {
        gui::wake_loops();
        if (QWidget* w = HANDLE()) w->hide();
        return;
    }
    DESTROY();
}

void DIALOGWINDOW::on_closed() {
    // Also makes a later ENDDIALOG return early, so result_ keeps the value it had when the window
    // closed.
    ended_ = true;
    if (running_) gui::wake_loops();
}

long DIALOGWINDOW::DISPATCH(EVENT& e) {
    // No control and a zero LPARAM mark a command that did not come from a control. It is consumed
    // even if no enabled button is found, and then nothing happens.
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 &&
        (e.WPARAM() == IDOK || e.WPARAM() == IDCANCEL)) {
        // Enter and Esc: the button with that id (OK also the default button).
        CONTROL* c = control_by_id(static_cast<unsigned>(e.WPARAM()));
        if (!c && e.WPARAM() == IDOK) c = default_button();
        // The button is pressed: its click reaches the dialog as the button's own.
        if (auto* b = dynamic_cast<PUSHBUTTON*>(c); b && b->ISENABLED()) b->click();
        return EVENTRETURNVALUE;
    }
    return WINDOW::DISPATCH(e);
}

} // namespace kv
