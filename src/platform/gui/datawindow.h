#pragma once
// The data window: an MDI child of the shell (or a top-level window without
// one) whose controls sit on a form surface inside a form frame, and which
// binds its controls to the fields of a data server.
//
//   data window (QMdiSubWindow) -> FORMFRAME (QWidget) -> its scroll area
//     -> SURFACE (QWidget, the controls)
//
// Control notifications reach the surface's DISPATCH first; the default
// surface hands them to the data window. A program can replace the surface
// class once for the whole process.
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/window.h"
#include "platform/xbase/dataserver.h"

class QMdiSubWindow;
class QMenu;

namespace kv {

class DATABROWSER;
class DATAWINDOW;
class PUSHBUTTON;
class RADIOBUTTONGROUP;

// Flags of the window-menu entries (by position, greyed).
inline constexpr unsigned MF_ENABLED = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_BYPOSITION = 0x0400;

// The form's frame: owns the surface, owned by the data window.
class FORMFRAME : public WINDOW {
public:
    explicit FORMFRAME(DATAWINDOW& owner);
    const char* class_name() const override { return "FORMFRAME"; }
    DATAWINDOW* data_window() const { return data_window_; }
    ObjectPtr OWNER() const override;
    // The scroll area that holds the surface: a window smaller than its
    // form shows scroll bars.
    QScrollArea* scroll_area() const { return scroll_; }

private:
    DATAWINDOW* data_window_;
    QPointer<QScrollArea> scroll_;
};

// The form surface: a modeless dialog on which the controls sit.
class FORMDIALOGWINDOW__ : public WINDOW {
public:
    explicit FORMDIALOGWINDOW__(FORMFRAME& frame);
    const char* class_name() const override { return "__FORMDIALOGWINDOW"; }
    DATAWINDOW* data_window() const { return frame_ ? frame_->data_window() : nullptr; }
    ObjectPtr OWNER() const override { return frame_ ? frame_->weak_from_this().lock() : nullptr; }

    // Control notifications go on to the data window; IDOK presses the
    // default button, IDCANCEL does nothing, WM_NEXTDLGCTL moves the focus;
    // menu commands are not delivered.
    long DISPATCH(EVENT& e) override;
    // Return and Escape a control leaves alone become IDOK and IDCANCEL;
    // Tab and Shift+Tab move along the data window's tab stops.
    bool dialog_key(QKeyEvent* ke) override;

    // The process-wide replacement of the surface class: every data window
    // made afterwards gets its surface from the factory (null: the default).
    using Factory = std::function<std::shared_ptr<FORMDIALOGWINDOW__>(FORMFRAME&)>;
    static void register_class(Factory factory);
    static std::shared_ptr<FORMDIALOGWINDOW__> make(FORMFRAME& frame);

protected:
    bool keys_are_commands() const override { return true; }
    WINDOW* control_menu_target() override;

private:
    FORMFRAME* frame_;
};
using FormSurfacePtr = std::shared_ptr<FORMDIALOGWINDOW__>;

// The window menu of the child, addressed by position as the system's is:
// 0 Restore, 1 Move, 2 Size, 3 Minimize, 4 Maximize, 5 separator, 6 Close,
// 7 separator, 8 Next window.
class ChildWindowMenu {
public:
    enum Role { Restore, Move, Size, Minimize, Maximize, Separator, Close, Next };
    struct Entry {
        Role role;
        bool enabled = true;
    };
    ChildWindowMenu();
    // Deletes the entry at a position; FALSE when there is none.
    bool delete_by_position(int pos);
    // MF_GRAYED or MF_DISABLED in the flags greys, else enables; FALSE without an entry there.
    bool enable_by_position(int pos, unsigned flags);
    // Enables or greys the entry of a system command (SC_CLOSE).
    bool enable_command(unsigned sc, bool on);
    int count() const { return static_cast<int>(entries_.size()); }
    const Entry* at(int pos) const;
    // Whether the Close command is there and enabled.
    bool close_enabled() const;
    bool enabled = true;

private:
    std::vector<Entry> entries_;
};

class DATAWINDOW : public WINDOW, public DataClient {
public:
    // owner: the shell (the window becomes its MDI child) or another window
    // or nothing (a top-level window); resource: the form template's name.
    DATAWINDOW(ObjectPtr owner = nullptr, const std::string& resource = {}, unsigned control_id = 0);
    ~DATAWINDOW() override;
    const char* class_name() const override { return "DATAWINDOW"; }

    // The end-of-construction hook.
    virtual void OVERRIDE() {}
    const std::string& resource_name() const { return resource_; }
    unsigned control_id() const { return control_id_; }

    // ---- structure
    std::shared_ptr<kv::FORMFRAME> FORMFRAME() const { return frame_; }
    FormSurfacePtr SURFACE() const { return surface_; }
    FormSurfacePtr GETFORMSURFACE__() const { return surface_; }
    QWidget* canvas() const override;
    QMdiSubWindow* subwindow() const;
    // A form whose controls follow the window's size (a grid that grows with
    // it) opens at its first size but may shrink below it.
    void form_follows_size(QSize first) { first_size_ = first; }
    // The controls in creation order.
    Array CONTROLS() const;
    const std::vector<CONTROL*>& data_controls() const { return data_controls_; }
    const std::vector<RADIOBUTTONGROUP*>& radio_groups() const { return radio_groups_; }
    std::vector<ObjectPtr>& SUBFORMS() { return subforms_; }
    CONTROL* CURRENTCONTROL() const;
    void CURRENTCONTROL(CONTROL* c);
    HyperLabelPtr STATUS() const { return status_; }
    void STATUS(HyperLabelPtr s) { status_ = std::move(s); }

    void ENABLEMINBOX(bool on = true);
    void ENABLEMAXBOX(bool on = true);
    // 1: fixed, 2: sizable.
    long BORDER() const { return border_; }
    void BORDER(long style);

    void SHOW(int state = SHOWNORMAL) override;
    void SETFOCUS() override;
    void CAPTION(const std::string& text) override;
    using WINDOW::CAPTION;
    void MENU(std::shared_ptr<kv::MENU> menu) override;
    using WINDOW::MENU;

    // ---- window menu, level, properties
    ChildWindowMenu& window_menu() { return window_menu_; }
    // Rebuilds the native window menu after changes (also done before it opens).
    void refresh_window_menu();
    // The windows of this window's level in z-order, topmost first.
    std::vector<WINDOW*> level_windows() const;
    void set_property(const std::string& name, const Usual& value);
    Usual get_property(const std::string& name) const;
    Usual remove_property(const std::string& name);

    // ---- events
    long DISPATCH(EVENT& e) override;
    bool dialog_key(QKeyEvent* ke) override;
    WINDOW* notification_window() override { return surface_ ? static_cast<WINDOW*>(surface_.get()) : this; }
    void MENUCOMMAND(MENUCOMMANDEVENT& e) override;
    // The entry point of menu commands: the window's method of the event name, else MENUCOMMAND.
    virtual void PREMENUCOMMAND__(MENUCOMMANDEVENT& e);
    // A control's own context menu chose an item.
    void control_menu_command(CONTROL& c, unsigned id);

    // ---- data binding
    DataServerPtr SERVER() const { return server_; }
    virtual bool USE(DataServerPtr server);
    Usual NOTIFY(long code, const Usual& description) override;
    virtual void REGISTERFIELDLINKS__(const DataServerPtr& server);
    virtual void AUTOLAYOUT__();
    virtual void SETUPDATACONTROL__(CONTROL& c);
    virtual void UNREGISTERDATACONTROL__(CONTROL& c);
    // Checks and writes a control; FALSE when its check failed.
    virtual bool DOVALIDATE__(CONTROL* c);
    virtual bool PREVALIDATE() { return true; }
    virtual void SCATTER__();
    virtual bool GATHER__();
    virtual void UNDOALL();
    virtual void UPDATESTATUS__();
    virtual void STATUSMESSAGE(const HyperLabelPtr& message, long kind = 1);
    // Writes the current control (before a move, a command or a click).
    bool write_current();
    // The first bound control whose shown value fails its check (an
    // unreadable date), marked, its message in the status bar; null when none.
    // marked_only: only a control whose value its check refused when it was
    // left and that still shows it (a stored value never typed over passes).
    CONTROL* failed_control(bool marked_only = false);

    // ---- views and moves
    // #FORMVIEW (the surface) or #BROWSEVIEW (the table view).
    Symbol CURRENTVIEW() const { return current_view_; }
    // Shows the surface again in place of the table view.
    virtual void VIEWFORM();
    // Shows the table view (BROWSER, made at first use over the window's
    // server) in place of the surface; nothing without a server. While it is
    // shown, GOTOP, GOBOTTOM, SKIPNEXT and SKIPPREVIOUS act on the browser.
    virtual void VIEWTABLE();
    ObjectPtr BROWSER() const;
    DATABROWSER* browser() const { return browser_.get(); }
    virtual bool GOTOP();
    virtual bool GOBOTTOM();
    virtual bool SKIPNEXT();
    virtual bool SKIPPREVIOUS();

    // The field name a control binds to: its field spec's name, else its NAMESYM.
    static Symbol field_name_of(const CONTROL& c);
    PUSHBUTTON* default_button() const;
    void adopt_control(CONTROL& c, QWidget* w, POINT origin, DIMENSION size) override;
    // Follows the MDI area's activation (old child first).
    void mdi_activated(bool on);

protected:
    // Builds a top-level window instead of an MDI child (the data dialog).
    struct TopLevel {};
    DATAWINDOW(TopLevel, ObjectPtr owner, const std::string& resource, unsigned control_id);
    void build(bool as_child);
    void on_closed() override;
    QWidget* top_widget() const;
    WINDOW* control_menu_target() override { return this; }

private:
    // At the first show: the size the form needs, within the space there is.
    void fit_first_size();
    void watch_focus(CONTROL& c, bool gained);
    bool table_view() const;
    bool move(const std::function<bool()>& step, int direction);
    void unlink_all();

    std::string resource_;
    unsigned control_id_ = 0;
    std::shared_ptr<kv::FORMFRAME> frame_;
    FormSurfacePtr surface_;
    std::vector<CONTROL*> data_controls_;
    std::vector<RADIOBUTTONGROUP*> radio_groups_;
    std::vector<ObjectPtr> subforms_;
    // Controls the automatic layout made (the window keeps them).
    std::vector<std::shared_ptr<CONTROL>> auto_controls_;
    QPointer<QWidget> current_control_;
    HyperLabelPtr status_;
    DataServerPtr server_;
    Symbol current_view_{"FORMVIEW"};
    std::shared_ptr<DATABROWSER> browser_;
    long border_ = 2;
    ChildWindowMenu window_menu_;
    QPointer<QMenu> native_menu_;
    // The window's own event filter, put on each control it adopts.
    QPointer<QObject> control_filter_;
    std::vector<std::pair<std::string, Usual>> properties_;
    ObjectPtr self_keep_;
    bool validating_ = false;
    // The field being written when it is left: the server's echo leaves its
    // text alone until the field's check has run, then shows what is stored.
    CONTROL* gathering_ = nullptr;
    CONTROL* echo_held_ = nullptr;
    bool hold_echo_ = false;
    bool sized_ = false;
    QSize first_size_;
};
using DataWindowPtr = std::shared_ptr<DATAWINDOW>;

// Registers the data window classes by name (done with the library's classes).
void register_data_window_classes();

} // namespace kv
