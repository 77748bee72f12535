#pragma once
// "Ausgewählte Datensätze kopieren oder löschen": every find record of the
// set open in the entry form in a marking grid; Space marks, the marked
// records are deleted (birds with their nest cards) or copied into another set.
#include <memory>
#include <string>
#include <vector>

#include "forms/appdialogwindow.h"
#include "platform/gui/control.h"
#include "search/tbrowseread.h"

namespace kv {

class MARK_TBCWIN;
class BASETBROWSE;
class DBMELVOS;

class DLGDSKOPIE_FM : public APPDIALOGWINDOW {
public:
    explicit DLGDSKOPIE_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGDSKOPIE_FM"; }
    std::shared_ptr<MARK_TBCWIN> TBC1() const { return grid_; }
    CONTROL* control(const std::string& name) const { return control_by_name(name); }

protected:
    std::vector<ControlPtr> all_;
    std::shared_ptr<MARK_TBCWIN> grid_;
};

class DLGDSKOPIE : public DLGDSKOPIE_FM, public BrowseLayoutFields {
public:
    // owner: the complex search, whose owner is the shell with the open entry form.
    explicit DLGDSKOPIE(ObjectPtr owner);
    ~DLGDSKOPIE() override;
    const char* class_name() const override { return "DLGDSKOPIE"; }

    // Without an open set there is nothing to show.
    void SHOW(int state = SHOWNORMAL) override;

    // Copies the marked records into a set named in the file dialog.
    void PSHKOPIEREN();
    void PSHLOESCHEN();
    void PSHCANCEL();
    std::shared_ptr<DBMELVOS> server() const { return server_; }

private:
    ObjectPtr shell() const;
    std::shared_ptr<DBMELVOS> server_;
};

// The grid's key hook: Space toggles the current record's mark and moves on
// (handled: 0); every other key goes to the grid (1).
long CHOICEHANDLER(BASETBROWSE& grid, long key);

void register_copy_dialog_classes();

} // namespace kv
