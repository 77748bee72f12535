#pragma once
// The data window base of the program's forms (the table view, the browse
// window): the library's data window with the form bases' registry of
// controls, grids and tab control, showing with tab order, focus and
// colouring, ending and destroying with grids and server, modality and the
// grid forwarding family.
#include <QObject>
#include <QPoint>
#include <QRect>
#include <memory>
#include <string>

#include "forms/appform.h"

namespace kv {

class APPDATAWINDOW : public APPFORM<DATAWINDOW> {
public:
    // INIT: owner window, resource of the form template, control identifier.
    explicit APPDATAWINDOW(ObjectPtr owner = nullptr, const std::string& resource = {}, unsigned control_id = 0);
    const char* class_name() const override { return "APPDATAWINDOW"; }

    // ---- instance data of the data window only
    bool LPREPARE = true;
    ArrayPtr AMENUGROUPS = std::make_shared<Array>();
    Symbol SCURRENTVIEW;
    ObjectPtr OTABCONTROL;
    bool LMODALSTYLE = false;
    bool LMODALLOOP = false;
    unsigned long NRESULT = 0;
    bool LMODAL = false;
    std::string CMODALPROP;
    bool LHIDDEN = false;
    bool LPARENTSCROLLTB = false;
    ArrayPtr AREGISTERVIEW = std::make_shared<Array>();

    // ---- registry
    // Enters the control once into the library's lists (radio-button groups in their own).
    APPDATAWINDOW& REGISTERCONTROL(const ObjectPtr& control);
    APPDATAWINDOW& REGISTERTABCONTROL(const ObjectPtr& tab) {
        OTABCONTROL = tab;
        return *this;
    }
    // Hands the page on to the tab control; FALSE without one.
    bool REGISTERTABPAGE(const Usual& page, const Usual& caption, const Usual& control, const Usual& enabled);
    std::vector<ObjectPtr> form_controls() const override;

    // ---- data binding: the library's server slot, lists and notifications with the form bases' hooks
    // Takes only a data server: the close flag (TRUE unless a logic FALSE) first, then the library's USE.
    APPDATAWINDOW& USE(const Usual& server, const Usual& close);
    using DATAWINDOW::USE;
    DataServerPtr form_server() const override { return SERVER(); }
    void REGISTERFIELDLINKS__(const DataServerPtr& server) override { link_fields(server); }
    bool FIELDLINKS() const { return field_links_; }
    void SCATTER__() override { scatter_controls(); }
    bool GATHER__() override { return gather_controls(); }
    void UNDOALL() override { undo_controls(); }
    // A radio button stands for its group; a changed control that fails its
    // own check shows its status. Nothing is written here (the gather does that).
    bool DOVALIDATE__(CONTROL* c) override;
    ArrayPtr ADBCONTAINER() const { return ADBCONTAINERS; }

    // ---- showing and activation
    void SHOW(int state = SHOWNORMAL) override;
    void ACTIVATE(EVENT& e) override;

    // ---- events
    // Tab pages, the subclass's dispatch, help, modal moves and focus-loss
    // checks come before the library's handling.
    long DISPATCH(EVENT& e) override;
    // The grid's popup menu first, else the library's click.
    void MOUSEBUTTONDOWN(MOUSEEVENT& e) override;
    // A click on the tab strip selects the page under the mouse.
    void MOUSEDOWN();
    void EXPOSE(EVENT& e) override;
    void RESIZE(EVENT& e) override;

    // ---- grid forwarding members of the data window only
    APPDATAWINDOW& TBCONFIGURE(const Usual& all = Usual()) { return static_cast<APPDATAWINDOW&>(tb_forward("TBCONFIGURE", {all})); }
    APPDATAWINDOW& TBPANHOME() { return static_cast<APPDATAWINDOW&>(tb_forward("TBPANHOME", {})); }

    // ---- ending
    // A number becomes the result; then the window ends.
    void ENDDIALOG(const Usual& result = Usual());
    void ENDWINDOW(bool destroy_parent = true) override { DESTROY(Usual(destroy_parent), Usual()); }
    void ENDWINDOW(const Usual& destroy_parent) { DESTROY(destroy_parent, Usual()); }
    // Releases grids, controls, child views, menu, server and tab control,
    // then the window. A flag that is not a logic value counts as TRUE.
    virtual void DESTROY(const Usual& destroy_parent, const Usual& unregister);
    void DESTROY() override { DESTROY(Usual(), Usual()); }
    void DESTROYDIALOG() {}

    // ---- modality
    void SETMODAL(bool on);
    bool ISMODAL() const { return LMODAL; }
    void SETMODALSTYLE(const Usual& style);
    unsigned long RESULT() const { return NRESULT; }

    // ---- plain accessors
    ObjectPtr PARENT() const { return oparent_.lock(); }
    HyperLabelPtr STATUS() const { return OSTATUS ? OSTATUS : DATAWINDOW::STATUS(); }
    using DATAWINDOW::STATUS;
    ObjectPtr TABCONTROL() const { return OTABCONTROL; }
    void TABCONTROL(const ObjectPtr& tab) { OTABCONTROL = tab; }
    Array ACONTROLS() const { return CONTROLS(); }

    // ---- layout and placement
    // Records the canvas size and the resize rows' distances.
    virtual void CALCNULLPOS();
    void CENTER(const Usual& reference) override;
    using APPFORM<DATAWINDOW>::CENTER;
    // Pulls a modal window moved out of its owner back inside it.
    void CHECKMODALPOS();
    // The private modal loop: runs until DESTROY ends it or the program quits.
    virtual void MESSAGEPUMP(long form_handle, long surface_handle);

    // ---- parent and child views
    APPDATAWINDOW& ASPARENTFORM();
    // Opens the child view of a registered class over this parent form (or
    // brings back the open one of that name); null on a form that is not a
    // parent form or for a class that is not registered.
    Usual VIEWCHILDFORM(const Usual& cls, const Usual& hide = Usual(), const Usual& arg1 = Usual(),
                        const Usual& arg2 = Usual());
    // Position of the view in the registry; 0 when it is not there.
    long ISVIEWACTIVE(const Usual& name) const;
    // The view of that name in the parent form's registry (this window's when it is one).
    ObjectPtr GETVIEWOBJECT(const Usual& name) const;
    APPDATAWINDOW& REGISTERVIEW(const Usual& name, const Usual& view, const Usual& has_grid);
    // One view leaves the registry; with the all-flag every other view is destroyed and the registry emptied.
    virtual void UNREGISTERVIEW(const Usual& name, const Usual& all = Usual());
    // On a child view: the parent comes back and the child goes.
    APPDATAWINDOW& VIEWPARENTFORM();
    Symbol APPCURRENTVIEW() const;
    void APPCURRENTVIEW__(const Usual& view);
    // Once per window: the resize distances, the modal mode over the other windows, the grids redrawn.
    virtual void PREPARE();

    // ---- frame-menu items (the frame window's text-defined menu) and menu groups
    // Results: the frame menu's disabled list, or the form when there is no frame menu.
    Usual DISABLEFRAMEMENUITEM(const Usual& items = Usual());
    Usual ENABLEFRAMEMENUITEM(const Usual& items = Usual());
    Usual REFRESHFRAMEMENU();
    APPDATAWINDOW& REFRESHFRAMEMENUITEMS();
    APPDATAWINDOW& ADDMENUGROUP(const Usual& name, const Usual& menu, const Usual& ids);
    APPDATAWINDOW& SENDMENUGROUP(const Usual& name, const Usual& method);

protected:
    // What CHECKMODALPOS reads of the system (screen rectangles, top-down),
    // its conversion to the owner's client coordinates and its move.
    virtual QRect owner_screen_rect() const;
    virtual QRect form_screen_rect() const;
    virtual long owner_toolbar_height() const;
    // The status bar's height plus 2, or 0 without one.
    virtual long owner_statusbar_height() const;
    virtual QPoint owner_screen_to_client(QPoint p) const;
    virtual void move_window(long left, long top, long width, long height);

    void scatter_hook() override { SCATTER__(); }
    bool gather_hook() override { return GATHER__(); }
    bool& field_links_flag() override { return field_links_; }
    bool is_dialog() const override { return false; }
    void autolayout_hook() override { AUTOLAYOUT__(); }

private:
    struct FrameMenu {
        ObjectPtr frame;     // the frame menu: item table, disabled list, toolbar
        ObjectPtr menu;      // where items are switched
        ObjectPtr toolbar;
    };
    // The frame menu the frame-menu members work on; no frame when there is none.
    FrameMenu frame_menu() const;
    static void switch_item(const FrameMenu& m, const Usual& id, bool on);
    void restore_parent_scrolling();

    struct Placement {
        ObjectPtr library_owner;
        ObjectPtr parent_view;
        long left = 0;
        long top = 0;
    };
    static Placement placement_of(const ObjectPtr& owner);
    APPDATAWINDOW(const Placement& p, ObjectPtr owner, const std::string& resource, unsigned control_id);

    std::weak_ptr<Object> oparent_;
    bool field_links_ = false;
    bool validating_ = false;
    // Ends the frame registration's timer with the object.
    QObject guard_;
};
using AppDataWindowPtr = std::shared_ptr<APPDATAWINDOW>;

// Registers both form bases by name (once).
void register_form_classes();

} // namespace kv
