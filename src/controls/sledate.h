#pragma once
// A single-line edit for a date in the fixed template "  .  .    " with
// per-position digit rules; "+" and "-" move the date by a week. A digit
// typed into the empty template goes to its beginning, wherever a click put
// the caret.
#include "platform/gui/singlelineedit.h"

namespace kv {

class SLEDATE : public SINGLELINEEDIT {
public:
    SLEDATE(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
            const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "SLEDATE"; }

    static constexpr const char* TEMPLATE = "  .  .    ";
    long HFORMWINDOW = 0;

    long DISPATCH(EVENT& e) override;
    // Entered by the keyboard, the date starts at its beginning.
    void FOCUSCHANGE(EVENT& e) override;
    // One typed key (a cp1252 character, or the Delete key) at the current selection.
    void type_key(int key);
    static constexpr int DELETE_KEY = 0x100;
};

} // namespace kv
