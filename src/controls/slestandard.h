#pragma once
// The single-line edit of the record forms and dialogs: the shared edit
// font, colours by focus and by the owner's read-only state, Return, Down
// and Up moving between the fields, per-field key bindings, right-mouse,
// when and valid blocks, and the function keys that ask the entry form for
// the lookup of the field and its two save commands.
#include <utility>
#include <vector>

#include "platform/gui/singlelineedit.h"

namespace kv {

class SLESTANDARD : public SINGLELINEEDIT {
public:
    SLESTANDARD(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "SLESTANDARD"; }

    // The window that receives the focus moves (taken once at creation).
    long HFORMWINDOW = 0;
    // Key bindings {key code, block}; only the first binding of a key runs.
    std::vector<std::pair<unsigned, Usual>> AKEYS;
    Usual BRIGHTMOUSE;
    Usual BWHEN;
    Usual BVALID;

    SLESTANDARD& SETKEY(unsigned key, const Usual& block);
    SLESTANDARD& SETRIGHTMOUSEKEY(const Usual& block);
    void VALIDBLOCK(const Usual& block) { BVALID = block; }
    void WHENBLOCK(const Usual& block) { BWHEN = block; }

    long DISPATCH(EVENT& e) override;
    void KEYDOWN(KEYEVENT& e) override;
    void MOUSEBUTTONDOWN(MOUSEEVENT& e) override;
    void FOCUSCHANGE(EVENT& e) override;
};
using SleStandardPtr = std::shared_ptr<SLESTANDARD>;

// The F2 lookup of the entry form for a field name; null for a field without one.
const char* entry_form_lookup(std::string_view field);

} // namespace kv
