#pragma once
// The menu of the address and literature windows: MENADRESSE_FM holds the
// items, the accelerators Ctrl+Home and Ctrl+End and the toolbar;
// MENADRESSE and MENLITERATUR fix the toolbar at the top.
#include "platform/gui/menu.h"

namespace kv {

namespace menadresse_id {
inline constexpr unsigned DATEI = 15048, SCHLIESSEN = 15049, BEARBEITEN = 15050, NEU = 15051, AENDERN = 15052,
                          SPEICHERN = 15053, LOESCHEN = 15054, VORHERGEHENDER = 32015, NAECHSTER = 32016,
                          ERSTER = 32017, LETZTER = 32019, SUCHEN = 15061, DRUCKEN = 15063, HILFE = 15064,
                          INDEX = 15065;
}

class MENADRESSE_FM : public MENU {
public:
    explicit MENADRESSE_FM(WINDOW* owner = nullptr);
    const char* class_name() const override { return "MENADRESSE_FM"; }

protected:
    // The toolbar at the top, not to be dragged away.
    void fix_toolbar();
};

class MENADRESSE : public MENADRESSE_FM {
public:
    explicit MENADRESSE(WINDOW* owner = nullptr);
    const char* class_name() const override { return "MENADRESSE"; }
};

class MENLITERATUR : public MENADRESSE_FM {
public:
    explicit MENLITERATUR(WINDOW* owner = nullptr);
    const char* class_name() const override { return "MENLITERATUR"; }
};

// Makes the three menus creatable by name ({owner}) (once).
void register_address_menu_classes();

} // namespace kv
