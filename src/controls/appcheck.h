#pragma once
// Field-bound two-state controls: APPCHECK (check box) and APPRADIO (radio
// button) show a logic, number or "T"/".T." text field as checked and write
// the state back in the form the field was read in; APPRADIOBUTTONGROUP is
// the library's group registered with the form's resize rows.
#include "controls/fieldbound.h"
#include "platform/gui/radiobuttongroup.h"

namespace kv {

// A field value as a checked state: a logic itself, a number other than 0,
// a text that is not blank and neither "F" nor ".F." (in any case); anything else FALSE.
bool checked_from_value(const Usual& v);

template <class Base>
class TwoStateBound : public FieldBound<Base> {
public:
    using FieldBound<Base>::FieldBound;

    // NIL is kept as FALSE; the state goes to the library's check state.
    void VALUE(const Usual& v) override {
        const Usual kept = v.is_nil() ? Usual(false) : v;
        this->UORGVALUE = kept;
        Base::VALUE(Usual(checked_from_value(kept)));
    }
    using Base::VALUE;

    // The state in the form of the value read: 1/0, "T"/"F", ".T."/".F.", else a logic.
    Usual APPVALUE() const {
        const bool on = state();
        const Usual& org = this->UORGVALUE;
        if (org.is_number()) return Usual(on ? 1L : 0L);
        if (org.is_string()) {
            // A text of another length than 1 or 3 has no letter form of its own: the short one is written.
            if (org.str().size() == 3) return Usual(on ? ".T." : ".F.");
            return Usual(on ? "T" : "F");
        }
        return Usual(on);
    }

protected:
    virtual bool state() const = 0;
    Usual gather_value() override { return APPVALUE(); }
    // The check box and the radio button read their field as soon as they are linked.
    void linked(DATASERVER& server, long pos) override { VALUE(server.FIELDGET(Usual(pos))); }
    bool marks_on_space_up() const override { return true; }
    bool marks_on_click() const override { return true; }
    long dialog_code() const override { return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS; }
};

class APPCHECK : public TwoStateBound<CHECKBOX> {
public:
    using TwoStateBound<CHECKBOX>::TwoStateBound;
    const char* class_name() const override { return "APPCHECK"; }

protected:
    bool state() const override { return CHECKED(); }
};

class APPRADIO : public TwoStateBound<RADIOBUTTON> {
public:
    using TwoStateBound<RADIOBUTTON>::TwoStateBound;
    const char* class_name() const override { return "APPRADIO"; }

protected:
    bool state() const override { return PRESSED(); }
    unsigned init_steps() const override { return INIT_COPY_RETURN_KEY | INIT_REGISTER_ON_EITHER; }
};

class APPRADIOBUTTONGROUP : public FormPlaced<RADIOBUTTONGROUP> {
public:
    using FormPlaced<RADIOBUTTONGROUP>::FormPlaced;
    const char* class_name() const override { return "APPRADIOBUTTONGROUP"; }
};

} // namespace kv
