#pragma once
// The literature window: DTALITERATUR_FM lays out the nine edits, the grid
// of all sources and five buttons (template "dtaLiteratur_fm");
// DTALITERATUR keeps the master list of literature sources, refuses
// duplicates and, opened from the entry form, copies a new source into the
// set's literature list under the next free number and hands it back. Its
// menu item 15063 extends the master list from another set's list.
#include <memory>
#include <string>

#include "refs/reflistdialog.h"

namespace kv {

class DTALITERATUR_FM : public RefListDialog {
public:
    DTALITERATUR_FM(ObjectPtr owner, unsigned control_id = 0);
    const char* class_name() const override { return "DTALITERATUR_FM"; }
};

class DTALITERATUR : public DTALITERATUR_FM {
public:
    // owner, control id, server (not used), set-list flag.
    DTALITERATUR(ObjectPtr owner, unsigned control_id = 0, bool set_list = false);
    const char* class_name() const override { return "DTALITERATUR"; }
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
    void LISTEERWEITERN();
    void PREMENUCOMMAND__(MENUCOMMANDEVENT& e) override;
    void SHOW(int state = SHOWNORMAL) override;
    // The number the last copy into the set list was written under ("" when none).
    const std::string& handed_number() const { return handed_; }

private:
    void to_browse();
    // The dropped new source or the undone change after a cancel or a refusal.
    void drop_edit();

    bool set_list_ = false;
    long remembered_ = 0;
    bool from_new_ = false;
    std::string number_;
    std::string handed_;
};

// TRUE when no source of the master list equals the values in fields 2 to
// n (trailing blanks not counted, case counts); blank values in the array
// become empty texts.
bool DATENSATZABGLEICH(Array& values);

void register_literature_window_classes();

} // namespace kv
