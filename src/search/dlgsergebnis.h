#pragma once
// The result browse "Suchergebnis": a modal dialog with one grid over a
// result table. Opened by the complex search it shows the last result set
// and offers to delete it; opened by another window only "Abbrechen" remains.
#include <memory>
#include <string>
#include <vector>

#include "forms/appdialogwindow.h"
#include "platform/gui/control.h"
#include "search/tbrowseread.h"

namespace kv {

class TBROWSECONTROL;

class DLGSERGEBNIS_FM : public APPDIALOGWINDOW {
public:
    explicit DLGSERGEBNIS_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGSERGEBNIS_FM"; }
    std::shared_ptr<TBROWSECONTROL> TBC1() const { return grid_; }
    CONTROL* control(const std::string& name) const { return control_by_name(name); }

protected:
    std::vector<ControlPtr> all_;
    std::shared_ptr<TBROWSECONTROL> grid_;
};

class DLGSERGEBNIS : public DLGSERGEBNIS_FM, public BrowseLayoutFields {
public:
    // owner: the complex search (delete offered) or another window; file: the result find table.
    DLGSERGEBNIS(ObjectPtr owner, const std::string& file);
    const char* class_name() const override { return "DLGSERGEBNIS"; }

    bool LGELOESCHT() const { return geloescht_; }
    // Hands the server to the grid; with layout, the grid takes CFIELDS,
    // CHEADER and the widths and searches incrementally.
    void use_server(const std::shared_ptr<class DBSERVER>& server, bool layout);

    void PSHLOESCHEN();
    void PSHABBRECHEN();
    void PBCANCEL();

private:
    std::string file_;
    bool geloescht_ = false;
    bool from_search_ = false;
    std::shared_ptr<DBSERVER> server_;
};

// Erases a result set of the complex search: the find table, its index file
// in data_dir's INDEX folder, its own memo file and, for a bird set named
// ...AV, the nest-card table and its index file.
void delete_result_set(const std::string& file, const std::string& data_dir, const std::string& group);

// DLGSERGEBNIS_FM and DLGSERGEBNIS by name; DLGSERGEBNIS is created with its owner and the file.
void register_result_browse_classes();

} // namespace kv
