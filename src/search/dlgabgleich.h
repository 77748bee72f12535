#pragma once
// "Doublettenprüfung": two records side by side, field by field, in a
// three-column grid over the rows the caller prepared ({name, kept value,
// duplicate value}); each button ends the dialog with its code. The dialog
// reads and writes no table.
#include <memory>
#include <vector>

#include "forms/appdialogwindow.h"
#include "platform/gui/control.h"

namespace kv {

class BASETBROWSE;
class TBROWSECONTROL;

class DLGABGLEICH_FM : public APPDIALOGWINDOW {
public:
    explicit DLGABGLEICH_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGABGLEICH_FM"; }
    std::shared_ptr<TBROWSECONTROL> TBC1() const { return grid_; }
    CONTROL* control(const std::string& name) const { return control_by_name(name); }

protected:
    std::vector<ControlPtr> all_;
    std::shared_ptr<TBROWSECONTROL> grid_;
};

class DLGABGLEICH : public DLGABGLEICH_FM {
public:
    DLGABGLEICH(ObjectPtr owner, const Usual& rows, long kept, long duplicate);
    const char* class_name() const override { return "DLGABGLEICH"; }

    // Result codes 0 to 4.
    void PSHABBRECHEN() { ENDDIALOG(0); }
    void PSHWEITER() { ENDDIALOG(1); }
    void PSHAENDERN() { ENDDIALOG(2); }
    void PSHLOESCHEN() { ENDDIALOG(3); }
    void PSHKOPIEREN() { ENDDIALOG(4); }
};

// The skip hook of the row list: the row pointer moves by n, never past
// either end; the rows actually moved.
long ARRAYSKIP(BASETBROWSE& grid, long n);
// The write hook of column 3: the value is discarded.
bool WRITECOLUMN(const Usual& value, const Usual& server, BASETBROWSE& grid, const Usual& column);

void register_duplicate_dialog_classes();

} // namespace kv
