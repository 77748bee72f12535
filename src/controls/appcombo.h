#pragma once
// Field-bound selection controls: APPCOMBO and APPLISTBOX take the field
// value as their VALUE (the library selects the matching item) and write it
// back unchanged.
#include "controls/fieldbound.h"

namespace kv {

class APPCOMBO : public FieldBound<COMBOBOX> {
public:
    using FieldBound<COMBOBOX>::FieldBound;
    const char* class_name() const override { return "APPCOMBO"; }

    // The item whose value (the second element) equals the value without
    // trailing blanks, else the first item, becomes the VALUE. An empty
    // item list leaves the value as it is.
    APPCOMBO& SETCURRENTITEM(const Array& items, const Usual& value);

    // The user's selection marks the control; its focus colours follow the edit part too.
    long DISPATCH(EVENT& e) override;

protected:
    unsigned init_steps() const override { return INIT_REGISTER_ON_DIALOG | INIT_COPY_RETURN_KEY | INIT_SHOW; }
};

class APPLISTBOX : public FieldBound<LISTBOX> {
public:
    using FieldBound<LISTBOX>::FieldBound;
    const char* class_name() const override { return "APPLISTBOX"; }

    // Space and the arrow keys mark the control on key-down, whether or not the selection moves.
    void KEYDOWN(KEYEVENT& e) override;

protected:
    bool marks_on_click() const override { return true; }
};

} // namespace kv
