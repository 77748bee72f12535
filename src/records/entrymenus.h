#pragma once
// The entry form's four context menus: the form's own (MENKONTEXT) and those
// of the place name (MENORTREF), the observer (MENADRREF) and the literature
// field (MENLITREF). Each designer builds one popup from its template; the
// behaviour class adds nothing.
#include "platform/gui/menu.h"

namespace kv {

class MENKONTEXT_FM : public MENU {
public:
    MENKONTEXT_FM();
    const char* class_name() const override { return "MENKONTEXT_FM"; }
};
class MENKONTEXT : public MENKONTEXT_FM {
public:
    const char* class_name() const override { return "MENKONTEXT"; }
};

class MENORTREF_FM : public MENU {
public:
    MENORTREF_FM();
    const char* class_name() const override { return "MENORTREF_FM"; }
};
class MENORTREF : public MENORTREF_FM {
public:
    const char* class_name() const override { return "MENORTREF"; }
};

class MENADRREF_FM : public MENU {
public:
    MENADRREF_FM();
    const char* class_name() const override { return "MENADRREF_FM"; }
};
class MENADRREF : public MENADRREF_FM {
public:
    const char* class_name() const override { return "MENADRREF"; }
};

class MENLITREF_FM : public MENU {
public:
    MENLITREF_FM();
    const char* class_name() const override { return "MENLITREF_FM"; }
};
class MENLITREF : public MENLITREF_FM {
public:
    const char* class_name() const override { return "MENLITREF"; }
};

// Makes the four menus creatable by name (once).
void register_entry_menu_classes();

} // namespace kv
