#pragma once
// The table view of an open file set: DTAARTBROWSE_FM lays out the grid and
// its four buttons (template "DTAARTBROWSE_FM"), DTAARTBROWSE browses the
// entry form's find-record server in that grid (one record pointer for
// both), with the column layout of [PunktTab] in the browse-layout file,
// and writes every changed cell at once under a record lock, through the
// cell checks of the code, species and date columns.
#include <memory>
#include <string>
#include <vector>

#include "forms/appdatawindow.h"
#include "grid/basetbrowse.h"

namespace kv {

class MYDBSERVER;

class DTAARTBROWSE_FM : public APPDATAWINDOW {
public:
    explicit DTAARTBROWSE_FM(ObjectPtr owner);
    const char* class_name() const override { return "DTAARTBROWSE_FM"; }
    CONTROL* control(const std::string& name) const { return control_by_name(name); }

protected:
    // The buttons and the grid TBC1 (3D look, grid lines, no grid-wide
    // editing); needs the window as a shared object.
    void build_controls();
    std::vector<ControlPtr> all_;
    TBrowseControlPtr tbc1_;
};

class DTAARTBROWSE : public DTAARTBROWSE_FM {
public:
    explicit DTAARTBROWSE(ObjectPtr owner);
    const char* class_name() const override { return "DTAARTBROWSE"; }

    // The making of the view over the shell's entry form (its servers open).
    DTAARTBROWSE& INIT();

    // ---- accessors
    ObjectPtr OTBROWSE() const override { return grid_; }
    TBROWSECONTROL* grid() const { return grid_.get(); }
    long INDEXNO() const { return indexno_; }
    void INDEXNO(long n) { indexno_ = n; }
    const ArrayPtr& INDEXARRAY() const { return indexarray_; }
    const std::string& fields() const { return felder_; }
    const std::string& captions() const { return caption_; }
    const std::vector<std::string>& widths() const { return breite_; }

    // ---- showing, closing
    void SHOW(int state = SHOWNORMAL) override;
    // The view goes only with the entry form.
    bool QUERYCLOSE(EVENT&) override { return false; }
    // An edit open in a cell is stored first; FALSE while its editor stays
    // open on a text that could not be stored (a box said why).
    bool settle_pending_change() override;

    // ---- layout
    void TBROWSEREAD();

    // ---- commands
    DTAARTBROWSE& PSHNEU();
    DTAARTBROWSE& PSHLOESCHEN();
    DTAARTBROWSE& PSHKARTEN();
    DTAARTBROWSE& PSHMASKE();
    void VIEWFORM() override;
    bool GOTOP() override;
    bool GOBOTTOM() override;
    bool SKIPNEXT() override;
    bool SKIPPREVIOUS() override;

    // ---- events
    // Enter or a double click opens the cell editor (0); anything else is the grid's (1).
    long TBKEYHANDLER(BASETBROWSE& grid, long key, long kind);
    void LISTBOXSELECT(CONTROLEVENT& e) override;
    void INDEXSELECT();
    // The order box shows the order the table is in (a change it could not make).
    void show_order_in_use(COMBOBOX& box);
    DTAARTBROWSE& STATUSMELDUNG(long code);

    // ---- cell writes
    // The checked columns: the check of the column's field, then the locked write.
    Usual REFCHECK(const Usual& value, const Usual& server, const Usual& grid, TBCOLUMN& column);
    // ORTSNAME, ORTLOKAL and BEOBACHT through their pictures.
    Usual WRITECOLUMN(const Usual& value, const Usual& server, const Usual& grid, TBCOLUMN& column);

    // ---- cell checks: each answers the text to store
    std::string ANZSPEZCHECK(bool force, const std::string& value);
    std::string VERHCHECK(bool force, const std::string& value);
    std::string KREISCHECK(bool force, const std::string& value);
    std::string SCHUCHECK(bool force, const std::string& value);
    std::string BIOCHECK(bool force, const std::string& value);
    std::string NACHWCHECK(bool force, const std::string& value);
    std::string QUELLCHECK(bool force, const std::string& value);
    // Writes ART, ARTCODE and RL_KAT of the chosen species together; after a
    // cancelled picker nothing is written. Answers the record's ART.
    std::string ARTCHECK(bool force, const std::string& value);
    // The normalised date, or the text unchanged (message in the status bar when wrong).
    std::string DATUMVALID(const std::string& text);

    ObjectPtr shell() const { return shell_.lock(); }
    ObjectPtr entry_form() const;
    std::shared_ptr<MYDBSERVER> melvos() const;

private:
    // The code-list check of one member.
    std::string code_cell_check(const char* check, bool force, const std::string& value);
    // The column settings by name (step 10 of the making).
    void apply_column_settings(TBCOLUMN& column);
    void switch_view_items(bool table_shown);

    std::weak_ptr<Object> shell_;
    TBrowseControlPtr grid_;
    std::string felder_, caption_;
    std::vector<std::string> breite_;
    long indexno_ = 0;
    ArrayPtr indexarray_ = std::make_shared<Array>();
};

// The default layout of [PunktTab]: fields, captions, widths.
extern const char* const PUNKTTAB_FELDER;
extern const char* const PUNKTTAB_BREITE;
const std::string& punkttab_captions();

// Makes DTAARTBROWSE creatable by name ({shell}) with its commands and members (once).
void register_table_view_classes();

} // namespace kv
