#pragma once
// APPMLEDIT: the framework's multi-line edit bound to a text field. It
// remembers the record and field its text came from and re-reads the text
// when the server has moved before the user edits; it writes the text back
// under a record lock. Return and Tab never insert a character (Ctrl+Return
// breaks the line); their key-ups are the form's navigation.
#include <cstdint>

#include "controls/fieldbound.h"

namespace kv {

class APPMLEDIT : public FormControl<MULTILINEEDIT> {
public:
    using FormControl<MULTILINEEDIT>::FormControl;
    const char* class_name() const override { return "APPMLEDIT"; }

    // The text as read when the server identity was taken.
    const std::string& ORIGINALVALUE() const { return original_; }
    long NSRVFIELDPOS = 0;
    uint32_t NSRVRECNO = 0;
    bool LMODIFIED() const { return modified_; }
    void LMODIFIED(bool on) { modified_ = on; }

    // No tooltip of its own: the library's hyperlabel.
    void HYPERLABEL(HyperLabelPtr hl) override { MULTILINEEDIT::HYPERLABEL(std::move(hl)); }
    using MULTILINEEDIT::HYPERLABEL;

    Symbol bound_name() const { return bound_field_name(*this); }
    std::shared_ptr<DATASERVER> SERVER() const { return MULTILINEEDIT::SERVER(); }
    void SERVER(std::shared_ptr<DATASERVER> server);
    void SETSRVID__();
    void CHECKSRVID__();
    void SCATTER__() override;
    bool GATHER__() override;
    void UNDO() override;
    void KEYDOWN(KEYEVENT& e) override;
    long DISPATCH(EVENT& e) override;
    void SETFOCUS() override;
    void RESIZEENABLE(bool on);

protected:
    long dialog_code() const override {
        return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_HASSETSEL | DLGC_WANTCHARS;
    }
    unsigned init_steps() const override { return INIT_REGISTER_ON_DIALOG | INIT_COPY_RETURN_KEY; }
    // A style that keeps Return for the text turns the form's Return navigation off.
    void copy_return_key(bool on) override { ENABLERETURNKEY(on && !(STYLE() & ES_WANTRETURN)); }
    // Ctrl+Return breaks the line.
    bool key_input(QKeyEvent* ke) override;

private:
    // An editing key (Backspace, Delete or a typed character) is about to change the text.
    void editing_key();
    std::string original_;
    bool modified_ = false;
};

} // namespace kv
