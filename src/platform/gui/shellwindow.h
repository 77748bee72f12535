#pragma once
// The MDI shell window: QMainWindow with a QMdiArea; icon, caption, menu
// with its toolbar, status bar, show states, the end-window request
// (QUERYCLOSE may veto, then CLOSE, then the window goes), the active child
// and the help-display slot. Closing the shell ends the application's EXEC.
#include <QIcon>

#include "platform/gui/window.h"

class QMainWindow;
class QMdiArea;
class QMdiSubWindow;

namespace kv {

class STATUSBAR;

// An icon resource by name: one registered at run time, else one of the
// program's resource index; an unknown name gives the program's plain icon.
class ICON : public Object {
public:
    explicit ICON(const std::string& resource = {});
    const char* class_name() const override { return "ICON"; }
    const QIcon& qicon() const { return icon_; }
    const std::string& resource() const { return resource_; }
    // Registers the picture of a named resource.
    static void register_resource(const std::string& name, const QIcon& icon);

private:
    std::string resource_;
    QIcon icon_;
};

class SHELLWINDOW : public WINDOW {
public:
    explicit SHELLWINDOW(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "SHELLWINDOW"; }

    QWidget* canvas() const override;
    // Shown, the window stays within the screen's free area.
    void SHOW(int state = SHOWNORMAL) override;
    QMainWindow* mainwindow() const;
    QMdiArea* mdi_area() const;

    void ICON(const std::shared_ptr<kv::ICON>& icon);
    std::shared_ptr<kv::ICON> ICON() const { return icon_; }
    void MENU(std::shared_ptr<kv::MENU> menu) override;
    using WINDOW::MENU;

    // Switches the status bar on (with the keyboard, memory and time panes the shell asks for).
    void ENABLESTATUSBAR(bool on = true);
    std::shared_ptr<kv::STATUSBAR> STATUSBAR() const { return statusbar_; }

    // The active MDI child's window object, or null.
    std::shared_ptr<WINDOW> GETACTIVECHILD() const;
    // Puts a widget into the MDI area as a child window.
    QMdiSubWindow* add_child(QWidget* w);

    void menu_highlight(unsigned id, const std::string& description) override;

    // Tooltips of the toolbar buttons on or off (on at start).
    void ENABLETOOLTIPS(bool on);
    bool tooltips_enabled() const { return tooltips_; }

protected:
    void on_closed() override;

private:
    std::shared_ptr<kv::ICON> icon_;
    std::shared_ptr<kv::STATUSBAR> statusbar_;
    bool tooltips_ = true;
};
using ShellWindowPtr = std::shared_ptr<SHELLWINDOW>;

} // namespace kv
