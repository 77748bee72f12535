#pragma once
// The new file-set name: one to five characters, upper case. The name
// becomes part of file names in the data directory, so only A to Z, 0 to 9
// and "_" reach the edit field.
#include <memory>
#include <string>

#include "platform/gui/singlelineedit.h"
#include "shell/shelldialogs.h"

namespace kv {

// The name field: the picture "!!!!!", and every character outside
// letters, digits and "_" refused as it is typed or pasted.
class NameEdit : public SINGLELINEEDIT {
public:
    NameEdit(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
             const HyperLabelPtr& hl = nullptr);

protected:
    bool key_input(QKeyEvent* ke) override;
};

// Designer class of the template "dlgNeuDatei_fm".
class DLGNEUDATEI_FM : public DIALOGWINDOW {
public:
    explicit DLGNEUDATEI_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGNEUDATEI_FM"; }

    std::string SLENAMENEU() const;
    void SLENAMENEU(const std::string& text);
    SINGLELINEEDIT* SLENAMENEU_CONTROL() const { return edit_.get(); }
    FIXEDTEXT* THEFIXEDTEXT1() const { return text_.get(); }
    PUSHBUTTON* PSHOK_CONTROL() const { return ok_.get(); }
    PUSHBUTTON* PSHABBRECHEN_CONTROL() const { return cancel_.get(); }

protected:
    std::vector<ControlPtr> all_;
    std::shared_ptr<NameEdit> edit_;
    std::shared_ptr<FIXEDTEXT> text_;
    std::shared_ptr<PUSHBUTTON> ok_, cancel_;
};

class DLGNEUDATEI : public DLGNEUDATEI_FM {
public:
    explicit DLGNEUDATEI(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGNEUDATEI"; }

    // Empty, or the name typed.
    const std::string& FILENAME() const { return filename_; }
    void PSHOK();
    void PSHABBRECHEN();
    void HELPREQUEST(HELPREQUESTEVENT& e) override;
    long DISPATCH(EVENT& e) override;

private:
    std::string filename_;
};

// True for a character a file-set name may hold: A to Z, a to z, 0 to 9, "_".
bool fileset_name_char(char c);

} // namespace kv
