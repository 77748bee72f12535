#pragma once
// The nest card of a bird set: DTANEST_FM lays out the card's edits
// (template "DTANEST_FM"), DTANEST shows the card the entry form positions
// on the registry's nest-card server and refuses to close until the entry
// form lets it.
#include <memory>
#include <vector>

#include "forms/dtawindow.h"
#include "platform/gui/control.h"

namespace kv {

class DTANEST_FM : public DTAWINDOW {
public:
    DTANEST_FM(ObjectPtr owner, unsigned control_id = 0);
    const char* class_name() const override { return "DTANEST_FM"; }
    CONTROL* control(const std::string& name) const { return control_by_name(name); }

protected:
    std::vector<ControlPtr> all_;
};

class DTANEST : public DTANEST_FM {
public:
    DTANEST(ObjectPtr owner, unsigned control_id = 0);
    const char* class_name() const override { return "DTANEST"; }

    // Creation steps 2 to 4: LCLOSE, no Close in the window menu, the server.
    DTANEST& INIT(const Usual& server);

    bool LAPPEND() const { return lappend_; }
    void LAPPEND(bool on) { lappend_ = on; }
    void LCLOSE(bool on) { lclose_ = on; }
    ObjectPtr ODCTXTREFNR() const;

    DTANEST& PSHZURUECK();
    bool QUERYCLOSE(EVENT& e) override { return lclose_; }
    // A close of the card shown (its close box) takes it back as "Zurück" does.
    long DISPATCH(EVENT& e) override;

private:
    bool lappend_ = false;
    bool lclose_ = false;
};

// Makes DTANEST creatable by name ({owner, control id, server}) with its members (once).
void register_nest_card_classes();

} // namespace kv
