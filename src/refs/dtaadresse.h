#pragma once
// The address window: DTAADRESSE_FM lays out the ten edits, the grid of all
// addresses and five buttons (template "dtaAdresse_fm"); DTAADRESSE keeps the
// master list of observers' addresses, gives each saved address its
// observer code and, opened from the entry form, copies it into the set's
// address list and hands the code back.
#include <memory>
#include <string>

#include "refs/reflistdialog.h"

namespace kv {

class DTAADRESSE_FM : public RefListDialog {
public:
    DTAADRESSE_FM(ObjectPtr owner, unsigned control_id = 0, const Usual& server = Usual());
    const char* class_name() const override { return "DTAADRESSE_FM"; }
};

class DTAADRESSE : public DTAADRESSE_FM {
public:
    // owner, control id, server, (unused), hand-back flag, set-copy flag.
    DTAADRESSE(ObjectPtr owner, unsigned control_id = 0, const Usual& server = Usual(), bool hand_back = false,
               bool set_copy = false);
    const char* class_name() const override { return "DTAADRESSE"; }
    // The opening steps after construction; FALSE when the master list did not open.
    bool open();

    void TBROWSEREAD() override;
    void TBROWSEINI() override;
    void PSHNEU();
    void PSHBEARBEITEN() override;
    void PSHSPEICHERN() override;
    void PSHLOESCHEN();
    void PSHOK();
    void SETREADONLY();
    void SETREADWRITE();
    void SHOW(int state = SHOWNORMAL) override;

private:
    // The browse state after a save or a cancel.
    void to_browse();
    // Writes the saved address into the set list: over the row of its old
    // or new code, else as a new row.
    void copy_to_set(const std::string& old_code, const std::string& code);

    bool hand_back_ = false;
    bool set_copy_ = false;
    long remembered_ = 0;
};

// Makes DTAADRESSE_FM, DTAADRESSE and the menus creatable by name (once).
void register_address_window_classes();

} // namespace kv
