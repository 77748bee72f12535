#pragma once
// The reference pickers: small modal dialogs that browse one reference
// table in a grid and hand the record the user chose back to the check that
// opened them. DLGREFERENZ_FM is the dialog (grid "TBC1" and the buttons
// "Ok", "Index:" and "Abbrechen"), DLGREFERENZ binds the grid to the
// caller's server and routes Enter, double click, Esc and Ctrl+End. A
// picker never writes or closes the server it is handed; the caller does.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/appdialogwindow.h"
#include "grid/basetbrowse.h"

namespace kv {

class PUSHBUTTON;
class DBSERVER;

class DLGREFERENZ_FM : public APPDIALOGWINDOW {
public:
    explicit DLGREFERENZ_FM(ObjectPtr owner);
    const char* class_name() const override { return "DLGREFERENZ_FM"; }

    // Builds the dialog from "dlgReferenz_fm" (needs the finished object):
    // the grid, the three buttons, the caption "Auswahldialog...".
    void INIT_FM(const Usual& extra = Usual());

    TBROWSECONTROL* TBC1() const { return grid_.get(); }
    PUSHBUTTON* PSHOK_BUTTON() const { return ok_.get(); }
    PUSHBUTTON* PSHINDEX_BUTTON() const { return index_.get(); }
    PUSHBUTTON* PSHABBRECHEN_BUTTON() const { return cancel_.get(); }

protected:
    std::vector<ControlPtr> all_;
    std::shared_ptr<TBROWSECONTROL> grid_;
    std::shared_ptr<PUSHBUTTON> ok_, index_, cancel_;
};

class DLGREFERENZ : public DLGREFERENZ_FM {
public:
    explicit DLGREFERENZ(ObjectPtr owner);
    const char* class_name() const override { return "DLGREFERENZ"; }

    // The base construction: the dialog, the owner kept, the grid on the
    // source (a table server for kind 1, a list for kind 0) and the key handler.
    DLGREFERENZ& INIT(const ObjectPtr& owner, const Usual& source, bool close, long kind = 1);

    // The window that opened the picker.
    ObjectPtr OWNER() const override;

    // Modal, on the server's nearest rows when it stands past its end.
    void SHOW(int state = SHOWNORMAL) override;

    virtual void PSHOK();
    virtual void PSHABBRECHEN();
    virtual void PSHINDEX() {}
    // The grid's key callback: Enter and a double click choose, Esc and
    // Ctrl+End end without a choice (result 2); any other key is the grid's.
    long TBKEYHANDLER(BASETBROWSE& grid, long code, long kind);

    // The result of Esc, Ctrl+End and closing the window: never 1.
    static constexpr long kNoChoice = 2;
    // The result of "Ok" with no row to choose: the field stays as it was.
    static constexpr long kNothingChosen = 3;

    // Esc and Return reaching the dialog itself (the focus on a button).
    long DISPATCH(EVENT& e) override;

protected:
    // The grid's table server (null for a list).
    DBSERVER* table() const;
    std::weak_ptr<Object> owner_;
};

// A column showing a field of the server (the grid's when server is empty),
// with the pre and post callbacks and the formatted flag.
TbColumnPtr NEWTBFIELDCOLUMN(const Usual& heading, const Usual& server, const std::string& field,
                             bool formatted = true, const Usual& pre = Usual(), const Usual& post = Usual());

// The current-order look: colour-spec pair (5, 2) and the heading in the
// highlight colour; the reset look (3, 4) with a plain heading.
void highlight_column(BASETBROWSE& grid, long pos);
void reset_column(BASETBROWSE& grid, long pos);
// Colour-spec entry 5: the highlight colour on the highlight brush.
void define_highlight_spec(BASETBROWSE& grid);

// Sets the grid's key callback: the handler gets the grid, the key code and the event kind.
void install_key_handler(TBROWSECONTROL& grid, std::function<long(BASETBROWSE&, long, long)> handler);
// Before a picker shows: a server that stands past its end (a text that
// sorts after the last entry) goes to its last record, so that the grid
// opens on its last page rather than on empty rows.
void show_nearest_rows(TBROWSECONTROL* grid, DBSERVER* table);
// Esc and Return reaching a picker dialog itself (the focus on a button):
// Esc ends without a choice, Return in the grid goes to its key callback as
// Enter, on a button presses it. FALSE for any other event.
bool picker_dialog_keys(EVENT& e, TBROWSECONTROL* grid, const std::vector<PUSHBUTTON*>& buttons,
                        const std::function<void()>& no_choice);

// Creates a picker and runs its construction: T(owner), then INIT(owner, source).
template <class T> std::shared_ptr<T> make_picker(const ObjectPtr& owner, const Usual& source) {
    auto p = std::make_shared<T>(owner);
    p->INIT(owner, source);
    return p;
}

// Registers the picker classes by name, each creatable with (owner, server)
// (refclasses.cpp).
void register_reference_picker_classes();

} // namespace kv
