#pragma once
// WINSHELLSERVER: the shell window with a server registry. The holder lists
// the servers it wants (class, alias, caption); OPENSERVER creates them
// (a missing table is created by its server) and builds every missing index
// file of all of them under one feedback dialog that cannot be cancelled.
// There are no reference counts: the holder decides when to close.
#include <string>

#include "data/tables/serverregistry.h"
#include "platform/gui/shellwindow.h"

namespace kv {

class WINSHELLSERVER : public SHELLWINDOW {
public:
    explicit WINSHELLSERVER(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "WINSHELLSERVER"; }

    // Closes all servers, then lets the shell window close.
    void CLOSE(EVENT& e) override;
    WINSHELLSERVER& CLOSEALLSERVER();
    WINSHELLSERVER& CLOSESERVER(Symbol alias) { return UNREGISTERSERVER(alias); }
    ObjectPtr GETSERVER(Symbol alias) const;
    ObjectPtr GETSERVERCLASS(Symbol class_name) const;
    WINSHELLSERVER& PACKSERVER() { return *this; }
    // Replaces the server of an existing alias in place (the old one is not closed), else appends.
    WINSHELLSERVER& REGISTERSERVER(Symbol alias, const ObjectPtr& server);
    // The open list itself: rows {alias, server}.
    const ArrayPtr& SERVER() const { return registry_.open_list(); }
    // Replaces the definition list: rows {class, alias, caption}.
    WINSHELLSERVER& SERVER(const Array& definitions);
    const Array& definitions() const { return registry_.definitions(); }
    // Closes the alias's server; the row goes only when the close succeeded.
    WINSHELLSERVER& UNREGISTERSERVER(Symbol alias);
    WINSHELLSERVER& OPENSERVER();
    WINSHELLSERVER& SETUPSERVER();

private:
    // The registry the entry form uses too; this window owns its dialog.
    mutable ServerRegistry registry_;
};

} // namespace kv
