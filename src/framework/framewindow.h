#pragma once
// The framework's MDI frame window: a shell window with a status bar and a
// frame menu from a text menu definition, a registry of its child windows,
// opening of tables and other files, the enabling of frame-menu items and
// the framework-wide current frame window and frame menu.
#include <string>
#include <vector>

#include "forms/menuactions.h"
#include "framework/dd_framemenu.h"
#include "platform/gui/shellwindow.h"

namespace kv {

// Starts the viewer of a file kind ("write" or "notepad") with the name as
// one argument, never through a shell. With KORVAN_LAUNCHLOG=<file> nothing
// is started and "KIND<TAB>NAME" is appended to that file.
void launch_viewer(const std::string& kind, const std::string& name);
// The program a kind of file is shown with ("" or never set: the desktop's opener).
void set_viewer(const std::string& kind, const std::string& program);
std::string viewer(const std::string& kind);

// The framework's application icon: the icon resource "APPCLASS".
class APPCLASS : public ICON {
public:
    APPCLASS() : ICON("APPCLASS") {}
    const char* class_name() const override { return "APPCLASS"; }
};

// The frame window's class and members by name.
void register_framewindow_class();

class FRAMEWINDOW : public SHELLWINDOW {
public:
    explicit FRAMEWINDOW(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "FRAMEWINDOW"; }

    // The rest of construction (must run once the object is shared): drop
    // client, status bar, current frame window, menu (file name, array of
    // lines, class name as a symbol, or NIL for a class EMPTYSHELLMENU when
    // one exists), icon by resource id, caption.
    FRAMEWINDOW& INIT(const Usual& caption = Usual(), const Usual& menu = Usual(), const Usual& icon = Usual());

    // filter "" means "*.DBF"; returns the chosen name, "" when cancelled.
    std::string FILEOPEN(const std::string& filter = {}, const Usual& open = Usual());
    FRAMEWINDOW& DOOPENFILE(const std::string& name, const Usual& read_only = Usual());
    // Opens a table in a browse window; a subclass supplies it.
    virtual FRAMEWINDOW& NEWDATAWINDOW(const std::string& name, const Usual& read_only = Usual());
    // Files dropped on the frame: every existing one goes to DOOPENFILE.
    FRAMEWINDOW& DROP(const std::vector<std::string>& files);

    FRAMEWINDOW& REGISTERCHILD(const ObjectPtr& child);
    FRAMEWINDOW& UNREGISTERCHILD(const ObjectPtr& child) { return REMOVECHILD(child); }
    FRAMEWINDOW& REMOVECHILD(const ObjectPtr& child);
    FRAMEWINDOW& CLOSEALL();
    const std::vector<ObjectPtr>& children() const { return children_; }

    FRAMEWINDOW& WINDOWCASCADE();
    FRAMEWINDOW& WINDOWTILE();
    FRAMEWINDOW& WINDOWICON();

    // Each returns the frame menu's AITEMDISABLE, or NIL when there is no frame menu.
    Usual DISABLEFRAMEMENUITEM(const Usual& ids = Usual());
    Usual ENABLEFRAMEMENUITEM(const Usual& ids = Usual());
    Usual RESETFRAMEMENU();
    Usual REFRESHFRAMEMENU();

    // The first paint runs a subclass's APPSETUP once; FALSE ends the window.
    long DISPATCH(EVENT& e) override;
    // Without a help context the topic is the window's class name.
    void HELPREQUEST(HELPREQUESTEVENT& e) override;
    // Closes the children and replaces the menu; a menu that is not installed leaves none.
    FRAMEWINDOW& SETMENU(const Usual& menu);
    // The item's action from the menu's command list; the shell's own handling is not used.
    void MENUCOMMAND(MENUCOMMANDEVENT& e) override { MENUCOMMANDACTION(*this, e); }
    // Closes the children, clears the current values and tells the application to quit.
    void CLOSE(EVENT& e) override;
    // The brushes of the focus colour table go with the frame.
    void DESTROY() override;
    FRAMEWINDOW& FILEEXIT();

    int16_t SIFMNUBMPCNT = 0;
    int16_t SIWMNUBMPCNT = 0;

private:
    void install_menu(const Usual& menu);
    void accept_drops();
    std::vector<ObjectPtr> children_;
    bool first_paint_ = true;
};
using FrameWindowPtr = std::shared_ptr<FRAMEWINDOW>;

} // namespace kv
