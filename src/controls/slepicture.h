#pragma once
// A single-line edit that takes its input through a template picture of
// "9", "#", "X" and "!" with literal characters between them: the part
// before a comma is aligned right, the part after it filled with zeros when
// the field is left, and a move of the focus to the cancel button is noticed.
#include "platform/gui/singlelineedit.h"

namespace kv {

class PUSHBUTTON;

class SLEPICTURE : public SINGLELINEEDIT {
public:
    SLEPICTURE(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
               std::shared_ptr<PUSHBUTTON> cancel = nullptr, const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "SLEPICTURE"; }

    std::string CPICTURE;
    std::string CTEMPLATE;
    std::string CLITERALS;
    unsigned short WLENGTH = 0;
    std::weak_ptr<PUSHBUTTON> OCANCELBUTTON;
    bool LCANCELLED = false;
    long HFORMWINDOW = 0;

    // Not the platform's picture: this edit filters by its own template.
    const std::string& PICTURE() const { return CPICTURE; }
    void PICTURE(const std::string& picture);
    // Aligns the part left of the caret right, up to the character before
    // the first occurrence of ch in the text (NIL: the end of the field).
    SLEPICTURE& ALIGNRIGHT(const Usual& ch);
    // Fills the blanks after the last separator of the picture.
    SLEPICTURE& FILLRIGHT(const std::string& separator, const std::string& fill);
    void CANCELBUTTON(std::shared_ptr<PUSHBUTTON> button) { OCANCELBUTTON = std::move(button); }
    bool CANCELLED() const { return LCANCELLED; }

    long DISPATCH(EVENT& e) override;
    void KEYUP(KEYEVENT& e) override;
    void FOCUSCHANGE(EVENT& e) override;
    // One typed key (a cp1252 character, Backspace or the Delete key) at the current selection.
    void type_key(int key);
    static constexpr int DELETE_KEY = 0x100;

private:
    bool literal(char c) const { return CLITERALS.find(c) != std::string::npos; }
};

} // namespace kv
