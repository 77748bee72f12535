#pragma once
// WINSHELL: the shell base. Keeps the child windows that register with it
// (lookup by class, bulk closing and minimising, a broadcast of requests),
// the current child (the data window the shell treats as active), and the
// controls placed on the toolbar, which are enabled and disabled together.
// Switches on the status bar and carries the command that ends the program.
#include <memory>
#include <vector>

#include "platform/gui/control.h"
#include "shell/winshellserver.h"

namespace kv {

class WINSHELL : public WINSHELLSERVER {
public:
    explicit WINSHELL(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "WINSHELL"; }

    // Ends every registered child; a child that stays registered after its
    // end request is taken off the list, so the loop always ends.
    bool CLOSEALLCHILDWINDOWS();
    // The menu command "&Ende": ends the shell window (its close question decides).
    WINSHELL& QUERYBEENDEN();
    WINSHELL& REGISTERCHILD(const ObjectPtr& window);
    WINSHELL& UNREGISTERCHILD(const ObjectPtr& window);
    WINSHELL& WINICONIZED();
    WINSHELL& REGISTERTOOLBARCONTROL(const ObjectPtr& control);
    WINSHELL& UNREGISTERTOOLBARCONTROL(const ObjectPtr& control);
    // Sends "SERVERREFRESH" with the value to every child that has SHELLREQUEST.
    WINSHELL& UPDATEALL(const Usual& value);
    // An open child of the class that answers "SERVERSTATUS" with the value
    // by true, brought forward; null when none.
    ObjectPtr WINDOWNOTOPEN(const Usual& window_class, const Usual& value);
    const Usual& ACHILDOPTIONS() const { return child_options_; }
    const Usual& ACHILDOPTIONS(const Usual& v) { return child_options_ = v; }
    // Empty (NIL or a null object): clears; otherwise a data window.
    virtual WINSHELL& SETCHILD(const Usual& window);
    ObjectPtr CURRENTCHILD() const { return current_child_; }
    ObjectPtr GETCHILD(Symbol class_name) const;
    WINSHELL& DISABLETOOLBARCONTROLS();
    WINSHELL& ENABLETOOLBARCONTROLS();

    // The child list itself (ACHILDWINDOWS of the main shell).
    const ArrayPtr& child_list() const { return children_; }
    const ArrayPtr& toolbar_controls() const { return toolbar_controls_; }

    // Runs the destroy path of every child window (registered ones and the
    // windows in the MDI area) while the shell still exists.
    void destroy_children();
    // Before the program ends: every open window settles the change begun in
    // it (the registered ones, the MDI area's and the program's other
    // top-level windows). FALSE when the user keeps one of them.
    bool settle_children();

protected:
    void set_current_child(ObjectPtr w) { current_child_ = std::move(w); }
    // The child windows as destroy_children finds them; with top_level also
    // the shown top-level windows of the program (the data dialogs).
    std::vector<std::shared_ptr<WINDOW>> child_windows(bool top_level) const;

private:
    ArrayPtr children_ = std::make_shared<Array>();
    ArrayPtr toolbar_controls_ = std::make_shared<Array>();
    ObjectPtr current_child_;
    Usual child_options_;
};

} // namespace kv
