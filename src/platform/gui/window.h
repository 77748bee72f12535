#pragma once
// The library's window object. Each window object is separate from its Qt
// widget and holds it through a QPointer: a reference to a closed window
// stays valid, and SHOW, DESTROY and the accessors on it return at once.
#include <QPointer>
#include <QWidget>

class QKeyEvent;
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/event.h"
#include "platform/gui/eventloop.h"
#include "platform/gui/geometry.h"
#include "platform/runtime/hyperlabel.h"
#include "platform/runtime/usual.h"

namespace kv {

class MENU;
class CONTROL;
class RADIOBUTTON;
class FONT;
class BRUSH;

// Show states.
inline constexpr int SHOWNORMAL = 1, SHOWICONIZED = 2, SHOWCENTERED = 3, SHOWZOOMED = 4;

class WINDOW : public Object {
public:
    explicit WINDOW(ObjectPtr owner = nullptr);
    ~WINDOW() override;
    WINDOW(const WINDOW&) = delete;
    WINDOW& operator=(const WINDOW&) = delete;
    const char* class_name() const override { return "WINDOW"; }

    // The native window, or null once it is closed (IsWindow).
    QWidget* HANDLE() const { return widget_.data(); }
    // The library's window handle: a number, never 0 and unique while the
    // native window lives; 0 once it is gone. By name, HANDLE reads this number.
    long hwnd() const;
    // The window object of a window handle, or null.
    static WINDOW* from_handle(long handle);
    // This window as a control, or null.
    virtual CONTROL* as_control() { return nullptr; }
    bool is_open() const { return !widget_.isNull(); }
    // Where child controls live (the window itself unless a subclass says otherwise).
    virtual QWidget* canvas() const { return widget_.data(); }

    virtual ObjectPtr OWNER() const { return owner_.lock(); }
    void set_owner(ObjectPtr owner) { owner_ = owner; }
    // The owner as a window, or null.
    std::shared_ptr<WINDOW> owner_window() const;

    virtual void SHOW(int state = SHOWNORMAL);
    virtual void HIDE();
    // Closes the native window at once; the object stays valid. Twice is harmless.
    void DESTROY() override;
    bool is_visible() const;

    std::string CAPTION() const;
    virtual void CAPTION(const std::string& text);
    HyperLabelPtr HYPERLABEL() const { return hyperlabel_; }
    virtual void HYPERLABEL(HyperLabelPtr hl);
    Symbol NAMESYM() const { return hyperlabel_ ? hyperlabel_->NAMESYM() : Symbol(); }

    // Geometry in the library's terms.
    virtual POINT ORIGIN() const;
    virtual void ORIGIN(POINT p);
    virtual DIMENSION SIZE() const;
    virtual void SIZE(DIMENSION d);
    BOUNDINGBOX CANVASAREA() const;
    BOUNDINGBOX WINDOWAREA() const;
    // Size of a text in this window's font, in pixels.
    DIMENSION SIZETEXT(const std::string& text) const;
    // Centres the window on its owner (or the screen); show state 3 calls it.
    virtual WINDOW& CENTER();

    void ENABLE();
    void DISABLE();
    // Gives the window the keyboard focus. The window that had it gets its
    // focus-loss messages before this returns, also while the native window
    // is not the active one.
    virtual void SETFOCUS();
    void font(const std::shared_ptr<FONT>& f);
    // The window's background brush: the one assigned, else one of its
    // window colour (made once, so every caller gets the same object).
    std::shared_ptr<BRUSH> BACKGROUND() const;
    void BACKGROUND(std::shared_ptr<BRUSH> brush);

    // The window's menu (may be null). The menu members live in windowmenu.cpp.
    std::shared_ptr<kv::MENU> MENU() const { return menu_; }
    virtual void MENU(std::shared_ptr<kv::MENU> menu);
    // Context menu shown on a right click.
    std::shared_ptr<kv::MENU> CONTEXTMENU() const { return context_menu_; }
    void CONTEXTMENU(std::shared_ptr<kv::MENU> menu) { context_menu_ = std::move(menu); }
    ObjectPtr HELPDISPLAY() const;
    void HELPDISPLAY(ObjectPtr help) { help_display_ = std::move(help); }

    // Events. DISPATCH runs first for every event; its result is the event
    // return value. The base version does the library's own handling.
    virtual long DISPATCH(EVENT& e);
    long EVENTRETURNVALUE = 0;
    // Runs an event through DISPATCH as if it came from the native window
    // (what tests call to feed synthetic events).
    long dispatch_event(EVENT& e);

    virtual bool QUERYCLOSE(EVENT& e) { return true; }
    // A change begun in the window and neither saved nor abandoned is
    // settled before the window goes (its own closing or the program's end):
    // FALSE when the user keeps the window, which then must stay.
    virtual bool settle_pending_change() { return true; }
    virtual void CLOSE(EVENT& e) {}
    // The end-window request: WM_CLOSE -> QUERYCLOSE -> CLOSE -> destroy.
    virtual void ENDWINDOW(bool send_now = true);
    virtual void ACTIVATE(EVENT& e) {}
    virtual void DEACTIVATE(EVENT& e) {}
    virtual void MENUCOMMAND(MENUCOMMANDEVENT& e);
    virtual void MENUINIT(EVENT& e) {}
    // A help request nobody answers goes to the owner (a control's to its
    // window, a window's to its owner), so it ends at the shell.
    virtual void HELPREQUEST(HELPREQUESTEVENT& e);
    virtual void MOUSEBUTTONDOWN(MOUSEEVENT& e);
    virtual void FOCUSCHANGE(EVENT& e) {}
    virtual void KEYDOWN(KEYEVENT& e) {}
    virtual void KEYUP(KEYEVENT& e) {}
    virtual void MOVE(EVENT& e) {}
    virtual void RESIZE(EVENT& e) {}
    virtual void EXPOSE(EVENT& e) {}
    virtual void BUTTONCLICK(CONTROLEVENT& e);
    virtual void LISTBOXSELECT(CONTROLEVENT& e) {}
    virtual void LISTBOXCLICK(CONTROLEVENT& e) {}
    virtual void EDITFOCUSCHANGE(CONTROLEVENT& e) {}
    // A menu item is highlighted: the shell shows its description in the status bar.
    virtual void menu_highlight(unsigned id, const std::string& description) {}

    // Controls of this window in creation order. The members that deal with
    // them (lookups, keys, tab order, focus) live in windowcontrols.cpp.
    const std::vector<CONTROL*>& controls() const { return controls_; }
    CONTROL* control_by_id(unsigned id) const;
    CONTROL* control_by_name(std::string_view name) const;
    // Whether the focus change being delivered takes the focus to the
    // control of that name (a click on it, or its letter). A field left for
    // a cancel button is abandoned: its check must not open a picker first.
    bool focus_goes_to(std::string_view name) const;
    // Takes a control out of the window's list (it no longer belongs to the window).
    void release_control(CONTROL& c);

    // The window's own handling of a navigation key that the focused control
    // does not want (a dialog: Tab and Shift+Tab move along the tab stops,
    // Return is the OK command, Escape the Cancel command). True when taken.
    virtual bool dialog_key(QKeyEvent* ke);
    // Moves the focus to the next (or previous) tab stop among the controls,
    // wrapping at the ends, counted from the given control (null: the focused
    // one). A read-only edit is no stop while it is read-only.
    // A radio button of a group stands for the group: entering it, the focus
    // goes to the pressed button.
    void next_control(bool previous, CONTROL* from = nullptr);
    // An arrow key on a radio button: the focus goes to the next (or
    // previous) enabled button of its group, wrapping at the ends, and
    // presses it, as moving onto an automatic radio button does.
    void next_radio(RADIOBUTTON& from, bool previous);
    // Before a window comes up without a focus control: when its first tab
    // stop is a radio button of a group with another button pressed, the
    // pressed one is to take the focus.
    void prepare_first_focus();
    // The window order of a control (SetWindowPos without moving or sizing):
    // first in the tab chain when after is null, else right behind after.
    void place_control(CONTROL& c, const CONTROL* after);
    // The control that has the focus in this window, or null.
    CONTROL* focused_control() const;

    // The window that gets its controls' notifications (a data window's surface).
    virtual WINDOW* notification_window() { return this; }

    // Places a new control's widget in this window (the canvas, at the
    // library's position; a size of 0 x 0 leaves placement to a layout).
    virtual void adopt_control(CONTROL& c, QWidget* w, POINT origin, DIMENSION size);

    // The window object of a widget (or of its nearest ancestor that has one).
    static WINDOW* from_widget(const QWidget* w);

    // Convert between y-up canvas coordinates and Qt coordinates of the canvas.
    long canvas_height() const;

protected:
    // Installs the native window: marks it, filters its events.
    void set_widget(QWidget* w);
    // A control tells its owner when it gains or loses the focus.
    virtual void focus_notify(bool gained) {}
    // The window whose commands a choice from this window's own context menu is.
    virtual WINDOW& context_menu_target() { return *this; }
    // The window a control on this window leaves its context-menu choices to
    // (null: the control keeps them): a data window, or a form surface's data window.
    virtual WINDOW* control_menu_target() { return nullptr; }
    // Dialogs turn Esc and Enter into the Cancel and OK commands.
    virtual bool keys_are_commands() const { return false; }
    // A key the window's DISPATCH left alone: a control's own key handling
    // (pictures, overwrite mode). True when it took the key.
    virtual bool key_input(QKeyEvent* ke) { return false; }
    // Called once the native window is gone (closed or destroyed).
    virtual void on_closed() {}
    // TRUE: each paint of the native window first passes DISPATCH as WM_PAINT.
    bool paint_messages_ = false;
    bool focus_held_ = true;  // no focus-out since its last focus-in (or ever)
    // Rectangle of the owner's canvas in global coordinates (or the screen).
    QRect reference_rect() const;
    // Runs the close path; returns true when the window closed.
    bool close_request(EVENT& e);

private:
    friend class CONTROL;
    friend class WindowBridge;
    bool bridge_event(QObject* obj, QEvent* ev);
    bool key_press(QKeyEvent* ke);
    bool key_release(QKeyEvent* ke);
    // A control's WM_COMMAND notification, and a command of the window's menu or context menu.
    void control_notification(EVENT& e);
    void menu_command(EVENT& e);
    // The context menu at a screen point; false without one.
    bool show_context_menu(const QPoint& at);
    static void install_menu_accelerators();
    // A window going away lets go of its menu and of its controls.
    void detach_menu();
    void orphan_controls();
    void forget_control_widgets();

    QPointer<QWidget> widget_;
    QPointer<QObject> bridge_;
    std::weak_ptr<Object> owner_;
    HyperLabelPtr hyperlabel_;
    std::shared_ptr<kv::MENU> menu_;
    std::shared_ptr<kv::MENU> context_menu_;
    ObjectPtr help_display_;
    std::vector<CONTROL*> controls_;
    mutable std::shared_ptr<BRUSH> background_;
    bool closing_ = false;
    // A shown top-level window keeps its object alive until it closes.
    ObjectPtr keep_alive_;
};
using WindowPtr = std::shared_ptr<WINDOW>;

// Registers the library's classes and members by name (done by the first window).
void register_gui_classes();

// What lookups that find nothing answer.
inline const ObjectPtr NULL_OBJECT{};

// Pixels of a dialog-unit rectangle for a font (the dialog template's font).
QRect dialog_units_to_pixels(const QFont& font, int x, int y, int w, int h);
// The template font of the dialogs ("MS Sans Serif" 8 or its stand-in).
QFont dialog_font();

// System metrics the forms read: 2, 3, 21 scroll-bar sizes, 4 caption
// height, 15 menu height, 32 and 33 frame width and height.
long GETSYSTEMMETRICS(int index);

// The window object of the widget with the keyboard focus, or null.
ObjectPtr GETFOCUSEDOBJECT();

// Screen size (GETSCREENX/GETSCREENY); tests can set a fixed size.
DIMENSION screen_size();
void set_screen_size(DIMENSION d); // {0,0}: the real primary screen

// The beep (MessageBeep); tests can count or silence it.
void beep(unsigned type = 0xFFFFFFFFu);
void set_beep_hook(std::function<void(unsigned)> hook);

namespace gui {
// The window handle of a widget (given on first use; never 0 for a widget).
long handle_of(const QWidget* w);
// The live widget of a window handle, or null.
QWidget* widget_of_handle(long handle);
// Moves the keyboard focus to a widget of any kind (a label too). The widget
// that had the focus in that window gets its focus-out event first; both
// events are delivered before this returns, even in an inactive window.
void give_focus(QWidget* to, Qt::FocusReason reason = Qt::OtherFocusReason);
// The widgets of the focus change being delivered (either may be null).
QWidget* focus_change_from();
QWidget* focus_change_to();
// How the focus-in being delivered came: by Tab, by a click, given by the program.
Qt::FocusReason focus_in_reason();
// Sends a message to a window's DISPATCH now; returns its answer.
long send_message(WINDOW* target, unsigned message, unsigned long wparam = 0, long lparam = 0);
// Posts a message: the window's DISPATCH gets it after the current event is done.
void post_message(WINDOW* target, unsigned message, unsigned long wparam = 0, long lparam = 0);
// The same by window handle (nothing happens for a handle without a window object).
long send_message(long handle, unsigned message, unsigned long wparam = 0, long lparam = 0);
void post_message(long handle, unsigned message, unsigned long wparam = 0, long lparam = 0);
// The window object of the widget with the keyboard focus, or null.
WINDOW* focused_window();
} // namespace gui

} // namespace kv
