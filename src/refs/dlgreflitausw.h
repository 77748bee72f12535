#pragma once
// The literature-list file pickers: DLGREFAUSW_FM (template "dlgRefAusw_fm")
// lists files of the data directory's "Daten\" folder; DLGREFLITAUSW lists
// the literature files of one species group ("V?????LI.DBF" for "V"),
// DLGREFAUSW the "RL" files, without one name.
#include <memory>
#include <string>

#include "forms/filelistdialog.h"

namespace kv {

class DLGREFAUSW_FM : public FileListDialog {
public:
    DLGREFAUSW_FM(ObjectPtr owner, const std::string& group);
    const char* class_name() const override { return "DLGREFAUSW_FM"; }

    // File names (no folder), in the order of the listing; empty when none matched.
    const Array& ADIRECTORY() const { return adirectory_; }
    const std::string& FILENAME() const { return filename_; }

    void LISTBOXSELECT(CONTROLEVENT& e) override;
    void PSHOK();
    void PSHABBRUCH();
    long DISPATCH(EVENT& e) override;

protected:
    // Lists the data directory's "Daten\" folder by the pattern; fills the list box.
    void fill(const std::string& pattern, const std::string& leave_out = {});

    Array adirectory_;
    std::string filename_;
};

class DLGREFLITAUSW : public DLGREFAUSW_FM {
public:
    DLGREFLITAUSW(ObjectPtr owner, const std::string& group);
    const char* class_name() const override { return "DLGREFLITAUSW"; }
    const Array& VERZEICHNIS();
};

class DLGREFAUSW : public DLGREFAUSW_FM {
public:
    DLGREFAUSW(ObjectPtr owner, const std::string& group, const std::string& leave_out);
    const char* class_name() const override { return "DLGREFAUSW"; }
    const Array& VERZEICHNIS();

private:
    std::string leave_out_;
};

// The pickers by name: DLGREFLITAUSW {owner, group}, DLGREFAUSW {owner, group, name} (once).
void register_literature_picker_classes();

} // namespace kv
