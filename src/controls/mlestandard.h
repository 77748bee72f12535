#pragma once
// The multi-line edits of the program: MLESTANDARD (the comment field of the
// entry form: edit font, the same focus colouring as the single-line edit,
// Return starts a new line) and MLEBACKGROUND (a plain multi-line edit that
// knows its form window).
#include "platform/gui/control.h"

namespace kv {

class MLESTANDARD : public MULTILINEEDIT {
public:
    MLESTANDARD(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "MLESTANDARD"; }
    void FOCUSCHANGE(EVENT& e) override;
};

class MLEBACKGROUND : public MULTILINEEDIT {
public:
    MLEBACKGROUND(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                  const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "MLEBACKGROUND"; }
    long HFORMWINDOW = 0;
};

} // namespace kv
