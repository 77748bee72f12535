#pragma once
// The file-set picker: lists the find-record files of one group in the
// data directory's "Daten\" folder ("L?????AV.DBF" for the group "L") and
// returns the full name of the one selected or typed.
#include <memory>
#include <string>

#include "forms/filelistdialog.h"
#include "shell/shelldialogs.h"

namespace kv {

// Designer class of the template "dlgOpen_fm".
class DLGOPEN_FM : public kv::FileListDialog {
public:
    DLGOPEN_FM(kv::ObjectPtr owner, const std::string& group);
    const char* class_name() const override { return "DLGOPEN_FM"; }

    // The matching files: rows {file name, position in the listing}; empty when none matched.
    const kv::ArrayPtr& ADIRECTORY() const { return adirectory_; }
    kv::ArrayPtr VERZEICHNIS();
    kv::SINGLELINEEDIT* SLEDATNAME_CONTROL() const { return edit_.get(); }
    kv::PUSHBUTTON* PSHOK_CONTROL() const { return ok_.get(); }
    kv::PUSHBUTTON* PSHABBRUCH_CONTROL() const { return cancel_.get(); }

protected:
    kv::ArrayPtr adirectory_ = std::make_shared<kv::Array>();
};

class DLGOPEN : public DLGOPEN_FM {
public:
    explicit DLGOPEN(kv::ObjectPtr owner = nullptr, const std::string& group = {});
    const char* class_name() const override { return "DLGOPEN"; }

    // Empty, or the default directory, "Daten\" and the edit field's text.
    const std::string& FILENAME() const { return filename_; }
    void LISTBOXSELECT(kv::CONTROLEVENT& e) override;
    void LISTBOXCLICK(kv::CONTROLEVENT& e) override;
    void PSHOK();
    void PSHABBRUCH();
    long DISPATCH(kv::EVENT& e) override;

private:
    std::string filename_;
};

} // namespace kv
