#pragma once
// The literature picker over the master list or a set's literature list:
// DLGLITREFERENZ_FM is its dialog (wider than the place picker's),
// DLGLITREFERENZ the base over the caller's server, DLGREFLIT the ten
// literature columns, the orders AUTOR and TITEL and the caption it is given.
#include <string>

#include "refs/deletingpicker.h"

namespace kv {

class DLGLITREFERENZ_FM : public DeletingPicker {
public:
    explicit DLGLITREFERENZ_FM(ObjectPtr owner);
    const char* class_name() const override { return "DLGLITREFERENZ_FM"; }
};

class DLGLITREFERENZ : public DLGLITREFERENZ_FM {
public:
    using DLGLITREFERENZ_FM::DLGLITREFERENZ_FM;
    const char* class_name() const override { return "DLGLITREFERENZ"; }
    DLGLITREFERENZ& INIT(const ObjectPtr& owner, const Usual& server, bool close, long kind = 1);
};

class DLGREFLIT : public DLGLITREFERENZ {
public:
    using DLGLITREFERENZ::DLGLITREFERENZ;
    const char* class_name() const override { return "DLGREFLIT"; }
    // Owner, literature server, an argument that is not used, the window caption.
    // The server is put into order 1 (AUTOR) whatever order it stood in.
    DLGREFLIT& INIT(const ObjectPtr& owner, const Usual& server, const Usual& unused, const std::string& caption);
    // Clears the owner's LFOCUS (its next focus change runs no check), then ends without a choice.
    void PSHABBRECHEN() override;
    // Toggles AUTOR and TITEL with the caption and the highlight.
    void PSHINDEX() override;
    // Asks in the words of the list browsed (master or set list); on Yes the source goes.
    void PSHLOESCHEN() override;
};

} // namespace kv
