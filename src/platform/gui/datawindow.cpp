/*
 * Hosts a form in an MDI child or top-level window and binds its controls to a data server's
 * fields. build() nests frame, scroll area and surface; the surface passes its controls' commands
 * to DISPATCH. Edits go to the record through DOVALIDATE__, when a control loses the focus, a
 * button or menu command runs, or the server is about to move; server notices bring values back by
 * SCATTER__. USE links the controls before the first scatter and unlinks them before it lets a
 * server go. VIEWTABLE puts a DATABROWSER in the form's place.
 */
#include "platform/gui/datawindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/databrowser.h"
#include "platform/gui/drawlist.h"
#include "platform/gui/eventloop.h"
#include "platform/gui/formfit.h"
#include "platform/gui/control.h"
#include "platform/gui/menu.h"
#include "platform/gui/qtext.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/singlelineedit.h"
#include "platform/gui/statusbar.h"
#include "platform/gui/statusmessage.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {
// Empty until register_class() is called; make() then builds the plain surface.
FORMDIALOGWINDOW__::Factory g_surface_factory;
// Names the property on the MDI area that remembers which child was active last.
const char* const kActiveChild = "kv_active_child";

// Marks the activation events the MDI area's own signal makes.
constexpr long kFromMdiArea = 1;

// The frame round a field whose value its check refused: the text stays
// there as typed while the focus goes where the user sent it. It follows
// the field's size and takes no clicks.
class RefusedMark : public QFrame {
public:
    // The frame is a child of the field, so it moves and disappears with it; only the size has to
    // be followed, which the event filter does.
    explicit RefusedMark(QWidget* field) : QFrame(field) {
        setObjectName(QStringLiteral("kv_refused"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setStyleSheet(QStringLiteral("QFrame#kv_refused { border: 2px solid #cc0000; background: transparent; }"));
        setGeometry(field->rect());
        field->installEventFilter(this);
    }
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (obj == parent() && ev->type() == QEvent::Resize) setGeometry(static_cast<QWidget*>(obj)->rect());
        // Never consumes the event, so the field still handles its own resize.
        return false;
    }
};

// The state lives in the widget's "refused" property and the frame merely shows it. A field that
// was never refused has no such property, which reads as false.
bool marked_refused(CONTROL& c) { return c.HANDLE() && c.HANDLE()->property("refused").toBool(); }

void mark_refused(CONTROL& c, bool on) {
    QWidget* field = c.HANDLE();
    // Returning when nothing changes also means that clearing a field that was never refused
    // creates no frame.
    if (!field || field->property("refused").toBool() == on) return;
    field->setProperty("refused", on);
    auto* mark = field->findChild<RefusedMark*>(QString(), Qt::FindDirectChildrenOnly);
    if (on && !mark) mark = new RefusedMark(field);
    if (mark) mark->setVisible(on);
}

// Watches a data window's native windows for what the library's bridge
// does not see: Ctrl+F4 on the child, right clicks on the surface and on
// controls with their own context menu.
class DataWindowFilter : public QObject {
public:
    explicit DataWindowFilter(DATAWINDOW* w) : window(w) {}
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (!window) return false;
        bool consumed = false;
        gui::event_guard([&] { consumed = handle(obj, ev); });
        // The handler's answer comes out through a captured variable, because the guarded lambda
        // returns nothing.
        return consumed;
    }
    bool handle(QObject* obj, QEvent* ev) {
        if (ev->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(ev);
            if (ke->key() == Qt::Key_F4 && (ke->modifiers() & Qt::ControlModifier) && obj == window->HANDLE()) {
                // With Close disabled or removed the key is still swallowed, so the MDI child's
                // own Ctrl+F4 handling cannot close the window behind the menu's back.
                if (window->window_menu().close_enabled()) {
                    EVENT e(WM_SYSCOMMAND, SC_CLOSE, 0, window);
                    window->dispatch_event(e);
                }
                return true;
            }
            return false;
        }
        if (ev->type() != QEvent::ContextMenu) return false;
        auto* ce = static_cast<QContextMenuEvent*>(ev);
        auto surface = window->SURFACE();
        if (surface && obj == surface->HANDLE()) {
            if (auto m = window->CONTEXTMENU()) {
                m->SHOWASPOPUP(*surface, ce->globalPos());
                return true;
            }
            // Without a context menu the event is left to Qt.
            return false;
        }
        // A control with a context menu of its own: its choice goes to the data window.
        WINDOW* w = WINDOW::from_widget(static_cast<QWidget*>(obj));
        auto* c = dynamic_cast<CONTROL*>(w);
        // The event must have hit the control's own widget; one that came from a widget inside it
        // is left alone.
        if (c && c->HANDLE() == obj && c->CONTEXTMENU()) {
            c->CONTEXTMENU()->SHOWASPOPUP(*window, ce->globalPos());
            return true;
        }
        return false;
    }
    DATAWINDOW* window;
};

// Tells which controls may be bound to a field. The listed classes are excluded by name, and a
// group box passes only if it is a radio button group.
bool is_data_control(const CONTROL& c) {
    for (const char* cls : {"FIXEDTEXT", "PUSHBUTTON", "PROGRESSBAR", "FIXEDICON", "DATABROWSER", "SCROLLBAR", "SPINNER"})
        if (c.is_instance_of(cls)) return false;
    if (c.is_instance_of("GROUPBOX") && !c.is_instance_of("RADIOBUTTONGROUP")) return false;
    return true;
}

// A radio button of a group stands for its group.
CONTROL* standing_for(CONTROL* c) {
    if (auto* rb = dynamic_cast<RADIOBUTTON*>(c); rb && rb->group()) return rb->group();
    return c;
}
} // namespace

// ---- frame and surface

FORMFRAME::FORMFRAME(DATAWINDOW& owner) : WINDOW(nullptr), data_window_(&owner) {
    auto* w = new QWidget;
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = gui::make_form_scroll(w);
    lay->addWidget(scroll);
    scroll_ = scroll;
    set_widget(w);
}

// Empty while the data window is still in its constructor, since no shared pointer holds it yet.
ObjectPtr FORMFRAME::OWNER() const { return data_window_ ? data_window_->weak_from_this().lock() : nullptr; }

FORMDIALOGWINDOW__::FORMDIALOGWINDOW__(FORMFRAME& frame) : WINDOW(nullptr), frame_(&frame) {
    auto* w = new QWidget(frame.HANDLE());
    w->setObjectName(QStringLiteral("__FORMDIALOGWINDOW"));
    // A click on the bare form therefore does not take the focus from a field, and so sets off no
    // check of its value.
    w->setFocusPolicy(Qt::NoFocus);
    if (QScrollArea* scroll = frame.scroll_area()) scroll->setWidget(w);
    else if (auto* lay = frame.HANDLE() ? frame.HANDLE()->layout() : nullptr) lay->addWidget(w);
    set_widget(w);
}

void FORMDIALOGWINDOW__::register_class(Factory factory) { g_surface_factory = std::move(factory); }

// A registered factory may decline by returning null; the plain surface is used then too.
std::shared_ptr<FORMDIALOGWINDOW__> FORMDIALOGWINDOW__::make(FORMFRAME& frame) {
    if (g_surface_factory)
        if (auto s = g_surface_factory(frame)) return s;
    return std::make_shared<FORMDIALOGWINDOW__>(frame);
}

WINDOW* FORMDIALOGWINDOW__::control_menu_target() { return data_window(); }

bool FORMDIALOGWINDOW__::dialog_key(QKeyEvent* ke) {
    // Shift is not counted here, so Shift+Tab remains a plain key and walks backwards.
    const bool plain = !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const int k = ke->key();
    // A Tab no control keeps walks the form's own stops, not Qt's chain
    // (which knows nothing of read-only edits).
    if (plain && (k == Qt::Key_Tab || k == Qt::Key_Backtab)) {
        if (DATAWINDOW* dw = data_window())
            dw->next_control(k == Qt::Key_Backtab || (ke->modifiers() & Qt::ShiftModifier));
        return true;
    }
    if (!plain || (k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Escape)) return false;
    // Return and Enter become IDOK, Escape becomes IDCANCEL. The command carries no control, which
    // leads it to the default button branch in DISPATCH.
    EVENT e(WM_COMMAND, k == Qt::Key_Escape ? IDCANCEL : IDOK, 0, this);
    dispatch_event(e);
    return true;
}

// Forwards what controls report to the data window and handles default button and tab order
// itself; other messages go to WINDOW.
long FORMDIALOGWINDOW__::DISPATCH(EVENT& e) {
    DATAWINDOW* dw = data_window();
    switch (e.MESSAGE()) {
    case WM_COMMAND:
        if (e.control) {
            if (!dw) return 0;
            // The command is addressed anew to the data window with the same parameters, and its
            // return value is carried back to the sender.
            EVENT f(e.MESSAGE(), e.WPARAM(), e.LPARAM(), dw);
            f.control = e.control;
            EVENTRETURNVALUE = dw->dispatch_event(f);
            return EVENTRETURNVALUE;
        }
        if (e.LPARAM() == 0 && e.WPARAM() == IDOK && dw) {
            // A disabled default button is not clicked, and nothing else takes its place.
            if (PUSHBUTTON* b = dw->default_button(); b && b->ISENABLED()) b->click();
        }
        // IDCANCEL does nothing; menu commands are the program's surface's to deliver.
        return EVENTRETURNVALUE;
    case WM_NEXTDLGCTL:
        if (!dw) return 0;
        // A non-zero LPARAM makes WPARAM a window handle; otherwise WPARAM gives the direction.
        if (e.LPARAM() != 0) {
            if (WINDOW* w = from_handle(static_cast<long>(e.WPARAM()))) w->SETFOCUS();
            return 0;
        }
        // The next (or with WPARAM non-zero the previous) tab stop among the form's controls.
        dw->next_control(e.WPARAM() != 0, dw->CURRENTCONTROL());
        return 0;
    default:
        return WINDOW::DISPATCH(e);
    }
}

// ---- window menu

ChildWindowMenu::ChildWindowMenu()
    : entries_{{Restore}, {Move}, {Size}, {Minimize}, {Maximize}, {Separator}, {Close}, {Separator}, {Next}} {}

// Positions count separators and shift after a removal: taking out position 5, the first
// separator, moves Close from 6 to 5. A position outside the list changes nothing and returns
// false.
bool ChildWindowMenu::delete_by_position(int pos) {
    if (pos < 0 || pos >= count()) return false;
    entries_.erase(entries_.begin() + pos);
    return true;
}

bool ChildWindowMenu::enable_by_position(int pos, unsigned flags) {
    if (pos < 0 || pos >= count()) return false;
    // Either flag disables the entry; flags with neither enable it.
    entries_[static_cast<std::size_t>(pos)].enabled = !(flags & (MF_GRAYED | MF_DISABLED));
    return true;
}

bool ChildWindowMenu::enable_command(unsigned sc, bool on) {
    // Separator stands for "no such command" here, so any other command matches no entry and the
    // result is false. The result is also false once the entry has been removed.
    Role role = sc == SC_CLOSE ? Close : sc == SC_NEXTWINDOW ? Next : Separator;
    bool found = false;
    for (Entry& e : entries_)
        if (e.role == role && role != Separator) e.enabled = on, found = true;
    return found;
}

const ChildWindowMenu::Entry* ChildWindowMenu::at(int pos) const {
    return pos >= 0 && pos < count() ? &entries_[static_cast<std::size_t>(pos)] : nullptr;
}

// Closing needs an entry that still exists and is enabled, in a menu that is enabled as a whole.
// Removing Close thus blocks Ctrl+F4, the system command and the close button alike.
bool ChildWindowMenu::close_enabled() const {
    for (const Entry& e : entries_)
        if (e.role == Close) return e.enabled && enabled;
    return false;
}

// ---- data window

DATAWINDOW::DATAWINDOW(ObjectPtr owner, const std::string& resource, unsigned control_id)
    : WINDOW(owner), resource_(resource), control_id_(control_id) {
    build(true);
}

// Leaves the window unbuilt, so that a derived constructor can choose the form of window; it must
// call build() before the widgets are used.
DATAWINDOW::DATAWINDOW(TopLevel, ObjectPtr owner, const std::string& resource, unsigned control_id)
    : WINDOW(owner), resource_(resource), control_id_(control_id) {}

DATAWINDOW::~DATAWINDOW() {
    if (server_) {
        // The server's list holds a weak reference that is going; nothing to notify.
        unlink_all();
    }
}

// Makes frame and surface first, then the native window round them. HANDLE() gives that window
// only after set_widget(), which is why the filter and the paint hook are attached at the end.
void DATAWINDOW::build(bool as_child) {
    frame_ = std::make_shared<kv::FORMFRAME>(*this);
    surface_ = FORMDIALOGWINDOW__::make(*frame_);
    auto* filter = new DataWindowFilter(this);
    QWidget* fw = frame_->HANDLE();
    fw->setObjectName(to_qstring(resource_));
    auto shell = std::dynamic_pointer_cast<SHELLWINDOW>(OWNER());
    // A window asked for as a child still becomes a top-level one if its owner is no shell window
    // or the shell has no MDI area.
    QMdiArea* mdi = as_child && shell ? shell->mdi_area() : nullptr;
    if (mdi) {
        auto* sub = new QMdiSubWindow;
        sub->setWidget(fw);
        // This object goes on using the native window after a close, so Qt must not delete it
        // then.
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        sub->resize(420, 320);
        set_widget(sub);
        mdi->addSubWindow(sub);
        native_menu_ = new QMenu(sub);
        sub->setSystemMenu(native_menu_);
        QObject::connect(native_menu_.data(), &QMenu::aboutToShow, native_menu_.data(), [this] {
            gui::event_guard([&] {
                // The event goes out before the rebuild, so entries a handler enables or disables
                // now are in the menu that opens.
                EVENT e(WM_INITMENUPOPUP, 0, 0, this);
                dispatch_event(e);
                refresh_window_menu();
            });
        });
        // The first child of an MDI area makes the connection for all of them. Later children find
        // the property and skip this, otherwise each activation would be reported once per child.
        if (!mdi->property(kActiveChild).isValid()) {
            mdi->setProperty(kActiveChild, QVariant::fromValue<QObject*>(nullptr));
            QObject::connect(mdi, &QMdiArea::subWindowActivated, mdi, [mdi](QMdiSubWindow* now) {
                QObject* before = mdi->property(kActiveChild).value<QObject*>();
                // Repeated signals for the same child are dropped, so activation events come in
                // pairs of a real change.
                if (before == now) return;
                mdi->setProperty(kActiveChild, QVariant::fromValue<QObject*>(now));
                gui::event_guard([&] {
                    if (auto* old = dynamic_cast<DATAWINDOW*>(WINDOW::from_widget(qobject_cast<QWidget*>(before))))
                        old->mdi_activated(false);
                    if (auto* neu = dynamic_cast<DATAWINDOW*>(WINDOW::from_widget(now))) neu->mdi_activated(true);
                });
            });
            QObject::connect(mdi, &QObject::destroyed, [] {});
        }
        refresh_window_menu();
    } else {
        auto* top = new QWidget(nullptr, Qt::Window);
        auto* lay = new QVBoxLayout(top);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(fw);
        top->resize(420, 320);
        set_widget(top);
    }
    // The native window owns the filter, so both go together.
    filter->setParent(HANDLE());
    control_filter_ = filter;
    HANDLE()->installEventFilter(filter);
    surface_->HANDLE()->installEventFilter(filter);
    // The surface's paint raises the window's EXPOSE; what is drawn there is painted in the same paint.
    if (DrawList* dl = DrawList::of(*surface_)) {
        dl->set_before_paint([this](const QRect& r) {
            const long h = canvas_height();
            // Qt's rectangle counts from the top, the event's box from the bottom. On a canvas of
            // 200, a rectangle at y = 30 with height 50 gets the origin 200 - 80 = 120.
            EXPOSEEVENT e(EVENT(WM_PAINT, 0, 0, this), BOUNDINGBOX{{r.x(), h - (r.y() + r.height())}, {r.width(), r.height()}});
            dispatch_event(e);
        });
    }
    HANDLE()->setObjectName(to_qstring(resource_));
}

QWidget* DATAWINDOW::canvas() const { return surface_ ? surface_->HANDLE() : nullptr; }
QMdiSubWindow* DATAWINDOW::subwindow() const { return qobject_cast<QMdiSubWindow*>(HANDLE()); }
QWidget* DATAWINDOW::top_widget() const { return HANDLE(); }

Array DATAWINDOW::CONTROLS() const {
    Array a;
    for (CONTROL* c : controls())
        if (auto o = c->weak_from_this().lock()) a.push_back(Usual(o));
    return a;
}

CONTROL* DATAWINDOW::CURRENTCONTROL() const {
    // The control holding the focus (Qt may have given it on activation
    // without a focus event the window sees), else the last one that had it.
    QWidget* w = nullptr;
    if (QWidget* s = canvas()) {
        QWidget* f = QApplication::focusWidget();
        // With the focus in another window, the widget this window would give the focus to on
        // activation stands in for it.
        if (!f || f->window() != s->window()) f = s->window()->focusWidget();
        // Focus outside the surface, as in the table view, does not count as a control of the
        // form.
        if (f && s->isAncestorOf(f)) w = f;
    }
    if (!w) w = current_control_.data();
    if (!w) return nullptr;
    // Looking the widget up among the present controls gives null for one whose control has left
    // the form.
    for (CONTROL* c : controls())
        if (c->HANDLE() == w) return c;
    return nullptr;
}

void DATAWINDOW::CURRENTCONTROL(CONTROL* c) {
    if (c) c->SETFOCUS();
    // Remembered even if the control did not take the focus; null clears the memory without moving
    // the focus.
    current_control_ = c ? c->HANDLE() : nullptr;
}

void DATAWINDOW::ENABLEMINBOX(bool on) {
    if (QWidget* w = HANDLE()) w->setWindowFlag(Qt::WindowMinimizeButtonHint, on);
}
void DATAWINDOW::ENABLEMAXBOX(bool on) {
    if (QWidget* w = HANDLE()) w->setWindowFlag(Qt::WindowMaximizeButtonHint, on);
}

void DATAWINDOW::BORDER(long style) {
    border_ = style;
    QWidget* w = HANDLE();
    if (!w) return;
    // Style 1 freezes the window at the size it has at this call; other values lift the limits
    // again.
    if (style == 1) w->setFixedSize(w->size());
    else {
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void DATAWINDOW::SHOW(int state) {
    QWidget* w = HANDLE();
    if (!w) return;
    // A shown child keeps its object alive until it closes, as a top-level window does.
    if (!self_keep_) self_keep_ = weak_from_this().lock();
    // Read before fit_first_size() sets sized_, because the second fit below depends on it.
    const bool first = !sized_;
    if (first) fit_first_size();
    WINDOW::SHOW(state);
    if (first && state != SHOWZOOMED && state != SHOWICONIZED) {
        // Shown, the window knows its title bar, menu and toolbar: the size again,
        // and back into the room where the MDI area or the window system placed it.
        fit_first_size();
        if (QWidget* top = HANDLE()) gui::keep_in_room(*top);
    }
    if (QMdiSubWindow* sub = subwindow(); sub && sub->mdiArea() && state != SHOWICONIZED)
        sub->mdiArea()->setActiveSubWindow(sub);
}

// Sizes the window so that the form shows without scrolling, as far as the room allows. sized_ is
// set even on an early return, so a later SHOW does not try again.
void DATAWINDOW::fit_first_size() {
    sized_ = true;
    QWidget* top = HANDLE();
    QWidget* form = canvas();
    QScrollArea* scroll = frame_ ? frame_->scroll_area() : nullptr;
    if (!top || !form || !scroll) return;
    // An unset first_size_ is smaller than any need and has no effect here.
    const QSize need = gui::form_need(*form).expandedTo(first_size_);
    // Without a requested size the form keeps its full extent as minimum, so a smaller window
    // scrolls it instead of squeezing it.
    if (!first_size_.isValid()) form->setMinimumSize(need);
    // What the window adds around the form: title bar, borders, menu and toolbar.
    top->ensurePolished();
    // Layout changes still waiting in the queue would make the sizes measured below out of date.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Activates the layouts from the scroll area up to the window, which ends the walk.
    for (QWidget* w = scroll; w; w = w == top ? nullptr : w->parentWidget())
        if (QLayout* l = w->layout()) l->activate();
    // A window of 420x320 with a scroll area of 420x280 has 0x40 around it. A need of 600x400 then
    // asks for 600x440, and a room 400 high cuts this to 600x400.
    const QSize around = (top->size() - scroll->size()).expandedTo(QSize(0, 0));
    QSize size = (need + around).expandedTo(top->size());
    const QRect room = gui::room_of(*top);
    // Never larger than the room; the form scrolls in a smaller window.
    if (room.isValid()) size = size.boundedTo(room.size());
    if (size != top->size()) top->resize(size);
}

void DATAWINDOW::SETFOCUS() {
    // A child is made the active one and the MDI area hands it the focus; other windows take the
    // focus directly.
    if (QMdiSubWindow* sub = subwindow(); sub && sub->mdiArea()) {
        sub->mdiArea()->setActiveSubWindow(sub);
        return;
    }
    WINDOW::SETFOCUS();
}

void DATAWINDOW::CAPTION(const std::string& text) { WINDOW::CAPTION(text); }

void DATAWINDOW::MENU(std::shared_ptr<kv::MENU> menu) { WINDOW::MENU(std::move(menu)); }

void DATAWINDOW::on_closed() {
    if (server_) {
        // The local reference keeps the server alive through the unlinking. server_ is already
        // empty when the server is told, so a call back into the window finds none.
        auto s = server_;
        unlink_all();
        server_.reset();
        s->UNREGISTERCLIENT(weak_from_this().lock(), false);
    }
    // Must stay last: this may be the final reference, and the object then goes as the function
    // returns, after the members were last used.
    ObjectPtr keep = std::move(self_keep_);
}

// Rebuilds the native menu from window_menu_ and brings the title bar's close button in line with
// it. Does nothing for a window that is no MDI child.
void DATAWINDOW::refresh_window_menu() {
    QMdiSubWindow* sub = subwindow();
    if (!sub || !native_menu_) return;
    native_menu_->clear();
    for (int i = 0; i < window_menu_.count(); ++i) {
        const auto* entry = window_menu_.at(i);
        if (entry->role == ChildWindowMenu::Separator) {
            native_menu_->addSeparator();
            continue;
        }
        // Indexed by an entry's role, not its position, so removed entries do not shift the texts.
        // A literal is split after a hex escape where the next letter would be read as a further
        // hex digit, as with \xDF followed by "e".
        static const char* const texts[] = {"&Wiederherstellen", "&Verschieben", "&Gr\xF6\xDF" "e \xE4ndern",
                                            "Mi&nimieren", "Ma&ximieren", "", "&Schlie\xDF" "en\tStrg+F4", "",
                                            "&N\xE4" "chstes Fenster\tStrg+F6"};
        QAction* a = native_menu_->addAction(to_qstring(texts[entry->role]));
        a->setEnabled(entry->enabled);
        const auto role = entry->role;
        QObject::connect(a, &QAction::triggered, a, [this, role] {
            gui::event_guard([&] {
                QMdiSubWindow* s = subwindow();
                if (!s) return;
                switch (role) {
                case ChildWindowMenu::Restore: s->showNormal(); break;
                case ChildWindowMenu::Minimize: s->showMinimized(); break;
                case ChildWindowMenu::Maximize: s->showMaximized(); break;
                case ChildWindowMenu::Close: {
                    // Close goes the way of the system command, so DISPATCH tests close_enabled()
                    // once more.
                    EVENT e(WM_SYSCOMMAND, SC_CLOSE, 0, this);
                    dispatch_event(e);
                    break;
                }
                case ChildWindowMenu::Next:
                    if (s->mdiArea()) s->mdiArea()->activateNextSubWindow();
                    break;
                // Move and Size are shown but have no action here.
                default: break;
                }
            });
        });
    }
    const bool close = window_menu_.close_enabled();
    if (sub->testAttribute(Qt::WA_WState_Created) || true) {
        Qt::WindowFlags f = sub->windowFlags();
        const bool had = f & Qt::WindowCloseButtonHint;
        // Flags are touched only on a real change, since changing window flags makes Qt hide the
        // widget.
        if (had != close) {
            // Taken before the flags change and used to show a visible window again.
            const bool visible = sub->isVisible();
            sub->setWindowFlag(Qt::WindowCloseButtonHint, close);
            sub->setWindowFlag(Qt::WindowSystemMenuHint, window_menu_.enabled);
            if (visible) sub->show();
        }
    }
}

std::vector<WINDOW*> DATAWINDOW::level_windows() const {
    std::vector<WINDOW*> out;
    if (QMdiSubWindow* sub = subwindow(); sub && sub->mdiArea()) {
        // Qt lists the stack from the bottom up, so the reverse walk puts the topmost child first.
        auto list = sub->mdiArea()->subWindowList(QMdiArea::StackingOrder);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (WINDOW* w = WINDOW::from_widget(*it)) out.push_back(w);
        return out;
    }
    out.push_back(const_cast<DATAWINDOW*>(this));
    return out;
}

// Keeps one entry per name by overwriting an existing one. Names are compared exactly, upper and
// lower case included.
void DATAWINDOW::set_property(const std::string& name, const Usual& value) {
    for (auto& [n, v] : properties_)
        if (n == name) {
            v = value;
            return;
        }
    properties_.emplace_back(name, value);
}

Usual DATAWINDOW::get_property(const std::string& name) const {
    for (const auto& [n, v] : properties_)
        if (n == name) return v;
    return Usual();
}

Usual DATAWINDOW::remove_property(const std::string& name) {
    for (auto it = properties_.begin(); it != properties_.end(); ++it)
        if (it->first == name) {
            // Copied out first, because erasing invalidates the iterator and the value it points
            // to.
            Usual v = it->second;
            properties_.erase(it);
            return v;
        }
    return Usual();
}

void DATAWINDOW::mdi_activated(bool on) {
    // The mark in LPARAM lets DISPATCH tell this event from the window's own activation events,
    // which it ignores for a child.
    EVENT e(WM_ACTIVATE, on ? 1 : 0, kFromMdiArea, this);
    dispatch_event(e);
}

PUSHBUTTON* DATAWINDOW::default_button() const {
    // If several buttons are marked as default, the first in control order is taken.
    for (CONTROL* c : controls())
        if (auto* b = dynamic_cast<PUSHBUTTON*>(c); b && b->is_default()) return b;
    return nullptr;
}

bool DATAWINDOW::dialog_key(QKeyEvent* ke) { return surface_ && surface_->dialog_key(ke); }

void DATAWINDOW::adopt_control(CONTROL& c, QWidget* w, POINT origin, DIMENSION size) {
    // The base class takes the control in first; the filter then covers its context menu. With a
    // server already in use, the last step can link the control to its field at once.
    WINDOW::adopt_control(c, w, origin, size);
    if (QObject* f = control_filter_.data()) w->installEventFilter(f);
    SETUPDATACONTROL__(c);
}

// Handles commands, activation and system commands, and leaves the rest to WINDOW. A case that
// breaks goes on to WINDOW as well, one that returns has dealt with the message.
long DATAWINDOW::DISPATCH(EVENT& e) {
    switch (e.MESSAGE()) {
    case WM_COMMAND:
        if (e.control) {
            CONTROLEVENT ce(e);
            switch (ce.NOTIFICATION()) {
            case EN_SETFOCUS:
                current_control_ = e.control->HANDLE();
                EDITFOCUSCHANGE(ce);
                return EVENTRETURNVALUE;
            case EN_KILLFOCUS:
                // A refused value stays marked in its field; the focus goes on.
                {
                    // While this is set, DOVALIDATE__ names the control being written, and NOTIFY
                    // puts off refilling that one field. The text as typed is thus still there
                    // when EDITFOCUSCHANGE runs.
                    hold_echo_ = true;
                    struct Release {
                        bool& hold;
                        // Cleared on any way out, an exception from the check included.
                        ~Release() { hold = false; }
                    } release{hold_echo_};
                    DOVALIDATE__(e.control);
                }
                EDITFOCUSCHANGE(ce);
                // What the check left in the record is what the field shows.
                if (CONTROL* held = std::exchange(echo_held_, nullptr);
                    held && std::find(controls().begin(), controls().end(), held) != controls().end() && held->SERVER())
                    held->SCATTER__();
                return EVENTRETURNVALUE;
            case BN_CLICKED:
                if (e.control->is_instance_of("PUSHBUTTON")) {
                    // Writes the focused field first, so the handler finds the edit in the record.
                    // The result is not tested: a refused value is marked and the click still goes
                    // through.
                    write_current();
                    BUTTONCLICK(ce);
                    return EVENTRETURNVALUE;
                }
                // Clicks on other controls, such as check boxes, go to WINDOW.
                break;
            default: break;
            }
            return WINDOW::DISPATCH(e);
        }
        // A high word of 0 is a menu choice and 1 an accelerator, as in Windows messages.
        if (e.LPARAM() == 0 && HIWORD(e.WPARAM()) <= 1) {
            kv::MENU* m = e.menu ? e.menu : WINDOW::MENU().get();
            // A command whose id the menu does not have is dropped without writing the field.
            if (m && m->has_item(LOWORD(e.WPARAM()))) {
                write_current();
                MENUCOMMANDEVENT me(e);
                me.SETMENU_(m);
                PREMENUCOMMAND__(me);
            }
        }
        return EVENTRETURNVALUE;
    case WM_ACTIVATE:
        // An MDI child follows the MDI area's activation only (old child first).
        if (subwindow() && e.LPARAM() != kFromMdiArea) return EVENTRETURNVALUE;
        break;
    case WM_SYSCOMMAND: {
        // The low four bits of a system command are for the system's own use, so 0xF063 must
        // compare as 0xF060.
        const unsigned long sc = e.WPARAM() & 0xFFF0u;
        // Swallowed here, so a disabled Close never reaches WINDOW.
        if (sc == SC_CLOSE && !window_menu_.close_enabled()) return EVENTRETURNVALUE;
        // Ctrl+F6 and Ctrl+Shift+F6 of a child: the next or previous child.
        if (QMdiSubWindow* sub = subwindow(); sub && sub->mdiArea() && (sc == SC_NEXTWINDOW || sc == SC_PREVWINDOW)) {
            if (sc == SC_NEXTWINDOW) sub->mdiArea()->activateNextSubWindow();
            else sub->mdiArea()->activatePreviousSubWindow();
            return EVENTRETURNVALUE;
        }
        break;
    }
    default: break;
    }
    return WINDOW::DISPATCH(e);
}

// A method of this window named like the menu item comes first. Only if there is none does
// MENUCOMMAND try the owner.
void DATAWINDOW::PREMENUCOMMAND__(MENUCOMMANDEVENT& e) {
    Symbol name = e.NAMESYM();
    if (!name.null() && has_method(*this, name.name())) {
        send(*this, name.name());
        return;
    }
    MENUCOMMAND(e);
}

void DATAWINDOW::MENUCOMMAND(MENUCOMMANDEVENT& e) {
    Symbol name = e.NAMESYM();
    if (name.null()) return;
    // Goes no further than the direct owner; a command that neither knows has no effect.
    if (ObjectPtr o = OWNER(); o && has_method(*o, name.name())) send(*o, name.name());
}

void DATAWINDOW::control_menu_command(CONTROL& c, unsigned id) {
    // The menu belongs to the control but is fired with this window as target, so its methods
    // answer the choice.
    if (auto m = c.CONTEXTMENU()) m->fire(id, *this);
}

// ---- data binding

Symbol DATAWINDOW::field_name_of(const CONTROL& c) {
    // The field specification's name wins over the control's own, so a control may carry another
    // name than its field.
    if (auto fs = c.FIELDSPEC(); fs && fs->HYPERLABEL() && !fs->HYPERLABEL()->NAMESYM().null())
        return fs->HYPERLABEL()->NAMESYM();
    return c.NAMESYM();
}

void DATAWINDOW::SETUPDATACONTROL__(CONTROL& c) {
    if (!is_data_control(c)) return;
    // A control can arrive here twice, on adoption and again from REGISTERFIELDLINKS__, but is
    // listed once.
    if (std::find(data_controls_.begin(), data_controls_.end(), &c) != data_controls_.end()) return;
    data_controls_.push_back(&c);
    if (auto* g = dynamic_cast<RADIOBUTTONGROUP*>(&c)) radio_groups_.push_back(g);
    // Links a control that joins while a server is in use. One already linked is left as it is,
    // and a name the server does not know stays unlinked.
    if (server_ && !c.SERVER()) {
        Symbol name = field_name_of(c);
        if (!name.null())
            if (long pos = server_->FIELDPOS(Usual(name.name())); pos > 0) c.LINKDF(server_, pos);
    }
}

void DATAWINDOW::UNREGISTERDATACONTROL__(CONTROL& c) {
    data_controls_.erase(std::remove(data_controls_.begin(), data_controls_.end(), &c), data_controls_.end());
    // For a control that is no radio group the cast gives null, which matches nothing in the list.
    radio_groups_.erase(std::remove(radio_groups_.begin(), radio_groups_.end(), dynamic_cast<RADIOBUTTONGROUP*>(&c)),
                        radio_groups_.end());
    c.UNLINK__();
}

void DATAWINDOW::REGISTERFIELDLINKS__(const DataServerPtr& server) {
    if (!server) return;
    for (CONTROL* c : controls()) {
        SETUPDATACONTROL__(*c);
        // In USE the server is already set, so a control new to the list was linked by the call
        // above. What remains are controls listed earlier, while there was no server.
        if (std::find(data_controls_.begin(), data_controls_.end(), c) == data_controls_.end() || c->SERVER()) continue;
        // The group carries the field for its buttons.
        if (auto* rb = dynamic_cast<RADIOBUTTON*>(c); rb && rb->group()) continue;
        Symbol name = field_name_of(*c);
        if (name.null()) continue;
        if (long pos = server->FIELDPOS(Usual(name.name())); pos > 0) c->LINKDF(server, pos);
    }
}

void DATAWINDOW::AUTOLAYOUT__() {
    if (!server_) return;
    const long n = server_->FCOUNT();
    // Rows run down from the top of the canvas, so y falls by 28 for each field: a canvas of 300
    // puts the first at 270 and the second at 242.
    long y = canvas_height() - 30;
    for (long i = 1; i <= n; ++i) {
        const std::string name = server_->FIELDNAME(i);
        auto label = std::make_shared<FIXEDTEXT>(this, static_cast<unsigned>(1000 + i), POINT{10, y}, DIMENSION{110, 22}, name);
        // The field name as hyperlabel is what field_name_of() later finds, so the edit gets
        // linked like a hand-made control.
        auto edit = std::make_shared<SINGLELINEEDIT>(this, static_cast<unsigned>(100 + i), POINT{130, y}, DIMENSION{220, 22},
                                                     0, make_hyperlabel(name));
        // Keeps both alive beyond this pass of the loop.
        auto_controls_.push_back(label);
        auto_controls_.push_back(edit);
        y -= 28;
    }
}

// Passing null detaches the window. The order matters: let the old server go, pass the new one to
// the browser, create controls if there are none, link them, register for notices, then fill the
// fields.
bool DATAWINDOW::USE(DataServerPtr server) {
    if (server_ == server) return true;
    if (server_) {
        auto old = server_;
        unlink_all();
        server_.reset();
        old->UNREGISTERCLIENT(weak_from_this().lock(), false);
    }
    server_ = std::move(server);
    if (browser_) browser_->USE(server_);
    if (!server_) return true;
    // Fields are laid out only on a form without any controls; a single one of any kind prevents
    // it.
    if (controls().empty()) AUTOLAYOUT__();
    REGISTERFIELDLINKS__(server_);
    // Needs a shared pointer to the window; without one the fields are linked but no notices
    // arrive.
    if (auto self = weak_from_this().lock()) server_->REGISTERCLIENT(self);
    SCATTER__();
    return true;
}

void DATAWINDOW::unlink_all() {
    for (CONTROL* c : controls())
        if (c->SERVER()) c->UNLINK__();
}

Usual DATAWINDOW::NOTIFY(long code, const Usual& description) {
    switch (code) {
    case NOTIFYCLOSE:
        unlink_all();
        server_.reset();
        return Usual();
    case NOTIFYINTENTTOMOVE:
        // The answer is false if the focused field's check refused its value, which tells the
        // server about the edit still pending.
        return Usual(write_current());
    case NOTIFYFIELDCHANGE: {
        // The field may be named by a symbol or by a string.
        Symbol field = description.is_symbol() ? description.symbol() : Symbol(description.str());
        for (CONTROL* c : controls())
            if (c->SERVER() && field_name_of(*c) == field) {
                // This notice comes from the field's own write. Refilling it now would replace the
                // typed text during the check, so the control is remembered for later.
                if (c == gathering_) {
                    echo_held_ = c;
                    continue;
                }
                c->SCATTER__();
                // The refused text has just been replaced by the record's value, so the mark goes
                // too.
                mark_refused(*c, false);
            }
        return Usual();
    }
    case NOTIFYCOMPLETION: case NOTIFYRECORDCHANGE: case NOTIFYGOBOTTOM: case NOTIFYGOTOP:
    case NOTIFYDELETE: case NOTIFYAPPEND: case NOTIFYFILECHANGE:
        SCATTER__();
        return Usual();
    default:
        return Usual();
    }
}

// Takes the typed text into the control, checks a changed value and writes it to the record, in
// that order. False means that the check refused: the value is not written and the field is
// marked.
bool DATAWINDOW::DOVALIDATE__(CONTROL* c) {
    // The check and the write can cause further focus changes or move notices that lead back here;
    // those pass at once instead of starting a second check.
    if (!c || validating_) return true;
    c = standing_for(c);
    validating_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{validating_};
    if (c->MODIFIED()) c->UPDATE__();
    // A value that has not changed is neither checked nor written, and counts as passed.
    if (c->VALUECHANGED()) {
        if (!c->PERFORMVALIDATIONS()) {
            // UPDATESTATUS__ shows the stored status, so it has to be set first.
            STATUS(c->STATUS());
            UPDATESTATUS__();
            mark_refused(*c, true);
            return false;
        }
        // The field keeps the text as typed for its check (a code field's
        // description is longer than the code the record holds).
        gathering_ = hold_echo_ ? c : nullptr;
        struct Done {
            CONTROL*& c;
            // Ends the hold even if the write throws; a control left here would go on missing its
            // field's notices.
            ~Done() { c = nullptr; }
        } done{gathering_};
        c->GATHER__();
    }
    mark_refused(*c, false);
    // Runs after each pass, also when there was nothing to write.
    PREVALIDATE();
    return true;
}

bool DATAWINDOW::write_current() { return DOVALIDATE__(CURRENTCONTROL()); }

// Finds the first linked control whose check fails, reports and marks it, and returns it; null
// means none failed. Nothing is written to the record. With marked_only, just the fields refused
// earlier are tried again.
CONTROL* DATAWINDOW::failed_control(bool marked_only) {
    for (CONTROL* c : controls()) {
        if (!c->SERVER()) continue;
        if (marked_only && !marked_refused(*c)) continue;
        if (c->MODIFIED()) c->UPDATE__();
        if (c->PERFORMVALIDATIONS()) continue;
        STATUS(c->STATUS());
        UPDATESTATUS__();
        mark_refused(*c, true);
        return c;
    }
    return nullptr;
}

void DATAWINDOW::SCATTER__() {
    for (CONTROL* c : controls())
        if (c->SERVER()) {
            c->SCATTER__();
            mark_refused(*c, false);
        }
}

bool DATAWINDOW::GATHER__() {
    bool ok = true;
    for (CONTROL* c : controls()) {
        if (!c->SERVER()) continue;
        if (c->MODIFIED()) c->UPDATE__();
        // Goes on after a failure, so one field does not keep the others from being written.
        // PERFORMVALIDATIONS is not called here, so a caller wanting checks first can use
        // failed_control().
        if (!c->GATHER__()) ok = false;
    }
    return ok;
}

void DATAWINDOW::UNDOALL() {
    for (CONTROL* c : controls())
        if (c->SERVER()) {
            c->UNDO();
            mark_refused(*c, false);
        }
}

// A failed check is said as the status bar's error text.
void DATAWINDOW::UPDATESTATUS__() { shell_status_message(*this, status_, true); }

void DATAWINDOW::STATUSMESSAGE(const HyperLabelPtr& message, long kind) { shell_status_message(*this, message); }

// ---- views and moves

ObjectPtr DATAWINDOW::BROWSER() const { return browser_; }

void DATAWINDOW::VIEWFORM() {
    if (browser_ && browser_->HANDLE()) browser_->HANDLE()->hide();
    if (QScrollArea* scroll = frame_ ? frame_->scroll_area() : nullptr) scroll->show();
    if (surface_ && surface_->HANDLE()) surface_->HANDLE()->show();
    // Read before the view changes. Coming from the table, the fields are filled again because the
    // browser may have moved the record.
    const bool was_table = current_view_ == Symbol("BROWSEVIEW");
    current_view_ = Symbol("FORMVIEW");
    if (was_table) SCATTER__();
}

void DATAWINDOW::VIEWTABLE() {
    if (!server_ || !frame_ || !frame_->HANDLE()) return;
    // A refused value keeps the user in the form, where its mark can be seen.
    if (!write_current()) return;
    if (!browser_) {
        browser_ = std::make_shared<DATABROWSER>(this, 0, POINT{0, 0}, DIMENSION{0, 0});
        // The browser is no control of the form: it takes the surface's place in the frame.
        release_control(*browser_);
        if (QWidget* bw = browser_->HANDLE()) {
            bw->setParent(frame_->HANDLE());
            if (auto* lay = frame_->HANDLE()->layout()) lay->addWidget(bw);
        }
    }
    browser_->USE(server_);
    if (QScrollArea* scroll = frame_->scroll_area()) scroll->hide();
    if (surface_ && surface_->HANDLE()) surface_->HANDLE()->hide();
    // Shown before SETFOCUS below, as a hidden widget cannot take the focus.
    if (QWidget* bw = browser_->HANDLE()) bw->show();
    current_view_ = Symbol("BROWSEVIEW");
    browser_->REFRESH();
    browser_->SETFOCUS();
}

bool DATAWINDOW::table_view() const { return browser_ && current_view_ == Symbol("BROWSEVIEW"); }

// The shared start of the form's moves: the edit is written first, and a refused one stops the
// move.
bool DATAWINDOW::move(const std::function<bool()>& step, int direction) {
    if (!write_current()) return false;
    // This test comes before the step because the steps cast to DBSERVER without checking.
    if (!std::dynamic_pointer_cast<DBSERVER>(server_)) return false;
    return step();
}

bool DATAWINDOW::GOTOP() {
    // In the table view the browser makes the move, so that its highlighted row follows.
    if (table_view()) return browser_->GOTOP();
    return move([this] { return std::static_pointer_cast<DBSERVER>(server_)->GOTOP(); }, 0);
}

bool DATAWINDOW::GOBOTTOM() {
    if (table_view()) return browser_->GOBOTTOM();
    return move([this] { return std::static_pointer_cast<DBSERVER>(server_)->GOBOTTOM(); }, 0);
}

bool DATAWINDOW::SKIPNEXT() {
    if (table_view()) return browser_->SKIPNEXT();
    return move([this] {
        auto db = std::static_pointer_cast<DBSERVER>(server_);
        bool ok = db->SKIP(1);
        // Past the last record: back onto it.
        if (db->EOF_()) db->SKIP(-1);
        return ok;
    }, 1);
}

bool DATAWINDOW::SKIPPREVIOUS() {
    if (table_view()) return browser_->SKIPPREVIOUS();
    return move([this] {
        auto db = std::static_pointer_cast<DBSERVER>(server_);
        bool ok = db->SKIP(-1);
        // Before the first record, GOTOP puts the server back on it; ok was taken earlier and is
        // not changed by this.
        if (db->BOF()) db->GOTOP();
        return ok;
    }, -1);
}

// ---- by name

void register_data_window_classes() {
    // An argument that was not passed reads as null here and as an empty text in the helper below.
    auto obj = [](const Array& a, std::size_t i) { return i < a.size() ? a[i].object() : nullptr; };
    auto str = [](const Array& a, std::size_t i) { return i < a.size() ? a[i].str() : std::string(); };
    define_class("FORMFRAME", "WINDOW");
    define_class("__FORMDIALOGWINDOW", "WINDOW");
    define_class("DATAWINDOW", "WINDOW")
        .factory([=](const Array& a) -> ObjectPtr {
            // Arguments are owner, resource and control id, the last 0 if absent.
            auto w = std::make_shared<DATAWINDOW>(obj(a, 0), str(a, 1), a.size() > 2 ? static_cast<unsigned>(a[2].integer()) : 0u);
            return w;
        })
        .method<DATAWINDOW>("USE", [](DATAWINDOW& w, const Array& a) {
            // A missing argument, or an object that is no data server, becomes null and so
            // detaches the window.
            return Usual(w.USE(std::dynamic_pointer_cast<DATASERVER>(a.empty() ? nullptr : a[0].object())));
        })
        .access<DATAWINDOW>("SERVER", [](DATAWINDOW& w, const Array&) { return Usual(ObjectPtr(w.SERVER())); })
        .access<DATAWINDOW>("CONTROLS", [](DATAWINDOW& w, const Array&) { return Usual(w.CONTROLS()); })
        .access<DATAWINDOW>("ACONTROLS", [](DATAWINDOW& w, const Array&) { return Usual(w.CONTROLS()); })
        .access<DATAWINDOW>("SURFACE", [](DATAWINDOW& w, const Array&) { return Usual(ObjectPtr(w.SURFACE())); })
        .method<DATAWINDOW>("__GETFORMSURFACE", [](DATAWINDOW& w, const Array&) { return Usual(ObjectPtr(w.SURFACE())); })
        .access<DATAWINDOW>("FORMFRAME", [](DATAWINDOW& w, const Array&) { return Usual(ObjectPtr(w.FORMFRAME())); })
        .access<DATAWINDOW>("CURRENTCONTROL", [](DATAWINDOW& w, const Array&) {
            CONTROL* c = w.CURRENTCONTROL();
            // No current control gives an empty value, not a null object.
            return c ? Usual(c->weak_from_this().lock()) : Usual();
        })
        .assign<DATAWINDOW>("CURRENTCONTROL", [](DATAWINDOW& w, const Array& a) {
            // An object that is no control counts as null and clears the remembered control.
            w.CURRENTCONTROL(dynamic_cast<CONTROL*>(a.empty() ? nullptr : a[0].object().get()));
        })
        .access<DATAWINDOW>("STATUS", [](DATAWINDOW& w, const Array&) { return Usual(ObjectPtr(w.STATUS())); })
        .assign<DATAWINDOW>("STATUS", [](DATAWINDOW& w, const Array& a) {
            w.STATUS(std::dynamic_pointer_cast<HYPERLABEL>(a.empty() ? nullptr : a[0].object()));
        })
        .access<DATAWINDOW>("CURRENTVIEW", [](DATAWINDOW& w, const Array&) { return Usual(w.CURRENTVIEW()); })
        .access<DATAWINDOW>("BROWSER", [](DATAWINDOW& w, const Array&) { return Usual(w.BROWSER()); })
        .method<DATAWINDOW>("VIEWFORM", [](DATAWINDOW& w, const Array&) { w.VIEWFORM(); })
        .method<DATAWINDOW>("VIEWTABLE", [](DATAWINDOW& w, const Array&) { w.VIEWTABLE(); })
        .method<DATAWINDOW>("GOTOP", [](DATAWINDOW& w, const Array&) { return Usual(w.GOTOP()); })
        .method<DATAWINDOW>("GOBOTTOM", [](DATAWINDOW& w, const Array&) { return Usual(w.GOBOTTOM()); })
        .method<DATAWINDOW>("SKIPNEXT", [](DATAWINDOW& w, const Array&) { return Usual(w.SKIPNEXT()); })
        .method<DATAWINDOW>("SKIPPREVIOUS", [](DATAWINDOW& w, const Array&) { return Usual(w.SKIPPREVIOUS()); })
        .method<DATAWINDOW>("UNDOALL", [](DATAWINDOW& w, const Array&) { w.UNDOALL(); })
        .method<DATAWINDOW>("__SCATTER", [](DATAWINDOW& w, const Array&) { w.SCATTER__(); })
        .method<DATAWINDOW>("__GATHER", [](DATAWINDOW& w, const Array&) { return Usual(w.GATHER__()); })
        .method<DATAWINDOW>("NOTIFY", [](DATAWINDOW& w, const Array& a) {
            // Without a code the call falls to whatever NOTIFY does with 0.
            return w.NOTIFY(a.empty() ? 0 : static_cast<long>(a[0].integer()), a.size() > 1 ? a[1] : Usual());
        })
        .method<DATAWINDOW>("OVERRIDE", [](DATAWINDOW& w, const Array&) { w.OVERRIDE(); })
        .method<DATAWINDOW>("ENABLEMINBOX", [](DATAWINDOW& w, const Array& a) { w.ENABLEMINBOX(a.empty() || a[0].logic()); })
        .method<DATAWINDOW>("ENABLEMAXBOX", [](DATAWINDOW& w, const Array& a) { w.ENABLEMAXBOX(a.empty() || a[0].logic()); })
        .access<DATAWINDOW>("CONTEXTMENU", [](DATAWINDOW& w, const Array&) { return Usual(ObjectPtr(w.CONTEXTMENU())); })
        .assign<DATAWINDOW>("CONTEXTMENU", [](DATAWINDOW& w, const Array& a) {
            w.CONTEXTMENU(std::dynamic_pointer_cast<kv::MENU>(a.empty() ? nullptr : a[0].object()));
        })
        .assign<DATAWINDOW>("MENU", [](DATAWINDOW& w, const Array& a) {
            // Calls the virtual MENU, so on a data dialog this also docks the new menu bar and
            // toolbar.
            w.MENU(std::dynamic_pointer_cast<kv::MENU>(a.empty() ? nullptr : a[0].object()));
        });
}

} // namespace kv
