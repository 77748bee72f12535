#pragma once
// A single-line edit that takes only the characters of a mask, each at most
// once when asked to (the comparison operators of the complex search).
#include "platform/gui/singlelineedit.h"

namespace kv {

class SLEMASKE : public SINGLELINEEDIT {
public:
    SLEMASKE(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
             const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "SLEMASKE"; }

    std::string CMASKE;
    bool LUNIQUE = false;
    long HFORMWINDOW = 0;

    void MASKE(const std::string& mask) { CMASKE = mask; }
    void UNIQUE(bool on) { LUNIQUE = on; }
    // Whether a typed character passes the mask (Backspace always does).
    bool accepts(unsigned char c) const;

    long DISPATCH(EVENT& e) override;
};

} // namespace kv
