#pragma once
// The common ground of the place-preset and the literature picker bases:
// the picker base's owner, grid binding and key handling with a fourth
// button "Löschen", a whole-row cursor and a tone on Ctrl+End. Deleting
// removes the current record from the browsed table at once; the picker
// stays open.
#include <memory>
#include <string>
#include <vector>

#include "forms/appdialogwindow.h"
#include "grid/basetbrowse.h"

namespace kv {

class PUSHBUTTON;
class DBSERVER;
struct DIALOGTEMPLATE;

class DeletingPicker : public APPDIALOGWINDOW {
public:
    // The dialog of the template: grid 101 and the buttons 100 "Löschen",
    // 102 "Ok", 103 "Index:", 104 "Abbrechen".
    DeletingPicker(ObjectPtr owner, const DIALOGTEMPLATE& tmpl);

    // The designer's construction (needs the finished object): the controls,
    // the 3-D look and the row cursor, the caption "Auswahldialog...".
    void INIT_FM();
    // The base's construction: the dialog, the owner kept, the grid bound to
    // the server with the close flag and the kind, the key handler.
    void INIT_BASE(const ObjectPtr& owner, const Usual& server, bool close, long kind = 1);

    TBROWSECONTROL* TBC1() const { return grid_.get(); }
    PUSHBUTTON* PSHOK_BUTTON() const { return ok_.get(); }
    PUSHBUTTON* PSHINDEX_BUTTON() const { return index_.get(); }
    PUSHBUTTON* PSHLOESCHEN_BUTTON() const { return delete_.get(); }
    PUSHBUTTON* PSHABBRECHEN_BUTTON() const { return cancel_.get(); }

    // The window that opened the picker.
    ObjectPtr OWNER() const override;

    // Modal, on the server's nearest rows when it stands past its end.
    void SHOW(int state = SHOWNORMAL) override;

    virtual void PSHOK();
    virtual void PSHABBRECHEN();
    virtual void PSHINDEX() {}
    virtual void PSHLOESCHEN() {}
    // Enter and a double click choose; Esc ends without a choice; Ctrl+End
    // sounds the tone first. Any other key is the grid's (1).
    long TBKEYHANDLER(BASETBROWSE& grid, long code, long kind);

    // The result of Esc, Ctrl+End and closing the window: never 1.
    static constexpr long kNoChoice = 2;
    // The result of "Ok" with no row to choose: the field stays as it was.
    static constexpr long kNothingChosen = 3;

    long DISPATCH(EVENT& e) override;

protected:
    // TBSERVER as a table server (null when none is bound).
    DBSERVER* table() const;
    // Asks "Löschen" (Yes, No, question icon, Yes the default); on Yes locks
    // the current record, deletes it and skips one back.
    void delete_current(const std::string& question);
    // The order's caption on the Index button and the highlight on a column.
    void show_order(const std::string& caption, long column);

    const DIALOGTEMPLATE& template_;
    std::vector<ControlPtr> all_;
    std::shared_ptr<TBROWSECONTROL> grid_;
    std::shared_ptr<PUSHBUTTON> ok_, index_, delete_, cancel_;
    std::weak_ptr<Object> owner_;
};

// Registers the place-preset and literature pickers by name (once).
void register_deleting_picker_classes();

} // namespace kv
