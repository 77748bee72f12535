#pragma once
// The dialog base of the program's dialogs (pickers, search, copy, settings,
// memo editor): the library's dialog window with the form bases' registry
// of controls and grids, showing with resize distances, tab order, focus and
// colouring, the release of everything after the dialog has ended, and the
// grid forwarding family.
#include <memory>
#include <string>

#include "forms/appform.h"

namespace kv {

class APPDIALOGWINDOW : public APPFORM<DIALOGWINDOW>, public DataClient {
public:
    // INIT: owner window, resource of the dialog template, modal flag.
    explicit APPDIALOGWINDOW(ObjectPtr owner = nullptr, const std::string& resource = {}, bool modal = true);
    const char* class_name() const override { return "APPDIALOGWINDOW"; }

    // ---- instance data of the dialog only
    ObjectPtr OSERVER;
    bool LFIELDLINKS = false;
    ArrayPtr ACONTROLS = std::make_shared<Array>();
    bool LFIRST = true;

    // ---- registry
    // A control is appended once; an array into an empty list becomes the
    // list itself (shared with the caller), else its new elements are appended.
    APPDIALOGWINDOW& REGISTERCONTROL(const Usual& x);
    // Destroys the registered controls whose windows exist; the list keeps its length with null objects.
    APPDIALOGWINDOW& UNREGISTERCONTROL();
    std::vector<ObjectPtr> form_controls() const override;

    // ---- showing and activation
    void SHOW(int state = SHOWNORMAL) override;
    void ACTIVATE(EVENT& e) override;

    // ---- events and layout
    // The subclass's dispatch and the focus-loss check of framework edits come first.
    long DISPATCH(EVENT& e) override;
    // A right click shows the grid's popup menu under a text-defined window
    // menu; the library's click handling is never called.
    void MOUSEBUTTONDOWN(MOUSEEVENT& e) override;
    void EXPOSE(EVENT& e) override;
    void RESIZE(EVENT& e) override;
    void CENTER(const Usual& reference) override;
    using APPFORM<DIALOGWINDOW>::CENTER;

    // ---- grid forwarding members of the dialog only
    APPDIALOGWINDOW& TBCONFIGURE() { return static_cast<APPDIALOGWINDOW&>(tb_forward("TBCONFIGURE", {})); }
    APPDIALOGWINDOW& PANHOME() { return static_cast<APPDIALOGWINDOW&>(tb_forward("PANHOME", {})); }

    // ---- ending: the library's ENDDIALOG ends it, DESTROYDIALOG releases what it held
    void ENDWINDOW(bool send_now = true) override { ENDWINDOW(Usual()); }
    void ENDWINDOW(const Usual& result);
    void CLOSEDIALOG() { DESTROYDIALOG(); }
    void DESTROYDIALOG();

    // ---- plain accessors
    HyperLabelPtr STATUS() const { return OSTATUS; }
    // Empty hooks a dialog class fills in around its construction.
    virtual void PREINIT() {}
    virtual void POSTINIT() {}

    // ---- data binding: the dialog's own server slot
    ObjectPtr SERVER() const { return OSERVER; }
    void SERVER(const Usual& server) { USE(server, Usual()); }
    DataServerPtr form_server() const override;
    // Attaches a data server, or a table opened on a name or file spec: on
    // success the dialog is its client, the controls are linked and filled.
    bool USE(const Usual& server, const Usual& close = Usual());
    // Fills OSERVER from USE's argument; FALSE when it is no usable data server.
    bool VERIFYDATASERVER__(const Usual& server);
    bool REGISTERFIELDLINKS__(const DataServerPtr& server) { return link_fields(server); }
    virtual void SCATTER__() { scatter_controls(); }
    virtual bool GATHER__() { return gather_controls(); }
    virtual void UNDOALL() { undo_controls(); }
    // The server's notices: fill, approve a move, a field changed, it closes, it moved.
    Usual NOTIFY(long code, const Usual& description) override;
    // Lets the server go from the controls and the dialog; FALSE without one.
    virtual bool UNLINK__();
    // Shows the message in the status bar of the shell the dialog belongs to.
    virtual void STATUSMESSAGE(const HyperLabelPtr& message, long kind = 1);

protected:
    void scatter_hook() override { SCATTER__(); }
    bool gather_hook() override { return GATHER__(); }
    bool& field_links_flag() override { return LFIELDLINKS; }
    bool is_dialog() const override { return true; }
};
using AppDialogWindowPtr = std::shared_ptr<APPDIALOGWINDOW>;

} // namespace kv
